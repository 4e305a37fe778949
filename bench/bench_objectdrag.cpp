// Drag start of an object: the drag data of an object with 40 child elements (value entries,
// texts, nested objects, foreign elements) under a catalogue of about 300 KB merged from
// "objects.xml" and 5 plug-in files, beside the floor of the same work without the catalogue:
// a shallow copy of the element with deep copies of the same children, serialised and encoded.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavxml.h"

#include <QApplication>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times ZAVTreeObjectItem::mimeData() for one ComboBox object, and beside it a hand-written copy
// of the same element into a fresh document. The Fixture writes the catalogue files from
// catalogueText(), loads them into the static document of ZAVXml, then builds the element and puts
// its item into a model. fixture() does this on the first call, after main has created the
// QApplication and before the caller's timed loop. Both benchmarks use the same item, and neither
// changes its element directly.
QByteArray catalogueText(const QString &prefix, int types)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT>\n <ObjectAttributes>\n";
    for (int t = 0; t < types; ++t) {
        // Prefix and number together keep type names distinct across files: "ZAV" gives ZAVType0
        // to ZAVType119, "Plugin3" gives Plugin3Type0 to Plugin3Type3.
        text += QStringLiteral("  <%1Type%2><Groups><General>").arg(prefix).arg(t).toUtf8();
        for (int a = 0; a < 30; ++a)
            text += QStringLiteral("<Attribute name=\"attr%1\" type=\"string\" description=\"d\"/>").arg(a).toUtf8();
        text += QStringLiteral("</General></Groups></%1Type%2>\n").arg(prefix).arg(t).toUtf8();
    }
    text += " </ObjectAttributes>\n</ROOT>\n";
    return text;
}

struct Fixture
{
    QTemporaryDir dir;
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *object = nullptr;

    Fixture()
    {
        // The file closes when the lambda returns, so its text is complete on disk before the
        // folder is read.
        auto write = [this](const QString &name, const QByteArray &text) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        };
        write(QStringLiteral("objects.xml"), catalogueText(QStringLiteral("ZAV"), 120));
        for (int p = 0; p < 5; ++p)
            write(QStringLiteral("plugin%1_objects.xml").arg(p), catalogueText(QStringLiteral("Plugin%1").arg(p), 4));
        // Drops whatever the static document held, before this fixture's folder is read.
        ZAVXml::sDocObjectAttributes = QDomDocument();
        ZAVXml::readObjectAttributesFromFiles(dir.path());

        QDomElement display = doc.createElement(QStringLiteral("Display"));
        doc.appendChild(display);
        QDomElement element = doc.createElement(QStringLiteral("ComboBox"));
        element.setAttribute(QStringLiteral("Name"), QStringLiteral("CB"));
        display.appendChild(element);
        // Ten rounds of four children make the 40. Round 3 adds a VE with T="#tr#3", a TR with id
        // 3, an empty Type3 and an empty Data.
        for (int i = 0; i < 10; ++i) {
            QDomElement entry = doc.createElement(QStringLiteral("VE"));
            entry.setAttribute(QStringLiteral("T"), QStringLiteral("#tr#%1").arg(i));
            element.appendChild(entry);
            QDomElement text = doc.createElement(QStringLiteral("TR"));
            text.setAttribute(QStringLiteral("id"), i);
            element.appendChild(text);
            element.appendChild(doc.createElement(QStringLiteral("Type%1").arg(i)));
            element.appendChild(doc.createElement(QStringLiteral("Data")));
        }
        object = new ZAVTreeObjectItem(QStringLiteral("ComboBox"));
        object->setDomElement(element);
        model.appendItem(object, model.getRootItem());
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_ObjectDragStart(benchmark::State &state)
{
    Fixture &f = fixture();
    // Without the catalogue there would be no drag data, and nothing measured.
    if (!std::unique_ptr<QMimeData>(f.object->mimeData())) {
        state.SkipWithError("no drag data");
        return;
    }
    for (auto _ : state) {
        // The caller owns the returned object; freeing it here keeps memory level and counts the
        // deletion in the time, as in the floor.
        std::unique_ptr<QMimeData> mime(f.object->mimeData());
        benchmark::DoNotOptimize(mime.get());
    }
}

void BM_DocumentCopyFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    // A QDomElement is a shared handle, so this copies no nodes.
    const QDomElement element = f.object->getDomElement();
    for (auto _ : state) {
        QDomDocument drag = ZAVXml::createDomDocument(QStringLiteral("DragAndDrop"), QStringLiteral("ROOT"),
                                                      QStringLiteral("utf-8"));
        // A shallow import brings the element and its attributes but no children, which lets the
        // loop below choose the children one by one.
        QDomElement copy = drag.importNode(element, false).toElement();
        drag.documentElement().appendChild(copy);
        for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            // The ten Data elements are left out, so 30 of the 40 children are copied, each with
            // its whole subtree.
            if (c.tagName() != QLatin1String("Data"))
                copy.appendChild(drag.importNode(c, true));
        }
        auto mime = std::make_unique<QMimeData>();
        // The document is written with an indent of 4, encoded as UTF-8 and then as Base64, so the
        // floor bears the cost of serialising too.
        mime->setData(QStringLiteral("ZAVTreeObjectItem"), drag.toString(4).toUtf8().toBase64());
        benchmark::DoNotOptimize(mime.get());
    }
}

} // namespace

BENCHMARK(BM_ObjectDragStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentCopyFloor)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // The platform is chosen while the QApplication is constructed, so setting it later would have
    // no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv, {{"BM_ObjectDragStart", "BM_DocumentCopyFloor", ""}});
}
