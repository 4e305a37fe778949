/*
 * Lets the user pick the view's font and the logging values of one config group. Each opening goes
 * through loadSettings, which reads the group and passes the font to showFont. That method keeps
 * the full font description in a property of the field and a short text for the eye;
 * openFontDialog starts from the property and saveChanges stores it. A font chosen in the font
 * dialog therefore reaches the config only when this dialog is accepted.
 */
#include "configdialog.h"

#include "duravo.h"
#include "journexdialogs.h"
#include "journexses.h"
#include "logsettings.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// In the form that QFont::toString writes and fromString reads. It serves both as the starting
// font and as the fallback for a missing "Font" entry; showFont displays it as "Courier, 11pt".
const char kDefaultFont[] = "Courier,11,-1,5,50,0,0,0,0,0";
}

ConfigDialog::ConfigDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfigDialog"));
    setWindowModality(Qt::ApplicationModal);
    setModal(true);
    resize(401, 298);
    // Stands only until the first loadSettings, which composes the full title.
    setWindowTitle(QStringLiteral("PGM2857"));
    setWindowIcon(QIcon(GetDuravo()->createPixmap(QStringLiteral("Journex_icon.png"), QString())));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    mTabWidget = new QTabWidget(this);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tabGeneral"));
    auto *tabGrid = new QGridLayout(tab);
    tabGrid->setObjectName(QStringLiteral("gridLayout"));
    auto *fontGroup = new QGroupBox(tab);
    fontGroup->setObjectName(QStringLiteral("groupBoxFont"));
    fontGroup->setTitle(QCoreApplication::translate("ConfigDialog", "PGM2995"));
    auto *fontLayout = new QVBoxLayout(fontGroup);
    fontLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    fontLayout->setContentsMargins(9, 9, 9, 9);
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    // Only the left margin becomes 0; the other three are passed back unchanged because the call
    // sets all four.
    row->setContentsMargins(0, row->contentsMargins().top(), row->contentsMargins().right(),
                            row->contentsMargins().bottom());
    auto *label = new QLabel(QCoreApplication::translate("ConfigDialog", "PGM2996:"), fontGroup);
    label->setObjectName(QStringLiteral("label_3"));
    label->setMinimumWidth(100);
    mFontField = new QLineEdit(fontGroup);
    mFontField->setObjectName(QStringLiteral("lineGeneralFont"));
    // Read-only, so the shown text cannot drift from the FontValue property; both change together
    // in showFont.
    mFontField->setReadOnly(true);
    label->setBuddy(mFontField);
    mFontButton = new QPushButton(QStringLiteral("..."), fontGroup);
    mFontButton->setObjectName(QStringLiteral("buttonGeneralFont"));
    mFontButton->setMaximumWidth(30);
    row->addWidget(label);
    row->addWidget(mFontField);
    row->addWidget(mFontButton);
    fontLayout->addLayout(row);
    tabGrid->addWidget(fontGroup, 0, 0);
    mLogSettings = new LogSettings(tab);
    mLogSettings->setObjectName(QStringLiteral("logSettings"));
    mLogSettings->setFocusPolicy(Qt::NoFocus);
    tabGrid->addWidget(mLogSettings, 1, 0);
    tabGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    mTabWidget->addTab(tab, QCoreApplication::translate("ConfigDialog", "PGM0231"));
    grid->addWidget(mTabWidget, 0, 0);
    mButtonBox = new QDialogButtonBox(Qt::Horizontal, this);
    mButtonBox->setObjectName(QStringLiteral("buttonBox"));
    mButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(mButtonBox, 1, 0);
    // Each call places its second widget after its first, so the chain is built from front to
    // back: tabs, font field, font button, buttons.
    QWidget::setTabOrder(mTabWidget, mFontField);
    QWidget::setTabOrder(mFontField, mFontButton);
    QWidget::setTabOrder(mFontButton, mButtonBox);
    mTabWidget->setCurrentIndex(0);

    connect(mButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Saving hangs on the dialog's accepted signal, so any route that accepts the dialog stores
    // the values.
    connect(this, &QDialog::accepted, this, &ConfigDialog::saveChanges);
    connect(this, &QDialog::rejected, this, &ConfigDialog::cancelChanges);
    connect(mFontButton, &QPushButton::clicked, this, &ConfigDialog::openFontDialog);
}

ConfigDialog::~ConfigDialog() = default;

QLineEdit *ConfigDialog::fontField() const
{
    return mFontField;
}

QPushButton *ConfigDialog::fontButton() const
{
    return mFontButton;
}

QDialogButtonBox *ConfigDialog::buttonBox() const
{
    return mButtonBox;
}

LogSettings *ConfigDialog::logSettings() const
{
    return mLogSettings;
}

void ConfigDialog::showFont(const QFont &font)
{
    // The property carries the complete description, with weight and style, which the visible text
    // leaves out. Saving from the text would lose them.
    mFontField->setProperty("FontValue", font.toString());
    mFontField->setText(tr("%1, %2pt").arg(font.family()).arg(font.pointSize()));
}

void ConfigDialog::loadSettings(const QString &group)
{
    setWindowTitle(tr("Log Viewer") + QStringLiteral(" - ") + tr("PGM2857"));
    mGroup = group;
    mConfig = JournexSes::instanceConfig();
    QFont font;
    // Parsed before the config is looked at, so there is a font to show even without a config.
    font.fromString(QLatin1String(kDefaultFont));
    if (mConfig) {
        mConfig->beginGroup(mGroup);
        QFont stored;
        // Parsed into a separate object: a stored string that fromString rejects leaves the
        // default in place.
        if (stored.fromString(mConfig->value(QStringLiteral("Font"), QLatin1String(kDefaultFont)).toString()))
            font = stored;
        // The group is closed before the logging values are read further down; saveChanges keeps
        // the same order, so they are read and written outside mGroup.
        mConfig->endGroup();
    }
    showFont(font);
    if (mConfig)
        mLogSettings->readSettings(mConfig.data());
}

void ConfigDialog::openConfig(QString group)
{
    loadSettings(group);
    show();
}

int ConfigDialog::execConfig(QString group)
{
    loadSettings(group);
    // The dialog is run by JournexDialogs, and the result of that run goes back to the caller.
    return JournexDialogs::runDialog(*this);
}

void ConfigDialog::openFileDialog() {}

void ConfigDialog::openFontDialog()
{
    auto *dialog = new QFontDialog(this);
    dialog->setWindowTitle(tr("PGM2880"));
    dialog->setSizeGripEnabled(false);
    QFont current;
    // Starts from the font now in the field, which may be an earlier choice that is not saved yet.
    current.fromString(mFontField->property("FontValue").toString());
    dialog->setCurrentFont(current);
    // Any other result leaves the field and its property as they were.
    if (JournexDialogs::runDialog(*dialog) == QDialog::Accepted)
        showFont(dialog->currentFont());
    // A new font dialog is made for each call. Without this, they would pile up as children of
    // this dialog until it is destroyed.
    dialog->deleteLater();
}

void ConfigDialog::saveChanges()
{
    // The config may have been absent at loading or deleted since; in both cases nothing is
    // stored.
    if (!mConfig)
        return;
    mConfig->beginGroup(mGroup);
    mConfig->setValue(QStringLiteral("Font"), mFontField->property("FontValue").toString());
    mConfig->endGroup();
    mLogSettings->writeSettings(mConfig.data());
    mConfig->sync();
}

void ConfigDialog::cancelChanges() {}
