/*
 * Builds the global settings dialog and moves values between its widgets and a ZAVConfig. The
 * constructor creates the widgets, decides whether the password tab may be used, connects the
 * signals and then calls readSettings, which already depends on that decision. Changes reach the
 * settings only in writeSettings, which first checks the device name and the password, then stores
 * the values, emits the language and style sheet signals and accepts the dialog. The two halves
 * share mDeviceNameValid: slotRefreshDeviceName sets it when the device text changes, and
 * writeSettings refuses to store while it is false.
 */
#include "globalsettingsdlg.h"

#include "logmodule.h"
#include "logsettings.h"
#include "marvolt.h"
#include "passwordhash.h"
#include "proxystyle.h"
#include "stylefactory.h"
#include "zavconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kSettingsModule = QStringLiteral("MARVOLT");

// Paths of the values in the settings file. A value is found again only under the same path, so
// renaming a key leaves the stored value unread and readSettings falls back to its default.
const QString kLanguageKey = QStringLiteral("General/Language");
const QString kStyleKey = QStringLiteral("General/Appearance/WidgetStyle");
const QString kOverrideKey = QStringLiteral("General/Appearance/StyleSheet/OverrideStylesheets");
const QString kStyleSheetKey = QStringLiteral("General/Appearance/StyleSheet/StylesheetFile");
const QString kWebbrowserKey = QStringLiteral("General/Permissions/UI/WebbrowserEnabled");
const QString kAutoShowKey = QStringLiteral("General/Appearance/AutoShowVodevEverer");
const QString kAutoCloseKey = QStringLiteral("General/Appearance/AutoCloseVodevEverer");
const QString kFullDumpKey = QStringLiteral("General/DumpWriter/WriteFullDump");
const QString kPasswordKey = QStringLiteral("General/Appearance/StyleSheet/CfgPw");
const QString kUuidKey = QStringLiteral("General/UUID");
const QString kDeviceKey = QStringLiteral("General/Device");

// Returns the stored hash, not a password in clear; an empty result means that the settings file
// holds none. The Latin-1 conversion maps each byte to one character, the same way writeSettings
// converts a new hash for Marvolt.
QString storedPassword(ZAVConfig *settings)
{
    return QString::fromLatin1(settings->value(kPasswordKey).toByteArray());
}

// The style the factory makes for a name: its own name as QStyleFactory knows it.
QString styleFactoryChoice(const QString &name)
{
    // The style is made only to ask for its name, and the unique_ptr deletes it on return. Without
    // a style or a base style the result is empty, which matches no entry in selectStyle.
    const std::unique_ptr<ProxyStyle> style(StyleFactory::createStyle(name));
    return style && style->baseStyle() ? style->baseStyle()->objectName() : QString();
}

// The parent owns the label. The name must be Latin-1 text, as it becomes the object name
// unchanged.
QLabel *wrappedLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

} // namespace

// Creates the widgets tab by tab, gives them their texts through retranslateUi and connects what
// needs no logic of the dialog. The order of the addTab calls is part of the contract:
// retranslateUi, the constructor and passwordTabEnabled address the tabs by index.
void Ui::SettingsDlg::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("SettingsDlg"));
    verticalLayout = new QVBoxLayout(dialog);
    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    verticalLayout->addWidget(tabWidget);

    // General: language, style, window behaviour, logging and where the settings file lies.
    tab = new QWidget;
    // The tab pages are created without a parent; addTab passes each one to tabWidget, which owns
    // it from then on.
    tab->setObjectName(QStringLiteral("tab"));
    auto *generalLayout = new QVBoxLayout(tab);
    mLanguageGB = new QGroupBox(tab);
    mLanguageGB->setObjectName(QStringLiteral("mLanguageGB"));
    auto *languageLayout = new QVBoxLayout(mLanguageGB);
    mLanguageCB = new QComboBox(mLanguageGB);
    mLanguageCB->setObjectName(QStringLiteral("mLanguageCB"));
    mLanguageCB->setMaxVisibleItems(20);
    // Does not last: the constructor clears the box and fills it from languageCodes.
    mLanguageCB->addItem(QStringLiteral("NOT YET IMPLEMENTED!"));
    languageLayout->addWidget(mLanguageCB);
    generalLayout->addWidget(mLanguageGB);

    mStyleSheetGB = new QGroupBox(tab);
    mStyleSheetGB->setObjectName(QStringLiteral("mStyleSheetGB"));
    auto *styleLayout = new QGridLayout(mStyleSheetGB);
    mStyleLW = new QComboBox(mStyleSheetGB);
    mStyleLW->setObjectName(QStringLiteral("mStyleLW"));
    styleLayout->addWidget(mStyleLW, 0, 0, 1, 3);
    mOverWriteStyleCHB = new QCheckBox(mStyleSheetGB);
    mOverWriteStyleCHB->setObjectName(QStringLiteral("mOverWriteStyleCHB"));
    styleLayout->addWidget(mOverWriteStyleCHB, 1, 0, 1, 3);
    label_2 = new QLabel(mStyleSheetGB);
    label_2->setObjectName(QStringLiteral("label_2"));
    styleLayout->addWidget(label_2, 2, 0);
    mStyleSheetLE = new QLineEdit(mStyleSheetGB);
    mStyleSheetLE->setObjectName(QStringLiteral("mStyleSheetLE"));
    // Matches the unchecked mOverWriteStyleCHB. The toggled signal fires only on a change, so
    // without this the field would stay editable until the box was first switched.
    mStyleSheetLE->setEnabled(false);
    styleLayout->addWidget(mStyleSheetLE, 2, 1);
    mStyleSheetPB = new QPushButton(QStringLiteral("..."), mStyleSheetGB);
    mStyleSheetPB->setObjectName(QStringLiteral("mStyleSheetPB"));
    mStyleSheetPB->setFixedWidth(30);
    mStyleSheetPB->setEnabled(false);
    styleLayout->addWidget(mStyleSheetPB, 2, 2);
    generalLayout->addWidget(mStyleSheetGB);

    groupMinimizedBehavior = new QGroupBox(tab);
    groupMinimizedBehavior->setObjectName(QStringLiteral("groupMinimizedBehavior"));
    auto *behaviourLayout = new QVBoxLayout(groupMinimizedBehavior);
    checkAutoShow = new QCheckBox(groupMinimizedBehavior);
    checkAutoShow->setObjectName(QStringLiteral("checkAutoShow"));
    behaviourLayout->addWidget(checkAutoShow);
    checkAutoClose = new QCheckBox(groupMinimizedBehavior);
    checkAutoClose->setObjectName(QStringLiteral("checkAutoClose"));
    behaviourLayout->addWidget(checkAutoClose);
    generalLayout->addWidget(groupMinimizedBehavior);

    mLogSettings = new LogSettings(tab);
    mLogSettings->setObjectName(QStringLiteral("mLogSettings"));
    generalLayout->addWidget(mLogSettings);
    lineConfigPath = new QLineEdit(tab);
    lineConfigPath->setObjectName(QStringLiteral("lineConfigPath"));
    lineConfigPath->setReadOnly(true);
    generalLayout->addWidget(lineConfigPath);
    generalLayout->addStretch();
    tabWidget->addTab(tab, QString());

    // The settings password.
    tab_2 = new QWidget;
    tab_2->setObjectName(QStringLiteral("tab_2"));
    auto *passwordTabLayout = new QVBoxLayout(tab_2);
    groupBox = new QGroupBox(tab_2);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *passwordLayout = new QGridLayout(groupBox);
    label_3 = new QLabel(groupBox);
    label_3->setObjectName(QStringLiteral("label_3"));
    passwordLayout->addWidget(label_3, 0, 0);
    lineNewPassword = new QLineEdit(groupBox);
    lineNewPassword->setObjectName(QStringLiteral("lineNewPassword"));
    lineNewPassword->setEchoMode(QLineEdit::Password);
    passwordLayout->addWidget(lineNewPassword, 0, 1);
    label = wrappedLabel(groupBox, "label");
    passwordLayout->addWidget(label, 1, 1);
    label_4 = new QLabel(groupBox);
    label_4->setObjectName(QStringLiteral("label_4"));
    passwordLayout->addWidget(label_4, 2, 0);
    lineConfirmPassword = new QLineEdit(groupBox);
    lineConfirmPassword->setObjectName(QStringLiteral("lineConfirmPassword"));
    lineConfirmPassword->setEchoMode(QLineEdit::Password);
    passwordLayout->addWidget(lineConfirmPassword, 2, 1);
    label_5 = wrappedLabel(groupBox, "label_5");
    passwordLayout->addWidget(label_5, 3, 0, 1, 2);
    passwordTabLayout->addWidget(groupBox);
    passwordTabLayout->addStretch();
    tabWidget->addTab(tab_2, QString());

    // The device name of the workstation and the installation's id.
    tab_3 = new QWidget;
    tab_3->setObjectName(QStringLiteral("tab_3"));
    auto *deviceTabLayout = new QVBoxLayout(tab_3);
    groupBox_2 = new QGroupBox(tab_3);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto *deviceLayout = new QGridLayout(groupBox_2);
    lbDeviceEdit = wrappedLabel(groupBox_2, "lbDeviceEdit");
    deviceLayout->addWidget(lbDeviceEdit, 0, 0);
    leDeviceEdit = new QLineEdit(groupBox_2);
    leDeviceEdit->setObjectName(QStringLiteral("leDeviceEdit"));
    // Far more than the ten characters of leDeviceDsp, because the text may contain variables:
    // %COMPUTERNAME% alone takes 14 characters before it is resolved.
    leDeviceEdit->setMaxLength(100);
    deviceLayout->addWidget(leDeviceEdit, 0, 1);
    leDeviceDsp = new QLineEdit(groupBox_2);
    leDeviceDsp->setObjectName(QStringLiteral("leDeviceDsp"));
    leDeviceDsp->setReadOnly(true);
    leDeviceDsp->setMaxLength(10);
    deviceLayout->addWidget(leDeviceDsp, 0, 2);
    lbUuid = new QLabel(groupBox_2);
    lbUuid->setObjectName(QStringLiteral("lbUuid"));
    deviceLayout->addWidget(lbUuid, 1, 0);
    leUuid = new QLineEdit(groupBox_2);
    leUuid->setObjectName(QStringLiteral("leUuid"));
    leUuid->setReadOnly(true);
    deviceLayout->addWidget(leUuid, 1, 1, 1, 2);
    deviceTabLayout->addWidget(groupBox_2);
    deviceTabLayout->addStretch();
    tabWidget->addTab(tab_3, QString());

    // Expert settings.
    tab_4 = new QWidget;
    tab_4->setObjectName(QStringLiteral("tab_4"));
    auto *expertLayout = new QVBoxLayout(tab_4);
    label_6 = wrappedLabel(tab_4, "label_6");
    // The text set in retranslateUi contains a <b> element, which has to be rendered and not shown
    // literally.
    label_6->setTextFormat(Qt::RichText);
    expertLayout->addWidget(label_6);
    groupBox_3 = new QGroupBox(tab_4);
    groupBox_3->setObjectName(QStringLiteral("groupBox_3"));
    auto *dumpLayout = new QVBoxLayout(groupBox_3);
    checkFullDump = new QCheckBox(groupBox_3);
    checkFullDump->setObjectName(QStringLiteral("checkFullDump"));
    dumpLayout->addWidget(checkFullDump);
    label_7 = wrappedLabel(groupBox_3, "label_7");
    dumpLayout->addWidget(label_7);
    expertLayout->addWidget(groupBox_3);
    expertLayout->addStretch();
    tabWidget->addTab(tab_4, QString());

    // Permissions.
    tab_5 = new QWidget;
    tab_5->setObjectName(QStringLiteral("tab_5"));
    auto *permissionLayout = new QVBoxLayout(tab_5);
    groupBox_4 = new QGroupBox(tab_5);
    groupBox_4->setObjectName(QStringLiteral("groupBox_4"));
    auto *browserLayout = new QVBoxLayout(groupBox_4);
    mEnableWebbrowserCHB = new QCheckBox(groupBox_4);
    mEnableWebbrowserCHB->setObjectName(QStringLiteral("mEnableWebbrowserCHB"));
    mEnableWebbrowserCHB->setChecked(true);
    browserLayout->addWidget(mEnableWebbrowserCHB);
    permissionLayout->addWidget(groupBox_4);
    permissionLayout->addStretch();
    tabWidget->addTab(tab_5, QString());

    // Created without a parent; addLayout below makes it part of the dialog's layout.
    buttonLayout = new QHBoxLayout;
    buttonLayout->addStretch();
    mApplyPB = new QPushButton(dialog);
    mApplyPB->setObjectName(QStringLiteral("mApplyPB"));
    // Lets Enter in a text field trigger the button and so start writeSettings.
    mApplyPB->setDefault(true);
    buttonLayout->addWidget(mApplyPB);
    mCancelPB = new QPushButton(dialog);
    mCancelPB->setObjectName(QStringLiteral("mCancelPB"));
    buttonLayout->addWidget(mCancelPB);
    verticalLayout->addLayout(buttonLayout);

    // Runs after the last addTab, because setting a tab title by index has no effect on a tab that
    // does not exist yet.
    retranslateUi(dialog);
    QObject::connect(mCancelPB, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(mOverWriteStyleCHB, &QCheckBox::toggled, mStyleSheetLE, &QWidget::setEnabled);
    QObject::connect(mOverWriteStyleCHB, &QCheckBox::toggled, mStyleSheetPB, &QWidget::setEnabled);
}

// Sets texts only and leaves values alone, so it can run again on a filled dialog. The lookups go
// through GlobalSettingsDlg::tr, which files the translations under the context of that class.
void Ui::SettingsDlg::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(GlobalSettingsDlg::tr("Global Settings"));
    // The indices follow the addTab order: 0 general, 1 password, 2 device, 3 expert, 4
    // permissions. A tab inserted in between shifts them, also for the constructor and
    // passwordTabEnabled, which both use 1.
    tabWidget->setTabText(0, GlobalSettingsDlg::tr("PGM2994"));
    tabWidget->setTabText(1, GlobalSettingsDlg::tr("PGM2921"));
    tabWidget->setTabText(2, GlobalSettingsDlg::tr("PGM3532"));
    tabWidget->setTabText(3, GlobalSettingsDlg::tr("Expert Settings"));
    tabWidget->setTabText(4, GlobalSettingsDlg::tr("PGM2509"));
    mLanguageGB->setTitle(GlobalSettingsDlg::tr("PGM2291"));
    mStyleSheetGB->setTitle(GlobalSettingsDlg::tr("PGM3070"));
    label_2->setText(GlobalSettingsDlg::tr("PGM3072:"));
    mOverWriteStyleCHB->setText(GlobalSettingsDlg::tr("PGM3071"));
    groupMinimizedBehavior->setTitle(GlobalSettingsDlg::tr("PGM4002"));
    checkAutoShow->setText(GlobalSettingsDlg::tr("PGM4003"));
    checkAutoClose->setText(GlobalSettingsDlg::tr("PGM4004"));
    groupBox->setTitle(GlobalSettingsDlg::tr("PGM3345"));
    label->setText(GlobalSettingsDlg::tr("PGM3444"));
    label_4->setText(GlobalSettingsDlg::tr("PGM3348"));
    label_3->setText(GlobalSettingsDlg::tr("PGM3347"));
    label_5->setText(GlobalSettingsDlg::tr("PGM3443"));
    groupBox_2->setTitle(GlobalSettingsDlg::tr("PGM3532"));
    lbDeviceEdit->setText(GlobalSettingsDlg::tr("PGM3533"));
    lbUuid->setText(GlobalSettingsDlg::tr("PGM3534"));
    // Both texts go into one arg call, which replaces %1 and %2 in a single pass; a percent marker
    // inside a translation is therefore not taken for a place to fill.
    label_6->setText(QStringLiteral("<b>%1</b> %2")
                         .arg(GlobalSettingsDlg::tr("Attention:"),
                              GlobalSettingsDlg::tr("Change these settings only after consulting the support of "
                                                    "Zavira Systems.")));
    groupBox_3->setTitle(GlobalSettingsDlg::tr("Core dump mechanism"));
    checkFullDump->setText(GlobalSettingsDlg::tr("Write full dump on crash"));
    label_7->setText(GlobalSettingsDlg::tr("Core dumps after a crash will get significantly larger. This setting "
                                           "affects all plugins started from within this Vodev Everer instance."));
    groupBox_4->setTitle(GlobalSettingsDlg::tr("PGM4229"));
    mEnableWebbrowserCHB->setText(GlobalSettingsDlg::tr("PGM4230"));
    mApplyPB->setText(GlobalSettingsDlg::tr("PGM3188"));
    mCancelPB->setText(GlobalSettingsDlg::tr("PGM0612"));
}

// Accepts null settings: the dialog then opens without stored values or a file path, and both
// readSettings and writeSettings log an error and return. The settings object is not deleted by
// the dialog and must outlive it.
GlobalSettingsDlg::GlobalSettingsDlg(ZAVConfig *settings, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , ui(new Ui::SettingsDlg)
    , mSettings(settings)
{
    ui->setupUi(this);
    ui->mLanguageCB->clear();
    ui->mLanguageCB->setEnabled(true);
    // The code is both the visible text and the item data; readSettings searches the data and
    // writeSettings stores it.
    for (const QString &code : languageCodes())
        ui->mLanguageCB->addItem(code, code);

    // A password that only the start parameter sets cannot be changed here: the settings file
    // holds none while the start centre has one.
    if (mSettings && storedPassword(mSettings).isEmpty() && !Marvolt::getSettingsPassword().isEmpty())
        ui->tabWidget->setTabEnabled(1, false);

    // Connected before readSettings, so filling the widgets already triggers the slots; a stored
    // device name, for example, is resolved as soon as its text is set.
    connect(ui->mApplyPB, &QPushButton::clicked, this, &GlobalSettingsDlg::writeSettings, Qt::DirectConnection);
    connect(ui->mStyleLW, &QComboBox::currentTextChanged, this, &GlobalSettingsDlg::widgetStyleChanged);
    connect(ui->mStyleSheetPB, &QPushButton::clicked, this, &GlobalSettingsDlg::selectStyleSheetFile);
    connect(ui->mOverWriteStyleCHB, &QCheckBox::toggled, this, &GlobalSettingsDlg::overWriteStyleSheet);
    connect(ui->mEnableWebbrowserCHB, &QCheckBox::toggled, this, &GlobalSettingsDlg::signalEnableWebbrowser);
    connect(ui->leDeviceEdit, &QLineEdit::textChanged, this, &GlobalSettingsDlg::slotRefreshDeviceName);
    // Allows letters, digits, underscore, hyphen and the percent sign that encloses a variable.
    // The empty text passes here and is turned down only in writeSettings.
    ui->leDeviceEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9_%-]*")), ui->leDeviceEdit));

    ui->tabWidget->setCurrentIndex(0);
    readSettings();
    if (mSettings)
        ui->lineConfigPath->setText(QDir::toNativeSeparators(QDir::cleanPath(mSettings->fileName())));
    // Shows the start of a long path; setText leaves the cursor at the end.
    ui->lineConfigPath->setCursorPosition(0);
}

// Frees the structure with the pointers. The widgets are children of the dialog and are deleted by
// the base class destructor afterwards.
GlobalSettingsDlg::~GlobalSettingsDlg()
{
    delete ui;
}

// Fills both password fields when a password is stored, since the hash cannot be turned back into
// text. writeSettings compares with it to recognise an untouched field, so both sides must use
// this one function.
QString GlobalSettingsDlg::passwordStandIn()
{
    // Zero-width spaces: shown as dots like any password, and nothing a keyboard types.
    return QString(8, QChar(0x200B));
}

// The first code, ARA, is also the one readSettings selects when the current language is not in
// the list, so the order matters.
QStringList GlobalSettingsDlg::languageCodes()
{
    return {QStringLiteral("ARA"), QStringLiteral("CHS"), QStringLiteral("CSY"), QStringLiteral("DEU"),
            QStringLiteral("ENU"), QStringLiteral("ESP"), QStringLiteral("FRA"), QStringLiteral("HRV"),
            QStringLiteral("HUN"), QStringLiteral("ITA"), QStringLiteral("NLB"), QStringLiteral("PLK"),
            QStringLiteral("PTB"), QStringLiteral("RUS"), QStringLiteral("SKY")};
}

// While the tab is disabled, readSettings leaves the password fields empty and writeSettings skips
// them; without that check, the empty fields would count as a request to remove the password.
bool GlobalSettingsDlg::passwordTabEnabled() const
{
    return ui->tabWidget->isTabEnabled(1);
}

// Looks the name up without regard to case, so "fusion" finds "Fusion". If neither the name nor
// the factory's replacement is listed, the selection stays as it is. A replacement that was
// selected here is what the next writeSettings stores.
void GlobalSettingsDlg::selectStyle(const QString &name)
{
    int index = ui->mStyleLW->findText(name, Qt::MatchFixedString);
    if (index < 0) {
        // A style this platform lacks: the one the style factory makes in its place.
        index = ui->mStyleLW->findText(styleFactoryChoice(name), Qt::MatchFixedString);
    }
    if (index >= 0)
        ui->mStyleLW->setCurrentIndex(index);
}

// Fills the widgets from the settings, with a default for each missing value. Meant to run once
// per dialog, as the style names are appended to the list and a second call would show them twice.
void GlobalSettingsDlg::readSettings()
{
    if (!mSettings) {
        ZAVLOG(ERROR, kSettingsModule) << "GlobalSettingsDlg: no settings to read";
        return;
    }
    // The language comes from Marvolt, so the box shows the one in use there and not the value
    // under kLanguageKey.
    const int language = ui->mLanguageCB->findData(Marvolt::getLanguage(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->mLanguageCB->setCurrentIndex(language >= 0 ? language : 0);

    ui->mStyleLW->addItems(QStyleFactory::keys());
    // Must follow addItems, because selectStyle can choose only among entries already in the list.
    selectStyle(mSettings->value(kStyleKey, StyleFactory::getDefaultStyle()).toString());

    ui->checkAutoShow->setChecked(mSettings->value(kAutoShowKey, false).toBool());
    ui->checkAutoClose->setChecked(mSettings->value(kAutoCloseKey, true).toBool());
    ui->checkFullDump->setChecked(mSettings->value(kFullDumpKey, false).toBool());
    ui->mOverWriteStyleCHB->setChecked(mSettings->value(kOverrideKey, false).toBool());
    ui->mStyleSheetLE->setText(mSettings->value(kStyleSheetKey, QString()).toString());
    ui->mEnableWebbrowserCHB->setChecked(mSettings->value(kWebbrowserKey, false).toBool());

    if (passwordTabEnabled()) {
        // Eight dots tell the user that a password exists; empty fields tell that there is none.
        const QString standIn = storedPassword(mSettings).isEmpty() ? QString() : passwordStandIn();
        ui->lineNewPassword->setText(standIn);
        ui->lineConfirmPassword->setText(standIn);
    }

    ui->mLogSettings->readSettings(mSettings);

    ui->leUuid->setText(mSettings->value(kUuidKey, QString()).toString());
    ui->leUuid->setCursorPosition(0);
    const QString device = mSettings->value(kDeviceKey, QString()).toString();
    ui->leDeviceEdit->setText(device);
    ui->leDeviceEdit->setCursorPosition(0);
    // Called directly because setText emits textChanged only when the text changes. With no stored
    // device the field goes from empty to empty, and mDeviceNameValid would not be set. For other
    // names the second run gives the same result.
    slotRefreshDeviceName(device);
}

// Stores everything or nothing as far as the checks go: both refusals, for the device name and for
// differing passwords, come before the first setValue. They also return before accept, so the
// dialog stays open with the user's input.
void GlobalSettingsDlg::writeSettings()
{
    if (!mSettings) {
        ZAVLOG(ERROR, kSettingsModule) << "GlobalSettingsDlg: no settings to write";
        return;
    }
    if (!mDeviceNameValid) {
        Marvolt::showMessage(QMessageBox::Warning, this, tr("PGM2417"), tr("PGM2350").arg(tr("PGM3533")));
        return;
    }
    if (passwordTabEnabled()) {
        const QString password = ui->lineNewPassword->text();
        if (ui->lineConfirmPassword->text() != password) {
            Marvolt::showMessage(QMessageBox::Information, this, tr("KRT2053"), tr("PGM3344"), QMessageBox::Ok);
            // Focus and selection go to the first field, so that typing replaces the rejected
            // password.
            ui->lineNewPassword->setFocus();
            ui->lineNewPassword->selectAll();
            return;
        }
        if (password != passwordStandIn()) {
            const QByteArray stored = password.isEmpty() ? QByteArray() : LogonInternal::createPasswordHash(password);
            mSettings->setValue(kPasswordKey, stored);
            // Marvolt gets the same value as the settings file, so the running program and the
            // file agree without a restart.
            Marvolt::setSettingsPassword(QString::fromLatin1(stored));
            ZAVLOG(INFO, kSettingsModule) << (stored.isEmpty() ? "Settings password removed" : "Settings password changed");
        }
    }

    const QString language = ui->mLanguageCB->currentData().toString();
    mSettings->setValue(kLanguageKey, language);
    emit languageChanged(language);

    mSettings->setValue(kStyleKey, ui->mStyleLW->currentText());
    mSettings->setValue(kOverrideKey, ui->mOverWriteStyleCHB->isChecked());
    // An empty field writes nothing, so a path stored earlier remains.
    if (!ui->mStyleSheetLE->text().isEmpty())
        mSettings->setValue(kStyleSheetKey, ui->mStyleSheetLE->text());
    mSettings->setValue(kWebbrowserKey, ui->mEnableWebbrowserCHB->isChecked());
    mSettings->setValue(kAutoShowKey, ui->checkAutoShow->isChecked());
    mSettings->setValue(kAutoCloseKey, ui->checkAutoClose->isChecked());
    mSettings->setValue(kFullDumpKey, ui->checkFullDump->isChecked());

    ui->mLogSettings->writeSettings(mSettings);

    // Emitted even if neither value changed, with the path as it stands in the field.
    emit styleSheetChanged(ui->mStyleSheetLE->text(), ui->mOverWriteStyleCHB->isChecked());

    mSettings->setValue(kUuidKey, ui->leUuid->text());
    mSettings->setValue(kDeviceKey, ui->leDeviceEdit->text());
    // Closes the dialog with Accepted, and is reached only after all values have been handed over.
    accept();
}

// Reports the switch at once, before anything is stored, together with the path currently in the
// field.
void GlobalSettingsDlg::overWriteStyleSheet(bool override)
{
    emit styleSheetChanged(ui->mStyleSheetLE->text(), override);
}

// Only fills the path field. The choice is stored and signalled when writeSettings runs.
void GlobalSettingsDlg::selectStyleSheetFile()
{
    QFileDialog dialog(this, tr("PGM3055"), ui->mStyleSheetLE->text(), tr("PGM2815"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Stays Rejected when the program is headless and no dialog answer is installed, so no window
    // opens there and the path is kept.
    int result = QDialog::Rejected;
    if (Marvolt::hasDialogAnswer())
        result = Marvolt::answerDialog(dialog);
    else if (!Marvolt::isHeadless())
        result = dialog.exec();
    const QStringList files = dialog.selectedFiles();
    if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
        return;
    const QString relative = QDir(Marvolt::getProgramFolder()).relativeFilePath(QFileInfo(files.first()).absoluteFilePath());
    ui->mStyleSheetLE->setText(QDir::toNativeSeparators(relative));
}

// Resolves the variables in the device text, shows the result and decides whether it may be
// stored. The settings keep the text as typed; the resolved name is only displayed here.
void GlobalSettingsDlg::slotRefreshDeviceName(QString deviceName)
{
    // Upper-casing comes before the substitution, so variables are looked up by their upper-case
    // name while inserted values keep their case: with USER set to anna, pc-%user% becomes
    // PC-%USER% and then PC-anna.
    QString resolved = deviceName.toUpper();
    // Only letters and digits count as a variable name, so %MY_VAR% does not match and stays in
    // the text.
    QRegularExpression variable(QStringLiteral("%([A-Za-z0-9]+)%"), QRegularExpression::InvertedGreedinessOption);
    int position = 0;
    QRegularExpressionMatch match = variable.match(resolved, position);
    while (match.hasMatch()) {
        // An unset variable yields an empty string. A text made up of just that variable therefore
        // resolves to nothing and is refused on writing.
        const QString value = qEnvironmentVariable(match.captured(1).toLocal8Bit().constData());
        // The whole match, percent signs included, is replaced at every place where it occurs, not
        // only at this one.
        resolved.replace(match.captured(0), value);
        position = match.capturedStart(0) + 1;
        match = variable.match(resolved, position);
    }
    // A name that resolves to nothing names no device.
    mDeviceNameValid = !resolved.isEmpty();
    // Cuts the display to the ten characters leDeviceDsp accepts; the validity above was judged on
    // the full name.
    ui->leDeviceDsp->setText(resolved.left(10));
    ui->leDeviceDsp->setCursorPosition(0);
}
