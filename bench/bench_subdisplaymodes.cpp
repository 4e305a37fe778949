// The sub-display mode scan of the object tree model after each of 100 edits, on a display of 20
// control formats with 4 modes each, beside a plain DOM walk over the same description that
// only counts its "xsl:when" and "SubDisplay" elements, in the same run.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreeattributeitem.h"
#include "zavtreeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavxml.h"

#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// With 20 formats of 4 modes, build() collects 80 sub-display items, so 100 edits touch each item
// once and the first 20 a second time.
constexpr int kFormats = 20;
constexpr int kModes = 4;
constexpr int kEdits = 100;

// Runs its body once per process, however often build() calls it, because the catalogue it fills
// is static. The folder is static too and stays until the program ends.
void loadCatalogue()
{
    static QTemporaryDir dir;
    static bool loaded = false;
    if (loaded)
        return;
    QFile objects(dir.filePath(QStringLiteral("objects.xml")));
    objects.open(QIODevice::WriteOnly);
    objects.write("<ROOT><ObjectAttributes><SubDisplay><Groups><General><Attribute name=\"Name\" type=\"string\"/>"
                  "<Attribute name=\"w\" type=\"int\"/></General></Groups></SubDisplay></ObjectAttributes></ROOT>");
    // QFile buffers its writes, so the text has to be flushed by closing before the folder is
    // read.
    objects.close();
    ZAVXml::sDocObjectAttributes = QDomDocument();
    ZAVXml::readObjectAttributesFromFiles(dir.path());
    loaded = true;
}

// Each format gets three xsl:when branches (M0 to M2) and one xsl:otherwise. All four hold a
// SubDisplay of the same name, so S0 occurs four times, once per mode.
QByteArray display()
{
    QByteArray text = "<Display xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
    for (int f = 0; f < kFormats; ++f) {
        const QByteArray name = "S" + QByteArray::number(f);
        text += "<xsl:if><xsl:choose>";
        for (int m = 0; m < kModes - 1; ++m)
            text += "<xsl:when test=\"@terminal='M" + QByteArray::number(m) + "'\"><SubDisplay Name=\"" + name
                    + "\"/></xsl:when>";
        text += "<xsl:otherwise><SubDisplay Name=\"" + name + "\"/></xsl:otherwise></xsl:choose></xsl:if>";
    }
    return text + "</Display>";
}

// The item pointers in subs are borrowed: nothing here deletes them, and they are used only while
// the Built lives.
struct Built
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QList<ZAVTreeObjectItem *> subs;
};

// Builds the item tree by hand along the DOM: format, choose, branch, sub-display. The result
// lives on the heap because the items are given the model's address, which must not change
// afterwards.
std::unique_ptr<Built> build()
{
    loadCatalogue();
    auto built = std::make_unique<Built>();
    built->doc.setContent(display());
    ZAVTreeObjectModel &model = built->model;
    model.getRootItem()->setDomElement(built->doc.documentElement());
    const ZAVTreeModelTypes::ActionOptions quiet(ZAVTreeModelTypes::QuietAppend);
    for (QDomElement format = built->doc.documentElement().firstChildElement(); !format.isNull();
         format = format.nextSiblingElement()) {
        ZAVTreeObjectItem *control =
            ZAVTreeObjectItem::createTypeItem("ControlFormat", format, model.getRootItem(), &model, false, -1, quiet);
        const QDomElement chooseElement = format.firstChildElement();
        ZAVTreeObjectItem *choose =
            ZAVTreeObjectItem::createTypeItem("Choose", chooseElement, control, &model, false, -1, quiet);
        for (QDomElement branch = chooseElement.firstChildElement(); !branch.isNull(); branch = branch.nextSiblingElement()) {
            ZAVTreeObjectItem *mode = ZAVTreeObjectItem::createTypeItem("Modus", branch, choose, &model, false, -1, quiet);
            // The order is format by format: indexes 0 to 3 are the modes of S0, 4 to 7 those of
            // S1.
            built->subs << ZAVTreeObjectItem::createFromElement(branch.firstChildElement(), &model, mode, -1, quiet);
        }
    }
    return built;
}

void BM_ModeScanAfterEdits(benchmark::State &state)
{
    auto built = build();
    int modes = 0;
    for (auto _ : state) {
        for (int e = 0; e < kEdits; ++e) {
            // The index wraps at the 80 items: edit 85 goes to index 5, the second mode of S1.
            ZAVTreeObjectItem *sub = built->subs.at(e % built->subs.size());
            ZAVTreeAttributeItem::setAttributeValue(sub, QStringLiteral("w"), e, true);
            // The edit is timed together with the scan; the DOM walk makes the same edits, so
            // their cost is on both sides.
            built->model.updateSubDisplayModes();
        }
        modes = built->model.getSubDisplayModes().size();
    }
    state.counters["subdisplays"] = modes;
}

// Counts descendants at every depth but not the element passed in. A format as display() writes it
// gives 3 xsl:when and 4 SubDisplay, so 7, and 20 formats give 140.
int countIn(const QDomElement &element)
{
    int count = 0;
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() == QLatin1String("xsl:when") || c.tagName() == QLatin1String("SubDisplay"))
            ++count;
        count += countIn(c);
    }
    return count;
}

void BM_DomWalkAfterEdits(benchmark::State &state)
{
    auto built = build();
    int counted = 0;
    for (auto _ : state) {
        for (int e = 0; e < kEdits; ++e) {
            ZAVTreeObjectItem *sub = built->subs.at(e % built->subs.size());
            ZAVTreeAttributeItem::setAttributeValue(sub, QStringLiteral("w"), e, true);
            counted = countIn(built->doc.documentElement());
        }
    }
    state.counters["elements"] = counted;
}

} // namespace

BENCHMARK(BM_ModeScanAfterEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomWalkAfterEdits)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must come before the QApplication, whose constructor picks the platform plug-in.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv, {{"BM_ModeScanAfterEdits", "BM_DomWalkAfterEdits", ""}});
}
