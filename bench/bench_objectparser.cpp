// Building screens from their description: generated screens of 1,000 and 10,000 control
// elements, and one with a data container of 1,000 rows x 20 columns (20,000 "I" cells), each
// parsed by the object parser into screen objects. Beside it, the same documents through a bare
// SAX handler that builds nothing (the reader's own share), and the container's cells in a
// QStandardItemModel (what a plain Qt model costs per cell).
//
// Counters: elements per second; for the container, heap bytes per cell that the built container
// keeps (malloc statistics) and the peak growth of the resident set per cell while it is built.

#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "zavcommonobject.h"
#include "zavdatacontainer.h"
#include "zavobjectcreateinterface.h"
#include "zavsubservice.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardItemModel>
#include <QXmlAttributes>
#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <benchmark/benchmark.h>
#include <malloc.h>

// The SAX classes used below are deprecated in later Qt 5 releases, so warnings of that kind are
// silenced from here to the matching pop in front of main.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// The document generator, the element count, the standard model and the per-cell divisor all use
// these two values, so a change here keeps them in step: 1000 x 20 gives 20,000 cells.
constexpr int kRows = 1000;
constexpr int kColumns = 20;

// A host field as the session's widgets read it: common attributes and its text.
class BenchField : public QObject, public ZAVCommonObject
{
public:
    explicit BenchField(QObject *parent) : QObject(parent) {}
    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override
    {
        // The parser may pass the attributes of another node; those are ignored, and the base
        // class interprets just the field's own.
        if (nodeName == getNodeName())
            interpretXMLAttributes(attributes, settings, sessionId);
    }
    void applyXMLCharacters(const QString &, const QString &characters, ObjectSettings *, const QString &) override
    {
        // A later call replaces the text instead of adding to it.
        mText = characters;
    }
    bool appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *) override
    {
        return true;
    }

private:
    QString mText;
};

class BenchCreator : public ZAVObjectCreateInterface
{
public:
    BenchCreator()
    {
        // These are the element names this creator announces. createObject has branches for two of
        // them; SubDisplay and Panel both end in its fallback, so a name added here without a
        // branch becomes a ZAVSubService.
        mObjectNames << QStringLiteral("SubDisplay") << QStringLiteral("Panel") << QStringLiteral("Field")
                     << QStringLiteral("DataContainer");
    }
    ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &, ObjectSettings *,
                                  const QString &sessionId, QObject *parent) const override
    {
        // The last branch catches every other name, so the pointer is set before the session id is
        // written. The new object is handed the parser's parent, and deleting the root later
        // relies on that chain.
        ZAVCommonObject *object = nullptr;
        if (name == QLatin1String("Field"))
            object = new BenchField(parent);
        else if (name == QLatin1String("DataContainer"))
            object = new ZAVDataContainer(parent);
        else
            object = new ZAVSubService(parent);
        object->setSessionID(sessionId);
        return object;
    }
    QList<ZAVStructureObject *> createStructureObject(const QString &, const QXmlAttributes &, ObjectSettings *,
                                                      const QString &, QObject *) override
    {
        return {};
    }
};

// A display of `elements` elements: panels of 49 fields each below one sub-display.
QString makeControls(int elements)
{
    // The count covers the sub-display and the panels too, not just the fields. For 1,000 elements
    // the display is 1, 19 full panels add 50 each and reach 951, and the 20th panel takes itself
    // and 48 fields to end exactly at 1,000.
    QString xml = QStringLiteral("<SubDisplay Name=\"DSP01\" fmt=\"CTL01\">");
    int made = 1;
    int panel = 0;
    while (made < elements) {
        xml += QStringLiteral("<Panel Name=\"PNL%1\" v=\"1\" en=\"1\">").arg(++panel);
        ++made;
        // The second condition cuts the last panel short, so the total never passes the wanted
        // count.
        for (int f = 0; f < 49 && made < elements; ++f, ++made)
            xml += QStringLiteral("<Field Name=\"F%1_%2\" fld=\"FLD%2\" fmt=\"CTL01\" rec=\"%1\" v=\"1\" en=\"1\" "
                                  "sz=\"20\">Value %2</Field>")
                       .arg(panel)
                       .arg(f);
        xml += QStringLiteral("</Panel>");
    }
    xml += QStringLiteral("</SubDisplay>");
    return xml;
}

// A display with one data container of kRows x kColumns cells; every fifth column is numeric.
QString makeContainer()
{
    QString xml = QStringLiteral("<SubDisplay Name=\"DSP02\"><DataContainer Name=\"DC01\" fmt=\"PRT01\" "
                                 "rows=\"%1\" cols=\"%2\" serializeLevel=\"20\">")
                      .arg(kRows)
                      .arg(kColumns);
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            // Columns 5, 10, 15 and 20 are numeric, which makes 4,000 of the 20,000 cells. Their
            // value stays below 997 before the fixed decimals: row 200, column 5 gives 1000 % 997
            // = 3, written as 3.50.
            if (c % 5 == 0)
                xml += QStringLiteral("<I R=\"%1\" C=\"%2\" fld=\"QTY%2\" T=\"%3.50\" sz=\"9\" type=\"4\" decs=\"2\"/>")
                           .arg(r)
                           .arg(c)
                           .arg(r * c % 997);
            else
                xml += QStringLiteral("<I R=\"%1\" C=\"%2\" fld=\"FLD%2\" T=\"Article %1-%2\" sz=\"20\"/>")
                           .arg(r)
                           .arg(c);
        }
    }
    xml += QStringLiteral("</DataContainer></SubDisplay>");
    return xml;
}

// All three documents are built on the first call and live until the process ends, so the returned
// reference stays valid. The benchmarks fetch it ahead of their loops, which keeps the generation
// out of the timing. A new size needs its own document here, because elementCount reports the
// argument itself while this picks one of the fixed texts.
const QString &document(int64_t kind)
{
    static const QString small = makeControls(1000);
    static const QString large = makeControls(10000);
    static const QString container = makeContainer();
    return kind == 0 ? container : (kind <= 1000 ? small : large);
}

// For the container, the sub-display and the container element count as well: 2 + 20,000 = 20,002.
int64_t elementCount(int64_t kind)
{
    return kind == 0 ? 2 + int64_t(kRows) * kColumns : kind;
}

// The handler receives both content and errors. Passing false asks for a non-incremental parse, so
// the whole document is read before the call returns, and the result is false when parsing fails.
bool readWith(QXmlDefaultHandler &handler, const QString &xml)
{
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    reader.setErrorHandler(&handler);
    QXmlInputSource source;
    source.setData(xml);
    return reader.parse(&source, false);
}

// No event loop runs during the benchmarks, so deferred deletes have to be delivered by hand, here
// for all receivers.
void dropDeleted()
{
    // Every screen object hands its signal carrier to deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The parser is reused between passes, and by then the caller has deleted the previous root, so
// the pointer is cleared before parsing. The caller owns the returned object; null means a failed
// parse.
QObject *buildScreen(ObjectParser &parser, const QString &xml)
{
    parser.setRootObject(nullptr);
    if (!readWith(parser, xml))
        return nullptr;
    return parser.getRootObject();
}

// Arg: number of control elements, or 0 for the data container screen.
void BM_ObjectParser(benchmark::State &state)
{
    const QString &xml = document(state.range(0));
    BenchCreator creator;
    // The creator is a local object registered with a static function, so it has to be taken out
    // again before this function returns. The error path leaves the loop with break and therefore
    // reaches that step too.
    ObjectParser::addObjectCreateInterface(&creator, QString());
    ObjectSettings settings;
    ObjectParser parser(&settings);
    for (auto _ : state) {
        QObject *root = buildScreen(parser, xml);
        if (!root) {
            state.SkipWithError("parse failed");
            break;
        }
        // Tearing down the screen is not timed. The deferred deletes are delivered in the same
        // pause, or they would pile up from one pass to the next.
        state.PauseTiming();
        delete root;
        dropDeleted();
        state.ResumeTiming();
    }
    ObjectParser::addObjectCreateInterface(nullptr, QString());
    state.counters["elements_per_second"] =
        benchmark::Counter(double(state.iterations() * elementCount(state.range(0))), benchmark::Counter::kIsRate);
}

// The same documents go through the same readWith as in BM_ObjectParser, but the default handler's
// callbacks build nothing, so the time left is the reader's.
void BM_SaxOnly(benchmark::State &state)
{
    const QString &xml = document(state.range(0));
    for (auto _ : state) {
        QXmlDefaultHandler handler;
        if (!readWith(handler, xml)) {
            state.SkipWithError("parse failed");
            break;
        }
    }
    state.counters["elements_per_second"] =
        benchmark::Counter(double(state.iterations() * elementCount(state.range(0))), benchmark::Counter::kIsRate);
}

void fillStandardModel(QStandardItemModel &model)
{
    // The size is set first so that setItem does not have to enlarge the model cell by cell.
    // setItem then passes ownership of the item to the model.
    model.setRowCount(kRows);
    model.setColumnCount(kColumns);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            auto *item = new QStandardItem(QStringLiteral("Article %1-%2").arg(r + 1).arg(c + 1));
            item->setData(QStringLiteral("FLD%1").arg(c + 1), Qt::UserRole + 5);
            item->setData(r + 1, Qt::UserRole + 3);
            item->setData(c + 1, Qt::UserRole + 2);
            model.setItem(r, c, item);
        }
    }
}

void BM_StandardItemModel(benchmark::State &state)
{
    for (auto _ : state) {
        // The model is destroyed at the end of each pass with the timer running, so its teardown
        // is part of the time.
        QStandardItemModel model;
        fillStandardModel(model);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["elements_per_second"] =
        benchmark::Counter(double(state.iterations()) * kRows * kColumns, benchmark::Counter::kIsRate);
}

// --- memory ----------------------------------------------------------------------------------

size_t heapInUse()
{
    // Trimming gives free heap pages back to the system, which matters for the resident set
    // reading that measureCells takes right after this call.
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Returns the first word after the key as a number: a line "VmRSS: 5124 kB" gives 5124. The result
// is -1 if the file can't be opened or has no such line.
qint64 statusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The high-water mark of the resident set starts again from the current size.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// build must return an owning smart pointer, since the result is held during the readings and
// released with reset().
template<typename Build>
void measureCells(benchmark::State &state, Build build)
{
    const double cells = double(kRows) * kColumns;
    for (auto _ : state) {
        state.PauseTiming();
        dropDeleted();
        const size_t heapBefore = heapInUse();
        // The resident size is read after the trim and just before the peak is reset, so growth is
        // counted from the same starting point.
        const qint64 rssBefore = statusKiB("VmRSS:");
        const bool peakReset = resetPeak();
        state.ResumeTiming();

        auto kept = build();

        state.PauseTiming();
        const qint64 peak = statusKiB("VmHWM:");
        const size_t heapAfter = heapInUse();
        // The structure is still held here, so the difference is what it keeps after the parse's
        // temporaries are gone. Both counters are overwritten in each pass, and the last one is
        // reported.
        state.counters["heap_bytes_per_cell"] = double(heapAfter - heapBefore) / cells;
        // The readings are in KiB: growth of 20,000 KiB over 20,000 cells gives 1024 bytes per
        // cell. A value of -1 marks a peak that could not be reset.
        state.counters["peak_rss_bytes_per_cell"] = peakReset ? double(peak - rssBefore) * 1024.0 / cells : -1.0;
        // Released before the next pass takes its baseline, or the old structure would count as
        // already in use.
        kept.reset();
        dropDeleted();
        state.ResumeTiming();
    }
}

void BM_ContainerMemory(benchmark::State &state)
{
    // Fetching the document here builds the static texts before the first baseline, so they don't
    // count towards the cells.
    const QString &xml = document(0);
    BenchCreator creator;
    ObjectParser::addObjectCreateInterface(&creator, QString());
    ObjectSettings settings;
    ObjectParser parser(&settings);
    measureCells(state, [&] { return std::unique_ptr<QObject>(buildScreen(parser, xml)); });
    ObjectParser::addObjectCreateInterface(nullptr, QString());
}

void BM_StandardItemModelMemory(benchmark::State &state)
{
    measureCells(state, [] {
        std::unique_ptr<QStandardItemModel> model(new QStandardItemModel);
        fillStandardModel(*model);
        return model;
    });
}

BENCHMARK(BM_ObjectParser)->Arg(1000)->Arg(10000)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaxOnly)->Arg(1000)->Arg(10000)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardItemModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerMemory)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardItemModelMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

QT_WARNING_POP

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, since dropDeleted delivers events through it.
    QCoreApplication app(argc, argv);
    // The parser logs skipped elements at DEBUG; nothing of that belongs in a timing.
    LogModule::setCurrentLevel(FATAL);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
