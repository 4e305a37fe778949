// The settings dialog of the GUI session: every key it loads and saves, the defaults, the
// session-id preview, the sliders and separators, the signals after saving, and the tooltip
// languages from a host simulator (service-request envelopes) and from the cache.

#include "barcodeconfigwdg.h"
#include "configdialog.h"
#include "domdocumentextremes.h"
#include "duravo.h"
#include "hostsimulator.h"
#include "scenor.h"
#include "servicereplyextremes.h"
#include "zavconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QtTest>
#include <QGroupBox>

using namespace ZavHostSim;

namespace {

// The tests drive a real ConfigDialog against two XML settings files in a temporary directory, and
// a simulated host answers its language requests. A test writes keys under one instance group,
// opens the dialog so that it loads them, works the widgets through form(), saves with
// validateSettings() and reads the keys back. The settings objects, the plugin and the host are
// built once and shared by all tests. init() resets the instance group, the recorded requests and
// the host's answer before each test or data row. What a test changes outside these it has to put
// back itself.
const QString kGroup = QStringLiteral("Instances/A");

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name without that ending, which then runs once for each row.
class tst_ConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void keysRoundTrip_data();
    void keysRoundTrip();
    void defaultsWithNothingStored();
    void startTypeDefaults_data();
    void startTypeDefaults();
    void sessionIdPreview_data();
    void sessionIdPreview();
    void separators();
    void signalsAfterSaving();
    void cancelWritesNothing();
    void testManagerPageAndStartMode();
    void languagesFromTheHost();
    void languagesFromTheCache();
    void failedLanguageRequestKeepsTheCache();
    void languageAnswersBeyondTheBounds_data();
    void languageAnswersBeyondTheBounds();
    void languageRequestConnection();

private:
    std::unique_ptr<ConfigDialog> openDialog(const QHash<QString, QVariant> &parameters = {});
    QVariant stored(const QString &key) const;

    // Declared before the settings objects whose files lie in it. Members are destroyed in reverse
    // order, so the directory goes after them.
    QTemporaryDir mDir;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    // Owned by this class through a bare pointer: created in initTestCase() and deleted in
    // cleanupTestCase().
    Scenor *mPlugin = nullptr;
    std::unique_ptr<HostSimulator> mHost;
    // Guards mRequests and mAnswer, which the host's responder uses as well as the tests. Do not
    // hold it while the dialog waits for an answer: the responder needs it to reply.
    QMutex mMutex;
    QList<QByteArray> mRequests;
    QByteArray mAnswer;
};

void tst_ConfigDialog::initTestCase()
{
    // Points the standard paths at test locations, so that a run does not touch the user's own
    // settings. It has to come before anything that may ask for such a path.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    Options o;
    o.family = Family::Envelope;
    o.envelope.jobType = QStringLiteral("CLD");
    mHost = std::make_unique<HostSimulator>(o);
    // Keep-alive telegrams get no answer and are not recorded, so the size of mRequests counts
    // real requests. Any other telegram is answered with whatever mAnswer holds at that moment, so
    // a test must set it before the dialog asks.
    mHost->setResponder([this](const Telegram &t) -> QList<QByteArray> {
        if (t.keepAlive)
            return {};
        QMutexLocker lock(&mMutex);
        mRequests << t.payload;
        return {mAnswer};
    });
    // Port 0 leaves the choice of a free port to the system. The real number is known only after
    // the start, which is why the settings below take it from mHost->port().
    QVERIFY(mHost->start(0, true));
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost->port()));
    // Stored in lower case on purpose: languagesFromTheHost() expects the request to carry DEU.
    mGlobal->setValue(QStringLiteral("General/Language"), QStringLiteral("deu"));
    // The automatic session-id row passes the same text to generateSessionBase(). Change both
    // together, or the expected preview no longer fits.
    mGlobal->setValue(QStringLiteral("Version"), QStringLiteral("WMS"));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mPlugin = new Scenor();
    // The dialog is given just parameters and a group name, so the settings must be registered
    // with the plugin before the first dialog is opened. The plugin gets plain pointers and the
    // unique_ptr members stay the owners.
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
    mPlugin->setPluginPath(mDir.path());
}

void tst_ConfigDialog::cleanupTestCase()
{
    // The plugin goes first, while the settings objects it was given still exist. They are freed
    // later, together with the test object.
    delete mPlugin;
    mHost->stop();
}

void tst_ConfigDialog::init()
{
    // Clears everything under the instance group, so each row starts from the defaults. The global
    // settings and a top-level Help group are not covered, so tests that change those restore
    // them.
    mInstance->remove(QStringLiteral("Instances"));
    mInstance->remove(QStringLiteral("Logging"));
    // A cached language list keeps the host out of the tests that do not ask it.
    mInstance->setValue(kGroup + QStringLiteral("/Help/LanguageTooltipComboEntries"), QStringLiteral("DEU#SEP#ENU#SEP#"));
    QMutexLocker lock(&mMutex);
    mRequests.clear();
    // A plain answer with one language, for tests that do not set their own.
    mAnswer = "<Response><ROW><SPABK>DEU</SPABK></ROW></Response>";
}

// The values are loaded inside this call, so a test has to store its keys before it. The dialog
// has no parent and belongs to the returned pointer alone.
std::unique_ptr<ConfigDialog> tst_ConfigDialog::openDialog(const QHash<QString, QVariant> &parameters)
{
    auto dialog = std::make_unique<ConfigDialog>(parameters, nullptr);
    dialog->openConfig(kGroup);
    return dialog;
}

QVariant tst_ConfigDialog::stored(const QString &key) const
{
    // A missing key gives an invalid QVariant, whose toString() is empty. A comparison with an
    // empty string therefore cannot tell a missing key from an empty one; isValid() can.
    return mInstance->value(kGroup + QLatin1Char('/') + key);
}

// --- keys ---------------------------------------------------------------------------------------

void tst_ConfigDialog::keysRoundTrip_data()
{
    // The key is relative to the instance group. The value goes into the settings before loading,
    // and the third column is the text expected after saving, because the comparison is made on
    // toString(): true becomes "true" and 2 becomes "2".
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("saved");

    QTest::newRow("StartType") << "StartType" << QVariant("MDE") << "MDE";
    QTest::newRow("SessionID, mode with variables") << "SessionID" << QVariant("AB%USER%") << "AB%USER%";
    QTest::newRow("SessionIDAutomatic") << "SessionIDAutomatic" << QVariant(2) << "2";
    QTest::newRow("EnableLocalXSLTransform") << "EnableLocalXSLTransform" << QVariant(false) << "false";
    QTest::newRow("SessionControllerEnabled") << "SessionControllerEnabled" << QVariant(true) << "true";
    QTest::newRow("ShowSymbolicIcons") << "ShowSymbolicIcons" << QVariant(true) << "true";
    QTest::newRow("ToggleMenuAutomatically") << "ToggleMenuAutomatically" << QVariant(true) << "true";
    QTest::newRow("ShowTreeMenu") << "ShowTreeMenu" << QVariant(false) << "false";
    QTest::newRow("button short text") << "Styles/Objects/Control/ShortText" << QVariant(true) << "true";
    QTest::newRow("combo box value") << "Misc/ComboBox/ShowValue" << QVariant(false) << "false";
    QTest::newRow("general font") << "Appearance/Fonts/GeneralFont" << QVariant("DejaVu Sans,11,-1,5,75,0,0,0,0,0")
                                  << "DejaVu Sans,11,-1,5,75,0,0,0,0,0";
    QTest::newRow("table font") << "Appearance/Fonts/TableFont" << QVariant("DejaVu Sans Mono,8,-1,5,50,0,0,0,0,0")
                                << "DejaVu Sans Mono,8,-1,5,50,0,0,0,0,0";
    QTest::newRow("csv separator") << "Misc/TableView/csvSeparator" << QVariant("|") << "|";
    QTest::newRow("import type") << "Misc/TableView/ClipboardImportType" << QVariant(1) << "1";
    QTest::newRow("export type") << "Misc/TableView/ClipboardExportType" << QVariant(2) << "2";
    QTest::newRow("import separator") << "Misc/TableView/ClipboardImportSeparator" << QVariant(",") << ",";
    QTest::newRow("export separator of one's own") << "Misc/TableView/ClipboardExportSeparator" << QVariant("|") << "|";
    QTest::newRow("selection columns") << "Misc/TableView/showSelectionColumns" << QVariant(true) << "true";
    QTest::newRow("cell selection") << "Misc/TableView/cellSelection" << QVariant(true) << "true";
    QTest::newRow("default action on Enter") << "Misc/TableView/defaultActionOnEnter" << QVariant(true) << "true";
    QTest::newRow("sort column") << "Misc/TableView/functionSortColumn" << QVariant(false) << "false";
    QTest::newRow("move column") << "Misc/TableView/functionMoveColumn" << QVariant(false) << "false";
    QTest::newRow("resize column") << "Misc/TableView/functionResizeColumn" << QVariant(false) << "false";
    QTest::newRow("hide column") << "Misc/TableView/functionHideColumn" << QVariant(false) << "false";
    QTest::newRow("change default action") << "Misc/TableView/functionChangeDefaultAction" << QVariant(false) << "false";
    QTest::newRow("barcode on") << "Misc/LineEdit/FieldExit" << QVariant(-1) << "-1";
    QTest::newRow("help path") << "Help/DetailUrl" << QVariant("./hilfe") << "./hilfe";
    QTest::newRow("static help") << "Help/UseWikiHelp" << QVariant(false) << "false";
    QTest::newRow("translate tooltips") << "Help/TranslateTooltip" << QVariant(true) << "true";
    QTest::newRow("tooltip language") << "Help/LanguageTooltip" << QVariant("DEU") << "DEU";
    QTest::newRow("tooltip time-out") << "Help/TimeoutLanguageTooltip" << QVariant(3500) << "3500";
    QTest::newRow("start page") << "WebViewer/StartWebpage" << QVariant("http://intranet.example/") << "http://intranet.example/";
    QTest::newRow("numeric logon dialog") << "Logon/Dialog" << QVariant("Numeric") << "Numeric";
    QTest::newRow("logon prefix") << "Logon/Prefix" << QVariant("K") << "K";
    QTest::newRow("logon keyboard") << "Logon/UseKeyboard" << QVariant(true) << "true";
    QTest::newRow("keyboard path") << "Logon/KeyboardPath" << QVariant("/KB/k.xml") << "/KB/k.xml";
    QTest::newRow("scroll-bar extent") << "Appearance/ScrollBarExtent" << QVariant(40) << "40";
    // The slider limits what it loads to 32 to 72, and the limited value is saved: 100 comes back
    // as 72 and 31 as 32.
    QTest::newRow("tool-button size above the range") << "Appearance/ToolButtonSize" << QVariant(100) << "72";
    QTest::newRow("tool-button size below the range") << "Appearance/ToolButtonSize" << QVariant(31) << "32";
    QTest::newRow("test script path") << "TestManager/TestScriptPath" << QVariant("/tests") << "/tests";
    QTest::newRow("test start type") << "TestManager/StartType" << QVariant("2") << "2";
    QTest::newRow("test cancel") << "TestManager/Cancel" << QVariant("1") << "1";
}

void tst_ConfigDialog::keysRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, saved);
    mInstance->setValue(kGroup + QLatin1Char('/') + key, value);
    // The row's text contains percent signs, which the field refuses in mode 0. Mode 2 accepts
    // them.
    if (key == QLatin1String("SessionID"))
        mInstance->setValue(kGroup + QStringLiteral("/SessionIDAutomatic"), 2);
    // With another import type the separator is not kept: separators() loads type 2 and finds an
    // empty string after saving.
    if (key.contains(QLatin1String("ClipboardExportSeparator")) || key.contains(QLatin1String("ClipboardImportSeparator")))
        mInstance->setValue(kGroup + QStringLiteral("/Misc/TableView/ClipboardImportType"), 4);
    auto dialog = openDialog();
    // The key is removed once the dialog has loaded it. What is read back below can then only come
    // from saving, not from the value stored at the start.
    mInstance->remove(kGroup + QLatin1Char('/') + key);
    dialog->validateSettings();
    QCOMPARE(stored(key).toString(), saved);
}

void tst_ConfigDialog::defaultsWithNothingStored()
{
    auto dialog = openDialog();
    // The reference is const but the members are pointers, so the widgets themselves can still be
    // operated, as the click at the end does.
    const Ui_ConfigDialog &ui = dialog->form();
    QCOMPARE(ui.comboStartType->currentData().toString(), QStringLiteral("KRT"));
    QCOMPARE(ui.comboSessionID->currentData().toInt(), 1);
    // Mode 1 builds the id itself, so the text field is locked.
    QVERIFY(!ui.lineSessionID->isEnabled());
    QVERIFY(ui.checkEnableXSL->isChecked());
    QVERIFY(!ui.checkSessionController->isChecked());
    QVERIFY(ui.checkToggleMenuView->isChecked());
    QVERIFY(ui.checkSortColumn->isChecked() && ui.checkChangeDefaultAction->isChecked());
    QVERIFY(!ui.checkDefaultActionOnEnter->isChecked());
    QCOMPARE(ui.sliderToolButtonSize->value(), 32);
    QCOMPARE(ui.lineEditHelpPath->text(), QStringLiteral("./KRT"));
    QVERIFY(ui.radioWikiHelp->isChecked());
    QVERIFY(!ui.lineEditHelpPath->isEnabled());
    // The cached list from init() contains ENU, so the default language can be selected without
    // asking the host.
    QCOMPARE(ui.comboLanguageTooltip->currentData().toString(), QStringLiteral("ENU"));
    QCOMPARE(ui.spinTranslateTooltipTimeout->value(), 2000);
    QVERIFY(ui.radioStandardDlg->isChecked());
    QCOMPARE(ui.stkwdgAdditionalLogonConfig->currentIndex(), 0);
    QCOMPARE(ui.comboLogonPrefix->currentText(), QStringLiteral("A"));
    // The prefixes are the letters A to Z: 26 entries, with Z at index 25.
    QCOMPARE(ui.comboLogonPrefix->count(), 26);
    QCOMPARE(ui.comboLogonPrefix->itemText(25), QStringLiteral("Z"));
    QCOMPARE(ui.lineEditKeyboardPath->text(), QStringLiteral("/KEYBOARD/Keyboard_num.xml"));
    QVERIFY(!ui.lineEditKeyboardPath->isEnabled());
    QCOMPARE(ui.lineGeneralFont->text(), QStringLiteral("Arial, 9pt"));
    // Only the number at the end of the label is compared, which leaves the wording before it free
    // to change.
    QVERIFY(ui.lbToolButtonSize->text().endsWith(QStringLiteral(": 32")));
    QCOMPARE(ui.lineCSVExportSeparator->maxLength(), 1);
    QCOMPARE(ui.spinTranslateTooltipTimeout->minimum(), 200);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Viskor - PGM2857"));
    // Choosing the numeric logon dialog shows its options.
    ui.radioNumericDlg->click();
    // Page 0 of the stack belongs to the standard dialog and page 1 to the numeric one. The click
    // alone switches it, without saving or reloading.
    QCOMPARE(ui.stkwdgAdditionalLogonConfig->currentIndex(), 1);
}

void tst_ConfigDialog::startTypeDefaults_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<bool>("controller");
    QTest::addColumn<bool>("enterAction");
    QTest::addColumn<int>("toolButtons");
    // With nothing stored, KRT gives false, false and 32. MFS differs in all three values, MDE in
    // the first two, and ONT only in the action on Enter.
    QTest::newRow("MFS") << "MFS" << true << true << 58;
    QTest::newRow("MDE") << "MDE" << true << true << 32;
    QTest::newRow("ONT") << "ONT" << false << true << 32;
}

void tst_ConfigDialog::startTypeDefaults()
{
    QFETCH(QString, startType);
    QFETCH(bool, controller);
    QFETCH(bool, enterAction);
    QFETCH(int, toolButtons);
    // Only the start type is stored, so the three checked values must come from the defaults that
    // the dialog picks for it.
    mInstance->setValue(kGroup + QStringLiteral("/StartType"), startType);
    auto dialog = openDialog();
    QCOMPARE(dialog->form().checkSessionController->isChecked(), controller);
    QCOMPARE(dialog->form().checkDefaultActionOnEnter->isChecked(), enterAction);
    QCOMPARE(dialog->form().sliderToolButtonSize->value(), toolButtons);
}

void tst_ConfigDialog::sessionIdPreview_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("preview");
    // Twelve characters go in and nine stay in the field, in their own case. The preview shows
    // them in capitals with a 0 added, ten characters in all.
    QTest::newRow("fixed text is cut to nine characters") << 0 << "abcdefghijkl" << "abcdefghi" << "ABCDEFGHI0";
    // The field still shows abc, but the preview comes from the generator, called here with mode
    // 1, an empty text and a length of 9. Scenor::getSettings() relies on the setup in
    // initTestCase(), which has run before any data function.
    QTest::newRow("automatic ignores the text") << 1 << "abc" << "abc"
                                               << GetDuravo()->generateSessionBase(1, QStringLiteral("WMS"), QString(), 9,
                                                                                  Scenor::getSettings())
                                                      + QStringLiteral("0");
}

void tst_ConfigDialog::sessionIdPreview()
{
    QFETCH(int, mode);
    QFETCH(QString, stored);
    QFETCH(QString, field);
    QFETCH(QString, preview);
    mInstance->setValue(kGroup + QStringLiteral("/SessionIDAutomatic"), mode);
    mInstance->setValue(kGroup + QStringLiteral("/SessionID"), stored);
    auto dialog = openDialog();
    QCOMPARE(dialog->form().lineSessionID->text(), field);
    QCOMPARE(dialog->form().labelIDPreview->text(), preview);
    if (mode == 0) {
        // Only letters, digits and the underscore are accepted.
        int position = 0;
        // validate() takes its text by non-const reference, so a literal cannot be passed
        // directly.
        QString bad = QStringLiteral("a%b");
        QCOMPARE(dialog->form().lineSessionID->validator()->validate(bad, position), QValidator::Invalid);
        dialog->validateSettings();
        // Saving keeps the shortened text in the case it was typed, not the capitals of the
        // preview. The local variable named stored hides the method, hence this->.
        QCOMPARE(this->stored(QStringLiteral("SessionID")).toString(), field);
    }
}

void tst_ConfigDialog::separators()
{
    // Type 2 does not use a separator, so the stored semicolon has to be dropped: its box is
    // disabled on loading and saving writes an empty string over it.
    mInstance->setValue(kGroup + QStringLiteral("/Misc/TableView/ClipboardImportType"), 2);
    mInstance->setValue(kGroup + QStringLiteral("/Misc/TableView/ClipboardImportSeparator"), QStringLiteral(";"));
    auto dialog = openDialog();
    QVERIFY(!dialog->form().comboImportSeperator->isEnabled());
    dialog->validateSettings();
    QCOMPARE(stored(QStringLiteral("Misc/TableView/ClipboardImportSeparator")).toString(), QString());
    // Choosing type 4 offers the separators again, starting with TAB.
    dialog->form().comboImportType->setCurrentIndex(0);
    // The box reacts to the change of type at once, without a reload.
    QVERIFY(dialog->form().comboImportSeperator->isEnabled());
    QCOMPARE(dialog->form().comboImportSeperator->currentText(), QStringLiteral("TAB"));
}

void tst_ConfigDialog::signalsAfterSaving()
{
    auto dialog = openDialog();
    // Each spy counts from its creation, so loading the dialog above is not included.
    QSignalSpy saved(dialog.get(), &ConfigDialog::signalSettingsSaved);
    QSignalSpy style(dialog.get(), &ConfigDialog::signalUpdateStyle);
    QSignalSpy icons(dialog.get(), &ConfigDialog::signalFunctionIconRessourceChanged);
    dialog->validateSettings();
    // The same dialog object is loaded and saved again, so each save has to emit its two signals
    // once and not pile up connections.
    dialog->openConfig(kGroup);
    dialog->validateSettings();
    QCOMPARE(saved.size(), 2);
    QCOMPARE(style.size(), 2);
    // Neither save changed the symbolic icons, so their signal has not been sent. The toggle below
    // changes them and the next save sends it once.
    QCOMPARE(icons.size(), 0);
    dialog->openConfig(kGroup);
    dialog->form().checkSymbolicIcons->toggle();
    dialog->validateSettings();
    QCOMPARE(icons.size(), 1);
    // This signal follows the check box itself: one toggle gives one signal with no save after it.
    QSignalSpy menu(dialog.get(), &ConfigDialog::signalToggleMenuView);
    dialog->form().checkToggleMenuView->toggle();
    QCOMPARE(menu.size(), 1);
}

void tst_ConfigDialog::cancelWritesNothing()
{
    auto dialog = openDialog();
    dialog->form().checkEnableXSL->setChecked(false);
    dialog->reject();
    // isValid() is needed here, since a stored false would be a valid value and only a missing key
    // shows that nothing was written.
    QVERIFY(!stored(QStringLiteral("EnableLocalXSLTransform")).isValid());
    // Loading again must discard the abandoned change: the box was unchecked, nothing is stored,
    // and the default checks it again.
    dialog->openConfig(kGroup);
    QVERIFY(dialog->form().checkEnableXSL->isChecked());
}

void tst_ConfigDialog::testManagerPageAndStartMode()
{
    auto plain = openDialog({{QStringLiteral("StartMode"), QStringLiteral("INSTANCE")}});
    // An index of -1 means that the page is not among the tabs. The widget still exists and can be
    // named through the form.
    QCOMPARE(plain->form().tabWidget->indexOf(plain->form().tabTestManager), -1);
    QVERIFY(!plain->form().groupBoxSession->isEnabled());
    QVERIFY(!plain->form().tabLogon->isEnabled());
    // Saving still covers the fields of the page that is not shown and writes their defaults, 0
    // for Cancel.
    plain->validateSettings();
    QCOMPARE(stored(QStringLiteral("TestManager/Cancel")).toString(), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("TestManager/TestScriptPath")).toString(), QString());
    auto testing = openDialog({{QStringLiteral("Testmodus"), 1}});
    QVERIFY(testing->form().tabWidget->indexOf(testing->form().tabTestManager) >= 0);
}

// --- languages ----------------------------------------------------------------------------------

void tst_ConfigDialog::languagesFromTheHost()
{
    // Without the cached list from init(), opening the dialog has to ask the host.
    mInstance->remove(kGroup + QStringLiteral("/Help/LanguageTooltipComboEntries"));
    {
        QMutexLocker lock(&mMutex);
        // Four rows are sent, the third with an empty language. It must be skipped, which leaves
        // DEU, ENU and FRA, with FRA at index 2.
        mAnswer = "<Response><ROWS><ROW><SPABK>DEU</SPABK></ROW><ROW><SPABK>ENU</SPABK></ROW>"
                  "<ROW><SPABK></SPABK></ROW><ROW><SPABK>FRA</SPABK></ROW></ROWS></Response>";
    }
    auto dialog = openDialog();
    QComboBox *combo = dialog->form().comboLanguageTooltip;
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("DEU"));
    QCOMPARE(combo->itemData(2).toString(), QStringLiteral("FRA"));
    QCOMPARE(combo->currentText(), QStringLiteral("ENU"));
    // The answer also becomes the new cache. Every entry is followed by the separator, the last
    // one too.
    QCOMPARE(stored(QStringLiteral("Help/LanguageTooltipComboEntries")).toString(), QStringLiteral("DEU#SEP#ENU#SEP#FRA#SEP#"));
    // Taken only after the dialog has been opened, since the responder needs the mutex to answer.
    // It is then held to the end, because the checks below read mRequests.
    QMutexLocker lock(&mMutex);
    // Exactly one request: opening the dialog must not ask twice.
    QCOMPARE(mRequests.size(), 1);
    QDomDocument request;
    QVERIFY(request.setContent(mRequests.first()));
    // The request is wrapped in an envelope, so the Request element is a child of the document
    // element and not the root.
    const QDomElement element = request.documentElement().firstChildElement(QStringLiteral("Request"));
    QCOMPARE(element.attribute(QStringLiteral("pgm")), QStringLiteral("LGPGM8206"));
    QCOMPARE(element.attribute(QStringLiteral("func")), QStringLiteral("SQLREQUEST"));
    QCOMPARE(element.attribute(QStringLiteral("language")), QStringLiteral("DEU"));
    QCOMPARE(element.firstChildElement(QStringLiteral("SQLSTMT")).text(),
             QStringLiteral("SELECT SPABK FROM PSPRACH WHERE SPAKKZ=1"));
    QCOMPARE(element.firstChildElement(QStringLiteral("MAXRESULT")).text(), QStringLiteral("9999"));
}

void tst_ConfigDialog::languagesFromTheCache()
{
    auto dialog = openDialog();
    // The list from init() ends with a separator. It must not add an empty third entry.
    QCOMPARE(dialog->form().comboLanguageTooltip->count(), 2);
    QCOMPARE(dialog->form().comboLanguageTooltip->itemText(1), QStringLiteral("ENU"));
    QMutexLocker lock(&mMutex);
    // An empty list proves that the entries came from the cache and the host was not asked.
    QVERIFY(mRequests.isEmpty());
}

void tst_ConfigDialog::failedLanguageRequestKeepsTheCache()
{
    {
        QMutexLocker lock(&mMutex);
        mAnswer = "<Response><ERROR>no table</ERROR></Response>";
    }
    auto dialog = openDialog();
    // A forced request that cannot reach the host: the cached entries stay. Outside the loading
    // the cache is read under no group.
    mInstance->setValue(QStringLiteral("Help/LanguageTooltipComboEntries"), QStringLiteral("DEU#SEP#ENU#SEP#"));
    // Points the request at a port other than the simulator's.
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QStringLiteral("1"));
    dialog->requestAvailableLanguages();
    // Restored before the checks, because a failed QCOMPARE leaves the function at once and would
    // hand the wrong port to the tests that follow.
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost->port()));
    QCOMPARE(dialog->form().comboLanguageTooltip->count(), 2);
    QCOMPARE(mInstance->value(QStringLiteral("Help/LanguageTooltipComboEntries")).toString(),
             QStringLiteral("DEU#SEP#ENU#SEP#"));
    // This key lies outside the instance group, so init() would not remove it.
    mInstance->remove(QStringLiteral("Help"));
}

void tst_ConfigDialog::languageAnswersBeyondTheBounds_data()
{
    QTest::addColumn<QByteArray>("answer");
    // The service request's DOM parser overflowed its stack on 30,000 levels; the dialog's
    // stream reader compared each of 80,000 attributes with all before it (22 s) before it came
    // to the element it looks for.
    QTest::newRow("30,000 nested elements")
        << "<?xml version=\"1.0\"?><KRTSRVRPL>" + ZavTest::nested("e", 30000) + "</KRTSRVRPL>";
    QTest::newRow("80,000 attributes before the language")
        << "<Response><Row" + ZavTest::numberedAttributes(80000) + "/><SPABK>1</SPABK></Response>";
    // The reference is moved into the element that the dialog reads, so the resolved text would be
    // offered as a language if the answer were accepted. replace() changes nothing when the text
    // does not match exactly, so this depends on how the helper writes its r element.
    QTest::newRow("entities declared backwards")
        << QByteArray(ZavTest::entitiesDeclaredBackwards(9)).replace("<r>&l9;</r>", "<r><SPABK>&l9;</SPABK></r>");
}

// An answer beyond the bounds is refused at once like one that cannot be read: the cached
// languages stay, none of it is offered.
void tst_ConfigDialog::languageAnswersBeyondTheBounds()
{
    QFETCH(QByteArray, answer);
    {
        QMutexLocker lock(&mMutex);
        mAnswer = answer;
    }
    auto dialog = openDialog();
    mInstance->setValue(QStringLiteral("Help/LanguageTooltipComboEntries"), QStringLiteral("DEU#SEP#ENU#SEP#"));
    // Started after the dialog is open, so that only the request and the handling of its answer
    // are timed.
    ZavTest::AtOnceTimer timer;
    dialog->requestAvailableLanguages();
    QVERIFY2(timer.within(), qPrintable(timer.said()));
    {
        QMutexLocker lock(&mMutex);
        // Opening used the cache, so this one request is the forced one. It shows that the
        // languages stayed because the answer was refused and not because nobody asked.
        QCOMPARE(mRequests.size(), 1);
    }
    QCOMPARE(dialog->form().comboLanguageTooltip->count(), 2);
    QCOMPARE(dialog->form().comboLanguageTooltip->itemText(0), QStringLiteral("DEU"));
    QCOMPARE(mInstance->value(QStringLiteral("Help/LanguageTooltipComboEntries")).toString(),
             QStringLiteral("DEU#SEP#ENU#SEP#"));
    mInstance->remove(QStringLiteral("Help"));
}

void tst_ConfigDialog::languageRequestConnection()
{
    // A static method, so no dialog is needed. Host and port come straight from the global
    // settings.
    QCOMPARE(ConfigDialog::languageRequestConnection(mGlobal.get()),
             QStringLiteral("HOST=127.0.0.1 PORT=%1 SRVCLDJOB").arg(mHost->port()));
    // Switching SSL on only adds a word at the end; the rest of the text stays the same.
    mGlobal->setValue(QStringLiteral("UseSSL"), true);
    QCOMPARE(ConfigDialog::languageRequestConnection(mGlobal.get()),
             QStringLiteral("HOST=127.0.0.1 PORT=%1 SRVCLDJOB SSL").arg(mHost->port()));
    // The global settings are shared and init() does not reset them, so later connections would
    // otherwise ask for SSL.
    mGlobal->remove(QStringLiteral("UseSSL"));
}

// With the widgets module in use this creates a QApplication, which the dialog needs. The moc
// output is included below because the class with Q_OBJECT is declared in this source file and not
// in a header.
QTEST_MAIN(tst_ConfigDialog)
#include "tst_configdialog.moc"
