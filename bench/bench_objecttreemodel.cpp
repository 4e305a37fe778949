// Building the object tree of a display with the model's own entry point: buildFromElement on
// synthetic displays of 500 and 2,000 objects with 30 attributes each, beside walking the same
// documents into a QStandardItemModel with one row per element and one per attribute, in the
// same run. Both sides start from a fresh copy of the parsed document and end with the model
// destroyed.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreeitem.h"
#include "zavtreeobjectmodel.h"
#include "zavxml.h"

#include <QApplication>
#include <QDomDocument>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Counts Name as well: the loops start at 1 and add a1 to a29. The catalogue and the display
// documents both use it, so every attribute written is also described.
constexpr int kAttributes = 30;

void loadCatalogue()
{
    // The folder is static, so it lasts until the process ends, and the flag makes later calls
    // return at once.
    static QTemporaryDir dir;
    static bool loaded = false;
    if (loaded)
        return;
    QByteArray attributes = "<Attribute name=\"Name\" type=\"string\"/>";
    for (int a = 1; a < kAttributes; ++a)
        attributes += QStringLiteral("<Attribute name=\"a%1\" type=\"%2\" description=\"Attribute %1\"/>")
                          .arg(a)
                          .arg(a % 3 == 0 ? "int" : a % 3 == 1 ? "string" : "double")
                          .toUtf8();
    const QByteArray groups = "<Groups><General sortGroup=\"1\">" + attributes + "</General></Groups>";
    QFile objects(dir.filePath(QStringLiteral("objects.xml")));
    objects.open(QIODevice::WriteOnly);
    // The same groups are written for three object types; Display and Field are the tags that
    // display() produces.
    objects.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><ObjectAttributes><Display>" + groups
                  + "</Display><Field>" + groups + "</Field><UnknownObject>" + groups
                  + "</UnknownObject></ObjectAttributes></ROOT>");
    objects.close();
    // This document is static state shared by the whole process; it is emptied before the new
    // catalogue is read.
    ZAVXml::sDocObjectAttributes = QDomDocument();
    ZAVXml::readObjectAttributesFromFiles(dir.path());
    loaded = true;
}

QDomDocument display(int objects)
{
    QByteArray text = "<Display Name=\"D\">";
    for (int e = 0; e < objects; ++e) {
        text += "<Field Name=\"F" + QByteArray::number(e) + "\"";
        // Values differ between objects and attributes: a2 of F3 is 2 + 3 = 5.
        for (int a = 1; a < kAttributes; ++a)
            text += " a" + QByteArray::number(a) + "=\"" + QByteArray::number(a + e) + "\"";
        text += "/>";
    }
    QDomDocument doc;
    doc.setContent(text + "</Display>");
    return doc;
}

void BM_BuildFromElement(benchmark::State &state)
{
    loadCatalogue();
    const QDomDocument source = display(int(state.range(0)));
    int objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A plain copy of a QDomDocument shares its nodes, so a deep clone is taken; changes made
        // during the build then don't reach the source or the next pass.
        QDomDocument doc = source.cloneNode(true).toDocument();
        state.ResumeTiming();
        // The model is created and destroyed inside the timed part, as in BM_StandardModelWalk.
        ZAVTreeObjectModel model;
        // The root item gets its element before the tree is built from that same element, and the
        // finished root is set as display root last.
        model.getRootItem()->setDomElement(doc.documentElement());
        model.buildFromElement(model.getRootItem(), doc.documentElement());
        model.setDisplayRootItem(model.getRootItem());
        // The number is read from the root's first child, which requires that the build has added
        // at least one.
        objects = model.getRootItem()->child(0)->childCount();
        benchmark::DoNotOptimize(objects);
    }
    state.counters["objects"] = objects;
}

// Adds one row for the element, below it one two-column row (name, value) per attribute, and then
// goes down into the child elements with that row as parent. appendRow hands the items over to
// their parent.
void addRows(QStandardItem *parent, const QDomElement &element)
{
    auto *row = new QStandardItem(element.attribute(QStringLiteral("Name")));
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomNode a = attributes.item(i);
        row->appendRow({new QStandardItem(a.nodeName()), new QStandardItem(a.nodeValue())});
    }
    parent->appendRow(row);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        addRows(row, child);
}

void BM_StandardModelWalk(benchmark::State &state)
{
    const QDomDocument source = display(int(state.range(0)));
    int objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDomDocument doc = source.cloneNode(true).toDocument();
        state.ResumeTiming();
        QStandardItemModel model;
        addRows(model.invisibleRootItem(), doc.documentElement());
        // Attribute rows count here too: a display of 500 fields gives 501, with its own Name.
        objects = model.item(0)->rowCount();
        benchmark::DoNotOptimize(objects);
    }
    state.counters["objects"] = objects;
}

} // namespace

BENCHMARK(BM_BuildFromElement)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardModelWalk)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // The two benchmarks are passed as a pair by name, so renaming a function means changing the
    // string as well.
    return BenchPairs::run(argc, argv, {{"BM_BuildFromElement", "BM_StandardModelWalk", ""}});
}
