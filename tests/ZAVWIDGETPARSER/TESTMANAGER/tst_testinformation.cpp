// The test information dialog (its tabs by state, the record's XML, the parameters of a chosen
// procedure, the one empty parameter row) and the information action of the test manager: what
// OK writes into the recorded script and the test clipboard, a missing procedure asked again, a
// new procedure handed to a new session, and nothing written on cancel or during a replay.

#include "atoncetimer.h"
#include "domdocumentextremes.h"
#include "widgettestsupport.h"

#include "highlighter.h"
#include "testexecutiondialog.h"
#include "testinformationdialog.h"
#include "testmanager.h"
#include "testmanagerrunner.h"
#include "zavconfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace {

using Answer = std::function<int(QDialog *)>;
using Edit = std::function<void(TestInformationDialog *)>;
using Prepare = std::function<void(TestManager *)>;

// Writes a node as text in one fixed form, calling itself for the children, so that two trees can
// be compared as strings. Comments stay in place, text is taken as it is without escaping, and an
// empty element still gets both tags, as in <Root></Root>.
QString canonical(const QDomNode &node)
{
    if (node.isComment())
        return QStringLiteral("<!--") + node.nodeValue() + QStringLiteral("-->");
    // Text nodes end the recursion here. A null node has an empty value too, so a missing record
    // compares as an empty string.
    if (!node.isElement())
        return node.nodeValue();
    const QDomElement element = node.toElement();
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << QStringLiteral(" %1=\"%2\"").arg(map.item(i).nodeName(), map.item(i).nodeValue());
    // QDom promises no order for the attributes of an element. Sorting them keeps the comparison
    // from depending on that order.
    attributes.sort();
    QString inner;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        inner += canonical(child);
    return QLatin1Char('<') + element.tagName() + attributes.join(QString()) + QLatin1Char('>') + inner
        + QStringLiteral("</") + element.tagName() + QLatin1Char('>');
}

// Returns the root element of a literal. The document is put into a static list that lives until
// the program ends, so the element keeps its owner document after this function has returned.
QDomElement parsed(const QString &xml)
{
    static QList<QDomDocument> keep;
    QDomDocument document;
    document.setContent(xml);
    keep << document;
    return document.documentElement();
}

// Succeeds only when at least one byte was written, so an empty text counts as a failure. The file
// is closed when the local object goes, before the caller uses the path.
bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) > 0;
}

// Gives each table row as name=value from columns 0 and 1. A row with neither shows up as a lone
// "=", which is how the tests recognise the empty row.
QStringList rows(const QStandardItemModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, 0).data().toString() + QLatin1Char('=') + model->index(row, 1).data().toString();
    return out;
}

// QMap is walked in key order, so the text does not depend on the order of insertion: Z=9 and B=2
// give "B=2;Z=9".
QString clipboardText(const QMap<QString, QString> &clipboard)
{
    QStringList out;
    for (auto it = clipboard.cbegin(); it != clipboard.cend(); ++it)
        out << it.key() + QLatin1Char('=') + it.value();
    return out.join(QLatin1Char(';'));
}

// Attributes of the parsed screen. The dds and fmt values come back in the expected records as
// display="LGDSP1|F1", so changing them here means changing those expectations as well.
const QString kHeader = QStringLiteral(R"(dds="LGDSP1" fmt="F1" user="ANNA")");

// A procedure declaring P1 in records 1 and 3 (the default from record 1), a table parameter LOC
// and one whose selection has no "=".
const QString kProcedure = QStringLiteral(
    R"(<?xml version="1.0" encoding="utf-8"?>)"
    "<Root>"
    R"(<UserInput_000001><ClipboardOutput><F parameter="1">P1</F><G>NOPAR</G></ClipboardOutput>)"
    "<DataIn><A><F>first</F></A><B><F>last</F></B></DataIn></UserInput_000001>"
    R"(<UserInput_000002><TableSelection><LOC parameter="1" sel="ART=LOCP" defaultValue="K1"/>)"
    R"(<QTY parameter="1" sel="QTY" defaultValue="5"/></TableSelection></UserInput_000002>)"
    R"(<UserInput_000003><ClipboardOutput><F parameter="1">P1</F></ClipboardOutput>)"
    "<DataIn><A><F>other</F></A></DataIn></UserInput_000003>"
    "</Root>");

} // namespace

// QTest::addColumn and QFETCH need a known meta type, and these two function types are used as
// data columns. Answer is not a column and needs no declaration. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Prepare)

class TestTestInformation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before each test function and again before each data row, so no row sees settings,
    // files or answers left by another one.
    void init();
    void cleanup();

    // Qt Test calls the function with the suffix _data first and then runs the test of the same
    // name once for each row, so the two names must stay in step.
    void tabsByState_data();
    void tabsByState();
    void recordShown();
    void procedureParameters();
    void procedureFilesBeyondTheBounds_data();
    void procedureFilesBeyondTheBounds();
    void oneEmptyParameterRow();

    void actionWhileRecording_data();
    void actionWhileRecording();
    void missingProcedureAskedAgain();
    void newProcedureStartsASession();
    void replayWritesNothing();

private:
    // Uses mConfig and mScreen, so it works only after init(). The tests hold the result in a
    // local variable, which is gone before cleanup() drops the screen.
    std::unique_ptr<TestManager> makeManager();

    // Declared before mConfig on purpose: members are destroyed in reverse order, so the settings
    // are written back while their folder still exists.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ZAVConfig> mConfig;
    std::unique_ptr<WidgetTest::Screen> mScreen;
    // The dialogs run so far, in order: the class name of each, and for a message box also its
    // text after a bar.
    QStringList mQuestions;
    // The answers still to be given, first one next. Each receives the dialog, may fill it in and
    // returns the result code that the dialog would have given.
    QList<Answer> mAnswers;
};

void TestTestInformation::initTestCase()
{
    // Sends the standard locations to Qt's test folders, so that a run does not touch the user's
    // own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    // Takes the place of running a dialog, so no test waits for a user. Each dialog is noted in
    // mQuestions and then handed to the next queued answer.
    TestManagerInternal::setDialogRunner([this](QDialog *dialog) {
        QString text = QLatin1String(dialog->metaObject()->className());
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text += QLatin1Char('|') + box->text();
        mQuestions << text;
        // With no answer left the dialog counts as cancelled. An unexpected dialog therefore does
        // not block the run, but it does appear in mQuestions. The answer leaves the queue before
        // it is called.
        return mAnswers.isEmpty() ? int(QDialog::Rejected) : mAnswers.takeFirst()(dialog);
    });
}

void TestTestInformation::cleanupTestCase()
{
    // The runner holds a pointer to this test object, so it is taken out before the object is
    // destroyed.
    TestManagerInternal::setDialogRunner({});
}

void TestTestInformation::init()
{
    // The last test's settings are written back on destruction: before their folder goes.
    mConfig.reset();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    // The settings file lies in the fresh folder, so each test begins without stored values. The
    // script path set next points to the same folder, which keeps the written scripts there too.
    mConfig = std::make_unique<ZAVConfig>(mDir->filePath(QStringLiteral("instance.xml")));
    mConfig->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir->path());
    mScreen = std::make_unique<WidgetTest::Screen>();
    QVERIFY(mScreen->parse(QStringLiteral("<SubDisplay %1/>").arg(kHeader)));
    mQuestions.clear();
    mAnswers.clear();
}

void TestTestInformation::cleanup()
{
    // An answer left over means that a dialog did not come up. The check returns at once when it
    // fails; init() then replaces the screen and clears the queue, so the next test is not
    // affected.
    QVERIFY2(mAnswers.isEmpty(), "a dialog the test expected was not shown");
    mScreen.reset();
}

std::unique_ptr<TestManager> TestTestInformation::makeManager()
{
    QHash<QString, QVariant> parameters{{QStringLiteral("SessionID"), QStringLiteral("S1")}};
    // The manager gets a bare pointer to the settings, which this class goes on owning. The
    // display is set afterwards, so that new records can name the screen they belong to.
    auto manager = std::make_unique<TestManager>(parameters, mConfig.get());
    manager->setCurrentDisplay(mScreen->rootWidget());
    return manager;
}

// The mode numbers are the manager's states: 4 idle, 1 replay, 5 recording. The rows show that the
// XML tab needs both a record and a state other than idle, and that the continuation box needs
// recording at the main menu.
void TestTestInformation::tabsByState_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("continueEnabled");

    QTest::newRow("idle: no XML, whatever the record") << 4 << true << true << 1 << false << false;
    QTest::newRow("replay: XML, page only shown") << 1 << true << true << 2 << false << false;
    QTest::newRow("recording without a record") << 5 << true << false << 1 << true << true;
    QTest::newRow("recording off the main menu") << 5 << false << true << 2 << true << false;
    QTest::newRow("recording at the main menu") << 5 << true << true << 2 << true << true;
}

void TestTestInformation::tabsByState()
{
    QFETCH(int, mode);
    QFETCH(bool, allowed);
    QFETCH(bool, withRecord);
    QFETCH(int, tabs);
    QFETCH(bool, editable);
    QFETCH(bool, continueEnabled);

    const QDomElement record = withRecord ? parsed(QStringLiteral("<UserInput_000001/>")) : QDomElement();
    QDir dir(mDir->path());
    TestInformationDialog dialog(record, mode, false, allowed, &dir, QDomElement());
    auto *tabWidget = dialog.findChild<QTabWidget *>();
    QCOMPARE(tabWidget->count(), tabs);
    // The page with the input fields is the last tab: index 0 when it stands alone, index 1 when
    // the XML tab comes before it.
    QCOMPARE(tabWidget->widget(tabs - 1)->isEnabled(), editable);
    // A widget counts as disabled when a parent is disabled, so the box can be enabled only on an
    // enabled page, whatever its own setting.
    QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("ContinueTest"))->isEnabled(), continueEnabled && editable);
    // Even without any parameters the table has its one empty row, ready for input.
    QCOMPARE(rows(dialog.getParameterModel()), QStringList{"="});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PGM2804"));
}

// Builds the dialog from a full record. The parameters are passed as an element of their own, here
// the child taken from that same record.
void TestTestInformation::recordShown()
{
    const QDomElement record = parsed(QStringLiteral(
        "<UserInput_000002 display=\"D|F\"><!--first--><ART check=\"2\">A1</ART><!--second-->"
        "<ExternalProcedure>/scripts/sub.xml</ExternalProcedure>"
        "<FixClipboardParameters><A>7</A><B/></FixClipboardParameters></UserInput_000002>"));
    QDir dir(mDir->path());
    TestInformationDialog dialog(record, 5, true, true, &dir,
                                 record.firstChildElement(QStringLiteral("FixClipboardParameters")));
    auto *text = dialog.findChild<QTextEdit *>();
    QVERIFY(text);
    // The record is written into a single line above, so the line break and the four spaces can
    // only come from the dialog's own indentation.
    QVERIFY(text->toPlainText().contains(QStringLiteral("\n    <ART check=\"2\">A1</ART>")));
    QCOMPARE(text->font().family(), QStringLiteral("Courier"));
    QCOMPARE(text->font().pointSize(), 9);
    QVERIFY(!(text->textInteractionFlags() & Qt::TextEditable));
    QVERIFY(text->document()->findChild<Highlighter *>());
    // Typing changes nothing.
    text->setFocus();
    // The keys go straight to the text field, which shows that it is really read-only and not just
    // flagged so.
    QTest::keyClicks(text, QStringLiteral("xyz"));
    QVERIFY(!text->toPlainText().contains(QStringLiteral("xyz")));

    // Of the two comments in the record the first one fills the field. A set check box is reported
    // as the text "1".
    QCOMPARE(dialog.getValue(QStringLiteral("Comments")), QStringLiteral("first"));
    QCOMPARE(dialog.getValue(QStringLiteral("ContinueTest")), QStringLiteral("1"));
    QCOMPARE(dialog.getValue(QStringLiteral("ExternalProcedure")), QStringLiteral("/scripts/sub.xml"));
    // The empty element B becomes a row with a name and no value, and the empty row follows the
    // parameters of the record.
    QCOMPARE(rows(dialog.getParameterModel()), (QStringList{"A=7", "B=", "="}));
    QCOMPARE(dialog.getParameterModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("SFT0461"));
}

// Chooses a procedure file three times in one dialog: a good one, a broken one and none. Each step
// starts from the table and the path left by the step before.
void TestTestInformation::procedureParameters()
{
    const QString procedure = mDir->filePath(QStringLiteral("sub.xml"));
    QVERIFY(writeFile(procedure, kProcedure));
    QDir dir(mDir->path());
    TestInformationDialog dialog(parsed(QStringLiteral("<UserInput_000001/>")), 5, false, true, &dir,
                                 parsed(QStringLiteral("<FixClipboardParameters><OLD>1</OLD></FixClipboardParameters>")));
    // The file dialog goes through the same runner as the others. The cast relies on the queue
    // order: this answer must meet the file dialog and nothing else.
    mAnswers << [&](QDialog *chooser) {
        static_cast<QFileDialog *>(chooser)->selectFile(procedure);
        return int(QDialog::Accepted);
    };
    // The table is replaced, so OLD goes. P1 gets "last" because record 1 holds F twice and the
    // later value wins, while "other" in record 3 comes too late. LOCP is the part after "=" in
    // ART=LOCP. QTY has no "=" and G is not marked as a parameter, so neither appears.
    dialog.openFileDialog();
    QCOMPARE(dialog.getValue(QStringLiteral("ExternalProcedure")), QDir::toNativeSeparators(procedure));
    // The directory object belongs to the caller and is changed by the dialog: afterwards it holds
    // the full path of the chosen file, not just its folder.
    QCOMPARE(dir.path(), procedure);
    // The empty row first, each parameter once, in the order declared.
    QCOMPARE(rows(dialog.getParameterModel()), (QStringList{"=", "P1=last", "LOCP=K1"}));

    // A file that is no script keeps the table.
    const QString broken = mDir->filePath(QStringLiteral("broken.xml"));
    QVERIFY(writeFile(broken, QStringLiteral("<Root><UserInput_000001>")));
    mAnswers << [&](QDialog *chooser) {
        static_cast<QFileDialog *>(chooser)->selectFile(broken);
        return int(QDialog::Accepted);
    };
    // Only the table is kept here. The path field does take the name of the broken file, as the
    // last check of this test shows.
    dialog.openFileDialog();
    QCOMPARE(rows(dialog.getParameterModel()), (QStringList{"=", "P1=last", "LOCP=K1"}));
    // Cancelled: nothing changes.
    dialog.openFileDialog();
    // No answer was queued for the third call, so the runner cancelled it. The field still names
    // the file from the second call.
    QCOMPARE(dialog.getValue(QStringLiteral("ExternalProcedure")), QDir::toNativeSeparators(broken));
}

void TestTestInformation::procedureFilesBeyondTheBounds_data()
{
    QTest::addColumn<QByteArray>("procedure");
    QTest::addColumn<QStringList>("parameters"); // the table once the file is chosen
    // Each level is closed again, so the text is well formed and only its depth can be the reason
    // for turning it down.
    const QByteArray nested = QByteArray("<a>").repeated(30000) + QByteArray("</a>").repeated(30000);
    // This record alone would give the row P1=x, as the last data row shows. Where it stands in a
    // file that is refused, a lone "=" proves that nothing was taken from the readable part.
    const QByteArray first = R"(<UserInput_000001><ClipboardOutput><F parameter="1">P1</F></ClipboardOutput>)"
                             "<DataIn><A><F>x</F></A></DataIn></UserInput_000001>";
    // The dialog's own parser broke its stack on these; the table stays as it was.
    QTest::newRow("30000 nested levels") << "<Root>" + first + nested + "</Root>" << QStringList{"="};
    QTest::newRow("UTF-7 markup of 30000 levels behind an undeclared &nbsp;")
        << ZavTest::utf7NestedDocument("Root", 30000) << QStringList{"="};
    QTest::newRow("80000 attributes on one start tag")
        << "<Root" + ZavTest::numberedAttributes(80000) + ">" + first + "</Root>" << QStringList{"="};
    // Neither count is large by itself, but 2000 declarations in scope over 2000 elements make
    // 4,000,000 pairs.
    QTest::newRow("2000 prefixes on the root over 2000 elements")
        << "<Root" + ZavTest::prefixDeclarations(2000) + ">" + first + QByteArray("<X/>").repeated(2000) + "</Root>"
        << QStringList{"="};
    // What the parser reads within the bounds is read as before.
    QTest::newRow("an entity defined as a character reference, and a vertical tab")
        << "<!DOCTYPE Root [<!ENTITY nbsp \"&#160;\">]><Root>" + first + "<Note>a&nbsp;\x0b</Note></Root>"
        << QStringList{"=", "P1=x"};
}

// A chosen procedure file is read within the bounds of every script, in a moment and without
// taking the dialog down.
void TestTestInformation::procedureFilesBeyondTheBounds()
{
    QFETCH(QByteArray, procedure);
    QFETCH(QStringList, parameters);
    const QString name = mDir->filePath(QStringLiteral("procedure.xml"));
    QFile file(name);
    // The bytes are written as they are instead of through writeFile(), which takes a QString and
    // would encode them again. One data row depends on its own encoding reaching the parser.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(procedure), qint64(procedure.size()));
    // Closing flushes the data, so the dialog finds the whole file on disk.
    file.close();
    QDir dir(mDir->path());
    TestInformationDialog dialog(parsed(QStringLiteral("<UserInput_000001/>")), 5, false, true, &dir, QDomElement());
    mAnswers << [&](QDialog *chooser) {
        static_cast<QFileDialog *>(chooser)->selectFile(name);
        return int(QDialog::Accepted);
    };
    // Started after the file is written and the dialog is built, so only the choosing and reading
    // are measured.
    ZavTest::AtOnceTimer timer;
    dialog.openFileDialog();
    QVERIFY2(timer.within(5), qPrintable(timer.said()));
    // The path is entered for each data row, whether or not the table could be filled from the
    // file.
    QCOMPARE(dialog.getValue(QStringLiteral("ExternalProcedure")), QDir::toNativeSeparators(name));
    QCOMPARE(rows(dialog.getParameterModel()), parameters);
}

// Drives the model directly and checks how it keeps itself in order. The name of the outer element
// does not matter: its children A and B become rows 0 and 1, and row 2 is the empty one.
void TestTestInformation::oneEmptyParameterRow()
{
    QDir dir(mDir->path());
    TestInformationDialog dialog(QDomElement(), 5, false, true, &dir,
                                 parsed(QStringLiteral("<F><A>1</A><B>2</B></F>")));
    QStandardItemModel *model = dialog.getParameterModel();
    // Typing a name into the empty row adds a new empty row.
    model->setData(model->index(2, 0), QStringLiteral("C"));
    QCOMPARE(rows(model), (QStringList{"A=1", "B=2", "C=", "="}));
    // Clearing a name removes that row once another empty row exists.
    model->setData(model->index(0, 0), QString());
    // For a moment rows 0 and 3 both had no name. The lower one was dropped, and the cleared row
    // stays with its value 1 as the unnamed row.
    QCOMPARE(rows(model), (QStringList{"=1", "B=2", "C="}));
    model->setData(model->index(1, 0), QString());
    // Now the unnamed row 0 lies above the cleared row 1, so this time the cleared row itself
    // goes, together with its value 2.
    QCOMPARE(rows(model), (QStringList{"=1", "C="}));
}

// Each row sets up the manager, edits the dialog and answers OK or cancel. It then names the
// expected record in canonical form, the continuation point, the clipboard and the dialogs shown.
void TestTestInformation::actionWhileRecording_data()
{
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("continuation"); // "-" when there is none
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("questions");

    const Prepare nothing = [](TestManager *) {};
    // Makes a record holding one field and puts a comment in front of it. QDom elements are shared
    // handles, so the change lands in the manager's own document.
    const Prepare commented = [](TestManager *m) {
        m->setTestValue(QStringLiteral("F"), QStringLiteral("v"), 2, 0, QString());
        QDomElement record = m->currentUserInput();
        record.insertBefore(record.ownerDocument().createComment(QStringLiteral("c1")), record.firstChild());
    };
    const Prepare atMenu = [](TestManager *m) { m->setAtMenu(true); };
    // Returns a preparation that stands at the main menu and already has a continuation point with
    // the given record number. The number is captured by value, because the function runs only
    // later, from the test.
    const auto continuingAt = [](const QString &number) {
        return Prepare([number](TestManager *m) {
            m->setAtMenu(true);
            QDomElement root = m->getRecordRoot();
            QDomElement continuation = root.ownerDocument().createElement(QStringLiteral("TestCaseContinue"));
            continuation.appendChild(root.ownerDocument().createTextNode(number));
            root.appendChild(continuation);
        });
    };
    // Leaves a record with nothing but the parameter A=1. With no record yet, one is made by
    // writing a field, and the field is then taken out. Z goes into the clipboard only, to show
    // that foreign entries survive.
    const Prepare fixed = [](TestManager *m) {
        QDomElement record = m->currentUserInput();
        if (record.isNull()) {
            m->setTestValue(QStringLiteral("F"), QStringLiteral("v"), 2, 0, QString());
            record = m->currentUserInput();
            record.removeChild(record.firstChild());
        }
        QDomDocument document = record.ownerDocument();
        QDomElement parameters = document.createElement(QStringLiteral("FixClipboardParameters"));
        QDomElement a = document.createElement(QStringLiteral("A"));
        a.appendChild(document.createTextNode(QStringLiteral("1")));
        parameters.appendChild(a);
        record.appendChild(parameters);
        m->getClipboard().insert(QStringLiteral("A"), QStringLiteral("1"));
        m->getClipboard().insert(QStringLiteral("Z"), QStringLiteral("9"));
    };
    const Edit none = [](TestInformationDialog *) {};
    const auto comment = [](const QString &text) {
        return Edit([text](TestInformationDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("Comments"))->setText(text);
        });
    };
    const auto continueTest = [](bool on) {
        return Edit([on](TestInformationDialog *d) { d->findChild<QCheckBox *>(QStringLiteral("ContinueTest"))->setChecked(on); });
    };
    // Takes the cells in pairs of name and value; an odd one at the end is ignored. The row is
    // looked up afresh for each pair, since naming the empty row adds another below it.
    const auto parameters = [](const QStringList &cells) {
        return Edit([cells](TestInformationDialog *d) {
            QStandardItemModel *model = d->getParameterModel();
            for (int i = 0; i + 1 < cells.size(); i += 2) {
                const int row = model->rowCount() - 1; // the empty row
                model->setData(model->index(row, 1), cells.at(i + 1));
                model->setData(model->index(row, 0), cells.at(i));
            }
        });
    };
    // OK writes this element even when the table holds no parameter.
    const QString empty = QStringLiteral("<FixClipboardParameters></FixClipboardParameters>");
    // A record made by the information action carries the display attribute. Rows whose record was
    // made earlier through setTestValue() expect a plain start tag instead.
    const QString open = QStringLiteral(R"(<UserInput_000001 display="LGDSP1|F1">)");
    const QString close = QStringLiteral("</UserInput_000001>");
    const QStringList once{"TestInformationDialog"};

    // The record is there although the dialog was cancelled, so it is made before the dialog is
    // answered. There is no continuation element and no parameter element, as those come with OK.
    QTest::newRow("cancel: the record made before stays") << nothing << false << none << open + close << "-" << ""
                                                           << once;
    // The continuation column is empty here, not "-": OK leaves a continuation element even if no
    // point was chosen, but without text. The comment stood before F and is now behind it.
    QTest::newRow("OK unchanged: comment moved last, empty entries")
        << commented << true << none
        << R"(<UserInput_000001><F check="2">v</F><!--c1-->)" + empty + close << "" << "" << once;
    QTest::newRow("comment replaced") << commented << true << comment(QStringLiteral("new"))
                                      << R"(<UserInput_000001><F check="2">v</F><!--new-->)" + empty + close << ""
                                      << "" << once;
    QTest::newRow("comment removed") << commented << true << comment(QString())
                                     << R"(<UserInput_000001><F check="2">v</F>)" + empty + close << "" << "" << once;
    // The number written is that of the current record, UserInput_000001.
    QTest::newRow("continuation set") << atMenu << true << continueTest(true) << open + empty + close << "1" << ""
                                      << once;
    // The box is cleared while the point names this very record, so the number becomes 0 and the
    // element stays.
    QTest::newRow("continuation here cleared") << continuingAt(QStringLiteral("1")) << true << continueTest(false)
                                               << open + empty + close << "0" << "" << once;
    // The point names record 5 and the current one is record 1. An unchecked box says nothing
    // about another record, so the 5 is left alone.
    QTest::newRow("continuation elsewhere kept") << continuingAt(QStringLiteral("5")) << true << continueTest(false)
                                                 << open + empty + close << "5" << "" << once;
    // Row 0 starts as A=1 and is turned into B=2. The old A leaves both the record and the
    // clipboard, B comes in, and Z is untouched.
    QTest::newRow("fixed parameters rebuilt, clipboard updated")
        << fixed << true << Edit([](TestInformationDialog *d) {
               QStandardItemModel *model = d->getParameterModel();
               model->setData(model->index(0, 0), QStringLiteral("B"));
               model->setData(model->index(0, 1), QStringLiteral("2"));
           })
        << "<UserInput_000001><FixClipboardParameters><B>2</B></FixClipboardParameters>" + close << "" << "B=2;Z=9"
        << once;
    // An XML name cannot start with a digit, so 1X cannot become an element. Only that entry is
    // lost: OK=b still reaches the record and the clipboard.
    QTest::newRow("a parameter id that is no name: skipped with a warning")
        << nothing << true << parameters({QStringLiteral("1X"), QStringLiteral("a"), QStringLiteral("OK"), QStringLiteral("b")})
        << open + "<FixClipboardParameters><OK>b</OK></FixClipboardParameters>" + close << "" << "OK=b"
        << QStringList{"TestInformationDialog", "QMessageBox|KRT0504 (1X)"};
}

void TestTestInformation::actionWhileRecording()
{
    QFETCH(Prepare, prepare);
    QFETCH(bool, accept);
    QFETCH(Edit, edit);
    QFETCH(QString, record);
    QFETCH(QString, continuation);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, questions);

    auto manager = makeManager();
    manager->setState(TestManager::RecordingState);
    prepare(manager.get());
    QSignalSpy sessions(manager.get(), &TestManager::createTestSession);
    // The first answer makes the edit in the dialog. The second is there for the warning box that
    // one data row expects.
    mAnswers << [&](QDialog *dialog) {
        edit(static_cast<TestInformationDialog *>(dialog));
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    };
    mAnswers << [](QDialog *) { return int(QDialog::Accepted); };
    manager->testInformationDialog();
    // Rows with one expected dialog do not use the second answer, and cleanup() would take it for
    // a missing dialog. A surplus box would still be caught by the comparison of mQuestions.
    if (questions.size() == 1)
        mAnswers.clear();
    QCOMPARE(mQuestions, questions);
    QCOMPARE(canonical(manager->currentUserInput()), record);
    const QDomElement continueElement = manager->getRecordRoot().firstChildElement(QStringLiteral("TestCaseContinue"));
    // Tells a missing element ("-") from one that is there without text.
    QCOMPARE(continueElement.isNull() ? QStringLiteral("-") : continueElement.text(), continuation);
    QCOMPARE(clipboardText(manager->getClipboard()), clipboard);
    // No edit in the table names a procedure, so none of the rows may ask for a new session.
    QCOMPARE(sessions.count(), 0);
}

// Three answers meet three dialogs in a fixed order: OK with a file that does not exist, the
// message about it, and the information dialog once more.
void TestTestInformation::missingProcedureAskedAgain()
{
    auto manager = makeManager();
    manager->setState(TestManager::RecordingState);
    const QString missing = mDir->filePath(QStringLiteral("gone.xml"));
    mAnswers << [&](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("ExternalProcedure"))->setText(missing);
        dialog->findChild<QLineEdit *>(QStringLiteral("Comments"))->setText(QStringLiteral("one"));
        return int(QDialog::Accepted);
    };
    mAnswers << [](QDialog *) { return int(QDialog::Accepted); };
    // Shown again with what the user entered; then cancelled.
    mAnswers << [](QDialog *dialog) {
        // The check sits in the result: only a dialog that still holds the comment "one" is
        // cancelled.
        return dialog->findChild<QLineEdit *>(QStringLiteral("Comments"))->text() == QLatin1String("one")
            ? int(QDialog::Rejected)
            : int(QDialog::Accepted);
    };
    manager->testInformationDialog();
    QCOMPARE(mQuestions, (QStringList{"TestInformationDialog", "QMessageBox|KRT0693", "TestInformationDialog"}));
    // What the first OK wrote stays; no procedure is named.
    QCOMPARE(canonical(manager->currentUserInput()),
             QStringLiteral(R"(<UserInput_000001 display="LGDSP1|F1"><!--one--><FixClipboardParameters>)"
                            R"(</FixClipboardParameters></UserInput_000001>)"));
}

// Goes through three rounds with one manager, each building on the record left by the last: a new
// procedure with the start cancelled, the same one again, and a different one that is started.
void TestTestInformation::newProcedureStartsASession()
{
    auto manager = makeManager();
    manager->setState(TestManager::RecordingState);
    manager->getClipboard().insert(QStringLiteral("K"), QStringLiteral("v"));
    // These four entries are the base of the request for the new session. The test later expects
    // two of them replaced and two passed on unchanged.
    manager->setSettingsSource([] {
        return QHash<QString, QVariant>{{QStringLiteral("TestXML"), QStringLiteral("old.xml")},
                                        {QStringLiteral("Testmodus"), QStringLiteral("1")},
                                        {QStringLiteral("TestSequenz"), QStringLiteral("3")},
                                        {QStringLiteral("Password"), QStringLiteral("secret")}};
    });
    const QString procedure = mDir->filePath(QStringLiteral("sub.xml"));
    QVERIFY(writeFile(procedure, kProcedure));
    QSignalSpy sessions(manager.get(), &TestManager::createTestSession);
    bool sessionFileFirst = false;
    // The slot runs directly inside the emit, so it sees whether the session file exists at that
    // moment. A check after the call could not show the order.
    connect(manager.get(), &TestManager::createTestSession, this, [&] {
        sessionFileFirst = QFile::exists(manager->sessionFilePath());
    });

    const auto chooseProcedure = [&](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("ExternalProcedure"))->setText(procedure);
        return int(QDialog::Accepted);
    };
    // First the start type is cancelled: the procedure stays named, no session.
    mAnswers << chooseProcedure << [](QDialog *) { return int(QDialog::Rejected); };
    manager->testInformationDialog();
    QCOMPARE(mQuestions, (QStringList{"TestInformationDialog", "TestExecutionDialog"}));
    QCOMPARE(sessions.count(), 0);
    // The path was already written with the first OK, before the start type was asked. The next
    // round depends on this to find the same procedure in the record.
    QCOMPARE(manager->currentUserInput().firstChildElement(QStringLiteral("ExternalProcedure")).text(), procedure);

    // The same procedure again starts nothing.
    mQuestions.clear();
    mAnswers << chooseProcedure;
    manager->testInformationDialog();
    QCOMPARE(mQuestions, QStringList{"TestInformationDialog"});

    // Another one with automatic replay.
    const QString other = mDir->filePath(QStringLiteral("other.xml"));
    // The content equals that of sub.xml, so it is the different path that makes this a new
    // procedure.
    QVERIFY(writeFile(other, kProcedure));
    mQuestions.clear();
    mAnswers << [&](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("ExternalProcedure"))->setText(other);
        return int(QDialog::Accepted);
    };
    mAnswers << [](QDialog *dialog) {
        auto *execution = static_cast<TestExecutionDialog *>(dialog);
        auto *type = execution->findChild<QComboBox *>(QStringLiteral("objStarttyp"));
        // The start type is picked by its stored data and not by label or position, so translated
        // or reordered entries do not disturb the test. The same "2" is expected as Testmodus in
        // the request.
        type->setCurrentIndex(type->findData(QStringLiteral("2")));
        return int(QDialog::Accepted);
    };
    manager->testInformationDialog();
    QCOMPARE(sessions.count(), 1);
    QVERIFY(sessionFileFirst);
    const auto request = sessions.first().first().value<QHash<QString, QVariant>>();
    QCOMPARE(request.value(QStringLiteral("TestXML")).toString(), other);
    QCOMPARE(request.value(QStringLiteral("Testmodus")).toString(), QStringLiteral("2"));
    QCOMPARE(request.value(QStringLiteral("TestSequenz")).toString(), QStringLiteral("3"));
    QCOMPARE(request.value(QStringLiteral("Password")).toString(), QStringLiteral("secret"));
    // Still four entries: TestXML and Testmodus were overwritten in place and nothing was added.
    QCOMPARE(request.size(), 4);
    const QDomElement record = manager->currentUserInput();
    // The new path replaced the one from the first round. A second element beside it would make
    // the count 2.
    QCOMPARE(record.elementsByTagName(QStringLiteral("ExternalProcedure")).size(), 1);
    QCOMPARE(record.firstChildElement(QStringLiteral("ExternalProcedure")).text(), other);
    // The clipboard went into the session file for the new session and stays here too.
    ZAVConfig session(manager->sessionFilePath());
    // Read through a settings object of its own, so the value comes from the file and not from the
    // manager's memory.
    QCOMPARE(session.value(QStringLiteral("Clipboard/K")).toString(), QStringLiteral("v"));
    QCOMPARE(manager->getClipboard().value(QStringLiteral("K")), QStringLiteral("v"));
}

// Fills in and accepts the dialog during a replay, and compares the script before and after. The
// continuation point and the current input number are both 2, so the box has to come up checked.
void TestTestInformation::replayWritesNothing()
{
    const QString script = mDir->filePath(QStringLiteral("replay.xml"));
    QVERIFY(writeFile(script, QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>)"
                                             "<Root><TestCaseContinue>2</TestCaseContinue>"
                                             R"(<UserInput_000001 display="D|F"/>)"
                                             R"(<UserInput_000002 display="D|F"><ART check="2">A1</ART>)"
                                             "</UserInput_000002></Root>")));
    auto manager = makeManager();
    QVERIFY(manager->openTestScript(script, TestManager::AutoMode, false));
    manager->setCurrentInputNumber(2);
    const QString before = canonical(manager->getScriptRoot());
    QString shown;
    QString continued;
    mAnswers << [&](QDialog *dialog) {
        auto *info = static_cast<TestInformationDialog *>(dialog);
        shown = info->findChild<QTextEdit *>()->toPlainText();
        continued = info->getValue(QStringLiteral("ContinueTest"));
        // Setting the text from code works even on a disabled page, so the dialog does hand back a
        // changed comment. The manager has to ignore it.
        info->findChild<QLineEdit *>(QStringLiteral("Comments"))->setText(QStringLiteral("ignored"));
        return int(QDialog::Accepted);
    };
    manager->testInformationDialog();
    // The replayed record, with its continuation point checked.
    QVERIFY(shown.contains(QStringLiteral("<ART check=\"2\">A1</ART>")));
    QCOMPARE(continued, QStringLiteral("1"));
    QCOMPARE(mQuestions, QStringList{"TestInformationDialog"});
    QCOMPARE(canonical(manager->getScriptRoot()), before);
    // The recording side is unchanged as well: its root has no children, neither a record nor a
    // continuation element.
    QCOMPARE(canonical(manager->getRecordRoot()), QStringLiteral("<Root></Root>"));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTestInformation)
#include "tst_testinformation.moc"
