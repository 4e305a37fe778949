// The print manager's configuration dialog on a recording print kit: fields from the settings
// file, locks while running, saving and cancelling, the folder choosers, the renderer options,
// the start types and the print session's printer settings, and the lookups of print managers
// and print sessions against the host simulator.
#include "configdialog.h"
#include "cupsdevmodeeditor.h"
#include "cupspdfprintkit.h"
#include "fakepdfprintkit.h"
#include "logfolder.h"
#include "logmodule.h"
#include "logsettings.h"
#include "outqconnection.h"
#include "outqhost.h"
#include "pdfrendereroptions.h"
#include "selectiondialog.h"
#include "typhorconfigfixture.h"
#include "typhorsettings.h"
#include "testsupport.h"
#include "typhorwindowhooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using ZavHostSim::OutqHost;

namespace {

// What the box runner keeps of a message box, since no box is put on the screen during these
// tests.
struct Box
{
    // Held as int so that a failed QCOMPARE against int(QMessageBox::Critical) and the like can
    // print both numbers.
    int icon;
    QString title;
    QString text;
    // True if an override cursor was still set at the moment the box would have opened; a lookup
    // has to restore the cursor before it warns.
    bool waitCursor;
};

// Group below which the instance's keys are stored. The instance name A in it is also the one
// serviceModeOpenPdf() uses for its key in the global settings, so the two have to change
// together.
const char kGroup[] = "Instances/A";

} // namespace

// Nested dialogs, message boxes, the folder chooser and the print kit all go through
// TyphorWindowHooks. init() points these hooks at the members below, so a test clicks a button,
// lets mOnDialog play the user, and then reads mBoxes, mDialogsSeen, the kit's calls and the
// settings. Nothing waits for input in a modal loop.
class tst_TyphorConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test; init() and cleanup() run around each data row, so settings,
    // kit and recordings start anew for every row and not just for every function.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the _data slot of the same name and runs it once for each row
    // added there. Renaming one of the two without the other breaks the pair.
    void fieldsFromSettings_data();
    void fieldsFromSettings();
    void runningLocks_data();
    void runningLocks();
    void serviceModeOpenPdf_data();
    void serviceModeOpenPdf();
    void okWritesEveryKey();
    void cancelWritesNothing();
    void choosers_data();
    void choosers();
    void rendererOptionsByShortcut_data();
    void rendererOptionsByShortcut();
    void languageChangeKeepsSelection();
    void readerWhileSaving();

    void startTypesAndPrinters();
    void printerEditor_data();
    void printerEditor();
    void resetPrinterSettings_data();
    void resetPrinterSettings();
    void cupsPrinterEditor_data();
    void cupsPrinterEditor();

    void connectionString_data();
    void connectionString();
    void lookupRequest_data();
    void lookupRequest();
    void lookupAnswers_data();
    void lookupAnswers();
    void lookupAnswerLoggedMaskedOnOneLine_data();
    void lookupAnswerLoggedMaskedOnOneLine();

private:
    // Reads a key given relative to kGroup. A key that isn't there comes back as an invalid
    // QVariant, which reads as an empty string, as 0 or as an empty byte array; use contains() or
    // isValid() where absent and empty must differ.
    QVariant stored(const QString &key) const;
    // Writes relative to kGroup, like stored(). Call it before loadConfig() or execConfig(),
    // because the dialog takes its fields over at that point.
    void store(const QString &key, const QVariant &value);
    // Brings the different widget types down to one comparable value, so that the rows of
    // fieldsFromSettings() can name widgets by object name alone.
    static QVariant widgetValue(QWidget *w);

    // Declared ahead of mConfig, which is set up on its path, so the directory is destroyed after
    // the fixture.
    QTemporaryDir mDir;
    ZavTest::LogFolder mLogs;
    TyphorConfigFixture mConfig;
    // Shared with the dialog through the kit factory, so the recorded calls can still be read,
    // cleared or made to fail from the test while the dialog uses the same object.
    std::shared_ptr<FakePdfPrintKit> mKit;
    // In the order the boxes came up; emptied by init().
    QList<Box> mBoxes;
    // What the nested dialogs do; the configuration dialog's own run by default accepts.
    std::function<int(QDialog &)> mOnDialog;
    // Class names in the order the dialogs were run, each followed by the entry "wait cursor" if
    // an override cursor was set when that dialog started.
    QStringList mDialogsSeen;
};

void tst_TyphorConfigDialog::initTestCase()
{
    QVERIFY(mDir.isValid());
    // Level 2 is the one the log level box lists as Warning, and the level cleanup() goes back to.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 2}});
}

void tst_TyphorConfigDialog::init()
{
    // Comes first because the settings have to exist before a test stores keys or builds a dialog.
    mConfig.setUp(mDir.path(), mDir.path());
    mKit = std::make_shared<FakePdfPrintKit>();
    // Unsorted and in mixed case on purpose: the dialog lists them as Alpha, Gamma, beta, zeta,
    // capitals before small letters. Indexes expected elsewhere follow from that order, such as 1
    // for Gamma and 2 for beta.
    mKit->printerNames = QStringList{QStringLiteral("zeta"), QStringLiteral("Alpha"), QStringLiteral("beta"),
                                     QStringLiteral("Gamma")};
    mBoxes.clear();
    mDialogsSeen.clear();
    // Empty means the default answers of the dialog runner below; a test that needs a user's
    // actions assigns its own function afterwards.
    mOnDialog = nullptr;
    TyphorWindowHooks::reset();
    // The factory looks at mKit when it is called, and hands out the same object each time, so all
    // calls of one test end up in one list.
    TyphorWindowHooks::setKitFactory([this] { return std::static_pointer_cast<PdfPrintKit>(mKit); });
    // Stands in for the box's modal run: it copies what the box would show and returns at once.
    TyphorWindowHooks::setBoxRunner([this](QMessageBox &box) {
        mBoxes.append({int(box.icon()), box.windowTitle(), box.text(), QApplication::overrideCursor() != nullptr});
    });
    // Stands in for QDialog::exec(). A function in its place has to close the dialog with accept()
    // or reject() as well as return the matching code: ConfigDialog saves in accept(), while the
    // caller goes by the returned number.
    TyphorWindowHooks::setDialogRunner([this](QDialog &dialog) {
        mDialogsSeen << dialog.metaObject()->className();
        // Looked up before mOnDialog gets control, so the entry describes the state in which the
        // dialog was opened and not something the test's function did.
        if (QApplication::overrideCursor())
            mDialogsSeen << QStringLiteral("wait cursor");
        if (mOnDialog)
            return mOnDialog(dialog);
        // Accepting without a change makes execConfig() a plain load and save, which is what
        // fieldsFromSettings() builds on. Dialogs of other classes are rejected, so they change
        // nothing unless a test asks for it.
        if (qobject_cast<ConfigDialog *>(&dialog)) {
            dialog.accept();
            return int(QDialog::Accepted);
        }
        dialog.reject();
        return int(QDialog::Rejected);
    });
    // An empty path is the answer of a cancelled chooser.
    TyphorWindowHooks::setDirectoryAsker([](QWidget *, const QString &, const QString &) { return QString(); });
}

void tst_TyphorConfigDialog::cleanup()
{
    // Drops the hooks first, because some of them refer to locals of the test function that has
    // just returned, such as the directory asker in choosers().
    TyphorWindowHooks::reset();
    mConfig.tearDown();
    // Accepting the dialog applies the chosen level at once, and okWritesEveryKey() leaves it at
    // DEBUG; without this the later tests would run with it.
    LogModule::setCurrentLevel(WARNING);
}

QVariant tst_TyphorConfigDialog::stored(const QString &key) const
{
    return mConfig.instance()->value(QLatin1String(kGroup) + QLatin1Char('/') + key);
}

void tst_TyphorConfigDialog::store(const QString &key, const QVariant &value)
{
    mConfig.instance()->setValue(QLatin1String(kGroup) + QLatin1Char('/') + key, value);
}

QVariant tst_TyphorConfigDialog::widgetValue(QWidget *w)
{
    if (auto *c = qobject_cast<QCheckBox *>(w))
        return c->isChecked();
    if (auto *s = qobject_cast<QSpinBox *>(w))
        return s->value();
    if (auto *l = qobject_cast<QLineEdit *>(w))
        return l->text();
    // Index and text together, so a row can tell a chosen entry from mere text: "1:Gamma" is the
    // second entry, and "-1:" is no entry and no text.
    if (auto *c = qobject_cast<QComboBox *>(w))
        return QStringLiteral("%1:%2").arg(c->currentIndex()).arg(c->currentText());
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->isChecked();
    if (auto *s = qobject_cast<QStackedWidget *>(w))
        return s->currentIndex();
    // The dialog isn't shown in these tests, so isVisible() would be false for every label.
    // isHidden() tells whether the label itself was hidden.
    if (auto *l = qobject_cast<QLabel *>(w))
        return !l->isHidden();
    // A widget of another type yields an invalid QVariant, which the comparison sees as an empty
    // string.
    return QVariant();
}

// ---------------------------------------------------------------------------------------------

void tst_TyphorConfigDialog::fieldsFromSettings_data()
{
    // Keys relative to kGroup that are stored before the dialog loads.
    QTest::addColumn<QVariantMap>("settings");
    // Object names of widgets with the values widgetValue() has to give for them after loading.
    QTest::addColumn<QVariantMap>("fields");
    // Keys checked after OK. A row lists just those that matter to it, and what it leaves out
    // isn't checked.
    QTest::addColumn<QVariantMap>("saved");

    // Pins the defaults an instance without any key starts with. OK then writes them out, so the
    // keys exist afterwards although nobody touched a field.
    QTest::newRow("fresh instance")
        << QVariantMap()
        << QVariantMap{{"comboStartType", "0:PGM2906"},
                       {"stackedType", 0},
                       {"linePrintManager", ""},
                       {"linePrintSession", ""},
                       {"lineMailSender", "Vovevovivaru"},
                       {"lineMailPort", ""},
                       {"checkPrintPDF", true},
                       {"checkSavePDF", false},
                       {"checkOpenPDF", false},
                       {"checkPrintRaw", true},
                       {"spinFOPNumberGen1", 0},
                       {"spinFOPNumberGen2", 1},
                       {"spinFOPMaxMemSizeGen1", 512},
                       {"spinFOPMaxMemSizeGen2", 512},
                       {"groupBoxPDFSplMrg", false},
                       {"comboLogLevel", "2:Warning"},
                       {"spinMaxFileAge", 5},
                       {"labelPrinterUserSettings", false}}
        << QVariantMap{{"StartType", "Typhor"}, {"MailSender", "Vovevovivaru"}, {"PRTSRVPort", "0"},
                       {"FOPNumberGen2", 1}, {"Logging/Level", 2}};
    // A start type that isn't in the list selects nothing, while the stacked widget stays on its
    // first page. OK stores the empty selection, so the unknown value is lost.
    QTest::newRow("unknown start type")
        << QVariantMap{{"StartType", "FAX"}} << QVariantMap{{"comboStartType", "-1:"}, {"stackedType", 0}}
        << QVariantMap{{"StartType", ""}};
    // The stored name is matched with its case: prtsession isn't PRTSESSION and counts as unknown.
    QTest::newRow("start type in other case")
        << QVariantMap{{"StartType", "prtsession"}} << QVariantMap{{"comboStartType", "-1:"}}
        << QVariantMap{{"StartType", ""}};
    // The printer box is editable, yet a printer the kit doesn't list isn't put in as text: the
    // field stays empty and OK stores an empty name in place of "Nowhere".
    QTest::newRow("unlisted printer")
        << QVariantMap{{"StartType", "PRTSESSION"}, {"PRTSESSPrinterName", "Nowhere"}}
        << QVariantMap{{"comboStartType", "1:PGM2913"}, {"stackedType", 1}, {"comboPrinterName", "-1:"}}
        << QVariantMap{{"StartType", "PRTSESSION"}, {"PRTSESSPrinterName", ""}};
    // The label for the user's own printer settings appears because the stored block isn't empty,
    // and the block goes through load and save unchanged.
    QTest::newRow("print session with printer settings")
        << QVariantMap{{"StartType", "PRTSESSION"},
                       {"PRTSESSOutq", "Q1"},
                       {"PRTSESSPrinterName", "Gamma"},
                       {"PRTSESSDevModeSettings", QByteArray("media=A4")}}
        << QVariantMap{{"linePrintSession", "Q1"}, {"comboPrinterName", "1:Gamma"}, {"labelPrinterUserSettings", true}}
        << QVariantMap{{"PRTSESSPrinterName", "Gamma"}, {"PRTSESSDevModeSettings", QByteArray("media=A4")}};
    // A QSpinBox pulls a value into its range, so 70000 becomes 65535, and OK writes the corrected
    // number back.
    QTest::newRow("print server port above the range")
        << QVariantMap{{"StartType", "KRTPRTSVR"}, {"PRTSRVPort", "70000"}, {"PRTSRVXSLPath", "/x"}}
        << QVariantMap{{"stackedType", 2}, {"spinPrtSvrPort", 65535}, {"linePrtSrvXSLPath", "/x"}}
        << QVariantMap{{"PRTSRVPort", "65535"}, {"PRTSRVXSLPath", "/x"}};
    // Values outside the ranges are pulled in from both sides: 9 workers become 5, and a memory
    // size of 100 becomes 256. The mail port is a plain text field, so "x25" passes through as it
    // is. The worker count of the first generation is stored as FOPNumber, without the suffix its
    // widget has.
    QTest::newRow("saving switches and workers")
        << QVariantMap{{"SaveXML", true},        {"SaveXMLOutputPath", "/xml"}, {"SavePdf", true},
                       {"OpenPdf", true},        {"FOPNumber", 9},              {"FOPMaxMemSizeGen2", 100},
                       {"MailServerPort", "x25"}, {"PDFTools/UsePDFMergeSplitApi", true}, {"Logging/Level", 4}}
        << QVariantMap{{"checkSaveXML", true},         {"lineSaveXMLPath", "/xml"},       {"checkOpenPDF", true},
                       {"spinFOPNumberGen1", 5},       {"spinFOPMaxMemSizeGen2", 256},    {"lineMailPort", "x25"},
                       {"groupBoxPDFSplMrg", true},    {"comboLogLevel", "4:Debug"}}
        << QVariantMap{{"FOPNumber", 5}, {"FOPMaxMemSizeGen2", 256}, {"MailServerPort", "x25"}, {"OpenPdf", true}};
}

void tst_TyphorConfigDialog::fieldsFromSettings()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QVariantMap, fields);
    QFETCH(QVariantMap, saved);
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        store(it.key(), it.value());

    ConfigDialog dialog(false);
    // Loads the group, runs the dialog through the default runner, which accepts it, and returns 1
    // for OK. The fields are read after that, as accepting doesn't reset them.
    QCOMPARE(dialog.execConfig(QLatin1String(kGroup)), 1);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        auto *w = dialog.findChild<QWidget *>(it.key());
        QVERIFY2(w, qPrintable(it.key()));
        // Compared as strings so that the variant types don't matter, for example "0" from the
        // settings against the number 0 in a row.
        QCOMPARE(widgetValue(w).toString(), it.value().toString());
    }
    // A missing key and an empty value look the same here; okWritesEveryKey() is the test that
    // insists on the keys being there.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        QCOMPARE(stored(it.key()).toString(), it.value().toString());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vovevovivaru - PGM2857"));
}

void tst_TyphorConfigDialog::runningLocks_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("stopped") << false;
    QTest::newRow("running") << true;
}

void tst_TyphorConfigDialog::runningLocks()
{
    QFETCH(bool, running);
    // The constructor's argument says whether the print manager is running, and with it which
    // fields are locked.
    ConfigDialog dialog(running);
    dialog.loadConfig(QLatin1String(kGroup));
    const ConfigDialogForm &f = dialog.form();
    // isVisibleTo() answers for a dialog that isn't shown: would the label be visible if the
    // dialog were?
    QCOMPARE(f.labelIsRunning->isVisibleTo(&dialog), running);
    // Measured against its own tab page, because a page that isn't the current tab is hidden by
    // the tab widget and the label would then count as invisible to the dialog.
    QCOMPARE(f.labelIsRunning2->isVisibleTo(f.tabFOP), running);
    // Fields that may be changed only while the print manager is stopped. The lookup buttons
    // belong here too, since they fill two of these fields.
    const QList<QWidget *> locked{f.comboStartType,   f.linePrintManager, f.btnSelectPrtMng,
                                  f.spinPrtSvrPort,   f.linePrintSession, f.btnSelectSession,
                                  f.lineMailServer,   f.spinFOPNumberGen1, f.checkFopSaveLogFiles};
    for (QWidget *w : locked)
        QVERIFY2(w->isEnabled() == !running, qPrintable(w->objectName()));
    // Fields that stay editable in both states, among them the print session's printer and its
    // settings.
    const QList<QWidget *> open{f.comboPrinterName, f.btnPrinterSettingsSession, f.btnResetSettingsSession,
                                f.checkPrintPDF,    f.checkPDFUseLocalEMF,       f.groupBoxPDFSplMrg,
                                f.logSettings};
    for (QWidget *w : open)
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
}

void tst_TyphorConfigDialog::serviceModeOpenPdf_data()
{
    QTest::addColumn<bool>("serviceMode");
    QTest::newRow("desktop") << false;
    QTest::newRow("service") << true;
}

void tst_TyphorConfigDialog::serviceModeOpenPdf()
{
    QFETCH(bool, serviceMode);
    // Lies in the global settings and not in the instance's group, and is set before the dialog is
    // built so that the dialog can take it up.
    mConfig.global()->setValue(QStringLiteral("Plugins/A/ServiceMode"), serviceMode);
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    QCOMPARE(dialog.isServiceMode(), serviceMode);
    const ConfigDialogForm &f = dialog.form();
    QVERIFY(!f.lineSavePDFPath->isEnabled());
    QVERIFY(!f.checkOpenPDF->isEnabled());
    // click() toggles the box and sends the signals a user's click would, which is what the fields
    // next to it depend on.
    f.checkSavePDF->click();
    QVERIFY(f.lineSavePDFPath->isEnabled());
    QVERIFY(f.btnSavePDF->isEnabled());
    // Opening the PDF needs two things: the PDF is saved, and the instance doesn't run in service
    // mode. In service mode the box stays locked even with saving switched on.
    QCOMPARE(f.checkOpenPDF->isEnabled(), !serviceMode);
    // The second click unchecks the box again and has to lock both fields, whatever the mode.
    f.checkSavePDF->click();
    QVERIFY(!f.lineSavePDFPath->isEnabled());
    QVERIFY(!f.checkOpenPDF->isEnabled());
}

void tst_TyphorConfigDialog::okWritesEveryKey()
{
    // Any value other than -1 will do: the key has to exist beforehand for its removal to show.
    store(QStringLiteral("PDFTools/RendererOptions"), 5);
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    QCOMPARE(dialog.getRendererOptions(), 5);
    // The kit's defaults chosen in the renderer options remove the key at OK.
    mOnDialog = [](QDialog &d) {
        if (auto *options = qobject_cast<PDFRendererOptions *>(&d))
            options->resetWidgetToDefault();
        d.accept();
        return int(QDialog::Accepted);
    };
    dialog.showRenderOptions();
    // -1 stands for "use the kit's defaults" and is not a set of options. The dialog holds it
    // while the settings still have the old 5, because the options are written at OK together with
    // the rest.
    QCOMPARE(dialog.getRendererOptions(), -1);
    QCOMPARE(stored(QStringLiteral("PDFTools/RendererOptions")).toInt(), 5);
    auto *level = dialog.findChild<QComboBox *>(QStringLiteral("comboLogLevel"));
    auto *age = dialog.findChild<QSpinBox *>(QStringLiteral("spinMaxFileAge"));
    QVERIFY(level && age);
    // Chosen by its data, so the test doesn't depend on the position of the entry in the list.
    level->setCurrentIndex(level->findData(int(DEBUG)));
    age->setValue(9);
    // Goes through the button box and not through accept(), so the connection from OK to saving is
    // covered as well.
    dialog.form().buttonBox->button(QDialogButtonBox::Ok)->click();

    // Walks the dialog's own list of keys, so a key added there is checked here without a change
    // to this test. The renderer options are the exception: -1 removes their key.
    for (TyphorSettings::Key key : TyphorSettings::dialogKeys()) {
        const QString name = TyphorSettings::name(key);
        if (key == TyphorSettings::PDFToolsRendererOptions)
            QVERIFY2(!mConfig.instance()->contains(QLatin1String(kGroup) + QLatin1Char('/') + name),
                     "the kit's defaults are stored as no key");
        else
            QVERIFY2(mConfig.instance()->contains(QLatin1String(kGroup) + QLatin1Char('/') + name), qPrintable(name));
    }
    // With no printer settings the key exists but holds an empty block; the loop above has already
    // shown that it is there.
    QCOMPARE(stored(QStringLiteral("PRTSESSDevModeSettings")).toByteArray(), QByteArray());
    // The level and age as the log settings chose them, applied at once; a second file on the
    // same path sees what was synced.
    QCOMPARE(int(LogModule::getCurrentLevel()), int(DEBUG));
    // A separate object on the same file, so these values have to come from what was written and
    // not from what the first object remembers.
    ZAVConfig reread(mConfig.instance()->fileName());
    QCOMPARE(reread.value(QStringLiteral("Instances/A/Logging/Level")).toInt(), int(DEBUG));
    QCOMPARE(reread.value(QStringLiteral("Instances/A/Logging/MaxFileAge")).toInt(), 9);
    QCOMPARE(reread.value(QStringLiteral("Instances/A/StartType")).toString(), QStringLiteral("Typhor"));
    // Guards the group handling: the key must appear neither at the top level, as with a group
    // left out, nor below a doubled group, as with a prefix put on twice.
    QVERIFY(!reread.contains(QStringLiteral("StartType")));
    QVERIFY(!reread.contains(QStringLiteral("Instances/A/Instances/A/StartType")));
}

void tst_TyphorConfigDialog::cancelWritesNothing()
{
    store(QStringLiteral("PRTMNGName"), QStringLiteral("PM1"));
    store(QStringLiteral("PRTSESSDevModeSettings"), QByteArray("sides=one-sided"));
    // Brings the two stored keys to disk, so the bytes read next are a baseline that holds
    // everything written up to here.
    mConfig.instance()->sync();
    const QByteArray before = ZavTest::readFile(mConfig.instance()->fileName());
    ConfigDialog dialog(false);
    mOnDialog = [](QDialog &d) {
        auto *config = qobject_cast<ConfigDialog *>(&d);
        if (config) {
            // Three edits of different kinds, a line, a selection and typed text in an editable
            // box, none of which may get past the rejected dialog.
            config->form().linePrintManager->setText(QStringLiteral("OTHER"));
            config->form().comboStartType->setCurrentIndex(2);
            config->form().comboPrinterName->setEditText(QStringLiteral("typed"));
        }
        d.reject();
        return int(QDialog::Rejected);
    };
    // 0 is the result for a cancelled dialog, as 1 is for OK.
    QCOMPARE(dialog.execConfig(QLatin1String(kGroup)), 0);
    // Flushes again before the comparison, so a write that was still pending would show up in the
    // file.
    mConfig.instance()->sync();
    QCOMPARE(stored(QStringLiteral("PRTMNGName")).toString(), QStringLiteral("PM1"));
    QCOMPARE(stored(QStringLiteral("PRTSESSDevModeSettings")).toByteArray(), QByteArray("sides=one-sided"));
    // The key wasn't stored before, so its absence shows that not even the default start type was
    // written.
    QVERIFY(!mConfig.instance()->contains(QStringLiteral("Instances/A/StartType")));
    // Byte for byte, which also catches changes to keys this test doesn't name.
    QCOMPARE(ZavTest::readFile(mConfig.instance()->fileName()), before);
}

void tst_TyphorConfigDialog::choosers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("line");
    // The check box that unlocks button and line; empty if they are usable from the start.
    QTest::addColumn<QString>("enabler");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("print server XSL") << "btnPrtSrvXSLPath" << "linePrtSrvXSLPath" << "" << "/data/xsl" << "/data/xsl";
    QTest::newRow("PDF") << "btnSavePDF" << "lineSavePDFPath" << "checkSavePDF" << "/data/pdf" << "/data/pdf";
    QTest::newRow("XML") << "btnSaveXML" << "lineSaveXMLPath" << "checkSaveXML" << "/data/xml" << "/data/xml";
    // The space in the folder name has to survive, so the path must not be split or trimmed.
    QTest::newRow("XSL") << "btnSaveXSL" << "lineSaveXSLPath" << "checkSaveXSL" << "/data/x sl" << "/data/x sl";
    QTest::newRow("job log") << "btnSaveJobLog" << "lineSaveJobLogPath" << "checkSaveJobLog" << "/log" << "/log";
    // An empty answer means the chooser was cancelled, and the line keeps its earlier text.
    QTest::newRow("cancelled") << "btnSaveXML" << "lineSaveXMLPath" << "checkSaveXML" << "" << "/before";
}

void tst_TyphorConfigDialog::choosers()
{
    QFETCH(QString, button);
    QFETCH(QString, line);
    QFETCH(QString, enabler);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    auto *target = dialog.findChild<QLineEdit *>(line);
    auto *push = dialog.findChild<QPushButton *>(button);
    QVERIFY(target && push);
    if (!enabler.isEmpty()) {
        // The button has to be locked before its check box is clicked; otherwise the row would
        // prove nothing about the check box.
        QVERIFY(!push->isEnabled());
        dialog.findChild<QCheckBox *>(enabler)->click();
        QVERIFY(target->isEnabled());
    }
    // Gives the line a known text, which is expected as the folder the chooser starts in and, in
    // the cancelled row, as the result.
    target->setText(QStringLiteral("/before"));
    QStringList asked;
    // Replaces the default from init() and refers to locals of this function; cleanup() removes it
    // after the function has returned.
    TyphorWindowHooks::setDirectoryAsker([&](QWidget *parent, const QString &caption, const QString &start) {
        // The parent is noted as "1" or "0", so one list comparison covers caption, start folder
        // and parent.
        asked << caption << start << QString::number(parent == &dialog);
        return chosen;
    });
    push->click();
    QCOMPARE(asked, (QStringList{QStringLiteral("PGM2944"), QStringLiteral("/before"), QStringLiteral("1")}));
    // The dialog shows paths with the separators of the platform, so on Windows the expected text
    // has backslashes; elsewhere the call changes nothing.
    QCOMPARE(target->text(), QDir::toNativeSeparators(expected));
    // Other senders choose nothing.
    asked.clear();
    // Calls the slot by name and not through a button's signal, so it has no chooser button to act
    // for and must not ask for a folder.
    QMetaObject::invokeMethod(&dialog, "openFileDialog");
    QVERIFY(asked.isEmpty());
}

void tst_TyphorConfigDialog::rendererOptionsByShortcut_data()
{
    // -1 in this column means that no key is stored.
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("action");
    // -1 is the kit's defaults and -2 any real set of options that differs from them, as the exact
    // number depends on what the kit offers. The other values are compared as they are.
    QTest::addColumn<int>("expected");
    QTest::newRow("defaults confirmed") << 0x10 << "defaults" << -1;
    QTest::newRow("one more option") << -1 << "first on" << -2;
    QTest::newRow("cancelled") << 0x10 << "cancel" << 0x10;
}

void tst_TyphorConfigDialog::rendererOptionsByShortcut()
{
    QFETCH(int, stored);
    QFETCH(QString, action);
    QFETCH(int, expected);
    // With -1 the key is left out altogether, so that the dialog has to deal with a missing key
    // and not with a stored -1.
    if (stored != -1)
        store(QStringLiteral("PDFTools/RendererOptions"), stored);
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    int startedWith = 0;
    mOnDialog = [&](QDialog &d) {
        auto *options = qobject_cast<PDFRendererOptions *>(&d);
        if (!options)
            return int(QDialog::Rejected);
        // Read before anything is changed, to see which options the editor was opened with.
        startedWith = options->getSettings();
        if (action == QLatin1String("cancel")) {
            d.reject();
            return int(QDialog::Rejected);
        }
        // Otherwise the first option is flipped, whichever state it is in, so the result differs
        // from the start in exactly one option.
        if (action == QLatin1String("defaults"))
            options->resetWidgetToDefault();
        else
            options->tableWidget()->item(0, 0)->setCheckState(
                options->tableWidget()->item(0, 0)->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        d.accept();
        return int(QDialog::Accepted);
    };
    // The one test that shows the dialog: the shortcut is delivered only to an active window, so
    // the test has to wait for activation before it sends the key.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog, ZavTest::hangBoundMs()));
    QTest::keyClick(&dialog, Qt::Key_F12, Qt::ShiftModifier);
    QCOMPARE(mDialogsSeen, QStringList{QStringLiteral("PDFRendererOptions")});
    // Without a stored key the editor opens with the kit's default options spelled out, since -1
    // itself can't be shown as check marks.
    QCOMPARE(startedWith, stored == -1 ? PDFRendererOptions::getDefaultOptions(mKit.get()) : stored);
    // In this row the editor starts from the defaults and one option is flipped, so the result can
    // be neither -1 nor the default set.
    if (expected == -2) {
        QVERIFY(dialog.getRendererOptions() != -1);
        QVERIFY(dialog.getRendererOptions() != PDFRendererOptions::getDefaultOptions(mKit.get()));
    } else {
        QCOMPARE(dialog.getRendererOptions(), expected);
    }
    // Nothing reaches the settings before OK.
    const QVariant inFile = this->stored(QStringLiteral("PDFTools/RendererOptions"));
    // Whether the editor was confirmed or cancelled, the file is as the row set it up: no key
    // where there was none, and the old number otherwise.
    QCOMPARE(inFile.isValid(), stored != -1);
    if (stored != -1)
        QCOMPARE(inFile.toInt(), stored);
}

void tst_TyphorConfigDialog::languageChangeKeepsSelection()
{
    // Three values away from the defaults, so a selection that falls back to the first entry or
    // gets cleared during the change is noticed.
    store(QStringLiteral("StartType"), QStringLiteral("KRTPRTSVR"));
    store(QStringLiteral("PRTSESSPrinterName"), QStringLiteral("beta"));
    store(QStringLiteral("PRTSESSDevModeSettings"), QByteArray("media=A5"));
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    const ConfigDialogForm &f = dialog.form();
    QCOMPARE(f.comboPrinterName->currentIndex(), 2);
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns, so the texts are already renewed in the
    // next line.
    QCoreApplication::sendEvent(&dialog, &change);
    // Still three entries: new texts must replace the old ones and not be added to them. The same
    // goes for the four printers below.
    QCOMPARE(f.comboStartType->count(), 3);
    QCOMPARE(f.comboStartType->currentData().toString(), QStringLiteral("KRTPRTSVR"));
    QCOMPARE(f.stackedType->currentIndex(), 2);
    QCOMPARE(f.comboPrinterName->count(), 4);
    QCOMPARE(f.comboPrinterName->currentIndex(), 2);
    // Choosing another printer by typing drops these settings, as resetPrinterSettings() shows;
    // renewing the list must not count as such a choice.
    QCOMPARE(dialog.getPrinterDevMode(), QByteArray("media=A5"));
    // Two tabs share one text and differ by the number after it.
    QCOMPARE(f.tabWidget->tabText(1), QStringLiteral("PGM3038 1"));
    QCOMPARE(f.tabWidget->tabText(2), QStringLiteral("PGM3038 2"));
    QCOMPARE(f.tabWidget->tabText(3), QStringLiteral("FOP"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vovevovivaru - PGM2857"));
}

void tst_TyphorConfigDialog::readerWhileSaving()
{
    // The running print manager reads through the instance prefix while the dialog saves.
    store(QStringLiteral("StartType"), QStringLiteral("Typhor"));
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    // Atomic because both threads use them: the main thread sets stop and watches reads, the
    // reader does the reverse.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // Written by the reader alone and looked at only after join(), so it needs no lock.
    QStringList odd;
    std::thread reader([&] {
        while (!stop.load()) {
            const QString value = TyphorSettings::value(TyphorSettings::StartType).toString();
            // The saving loop alternates between these two values, so anything else, an empty
            // string included, means the reader caught the key halfway through a save. The list
            // stops at five entries to keep a failure message short.
            if (value != QLatin1String("Typhor") && value != QLatin1String("PRTSESSION") && odd.size() < 5)
                odd << value;
            reads.fetch_add(1);
        }
    });
    // Goes on until there were at least 40 saves and 40 reads, so the two really overlap even if
    // the reader starts late. No QVERIFY may stand between here and join(): a failed check returns
    // from the function, and destroying a thread that is still joinable ends the program.
    for (int i = 0; i < 40 || reads.load() < 40; ++i) {
        dialog.form().comboStartType->setCurrentIndex(i % 2);
        dialog.saveChanges();
        dialog.loadConfig(QLatin1String(kGroup));
        // Keeps a reader that never gets going from hanging the test; the check of the read count
        // after the loop then reports it.
        if (i > 4000)
            break;
    }
    // Has to come before join(), as the reader leaves its loop only when it sees this flag.
    stop = true;
    reader.join();
    QVERIFY(reads.load() >= 40);
    QVERIFY2(odd.isEmpty(), qPrintable(odd.join(QLatin1Char('|'))));
}

// ---------------------------------------------------------------------------------------------
// Start types and the print session's printer

void tst_TyphorConfigDialog::startTypesAndPrinters()
{
    // No settings are loaded yet: the start types and printers have to be in place from
    // construction.
    ConfigDialog dialog(false);
    const ConfigDialogForm &f = dialog.form();
    QCOMPARE(f.comboStartType->count(), 3);
    const QStringList data{QStringLiteral("Typhor"), QStringLiteral("PRTSESSION"), QStringLiteral("KRTPRTSVR")};
    const QStringList texts{QStringLiteral("PGM2906"), QStringLiteral("PGM2913"), QStringLiteral("PGM2914")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f.comboStartType->itemData(i).toString(), data.at(i));
        QCOMPARE(f.comboStartType->itemText(i), texts.at(i));
    }
    QCOMPARE(f.comboStartType->currentIndex(), 0);
    QCOMPARE(f.stackedType->currentWidget(), f.pagePrintManager);
    QStringList printers;
    for (int i = 0; i < f.comboPrinterName->count(); ++i)
        printers << f.comboPrinterName->itemText(i);
    // The kit's names sorted by character code, so beta comes after Gamma.
    QCOMPARE(printers, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Gamma"), QStringLiteral("beta"),
                                    QStringLiteral("zeta")}));
    QVERIFY(f.comboPrinterName->isEditable());
    // Listing the printers has to leave the kit balanced: what was initialized and created is
    // destroyed and uninitialized again, in reverse order. Only the first four calls are compared,
    // so later ones don't matter here.
    QCOMPARE(mKit->calls.mid(0, 4), (QStringList{QStringLiteral("initialize"), QStringLiteral("createObject"),
                                                 QStringLiteral("destroyObject"), QStringLiteral("uninitialize")}));
    // Choosing the print session shows its page and is what OK stores.
    mOnDialog = [](QDialog &d) {
        if (auto *config = qobject_cast<ConfigDialog *>(&d))
            config->form().comboStartType->setCurrentIndex(1);
        d.accept();
        return int(QDialog::Accepted);
    };
    // Loading comes first and selects the default start type, then the function above switches to
    // the print session, and accepting stores that choice.
    QCOMPARE(dialog.execConfig(QLatin1String(kGroup)), 1);
    QCOMPARE(f.stackedType->currentWidget(), f.pagePrintSession);
    QCOMPARE(stored(QStringLiteral("StartType")).toString(), QStringLiteral("PRTSESSION"));
}

void tst_TyphorConfigDialog::printerEditor_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArray>("blockAfter");
    // The exact sequence of kit calls expected for one click on the settings button.
    QTest::addColumn<QStringList>("calls");
    // Start common to all rows: the printer is opened before any settings are handed over.
    const QStringList frame{"initialize", "createObject", "openPrinter(Gamma)"};
    QTest::newRow("confirmed from stored settings")
        << QByteArray("media=A4") << "confirm" << QByteArray("edited")
        << (frame + QStringList{"setDevMode(media=A4)", "editDevMode", "getDevMode", "destroyObject",
                                "uninitialize"});
    // Without a stored block setDevMode is left out, so the editor starts from what the printer
    // itself offers.
    QTest::newRow("confirmed without stored settings")
        << QByteArray() << "confirm" << QByteArray("edited")
        << (frame + QStringList{"editDevMode", "getDevMode", "destroyObject", "uninitialize"});
    // After a cancelled editor the block isn't fetched, so getDevMode is missing and the old
    // settings stay. The kit is released all the same.
    QTest::newRow("cancelled") << QByteArray("media=A4") << "cancel" << QByteArray("media=A4")
                               << (frame + QStringList{"setDevMode(media=A4)", "editDevMode", "destroyObject",
                                                       "uninitialize"});
    // A failure to open skips editing, but the object is still destroyed and the kit
    // uninitialized.
    QTest::newRow("printer cannot be opened")
        << QByteArray("media=A4") << "open fails" << QByteArray("media=A4")
        << (frame + QStringList{"destroyObject", "uninitialize"});
}

void tst_TyphorConfigDialog::printerEditor()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, blockAfter);
    QFETCH(QStringList, calls);
    store(QStringLiteral("StartType"), QStringLiteral("PRTSESSION"));
    store(QStringLiteral("PRTSESSPrinterName"), QStringLiteral("Gamma"));
    if (!block.isEmpty())
        store(QStringLiteral("PRTSESSDevModeSettings"), block);
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    // Removes the calls made while the dialog was built and filled its printer list, so that only
    // those caused by the button are compared.
    mKit->calls.clear();
    mKit->editorConfirms = outcome == QLatin1String("confirm");
    // Switched on after loading, so the failure hits the click and not the construction.
    if (outcome == QLatin1String("open fails"))
        mKit->failing << QStringLiteral("openPrinter");
    dialog.form().btnPrinterSettingsSession->click();
    QCOMPARE(mKit->calls, calls);
    QCOMPARE(dialog.getPrinterDevMode(), blockAfter);
    // The label has to follow the block: shown exactly when there are settings of the user's own.
    QCOMPARE(!dialog.form().labelPrinterUserSettings->isHidden(), !blockAfter.isEmpty());
    if (outcome == QLatin1String("open fails")) {
        QCOMPARE(mBoxes.size(), 1);
        QCOMPARE(mBoxes.first().icon, int(QMessageBox::Critical));
        QCOMPARE(mBoxes.first().title, QStringLiteral("KRT2053"));
        QCOMPARE(mBoxes.first().text, QStringLiteral("PGM3989"));
    } else {
        QVERIFY(mBoxes.isEmpty());
    }
    // Calls accept() directly, without running the dialog, to see that OK stores the block the
    // editor left behind, or the old one after a cancel or a failure.
    dialog.accept();
    QCOMPARE(stored(QStringLiteral("PRTSESSDevModeSettings")).toByteArray(), blockAfter);
}

void tst_TyphorConfigDialog::resetPrinterSettings_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("byButton");
    // False stands for the other way to lose the settings: typing in the printer box.
    QTest::newRow("button with settings") << QByteArray("media=A4") << true;
    QTest::newRow("button without settings") << QByteArray() << true;
    QTest::newRow("typing a printer") << QByteArray("media=A4") << false;
}

void tst_TyphorConfigDialog::resetPrinterSettings()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, byButton);
    store(QStringLiteral("PRTSESSPrinterName"), QStringLiteral("Alpha"));
    if (!block.isEmpty())
        store(QStringLiteral("PRTSESSDevModeSettings"), block);
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    const ConfigDialogForm &f = dialog.form();
    // Makes sure the block was loaded, as an empty one after the action would otherwise prove
    // nothing.
    QCOMPARE(dialog.getPrinterDevMode(), block);
    QCOMPARE(!f.labelPrinterUserSettings->isHidden(), !block.isEmpty());
    // The settings belong to the printer they were made for, so a single typed letter in the
    // printer's name is enough to drop them.
    if (byButton)
        f.btnResetSettingsSession->click();
    else
        QTest::keyClicks(f.comboPrinterName->lineEdit(), QStringLiteral("x"));
    QVERIFY(dialog.getPrinterDevMode().isEmpty());
    QVERIFY(f.labelPrinterUserSettings->isHidden());
    // The button confirms with a message even if there was nothing to reset; typing drops the
    // settings without one, so the user isn't interrupted at each key.
    if (byButton) {
        QCOMPARE(mBoxes.size(), 1);
        QCOMPARE(mBoxes.first().icon, int(QMessageBox::Information));
        QCOMPARE(mBoxes.first().title, QStringLiteral("PGM2703"));
        QCOMPARE(mBoxes.first().text, QStringLiteral("PGM3988"));
    } else {
        QVERIFY(mBoxes.isEmpty());
    }
}

void tst_TyphorConfigDialog::cupsPrinterEditor_data()
{
    QTest::addColumn<QByteArray>("stored");
    // An empty string picks the entry for the printer's default, which takes the option out of the
    // block.
    QTest::addColumn<QStringList>("choices"); // media, sides, orientation; "-" leaves the entry
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("from the printer's defaults")
        << QByteArray() << QStringList{"A4", "two-sided-long-edge", "4"} << true
        << QByteArray("media=A4 sides=two-sided-long-edge orientation-requested=4");
    // number-up has no box in the editor and has to come back unchanged next to the options that
    // have one.
    QTest::newRow("other options kept") << QByteArray("media=Letter number-up=2") << QStringList{"-", "-", "-"}
                                        << true << QByteArray("media=Letter number-up=2");
    // Picking the default for media removes that option, and only sides is left of the two.
    QTest::newRow("back to the printer's default")
        << QByteArray("media=A4 sides=one-sided") << QStringList{"", "-", "-"} << true << QByteArray("sides=one-sided");
    // A medium the editor's list doesn't know must not be lost when the user changes nothing but
    // the orientation.
    QTest::newRow("unknown value kept") << QByteArray("media=Custom.10x20cm") << QStringList{"-", "-", "3"} << true
                                        << QByteArray("media=Custom.10x20cm orientation-requested=3");
    // After a cancel the kit returns an empty block and not the one it was given, so a caller has
    // to keep its own copy of the old settings.
    QTest::newRow("cancelled") << QByteArray("media=A4") << QStringList{"A3", "-", "-"} << false << QByteArray();
}

void tst_TyphorConfigDialog::cupsPrinterEditor()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, choices);
    QFETCH(bool, confirm);
    QFETCH(QByteArray, expected);
    // Used by the kit's own editor through the same dialog runner; no ConfigDialog takes part in
    // this test.
    mOnDialog = [&](QDialog &d) {
        auto *editor = qobject_cast<CupsDevModeEditor *>(&d);
        if (!editor)
            return int(QDialog::Rejected);
        QComboBox *boxes[3] = {editor->mediaBox(), editor->sidesBox(), editor->orientationBox()};
        for (int i = 0; i < 3; ++i) {
            // Selects by the option's value held as item data, not by the text shown. findData()
            // returns -1 for a value that isn't listed, which would clear the selection, so the
            // rows have to name listed values.
            if (choices.at(i) != QLatin1String("-"))
                boxes[i]->setCurrentIndex(boxes[i]->findData(choices.at(i)));
        }
        if (!confirm) {
            d.reject();
            return int(QDialog::Rejected);
        }
        d.accept();
        return int(QDialog::Accepted);
    };
    CupsPdfPrintKit kit;
    // The kit is used directly here, so the test itself makes the calls that the dialog makes in
    // printerEditor().
    kit.createObject();
    if (!stored.isEmpty())
        kit.setDevMode(stored);
    QCOMPARE(kit.editDevMode(nullptr), confirm);
    QCOMPARE(mDialogsSeen, QStringList{QStringLiteral("CupsDevModeEditor")});
    QCOMPARE(kit.getDevMode(), expected);
}

// ---------------------------------------------------------------------------------------------
// Lookups

void tst_TyphorConfigDialog::connectionString_data()
{
    QTest::addColumn<QVariantMap>("global");
    QTest::addColumn<QString>("expected");
    // The part common to all rows; the timeout passed by the test appears in it twice, for
    // connecting and for the transfer.
    const QString tail = QStringLiteral(" CONNECTIONTIMEOUT=10000 TRANSFERTIMEOUT=10000 SRVUSRJOB DELZIPFLAG");
    QTest::newRow("host without SSL")
        << QVariantMap{{"MLTSRVHOST1", "10.1.2.3"}, {"MLTSRVPORT1", "4711"}, {"Version", "V7"}, {"UseSSL", false}}
        << "HOST=10.1.2.3 PORT=4711 SESSION= CUSTOMER=V7" + tail;
    // The SSL word comes last and only if the setting is on; the missing version leaves CUSTOMER
    // empty but keeps its name in the string.
    QTest::newRow("host with SSL")
        << QVariantMap{{"MLTSRVHOST1", "h"}, {"MLTSRVPORT1", "1"}, {"UseSSL", true}}
        << "HOST=h PORT=1 SESSION= CUSTOMER=" + tail + " SSL";
    // Without a host the string is still built, with an empty HOST; the row "no host configured"
    // of lookupAnswers() covers what the user then gets to see.
    QTest::newRow("no host") << QVariantMap{{"MLTSRVPORT1", "1"}} << "HOST= PORT=1 SESSION= CUSTOMER=" + tail;
}

void tst_TyphorConfigDialog::connectionString()
{
    QFETCH(QVariantMap, global);
    QFETCH(QString, expected);
    for (auto it = global.cbegin(); it != global.cend(); ++it)
        mConfig.global()->setValue(it.key(), it.value());
    // The empty first argument leads to the empty SESSION in all the expected strings.
    QCOMPARE(OutqConnection::buildConnectionString(QString(), 10000), expected);
}

void tst_TyphorConfigDialog::lookupRequest_data()
{
    // 0 for print managers and 2 for print sessions, the same number that the request carries in
    // its TYP element.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("print managers") << 0 << ""
                                    << QByteArray("<KRTSRVRQS jobtype=\"USR\" zip=\"0\" user=\"PRT1\" session=\"\" "
                                                  "date=\"2009\"><REQUEST><LOGIN><TYP>0</TYP><PRTMNG></PRTMNG>"
                                                  "<OUTQID></OUTQID></LOGIN></REQUEST></KRTSRVRQS>");
    // The text in the session field goes into the session attribute, so its ampersand and
    // less-than sign have to be escaped there to keep the request well formed.
    QTest::newRow("print sessions") << 2 << "Q&<1"
                                    << QByteArray("<KRTSRVRQS jobtype=\"USR\" zip=\"0\" user=\"PRT1\" "
                                                  "session=\"Q&amp;&lt;1\" date=\"2009\"><REQUEST><LOGIN><TYP>2</TYP>"
                                                  "<PRTMNG></PRTMNG><OUTQID></OUTQID></LOGIN></REQUEST></KRTSRVRQS>");
    QTest::newRow("print sessions, empty field")
        << 2 << ""
        << QByteArray("<KRTSRVRQS jobtype=\"USR\" zip=\"0\" user=\"PRT1\" session=\"\" date=\"2009\"><REQUEST>"
                      "<LOGIN><TYP>2</TYP><PRTMNG></PRTMNG><OUTQID></OUTQID></LOGIN></REQUEST></KRTSRVRQS>");
}

void tst_TyphorConfigDialog::lookupRequest()
{
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QByteArray, request);
    OutqHost host;
    // The host has to be started before its port can be asked for and put into the settings below.
    QVERIFY(host.start());
    host.setLookupReply(OutqHost::LookupReply::Payload,
                        OutqHost::lookupAnswer({{"PM1", "First"}, {"PM2", "Second"}, {"PM3", "Third"}}));
    mConfig.global()->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfig.global()->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(host.port()));
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    const ConfigDialogForm &f = dialog.form();
    f.linePrintSession->setText(field);
    QStringList rows;
    QString title;
    mOnDialog = [&](QDialog &d) {
        auto *selection = qobject_cast<SelectionDialog *>(&d);
        if (!selection)
            return int(QDialog::Rejected);
        title = d.windowTitle();
        QTableWidget *table = selection->form().tableSelection;
        for (int r = 0; r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + QLatin1Char('/') + table->item(r, 1)->text();
        // The current cell is in the name column of the second row, yet the dialog has to take the
        // ID from the first column: PM2 and not "Second".
        table->setCurrentCell(1, 1);
        d.accept();
        return int(QDialog::Accepted);
    };
    (kind == 0 ? f.btnSelectPrtMng : f.btnSelectSession)->click();
    // One click makes one logon, and its bytes are compared whole, so even the order of the
    // attributes is fixed.
    QCOMPARE(host.logins().size(), 1);
    QCOMPARE(host.logins().first().payload, request);
    QVERIFY(host.headersValid());
    QCOMPARE(host.logins().first().header, OutqHost::expectedHeader());
    QCOMPARE(rows, (QStringList{QStringLiteral("PM1/First"), QStringLiteral("PM2/Second"), QStringLiteral("PM3/Third")}));
    QCOMPARE(title, QStringLiteral("PGM2815: ") + (kind == 0 ? QStringLiteral("PGM2906") : QStringLiteral("PGM2913")));
    QCOMPARE((kind == 0 ? f.linePrintManager : f.linePrintSession)->text(), QStringLiteral("PM2"));
    // The comparison also rules out a "wait cursor" entry: the wait cursor has to be gone before
    // the selection opens.
    QCOMPARE(mDialogsSeen, QStringList{QStringLiteral("SelectionDialog")});
    QVERIFY(!QApplication::overrideCursor());
}

void tst_TyphorConfigDialog::lookupAnswers_data()
{
    // The reply kind travels as int, which needs no meta type declaration for the enum, and is
    // cast back in the test.
    QTest::addColumn<int>("reply");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("hostKnown");
    // -1 means that the selection dialog must not open at all, unlike 0, which would be an empty
    // list.
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("field");
    const auto entries = OutqHost::lookupAnswer({{"S1", "one"}, {"S2", "two"}});
    QTest::newRow("entries") << int(OutqHost::LookupReply::Payload) << entries << true << 2 << "" << "S2";
    // The entries are offered even if the answer lacks the status marker.
    QTest::newRow("entries without the status marker")
        << int(OutqHost::LookupReply::Payload) << OutqHost::lookupAnswer({{"S1", "one"}, {"S2", "two"}}, false)
        << true << 2 << "" << "S2";
    // A host that hangs up, one that stays silent and one that isn't configured all lead to the
    // same warning, and the field keeps its text.
    QTest::newRow("host hangs up") << int(OutqHost::LookupReply::Hangup) << QByteArray() << true << -1 << "KRT2110"
                                   << "KEEP";
    QTest::newRow("no answer") << int(OutqHost::LookupReply::Silence) << QByteArray() << true << -1 << "KRT2110"
                               << "KEEP";
    QTest::newRow("no host configured") << int(OutqHost::LookupReply::Payload) << entries << false << -1 << "KRT2110"
                                        << "KEEP";
    // ELEVENCHARS has 11 characters, one more than the field takes. The list is shown with both
    // rows, and only choosing this one brings the warning and leaves the field as it was.
    QTest::newRow("name longer than the field")
        << int(OutqHost::LookupReply::Payload) << OutqHost::lookupAnswer({{"S1", "one"}, {"ELEVENCHARS", "long"}})
        << true << 2 << "The name ELEVENCHARS is longer than 10 characters and cannot be used." << "KEEP";
}

void tst_TyphorConfigDialog::lookupAnswers()
{
    QFETCH(int, reply);
    QFETCH(QByteArray, payload);
    QFETCH(bool, hostKnown);
    QFETCH(int, rows);
    QFETCH(QString, warning);
    QFETCH(QString, field);
    OutqHost host;
    QVERIFY(host.start());
    host.setLookupReply(OutqHost::LookupReply(reply), payload);
    if (hostKnown)
        mConfig.global()->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfig.global()->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(host.port()));
    // Shortens the wait for an answer; otherwise the row with the silent host would take as long
    // as a real lookup may.
    TyphorWindowHooks::setLookupWait(1500);
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    const ConfigDialogForm &f = dialog.form();
    // A text no row's answer contains, so it is plain whether the field was replaced or left
    // alone.
    f.linePrintSession->setText(QStringLiteral("KEEP"));
    int seenRows = -1;
    mOnDialog = [&](QDialog &d) {
        auto *selection = qobject_cast<SelectionDialog *>(&d);
        if (!selection)
            return int(QDialog::Rejected);
        seenRows = selection->form().tableSelection->rowCount();
        // Picks the second row, which is S2 in the good answers and the name that is too long in
        // the last row.
        selection->form().tableSelection->setCurrentCell(1, 0);
        d.accept();
        return int(QDialog::Accepted);
    };
    f.btnSelectSession->click();
    QCOMPARE(seenRows, rows);
    QCOMPARE(f.linePrintSession->text(), field);
    if (warning.isEmpty()) {
        QVERIFY(mBoxes.isEmpty());
    } else {
        QCOMPARE(mBoxes.size(), 1);
        QCOMPARE(mBoxes.first().icon, int(QMessageBox::Warning));
        QCOMPARE(mBoxes.first().title, QStringLiteral("KRT2053"));
        QCOMPARE(mBoxes.first().text, warning);
        // The wait cursor must be gone before the warning opens, or the user would face a box that
        // seems busy.
        QVERIFY(!mBoxes.first().waitCursor);
    }
    QVERIFY(!mDialogsSeen.contains(QStringLiteral("wait cursor")));
    // Nor may the cursor be left behind after the lookup, whichever way it ended.
    QVERIFY(!QApplication::overrideCursor());
}

// The host's answer to a lookup as the detailed log shows it: masked by the names the session
// masks too, its line ends and NUL bytes as escapes, on one line.
void tst_TyphorConfigDialog::lookupAnswerLoggedMaskedOnOneLine_data()
{
    QTest::addColumn<QByteArray>("answer");
    // Text that picks out the one log line in question, as the answer is logged in a different
    // line depending on what it looks like.
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("shown");
    // The length is given because of the NUL byte in the middle: without it the array would end
    // after 12 bytes. It adds up as 10 for the first tag, 2 for the line end, 2 for the control
    // bytes, 13 for the second tag and 6 for the password, 33 in all. The password has no closing
    // tag, so masking has to work up to the end of the data.
    QTest::newRow("the mail password cut off")
        << QByteArray("<RESPONSE>\r\n\0\x07<MAILAUTHPWD>mailpw", 33) << QStringLiteral("RETDATA: >")
        << QStringLiteral("<RESPONSE>\\r\\n\\x00\\x07<MAILAUTHPWD>********< Size: ");
    // The password element isn't closed before the outer element ends, and the text reaches the
    // log inside an error message; it has to be masked there too.
    QTest::newRow("a password in an answer that is no logon")
        << QByteArray("<KRTSRVRQS><RESPONSE><LOGINSTATUS><PASSWORD>mailpw</KRTSRVRQS>")
        << QStringLiteral("|Error while connecting, please check the KRT settings. >>")
        << QStringLiteral("<LOGINSTATUS><PASSWORD>********");
    // The same for a value in an attribute, here in single quotes; the quotes stay and only the
    // value is replaced.
    QTest::newRow("a token attribute")
        << QByteArray("<KRTSRVRQS><RESPONSE TOKEN='mailpw'/></KRTSRVRQS>")
        << QStringLiteral("|Error while connecting, please check the KRT settings. >>")
        << QStringLiteral("<RESPONSE TOKEN='********'/>");
}

void tst_TyphorConfigDialog::lookupAnswerLoggedMaskedOnOneLine()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, marker);
    QFETCH(QString, shown);
    // Has to exist before the click, with the level at DEBUG, as the answer is written only to the
    // detailed log.
    const ZavTest::LogCapture log(mLogs.path(), DEBUG);
    OutqHost host;
    QVERIFY(host.start());
    host.setLookupReply(OutqHost::LookupReply::Payload, answer);
    mConfig.global()->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfig.global()->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(host.port()));
    TyphorWindowHooks::setLookupWait(1500);
    ConfigDialog dialog(false);
    dialog.loadConfig(QLatin1String(kGroup));
    // Answers any dialog with a cancel; this test is about the log alone.
    mOnDialog = [](QDialog &) { return int(QDialog::Rejected); };
    dialog.form().btnSelectSession->click();
    const QString text = log.text();
    QString line;
    // Splitting at line feeds is what proves the "one line": an unescaped line end in the answer
    // would tear the expected text apart. If several lines hold the marker, the last one counts.
    for (const QString &l : text.split(QLatin1Char('\n')))
        if (l.contains(marker))
            line = l;
    QVERIFY2(line.contains(shown), qPrintable(line));
    // Searches the whole captured text and not just the marked line, so the password can't slip
    // through in another message.
    QVERIFY(!text.contains(QLatin1String("mailpw")));
}

// Provides main() with a QApplication, which the widgets need. The moc include that follows is
// required because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_TyphorConfigDialog)
#include "tst_typhorconfigdialog.moc"
