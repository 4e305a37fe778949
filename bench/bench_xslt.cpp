// XSLT of a host reply: a DataOut table of about 10 KB and one of about 1 MB, turned into screen
// XML by the kind of style sheet the host sends with it. XSLModule (Xalan-C, with and without
// its cache of compiled sheets) beside libxslt (sheet parsed once, and parsed for every call).

#include "logmodule.h"
#include "xslengine_p.h"
#include "xslmodule.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kSheet = R"XSL(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8" indent="no"/>
  <xsl:template match="/DataOut">
    <SubDisplay name="{@fmt}" title="{Header/Title}">
      <Label id="LBL_USER" text="{Header/User}"/>
      <Table id="TBL_{@fmt}" rows="{count(SFL/Row)}">
        <Header>
          <xsl:for-each select="SFL/Row[1]/F">
            <Column name="{@n}" width="{string-length(.) * 8 + 20}"/>
          </xsl:for-each>
        </Header>
        <xsl:apply-templates select="SFL/Row"/>
      </Table>
      <Label id="LBL_TOTAL" text="{format-number(sum(SFL/Row/F[@n='QTY']), '#,##0')}"/>
    </SubDisplay>
  </xsl:template>
  <xsl:template match="Row">
    <Row nr="{position()}">
      <xsl:if test="F[@n='STS'] = 'E'"><xsl:attribute name="color">red</xsl:attribute></xsl:if>
      <xsl:for-each select="F">
        <Cell col="{@n}">
          <xsl:choose>
            <xsl:when test="@n = 'QTY'"><xsl:value-of select="format-number(., '0.000')"/></xsl:when>
            <xsl:otherwise><xsl:value-of select="normalize-space(.)"/></xsl:otherwise>
          </xsl:choose>
        </Cell>
      </xsl:for-each>
    </Row>
  </xsl:template>
</xsl:stylesheet>
)XSL";

// A reply of about `bytes` bytes: a header and as many table rows as fit.
QByteArray makeReply(int bytes)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DataOut fmt=\"ORDLST\" session=\"S01\">"
                     "<Header><Title>Order lines</Title><User>WAREHOUSE1</User></Header><SFL>";
    for (int row = 0; xml.size() < bytes - 64; ++row) {
        xml += "<Row><F n=\"ORD\">";
        xml += QByteArray::number(100000 + row);
        xml += "</F><F n=\"ART\">ART-";
        xml += QByteArray::number(row * 7 % 9973);
        xml += "</F><F n=\"TXT\">Pallet rack bolt M8 &amp; washer</F><F n=\"QTY\">";
        xml += QByteArray::number(row % 250);
        xml += "</F><F n=\"STS\">";
        xml += row % 17 ? "O" : "E";
        xml += "</F></Row>\n";
    }
    xml += "</SFL></DataOut>";
    return xml;
}

const QByteArray &reply(int64_t kilobytes)
{
    static const QByteArray small = makeReply(10 * 1024);
    static const QByteArray large = makeReply(1024 * 1024);
    return kilobytes <= 10 ? small : large;
}

void BM_XSLModule(benchmark::State &state)
{
    const QByteArray &xml = reply(state.range(0));
    XslInternal::setStylesheetCacheCapacity(state.range(1) ? 8 : 0);
    XSLModule module;
    QByteArray result;
    QString error;
    for (auto _ : state) {
        if (!module.transform(xml, kSheet, result, error, 0, 0)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
    state.counters["output_bytes"] = double(result.size());
}

xsltStylesheetPtr parseSheet()
{
    xmlDocPtr sheetDoc = xmlReadMemory(kSheet.constData(), kSheet.size(), "XSL", nullptr, XML_PARSE_NONET);
    return sheetDoc ? xsltParseStylesheetDoc(sheetDoc) : nullptr;
}

bool libxsltTransform(xsltStylesheetPtr sheet, const QByteArray &xml, int *outputSize)
{
    xmlDocPtr doc = xmlReadMemory(xml.constData(), xml.size(), "XML", nullptr, XML_PARSE_NONET);
    if (!doc)
        return false;
    xmlDocPtr out = xsltApplyStylesheet(sheet, doc, nullptr);
    xmlChar *text = nullptr;
    int length = 0;
    const bool ok = out && xsltSaveResultToString(&text, &length, out, sheet) == 0;
    benchmark::DoNotOptimize(text);
    *outputSize = length;
    xmlFree(text);
    xmlFreeDoc(out);
    xmlFreeDoc(doc);
    return ok;
}

void BM_Libxslt(benchmark::State &state)
{
    const QByteArray &xml = reply(state.range(0));
    const bool keepSheet = state.range(1) != 0;
    xsltStylesheetPtr kept = keepSheet ? parseSheet() : nullptr;
    int outputSize = 0;
    for (auto _ : state) {
        xsltStylesheetPtr sheet = keepSheet ? kept : parseSheet();
        const bool ok = sheet && libxsltTransform(sheet, xml, &outputSize);
        if (!keepSheet && sheet)
            xsltFreeStylesheet(sheet);
        if (!ok) {
            state.SkipWithError("libxslt failed");
            break;
        }
    }
    if (kept)
        xsltFreeStylesheet(kept);
    state.SetBytesProcessed(state.iterations() * xml.size());
    state.counters["output_bytes"] = double(outputSize);
}

// Args: reply size in KB, sheet kept between calls (1) or parsed for each call (0).
BENCHMARK(BM_XSLModule)->Args({10, 1})->Args({10, 0})->Args({1024, 1})->Args({1024, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libxslt)->Args({10, 1})->Args({10, 0})->Args({1024, 1})->Args({1024, 0})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Transformation errors would go to the log; the benchmark reports them itself.
    LogModule::setCurrentLevel(FATAL);
    xmlInitParser();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xsltCleanupGlobals();
    xmlCleanupParser();
    return 0;
}
