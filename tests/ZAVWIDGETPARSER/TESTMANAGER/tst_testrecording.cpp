// Recording a test script: the manager's tool bar, a new recording and its stop, a recording inside a step-by-step replay with its resume question, a failed write,
// and the closing of a record with the return data the session sent. Every modal question is
// answered through the test manager's dialog runner.

#include "testmanager.h"
#include "testmanagerrunner.h"
#include "testmanagertoolbar.h"
#include "teststartrecdialog.h"
#include "zavaction.h"
#include "zavconfig.h"
#include "zavcheckbox.h"
#include "zavcombobox.h"
#include "zavlineedit.h"
#include "zavsubdisplay.h"
#include "zavtreeview.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QFileDialog>
#include <QToolBar>
#include <QXmlAttributes>

#include <functional>
#include <memory>
#include "testsupport.h"

namespace {

using Parameters = QHash<QString, QVariant>;

// The order matters in these tests: a bar built during a replay ends with the information action,
// while a bar switched back to the replay after a recording ends with the start action.
QStringList actionsOf(const QToolBar *bar)
{
    QStringList names;
    for (const QAction *action : bar->actions())
        names << action->objectName();
    return names;
}

// Looks at direct children only, in document order, and keeps comment nodes, because a recording
// started inside a replay must carry them over.
QStringList childNames(const QDomElement &element)
{
    QStringList names;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        names << (child.isComment() ? QStringLiteral("#comment") : child.nodeName());
    return names;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A file that cannot be opened reads as empty, so a test that expects content fails on a missing
// file too.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Children of an element as text, attributes sorted, so that records compare whatever order
// the DOM keeps attributes in.
QString canonical(const QDomElement &element)
{
    // The element itself is not written, only what is inside it, so a record without entries gives
    // an empty string. An element without content still gets a start and an end tag, as in <ART
    // check="1"></ART>, which is the form the expected texts use.
    QString text;
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isText()) {
            text += node.nodeValue();
            continue;
        }
        const QDomElement child = node.toElement();
        // Comments and other nodes that are neither text nor element are left out.
        if (child.isNull())
            continue;
        QStringList attributes;
        const QDomNamedNodeMap map = child.attributes();
        for (int i = 0; i < map.count(); ++i)
            attributes << QStringLiteral(" %1=\"%2\"").arg(map.item(i).nodeName(), map.item(i).nodeValue());
        // Each entry starts with a blank and the attribute's name, so the sort goes by name. It
        // compares character codes, which puts capitals first: ClipboardID comes before count and
        // sel.
        attributes.sort();
        text += QLatin1Char('<') + child.tagName() + attributes.join(QString()) + QLatin1Char('>') + canonical(child)
            + QStringLiteral("</") + child.tagName() + QLatin1Char('>');
    }
    return text;
}

using Writes = std::function<void(TestManager &)>;

QDomDocument returnData(const QString &xml)
{
    QDomDocument document;
    document.setContent(xml);
    return document;
}

} // namespace

// Lets Qt Test keep the functions in a data column, which stores its values as QVariant. The macro
// has to stand at global scope, outside the unnamed namespace that holds the alias.
Q_DECLARE_METATYPE(Writes)

class TestTestRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolBar_data();
    void toolBar();

    void newRecordingAndStop();
    void existingFileUntouchedUntilTheStop();
    void failedWriteKeepsFileAndRecording();
    void recordingInsideAReplay();
    void recordReturnDataClosesTheRecord();
    void writers_data();
    void writers();
    void writesFindTheirRecordInAnyOrder();
    void displayObjectsAttached();
    void shortcutReachesTheFocusWidget_data();
    void shortcutReachesTheFocusWidget();

private:
    std::unique_ptr<TestManager> make(const Parameters &extra = Parameters());
    void setDisplay(const QString &dds, const QString &fmt);
    QString path(const QString &name) const { return mDir->filePath(name); }

    // The order of these three members matters: they are destroyed from the last to the first, so
    // the settings object goes while the folder with its file still exists.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ZAVConfig> mConfig;
    // The manager is handed a plain pointer to this object. setDisplay builds a new one and
    // destroys the old, so each later call must be followed by setCurrentDisplay on a manager
    // still in use.
    std::unique_ptr<ZAVSubDisplay> mDisplay;
    // Each question the runner saw, as "<class>|<title or label>", and how it answers the next.
    QStringList mQuestions;
    // A queue: each question takes the front entry. A test must fill it in the order in which the
    // questions come up, before it triggers the action that asks them.
    QList<std::function<int(QDialog *)>> mAnswers;
};

// The runner is installed once for the whole run; what it logs and answers is cleared per test in
// init. Qt's test mode moves the standard paths to separate locations, so the user's own settings
// stay untouched.
void TestTestRecording::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    TestManagerInternal::setDialogRunner([this](QDialog *dialog) {
        QString text = dialog->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text += QLatin1Char('|') + box->text();
        // The number logged is the one the input dialog proposes, as this runs before the answer
        // is given. A question about the resume record reads
        // "QInputDialog|PGM3317|UserInput-PGM3209:|3".
        if (auto *input = qobject_cast<QInputDialog *>(dialog))
            text += QLatin1Char('|') + input->labelText() + QLatin1Char('|') + QString::number(input->intValue());
        mQuestions << QLatin1String(dialog->metaObject()->className()) + QLatin1Char('|') + text;
        // A question nobody expected is logged and then cancelled, so it shows up in mQuestions
        // and does not block the run.
        if (mAnswers.isEmpty())
            return int(QDialog::Rejected);
        // The entry leaves the queue before it is called. If the answer itself leads to another
        // question, such as a message box out of dialogAccept, that one finds the next entry in
        // front.
        return mAnswers.takeFirst()(dialog);
    });
}

// Every test gets a new folder, a new settings file in it and the display LGDSP1|F1. The script
// path is set to the same folder, so nothing is written outside it on that account.
void TestTestRecording::init()
{
    // The last test's settings are written back on destruction: before their folder goes.
    mConfig.reset();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mConfig = std::make_unique<ZAVConfig>(path(QStringLiteral("instance.xml")));
    mConfig->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir->path());
    mQuestions.clear();
    mAnswers.clear();
    setDisplay(QStringLiteral("LGDSP1"), QStringLiteral("F1"));
}

// The runner catches questions that come unexpectedly; this catches those that never came. Each
// queued answer must have been used by the end of the test.
void TestTestRecording::cleanup()
{
    TestManagerInternal::setScreenHeight({});
    QVERIFY2(mAnswers.isEmpty(), "a question the test expected was not asked");
}

// Builds a manager with the defaults for recording; entries in extra replace defaults of the same
// key, as the replay test does with Testmodus "0". The manager works on mConfig and mDisplay
// through plain pointers, so it has to be gone before init replaces them.
std::unique_ptr<TestManager> TestTestRecording::make(const Parameters &extra)
{
    Parameters parameters{{"Testmodus", "1"}, {"StartType", "KRT"}, {"SessionID", "REC1"}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        parameters.insert(it.key(), it.value());
    auto manager = std::make_unique<TestManager>(parameters, mConfig.get());
    manager->setCurrentDisplay(mDisplay.get());
    return manager;
}

// Builds a display that the manager identifies as "dds|fmt", for instance LGDSP1|F1. The two
// values go in as XML attributes, the same way as from a parsed document.
void TestTestRecording::setDisplay(const QString &dds, const QString &fmt)
{
    mDisplay = std::make_unique<ZAVSubDisplay>();
    mDisplay->setNodeName(QStringLiteral("SubDisplay"));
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
    // Captures by value, because the function runs later, when the arguments of recordAs no longer
    // exist.
    return [=](QDialog *dialog) {
        auto *rec = qobject_cast<TestStartRecDialog *>(dialog);
        // If some other dialog comes up first it is cancelled, so a wrong order of questions ends
        // in a failed check and not in a crash on a null pointer.
        if (!rec)
            return int(QDialog::Rejected);
        rec->findChild<QLineEdit *>(QStringLiteral("Filename"))->setText(file);
        rec->findChild<QLineEdit *>(QStringLiteral("SessionID"))->setText(sessionId);
        rec->findChild<QTextEdit *>(QStringLiteral("Description"))->setPlainText(QStringLiteral("Goods in"));
        rec->findChild<QCheckBox *>(QStringLiteral("TransferClipboard"))->setChecked(transfer);
        // Goes through the dialog's own check of the file name and returns whatever that decided,
        // so a name the dialog refuses also counts as refused here.
        rec->dialogAccept();
        return rec->result();
    };
}

// The cast is unchecked, so queue this only where the next question is an input dialog.
std::function<int(QDialog *)> answerInt(int value)
{
    return [=](QDialog *dialog) {
        static_cast<QInputDialog *>(dialog)->setIntValue(value);
        return int(QDialog::Accepted);
    };
}

std::function<int(QDialog *)> ok()
{
    return [](QDialog *) { return int(QDialog::Accepted); };
}

std::function<int(QDialog *)> cancel()
{
    return [](QDialog *) { return int(QDialog::Rejected); };
}

} // namespace

// The rows give the state as a number; an icon size of 0 means that no exact size is expected,
// only one other than 48 by 48. The three replay modes share one layout, with the information
// action added.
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
    TestManagerInternal::setScreenHeight([screenHeight] { return screenHeight; });
    auto manager = make();
    // The state comes before the bar is created, because the set of actions depends on it.
    manager->setState(state);
    TestManagerToolBar *bar = manager->createTestManagerToolBar();
    QCOMPARE(manager->createTestManagerToolBar(), bar);
    QCOMPARE(bar->objectName(), QStringLiteral("TestManagerToolBar"));
    QCOMPARE(bar->property("Area").toInt(), 4);
    QCOMPARE(actionsOf(bar), actions);
    if (iconSize)
        QCOMPARE(bar->iconSize(), QSize(iconSize, iconSize));
    else
        QVERIFY(bar->iconSize() != QSize(48, 48));
    // Connected once: a second call makes no second connection.
    QSignalSpy stateSeen(bar->getStartRecordingAction(), &QAction::triggered);
    mAnswers << cancel();
    bar->getStartRecordingAction()->trigger();
    QCOMPARE(stateSeen.count(), 1);
    // The signal count alone would stay at 1 even with two connections. The number of questions
    // shows the difference: a second connection would run the start again and log a second dialog,
    // cancelled for want of an answer.
    QCOMPARE(mQuestions.size(), 1);

    // The four actions go with the bar, which goes with the manager.
    QList<QPointer<QAction>> all{bar->getStartRecordingAction(), bar->getStopRecordingAction(),
                                 bar->getTestManagerAction(), bar->getInformationAction()};
    // Deleting the manager must take the bar with it, and the bar its actions, including those not
    // on it at the time. The guards turn null on destruction, so they can be read afterwards.
    QPointer<TestManagerToolBar> guard(bar);
    manager.reset();
    QVERIFY(guard.isNull());
    for (const QPointer<QAction> &action : all)
        QVERIFY(action.isNull());
}

// One recording from start to stop, driven by the tool bar's actions: the start empties the
// clipboard and writes the head of the script, each set of return data closes a record, and the
// stop writes the file and goes back to idle.
void TestTestRecording::newRecordingAndStop()
{
    auto manager = make();
    TestManagerToolBar *bar = manager->createTestManagerToolBar();
    // Present only so that the start has something to clear.
    manager->getClipboard().insert(QStringLiteral("OLD"), QStringLiteral("1"));
    mAnswers << recordAs(path(QStringLiteral("new.xml")));
    bar->getStartRecordingAction()->trigger();
    QCOMPARE(manager->getState(), TestManager::RecordingState);
    // Only the head elements, in this order. There is no UserInput record yet; the first one
    // appears when something is written to it.
    QCOMPARE(childNames(manager->getRecordRoot()),
             (QStringList{"SessionID", "Description", "StartType", "TestCaseContinue", "TransferClipboard"}));
    QCOMPARE(manager->getRecordRoot().firstChildElement("StartType").text(), QStringLiteral("KRT"));
    QCOMPARE(manager->getRecordRoot().firstChildElement("TransferClipboard").text(), QStringLiteral("0"));
    QVERIFY(manager->getClipboard().isEmpty());
    QCOMPARE(actionsOf(bar), (QStringList{"TestManagerAction", "TestStopRecordingAction", "TestInformationDialog"}));
    QVERIFY(!QFile::exists(path(QStringLiteral("new.xml"))));

    // The first check lands in record 1, the return data closes that record, and the next check
    // therefore lands in record 2, which the stop finds still open.
    manager->setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 2, 0, QString());
    manager->recordReturnData(returnData("<ROOT><DataIn fmt=\"F1\"><F1><ART>A1</ART></F1></DataIn></ROOT>"));
    manager->setTestValue(QStringLiteral("LOC"), QStringLiteral("L1"), 2, 0, QString());
    manager->getClipboard().insert(QStringLiteral("NEW"), QStringLiteral("7"));
    bar->getStopRecordingAction()->trigger();
    QCOMPARE(manager->getState(), TestManager::IdleState);
    QCOMPARE(actionsOf(bar), (QStringList{"TestManagerAction", "TestStartRecordingAction"}));
    QVERIFY(manager->getClipboard().isEmpty());
    // The stop empties the clipboard in memory but saves it to the session first, so loading
    // brings NEW back with the value 7.
    manager->loadClipboardFromSession(true);
    QCOMPARE(manager->getClipboard().value(QStringLiteral("NEW")), QStringLiteral("7"));

    QString value;
    QVERIFY(TestManager::readTestScriptValue(path("new.xml"), QStringLiteral("SessionID"), &value));
    QCOMPARE(value, QStringLiteral("S9"));
    // With a fourth argument the value comes from that attribute of the element; without one it is
    // the element's text. Slashes in the name lead down through nested elements, as in the DataIn
    // check below.
    QVERIFY(TestManager::readTestScriptValue(path("new.xml"), QStringLiteral("UserInput_000001"), &value, "display"));
    QCOMPARE(value, QStringLiteral("LGDSP1|F1"));
    QVERIFY(TestManager::readTestScriptValue(path("new.xml"), QStringLiteral("UserInput_000001/DataIn/F1/ART"), &value));
    // The checks made after the last input stay as a last record without display.
    QVERIFY(TestManager::readTestScriptValue(path("new.xml"), QStringLiteral("UserInput_000002/LOC"), &value));
    QVERIFY(!TestManager::readTestScriptValue(path("new.xml"), QStringLiteral("UserInput_000002"), &value, "display"));
    // The recording dialog was the only question: a stop outside a replay has no resume record to
    // ask for.
    QCOMPARE(mQuestions, QStringList{"TestStartRecDialog|PGM3320"});
}

// Two files named old.xml are in play. The one made here lies directly in the temporary folder and
// must never change; the relative name given to the dialog leads to the manager's script directory
// instead.
void TestTestRecording::existingFileUntouchedUntilTheStop()
{
    QVERIFY(writeFile(path(QStringLiteral("old.xml")), "kept until the stop"));
    auto manager = make();
    mAnswers << recordAs(QStringLiteral("old.xml"));
    manager->testStartRecording();
    QCOMPARE(manager->getState(), TestManager::RecordingState);
    QCOMPARE(readFile(path(QStringLiteral("old.xml"))), QByteArray("kept until the stop"));
    // A relative name lies in the script folder, which the stop makes.
    QVERIFY(manager->testStopRecording());
    // readFile gives an empty array for a missing file, so this also proves that the file was
    // created.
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
    // The name is 251 letters plus the 4 characters of .xml, 255 in all. The script itself can
    // just be made, while a longer temporary name next to it cannot.
    if (!writeFile(name, "the old script"))
        QSKIP("The file system takes no names of 255 characters");
    auto manager = make();
    mAnswers << recordAs(name);
    manager->testStartRecording();
    manager->setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 2, 0, QString());
    // Queued for the message box that reports the failed write; the recording dialog has already
    // used up the first answer.
    mAnswers << ok();
    QVERIFY(!manager->testStopRecording());
    QCOMPARE(mQuestions.last().left(29), QStringLiteral("QMessageBox|PGM3317|KRT2091"));
    QCOMPARE(manager->getState(), TestManager::RecordingState);
    QCOMPARE(readFile(name), QByteArray("the old script"));
    // After the failure the manager is still recording and the open record still holds its check,
    // so the same stop can be tried again.
    QVERIFY(!manager->currentUserInput().firstChildElement(QStringLiteral("ART")).isNull());

    // Stopped again to a name that can be written, nothing was lost.
    manager->setScriptFileName(path(QStringLiteral("saved.xml")));
    QVERIFY(manager->testStopRecording());
    QString value;
    QVERIFY(TestManager::readTestScriptValue(path("saved.xml"), QStringLiteral("UserInput_000001/ART"), &value));
    QCOMPARE(manager->getState(), TestManager::IdleState);
}

// Replays five records, starts recording at record 3, adds two inputs and resumes at the old
// record 4. The saved script must hold the old records before the insertion, the new ones, and the
// old ones from the resume point on, numbered through.
void TestTestRecording::recordingInsideAReplay()
{
    QByteArray script = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>"
                        "<SessionID>R1</SessionID><Description>Replayed</Description>";
    for (int n = 1; n <= 5; ++n) {
        // For n = 2 this gives record UserInput_000002 on display LGDSP1|F2 with ART A2 in its
        // return data. Display and value both carry n, so each record can be recognised after it
        // has been renumbered.
        script += QStringLiteral("<%1 display=\"LGDSP1|F%2\"><DataIn><F%2><ART>A%2</ART></F%2></DataIn>")
                      .arg(TestManager::userInputName(n))
                      .arg(n)
                      .toUtf8();
        // Only record 3 gets extras, since the recording starts there and has to decide which of
        // them to keep.
        if (n == 3)
            script += "<ART check=\"2\">A3</ART><PopUp>p</PopUp><DisplayWait>300</DisplayWait>"
                      "<TableCheck><SubfileRows count=\"2\"/></TableCheck><!--note-->";
        script += "</" + TestManager::userInputName(n).toUtf8() + ">";
    }
    script += "</Root>";
    QVERIFY(writeFile(path(QStringLiteral("replayed.xml")), script));
    // Testmodus "0" replaces the default from make and, together with a script, starts the manager
    // in step mode.
    auto manager = make({{"TestXML", path(QStringLiteral("replayed.xml"))}, {"Testmodus", "0"}});
    QCOMPARE(manager->getState(), TestManager::StepMode);
    manager->setCurrentInputNumber(3);
    TestManagerToolBar *bar = manager->createTestManagerToolBar();

    mAnswers << [](QDialog *dialog) {
        // The replayed script's session id and description are proposed.
        auto *rec = static_cast<TestStartRecDialog *>(dialog);
        // A wrong proposal cancels the dialog, and the state check after testStartRecording then
        // fails.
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
    // Record 3 is opened again for new input: its return data, the field check and the pop-up are
    // gone, while the display wait, the table checks and the comment stay.
    QCOMPARE(childNames(open), (QStringList{"DisplayWait", "TableCheck", "#comment"}));
    QVERIFY(!manager->getRecordRoot().firstChildElement(TestManager::userInputName(2)).isNull());

    // Two new inputs on display 3, then the replay goes on at its record 4 on display F4.
    setDisplay(QStringLiteral("LGDSP1"), QStringLiteral("F3"));
    manager->setCurrentDisplay(mDisplay.get());
    // These two calls close records 3 and 4 of the new script. The check written next falls into
    // record 5, which gets no return data.
    manager->recordReturnData(returnData("<ROOT><DataIn><F3><ART>X</ART></F3></DataIn></ROOT>"));
    manager->recordReturnData(returnData("<ROOT><DataIn><F3><ART>Y</ART></F3></DataIn></ROOT>"));
    manager->setTestValue(QStringLiteral("LOC"), QStringLiteral("unfinished"), 2, 0, QString());
    // The display now matches the old record 4, which is what the resume question is checked
    // against.
    setDisplay(QStringLiteral("LGDSP1"), QStringLiteral("F4"));
    manager->setCurrentDisplay(mDisplay.get());

    // A display mismatch and a number beyond the script are asked again; cancel keeps recording.
    mAnswers << answerInt(3) << ok() << answerInt(99) << ok() << cancel();
    QVERIFY(!manager->testStopRecording());
    QCOMPARE(manager->getState(), TestManager::RecordingState);
    // The first entry, the recording dialog, is skipped. Each input dialog proposes the number
    // answered last: first the insert number 3, then 3 again, then 99.
    QCOMPARE(mQuestions.mid(1),
             (QStringList{"QInputDialog|PGM3317|UserInput-PGM3209:|3", "QMessageBox|PGM3317|KRT0642 (LGDSP1|F3 <> LGDSP1|F4)",
                          "QInputDialog|PGM3317|UserInput-PGM3209:|3", "QMessageBox|PGM3317|KRT0642 ( <> LGDSP1|F4)",
                          "QInputDialog|PGM3317|UserInput-PGM3209:|99"}));

    mAnswers << answerInt(4);
    QVERIFY(manager->testStopRecording());
    QCOMPARE(manager->getState(), TestManager::StepMode);
    QCOMPARE(actionsOf(bar), (QStringList{"TestManagerAction", "TestInformationDialog", "TestStartRecordingAction"}));
    const QString saved = manager->getScriptDirectory() + QStringLiteral("/resumed.xml");
    QStringList records;
    QDomDocument document;
    QVERIFY(document.setContent(readFile(saved)));
    for (QDomElement r = document.documentElement().firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
        // Writes each record as number, display and the text of its return data, for instance
        // 000003=LGDSP1|F3:X. mid(10) cuts off the 10 characters of "UserInput_".
        if (r.tagName().startsWith(QLatin1String("UserInput_")))
            records << r.tagName().mid(10) + QLatin1Char('=') + r.attribute(QStringLiteral("display"))
                           + QLatin1Char(':') + r.firstChildElement(QStringLiteral("DataIn")).text();
    }
    // Old record 3 has given way to X and Y, so old 4 and 5 move up to 5 and 6. The unfinished
    // check left no record of its own between them.
    QCOMPARE(records, (QStringList{"000001=LGDSP1|F1:A1", "000002=LGDSP1|F2:A2", "000003=LGDSP1|F3:X",
                                   "000004=LGDSP1|F3:Y", "000005=LGDSP1|F4:A4", "000006=LGDSP1|F5:A5"}));
    // The replay goes on with the saved script at the record that now holds record 4.
    QCOMPARE(manager->getCurrentInputNumber(), 5);
    QCOMPARE(manager->getScriptRoot().firstChildElement(TestManager::userInputName(5)).attribute("display"),
             QStringLiteral("LGDSP1|F4"));
}

// Follows one set of return data into the record and checks what else closing a record does: it
// counts up, clears the F5 flag, loads the session's clipboard and blanks the fields named as
// secret.
void TestTestRecording::recordReturnDataClosesTheRecord()
{
    auto manager = make();
    mAnswers << recordAs(path(QStringLiteral("r.xml")));
    manager->testStartRecording();
    // Set so that the check further down can see it cleared.
    manager->setF5Display(true);
    {
        // Another session wrote a clipboard value meanwhile.
        Parameters other{{"Testmodus", "1"}};
        // A second manager on the same settings plays the other session. It saves its clipboard
        // and is gone before the first one closes its record.
        TestManager writer(other, mConfig.get());
        writer.getClipboard().insert(QStringLiteral("FROMOTHER"), QStringLiteral("5"));
        QVERIFY(writer.saveClipboardToSession(false));
    }
    QDomDocument sent = returnData("<ROOT><DataIn fmt=\"F1\"><F1><USER>anna</USER><PWD>Geheim1</PWD></F1></DataIn></ROOT>");
    // The list names the fields whose values must not reach the script: PWD stays as an element in
    // the record, but without its text.
    manager->recordReturnData(sent, {QStringLiteral("PWD")});
    // The return data is moved and not copied: the DataIn element is now part of the record and
    // missing from the document that was sent.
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
    // This telegram has no DataIn, so the Control element itself goes into record 2 with its
    // attributes.
    const QDomElement second = manager->getRecordRoot().firstChildElement(TestManager::userInputName(2));
    QCOMPARE(second.firstChildElement(QStringLiteral("Control")).attribute(QStringLiteral("fld")), QStringLiteral("ART"));
    QString script;
    QTextStream stream(&script);
    // Saves the whole script as text, so the password would be found wherever it had gone, in an
    // attribute as well as in an element.
    manager->getRecordRoot().save(stream, 0);
    QVERIFY(!script.contains(QLatin1String("Geheim1")));
}

// Each row pairs some calls with the record they must leave behind, written in the form of
// canonical: attributes sorted and no short tags. An empty text means that the record holds
// nothing.
void TestTestRecording::writers_data()
{
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<QString>("record");
    QTest::newRow("a check with wait and substr, name without #, value trimmed")
        << Writes([](TestManager &m) { m.setTestValue(QStringLiteral("#ART"), QStringLiteral(" A1 "), 2, 60000, QStringLiteral("1,3")); })
        << QStringLiteral("<ART check=\"2\" substr=\"1,3\" wait=\"60000\">A1</ART>");
    QTest::newRow("check 1 keeps no value, no wait of 0, no empty substr")
        << Writes([](TestManager &m) { m.setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 1, 0, QString()); })
        << QStringLiteral("<ART check=\"1\"></ART>");
    QTest::newRow("check 0 after check 2 removes the field")
        << Writes([](TestManager &m) {
               m.setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 2, 0, QString());
               m.setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 0, 0, QString());
           })
        << QString();
    QTest::newRow("two checks of a field leave the last")
        << Writes([](TestManager &m) {
               m.setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 2, 0, QString());
               m.setTestValue(QStringLiteral("ART"), QStringLiteral("B2"), 2, 0, QString());
           })
        << QStringLiteral("<ART check=\"2\">B2</ART>");
    QTest::newRow("a second pop-up replaces the first")
        << Writes([](TestManager &m) {
               m.addPopUp(QStringLiteral("first"));
               m.addPopUp(QStringLiteral("second"));
           })
        << QStringLiteral("<PopUp>second</PopUp>");
    QTest::newRow("a pop-up after a check goes into the same record")
        << Writes([](TestManager &m) {
               m.setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 2, 0, QString());
               m.addPopUp(QStringLiteral("late"));
           })
        << QStringLiteral("<ART check=\"2\">A1</ART><PopUp>late</PopUp>");
    QTest::newRow("cell selections add up")
        << Writes([](TestManager &m) {
               m.addTableSelection(1, 2);
               m.addTableSelection(3, 0);
           })
        << QStringLiteral("<TableSelection><SelectionModel><Index><Row>1</Row><Col>2</Col></Index>"
                          "<Index><Row>3</Row><Col>0</Col></Index></SelectionModel></TableSelection>");
    // The # is dropped before names are compared, so "#QTY" replaces "QTY". The flag at the end
    // becomes ClipboardID="1", and the count of 2 is written, whereas the first call's count of 0
    // would not be.
    QTest::newRow("a parameter selection replaces one of the same name")
        << Writes([](TestManager &m) {
               m.addTableSelectionParameter(QStringLiteral("TestSelectAll"), QStringLiteral("QTY"), QString(),
                                            QStringLiteral("1"), QString(), 0, false);
               m.addTableSelectionParameter(QStringLiteral("TestSelectClipboard"), QStringLiteral("#QTY"),
                                            QStringLiteral("ART=K1"), QStringLiteral("5"), QString(), 2, true);
           })
        << QStringLiteral("<TableSelection><QTY ClipboardID=\"1\" count=\"2\" sel=\"ART=K1\">5</QTY></TableSelection>");
    // Differs from a plain selection by the attribute parameter="1" and by the default value,
    // which gets an attribute of its own beside the text.
    QTest::newRow("a clipboard parameter keeps its default")
        << Writes([](TestManager &m) {
               m.addTableSelectionParameter(QStringLiteral("TestClipboardParameter"), QStringLiteral("QTY"),
                                            QStringLiteral("ART=P1"), QStringLiteral("5"), QStringLiteral("A7"), 0, true);
           })
        << QStringLiteral("<TableSelection><QTY ClipboardID=\"1\" defaultValue=\"A7\" parameter=\"1\" sel=\"ART=P1\">5</QTY></TableSelection>");
    // Two checks of ART stand side by side, and a count of 0 is left out for a field. For
    // SubfileRows the count is the check itself, so 0 is written and takes the place of the
    // earlier 7.
    QTest::newRow("table checks add up, row counts replace and keep a count of 0")
        << Writes([](TestManager &m) {
               m.addTableCheck(QStringLiteral("ART"), QStringLiteral("LOC=1"), QStringLiteral("A1"), 0, false);
               m.addTableCheck(QStringLiteral("ART"), QString(), QStringLiteral("A2"), 3, false);
               m.addTableCheck(QStringLiteral("SubfileRows"), QString(), QString(), 7, false);
               m.addTableCheck(QStringLiteral("SubfileRows"), QString(), QString(), 0, false);
           })
        << QStringLiteral("<TableCheck><ART sel=\"LOC=1\">A1</ART><ART count=\"3\">A2</ART>"
                          "<SubfileRows count=\"0\"></SubfileRows></TableCheck>");
    // The # is ignored when removing, too, and both ART entries go with one call.
    QTest::newRow("a table check removed from its group")
        << Writes([](TestManager &m) {
               m.addTableCheck(QStringLiteral("ART"), QString(), QStringLiteral("A1"), 0, false);
               m.addTableCheck(QStringLiteral("ART"), QString(), QStringLiteral("A2"), 0, false);
               m.addTableCheck(QStringLiteral("LOC"), QString(), QStringLiteral("L1"), 0, false);
               m.removeTestValue(QStringLiteral("TableCheck"), QStringLiteral("#ART"));
           })
        << QStringLiteral("<TableCheck><LOC>L1</LOC></TableCheck>");
    // A name with nothing left after the # characters is refused: the two table writers return
    // false, and the field check must simply leave no element, which the empty record shows.
    QTest::newRow("names that are only # write nothing")
        << Writes([](TestManager &m) {
               QVERIFY(!m.addTableCheck(QStringLiteral("##"), QString(), QStringLiteral("A1"), 0, false));
               QVERIFY(!m.addTableSelectionParameter(QStringLiteral("TestSelectAll"), QStringLiteral("#"), QString(),
                                                     QStringLiteral("1"), QString(), 0, false));
               m.setTestValue(QStringLiteral("#"), QStringLiteral("x"), 2, 0, QString());
           })
        << QString();
}

void TestTestRecording::writers()
{
    QFETCH(Writes, writes);
    QFETCH(QString, record);
    auto manager = make();
    // Set directly, without the recording dialog, so the record holds nothing but what the row
    // writes.
    manager->setState(TestManager::RecordingState);
    writes(*manager);
    QCOMPARE(canonical(manager->currentUserInput()), record);
    // Only the current record is written to.
    QCOMPARE(manager->getRecordRoot().elementsByTagName(TestManager::userInputName(2)).count(), 0);
}

// The writers find the record of the current number however the records came to be: out of
// number order, removed behind the manager's back, or appended by hand.
void TestTestRecording::writesFindTheirRecordInAnyOrder()
{
    TestManager manager;
    manager.setState(TestManager::RecordingState);
    // Each call picks the record by number and adds one field to it, so the number of children
    // tells how many writes reached that record.
    const auto write = [&manager](int number, const QString &field) {
        manager.setCurrentInputNumber(number);
        manager.setTestValue(field, QStringLiteral("v"), 2, 0, QString());
    };
    // Lists name and number of children in document order: UserInput_000003:2 is record 3 with two
    // fields.
    const auto records = [&manager]() {
        QStringList names;
        for (QDomElement e = manager.getRecordRoot().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            names << e.tagName() + QLatin1Char(':') + QString::number(e.childNodes().count());
        return names;
    };
    write(3, QStringLiteral("A"));
    write(1, QStringLiteral("B"));
    write(3, QStringLiteral("C"));
    // Record 3 stands first because it was written first, and the later write found it again
    // behind record 1 without making a duplicate.
    QCOMPARE(records(), (QStringList{"UserInput_000003:2", "UserInput_000001:1"}));

    QDomElement root = manager.getRecordRoot();
    root.removeChild(root.firstChildElement(QStringLiteral("UserInput_000003")));
    // The old element is no longer in the document. A manager that still wrote to it would lose D;
    // instead a new record 3 appears at the end, holding D alone.
    write(3, QStringLiteral("D"));
    QCOMPARE(records(), (QStringList{"UserInput_000001:1", "UserInput_000003:1"}));

    // Created through the manager's own document, so that the element belongs where it is
    // appended. The write to 7 must use it and not add a second one.
    QDomElement byHand = manager.getScript().createElement(QStringLiteral("UserInput_000007"));
    root.appendChild(byHand);
    write(7, QStringLiteral("E"));
    QCOMPARE(records(), (QStringList{"UserInput_000001:1", "UserInput_000003:1", "UserInput_000007:1"}));
    manager.setCurrentInputNumber(1);
    QString value;
    int check = 0;
    int wait = 0;
    // Reading follows the current number as well: record 1 holds B, while A was only ever written
    // to record 3.
    QVERIFY(manager.getTestValue(QStringLiteral("B"), value, check, wait));
    QVERIFY(!manager.getTestValue(QStringLiteral("A"), value, check, wait));
}

void TestTestRecording::displayObjectsAttached()
{
    auto manager = make();
    QWidget display;
    // Three of the elements sit one level down and one lies directly on the display, so attaching
    // has to search the whole widget tree and not just the direct children.
    auto *inner = new QWidget(&display); // a nested container
    auto *edit = new ZAVLineEdit(ZAVDataFormater::NoFieldType, inner);
    auto *combo = new ZAVComboBox(inner);
    auto *check = new ZAVCheckBox(&display);
    auto *tree = new ZAVTreeView(inner);
    manager->connectDisplayObjects(&display);
    QCOMPARE(manager->getCurrentDisplay(), &display);
    QCOMPARE(edit->getTestManager(), manager.get());
    // The cast gives both sides of the comparison the same pointer type, as the combo box hands
    // out the interface.
    QCOMPARE(combo->getTestManager(), static_cast<TestManagerInterface *>(manager.get()));
    QCOMPARE(check->getTestManager(), manager.get());
    QCOMPARE(tree->getTestManager(), manager.get());

    // A display without such elements still becomes the current one.
    QWidget empty;
    manager->connectDisplayObjects(&empty);
    QCOMPARE(manager->getCurrentDisplay(), &empty);
}

// Each row names the widget that gets the focus and the check expected in the record. A check box
// that is not ticked is recorded as 0, and a push button takes no checks, so its record stays
// empty.
void TestTestRecording::shortcutReachesTheFocusWidget_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("recorded");
    QTest::newRow("line edit") << QStringLiteral("EDIT") << QStringLiteral("<EDIT check=\"2\">L1</EDIT>");
    QTest::newRow("combo box") << QStringLiteral("COMBO") << QStringLiteral("<COMBO check=\"2\">C1</COMBO>");
    QTest::newRow("check box") << QStringLiteral("CHECK") << QStringLiteral("<CHECK check=\"2\">0</CHECK>");
    QTest::newRow("another widget: nothing") << QStringLiteral("BUTTON") << QString();
}

void TestTestRecording::shortcutReachesTheFocusWidget()
{
    QFETCH(QString, focus);
    QFETCH(QString, recorded);
    auto manager = make();
    manager->setState(TestManager::RecordingState);
    QWidget display;
    auto *layout = new QVBoxLayout(&display);
    auto *edit = new ZAVLineEdit(ZAVDataFormater::NoFieldType, &display);
    edit->setObjectName(QStringLiteral("EDIT"));
    edit->setText(QStringLiteral("L1"));
    auto *combo = new ZAVComboBox(&display);
    combo->setObjectName(QStringLiteral("COMBO"));
    combo->addItem(QStringLiteral("C1"));
    auto *check = new ZAVCheckBox(&display);
    check->setObjectName(QStringLiteral("CHECK"));
    auto *button = new QPushButton(&display);
    button->setObjectName(QStringLiteral("BUTTON"));
    // The list type is spelled out because pointers to four different widget classes do not give a
    // common type by themselves.
    for (QWidget *widget : std::initializer_list<QWidget *>{edit, combo, check, button}) {
        widget->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(widget);
    }
    // The elements learn here which manager to write to, so this has to come before the shortcut.
    manager->connectDisplayObjects(&display);
    display.show();
    // A widget becomes the application's focus widget only in the active window, so the display is
    // shown, activated and waited for, up to the given bound, before the focus is set.
    QApplication::setActiveWindow(&display);
    QVERIFY(QTest::qWaitForWindowActive(&display, ZavTest::hangBoundMs()));
    QWidget *target = display.findChild<QWidget *>(focus);
    target->setFocus();
    // The shortcut goes to whatever has the focus, so the test first makes sure that it is the
    // intended widget.
    ZAV_TRY_COMPARE(QApplication::focusWidget(), target);

    // The shortcut's object name is the command.
    QAction shortcut;
    shortcut.setObjectName(QStringLiteral("TestValueTheSame"));
    // The signal carries no target; the slot has to find the focus widget itself and pass the
    // command on to it.
    connect(&shortcut, &QAction::triggered, manager.get(), &TestManager::slotForwardTestManagerShortCut);
    shortcut.trigger();
    QCOMPARE(canonical(manager->currentUserInput()), recorded);
}

// The focus test needs real widgets and an event loop, so this has to be the main function that
// sets up a QApplication.
QTEST_MAIN(TestTestRecording)
#include "tst_testrecording.moc"
