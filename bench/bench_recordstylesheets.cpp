// Record stylesheets: a display of 30 formats with 50 fields each, its record tree built and
// every format's share of the stylesheet pair generated once; then one field's size changes and
// its format's share is regenerated (before version 2 and from version 2). In the same run the
// same description is written out with QDomDocument::toString as the reference.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QApplication>
#include <QDomDocument>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using R = ZAVTreeRecordItem;

// The version number is the only thing that varies, so the two edit cases work on otherwise
// identical descriptions.
QByteArray display(int version)
{
    QByteArray xml = "<Display><DisplayInfo><Display version=\"" + QByteArray::number(version)
        + "\"/></DisplayInfo><Records><SubDisplay Name=\"MAIN\"><Format Name=\"CTL\" type=\"CTL\"/>";
    for (int f = 0; f < 30; ++f) {
        xml += "<Format Name=\"F" + QByteArray::number(f) + "\">";
        for (int v = 0; v < 50; ++v)
            xml += "<Variable Name=\"V" + QByteArray::number(v) + "\" ioType=\"B\" type=\"A\" size=\"10\"/>";
        xml += "</Format>";
    }
    xml += "</SubDisplay></Records>"
           "<fileXSLtoTC><xsl:stylesheet><xsl:template><xsl:if test=\"CTL\"><Screen/></xsl:if></xsl:template>"
           "</xsl:stylesheet></fileXSLtoTC>"
           "<fileXSLfromTC><xsl:stylesheet><xsl:template><xsl:if test=\"CTL\"><DataIn/></xsl:if></xsl:template>"
           "</xsl:stylesheet></fileXSLfromTC></Display>";
    return xml;
}

struct Display
{
    explicit Display(int version)
    {
        document.setContent(display(version));
        QDomElement records = document.documentElement().firstChildElement(QStringLiteral("Records"));
        model.getRootItem()->setDomElement(records);
        R::buildSubDisplayItem(model.getRootItem(), records, QStringLiteral("MAIN"));
        // Every format gets its share before timing starts, so the measured calls regenerate a
        // share that already exists instead of creating the first one.
        for (int f = 0; f < 30; ++f) {
            ZAVTreeItem *format = model.findRecordItem(QStringLiteral("F%1").arg(f));
            model.updateXslRecordStructure(model.index(format, 0), format);
        }
        // Picks a format and a field from the middle of the 30 formats and 50 fields, so the edit
        // hits neither the first nor the last entry.
        format = model.findRecordItem(QStringLiteral("F15"));
        field = qobject_cast<R *>(format->child(25));
    }
    // Declared before the model and so destroyed after it, which keeps the document alive as long
    // as the items built from it.
    QDomDocument document;
    ZAVTreeRecordModel model;
    // Both pointers refer to items in the model's tree. Display does not delete them, and they are
    // usable only while the model keeps those items.
    ZAVTreeItem *format = nullptr;
    R *field = nullptr;
};

void edit(benchmark::State &state, int version)
{
    Display d(version);
    int size = 10;
    for (auto _ : state) {
        // The size cycles through 1 to 20 and differs from the previous one each time, so no
        // iteration sets an unchanged value. Starting from 10, the first pass gives 11 % 20 + 1 =
        // 12; when the counter reaches 20 the result is 1.
        d.field->setData(R::SizeColumn, ++size % 20 + 1, Qt::EditRole);
        // The timing covers both the change of the field and the regeneration of its whole format.
        d.model.updateXslRecordStructure(d.model.index(d.format, 0), d.format);
    }
}

void BM_FieldEditV1(benchmark::State &state)
{
    edit(state, 1);
}

void BM_FieldEditV2(benchmark::State &state)
{
    edit(state, 2);
}

void BM_WriteDescription(benchmark::State &state)
{
    // Version 1 serves as the reference text for both edit cases.
    Display d(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.document.toString());
}

} // namespace

BENCHMARK(BM_FieldEditV1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldEditV2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDescription)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The platform has to be chosen before QApplication is constructed; offscreen needs no display
    // server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv,
                           {{"BM_FieldEditV1", "BM_WriteDescription", ""}, {"BM_FieldEditV2", "BM_WriteDescription", ""}});
}
