// Attribute display: one repaint of a display tree of 2,000 objects with 30 attribute rows each
// (every row's display text and decoration, both columns, through the model interface), beside a
// QStandardItemModel of the same shape with the same texts and icons, in the same run.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"

#include <QApplication>
#include <QColor>
#include <QDomDocument>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kObjects = 2000;
constexpr int kAttributes = 30;

using A = ZAVTreeAttributeItem;

// Members are destroyed in reverse order, so the model with its items goes before the document
// whose elements they refer to.
struct Tree
{
    QDomDocument doc;
    std::unique_ptr<ZAVTreeObjectModel> model;
};

// The attribute rows of one object: a mix of the data types a display shows.
struct Row
{
    const char *name;
    int type;
    const char *value;
    uint flags;
};

// Fourteen kinds of row; buildTree() walks them cyclically until an object has kAttributes rows.
const Row kRows[] = {
    {"Name", A::StringType, "Field", A::AttributeName},
    {"T", A::StringType, "Quantity", A::AttributeTitle},
    {"C", A::IntType, "12", A::AttributeColumn},
    {"x", A::DoubleType, "10.5", A::AttributeX},
    {"y", A::DoubleType, "4", A::AttributeY},
    {"w", A::DoubleType, "20", A::AttributeWidth},
    {"h", A::DoubleType, "1", A::AttributeHeight},
    {"FC", A::ColorType, "red", A::AttributeForeground},
    {"BC", A::ColorType, "#B1B700", A::AttributeBackground},
    {"align", A::AlignmentType, "l#SEP#t", 0},
    {"visible", A::BoolType, "1", 0},
    {"font", A::FontType, "Arial,10", A::AttributeFont},
    {"icon", A::FileNameType, "", 0},
    {"list", A::StringList2Type, "a#SEP#b", 0},
};

std::unique_ptr<Tree> buildTree()
{
    auto tree = std::make_unique<Tree>();
    tree->model = std::make_unique<ZAVTreeObjectModel>();
    QDomElement display = tree->doc.createElement(QStringLiteral("Display"));
    tree->doc.appendChild(display);
    ZAVTreeItem *root = tree->model->getRootItem();
    const int rowKinds = int(sizeof kRows / sizeof kRows[0]);
    for (int o = 0; o < kObjects; ++o) {
        QDomElement element = tree->doc.createElement(QStringLiteral("Field"));
        display.appendChild(element);
        auto *object = new ZAVTreeObjectItem(QStringLiteral("Field"));
        object->setDomElement(element);
        tree->model->appendItem(object, root);
        for (int a = 0; a < kAttributes; ++a) {
            // Rows 0 to 13 take the plain names, later ones get their number appended: row 14 is
            // "Name14", row 29 is "T29". The names must differ within an object, since
            // setAttribute() on an existing name would overwrite the earlier value.
            const Row &row = kRows[a % rowKinds];
            const QString name = a < rowKinds ? QString::fromLatin1(row.name)
                                              : QStringLiteral("%1%2").arg(QLatin1String(row.name)).arg(a);
            element.setAttribute(name, QString::fromLatin1(row.value));
            auto *attribute = new A(name, name, QString(), row.type);
            tree->model->appendItem(attribute, object);
            // Only the first round carries the special flags, so no flag set from the table occurs
            // twice under one object.
            attribute->setAttributeType(A::AttributeType(a < rowKinds ? row.flags : 0));
            // The value was written to the element above, so it is there to be read now that the
            // row has its type.
            attribute->initFromElement(element);
        }
        // The qualified call runs the base class version of setData() directly, past any override
        // in the object item.
        object->ZAVTreeItem::setData(0, QStringLiteral("F%1").arg(o), Qt::EditRole);
    }
    return tree;
}

// Reads every text through the source model's own interface, so both models return the same
// strings and repaint() does equal work on each.
std::unique_ptr<QStandardItemModel> buildStandard(const ZAVTreeObjectModel &source)
{
    // Same texts and decorations as the tree shows, stored ready.
    auto model = std::make_unique<QStandardItemModel>(0, 2);
    const QModelIndex top;
    for (int o = 0; o < source.rowCount(top); ++o) {
        const QModelIndex object = source.index(o, 0, top);
        QList<QStandardItem *> row{new QStandardItem(object.data().toString()),
                                   new QStandardItem(source.index(o, 1, top).data().toString())};
        model->appendRow(row);
        for (int a = 0; a < source.rowCount(object); ++a) {
            auto *name = new QStandardItem(source.index(a, 0, object).data().toString());
            auto *value = new QStandardItem(source.index(a, 1, object).data().toString());
            // Only valid icons are stored, so a cell without decoration stays without one here too
            // and repaint() counts the same.
            const QVariant icon = source.index(a, 1, object).data(Qt::DecorationRole);
            if (icon.isValid())
                value->setData(icon, Qt::DecorationRole);
            // Children hang on the column 0 item, which is where repaint() looks for them.
            row.first()->appendRow({name, value});
        }
    }
    return model;
}

// Visits the rows depth first and asks two roles for both columns: 62,000 rows make 248,000 data()
// calls. The sum of text lengths and decorations has no meaning of its own; returning it keeps the
// calls from being optimised away.
qint64 repaint(const QAbstractItemModel &model, const QModelIndex &parent)
{
    qint64 count = 0;
    const int rows = model.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 2; ++c) {
            const QModelIndex cell = model.index(r, c, parent);
            count += model.data(cell, Qt::DisplayRole).toString().size();
            count += model.data(cell, Qt::DecorationRole).isValid() ? 1 : 0;
        }
        const QModelIndex first = model.index(r, 0, parent);
        if (model.hasChildren(first))
            count += repaint(model, first);
    }
    return count;
}

// Built by whichever benchmark runs first and then shared. Both callers fetch it before their
// timed loop, so the building is not measured.
Tree *sharedTree()
{
    static std::unique_ptr<Tree> tree = buildTree();
    return tree.get();
}

void BM_AttributeRepaint(benchmark::State &state)
{
    Tree *tree = sharedTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(repaint(*tree->model, QModelIndex()));
    // 2,000 objects with one row of their own and 30 below: 62,000 rows per iteration.
    state.counters["rows"] = kObjects * (1 + kAttributes);
}

void BM_StandardRepaint(benchmark::State &state)
{
    // The copy is made once, outside the timed loop, and kept for repeated calls of this function.
    static std::unique_ptr<QStandardItemModel> model = buildStandard(*sharedTree()->model);
    for (auto _ : state)
        benchmark::DoNotOptimize(repaint(*model, QModelIndex()));
    state.counters["rows"] = kObjects * (1 + kAttributes);
}

} // namespace

BENCHMARK(BM_AttributeRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardRepaint)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // The names must match the registered benchmark functions, the measured one first and its
    // reference second.
    return BenchPairs::run(argc, argv, {{"BM_AttributeRepaint", "BM_StandardRepaint", ""}});
}
