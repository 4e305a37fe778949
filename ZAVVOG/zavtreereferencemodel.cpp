/*
 * Gives each model a fresh identifier and enters it in a process-wide table, through which other
 * code gets from a QUuid back to the live object. The constructor adds the entry and builds the
 * header root; the destructor removes the entry. Drag data comes straight from the item behind an
 * index.
 */
#include "zavtreereferencemodel.h"

#include "zavtreereferenceitem.h"

#include <QHash>
#include <QMimeData>
#include <QSize>
#include <QStringList>

namespace {

// A function-local static is built on first use, so the table exists however early a model is
// made.
QHash<QUuid, ZAVTreeReferenceModel *> &liveReferenceModels()
{
    static QHash<QUuid, ZAVTreeReferenceModel *> models;
    return models;
}

} // namespace

ZAVTreeReferenceModel *ZAVTreeReferenceModel::findModel(const QUuid &uuid)
{
    ZAVTreeReferenceModel *model = uuid.isNull() ? nullptr : liveReferenceModels().value(uuid);
    // A model whose identifier no longer equals the key it was stored under counts as not found.
    return model && model->getUuid() == uuid ? model : nullptr;
}

ZAVTreeReferenceModel::ZAVTreeReferenceModel(QObject *parent)
    : ZAVTreeModel(parent)
{
    setUuid(QUuid::createUuid());
    liveReferenceModels().insert(getUuid(), this);
    auto *root = new ZAVTreeReferenceItem;
    setRootItem(root);
    struct Header
    {
        const char *text;
        int width;
    };
    // The order is the column order; the texts are translated by tr() when a model is made.
    static const Header headers[ZAVTreeReferenceItem::ColumnCount] = {
        {QT_TR_NOOP("Name"), 110},     {QT_TR_NOOP("Size"), 40},      {QT_TR_NOOP("Dec."), 40},
        {QT_TR_NOOP("CCSID"), 40},     {QT_TR_NOOP("Description"), 200}, {QT_TR_NOOP("Type"), 20},
        {QT_TR_NOOP("Ref-Table"), 100}, {QT_TR_NOOP("Field"), 100},    {QT_TR_NOOP("Library"), 40},
        {QT_TR_NOOP("Table"), 100}};
    for (int column = 0; column < ZAVTreeReferenceItem::ColumnCount; ++column) {
        root->setData(column, tr(headers[column].text), Qt::EditRole);
        root->setData(column, QSize(headers[column].width, 25), Qt::SizeHintRole);
    }
}

ZAVTreeReferenceModel::~ZAVTreeReferenceModel()
{
    liveReferenceModels().remove(getUuid());
}

QStringList ZAVTreeReferenceModel::mimeTypes() const
{
    return QStringList();
}

QMimeData *ZAVTreeReferenceModel::mimeData(const QModelIndexList &indexes) const
{
    // The index must belong to this model, because its internal pointer is cast without a further
    // check.
    if (indexes.isEmpty() || !indexes.first().isValid() || indexes.first().model() != this
        || !indexes.first().internalPointer())
        return nullptr;
    auto *item = static_cast<ZAVTreeItem *>(indexes.first().internalPointer());
    return item->mimeData();
}
