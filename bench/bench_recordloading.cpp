// Record tree from a description: a display of 100 formats with 100 values each is parsed and
// its sub-display's record tree built (items loaded from their elements, function items of the
// subfile formats), beside parsing the same text with QDomDocument alone as the floor. Sample
// host data: a subfile of 1,000 rows of 50 fields written in the record-buffer layout (0) and
// the element layout (2), beside the same texts built by plain QString appends.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QApplication>
#include <QDomDocument>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

namespace {

using R = ZAVTreeRecordItem;

// Writes a control format CTL, then the formats F0, F1 and so on. Even formats are subfiles that
// name CTL as their control format, odd ones are plain. CTL's indicator refers to F0, so at least
// one format is needed for that reference to have a target.
QByteArray description(int formats, int values)
{
    QByteArray xml = "<Display><Records><SubDisplay Name=\"MAIN\">"
                     "<Format Name=\"CTL\" type=\"CTL\"><Indicator Name=\"IN30\" ioType=\"O\" posOut=\"1\" "
                     "function=\"SFLDSP\" fmt=\"F0\"/></Format>";
    for (int f = 0; f < formats; ++f) {
        // The brackets around the choice are needed because + binds tighter than ?:. Without them
        // the whole text so far would become the condition. F0 gets the SFL attributes, F1 gets an
        // empty text.
        xml += "<Format Name=\"F" + QByteArray::number(f) + "\"" + (f % 2 ? "" : " type=\"SFL\" SFLCTLFMT=\"CTL\"")
            + " lengthIn=\"0\" lengthOut=\"0\" LVLCHK=\"\">";
        for (int v = 0; v < values; ++v) {
            const QByteArray name = "V" + QByteArray::number(v);
            // The kinds repeat every four values: output indicator, numeric field for both
            // directions, output text, input text. With 50 values that makes 13, 13, 12 and 12 of
            // them.
            if (v % 4 == 0)
                xml += "<Indicator Name=\"IN" + QByteArray::number(v) + "\" ioType=\"O\" simulation=\"1\"/>";
            else if (v % 4 == 1)
                xml += "<Variable Name=\"" + name + "\" ioType=\"B\" type=\"N\" size=\"7\" decs=\"2\" simulation=\"12.5\"/>";
            else if (v % 4 == 2)
                xml += "<Variable Name=\"" + name + "\" ioType=\"O\" type=\"A\" size=\"20\" refTable=\"T\" refField=\"F\"/>";
            else
                xml += "<Variable Name=\"" + name + "\" ioType=\"I\" type=\"A\" size=\"10\" simulation=\"text\"/>";
        }
        xml += "</Format>";
    }
    return xml + "</SubDisplay></Records></Display>";
}

// Parsing is part of the time here, so what this case takes beyond BM_ParseOnly is the cost of the
// tree. The document is declared before the model and so is destroyed after it, which keeps the
// elements alive as long as the items. Both destructions fall into the timed pass.
void BM_BuildRecordTree(benchmark::State &state)
{
    const QByteArray xml = description(100, 100);
    for (auto _ : state) {
        QDomDocument document;
        document.setContent(xml);
        ZAVTreeRecordModel model;
        QDomElement records = document.documentElement().firstChildElement();
        model.getRootItem()->setDomElement(records);
        benchmark::DoNotOptimize(R::buildSubDisplayItem(model.getRootItem(), records, QStringLiteral("MAIN")));
    }
}

void BM_ParseOnly(benchmark::State &state)
{
    const QByteArray xml = description(100, 100);
    for (auto _ : state) {
        QDomDocument document;
        document.setContent(xml);
        benchmark::DoNotOptimize(document.documentElement());
    }
}

// One subfile of 50 fields: the tree shared by the simulation cases.
struct Subfile
{
    // Parses a description with a single subfile F0 and builds its tree. The document is kept as a
    // member declared before the model, so it outlives the items that were loaded from its
    // elements.
    Subfile()
    {
        document.setContent(description(1, 50));
        QDomElement records = document.documentElement().firstChildElement();
        model.getRootItem()->setDomElement(records);
        R::buildSubDisplayItem(model.getRootItem(), records, QStringLiteral("MAIN"));
    }
    QDomDocument document;
    ZAVTreeRecordModel model;
};

constexpr int kRows = 1000;

// The tree is built before the loop and used again by every pass; only making the output document
// with its kRows rows is timed. The layout number is handed on unchanged.
void simulate(benchmark::State &state, int layout)
{
    Subfile subfile;
    for (auto _ : state) {
        QDomDocument out;
        QDomElement root = out.createElement(QStringLiteral("DataOut"));
        out.appendChild(root);
        R::createSimulationData(subfile.model.getRecordRootItem(), root, QString(), QStringLiteral("DEU"), layout,
                                false, kRows);
        benchmark::DoNotOptimize(root);
    }
}

void BM_SimulationBuffers(benchmark::State &state)
{
    simulate(state, 0);
}

void BM_SimulationElements(benchmark::State &state)
{
    simulate(state, 2);
}

// The floor: the same values taken once from the items, then the rows written by appends.
void plain(benchmark::State &state, bool elements)
{
    // The tree and the value texts are prepared before the loop, so the floor pays only for
    // appending strings and creating DOM nodes.
    Subfile subfile;
    QList<QPair<QString, QString>> values;
    // Only value items with the Output flag are taken, each as a pair of its name and its ready
    // text. Every row then writes the same pairs in the order of this list.
    for (R *format : ZAVTreeRecordModel::filterRecordChildren(subfile.model.findRecordItem(QStringLiteral("F0")), R::RecordType()))
        if ((format->getRecordType() & R::Output) && format->isValueItem())
            values.append({format->data(0, Qt::DisplayRole).toString(),
                           R::simulationBufferText(format, QStringLiteral("DEU"), false, kRows)});
    for (auto _ : state) {
        QDomDocument out;
        QDomElement root = out.createElement(QStringLiteral("DataOut"));
        out.appendChild(root);
        QDomElement table = out.createElement(QStringLiteral("F0"));
        root.appendChild(table);
        for (int row = 1; row <= kRows; ++row) {
            // The element form makes a Record with one child element per value; the buffer form
            // makes a Data element that carries the whole row in one attribute. Rows are numbered
            // from 1 in R.
            QDomElement record = out.createElement(elements ? QStringLiteral("Record") : QStringLiteral("Data"));
            record.setAttribute(QStringLiteral("R"), QString::number(row));
            table.appendChild(record);
            if (elements) {
                for (const auto &value : values) {
                    QDomElement e = out.createElement(value.first);
                    e.appendChild(out.createTextNode(value.second));
                    record.appendChild(e);
                }
            } else {
                // The texts are joined without a separator, so a field's place in the buffer
                // follows from the lengths of the texts before it: after texts of 1 and 20
                // characters the third starts at offset 21.
                QString rec;
                for (const auto &value : values)
                    rec += value.second;
                record.setAttribute(QStringLiteral("rec"), rec);
            }
        }
        benchmark::DoNotOptimize(root);
    }
}

void BM_PlainBuffers(benchmark::State &state)
{
    plain(state, false);
}

void BM_PlainElements(benchmark::State &state)
{
    plain(state, true);
}

// Works with glibc only. uordblks counts the bytes malloc has handed out from its arenas; large
// blocks served by mmap are reported in another field and are not in this number.
size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Document and model are both still alive at the second reading, so the difference covers them
// together; the description text exists before the first reading and stays out of it.
void BM_BuildRecordTreeMemory(benchmark::State &state)
{
    const QByteArray xml = description(100, 100);
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto document = std::make_unique<QDomDocument>();
        document->setContent(xml);
        auto model = std::make_unique<ZAVTreeRecordModel>();
        QDomElement records = document->documentElement().firstChildElement();
        model->getRootItem()->setDomElement(records);
        R::buildSubDisplayItem(model->getRootItem(), records, QStringLiteral("MAIN"));
        // Both readings are unsigned, so they become double before the subtraction; otherwise a
        // smaller second reading would wrap to a huge number. The value is overwritten in each
        // pass, not summed.
        bytes = double(heapInUse()) - double(before);
    }
    state.counters["bytes"] = bytes;
}

void BM_ParseOnlyMemory(benchmark::State &state)
{
    const QByteArray xml = description(100, 100);
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto document = std::make_unique<QDomDocument>();
        document->setContent(xml);
        bytes = double(heapInUse()) - double(before);
    }
    state.counters["bytes"] = bytes;
}

} // namespace

BENCHMARK(BM_BuildRecordTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulationBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulationElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainElements)->Unit(benchmark::kMillisecond);
// With two passes the counter reports the second, so memory that is allocated once and kept by the
// first pass does not count.
BENCHMARK(BM_BuildRecordTreeMemory)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnlyMemory)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // A platform already chosen in the environment is kept; the offscreen one is only the default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // "bytes" is the name of the counter that both memory cases set.
    return BenchPairs::run(argc, argv,
                           {{"BM_BuildRecordTree", "BM_ParseOnly", ""},
                            {"BM_SimulationBuffers", "BM_PlainBuffers", ""},
                            {"BM_SimulationElements", "BM_PlainElements", ""},
                            {"BM_BuildRecordTreeMemory", "BM_ParseOnlyMemory", "bytes"}});
}
