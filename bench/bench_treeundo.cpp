// Undo and redo of a large tree edit: 200 labels pasted into a display of 2,000 labels as one
// undo step (outside the measurement), then that step undone and redone. In the same run the
// reference is a QUndoStack of plain DOM changes: one macro of 200 commands, each appending one
// copied element to the same display document on redo and taking it out on undo.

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

// One undo and one redo of the paste per iteration.
void BM_TreeUndoRedo(benchmark::State &state)
{
    static Catalogue catalogue;
    Display display(displayText());
    QMimeData mime;
    mime.setData(QStringLiteral("CopyPasteMimeData"), copyText());
    const QModelIndex target = display.model.index(display.model.findObjectItem(QStringLiteral("D1")), 0);
    if (!display.model.dropMimeData(&mime, Qt::CopyAction, -1, -1, target) || display.stack.count() != 1) {
        state.SkipWithError("paste refused");
        return;
    }
    ZAVTreeItem *displayItem = display.model.findObjectItem(QStringLiteral("D1"));
    const int pastedRows = displayItem->childCount();
    for (auto _ : state) {
        display.stack.undo();
        display.stack.redo();
    }
    if (displayItem->childCount() != pastedRows)
        state.SkipWithError("undo and redo did not restore the paste");
    state.counters["rows"] = pastedRows;
}

// Appends one element to the display on redo and takes it out on undo.
class AppendElementCommand : public QUndoCommand
{
public:
    AppendElementCommand(QDomElement parent, QDomElement element, QUndoCommand *macro)
        : QUndoCommand(macro)
        , mParent(std::move(parent))
        , mElement(std::move(element))
    {
    }
    void redo() override { mParent.appendChild(mElement); }
    void undo() override { mParent.removeChild(mElement); }

private:
    QDomElement mParent;
    QDomElement mElement;
};

void BM_DomUndoRedo(benchmark::State &state)
{
    QDomDocument doc;
    doc.setContent(displayText());
    QDomDocument copy;
    copy.setContent(copyText());
    QUndoStack stack;
    auto *macro = new QUndoCommand(QStringLiteral("Paste Objects"));
    QDomElement display = doc.documentElement();
    for (QDomElement e = copy.documentElement().firstChildElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        new AppendElementCommand(display, doc.importNode(e, true).toElement(), macro);
    stack.push(macro);
    const int rows = display.childNodes().count();
    for (auto _ : state) {
        stack.undo();
        stack.redo();
    }
    if (display.childNodes().count() != rows)
        state.SkipWithError("undo and redo did not restore the elements");
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_TreeUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomUndoRedo)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv, {{"BM_TreeUndoRedo", "BM_DomUndoRedo", ""}});
}
