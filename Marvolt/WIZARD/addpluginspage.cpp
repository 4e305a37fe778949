/*
 * Builds the plug-in check list in the constructor by joining two sources: the names in the
 * catalogue XML and the library files found on disk. Each name found in both gets a row, and that
 * row's check box is the key into the path and name maps. The getters walk mRowBoxes and turn the
 * ticks into strings; ConfirmPluginsPage::performPlugins later splits the entries of
 * getSelectedPlugins at "#SEP#" again. As a failed catalogue is reported during construction, a
 * presenter has to be set before the page is created.
 */
#include "addpluginspage.h"

#include "logmodule.h"
#include "marvolt.h"
#include "plugin.h"
#include "zavxmlreader.h"

#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kModule = QStringLiteral("MARVOLT");

// One presenter shared by all pages, created on first use. While it is empty, buildList falls back
// to QMessageBox.
AddPluginsPage::MessagePresenter &presenter()
{
    static AddPluginsPage::MessagePresenter p;
    return p;
}

// The fill is required: a new QPixmap has undefined pixels.
QPixmap transparentPixmap(int w, int h)
{
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

AddPluginsPage::AddPluginsPage(QWidget *parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("AddPluginsPage"));
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 12, 8);
    scrollAreaPlugins = new QScrollArea(this);
    scrollAreaPlugins->setObjectName(QStringLiteral("scrollAreaPlugins"));
    scrollAreaPlugins->setFrameShape(QFrame::StyledPanel);
    scrollAreaPlugins->setWidgetResizable(true);
    // Placeholder contents; buildList swaps in the real widget, and QScrollArea::setWidget deletes
    // this one.
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaPlugins->setWidget(scrollAreaWidgetContents);
    horizontalLayout->addWidget(scrollAreaPlugins);
    setWindowTitle(tr("WizardPage"));
    setTitle(tr("PGM3129"));
    setSubTitle(tr("PGM3130"));
    buildList();
}

AddPluginsPage::~AddPluginsPage() = default;

void AddPluginsPage::setMessagePresenter(MessagePresenter p)
{
    presenter() = std::move(p);
}

// Meant to run once per page: mRowBoxes and the maps are only appended to, while setWidget deletes
// the previous contents, so a second run would have to clear them first or they would keep
// dangling keys.
void AddPluginsPage::buildList()
{
    const QString programFolder = Marvolt::getProgramFolder();
    const QString cataloguePath = QDir(programFolder).absoluteFilePath(QStringLiteral("ZAVPLUGIN_CFG.xml"));
    ZAVLOG(DEBUG, kModule) << "Try to load plugin configuration file: " << cataloguePath;

    QStringList catalogue;
    QFile file(cataloguePath);
    // Not fatal: the catalogue stays empty and the page shows just the select-all row.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString title = QStringLiteral("Error");
        const QString text =
            QStringLiteral("Could not open plugin config file: ") + QDir::toNativeSeparators(cataloguePath);
        if (presenter())
            presenter()(this, title, text);
        else
            QMessageBox::critical(this, title, text, QMessageBox::Ok);
    } else {
        QDomDocument doc;
        if (ZAVXmlReader::readDom(doc, &file)) {
            // Takes the direct children of the root element, whatever the root is called, and
            // keeps their document order, which becomes the row order.
            for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                if (e.tagName() == QLatin1String("Plugin"))
                    catalogue << e.attribute(QStringLiteral("name"));
            }
        }
    }

    // Installed: a folder D below PLUGINS holding D.so or libD.so, the names the loader accepts.
    QHash<QString, QString> installed;
    const QDir pluginsDir(programFolder + QStringLiteral("/PLUGINS"));
    // The order of the folders doesn't matter, since the hash below is only looked up by name.
    const QStringList folders = pluginsDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &folder : folders) {
        // For a folder Abc this tries Abc/Abc.so, then Abc/libAbc.so; the break lets the first one
        // found win.
        for (const QString &fileName : {folder + QStringLiteral(".so"), QStringLiteral("lib") + folder + QStringLiteral(".so")}) {
            const QString path = pluginsDir.absoluteFilePath(folder + QLatin1Char('/') + fileName);
            if (QFileInfo(path).isFile()) {
                installed.insert(folder, path);
                break;
            }
        }
    }

    auto *contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaPlugins->setWidget(contents);
    // Must follow setWidget, because the old pointer now refers to a deleted widget.
    scrollAreaWidgetContents = contents;
    contents->setProperty("transparent", true);
    auto *layout = new QVBoxLayout(contents);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new QWidget(contents);
    auto *headerLayout = new QHBoxLayout(header);
    auto *headerIcon = new QLabel(header);
    // As wide as the 32 pixel row icons and followed by the same spacing of 10, so the select-all
    // box lines up with the boxes below.
    headerIcon->setPixmap(transparentPixmap(32, 20));
    headerLayout->addWidget(headerIcon);
    headerLayout->addSpacing(10);
    mSelectAll = new QCheckBox(tr("PGM3172"), header);
    mSelectAll->setObjectName(QStringLiteral("SelectAllCheckBox"));
    mSelectAll->setMinimumWidth(120);
    headerLayout->addWidget(mSelectAll);
    headerLayout->addStretch(0);
    layout->addWidget(header);

    for (const QString &name : qAsConst(catalogue)) {
        // The catalogue name must equal the folder name exactly, including case.
        if (!installed.contains(name))
            continue;
        const QString filePath = installed.value(name);
        const QString fileName = QFileInfo(filePath).fileName();

        auto *row = new QWidget(contents);
        auto *rowLayout = new QHBoxLayout(row);
        auto *iconLabel = new QLabel(row);
        auto *box = new QCheckBox(row);
        box->setMinimumWidth(120);
        // Works one way: ticking a row by hand does not change the select-all box.
        connect(mSelectAll, &QCheckBox::toggled, box, &QCheckBox::setChecked);

        // An empty hash means the information could not be read. The row is still added and can be
        // ticked, with a blank icon and a label made from the file name.
        const QHash<QString, QVariant> info = Plugin::loadPluginInformation(fileName, filePath, false, nullptr);
        bool service = false;
        if (!info.isEmpty()) {
            QImage image;
            image.loadFromData(QByteArray::fromBase64(info.value(QStringLiteral("PluginIcon")).toString().toLatin1()));
            QPixmap icon = QPixmap::fromImage(image);
            // Data that is missing or not an image gives a null pixmap, and scaling that would
            // make Qt print a warning.
            if (!icon.isNull())
                icon = icon.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            iconLabel->setPixmap(icon);
            const QString pluginName = info.value(QStringLiteral("Name")).toString();
            box->setText(pluginName);
            // The plug-in's own text serves as the translation key, and tr returns it unchanged
            // when there is no translation. The three-argument arg fills the places in one pass,
            // so a "%2" inside a plug-in name is left alone.
            box->setToolTip(tr("<b>%1</b><br>Version: %2<br><br>%3")
                                .arg(pluginName, info.value(QStringLiteral("Version")).toString(),
                                     tr(info.value(QStringLiteral("PluginInfo")).toString().toUtf8().constData())));
            service = info.value(QStringLiteral("PluginType")).toString() == QLatin1String("SERVICE");
        } else {
            ZAVLOG(WARNING, kModule) << "Unable to load plugin: " << fileName << ", error: No valid plugin info found.";
            iconLabel->setPixmap(transparentPixmap(32, 32));
            box->setText(Plugin::baseName(fileName));
        }

        rowLayout->addWidget(iconLabel);
        rowLayout->addSpacing(10);
        rowLayout->addWidget(box);
        if (service) {
            rowLayout->addStretch(1);
            auto *serviceBox = new QCheckBox(tr("PGM3131"), row);
            serviceBox->setObjectName(QStringLiteral("ServiceCheckBox"));
            serviceBox->setChecked(false);
            serviceBox->setEnabled(false);
            // Unticking the row disables the service box but keeps its tick; getSelectedPlugins
            // skips unticked rows, so that tick has no effect until the row is ticked again.
            connect(box, &QCheckBox::toggled, serviceBox, &QCheckBox::setEnabled);
            rowLayout->addWidget(serviceBox);
        }
        rowLayout->addStretch(2);
        layout->addWidget(row);

        mRowBoxes.append(box);
        mPluginPaths.insert(box, filePath);
        // Holds the label as shown, so it is the base name of the file when no information was
        // read.
        mPluginNames.insert(box, box->text());
    }
    // Takes up the spare height, so that a few rows stay at the top.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

QStringList AddPluginsPage::getSelectedPlugins() const
{
    QStringList entries;
    for (QCheckBox *box : mRowBoxes) {
        if (!box->isChecked())
            continue;
        // Gives for example "Abc#SEP#/x/PLUGINS/Abc/libAbc.so", plus "#SEP#SERVICEINSTALL" with
        // the service box ticked. performPlugins relies on this order of the parts.
        QString entry = mPluginNames.value(box) + QStringLiteral("#SEP#") + mPluginPaths.value(box);
        // The service box is found through the row widget, the parent of both boxes, so the object
        // name must match the one set in buildList. Rows of other plug-in types give null.
        const QCheckBox *serviceBox =
            box->parentWidget()->findChild<QCheckBox *>(QStringLiteral("ServiceCheckBox"), Qt::FindDirectChildrenOnly);
        if (serviceBox && serviceBox->isChecked())
            entry += QStringLiteral("#SEP#SERVICEINSTALL");
        entries << entry;
    }
    return entries;
}

// Follows the row order like getSelectedPluginNames, so equal indexes mean the same plug-in as
// long as no tick changes between the two calls.
QStringList AddPluginsPage::getSelectedPluginFiles() const
{
    QStringList files;
    for (QCheckBox *box : mRowBoxes) {
        if (box->isChecked())
            files << mPluginPaths.value(box);
    }
    return files;
}

QStringList AddPluginsPage::getSelectedPluginNames() const
{
    QStringList names;
    for (QCheckBox *box : mRowBoxes) {
        if (box->isChecked())
            names << mPluginNames.value(box);
    }
    return names;
}

// Each box that changes also disables its service box through toggled; the select-all box keeps
// its own state.
void AddPluginsPage::uncheckAllPlugins()
{
    for (QCheckBox *box : qAsConst(mRowBoxes))
        box->setChecked(false);
}
