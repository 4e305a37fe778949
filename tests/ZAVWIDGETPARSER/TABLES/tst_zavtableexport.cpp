// The table's list taken out: CSV files byte for byte, the private folder of opened files, the
// save dialog, and the spreadsheet export driven through the automation calls, on a recording
// application and on the workbook writer read back from its file. Runs under a decimal-comma
// and a decimal-point system locale.

#include "tablefixture_testsupport.h"

#include "comipcpath.h"

#include "duravo.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "tableprofile.h"
#include "zavautomationobject.h"
#include "zavconfig.h"
#include "zavexcelfiledialog.h"
#include "zavexportfolder.h"
#include "zavprogramfolder.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMap>
#include <QMimeData>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtGui/private/qzipreader_p.h>

#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include "testsupport.h"

using TableTest::point;
using TableTest::Table;

namespace {

// The sizes and decimals here can be read off the expected outputs: a text of kText5 comes out
// filled with blanks to five characters ("ab" becomes "ab   "), and a value of kNumber2 with two
// decimals ("12.5" becomes 12.50, with the locale's decimal sign).
const QString kText5 = QStringLiteral(R"(type="8" sz="5")");
const QString kNumber2 = QStringLiteral(R"(type="4" sz="5" d="2")");

// A file that cannot be opened reads as empty, so a missing export shows up as a failed comparison
// of bytes and not as a separate error.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The installation's own folder of exported files.
QString exportFolder()
{
    // The path depends on the test mode switched on in initTestCase, which moves the cache
    // location away from the user's real one. Tests delete this folder with everything in it, so
    // it must not be used before that switch.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(ComInternal::installationKey() + QStringLiteral("/export"));
}

// An automation application that records every call and answers with objects of its own.
class Recorder
{
public:
    // Compared with the whole call text, brackets included, as in "PasteSpecial()". Only
    // dynamicCall looks at it; querySubObject reports failure by a null object instead.
    QString throwAt; // a call that throws, as a failing automation binding does
    QStringList calls;
    // Drives the sheet search: "Count()" answers with the size of this list, and "Name()" on the
    // object "sheet2" with its second entry.
    QStringList sheetNames{QStringLiteral("Sheet1")};
    // The clipboard text at the moment of "PasteSpecial()". It has to be caught there, because the
    // export gives the user's clipboard back before it returns.
    QString pasted;
    bool noWorkbooks = false;
};

// Stands for any object of the automation tree. All objects made from one application share its
// Recorder, so their calls land in one list in the order made, and each line begins with the name
// of the object called: "Workbooks.query Add()" is Add() asked of the object that "Workbooks()"
// returned.
class RecordingObject : public ZAVAutomationObject
{
public:
    RecordingObject(std::shared_ptr<Recorder> recorder, QString name) : mRecorder(std::move(recorder)), mName(std::move(name)) {}

    std::unique_ptr<ZAVAutomationObject> querySubObject(const QString &call, const QVariantList &arguments) override
    {
        // Recorded before the answer is chosen, so a query answered with null is in the list as
        // well.
        mRecorder->calls.append(QStringLiteral("%1.query %2%3").arg(mName, call, args(arguments)));
        if (call == QLatin1String("Workbooks()") && mRecorder->noWorkbooks)
            return nullptr;
        // The header range when no column is visible: the last column index is then -1, whose
        // letters are "@" (see the negative row of excelColumnName_data). No such range exists, so
        // the answer is null.
        if (call == QLatin1String("Range(A1:@1)"))
            return nullptr;
        // The new object is named after the call up to its bracket: "Range(A2:A3)" gives "Range",
        // and "Worksheets" without a bracket stays whole. Sheets are told apart by their index:
        // "Item(int)" with 2 gives "sheet2".
        QString name = call.section(QLatin1Char('('), 0, 0);
        if (call == QLatin1String("Item(int)"))
            name = QStringLiteral("sheet%1").arg(arguments.value(0).toInt());
        return std::make_unique<RecordingObject>(mRecorder, name);
    }
    QVariant dynamicCall(const QString &call, const QVariantList &arguments) override
    {
        mRecorder->calls.append(QStringLiteral("%1.call %2%3").arg(mName, call, args(arguments)));
        // The call is already recorded when it throws, so the list shows how far the export came.
        if (call == mRecorder->throwAt)
            throw std::runtime_error("automation call failed");
        if (call == QLatin1String("Count()"))
            return mRecorder->sheetNames.size();
        // Turns the object's name back into an index: "sheet2" without its first five characters
        // is 2, less one is entry 1 of the list. An index outside the list gives an empty name.
        if (call == QLatin1String("Name()"))
            return mRecorder->sheetNames.value(mName.mid(5).toInt() - 1);
        if (call == QLatin1String("PasteSpecial()"))
            mRecorder->pasted = QApplication::clipboard()->text();
        return QVariant();
    }
    bool setProperty(const QString &name, const QVariant &value) override
    {
        mRecorder->calls.append(QStringLiteral("%1.set %2=%3").arg(mName, name, value.toString()));
        return true;
    }

private:
    static QString args(const QVariantList &arguments)
    {
        // Arguments are added as " [1]" after the call; a call without arguments gets no bracket
        // at all, so "Sheets.call Select()" stays as it is.
        QStringList texts;
        for (const QVariant &a : arguments)
            texts.append(a.toString());
        return texts.isEmpty() ? QString() : QStringLiteral(" [") + texts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    std::shared_ptr<Recorder> mRecorder;
    QString mName;
};

// An .xlsx file is a zip archive of XML parts. A missing archive or entry gives an empty text, so
// the checks for contained text fail on it.
QString zipEntry(const QString &path, const QString &entry)
{
    QZipReader reader(path);
    return QString::fromUtf8(reader.fileData(entry));
}

} // namespace

// Qt Test runs init and cleanup around each test and each of its data rows. Between them no dialog
// appears and no program starts unless useOpenerStandIn is called: the hooks set in init note
// message boxes in mShown and opened files in mOpened, and the tests compare these with the files
// written.
class TestZAVTableExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void excelColumnName_data();
    void excelColumnName();

    void csvBytes_data();
    void csvBytes();
    void csvLongListWrittenWhole();
    void csvColumnsAndFooter();
    void csvWriteFailureReported();
    void csvSavedAsTheUserMakesFiles();
    void openCsvInPrivateFolder();
    void openCsvRefusesPlantedLink();
    void exportFileStaysInTheCheckedFolder();
    void saveCsvThroughDialog_data();
    void saveCsvThroughDialog();

    void excelCalls();
    void excelNumberFormats_data();
    void excelNumberFormats();
    void excelSheetChoice_data();
    void excelSheetChoice();
    void excelCancelledAndFailures();
    void excelWorkbookReadBack();
    void excelWorkbookOutcomeTold_data();
    void excelWorkbookOutcomeTold();

    void footerItemsUnderTheirColumns_data();
    void footerItemsUnderTheirColumns();
    void outcomeToldByTheDesktopsOpener_data();
    void outcomeToldByTheDesktopsOpener();

private:
    QString logText();
    // A stand-in for the desktop's opener (xdg-open) first on the search path: it notes the file
    // it was asked to open and ends with the exit code given; held, only once mOpenerRelease is
    // there (as xdg-open without a desktop ends when the user closes the program it started).
    void useOpenerStandIn(int exitCode, bool held = false);
    // The recording application of the next export.
    std::shared_ptr<Recorder> useRecorder();
    // Answers the export's target dialog: accept, with the footer box as given.
    void answerExcelDialog(bool accept, bool footer, int row = -1);

    // One entry per message box, as "title|text", in the order shown.
    QStringList mShown;
    QList<QUrl> mOpened;
    // What the recording opener answers; false plays a desktop on which no program opens the file.
    bool mOpenResult = true;
    // Answers the dialogs that are not message boxes. While it is empty they are rejected, as if
    // the user had cancelled.
    std::function<int(QDialog *)> mDialogAnswer;
    QTemporaryDir mDir;
    QString mLogs;
    QByteArray mSearchPath;
    QString mOpenerAsked;
    QString mOpenerRelease;
};

void TestZAVTableExport::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    // Must be read before useOpenerStandIn puts a folder in front of the path, since cleanup
    // restores this value.
    mSearchPath = qgetenv("PATH");
    // One log for the process (the test runs once per locale): its writer ends with the
    // application, before the folder goes.
    static QTemporaryDir logs;
    QVERIFY(logs.isValid());
    mLogs = logs.path();
    // A static initialised by a lambda, so the log is set up once even when this method runs again
    // for the next locale; mLogs is set on every run because it belongs to the test object.
    static const bool logging = [] {
        LogModule::init({{QStringLiteral("InstanceLogPath"), logs.path()}, {QStringLiteral("logLevel"), 4}});
        return true;
    }();
    Q_UNUSED(logging)
}

QString TestZAVTableExport::logText()
{
    // Log lines are written by a thread of their own. Without this wait, the lines of an export
    // that has just ended could still be missing from the files.
    LogFileThread::getInstance()->waitForFlushed();
    QString all;
    QDirIterator files(mLogs, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

void TestZAVTableExport::useOpenerStandIn(int exitCode, bool held)
{
    static int count = 0;
    const QString folder = mDir.filePath(QStringLiteral("opener%1").arg(++count));
    QVERIFY(QDir().mkpath(folder));
    mOpenerAsked = folder + QStringLiteral("/asked");
    QFile script(folder + QStringLiteral("/xdg-open"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The file asked for appears whole or not at all: the test reads it as soon as it is there.
    mOpenerRelease = folder + QStringLiteral("/release");
    // Polls for the release file every 0.05 seconds. The loop is placed after the "asked" file is
    // written, so the test can see the opener at work while it is held.
    const QString wait = held ? QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\n").arg(mOpenerRelease) : QString();
    // The path goes to a ".part" file that is then renamed, and a rename within one folder happens
    // in a single step. %1 is the asked file in all its places, %2 the exit code and %3 the wait,
    // which is empty when not held; "%s" belongs to the shell's printf and is left alone by arg().
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >'%1.part' && mv '%1.part' '%1'\n%3exit %2\n")
                     .arg(mOpenerAsked)
                     .arg(exitCode)
                     .arg(wait)
                     .toUtf8());
    script.close();
    // Without the execute right the search along the path would pass over this file and find the
    // desktop's real opener.
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Put in front of the old path and not in place of it, since the script itself needs mv and
    // sleep from there.
    qputenv("PATH", QFile::encodeName(folder) + ':' + mSearchPath);
    // The desktop's own opener, not the test's recording one.
    Duravo::setUrlOpener({});
}

void TestZAVTableExport::init()
{
    mShown.clear();
    mOpened.clear();
    mOpenResult = true;
    mDialogAnswer = nullptr;
    // Replaces the running of dialogs in the table view, so a test never waits for a user. A
    // message box is noted and closed as rejected; any other dialog goes to mDialogAnswer, which
    // is read when the dialog comes, so a test can set or change it after init.
    ZAVTableView::setDialogRunner([this](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            mShown.append(box->windowTitle() + QLatin1Char('|') + box->text());
            return int(QDialog::Rejected);
        }
        return mDialogAnswer ? mDialogAnswer(dialog) : int(QDialog::Rejected);
    });
    // Keeps the exported files from being opened on the machine running the tests. mOpenResult is
    // read at each call, so a test can switch to failure between two exports.
    Duravo::setUrlOpener([this](const QUrl &url) {
        mOpened.append(url);
        return mOpenResult;
    });
}

// Runs also after a failed check, which leaves the test method early. Everything a test may have
// replaced for the whole process is therefore put back here and not at the end of the tests.
void TestZAVTableExport::cleanup()
{
    // A held stand-in of a failed test ends too.
    if (!mOpenerRelease.isEmpty() && QFileInfo(mOpenerRelease).dir().exists()) {
        QFile release(mOpenerRelease);
        if (release.open(QIODevice::WriteOnly))
            release.close();
    }
    mOpenerRelease.clear();
    qputenv("PATH", mSearchPath);
    ZAVTableView::setDialogRunner({});
    ZAVTableView::setAutomationFactory({});
    Duravo::setUrlOpener({});
}

// Installs a factory that makes the recording application, which sends the export through the
// automation calls. Tests that do not call this get a workbook file instead. A second call in a
// test starts with an empty recorder, so the calls of two exports do not mix.
std::shared_ptr<Recorder> TestZAVTableExport::useRecorder()
{
    auto recorder = std::make_shared<Recorder>();
    // The recorder is captured by value, so the factory keeps it alive for as long as it is
    // installed, whatever the test does with its own pointer.
    ZAVTableView::setAutomationFactory([recorder](const QString &progId) -> std::unique_ptr<ZAVAutomationObject> {
        recorder->calls.append(QStringLiteral("new ") + progId);
        return std::make_unique<RecordingObject>(recorder, QStringLiteral("app"));
    });
    return recorder;
}

void TestZAVTableExport::answerExcelDialog(bool accept, bool footer, int row)
{
    // The arguments are copied into the lambda because it runs later, during the export, when this
    // method has returned. A dialog of another kind is rejected, so an unexpected one cancels the
    // export and the test fails.
    mDialogAnswer = [accept, footer, row](QDialog *dialog) {
        auto *targets = qobject_cast<ZAVExcelFileDialog *>(dialog);
        if (!targets)
            return int(QDialog::Rejected);
        targets->setFooterTextChecked(footer);
        // A row is an entry of the workbooks set in the table profile; with -1 the dialog keeps
        // the row it chose itself.
        if (row >= 0)
            targets->setCurrentRow(row);
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
}

// Letters count without a zero digit: 26 names of one letter take 0 to 25, the 676 names of two
// letters take 26 to 701, and so 702 is the first of three letters.
void TestZAVTableExport::excelColumnName_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("letters");
    QTest::newRow("0") << 0 << "A";
    QTest::newRow("25") << 25 << "Z";
    QTest::newRow("26") << 26 << "AA";
    QTest::newRow("27") << 27 << "AB";
    QTest::newRow("701") << 701 << "ZZ";
    QTest::newRow("702") << 702 << "AAA";
    // "@" is the character before "A". The export with every column hidden comes to this value,
    // and RecordingObject refuses the range built from it.
    QTest::newRow("negative") << -1 << "@";
}

void TestZAVTableExport::excelColumnName()
{
    QFETCH(int, column);
    QFETCH(QString, letters);
    QCOMPARE(ZAVTableView::getExcelColumnName(column), letters);
}

// ---------------------------------------------------------------------------------------------
// CSV

void TestZAVTableExport::csvBytes_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    // The decimal sign of the locale this run uses; the input values are written with a point in
    // either locale.
    const QString p = point();
    // Shows the plain form: a separator follows the last field too, header texts are not filled up
    // to the field size, texts are delimited and numbers are not.
    QTest::newRow("defaults") << ";" << "\"" << QStringList{"ab", "12.5"}
                              << QString("\"A\";\"B\";\n\"ab   \";12" + p + "50;\n");
    QTest::newRow("no delimiter, bar separator")
        << "|" << "" << QStringList{"ab", "12.5"} << QString("A|B|\nab   |12" + p + "50|\n");
    // The text is filled up first and its delimiter doubled afterwards: a"b gets two blanks to
    // make five characters, and the doubling then makes six of them.
    QTest::newRow("a delimiter inside a field is doubled")
        << ";" << "\"" << QStringList{"a\"b", "1"} << QString("\"A\";\"B\";\n\"a\"\"b  \";1" + p + "00;\n");
    // With the decimal sign as separator, 1.50 would be read as two fields; the delimiter around
    // it keeps it one.
    QTest::newRow("a number holding the separator is delimited")
        << p << "\"" << QStringList{"x", "1.5"}
        << QString("\"A\"" + p + "\"B\"" + p + "\n\"x    \"" + p + "\"1" + p + "50\"" + p + "\n");
    // The tab counts as one character when the text is filled up: three characters get two blanks,
    // and only then does the tab become four, so the field is eight characters long.
    QTest::newRow("a tab becomes four blanks")
        << ";" << "'" << QStringList{"a\tb", "0"} << QString("'A';'B';\n'a    b  ';0" + p + "00;\n");
    // Host texts never reach a spreadsheet as formulas; numbers keep their sign.
    QTest::newRow("a text starting with = is no formula")
        << ";" << "\"" << QStringList{"=1+2", "-1.5"} << QString("\"A\";\"B\";\n\"'=1+2 \";-1" + p + "50;\n");
    QTest::newRow("a text starting with + is no formula")
        << ";" << "\"" << QStringList{"+A1", "1"} << QString("\"A\";\"B\";\n\"'+A1  \";1" + p + "00;\n");
    // The field's type decides, not the look of the value: "-2+3" in a text column gets the
    // apostrophe, while -1.5 in the number column above stays a number.
    QTest::newRow("a text starting with - is no formula")
        << ";" << "\"" << QStringList{"-2+3", "1"} << QString("\"A\";\"B\";\n\"'-2+3 \";1" + p + "00;\n");
    QTest::newRow("a text starting with @ is no formula")
        << "|" << "" << QStringList{"@SUM", "1"} << QString("A|B|\n'@SUM |1" + p + "00|\n");
    QTest::newRow("a sign inside a text stays as it is")
        << ";" << "\"" << QStringList{"a=b", "0"} << QString("\"A\";\"B\";\n\"a=b  \";0" + p + "00;\n");
    QTest::newRow("a delimiter of two characters inside a field is doubled")
        << ";" << "<>" << QStringList{"a<>b", "1"} << QString("<>A<>;<>B<>;\n<>a<><>b <>;1" + p + "00;\n");
    // The separator is the decimal sign with a 5, which occurs inside 1.50. The whole separator
    // has to be searched for in the number, not just its first character.
    const QString two = p + "5";
    QTest::newRow("a number holding a separator of two characters is delimited")
        << two << "\"" << QStringList{"x", "1.5"}
        << QString("\"A\"" + two + "\"B\"" + two + "\n\"x    \"" + two + "\"1" + p + "50\"" + two + "\n");
}

void TestZAVTableExport::csvBytes()
{
    QFETCH(QString, separator);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // Declared before the table, and so destroyed after it: the table's settings are given a
    // pointer to this object.
    ZAVConfig config(dir.filePath(QStringLiteral("settings.xml")));
    config.setValue(QStringLiteral("Misc/TableView/csvSeparator"), separator);
    config.setValue(QStringLiteral("Misc/TableView/csvTextDelimiter"), delimiter);
    Table t;
    t.screen.settings.setInstanceConfig(&config);
    QVERIFY(t.build({kText5, kNumber2}, {values}, QStringLiteral(R"(<H C="1" sz="8" T="A"/><H C="2" sz="8" T="B"/>)")));
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(t.table->writeSubfileToFile(path));
    // The expected texts of the data rows leave out the UTF-8 byte order mark with which each file
    // begins.
    QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF") + expected.toUtf8());
}

// A list longer than the blocks the writer hands to the stream comes out whole and in order.
void TestZAVTableExport::csvLongListWrittenWhole()
{
    QList<QStringList> values;
    QString expected = QStringLiteral("\"A\";\"B\";\n");
    for (int r = 0; r < 3000; ++r) {
        // Exactly five characters, so no filling blanks come into the expected line: row 7 is
        // "r0007";7.00; under a decimal-point locale.
        const QString text = QStringLiteral("r%1").arg(r, 4, 10, QLatin1Char('0'));
        values.append({text, QString::number(r)});
        expected += QStringLiteral("\"%1\";%2").arg(text).arg(r) + point() + QStringLiteral("00;\n");
    }
    Table t;
    QVERIFY(t.build({kText5, kNumber2}, values,
                    QStringLiteral(R"(<H C="1" sz="8" T="A"/><H C="2" sz="8" T="B"/>)")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(t.table->writeSubfileToFile(path));
    const QByteArray written = readAll(path);
    // Guards the test itself: with fewer or shorter rows the file could fit into few blocks and
    // the test would prove nothing. The 3000 rows make about 49,900 bytes, against the 32,768
    // asked for.
    QVERIFY(written.size() > 2 * 16384);
    QCOMPARE(written, QByteArray("\xEF\xBB\xBF") + expected.toUtf8());
}

void TestZAVTableExport::csvColumnsAndFooter()
{
    Table t;
    // Column 0 is a selection column, column 2 hidden by the user, column 3 hidden by its header;
    // column 4 holds sub-items; the footer shows; columns 1 and 4 change places.
    QString extra = QStringLiteral(R"(<H C="1" selCol="1" sz="8" T="S"/><H C="2" sz="8" T="P"/><H C="3" sz="8" T="Q"/><H C="4" sz="8" T="R"/><H C="5" sz="8" T="M"/>)");
    QVERIFY(t.build({kText5, kText5, kText5, kText5, kText5}, {{"s", "b", "c", "d", ""}, {"s", "b2", "c", "d", ""}},
                    extra, QStringLiteral(R"(footer="1")")));
    t.table->setColumnHidden(2, true);
    t.table->getProxyModel()->getHeaderItem(3, Qt::Horizontal)->setCellData(ZAVDataItem::HiddenRole, true);
    ZAVDataItem *multi = t.cell(0, 4);
    // Gives the first row's last column three lines of one character. The second is hidden below,
    // and the field is expected as "x z", without the y.
    for (const char *text : {"x", "y", "z"}) {
        auto *line = new ZAVDataItem(multi);
        line->setItemFlags(Qt::ItemIsEnabled, 0);
        line->setCellText(QString::fromLatin1(text));
        line->setCellData(ZAVDataItem::MaxSizeRole, 1);
        line->setOriginalSize(1);
    }
    multi->setCellData(ZAVDataItem::LineCountRole, 3);
    static_cast<ZAVDataItem *>(multi->child(1))->setCellData(ZAVDataItem::HiddenRole, true);
    // Puts the column headed M in front of P, so the file has to follow the order on the screen
    // and not that of the model.
    t.table->horizontalHeader()->moveSection(4, 1);
    // A hidden cell keeps its place in the line but is written empty and without delimiters, which
    // gives the ";;" at the end of the second row.
    t.cell(1, 1)->setCellData(ZAVDataItem::HiddenRole, true);
    // Sorted and filtered views do not change the file: every model row in model order.
    t.table->getProxyModel()->sort(1, Qt::DescendingOrder);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(t.table->writeSubfileToFile(path));
    QByteArray expected = "\xEF\xBB\xBF\"M\";\"P\";\n\"x z\";\"b    \";\n\"     \";;\n";
    QCOMPARE(readAll(path), expected);

    auto *footer = new QHeaderView(Qt::Horizontal, t.table);
    // The table finds its footer by this object name, so a header view with another name would not
    // count as one.
    footer->setObjectName(QStringLiteral("FooterView"));
    QVERIFY(t.table->getFooterView());
    QVERIFY(t.table->writeSubfileToFile(path));
    QVERIFY(readAll(path).startsWith(expected));
    // One line for the headers, two for the rows and one for the footer.
    QCOMPARE(readAll(path).count('\n'), 4);
    footer->hide();
    QVERIFY(t.table->writeSubfileToFile(path));
    QCOMPARE(readAll(path), expected);
}

void TestZAVTableExport::csvWriteFailureReported()
{
    Table t;
    QVERIFY(t.build({kText5}, {{"a"}}));
    QTemporaryDir dir;
    // A path below a plain file cannot be created by any user, not even one with all rights, so
    // the failure is certain on every machine that runs the test.
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!t.table->writeSubfileToFile(blocker + QStringLiteral("/out.csv")));
    // The wait cursor set during writing has to be taken back on the failing way out too.
    QVERIFY(!QApplication::overrideCursor());
}

// A CSV file saved where the user chose is made as the user's umask (002 at the start, a group's
// shared folder) makes files, not with the program's private one.
void TestZAVTableExport::csvSavedAsTheUserMakesFiles()
{
    Table t;
    QVERIFY(t.build({kText5}, {{"a"}}));
    QTemporaryDir dir;
    const QByteArray savedStart = qgetenv("ZAV_START_UMASK");
    const mode_t savedUmask = ::umask(002);
    // A failed check returns from the method at once, so umask and variable are restored by a
    // guard. Both belong to the whole process, and the files of later tests would otherwise get
    // other rights.
    auto restore = qScopeGuard([&] {
        ::umask(savedUmask);
        if (savedStart.isEmpty())
            qunsetenv("ZAV_START_UMASK");
        else
            qputenv("ZAV_START_UMASK", savedStart);
    });
    qunsetenv("ZAV_START_UMASK");
    ZAVProgramFolder::keepFilesPrivate();
    const QString path = dir.filePath(QStringLiteral("shared.csv"));
    QVERIFY(t.table->writeSubfileToFile(path));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // New files ask for 0666, and the umask 002 takes away the write right of others: 0664. The
    // wider mask 07777 also shows any special bit set by mistake.
    QCOMPARE(int(info.st_mode & 07777), 0664);
}

void TestZAVTableExport::openCsvInPrivateFolder()
{
    Table t;
    QVERIFY(t.build({kText5}, {{"a"}}));
    const QString folder = exportFolder();
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString old = QDir(folder).filePath(QStringLiteral("old.csv"));
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::WriteOnly));
    oldFile.close();
    QVERIFY(oldFile.open(QIODevice::ReadWrite));
    // The time can only be set on an open file, hence the second opening. Two days is old enough
    // for the export to remove the file, which is checked below.
    QVERIFY(oldFile.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    oldFile.close();
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    // Two exports in a row fall mostly into the same second, so the time alone cannot make their
    // names differ; the second must not write over the first.
    t.table->openCSVFile();
    t.table->openCSVFile();
    QCOMPARE(mOpened.size(), 2);
    QVERIFY(mOpened.at(0) != mOpened.at(1));
    for (const QUrl &url : qAsConst(mOpened)) {
        QVERIFY(url.isLocalFile());
        QCOMPARE(QFileInfo(url.toLocalFile()).absolutePath(), folder);
        QVERIFY(QFileInfo(url.toLocalFile()).fileName().startsWith(QLatin1String("export_temp_")));
        QVERIFY(readAll(url.toLocalFile()).endsWith("\"a    \";\n"));
    }
    QVERIFY(!QFile::exists(old));
    struct stat info;
    // lstat looks at the folder itself and would not follow a link in its place. The rights were
    // widened to 0755 before the export, so 0700 shows that an existing folder is narrowed and not
    // only a new one made private.
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0700);

    // No program for CSV files: the message names the file, which stays.
    mOpenResult = false;
    // mShown was empty until here, so the one message checked below belongs to this failed opening
    // and not to the two exports before it.
    t.table->openCSVFile();
    QCOMPARE(mOpened.size(), 3);
    const QString unopened = QDir::toNativeSeparators(mOpened.last().toLocalFile());
    // The Part's words, then why and what to do.
    QCOMPARE(mShown.size(), 1);
    QVERIFY2(mShown.first().startsWith(QStringLiteral("PGM2703|PGM3023: KRT0533") + unopened + QStringLiteral("\n\n")),
             qPrintable(mShown.first()));
    QVERIFY2(mShown.first().contains(QStringLiteral("No program on this computer opens CSV files")), qPrintable(mShown.first()));
    QVERIFY(QFile::exists(unopened));
}

void TestZAVTableExport::openCsvRefusesPlantedLink()
{
    Table t;
    QVERIFY(t.build({kText5}, {{"a"}}));
    const QString folder = exportFolder();
    // Two steps, because what an earlier test left may be a real folder or a link: the first
    // clears a folder, the second removes a link or a plain file.
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    // The cache folder itself exists also when this test runs first in a fresh home.
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), folder));
    t.table->openCSVFile();
    QVERIFY(mOpened.isEmpty());
    // No message is checked here, only the effect: nothing was opened, and nothing was written
    // where the link leads.
    QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    // Removes the link and not the folder it points to. Later tests need the place free.
    QVERIFY(QFile::remove(folder));
}

// The folder swapped for a link after it was checked: what is written goes into the folder that
// was checked, never where the link leads, and the file is still the one created.
void TestZAVTableExport::exportFileStaysInTheCheckedFolder()
{
    const QString folder = exportFolder();
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    ZAVWidgetParserInternal::ExportFile file;
    QString error;
    QVERIFY2(file.create(QStringLiteral("swap"), QStringLiteral("csv"), &error), qPrintable(error));
    QCOMPARE(file.path(), QDir(folder).filePath(QStringLiteral("swap.csv")));

    const QString moved = folder + QStringLiteral("-checked");
    QDir(moved).removeRecursively();
    // The folder keeps its identity under the new name, while its old path now leads elsewhere. A
    // file reached through that path would land in the wrong folder.
    QVERIFY(QDir().rename(folder, moved));
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), folder));

    // Opens the file already created by way of its descriptor, so the swapped path plays no part;
    // the data is expected in the moved folder.
    QFile out(file.fileThroughDescriptor());
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write("data"), qint64(4));
    out.close();
    // Still true after the move: the name is looked up in the folder that was checked, where it
    // leads to the same file.
    QVERIFY(file.unchanged(&error));
    QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    QCOMPARE(readAll(moved + QStringLiteral("/swap.csv")), QByteArray("data"));
    // A new file refuses the link in the folder's place.
    ZAVWidgetParserInternal::ExportFile second;
    QVERIFY(!second.create(QStringLiteral("swap"), QStringLiteral("csv"), &error));
    QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());

    // A name that no longer leads to the file written is noticed.
    QVERIFY(QFile::remove(moved + QStringLiteral("/swap.csv")));
    // Same folder and same name, but another file. Comparing names alone would take it for the one
    // written.
    QFile planted(moved + QStringLiteral("/swap.csv"));
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.close();
    QVERIFY(!file.unchanged(&error));

    QVERIFY(QFile::remove(folder));
    QDir(moved).removeRecursively();
}

void TestZAVTableExport::saveCsvThroughDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("writable");
    QTest::newRow("chosen file written") << true << true;
    QTest::newRow("cancel writes nothing") << false << true;
    QTest::newRow("a folder that cannot be written is said") << true << false;
}

// The dialog is titled as the menu entry, opens in the user's documents folder and then in the
// folder used last (never the program's current folder), and a file that cannot be written is
// said in the window with what to do.
void TestZAVTableExport::saveCsvThroughDialog()
{
    QFETCH(bool, accept);
    QFETCH(bool, writable);
    Table t;
    QVERIFY(t.build({kText5}, {{"a"}}));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(QDir().mkpath(documents));
    QTemporaryDir dir;
    QTemporaryDir current;
    const QString before = QDir::currentPath();
    // An empty folder of its own as the current one, so a dialog that fell back to the current
    // folder would be told apart from one that opens in the documents folder.
    QVERIFY(QDir::setCurrent(current.path()));
    // Where the target cannot be written: a folder under a plain file.
    QString target = dir.filePath(QStringLiteral("chosen.csv"));
    if (!writable) {
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        target = dir.filePath(QStringLiteral("file/chosen.csv"));
    }
    QString proposed;
    QString title;
    QString opened;
    mDialogAnswer = [&](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files)
            return int(QDialog::Rejected);
        title = files->windowTitle();
        // The proposal and the folder are read before selectFile, which changes both.
        proposed = files->selectedFiles().value(0);
        opened = files->directory().absolutePath();
        files->selectFile(target);
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    t.table->saveCSVFile();
    // Goes back before the checks, because a failed one would leave the process in a folder that
    // is deleted at the end of this method.
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(title, QStringLiteral("PGM3024"));
    QVERIFY2(QFileInfo(proposed).fileName().contains(QRegularExpression(QStringLiteral("^export_\\d{14}\\.csv$"))),
             qPrintable(proposed));
    // No folder of this test was left as the last one: the documents folder.
    QCOMPARE(opened, QFileInfo(documents).absoluteFilePath());
    QCOMPARE(QFile::exists(target), accept && writable);
    if (accept && writable)
        QCOMPARE(readAll(target), QByteArray("\xEF\xBB\xBF\"\";\n\"a    \";\n"));
    if (!accept || writable) {
        QVERIFY2(mShown.isEmpty(), qPrintable(mShown.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(mShown.size(), 1);
        QVERIFY2(mShown.first().startsWith(QStringLiteral("PGM3024|")), qPrintable(mShown.first()));
        QVERIFY2(mShown.first().contains(QDir::toNativeSeparators(target)), qPrintable(mShown.first()));
        QVERIFY2(mShown.first().contains(QStringLiteral("Choose a folder")), qPrintable(mShown.first()));
    }

    // The next dialog opens where the last file was saved, else in the documents folder.
    mDialogAnswer = [&](QDialog *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog))
            opened = files->directory().absolutePath();
        return int(QDialog::Rejected);
    };
    QVERIFY(QDir::setCurrent(current.path()));
    t.table->saveCSVFile();
    QVERIFY(QDir::setCurrent(before));
    // Only a file really written moves the starting folder; a cancelled dialog or a failed save
    // leaves it at the documents folder.
    QCOMPARE(opened, accept && writable ? QFileInfo(dir.path()).absoluteFilePath() : QFileInfo(documents).absoluteFilePath());
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet export

void TestZAVTableExport::excelCalls()
{
    auto recorder = useRecorder();
    Table t;
    QVERIFY(t.build({kText5, kNumber2}, {{"a\"b", "1.5"}, {"c\td", "-2"}},
                    QStringLiteral(R"(<H C="1" sz="8" T=" Name "/><H C="2" sz="8" T="Qty"/>)")));
    t.table->getProxyModel()->getHeaderItem(0, Qt::Horizontal)->setCellData(Qt::TextAlignmentRole, int(Qt::AlignCenter));
    // The second format stands for data of another program. Keeping only the text of the clipboard
    // would lose it, and so would a restore that cuts the bytes at a certain length or changes
    // them. The clipboard takes ownership of the object.
    auto *mime = new QMimeData;
    mime->setText(QStringLiteral("user text"));
    mime->setData(QStringLiteral("application/x-user"), QByteArray("\x01\x02", 2));
    QApplication::clipboard()->setMimeData(mime);
    answerExcelDialog(true, false);
    t.table->exportToExcel();
    QVERIFY2(mShown.isEmpty(), qPrintable(mShown.join(QLatin1Char('\n'))));

    const QString p = point();
    // The full order matters. Calculation and screen updating are changed before the first cell
    // and set again at the end; the column formats come before the paste, so that texts are
    // already marked as text when they arrive. The header " Name " is written trimmed, and the
    // centred column gets another alignment value than the other one.
    const QStringList expected{
        "new Excel.Application",
        "app.query Workbooks()",
        "Workbooks.query Add()",
        "Add.query Worksheets",
        "Worksheets.call Count()",
        "Worksheets.query Item(int) [1]",
        "sheet1.call Name()",
        "Add.query Sheets(int) [1]",
        "Sheets.call SetName(QString) [KRTINPUT]",
        "Sheets.call Select()",
        "app.call Calculation [-4135]",
        "app.call ScreenUpdating [false]",
        "app.query Cells(1, int) [1]",
        "Cells.set Value=Name",
        "Cells.set HorizontalAlignment=-4108",
        "app.query Cells(1, int) [2]",
        "Cells.set Value=Qty",
        "Cells.set HorizontalAlignment=-4131",
        "app.query Range(A1:B1)",
        "Range.query Font",
        "Font.set Bold=1",
        "Range.query Borders(int) [9]",
        "Borders.set LineStyle=1",
        "Range.query Borders(int) [9]",
        "Borders.set Weight=-4138",
        "app.query Range(A2)",
        "app.query Range(A2:A3)",
        "Range.set NumberFormat=@",
        "app.query Range(B2:B3)",
        "Range.set NumberFormat=0.00;0.00;;@",
        "Range.call PasteSpecial()",
        "app.query Range(A2:B3)",
        "Range.query EntireColumn",
        "EntireColumn.call AutoFit()",
        "app.query Range(A1)",
        "Range.call Select()",
        "app.call SetVisible(bool) [true]",
        "app.call ScreenUpdating [true]",
        "app.call Calculation [-4105]",
    };
    // Runs to the end of the longer list, with an empty text for a missing entry. The first
    // differing call is reported, and a call too few or too many is found as well.
    for (int i = 0; i < qMax(expected.size(), recorder->calls.size()); ++i)
        QCOMPARE(recorder->calls.value(i), expected.value(i));
    // Fields are separated by tabs and lines by line ends, so a tab inside a text becomes four
    // blanks and would not start a new cell. Only the text holding a quote is delimited, with the
    // quote doubled.
    QCOMPARE(recorder->pasted,
             QString("\"a\"\"b  \"\t1" + p + "50\nc    d  \t-2" + p + "00\n"));
    const QMimeData *after = QApplication::clipboard()->mimeData();
    QCOMPARE(after->text(), QStringLiteral("user text"));
    QCOMPARE(after->data(QStringLiteral("application/x-user")), QByteArray("\x01\x02", 2));
}

void TestZAVTableExport::excelNumberFormats_data()
{
    QTest::addColumn<int>("settings");
    QTest::addColumn<QString>("format");
    // A number format has four parts, for positive, negative, zero and text. Groups put #, in
    // front, minus adds the sign to the second part, and without zero the third part stays empty,
    // so a zero shows nothing. With none of these bits the format is 0.00;0.00;;@, as in
    // excelCalls.
    const int groups = 0x10, minus = 0x4, zero = 0x20, pointShown = 0x1000;
    QTest::newRow("groups, minus, zero, point") << (groups | minus | zero | pointShown)
                                                << "#,##0.00;-#,##0.00;#,##0.00;@";
    QTest::newRow("without zero") << (groups | minus | pointShown) << "#,##0.00;-#,##0.00;;@";
    QTest::newRow("without the point shown the decimals still follow a point")
        << (groups | minus | zero) << "#,##0.00;-#,##0.00;#,##0.00;@";
    QTest::newRow("without minus") << (groups | zero | pointShown) << "#,##0.00;#,##0.00;#,##0.00;@";
}

void TestZAVTableExport::excelNumberFormats()
{
    QFETCH(int, settings);
    QFETCH(QString, format);
    auto recorder = useRecorder();
    Table t;
    QVERIFY(t.build({kNumber2}, {{"1"}}));
    // Set on the cell of the first row, from which the format of the whole column is taken.
    t.cell(0, 0)->setCellData(ZAVDataItem::FieldTypeSettingsRole, settings);
    answerExcelDialog(true, false);
    t.table->exportToExcel();
    QVERIFY(recorder->calls.contains(QStringLiteral("Range.set NumberFormat=") + format));
}

void TestZAVTableExport::excelSheetChoice_data()
{
    QTest::addColumn<QString>("worksheet");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QString>("chosen"); // the object that is selected; "Sheets": renamed first sheet
    QTest::newRow("the target's sheet") << "Data" << QStringList{"x", "Data"} << "sheet2";
    QTest::newRow("KRTINPUT when no sheet bears the name") << "" << QStringList{"x", "KRTINPUT"} << "sheet2";
    // "data" is not "Data", and no sheet is called KRTINPUT either, so the first sheet is taken
    // and renamed.
    QTest::newRow("letter case counts") << "data" << QStringList{"Data"} << "Sheets";
}

void TestZAVTableExport::excelSheetChoice()
{
    QFETCH(QString, worksheet);
    QFETCH(QStringList, sheets);
    QFETCH(QString, chosen);
    auto recorder = useRecorder();
    recorder->sheetNames = sheets;
    TableProfile profile(nullptr, QStringLiteral("S"), QDomElement());
    // The path is only handed on as text to the recording application, so no such file has to
    // exist.
    profile.setExcelWorkbooks({ExcelWorkbookInfo(QStringLiteral("W"), worksheet, QStringLiteral("/srv/book.xlsx"))});
    Table t;
    QVERIFY(t.build({kText5}, {{"a"}}));
    t.table->setTableProfile(&profile);
    answerExcelDialog(true, false, 0);
    t.table->exportToExcel();
    QVERIFY(recorder->calls.contains(QStringLiteral("Workbooks.query Open(QString) [/srv/book.xlsx]")));
    QVERIFY2(recorder->calls.contains(chosen + QStringLiteral(".call Select()")), qPrintable(recorder->calls.join('\n')));
    // Checked both ways: the sheet is renamed when none matched, and a sheet found by its name
    // keeps that name.
    QCOMPARE(recorder->calls.contains(QStringLiteral("Sheets.call SetName(QString) [KRTINPUT]")),
             chosen == QLatin1String("Sheets"));
}

void TestZAVTableExport::excelCancelledAndFailures()
{
    Table t;
    QVERIFY(t.build({kText5}, {{"a"}}));
    // Cancelled: no application.
    auto recorder = useRecorder();
    answerExcelDialog(false, false);
    t.table->exportToExcel();
    QVERIFY(recorder->calls.isEmpty());
    QVERIFY(mShown.isEmpty());
    // No workbooks object: the failure box, the clipboard untouched.
    QApplication::clipboard()->setText(QStringLiteral("mine"));
    recorder = useRecorder();
    recorder->noWorkbooks = true;
    answerExcelDialog(true, false);
    t.table->exportToExcel();
    QCOMPARE(mShown, QStringList{QStringLiteral("KRT2053|PGM3167")});
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("mine"));
    QVERIFY(!QApplication::overrideCursor());
    // Every column hidden: no header range, the failure box, the clipboard still the user's.
    mShown.clear();
    t.table->setColumnHidden(0, true);
    recorder = useRecorder();
    t.table->exportToExcel();
    QCOMPARE(mShown, QStringList{QStringLiteral("KRT2053|PGM3167")});
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("mine"));
    // An exception in the middle of the paste: the box names it, the clipboard and cursor come back.
    mShown.clear();
    t.table->setColumnHidden(0, false);
    recorder = useRecorder();
    // At this call the clipboard already holds the table's text, so getting "mine" back proves
    // that the restore also runs when an exception passes through.
    recorder->throwAt = QStringLiteral("PasteSpecial()");
    t.table->exportToExcel();
    QCOMPARE(mShown,
             QStringList{QStringLiteral("KRT2053|Export to Excel failed: Exception occurred: automation call failed")});
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("mine"));
    QVERIFY(!QApplication::overrideCursor());
    // Filtered to no row: the columns are still exported.
    mShown.clear();
    t.table->setColumnHidden(0, false);
    t.table->getProxyModel()->setFilterColumnMap({{0, QStringLiteral("nothing matches")}});
    QCOMPARE(t.table->model()->rowCount(), 0);
    recorder = useRecorder();
    t.table->exportToExcel();
    QVERIFY(mShown.isEmpty());
    // The header range depends on the visible columns and not on the rows, so one column gives
    // A1:A1 even with an empty list.
    QVERIFY(recorder->calls.contains(QStringLiteral("app.query Range(A1:A1)")));
}

void TestZAVTableExport::excelWorkbookReadBack()
{
    Table t;
    QVERIFY(t.build({kText5, QStringLiteral(R"(type="4" sz="7" d="2")"), kText5},
                    {{"abc", "1234.5", "x"}, {"d\"e", "-2", "y"}},
                    QStringLiteral(R"(<H C="1" sz="8" T="Name"/><H C="2" sz="8" T="Sum"/><H C="3" sz="8" T="Wide"/><F C="1" sz="5" T="Total"/>)"),
                    QStringLiteral(R"(footer="1")")));
    // All four settings of excelNumberFormats_data together, which give the format looked for in
    // the styles below.
    t.cell(0, 1)->setCellData(ZAVDataItem::FieldTypeSettingsRole, 0x10 | 0x4 | 0x20 | 0x1000);
    t.table->getProxyModel()->getHeaderItem(1, Qt::Horizontal)->setCellData(Qt::TextAlignmentRole, int(Qt::AlignRight));
    // The last column stands for two sub-columns: its header merges over them.
    ZAVDataItem *multi = t.cell(0, 2);
    // Two lines in the last column take up two sheet columns, C and D. Header and footer have one
    // text for both, hence the merged cells C1:D1 and C4:D4.
    for (const char *text : {"p", "q"}) {
        auto *line = new ZAVDataItem(multi);
        line->setCellText(QString::fromLatin1(text));
        line->setOriginalSize(1);
    }
    multi->setCellData(ZAVDataItem::LineCountRole, 2);
    auto *footer = new QHeaderView(Qt::Horizontal, t.table);
    footer->setObjectName(QStringLiteral("FooterView"));
    TableProfile profile(nullptr, QStringLiteral("S"), QDomElement());
    profile.setExcelWorkbooks({ExcelWorkbookInfo(QStringLiteral("W"), QStringLiteral("Liste"), QStringLiteral("/srv/x.xlsx"))});
    t.table->setTableProfile(&profile);
    QApplication::clipboard()->setText(QStringLiteral("mine"));
    answerExcelDialog(true, true, 0);
    t.table->exportToExcel();
    QVERIFY2(mShown.isEmpty(), qPrintable(mShown.join(QLatin1Char('\n'))));
    // The workbook is written straight to its file, so the clipboard has no part in this way of
    // exporting.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("mine"));
    QCOMPARE(mOpened.size(), 1);
    const QString path = mOpened.first().toLocalFile();
    QVERIFY(QFileInfo(path).fileName().contains(QRegularExpression(QStringLiteral("^export_\\d{14}(_\\d+)?\\.xlsx$"))));
    // The chosen workbook gives only the name of the sheet here; its path is not written to, and
    // the list goes to a file of its own with a time stamp in its name.
    QVERIFY(!QFile::exists(QStringLiteral("/srv/x.xlsx")));

    const QString workbook = zipEntry(path, QStringLiteral("xl/workbook.xml"));
    QVERIFY2(workbook.contains(QStringLiteral("name=\"Liste\"")), qPrintable(workbook));
    const QString sheet = zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY2(sheet.contains(QStringLiteral("<mergeCell ref=\"C1:D1\"/>")), qPrintable(sheet));
    QVERIFY(sheet.contains(QStringLiteral("<t>Name</t>")));
    // Inside an XML text a quote may stand as it is or escaped. Both forms are valid, so either is
    // accepted.
    QVERIFY2(sheet.contains(QStringLiteral(">d&quot;e  </t>")) || sheet.contains(QStringLiteral(">d\"e  </t>")),
             qPrintable(sheet));
    // Numbers are stored with a point under both locales; a decimal comma would make the file
    // unreadable as a number.
    QVERIFY2(sheet.contains(QStringLiteral("<v>1234.5</v>")), qPrintable(sheet));
    QVERIFY(sheet.contains(QStringLiteral("<v>-2</v>")));
    QVERIFY(sheet.contains(QStringLiteral("<t>Total</t>")));
    QVERIFY(sheet.contains(QStringLiteral("<mergeCell ref=\"C4:D4\"/>")));
    // Row 4 is the footer: the header takes row 1 and the two list rows take 2 and 3.
    QVERIFY(sheet.contains(QStringLiteral("r=\"A4\"")));
    const QString styles = zipEntry(path, QStringLiteral("xl/styles.xml"));
    QVERIFY2(styles.contains(QStringLiteral("formatCode=\"#,##0.00;-#,##0.00;#,##0.00;@\"")), qPrintable(styles));
    QVERIFY(styles.contains(QStringLiteral("<b/>")));
    QVERIFY(styles.contains(QStringLiteral("<bottom style=\"medium\">")));
    QVERIFY(styles.contains(QStringLiteral("<top style=\"double\">")));
    QVERIFY(styles.contains(QStringLiteral("horizontal=\"right\"")));
}

// The export tells what became of the workbook when no program opens it (a computer without a
// spreadsheet program): where it was saved; when it could not be written, that the export failed
// and why. A workbook that a program opened needs no word.
void TestZAVTableExport::excelWorkbookOutcomeTold_data()
{
    QTest::addColumn<bool>("programOpens");
    QTest::addColumn<bool>("folderPlanted");
    QTest::newRow("opened") << true << false;
    QTest::newRow("no program") << false << false;
    QTest::newRow("folder refused") << false << true;
}

void TestZAVTableExport::excelWorkbookOutcomeTold()
{
    QFETCH(bool, programOpens);
    QFETCH(bool, folderPlanted);
    Table t;
    QVERIFY(t.build({kText5}, {{"abc"}}, QStringLiteral(R"(<H C="1" sz="8" T="Name"/>)")));
    const QString folder = exportFolder();
    // Clears the place first, so that a folder or link left by an earlier row does not decide the
    // outcome of this one.
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    QTemporaryDir elsewhere;
    if (folderPlanted) {
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        QVERIFY(QFile::link(elsewhere.path(), folder));
    }
    mOpenResult = programOpens;
    answerExcelDialog(true, false);
    t.table->exportToExcel();
    QVERIFY(!QApplication::overrideCursor());
    if (folderPlanted) {
        QVERIFY(mOpened.isEmpty());
        QCOMPARE(mShown.size(), 1);
        // "KRT2053|PGM3167" and the line end make 16 characters, so a longer text means that a
        // reason follows the general message.
        QVERIFY2(mShown.first().startsWith(QStringLiteral("KRT2053|PGM3167\n")) && mShown.first().size() > 17,
                 qPrintable(mShown.first()));
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(QFile::remove(folder));
        return;
    }
    QCOMPARE(mOpened.size(), 1);
    const QString path = QDir::toNativeSeparators(mOpened.first().toLocalFile());
    // The file stays also when no program opened it, since the message then sends the user to it.
    QVERIFY(QFile::exists(path));
    if (programOpens) {
        QVERIFY2(mShown.isEmpty(), qPrintable(mShown.join(QLatin1Char('\n'))));
        return;
    }
    QCOMPARE(mShown.size(), 1);
    QVERIFY2(mShown.first().startsWith(QStringLiteral("PGM3059|")), qPrintable(mShown.first()));
    QVERIFY2(mShown.first().contains(QStringLiteral("saved as ") + path), qPrintable(mShown.first()));
}

// The footer line carries each footer item under its own column, in the order the user sees the
// columns and without a hidden one: a total under the second column, a caption under the fourth
// moved before it, the third column's item hidden with its column.
void TestZAVTableExport::footerItemsUnderTheirColumns_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::newRow("CSV file") << false;
    QTest::newRow("workbook") << true;
}

void TestZAVTableExport::footerItemsUnderTheirColumns()
{
    QFETCH(bool, workbook);
    Table t;
    QVERIFY(t.build({kText5, kText5, kText5, kText5}, {{"a", "b", "c", "d"}},
                    QStringLiteral(R"(<H C="1" sz="8" T="A"/><H C="2" sz="8" T="B"/><H C="3" sz="8" T="C"/>)"
                                   R"(<H C="4" sz="8" T="D"/><F C="2" sz="5" T="Sum"/><F C="3" sz="5" T="Gone"/>)"
                                   R"(<F C="4" sz="5" T="Total"/>)"),
                    QStringLiteral(R"(footer="1")")));
    if (!t.table->getFooterView()) {
        auto *footer = new QHeaderView(Qt::Horizontal, t.table);
        footer->setObjectName(QStringLiteral("FooterView"));
    }
    t.table->setColumnHidden(2, true);
    // The order on the screen is now A, D, B, with C hidden. In the file, D's footer text must
    // come second and B's third.
    t.table->horizontalHeader()->moveSection(3, 1);
    if (!workbook) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        QVERIFY(t.table->writeSubfileToFile(path));
        const QList<QByteArray> lines = readAll(path).split('\n');
        // Header, row and footer make three pieces, and the line end after the footer adds an
        // empty fourth.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QByteArray("\xEF\xBB\xBF\"A\";\"D\";\"B\";"));
        // Column A has no footer item but still takes its field; without it, Total and Sum would
        // each stand one column too far left.
        QCOMPARE(lines.at(2), QByteArray("\"\";\"Total\";\"Sum  \";"));
        return;
    }
    answerExcelDialog(true, true);
    t.table->exportToExcel();
    QVERIFY2(mShown.isEmpty(), qPrintable(mShown.join(QLatin1Char('\n'))));
    QCOMPARE(mOpened.size(), 1);
    const QString sheet = zipEntry(mOpened.first().toLocalFile(), QStringLiteral("xl/worksheets/sheet1.xml"));
    // The texts of the footer row (row 3), by cell.
    QMap<QString, QString> footer;
    // Matches a cell of row 3 with or without content; B13 does not fit, as only letters may stand
    // before the 3. A cell B3 with <t>Total</t> inside becomes the pair B and Total, and a cell
    // without text gives an empty value.
    const QRegularExpression cell(QStringLiteral(R"(<c r="([A-Z]+)3"[^>]*?(?:/>|>(.*?)</c>))"));
    for (auto it = cell.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch text = QRegularExpression(QStringLiteral("<t[^>]*>(.*)</t>")).match(m.captured(2));
        footer.insert(m.captured(1), text.captured(1));
    }
    QVERIFY2(footer.value(QStringLiteral("B")) == QLatin1String("Total") && footer.value(QStringLiteral("C")) == QLatin1String("Sum"),
             qPrintable(sheet));
    QVERIFY(footer.value(QStringLiteral("A")).isEmpty());
    QVERIFY2(!sheet.contains(QStringLiteral("Gone")), qPrintable(sheet));
}

// Whether a program opened the exported file is told by the desktop's opener when it ends
// (xdg-open ends with 3 when no program handles the type, with 4 when the program failed), not
// by its start: without a program the user learns where the file lies, and the log says so.
void TestZAVTableExport::outcomeToldByTheDesktopsOpener_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("held");
    QTest::newRow("CSV file, no program for the type") << false << 3 << false;
    QTest::newRow("CSV file, the program failed") << false << 4 << false;
    QTest::newRow("CSV file opened") << false << 0 << false;
    // The same exit code as the first row, but given only after the file has been reported as
    // opened. The time at which the opener ends decides what its code means.
    QTest::newRow("CSV file, its program closed later with 3") << false << 3 << true;
    QTest::newRow("workbook, no program for the type") << true << 3 << false;
    QTest::newRow("workbook, the program failed") << true << 4 << false;
    QTest::newRow("workbook opened") << true << 0 << false;
}

void TestZAVTableExport::outcomeToldByTheDesktopsOpener()
{
    QFETCH(bool, workbook);
    QFETCH(int, exitCode);
    QFETCH(bool, held);
    Table t;
    QVERIFY(t.build({kText5}, {{"abc"}}, QStringLiteral(R"(<H C="1" sz="8" T="Name"/>)")));
    // Must come before the export, which looks for xdg-open on the search path at that moment, and
    // replaces the recording opener, so mOpened stays empty in this test.
    useOpenerStandIn(exitCode, held);
    // Only what this export logs: an earlier file of the same second may have had the same name.
    const int logged = logText().size();
    auto newLog = [&] { return logText().mid(logged); };
    if (workbook) {
        answerExcelDialog(true, false);
        t.table->exportToExcel();
    } else {
        t.table->openCSVFile();
    }
    // The opener runs as a process of its own and the export does not wait for it, so the test has
    // to wait for its sign.
    ZAV_TRY_VERIFY(QFile::exists(mOpenerAsked));
    const QString path = QString::fromUtf8(readAll(mOpenerAsked)).trimmed();
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QString kind = workbook ? QStringLiteral("Exported workbook") : QStringLiteral("CSV file");
    if (held) {
        // Still running after the decision time: a program has the file. Its end, when the user
        // closes it, is the program's, and says nothing of the opening.
        ZAV_TRY_VERIFY(newLog().contains(kind + QStringLiteral(" opened: ") + path));
        QFile release(mOpenerRelease);
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.close();
        // Waits until the late end has been noticed before looking at the messages; checked
        // earlier, an empty list would prove nothing.
        ZAV_TRY_VERIFY(newLog().contains(QStringLiteral(" ended (no program for the file's type (exit code 3)): ") + path));
        QVERIFY2(mShown.isEmpty(), qPrintable(mShown.join(QLatin1Char('\n'))));
        QVERIFY(!newLog().contains(QStringLiteral("saved; no program on this computer opens it")));
        return;
    }
    if (exitCode == 0) {
        ZAV_TRY_VERIFY(newLog().contains(kind + QStringLiteral(" opened: ") + path));
        QVERIFY2(mShown.isEmpty(), qPrintable(mShown.join(QLatin1Char('\n'))));
        return;
    }
    ZAV_TRY_COMPARE(mShown.size(), 1);
    QVERIFY2(mShown.first().contains(QDir::toNativeSeparators(path)), qPrintable(mShown.first()));
    // The exit codes give two texts: 3 says that no program takes the type, 4 that a program was
    // there and did not open the file.
    const QString said = exitCode == 3 ? QStringLiteral("No program on this computer opens") : QStringLiteral("did not open it");
    QVERIFY2(mShown.first().contains(said), qPrintable(mShown.first()));
    ZAV_TRY_VERIFY(newLog().contains(kind + (exitCode == 3 ? QStringLiteral(" saved; no program on this computer opens it")
                                                           : QStringLiteral(" saved; its program did not open it"))));
    const QString log = newLog();
    // Checked after the failure is in the log, so a success reported too early, at the start of
    // the opener, would be found here.
    QVERIFY(!log.contains(kind + QStringLiteral(" opened: ") + path));
    QVERIFY(QFile::exists(path));
}

int main(int argc, char **argv)
{
    // The tests run once with a decimal comma and once with a decimal point; point() follows the
    // locale, so the same data rows expect 12,50 in one run and 12.50 in the other.
    return TableTest::runUnderLocales<TestZAVTableExport>(argc, argv, {QStringLiteral("de_DE"), QStringLiteral("en_US")});
}

#include "tst_zavtableexport.moc"
