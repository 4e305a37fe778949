// The test manager's script side: construction from session parameters and settings, the
// script document and its record names, loading with external procedures, renumbering, the
// start sequence, the event filter of a step-by-step replay, shutdown, and the test session
// file that carries the clipboard from one script of a sequence to the next.

#include "atoncetimer.h"
#include "testmanager.h"

#include "comipcpath.h"
#include "domdocumentextremes.h"
#include "zavconfig.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace {

using Parameters = QHash<QString, QVariant>;

// Root is left open here. A caller appends its records and closes the document with "</Root>";
// header() on its own is therefore a file that does not parse, and several tests use it as exactly
// that.
QString header(const QString &extra = QString())
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>")
        + extra;
}

// A record of a script: number, display and inner XML.
QString record(int number, const QString &inner = QString(), const QString &display = QStringLiteral("D|F"))
{
    // The three-argument arg() fills all places in one pass, so a percent sign in inner or display
    // is not taken for a place marker. Both go in unescaped and have to be well-formed XML
    // already. record(2, "<B/>") gives <UserInput_000002 display="D|F"><B/></UserInput_000002>.
    return QStringLiteral("<%1 display=\"%2\">%3</%1>").arg(TestManager::userInputName(number), display, inner);
}

// Returns whether the file could be opened; an existing file is replaced. The text is on disk once
// the function returns, because the local QFile closes in its destructor, so a manager built next
// reads the full script.
bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return true;
}

// A file that cannot be opened gives a null string, which compares equal to an empty one. A test
// that expects text therefore fails on a missing file without a separate check.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// An element as one line with its attributes sorted, so that two documents compare as XML.
QString canonical(const QDomNode &node)
{
    if (node.isComment())
        return QStringLiteral("<!--") + node.nodeValue() + QStringLiteral("-->");
    // Text goes in decoded, so "&amp;" and an equal character reference compare alike.
    if (node.isText())
        return node.nodeValue();
    // What is neither a comment nor text is treated as an element, which is enough for the
    // documents compared here.
    const QDomElement element = node.toElement();
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << map.item(i).nodeName() + QStringLiteral("=\"") + map.item(i).nodeValue() + QLatin1Char('"');
    // A QDomNamedNodeMap gives its attributes in no defined order. Without the sort,
    // display="M1|F" ui="000001" could come out in either order and equal elements would compare
    // as different.
    attributes.sort();
    QString text = QLatin1Char('<') + element.tagName();
    if (!attributes.isEmpty())
        text += QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
    text += QLatin1Char('>');
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        text += canonical(child);
    return text + QStringLiteral("</") + element.tagName() + QLatin1Char('>');
}

// Goes through the document parser, which drops text made of white space alone, so an indented
// file and a one-line expectation give the same string. A text that does not parse comes back with
// a marker in front, so the failed comparison shows the XML itself.
QString normalized(const QString &xml)
{
    QDomDocument document;
    if (!document.setContent(xml, true))
        return QStringLiteral("does not parse: ") + xml;
    return canonical(document.documentElement());
}

// For a document that is already in memory, such as the manager's merged script, so that it can be
// compared with an expectation given as text.
QString normalized(const QDomElement &root)
{
    return canonical(root);
}

// A script the manager has loaded, or has refused with a parse error: the result code, the first
// record in the script root and the parse error in the report tell which. *report is the report's
// text. Fails the running test (and returns) where they do not tell the one expected.
void checkLoadedOrRefused(TestManager *manager, bool loaded, QString *report)
{
    // QCOMPARE and QVERIFY return from this helper alone, not from the test that called it.
    // Callers therefore ask QTest::currentTestFailed() afterwards; without that they would go on
    // with an empty report text.
    QCOMPARE(manager->getResultCode(), loaded ? 0 : -2001);
    QCOMPARE(manager->getScriptRoot().firstChildElement(QStringLiteral("UserInput_000001")).isNull(), !loaded);
    QString ipc;
    // Finishing closes the report and gives it its final name, so this helper can be called once
    // per manager. The text handed back is "WRITE=STDOUT=" followed by the file's path; the 13
    // characters cut off below are that prefix.
    QVERIFY(manager->finishReport(&ipc));
    *report = readFile(ipc.mid(13));
    QCOMPARE(report->contains(QStringLiteral("<div class=\"error\"><span>Parse error at line ")), !loaded);
}

} // namespace

// Most slots come in pairs: the _data slot fills a table and the test of the same name runs once
// per row. init() runs ahead of each row, so no row sees the scripts, settings or session file
// another row left in the temporary directory. Tests that need session parameters and settings
// build their manager with make(); the others use a default-constructed one and set its state by
// hand.
class TestTestScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void construction_data();
    void construction();
    void directoriesAndSessionFile_data();
    void directoriesAndSessionFile();
    void clipboardTakenOverOrEmptiedAtConstruction_data();
    void clipboardTakenOverOrEmptiedAtConstruction();
    void startRecordAppliesItsFixedParameters();

    void recordNames_data();
    void recordNames();
    void scriptWrittenWithFrameAndReadBack();
    void readTestScriptValue_data();
    void readTestScriptValue();
    void getUserInputValue();
    void refusedNamesAreNotWritten_data();
    void refusedNamesAreNotWritten();
    void commentsNeverBreakTheDocument();

    void mergeInsertsProceduresInFrontOfTheirRecord();
    void mergeMovesTheContinuation_data();
    void mergeMovesTheContinuation();
    void mergeErrors_data();
    void mergeErrors();
    void deeplyNestedScripts_data();
    void deeplyNestedScripts();
    void scriptsTheDomParserReads_data();
    void scriptsTheDomParserReads();
    void scriptsBeyondTheOtherBounds_data();
    void scriptsBeyondTheOtherBounds();
    void mapSequenceToUserInput_data();
    void mapSequenceToUserInput();
    void renumberKeepsDisplaysAndMovesTheContinuation();
    void renumberFailingWriteKeepsTheOriginal();

    void sessionFileSaveAndLoad();
    void sessionFileInAPrivateCacheFolder();
    void sessionFilePlantedLinksAreRefused();

    void eventFilterPerMode_data();
    void eventFilterPerMode();
    void shutdownWhileRecordingSavesTheScript();
    void shutdownFinishesAnOpenReport();

private:
    // Takes the parameters by non-const reference because the manager's constructor writes into
    // them: construction() reads the start type of the script back from the caller's own hash. A
    // temporary cannot be passed.
    std::unique_ptr<TestManager> make(Parameters &parameters);
    QString path(const QString &name) const { return mDir->filePath(name); }

    // Declared ahead of mConfig so that it is destroyed after it; the configuration's file lies in
    // this directory.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ZAVConfig> mConfig;
};

void TestTestScript::initTestCase()
{
    // Sends QStandardPaths to its test locations. Some tests below change permissions of the cache
    // folder, delete it or put a link in its place, and without this line they would do so in the
    // user's real cache.
    QStandardPaths::setTestModeEnabled(true);
}

void TestTestScript::init()
{
    // The old configuration goes first, while the directory that holds its file still exists. The
    // assignment to mDir below deletes the previous directory with all its content.
    mConfig.reset();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mConfig = std::make_unique<ZAVConfig>(path(QStringLiteral("instance.xml")));
    // With this setting the session file is <directory>/TestManagerSession.xml and the reports lie
    // in the same directory. Tests of the default locations have to remove the setting again.
    mConfig->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir->path());
}

// The manager receives a plain pointer to mConfig and does not own it. The tests keep their
// manager in a local variable, so it is gone before the next init() replaces the configuration.
std::unique_ptr<TestManager> TestTestScript::make(Parameters &parameters)
{
    return std::make_unique<TestManager>(parameters, mConfig.get());
}

// The columns after startTypeSetting are expectations: the manager's state, the start type, the
// first record and the result code. The script names are bare here because this slot runs before
// init() has made the row's directory; construction() puts the directory in front.
void TestTestScript::construction_data()
{
    QTest::addColumn<Parameters>("parameters");
    QTest::addColumn<QString>("startTypeSetting");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("startType");
    QTest::addColumn<int>("startRecord");
    QTest::addColumn<int>("result");

    const QString a = QStringLiteral("a.xml");
    // Without a script the manager goes to state 4 although the session asks for mode 1, and it
    // leaves the session's start type KRT alone.
    QTest::newRow("no script: idle") << Parameters{{"Testmodus", "1"}, {"StartType", "KRT"}} << QString() << 4
                                     << "KRT" << 1 << 0;
    QTest::newRow("two scripts in mode 2: the first is loaded")
        << Parameters{{"TestXML", "a.xml;b.xml"}, {"Testmodus", "2"}, {"StartType", "KRT"}} << QString() << 2
        << "MFS" << 1 << 0;
    // Mode 7 leaves the choice to the setting TestManager/StartType. The setting "2" gives state
    // 2; without a setting, in the next row, the state is 1.
    QTest::newRow("mode 7 and the setting 2") << Parameters{{"TestXML", a}, {"Testmodus", "7"}} << "2" << 2 << "MFS"
                                              << 1 << 0;
    QTest::newRow("mode 7 without setting") << Parameters{{"TestXML", a}, {"Testmodus", "7"}} << QString() << 1
                                            << "MFS" << 1 << 0;
    // A mode that is absent ends as 0 with a setting that is no number. The row after it shows
    // that an explicit mode 0 is not overridden by the setting "2".
    QTest::newRow("no mode and the setting x") << Parameters{{"TestXML", a}} << "x" << 0 << "MFS" << 1 << 0;
    QTest::newRow("mode 0") << Parameters{{"TestXML", a}, {"Testmodus", "0"}} << "2" << 0 << "MFS" << 1 << 0;
    // b.xml names the start type XYZ. It is not taken over, so KRT from the session stays in the
    // parameters and in the manager.
    QTest::newRow("unknown script start type keeps the session's")
        << Parameters{{"TestXML", "b.xml"}, {"Testmodus", "1"}, {"StartType", "KRT"}} << QString() << 1 << "KRT"
        << 1 << 0;
    QTest::newRow("a sequence number starts at its record")
        << Parameters{{"TestXML", a}, {"Testmodus", "1"}, {"TestSequenz", "3"}} << QString() << 1 << "MFS" << 3
        << 0;
    // The whole text has to be a number. "3x" is not read as 3, although a.xml has a third record
    // to start at.
    QTest::newRow("a sequence text that is no number starts at 1")
        << Parameters{{"TestXML", a}, {"Testmodus", "1"}, {"TestSequenz", "3x"}} << QString() << 1 << "MFS" << 1
        << 0;
    // The session asks for record 3 here, yet the start stays at 1 and the start type at KRT, as
    // there is no script either could come from. The mode still becomes the state.
    QTest::newRow("a missing script: -2001, nothing applied")
        << Parameters{{"TestXML", "missing.xml"}, {"Testmodus", "2"}, {"StartType", "KRT"}, {"TestSequenz", "3"}}
        << QString() << 2 << "KRT" << 1 << -2001;
}

void TestTestScript::construction()
{
    QFETCH(Parameters, parameters);
    QFETCH(QString, startTypeSetting);
    QFETCH(int, mode);
    QFETCH(QString, startType);
    QFETCH(int, startRecord);
    QFETCH(int, result);

    // Three records, so that the row with sequence number 3 has a record to start at. The start
    // type MFS differs from the sessions' KRT, which shows whose value won.
    QVERIFY(writeFile(path("a.xml"), header("<SessionID>S1</SessionID><Description>A</Description>"
                                           "<StartType>MFS</StartType>")
                                        + record(1) + record(2) + record(3) + "</Root>"));
    QVERIFY(writeFile(path("b.xml"), header("<Description>B</Description><StartType>XYZ</StartType>")
                                        + record(1) + "</Root>"));
    // Has to be set before make(), since the constructor is what reads it.
    if (!startTypeSetting.isEmpty())
        mConfig->setValue(QStringLiteral("TestManager/StartType"), startTypeSetting);
    // Each name of the semicolon list gets the directory in front by itself. Prefixing the joined
    // text would turn "a.xml;b.xml" into a list whose second name has no directory.
    if (parameters.contains(QStringLiteral("TestXML"))) {
        QStringList files = parameters.value(QStringLiteral("TestXML")).toString().split(QLatin1Char(';'));
        for (QString &file : files)
            file = path(file);
        parameters.insert(QStringLiteral("TestXML"), files.join(QLatin1Char(';')));
    }
    // Copied before construction, because the constructor may write into the parameters; the
    // comparison with getTestXml() then uses what the test passed in.
    const QString testXml = parameters.value(QStringLiteral("TestXML")).toString();

    auto manager = make(parameters);
    QCOMPARE(manager->getState(), mode);
    QCOMPARE(manager->getTestXml(), testXml);
    // The start type is checked in two places: in the session's parameters, into which the manager
    // writes it, and in the manager itself.
    QCOMPARE(parameters.value(QStringLiteral("StartType")).toString(), startType);
    QCOMPARE(manager->getStartType(), startType);
    QCOMPARE(manager->getCurrentInputNumber(), startRecord);
    QCOMPARE(manager->getStartInputNumber(), startRecord);
    QCOMPARE(manager->getResultCode(), result);
    QCOMPARE(manager->getFunctionKeys().size(), 24);
    QCOMPARE(manager->getFunctionKeys().first(), QStringLiteral("IN01"));
    QCOMPARE(manager->getFunctionKeys().last(), QStringLiteral("IN24"));
    if (testXml.isEmpty()) {
        QVERIFY(!manager->isReportOpen());
        QVERIFY(!manager->isStartedWithSession());
    } else {
        QVERIFY(manager->isReportOpen());
        QVERIFY(manager->isStartedWithSession());
        // For a list of two scripts the text contains "a.xml" too, so description A is expected,
        // which means the first of the list was loaded. B is expected where b.xml stands alone.
        if (result == 0)
            QCOMPARE(manager->getScriptRoot().firstChildElement(QStringLiteral("Description")).text(),
                     testXml.contains(QLatin1String("a.xml")) ? QStringLiteral("A") : QStringLiteral("B"));
    }
}

void TestTestScript::directoriesAndSessionFile_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("scripts");
    QTest::addColumn<QString>("reports");
    QTest::addColumn<QString>("sessionFile");

    QTest::newRow("configured base") << "D:/tests" << "D:/tests/TESTSCRIPTS/" << "D:/tests/TESTREPORTS/"
                                     << "D:/tests/TestManagerSession.xml";
    // The two directories are made by joining text, so a separator at the end of the setting is
    // doubled: "/t/" and "/TESTSCRIPTS/" give "/t//TESTSCRIPTS/". The session file's path does not
    // double it.
    QTest::newRow("configured base with a separator") << "/t/" << "/t//TESTSCRIPTS/" << "/t//TESTREPORTS/"
                                                      << "/t/TestManagerSession.xml";
    // An empty sessionFile column means that the path is expected below the cache location instead
    // of the profile. The scripts and reports still go to the profile path of the session.
    QTest::newRow("the profile by default") << QString() << "/prof/ZAVTSTOUT//TESTSCRIPTS/"
                                            << "/prof/ZAVTSTOUT//TESTREPORTS/" << QString();
}

void TestTestScript::directoriesAndSessionFile()
{
    QFETCH(QString, setting);
    QFETCH(QString, scripts);
    QFETCH(QString, reports);
    QFETCH(QString, sessionFile);
    // init() has configured the temporary directory as base. The row for the default needs the
    // setting to be gone, not merely different.
    mConfig->remove(QStringLiteral("TestManager/TestScriptPath"));
    if (!setting.isEmpty())
        mConfig->setValue(QStringLiteral("TestManager/TestScriptPath"), setting);
    Parameters parameters{{"Testmodus", "1"}, {"ProfilePath", "/prof"}};
    auto manager = make(parameters);
    QCOMPARE(manager->getScriptDirectory(), scripts);
    QCOMPARE(manager->getReportDirectory(), reports);
    if (!sessionFile.isEmpty())
        QCOMPARE(manager->sessionFilePath(), sessionFile);
    else
        QVERIFY(manager->sessionFilePath().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
}

void TestTestScript::clipboardTakenOverOrEmptiedAtConstruction_data()
{
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<bool>("takenOver");
    QTest::newRow("transfer 1 takes the clipboard over") << "<TransferClipboard>1</TransferClipboard>" << true;
    QTest::newRow("transfer 0 empties the session file") << "<TransferClipboard>0</TransferClipboard>" << false;
    QTest::newRow("no transfer element empties the session file") << QString() << false;
}

void TestTestScript::clipboardTakenOverOrEmptiedAtConstruction()
{
    QFETCH(QString, transfer);
    QFETCH(bool, takenOver);
    {
        // An earlier session of the same configuration leaves two entries in the session file. The
        // inner scope ends that manager before the one under test is built, so the file is the one
        // thing the two have in common.
        Parameters previous{{"Testmodus", "1"}};
        auto earlier = make(previous);
        earlier->getClipboard().insert(QStringLiteral("LOC"), QStringLiteral("A-1"));
        earlier->getClipboard().insert(QStringLiteral("ART"), QStringLiteral("4711"));
        // The argument true empties the clipboard in memory once it is saved, which the next line
        // checks; the entries are then in the file alone.
        QVERIFY(earlier->saveClipboardToSession(true));
        QVERIFY(earlier->getClipboard().isEmpty());
    }
    QVERIFY(writeFile(path("s.xml"), header(transfer) + record(1) + "</Root>"));
    Parameters parameters{{"TestXML", path("s.xml")}, {"Testmodus", "1"}};
    auto manager = make(parameters);
    // The constructor decides by the script's TransferClipboard element. Only the text 1 brings
    // the two saved entries into the new manager; with 0 or without the element the clipboard
    // starts empty.
    QCOMPARE(manager->getClipboard().size(), takenOver ? 2 : 0);
    if (takenOver)
        QCOMPARE(manager->getClipboard().value(QStringLiteral("LOC")), QStringLiteral("A-1"));
    // What the session file holds now reaches the next manager.
    Parameters next{{"Testmodus", "1"}};
    auto reader = make(next);
    reader->loadClipboardFromSession(true);
    // Checks the file and not the memory. After a transfer both entries are still in it; otherwise
    // the constructor has emptied it, so a later script cannot pick up LOC and ART from before.
    QCOMPARE(reader->getClipboard().size(), takenOver ? 2 : 0);
}

void TestTestScript::startRecordAppliesItsFixedParameters()
{
    // Fixed parameters stay only on the first record of an imported procedure; a sequence
    // number naming that procedure starts there and applies them.
    QVERIFY(writeFile(path("ext.xml"), header() + record(1) + "</Root>"));
    // Record 1 carries a fixed parameter Z to prove that a start at record 2 does not apply it.
    // The sequence number 2 names the host of the procedure; after the import the procedure's one
    // record is number 2 and the host is number 3.
    QVERIFY(writeFile(path("s.xml"),
                      header() + record(1, "<FixClipboardParameters><Z>0</Z></FixClipboardParameters>")
                          + record(2, "<ExternalProcedure>" + path("ext.xml") + "</ExternalProcedure>"
                                      "<FixClipboardParameters><A>7</A><B/></FixClipboardParameters>")
                          + "</Root>"));
    Parameters parameters{{"TestXML", path("s.xml")}, {"Testmodus", "1"}, {"TestSequenz", "2"}};
    auto manager = make(parameters);
    QCOMPARE(manager->getCurrentInputNumber(), 2);
    // The empty element B becomes an entry with an empty value, it is not skipped. Z is absent
    // because its record was not the one started at.
    const QMap<QString, QString> expected{{"A", "7"}, {"B", ""}};
    QCOMPARE(manager->getClipboard(), expected);

    // Applied over existing entries, a record without fixed parameters changes nothing.
    manager->getClipboard().insert(QStringLiteral("A"), QStringLiteral("old"));
    // applyFixClipboardParameters() takes a record element and does not need it to belong to the
    // loaded script, so a small document of its own is enough here.
    QDomDocument document;
    QVERIFY(document.setContent(record(3)));
    manager->applyFixClipboardParameters(document.documentElement());
    QCOMPARE(manager->getClipboard().value(QStringLiteral("A")), QStringLiteral("old"));
    QVERIFY(document.setContent(record(3, "<FixClipboardParameters><A>8</A></FixClipboardParameters>")));
    manager->applyFixClipboardParameters(document.documentElement());
    QCOMPARE(manager->getClipboard().value(QStringLiteral("A")), QStringLiteral("8"));
}

void TestTestScript::recordNames_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 1 << "UserInput_000001";
    QTest::newRow("last of six digits") << 999999 << "UserInput_999999";
    // The six digits are a minimum width filled with zeros. 1000000 keeps all seven digits instead
    // of being cut, which would make it collide with another record.
    QTest::newRow("one million has seven") << 1000000 << "UserInput_1000000";
    QTest::newRow("seven digits") << 1234567 << "UserInput_1234567";
}

void TestTestScript::recordNames()
{
    QFETCH(int, number);
    QFETCH(QString, name);
    QCOMPARE(TestManager::userInputName(number), name);
    // The first 10 characters are "UserInput_", so what is left of the name is the number as text.
    QCOMPARE(TestManager::formatUserInputNumber(number), name.mid(10));

    // A recorded record of that number is found by it again.
    TestManager manager;
    manager.setState(TestManager::RecordingState);
    manager.setCurrentInputNumber(number);
    // The signs at both ends are taken off the name, so "#ART#" and "ART" are the same element.
    // The second call replaces the value of the first, which is why the record ends with a single
    // ART holding A2.
    manager.setTestValue(QStringLiteral("#ART#"), QStringLiteral(" A1 "), 2, 0, QString());
    manager.setTestValue(QStringLiteral("ART"), QStringLiteral("A2"), 2, 0, QString());
    QCOMPARE(manager.currentUserInput().tagName(), name);
    QString value;
    int check = 0;
    int wait = 0;
    QVERIFY(manager.getTestValue(QStringLiteral("ART"), value, check, wait));
    QCOMPARE(value, QStringLiteral("A2"));
    QCOMPARE(manager.currentUserInput().elementsByTagName(QStringLiteral("ART")).size(), 1);
}

void TestTestScript::scriptWrittenWithFrameAndReadBack()
{
    TestManager manager;
    manager.setState(TestManager::RecordingState);
    QDomElement root = manager.getRecordRoot();
    // These elements are the frame of a script ahead of its records. They are created from the
    // manager's own document, because a node has to belong to the document it is appended to. Four
    // of them stay empty to show that empty elements are written as well.
    for (const char *name : {"SessionID", "Description", "StartType", "TestCaseContinue", "TransferClipboard"})
        root.appendChild(manager.getScript().createElement(QLatin1String(name)));
    root.firstChildElement(QStringLiteral("SessionID")).appendChild(manager.getScript().createTextNode("S1"));
    // The value holds a letter beyond ASCII and the characters that XML has to escape, so it tests
    // the encoding and the escaping in one go. The wait of 5000 and the part "1,2" have to come
    // back as attributes.
    manager.setTestValue(QStringLiteral("ART"), QStringLiteral("Ä1 & <b>"), 2, 5000, QStringLiteral("1,2"));
    // With check 1 the value is not recorded: the element is written with its check attribute and
    // no text. A wait of 0 and an empty part leave their attributes out altogether.
    manager.setTestValue(QStringLiteral("LOC"), QStringLiteral("ignored"), 1, 0, QString());
    manager.setScriptFileName(path("rec.xml"));
    // This call writes the file under the name set above and puts the manager back into the idle
    // state, so the name has to be set before it.
    QVERIFY(manager.testStopRecording());
    QCOMPARE(manager.getState(), TestManager::IdleState);

    const QString text = readFile(path("rec.xml"));
    // Compares the exact start of the file, indentation of two blanks included. A reader of the
    // raw text depends on this, not just one that parses it.
    QVERIFY2(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                            "<!DOCTYPE Test-Manager-Document>\n<Root>\n  <SessionID>S1</SessionID>\n"
                                            "  <Description/>\n")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("  <UserInput_000001>\n    <ART ")));
    // The writer escapes & and < but leaves > as it stands, which is valid in XML text.
    QVERIFY(text.contains(QStringLiteral("Ä1 &amp; &lt;b></ART>")));

    QString value;
    QVERIFY(TestManager::readTestScriptValue(path("rec.xml"), QStringLiteral("UserInput_000001/ART"), &value));
    QCOMPARE(value, QStringLiteral("Ä1 & <b>"));
    // The value reader above gives text alone. The attributes need the document itself, so the
    // file is parsed a second time.
    QDomDocument back;
    QFile file(path("rec.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(back.setContent(&file, true));
    const QDomElement art = back.documentElement().firstChildElement(QStringLiteral("UserInput_000001"))
                                .firstChildElement(QStringLiteral("ART"));
    QCOMPARE(art.attribute(QStringLiteral("check")), QStringLiteral("2"));
    QCOMPARE(art.attribute(QStringLiteral("wait")), QStringLiteral("5000"));
    QCOMPARE(art.attribute(QStringLiteral("substr")), QStringLiteral("1,2"));
    const QDomElement loc = art.parentNode().firstChildElement(QStringLiteral("LOC"));
    QCOMPARE(loc.attribute(QStringLiteral("check")), QStringLiteral("1"));
    QVERIFY(!loc.hasAttribute(QStringLiteral("wait")));
    QVERIFY(!loc.hasAttribute(QStringLiteral("substr")));
    QCOMPARE(loc.text(), QString());
}

void TestTestScript::readTestScriptValue_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");
    // The path is a list of element names below the root, separated by slashes. Where found is
    // false the output has to keep what the caller had in it, hence "untouched" in those rows.
    QTest::newRow("session id") << "s.xml" << "SessionID" << QString() << true << "S7";
    QTest::newRow("display of a record") << "s.xml" << "UserInput_000002" << "display" << true << "LGDSP1|FMT";
    QTest::newRow("any other choice gives the display too") << "s.xml" << "UserInput_000002" << "x" << true
                                                            << "LGDSP1|FMT";
    // An element without text counts as not found, so a caller cannot tell an empty element from a
    // missing one by the result.
    QTest::newRow("an empty element") << "s.xml" << "Description" << QString() << false << "untouched";
    QTest::newRow("a missing element") << "s.xml" << "UserInput_000009" << "display" << false << "untouched";
    QTest::newRow("a missing file") << "none.xml" << "SessionID" << QString() << false << "untouched";
    QTest::newRow("a file that does not parse") << "broken.xml" << "SessionID" << QString() << false << "untouched";
}

void TestTestScript::readTestScriptValue()
{
    QFETCH(QString, file);
    QFETCH(QString, path);
    QFETCH(QString, choice);
    QFETCH(bool, found);
    QFETCH(QString, value);
    // The this-> is needed because the fetched column is a local variable named path, which hides
    // the method.
    QVERIFY(writeFile(this->path("s.xml"), header("<SessionID>S7</SessionID><Description/>") + record(1)
                                               + record(2, QString(), QStringLiteral("LGDSP1|FMT")) + "</Root>"));
    // The file has the session id but no closing root. A reader that took values before it had
    // parsed to the end would find S7 here; the row expects it to find nothing.
    QVERIFY(writeFile(this->path("broken.xml"), header("<SessionID>S7</SessionID>")));
    QString out = QStringLiteral("untouched");
    QCOMPARE(TestManager::readTestScriptValue(this->path(file), path, &out, choice), found);
    QCOMPARE(out, value);
}

void TestTestScript::getUserInputValue()
{
    QVERIFY(writeFile(path("s.xml"), header() + record(1, "<DisplayWait>2500</DisplayWait>") + record(2) + "</Root>"));
    Parameters parameters{{"TestXML", path("s.xml")}, {"Testmodus", "1"}};
    auto manager = make(parameters);
    QString value = QStringLiteral("untouched");
    // The name is looked up in the manager's current record, which is record 1 after loading.
    QVERIFY(manager->getUserInputValue(QStringLiteral("DisplayWait"), &value));
    QCOMPARE(value, QStringLiteral("2500"));
    // Moving the number is enough to change the record that is read. Record 2 exists but has no
    // DisplayWait, so the lookup fails although record 1 still has one.
    manager->setCurrentInputNumber(2);
    value = QStringLiteral("untouched");
    QVERIFY(!manager->getUserInputValue(QStringLiteral("DisplayWait"), &value));
    // There is no record 3. An empty name gives false for it as well, and the output keeps the
    // text set before the second lookup.
    manager->setCurrentInputNumber(3);
    QVERIFY(!manager->getUserInputValue(QString(), &value));
    QCOMPARE(value, QStringLiteral("untouched"));
}

void TestTestScript::refusedNamesAreNotWritten_data()
{
    // An empty written column means that the name is refused. asClipboardId is separate because a
    // clipboard id is not stripped: "#ART#" is written as ART in a record, but as an id it keeps
    // its signs and is refused.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("asClipboardId");
    QTest::newRow("signs at both ends go") << "#ART#" << "ART" << false;
    QTest::newRow("a row cell name") << "row_2_col_ARTLOC" << "row_2_col_ARTLOC" << true;
    QTest::newRow("only signs") << "###" << QString() << false;
    QTest::newRow("a blank inside") << "A B" << QString() << false;
    QTest::newRow("a digit first") << "1ART" << QString() << false;
    QTest::newRow("markup") << "A<B" << QString() << false;
    // The rule is the one for XML names, not one for ASCII, so Ä may stand inside a name.
    QTest::newRow("a letter beyond ASCII") << "Menge_Ä" << "Menge_Ä" << true;
}

void TestTestScript::refusedNamesAreNotWritten()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(bool, asClipboardId);
    TestManager manager;
    manager.setState(TestManager::RecordingState);
    manager.setTestValue(name, QStringLiteral("v"), 2, 0, QString());
    // The same name goes through each way of writing a record. The returned values have to agree
    // with what is in the document, which is read further down.
    QCOMPARE(manager.addTableCheck(name, QString(), QStringLiteral("v"), 0, false), !written.isEmpty());
    QCOMPARE(manager.addTableSelectionParameter(QStringLiteral("TestSelectAll"), name, QString(), QStringLiteral("v"),
                                                QString(), 0, false),
             !written.isEmpty());
    QCOMPARE(manager.addClipboardInput(name, QStringLiteral("A=1"), QStringLiteral("P"), QStringLiteral("v")),
             !written.isEmpty());
    // Clipboard ids become element names too, and keep every character.
    QCOMPARE(manager.addClipboardInputField(QStringLiteral("F"), name, QStringLiteral("v"), false), asClipboardId);
    // A refused id must not reach the clipboard either, since the clipboard's ids become element
    // names when it is written out.
    QCOMPARE(manager.getClipboard().contains(name), asClipboardId);

    // Lists each child of the record with the name of its own first child in brackets. For "#ART#"
    // this gives ART[],TableCheck[ART],TableSelection[ART],ClipboardInput[TableView].
    QStringList children;
    const QDomElement record = manager.currentUserInput();
    for (QDomElement child = record.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        children << child.tagName() + QLatin1Char('[') + child.firstChildElement().tagName() + QLatin1Char(']');
    if (written.isEmpty()) {
        // Only the containers the clipboard field made, or nothing at all.
        QVERIFY2(children.isEmpty(), qPrintable(children.join(',')));
    } else {
        // The order is that of the calls above, so moving one of them changes this text. The value
        // element has no child element, hence the empty brackets behind the first name.
        const QString expected = written + "[],TableCheck[" + written + "],TableSelection[" + written
            + "],ClipboardInput[TableView]";
        QCOMPARE(children.join(QLatin1Char(',')), expected);
    }
    // What was written is a document that parses again.
    QDomDocument back;
    // The final test of a name is that the written script can be read again; one bad element name
    // would make the whole file unreadable.
    QVERIFY(back.setContent(manager.getScript().toString(2), true));
}

void TestTestScript::commentsNeverBreakTheDocument()
{
    // XML allows neither two hyphens in a row inside a comment nor a hyphen at its end. A blank
    // goes behind a hyphen that is followed by another or that ends the text, so "--" becomes "-
    // -", "---" becomes "- - -" and the last "-" becomes "- ".
    QCOMPARE(TestManager::commentText(QStringLiteral("a--b---c-")), QStringLiteral("a- -b- - -c- "));
    QDomDocument document = TestManager::createScriptDocument();
    // Here the text goes through a real document and the parser. The indented output has to give
    // back the changed text "x- -y- " and not the original.
    document.documentElement().appendChild(document.createComment(TestManager::commentText(QStringLiteral("x--y-"))));
    QDomDocument back;
    QVERIFY(back.setContent(document.toString(2), true));
    QCOMPARE(back.documentElement().firstChild().toComment().data(), QStringLiteral("x- -y- "));
}

void TestTestScript::mergeInsertsProceduresInFrontOfTheirRecord()
{
    // The second record of the procedure names a further procedure. That file is not created: the
    // import goes one level deep, so the element has to stay in the result as it is and the
    // loading must not fail over it.
    QVERIFY(writeFile(path("ext.xml"),
                      header("<SessionID>E</SessionID>") + "<!-- ext -->"
                          + record(1, "<A check=\"2\">1</A>", "E1|F")
                          + record(2, "<ExternalProcedure>deeper.xml</ExternalProcedure><B/>", "E2|F") + "</Root>"));
    // Record 2 is the host: it names the procedure, has fixed parameters and content of its own.
    // Record 3 has fixed parameters without a procedure. One comment stands between records and
    // one inside a record, because they are treated differently.
    QVERIFY(writeFile(path("main.xml"),
                      header("<SessionID>S</SessionID><TestCaseContinue>3</TestCaseContinue>") + "<!-- dropped -->"
                          + record(1, "<X/><!-- kept -->", "M1|F")
                          + record(2,
                                   "<ExternalProcedure>" + path("ext.xml") + "</ExternalProcedure>"
                                   "<FixClipboardParameters><P>9</P></FixClipboardParameters><Y>2</Y>",
                                   "M2|F")
                          + record(3, "<FixClipboardParameters><Q>1</Q></FixClipboardParameters>", "M3|F")
                          + "<Restart/></Root>"));
    Parameters parameters{{"TestXML", path("main.xml")}, {"Testmodus", "1"}};
    auto manager = make(parameters);
    QCOMPARE(manager->getResultCode(), 0);
    // The two records of ext.xml come ahead of their host: main record 1 stays 1, the procedure
    // becomes 2 and 3, the host 4 and main record 3 becomes 5, as does the continuation. The
    // attribute ui keeps the number a record had in its own file and ext marks the imported ones.
    // The host's fixed parameters move to the first imported record, while those of main record 3
    // are dropped because it hosts no procedure.
    const QString expected = header("<SessionID>S</SessionID><TestCaseContinue>5</TestCaseContinue>")
        + "<UserInput_000001 display=\"M1|F\" ui=\"000001\"><X/><!-- kept --></UserInput_000001>"
          "<UserInput_000002 display=\"E1|F\" ui=\"000001\" ext=\"1\">"
          "<FixClipboardParameters><P>9</P></FixClipboardParameters><!--PRINT:ext.xml--><A check=\"2\">1</A>"
          "</UserInput_000002>"
          "<UserInput_000003 display=\"E2|F\" ui=\"000002\" ext=\"1\">"
          "<ExternalProcedure>deeper.xml</ExternalProcedure><B/></UserInput_000003>"
          "<UserInput_000004 display=\"M2|F\" ui=\"000002\"><Y>2</Y></UserInput_000004>"
          "<UserInput_000005 display=\"M3|F\" ui=\"000003\"/>"
          "<Restart/></Root>";
    QCOMPARE(normalized(manager->getScriptRoot()), normalized(expected));
}

void TestTestScript::mergeMovesTheContinuation_data()
{
    QTest::addColumn<int>("host");
    QTest::addColumn<int>("continuation");
    QTest::addColumn<bool>("afterRecords");
    QTest::addColumn<int>("moved");
    // The procedure has two records in all rows, so what comes from the host on moves by 2: a
    // continuation at record 3 becomes 5.
    QTest::newRow("behind the host moves on") << 2 << 3 << false << 5;
    // The host itself moves behind its procedure, from 2 to 4, and the continuation follows the
    // host. It does not point at the first imported record.
    QTest::newRow("at the host moves behind the procedure") << 2 << 2 << false << 4;
    QTest::newRow("in front of the host stays") << 2 << 1 << false << 1;
    QTest::newRow("procedure at the first record, continuation there") << 1 << 1 << false << 3;
    QTest::newRow("procedure at the first record, continuation behind") << 1 << 2 << false << 4;
    // The records are worked through in document order, and a continuation that comes behind them
    // keeps its number, here 3, even though the record it named is now 5.
    QTest::newRow("a continuation written after the records stays") << 2 << 3 << true << 3;
    QTest::newRow("zero is no continuation") << 2 << 0 << false << 0;
}

void TestTestScript::mergeMovesTheContinuation()
{
    QFETCH(int, host);
    QFETCH(int, continuation);
    QFETCH(bool, afterRecords);
    QFETCH(int, moved);
    QVERIFY(writeFile(path("ext.xml"), header() + record(1) + record(2) + "</Root>"));
    QString records;
    // Three main records, of which the one numbered host names the procedure.
    for (int n = 1; n <= 3; ++n)
        records += record(n, n == host ? "<ExternalProcedure>" + path("ext.xml") + "</ExternalProcedure>" : QString());
    const QString element = QStringLiteral("<TestCaseContinue>%1</TestCaseContinue>").arg(continuation);
    QVERIFY(writeFile(path("main.xml"),
                      header(afterRecords ? QString() : element) + records + (afterRecords ? element : QString())
                          + "</Root>"));
    Parameters parameters{{"TestXML", path("main.xml")}, {"Testmodus", "1"}};
    auto manager = make(parameters);
    QCOMPARE(manager->getScriptRoot().firstChildElement(QStringLiteral("TestCaseContinue")).text().toInt(), moved);
    // Three main records and two imported ones make five. A record 5 that exists once shows that
    // the import took place, also in the rows where the continuation does not move.
    QCOMPARE(manager->getScriptRoot().elementsByTagName(TestManager::userInputName(5)).size(), 1);
}

void TestTestScript::mergeErrors_data()
{
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("external");
    QTest::addColumn<QString>("entry");

    const QString ext = QStringLiteral("<ExternalProcedure>%1</ExternalProcedure>");
    // This name is relative and is not replaced by the test, so no such file is found when the
    // script loads.
    QTest::newRow("a missing procedure file") << record(1, ext.arg("none.xml")) << QString()
                                              << "Error: External Procedure can not open file.";
    QTest::newRow("a procedure that does not parse")
        << record(1, ext.arg("ext.xml")) << header() + "<UserInput_000001>"
        << "Error: External Procedure Parse error at line ";
    // Records have to be numbered without a gap. After 1 and 2 the number 3 is due, and the
    // message names the record found in its place, 4.
    QTest::newRow("a gap in the main records") << record(1) + record(2) + record(4) << QString()
                                               << "Error: UserInput Sequence Error UserInput_000004";
    // The same rule holds inside a procedure, which has to start at 1; its message has its own
    // wording so that the report tells which file is at fault.
    QTest::newRow("a procedure starting at record 2")
        << record(1, ext.arg("ext.xml")) << header() + record(2) + "</Root>"
        << "Error: External Procedure UserInput Sequence Error UserInput_000002";
}

void TestTestScript::mergeErrors()
{
    QFETCH(QString, main);
    QFETCH(QString, external);
    QFETCH(QString, entry);
    if (!external.isEmpty())
        QVERIFY(writeFile(path("ext.xml"), external));
    // The rows name the procedure by its bare file name, since the directory does not exist yet
    // when they are built. The angle brackets in the pattern limit the replacement to an element
    // whose whole text is ext.xml.
    main.replace(QLatin1String(">ext.xml<"), QStringLiteral(">%1<").arg(path("ext.xml")));
    QVERIFY(writeFile(path("main.xml"), header() + main + "</Root>"));
    Parameters parameters{{"TestXML", path("main.xml")}, {"Testmodus", "1"}};
    auto manager = make(parameters);
    // An error in a procedure refuses the whole script with the same code as a missing script.
    QCOMPARE(manager->getResultCode(), -2001);
    QString ipc;
    QVERIFY(manager->finishReport(&ipc));
    // The result is part of the report's file name, so whoever starts the test can tell the
    // failure without opening the file.
    QVERIFY2(ipc.endsWith(QLatin1String("_FAILED.html")), qPrintable(ipc));
    const QString report = readFile(ipc.mid(13));
    QVERIFY2(report.contains(QStringLiteral("<div class=\"error\"><span>") + entry), qPrintable(report));
    // This general entry is written in addition to the specific one, whatever the cause was.
    QVERIFY(report.contains(QStringLiteral("<div class=\"error\"><span>Error: importExternalProcedure()</span></div>\n")));
}

void TestTestScript::deeplyNestedScripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("loaded");
    // Opens the given number of elements inside one another and closes them again; nested(2) is
    // <a><a></a></a>.
    const auto nested = [](int levels) {
        return QString(QStringLiteral("<a>")).repeated(levels) + QString(QStringLiteral("</a>")).repeated(levels);
    };
    // Root, record and the nested elements: 256 levels in all are the most a script may have.
    QTest::newRow("at the bound") << header() + record(1, nested(254)) + "</Root>" << true;
    QTest::newRow("one level above the bound") << header() + record(1, nested(255)) + "</Root>" << false;
    // A script of 100000 nested elements broke the reader's stack.
    QTest::newRow("100000 levels") << "<Root>" + nested(100000) + "</Root>" << false;
}

// A script deeper than any recorded one is refused with a parse error in the report, before a
// document is built from it; one at the bound loads.
void TestTestScript::deeplyNestedScripts()
{
    QFETCH(QString, script);
    QFETCH(bool, loaded);
    QVERIFY(writeFile(path("deep.xml"), script));
    Parameters parameters{{"TestXML", path("deep.xml")}, {"Testmodus", "1"}};
    auto manager = make(parameters);
    QString report;
    checkLoadedOrRefused(manager.get(), loaded, &report);
    // Leaves the test if the helper has failed, because the report text would be empty and the
    // check below would fail for a second, misleading reason.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(report.contains(QStringLiteral("elements nested deeper than 256 levels")), !loaded);
    // The same bound holds where a script is only looked into.
    QString display;
    QCOMPARE(TestManager::readTestScriptValue(path("deep.xml"), QStringLiteral("UserInput_000001"), &display,
                                              QStringLiteral("display")),
             loaded);
}

void TestTestScript::scriptsTheDomParserReads_data()
{
    QTest::addColumn<QByteArray>("script"); // null: recorded by the test manager itself
    QTest::addColumn<QString>("value");     // the value of ART, or the display of the record
    QTest::addColumn<bool>("loaded");
    // Works with bytes and not with QString, because one of the rows needs a byte that is not
    // valid UTF-8.
    const auto file = [](const QByteArray &display, const QByteArray &inner = QByteArray()) {
        return "<Root><UserInput_000001 display=\"" + display + "\">" + inner + "</UserInput_000001></Root>";
    };
    // The document writes a scanned group separator as it is; the script still loads.
    QTest::newRow("a recorded value with a group separator") << QByteArray() << "]C1\x1d" "0104012345" << true;
    // An entity that is not declared is left out of the value without an error, so "D&nbsp;|F"
    // reads as "D|F".
    QTest::newRow("an undeclared &nbsp;") << file("D&nbsp;|F") << "D|F" << true;
    QTest::newRow("a character reference &#1;") << file("D&#1;|F") << "D\x01|F" << true;
    QTest::newRow("a vertical tab") << file("D\x0b|F") << "D\x0b|F" << true;
    // Without a declaration the file is read as UTF-8. The single byte e4 is not valid there and
    // becomes the replacement character U+FFFD.
    QTest::newRow("Latin-1 bytes without a declaration")
        << file("D\xe4|F") << QString(QStringLiteral("D%1|F")).arg(QChar(0xfffd)) << true;
    // The depth is counted all the same behind what the stream reader stops at.
    QTest::newRow("a group separator ahead of 100000 levels")
        << file("D\x1d|F", QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000)) << QString()
        << false;
}

// Only the depth refuses a script before the document parser; what that parser always read,
// though not strictly well-formed, loads as before, a script the test manager wrote itself too.
void TestTestScript::scriptsTheDomParserReads()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, value);
    QFETCH(bool, loaded);
    const QString name = path(QStringLiteral("odd.xml"));
    // isNull() and not isEmpty(): null is the mark for a script that the manager records itself,
    // while an empty array would still be file content.
    if (script.isNull()) {
        TestManager recorder;
        recorder.setState(TestManager::RecordingState);
        recorder.setTestValue(QStringLiteral("ART"), value, 2, 0, QString());
        recorder.setScriptFileName(name);
        QVERIFY(recorder.testStopRecording());
        // Shows that the character is in the file as it is. If the writer dropped or escaped it,
        // the row would no longer test what it is there for.
        QVERIFY(readFile(name).contains(QStringLiteral("\x1d")));
    } else {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(script), qint64(script.size()));
    }
    Parameters parameters{{"TestXML", name}, {"Testmodus", "1"}};
    auto manager = make(parameters);
    QCOMPARE(manager->getResultCode(), loaded ? 0 : -2001);
    QCOMPARE(manager->getScriptRoot().firstChildElement(QStringLiteral("UserInput_000001")).isNull(), !loaded);
    QString found;
    if (script.isNull()) {
        // Read once through the loaded script and once, below, straight from the file, because the
        // two ways parse the file separately.
        QVERIFY(manager->getUserInputValue(QStringLiteral("ART"), &found));
        QCOMPARE(found, value);
        // Emptied so that the comparison after the branches judges the second reading and not what
        // the first one left.
        found.clear();
        QVERIFY(TestManager::readTestScriptValue(name, QStringLiteral("UserInput_000001/ART"), &found));
    } else {
        QCOMPARE(TestManager::readTestScriptValue(name, QStringLiteral("UserInput_000001"), &found,
                                                  QStringLiteral("display")),
                 loaded);
    }
    // For the refused script nothing has been assigned to found, and the expected value of that
    // row is empty too.
    QCOMPARE(found, value);
    if (!loaded) {
        QString ipc;
        QVERIFY(manager->finishReport(&ipc));
        QVERIFY(readFile(ipc.mid(13)).contains(QStringLiteral("elements nested deeper than 256 levels")));
    }
}

void TestTestScript::scriptsBeyondTheOtherBounds_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("refusal"); // in the report's parse error; null: the script loads
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n";
    const QByteArray first = "<UserInput_000001 display=\"D|F\"/>";
    // These texts are looked for as parts of the report's error entry, so a change of wording in
    // the manager has to be made here as well.
    const QString deep = QStringLiteral("elements nested deeper than 256 levels");
    const QString wide = QStringLiteral("a start tag carries more than 1024 attributes");
    const QString prefixes = QStringLiteral("more than 16 namespace declarations in scope");
    const QString bomb = QStringLiteral("an entity that refers to other entities expands to more than 1024 characters");
    // Markup that only the declared encoding makes markup is counted as the parser decodes it.
    QTest::newRow("UTF-7 markup of 30000 levels behind an undeclared &nbsp;")
        << ZavTest::utf7NestedDocument("Root", 30000) << deep;
    QTest::newRow("UTF-7 markup within the bound")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-Root+AD4-&nbsp;+ADw-UserInput+AF8-000001 "
                      "display+AD0AIg-D+AHw-F+ACI-/+AD4-+ADw-/Root+AD4-")
        << QString();
    // The parser looks each attribute up among those before it: 80000 took it hours.
    QTest::newRow("80000 attributes on one start tag")
        << head + "<Root" + ZavTest::numberedAttributes(80000) + ">" + first + "</Root>" << wide;
    // The display attribute counts too: with 1024 numbered ones the tag has 1025 and is refused.
    // The next row has 1023 and display, which is 1024 and just within the bound.
    QTest::newRow("1025 attributes on a record") << head + "<Root><UserInput_000001 display=\"D|F\""
            + ZavTest::numberedAttributes(1024) + "/></Root>" << wide;
    QTest::newRow("1024 attributes on a record") << head + "<Root><UserInput_000001 display=\"D|F\""
            + ZavTest::numberedAttributes(1023) + "/></Root>" << QString();
    // 2000 prefixes over 2000 children took the loader 18 s. Declarations are attributes of their
    // start tag too: that bound is the first they exceed.
    QTest::newRow("2000 prefixes on the root over 2000 elements")
        << head + "<Root" + ZavTest::prefixDeclarations(2000) + ">" + first + QByteArray("<X/>").repeated(2000)
            + "</Root>"
        << wide;
    // Declarations are counted over the nested elements and not per tag. Nine on the root and
    // eight others on the record are 17 in scope at the record, although neither tag has more than
    // 16.
    QTest::newRow("17 prefixes on two elements")
        << head + "<Root" + ZavTest::prefixDeclarations(9) + "><UserInput_000001 display=\"D|F\""
            + ZavTest::prefixDeclarations(8, "q") + "/></Root>"
        << prefixes;
    QTest::newRow("16 prefixes") << head + "<Root" + ZavTest::prefixDeclarations(16) + ">" + first + "</Root>"
                                 << QString();
    // A prefix declared again deeper down is still one prefix.
    QTest::newRow("one default namespace declared on 100 levels")
        << head + "<Root><UserInput_000001 display=\"D|F\">" + QByteArray("<a xmlns=\"urn:u\">").repeated(100)
            + QByteArray("</a>").repeated(100) + "</UserInput_000001></Root>"
        << QString();
    // Entities of the script's own type declaration are expanded before they are counted.
    QTest::newRow("an entity that opens 300 levels")
        << "<!DOCTYPE Root [<!ENTITY deep \"" + QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300)
            + "\">]><Root>" + first + "&deep;</Root>"
        << deep;
    // This entity stands for a character and refers to no other entity, so the bound on nested
    // entities does not touch it.
    QTest::newRow("an entity defined as a character reference, and a vertical tab")
        << QByteArray("<!DOCTYPE Root [<!ENTITY nbsp \"&#160;\">]><Root><UserInput_000001 "
                      "display=\"D&nbsp;\x0b|F\"/></Root>")
        << QString();
    // Entities declared from the last to the first escaped the parser's own expansion limit
    // (10^7 times "lol": seconds; 10^9: minutes and gigabytes); 16,000 declarations were read in
    // time growing with their square.
    QTest::newRow("entities declared backwards, 10^7") << ZavTest::entitiesDeclaredBackwards(7) << bomb;
    QTest::newRow("entities declared backwards, 10^9") << ZavTest::entitiesDeclaredBackwards(9) << bomb;
    // The replacements look for exact pieces of the helper's document and change nothing if they
    // do not find them, so they have to follow any change of its text. The entity then stands in
    // an attribute value of a record instead of in element text.
    QTest::newRow("the same around a record")
        << QByteArray(ZavTest::entitiesDeclaredBackwards(7))
               .replace("<!DOCTYPE r", "<!DOCTYPE Root")
               .replace("<r>&l7;</r>", "<Root><UserInput_000001 display=\"&l7;|F\"/></Root>")
        << bomb;
    QTest::newRow("16,000 entity declarations")
        << ZavTest::entityDeclarations(16000) << QStringLiteral("more than 1024 entity declarations");
}

// Whatever form a script takes, its nesting, its attributes per start tag and its namespace
// prefixes are counted as the document parser reads them; beyond the bounds it is refused in a
// moment with a parse error in the report, within them it loads. The external-procedure dialog
// and the script value reader keep the same bounds.
void TestTestScript::scriptsBeyondTheOtherBounds()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, refusal);
    // A null refusal and an empty one differ here: null says that the script has to load.
    const bool loaded = refusal.isNull();
    const QString name = path(QStringLiteral("wide.xml"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(script), qint64(script.size()));
    // Closed by hand because the QFile object lives to the end of the test while the manager reads
    // the same file below.
    file.close();
    Parameters parameters{{"TestXML", name}, {"Testmodus", "1"}};
    // Started ahead of make(), because the script is loaded inside the manager's constructor and
    // that is the part that must not take long.
    ZavTest::AtOnceTimer timer;
    auto manager = make(parameters);
    QVERIFY2(timer.within(5), qPrintable(timer.said()));
    QString report;
    checkLoadedOrRefused(manager.get(), loaded, &report);
    if (QTest::currentTestFailed())
        return;
    if (!loaded)
        QVERIFY2(report.contains(refusal), qPrintable(report));
    QString display;
    // The value reader opens the file by itself and has to come to the same verdict as the loading
    // above.
    QCOMPARE(TestManager::readTestScriptValue(name, QStringLiteral("UserInput_000001"), &display,
                                              QStringLiteral("display")),
             loaded);
    // Compares the end alone because the rows that load differ in what stands in front of it; one
    // has a no-break space and a vertical tab behind the D.
    if (loaded)
        QVERIFY(display.endsWith(QLatin1String("|F")));
}

void TestTestScript::mapSequenceToUserInput_data()
{
    QTest::addColumn<int>("sequence");
    QTest::addColumn<int>("start");
    // A sequence number counts the records of the main script as written. After the import, main
    // record 1 is 1, the procedure is 2 and 3, its host 4 and main record 3 is 5.
    QTest::newRow("first main record") << 1 << 1;
    // The number of a host leads to the first record of its procedure, 2, and not to the host
    // itself at 4, so the procedure runs first.
    QTest::newRow("the imported procedure") << 2 << 2;
    QTest::newRow("the record behind the host") << 3 << 5;
    // A number without a record comes back unchanged, here 9, and the manager takes it as its
    // current number.
    QTest::newRow("no such record") << 9 << 9;
}

void TestTestScript::mapSequenceToUserInput()
{
    QFETCH(int, sequence);
    QFETCH(int, start);
    QVERIFY(writeFile(path("ext.xml"), header() + record(1) + record(2) + "</Root>"));
    QVERIFY(writeFile(path("main.xml"), header() + record(1)
                                           + record(2, "<ExternalProcedure>" + path("ext.xml") + "</ExternalProcedure>")
                                           + record(3) + "</Root>"));
    Parameters parameters{{"TestXML", path("main.xml")}, {"Testmodus", "1"}, {"TestSequenz", QString::number(sequence)}};
    auto manager = make(parameters);
    // The mapping is asked directly and, below, through the start record that the constructor
    // derived from the TestSequenz parameter; both have to agree.
    QCOMPARE(manager->mapSequenceToUserInput(sequence), start);
    QCOMPARE(manager->getCurrentInputNumber(), start);
}

void TestTestScript::renumberKeepsDisplaysAndMovesTheContinuation()
{
    // The records 3, 7 and 9 have gaps and other elements between them. The first has the
    // attributes ui and ext of an import, and there is one continuation ahead of the records and
    // one behind them.
    QVERIFY(writeFile(path("s.xml"),
                      header("<TestCaseContinue>7</TestCaseContinue>") + "<!-- dropped -->"
                          + "<UserInput_000003 display=\"A|F\" ui=\"000003\" ext=\"1\"><X>1</X><!-- c --></UserInput_000003>"
                          + record(7, "<Y/>", "B|F") + "<Other/>" + record(9, QString(), "C|F")
                          + "<TestCaseContinue>9</TestCaseContinue></Root>"));
    Parameters parameters{{"Testmodus", "1"}};
    // The manager has no script loaded: renumbering works on the file that is named in the call.
    auto manager = make(parameters);
    QVERIFY(manager->renumberTestScript(path("s.xml")));
    // Records 3, 7 and 9 become 1, 2 and 3. The continuation in front follows its record from 7 to
    // 2, while the one behind the records keeps its 9. The import attributes and the comment
    // between records go; displays, inner comments and other elements stay.
    const QString expected = header("<TestCaseContinue>2</TestCaseContinue>")
        + "<UserInput_000001 display=\"A|F\"><X>1</X><!-- c --></UserInput_000001>"
          "<UserInput_000002 display=\"B|F\"><Y/></UserInput_000002><Other/>"
          "<UserInput_000003 display=\"C|F\"/><TestCaseContinue>9</TestCaseContinue></Root>";
    QCOMPARE(normalized(readFile(path("s.xml"))), normalized(expected));
    // The comparison above does not see white space, so this line checks that the file is written
    // with its records indented on lines of their own.
    QVERIFY(readFile(path("s.xml")).contains(QLatin1String("\n  <UserInput_000001 ")));

    // A script that does not parse is refused before anything is written, so the file has to read
    // exactly as it did before.
    QVERIFY(writeFile(path("broken.xml"), header()));
    QVERIFY(!manager->renumberTestScript(path("broken.xml")));
    QCOMPARE(readFile(path("broken.xml")), header());
    QVERIFY(!manager->renumberTestScript(path("none.xml")));
}

void TestTestScript::renumberFailingWriteKeepsTheOriginal()
{
    // A name of the longest length a folder entry may have: the save file's temporary name
    // beside it cannot be made, for any user.
    const QString name = QString(251, QLatin1Char('s')) + QStringLiteral(".xml");
    const QString original = header() + record(4) + "</Root>";
    // Some file systems have a lower limit. The failure then comes from this test's own
    // preparation, so it is skipped.
    if (!writeFile(path(name), original))
        QSKIP("The file system takes no names of 255 characters");
    Parameters parameters{{"Testmodus", "1"}};
    auto manager = make(parameters);
    QString error;
    QVERIFY(!manager->renumberTestScript(path(name), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(path(name)), original);
    // One file with this beginning is the original itself; a second would be a temporary file that
    // was left behind.
    QCOMPARE(QDir(mDir->path()).entryList({QStringLiteral("sss*")}, QDir::Files).size(), 1);
}

void TestTestScript::sessionFileSaveAndLoad()
{
    Parameters parameters{{"Testmodus", "1"}};
    auto manager = make(parameters);
    {
        // Puts a foreign key and an old clipboard entry into the session file. The inner scope
        // ends this settings object before the manager saves to the same file.
        ZAVConfig planted(manager->sessionFilePath());
        planted.setValue(QStringLiteral("Other/B"), QStringLiteral("x"));
        planted.setValue(QStringLiteral("Clipboard/OLD"), QStringLiteral("y"));
    }
    manager->getClipboard() = QMap<QString, QString>{{"A", "1"}, {"C", "3"}};
    // With false the clipboard stays in memory after the save, as the next line checks; further
    // down the same call with true empties it.
    QVERIFY(manager->saveClipboardToSession(false));
    QCOMPARE(manager->getClipboard().size(), 2);
    {
        // Beside the settings format's own information block, only the clipboard stays.
        ZAVConfig file(manager->sessionFilePath());
        QStringList keys = file.allKeys();
        // Takes out the keys the settings format adds itself. What is left has to be the saved
        // entries alone, so the save replaces the file's content and both planted keys are gone.
        keys.erase(std::remove_if(keys.begin(), keys.end(),
                                  [](const QString &key) { return key.startsWith(QLatin1String("Info/")); }),
                   keys.end());
        // The extra parentheses keep the comma inside the braces from being read as a separator of
        // the macro's arguments.
        QCOMPARE(keys, (QStringList{"Clipboard/A", "Clipboard/C"}));
    }
    QVERIFY(manager->saveClipboardToSession(true));
    QVERIFY(manager->getClipboard().isEmpty());

    // The file holds A=1 and C=3; a clearing load replaces, a merging load keeps other ids.
    manager->getClipboard() = QMap<QString, QString>{{"Z", "9"}};
    manager->loadClipboardFromSession(true);
    QCOMPARE(manager->getClipboard(), (QMap<QString, QString>{{"A", "1"}, {"C", "3"}}));
    // The entry A has an older value than the file, C is missing and Z is not in the file. The
    // merging load takes A and C from the file, so A changes from 0 to 1, and leaves Z at 5.
    manager->getClipboard() = QMap<QString, QString>{{"A", "0"}, {"Z", "5"}};
    manager->loadClipboardFromSession(false);
    QCOMPARE(manager->getClipboard(), (QMap<QString, QString>{{"A", "1"}, {"C", "3"}, {"Z", "5"}}));
}

void TestTestScript::sessionFileInAPrivateCacheFolder()
{
    // Without the configured base the session file moves to the cache location, where the manager
    // has to look after the folder itself.
    mConfig->remove(QStringLiteral("TestManager/TestScriptPath"));
    Parameters parameters{{"Testmodus", "1"}};
    auto manager = make(parameters);
    const QString file = manager->sessionFilePath();
    QVERIFY(!file.isEmpty());
    const QString folder = QFileInfo(file).path();
    QVERIFY(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    // A folder left open by someone is closed again.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther));
    manager->getClipboard().insert(QStringLiteral("K"), QStringLiteral("v"));
    QVERIFY(manager->saveClipboardToSession(true));
    // The system's own stat() gives the mode as one number. The mask 0777 cuts off the file type,
    // and 0700 leaves access to the owner alone.
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0700);
    // Reading the entry back shows that the tightened folder is still usable for its owner.
    manager->loadClipboardFromSession(true);
    QCOMPARE(manager->getClipboard().value(QStringLiteral("K")), QStringLiteral("v"));
}

void TestTestScript::sessionFilePlantedLinksAreRefused()
{
    Parameters parameters{{"Testmodus", "1"}};
    auto manager = make(parameters);
    // A link in place of the session file.
    QVERIFY(writeFile(path("victim.txt"), QStringLiteral("keep")));
    // The first name is the target and the second the link, so the session file's path now leads
    // to victim.txt. Writing through it would replace "keep".
    QVERIFY(QFile::link(path("victim.txt"), manager->sessionFilePath()));
    manager->getClipboard().insert(QStringLiteral("K"), QStringLiteral("v"));
    QVERIFY(!manager->saveClipboardToSession(false));
    QCOMPARE(readFile(path("victim.txt")), QStringLiteral("keep"));
    // The clearing load empties the clipboard although it takes nothing from the link: the K set
    // above is gone as well.
    manager->loadClipboardFromSession(true);
    QVERIFY(manager->getClipboard().isEmpty());

    // A link in place of the private cache folder.
    mConfig->remove(QStringLiteral("TestManager/TestScriptPath"));
    // The folder is the installation's own: "<cache>/<installation key>/testmanager".
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                               .filePath(ComInternal::installationKey() + QStringLiteral("/testmanager"));
    // An earlier run that stopped half way may have left the link in place. It has to be removed
    // as a link, because removing recursively would go through it and delete what it points to.
    if (QFileInfo(folder).isSymLink())
        QFile::remove(folder);
    else
        QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(path("elsewhere")));
    // The cache folder itself exists also when this test runs first in a fresh home.
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    QVERIFY(QFile::link(path("elsewhere"), folder));
    // The same manager answers for the new place, so the path is worked out at the call and not
    // kept from construction. An empty path is the sign that there is no folder it accepts, and
    // the save below fails on it.
    QCOMPARE(manager->sessionFilePath(), QString());
    QVERIFY(!manager->saveClipboardToSession(false));
    // Nothing may have been created behind the link, not even an empty file.
    QVERIFY(QDir(path("elsewhere")).isEmpty());
    // Takes the link away so that a later test or run can have a real folder there again.
    QFile::remove(folder);
}

void TestTestScript::eventFilterPerMode_data()
{
    QTest::addColumn<int>("mode");
    // Says whether a step action has been handed to the manager. In state 0 this decides if the
    // filter takes the keys; in the other states listed it makes no difference.
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("triggered");
    QTest::addColumn<int>("aborted");

    QTest::newRow("step mode: Return runs the step") << 0 << true << int(Qt::Key_Return) << "" << 1 << 0;
    QTest::newRow("step mode: keypad Enter runs the step") << 0 << true << int(Qt::Key_Enter) << "" << 1 << 0;
    // Escape gives the signal exactly once and does not trigger the step as well.
    QTest::newRow("step mode: Escape aborts once") << 0 << true << int(Qt::Key_Escape) << "" << 0 << 1;
    // While a step is waiting, typing must not change the field below, so the text stays empty
    // although the key was sent to it.
    QTest::newRow("step mode: other keys are swallowed") << 0 << true << int(Qt::Key_A) << "" << 0 << 0;
    QTest::newRow("step mode without a step: the field types") << 0 << false << int(Qt::Key_A) << "a" << 0 << 0;
    QTest::newRow("step mode without a step: Escape passes") << 0 << false << int(Qt::Key_Escape) << "" << 0 << 0;
    // All these rows have a step prepared, to show that the state alone keeps the filter from
    // taking the keys.
    for (int mode : {1, 2, 4, 5}) {
        QTest::addRow("mode %d: the field types", mode) << mode << true << int(Qt::Key_A) << "a" << 0 << 0;
        QTest::addRow("mode %d: Escape passes", mode) << mode << true << int(Qt::Key_Escape) << "" << 0 << 0;
    }
}

void TestTestScript::eventFilterPerMode()
{
    QFETCH(int, mode);
    QFETCH(bool, prepared);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, triggered);
    QFETCH(int, aborted);
    TestManager manager;
    manager.setState(mode);
    QAction step;
    if (prepared)
        manager.setNextActionObject(&step);
    // The manager is declared ahead of the field, so the filter object outlives the widget it
    // watches.
    QLineEdit field;
    field.installEventFilter(&manager);
    QSignalSpy steps(&step, &QAction::triggered);
    QSignalSpy aborts(&manager, &TestManager::signalManualCheckAbort);
    // The event goes straight to the field, so the window need not be shown. The key A without a
    // modifier types a small "a", as the rows expect.
    QTest::keyClick(&field, Qt::Key(key));
    QCOMPARE(field.text(), text);
    QCOMPARE(steps.count(), triggered);
    QCOMPARE(aborts.count(), aborted);
    // An abort also ends the replay and leaves the manager idle. In the other rows, those that run
    // the step included, the state must not change.
    if (aborted)
        QCOMPARE(manager.getState(), TestManager::IdleState);
    else
        QCOMPARE(manager.getState(), mode);
}

void TestTestScript::shutdownWhileRecordingSavesTheScript()
{
    TestManager manager;
    manager.setState(TestManager::RecordingState);
    // The name has to be known before the shutdown, as the shutdown is what saves the recording
    // here; testStopRecording() is not called.
    manager.setScriptFileName(path("rec.xml"));
    manager.setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 2, 0, QString());
    QString text;
    manager.shutdown(&text);
    QCOMPARE(manager.getState(), TestManager::ShutdownState);
    // The output text announces a finished report. No report was opened in this test, so there is
    // nothing to announce.
    QVERIFY(text.isEmpty());
    QString value;
    QVERIFY(TestManager::readTestScriptValue(path("rec.xml"), QStringLiteral("UserInput_000001/ART"), &value));
    QCOMPARE(value, QStringLiteral("A1"));
}

void TestTestScript::shutdownFinishesAnOpenReport()
{
    QVERIFY(writeFile(path("s.xml"), header() + record(1) + "</Root>"));
    // The password is part of the session's parameters so that the test can check further down
    // that its value does not get into the report.
    Parameters parameters{{"TestXML", path("s.xml")}, {"Testmodus", "1"}, {"Password", "secret"}};
    auto manager = make(parameters);
    QVERIFY(manager->isReportOpen());
    // The name is fetched while the report is open, because finishing adds the result to it.
    const QString open = manager->getReportFileName();
    QVERIFY(open.startsWith(QDir(mDir->path()).filePath(QStringLiteral("TESTREPORTS"))));
    // The report's name begins with the script's name without its extension, here "s" from s.xml.
    QVERIFY(QFileInfo(open).fileName().startsWith(QStringLiteral("s_")));
    QString text;
    manager->shutdown(&text);
    QCOMPARE(manager->getState(), TestManager::ShutdownState);
    // The announcement and the file agree: the open name with "_OK.html" behind it. A script that
    // was refused would end in "_FAILED.html".
    QCOMPARE(text, QStringLiteral("WRITE=STDOUT=") + open + QStringLiteral("_OK.html"));
    const QString report = readFile(open + QStringLiteral("_OK.html"));
    QVERIFY(report.endsWith(QStringLiteral("| <b>Testscript finished</b></div>\n</body>")));
    QVERIFY(!report.contains(QLatin1String("secret")));
    // The open file has been renamed and not copied, so nothing is left under its old name.
    QVERIFY(!QFileInfo::exists(open));
    // Finished once: a second finish has nothing to close.
    text.clear();
    QVERIFY(!manager->finishReport(&text));
    QVERIFY(text.isEmpty());
}

// The macro creates the application object that QLineEdit needs. The include below it is required
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestTestScript)
#include "tst_testscript.moc"
