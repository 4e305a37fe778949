/*
 * Packs a row of a reference tree into drag data: the constructor makes the item selectable and
 * draggable but not editable, and mimeData() joins its cells into one text of key#=#value entries
 * separated by #SEP#.
 */
#include "zavtreereferenceitem.h"

#include "zavtreemodel.h"

#include <QMimeData>
#include <QStringList>
#include <QUuid>

ZAVTreeReferenceItem::ZAVTreeReferenceItem(QObject *parent)
    : ZAVTreeItem(parent)
{
    setColumnCount(ColumnCount);
    setDefaultFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
    setItemKind(ReferenceItem);
}

ZAVTreeReferenceItem::~ZAVTreeReferenceItem() = default;

QVariant ZAVTreeReferenceItem::data(int column, int role) const
{
    return ZAVTreeItem::data(column, role);
}

QMimeData *ZAVTreeReferenceItem::mimeData()
{
    const auto text = [this](int column) { return data(column, Qt::EditRole).toString(); };
    const auto entry = [](const QString &key, const QString &value) {
        return key + QStringLiteral("#=#") + value;
    };
    QStringList entries;
    entries << entry(QStringLiteral("Name"), text(NameColumn)) << entry(QStringLiteral("Size"), text(SizeColumn))
            << entry(QStringLiteral("Type"), text(TypeColumn));
    // Only type N carries decimals: size 7 with type N and decimals 2 adds Decimals#=#2, while
    // other types leave the key out.
    if (text(TypeColumn) == QLatin1String("N"))
        entries << entry(QStringLiteral("Decimals"), text(DecimalsColumn));
    ZAVTreeModel *model = getModel();
    // RefTable and RefField point at this row's own table and name, not at its RefTableColumn and
    // FieldColumn. Without a model the UUID entry is still written, as the null UUID.
    entries << entry(QStringLiteral("Table"), text(TableColumn)) << entry(QStringLiteral("RefTable"), text(TableColumn))
            << entry(QStringLiteral("RefField"), text(NameColumn))
            << entry(QStringLiteral("UUID"), (model ? model->getUuid() : QUuid()).toString())
            << entry(QStringLiteral("DragSource"), QStringLiteral("REFERENCE"));

    // Has no parent, so the caller must take ownership.
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(metaObject()->className()),
                  ZAVTreeModel::encodeMimeText(entries.join(QStringLiteral("#SEP#"))));
    return mime;
}
