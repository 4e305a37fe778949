// The script highlighter: a record of 5,000 lines of XML (tags with attributes, quoted values,
// variables, a comment over several lines every 50 lines) laid out in a QTextDocument with the
// highlighter attached, beside the same document laid out without one (the floor).

#include "pairratios.h"

#include "highlighter.h"

#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

namespace {

QString recordXml()
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<UserInput_000001 display=\"LGDSP100|FMT\">\n");
    for (int line = 2; line < 5000; ++line) {
        if (line % 50 == 0)
            xml += QStringLiteral("  <!-- checked by\n  $tester-%1 -->\n").arg(line), ++line;
        else
            xml += QStringLiteral("  <ART%1 check=\"2\" wait=\"%1\" substr=\"1,3\">$value_%1</ART%1>\n").arg(line);
    }
    return xml;
}

void layOut(QTextDocument &document)
{
    document.setTextWidth(800);
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
}

void BM_Highlighter_Highlighted(benchmark::State &state)
{
    const QString text = recordXml();
    for (auto _ : state) {
        QTextDocument document;
        Highlighter highlighter(&document);
        document.setPlainText(text);
        highlighter.rehighlight();
        layOut(document);
    }
}

void BM_Highlighter_PlainFloor(benchmark::State &state)
{
    const QString text = recordXml();
    for (auto _ : state) {
        QTextDocument document;
        document.setPlainText(text);
        layOut(document);
    }
}

} // namespace

#define HIGHLIGHT(f) BENCHMARK(f)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)
HIGHLIGHT(BM_Highlighter_Highlighted);
HIGHLIGHT(BM_Highlighter_PlainFloor);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchPairs::run(argc, argv, {{"BM_Highlighter_Highlighted", "BM_Highlighter_PlainFloor", ""}});
}
