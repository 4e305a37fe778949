// Format variable assignments of a display: an index of 10,000 entries (5,000 labels, two
// assigned attributes each) over 500 variables of five formats. Measured: 1,000 use counts
// through slotUsedAssignments, and one field rename through slotRecordDataChanged (the field
// used by 20 attributes, renamed back and forth). In the same run the same 10,000 texts in a
// plain QStringList are the reference: 1,000 counts with QStringList::count, and the rename as
// one whole-variable replacement over the list. Each measure has its own reference: the counts
// beside the counts, the rename beside the replacement.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"
#include "zavxml.h"

#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using A = ZAVTreeAttributeItem;
using R = ZAVTreeRecordItem;
using Options = ZAVTreeModelTypes::ActionOptions;

constexpr int kEntries = 10000;
constexpr int kVariables = 500;
constexpr int kFormats = 5;
constexpr int kCalls = 1000;

void loadCatalogue()
{
    static QTemporaryDir dir;
    static bool loaded = false;
    if (loaded)
        return;
    QFile objects(dir.filePath(QStringLiteral("objects.xml")));
    objects.open(QIODevice::WriteOnly);
    objects.write("<ROOT><ObjectAttributes><Label><Groups><General><Attribute name=\"Name\" type=\"string\"/>"
                  "<Attribute name=\"T\" type=\"string\"/><Attribute name=\"tip\" type=\"string\"/>"
                  "</General></Groups></Label></ObjectAttributes></ROOT>");
    objects.close();
    ZAVXml::sDocObjectAttributes = QDomDocument();
    ZAVXml::readObjectAttributesFromFiles(dir.path());
    loaded = true;
}

QString format(int v)
{
    return QStringLiteral("FMT%1").arg(v % kFormats + 1, 2, 10, QLatin1Char('0'));
}

QString field(int v)
{
    return QStringLiteral("F%1").arg(v / kFormats);
}

// Entry i uses variable i % 500: each variable is used 20 times.
QString variable(int v)
{
    return QStringLiteral("{$") + format(v) + QLatin1Char('-') + field(v) + QLatin1Char('}');
}

QByteArray records()
{
    QByteArray xml = "<Display><Records><SubDisplay Name=\"MAIN\">";
    for (int f = 0; f < kFormats; ++f) {
        xml += "<Format Name=\"" + format(f).toLatin1() + "\">";
        for (int v = f; v < kVariables; v += kFormats)
            xml += "<Variable Name=\"" + field(v).toLatin1() + "\" ioType=\"B\" type=\"A\" size=\"10\"/>";
        xml += "</Format>";
    }
    return xml + "</SubDisplay></Records></Display>";
}

struct Built
{
    QDomDocument doc;
    QDomDocument recordDoc;
    ZAVTreeObjectModel model;
    ZAVTreeRecordModel recordModel;
    ZAVTreeRecordItem *renamed = nullptr;
};

std::unique_ptr<Built> build()
{
    loadCatalogue();
    auto built = std::make_unique<Built>();
    QDomElement root = built->doc.createElement(QStringLiteral("Display"));
    built->doc.appendChild(root);
    ZAVTreeObjectModel &model = built->model;
    model.getRootItem()->setDomElement(root);
    for (int o = 0; o < kEntries / 2; ++o) {
        QDomElement element = built->doc.createElement(QStringLiteral("Label"));
        element.setAttribute(QStringLiteral("Name"), QStringLiteral("L%1").arg(o));
        root.appendChild(element);
        auto *item = new ZAVTreeObjectItem(QStringLiteral("Label"));
        item->setDomElement(element);
        model.appendItem(item, model.getRootItem());
        ZAVTreeObjectModel::createAttributeItems(QStringLiteral("Label"), item, false);
        int slot = 0;
        for (const char *name : {"T", "tip"}) {
            A *attribute = A::findAttributeByName(item, QLatin1String(name));
            attribute->setAttributeFlag(A::AttributeAssignment, true);
            attribute->ZAVTreeItem::setData(1, variable((2 * o + slot++) % kVariables), Qt::EditRole);
            model.slotAddNewAssignmentItem(attribute, Options());
        }
    }

    built->recordDoc.setContent(records());
    QDomElement recordRoot = built->recordDoc.documentElement().firstChildElement(QStringLiteral("Records"));
    built->recordModel.getRootItem()->setDomElement(recordRoot);
    R::buildSubDisplayItem(built->recordModel.getRootItem(), recordRoot, QStringLiteral("MAIN"));
    ZAVTreeItem *formatItem = built->recordModel.findRecordItem(format(0));
    for (ZAVTreeItem *child : formatItem->getChildItems()) {
        if (child->getName() == field(0))
            built->renamed = qobject_cast<ZAVTreeRecordItem *>(child);
    }
    return built;
}

QStringList texts()
{
    QStringList list;
    list.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        list << variable(i % kVariables);
    return list;
}

QStringList names()
{
    QStringList list;
    for (int c = 0; c < kCalls; ++c)
        list << variable((c * 7) % kVariables);
    return list;
}

void BM_UsedAssignments(benchmark::State &state)
{
    auto built = build();
    const QStringList asked = names();
    long total = 0;
    for (auto _ : state) {
        total = 0;
        for (const QString &name : asked) {
            int count = 0;
            built->model.slotUsedAssignments(name, count);
            total += count;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["uses"] = double(total);
    state.counters["entries"] = built->model.getAssignmentItems().size();
}

void BM_ListCount(benchmark::State &state)
{
    const QStringList list = texts();
    const QStringList asked = names();
    long total = 0;
    for (auto _ : state) {
        total = 0;
        for (const QString &name : asked)
            total += list.count(name);
        benchmark::DoNotOptimize(total);
    }
    state.counters["uses"] = double(total);
}

// One rename per iteration: F0 of FMT01 to G0, the next one back.
void BM_FieldRename(benchmark::State &state)
{
    auto built = build();
    if (!built->renamed) {
        state.SkipWithError("no field to rename");
        return;
    }
    const QString names[2] = {field(0), QStringLiteral("G0")};
    int at = 0;
    for (auto _ : state) {
        const QString old = built->renamed->getAssignmentString();
        built->renamed->ZAVTreeItem::setData(R::NameColumn, names[1 - at], Qt::EditRole);
        at = 1 - at;
        built->model.slotRecordDataChanged(old, built->renamed, false, Options());
    }
    state.counters["users"] = built->model.assignmentItemsOf(built->renamed->getAssignmentString()).size();
}

void BM_ListRename(benchmark::State &state)
{
    QStringList list = texts();
    const QString cores[2] = {QStringLiteral("$FMT01-F0"), QStringLiteral("$FMT01-G0")};
    const QRegularExpression uses[2] = {
        QRegularExpression(QRegularExpression::escape(cores[0]) + QStringLiteral("(?![A-Za-z0-9_-])")),
        QRegularExpression(QRegularExpression::escape(cores[1]) + QStringLiteral("(?![A-Za-z0-9_-])"))};
    int at = 0;
    for (auto _ : state) {
        list.replaceInStrings(uses[at], cores[1 - at]);
        at = 1 - at;
    }
    state.counters["users"] = list.count(QStringLiteral("{") + cores[at] + QStringLiteral("}"));
}

} // namespace

BENCHMARK(BM_UsedAssignments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldRename)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListRename)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv,
                           {{"BM_UsedAssignments", "BM_ListCount", ""}, {"BM_FieldRename", "BM_ListRename", ""}});
}
