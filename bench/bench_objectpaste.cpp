// Pasting a copied object list: 200 labels pasted into a display of 2,000 labels (items built,
// every object given a free name, one undo step), beside the floor of the same document work
// without the tree: the 200 elements cloned and appended into the same display document.

#include "logmodule.h"
#include "pairratios.h"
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

constexpr int kDisplayObjects = 2000;
constexpr int kPasted = 200;

const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT><ObjectAttributes>
 <Display><Groups><General><Attribute name="Name" type="string"/></General></Groups></Display>
 <Label><Groups><General>
  <Attribute name="Name" type="string"/><Attribute name="x" type="int"/><Attribute name="y" type="int"/>
  <Attribute name="w" type="int"/><Attribute name="h" type="int"/><Attribute name="T" type="string"/>
  <Attribute name="FC" type="color"/><Attribute name="BC" type="color"/><Attribute name="sz" type="int"/>
  <Attribute name="fmtVariable" type="string"/>
 </General></Groups></Label>
 <UnknownObject><Groups><General><Attribute name="Name" type="string"/></General></Groups></UnknownObject>
</ObjectAttributes></ROOT>
)";

QString displayText()
{
    QString text = QStringLiteral("<Display Name=\"D1\">");
    for (int i = 0; i < kDisplayObjects; ++i)
        text += QStringLiteral("<Label Name=\"Label%1\" x=\"%1\" y=\"1\" w=\"10\" T=\"Text\"/>").arg(i + 1, 3, 10,
                                                                                                  QLatin1Char('0'));
    return text + QStringLiteral("</Display>");
}

// The copy: the same names as objects of the display, so that every pasted object needs a new one.
QByteArray copyText()
{
    QString text = QStringLiteral("<Copy><ObjectList>");
    for (int i = 0; i < kPasted; ++i)
        text += QStringLiteral("<Label Name=\"Label%1\" x=\"%1\" y=\"2\" w=\"10\" T=\"Copy\"/>").arg(i + 1, 3, 10,
                                                                                                   QLatin1Char('0'));
    return (text + QStringLiteral("</ObjectList></Copy>")).toUtf8();
}

struct Catalogue
{
    QTemporaryDir dir;
    Catalogue()
    {
        QFile file(dir.filePath(QStringLiteral("objects.xml")));
        if (file.open(QIODevice::WriteOnly))
            file.write(kCatalogue);
        file.close();
        ZAVXml::sDocObjectAttributes = QDomDocument();
        ZAVXml::readObjectAttributesFromFiles(dir.path());
    }
};

struct Display
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QUndoStack stack;
    explicit Display(const QString &text)
    {
        doc.setContent(text);
        model.getRootItem()->setDomElement(doc.documentElement());
        model.buildFromElement(model.getRootItem(), doc.documentElement());
        model.setDisplayRootItem(model.getRootItem());
        model.setUndoStack(&stack);
    }
};

void BM_PasteObjects(benchmark::State &state)
{
    static Catalogue catalogue;
    const QString text = displayText();
    QMimeData mime;
    mime.setData(QStringLiteral("CopyPasteMimeData"), copyText());
    for (auto _ : state) {
        state.PauseTiming();
        auto display = std::make_unique<Display>(text);
        const QModelIndex target = display->model.index(display->model.findObjectItem(QStringLiteral("D1")), 0);
        state.ResumeTiming();
        const bool ok = display->model.dropMimeData(&mime, Qt::CopyAction, -1, -1, target);
        state.PauseTiming();
        if (!ok)
            state.SkipWithError("paste refused");
        display.reset();
        state.ResumeTiming();
    }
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv, {{"BM_PasteObjects", "BM_DomCloneAppend", ""}});
}
