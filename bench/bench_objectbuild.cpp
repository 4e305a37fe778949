// Building the object tree of a display: object items with 30 attribute items each for
// descriptions of 500, 2,000 and 5,000 elements (and 200 plug-in elements), beside the floor of
// parsing the same document with QDomDocument alone, in the same run; time and heap.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavxml.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

namespace {

// Measures the time and heap taken to turn a generated display document into a ZAVTreeObjectModel,
// and the same for parsing the document alone. The tree benchmarks first call catalogueDir(),
// which on its first call writes two catalogue files and loads them into the static document of
// ZAVXml, and afterwards only returns the folder. Both sides of a pair make their text with
// display() and tagFor() from the same arguments, so they parse identical bytes. build() returns
// document and model together, and the memory benchmarks read the heap while that result is still
// alive.
QTemporaryDir &catalogueDir()
{
    static QTemporaryDir dir;
    static bool written = false;
    if (!written) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QByteArray attributes;
        // The types alternate by a % 3: a0 is int, a1 string, a2 double, a3 int again. The names
        // a0 to a29 match the attributes that display() writes.
        for (int a = 0; a < 30; ++a)
            attributes += QStringLiteral("<Attribute name=\"a%1\" type=\"%2\"/>")
                              .arg(a)
                              .arg(a % 3 == 0 ? "int" : a % 3 == 1 ? "string" : "double")
                              .toUtf8();
        const QByteArray groups = "<Groups><General>" + attributes + "</General></Groups>";
        QFile objects(dir.filePath(QStringLiteral("objects.xml")));
        objects.open(QIODevice::WriteOnly);
        objects.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><ObjectAttributes><Field>" + groups
                      + "</Field><UnknownObject>" + groups + "</UnknownObject></ObjectAttributes></ROOT>");
        // Closing flushes the buffered text, which must be on disk before the folder is read
        // below.
        objects.close();
        QFile plugin(dir.filePath(QStringLiteral("plug_objects.xml")));
        plugin.open(QIODevice::WriteOnly);
        // Raw PNG bytes cannot stand in XML text, hence the Base64.
        plugin.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><ObjectAttributes><Plug><Icon>" + png.toBase64()
                     + "</Icon>" + groups + "</Plug></ObjectAttributes></ROOT>");
        plugin.close();
        ZAVXml::sDocObjectAttributes = QDomDocument();
        ZAVXml::readObjectAttributesFromFiles(dir.path());
        written = true;
    }
    return dir;
}

// Attribute values are a + e, so they differ between elements: element 2 is named F2 and runs from
// a0="2" to a29="31".
QByteArray display(int elements, const char *tag)
{
    QByteArray text = "<Display>";
    for (int e = 0; e < elements; ++e) {
        text += QByteArray("<") + tag + " Name=\"F" + QByteArray::number(e) + "\"";
        for (int a = 0; a < 30; ++a)
            text += " a" + QByteArray::number(a) + "=\"" + QByteArray::number(a + e) + "\"";
        text += "/>";
    }
    return text + "</Display>";
}

// Members are destroyed in reverse order, so the model, whose root was given an element of doc,
// goes before the document.
struct Built
{
    QDomDocument doc;
    std::unique_ptr<ZAVTreeObjectModel> model;
};

// The root receives the document element before any child is created; then each child element is
// passed to createFromElement() with that root as parent.
std::unique_ptr<Built> build(const QByteArray &text)
{
    auto built = std::make_unique<Built>();
    built->doc.setContent(text);
    built->model = std::make_unique<ZAVTreeObjectModel>();
    ZAVTreeItem *root = built->model->getRootItem();
    root->setDomElement(built->doc.documentElement());
    for (QDomElement e = built->doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        ZAVTreeObjectItem::createFromElement(e, built->model.get(), root, -1, ZAVTreeModelTypes::NoAction);
    return built;
}

// Only kind 1 selects the plug-in tag; any other value gives Field.
const char *tagFor(int64_t kind)
{
    return kind == 1 ? "Plug:Plug" : "Field";
}

void BM_ObjectTreeBuild(benchmark::State &state)
{
    catalogueDir();
    const QByteArray text = display(int(state.range(0)), tagFor(state.range(1)));
    int rows = 0;
    for (auto _ : state) {
        // The result is destroyed at the end of each iteration, so the time includes taking the
        // tree down, just as the floor includes destroying its document.
        auto built = build(text);
        rows = built->model->getRootItem()->childCount();
        benchmark::DoNotOptimize(built.get());
    }
    state.counters["objects"] = rows;
    const QDomElement types = ZAVXml::getDocObjectAttributes().documentElement();
    // Shows 0 when the catalogue document has no root element, which marks a run whose items were
    // built without one.
    state.counters["catalogue"] = types.isNull() ? 0 : 1;
}

void BM_DomParseFloor(benchmark::State &state)
{
    const QByteArray text = display(int(state.range(0)), tagFor(state.range(1)));
    for (auto _ : state) {
        QDomDocument doc;
        doc.setContent(text);
        benchmark::DoNotOptimize(doc.documentElement());
    }
}

// Relies on glibc: free memory is trimmed first, then the bytes in allocated blocks are read.
size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

void BM_ObjectTreeMemory(benchmark::State &state)
{
    catalogueDir();
    const QByteArray text = display(int(state.range(0)), tagFor(state.range(1)));
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto built = build(text);
        // Read while built is alive, so the difference is what document and model keep, not the
        // peak while building. Subtracting as doubles lets a lower second reading come out
        // negative instead of wrapping around.
        bytes = double(heapInUse()) - double(before);
    }
    state.counters["bytes"] = bytes;
}

void BM_DomMemoryFloor(benchmark::State &state)
{
    const QByteArray text = display(int(state.range(0)), tagFor(state.range(1)));
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        QDomDocument doc;
        doc.setContent(text);
        bytes = double(heapInUse()) - double(before);
    }
    state.counters["bytes"] = bytes;
}

// Each pair is the element count and the kind for tagFor(), so {200, 1} means 200 plug-in
// elements.
void sizes(benchmark::internal::Benchmark *b)
{
    b->Args({500, 0})->Args({2000, 0})->Args({5000, 0})->Args({200, 1});
}

} // namespace

BENCHMARK(BM_ObjectTreeBuild)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomParseFloor)->Apply(sizes)->Unit(benchmark::kMillisecond);
// One iteration is enough, since every pass overwrites the bytes of the one before.
BENCHMARK(BM_ObjectTreeMemory)->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomMemoryFloor)->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // The memory pair names the bytes counter, which both of its benchmarks must set under that
    // name.
    return BenchPairs::run(argc, argv,
                           {{"BM_ObjectTreeBuild", "BM_DomParseFloor", ""},
                            {"BM_ObjectTreeMemory", "BM_DomMemoryFloor", "bytes"}});
}
