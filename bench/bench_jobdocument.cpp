// Reading a print-job document: parseSettings plus loadData of the print manager on a small
// document and on a large one (10 MB of XML data and ten embedded images of 0.8 MB base64 each),
// beside two references in the same run:
// - the floor: the least work that gives the same result, without any checking: the settings
//   values and the XML data cut out of the bytes by searching their tags, each image decoded
//   from base64 and written to its file;
// - one QXmlStreamReader pass over the same bytes, every token read (a full tokenising pass,
//   more work than the intake does: it only looks for the sections' tags).
// Besides the time it reports the peak resident memory of one pass as a multiple of the payload.

#include "pairratios.h"

#include "handlingjobdata.h"
#include "prtjob.h"
#include "typhorctrl.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>

namespace {

class Reader : public HandlingJobData
{
public:
    void handlingJobDataHook() override {}
};

QByteArray makeDocument(bool large)
{
    QByteArray doc = "<PRTJOB><SETTINGS><OUTQ>Q1</OUTQ><PRINTER>P1</PRINTER><LFDN>5</LFDN><LAYOUT>INV</LAYOUT>"
                     "<OUTPUT>PDF</OUTPUT><PRINT>ENABLED</PRINT><COPIES>1</COPIES><FOPGEN>2</FOPGEN>"
                     "<ORIENTATION>1</ORIENTATION><PAPERSIZE>9</PAPERSIZE></SETTINGS>";
    QByteArray xsl = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
    xsl += "<xsl:template match=\"/\"><fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"/></xsl:template>";
    xsl += "</xsl:stylesheet>";
    doc += "<XSL>" + xsl + "</XSL>";
    const QByteArray row = "<row><item>4711</item><text>Screws M4 x 20, zinc plated</text><qty>12</qty></row>";
    const int xmlBytes = large ? 10 * 1024 * 1024 : 1300;
    QByteArray xml = "<data>";
    while (xml.size() < xmlBytes)
        xml += row;
    xml += "</data>";
    doc += "<XML>" + xml + "</XML>";
    if (large) {
        doc += "<IMAGES>";
        const QByteArray image(600 * 1024, 'x');
        const QByteArray b64 = image.toBase64();
        for (int i = 0; i < 10; ++i)
            doc += "<IMAGE name=\"img/logo" + QByteArray::number(i) + ".png\">" + b64 + "</IMAGE>";
        doc += "</IMAGES>";
    }
    doc += "</PRTJOB>";
    return doc;
}

const QByteArray &document(int which)
{
    static const QByteArray small = makeDocument(false);
    static const QByteArray large = makeDocument(true);
    return which == 0 ? small : large;
}

// Peak resident memory since the last reset, in bytes (Linux: VmHWM, reset through clear_refs).
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

qint64 peakBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

qint64 currentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

template <typename F>
void measure(benchmark::State &state, const QByteArray &payload, F pass)
{
    double peakMultiple = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const qint64 before = currentBytes();
        state.ResumeTiming();
        pass();
        state.PauseTiming();
        peakMultiple = std::max(peakMultiple, double(peakBytes() - before) / double(payload.size()));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * payload.size());
    state.counters["peak_x_payload"] = peakMultiple;
}

void BM_JobDocument_Intake(benchmark::State &state)
{
    const QByteArray &payload = document(int(state.range(0)));
    measure(state, payload, [&payload] {
        PrtJob job;
        Reader reader;
        reader.setPrtJob(&job);
        reader.setConfig(TyphorCTRL::instanceConfig());
        const COMData data(payload, false);
        if (reader.parseSettings(data) != HandlingJobData::Complete || reader.loadData(data) != HandlingJobData::Complete)
            std::abort();
        benchmark::DoNotOptimize(job.getXmlData().size());
    });
}

// The bytes between <tag...> and </tag> from position from on; from moves past the end tag.
QByteArray slice(const QByteArray &payload, const QByteArray &tag, int &from)
{
    const int open = payload.indexOf("<" + tag, from);
    if (open < 0)
        return QByteArray();
    const int start = payload.indexOf('>', open) + 1;
    const int end = payload.indexOf("</" + tag + ">", start);
    if (start <= 0 || end < 0)
        return QByteArray();
    from = end + tag.size() + 3;
    return payload.mid(start, end - start);
}

QString &imageFolder()
{
    static QString folder;
    return folder;
}

void BM_JobDocument_Floor(benchmark::State &state)
{
    const QByteArray &payload = document(int(state.range(0)));
    measure(state, payload, [&payload] {
        int from = 0;
        const QByteArray settings = slice(payload, "SETTINGS", from);
        static const char *const keys[] = {"OUTQ",   "PRINTER", "LFDN",   "LAYOUT",      "OUTPUT",
                                           "PRINT",  "COPIES",  "FOPGEN", "ORIENTATION", "PAPERSIZE"};
        QHash<QByteArray, QByteArray> values;
        for (const char *key : keys) {
            int at = 0;
            values.insert(key, slice(settings, key, at));
        }
        const QByteArray xsl = slice(payload, "XSL", from);
        const QByteArray xml = slice(payload, "XML", from);
        int image = 0;
        const QByteArray images = slice(payload, "IMAGES", from);
        for (int i = 0;; ++i) {
            const QByteArray encoded = slice(images, "IMAGE", image);
            if (encoded.isEmpty())
                break;
            QFile out(imageFolder() + QStringLiteral("/logo%1.png").arg(i));
            if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::fromBase64(encoded)) < 0)
                std::abort();
        }
        benchmark::DoNotOptimize(values.size() + xsl.size() + xml.size());
    });
}

void BM_JobDocument_StreamReader(benchmark::State &state)
{
    const QByteArray &payload = document(int(state.range(0)));
    measure(state, payload, [&payload] {
        QXmlStreamReader reader(payload);
        int tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        if (reader.hasError())
            std::abort();
        benchmark::DoNotOptimize(tokens);
    });
}

// The images section of the large document written to its files: as it stands (IMAGE elements of
// base64 text only, which the intake cuts up without the XML reader), and with an empty comment
// behind it, which sends the same images through the reader (one pass of its events).
const QByteArray &imagesSection(bool throughReader)
{
    static const QByteArray plain = [] {
        int from = 0;
        return slice(document(1), "IMAGES", from);
    }();
    static const QByteArray commented = plain + "<!---->";
    return throughReader ? commented : plain;
}

void BM_JobImages(benchmark::State &state)
{
    const QByteArray &images = imagesSection(state.range(0) != 0);
    for (auto _ : state)
        HandlingJobData::parseImages(images);
    state.SetBytesProcessed(int64_t(state.iterations()) * images.size());
}

} // namespace

#define JOBDOC(f) BENCHMARK(f)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(5)
JOBDOC(BM_JobDocument_Intake);
JOBDOC(BM_JobDocument_Floor);
JOBDOC(BM_JobDocument_StreamReader);
// 0: the plain section cut up directly, 1: the same images through the XML reader.
BENCHMARK(BM_JobImages)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir plugin;
    TyphorCTRL ctrl;
    ctrl.setPluginPath(plugin.path());
    ZAVConfig global(plugin.filePath(QStringLiteral("global.xml")));
    ZAVConfig instance(plugin.filePath(QStringLiteral("instance.xml")));
    instance.setDefaultGroupPrefix(QStringLiteral("Instances/B"));
    // An instance's settings file as the print manager keeps one, which every job reads again.
    instance.setDefaultValue(QStringLiteral("SaveXML"), false);
    instance.sync();
    ctrl.setConfig(&global, &instance);
    document(0);
    document(1);
    QTemporaryDir images;
    imageFolder() = images.path();
    const int result = BenchPairs::run(argc, argv,
                                       {{"BM_JobDocument_Intake", "BM_JobDocument_Floor", ""},
                                        {"BM_JobDocument_Intake", "BM_JobDocument_Floor", "peak_x_payload"},
                                        {"BM_JobDocument_Intake", "BM_JobDocument_StreamReader", ""},
                                        {"BM_JobDocument_Intake", "BM_JobDocument_StreamReader", "peak_x_payload"}});
    ctrl.setConfig(nullptr, nullptr);
    return result;
}
