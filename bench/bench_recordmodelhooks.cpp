// Record model hooks: on a display of 30 formats with 50 fields each, a default subfile format
// with 200 default fields added in one step, a format with 200 fields added in one bulk step,
// and 200 fields added one by one (each edit runs the hooks and regenerates its format's share
// of the stylesheets). In the same run the same description is written out with
// QDomDocument::toString as the reference.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreeprompt.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using R = ZAVTreeRecordItem;
// 0x1F sets the five lowest option bits. The bulk and the one-by-one case pass this same value
// with their edits, so they differ in how the fields are added and not in the options.
const ZAVTreeModel::ActionOptions kEdit(0x1F);

// Answers every prompt at once without opening a message box, so an edit that asks something
// cannot stall an unattended run or add waiting time to the measurement.
class SilentPrompt : public ZAVTreePrompt
{
public:
    QMessageBox::StandardButton critical(const QString &, const QString &, QMessageBox::StandardButtons) override
    {
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton information(const QString &, const QString &, QMessageBox::StandardButtons) override
    {
        // The other three message boxes answer Ok. This one answers Yes, so a caller that compares
        // the result with Yes takes that branch.
        return QMessageBox::Yes;
    }
    QMessageBox::StandardButton warning(const QString &, const QString &, QMessageBox::StandardButtons) override
    {
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton question(const QString &, const QString &, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton) override
    {
        return QMessageBox::Ok;
    }
    int choose(const QString &, const QString &, const QStringList &, int defaultIndex, int) override
    {
        // Taking the caller's own default gives the same choice in every iteration.
        return defaultIndex;
    }
};

// Builds formats F0 to F29, each with fields V0 to V49, so 1500 fields in all, next to a control
// format CTL without fields. Field names repeat between formats and are unique only within one.
QByteArray display()
{
    QByteArray xml = "<Display><DisplayInfo><Display version=\"1\"/></DisplayInfo><Records><SubDisplay Name=\"MAIN\">"
                     "<Format Name=\"CTL\" type=\"CTL\"/>";
    for (int f = 0; f < 30; ++f) {
        xml += "<Format Name=\"F" + QByteArray::number(f) + "\">";
        for (int v = 0; v < 50; ++v)
            xml += "<Variable Name=\"V" + QByteArray::number(v) + "\" ioType=\"B\" type=\"A\" size=\"10\"/>";
        xml += "</Format>";
    }
    // The xsl prefix is never declared. That works because setContent is called without namespace
    // processing, which keeps the prefix as a plain part of the tag name.
    xml += "</SubDisplay></Records>"
           "<fileXSLtoTC><xsl:stylesheet><xsl:template><xsl:if test=\"CTL\"><Screen/></xsl:if></xsl:template>"
           "</xsl:stylesheet></fileXSLtoTC>"
           "<fileXSLfromTC><xsl:stylesheet><xsl:template><xsl:if test=\"CTL\"><DataIn Name=\"MAIN\"/></xsl:if>"
           "</xsl:template></xsl:stylesheet></fileXSLfromTC></Display>";
    return xml;
}

// Wraps fields D0 to D199 in an element named by holder, below a Defaults root. The subfile case
// writes the whole document to a file, while the bulk case takes only the holder element out of
// it.
QDomDocument twoHundredFields(const char *holder)
{
    QByteArray xml = QByteArray("<Defaults><") + holder + ">";
    for (int v = 0; v < 200; ++v)
        xml += "<Variable Name=\"D" + QByteArray::number(v) + "\" Size=\"8\" IOType=\"B\" Type=\"A\"/>";
    xml += QByteArray("</") + holder + "></Defaults>";
    QDomDocument document;
    document.setContent(xml);
    return document;
}

struct Display
{
    Display()
    {
        document.setContent(display());
        QDomElement records = document.documentElement().firstChildElement(QStringLiteral("Records"));
        // The root item is tied to the Records element before the sub-display's items are built
        // below it from that same element.
        model.getRootItem()->setDomElement(records);
        R::buildSubDisplayItem(model.getRootItem(), records, QStringLiteral("MAIN"));
        model.setPrompt(&prompt);
        model.showSubDisplay(QStringLiteral("MAIN"));
        // Generates the share of F0 to F29 in advance, so a timed edit starts from a description
        // whose stylesheets are already filled. CTL is not part of this loop.
        for (int f = 0; f < 30; ++f) {
            ZAVTreeItem *format = model.findRecordItem(QStringLiteral("F%1").arg(f));
            model.updateXslRecordStructure(model.index(format, 0), format);
        }
    }
    // Members are destroyed in reverse order, so the model goes first, while the prompt it was
    // given and the document its items were built from still exist.
    SilentPrompt prompt;
    QDomDocument document;
    ZAVTreeRecordModel model;
};

void BM_DefaultSubfileFormat(benchmark::State &state)
{
    QTemporaryDir folder;
    QFile file(QDir(folder.path()).filePath(QStringLiteral("defaultFormatValues.xml")));
    file.open(QIODevice::WriteOnly);
    file.write(twoHundredFields("SubFileFormat").toByteArray());
    // Closing flushes the buffered text, so the file is complete on disk before the first timed
    // call.
    file.close();
    // The folder is set through a static call and therefore outlives each model. It is set once
    // for all iterations and cleared at the end, because the temporary directory is deleted when
    // this function returns.
    ZAVTreeRecordModel::setInstallationFolder(folder.path());
    for (auto _ : state) {
        // The edit changes the description, so each iteration needs a new Display. Building it and
        // destroying it both happen with the timer paused.
        state.PauseTiming();
        auto d = std::make_unique<Display>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(d->model.addDefaultSubfileFormat(nullptr));
        state.PauseTiming();
        d.reset();
        // Pause and resume must alternate, so the timer has to be running again when the iteration
        // ends.
        state.ResumeTiming();
    }
    ZAVTreeRecordModel::setInstallationFolder(QString());
}

void BM_BulkAddition(benchmark::State &state)
{
    QDomDocument list;
    // The deep import copies the holder element with its 200 fields, making it the root of list.
    // The copy does not depend on the temporary document it came from.
    list.appendChild(list.importNode(twoHundredFields("xhtml").documentElement().firstChildElement(), true));
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<Display>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            d->model.addFormatWithValues(QStringLiteral("MAIN"), QStringLiteral("BULK"), R::Format, list, kEdit));
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
}

void BM_FieldsOneByOne(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<Display>();
        // The empty format is added before the timer resumes, so only the 200 field additions
        // count.
        ZAVTreeRecordItem *format =
            d->model.addFormat(d->model.findSubDisplayItem(QStringLiteral("MAIN")), QStringLiteral("ONE"), R::Format, kEdit);
        state.ResumeTiming();
        // childCount is read again for each call, so every field goes behind the ones already
        // there. One iteration covers all 200 additions: a result of 100 ms means 0.5 ms per
        // field.
        for (int v = 0; v < 200; ++v)
            d->model.addRecordValue(format, format->childCount(), R::Variable,
                                    {{QStringLiteral("Name"), QStringLiteral("D%1").arg(v)},
                                     {QStringLiteral("Size"), QStringLiteral("8")},
                                     {QStringLiteral("IOType"), QStringLiteral("B")},
                                     {QStringLiteral("Type"), QStringLiteral("A")}},
                                    kEdit);
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
}

void BM_WriteDescription(benchmark::State &state)
{
    // Writing the text leaves the description unchanged, so one Display serves all iterations. Its
    // text includes the shares generated by the constructor.
    Display d;
    for (auto _ : state)
        benchmark::DoNotOptimize(d.document.toString());
}

} // namespace

BENCHMARK(BM_DefaultSubfileFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkAddition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldsOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDescription)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin on construction. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // These strings must match the names registered above; each case is paired with
    // BM_WriteDescription.
    return BenchPairs::run(argc, argv,
                           {{"BM_DefaultSubfileFormat", "BM_WriteDescription", ""},
                            {"BM_BulkAddition", "BM_WriteDescription", ""},
                            {"BM_FieldsOneByOne", "BM_WriteDescription", ""}});
}
