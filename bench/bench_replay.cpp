// One replay step of a table: a 10,000 × 20 host table replayed against a record holding 0, 50 or
// 500 cell check elements (row_N_col_F, check="2"): every cell unformatted, disabled and looked up
// among the checks, the checked cells coloured, the report flushed. The floor is the plain loop of
// the table-check benchmark: the same cell names built, each looked up in a QHash of expected
// texts, a report line written per cell with a QTextStream. Milliseconds per step and the ratio.
// Then the trigger: a display arrives (the record's step prepared, the fields checked, the trigger
// armed after a "DisplayWait" of 5 ms) until its refresh key is triggered, beside a bare 5 ms
// single-shot timer awaited in the same event loop (the floor).

#include "pairratios.h"

#include "duravo.h"
#include "guiobjectcreator.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "navigationbarinterface.h"
#include "testmanager.h"
#include "testmanagerrunner.h"
#include "zavconfig.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavfiledownloaderinterface.h"
#include "zavtableview.h"
#include "widgetstorage.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <memory>

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 20;

QString fieldName(int column)
{
    return QStringLiteral("F%1").arg(column, 2, 10, QLatin1Char('0'));
}

QString cellText(int row, int column)
{
    return QStringLiteral("V%1").arg((row * 7 + column) % 50);
}

QString displayXml()
{
    QString xml = QStringLiteral("<SubDisplay><Table Name=\"T\" rows=\"%1\" cols=\"%2\">").arg(kRows).arg(kColumns);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c)
            xml += QStringLiteral("<I R=\"%1\" C=\"%2\" fmt=\"F\" fld=\"%3\" type=\"10\" sz=\"4\" T=\"%4\"/>")
                       .arg(r + 1)
                       .arg(c + 1)
                       .arg(fieldName(c), cellText(r, c));
    }
    return xml + QStringLiteral("</Table></SubDisplay>");
}

struct Fixture
{
    ObjectSettings settings;
    ObjectParser parser{&settings};
    std::unique_ptr<QObject> root;
    ZAVTableView *table = nullptr;
};

std::unique_ptr<Fixture> &fixtureSlot()
{
    static std::unique_ptr<Fixture> made;
    return made;
}

// The table, built once; released before the application goes.
Fixture &fixture()
{
    std::unique_ptr<Fixture> &entry = fixtureSlot();
    if (!entry) {
        entry = std::make_unique<Fixture>();
        entry->parser.setSessionID(QStringLiteral("BENCH"));
        entry->parser.setRootObject(nullptr);
        QXmlSimpleReader reader;
        reader.setContentHandler(&entry->parser);
        reader.setErrorHandler(&entry->parser);
        QXmlInputSource source;
        source.setData(displayXml());
        if (!reader.parse(&source, false))
            std::abort();
        entry->root.reset(entry->parser.getRootObject());
        entry->table = entry->root->findChild<ZAVTableView *>(QStringLiteral("T"));
        if (!entry->table)
            std::abort();
    }
    return *entry;
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A record with count check elements spread over the table; every other one fails.
QString recordWithChecks(int count)
{
    QString body;
    for (int i = 0; i < count; ++i) {
        const int row = int((qint64(i) * kRows) / qMax(1, count));
        const int column = i % kColumns;
        const QString name = QStringLiteral("row_%1_col_").arg(row + 1) + fieldName(column);
        const QString value = i % 2 ? QStringLiteral("X") : cellText(row, column);
        body += QStringLiteral("<%1 check=\"2\">%2</%1>").arg(name, value);
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root><SessionID>S1</SessionID>"
                          "<UserInput_000001 display=\"D|F\">%1</UserInput_000001></Root>")
        .arg(body);
}

void BM_Replay_TableStep(benchmark::State &state)
{
    const int checks = int(state.range(0));
    Fixture &f = fixture();
    ZAVConfig config(folder().filePath(QStringLiteral("instance.xml")));
    config.setValue(QStringLiteral("TestManager/TestScriptPath"), folder().path());
    const QString script = folder().filePath(QStringLiteral("replay%1.xml").arg(checks));
    {
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(recordWithChecks(checks).toUtf8());
    }
    QHash<QString, QVariant> parameters{{QStringLiteral("SessionID"), QStringLiteral("S1")}};
    auto manager = std::make_unique<TestManager>(parameters, &config);
    if (!manager->openTestScript(script, TestManager::AutoMode, false))
        std::abort();
    manager->setCurrentInputNumber(1);
    ZAVDataModel *model = f.table->getDataModel();
    QList<QModelIndex> selection;
    for (auto _ : state) {
        manager->replayTable(f.table, model, &selection, 0);
        manager->flushReport();
    }
    QString text;
    manager->finishReport(&text);
    QFile::remove(text.mid(13));
    state.counters["checks"] = checks;
}

void BM_Replay_PlainLoop(benchmark::State &state)
{
    Fixture &f = fixture();
    QHash<QString, QString> expected;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            expected.insert(QStringLiteral("row_%1_col_").arg(r + 1) + fieldName(c), QStringLiteral("V%1").arg(c));
    for (auto _ : state) {
        QFile out(folder().filePath(QStringLiteral("plain.html")));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        QTextStream stream(&out);
        ZAVDataModel *model = f.table->getDataModel();
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const QString name = QStringLiteral("row_%1_col_").arg(r + 1) + fieldName(c);
                const QString actual = model->index(r, c).data().toString();
                const bool ok = expected.value(name) == actual;
                stream << (ok ? "<div class=\"okfield\">" : "<div class=\"error\">") << "000001|05:06:07| <b>Table Field check: </b><span>"
                       << name << '=' << actual << " </span></div>\n";
            }
        }
        stream.flush();
    }
    state.counters["checks"] = double(state.range(0));
}

constexpr int kDisplayWaitMs = 5;

// The window's navigation bar as far as the replay uses it.
class NavigationBar : public QToolBar, public NavigationBarInterface
{
public:
    NavigationBar()
    {
        line.setObjectName(QStringLiteral("mDirectLine"));
        enter.setObjectName(QStringLiteral("enterAction"));
        addAction(&enter);
    }
    void setDirectLineText(const QString &text) override { line.setText(text); }
    void setDirectLineReadOnly(bool readOnly) override { line.setReadOnly(readOnly); }
    void setEnterActionDisabled(bool disabled) override { enter.setDisabled(disabled); }
    QAction *getEnterAction() const override { return const_cast<QAction *>(&enter); }
    QWidget *getDirectLineWidget() const override { return const_cast<QLineEdit *>(&line); }

    QLineEdit line;
    QAction enter{QStringLiteral("Enter"), nullptr};
};

void BM_Replay_DisplayToTrigger(benchmark::State &state)
{
    ObjectSettings settings;
    ObjectParser parser{&settings};
    parser.setSessionID(QStringLiteral("BENCH"));
    parser.setRootObject(nullptr);
    QXmlSimpleReader reader;
    reader.setContentHandler(&parser);
    reader.setErrorHandler(&parser);
    QXmlInputSource source;
    source.setData(QStringLiteral("<SubDisplay Name=\"DSP\" dds=\"D\" fmt=\"F\"><ButtonArea Name=\"KEYS\">"
                                  "<Button Name=\"F3\" T=\"Exit\" shortcut=\"F3\"/><Button Name=\"F5\" T=\"Refresh\" shortcut=\"F5\"/>"
                                  "</ButtonArea></SubDisplay>"));
    if (!reader.parse(&source, false))
        std::abort();
    std::unique_ptr<QObject> root(parser.getRootObject());
    auto *display = qobject_cast<QWidget *>(root.get());
    QAction *refresh = root->findChild<QAction *>(QStringLiteral("F5"));
    if (!display || !refresh)
        std::abort();

    ZAVConfig config(folder().filePath(QStringLiteral("instance.xml")));
    config.setValue(QStringLiteral("TestManager/TestScriptPath"), folder().path());
    const QString script = folder().filePath(QStringLiteral("trigger.xml"));
    {
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root><SessionID>S1</SessionID>"
                                  "<UserInput_000001 display=\"D|F\"><DisplayWait>%1</DisplayWait>"
                                  "<DataIn><F><IN05>1</IN05></F></DataIn></UserInput_000001></Root>")
                       .arg(kDisplayWaitMs)
                       .toUtf8());
    }
    WidgetStorage window;
    NavigationBar bar;
    window.appendToolBarToList(&bar);
    QHash<QString, QVariant> parameters{{QStringLiteral("SessionID"), QStringLiteral("S1")}};
    auto manager = std::make_unique<TestManager>(parameters, &config);
    manager->setReplayTimings(0, 5, 5);
    if (!manager->openTestScript(script, TestManager::AutoMode, false))
        std::abort();
    manager->setCurrentWindow(&window);
    QEventLoop loop;
    QObject::connect(refresh, &QAction::triggered, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    for (auto _ : state) {
        manager->setCurrentInputNumber(1);
        manager->setCurrentDisplay(display);
        QString action;
        manager->executeUserInput(action);
        manager->performNextAction(false);
        manager->checkFieldValues(false);
        manager->scheduleTrigger();
        guard.start(2000);
        if (loop.exec() != 0) {
            state.SkipWithError("no trigger");
            break;
        }
        guard.stop();
    }
    QString text;
    manager->finishReport(&text);
    QFile::remove(text.mid(13));
}

void BM_Replay_WaitFloor(benchmark::State &state)
{
    QEventLoop loop;
    for (auto _ : state) {
        QTimer::singleShot(kDisplayWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

#define STEP(f) BENCHMARK(f)->Arg(0)->Arg(50)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)
STEP(BM_Replay_TableStep);
STEP(BM_Replay_PlainLoop);
#define WAIT(f) BENCHMARK(f)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)
WAIT(BM_Replay_DisplayToTrigger);
WAIT(BM_Replay_WaitFloor);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    ObjectParser::addObjectCreateInterface(new GuiObjectCreator, QString());
    const int result = BenchPairs::run(argc, argv, {{"BM_Replay_TableStep", "BM_Replay_PlainLoop", ""}, {"BM_Replay_DisplayToTrigger", "BM_Replay_WaitFloor", ""}});
    fixtureSlot().reset();
    return result;
}
