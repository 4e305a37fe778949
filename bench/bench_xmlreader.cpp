// The system's XML reader beside what read the same documents before it, in one run:
// - a DOM of about 1 MB (a screen description of rows of elements with attributes and text):
//   ZAVXmlReader::readDom against QDomDocument::setContent;
// - a dynamic display of about 1 MB as the session loads it into a DOM: the same pair;
// - a display telegram of 3,000 objects read as content-handler events (a handler that keeps
//   nothing): the reader against Qt's simple reader, which the session read telegrams with;
// - the parsers alone on the 1 MB document, with handlers that do nothing: expat by itself and as
//   the reader drives it (names, attributes and text as Qt strings), against Xerces-C's SAX2
//   reader (the other parser library of the system, which the XSLT engine reads with), to show
//   what the choice of parser costs.
// The output ends with the medians and the ratios of each pair.

#include "pairratios.h"
#include "zavxmlreader.h"

#include <QCoreApplication>
#include <QDomDocument>

#include <benchmark/benchmark.h>

#include <expat.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

namespace {

// Rows of a description or a dynamic display: a few names over and over, attributes, text.
QByteArray screenDocument(int bytes)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SubDisplay Name=\"BENCH\" dds=\"DSP01\">\n";
    for (int i = 0; text.size() < bytes; ++i) {
        text += "  <Panel Name=\"P" + QByteArray::number(i) + "\" layout=\"h\">\n";
        text += "    <Label Name=\"L" + QByteArray::number(i) + "\" T=\"Artikel &amp; Lagerplatz\" x=\"10\" y=\""
            + QByteArray::number(i) + "\"/>\n";
        text += "    <LineEdit Name=\"E" + QByteArray::number(i) + "\" fld=\"ART\" sz=\"10\">4711-"
            + QByteArray::number(i) + "</LineEdit>\n";
        text += "  </Panel>\n";
    }
    return text + "</SubDisplay>\n";
}

QByteArray displayTelegram(int objects)
{
    QByteArray text = "<SubDisplay Name=\"D\" dds=\"LGDSP001\" fmt=\"F9\" user=\"USER\"><Panel Name=\"P\" layout=\"v\">";
    for (int i = 0; i < objects; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += i % 2 ? "<LineEdit Name=\"E" + n + "\" fld=\"F" + n + "\" T=\"" + n + "\" sz=\"10\"/>"
                      : "<Label Name=\"L" + n + "\" T=\"Text " + n + "\"/>";
    }
    return text + "</Panel></SubDisplay>";
}

const QByteArray &megabyte()
{
    static const QByteArray document = screenDocument(1024 * 1024);
    return document;
}

void BM_Dom1MB_Reader(benchmark::State &state)
{
    for (auto _ : state) {
        QDomDocument document;
        if (!ZAVXmlReader::readDom(document, megabyte()).ok) {
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * megabyte().size());
}

void BM_Dom1MB_QtSetContent(benchmark::State &state)
{
    for (auto _ : state) {
        QDomDocument document;
        if (!document.setContent(megabyte())) {
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * megabyte().size());
}

// The dynamic display as the host answers a load request: one document of about 1 MB.
const QByteArray &dynamicDisplay()
{
    static const QByteArray document = [] {
        QByteArray text = "<DynamicDisplay Name=\"DYN\">";
        for (int i = 0; text.size() < 1024 * 1024; ++i)
            text += "<Object Name=\"O" + QByteArray::number(i) + "\" Type=\"Label\" Parent=\"P" + QByteArray::number(i % 50)
                + "\"><Attribute Name=\"T\" Value=\"Lagerplatz " + QByteArray::number(i)
                + "\"/><Attribute Name=\"x\" Value=\"10\"/></Object>";
        return text + "</DynamicDisplay>";
    }();
    return document;
}

void BM_DynamicDisplay1MB_Reader(benchmark::State &state)
{
    for (auto _ : state) {
        QDomDocument document;
        benchmark::DoNotOptimize(ZAVXmlReader::readDom(document, dynamicDisplay()).ok);
    }
}

void BM_DynamicDisplay1MB_QtSetContent(benchmark::State &state)
{
    for (auto _ : state) {
        QDomDocument document;
        benchmark::DoNotOptimize(document.setContent(dynamicDisplay()));
    }
}

void BM_DisplayTelegram_Reader(benchmark::State &state)
{
    const QByteArray telegram = displayTelegram(int(state.range(0)));
    QXmlDefaultHandler handler;
    for (auto _ : state)
        benchmark::DoNotOptimize(ZAVXmlReader::read(&handler, telegram).ok);
}

void BM_DisplayTelegram_QtSimpleReader(benchmark::State &state)
{
    const QByteArray telegram = displayTelegram(int(state.range(0)));
    QXmlDefaultHandler handler;
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    for (auto _ : state) {
        QXmlInputSource source;
        source.setData(telegram);
        benchmark::DoNotOptimize(reader.parse(&source, false));
    }
}

// The parsers alone.
void BM_Parser1MB_Reader(benchmark::State &state)
{
    QXmlDefaultHandler handler;
    for (auto _ : state)
        benchmark::DoNotOptimize(ZAVXmlReader::read(&handler, megabyte()).ok);
}

void BM_Parser1MB_ExpatAlone(benchmark::State &state)
{
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetElementHandler(parser, [](void *, const XML_Char *, const XML_Char **) {}, [](void *, const XML_Char *) {});
        XML_SetCharacterDataHandler(parser, [](void *, const XML_Char *, int) {});
        benchmark::DoNotOptimize(XML_Parse(parser, megabyte().constData(), megabyte().size(), XML_TRUE));
        XML_ParserFree(parser);
    }
}

void BM_Parser1MB_XercesSax2(benchmark::State &state)
{
    xercesc::XMLPlatformUtils::Initialize();
    {
        std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
        xercesc::DefaultHandler handler;
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&handler);
        for (auto _ : state) {
            xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(megabyte().constData()),
                                              XMLSize_t(megabyte().size()), "bench", false);
            reader->parse(source);
        }
    }
    xercesc::XMLPlatformUtils::Terminate();
}

} // namespace

BENCHMARK(BM_Dom1MB_Reader)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Dom1MB_QtSetContent)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DynamicDisplay1MB_Reader)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DynamicDisplay1MB_QtSetContent)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DisplayTelegram_Reader)->Arg(3000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_DisplayTelegram_QtSimpleReader)->Arg(3000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Parser1MB_Reader)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Parser1MB_ExpatAlone)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Parser1MB_XercesSax2)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchPairs::run(argc, argv,
                           {{"BM_Dom1MB_Reader", "BM_Dom1MB_QtSetContent", ""},
                            {"BM_DynamicDisplay1MB_Reader", "BM_DynamicDisplay1MB_QtSetContent", ""},
                            {"BM_DisplayTelegram_Reader", "BM_DisplayTelegram_QtSimpleReader", ""},
                            {"BM_Parser1MB_ExpatAlone", "BM_Parser1MB_XercesSax2", ""},
                            {"BM_Parser1MB_Reader", "BM_Parser1MB_XercesSax2", ""}});
}

QT_WARNING_POP
