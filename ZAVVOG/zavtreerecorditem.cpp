/*
 * Keeps one row of a record description, be it a sub-display, format, field, indicator, display
 * attribute or subfile function, in step with its XML element. Loading runs from buildRecordItems
 * through updateFromDomElement while the item is unbound, so that filling the columns writes
 * nothing back. Afterwards an edit enters setData, which stores the value and hands it to an apply
 * method that writes the attributes. The kind flags are the shared state: setRecordType derives
 * type code, element, icons and colours from them. The rest turns loaded items into simulation
 * data, substring paths and drag data.
 */
#include "zavtreerecorditem.h"

#include "duravo.h"
#include "logmodule.h"
#include "zavxml.h"
#include "zavitemroles.h"
#include "zavtreeprompt.h"
#include "zavtreerecordmodel.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QMimeData>
#include <QUuid>
#include <QPair>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <QVector>
#include <algorithm>
#include <cmath>
#include <functional>

// State of one item outside the columns. The column values themselves lie in the base class, so a
// change of flags here has to go through setRecordType to be seen in the columns and in the
// element.
class ZAVTreeRecordItemPrivate
{
public:
    // Holds the kind, the data type, the directions and marks such as Referenced and Simulated as
    // combined bits. A subfile format, for instance, carries both Format and Sfl, so a test for
    // Format alone also meets it.
    ZAVTreeRecordItem::RecordType recordType;
    // Short code that applyElementType writes as the element's type attribute; an empty code
    // removes the attribute.
    QString typeCode;
    // Type code of the database field behind a referenced field. setRecordType compares it with
    // typeCode to decide on the bold font and the orgType attribute.
    QString orgTypeCode;
    // True until loading has finished. As long as it holds, setAttribute, removeAttribute and
    // setRecordType leave the element alone, which lets the loader use the same setters as an
    // edit.
    bool unbound = true;
    // A guarded pointer, since the linked item belongs to someone else: it turns null when that
    // item is destroyed instead of dangling.
    QPointer<ZAVTreeItem> linkedObjectItem;
    // The value in the record buffer's layout, asked for every cell of a repaint: kept while the
    // kind and the column values it was made from stay the same.
    QString bufferText;
    ZAVTreeRecordItem::RecordType bufferType;
    quint32 bufferRevision = 0;
    // Checked before the revision and the kind are compared, so bufferType is not read until the
    // first text has been stored.
    bool bufferValid = false;
};

namespace {

constexpr Qt::ItemFlags kEditable = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
    | Qt::ItemIsEnabled;                                                                          // 39
constexpr Qt::ItemFlags kReadOnly = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled; // 37
constexpr Qt::ItemFlags kCheckable = kReadOnly | Qt::ItemIsUserCheckable;                              // 53

// Record trees show a few icons on thousands of rows: each is made once per process and shared
// (all trees live in the GUI thread), so that items hold a reference, not a pixmap of their own.
QIcon recordIcon(const QString &name)
{
    // Grows by one entry per file name. An icon that came out empty is kept as well, so createIcon
    // is asked once per name.
    static QHash<QString, QIcon> icons;
    auto it = icons.constFind(name);
    if (it == icons.constEnd())
        it = icons.insert(name, GetDuravo()->createIcon(name, QString()));
    return *it;
}

// The type icon with the direction laid over its lower right corner, made once per pair.
QIcon composedNameIcon(const QIcon &type, const QIcon &direction)
{
    // The key works because icons from recordIcon are shared: copies of a QIcon keep its cacheKey,
    // so thousands of rows meet the same few pairs. Icons made anew for each item would have new
    // keys and let the table grow with the rows.
    static QHash<QPair<qint64, qint64>, QIcon> composed;
    // A null icon is given the key 0, so "no direction" and "no type" are cached as cases of their
    // own.
    const QPair<qint64, qint64> key(type.isNull() ? 0 : type.cacheKey(), direction.isNull() ? 0 : direction.cacheKey());
    const auto it = composed.constFind(key);
    if (it != composed.constEnd())
        return *it;
    const QSize size(32, 32);
    QPixmap typePixmap = type.pixmap(size, QIcon::Normal, QIcon::Off);
    const QPixmap directionPixmap = direction.pixmap(size, QIcon::Normal, QIcon::Off);
    // A painter cannot work on a null pixmap, so a missing type icon is replaced by an empty
    // transparent one of 32 by 32 and the direction is drawn alone.
    if (typePixmap.isNull()) {
        typePixmap = QPixmap(size);
        typePixmap.fill(Qt::transparent);
    }
    if (!directionPixmap.isNull()) {
        QPainter painter(&typePixmap);
        // The direction's alpha channel scaled by a grey of 180.
        painter.setOpacity(180.0 / 255.0);
        // Drawn from (8, 8) with 24 pixels a side, the overlay ends at 8 + 24 = 32, exactly in the
        // lower right corner of the base.
        painter.drawPixmap(QPoint(8, 8),
                           directionPixmap.scaled(QSize(24, 24), Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    return composed.insert(key, QIcon(typePixmap)).value();
}

// Maps the state of a function to the icon of its type column. A state without a case gives an
// empty name, for which applyDecoration stores an empty icon so that the picture of the state
// before does not stay.
QString functionStateIcon(int state)
{
    switch (state) {
    case FunctionVariable::Enabled:
        return QStringLiteral("indicatorToogle.png");
    case FunctionVariable::Disabled:
        return QStringLiteral("action_abort.png");
    case FunctionVariable::IndicatorState:
        return QStringLiteral("record_indicator.png");
    case FunctionVariable::DefaultState:
        return QStringLiteral("checkmark_256.png");
    case FunctionVariable::DisabledIncremental:
        return QStringLiteral("window_close.png");
    case FunctionVariable::Complete:
        return QStringLiteral("checkmark_256_green.png");
    default:
        return QString();
    }
}

} // namespace

// Starts unbound, without an element and without a kind. The column count has to be set here
// because displayData and editData answer an invalid value for columns beyond it.
ZAVTreeRecordItem::ZAVTreeRecordItem(QObject *parent)
    : ZAVTreeItem(parent, Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled)
    , d(new ZAVTreeRecordItemPrivate)
{
    registerRecordValueTypes();
    setColumnCount(ColumnCount);
    setItemKind(RecordItem);
    setDefaultFlags(kEditable);
}

ZAVTreeRecordItem::~ZAVTreeRecordItem() = default;

// Decides per column from the kind bits whether the user may type, just look, or tick. The
// function test comes first because a function row takes its own rules for all columns: name, type
// and comment can be edited, the others cannot.
Qt::ItemFlags ZAVTreeRecordItem::flags(int column) const
{
    const RecordType t = d->recordType;
    if (t & Function)
        return column == NameColumn || column == TypeColumn || column == CommentColumn ? kEditable : kReadOnly;
    switch (column) {
    case NameColumn:
        return kEditable;
    case SizeColumn:
        // An indicator is loaded with size 1 and a variable-length field with -1 as the mark of no
        // fixed length, so neither size is for the user to change.
        return t & (Indicator | Varlength) ? kReadOnly : kEditable;
    case DecimalsColumn:
        return t & Numeric ? kEditable : kReadOnly;
    case TypeColumn:
        return t & (Indicator | DspAttr) ? kReadOnly : kEditable;
    case IOColumn:
        // A variable-length field goes both ways by rule, as applyType and loadField set it, so
        // its direction is locked.
        return t & Varlength ? kReadOnly : kEditable;
    case SimulationColumn:
        // An indicator's sample is on or off and is ticked in place; the other kinds get an editor
        // for their sample.
        return t & Indicator ? kCheckable : kEditable;
    case CommentColumn:
        return kEditable;
    default:
        return kReadOnly;
    }
}

ZAVTreeRecordItem::RecordType ZAVTreeRecordItem::getRecordType() const
{
    return d->recordType;
}

// Asks for all bits of the mask together, unlike the plain "&" tests elsewhere, which accept one
// of several. With Format and Ctl in the mask a plain format fails, and a zero mask matches just
// an item that has no kind yet.
bool ZAVTreeRecordItem::isRecordType(RecordType mask) const
{
    if (!mask)
        return !d->recordType;
    return (d->recordType & mask) == mask;
}

// True when one of the three kinds that stand for data inside a format is set; these are the rows
// with a direction and a composed name icon.
bool ZAVTreeRecordItem::isValueItem() const
{
    return d->recordType & (Indicator | DspAttr | Variable);
}

QString ZAVTreeRecordItem::getTypeCode() const
{
    return d->typeCode;
}

void ZAVTreeRecordItem::setTypeCode(const QString &code)
{
    d->typeCode = code;
}

QString ZAVTreeRecordItem::getOrgTypeCode() const
{
    return d->orgTypeCode;
}

void ZAVTreeRecordItem::setOrgTypeCode(const QString &code)
{
    d->orgTypeCode = code;
}

bool ZAVTreeRecordItem::isUnbound() const
{
    return d->unbound;
}

void ZAVTreeRecordItem::setBound()
{
    d->unbound = false;
}

ZAVTreeItem *ZAVTreeRecordItem::getLinkedObjectItem() const
{
    return d->linkedObjectItem.data();
}

// Takes no ownership: the item is watched, and getLinkedObjectItem answers null once it is gone.
void ZAVTreeRecordItem::setLinkedObjectItem(ZAVTreeItem *item)
{
    d->linkedObjectItem = item;
}

// Central step for a change of kind, data type or direction. It stores the flags, derives the type
// code, writes the element if the item is bound, marks a referenced field that departs from its
// database type, and redraws icons and colours last. Code that sets d->recordType directly skips
// all of that, which is right just for the Simulated bit, on which none of these steps depends.
void ZAVTreeRecordItem::setRecordType(const RecordType &type)
{
    d->recordType = type;
    // Alpha is tested before Numeric and Unicode, and an indicator counts as alpha. Flags without
    // one of these bits, as for a format or a display attribute, keep the code they had.
    if (type & (Alpha | Indicator))
        d->typeCode = QStringLiteral("A");
    else if (type & Numeric)
        d->typeCode = QStringLiteral("N");
    else if (type & Unicode)
        d->typeCode = QStringLiteral("U");

    if (!d->unbound)
        applyElementType();

    // Needs the type code derived above. A field with database type "A" that is now numeric has
    // "N" against "A": it turns bold and its element gets orgType="A". Set back to alpha, the
    // codes agree, the attribute goes and the weight returns to normal.
    if (type & Referenced) {
        QFont font = qvariant_cast<QFont>(ZAVTreeItem::data(TypeColumn, Qt::FontRole));
        // A referenced field whose type differs from its database type shows that in bold.
        QDomElement element = getDomElement();
        if (d->typeCode == d->orgTypeCode) {
            if (!d->unbound && !element.isNull())
                element.removeAttribute(QStringLiteral("orgType"));
            font.setWeight(QFont::Normal);
        } else {
            if (!d->unbound && !element.isNull())
                element.setAttribute(QStringLiteral("orgType"), d->orgTypeCode);
            font.setWeight(QFont::Bold);
        }
        ZAVTreeItem::setData(TypeColumn, font, Qt::FontRole);
    }
    applyDecoration();
}

// Writes the flags into the element: the tag name for the kind, then the attributes type, ioType
// and varl. Called by setRecordType for bound items alone. A null element, as function rows have
// after building, is left without effect.
void ZAVTreeRecordItem::applyElementType()
{
    QDomElement element = getDomElement();
    if (element.isNull())
        return;
    const RecordType t = d->recordType;
    if (t & Indicator)
        element.setTagName(QStringLiteral("Indicator"));
    else if (t & DspAttr)
        element.setTagName(QStringLiteral("DspAttr"));
    else if (t & Variable)
        element.setTagName(QStringLiteral("Variable"));
    else if (t & SubDisplay)
        element.setTagName(QStringLiteral("SubDisplay"));
    else if (t & Format)
        element.setTagName(QStringLiteral("Format"));

    // For formats the type code comes from here and not from setRecordType. A control format is
    // written as "CTL", although the loader also reads "SFLCTL". A format that is no subfile loses
    // its link to a control format.
    if (t & Format) {
        if (t & Sfl)
            d->typeCode = QStringLiteral("SFL");
        else
            element.removeAttribute(QStringLiteral("SFLCTLFMT"));
        if (t & Ctl)
            d->typeCode = QStringLiteral("CTL");
    }

    // Both directions are tested first, as each of the later branches would also match such a
    // field. Without a direction bit an existing ioType stays as it is.
    if ((t & Input) && (t & Output))
        element.setAttribute(QStringLiteral("ioType"), QStringLiteral("B"));
    else if (t & Input)
        element.setAttribute(QStringLiteral("ioType"), QStringLiteral("I"));
    else if (t & Output)
        element.setAttribute(QStringLiteral("ioType"), QStringLiteral("O"));

    if (t & Varlength)
        element.setAttribute(QStringLiteral("varl"), QStringLiteral("1"));
    else
        element.removeAttribute(QStringLiteral("varl"));

    // A plain format normally has no code, so its element carries no type attribute at all, which
    // is how the loader recognises it.
    if (d->typeCode.isEmpty())
        element.removeAttribute(QStringLiteral("type"));
    else
        element.setAttribute(QStringLiteral("type"), d->typeCode);
}

// Sets icons and background from the flags and replaces the type and direction columns of fields
// by the matching value objects. It stores through the base class and setColumnValue, since
// setData of this class would lead back over applyType or applyDirection to setRecordType and so
// to this method.
void ZAVTreeRecordItem::applyDecoration()
{
    // The first matching kind decides colour and icon, so the containers are tested before the
    // kinds that live inside them.
    const RecordType t = d->recordType;
    QColor colour;
    if (t & SubDisplay) {
        ZAVTreeItem::setData(NameColumn, recordIcon(QStringLiteral("record_display.png")), Qt::DecorationRole);
        colour = QColor(QStringLiteral("#03416d"));
    } else if (t & Format) {
        ZAVTreeItem::setData(NameColumn, recordIcon(QStringLiteral("record_format.png")), Qt::DecorationRole);
        colour = QColor(QStringLiteral("#03416d"));
    } else if (t & Indicator) {
        ZAVTreeItem::setData(TypeColumn, recordIcon(QStringLiteral("record_indicator.png")), Qt::DecorationRole);
        colour = QColor(QStringLiteral("#FF0C35"));
    } else if (t & DspAttr) {
        ZAVTreeItem::setData(TypeColumn, recordIcon(QStringLiteral("record_dspatr.png")), Qt::DecorationRole);
        colour = QColor(QStringLiteral("#FFCA2B"));
    } else if (((t & Variable) && (t & Alpha)) || (t & Unicode)) {
        colour = QColor(t & Varlength ? QStringLiteral("#00FF00") : QStringLiteral("#9BAFFF"));
    } else if ((t & Variable) && (t & Numeric)) {
        colour = QColor(QStringLiteral("#235AFF"));
    } else if (t & Function) {
        ZAVTreeItem::setData(NameColumn, recordIcon(QStringLiteral("objectsHeadlineItem.png")), Qt::DecorationRole);
        // The icon shows the state held in the type column, so that value must be stored before
        // the decoration is refreshed. initFunctionItem and writeFunctionToElement call
        // setRecordType again for this reason.
        const FunctionVariable state = qvariant_cast<FunctionVariable>(columnValue(TypeColumn));
        const QString stateIcon = functionStateIcon(state.state);
        ZAVTreeItem::setData(TypeColumn, stateIcon.isEmpty() ? QIcon() : recordIcon(stateIcon), Qt::DecorationRole);
        colour = QColor(QStringLiteral("#50FF00"));
    }
    // The tint is kept nearly transparent, 40 of 255 for formats and 20 for the rest. An item
    // without a matching kind stores an invalid colour, which replaces an earlier tint.
    if (colour.isValid())
        colour.setAlpha(t & Format ? 40 : 20);
    ZAVTreeItem::setData(NameColumn, colour, Qt::BackgroundRole);

    // Sub-displays, formats and functions end here: they have no direction, and the composed icon
    // below would replace the icon they just got.
    if (!isValueItem())
        return;

    if ((t & Input) && (t & Output)) {
        ZAVTreeItem::setData(IOColumn, recordIcon(QStringLiteral("data_direction_both.png")), Qt::DecorationRole);
        setColumnValue(IOColumn, QVariant::fromValue(RecordDirection(RecordDirection::Both)));
    } else if (t & Input) {
        ZAVTreeItem::setData(IOColumn, recordIcon(QStringLiteral("data_direction_input.png")), Qt::DecorationRole);
        setColumnValue(IOColumn, QVariant::fromValue(RecordDirection(RecordDirection::Input)));
    } else if (t & Output) {
        ZAVTreeItem::setData(IOColumn, recordIcon(QStringLiteral("data_direction_output.png")), Qt::DecorationRole);
        setColumnValue(IOColumn, QVariant::fromValue(RecordDirection(RecordDirection::Output)));
    }

    // Icon and value object are set together, so after this step the type column of a field holds
    // a RecordVariable whatever text stood there before. applyType and mimeData rely on that type
    // to recognise a field.
    if (t & Variable) {
        if (t & Alpha) {
            ZAVTreeItem::setData(TypeColumn, recordIcon(QStringLiteral("record_alpha.png")), Qt::DecorationRole);
            setColumnValue(TypeColumn, QVariant::fromValue(RecordVariable(
                                           t & Varlength ? RecordVariable::AlphaNumericVarlength
                                                         : RecordVariable::AlphaNumeric)));
        } else if (t & Numeric) {
            ZAVTreeItem::setData(TypeColumn, recordIcon(QStringLiteral("record_num.png")), Qt::DecorationRole);
            setColumnValue(TypeColumn, QVariant::fromValue(RecordVariable(RecordVariable::Numeric)));
        } else if (t & Unicode) {
            ZAVTreeItem::setData(TypeColumn, recordIcon(QStringLiteral("record_unicode.png")), Qt::DecorationRole);
            setColumnValue(TypeColumn, QVariant::fromValue(RecordVariable(
                                           t & Varlength ? RecordVariable::UnicodeVarlength : RecordVariable::Unicode)));
        }
    }

    // The name column shows the type with the direction laid over its lower right corner.
    ZAVTreeItem::setData(NameColumn,
                         composedNameIcon(qvariant_cast<QIcon>(ZAVTreeItem::data(TypeColumn, Qt::DecorationRole)),
                                          qvariant_cast<QIcon>(ZAVTreeItem::data(IOColumn, Qt::DecorationRole))),
                         Qt::DecorationRole);
}

// Answers the format an item belongs to. A sub-display gives the name of its first control format,
// a format its own name, and a field, indicator, display attribute or function the name of its
// parent. Without a parent or a control format the result is empty.
QString ZAVTreeRecordItem::getFormatName() const
{
    const RecordType t = d->recordType;
    if (t & SubDisplay) {
        for (ZAVTreeRecordItem *child : getRecordChildren()) {
            if (child->getRecordType() & Ctl)
                return child->data(NameColumn, Qt::DisplayRole).toString();
        }
        return QString();
    }
    if (t & Format)
        return data(NameColumn, Qt::DisplayRole).toString();
    if (isValueItem() || (t & Function)) {
        ZAVTreeItem *parent = parentItem();
        return parent ? parent->data(NameColumn, Qt::DisplayRole).toString() : QString();
    }
    return QString();
}

// Pairs the format name with the item's own name. Containers have no assignment, and a pair that
// is not valid is replaced by a default one, so callers get one uniform form of "none".
AssignmentString ZAVTreeRecordItem::getAssignment() const
{
    if (d->recordType & (SubDisplay | Format))
        return AssignmentString();
    const AssignmentString assignment(getFormatName(), data(NameColumn, Qt::DisplayRole).toString());
    return assignment.isValid() ? assignment : AssignmentString();
}

QString ZAVTreeRecordItem::getAssignmentString() const
{
    return getAssignment().getAssignmentString();
}

// Like getAssignment, but the second half is the indicator or state shown in the type column
// instead of the row's name. Items other than functions, and functions with an empty format or
// text, give a default assignment.
AssignmentString ZAVTreeRecordItem::getFunctionAssignment() const
{
    if (!(d->recordType & Function))
        return AssignmentString();
    const QString format = getFormatName();
    // The shown state: the indicator's name, or the state's text.
    const QVariant stored = columnValue(TypeColumn);
    const QString text = stored.userType() == qMetaTypeId<FunctionVariable>()
        ? qvariant_cast<FunctionVariable>(stored).getText()
        : data(TypeColumn, Qt::DisplayRole).toString();
    if (format.isEmpty() || text.isEmpty())
        return AssignmentString();
    return AssignmentString(format, text);
}

// Direct children only, in row order; children that are not record items are left out.
// walkSimulation relies on this order when it joins the values of a buffer.
QList<ZAVTreeRecordItem *> ZAVTreeRecordItem::getRecordChildren() const
{
    QList<ZAVTreeRecordItem *> records;
    for (ZAVTreeItem *child : getChildItems()) {
        if (auto *record = qobject_cast<ZAVTreeRecordItem *>(child))
            records.append(record);
    }
    return records;
}

// Returns the first item of that name that carries all bits of the mask, so a field and a function
// sharing a name can be told apart. A null parent or no match gives null.
ZAVTreeRecordItem *ZAVTreeRecordItem::findRecordChild(ZAVTreeItem *parent, int mask, const QString &name)
{
    if (!parent)
        return nullptr;
    const RecordType wanted = RecordType(static_cast<quint32>(mask));
    for (ZAVTreeItem *item : parent->findChildItems(false, name)) {
        auto *record = qobject_cast<ZAVTreeRecordItem *>(item);
        if (record && record->isRecordType(wanted))
            return record;
    }
    return nullptr;
}

// Writes to the element even while the item is unbound, unlike setAttribute, so it can prepare an
// element before loading has finished.
void ZAVTreeRecordItem::setSflCtlFmt(const QString &name)
{
    QDomElement element = getDomElement();
    if (!element.isNull())
        element.setAttribute(QStringLiteral("SFLCTLFMT"), name);
}

// --- display and edit values -------------------------------------------------------------

namespace {

// The sign of a negative zoned-decimal number rides on its last digit.
QChar negativeSignDigit(QChar digit)
{
    // The letter is picked by the digit: 0 gives "p", 2 gives "r", 9 gives "y". A character that
    // is no digit is returned unchanged, so the index stays within the ten letters.
    static const char letters[] = "pqrstuvwxy";
    return digit.isDigit() ? QChar::fromLatin1(letters[digit.digitValue()]) : digit;
}

bool holds(const QVariant &value, int typeId)
{
    return value.userType() == typeId;
}

// Null as long as the item is in no model or in one of another class. Callers have to test it,
// because items are also filled before they are inserted.
ZAVTreeRecordModel *recordModelOf(const ZAVTreeItem *item)
{
    return qobject_cast<ZAVTreeRecordModel *>(item->getModel());
}

} // namespace

// Routes the display and edit roles to methods of their own, because a cell can show something
// else than it stores. The buffer role serves the fixed-width text and the remaining roles mostly
// fall to the base class.
QVariant ZAVTreeRecordItem::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return displayData(column);
    case Qt::EditRole:
        return editData(column);
    case Qt::ToolTipRole: {
        // Function rows hold value objects that make their own tool tips; plain values use the
        // tool tip stored for the cell.
        const QVariant &stored = columnData(column);
        if (holds(stored, qMetaTypeId<FunctionVariable>()))
            return qvariant_cast<FunctionVariable>(stored).getToolTip();
        if (holds(stored, qMetaTypeId<NameColumnFunction>()))
            return qvariant_cast<NameColumnFunction>(stored).getToolTip();
        return ZAVTreeItem::data(column, role);
    }
    case Qt::CheckStateRole:
        if (column == SimulationColumn && (d->recordType & Indicator))
            return columnValue(column).toInt();
        return ZAVTreeItem::data(column, role);
    case Qt::TextAlignmentRole:
        if (column == SimulationColumn && (d->recordType & Numeric))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return ZAVTreeItem::data(column, role);
    case ZAVTreeRoles::RecordBufferRole:
        // The text is made again when nothing is stored yet, when a column value has changed, or
        // when the flags differ. The flags count because a switch between alpha and numeric
        // changes padding and sign even if the columns stay equal.
        if (!d->bufferValid || d->bufferRevision != columnsRevision() || d->bufferType != d->recordType) {
            d->bufferText = recordBufferText();
            d->bufferType = d->recordType;
            d->bufferRevision = columnsRevision();
            d->bufferValid = true;
        }
        return d->bufferText;
    default:
        return ZAVTreeItem::data(column, role);
    }
}

// Derives the shown value from flags and stored value without changing either. The order of the
// tests carries the rules: headers first, then type, name and direction, then referenced fields,
// whose size columns hold objects, and the plain columns last.
QVariant ZAVTreeRecordItem::displayData(int column) const
{
    const RecordType t = d->recordType;
    if (column < 0 || column >= columnCount())
        return QVariant();
    const QVariant &stored = columnData(column);
    if (t & Header)
        return stored;
    if (column == TypeColumn) {
        // The text comes from the flags, not from the stored value, so it is right even while the
        // column still holds the loader's plain text.
        if (t & Variable) {
            if (t & Numeric)
                return QStringLiteral("Numeric");
            if (t & Alpha)
                return t & Varlength ? QStringLiteral("A Varlength") : QStringLiteral("Alpha");
            if (t & Unicode)
                return t & Varlength ? QStringLiteral("U Varlength") : QStringLiteral("Unicode");
            return QString();
        }
        if (t & SubDisplay)
            return QStringLiteral("Subdisplay");
        // Control and subfile formats also carry the Format bit, so they must be asked for before
        // it.
        if (t & Ctl)
            return QStringLiteral("CTL");
        if (t & Sfl)
            return QStringLiteral("SFL");
        if (t & Format)
            return QStringLiteral("Format");
        if (t & DspAttr)
            return QStringLiteral("DSPATTR");
        if (t & Function)
            return qvariant_cast<FunctionVariable>(stored).getText();
        if (t & Indicator)
            return QStringLiteral("Indicator");
        return QString();
    }
    if (column == NameColumn && (t & Function)) {
        // For the display and clear functions the value object builds the text; the other function
        // rows show the stored name.
        if (holds(stored, qMetaTypeId<NameColumnFunction>())) {
            const NameColumnFunction function = qvariant_cast<NameColumnFunction>(stored);
            if (function.kind == FunctionVariable::SflDsp || function.kind == FunctionVariable::SflClr)
                return function.getText();
        }
        return stored;
    }
    // The direction is shown by its icon, so the text stays empty.
    if (column == IOColumn)
        return QString();
    // Size and decimals of a referenced field are RecordFieldSize objects, of which the effective
    // number is shown. Referenced fields leave here, so the rules further down concern the other
    // items.
    if (t & Referenced) {
        if (column == SizeColumn)
            return qvariant_cast<RecordFieldSize>(stored).size;
        if (column == DecimalsColumn)
            return t & Numeric ? QVariant(qvariant_cast<RecordFieldSize>(stored).size) : QVariant();
        return stored;
    }
    // A position of 0 or below means that the field has no place in that buffer and shows as an
    // empty cell.
    if (column == OutColumn || column == InColumn)
        return stored.toInt() > 0 ? stored : QVariant(QString());
    if (column == DecimalsColumn)
        return t & Numeric ? stored : QVariant();
    if (column == SimulationColumn) {
        // The check box already shows an indicator's sample, so there is no text beside it.
        if (t & Indicator)
            return QVariant();
        // Shown with the field's own number of decimals: 12.5 with two decimals reads "12.50".
        if (t & Numeric)
            return QStringLiteral("%1").arg(stored.toDouble(), 0, 'f', displayData(DecimalsColumn).toInt(),
                                            QLatin1Char(' '));
        // Other samples are cut to the field size, "ABCDEF" with size 4 to "ABCD". A
        // variable-length field has size -1 and shows nothing.
        const int size = displayData(SizeColumn).toInt();
        return size < 0 ? QString() : stored.toString().left(size);
    }
    return stored;
}

// Gives editors the value to work on. Functions and directions go out as copies of their value
// objects, enriched with the choices an editor may offer; the stored value stays as it is until
// setData is called.
QVariant ZAVTreeRecordItem::editData(int column) const
{
    const RecordType t = d->recordType;
    if (column < 0 || column >= columnCount())
        return QVariant();
    const QVariant &stored = columnData(column);
    if (column == NameColumn && (t & Function) && holds(stored, qMetaTypeId<NameColumnFunction>())) {
        ZAVTreeRecordModel *model = recordModelOf(this);
        NameColumnFunction function = qvariant_cast<NameColumnFunction>(stored);
        // Display and clear functions apply to a subfile format, so the names of the model's
        // subfile formats are added to the copy. Outside a record model the list is left as
        // stored.
        if (model && (function.kind == FunctionVariable::SflDsp || function.kind == FunctionVariable::SflClr)) {
            for (const auto &format : model->getFormatFieldList(ZAVTreeRecordModel::SubfileFormats))
                function.addFormatName(format.first);
        }
        return QVariant::fromValue(function);
    }
    if (column == TypeColumn && (t & Function)) {
        ZAVTreeRecordModel *model = recordModelOf(this);
        FunctionVariable variable = qvariant_cast<FunctionVariable>(stored);
        if (model) {
            // The next-change indicator is looked up in the function's own format, whose name is
            // read from the parent's element. The other functions choose from the control format,
            // less the indicators already in use there.
            if (variable.kind == FunctionVariable::SflNxtChg) {
                const ZAVTreeItem *parent = parentItem();
                const QString format = parent ? parent->getDomElement().attribute(QStringLiteral("Name")) : QString();
                variable.setList(model->getFormatFieldNames(ZAVTreeRecordModel::SubfileFormats
                                                            | ZAVTreeRecordModel::OutputIndicators)
                                     .value(format));
            } else {
                const QString control = model->getControlFormatName();
                const QStringList candidates = model->getFormatFieldNames(ZAVTreeRecordModel::ControlFormats
                                                                          | ZAVTreeRecordModel::OutputIndicators)
                                                   .value(control);
                variable.setList(getFreeFunctionIndicators(control, candidates, variable));
            }
        }
        return QVariant::fromValue(variable);
    }
    if (column == IOColumn && (t & Variable)) {
        RecordDirection direction = qvariant_cast<RecordDirection>(stored);
        // Set on the copy that goes to the editor, not on the stored direction.
        direction.editFlag = true;
        return QVariant::fromValue(direction);
    }
    if (column == CommentColumn)
        return stored.toString();
    if (column == DecimalsColumn && (t & Numeric) && !(t & Referenced))
        return stored.toUInt();
    if (column == SizeColumn && !(t & Referenced))
        return stored.toUInt();
    if (column == SimulationColumn && (t & Indicator)) {
        // Reduces the stored sample to 0 or 1: "0" and a blank give 0, while a checked box, stored
        // as 2, gives 1.
        const QString text = stored.toString();
        return text == QLatin1String(" ") || text == QLatin1String("0") ? 0 : 1;
    }
    return stored;
}

// Lays the sample out at the fixed width of the record buffer. Numbers are filled with zeros on
// the left and carry their sign on the last digit, text is filled with blanks on the right, and an
// indicator is a single "1" or "0". data() caches the result, so it may depend on nothing but the
// flags and the columns.
QString ZAVTreeRecordItem::recordBufferText() const
{
    const RecordType t = d->recordType;
    const QVariant stored = columnValue(SimulationColumn);
    if (t & Indicator)
        return stored.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    const int size = displayData(SizeColumn).toInt();
    QString text;
    if (t & Numeric) {
        const double number = stored.toDouble();
        text = QString::number(number, 'f', qMax(0, displayData(DecimalsColumn).toInt()));
        // The minus is taken out and the last digit replaced by its letter: -42 without decimals
        // becomes "42", then "4r", and at size 5 "0004r".
        if (number < 0) {
            text.remove(QLatin1Char('-'));
            if (!text.isEmpty())
                text[text.size() - 1] = negativeSignDigit(text.at(text.size() - 1));
        }
        // With a negative size, as for variable length, the text is neither filled nor cut.
        if (size >= 0)
            text = text.rightJustified(size, QLatin1Char('0'), true);
        return text;
    }
    text = stored.toString();
    if (size >= 0)
        text = text.leftJustified(size, QLatin1Char(' '), true);
    return text;
}

// Filters the candidates down to those no function of another kind in the control format shows.
// Suppose SFLDSP uses IN50 and SFLCLR uses IN51: for an SFLDSP row the candidates IN50, IN51 and
// IN52 shrink to IN50 and IN52. Its own kind does not block, so the indicator in use stays on
// offer. Without a model, or for the next-change function, the list comes back unfiltered.
QStringList ZAVTreeRecordItem::getFreeFunctionIndicators(const QString &controlFormatName,
                                                         const QStringList &candidates,
                                                         const FunctionVariable &variable) const
{
    ZAVTreeRecordModel *model = recordModelOf(this);
    if (!model || variable.kind == FunctionVariable::SflNxtChg)
        return candidates;
    // Stays empty for a kind other than clear and display; then an indicator shown by one of the
    // functions counts as taken.
    QString own;
    if (variable.kind == FunctionVariable::SflClr)
        own = QStringLiteral("SFLCLR");
    else if (variable.kind == FunctionVariable::SflDsp)
        own = QStringLiteral("SFLDSP");
    const QList<ZAVTreeRecordItem *> functions = model->getFormatValues(controlFormatName, Function);
    QStringList free;
    for (const QString &candidate : candidates) {
        bool taken = false;
        for (ZAVTreeRecordItem *function : functions) {
            const int kind = qvariant_cast<NameColumnFunction>(function->data(NameColumn, Qt::EditRole)).kind;
            const QString kindName = kind == FunctionVariable::SflClr ? QStringLiteral("SFLCLR") : QStringLiteral("SFLDSP");
            // Reads the type by its display text on purpose: the edit role would run editData,
            // which calls this method again for such a function.
            if (function->data(TypeColumn, Qt::DisplayRole).toString() == candidate && kindName != own) {
                taken = true;
                break;
            }
        }
        if (!taken)
            free.append(candidate);
    }
    return free;
}

// --- edits ---------------------------------------------------------------------------------

namespace {

// The message in checkName spells out the number 24 as text, so the two have to be changed
// together.
const int kMaxNameLength = 24;

} // namespace

// The way edits reach the element. Nothing happens while the item is unbound, which keeps loading
// from rewriting the description, and nothing happens without an element.
void ZAVTreeRecordItem::setAttribute(const QString &name, const QString &value)
{
    if (d->unbound)
        return;
    QDomElement element = getDomElement();
    if (!element.isNull())
        element.setAttribute(name, value);
}

void ZAVTreeRecordItem::removeAttribute(const QString &name)
{
    if (d->unbound)
        return;
    QDomElement element = getDomElement();
    if (!element.isNull())
        element.removeAttribute(name);
}

// Tests a typed name in the form it would be stored in, that is in upper case except for a
// sub-display. It changes nothing itself; title and text may be null when the caller needs just
// the answer. The parameter for the siblings sets how strictly names are compared: against a
// sibling "Total" the input "total" becomes "TOTAL", which collides without regard to case and
// passes with it.
bool ZAVTreeRecordItem::checkName(const QString &typed, Qt::CaseSensitivity siblings, QString *title,
                                  QString *text) const
{
    const QString name = d->recordType & SubDisplay ? typed : typed.toUpper();
    const auto refuse = [&](const QString &t, const QString &message) {
        if (title)
            *title = t;
        // An empty name is refused without a message: there is no name to put into one.
        if (text)
            *text = message.isEmpty() ? QString() : message.arg(name);
        return false;
    };
    if (name.isEmpty())
        return refuse(QString(), QString());
    if (name.size() > kMaxNameLength)
        return refuse(QStringLiteral("Name Too Long"),
                      QStringLiteral("The name you entered (%1) is too long. Only 24 chars are allowed!"));
    // Anchored with \A and \z rather than ^ and $, because $ would also accept a line break at the
    // end of the name. The pattern takes an empty text, so the test for an empty name has to stand
    // before it.
    static const QRegularExpression valid(QStringLiteral("\\A[A-Za-z0-9\\-_]*\\z"));
    if (!valid.match(name).hasMatch())
        return refuse(QStringLiteral("Invalid Input"),
                      QStringLiteral("The name you entered (%1) is invalid. Please choose another."));
    if (ZAVTreeItem *parent = parentItem()) {
        for (ZAVTreeItem *sibling : parent->getChildItems()) {
            // The item itself is skipped, otherwise confirming an unchanged name would count as a
            // duplicate.
            if (sibling != this && sibling->data(NameColumn, Qt::DisplayRole).toString().compare(name, siblings) == 0)
                return refuse(QStringLiteral("Name Already In Use"),
                              QStringLiteral("The entered name (%1) is already in use. Please choose another."));
        }
    }
    return true;
}

// Reports an unacceptable new name as "no difference", so that the caller has no change to carry
// out. The null arguments keep the check silent. Function names are value objects and header texts
// are free, so both skip the name rules.
bool ZAVTreeRecordItem::differsFromData(int column, const QVariant &value, int role) const
{
    if (!ZAVTreeItem::differsFromData(column, value, role))
        return false;
    if (column == NameColumn && role == Qt::EditRole && !holds(value, qMetaTypeId<NameColumnFunction>())
        && !(d->recordType & Header))
        return checkName(value.toString(), Qt::CaseInsensitive, nullptr, nullptr);
    return true;
}

// Entry for edits and for most of the loader's values. The value is stored first through the base
// class and then passed to the apply method of its column, which writes the element and may
// correct what was stored. False means that nothing was taken: an invalid value, an unchanged one
// or a refused name.
bool ZAVTreeRecordItem::setData(int column, const QVariant &value, int role)
{
    if (column < 0 || !value.isValid())
        return false;
    if (column >= columnCount())
        setColumnCount(column + 1);
    if (role != Qt::EditRole) {
        // A tick arrives as a check state and is turned into an edit of the sample, so it takes
        // the same path to the element as a typed value.
        if (role == Qt::CheckStateRole && (d->recordType & Indicator))
            return setData(SimulationColumn, value, Qt::EditRole);
        return ZAVTreeItem::setData(column, value, role);
    }
    // Read before the new value is stored, since applyName needs it to undo a refused name.
    const QVariant old = columnValue(column);
    if (value == old)
        return false;
    if (d->recordType & Header)
        return ZAVTreeItem::setData(column, value, role);
    // The apply methods below read other columns as well, so the new value has to be in place
    // before they run. Their own corrections call the base class directly, which keeps them from
    // coming back into this switch.
    ZAVTreeItem::setData(column, value, role);

    switch (column) {
    case NameColumn:
        if (holds(value, qMetaTypeId<NameColumnFunction>())) {
            applyNameColumnFunction(qvariant_cast<NameColumnFunction>(value));
            return true;
        }
        return applyName(value, old);
    case SizeColumn:
    case DecimalsColumn:
        applySize(column, value);
        break;
    case OutColumn:
    case InColumn: {
        const QString attribute = column == OutColumn ? QStringLiteral("posOut") : QStringLiteral("posIn");
        // A position above 0 is written, 0 or less removes the attribute. The loader reads a
        // missing attribute as 0, so both forms load alike.
        if (value.toInt() > 0)
            setAttribute(attribute, QString::number(value.toInt()));
        else
            removeAttribute(attribute);
        break;
    }
    case TypeColumn:
        applyType(value);
        break;
    case IOColumn:
        applyDirection(value);
        break;
    case TableColumn:
    case FieldColumn:
        // Table and field are joined for the reference column: field "CUSTNO" of table "CUSTOMER"
        // shows as "CUSTNO (CUSTOMER)", and two empty parts show nothing. The flag must be set by
        // then, so loadField fills these columns after setRecordType.
        if (d->recordType & Variable) {
            const QString table = columnValue(TableColumn).toString();
            const QString field = columnValue(FieldColumn).toString();
            ZAVTreeItem::setData(ReferenceColumn,
                                 table.isEmpty() && field.isEmpty() ? QString()
                                                                    : QStringLiteral("%1 (%2)").arg(field, table),
                                 Qt::EditRole);
            setAttribute(column == TableColumn ? QStringLiteral("refTable") : QStringLiteral("refField"),
                         value.toString());
        }
        break;
    case SimulationColumn:
        applySimulation(value);
        break;
    case CommentColumn:
    case LevelCheckColumn: {
        const QString attribute = column == CommentColumn ? QStringLiteral("comment") : QStringLiteral("LVLCHK");
        // Empty text removes the attribute instead of leaving an empty one behind.
        if (!value.toString().isEmpty())
            setAttribute(attribute, value.toString());
        else
            removeAttribute(attribute);
        break;
    }
    default:
        break;
    }
    return true;
}

// Runs after setData has already stored the typed text, so a refusal has to put the old name back.
// An accepted name is stored a second time in its final form: "cust_no" becomes "CUST_NO" in
// column, element and object name alike.
bool ZAVTreeRecordItem::applyName(const QVariant &value, const QVariant &old)
{
    QString title;
    QString text;
    if (!checkName(value.toString(), Qt::CaseSensitive, &title, &text)) {
        // Restored before the message is shown: the modal box runs an event loop, and a repaint
        // during it should find the old name.
        ZAVTreeItem::setData(NameColumn, old, Qt::EditRole);
        setObjectName(old.toString());
        // An empty name comes back without a title and is undone without a message.
        if (!title.isEmpty())
            ZAVTreeRecordModel::promptFor(this)->critical(title, text, QMessageBox::Ok);
        return false;
    }
    // Same conversion as in checkName; if the two differed, a name other than the tested one would
    // be stored.
    const QString name = d->recordType & SubDisplay ? value.toString() : value.toString().toUpper();
    setAttribute(QStringLiteral("Name"), name);
    setObjectName(name);
    ZAVTreeItem::setData(NameColumn, name, Qt::EditRole);
    return true;
}

// Serves the size and the decimals with the same steps under two sets of attribute names. For a
// referenced field the value is a RecordFieldSize with the database's number and a change to it;
// for other fields it is a plain number.
void ZAVTreeRecordItem::applySize(int column, const QVariant &value)
{
    const bool size = column == SizeColumn;
    const QString attribute = size ? QStringLiteral("size") : QStringLiteral("decs");
    const QString changeAttribute = size ? QStringLiteral("chgSize") : QStringLiteral("chgDecs");
    const QString orgAttribute = size ? QStringLiteral("orgSize") : QStringLiteral("orgDecs");
    if (!size && !(d->recordType & Numeric) && d->orgTypeCode != QLatin1String("N")) {
        removeAttribute(QStringLiteral("decs"));
        removeAttribute(QStringLiteral("orgDecs"));
        removeAttribute(QStringLiteral("chgDecs"));
    }
    int number = 0;
    if (d->recordType & Referenced) {
        const RecordFieldSize fieldSize = qvariant_cast<RecordFieldSize>(value);
        QFont font = qvariant_cast<QFont>(ZAVTreeItem::data(column, Qt::FontRole));
        // If the size equals the original one, nothing has to be recorded. With an original of 10
        // and a size of 12, orgSize gets "10", chgSize the change as text, the cell turns bold,
        // and size is written as "12" below.
        if (fieldSize.orgValue == fieldSize.size) {
            removeAttribute(changeAttribute);
            removeAttribute(orgAttribute);
            font.setWeight(QFont::Normal);
        } else {
            setAttribute(orgAttribute, QString::number(fieldSize.orgValue));
            setAttribute(changeAttribute, fieldSize.change);
            font.setWeight(QFont::Bold);
        }
        ZAVTreeItem::setData(column, font, Qt::FontRole);
        number = fieldSize.size;
    } else {
        number = value.toInt();
    }
    setAttribute(attribute, QString::number(number));
}

// Turns a chosen data type into flags and lets setRecordType do the rest. A function row passes
// its variable on instead, and plain text, as the loader stores for indicators, is ignored here.
void ZAVTreeRecordItem::applyType(const QVariant &value)
{
    if (holds(value, qMetaTypeId<FunctionVariable>())) {
        applyFunctionVariable(qvariant_cast<FunctionVariable>(value));
        return;
    }
    // A data type belongs to fields: indicators and display attributes keep theirs.
    if (!holds(value, qMetaTypeId<RecordVariable>()) || !(d->recordType & Variable))
        return;
    RecordType t = d->recordType;
    const int type = qvariant_cast<RecordVariable>(value).type;
    switch (type) {
    case RecordVariable::AlphaNumeric:
    case RecordVariable::Unicode:
    case RecordVariable::Numeric:
        // A variable-length field holds -1 as its size, which is no use to a fixed one, so the
        // fixed type starts with 10.
        if (t & Varlength)
            ZAVTreeItem::setData(SizeColumn, 10, Qt::EditRole);
        // The old type bits are cleared before one is set, because the tests elsewhere take the
        // first bit they meet and two types at once would be read differently from place to place.
        t &= ~RecordType(Varlength | Alpha | Unicode | Numeric);
        t |= type == RecordVariable::AlphaNumeric ? Alpha : type == RecordVariable::Unicode ? Unicode : Numeric;
        break;
    // Variable length brings both directions with it: a numeric input field that becomes a Unicode
    // one ends with Unicode, Varlength, Input and Output.
    case RecordVariable::UnicodeVarlength:
        t &= ~RecordType(Alpha | Numeric);
        t |= Unicode | Varlength | Input | Output;
        break;
    case RecordVariable::AlphaNumericVarlength:
        t &= ~RecordType(Numeric | Unicode);
        t |= Alpha | Varlength | Input | Output;
        break;
    // An unknown type leaves the flags as they are.
    default:
        return;
    }
    setRecordType(t);
    if (type == RecordVariable::UnicodeVarlength || type == RecordVariable::AlphaNumericVarlength)
        ZAVTreeItem::setData(SizeColumn, -1, Qt::EditRole);
}

// Changes just the two direction bits; setRecordType then writes ioType and sets the icons. During
// loading this column receives a plain character, which is no RecordDirection and is ignored, as
// the loader collects the bits itself.
void ZAVTreeRecordItem::applyDirection(const QVariant &value)
{
    if (!holds(value, qMetaTypeId<RecordDirection>()))
        return;
    RecordType t = d->recordType;
    switch (qvariant_cast<RecordDirection>(value).direction) {
    case RecordDirection::Both:
        t |= Input | Output;
        break;
    case RecordDirection::Input:
        t &= ~RecordType(Output);
        t |= Input;
        break;
    case RecordDirection::Output:
        t &= ~RecordType(Input);
        t |= Output;
        break;
    default:
        return;
    }
    setRecordType(t);
}

// Writes a sample to the simulation attribute and keeps the Simulated bit in line with it. The bit
// is changed directly, since neither decoration nor element type depends on it.
void ZAVTreeRecordItem::applySimulation(const QVariant &value)
{
    const RecordType t = d->recordType;
    const QString text = value.toString();
    const auto clear = [this] {
        removeAttribute(QStringLiteral("simulation"));
        d->recordType &= ~RecordType(Simulated);
    };
    // Indicators and display attributes are stored as whole numbers. For an indicator the check
    // state 2 becomes "1" and 0 stays "0".
    if (t & (Indicator | DspAttr)) {
        if (text.isEmpty()) {
            clear();
            return;
        }
        // An indicator's check box gives Qt's check states; the description keeps "1" and "0".
        const int number = value.toInt();
        setAttribute(QStringLiteral("simulation"),
                     t & Indicator ? QString::fromLatin1(number ? "1" : "0") : QString::number(number));
        d->recordType |= Simulated;
        return;
    }
    if ((t & Variable) && (t & Numeric)) {
        if (text.isEmpty()) {
            clear();
            // Stored as empty text, not as 0, so that a cleared sample can be told from a sample
            // of zero.
            ZAVTreeItem::setData(SimulationColumn, QString(), Qt::EditRole);
            return;
        }
        // Text that is no number leaves attribute and flag untouched. Accepted text is written
        // with the field's decimals, "1.5" with two of them as "1.50", and the column keeps the
        // number itself so that the display can format it.
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            return;
        setAttribute(QStringLiteral("simulation"),
                     QString::number(number, 'f', qMax(0, displayData(DecimalsColumn).toInt())));
        d->recordType |= Simulated;
        ZAVTreeItem::setData(SimulationColumn, number, Qt::EditRole);
        return;
    }
    if ((t & Variable) && (t & Alpha)) {
        if (text.isEmpty()) {
            clear();
            return;
        }
        setAttribute(QStringLiteral("simulation"), text);
        d->recordType |= Simulated;
    }
}

// Inserts the item and then makes the element tree follow, unless KeepDocument says that the
// elements already stand where they belong. The result tells whether the item was inserted; a
// missing element on either side is no failure.
bool ZAVTreeRecordItem::insertChild(int row, ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options)
{
    if (!child)
        return false;
    if (!ZAVTreeItem::insertChild(row, child, options))
        return false;
    QDomElement childElement = child->getDomElement();
    if (options.testFlag(ZAVTreeModelTypes::KeepDocument) || childElement.isNull())
        return true;
    QDomElement own = getDomElement();
    if (own.isNull())
        return true;
    // The first element of the child's name takes the child. When the child's element is already
    // in place, only the elements before it can be that first one.
    const QString name = childElement.attribute(QStringLiteral("Name"));
    const bool inPlace = childElement.parentNode() == own;
    // Ends at the child's own element if that is reached first. An earlier element of the same
    // name is handed to the child instead, so no second element of that name is placed.
    for (QDomElement e = own.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (inPlace && e == childElement)
            return true;
        if (e.attribute(QStringLiteral("Name")) == name) {
            child->setDomElement(e);
            return true;
        }
    }
    // Asked after the insertion, when the row is final. A child in row 2 goes behind the element
    // of row 1, provided that this one lies directly in the same parent element.
    const int at = child->row();
    if (at > 0) {
        const QDomElement before = this->child(at - 1)->getDomElement();
        if (!before.isNull() && before.parentNode() == own) {
            own.insertAfter(childElement, before);
            return true;
        }
    }
    // Used for the first row and when the previous row has no usable element. In an element
    // without children the reference node is null, and the child becomes its first one.
    own.insertBefore(childElement, own.firstChild());
    return true;
}

// --- loading -------------------------------------------------------------------------------

namespace {

// The warning users know from the designer's log, its line number included.
const int kMissingControlFormatLine = 2095;

// The attribute's text, empty when missing. Read straight from the element (a load reads a dozen
// per field); a text equal to the DOM helpers' not-found mark reads as missing, as through them.
QString attributeText(QDomElement &element, const char *name)
{
    const QString value = element.attribute(QString::fromLatin1(name));
    return value == QLatin1String("INTERNAL-NOT-FOUND") ? QString() : value;
}

bool isValueTag(const QString &tag)
{
    // The plain tags answered at once; others only when they hold one of the words at all.
    if (tag == QLatin1String("Variable") || tag == QLatin1String("Indicator") || tag == QLatin1String("DspAttr"))
        return true;
    if (!tag.contains(QLatin1String("Variable")) && !tag.contains(QLatin1String("Indicator"))
        && !tag.contains(QLatin1String("DspAttr")))
        return false;
    // Matches whole words, so a tag with a prefix such as "x:Variable" counts and "VariableList"
    // does not. The search for plain substrings above spares most other tags the expression.
    static const QRegularExpression values(QStringLiteral("\\b(Indicator|Variable|DspAttr)\\b"));
    return values.match(tag).hasMatch();
}

} // namespace

// Fills the columns from the element and ends by binding the item. Name, comment and level check
// go through the base class, so a name from the description is neither converted nor refused.
// Since the bound mark is set at the very end, the setData calls in between cannot write to the
// element of a new item.
void ZAVTreeRecordItem::updateFromDomElement()
{
    QDomElement element = getDomElement();
    if (element.isNull())
        return;
    const QString name = attributeText(element, "Name");
    ZAVTreeItem::setData(NameColumn, name, Qt::EditRole);
    ZAVTreeItem::setData(CommentColumn, attributeText(element, "comment"), Qt::EditRole);
    ZAVTreeItem::setData(LevelCheckColumn, attributeText(element, "LVLCHK"), Qt::EditRole);
    const QString tag = element.tagName();

    if (tag == QLatin1String("SubDisplay")) {
        setRecordType(SubDisplay);
    } else if (tag == QLatin1String("Format")) {
        const QString type = attributeText(element, "type");
        if (type == QLatin1String("SFL")) {
            // The level is asked first, so the message is not built when warnings are switched
            // off. The format is loaded as a subfile all the same.
            if (attributeText(element, "SFLCTLFMT").isEmpty() && LogModule::getCurrentLevel() >= WARNING)
                zavGlobalLogInternal(WARNING, QStringLiteral("Scenor"), QStringLiteral("zavtreerecorditem"),
                                     kMissingControlFormatLine, false)
                    << QStringLiteral("SFL-format %1 is missing 'SFLCTLFMT' attribute.").arg(name);
            setRecordType(Format | Sfl);
        } else if (type == QLatin1String("SFLCTL") || type == QLatin1String("CTL")) {
            setRecordType(Format | Ctl);
        } else {
            setRecordType(Format);
        }
    } else if (isValueTag(tag)) {
        const bool hasSample = element.hasAttribute(QStringLiteral("simulation"));
        const QString sample = attributeText(element, "simulation");
        const QString io = attributeText(element, "ioType").trimmed();
        // A plain character that applyDirection ignores. setRecordType further down replaces it by
        // a RecordDirection if a direction bit was found.
        setData(IOColumn, io.isEmpty() ? QVariant(QChar()) : QVariant(io.at(0)), Qt::EditRole);
        setData(OutColumn, attributeText(element, "posOut").toInt(), Qt::EditRole);
        setData(InColumn, attributeText(element, "posIn").toInt(), Qt::EditRole);
        RecordType f;
        // Gathers the direction bits from the letter: "O" sets Output, "I" sets Input, and "B" and
        // "H" set both. Another letter, or none, leaves the field without a direction.
        if (io == QLatin1String("B") || io == QLatin1String("O") || io == QLatin1String("H"))
            f |= Output;
        if (io == QLatin1String("B") || io == QLatin1String("I") || io == QLatin1String("H"))
            f |= Input;
        // Set by the presence of the attribute, not by its text, so an empty sample still counts
        // as given.
        if (hasSample)
            f |= Simulated;

        if (tag == QLatin1String("Indicator")) {
            setRecordType(f | Indicator);
            setData(SizeColumn, 1, Qt::EditRole);
            setData(TypeColumn, QStringLiteral("A"), Qt::EditRole);
            // Set as the check box shows it; files written so far hold "2" for a checked box.
            const bool set = sample == QLatin1String("1") || sample == QLatin1String("2");
            // Stored past setData, because applySimulation would judge by the value and set or
            // clear the Simulated bit, which has just been derived from the attribute.
            ZAVTreeItem::setData(SimulationColumn, int(set ? Qt::Checked : Qt::Unchecked), Qt::EditRole);
        } else if (tag == QLatin1String("DspAttr")) {
            setRecordType(f | DspAttr);
            setData(SizeColumn, attributeText(element, "size").toInt(), Qt::EditRole);
            ZAVTreeItem::setData(SimulationColumn, sample, Qt::EditRole);
            ZAVTreeItem::setData(TypeColumn, QStringLiteral("Display attribute"), Qt::EditRole);
        } else if (tag == QLatin1String("Variable")) {
            loadField(element, f | Variable, sample);
        }
    }
    // Loaded as found; names the designer could not have given are reported.
    const bool subDisplay = d->recordType & SubDisplay;
    static const QRegularExpression valid(QStringLiteral("\\A[A-Za-z0-9\\-_]*\\z"));
    // Just a report; nothing is changed. A field called "custNo" is named here because of its
    // small letters, while a sub-display may have them.
    if (!name.isEmpty()
        && (name.size() > kMaxNameLength || !valid.match(name).hasMatch() || (!subDisplay && name != name.toUpper())))
        ZAVLOG(WARNING, QStringLiteral("Scenor"))
            << QStringLiteral("Record name \"%1\" of the display description does not follow the name rules; "
                              "loaded as it is").arg(name);
    setObjectName(name);
    // From here on edits reach the element.
    d->unbound = false;
}

// Loads a data field, with two paths. A plain field stores its numbers directly. A field with a
// reference table or field keeps the database's numbers and the local change apart, in
// RecordFieldSize objects. The flags in f come with the direction and sample bits already set and
// are completed here.
void ZAVTreeRecordItem::loadField(QDomElement &element, RecordType f, const QString &sample)
{
    const int size = attributeText(element, "size").toInt();
    const int orgSize = attributeText(element, "orgSize").toInt();
    const QString chgSize = attributeText(element, "chgSize").simplified();
    const QString decs = attributeText(element, "decs");
    const int orgDecs = attributeText(element, "orgDecs").toInt();
    const QString chgDecs = attributeText(element, "chgDecs").simplified();
    const QString type = attributeText(element, "type");
    const QString orgType = attributeText(element, "orgType");
    const QString refTable = attributeText(element, "refTable");
    const QString refField = attributeText(element, "refField");
    const bool numeric = type == QLatin1String("numeric") || type == QLatin1String("N");
    const bool unicode = type == QLatin1String("G") || type == QLatin1String("U");
    const bool varl = attributeText(element, "varl") == QLatin1String("1");
    // Either name is enough, and names made of blanks do not count.
    const bool referenced = !refTable.simplified().isEmpty() || !refField.simplified().isEmpty();

    // A variable-length field has no place in the buffers and goes both ways.
    const auto variableLength = [&]() {
        // Captures f by reference, so it has to run before f is given to setRecordType. The size
        // of -1 marks that there is no fixed length, and the positions of 0 keep the field out of
        // the substring paths.
        f |= Varlength | Input | Output;
        setData(DecimalsColumn, 0, Qt::EditRole);
        setData(SizeColumn, -1, Qt::EditRole);
        setData(IOColumn, QStringLiteral("B"), Qt::EditRole);
        setData(OutColumn, 0, Qt::EditRole);
        setData(InColumn, 0, Qt::EditRole);
    };
    if (!referenced) {
        setData(SizeColumn, size, Qt::EditRole);
        if (numeric) {
            // Numeric is settled first, so the varl attribute has no effect on a numeric field.
            f |= Numeric;
            if (!decs.isEmpty())
                setData(DecimalsColumn, decs.toInt(), Qt::EditRole);
            ZAVTreeItem::setData(SimulationColumn, sample.toDouble(), Qt::EditRole);
        } else {
            ZAVTreeItem::setData(DecimalsColumn, QString(), Qt::EditRole);
            ZAVTreeItem::setData(SimulationColumn, sample, Qt::EditRole);
            f |= unicode ? Unicode : Alpha;
            if (varl)
                variableLength();
        }
        setRecordType(f);
    } else {
        f |= Referenced;
        // Without an orgType the field still has its database type, so the written type serves as
        // both.
        d->orgTypeCode = orgType.isEmpty() ? type : orgType;
        d->typeCode = type;
        if (numeric) {
            f |= Numeric;
            ZAVTreeItem::setData(SimulationColumn, sample.toDouble(), Qt::EditRole);
        } else {
            ZAVTreeItem::setData(SimulationColumn, sample, Qt::EditRole);
            f |= unicode ? Unicode : Alpha;
        }
        // The type as written: numeric and unicode spellings of older files are kept apart from
        // the codes only for the comparison with the database type.
        if (d->orgTypeCode == QLatin1String("numeric"))
            d->orgTypeCode = QStringLiteral("N");
        else if (d->orgTypeCode == QLatin1String("G"))
            d->orgTypeCode = QStringLiteral("U");
        if (!numeric && varl)
            variableLength();
        // Must precede the sizes: applySize reads a value as RecordFieldSize once the Referenced
        // bit is set, and as a plain number before that.
        setRecordType(f);
        RecordFieldSize sizeValue;
        sizeValue.fromReference = 1;
        // Without a change the size in the element is the database's own. With one, say
        // orgSize="10" and chgSize="+2", the original 10 and the text "+2" are handed over and the
        // size attribute is not used.
        if (chgSize.isEmpty()) {
            sizeValue.setOrgValue(size);
        } else {
            sizeValue.setOrgValue(orgSize);
            sizeValue.setChange(chgSize);
        }
        setData(SizeColumn, QVariant::fromValue(sizeValue), Qt::EditRole);
        // Decimals get an object just when the element says something about them; otherwise the
        // column stays as it was.
        if (!decs.isEmpty() || !chgDecs.isEmpty()) {
            RecordFieldSize decimals;
            decimals.fromReference = 1;
            if (chgDecs.isEmpty()) {
                decimals.setOrgValue(decs.toInt());
            } else {
                decimals.setOrgValue(orgDecs);
                decimals.setChange(chgDecs);
            }
            setData(DecimalsColumn, QVariant::fromValue(decimals), Qt::EditRole);
        }
    }
    // Set last because setData builds the reference text for items that already carry the Variable
    // bit.
    setData(TableColumn, refTable, Qt::EditRole);
    setData(FieldColumn, refField, Qt::EditRole);
}

// --- building and function items -----------------------------------------------------------

ZAVTreeRecordItem *ZAVTreeRecordItem::buildSubDisplayItem(QObject *parent, QDomNode node, const QString &subDisplayName)
{
    auto *parentItem = qobject_cast<ZAVTreeItem *>(parent);
    if (!parentItem)
        return nullptr;
    buildRecordItems(node, parentItem, subDisplayName);
    for (ZAVTreeItem *item : parentItem->findChildItems(false, subDisplayName)) {
        if (auto *record = qobject_cast<ZAVTreeRecordItem *>(item))
            return record;
    }
    return nullptr;
}

// Walks the description and makes an item for each sub-display, format and value element it
// accepts; other elements are passed through, so their children land under the nearest item above.
// A parent outside a record model ends the method at once.
void ZAVTreeRecordItem::buildRecordItems(QDomNode node, ZAVTreeItem *parent, const QString &subDisplayName)
{
    auto *model = parent ? qobject_cast<ZAVTreeRecordModel *>(parent->getModel()) : nullptr;
    if (!model)
        return;
    // Loading reads the description and never changes it: the items are inserted where their
    // elements already stand (a sub-display inside a wrapper, a value inside a group element, a
    // second format of a name in use keep their places and their values).
    const ZAVTreeModelTypes::ActionOptions building(ZAVTreeModelTypes::CallAfterHook | ZAVTreeModelTypes::CallBeforeHook
                                                    | ZAVTreeModelTypes::KeepDocument);
    // Depth first without recursion: descriptions may nest wrappers deeply.
    struct Step
    {
        QDomElement element;
        ZAVTreeItem *parent;
    };
    // Works as a stack whose entries also remember the item their element belongs under, as that
    // can differ from the XML parent.
    QVector<Step> pending;
    const auto queueChildren = [&pending](const QDomNode &of, ZAVTreeItem *under) {
        // On a stack: the last child first, so the first one is taken next.
        const int at = pending.size();
        for (QDomElement e = of.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            pending.append({e, under});
        // For children A and B the stack ends with B, A, so A is taken first; its own children
        // then lie above B and are finished before it. Row order therefore follows document order.
        std::reverse(pending.begin() + at, pending.end());
    };
    queueChildren(node, parent);
    while (!pending.isEmpty()) {
        const Step step = pending.takeLast();
        QDomElement element = step.element;
        const QString tag = element.tagName();
        ZAVTreeRecordItem *item = nullptr;
        const auto makeItem = [&]() {
            item = new ZAVTreeRecordItem(step.parent);
            item->setDomElement(element);
            // The item is appended first and filled afterwards. If the model refuses it, the item
            // is deleted and the pointer reset, so the rest of the loop treats the element like
            // one without an item.
            if (!model->insertItem(step.parent, item, step.parent->childCount(), building)) {
                delete item;
                item = nullptr;
                return false;
            }
            item->updateFromDomElement();
            return true;
        };
        if (tag == QLatin1String("SubDisplay")) {
            // Leaves out the whole branch of another sub-display, because its children are not
            // queued either.
            if (element.attribute(QStringLiteral("Name")) != subDisplayName)
                continue;
            if (makeItem())
                model->setCurrentSubDisplay(item);
        } else if (tag == QLatin1String("Format")) {
            if (makeItem()) {
                // A subfile format gets two fixed function rows, whether its element mentions them
                // or not; their state is read from the format's attributes.
                if (item->d->recordType & Sfl) {
                    for (const char *function : {"SFLNXTCHG", "sendMode"}) {
                        auto *functionItem = new ZAVTreeRecordItem(item);
                        functionItem->initFunctionItem(QString::fromLatin1(function), QDomElement(), item);
                        if (!model->insertItem(item, functionItem, item->childCount(), building))
                            delete functionItem;
                    }
                } else if (item->d->recordType & Ctl) {
                    // A control format gets one function row per indicator that names a display or
                    // clear function, so there may be none or several. The indicator itself still
                    // gets a row of its own when the children are taken.
                    for (QDomElement e = element.firstChildElement(QStringLiteral("Indicator")); !e.isNull();
                         e = e.nextSiblingElement(QStringLiteral("Indicator"))) {
                        const QString function = e.attribute(QStringLiteral("function"));
                        if (function != QLatin1String("SFLDSP") && function != QLatin1String("SFLCLR"))
                            continue;
                        auto *functionItem = new ZAVTreeRecordItem(item);
                        functionItem->initFunctionItem(function, e, nullptr);
                        // A refused row has no place in the model and is deleted here.
                        if (!model->insertItem(item, functionItem, item->childCount(), building))
                            delete functionItem;
                    }
                }
                item->d->unbound = false;
            }
        } else if (isValueTag(tag)) {
            if (makeItem())
                item->ZAVTreeItem::setData(NameColumn, QColor(Qt::gray), Qt::ForegroundRole);
        }
        // Children go below the new item, or below the same parent when the element made none.
        if (element.hasChildNodes())
            queueChildren(element, item ? item : step.parent);
    }
}

// Fills a function row from the description: for SFLNXTCHG and sendMode from the attributes of the
// format, for SFLDSP and SFLCLR from the indicator's element. Values are stored through the base
// class, so no edit is triggered. An empty function name leaves the item untouched and unbound.
void ZAVTreeRecordItem::initFunctionItem(const QString &function, const QDomElement &element,
                                         ZAVTreeRecordItem *format)
{
    if (function.isEmpty())
        return;
    setRecordType(Function);
    QDomElement formatElement = format ? format->getDomElement() : QDomElement();
    if (function == QLatin1String("SFLNXTCHG")) {
        ZAVTreeItem::setData(NameColumn, function, Qt::EditRole);
        FunctionVariable variable(FunctionVariable::SflNxtChg, FunctionVariable::Disabled);
        // "0" or a missing attribute means disabled and "-1" enabled; another position means that
        // an indicator decides, whose name stands in the SFLNXTCHG attribute.
        const QString position = formatElement.attribute(QStringLiteral("SFLNXTCHGPOS"), QStringLiteral("0"));
        if (position == QLatin1String("0")) {
            variable.name = QStringLiteral("Disabled");
        } else if (position == QLatin1String("-1")) {
            variable.state = FunctionVariable::Enabled;
            variable.name = QStringLiteral("Enabled");
        } else {
            variable.state = FunctionVariable::IndicatorState;
            variable.name = formatElement.attribute(QStringLiteral("SFLNXTCHG"));
        }
        ZAVTreeItem::setData(TypeColumn, QVariant::fromValue(variable), Qt::EditRole);
    } else if (function == QLatin1String("sendMode")) {
        ZAVTreeItem::setData(NameColumn, function, Qt::EditRole);
        FunctionVariable variable(FunctionVariable::SendMode, FunctionVariable::DefaultState);
        const QString mode = formatElement.attribute(QStringLiteral("sendMode"), QStringLiteral("default"));
        if (mode == QLatin1String("disableIncremental")) {
            variable.state = FunctionVariable::DisabledIncremental;
            variable.name = QStringLiteral("No Incremental Loading");
        } else if (mode == QLatin1String("complete") || mode == QLatin1String("always")) {
            variable.state = FunctionVariable::Complete;
            variable.name = QStringLiteral("Complete");
        } else {
            variable.name = QStringLiteral("Default");
        }
        ZAVTreeItem::setData(TypeColumn, QVariant::fromValue(variable), Qt::EditRole);
    } else if (function == QLatin1String("SFLDSP") || function == QLatin1String("SFLCLR")) {
        const int kind = function == QLatin1String("SFLDSP") ? FunctionVariable::SflDsp : FunctionVariable::SflClr;
        NameColumnFunction names(kind);
        // Starts as disabled and stays so without an element; with one, the indicator's name and
        // the subfile format it serves are taken over.
        FunctionVariable variable(kind, FunctionVariable::Disabled);
        if (!element.isNull()) {
            names.formatName = element.attribute(QStringLiteral("fmt"));
            variable.state = FunctionVariable::IndicatorState;
            variable.name = element.attribute(QStringLiteral("Name"));
        }
        ZAVTreeItem::setData(NameColumn, QVariant::fromValue(names), Qt::EditRole);
        ZAVTreeItem::setData(TypeColumn, QVariant::fromValue(variable), Qt::EditRole);
    }
    ZAVTreeItem::setData(IOColumn, 0, Qt::EditRole);
    setObjectName(function);
    // The state icon follows the variable just set.
    setRecordType(Function);
    d->unbound = false;
}

// The changed half is the type column; the name half is read from the item, since an element is
// written from both together.
void ZAVTreeRecordItem::applyFunctionVariable(FunctionVariable variable)
{
    writeFunctionToElement(qvariant_cast<NameColumnFunction>(data(NameColumn, Qt::EditRole)), variable);
}

// Counterpart of applyFunctionVariable: the subfile format was changed, and the indicator comes
// from the type column.
void ZAVTreeRecordItem::applyNameColumnFunction(NameColumnFunction names)
{
    writeFunctionToElement(names, qvariant_cast<FunctionVariable>(data(TypeColumn, Qt::EditRole)));
}

// Records a function in the elements of other items, as the row has none of its own after
// building. Depending on the kind it marks the indicator, the format, or both, and takes the marks
// off those that no longer serve. An unbound row or one outside a record model writes nothing.
void ZAVTreeRecordItem::writeFunctionToElement(const NameColumnFunction &names, const FunctionVariable &variable)
{
    ZAVTreeRecordModel *model = recordModelOf(this);
    if (d->unbound || !model)
        return;
    // Frees an indicator from its function by removing both marks; its name and position stay.
    const auto release = [](QDomElement &indicator) {
        indicator.removeAttribute(QStringLiteral("function"));
        indicator.removeAttribute(QStringLiteral("fmt"));
    };
    switch (variable.kind) {
    case FunctionVariable::SflNxtChg:
        for (ZAVTreeRecordItem *indicator : model->getFormatValues(getFormatName(), Indicator)) {
            QDomElement e = indicator->getDomElement();
            if (e.isNull())
                continue;
            // The chosen indicator is marked and others that carried the mark lose it, so one at
            // most is left. For a state without an indicator no name is compared and old marks are
            // just removed.
            if (variable.state == FunctionVariable::IndicatorState
                && indicator->data(NameColumn, Qt::DisplayRole).toString() == variable.name) {
                e.setAttribute(QStringLiteral("function"), QStringLiteral("SFLNXTCHG"));
                e.removeAttribute(QStringLiteral("fmt"));
            } else if (e.attribute(QStringLiteral("function")) == QLatin1String("SFLNXTCHG")) {
                release(e);
            }
        }
        break;
    case FunctionVariable::SendMode: {
        ZAVTreeItem *format = model->findRecordItem(getFormatName());
        QDomElement e = format ? format->getDomElement() : QDomElement();
        if (!e.isNull()) {
            // A format that says "complete" keeps saying so; the designer writes "always".
            const bool complete = variable.state == FunctionVariable::Complete
                && e.attribute(QStringLiteral("sendMode")) == QLatin1String("complete");
            e.setAttribute(QStringLiteral("sendMode"),
                           complete ? QStringLiteral("complete") : variable.getSendModeValue());
        }
        break;
    }
    case FunctionVariable::SflDsp:
    case FunctionVariable::SflClr: {
        const QString fn = variable.kind == FunctionVariable::SflDsp ? QStringLiteral("SFLDSP") : QStringLiteral("SFLCLR");
        const QString pos = variable.kind == FunctionVariable::SflDsp ? QStringLiteral("SFLDSPPOS")
                                                                      : QStringLiteral("SFLCLRPOS");
        const QString subfile = names.formatName;
        ZAVTreeItem *control = parentItem();
        QDomElement controlElement = control ? control->getDomElement() : QDomElement();
        QString position;
        // First pass, over the indicators of the control format. It marks the chosen one and notes
        // its output position, which the second pass needs. An indicator that served the same
        // function for the same subfile before is freed.
        for (QDomElement e = controlElement.firstChildElement(QStringLiteral("Indicator")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Indicator"))) {
            if (e.attribute(QStringLiteral("Name")) == variable.name) {
                // The variable still carries the indicator's name in this state, which is how the
                // one to be freed is found.
                if (variable.state == FunctionVariable::NoIndicator) {
                    release(e);
                } else {
                    position = e.attribute(QStringLiteral("posOut"));
                    e.setAttribute(QStringLiteral("function"), fn);
                    e.setAttribute(QStringLiteral("fmt"), subfile);
                }
            } else if (e.attribute(QStringLiteral("function")) == fn && e.attribute(QStringLiteral("fmt")) == subfile) {
                release(e);
            }
        }
        // The subfile formats of the function's own sub-display, whichever one is shown.
        ZAVTreeItem *subDisplay = control ? control->parentItem() : nullptr;
        QDomElement subDisplayElement = subDisplay ? subDisplay->getDomElement() : QDomElement();
        const QString controlName = control ? control->getName() : QString();
        for (QDomElement e = subDisplayElement.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.attribute(QStringLiteral("type")) != QLatin1String("SFL")
                || e.attribute(QStringLiteral("SFLCTLFMT")) != controlName)
                continue;
            // With indicator IN50 at posOut 12 and the subfile LIST1, the indicator has received
            // function="SFLDSP" and fmt="LIST1", and the format LIST1 now gets SFLDSP="IN50" and
            // SFLDSPPOS="12".
            if (e.attribute(QStringLiteral("Name")) == subfile && variable.state != FunctionVariable::NoIndicator) {
                e.setAttribute(pos, position);
                e.setAttribute(fn, variable.name);
            } else {
                e.removeAttribute(fn);
                e.removeAttribute(pos);
            }
        }
        break;
    }
    default:
        break;
    }
    // The flags stay the same; the call refreshes the state icon from the variable now in the type
    // column.
    setRecordType(d->recordType);
}

// Detaches the function from its indicator as if the user had done so, by way of the model. The
// name in the variable is kept, because writeFunctionToElement finds the indicator to free by it.
// Without a model nothing happens.
void ZAVTreeRecordItem::releaseFunctionIndicator()
{
    ZAVTreeModel *model = getModel();
    if (!model)
        return;
    FunctionVariable variable = qvariant_cast<FunctionVariable>(columnValue(TypeColumn));
    variable.state = FunctionVariable::NoIndicator;
    model->setData(this, TypeColumn, QVariant::fromValue(variable), Qt::EditRole,
                   ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::UserEdit));
}

// --- simulation data -----------------------------------------------------------------------

namespace {

// Placeholder letters that fill short fields and about 60 per cent of long ones.
QString widthSample(int size)
{
    // Up to size 7 the field is filled completely. From 8 on the count is (size + 5.6) / 1.7,
    // rounded down: size 20 gives 15.06, so 15 letters and 5 blanks.
    int count = size;
    if (size >= 8) {
        const double x = ((size - 8) + 13.6) / 1.7;
        count = int(std::floor(x));
        // Rounds up when the fraction is nearly a whole: size 13 gives 10.94 and so 11 letters. It
        // also catches a quotient such as the 8 for size 8, should the division land just below
        // it.
        if (x - std::floor(x) >= 0.9)
            ++count;
    }
    return QString(qMax(0, count), QLatin1Char('W')).leftJustified(qMax(0, size), QLatin1Char(' '), true);
}

// Names the validator takes whole or as the beginning of a possible match.
bool acceptedName(const QString &name, const QRegularExpressionValidator &validator)
{
    // validate() takes its arguments by reference and may change them, hence the copies.
    QString text = name;
    int position = 0;
    return validator.validate(text, position) != QValidator::Invalid;
}

bool isDisplayFunctionIndicator(const ZAVTreeRecordItem *item)
{
    const QVariant value = item->data(ZAVTreeRecordItem::TypeColumn, Qt::EditRole);
    return value.userType() == qMetaTypeId<FunctionVariable>()
        && qvariant_cast<FunctionVariable>(value).kind == FunctionVariable::SflDsp;
}

// The walk below one item into one element; buffer values are gathered and written once.
void walkSimulation(ZAVTreeRecordItem *item, QDomElement element, const QString &subDisplayName,
                    const QString &language, int layout, bool sampleMode, int rowCount)
{
    using R = ZAVTreeRecordItem;
    QString buffer;
    bool buffered = false;
    for (R *child : item->getRecordChildren()) {
        QDomElement target = element;
        const R::RecordType t = child->getRecordType();
        if (t & R::SubDisplay) {
            if (!subDisplayName.isEmpty() && child->data(R::NameColumn, Qt::DisplayRole).toString() != subDisplayName)
                continue;
        } else if (t & R::Format) {
            // Without rows a subfile is left out entirely, including its own element.
            if ((t & R::Sfl) && rowCount <= 0)
                continue;
            target = ZAVXml::createElement(element, child->data(R::NameColumn, Qt::DisplayRole).toString());
            if (t & R::Sfl)
                target.setAttribute(QStringLiteral("SFLDSP"), QStringLiteral("1"));
        } else if (t & (R::Indicator | R::Variable | R::DspAttr)) {
            if (t & R::Output) {
                if (layout < 2) {
                    buffer += R::simulationBufferText(child, language, sampleMode, rowCount);
                    buffered = true;
                } else {
                    R::appendSimulationElementValue(child, target, subDisplayName, language, layout, sampleMode,
                                                    rowCount);
                }
            }
        }
        if ((t & R::Format) && (t & R::Sfl)) {
            target.setAttribute(QStringLiteral("rows"), QString::number(rowCount));
            target.setAttribute(QStringLiteral("sflz"), QString::number(rowCount));
            // Every row holds the same values: the first is made, the others are copies of it.
            QDomElement first = ZAVXml::createElement(target, layout >= 2 ? QStringLiteral("Record")
                                                                         : QStringLiteral("Data"));
            first.setAttribute(QStringLiteral("R"), QStringLiteral("1"));
            walkSimulation(child, first, subDisplayName, language, layout, sampleMode, rowCount);
            for (int row = 2; row <= rowCount; ++row) {
                QDomElement record = first.cloneNode(true).toElement();
                record.setAttribute(QStringLiteral("R"), QString::number(row));
                target.appendChild(record);
            }
        } else if (child->hasChildItems()) {
            if ((t & R::Format) && layout == 1) {
                target = ZAVXml::createElement(target, QStringLiteral("Data"));
                target.setAttribute(QStringLiteral("R"), QStringLiteral("1"));
            }
            walkSimulation(child, target, subDisplayName, language, layout, sampleMode, rowCount);
        }
    }
    // Appended to what is there, since the walk of a sub-display works on the same element as its
    // caller and may already have written values.
    if (buffered)
        element.setAttribute(QStringLiteral("rec"), element.attribute(QStringLiteral("rec")) + buffer);
}

} // namespace

// Public entry to the walk. The given item itself produces nothing, its children do; a null item
// or element leaves the document as it is.
void ZAVTreeRecordItem::createSimulationData(ZAVTreeRecordItem *item, QDomElement element,
                                             const QString &subDisplayName, const QString &language, int layout,
                                             bool sampleMode, int rowCount)
{
    if (!item || element.isNull())
        return;
    walkSimulation(item, element, subDisplayName, language, layout, sampleMode, rowCount);
}

// Gives the text one item adds to a record buffer. The checks go from the special to the general:
// indicator, display attribute, language field, sample mode, names that are to stay blank, and at
// last the stored sample.
QString ZAVTreeRecordItem::simulationBufferText(ZAVTreeRecordItem *item, const QString &language, bool sampleMode,
                                                int rowCount)
{
    if (!item)
        return QString();
    // A value never takes more room than its size: variable-length fields take none.
    const int size = qMax(0, item->data(SizeColumn, Qt::DisplayRole).toInt());
    const RecordType t = item->getRecordType();
    const QString name = item->data(NameColumn, Qt::DisplayRole).toString();
    if (t & Indicator) {
        if (isDisplayFunctionIndicator(item))
            return rowCount > 0 ? QStringLiteral("1") : QStringLiteral("0");
        return item->data(SimulationColumn, ZAVTreeRoles::RecordBufferRole).toString();
    }
    if (t & DspAttr)
        return QString(size, QLatin1Char(' '));
    if (!(t & Variable))
        return QString();
    // The language is filled with blanks or cut to the field: "DE" with size 4 becomes "DE" and
    // two blanks. It comes before sample mode, so these fields keep the real language there.
    if (name == QLatin1String("LANG_SYS") || name == QLatin1String("LANGUAGE"))
        return language.leftJustified(size, QLatin1Char(' '), true);
    if (sampleMode) {
        if (t & (Alpha | Unicode))
            return widthSample(size);
        if (t & Numeric)
            return QString(size, QLatin1Char('9'));
        return QString();
    }
    // Up to three letters, up to four digits and one more letter: "AB12" is left blank, "CUSTNO"
    // is not. Kept static so the expression is built once.
    static const QRegularExpressionValidator shortNames(
        QRegularExpression(QStringLiteral("[a-zA-Z]{1,3}[0-9]{0,4}[a-zA-Z]{0,1}")));
    if (acceptedName(name, shortNames))
        return QString(size, QLatin1Char(' '));
    // The buffer text of a variable-length field is not cut, as its size is negative; here the
    // size has become 0, so nothing of it enters the buffer.
    return item->data(SimulationColumn, ZAVTreeRoles::RecordBufferRole).toString().left(size);
}

// Adds a single value to the end of the rec attribute, so callers have to pass the items in buffer
// order. The parameters without a name have no influence.
void ZAVTreeRecordItem::appendSimulationBufferValue(ZAVTreeRecordItem *item, QDomElement element, const QString &,
                                                    const QString &language, int, bool sampleMode, int rowCount)
{
    if (!item || element.isNull())
        return;
    element.setAttribute(QStringLiteral("rec"), element.attribute(QStringLiteral("rec"))
                                                    + simulationBufferText(item, language, sampleMode, rowCount));
}

// Appends one value as an entry of its own under the item's name, so sizes and positions are not
// needed to find it again. The order of the checks resembles simulationBufferText, but numbers get
// a decimal point and times and dates a pattern.
void ZAVTreeRecordItem::appendSimulationElementValue(ZAVTreeRecordItem *item, QDomElement element, const QString &,
                                                     const QString &language, int, bool sampleMode, int rowCount)
{
    if (!item || element.isNull())
        return;
    const RecordType t = item->getRecordType();
    const QString name = item->data(NameColumn, Qt::DisplayRole).toString();
    const int size = item->data(SizeColumn, Qt::DisplayRole).toInt();
    const int decimals = item->data(DecimalsColumn, Qt::DisplayRole).toInt();
    const auto append = [&](const QString &text) { ZAVXml::appendValue(element, name, text); };
    if (t & Indicator) {
        if (isDisplayFunctionIndicator(item))
            append(rowCount > 0 ? QStringLiteral("1") : QStringLiteral("0"));
        else
            append(item->data(SimulationColumn, Qt::EditRole).toString());
        return;
    }
    // A display attribute without a given sample gets no entry at all.
    if ((t & DspAttr) && (t & Simulated)) {
        append(item->data(SimulationColumn, Qt::EditRole).toString());
        return;
    }
    if (!(t & Variable))
        return;
    if (name == QLatin1String("LANG_SYS") || name == QLatin1String("LANGUAGE")) {
        append(language.leftJustified(qMax(0, size), QLatin1Char(' '), true));
        return;
    }
    if (sampleMode) {
        // Alpha fields named as time or date get zeros in a fitting pattern, for example "00:00"
        // at size 5 for TI_. A size without a pattern gives empty text.
        if ((t & Alpha) && (name.startsWith(QLatin1String("TI_")) || name.startsWith(QLatin1String("DT_")))) {
            QString text;
            if (name.startsWith(QLatin1String("TI_")))
                text = size == 5 ? QStringLiteral("00:00") : size == 8 ? QStringLiteral("00:00:00") : QString();
            else
                text = size == 8 ? QStringLiteral("00.00.00") : size == 10 ? QStringLiteral("00.00.0000") : QString();
            append(text);
        } else if (t & (Alpha | Unicode)) {
            append(widthSample(size));
        } else if (t & Numeric) {
            // The decimals are part of the size: size 7 with 2 decimals gives five nines, a point
            // and two nines, "99999.99". A difference below 0 is raised to 0.
            QString text(qMax(0, size - decimals), QLatin1Char('9'));
            if (decimals > 0)
                text += QLatin1Char('.') + QString(decimals, QLatin1Char('9'));
            append(text);
        } else {
            append(QString());
        }
        return;
    }
    // The validator also accepts the beginning of a possible match, so besides "PGM0042" a name
    // like "PGM00" is filled with blanks.
    static const QRegularExpressionValidator textIds(QRegularExpression(
        QStringLiteral("(PGM|SFT|MNU|MDE|KRT|BRK|DAT|FTL|FWD|PGT|P2V|SAP|TPA|SL|TXA|QOLM)[0-9]{4,4}[a-zA-Z]{0,1}")));
    if (acceptedName(name, textIds))
        append(QString(qMax(0, size), QLatin1Char(' ')));
    else
        append(item->data(SimulationColumn, Qt::EditRole).toString());
}

// --- value paths and drag data -------------------------------------------------------------------

QString ZAVTreeRecordItem::getValuePath(bool output) const
{
    if ((d->recordType & (SubDisplay | Format | Header)) || !parentItem())
        return QString();
    if (!(d->recordType & (output ? Output : Input)))
        return QString();
    const int length = data(SizeColumn, Qt::DisplayRole).toInt();
    const int position = data(output ? OutColumn : InColumn, Qt::DisplayRole).toInt();
    auto *format = qobject_cast<ZAVTreeRecordItem *>(parentItem());
    const QString formatName = parentItem()->data(NameColumn, Qt::DisplayRole).toString();
    if (formatName.isEmpty() || position <= 0)
        return QString();
    QString path = QStringLiteral("substring(");
    path += format && (format->getRecordType() & Sfl) ? QStringLiteral("@rec, ")
                                                       : formatName + QStringLiteral("/Data/@rec, ");
    return path + QStringLiteral("%1, %2 )").arg(position).arg(length);
}

// Finds the field that a substring expression points to. The decoration is stripped and the rest
// split at the commas; position and length then have to match a child of the format exactly. The
// output arguments count just when the result is true, as some are already filled when a later
// step fails.
bool ZAVTreeRecordItem::parseValuePath(ZAVTreeItem *root, QString path, QString &formatName, QString &fieldName,
                                       int &position, int &length, ZAVTreeRecordItem *&item, bool output)
{
    if (!root || !path.contains(QLatin1String("substring")))
        return false;
    // Removal respects case, so "Data" goes while a format name written as "DATAHEAD" keeps its
    // letters.
    for (const char *piece : {"(", ")", "{", "}", "@krt", "/", "Data", " ", "substring"})
        path.remove(QLatin1String(piece));
    QStringList parts = path.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Depth first below the root.
    const auto findFormat = [root](const std::function<bool(ZAVTreeRecordItem *)> &wanted) -> ZAVTreeRecordItem * {
        QList<ZAVTreeItem *> pending = root->getChildItems();
        while (!pending.isEmpty()) {
            ZAVTreeItem *current = pending.takeFirst();
            auto *record = qobject_cast<ZAVTreeRecordItem *>(current);
            if (record && wanted(record))
                return record;
            // The children are put in front of the waiting items, so a branch is finished before
            // its next sibling.
            pending = current->getChildItems() + pending;
        }
        return nullptr;
    };
    ZAVTreeRecordItem *format = nullptr;
    // Two parts are position and length without a format, so the first subfile format found is
    // taken. Its name is put in front, which leaves position and length at the indexes 1 and 2 in
    // both cases.
    if (parts.size() == 2) {
        format = findFormat([](ZAVTreeRecordItem *r) { return bool(r->getRecordType() & Sfl); });
        formatName = format ? format->data(NameColumn, Qt::DisplayRole).toString() : QString();
        parts.prepend(formatName);
    } else if (parts.size() == 3) {
        formatName = parts.first();
        format = findFormat([&formatName](ZAVTreeRecordItem *r) {
            return r->objectName() == formatName && (r->getRecordType() & Format);
        });
    } else {
        return false;
    }
    if (!format)
        return false;
    bool positionOk = false;
    bool lengthOk = false;
    position = parts.at(1).toInt(&positionOk);
    length = parts.at(2).toInt(&lengthOk);
    if (!positionOk || !lengthOk)
        return false;
    for (ZAVTreeItem *child : format->getChildItems()) {
        if (child->data(output ? OutColumn : InColumn, Qt::DisplayRole).toInt() == position
            && child->data(SizeColumn, Qt::DisplayRole).toInt() == length) {
            fieldName = child->data(NameColumn, Qt::DisplayRole).toString();
            item = qobject_cast<ZAVTreeRecordItem *>(child);
            return true;
        }
    }
    return false;
}

// Packs the field into one text for dragging. Functions and items whose parent is no record item
// cannot be dragged and give null. The caller receives a new object and has to take care of its
// deletion.
QMimeData *ZAVTreeRecordItem::mimeData()
{
    auto *parentRecord = qobject_cast<ZAVTreeRecordItem *>(parent());
    if ((d->recordType & Function) || !parentRecord)
        return nullptr;
    const RecordType parentType = parentRecord->getRecordType();
    const QString formatType = (parentType & Ctl) ? QStringLiteral("SFLCTL")
        : (parentType & Sfl)                      ? QStringLiteral("SFL")
                                                  : QStringLiteral("Format");

    const QVariant typeValue = data(TypeColumn, Qt::EditRole);
    // A type column without a RecordVariable is treated as numeric, and a direction column without
    // a RecordDirection as both ways.
    const int variable = typeValue.userType() == qMetaTypeId<RecordVariable>()
        ? qvariant_cast<RecordVariable>(typeValue).type
        : int(RecordVariable::Numeric);
    QString type = QStringLiteral("dummy");
    // One half of the FieldType number; the direction gives the other. An alpha field for both
    // directions has 8 + 3 = 11, a Unicode output field 72 + 1 = 73.
    int typePart = 0;
    QString varlength = QStringLiteral("0");
    int setting = 0;
    switch (variable) {
    case RecordVariable::Numeric:
        type = QStringLiteral("N");
        typePart = 4;
        break;
    case RecordVariable::AlphaNumeric:
        type = QStringLiteral("A");
        typePart = 8;
        break;
    case RecordVariable::Unicode:
        type = QStringLiteral("U");
        typePart = 72;
        break;
    case RecordVariable::UnicodeVarlength:
        type = QStringLiteral("U");
        typePart = 72;
        varlength = QStringLiteral("1");
        setting = 2048;
        break;
    case RecordVariable::AlphaNumericVarlength:
        type = QStringLiteral("A");
        typePart = 8;
        varlength = QStringLiteral("1");
        setting = 2048;
        break;
    default:
        break;
    }
    const QVariant directionValue = data(IOColumn, Qt::EditRole);
    const int direction = directionValue.userType() == qMetaTypeId<RecordDirection>()
        ? qvariant_cast<RecordDirection>(directionValue).direction
        : int(RecordDirection::Both);
    QString ioType = QStringLiteral("dummy");
    int directionPart = 0;
    switch (direction) {
    case RecordDirection::Input:
        ioType = QStringLiteral("I");
        directionPart = 2;
        break;
    case RecordDirection::Output:
        ioType = QStringLiteral("O");
        directionPart = 1;
        break;
    case RecordDirection::Both:
        ioType = QStringLiteral("B");
        directionPart = 3;
        break;
    default:
        break;
    }
    QString kind = QStringLiteral("dummy");
    if (d->recordType & Variable)
        kind = QStringLiteral("Variable");
    if (d->recordType & Indicator)
        kind = QStringLiteral("Indicator");
    if (d->recordType & DspAttr)
        kind = QStringLiteral("DspAttr");

    const auto edit = [this](int column) { return data(column, Qt::EditRole).toString(); };
    const auto shown = [this](int column) { return data(column, Qt::DisplayRole).toString(); };
    ZAVTreeModel *model = getModel();
    // Name and value are joined by "#=#" and the entries by "#SEP#", as in
    // "Size#=#10#SEP#Decimals#=#2". The paths stand in braces, which stay as "{}" when a direction
    // has none.
    const QList<QPair<QString, QString>> entries{
        {QStringLiteral("FormatType"), formatType},
        {QStringLiteral("Name"), edit(NameColumn)},
        {QStringLiteral("Size"), shown(SizeColumn)},
        {QStringLiteral("Decimals"), shown(DecimalsColumn)},
        {QStringLiteral("RefTable"), edit(TableColumn)},
        {QStringLiteral("RefField"), edit(FieldColumn)},
        {QStringLiteral("Simulation"), edit(SimulationColumn)},
        {QStringLiteral("Type"), type},
        {QStringLiteral("IOType"), ioType},
        {QStringLiteral("OffsetOut"), edit(OutColumn)},
        {QStringLiteral("OffsetIn"), edit(InColumn)},
        {QStringLiteral("SubStringOut"), QLatin1Char('{') + getValuePath(true) + QLatin1Char('}')},
        {QStringLiteral("SubStringIn"), QLatin1Char('{') + getValuePath(false) + QLatin1Char('}')},
        {QStringLiteral("UUID"), (model ? model->getUuid() : QUuid()).toString()},
        {QStringLiteral("FormatName"), getFormatName()},
        {QStringLiteral("VariableString"), getAssignmentString()},
        {QStringLiteral("VariableType"), kind},
        {QStringLiteral("FieldType"), QString::number(directionPart + typePart)},
        {QStringLiteral("FieldTypeSetting"), QString::number(setting)},
        {QStringLiteral("Varlength"), varlength}};
    QStringList texts;
    for (const auto &entry : entries)
        texts << entry.first + QStringLiteral("#=#") + entry.second;
    auto *mime = new QMimeData;
    // The class name serves as the data format, so a drop target has to ask for that same name.
    mime->setData(QString::fromLatin1(metaObject()->className()),
                  ZAVTreeModel::encodeMimeText(texts.join(QStringLiteral("#SEP#"))));
    return mime;
}
