// Pasting a copied object list: 200 labels pasted into a display of 2,000 labels (items built,
// every object given a free name, one undo step), beside the floor of the same document work
// without the tree: the 200 elements cloned and appended into the same display document.

#include "logmodule.h"
#include "pairratios.h"
#include "pastedisplay.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavxml.h"

#include <QApplication>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_PasteObjects(benchmark::State &state)
{
    // Built on the first run of this function and kept for the rest of the process.
    static Catalogue catalogue;
    const QString text = displayText();
    QMimeData mime;
    mime.setData(QStringLiteral("CopyPasteMimeData"), copyText());
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass pastes into a fresh display, so objects from an earlier paste can't influence
        // the search for free names. Building it is not timed.
        auto display = std::make_unique<Display>(text);
        const QModelIndex target = display->model.index(display->model.findObjectItem(QStringLiteral("D1")), 0);
        state.ResumeTiming();
        // Row and column -1 mean a drop onto the target item itself, not between its children.
        const bool ok = display->model.dropMimeData(&mime, Qt::CopyAction, -1, -1, target);
        state.PauseTiming();
        if (!ok)
            state.SkipWithError("paste refused");
        display.reset();
        state.ResumeTiming();
    }
    // The count is per pass; the library multiplies it by the iterations and divides by the time.
    state.counters["names/s"] = benchmark::Counter(kPasted, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DomCloneAppend(benchmark::State &state)
{
    const QString text = displayText();
    QDomDocument copy;
    copy.setContent(copyText());
    for (auto _ : state) {
        state.PauseTiming();
        QDomDocument doc;
        doc.setContent(text);
        state.ResumeTiming();
        QDomElement display = doc.documentElement();
        // The two steps down skip the root and its first child element, whose children are the
        // copied objects. importNode makes deep copies owned by the target document, so the source
        // stays complete for the next pass.
        for (QDomElement e = copy.documentElement().firstChildElement().firstChildElement(); !e.isNull();
             e = e.nextSiblingElement())
            display.appendChild(doc.importNode(e, true));
        benchmark::DoNotOptimize(display.lastChild());
    }
    state.counters["names/s"] = benchmark::Counter(kPasted, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_PasteObjects)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DomCloneAppend)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    // Has to be set before the application object is created, which is when Qt loads its platform
    // plug-in; no screen is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv, {{"BM_PasteObjects", "BM_DomCloneAppend", ""}});
}
