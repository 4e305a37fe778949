// One replay step of a table: a 10,000 × 20 host table replayed against a record holding 0, 50 or
// 500 cell check elements (row_N_col_F, check="2"): every cell unformatted, disabled and looked up
// among the checks, the checked cells coloured, the report flushed. The floor does the same walk
// with Qt alone: every cell read and disabled, its name built and looked up in a QHash of the
// record's checks, a checked cell compared, coloured and reported by one line through a
// QTextStream. Milliseconds per step and the ratio.
// Then the trigger: a display arrives (the record's step prepared, the fields checked, the trigger
// armed after a "DisplayWait" of 5 ms) until its refresh key is triggered, beside a bare 5 ms
// single-shot timer awaited in the same event loop (the floor).
// Last, a whole run against the demo host of a host simulator process on loopback: a script of
// records with a "DisplayWait" of 100 ms replayed in a session (menu, form, window, round and
// round); per display the time from its arrival to the trigger that sends its step, and the run's
// length beside the waits alone (the floor). ZAV_BENCH_REPLAY_RECORDS sets the number of records
// (30 by default; 1,000 take some two minutes).

#include "pairratios.h"

#include "breakmessagedialog.h"
#include "comguises.h"
#include "defaultcominstance.h"
#include "guiinstanceinterface.h"
#include "scenor.h"
#include "zavguiinstance.h"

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
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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

#include <algorithm>
#include <memory>
#include <vector>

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

// The floor: the same walk with Qt alone. Every cell of the same table read as text and
// disabled, its name built and looked up among the record's checks (a QHash of the same
// check elements); a checked cell compared, coloured and reported by one line through a
// QTextStream; the report flushed once per step.
void BM_Replay_PlainLoop(benchmark::State &state)
{
    const int checks = int(state.range(0));
    Fixture &f = fixture();
    QHash<QString, QString> expected;
    {
        QDomDocument record;
        if (!record.setContent(recordWithChecks(checks)))
            std::abort();
        const QDomElement input = record.documentElement().firstChildElement(QStringLiteral("UserInput_000001"));
        for (QDomElement check = input.firstChildElement(); !check.isNull(); check = check.nextSiblingElement())
            expected.insert(check.tagName(), check.text());
    }
    QFile out(folder().filePath(QStringLiteral("plain.html")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    QTextStream stream(&out);
    ZAVDataModel *model = f.table->getDataModel();
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names << fieldName(c);
    const QBrush good(Qt::green);
    const QBrush bad(Qt::red);
    for (auto _ : state) {
        for (int r = 0; r < rows; ++r) {
            const QString prefix = QStringLiteral("row_%1_col_").arg(r + 1);
            for (int c = 0; c < columns; ++c) {
                const QModelIndex index = model->index(r, c);
                ZAVDataItem *item = model->itemFromIndex(index);
                if (!item)
                    continue;
                const QString actual = index.data().toString().trimmed();
                item->setDisabled(true);
                const QString name = prefix + names.at(c);
                const auto check = expected.constFind(name);
                if (check == expected.constEnd())
                    continue;
                const bool ok = *check == actual;
                item->setData(item->getColumn(), Qt::BackgroundRole, ok ? good : bad);
                stream << (ok ? "<div class=\"okfield\">" : "<div class=\"error\">")
                       << "000001|05:06:07| <b>Field check: </b><span>" << name << '=' << check->toHtmlEscaped()
                       << (ok ? QStringLiteral(" - OK") : QStringLiteral(" - Error value: ") + actual.toHtmlEscaped())
                       << "</span></div>\n";
            }
        }
        stream.flush();
    }
    state.counters["checks"] = checks;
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

constexpr int kHostWaitMs = 100;

int hostRecords()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("ZAV_BENCH_REPLAY_RECORDS", &ok);
    return ok && wanted > 0 ? wanted : 30;
}

// Closes the host's break messages as a reader would.
class BreakMessageReader : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<BreakMessageDialog *>(watched))
            QMetaObject::invokeMethod(watched, "close", Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

// The demo round as the recorder writes it: the menu choice, the form with its article, the
// window's OK button; every record waits 100 ms.
QString hostScript(int records)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>"
                                  "<SessionID>BNC</SessionID><StartType>KRT</StartType>"
                                  "<TransferClipboard>0</TransferClipboard>");
    for (int i = 1; i <= records; ++i) {
        const QString name = QStringLiteral("UserInput_%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString wait = QStringLiteral("<DisplayWait>%1</DisplayWait>").arg(kHostWaitMs);
        switch ((i - 1) % 3) {
        case 0:
            text += QStringLiteral("<%1 display=\"LGDSP975|MAINMENU\">%2<Control type=\"MenuRequest\" mnu=\"1\"/></%1>")
                        .arg(name, wait);
            break;
        case 1:
            text += QStringLiteral("<%1 display=\"LGDSP100|RECEIPT\">%2<DataIn><RECEIPT><ART>4711</ART></RECEIPT></DataIn></%1>")
                        .arg(name, wait);
            break;
        default:
            text += QStringLiteral("<%1 display=\"LGDSP100|CONFIRM\">%2<Control type=\"FunctionCall\" fld=\"Ok\" T=\"\"/></%1>")
                        .arg(name, wait);
            break;
        }
    }
    return text + QStringLiteral("</Root>");
}

// The host simulator's demo host as a process of its own; its port, or 0.
quint16 startHostSimulator(QProcess *process)
{
    process->setProgram(QStringLiteral(HOSTSIM_PATH));
    process->setArguments({QStringLiteral("--demo"), QStringLiteral(DEMO_SCREENS_DIR), QStringLiteral("--port"), QStringLiteral("0")});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start();
    if (!process->waitForStarted(10000))
        return 0;
    QByteArray output;
    static const QRegularExpression port(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    while (process->waitForReadyRead(10000)) {
        output += process->readAllStandardOutput();
        const QRegularExpressionMatch match = port.match(QString::fromLatin1(output));
        if (match.hasMatch())
            return quint16(match.captured(1).toUInt());
    }
    return 0;
}

// A session replaying the script in mode 1 against the host process: from each display's arrival
// to the send of its step (the session starts transmitting), until the script ends.
void BM_Replay_HostRun(benchmark::State &state)
{
    const int records = hostRecords();
    QProcess host;
    const quint16 port = startHostSimulator(&host);
    if (!port) {
        state.SkipWithError("host simulator did not start");
        return;
    }
    QTemporaryDir dir;
    ZAVConfig global(dir.filePath(QStringLiteral("global.xml")));
    global.setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    global.setValue(QStringLiteral("MLTSRVPORT1"), QString::number(port));
    global.setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
    global.setValue(QStringLiteral("Version"), QStringLiteral("KRT"));
    ZAVConfig instanceConfig(dir.filePath(QStringLiteral("instance.xml")));
    instanceConfig.setValue(QStringLiteral("SessionIDAutomatic"), 0);
    instanceConfig.setValue(QStringLiteral("SessionID"), QStringLiteral("BNC"));
    instanceConfig.setValue(QStringLiteral("StartType"), QStringLiteral("KRT"));
    instanceConfig.setValue(QStringLiteral("TestManager/TestScriptPath"), dir.path());
    const QString script = dir.filePath(QStringLiteral("run.xml"));
    {
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(hostScript(records).toUtf8());
    }
    auto plugin = std::make_unique<Scenor>();
    plugin->setConfig(&global, &instanceConfig);
    plugin->setPluginPath(dir.path());
    plugin->init({{QStringLiteral("ProfilePath"), dir.path()},
                  {QStringLiteral("Caller"), QStringLiteral("Marvolt")},
                  {QStringLiteral("ProfileName"), QStringLiteral("Bench")},
                  {QStringLiteral("Version"), QStringLiteral("KRT")}});
    BreakMessageReader reader;
    qApp->installEventFilter(&reader);

    std::vector<double> latencies;
    std::vector<double> roundTrips; // from a step's send to the next display's arrival
    double total = 0;
    qint64 iterationsDone = 0;
    for (auto _ : state) {
        auto *instance = qobject_cast<ZAVGUIInstance *>(
            plugin->createInstance({{QStringLiteral("UserName"), QStringLiteral("demo")},
                                    {QStringLiteral("Password"), QStringLiteral("demo")},
                                    {QStringLiteral("TestXML"), script},
                                    {QStringLiteral("Testmodus"), QStringLiteral("1")}}));
        if (!instance) {
            state.SkipWithError("no session");
            break;
        }
        COMGUISES *session = instance->getSession();
        QElapsedTimer clock;
        // A display has arrived when the session stops transmitting; its step is triggered when
        // the session starts transmitting again. The exit request at the end is no record's.
        qint64 arrival = -1;
        qint64 sent = -1;
        bool transmitting = false;
        QObject::connect(session, &COMGUISES::changeSessionStates, session, [&](COMGUISES::SessionStates states) {
            const bool now = states.testFlag(COMGUISES::Transmitting);
            if (transmitting && !now) {
                arrival = clock.nsecsElapsed();
                if (sent >= 0)
                    roundTrips.push_back(double(arrival - sent) / 1e6);
                sent = -1;
            } else if (!transmitting && now && arrival >= 0 && int(latencies.size()) < records * (int(iterationsDone) + 1)) {
                sent = clock.nsecsElapsed();
                latencies.push_back(double(sent - arrival) / 1e6);
                arrival = -1;
            }
            transmitting = now;
        });
        QEventLoop loop;
        QObject::connect(instance, &GUIInstanceInterface::receivedIPCAction, &loop, [&loop] { loop.quit(); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        guard.start(records * (kHostWaitMs + 2000) + 30000);
        clock.start();
        instance->startInstance();
        const int failed = loop.exec();
        total = double(clock.nsecsElapsed()) / 1e6;
        QPointer<ZAVGUIInstance> guardInstance(instance);
        if (failed) {
            state.SkipWithError("the replay did not end");
            if (guardInstance && guardInstance->getSession())
                guardInstance->getSession()->slotTerminateSession();
        }
        QElapsedTimer end;
        end.start();
        while (guardInstance && guardInstance->getState() != ZAVInstanceInterface::Finished && end.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ++iterationsDone;
    }
    qApp->removeEventFilter(&reader);
    host.kill();
    host.waitForFinished(5000);
    if (latencies.empty())
        return;
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double value : latencies)
        sum += value;
    state.counters["records"] = double(records);
    state.counters["triggers"] = double(latencies.size());
    state.counters["arrival_to_trigger_mean_ms"] = sum / double(latencies.size());
    state.counters["arrival_to_trigger_median_ms"] = sorted[sorted.size() / 2];
    state.counters["arrival_to_trigger_max_ms"] = sorted.back();
    state.counters["drift_mean_ms"] = sum / double(latencies.size()) - kHostWaitMs;
    state.counters["run_ms"] = total;
    state.counters["floor_ms"] = double(records) * kHostWaitMs;
    double trips = 0;
    for (double value : roundTrips)
        trips += value;
    state.counters["host_round_trip_mean_ms"] = roundTrips.empty() ? 0.0 : trips / double(roundTrips.size());
    state.counters["beyond_floor_per_record_ms"] = (total - double(records) * kHostWaitMs) / double(records);
}

// The waits alone: one 100 ms single-shot timer per record, one after the other.
void BM_Replay_HostRunFloor(benchmark::State &state)
{
    const int records = hostRecords();
    QEventLoop loop;
    for (auto _ : state) {
        for (int i = 0; i < records; ++i) {
            QTimer::singleShot(kHostWaitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    state.counters["records"] = double(records);
}

} // namespace

#define STEP(f) BENCHMARK(f)->Arg(0)->Arg(50)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)
STEP(BM_Replay_TableStep);
STEP(BM_Replay_PlainLoop);
#define WAIT(f) BENCHMARK(f)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)
WAIT(BM_Replay_DisplayToTrigger);
WAIT(BM_Replay_WaitFloor);
BENCHMARK(BM_Replay_HostRun)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replay_HostRunFloor)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    ObjectParser::addObjectCreateInterface(new GuiObjectCreator, QString());
    const int result = BenchPairs::run(argc, argv, {{"BM_Replay_TableStep", "BM_Replay_PlainLoop", ""}, {"BM_Replay_DisplayToTrigger", "BM_Replay_WaitFloor", ""},
                                                          {"BM_Replay_HostRun", "BM_Replay_HostRunFloor", ""}});
    fixtureSlot().reset();
    return result;
}
