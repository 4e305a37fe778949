#include "zavgenerictableitem.h"

#include "zavdataformater.h"

#include <QLocale>

namespace {

// Only a stored formatter formats; anything else in the format role counts as none.
bool holdsFormater(const QVariant &format)
{
    return format.userType() == qMetaTypeId<ZAVDataFormater>();
}

} // namespace

ZAVGenericTableItem::ZAVGenericTableItem(QObject *parent)
    : QObject(parent)
{
}

ZAVGenericTableItem::~ZAVGenericTableItem() = default;

QVariant ZAVGenericTableItem::data(int role) const
{
    switch (role) {
    case EditTextRole: {
        const QVariant display = stored(DisplayTextRole);
        const QVariant format = stored(FormatRole);
        if (!holdsFormater(format))
            return display;
        ZAVDataFormater formater = format.value<ZAVDataFormater>();
        return formater.unFormatText(display.toString(), QLocale::system());
    }
    case DisplayTextRole:
    case FormatRole:
    case ColumnRole:
    case RowRole:
    case FieldNameRole:
    case ModifiedRole:
    case MappedFieldNameRole:
    case TriggerConditionRole:
    case RawTextRole:
        return stored(role);
    default:
        return QVariant();
    }
}

bool ZAVGenericTableItem::setData(int role, const QVariant &value)
{
    insert(ModifiedRole, true);
    switch (role) {
    case EditTextRole:
    case RawTextRole:
        setRawText(value.toString());
        return true;
    case FormatRole: {
        insert(FormatRole, value);
        if (value.isNull())
            return true;
        if (!contains(RawTextRole))
            insert(DisplayTextRole, QVariant());
        else
            setRawText(stored(RawTextRole).toString());
        return true;
    }
    case ColumnRole:
    case RowRole:
    case FieldNameRole:
    case ModifiedRole:
    case MappedFieldNameRole:
    case TriggerConditionRole:
        insert(role, value);
        return true;
    default:
        return false;
    }
}

void ZAVGenericTableItem::setHostCell(int row, int column, const QString &fieldName, const QVariant &format,
                                      const QString &text, bool modified)
{
    if (!mValues.isEmpty() || !holdsFormater(format)) {
        // A cell that holds values already: the format may format its old text on the way.
        setData(RowRole, row);
        setData(ColumnRole, column);
        setData(FieldNameRole, fieldName);
        setData(FormatRole, format);
        setData(EditTextRole, text);
        if (!modified)
            insert(ModifiedRole, false);
        return;
    }
    // A new cell: the same roles in the same order, each written once.
    ZAVDataFormater formater = format.value<ZAVDataFormater>();
    const QString display = formater.formatText(text, true, false, QLocale::c());
    mValues.reserve(7);
    mValues.append(qMakePair(int(ModifiedRole), QVariant(modified)));
    mValues.append(qMakePair(int(RowRole), QVariant(row)));
    mValues.append(qMakePair(int(ColumnRole), QVariant(column)));
    mValues.append(qMakePair(int(FieldNameRole), QVariant(fieldName)));
    // Formatting a text leaves its formatter as it was: the cell then keeps the caller's copy,
    // which the host's other cells of the same format share. A number is remembered by it.
    const bool remembers = formater.getFieldTypes().testFlag(ZAVDataFormater::NumericField);
    mValues.append(qMakePair(int(FormatRole), remembers ? QVariant::fromValue(formater) : format));
    mValues.append(qMakePair(int(DisplayTextRole), QVariant(display)));
    mValues.append(qMakePair(int(RawTextRole), QVariant(text)));
}

QVariant ZAVGenericTableItem::stored(int role) const
{
    for (const auto &entry : mValues) {
        if (entry.first == role)
            return entry.second;
    }
    return QVariant();
}

bool ZAVGenericTableItem::contains(int role) const
{
    for (const auto &entry : mValues) {
        if (entry.first == role)
            return true;
    }
    return false;
}

void ZAVGenericTableItem::insert(int role, const QVariant &value)
{
    for (auto &entry : mValues) {
        if (entry.first == role) {
            entry.second = value;
            return;
        }
    }
    // A host cell ends up with seven roles (a parameter cell with nine); growing step by step
    // would overshoot.
    if (mValues.isEmpty())
        mValues.reserve(7);
    mValues.append(qMakePair(role, value));
}

void ZAVGenericTableItem::setRawText(const QString &text)
{
    insert(RawTextRole, text);
    const QVariant format = stored(FormatRole);
    if (!holdsFormater(format)) {
        insert(DisplayTextRole, text);
        return;
    }
    ZAVDataFormater formater = format.value<ZAVDataFormater>();
    insert(DisplayTextRole, formater.formatText(text, true, false, QLocale::c()));
    // The formatter remembers the value it formatted last (widgets read it back).
    insert(FormatRole, QVariant::fromValue(formater));
}
