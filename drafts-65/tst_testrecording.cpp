// Recording a test script: the tool bar, the recording and execution dialogs, a new recording and
// its stop, a recording inside a step-by-step replay with its resume question, a failed write,
// and the closing of a record with the return data the session sent. Every modal question is
// answered through the test manager's dialog runner.

#include "testexecutiondialog.h"
#include "testmanager.h"
#include "testmanagerrunner.h"
#include "testmanagertoolbar.h"
#include "teststartrecdialog.h"
#include "zavaction.h"
#include "zavconfig.h"
#include "zavsubdisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QXmlAttributes>

#include <functional>
#include <memory>

namespace {

using Parameters = QHash<QString, QVariant>;

// Lists object names in the order the bar holds them, so a comparison checks the order too. A
// separator would show up as an empty name.
QStringList actionsOf(const QToolBar *bar)
{
    QStringList names;
    for (const QAction *action : bar->actions())
        names << action->objectName();
    return names;
}

// Walks all child nodes, not just elements, so a comment kept or lost in a record shows in the
// list as well.
QStringList childNames(const QDomElement &element)
{
    QStringList names;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        names << (child.isComment() ? QStringLiteral("#comment") : child.nodeName());
    return names;
}

// Truncates an existing file. True means the file opened and the whole text was taken; the file is
// closed on return, so code under test finds it complete.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A file that cannot be opened reads as empty, just like an empty one. Tests that need to know a
// file is absent use QFile::exists instead.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies of a QDomDocument share one tree, so what recordReturnData takes out of its argument is
// also gone from the caller's document.
QDomDocument returnData(const QString &xml)
{
    QDomDocument document;
    document.setContent(xml);
    return document;
}

} // namespace

// Fixture in which modal dialogs never wait for a user. A test queues answers in mAnswers, then
// triggers the action; the runner installed by initTestCase logs each dialog in mQuestions and
// hands it to the next answer. Answers must therefore be queued before the call that opens the
// dialog, and in the order the dialogs appear.
class TestTestRecording : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, and init and cleanup around every test function and every
    // data row, so no row sees the files, config or answers of another.
    void initTestCase();
    void init();
    void cleanup();

    void toolBar_data();
    void toolBar();
    void recordingDialog();
    void recordingDialogRefusesAPathBelowAFile();
    void executionDialog_data();
    void executionDialog();

    void newRecordingAndStop();
    void existingFileUntouchedUntilTheStop();
    void failedWriteKeepsFileAndRecording();
    void recordingInsideAReplay();
    void recordReturnDataClosesTheRecord();

private:
    std::unique_ptr<TestManager> make(const Parameters &extra = Parameters());
    void setDisplay(const QString &dds, const QString &fmt);
    QString path(const QString &name) const { return mDir->filePath(name); }

    // Temporary folder of the running test, removed with everything in it when the pointer is
    // replaced or destroyed. The config file and the files named through path() lie in it.
    std::unique_ptr<QTemporaryDir> mDir;
    // Handed to managers as a plain pointer. Each manager is local to a test function and so is
    // gone before init replaces the config.
    std::unique_ptr<ZAVConfig> mConfig;
    // Owned here and lent to the manager as a plain pointer. Replacing it destroys the old
    // display, so a living manager needs setCurrentDisplay straight after setDisplay.
    std::unique_ptr<ZAVSubDisplay> mDisplay;
    // Each question the runner saw, as "<class>|<title or label>", and how it answers the next.
    QStringList mQuestions;
    QList<std::function<int(QDialog *)>> mAnswers;
};

void TestTestRecording::initTestCase()
{
    // Sends the standard paths to Qt's test locations, so a run does not touch the user's own
    // settings and data.
    QStandardPaths::setTestModeEnabled(true);
    // The runner is shared by all managers and dialogs, so setting it once is enough. It captures
    // this, which is valid because the fixture object outlives every test function.
    TestManagerInternal::setDialogRunner([this](QDialog *dialog) {
        QString text = dialog->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text += QLatin1Char('|') + box->text();
        // The number is logged before the answer changes it, so the log holds the value the dialog
        // proposed, for example "QInputDialog|PGM3317|UserInput-PGM3209:|3".
        if (auto *input = qobject_cast<QInputDialog *>(dialog))
            text += QLatin1Char('|') + input->labelText() + QLatin1Char('|') + QString::number(input->intValue());
        mQuestions << QLatin1String(dialog->metaObject()->className()) + QLatin1Char('|') + text;
        // An unplanned question is cancelled rather than shown, so the run cannot hang. It is
        // still in mQuestions, where a comparison of the log finds it.
        if (mAnswers.isEmpty())
            return int(QDialog::Rejected);
        // The answer leaves the queue before it runs, so a dialog opened from inside an answer
        // gets the next one.
        return mAnswers.takeFirst()(dialog);
    });
}

// Builds the folder first, because the config file and the script path both point into it. The
// display starts as LGDSP1 and F1, which recorded inputs later carry as "LGDSP1|F1".
void TestTestRecording::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mConfig = std::make_unique<ZAVConfig>(path(QStringLiteral("instance.xml")));
    mConfig->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir->path());
    mQuestions.clear();
    mAnswers.clear();
    setDisplay(QStringLiteral("LGDSP1"), QStringLiteral("F1"));
}

void TestTestRecording::cleanup()
{
    // The height source is static and would outlast toolBar, whose lambda sets it; the empty
    // function takes it back for the tests that follow.
    TestManagerToolBar::setScreenHeightSource({});
    // A leftover answer means that a dialog did not open. Without this check such a test could
    // pass unnoticed.
    QVERIFY2(mAnswers.isEmpty(), "a question the test expected was not asked");
}

// Gives a manager that already has config and display. The caller owns it and must let it go
// before the fixture's display and config are replaced.
std::unique_ptr<TestManager> TestTestRecording::make(const Parameters &extra)
{
    Parameters parameters{{"Testmodus", "1"}, {"StartType", "KRT"}, {"SessionID", "REC1"}};
    // Inserting after the defaults lets extra override them: recordingInsideAReplay passes
    // Testmodus "0", which replaces the "1" above.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        parameters.insert(it.key(), it.value());
    auto manager = std::make_unique<TestManager>(parameters, mConfig.get());
    manager->setCurrentDisplay(mDisplay.get());
    return manager;
}

// Goes through the same attribute reader as a display built from XML. It only replaces the
// fixture's object; a manager that already exists learns of it through setCurrentDisplay.
void TestTestRecording::setDisplay(const QString &dds, const QString &fmt)
{
    mDisplay = std::make_unique<ZAVSubDisplay>();
    QXmlAttributes attributes;
    attributes.append(QStringLiteral("dds"), QString(), QStringLiteral("dds"), dds);
    attributes.append(QStringLiteral("fmt"), QString(), QStringLiteral("fmt"), fmt);
    mDisplay->applyXMLAttributes(QStringLiteral("SubDisplay"), attributes, nullptr, QString());
}

namespace {

// Answers the recording dialog with these values and OK.
std::function<int(QDialog *)> recordAs(const QString &file, const QString &sessionId = QStringLiteral("S9"),
                                       bool transfer = false)
{
    // Captures by copy, because the lambda runs later from the queue, when the arguments of
    // recordAs no longer exist.
    return [=](QDialog *dialog) {
        auto *rec = qobject_cast<TestStartRecDialog *>(dialog);
        // Another kind of dialog at this place in the queue is cancelled, so no recording starts
        // and the test's next check of the state fails.
        if (!rec)
            return int(QDialog::Rejected);
        rec->findChild<QLineEdit *>(QStringLiteral("Filename"))->setText(file);
        rec->findChild<QLineEdit *>(QStringLiteral("SessionID"))->setText(sessionId);
        rec->findChild<QTextEdit *>(QStringLiteral("Description"))->setPlainText(QStringLiteral("Goods in"));
        rec->findChild<QCheckBox *>(QStringLiteral("TransferClipboard"))->setChecked(transfer);
        // Accepts through the dialog's own checks and returns its real result, so a refused file
        // name is not reported as OK.
        rec->dialogAccept();
        return rec->result();
    };
}

// Enters a number in a QInputDialog and accepts it. The cast is unchecked, so the answer must
// stand in the queue exactly where the input dialog opens.
std::function<int(QDialog *)> answerInt(int value)
{
    return [=](QDialog *dialog) {
        static_cast<QInputDialog *>(dialog)->setIntValue(value);
        return int(QDialog::Accepted);
    };
}

// Accepts without touching the dialog; used for message boxes, where the answer only closes the
// message.
std::function<int(QDialog *)> ok()
{
    return [](QDialog *) { return int(QDialog::Accepted); };
}

// Rejects without touching the dialog, as a user's cancel would.
std::function<int(QDialog *)> cancel()
{
    return [](QDialog *) { return int(QDialog::Rejected); };
}

} // namespace

// An iconSize of 0 stands for "anything but 48", since the default size depends on the style. The
// heights 639 and 640 lie on both sides of the limit from which the large icons are used.
void TestTestRecording::toolBar_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("iconSize");
    const QStringList two{"TestManagerAction", "TestStartRecordingAction"};
    const QStringList three{"TestManagerAction", "TestStartRecordingAction", "TestInformationDialog"};
    QTest::newRow("idle on a low screen") << 4 << 639 << two << 0;
    QTest::newRow("idle from 640 pixels") << 4 << 640 << two << 48;
    // Here the bar is first made when the state is already 5, and it comes with the start action.
    // The change to the stop action on an existing bar is checked in newRecordingAndStop.
    QTest::newRow("recording") << 5 << 800 << two << 48;
    QTest::newRow("shutting down") << 3 << 800 << two << 48;
    for (int mode : {0, 1, 2})
        QTest::addRow("replay mode %d", mode) << mode << 800 << three << 48;
}

void TestTestRecording::toolBar()
{
    QFETCH(int, state);
    QFETCH(int, screenHeight);
    QFETCH(QStringList, actions);
    QFETCH(int, iconSize);
    // Must be set before the bar is created, so that the icon size follows the row's height and
    // not the screen of the machine running the test.
    TestManagerToolBar::setScreenHeightSource([screenHeight] { return screenHeight; });
    auto manager = make();
    manager->setState(state);
    TestManagerToolBar *bar = manager->createTestManagerToolBar();
    // A second call must hand back the same bar, not build another one with its own actions.
    QCOMPARE(manager->createTestManagerToolBar(), bar);
    QCOMPARE(bar->objectName(), QStringLiteral("TestManagerToolBar"));
    QCOMPARE(bar->property("Area").toInt(), 4);
    QCOMPARE(actionsOf(bar), actions);
    if (iconSize)
        QCOMPARE(bar->iconSize(), QSize(iconSize, iconSize));
    else
        QVERIFY(bar->iconSize() != QSize(48, 48));
    // The getters work for all four actions, including those the current state leaves out of the
    // bar.
    QCOMPARE(bar->getStopRecordingAction()->objectName(), QStringLiteral("TestStopRecordingAction"));
    QCOMPARE(bar->getTestManagerAction()->text(), QStringLiteral("PGM2822 PGM3317"));
    QCOMPARE(bar->getStartRecordingAction()->text(), QStringLiteral("PGM3060 PGM3320 PGM3317"));
    QVERIFY(!bar->getInformationAction()->icon().isNull());
    bar->setStartActionDisabled(true);
    QVERIFY(!bar->getStartRecordingAction()->isEnabled());
    bar->setStartActionDisabled(false);
    QVERIFY(bar->getStartRecordingAction()->isEnabled());

    // The four actions go with the bar, which goes with the manager.
    QList<QPointer<QAction>> all{bar->getStartRecordingAction(), bar->getStopRecordingAction(),
                                 bar->getTestManagerAction(), bar->getInformationAction()};
    // A QPointer turns null when its object is destroyed, so these guards, taken before the reset,
    // prove the deletion without touching freed memory.
    QPointer<TestManagerToolBar> guard(bar);
    manager.reset();
    QVERIFY(guard.isNull());
    for (const QPointer<QAction> &action : all)
        QVERIFY(action.isNull());
}

void TestTestRecording::recordingDialog()
{
    TestStartRecDialog dialog(mDir->path(), QStringLiteral("S1"), QStringLiteral("<b>Goods</b> in"), nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PGM3320"));
    // The digits in the proposed name are not fixed, so only its pattern can be compared.
    QVERIFY(QRegExp(QStringLiteral("TEST_\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.xml")).exactMatch(dialog.getValue("Filename")));
    QCOMPARE(dialog.getValue(QStringLiteral("SessionID")), QStringLiteral("S1"));
    // The description was passed in as rich text with a bold tag and comes back as plain text.
    QCOMPARE(dialog.getValue(QStringLiteral("Description")), QStringLiteral("Goods in"));
    QCOMPARE(dialog.getValue(QStringLiteral("TransferClipboard")), QStringLiteral("0"));
    // An unknown field name gives an empty string instead of an error.
    QCOMPARE(dialog.getValue(QStringLiteral("Nothing")), QString());
    QCOMPARE(dialog.size(), QSize(320, 200));

    // The save chooser: cancelled nothing changes, a chosen name is taken.
    const QString before = dialog.getValue(QStringLiteral("Filename"));
    mAnswers << cancel();
    dialog.openSaveFileDialog();
    QCOMPARE(dialog.getValue(QStringLiteral("Filename")), before);
    // The chooser has to be a QFileDialog run through the test manager's runner; only then can the
    // test choose a file in it.
    mAnswers << [this](QDialog *chooser) {
        static_cast<QFileDialog *>(chooser)->selectFile(path(QStringLiteral("chosen.xml")));
        return int(QDialog::Accepted);
    };
    dialog.openSaveFileDialog();
    QCOMPARE(dialog.getValue(QStringLiteral("Filename")), path(QStringLiteral("chosen.xml")));

    // A writable name is accepted and not made: nothing exists before the recording stops.
    dialog.dialogAccept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!QFile::exists(path(QStringLiteral("chosen.xml"))));
}

void TestTestRecording::recordingDialogRefusesAPathBelowAFile()
{
    // "plain" is a file, so "plain/a.xml" can never be created: a name that fails whatever rights
    // the user has.
    QVERIFY(writeFile(path(QStringLiteral("plain")), "x"));
    TestStartRecDialog dialog(mDir->path(), QString(), QString(), nullptr);
    dialog.findChild<QLineEdit *>(QStringLiteral("Filename"))->setText(path(QStringLiteral("plain/a.xml")));
    mAnswers << ok();
    dialog.dialogAccept();
    // The result keeps the value a dialog starts with, because the refused name stops the
    // acceptance after the message.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(mQuestions, QStringList{"QMessageBox|PGM3317|KRT2091"});
    // Trying out the name must leave the file that stands in the way as it was.
    QCOMPARE(readFile(path(QStringLiteral("plain"))), QByteArray("x"));
}

void TestTestRecording::executionDialog_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("open") << false;
    QTest::newRow("locked: only the start type") << true;
}

// The values are read as strings by object name. With locked set, four of the five fields are
// disabled and only the start type can still be changed.
void TestTestRecording::executionDialog()
{
    QFETCH(bool, locked);
    QDir directory(mDir->path());
    TestExecutionDialog dialog(nullptr, QStringLiteral("a.xml"), &directory, locked);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PGM3317"));
    QCOMPARE(dialog.getValue(QStringLiteral("objFilename")), QStringLiteral("a.xml"));
    QCOMPARE(dialog.getValue(QStringLiteral("objStarttyp")), QStringLiteral("0"));
    QCOMPARE(dialog.getValue(QStringLiteral("objStartSession")), QStringLiteral("0"));
    QCOMPARE(dialog.getValue(QStringLiteral("objStart")), QStringLiteral("1"));
    QCOMPARE(dialog.getValue(QStringLiteral("objEnumerate")), QStringLiteral("0"));
    QCOMPARE(dialog.getValue(QStringLiteral("none")), QString());
    auto *type = dialog.findChild<QComboBox *>(QStringLiteral("objStarttyp"));
    type->setCurrentIndex(1);
    // The start type returns a value tied to the entry and not its index: index 0 gives "0", index
    // 1 gives "2".
    QCOMPARE(dialog.getValue(QStringLiteral("objStarttyp")), QStringLiteral("2"));
    QVERIFY(type->isEnabled());
    for (const char *name : {"objFilename", "objStartSession", "objStart", "objEnumerate"})
        QCOMPARE(dialog.findChild<QWidget *>(QLatin1String(name))->isEnabled(), !locked);
    dialog.findChild<QCheckBox *>(QStringLiteral("objEnumerate"))->setChecked(true);
    QCOMPARE(dialog.getValue(QStringLiteral("objEnumerate")), QStringLiteral("1"));

    // Three files chosen: joined by ";", the folder moves to the last.
    for (const char *name : {"x.xml", "y.xml", "z.xml"})
        QVERIFY(writeFile(path(QLatin1String(name)), "<Root/>"));
    // Several quoted names in one string are how a QFileDialog takes a multiple selection in its
    // name field.
    mAnswers << [this](QDialog *chooser) {
        static_cast<QFileDialog *>(chooser)->selectFile(QStringLiteral("\"x.xml\" \"y.xml\" \"z.xml\""));
        return int(QDialog::Accepted);
    };
    dialog.openFileDialog();
    QCOMPARE(dialog.getValue(QStringLiteral("objFilename")),
             QStringList({path("x.xml"), path("y.xml"), path("z.xml")}).join(QLatin1Char(';')));
    // The dialog changes the caller's QDir through the pointer, and its path becomes the full path
    // of the last chosen file, here z.xml.
    QCOMPARE(directory.path(), path(QStringLiteral("z.xml")));
    mAnswers << cancel();
    dialog.openFileDialog();
    // Two separators mean that all three names are still there after the cancelled chooser.
    QCOMPARE(dialog.getValue(QStringLiteral("objFilename")).count(QLatin1Char(';')), 2);
}

void TestTestRecording::newRecordingAndStop()
{
    auto manager = make();
    TestManagerToolBar *bar = manager->createTestManagerToolBar();
    // Put in beforehand to show that starting a recording empties the clipboard.
    manager->getClipboard().insert(QStringLiteral("OLD"), QStringLiteral("1"));
    mAnswers << recordAs(path(QStringLiteral("new.xml")));
    bar->getStartRecordingAction()->trigger();
    QCOMPARE(manager->getState(), TestManager::RecordingState);
    // A new record root holds just these header elements, in this order; the inputs follow them.
    QCOMPARE(childNames(manager->getRecordRoot()),
             (QStringList{"SessionID", "Description", "StartType", "TestCaseContinue", "TransferClipboard"}));
    QCOMPARE(manager->getRecordRoot().firstChildElement("StartType").text(), QStringLiteral("KRT"));
    QCOMPARE(manager->getRecordRoot().firstChildElement("TransferClipboard").text(), QStringLiteral("0"));
    QVERIFY(manager->getClipboard().isEmpty());
    QCOMPARE(actionsOf(bar), (QStringList{"TestManagerAction", "TestStopRecordingAction", "TestInformationDialog"}));
    QVERIFY(!QFile::exists(path(QStringLiteral("new.xml"))));

    // Checks are added to the open record and recordReturnData closes it. ART and the sent data
    // therefore end up in UserInput_000001, while LOC, set afterwards, opens UserInput_000002.
    manager->setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 2, 0, QString());
    manager->recordReturnData(returnData("<ROOT><DataIn fmt=\"F1\"><F1><ART>A1</ART></F1></DataIn></ROOT>"));
    manager->setTestValue(QStringLiteral("LOC"), QStringLiteral("L1"), 2, 0, QString());
    manager->getClipboard().insert(QStringLiteral("NEW"), QStringLiteral("7"));
    bar->getStopRecordingAction()->trigger();
    QCOMPARE(manager->getState(), TestManager::IdleState);
    QCOMPARE(actionsOf(bar), (QStringList{"TestManagerAction", "TestStartRecordingAction"}));
    // The stop empties the clipboard in memory but saves it to the session first, which the reload
    // below proves with the value of NEW.
    QVERIFY(manager->getClipboard().isEmpty());
    manager->loadClipboardFromSession(true);
    QCOMPARE(manager->getClipboard().value(QStringLiteral("NEW")), QStringLiteral("7"));

    QString value;
    QVERIFY(TestManager::readTestScriptValue(path("new.xml"), QStringLiteral("SessionID"), &value));
    QCOMPARE(value, QStringLiteral("S9"));
    QVERIFY(TestManager::readTestScriptValue(path("new.xml"), QStringLiteral("UserInput_000001"), &value, "display"));
    // The display is written as dds, a bar and fmt, taken from the attributes given in setDisplay.
    QCOMPARE(value, QStringLiteral("LGDSP1|F1"));
    QVERIFY(TestManager::readTestScriptValue(path("new.xml"), QStringLiteral("UserInput_000001/DataIn/F1/ART"), &value));
    // The checks made after the last input stay as a last record without display.
    QVERIFY(TestManager::readTestScriptValue(path("new.xml"), QStringLiteral("UserInput_000002/LOC"), &value));
    QVERIFY(!TestManager::readTestScriptValue(path("new.xml"), QStringLiteral("UserInput_000002"), &value, "display"));
    // Just one dialog opened in the whole run, so the stop went through without a question.
    QCOMPARE(mQuestions, QStringList{"TestStartRecDialog|PGM3320"});
}

void TestTestRecording::existingFileUntouchedUntilTheStop()
{
    // Stands in the test folder under the same name the recording is given, to show which of the
    // two places is written.
    QVERIFY(writeFile(path(QStringLiteral("old.xml")), "kept until the stop"));
    auto manager = make();
    mAnswers << recordAs(QStringLiteral("old.xml"));
    manager->testStartRecording();
    QCOMPARE(manager->getState(), TestManager::RecordingState);
    QCOMPARE(readFile(path(QStringLiteral("old.xml"))), QByteArray("kept until the stop"));
    // A relative name lies in the script folder, which the stop makes.
    QVERIFY(manager->testStopRecording());
    // The script directory is not the test folder itself, so this is a second old.xml; the one in
    // the test folder keeps its text, as the next check shows.
    QVERIFY(readFile(manager->getScriptDirectory() + QStringLiteral("/old.xml")).contains("<SessionID>S9</SessionID>"));
    QCOMPARE(readFile(path(QStringLiteral("old.xml"))), QByteArray("kept until the stop"));

    // A cancelled dialog changes nothing.
    mAnswers << cancel();
    manager->testStartRecording();
    QCOMPARE(manager->getState(), TestManager::IdleState);
}

void TestTestRecording::failedWriteKeepsFileAndRecording()
{
    // The longest name a folder entry may have: the save file beside it cannot be made.
    const QString name = path(QString(251, QLatin1Char('r')) + QStringLiteral(".xml"));
    // The 251 letters and ".xml" make 255 characters. Writing the file first proves that the file
    // system takes the name and gives the stop an old script to preserve.
    if (!writeFile(name, "the old script"))
        QSKIP("The file system takes no names of 255 characters");
    auto manager = make();
    mAnswers << recordAs(name);
    manager->testStartRecording();
    manager->setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 2, 0, QString());
    mAnswers << ok();
    QVERIFY(!manager->testStopRecording());
    // The expected text has 27 characters, so a cut at 29 still fails if the message says anything
    // after KRT2091.
    QCOMPARE(mQuestions.last().left(29), QStringLiteral("QMessageBox|PGM3317|KRT2091"));
    // After a failed stop the recording stays open with its records in memory, which is what makes
    // the second stop possible.
    QCOMPARE(manager->getState(), TestManager::RecordingState);
    QCOMPARE(readFile(name), QByteArray("the old script"));
    QVERIFY(!manager->currentUserInput().firstChildElement(QStringLiteral("ART")).isNull());

    // Stopped again to a name that can be written, nothing was lost.
    manager->setScriptFileName(path(QStringLiteral("saved.xml")));
    QVERIFY(manager->testStopRecording());
    QString value;
    QVERIFY(TestManager::readTestScriptValue(path("saved.xml"), QStringLiteral("UserInput_000001/ART"), &value));
    QCOMPARE(manager->getState(), TestManager::IdleState);
}

void TestTestRecording::recordingInsideAReplay()
{
    // Builds five records in which number n has display LGDSP1|Fn and the value An, so each record
    // can be recognised after renumbering. Number 2, for example, has display LGDSP1|F2 and ART
    // A2.
    QByteArray script = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>"
                        "<SessionID>R1</SessionID><Description>Replayed</Description>";
    for (int n = 1; n <= 5; ++n) {
        script += QStringLiteral("<%1 display=\"LGDSP1|F%2\"><DataIn><F%2><ART>A%2</ART></F%2></DataIn>")
                      .arg(TestManager::userInputName(n))
                      .arg(n)
                      .toUtf8();
        // Record 3, where the recording will start, gets extra children to show which of them
        // survive in the reopened record.
        if (n == 3)
            script += "<ART check=\"2\">A3</ART><PopUp>p</PopUp><DisplayWait>300</DisplayWait>"
                      "<TableCheck><SubfileRows count=\"2\"/></TableCheck><!--note-->";
        script += "</" + TestManager::userInputName(n).toUtf8() + ">";
    }
    script += "</Root>";
    QVERIFY(writeFile(path(QStringLiteral("replayed.xml")), script));
    auto manager = make({{"TestXML", path(QStringLiteral("replayed.xml"))}, {"Testmodus", "0"}});
    QCOMPARE(manager->getState(), TestManager::StepMode);
    manager->setCurrentInputNumber(3);
    TestManagerToolBar *bar = manager->createTestManagerToolBar();

    // A wrong proposal is answered with a cancel, so the check for RecordingState below fails.
    mAnswers << [](QDialog *dialog) {
        // The replayed script's session id and description are proposed.
        auto *rec = static_cast<TestStartRecDialog *>(dialog);
        if (rec->getValue(QStringLiteral("SessionID")) != QLatin1String("R1")
            || rec->getValue(QStringLiteral("Description")) != QLatin1String("Replayed"))
            return int(QDialog::Rejected);
        rec->findChild<QLineEdit *>(QStringLiteral("Filename"))->setText(QStringLiteral("resumed.xml"));
        rec->dialogAccept();
        return rec->result();
    };
    manager->testStartRecording();
    QCOMPARE(manager->getState(), TestManager::RecordingState);
    QCOMPARE(manager->getRecordInsertNumber(), 3);
    const QDomElement open = manager->getRecordRoot().firstChildElement(TestManager::userInputName(3));
    // The wait, the table check and the comment are kept, while DataIn, the ART check and PopUp
    // are dropped, since the new input supplies its own.
    QCOMPARE(childNames(open), (QStringList{"DisplayWait", "TableCheck", "#comment"}));
    QVERIFY(!manager->getRecordRoot().firstChildElement(TestManager::userInputName(2)).isNull());

    // Two new inputs on display 3, then the replay goes on at its record 4 on display F4.
    setDisplay(QStringLiteral("LGDSP1"), QStringLiteral("F3"));
    manager->setCurrentDisplay(mDisplay.get());
    // The first call closes record 3 and the second record 4, so two new inputs take the place of
    // the one old record 3.
    manager->recordReturnData(returnData("<ROOT><DataIn><F3><ART>X</ART></F3></DataIn></ROOT>"));
    manager->recordReturnData(returnData("<ROOT><DataIn><F3><ART>Y</ART></F3></DataIn></ROOT>"));
    manager->setTestValue(QStringLiteral("LOC"), QStringLiteral("unfinished"), 2, 0, QString());
    setDisplay(QStringLiteral("LGDSP1"), QStringLiteral("F4"));
    manager->setCurrentDisplay(mDisplay.get());

    // A display mismatch and a number beyond the script are asked again; cancel keeps recording.
    mAnswers << answerInt(3) << ok() << answerInt(99) << ok() << cancel();
    // Old record 3 has display F3 while the session is on F4, so 3 is refused. 99 names no record,
    // so the left side of its message is empty. The third dialog is cancelled.
    QVERIFY(!manager->testStopRecording());
    QCOMPARE(manager->getState(), TestManager::RecordingState);
    // Skips the recording dialog at index 0. Each repeated question proposes the number entered
    // before it, hence 3, 3 and 99.
    QCOMPARE(mQuestions.mid(1),
             (QStringList{"QInputDialog|PGM3317|UserInput-PGM3209:|3", "QMessageBox|PGM3317|KRT0642 (LGDSP1|F3 <> LGDSP1|F4)",
                          "QInputDialog|PGM3317|UserInput-PGM3209:|3", "QMessageBox|PGM3317|KRT0642 ( <> LGDSP1|F4)",
                          "QInputDialog|PGM3317|UserInput-PGM3209:|99"}));

    // The number counts in the old script: its record 4 has display LGDSP1|F4, the same as the
    // current display, so the stop goes through.
    mAnswers << answerInt(4);
    QVERIFY(manager->testStopRecording());
    QCOMPARE(manager->getState(), TestManager::StepMode);
    QCOMPARE(actionsOf(bar), (QStringList{"TestManagerAction", "TestInformationDialog", "TestStartRecordingAction"}));
    const QString saved = manager->getScriptDirectory() + QStringLiteral("/resumed.xml");
    QStringList records;
    QDomDocument document;
    QVERIFY(document.setContent(readFile(saved)));
    for (QDomElement r = document.documentElement().firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
        // The header elements are passed over; mid(10) cuts off "UserInput_", which leaves
        // "000003=LGDSP1|F3:X" for the first new input.
        if (r.tagName().startsWith(QLatin1String("UserInput_")))
            records << r.tagName().mid(10) + QLatin1Char('=') + r.attribute(QStringLiteral("display"))
                           + QLatin1Char(':') + r.firstChildElement(QStringLiteral("DataIn")).text();
    }
    // Records 1 and 2 come before the insertion, X and Y replace old record 3, and old records 4
    // and 5 move up by one. The unfinished LOC value makes no record of its own.
    QCOMPARE(records, (QStringList{"000001=LGDSP1|F1:A1", "000002=LGDSP1|F2:A2", "000003=LGDSP1|F3:X",
                                   "000004=LGDSP1|F3:Y", "000005=LGDSP1|F4:A4", "000006=LGDSP1|F5:A5"}));
    // The replay goes on with the saved script at the record that now holds record 4.
    QCOMPARE(manager->getCurrentInputNumber(), 5);
    QCOMPARE(manager->getScriptRoot().firstChildElement(TestManager::userInputName(5)).attribute("display"),
             QStringLiteral("LGDSP1|F4"));
}

void TestTestRecording::recordReturnDataClosesTheRecord()
{
    auto manager = make();
    mAnswers << recordAs(path(QStringLiteral("r.xml")));
    manager->testStartRecording();
    // Set by hand so that the check below can show that closing a record clears it.
    manager->setF5Display(true);
    {
        // Another session wrote a clipboard value meanwhile.
        Parameters other{{"Testmodus", "1"}};
        // A second manager on the same config stands in for the other session; its saved value
        // must reach the recording manager when that one closes its record.
        TestManager writer(other, mConfig.get());
        writer.getClipboard().insert(QStringLiteral("FROMOTHER"), QStringLiteral("5"));
        QVERIFY(writer.saveClipboardToSession(false));
    }
    QDomDocument sent = returnData("<ROOT><DataIn fmt=\"F1\"><F1><USER>anna</USER><PWD>Geheim1</PWD></F1></DataIn></ROOT>");
    // The second argument names the fields whose text must not be recorded; USER beside it is kept
    // as sent.
    manager->recordReturnData(sent, {QStringLiteral("PWD")});
    // The DataIn element is taken out of the sent document on its way into the record, so a caller
    // must not expect it there afterwards.
    QVERIFY(sent.documentElement().firstChildElement(QStringLiteral("DataIn")).isNull());
    QCOMPARE(manager->getCurrentInputNumber(), 2);
    QVERIFY(!manager->getF5Display());
    QCOMPARE(manager->getClipboard().value(QStringLiteral("FROMOTHER")), QStringLiteral("5"));
    const QDomElement first = manager->getRecordRoot().firstChildElement(TestManager::userInputName(1));
    QCOMPARE(first.attribute(QStringLiteral("display")), QStringLiteral("LGDSP1|F1"));
    QCOMPARE(first.firstChildElement("DataIn").firstChildElement("F1").firstChildElement("USER").text(), QStringLiteral("anna"));
    QCOMPARE(first.firstChildElement("DataIn").firstChildElement("F1").firstChildElement("PWD").text(), QString());

    // A control telegram is kept whole.
    manager->recordReturnData(returnData("<Control type=\"FunctionCall\" fld=\"ART\" T=\"x\"/>"));
    const QDomElement second = manager->getRecordRoot().firstChildElement(TestManager::userInputName(2));
    QCOMPARE(second.firstChildElement(QStringLiteral("Control")).attribute(QStringLiteral("fld")), QStringLiteral("ART"));
    QString script;
    QTextStream stream(&script);
    // Searches the whole record as text, so the password would be found in any element or
    // attribute, not just in PWD.
    manager->getRecordRoot().save(stream, 0);
    QVERIFY(!script.contains(QLatin1String("Geheim1")));
}

// Supplies a main with the application object that the dialogs and the tool bar need. The moc file
// is included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTestRecording)
#include "tst_testrecording.moc"
