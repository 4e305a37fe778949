// The global settings dialog against a scratch installation: every key loaded and written back,
// the four signals and their way into the main window, the settings password in its stored form,
// the device-name display and the refusal of a name that resolves to nothing, and the style-sheet
// file chosen through the start centre's dialog hook.

#include "startcentretestsupport.h"

#include "globalsettingsdlg.h"
#include "logsettings.h"
#include "passwordhash.h"
#include "zavtranslator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include "testsupport.h"

using StartCentreTest::Installation;

namespace {

// Both password tests read and write the stored form under this one key.
const QString kPasswordKey = QStringLiteral("General/Appearance/StyleSheet/CfgPw");

// One message captured by the hook set in init(). The icon and the buttons are dropped, so the
// tests compare title and text alone.
struct Box
{
    QString title;
    QString text;
};

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for data-driven ones
// around each row. The tests drive real dialogs by their widgets, while hooks in Marvolt answer
// message boxes and nested dialogs. Those hooks, the language and the settings password are static
// state of Marvolt that outlives a row, so they are set afresh and taken back around each one.
class TestGlobalSettingsDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadsAndWritesKeys_data();
    void loadsAndWritesKeys();
    void offersTheFifteenLanguages();
    void signalsReachTheMainWindow();
    void settingsPassword_data();
    void settingsPassword();
    void passwordFixedByStartParameter();
    void deviceName_data();
    void deviceName();
    void styleSheetFileDialog_data();
    void styleSheetFileDialog();

private:
    // Owns the config that the dialogs receive as a raw pointer. The dialogs are locals of the
    // test functions, so they are gone before cleanup() releases this.
    std::unique_ptr<Installation> mInstallation;
    // Filled by the message hook. Still empty after Apply means that the dialog raised no message.
    QList<Box> mBoxes;
};

void TestGlobalSettingsDlg::init()
{
    // A new installation for each row keeps keys written by one row out of the next. The checks
    // that a key is absent depend on this.
    mInstallation = std::make_unique<Installation>();
    mBoxes.clear();
    // The hook answers Ok at once, so no message box waits for a user. It captures this, which is
    // why cleanup() clears it.
    Marvolt::setMessageAnswer([this](QMessageBox::Icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons) {
        mBoxes.append({title, text});
        return QMessageBox::Ok;
    });
    // The language goes into Marvolt and not into the config. General/Language therefore stays
    // absent until a dialog writes it, and the refusal tests use that absence as proof that
    // nothing was saved.
    Marvolt::setLanguage(QStringLiteral("DEU"));
    Marvolt::setSettingsPassword(QString());
    // Apply refuses an empty device name, as deviceName() shows, so tests that are about something
    // else need a name that resolves.
    mInstallation->config->setValue(QStringLiteral("General/Device"), QStringLiteral("WKS1"));
}

void TestGlobalSettingsDlg::cleanup()
{
    // The hooks hold references to this object and to locals of the test function that has just
    // returned, so they must not survive the row. This also runs when a check has ended the test
    // early.
    Marvolt::setMessageAnswer({});
    Marvolt::setDialogAnswer({});
    Marvolt::setSettingsPassword(QString());
    mInstallation.reset();
}

// "stored" goes into the config before the dialog is built, "shown" and "edits" are keyed by
// widget object name, and "written" is keyed by config key. An invalid QVariant in "written" means
// that the key must be absent after Apply.
void TestGlobalSettingsDlg::loadsAndWritesKeys_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QVariantMap>("edits");
    QTest::addColumn<QVariantMap>("shown");
    QTest::addColumn<QVariantMap>("written");

    // The filter ignores case and so picks up the factory's own spelling, which is what the combo
    // box shows. value(0) gives an empty string instead of failing when there is no match.
    const QString fusion = QStyleFactory::keys().filter(QStringLiteral("fusion"), Qt::CaseInsensitive).value(0);
    // Apply writes the defaults of keys that were never stored, such as Logging/Level 2. The empty
    // style-sheet field is the exception and leaves its key absent. WKS1 comes from init().
    QTest::newRow("an empty file shows the defaults and Apply writes them")
        << QVariantMap{} << "ENU" << QVariantMap{}
        << QVariantMap{{"mLanguageCB", "ENU"}, {"mStyleLW", fusion}, {"checkAutoShow", false},
                       {"checkAutoClose", true}, {"checkFullDump", false}, {"mOverWriteStyleCHB", false},
                       {"mEnableWebbrowserCHB", false}, {"mStyleSheetLE", ""}, {"leUuid", ""}}
        << QVariantMap{{"General/Language", "ENU"},
                       {"General/Appearance/WidgetStyle", fusion},
                       {"General/Appearance/StyleSheet/OverrideStylesheets", false},
                       {"General/Appearance/StyleSheet/StylesheetFile", QVariant()},
                       {"General/Permissions/UI/WebbrowserEnabled", false},
                       {"General/Appearance/AutoShowVodevEverer", false},
                       {"General/Appearance/AutoCloseVodevEverer", true},
                       {"General/DumpWriter/WriteFullDump", false},
                       {"General/UUID", ""},
                       {"General/Device", "WKS1"},
                       {"Logging/Level", 2},
                       {"Logging/MaxFileAge", 5}};

    // Each value differs from the default in the row above (level 4 against 2, AutoClose false
    // against true), so a key that was not loaded would show up as its default.
    const QVariantMap all{{"General/Appearance/WidgetStyle", "Windows"},
                          {"General/Appearance/StyleSheet/OverrideStylesheets", true},
                          {"General/Appearance/StyleSheet/StylesheetFile", "../css/hall.css"},
                          {"General/Permissions/UI/WebbrowserEnabled", true},
                          {"General/Appearance/AutoShowVodevEverer", true},
                          {"General/Appearance/AutoCloseVodevEverer", false},
                          {"General/DumpWriter/WriteFullDump", true},
                          {"General/UUID", "6c2f-uuid"},
                          {"Logging/Level", 4},
                          {"Logging/MaxFileAge", 9}};
    QVariantMap writtenAll = all;
    // These two are expected but not part of "stored": the language comes from setLanguage() and
    // the device name from init().
    writtenAll.insert("General/Language", "DEU");
    writtenAll.insert("General/Device", "WKS1");
    QTest::newRow("stored values show and go back unchanged")
        << all << "DEU" << QVariantMap{}
        << QVariantMap{{"mStyleLW", "Windows"}, {"checkAutoShow", true}, {"checkAutoClose", false},
                       {"checkFullDump", true}, {"mOverWriteStyleCHB", true}, {"mEnableWebbrowserCHB", true},
                       {"mStyleSheetLE", "../css/hall.css"}, {"leUuid", "6c2f-uuid"}}
        << writtenAll;

    // XYZ matches no entry, so the combo box stays on its first one, ARA, and Apply stores that in
    // place of the unknown code.
    QTest::newRow("a language that is not offered shows and stores the first")
        << QVariantMap{} << "XYZ" << QVariantMap{} << QVariantMap{{"mLanguageCB", "ARA"}}
        << QVariantMap{{"General/Language", "ARA"}};
    // "deu" is not taken for DEU and ends at the first entry just like an unknown code.
    QTest::newRow("the language is compared with case")
        << QVariantMap{} << "deu" << QVariantMap{} << QVariantMap{{"mLanguageCB", "ARA"}}
        << QVariantMap{{"General/Language", "ARA"}};
    // Apply writes the spelling from the list, so the stored "wInDoWs" turns into "Windows".
    QTest::newRow("the style is matched ignoring case")
        << QVariantMap{{"General/Appearance/WidgetStyle", "wInDoWs"}} << "DEU" << QVariantMap{}
        << QVariantMap{{"mStyleLW", "Windows"}} << QVariantMap{{"General/Appearance/WidgetStyle", "Windows"}};
    // The fallback is not just displayed: Apply replaces the stored style name with it.
    QTest::newRow("a style missing here selects the factory's fallback")
        << QVariantMap{{"General/Appearance/WidgetStyle", "windowsxp"}} << "DEU" << QVariantMap{}
        << QVariantMap{{"mStyleLW", fusion}} << QVariantMap{{"General/Appearance/WidgetStyle", fusion}};
    // Clearing the field does not remove the key. An empty text is skipped on writing, so old.css
    // stays.
    QTest::newRow("an emptied style-sheet field keeps the stored file")
        << QVariantMap{{"General/Appearance/StyleSheet/StylesheetFile", "old.css"}} << "DEU"
        << QVariantMap{{"mStyleSheetLE", ""}} << QVariantMap{{"mStyleSheetLE", "old.css"}}
        << QVariantMap{{"General/Appearance/StyleSheet/StylesheetFile", "old.css"}};
    // The second edit turns off a box that is on by default, which shows that an edited value wins
    // over the default.
    QTest::newRow("a new style-sheet file is stored")
        << QVariantMap{{"General/Appearance/StyleSheet/StylesheetFile", "old.css"}} << "DEU"
        << QVariantMap{{"mStyleSheetLE", "new.css"}, {"checkAutoClose", false}}
        << QVariantMap{{"mStyleSheetLE", "old.css"}}
        << QVariantMap{{"General/Appearance/StyleSheet/StylesheetFile", "new.css"},
                       {"General/Appearance/AutoCloseVodevEverer", false}};
}

// The order matters: the config and the language must be in place before the dialog is built,
// because it loads them then, and "shown" is compared before "edits" change the widgets.
void TestGlobalSettingsDlg::loadsAndWritesKeys()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, language);
    QFETCH(QVariantMap, edits);
    QFETCH(QVariantMap, shown);
    QFETCH(QVariantMap, written);

    ZAVConfig *config = mInstallation->config.get();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        config->setValue(it.key(), it.value());
    Marvolt::setLanguage(language);

    GlobalSettingsDlg dialog(config);
    QCOMPARE(dialog.getUi()->tabWidget->currentIndex(), 0);
    QCOMPARE(dialog.getUi()->lineConfigPath->text(), QDir::toNativeSeparators(config->fileName()));
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        QWidget *widget = dialog.findChild<QWidget *>(it.key());
        // A misspelt object name in a data row gives a null pointer here, and the failure message
        // names it.
        QVERIFY2(widget, qPrintable(it.key()));
        if (auto *box = qobject_cast<QCheckBox *>(widget))
            QCOMPARE(box->isChecked(), it.value().toBool());
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            QCOMPARE(combo->currentText(), it.value().toString());
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            QCOMPARE(edit->text(), it.value().toString());
    }
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        // findChild() filters by type as well as by name, so a key that names a line edit gives
        // null here and falls through to the next branch.
        if (auto *box = dialog.findChild<QCheckBox *>(it.key()))
            box->setChecked(it.value().toBool());
        else if (auto *edit = dialog.findChild<QLineEdit *>(it.key()))
            edit->setText(it.value().toString());
    }

    dialog.getUi()->mApplyPB->click();
    // A dialog's result starts as Rejected, so Accepted proves that the click went through to the
    // end.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(mBoxes.isEmpty());
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        if (!it.value().isValid()) {
            QVERIFY2(!config->contains(it.key()), qPrintable(it.key()));
            continue;
        }
        // Presence is checked apart from the value. A missing key reads as an empty string and
        // would otherwise pass for the expected empty General/UUID.
        QVERIFY2(config->contains(it.key()), qPrintable(it.key()));
        // Compared as text, so a bool true equals a stored "true" and the number 2 equals "2",
        // whatever type the config hands back.
        QCOMPARE(config->value(it.key()).toString(), it.value().toString());
    }
}

void TestGlobalSettingsDlg::offersTheFifteenLanguages()
{
    // The order counts too: ARA at index 0 is the entry that the fallback rows in
    // loadsAndWritesKeys_data() expect.
    const QStringList codes{"ARA", "CHS", "CSY", "DEU", "ENU", "ESP", "FRA", "HRV",
                            "HUN", "ITA", "NLB", "PLK", "PTB", "RUS", "SKY"};
    for (const QString &code : codes) {
        Marvolt::setLanguage(code);
        // From the second pass on, the config still holds the code of the previous pass. The
        // dialog must follow Marvolt's current language and not the stored key.
        GlobalSettingsDlg dialog(mInstallation->config.get());
        QComboBox *combo = dialog.getUi()->mLanguageCB;
        QCOMPARE(combo->count(), codes.size());
        for (int i = 0; i < codes.size(); ++i) {
            QCOMPARE(combo->itemText(i), codes.at(i));
            QCOMPARE(combo->itemData(i).toString(), codes.at(i));
        }
        QCOMPARE(combo->currentData().toString(), code);
        // Created after the dialog, so signals sent while loading are not counted. Apply must then
        // send the language exactly once, although nobody changed it.
        QSignalSpy language(&dialog, &GlobalSettingsDlg::languageChanged);
        dialog.getUi()->mApplyPB->click();
        QCOMPARE(language.count(), 1);
        QCOMPARE(language.at(0).at(0).toString(), code);
        QCOMPARE(mInstallation->config->value(QStringLiteral("General/Language")).toString(), code);
    }
}

// showSettingsDlg() opens the dialog itself, so the test plays the user inside the dialog hook.
// The hook must return an int, which rules out QCOMPARE and QVERIFY there; a failed step returns
// Rejected instead, and the checks after the call judge the outcome.
void TestGlobalSettingsDlg::signalsReachTheMainWindow()
{
    const QString css = mInstallation->programFolder + QStringLiteral("/hall.css");
    // The colour serves as a marker that is searched for later in the window's style-sheet text.
    QVERIFY(Installation::writeFile(css, "QWidget { color: #123456; }"));
    ZAVConfig *config = mInstallation->config.get();
    config->setValue(QStringLiteral("General/Appearance/StyleSheet/StylesheetFile"), css);

    // An installation with a base path keeps its language files there.
    const QString base = mInstallation->dir.path() + QStringLiteral("/base");
    Marvolt::setStartParameters({{QStringLiteral("BasePath"), base}});
    Marvolt window;
    bool styleSeen = false;
    // Captures locals by reference, which is fine while this function runs; cleanup() removes the
    // hook afterwards. A dialog of another class is turned away.
    Marvolt::setDialogAnswer([&](QDialog &dialog) {
        auto *settings = qobject_cast<GlobalSettingsDlg *>(&dialog);
        if (!settings)
            return int(QDialog::Rejected);
        Ui::SettingsDlg *ui = settings->getUi();
        // The dialog exists only from here on, so the spies can be created no earlier and count
        // just what the steps below trigger.
        QSignalSpy style(settings, &GlobalSettingsDlg::widgetStyleChanged);
        QSignalSpy sheet(settings, &GlobalSettingsDlg::styleSheetChanged);
        QSignalSpy browser(settings, &GlobalSettingsDlg::signalEnableWebbrowser);
        QSignalSpy language(settings, &GlobalSettingsDlg::languageChanged);
        // Style, override box and web browser act at once, before Apply.
        ui->mStyleLW->setCurrentIndex(ui->mStyleLW->findText(QStringLiteral("Windows")));
        // The window must have taken over the style by the time setCurrentIndex() returns, not
        // merely after Apply.
        styleSeen = style.count() == 1 && style.at(0).at(0).toString() == QLatin1String("Windows")
                    && window.getStyleName() == QLatin1String("Windows");
        ui->mEnableWebbrowserCHB->setChecked(true);
        if (browser.count() != 1 || !Marvolt::isWebbrowserEnabled())
            return int(QDialog::Rejected);
        ui->mOverWriteStyleCHB->setChecked(true);
        // The signal carries the path as stored and the state of the override box. The marker
        // colour shows that the window has read the file.
        if (sheet.count() != 1 || sheet.at(0).at(0).toString() != css || !sheet.at(0).at(1).toBool()
            || !window.getStyleSheetText().contains(QLatin1String("#123456")))
            return int(QDialog::Rejected);
        // Unlike the settings above, the language must wait for Apply.
        if (!language.isEmpty())
            return int(QDialog::Rejected);
        ui->mLanguageCB->setCurrentIndex(ui->mLanguageCB->findData(QStringLiteral("FRA")));
        ui->mApplyPB->click();
        // Apply sends the language and the style sheet once more.
        if (language.count() != 1 || sheet.count() != 2)
            return int(QDialog::Rejected);
        // Apply has accepted the dialog by now, and its own result is passed on as the hook's
        // answer.
        return settings->result();
    });
    window.showSettingsDlg();
    QVERIFY(styleSeen);
    QVERIFY(Marvolt::isWebbrowserEnabled());
    QCOMPARE(window.getCurrentLanguage(), QStringLiteral("FRA"));
    QCOMPARE(ZAVTranslator::getInstance()->getBasePath(), base + QStringLiteral("/RUVERE/"));
    QCOMPARE(config->value(QStringLiteral("General/Language")).toString(), QStringLiteral("FRA"));
    QCOMPARE(config->value(QStringLiteral("General/Appearance/WidgetStyle")).toString(), QStringLiteral("Windows"));
    QCOMPARE(config->value(QStringLiteral("General/Permissions/UI/WebbrowserEnabled")).toBool(), true);
    // cleanup() does not reset these two static settings, so the test takes them back itself.
    Marvolt::setWebbrowserEnabled(false);
    Marvolt::setStartParameters({});
}

void TestGlobalSettingsDlg::settingsPassword_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("accepted");
    // The password the stored form afterwards verifies; empty: none stored.
    QTest::addColumn<QString>("expected");

    const QString standIn = GlobalSettingsDlg::passwordStandIn();
    QTest::newRow("the untouched stand-in keeps the password") << "alt" << standIn << standIn << true << "alt";
    QTest::newRow("both fields emptied remove the password") << "alt" << "" << "" << true << "";
    QTest::newRow("a new matching pair stores its stored form") << "alt" << "neu!" << "neu!" << true << "neu!";
    QTest::newRow("a first password is stored") << "" << "erst" << "erst" << true << "erst";
    QTest::newRow("a mismatch is refused and nothing written") << "alt" << "neu" << "neux" << false << "alt";
    QTest::newRow("a half-changed pair is a mismatch") << "alt" << "neu" << standIn << false << "alt";
}

void TestGlobalSettingsDlg::settingsPassword()
{
    QFETCH(QString, stored);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(bool, accepted);
    QFETCH(QString, expected);

    ZAVConfig *config = mInstallation->config.get();
    const QByteArray storedForm = stored.isEmpty() ? QByteArray() : LogonInternal::createPasswordHash(stored);
    if (!stored.isEmpty())
        config->setValue(kPasswordKey, storedForm);
    // File and start centre get the same stored form. A password that only the start centre knows
    // would disable the tab, as passwordFixedByStartParameter() shows.
    Marvolt::setSettingsPassword(QString::fromLatin1(storedForm));

    GlobalSettingsDlg dialog(config);
    Ui::SettingsDlg *ui = dialog.getUi();
    QVERIFY(ui->tabWidget->isTabEnabled(1));
    // The password itself never shows, only the stand-in.
    const QString shown = stored.isEmpty() ? QString() : GlobalSettingsDlg::passwordStandIn();
    QCOMPARE(ui->lineNewPassword->text(), shown);
    QCOMPARE(ui->lineConfirmPassword->text(), shown);
    QCOMPARE(ui->lineNewPassword->echoMode(), QLineEdit::Password);

    dialog.show();
    ui->tabWidget->setCurrentIndex(1);
    ui->lineNewPassword->setText(newPassword);
    ui->lineConfirmPassword->setText(confirmation);
    ui->mApplyPB->click();

    // A key that was never written gives an empty array here, the same as storedForm when there
    // was no password.
    const QByteArray nowStored = config->value(kPasswordKey).toByteArray();
    if (!accepted) {
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(mBoxes.size(), 1);
        QCOMPARE(mBoxes.at(0).title, QStringLiteral("KRT2053"));
        QCOMPARE(mBoxes.at(0).text, QStringLiteral("PGM3344"));
        // The refused entry is left selected, so that typing replaces it.
        QCOMPARE(ui->lineNewPassword->selectedText(), newPassword);
        // init() leaves this key out, so finding it would mean that Apply had saved other settings
        // before it refused the password.
        QVERIFY(!config->contains(QStringLiteral("General/Language")));
        QCOMPARE(nowStored, storedForm);
        QCOMPARE(Marvolt::getSettingsPassword(), QString::fromLatin1(storedForm));
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(mBoxes.isEmpty());
    // The running start centre must switch to the new form together with the file, or it would go
    // on checking the old password.
    QCOMPARE(Marvolt::getSettingsPassword(), QString::fromLatin1(nowStored));
    if (expected.isEmpty()) {
        QVERIFY(nowStored.isEmpty());
        // With no password set, the check passes without anything being entered.
        QVERIFY(Marvolt::checkSettingsPassword());
        return;
    }
    QVERIFY(nowStored.startsWith("$pbkdf2-"));
    QVERIFY(!nowStored.contains(expected.toUtf8()));
    // The stored form is verified and not compared with a freshly made hash, which also covers the
    // row where the old form is simply kept.
    QVERIFY(LogonInternal::verifyPasswordHash(expected, nowStored));
}

// The config has no entry under kPasswordKey while Marvolt holds a password. The dialog must then
// lock the password tab and leave both the file and the running password alone.
void TestGlobalSettingsDlg::passwordFixedByStartParameter()
{
    // "-SettingsPassword=" gave the start centre a password the settings file does not hold.
    const QByteArray given = LogonInternal::createPasswordHash(QStringLiteral("param"));
    Marvolt::setSettingsPassword(QString::fromLatin1(given));
    ZAVConfig *config = mInstallation->config.get();
    GlobalSettingsDlg dialog(config);
    Ui::SettingsDlg *ui = dialog.getUi();
    QVERIFY(!ui->tabWidget->isTabEnabled(1));
    dialog.show();
    // The tab bar needs its final layout before tabRect() gives positions that a mouse click can
    // hit.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, ZavTest::hangBoundMs()));
    QTabBar *bar = ui->tabWidget->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    QCOMPARE(ui->tabWidget->currentIndex(), 0);
    // The same kind of click works on an enabled tab, which proves that the one before failed
    // because the tab is locked and not because it missed.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    QCOMPARE(ui->tabWidget->currentIndex(), 2);
    // This differing pair would be refused in settingsPassword(). Here Apply accepts the dialog,
    // so the locked fields are neither compared nor stored.
    ui->lineNewPassword->setText(QStringLiteral("x"));
    ui->lineConfirmPassword->setText(QStringLiteral("y"));
    ui->mApplyPB->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(mBoxes.isEmpty());
    QVERIFY(!config->contains(kPasswordKey));
    QCOMPARE(Marvolt::getSettingsPassword(), QString::fromLatin1(given));
}

// "field" is the text left in the edit after typing, and "display" is the resolved name beside it.
// Only "display" decides whether the name is valid.
void TestGlobalSettingsDlg::deviceName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("computerName"); // empty: unset
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("valid");

    QTest::newRow("a variable resolves in upper case") << "wks_%computername%_x" << QByteArray("PC1")
                                                      << "wks_%computername%_x" << "WKS_PC1_X" << true;
    // The text around the variable remains, so the result is not empty and the name is valid,
    // unlike a lone variable that is unset.
    QTest::newRow("an unset variable resolves to nothing") << "wks_%computername%_x" << QByteArray()
                                                          << "wks_%computername%_x" << "WKS__X" << true;
    // The thirteen characters typed stay in the field; only the display is cut, to LAGER-HALL.
    QTest::newRow("the display keeps ten characters") << "Lager-Halle-7" << QByteArray() << "Lager-Halle-7"
                                                     << "LAGER-HALL" << true;
    // Upper case applies to the literal text and not to a variable's value. The cut comes after
    // resolving: the sixteen characters of the value become "workstatio".
    QTest::newRow("a variable's value keeps its case and is cut")
        << "%computername%" << QByteArray("workstation-0042") << "%computername%" << "workstatio" << true;
    // The blank, the dot, the slash and the exclamation mark never reach the field, which leaves
    // "abcde".
    QTest::newRow("other characters are refused as typed") << "a b.c/d!e" << QByteArray() << "abcde" << "ABCDE"
                                                          << true;
    QTest::newRow("a name resolving to nothing is refused") << "%COMPUTERNAME%" << QByteArray() << "%COMPUTERNAME%"
                                                           << "" << false;
    QTest::newRow("an empty name is refused") << "" << QByteArray() << "" << "" << false;
}

void TestGlobalSettingsDlg::deviceName()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, computerName);
    QFETCH(QString, field);
    QFETCH(QString, display);
    QFETCH(bool, valid);

    const QByteArray saved = qgetenv("COMPUTERNAME");
    // Kept apart from the value, so that a variable that was not set is removed again and not left
    // behind empty.
    const bool wasSet = qEnvironmentVariableIsSet("COMPUTERNAME");
    if (computerName.isEmpty())
        qunsetenv("COMPUTERNAME");
    else
        qputenv("COMPUTERNAME", computerName);

    ZAVConfig *config = mInstallation->config.get();
    GlobalSettingsDlg dialog(config);
    Ui::SettingsDlg *ui = dialog.getUi();
    QCOMPARE(ui->leDeviceDsp->text(), QStringLiteral("WKS1"));
    dialog.show();
    ui->tabWidget->setCurrentIndex(2);
    ui->leDeviceEdit->clear();
    // Typed key by key, because refusing single characters is part of what is tested and setText()
    // could get round it.
    QTest::keyClicks(ui->leDeviceEdit, typed);
    // Text and validity are read while the test's COMPUTERNAME is still in force, since the
    // display depends on it.
    const QString shown = ui->leDeviceDsp->text();
    const bool shownValid = dialog.isDeviceNameValid();
    ui->mApplyPB->click();
    // Restored ahead of the comparisons below, because a failing one leaves the function at once.
    if (wasSet)
        qputenv("COMPUTERNAME", saved);
    else
        qunsetenv("COMPUTERNAME");

    QCOMPARE(ui->leDeviceEdit->text(), field);
    QCOMPARE(shown, display);
    QCOMPARE(shownValid, valid);
    if (valid) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The stored name is the text as typed, unresolved.
        QCOMPARE(config->value(QStringLiteral("General/Device")).toString(), field);
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(mBoxes.size(), 1);
    QCOMPARE(mBoxes.at(0).title, QStringLiteral("PGM2417"));
    QCOMPARE(mBoxes.at(0).text, QStringLiteral("PGM2350"));
    // A refusal leaves the name from init() in place and, as the next line shows, saves none of
    // the other settings either.
    QCOMPARE(config->value(QStringLiteral("General/Device")).toString(), QStringLiteral("WKS1"));
    QVERIFY(!config->contains(QStringLiteral("General/Language")));
}

void TestGlobalSettingsDlg::styleSheetFileDialog_data()
{
    QTest::addColumn<QString>("chosen"); // below the installation; empty: cancelled
    QTest::addColumn<QString>("field");

    // The program folder is "bin" below the installation, so "bin/css/hall.css" becomes
    // "css/hall.css". A file beside that folder gets a leading "../".
    QTest::newRow("a file in the program folder is stored relative to it") << "bin/css/hall.css" << "css/hall.css";
    QTest::newRow("a file outside climbs out of the program folder") << "shared/blue.css" << "../shared/blue.css";
    QTest::newRow("cancelling changes nothing") << "" << "kept.css";
}

void TestGlobalSettingsDlg::styleSheetFileDialog()
{
    QFETCH(QString, chosen);
    QFETCH(QString, field);

    mInstallation->config->setValue(QStringLiteral("General/Appearance/StyleSheet/StylesheetFile"),
                                    QStringLiteral("kept.css"));
    const QString root = mInstallation->dir.path() + QLatin1Char('/');
    if (!chosen.isEmpty()) {
        QDir().mkpath(QFileInfo(root + chosen).absolutePath());
        QVERIFY(Installation::writeFile(root + chosen, "QWidget {}"));
    }
    QString caption;
    // The style-sheet button opens a QFileDialog, which reaches the same hook as the program's own
    // dialogs. The caption is taken before the choice is made, so the cancelled row checks it too.
    Marvolt::setDialogAnswer([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        caption = files->windowTitle();
        if (chosen.isEmpty())
            return int(QDialog::Rejected);
        files->selectFile(root + chosen);
        return int(QDialog::Accepted);
    });
    GlobalSettingsDlg dialog(mInstallation->config.get());
    // Created before the box is ticked, so that the one signal sent by ticking it is counted.
    QSignalSpy sheet(&dialog, &GlobalSettingsDlg::styleSheetChanged);
    dialog.getUi()->mOverWriteStyleCHB->setChecked(true);
    // Ticking the override box must leave the button and the field usable; a click on a disabled
    // button would do nothing.
    QVERIFY(dialog.getUi()->mStyleSheetPB->isEnabled());
    QVERIFY(dialog.getUi()->mStyleSheetLE->isEnabled());
    // The hook runs within this click, so caption and field can be compared directly afterwards.
    dialog.getUi()->mStyleSheetPB->click();
    QCOMPARE(caption, QStringLiteral("PGM3055"));
    QCOMPARE(dialog.getUi()->mStyleSheetLE->text(), field);
    // Choosing a file sends nothing; only the override box did.
    QCOMPARE(sheet.count(), 1);
}

// Supplies main() with the application object that the widgets need. The moc file has to be
// included because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestGlobalSettingsDlg)
#include "tst_globalsettingsdlg.moc"
