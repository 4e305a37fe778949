// XSLT of a host reply: a DataOut table of about 10 KB and one of about 1 MB, turned into screen
// XML by the kind of style sheet the host sends with it. XSLModule (Xalan-C, with and without
// its cache of compiled sheets) beside libxslt (sheet parsed once, and parsed for every call).
//
// Each case runs for at least a second per repetition (a 1 MB transformation takes about a
// tenth of one), repetitions of all cases are interleaved in random order so that ours and the
// reference see the same load, and the run ends with a table of medians: ours, the reference
// and their ratio per size. Options given on the command line replace these defaults.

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
#include <cstring>
#include <map>
#include <string>
#include <vector>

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
BENCHMARK(BM_XSLModule)
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({1024, 1})
    ->Args({1024, 0})
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libxslt)
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({1024, 1})
    ->Args({1024, 0})
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);

// Prints as the console does and keeps the medians (or, with a single repetition, the runs)
// for the closing table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && run.run_type != Run::RT_Iteration)
                continue;
            Entry &entry = mEntries[run.run_name.function_name][run.run_name.args];
            if (median || !entry.median) {
                entry.cpuMicroseconds = run.GetAdjustedCPUTime();
                entry.realMicroseconds = run.GetAdjustedRealTime();
                entry.median = median;
            }
        }
    }

    void printRatios() const
    {
        static const std::pair<const char *, const char *> cases[] = {
            {"10/1", "10 KB, sheet kept"},
            {"10/0", "10 KB, sheet parsed per call"},
            {"1024/1", "1 MB, sheet kept"},
            {"1024/0", "1 MB, sheet parsed per call"},
        };
        std::printf("\n%-30s %14s %14s %7s   (median cpu time; real time ratio)\n", "XSLT of a host reply", "XSLModule us",
                    "libxslt us", "ratio");
        for (const auto &c : cases) {
            const Entry *ours = find("BM_XSLModule", c.first);
            const Entry *reference = find("BM_Libxslt", c.first);
            if (!ours || !reference)
                continue;
            std::printf("%-30s %14.1f %14.1f %6.2fx   (%.2fx)\n", c.second, ours->cpuMicroseconds,
                        reference->cpuMicroseconds, ours->cpuMicroseconds / reference->cpuMicroseconds,
                        ours->realMicroseconds / reference->realMicroseconds);
        }
    }

private:
    struct Entry
    {
        double cpuMicroseconds = 0;
        double realMicroseconds = 0;
        bool median = false;
    };

    const Entry *find(const std::string &function, const std::string &args) const
    {
        const auto f = mEntries.find(function);
        if (f == mEntries.end())
            return nullptr;
        const auto a = f->second.find(args);
        return a == f->second.end() ? nullptr : &a->second;
    }

    std::map<std::string, std::map<std::string, Entry>> mEntries;
};

bool hasOption(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, std::strlen(name)) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // Transformation errors would go to the log; the benchmark reports them itself.
    LogModule::setCurrentLevel(FATAL);
    xmlInitParser();

    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char repetitions[] = "--benchmark_repetitions=5";
    char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    if (!hasOption(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back(interleave);
    if (!hasOption(argc, argv, "--benchmark_repetitions"))
        args.push_back(repetitions);
    if (!hasOption(argc, argv, "--benchmark_report_aggregates_only"))
        args.push_back(aggregatesOnly);
    int count = int(args.size());
    args.push_back(nullptr);

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    xsltCleanupGlobals();
    xmlCleanupParser();
    return 0;
}
