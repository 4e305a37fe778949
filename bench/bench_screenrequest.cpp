// Screen requests on loopback, against the host simulator's screen protocol (one request per
// connection, the host hangs up after each reply, as hosts do), in the same run:
// - the round trip of one screen request through the default kind of queue with one
//   conversation, from requestCOMUIXML to the answer with the parsed object tree (request
//   document built from a data container, connect, send, reply of about 1 KB or 10 KB (6 or 60
//   rows), parse), each request sent when the pool is idle; p50 and p99;
// - the host channel's raw round trip for the same bytes: the same request document sent by a
//   synchronous send on a channel with the same connection string, the same reply read back,
//   a fresh connection each time; p50 and p99;
// - both round trips once back to back (second argument 0) and once with each request sent
//   1,000 µs after the previous answer reached the caller (second argument 1000; the caller
//   spins in between). Back to back the two sides rest for different times between round trips:
//   the conversation drops the answer's object tree outside the measured time, for 60 rows
//   about 200 µs, the raw case has nothing to drop. How long the channel's and the host's
//   threads have been idle decides how fast they wake for the next request (tens of µs on a
//   virtual machine), so back to back the raw case starts with threads that have just worked.
//   With the pause both sides start from the same rest, the one a user's next request meets;
// - the requests per second when 200 requests are queued at once, with 1 and 3 conversations:
//   here the queue's own pacing (an answer re-arms it after 10 ms, a pass that finds every
//   conversation busy after 200 ms) counts in the figure;
// - where the round trip's time goes: the reply read into its object tree alone as the
//   conversation reads it (the system's XML reader, bounds counted as it reads), beside the same
//   reply read as before the one reader (the plain reader as at f05e1e2, frozen under
//   bench/reference/, with no bounds) and by Qt's simple reader; and the readers alone with a
//   handler that does nothing, the parser under the system's reader alone, and Qt's stream
//   reader alone;
// - the same readings of the reply on a thread that read a test script of 10,000 records first
//   (a replay reads its script on the GUI thread, then the replies of the screens it drives):
//   what one large document leaves behind on the thread must not make the later replies dearer.
// The output ends with the medians of p50 and the ratios of the screen round trip to the raw one.
//
// The cases run in one process in any order: each one delivers what it posted and frees what it
// got (answer trees, deferred deletes) before the next iteration, outside the measured time. A
// deferred delete posted outside an event loop stays in the queue until it is asked for, and
// every later turn of the event loop would walk past all of them. The labels name the cores the
// caller and the channel threads ran on.

#include "commultiserver.h"
#include "comuixml.h"
#include "pairratios.h"
#include "multicomuixml.h"
#include "screenhost.h"
#include "objectparser.h"
#include "zavdatacontainer.h"
#include "reference/plainreader_f05e1e2.h"
#include "zavxmlreader.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QThread>
#include <QXmlInputSource>
#include <QXmlSimpleReader>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

using ZavHostSim::ScreenAnswer;
using ZavHostSim::ScreenHost;

namespace {

constexpr int kRoundTrips = 300;
constexpr int kBurst = 200;

QByteArray replyScreen(int rowCount)
{
    QList<QStringList> rows;
    for (int i = 0; i < rowCount; ++i)
        rows << QStringList{QStringLiteral("4711-%1").arg(i), QStringLiteral("A-01-02-0%1").arg(i),
                            QString::number(12 + i)};
    return ScreenHost::document(ScreenHost::subServiceXml(
        QStringLiteral("STOCK"),
        ScreenHost::dataContainerXml(QStringLiteral("STOCK_SFL"),
                                     {QStringLiteral("ITEM"), QStringLiteral("LOC"), QStringLiteral("QTY")}, rows)));
}

QString program(int rows)
{
    return QStringLiteral("BENCHPGM%1").arg(rows);
}

struct Host
{
    Host()
    {
        for (int rows : {6, 60})
            host.setAnswer(program(rows), ScreenAnswer::screen(replyScreen(rows)));
        host.start(0, true);
    }
    ScreenHost host;
};

COMUIXMLData benchRequest(int rows = 6)
{
    auto *container = new ZAVDataContainer(1, 3, nullptr);
    container->setFormat(QStringLiteral("STOCK_CTL"));
    const QFlags<ZAVDataFormater::FieldType> flags(10);
    container->setColumnData(0, 0, QStringLiteral("ITEM"), QStringLiteral("4711"), 20, true, flags);
    container->setColumnData(0, 1, QStringLiteral("LOC"), QStringLiteral("A-01-02-03"), 20, true, flags);
    container->setColumnData(0, 2, QStringLiteral("QTY"), QStringLiteral("12"), 9, true, flags);
    return COMUIXMLData(program(rows), QStringLiteral("STOCK_CTL"), container, QStringLiteral("BENCH"),
                        QStringLiteral("user"));
}

// Delivers what the cases posted and runs the deferred deletes.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Settles once more when a case ends, after its own objects are gone.
struct SettleAtEnd
{
    ~SettleAtEnd() { settle(); }
};

// The answer's object tree goes once the case has looked at it.
void dropAnswer(const COMUIXMLData &answer)
{
    if (QObject *object = answer.getObject())
        object->deleteLater();
}

// The core of the thread that an object lives in, asked in that thread.
int cpuOf(QObject *object)
{
    if (!object || object->thread() == QThread::currentThread())
        return BenchPairs::currentCpu();
    int cpu = -1;
    QMetaObject::invokeMethod(object, [&cpu] { cpu = BenchPairs::currentCpu(); }, Qt::BlockingQueuedConnection);
    return cpu;
}

std::string caseArgs(const benchmark::State &state)
{
    return std::to_string(state.range(0)) + "/" + std::to_string(state.range(1));
}

// Where the caller and the conversations' channel threads ran (the host runs in a thread of its
// own as well).
void reportPlacement(benchmark::State &state, const std::string &caseName, MultiCOMUIXML &queue)
{
    std::vector<std::pair<std::string, int>> threads{{"caller", BenchPairs::currentCpu()}};
    for (COMUIXML *conversation : queue.getConversations())
        threads.emplace_back("channel", cpuOf(conversation->getChannel()));
    BenchPairs::reportPlacement(state, caseName + "/" + caseArgs(state), threads);
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The pause between round trips (second argument): the next request goes this long after the
// previous answer reached the caller, whatever the caller did in between, so that the channel's
// and the host's threads have rested equally long on both sides of the pair. The caller spins,
// so that its own core does not rest. 0: at once.
void pauseAfter(std::chrono::steady_clock::time_point answered, int pauseUs)
{
    const auto until = answered + std::chrono::microseconds(pauseUs);
    while (std::chrono::steady_clock::now() < until) {
    }
}

bool poolIdle(MultiCOMUIXML &queue)
{
    const QList<COMUIXML *> pool = queue.getConversations();
    return std::all_of(pool.cbegin(), pool.cend(), [](COMUIXML *c) { return c->getUsedState() == COMUIXML::Free; });
}

void reportPercentiles(benchmark::State &state, std::vector<double> &us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_ScreenRequest_RoundTrip(benchmark::State &state)
{
    SettleAtEnd settleAtEnd;
    Host host;
    const int rows = int(state.range(0));
    const int pause = int(state.range(1));
    const int conversations = 1;
    MultiCOMUIXML queue(COMUIXMLParam(QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(host.host.port())), false, true,
                                      30),
                        nullptr, nullptr, conversations);
    QUuid waiting;
    std::chrono::steady_clock::time_point answered;
    bool gotTree = false;
    QObject::connect(&queue, &MultiCOMUIXML::responseCOMUIXML, [&](COMUIXMLData answer) {
        if (answer.getUuid() == waiting && !gotTree) {
            answered = std::chrono::steady_clock::now();
            gotTree =
                answer.getObject() && answer.getObject()->metaObject()->className() != QByteArray("ZAVCOMControl");
        }
        dropAnswer(answer);
    });
    if (!waitFor([&] { return poolIdle(queue); }, 5000)) {
        state.SkipWithError("pool did not start");
        return;
    }
    std::vector<double> us;
    us.reserve(kRoundTrips);
    for (auto _ : state) {
        COMUIXMLData request = benchRequest(rows);
        gotTree = false;
        const auto t0 = std::chrono::steady_clock::now();
        waiting = queue.requestCOMUIXML(request);
        if (!waitFor([&] { return gotTree; }, 5000)) {
            state.SkipWithError("no answer");
            break;
        }
        const double d = std::chrono::duration<double, std::micro>(answered - t0).count();
        us.push_back(d);
        state.SetIterationTime(d / 1e6);
        // The end of the connection, outside the measured time.
        if (!waitFor([&] { return poolIdle(queue); }, 5000)) {
            state.SkipWithError("conversation not free again");
            break;
        }
        settle();
        pauseAfter(answered, pause);
    }
    reportPercentiles(state, us);
    reportPlacement(state, "BM_ScreenRequest_RoundTrip", queue);
    queue.shutdown();
    waitFor([&] { return queue.getConversations().isEmpty(); }, 5000);
}

void BM_ScreenRequest_Throughput(benchmark::State &state)
{
    SettleAtEnd settleAtEnd;
    Host host;
    const int conversations = int(state.range(0));
    MultiCOMUIXML queue(COMUIXMLParam(QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(host.host.port())), false, true,
                                      30),
                        nullptr, nullptr, conversations);
    int trees = 0;
    QObject::connect(&queue, &MultiCOMUIXML::responseCOMUIXML, [&](COMUIXMLData answer) {
        QObject *object = answer.getObject();
        if (object && object->metaObject()->className() != QByteArray("ZAVCOMControl"))
            ++trees;
        dropAnswer(answer);
    });
    if (!waitFor([&] { return poolIdle(queue); }, 5000)) {
        state.SkipWithError("pool did not start");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        trees = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBurst; ++i)
            queue.requestCOMUIXML(benchRequest());
        if (!waitFor([&] { return trees == kBurst; }, 120000)) {
            state.SkipWithError("answers missing");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        seconds += s;
        state.SetIterationTime(s);
        waitFor([&] { return poolIdle(queue); }, 5000);
        settle();
    }
    if (seconds > 0)
        state.counters["requests_per_s"] = double(state.iterations()) * kBurst / seconds;
    reportPlacement(state, "BM_ScreenRequest_Throughput", queue);
    queue.shutdown();
    waitFor([&] { return queue.getConversations().isEmpty(); }, 5000);
}

void BM_HostChannel_RawRoundTrip(benchmark::State &state)
{
    SettleAtEnd settleAtEnd;
    Host host;
    const int rows = int(state.range(0));
    const int pause = int(state.range(1));
    // The request document exactly as a conversation writes it.
    QByteArray document;
    {
        MultiCOMUIXML queue(COMUIXMLParam(QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(host.host.port())), false,
                                          true, 30),
                            nullptr, nullptr, 1);
        bool done = false;
        QObject::connect(&queue, &MultiCOMUIXML::responseCOMUIXML, [&](COMUIXMLData answer) {
            done = true;
            dropAnswer(answer);
        });
        waitFor([&] { return poolIdle(queue); }, 5000);
        queue.requestCOMUIXML(benchRequest(rows));
        waitFor([&] { return done && poolIdle(queue); }, 5000);
        if (host.host.requests().isEmpty()) {
            state.SkipWithError("no request document");
            return;
        }
        document = host.host.requests().first().payload;
        queue.shutdown();
        waitFor([&] { return queue.getConversations().isEmpty(); }, 5000);
    }
    const QByteArray expected = replyScreen(rows);
    auto *channel = new COMMultiServer(
        COMChannel::MultiServer,
        QStringLiteral(" HOST=127.0.0.1 PORT=%1 MLTRAWTLG TLGLEN=-1 SENDZIPPED SESSION=BENCH").arg(host.host.port()));
    channel->setInfoLevel(COMDataContainer::InfoError);
    channel->start();
    std::vector<double> us;
    us.reserve(kRoundTrips);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const COMData answer = channel->sendData(COMData(document, false), 5000, QEventLoop::ExcludeUserInputEvents);
        const auto t1 = std::chrono::steady_clock::now();
        if (!answer.testDataState(COMDataContainer::DataComplete) || answer.getData() != expected) {
            state.SkipWithError("no answer");
            break;
        }
        const double d = std::chrono::duration<double, std::micro>(t1 - t0).count();
        us.push_back(d);
        state.SetIterationTime(d / 1e6);
        // The host hangs up; the next send opens a new connection, as a conversation's does.
        waitFor([&] { return channel->getSocketState() == QAbstractSocket::UnconnectedState; }, 5000);
        settle();
        pauseAfter(t1, pause);
    }
    reportPercentiles(state, us);
    BenchPairs::reportPlacement(state, "BM_HostChannel_RawRoundTrip/" + caseArgs(state),
                                {{"caller", BenchPairs::currentCpu()}, {"channel", cpuOf(channel)}});
    channel->closeChannel(2000, false);
    delete channel;
}

// Where the round trip's time goes: the reply alone read into its object tree, as a conversation
// reads it (no channel).
enum class ReplyReader { Layer, PlainAsBefore, SaxReader };

void parseReplies(benchmark::State &state, ReplyReader how)
{
    SettleAtEnd settleAtEnd;
    const QByteArray reply = replyScreen(int(state.range(0)));
    ObjectParser parser(nullptr);
    parser.setSessionID(QStringLiteral("BENCH"));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QXmlSimpleReader reader;
    reader.setContentHandler(&parser);
    reader.setErrorHandler(&parser);
    for (auto _ : state) {
        parser.setRootObject(nullptr);
        bool read = true;
        if (how == ReplyReader::Layer) {
            read = ZAVXmlReader::read(&parser, reply).ok;
        } else {
            QXmlInputSource source;
            source.setData(reply);
            const ReferencePlainReader::Result result = how == ReplyReader::SaxReader
                ? ReferencePlainReader::NeedsSaxReader
                : ReferencePlainReader::read(source.data(), &parser);
            if (result == ReferencePlainReader::NeedsSaxReader)
                read = reader.parse(&source, false);
            else
                read = result == ReferencePlainReader::Read;
        }
        if (!read || !parser.getRootObject()) {
            state.SkipWithError("reply not parsed");
            break;
        }
        state.PauseTiming();
        delete parser.getRootObject();
        // This loop never returns to the event loop: what the parse posted is handled here.
        settle();
        state.ResumeTiming();
    }
    QT_WARNING_POP
}

// A test script of 10,000 records, each under an element name of its own, as the test manager
// writes them.
QByteArray testScript()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>\n"
                      "  <SessionID>S1</SessionID>\n  <Description>bench</Description>\n";
    for (int n = 1; n <= 10000; ++n) {
        const QByteArray number = QByteArray::number(n);
        const QByteArray name = "UserInput_" + number.rightJustified(6, '0');
        text += "  <" + name + " display=\"LGDSP100|FMT01\">\n    <ART check=\"2\">A" + number
            + "</ART>\n    <LOC check=\"1\"/>\n    <DataIn><FMT01><ART>A" + number + "</ART><QTY>" + number
            + "</QTY></FMT01></DataIn>\n  </" + name + ">\n";
    }
    return text + "</Root>\n";
}

// The thread reads the test script into a tree, as a replay starts, before the replies.
bool readTestScriptFirst(benchmark::State &state)
{
    static const QByteArray script = testScript();
    QDomDocument document;
    if (!ZAVXmlReader::readDom(document, script).ok) {
        state.SkipWithError("test script not read");
        return false;
    }
    return true;
}

// As the conversation reads a reply: the system's reader, bounds counted as it reads.
void BM_ScreenReply_Parse(benchmark::State &state)
{
    parseReplies(state, ReplyReader::Layer);
}

// As at f05e1e2: the plain reader, the simple reader for what it leaves, no bounds.
void BM_ScreenReply_ParsePlainReaderAsBefore(benchmark::State &state)
{
    parseReplies(state, ReplyReader::PlainAsBefore);
}

// The same two on a thread that read a test script of 10,000 records first.
void BM_ScreenReply_ParseAfterTestScript(benchmark::State &state)
{
    if (readTestScriptFirst(state))
        parseReplies(state, ReplyReader::Layer);
}

void BM_ScreenReply_ParsePlainReaderAsBeforeAfterTestScript(benchmark::State &state)
{
    if (readTestScriptFirst(state))
        parseReplies(state, ReplyReader::PlainAsBefore);
}

// The same through Qt's simple reader alone.
void BM_ScreenReply_ParseSaxReader(benchmark::State &state)
{
    parseReplies(state, ReplyReader::SaxReader);
}

// The readers alone, with a handler that does nothing: the share of the parse that is XML reading.
void BM_ScreenReply_SaxOnly(benchmark::State &state)
{
    const QByteArray reply = replyScreen(int(state.range(0)));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QXmlDefaultHandler handler;
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    for (auto _ : state) {
        QXmlInputSource source;
        source.setData(reply);
        benchmark::DoNotOptimize(reader.parse(&source, false));
    }
    QT_WARNING_POP
}

void BM_ScreenReply_PlainOnlyAsBefore(benchmark::State &state)
{
    const QByteArray reply = replyScreen(int(state.range(0)));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QXmlDefaultHandler handler;
    for (auto _ : state) {
        QXmlInputSource source;
        source.setData(reply);
        benchmark::DoNotOptimize(ReferencePlainReader::read(source.data(), &handler));
    }
    QT_WARNING_POP
}

void BM_ScreenReply_LayerOnly(benchmark::State &state)
{
    const QByteArray reply = replyScreen(int(state.range(0)));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QXmlDefaultHandler handler;
    for (auto _ : state)
        benchmark::DoNotOptimize(ZAVXmlReader::read(&handler, reply).ok);
    QT_WARNING_POP
}

// The parser under the system's reader alone, its handlers doing nothing: the least any reading
// of the reply on it costs (the parser's own tokenizing, attribute storing and hashing).
void BM_ScreenReply_ExpatOnly(benchmark::State &state)
{
    const QByteArray reply = replyScreen(int(state.range(0)));
    XML_Parser parser = XML_ParserCreate(nullptr);
    int elements = 0;
    for (auto _ : state) {
        XML_ParserReset(parser, nullptr);
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(
            parser, [](void *data, const XML_Char *, const XML_Char **) { ++*static_cast<int *>(data); },
            [](void *, const XML_Char *) {});
        XML_SetCharacterDataHandler(parser, [](void *, const XML_Char *, int) {});
        if (XML_Parse(parser, reply.constData(), reply.size(), XML_TRUE) != XML_STATUS_OK) {
            state.SkipWithError("reply not parsed");
            break;
        }
    }
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(elements);
}

// The same text through Qt's stream reader, its attributes read: what reading without the SAX
// reader would cost at best.
void BM_ScreenReply_StreamOnly(benchmark::State &state)
{
    const QByteArray reply = replyScreen(int(state.range(0)));
    for (auto _ : state) {
        QXmlStreamReader reader(reply);
        int attributes = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement)
                attributes += reader.attributes().size();
        }
        benchmark::DoNotOptimize(attributes);
    }
}

} // namespace

BENCHMARK(BM_ScreenReply_SaxOnly)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenReply_PlainOnlyAsBefore)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenReply_ExpatOnly)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenReply_LayerOnly)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenReply_StreamOnly)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenReply_Parse)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenReply_ParsePlainReaderAsBefore)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenReply_ParseSaxReader)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenReply_ParseAfterTestScript)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenReply_ParsePlainReaderAsBeforeAfterTestScript)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenRequest_RoundTrip)->ArgsProduct({{6, 60}, {0, 1000}})->UseManualTime()->Iterations(kRoundTrips)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostChannel_RawRoundTrip)->ArgsProduct({{6, 60}, {0, 1000}})->UseManualTime()->Iterations(kRoundTrips)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenRequest_Throughput)->Arg(1)->Arg(3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchPairs::run(argc, argv,
                           {{"BM_ScreenRequest_RoundTrip", "BM_HostChannel_RawRoundTrip", "p50_us"},
                            {"BM_ScreenReply_Parse", "BM_ScreenReply_ParsePlainReaderAsBefore", ""},
                            {"BM_ScreenReply_Parse", "BM_ScreenReply_ParseSaxReader", ""},
                            {"BM_ScreenReply_ParseAfterTestScript", "BM_ScreenReply_ParsePlainReaderAsBeforeAfterTestScript", ""},
                            {"BM_ScreenReply_ParseAfterTestScript", "BM_ScreenReply_Parse", ""}});
}
