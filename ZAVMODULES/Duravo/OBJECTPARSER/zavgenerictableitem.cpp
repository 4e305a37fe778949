#include "zavgenerictableitem.h"

#include "zavdataformater.h"
#include "zavgenerictablemodel.h"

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

ZAVGenericTableItem::~ZAVGenericTableItem()
{
    if (mHolder)
        mHolder->forgetItem(this);
}

int ZAVGenericTableItem::slotOf(int role)
{
    switch (role) {
    case DisplayTextRole:
        return DisplaySlot;
    case FormatRole:
        return FormatSlot;
    case ColumnRole:
        return ColumnSlot;
    case RowRole:
        return RowSlot;
    case FieldNameRole:
        return FieldNameSlot;
    case ModifiedRole:
        return ModifiedSlot;
    case MappedFieldNameRole:
        return MappedFieldNameSlot;
    case TriggerConditionRole:
        return TriggerConditionSlot;
    case RawTextRole:
        return RawTextSlot;
    default:
        return -1;
    }
}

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
    default:
        // Every stored role reads as stored; any other role as no value.
        return stored(role);
    }
}

bool ZAVGenericTableItem::setData(int role, const QVariant &value)
{
    // A write may change the format or the text the pending display text comes from.
    formatPendingText();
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
    if (mStored != 0 || !holdsFormater(format)) {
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
    // A new cell: the same roles with the same values, each written once.
    put(ModifiedSlot, QVariant(modified));
    put(RowSlot, QVariant(row));
    put(ColumnSlot, QVariant(column));
    put(FieldNameSlot, QVariant(fieldName));
    put(RawTextSlot, QVariant(text));
    const auto *shared = static_cast<const ZAVDataFormater *>(format.constData());
    if (!shared->getFieldTypes().testFlag(ZAVDataFormater::NumericField)) {
        // Formatting a text leaves its formatter as it was: the cell keeps the caller's copy,
        // which the host's other cells of the same format share, and formats when asked.
        put(FormatSlot, QVariant(format));
        mStored |= 1u << DisplaySlot;
        mDisplayPending = true;
        return;
    }
    // A number is remembered by the formatter that formats it: the cell keeps that copy.
    ZAVDataFormater formater = *shared;
    const QString display = formater.formatText(text, true, false, QLocale::c());
    put(FormatSlot, QVariant::fromValue(formater));
    put(DisplaySlot, QVariant(display));
}

void ZAVGenericTableItem::formatPendingText() const
{
    if (!mDisplayPending)
        return;
    mDisplayPending = false;
    ZAVDataFormater formater = mValues[FormatSlot].value<ZAVDataFormater>();
    mValues[DisplaySlot] = formater.formatText(mValues[RawTextSlot].toString(), true, false, QLocale::c());
}

QVariant ZAVGenericTableItem::stored(int role) const
{
    const int slot = slotOf(role);
    if (slot < 0)
        return QVariant();
    if (slot == DisplaySlot)
        formatPendingText();
    // An empty place holds no value.
    return mValues[slot];
}

bool ZAVGenericTableItem::contains(int role) const
{
    const int slot = slotOf(role);
    return slot >= 0 && (mStored & (1u << slot));
}

void ZAVGenericTableItem::insert(int role, const QVariant &value)
{
    const int slot = slotOf(role);
    if (slot < 0)
        return;
    if (slot == DisplaySlot)
        mDisplayPending = false;
    mValues[slot] = value;
    mStored |= 1u << slot;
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
