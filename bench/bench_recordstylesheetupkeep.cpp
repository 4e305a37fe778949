// Stylesheet upkeep on large descriptions: the search for references a removed or renamed
// format left behind, and the removal walk of a subfile format's table bindings and loops, on
// descriptions of about 1 MB and 5 MB. In the same run a plain QDomDocument walk over every
// attribute, testing each value for the name, is the reference.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreeprompt.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QApplication>
#include <QDomDocument>

#include <benchmark/benchmark.h>

namespace {

using R = ZAVTreeRecordItem;

class SilentPrompt : public ZAVTreePrompt
{
public:
    QMessageBox::StandardButton critical(const QString &, const QString &, QMessageBox::StandardButtons) override
    {
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton information(const QString &, const QString &, QMessageBox::StandardButtons) override
    {
        return QMessageBox::Ok;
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
        return defaultIndex;
    }
};

// A display whose screen objects fill about megabytes MB: tables bound to subfile formats, their
// loops, and labels with assignments; a few name SFL07, the format looked for.
QByteArray display(int megabytes)
{
    QByteArray objects;
    int n = 0;
    while (objects.size() < megabytes * 1024 * 1024) {
        const QByteArray format = "SFL" + QByteArray::number(n % 50 + 10);
        objects += "<Table Name=\"T" + QByteArray::number(n) + "\" sflfmt=\"" + format + "\" rows=\"{" + format
            + "/@rows}\" incRows=\"{" + format + "/@incRows}\" x=\"10\" y=\"20\"><xsl:for-each select=\"" + format
            + "/Record\"><Label Name=\"L" + QByteArray::number(n) + "\" T=\"{$" + format
            + "-FIELD}\" x=\"1\" y=\"2\" w=\"30\" h=\"20\"/></xsl:for-each></Table>";
        ++n;
    }
    return "<Display><Records><SubDisplay Name=\"MAIN\"><Format Name=\"CTL\" type=\"CTL\"/>"
           "<Format Name=\"SFL07\" type=\"SFL\" SFLCTLFMT=\"CTL\"/></SubDisplay></Records>"
           "<fileXSLtoTC><xsl:stylesheet><xsl:template><xsl:if test=\"CTL\"><Screen>"
        + objects
        + "</Screen></xsl:if></xsl:template></xsl:stylesheet></fileXSLtoTC>"
          "<fileXSLfromTC><xsl:stylesheet><xsl:template/></xsl:stylesheet></fileXSLfromTC></Display>";
}

struct Display
{
    explicit Display(int megabytes)
    {
        document.setContent(display(megabytes));
        QDomElement records = document.documentElement().firstChildElement(QStringLiteral("Records"));
        model.getRootItem()->setDomElement(records);
        R::buildSubDisplayItem(model.getRootItem(), records, QStringLiteral("MAIN"));
        model.setPrompt(&prompt);
    }
    SilentPrompt prompt;
    QDomDocument document;
    ZAVTreeRecordModel model;
};

void BM_RemainingReferences(benchmark::State &state)
{
    Display d(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(d.model.checkRemainingReferences(QStringLiteral("SFL07")));
}

// The walk over a name that binds nothing: every element is visited, nothing is removed, so
// every iteration does the same work.
void BM_RemovalWalk(benchmark::State &state)
{
    Display d(int(state.range(0)));
    for (auto _ : state)
        ZAVTreeRecordModel::removeSubfileReferences(d.document.documentElement(), QStringLiteral("SFL99"));
}

void BM_AttributeWalk(benchmark::State &state)
{
    Display d(int(state.range(0)));
    const QString name = QStringLiteral("SFL07");
    for (auto _ : state) {
        int found = 0;
        const QDomElement root = d.document.documentElement();
        QDomElement e = root.firstChildElement();
        while (!e.isNull()) {
            const QDomNamedNodeMap attributes = e.attributes();
            for (int a = 0; a < attributes.size(); ++a)
                found += attributes.item(a).nodeValue().contains(name, Qt::CaseInsensitive);
            QDomElement next = e.firstChildElement();
            for (QDomElement up = e; next.isNull() && !up.isNull() && up != root;) {
                next = up.nextSiblingElement();
                up = up.parentNode().toElement();
            }
            e = next;
        }
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(BM_RemainingReferences)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemovalWalk)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributeWalk)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv,
                           {{"BM_RemainingReferences", "BM_AttributeWalk", ""}, {"BM_RemovalWalk", "BM_AttributeWalk", ""}});
}
