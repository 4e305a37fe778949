#include "zavtreerecorditem.h"

#include "duravo.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

class ZAVTreeRecordItemPrivate
{
public:
    ZAVTreeRecordItem::RecordType recordType;
    QString typeCode;
    QString orgTypeCode;
    bool unbound = true;
    QPointer<ZAVTreeItem> linkedObjectItem;
};

namespace {

constexpr Qt::ItemFlags kEditable = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
    | Qt::ItemIsEnabled;                                                                          // 39
constexpr Qt::ItemFlags kReadOnly = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled; // 37
constexpr Qt::ItemFlags kCheckable = kReadOnly | Qt::ItemIsUserCheckable;                              // 53

QIcon recordIcon(const QString &name)
{
    return GetDuravo()->createIcon(name, QString());
}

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

Qt::ItemFlags ZAVTreeRecordItem::flags(int column) const
{
    const RecordType t = d->recordType;
    if (t & Function)
        return column == NameColumn || column == TypeColumn || column == CommentColumn ? kEditable : kReadOnly;
    switch (column) {
    case NameColumn:
        return kEditable;
    case SizeColumn:
        return t & (Indicator | Varlength) ? kReadOnly : kEditable;
    case DecimalsColumn:
        return t & Numeric ? kEditable : kReadOnly;
    case TypeColumn:
        return t & (Indicator | DspAttr) ? kReadOnly : kEditable;
    case IOColumn:
        return t & Varlength ? kReadOnly : kEditable;
    case SimulationColumn:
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

bool ZAVTreeRecordItem::isRecordType(RecordType mask) const
{
    if (!mask)
        return !d->recordType;
    return (d->recordType & mask) == mask;
}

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

void ZAVTreeRecordItem::setLinkedObjectItem(ZAVTreeItem *item)
{
    d->linkedObjectItem = item;
}

void ZAVTreeRecordItem::setRecordType(const RecordType &type)
{
    d->recordType = type;
    if (type & (Alpha | Indicator))
        d->typeCode = QStringLiteral("A");
    else if (type & Numeric)
        d->typeCode = QStringLiteral("N");
    else if (type & Unicode)
        d->typeCode = QStringLiteral("U");

    if (!d->unbound)
        applyElementType();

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

    if (t & Format) {
        if (t & Sfl)
            d->typeCode = QStringLiteral("SFL");
        else
            element.removeAttribute(QStringLiteral("SFLCTLFMT"));
        if (t & Ctl)
            d->typeCode = QStringLiteral("CTL");
    }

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

    if (d->typeCode.isEmpty())
        element.removeAttribute(QStringLiteral("type"));
    else
        element.setAttribute(QStringLiteral("type"), d->typeCode);
}

void ZAVTreeRecordItem::applyDecoration()
{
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
        const FunctionVariable state = qvariant_cast<FunctionVariable>(columnValue(TypeColumn));
        const QString stateIcon = functionStateIcon(state.state);
        ZAVTreeItem::setData(TypeColumn, stateIcon.isEmpty() ? QIcon() : recordIcon(stateIcon), Qt::DecorationRole);
        colour = QColor(QStringLiteral("#50FF00"));
    }
    if (colour.isValid())
        colour.setAlpha(t & Format ? 40 : 20);
    ZAVTreeItem::setData(NameColumn, colour, Qt::BackgroundRole);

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
    const QSize size(32, 32);
    QPixmap typePixmap = qvariant_cast<QIcon>(ZAVTreeItem::data(TypeColumn, Qt::DecorationRole))
                             .pixmap(size, QIcon::Normal, QIcon::Off);
    const QPixmap directionPixmap = qvariant_cast<QIcon>(ZAVTreeItem::data(IOColumn, Qt::DecorationRole))
                                        .pixmap(size, QIcon::Normal, QIcon::Off);
    if (typePixmap.isNull()) {
        typePixmap = QPixmap(size);
        typePixmap.fill(Qt::transparent);
    }
    if (!directionPixmap.isNull()) {
        QPainter painter(&typePixmap);
        // The direction's alpha channel scaled by a grey of 180.
        painter.setOpacity(180.0 / 255.0);
        painter.drawPixmap(QPoint(8, 8),
                           directionPixmap.scaled(QSize(24, 24), Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    ZAVTreeItem::setData(NameColumn, QIcon(typePixmap), Qt::DecorationRole);
}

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

QList<ZAVTreeRecordItem *> ZAVTreeRecordItem::getRecordChildren() const
{
    QList<ZAVTreeRecordItem *> records;
    for (ZAVTreeItem *child : getChildItems()) {
        if (auto *record = qobject_cast<ZAVTreeRecordItem *>(child))
            records.append(record);
    }
    return records;
}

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

void ZAVTreeRecordItem::setSflCtlFmt(const QString &name)
{
    QDomElement element = getDomElement();
    if (!element.isNull())
        element.setAttribute(QStringLiteral("SFLCTLFMT"), name);
}
