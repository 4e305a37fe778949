/*
 * Carries out the selection made on the plug-in page: each entry is split into name, path and
 * service mark, its folder is copied into the profile, and the plug-in is registered there. Update
 * orders are gathered on the way and run together after the last entry. Progress goes line by line
 * into listInfo, with events processed in between because the work blocks the GUI thread.
 * setProfile has to come before performPlugins, which otherwise returns false at once.
 */
#include "confirmpluginspage.h"

#include "duravo.h"
#include "logmodule.h"
#include "marvolt.h"
#include "plugin.h"
#include "profile.h"
#include "updorder.h"
#include "zavtranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kModule = QStringLiteral("MARVOLT");

// A translated text with its placeholder %1 filled; a text without one stays as it is.
QString filled(const QString &text, const QString &value)
{
    // Without a translation tr returns the bare key, such as "PGM2898", which has no %1; calling
    // arg on it would only print a warning.
    return text.contains(QLatin1String("%1")) ? text.arg(value) : text;
}

// Lets the list repaint during the work. User input is held back, so a click on a wizard button
// can't start something else in the middle of performPlugins.
void processEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void Ui::ConfirmPluginPage::setupUi(QWizardPage *page)
{
    page->setObjectName(QStringLiteral("ConfirmPluginPage"));
    page->resize(325, 256);
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 12, 8);
    scrollArea = new QScrollArea(page);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFocusPolicy(Qt::NoFocus);
    scrollArea->setWidgetResizable(true);
    // Created without a parent; scrollArea takes ownership in setWidget below.
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    verticalLayout_2 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(4);
    verticalLayout_2->setContentsMargins(10, 10, 10, 10);
    labelInfo = new QLabel(scrollAreaWidgetContents);
    labelInfo->setObjectName(QStringLiteral("labelInfo"));
    labelInfo->setWordWrap(true);
    verticalLayout_2->addWidget(labelInfo);
    listInfo = new QListWidget(scrollAreaWidgetContents);
    listInfo->setObjectName(QStringLiteral("listInfo"));
    listInfo->setFrameShape(QFrame::NoFrame);
    verticalLayout_2->addWidget(listInfo);
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout->addWidget(scrollArea);

    // These texts are looked up in the context "ConfirmPluginPage", while tr in the page class
    // uses "ConfirmPluginsPage"; a translation has to be filed under the matching one.
    page->setWindowTitle(QCoreApplication::translate("ConfirmPluginPage", "WizardPage"));
    page->setTitle(QCoreApplication::translate("ConfirmPluginPage", "PGM2703"));
    page->setSubTitle(QCoreApplication::translate("ConfirmPluginPage", "PGM3124"));
    labelInfo->setText(QCoreApplication::translate("ConfirmPluginPage", "PGM3126"));
}

ConfirmPluginsPage::ConfirmPluginsPage(QWidget *parent)
    : QWizardPage(parent)
{
    setupUi(this);
    scrollAreaWidgetContents->setProperty("transparent", true);
}

ConfirmPluginsPage::~ConfirmPluginsPage() = default;

void ConfirmPluginsPage::setInfoVisible(bool visible)
{
    labelInfo->setVisible(visible);
    listInfo->setVisible(visible);
}

void ConfirmPluginsPage::appendLine(const QString &text, const QString &icon, bool scroll)
{
    auto *item = new QListWidgetItem(text);
    if (!icon.isEmpty())
        item->setIcon(GetDuravo()->createIcon(icon, QString()));
    // Keeps the icon's file name readable from the item; it is empty for the blank separator
    // lines.
    item->setData(Qt::UserRole, icon);
    listInfo->addItem(item);
    // Scrolling works only once the item is in the list, hence after addItem.
    if (scroll)
        listInfo->scrollToItem(item);
}

// The check looks below target/folderName, so folderName must be the last folder of source. It
// tests that each file is present, not that its content matches.
bool ConfirmPluginsPage::copyIntoProfile(const QString &source, const QString &target, const QString &folderName)
{
    // Files the profile already holds stay as they are; every missing one is still copied. The
    // copy counts only when afterwards each file of the source is present in the profile.
    if (!GetDuravo()->copyCompleteFolder(source, target, 0, true))
        return false;
    // absolutePath drops the trailing slash that performPlugins leaves on source, so the remainder
    // cut off below starts with a slash.
    const QString sourceRoot = QDir(source).absolutePath();
    const QString targetRoot = target + QLatin1Char('/') + folderName;
    // Hidden files count too; empty folders are not checked.
    QDirIterator it(sourceRoot, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // With the root "/a/PLUGINS/Abc" (14 characters), "/a/PLUGINS/Abc/x/y.dat" leaves
        // "/x/y.dat", which is appended to the target root.
        const QString copy = targetRoot + path.mid(sourceRoot.size());
        if (!QFileInfo(copy).isFile()) {
            ZAVLOG(ERROR, kModule) << "Copy of plugin file failed: " << copy;
            return false;
        }
    }
    return true;
}

// An entry that fails turns the result false, but the following entries are still handled. Running
// conflicts and failed updates appear in the list without changing the result.
bool ConfirmPluginsPage::performPlugins(const QStringList &entries)
{
    listInfo->clear();
    if (!mProfile) {
        ZAVLOG(ERROR, kModule) << "No profile is set as target! Abort";
        return false;
    }
    bool result = true;
    QList<UPDOrder *> orders;
    const bool msiUpdate = Marvolt::isMSIUpdate();

    for (const QString &entry : entries) {
        // Counterpart of AddPluginsPage::getSelectedPlugins. value gives an empty string for a
        // missing part instead of failing.
        const QStringList parts = entry.split(QStringLiteral("#SEP#"));
        const QString displayName = parts.value(0);
        const QString filePath = parts.value(1);
        const bool serviceMode = parts.contains(QStringLiteral("SERVICEINSTALL"));
        const QStringList pathParts = filePath.split(QLatin1Char('/'));
        // "/x/PLUGINS/Abc/libAbc.so" gives the file name libAbc.so and the folder name Abc. An
        // empty path gives two empty names, since value also accepts the index -1.
        const QString fileName = pathParts.value(pathParts.size() - 1);
        const QString folderName = pathParts.value(pathParts.size() - 2);
        const QString quoted = QStringLiteral(" \"") + displayName + QLatin1Char('"');

        appendLine(tr(" Plugin \"%1\".").arg(displayName), QStringLiteral("action_add.png"), true);
        processEvents();

        bool failed = false;
        QString pluginPath = filePath;
        // In an MSI update nothing is copied: the plug-in is registered under its original path,
        // and the update run further down is skipped as well.
        if (!msiUpdate) {
            appendLine(tr("KRT2073"), QStringLiteral("action_info.png"), true);
            processEvents();
            const QString source = filePath.left(filePath.size() - fileName.size());
            const QString target = mProfile->getProfilePath();
            pluginPath = target + QLatin1Char('/') + folderName + QLatin1Char('/') + fileName;
            // The names are tested first, so an entry without a usable path never starts a copy.
            if (fileName.isEmpty() || folderName.isEmpty() || !copyIntoProfile(source, target, folderName))
                failed = true;
        }

        Plugin *plugin = nullptr;
        if (!failed) {
            plugin = mProfile->addPlugin(pluginPath, serviceMode);
            failed = !plugin;
        }

        if (!failed) {
            bool running = false;
            const QList<Plugin *> runningPlugins = Plugin::getActivePlugins();
            for (Plugin *other : runningPlugins) {
                // A running plug-in from the same folder keeps this one out of the update run. It
                // has been added all the same, so the conflict line is followed by the success
                // line.
                if (other && other->getFileDir() == plugin->getFileDir() && other->isRunning()) {
                    running = true;
                    break;
                }
            }
            if (running) {
                appendLine(QStringLiteral("%1. %2.").arg(tr("KRT2083"), tr("KRT2100")), QStringLiteral("action_fail.png"),
                           true);
                processEvents();
            } else if (UPDOrder *order = Plugin::getUpdateOrder(plugin)) {
                // Plug-ins may share an order; it is then run and reported once.
                if (!orders.contains(order))
                    orders.append(order);
            }
            appendLine(filled(tr("PGM2898"), quoted) + QLatin1Char('.'), QStringLiteral("action_success.png"), true);
        } else {
            appendLine(filled(tr("PGM2899"), quoted) + QLatin1Char('.'), QStringLiteral("action_fail.png"), true);
            ZAVLOG(ERROR, kModule) << "Adding plugin failed! Abort";
            result = false;
        }
        processEvents();
        appendLine(QString(), QString(), false);
    }

    if (mProfile->isRequestUpdates() && !msiUpdate && !orders.isEmpty()) {
        appendLine(tr("PGM3063") + QStringLiteral("..."), QStringLiteral("action_update.png"), false);
        // A return value of 0 counts as not having run, which turns each order not in state 7 into
        // a failure below.
        const bool ran = Marvolt::runUpdateOrders(orders, Marvolt::UpdateCheckOnly | Marvolt::Automatic) != 0;
        for (UPDOrder *order : qAsConst(orders)) {
            QString stateText;
            QString icon;
            // State 7 is tested first and so wins even when the run failed. States 9 and 10 are
            // failures, and any other state after a completed run gets the plain success icon.
            if (order->state == 7) {
                stateText = tr("KRT2080");
                icon = QStringLiteral("action_update_success.png");
            } else if (order->state == 9 || order->state == 10 || !ran) {
                stateText = tr("KRT2083");
                // The first text that isn't empty wins: the order's own status, then the fallback
                // for state 10, then the one for a run that didn't start.
                QString reason = ZAVTranslator::getInstance()->translate(order->statusText).trimmed();
                if (reason.isEmpty() && order->state == 10)
                    reason = tr("KRT2082");
                if (reason.isEmpty() && !ran)
                    reason = tr("The update program could not be started");
                // The line adds its own full stop, so "No answer..." is cut to "No answer" and
                // ends with a single one.
                while (reason.endsWith(QLatin1Char('.')))
                    reason.chop(1);
                if (!reason.isEmpty())
                    stateText += QStringLiteral(": ") + reason;
                icon = QStringLiteral("action_fail.png");
            } else {
                stateText = tr("KRT2081");
                icon = QStringLiteral("action_success.png");
            }
            appendLine(QLatin1Char('"') + order->properties.value(QStringLiteral("PluginName")).toString()
                           + QStringLiteral("\": ") + stateText + QLatin1Char('.'),
                       icon, false);
        }
    }

    appendLine(QString(), QString(), false);
    // Closes the list after failed entries too; whether everything was added is told by the return
    // value.
    appendLine(tr("PGM3132") + QLatin1Char('.'), QStringLiteral("action_success.png"), true);
    processEvents();
    return result;
}
