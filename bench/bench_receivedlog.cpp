// Received bytes made into one log line, as the session logs a telegram: decoded, masked (secrets
// by name and a display's password field), cut to 1,000 characters. The way now
// (ComInternal::receivedForLog, one pass, with the state a connection keeps) beside the way at
// 1dc4ed05 (frozen copy in reference/: the bytes read as UTF-8, secrets' elements and attributes
// in two passes, then the field, then the excerpt). First argument: the text's size in bytes;
// second: its form:
// 0 a display telegram without secrets,
// 1 the same with a password element in every row,
// 2 the same with token attributes in single quotes in every row,
// 3 start tags of a secret written over and over without their '>',
// 4 values behind comments, in CDATA and in single quotes, a field's open start tags among them,
// 5 form 1 as 16-bit text (the reference reads it as UTF-8: it masks nothing there).

#include "pairratios.h"
#include "reference/telegramdump_1dc4ed05.h"

#include "comtelegramdump.h"

#include <cstdlib>

namespace {

QByteArray text(int bytes, int form)
{
    QByteArray unit;
    switch (form) {
    case 0:
    case 5:
        unit = "<ROW n=\"17\" a='x>y'><LOC>A-01-02</LOC><QTY>12</QTY><TXT>Grüße, Kompass</TXT></ROW>\n";
        break;
    case 1:
        unit = "<ROW n=\"17\"><LOC>A-01-02</LOC><PASSWORD>geheim7</PASSWORD><TXT>Grüße</TXT></ROW>\n";
        break;
    case 2:
        unit = "<ROW n=\"17\" token='T-4711' a=\"b\"><LOC>A-01-02</LOC><USER pwd='x'/></ROW>\n";
        break;
    case 3:
        unit = "<PASS ";
        break;
    default:
        unit = "<PIN ><!-- c --><![CDATA[1]]></PIN ><X PIN='2' PASS='3'/><PWD><?x?>4</PWD><PIN ";
        break;
    }
    QByteArray body = unit.repeated(qMax(1, bytes / unit.size()));
    QByteArray out = "<KRT><DataOut>" + body + "</DataOut></KRT>";
    if (form == 5) {
        const QString wide = QString::fromUtf8(out);
        out = QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    }
    return out;
}

const QStringList kFields{QStringLiteral("PIN")};

void BM_ReceivedLog_OnePath(benchmark::State &state)
{
    const QByteArray bytes = text(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ComInternal::ReceivedLogState kept;
        benchmark::DoNotOptimize(ComInternal::receivedForLog(bytes, &kept, kFields));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ReceivedLog_As1dc4ed05(benchmark::State &state)
{
    const QByteArray bytes = text(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        const QString masked = TelegramDump1dc4ed05::maskXmlFields(
            TelegramDump1dc4ed05::maskXmlSecrets(QString::fromUtf8(bytes.constData(), bytes.size())), kFields);
        benchmark::DoNotOptimize(TelegramDump1dc4ed05::logExcerpt(masked, 1000));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void forms(benchmark::internal::Benchmark *b)
{
    for (const int size : {1 << 20, 16 << 20}) {
        for (int form = 0; form <= 5; ++form)
            b->Args({size, form});
    }
}

} // namespace

BENCHMARK(BM_ReceivedLog_OnePath)->Apply(forms)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ReceivedLog_As1dc4ed05)->Apply(forms)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char **argv)
{
    // Both ways must hide the same secrets where the reference can read the text.
    for (int form = 1; form <= 4; ++form) {
        const QByteArray bytes = text(4096, form);
        const QString now = ComInternal::receivedForLog(bytes, nullptr, kFields, 1 << 30);
        for (const char *secret : {"geheim7", "T-4711", ">4<", "'2'"}) {
            if (now.contains(QLatin1String(secret))) {
                fprintf(stderr, "form %d: %s shown\n", form, secret);
                return EXIT_FAILURE;
            }
        }
    }
    return BenchPairs::run(argc, argv, {{"BM_ReceivedLog_OnePath", "BM_ReceivedLog_As1dc4ed05", ""}});
}
