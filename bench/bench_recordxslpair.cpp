// The stylesheet pair that the record tree generates, applied to host data: a display of ten
// plain formats with 40 fields each and a subfile format of 20 fields (record buffers, before
// version 2) has its share of both stylesheets generated once; then the output stylesheet turns a
// host reply (every format's record buffer and 500 subfile rows) into screen XML, and the input
// stylesheet turns the screen's entries and the same reply into the input records. Ours is
// XSLModule (Xalan-C in the process, with its cache of compiled sheets and without); the
// reference is libxslt in the same process on the same sheet and input texts (the library
// xsltproc runs on), its sheet kept between calls or parsed for each call. The first run of each
// side checks that both write the same output.

#include "logmodule.h"
#include "pairratios.h"
#include "xslengine_p.h"
#include "xslmodule.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QApplication>
#include <QDomDocument>
#include <QTextStream>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace {

using R = ZAVTreeRecordItem;

constexpr int kFormats = 10;
constexpr int kFields = 40;
constexpr int kSubfileFields = 20;
constexpr int kSubfileRows = 500;
constexpr int kFieldSize = 10;

QString formatName(int f)
{
    return QStringLiteral("FMT%1").arg(f + 1, 2, 10, QLatin1Char('0'));
}

QByteArray description()
{
    QByteArray xml = "<Display><DisplayInfo><Display version=\"1\"/></DisplayInfo><Records><SubDisplay Name=\"MAIN\">"
                     "<Format Name=\"CTL01\" type=\"CTL\"/>";
    for (int f = 0; f < kFormats; ++f) {
        xml += "<Format Name=\"" + formatName(f).toLatin1() + "\">";
        for (int v = 0; v < kFields; ++v)
            xml += "<Variable Name=\"V" + QByteArray::number(v) + "\" ioType=\"B\" type=\"" + (v % 4 ? "A" : "N")
                   + "\" size=\"" + QByteArray::number(kFieldSize) + "\"/>";
        xml += "</Format>";
    }
    xml += "<Format Name=\"SFL01\" type=\"SFL\">";
    for (int v = 0; v < kSubfileFields; ++v)
        xml += "<Variable Name=\"S" + QByteArray::number(v) + "\" ioType=\"B\" type=\"A\" size=\""
               + QByteArray::number(kFieldSize) + "\"/>";
    xml += "</Format></SubDisplay></Records><fileXSLtoTC/><fileXSLfromTC/></Display>";
    return xml;
}

// The sheets around the control format's branch, as the format template makes them: the screen
// shows every field of every format and one row per subfile record.
QByteArray outputSkeleton()
{
    QByteArray xml = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                     "<xsl:output method=\"xml\" omit-xml-declaration=\"yes\"/>"
                     "<xsl:template match=\"/ROOT/DataOut\"><xsl:if test=\"CTL01\"><Screen>";
    for (int f = 0; f < kFormats; ++f) {
        for (int v = 0; v < kFields; ++v)
            xml += "<Label Name=\"" + formatName(f).toLatin1() + "_" + QByteArray::number(v) + "\" T=\"{$"
                   + formatName(f).toLatin1() + "-V" + QByteArray::number(v) + "}\"/>";
    }
    xml += "<Table><xsl:for-each select=\"SFL01/Data\"><Row>";
    for (int v = 0; v < kSubfileFields; ++v)
        xml += "<C><xsl:value-of select=\"$SFL01-S" + QByteArray::number(v) + "\"/></C>";
    xml += "</Row></xsl:for-each></Table></Screen></xsl:if></xsl:template></xsl:stylesheet>";
    return xml;
}

QByteArray inputSkeleton()
{
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"xml\" omit-xml-declaration=\"yes\"/>"
           "<xsl:template match=\"/ROOT\"><xsl:if test=\"CTL01\"><DataIn/></xsl:if></xsl:template>"
           "</xsl:stylesheet>";
}

QByteArray record(int seed, int fields)
{
    QByteArray rec;
    for (int v = 0; v < fields; ++v)
        rec += QByteArray::number(seed * 1000 + v).rightJustified(kFieldSize, '0');
    return rec;
}

// The host's reply: the control format, every format's record buffer and the subfile rows.
QByteArray hostData()
{
    QByteArray xml = "<DataOut><CTL01/>";
    for (int f = 0; f < kFormats; ++f)
        xml += "<" + formatName(f).toLatin1() + "><Data rec=\"" + record(f, kFields) + "\"/></"
               + formatName(f).toLatin1() + ">";
    xml += "<SFL01>";
    for (int r = 0; r < kSubfileRows; ++r)
        xml += "<Data R=\"" + QByteArray::number(r + 1) + "\" rec=\"" + record(r, kSubfileFields) + "\"/>";
    return xml + "</SFL01></DataOut>";
}

// What the screen sends back: the reply, the control format and the entries of every other field.
QByteArray screenData()
{
    QByteArray xml = "<ROOT>" + hostData() + "<CTL01/>";
    for (int f = 0; f < kFormats; ++f) {
        xml += "<" + formatName(f).toLatin1() + ">";
        for (int v = 0; v < kFields; v += 2)
            xml += "<V" + QByteArray::number(v) + " T=\"E" + QByteArray::number(v) + "\"/>";
        xml += "</" + formatName(f).toLatin1() + ">";
    }
    return xml + "</ROOT>";
}

QByteArray sheetText(const QDomElement &holder)
{
    QString text;
    QTextStream stream(&text);
    holder.firstChildElement().save(stream, -1);
    return text.toUtf8();
}

struct Pair
{
    QByteArray output;
    QByteArray input;
    QByteArray reply;
    QByteArray screen;
};

// The pair generated once by the record model.
const Pair &pair()
{
    static const Pair made = [] {
        QDomDocument document;
        document.setContent(description());
        QDomElement display = document.documentElement();
        QDomDocument skeleton;
        skeleton.setContent(outputSkeleton());
        display.firstChildElement(QStringLiteral("fileXSLtoTC")).appendChild(document.importNode(skeleton.documentElement(), true));
        skeleton.setContent(inputSkeleton());
        display.firstChildElement(QStringLiteral("fileXSLfromTC")).appendChild(document.importNode(skeleton.documentElement(), true));
        ZAVTreeRecordModel model;
        QDomElement records = display.firstChildElement(QStringLiteral("Records"));
        model.getRootItem()->setDomElement(records);
        R::buildSubDisplayItem(model.getRootItem(), records, QStringLiteral("MAIN"));
        QStringList formats{QStringLiteral("SFL01")};
        for (int f = 0; f < kFormats; ++f)
            formats << formatName(f);
        for (const QString &name : formats) {
            ZAVTreeItem *item = model.findRecordItem(name);
            model.updateXslRecordStructure(model.index(item, 0), item);
        }
        Pair p;
        p.output = sheetText(display.firstChildElement(QStringLiteral("fileXSLtoTC")));
        p.input = sheetText(display.firstChildElement(QStringLiteral("fileXSLfromTC")));
        p.reply = "<ROOT>" + hostData() + "</ROOT>";
        p.screen = screenData();
        return p;
    }();
    return made;
}

// Direction 0: host reply through the output sheet; 1: screen entries through the input sheet.
const QByteArray &sheetOf(int64_t direction)
{
    return direction ? pair().input : pair().output;
}

const QByteArray &inputOf(int64_t direction)
{
    return direction ? pair().screen : pair().reply;
}

QByteArray &expectedOutput(int64_t direction)
{
    static QByteArray outputs[2];
    return outputs[direction ? 1 : 0];
}

// Both sides must write the same text (each compared without its trailing line break).
bool sameOutput(int64_t direction, QByteArray text)
{
    text = text.trimmed();
    QByteArray &expected = expectedOutput(direction);
    if (expected.isEmpty())
        expected = text;
    return expected == text;
}

void BM_XSLModulePair(benchmark::State &state)
{
    const QByteArray &sheet = sheetOf(state.range(0));
    const QByteArray &xml = inputOf(state.range(0));
    XslInternal::setStylesheetCacheCapacity(state.range(1) ? 8 : 0);
    XSLModule module;
    QByteArray result;
    QString error;
    if (!module.transform(xml, sheet, result, error) || !sameOutput(state.range(0), result)) {
        state.SkipWithError(qPrintable(QStringLiteral("output differs or failed: ") + error));
        return;
    }
    for (auto _ : state) {
        if (!module.transform(xml, sheet, result, error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
    state.counters["output_bytes"] = double(result.size());
}

xsltStylesheetPtr parseSheet(const QByteArray &text)
{
    xmlDocPtr sheetDoc = xmlReadMemory(text.constData(), text.size(), "XSL", nullptr, XML_PARSE_NONET);
    return sheetDoc ? xsltParseStylesheetDoc(sheetDoc) : nullptr;
}

bool libxsltTransform(xsltStylesheetPtr sheet, const QByteArray &xml, QByteArray *output)
{
    xmlDocPtr doc = xmlReadMemory(xml.constData(), xml.size(), "XML", nullptr, XML_PARSE_NONET);
    if (!doc)
        return false;
    xmlDocPtr out = xsltApplyStylesheet(sheet, doc, nullptr);
    xmlChar *text = nullptr;
    int length = 0;
    const bool ok = out && xsltSaveResultToString(&text, &length, out, sheet) == 0;
    if (output)
        *output = QByteArray(reinterpret_cast<const char *>(text), length);
    benchmark::DoNotOptimize(text);
    xmlFree(text);
    xmlFreeDoc(out);
    xmlFreeDoc(doc);
    return ok;
}

void BM_LibxsltPair(benchmark::State &state)
{
    const QByteArray &sheetText = sheetOf(state.range(0));
    const QByteArray &xml = inputOf(state.range(0));
    const bool keepSheet = state.range(1) != 0;
    xsltStylesheetPtr kept = parseSheet(sheetText);
    QByteArray first;
    if (!kept || !libxsltTransform(kept, xml, &first) || !sameOutput(state.range(0), first)) {
        if (kept)
            xsltFreeStylesheet(kept);
        state.SkipWithError("libxslt failed or wrote another output");
        return;
    }
    QByteArray result;
    for (auto _ : state) {
        xsltStylesheetPtr sheet = keepSheet ? kept : parseSheet(sheetText);
        const bool ok = sheet && libxsltTransform(sheet, xml, &result);
        if (!keepSheet && sheet)
            xsltFreeStylesheet(sheet);
        if (!ok) {
            state.SkipWithError("libxslt failed");
            break;
        }
    }
    xsltFreeStylesheet(kept);
    state.SetBytesProcessed(state.iterations() * xml.size());
    state.counters["output_bytes"] = double(result.size());
}

// Args: direction (0 output sheet on the host reply, 1 input sheet on the screen's entries),
// sheet kept between calls (1) or compiled for each call (0).
void cases(benchmark::internal::Benchmark *b)
{
    b->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0});
}

} // namespace

BENCHMARK(BM_XSLModulePair)->Apply(cases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibxsltPair)->Apply(cases)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    xmlInitParser();
    return BenchPairs::run(argc, argv, {{"BM_XSLModulePair", "BM_LibxsltPair", ""}});
}
