// The script highlighter: a record of 5,000 lines of XML (tags with attributes, quoted values,
// variables, a comment over several lines every 50 lines) laid out in a QTextDocument with the
// highlighter attached, beside the same document laid out without one (the floor). The
// highlighter colours the text once, as the document takes it (the contents change runs it over
// every block); a rehighlight on top would colour everything a second time.

#include "pairratios.h"

#include "highlighter.h"

#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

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
    int coloured = 0;
    for (auto _ : state) {
        QTextDocument document;
        Highlighter highlighter(&document);
        document.setPlainText(text);
        layOut(document);
        coloured = document.lastBlock().previous().layout()->formats().size();
    }
    // The closing tag of the last record carries the tag colours: the text was highlighted.
    if (coloured == 0)
        state.SkipWithError("the text was not highlighted");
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
