/*
 * Shows one attribute of a screen object as a tree row, with the name or condition in column 0 and
 * the value in column 1, and keeps it in step with its DOM element. An edit enters setData(),
 * which unwraps the editor types that data() hands out, and goes on to setPlainValue() or
 * setConditionText(), which store it, refresh the shown text and write the DOM. Calls qualified
 * with ZAVTreeItem:: store without those steps. The attributeType flags choose the path;
 * AttributeAssignment also turns the value type to string. fromString() and toString() convert
 * between typed values and text.
 */
#include "zavtreeattributeitem.h"

#include "duravo.h"
#include "zavitemroles.h"
#include "zavtranslator.h"
#include "zavtreemodel.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavtreevaluetypes.h"
#include "zavvalidfieldsource.h"
#include "zavxml.h"
#include "logmodule.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>

#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <optional>

// State behind the d pointer. The copy constructor duplicates it as a whole, so a field added here
// is copied without further code.
class ZAVTreeAttributeItemPrivate
{
public:
    // Typed by setUp() through valueFromString(). A plain attribute whose value equals it is
    // removed from the DOM element instead of being written.
    QVariant defaultValue;
    QString name;
    QString displayName;
    // The text shown in column 1, computed by updateDisplay(). For a rows attribute data() also
    // cuts the format name out of it, so it must hold the full expression there.
    QString valueText;
    ZAVTreeAttributeItem::AttributeType attributeType;
    // The attribute's own type. It stays untouched while an assignment is in force, so that
    // valueType can be set back to it afterwards.
    int dataType = 0;
    // The type the value is read, shown and written with: StringType under an assignment,
    // otherwise dataType unless setValueType() chose another.
    int valueType = 0;
    // Label to value. While it has entries, data() hands out a PredefinedItemList for editing
    // column 1, and updateDisplay() shows the label instead of the value.
    QMap<QString, QVariant> predefinedItems;
    // The drop permissions are kept apart from the column flags, because setAttributeType()
    // rebuilds those flags and takes the permissions from here.
    bool nameDrop = false;
    bool valueDrop = false;
};

namespace {

// Editing is left out on purpose of the common flags: column 1 gets it from addValueColumnFlags()
// according to the type, column 0 from setAttributeType() for condition rows.
constexpr Qt::ItemFlags kAttributeFlags(Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);

// Splits a key/value list: "#SEP#" in any letter case, empty pieces dropped.
QStringList listPieces(const QString &text)
{
    return text.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts, Qt::CaseInsensitive);
}

// The code that fromString() passes to ListAttribute together with the text. Types that are no
// lists give 0.
int listCode(int dataType)
{
    switch (dataType) {
    case ZAVTreeAttributeItem::StringList2Type:
        return 0x12;
    case ZAVTreeAttributeItem::StringList4Type:
        return 0x22;
    case ZAVTreeAttributeItem::IntList2Type:
        return 0x11;
    case ZAVTreeAttributeItem::IntList4Type:
        return 0x21;
    case ZAVTreeAttributeItem::StringListVarType:
        return 0x42;
    default:
        return 0;
    }
}

// Looks at the outer brackets only, so "{a}{b}" counts as an expression too. fromString() keeps
// such a text as it is, whatever the data type.
bool isExpression(const QString &text)
{
    return text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'));
}

} // namespace

// Makes a row without a data type or default value. The name serves as display name and is stored
// through the base class, since no DOM element is bound yet.
ZAVTreeAttributeItem::ZAVTreeAttributeItem(const QString &name, QObject *parent)
    : ZAVTreeItem(parent, kAttributeFlags)
    , d(new ZAVTreeAttributeItemPrivate)
{
    d->name = name;
    d->displayName = name;
    setColumnCount(3);
    setItemKind(AttributeItem);
    ZAVTreeItem::setData(0, name, Qt::EditRole);
}

// The name has to be set before setUp(), which translates it when there is no display name;
// updateDisplay() comes last because it reads the type and the value that setUp() stores.
ZAVTreeAttributeItem::ZAVTreeAttributeItem(const QString &name, const QString &displayName,
                                           const QVariant &defaultValue, int dataType, QObject *parent)
    : ZAVTreeItem(parent, kAttributeFlags)
    , d(new ZAVTreeAttributeItemPrivate)
{
    d->name = name;
    setUp(displayName, defaultValue, dataType);
    updateDisplay();
}

ZAVTreeAttributeItem::ZAVTreeAttributeItem(const QString &name, const QString &displayName,
                                           const QVariant &defaultValue, int dataType, DisplayOption, QObject *parent)
    : ZAVTreeItem(parent, kAttributeFlags)
    , d(new ZAVTreeAttributeItemPrivate)
{
    d->name = name;
    setUp(displayName, defaultValue, dataType);
    // What the display of the bare item leaves behind that a later one may keep: no icon in
    // front of the name and, for colours and alignments, the default's icon beside the value.
    if (dataType == ColorType || dataType == AlignmentType)
        updateDisplay();
    else
        ZAVTreeItem::setData(0, 0, Qt::DecorationRole);
}

// Shared by the constructors that take a type. It expects d->name to be set and leaves valueText
// empty, which updateDisplay() fills.
void ZAVTreeAttributeItem::setUp(const QString &displayName, const QVariant &defaultValue, int dataType)
{
    d->displayName = displayName;
    setColumnCount(3);
    setItemKind(AttributeItem);
    // An explicit display name wins, then the translation of the name, then the bare name. With an
    // empty display name d->displayName stays empty, and data() falls back to the text stored in
    // column 0 just below.
    const QString shown = !displayName.isEmpty()
                              ? displayName
                              : (GetZAVTranslator() ? GetZAVTranslator()->translate(d->name) : d->name);
    // The columns are new and empty: stored without comparing to what they hold.
    setColumnValue(0, shown);
    setObjectName(shown);
    // Both types must be set before the default is converted below, because valueFromString() goes
    // by valueType.
    d->dataType = dataType;
    d->valueType = dataType;
    addValueColumnFlags(dataType);
    // The default takes the way through its text, so it has the same variant type as a value read
    // from the DOM: with IntType a default of "5" becomes the integer 5. Comparing the two relies
    // on that.
    d->defaultValue = valueFromString(defaultValue.toString());
    setColumnValue(1, d->defaultValue);
}

// Makes a copy without a parent. The private data is copied whole, shown text included, so no
// updateDisplay() is needed; child rows are not cloned here.
ZAVTreeAttributeItem::ZAVTreeAttributeItem(const ZAVTreeAttributeItem &other)
    : ZAVTreeItem(nullptr, kAttributeFlags)
    , d(new ZAVTreeAttributeItemPrivate(*other.d))
{
    setColumnCount(other.columnCount());
    copyColumnValues(&other);
    setDefaultFlags(other.getDefaultFlags());
    setColumnFlags(other.getColumnFlags());
    setItemKind(other.getItemKind());
    ZAVTreeItem::setData(0, other.getItemNumber(), ZAVTreeRoles::ItemNumberRole);
    // QDomElement is a handle: the copy is bound to the same node as the original, and an edit of
    // either writes to that node until one is bound elsewhere.
    setDomElement(other.getDomElement());
    setObjectName(other.objectName());
    copyItemProperties(&other);
}

ZAVTreeAttributeItem::~ZAVTreeAttributeItem() = default;

// Maps the type words to the enum. The match is exact, letter case included, and an unknown word
// gives NoType. UIntType has no word of its own.
int ZAVTreeAttributeItem::dataTypeFromWord(const QString &word)
{
    static const QHash<QString, int> words{{QStringLiteral("int"), IntType},
                                           {QStringLiteral("double"), DoubleType},
                                           {QStringLiteral("string"), StringType},
                                           {QStringLiteral("bool"), BoolType},
                                           {QStringLiteral("tristate"), TristateType},
                                           {QStringLiteral("color"), ColorType},
                                           {QStringLiteral("alignment"), AlignmentType},
                                           {QStringLiteral("fontType"), FontType},
                                           {QStringLiteral("fieldType"), FieldTypeType},
                                           {QStringLiteral("stringlist-2"), StringList2Type},
                                           {QStringLiteral("stringlist-4"), StringList4Type},
                                           {QStringLiteral("intlist-2"), IntList2Type},
                                           {QStringLiteral("intlist-4"), IntList4Type},
                                           {QStringLiteral("stringlist-var"), StringListVarType},
                                           {QStringLiteral("fileName"), FileNameType},
                                           {QStringLiteral("fontsizestring"), FontSizeStringType}};
    return words.value(word, NoType);
}

// Adds to the flags of column 1 and removes none, so a call for a second type leaves the flags of
// the first in place. Types with a check box get that instead of the text editor.
void ZAVTreeAttributeItem::addValueColumnFlags(int type)
{
    Qt::ItemFlags f1 = flags(1);
    if (type == BoolType)
        f1 |= Qt::ItemIsUserCheckable;
    else if (type == TristateType)
        f1 |= Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate;
    else
        f1 |= Qt::ItemIsEditable;
    setFlags(1, f1);
}

namespace {

// The first text node among the element's children (an element's own text).
QDomNode firstTextNode(const QDomElement &element)
{
    // Looks at direct children only, so text inside a nested element is not taken for the
    // element's own.
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isText())
            return n;
    }
    return QDomNode();
}

// A value takes a record field when its text reads as an assignment and reads back the same:
// "{$FORMAT-FIELD}" or "FIELD (FORMAT)". Anything around or inside it would end up in the
// stylesheet's expressions unchecked.
bool parseAssignment(const QString &text, AssignmentString *out = nullptr)
{
    // Both written forms end in a bracket; plain values (numbers, names, colours) stop here
    // without a parse: every attribute of a description passes through this on loading.
    if (!text.endsWith(QLatin1Char('}')) && !text.endsWith(QLatin1Char(')')))
        return false;
    AssignmentString assignment;
    if (!assignment.setAssignmentString(text) || !assignment.isValid())
        return false;
    // The comparison with both written forms is what refuses extra text: "x{$FMT01-FIELD}" ends in
    // a bracket and passes the quick test above, but reads back without the x and fails here.
    if (text != assignment.getAssignmentString() && text != assignment.getDisplayString())
        return false;
    // Written on success only; a caller's object keeps its content when the text is refused.
    if (out)
        *out = assignment;
    return true;
}

// The loose shapes of a field reference that the screens' authors type ("{...$FMT01-FIELD...}",
// "FIELD (FMT01)" inside other text): such a text that is no clean assignment is refused where
// it would become an XSL expression.
bool looksLikeAssignment(const QString &text)
{
    // The reference needs 5 to 27 characters after the dollar sign. "Total {$FMT01-NAME} EUR"
    // matches with the 10 characters of FMT01-NAME, while parseAssignment() refuses it for its
    // ending.
    static const QRegularExpression braced(QStringLiteral("\\{.*\\$[A-Z0-9_-]{5,27}.*\\}"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression display(QStringLiteral("[A-Z0-9_-]{1,27}\\s\\([A-Z0-9_-]{1,6}\\)"));
    return braced.match(text).hasMatch() || display.match(text).hasMatch();
}

// An edit takes an indicator condition or the empty one; free texts are kept where a description
// brings them, but never typed or dropped into one.
bool acceptableCondition(const QString &text)
{
    // Both the empty text and "0" stand for no condition: setConditionText() writes the empty one
    // as "0", and initFromElement() reads "0" back as empty.
    if (text.isEmpty() || text == QLatin1String("0"))
        return true;
    // Parsing alone is not enough, since a free text can parse as well; its kind tells it apart.
    ConditionString condition;
    return condition.setConditionString(text) && condition.getKind() != ConditionString::FreeText;
}

// A record-format name as it may stand in an XPath step.
bool isFormatName(const QString &text)
{
    // Anchored with \A and \z, so a line break at the end does not slip through as it could with a
    // dollar sign. The star lets the empty name match too.
    static const QRegularExpression name(QStringLiteral("\\A[A-Za-z0-9_-]*\\z"));
    return name.match(text).hasMatch();
}

// setData() has no parameter for options, so the undo state travels as a dynamic property of the
// item and is turned into options here for the signals.
ZAVTreeModelTypes::ActionOptions editOptions(const QObject *item)
{
    // Edits replayed by undo or redo say so to the assignment bookkeeping.
    return item->property("ZAVTreeModel::FromUndo").toBool()
               ? ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::UserEdit | ZAVTreeModelTypes::FromUndoRedo)
               : ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::UserEdit);
}

} // namespace

// The raw stored value. The branches of data() that build editor types have to read it this way:
// going through data(1, Qt::EditRole) would lead back into the same branch without end.
QVariant ZAVTreeAttributeItem::baseValue(int column) const
{
    return ZAVTreeItem::data(column, Qt::EditRole);
}

// The candidates an editor may offer, selected by a ZAVValidFieldSource mask. Without a model of
// the object kind the result is empty.
QHash<QString, QStringList> ZAVTreeAttributeItem::validFields(int mask) const
{
    auto *model = qobject_cast<ZAVTreeObjectModel *>(getModel());
    return model ? model->getValidFields(mask) : QHash<QString, QStringList>();
}

// A reference row has no value of its own to show: it is put together from the format and field
// attributes of the same object. A missing attribute leaves its part empty.
AssignmentString ZAVTreeAttributeItem::referenceValue() const
{
    ZAVTreeObjectItem *owner = getOwnerObjectItem();
    QString format;
    QString field;
    if (owner) {
        getAttributeStringByFlags(owner, AttributeFormat, format, Qt::EditRole);
        getAttributeStringByFlags(owner, AttributeField, field, Qt::EditRole);
    }
    return AssignmentString(format, field);
}

QVariant ZAVTreeAttributeItem::typedFromText(const QString &text) const
{
    // An assignment keeps its text whatever the attribute's type.
    if (parseAssignment(text))
        return text;
    return valueFromString(text);
}

// The order of the tests is the precedence. Text from the DOM comes first, then the computed
// display texts, then the editor types, and what no test takes goes to the base class. setData()
// unwraps the editor types made here.
QVariant ZAVTreeAttributeItem::data(int column, int role) const
{
    if (column < 0 || column >= columnCount())
        return QVariant();
    const AttributeType type = d->attributeType;
    // Answered alike for each valid column. For an attribute "size" whose entry key is "w" the
    // result is "size-w", which keeps the entries of one list apart.
    if (role == Qt::UserRole) {
        // The key of the attribute: its name, for one entry of a key/value list also the entry's key.
        if (type.testFlag(AttributeCompositeKey))
            return d->name + QLatin1Char('-') + getItemProperty(QStringLiteral("CompositeKeyValue")).toString();
        return d->name;
    }
    // The value of such a row lives in the DOM text node and is read afresh on each call. With no
    // element or no text the result is an empty string.
    if (column == 1 && (role == Qt::DisplayRole || role == Qt::EditRole) && type.testFlag(AttributeText))
        return firstTextNode(getDomElement()).nodeValue();
    if (role == Qt::DisplayRole) {
        if (column == 1 && type.testFlag(AttributeRows))
            return d->valueText;
        if (column == 1 && type.testFlag(AttributeReference))
            return referenceValue().getDisplayString();
        if (column == 0)
            return d->displayName.isEmpty() ? ZAVTreeItem::data(0, Qt::DisplayRole) : QVariant(d->displayName);
        if (column == 1) {
            // The text ids are replaced in a copy at display time only. The stored text keeps
            // them, and the edit role still hands them to the editor.
            if (!type.testFlag(AttributeHeader) && d->valueType == StringType) {
                if (ZAVTreeObjectItem *owner = getOwnerObjectItem()) {
                    QString text = d->valueText;
                    owner->translateTextIds(text);
                    return text;
                }
            }
            return d->valueText;
        }
        return ZAVTreeItem::data(column, role);
    }
    if (role == Qt::EditRole) {
        // Eight characters surround the name: one opening bracket and the seven of "/@rows}".
        // "{FMT01/@rows}" has 13 characters, so 5 are taken from position 1; a text of 8
        // characters or fewer gives an empty format.
        if (column == 1 && type.testFlag(AttributeRows)) {
            // "{FMT01/@rows}" names the sub-file format FMT01.
            const QString format = d->valueText.size() > 8 ? d->valueText.mid(1, d->valueText.size() - 8) : QString();
            AssignmentString value(format, QString());
            value.setValidFields(validFields(ZAVValidFieldSource::SubfileFormats));
            return QVariant::fromValue(value);
        }
        // The stored value of column 1 is passed over here in favour of the format and field
        // attributes, so an edit of those shows at once.
        if (column == 1 && type.testFlag(AttributeReference)) {
            AssignmentString value = referenceValue();
            value.setValidFields(validFields(ZAVValidFieldSource::FormatsWithFields));
            return QVariant::fromValue(value);
        }
        // Comes before the assignment test: a row with predefined items is edited through the list
        // even while it holds an assignment.
        if (column == 1 && !d->predefinedItems.isEmpty()) {
            PredefinedItemList list;
            list.setItems(d->predefinedItems);
            list.setValue(baseValue(1));
            return QVariant::fromValue(list);
        }
        // The stored text is parsed again for each request, and the valid fields are attached so
        // that the editor can offer them.
        if (column == 1 && type.testFlag(AttributeAssignment)) {
            AssignmentString value;
            value.setAssignmentString(baseValue(1).toString());
            value.setValidFields(validFields(ZAVValidFieldSource::FormatsWithFields));
            return QVariant::fromValue(value);
        }
        // Only the name column of a condition row carries the condition; setData() writes a
        // ConditionString back to column 0 whatever column it is given.
        if (column == 0 && type.testFlag(AttributeCondition)) {
            ConditionString value;
            value.setConditionString(baseValue(0).toString());
            value.setValidFields(validFields(ZAVValidFieldSource::FormatsWithIndicators));
            return QVariant::fromValue(value);
        }
        return ZAVTreeItem::data(column, role);
    }
    // Tristate values use the numbers of Qt::CheckState, 0, 1 and 2, so they pass through without
    // a mapping. Rows of other types fall through to the base class.
    if (role == Qt::CheckStateRole && column == 1) {
        if (d->dataType == BoolType)
            return int(baseValue(1).toBool() ? Qt::Checked : Qt::Unchecked);
        if (d->dataType == TristateType)
            return int(baseValue(1).toUInt());
    }
    if (role == ZAVTreeRoles::DefaultValueRole)
        return d->defaultValue;
    // Gives the value of column 1 for whichever column was asked.
    if (role == ZAVTreeRoles::EditValueRole)
        return data(1, Qt::EditRole);
    return ZAVTreeItem::data(column, role);
}

// Recomputes valueText, the icons and the fonts from the stored values. It writes through the base
// class and sends no signal of its own, so setters can call it before or after theirs; it must run
// after a change of flags, type or value.
void ZAVTreeAttributeItem::updateDisplay()
{
    const AttributeType type = d->attributeType;
    // Bold goes to both columns, italic only to the name; the second argument makes that choice.
    // The column count is checked because column 1 may not exist.
    auto storeFont = [this](const QFont &font, bool bothColumns) {
        ZAVTreeItem::setData(0, font, Qt::FontRole);
        if (bothColumns && columnCount() > 1)
            ZAVTreeItem::setData(1, font, Qt::FontRole);
    };
    // Starts from the font the row has now, so a style or size set before survives the change of
    // weight.
    auto makeBold = [&] {
        QFont font = data(0, Qt::FontRole).value<QFont>();
        font.setWeight(QFont::Bold);
        storeFont(font, true);
    };

    // A header groups other rows and has no value text, so the type switch and the italic handling
    // below are skipped for it.
    if (type.testFlag(AttributeHeader)) {
        makeBold();
        d->valueText = QString(QLatin1String(""));
        return;
    }
    // A default QFont costs a look-up of the application font: made only when needed.
    std::optional<QFont> shownFont;
    if (type.testFlag(AttributeCondition)) {
        // A text that is no condition of the tree's grammar is shown as the description has it.
        const QString text = baseValue(0).toString();
        ConditionString condition;
        // displayName is overwritten because data() prefers it to the text stored in column 0; the
        // condition itself stays in the base value for editing.
        d->displayName = condition.setConditionString(text) ? condition.getDisplayString() : text;
        ZAVTreeItem::setData(0, GetDuravo()->createPixmap(QStringLiteral("conditions.png"), QSize(16, 16), QString()),
                             Qt::DecorationRole);
        makeBold();
    } else if (hasChildItems()) {
        makeBold();
    } else {
        ZAVTreeItem::setData(0, 0, Qt::DecorationRole);
        // A plain row answers its font from what it stores: read without a variant of the
        // default font (an allocation per row); derived rows answer through data().
        QFont font;
        // Tests for exactly this class, not a derived one. The property name has to stay the one
        // under which the base class keeps the font of column 0.
        if (metaObject() == &ZAVTreeAttributeItem::staticMetaObject) {
            const QVariant stored = getItemProperty(QStringLiteral("itemFont_0"));
            if (stored.isValid())
                font = stored.value<QFont>();
        } else {
            font = data(0, Qt::FontRole).value<QFont>();
        }
        // Takes back the bold of a row that has lost its condition or its children. A font that is
        // not heavier than normal is not stored, only remembered for the steps below.
        if (font.weight() > QFont::Normal) {
            font.setWeight(QFont::Normal);
            storeFont(font, true);
        } else {
            // Nothing stored: the row still shows this font, no second look-up below.
            shownFont = font;
        }
    }

    const QVariant value = baseValue(1);
    // An assigned row shows the field in its display form and its name in italics. It returns
    // before the type switch, because the stored text is no colour, number or alignment while the
    // assignment lasts.
    if (type.testFlag(AttributeAssignment)) {
        AssignmentString assignment;
        assignment.setAssignmentString(value.toString());
        d->valueText = assignment.getDisplayString();
        QFont font = shownFont ? *shownFont : data(0, Qt::FontRole).value<QFont>();
        font.setStyle(QFont::StyleItalic);
        storeFont(font, false);
        return;
    }
    QFont font = shownFont ? *shownFont : data(0, Qt::FontRole).value<QFont>();
    // Takes back the italic name once an assignment has ended; without this the row would go on
    // looking assigned.
    if (font.style() != QFont::StyleNormal) {
        font.setStyle(QFont::StyleNormal);
        storeFont(font, false);
    }

    QString text;
    switch (d->valueType) {
    case ColorType: {
        const QColor colour = value.value<QColor>();
        // This one colour has a label of its own, which is tried before colorName(); it is only
        // shown, and toString() does not use it.
        text = colour == QColor(0xB1, 0xB7, 0x00) ? QStringLiteral("yellow (high contrast)") : colorName(colour);
        // An invalid colour stores 0 in place of a swatch, which replaces the one a previous value
        // may have left.
        if (columnCount() > 1)
            ZAVTreeItem::setData(1, colour.isValid() ? QVariant(colour) : QVariant(0), Qt::DecorationRole);
        break;
    }
    case AlignmentType: {
        const Qt::Alignment alignment = value.value<Qt::Alignment>();
        QString icon;
        // Left is tested before right and centre, so the first bit found decides both text and
        // icon. Right with bottom gives "Right|Bottom" and the icon for right alignment.
        if (alignment & Qt::AlignLeft) {
            text = QStringLiteral("Left");
            icon = QStringLiteral("action_alignleft.png");
        } else if (alignment & Qt::AlignRight) {
            text = QStringLiteral("Right");
            icon = QStringLiteral("action_alignright.png");
        } else if (alignment & Qt::AlignHCenter) {
            text = QStringLiteral("Center");
            icon = QStringLiteral("action_alignblock.png");
        } else {
            // No horizontal bit: text is laid out from the left.
            text = QStringLiteral("Left");
        }
        if (alignment & Qt::AlignTop)
            text += QStringLiteral("|Top");
        else if (alignment & Qt::AlignBottom)
            text += QStringLiteral("|Bottom");
        else
            text += QStringLiteral("|Center");
        if (columnCount() > 1)
            ZAVTreeItem::setData(1, icon.isEmpty() ? QIcon() : GetDuravo()->createIcon(icon, QString()),
                                 Qt::DecorationRole);
        break;
    }
    // The text stays empty because these values show as a check box, which data() answers under
    // Qt::CheckStateRole.
    case BoolType:
    case TristateType:
        break;
    case StringType:
        text = value.toString();
        break;
    case FieldTypeType: {
        const DataFormaterFieldTypes types = value.value<DataFormaterFieldTypes>();
        const int word = types.getFieldType();
        // No type set at all: the method returns at once, so a label from the predefined items is
        // not looked up for this text.
        if (word == 0) {
            d->valueText = QStringLiteral("Default - Not set");
            return;
        }
        const bool varlength = types.getFieldSetting() & 0x800;
        // The first matching bit names the type, in the order 0x4, 0x40, 0x8, 0x10. A word with
        // none of them reads as alphanumeric, and only the Unicode and alphanumeric texts take the
        // variable length addition.
        if (word & 0x4) {
            text = QStringLiteral("Numeric");
        } else if (word & 0x40) {
            text = QStringLiteral("Unicode");
            if (varlength)
                text += QStringLiteral("Varlength");
        } else if (word & 0x8) {
            text = QStringLiteral("Alphanumeric");
            if (varlength)
                text += QStringLiteral("Varlength");
        } else if (word & 0x10) {
            text = QStringLiteral("Date");
        } else {
            text = QStringLiteral("Alphanumeric");
        }
        // The two lowest bits give the direction. A word of 0x7 reads "Numeric | Input/Output",
        // and 0x9 reads "Alphanumeric | Output". Both bits must be tested first, since either
        // alone would match as well.
        if ((word & 0x3) == 0x3)
            text += QStringLiteral(" | Input/Output");
        else if (word & 0x2)
            text += QStringLiteral(" | Input");
        else if (word & 0x1)
            text += QStringLiteral(" | Output");
        break;
    }
    case StringList2Type:
    case StringList4Type:
    case IntList2Type:
    case IntList4Type:
    case StringListVarType:
        text = value.value<ListAttribute>().getText();
        // Only the shown text uses semicolons, so "a#SEP#b" appears as "a;b". The stored list
        // keeps its separator.
        text.replace(QStringLiteral("#SEP#"), QStringLiteral(";"));
        break;
    case FontType:
        text = value.value<FontString>().getText();
        break;
    // The two special file values get readable texts here, an empty name and one containing
    // "#NONE#" in any letter case. The value that is written stays as it was.
    case FileNameType: {
        const QString file = value.value<FileNameString>().getText();
        if (file.isEmpty())
            text = QStringLiteral("Automatic");
        else if (file.contains(QStringLiteral("#NONE#"), Qt::CaseInsensitive))
            text = QStringLiteral("No icon");
        else
            text = file;
        break;
    }
    case FontSizeStringType:
        text = value.value<FontSizeString>().getText();
        break;
    case DoubleType:
        // Shown in the user's locale with two decimals, so 2.5 may read "2,50". toString() writes
        // the DOM form with a decimal point.
        text = QLocale().toString(value.toDouble(), 'f', 2);
        break;
    default:
        text = value.toString();
        break;
    }
    // A value with a label of its own shows the label.
    if (!d->predefinedItems.isEmpty()) {
        const QVariant shown(text);
        // The map is walked in the order of its labels and the first match ends the search.
        // Entries without a label are passed over, so the value text stays in that case.
        for (auto it = d->predefinedItems.constBegin(); it != d->predefinedItems.constEnd(); ++it) {
            if (it.value() == shown && !it.key().isEmpty()) {
                text = it.key();
                break;
            }
        }
    }
    d->valueText = text;
}

bool ZAVTreeAttributeItem::refusesDirectReferenceEdit() const
{
    // Format and field of a reference are set through the reference itself; only buttons and
    // sub-displays name a format of their own.
    bool refused = d->attributeType.testFlag(AttributeField);
    // A format attribute without an owner object is refused as well, because its owner type is
    // then the empty string.
    if (!refused && d->attributeType.testFlag(AttributeFormat)) {
        ZAVTreeObjectItem *owner = getOwnerObjectItem();
        const QString ownerType = owner ? owner->getTypeName() : QString();
        refused = ownerType != QLatin1String("Button") && ownerType != QLatin1String("SubDisplay");
    }
    if (refused)
        ZAVLOG(WARNING, QStringLiteral("Scenor"))
            << QStringLiteral("Irregular call of ZAVTreeAttributeItem::setData() on AttributeField or AttributeFormat");
    return refused;
}

// Sorts an edit by flags, role and value type, and often calls itself again with a simpler value
// until a plain one is left. True means the edit was taken. The tests build on each other: text
// rows and headers must be settled before the general branches see them.
bool ZAVTreeAttributeItem::setData(int column, const QVariant &value, int role)
{
    if (column < 0 || column >= columnCount())
        return false;
    const AttributeType type = d->attributeType;
    // The text goes to the DOM alone and is not stored in the item, as data() reads it from there.
    // Without an element there is no place for it, and the edit fails.
    if (type.testFlag(AttributeText) && column == 1 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        QDomElement element = getDomElement();
        if (element.isNull())
            return false;
        QDomNode textNode = firstTextNode(element);
        // An element without text gets one: the value must not vanish while the edit reports success.
        if (textNode.isNull())
            element.appendChild(element.ownerDocument().createTextNode(value.toString()));
        else
            textNode.setNodeValue(value.toString());
        return true;
    }
    // A click on the check box becomes an ordinary edit of column 1 with a value of the row's own
    // type, bool or unsigned number, so that it compares equal to a value read by fromString().
    if (role == Qt::CheckStateRole) {
        if (d->dataType == BoolType)
            return setData(1, value.toInt() == Qt::Checked, Qt::EditRole);
        if (d->dataType == TristateType)
            return setData(1, uint(value.toInt()), Qt::EditRole);
        return setData(1, value, Qt::EditRole);
    }
    // Sets a fixed value, and a null one stands for the default. The assignment flag is cleared
    // and its signal sent before the call below, since setPlainValue() would send the signal again
    // if it still found the flag.
    if (role == ZAVTreeRoles::EditValueRole) {
        if (type.testFlag(AttributeAssignment)) {
            bumpStructureGeneration();
            d->attributeType &= ~AttributeType(AttributeAssignment);
            d->valueType = d->dataType;
            updateDisplay();
            emit signalRemoveAssignmentAttribute(this, editOptions(this));
        }
        return setData(1, value.isNull() ? d->defaultValue : value, Qt::EditRole);
    }
    if (role != Qt::EditRole)
        return ZAVTreeItem::setData(column, value, role);

    const ZAVTreeModelTypes::ActionOptions options = editOptions(this);
    if (type.testFlag(AttributeHeader)) {
        // A header that is also a condition carries the condition text in column 1, unlike other
        // condition rows, which have it in column 0.
        const bool conditionText = type.testFlag(AttributeCondition) && column == 1;
        const QString text = value.toString();
        if (conditionText && !acceptableCondition(text)) {
            ZAVLOG(WARNING, QStringLiteral("Scenor"))
                << QStringLiteral("Condition \"%1\" of attribute %2 is no indicator condition; not taken")
                       .arg(text, d->name);
            return false;
        }
        // Stored first so that updateDisplay() below works with the new text.
        ZAVTreeItem::setData(column, value, Qt::EditRole);
        updateDisplay();
        if (conditionText) {
            QDomElement element = getDomElement();
            if (!element.isNull())
                element.setAttribute(QStringLiteral("test"), text);
            // Only a condition that mentions a record format is announced to the assignment
            // bookkeeping.
            if (text.contains(QLatin1String("$FMT")))
                emit signalNewAssignmentAttribute(this, options);
        }
        return true;
    }
    // An edit of the rows names a format and touches three attributes. FMT01 gives "{FMT01/@rows}"
    // here, "FMT01" in sflfmt and "{FMT01/@incRows}" in incRows. A name that is no plain format
    // name is refused before anything changes.
    if (type.testFlag(AttributeRows) && column == 1) {
        const AssignmentString rows = value.userType() == qMetaTypeId<AssignmentString>()
                                          ? value.value<AssignmentString>()
                                          : AssignmentString();
        const QString format = rows.getFormat();
        if (!isFormatName(format)) {
            ZAVLOG(WARNING, QStringLiteral("Scenor"))
                << QStringLiteral("\"%1\" is no record format name; rows of %2 not changed").arg(format, d->name);
            return false;
        }
        const QString text = QStringLiteral("{%1/@rows}").arg(format);
        // When the base class does not take the text, the other two attributes and the DOM stay as
        // they are.
        if (!ZAVTreeItem::setData(1, text, Qt::EditRole))
            return false;
        // These two go through the model as edits of their own, unlike the rows text, which is
        // stored on this item directly.
        if (ZAVTreeObjectItem *owner = getOwnerObjectItem()) {
            setAttributeValue(owner, QStringLiteral("sflfmt"), format, true);
            setAttributeValue(owner, QStringLiteral("incRows"), QStringLiteral("{%1/@incRows}").arg(format), true);
        }
        writeValueToElement(text);
        updateDisplay();
        return true;
    }
    // The editor types from data() are reduced to their plain content and sent round again. An
    // assignment always lands in column 1 and a condition in column 0, whichever column the caller
    // named.
    if (!d->predefinedItems.isEmpty() && value.userType() == qMetaTypeId<PredefinedItemList>())
        return setData(1, value.value<PredefinedItemList>().getValue(), Qt::EditRole);
    if (value.userType() == qMetaTypeId<AssignmentString>())
        return setData(1, value.value<AssignmentString>().getAssignmentString(), Qt::EditRole);
    if (value.userType() == qMetaTypeId<ConditionString>())
        return setData(0, value.value<ConditionString>().getConditionString(), Qt::EditRole);
    // From here on the value is a plain one. Column 1 and the condition text have their own
    // checks; the name of any other row is stored without touching the DOM.
    if (column == 1)
        return setPlainValue(value, options);
    if (column == 0 && type.testFlag(AttributeCondition))
        return setConditionText(value);
    ZAVTreeItem::setData(column, value, Qt::EditRole);
    return true;
}

// Works in a fixed order: type the value, check it, end an old assignment, store, look for a new
// assignment, then carry the change to dependent attributes and the DOM. The checks come first so
// that a refused edit leaves the row, its flags and the document unchanged.
bool ZAVTreeAttributeItem::setPlainValue(const QVariant &value, ZAVTreeModelTypes::ActionOptions options)
{
    QVariant typed = value;
    // A text typed for an integer becomes an integer here, while an assignment stays text. String
    // attributes need no conversion.
    if (value.userType() == QMetaType::QString && d->valueType != StringType)
        typed = typedFromText(value.toString());
    // An unchanged value ends the edit with false: no signal is sent and the DOM is not written.
    if (valueEquals(typed, baseValue(1)))
        return false;
    // Object names must be neither empty nor in use in the model.
    if (d->attributeType.testFlag(AttributeName) && !isFreeName(typed))
        return false;
    // Asked after the comparison above, so that setting the same value again does not log a
    // warning.
    if (refusesDirectReferenceEdit())
        return false;
    if (d->attributeType.testFlag(AttributeCondition) && typed.userType() == QMetaType::QString) {
        const QString text = typed.toString();
        // Only conditional values are checked here, since they are written into XSL elements. A
        // text with a field reference buried in other text is refused; a clean assignment passes.
        if (looksLikeAssignment(text) && !parseAssignment(text)) {
            ZAVLOG(WARNING, QStringLiteral("Scenor"))
                << QStringLiteral("\"%1\" is no record field assignment; conditional value of %2 not changed")
                       .arg(text, d->name);
            return false;
        }
    }
    if (d->attributeType.testFlag(AttributeAssignment)) {
        // The old assignment ends here; the new value may start another one below.
        bumpStructureGeneration();
        d->attributeType &= ~AttributeType(AttributeAssignment);
        d->valueType = d->dataType;
        // Sent while column 1 still holds the old text, so receivers can still read the assignment
        // that is ending.
        emit signalRemoveAssignmentAttribute(this, options);
    }
    // Qualified, because a plain setData() would lead straight back into this method.
    ZAVTreeItem::setData(1, typed, Qt::EditRole);
    ZAVTreeObjectItem *owner = getOwnerObjectItem();
    // Runs after the new value is stored, as the old text would otherwise still count as a use of
    // its translations.
    if (owner)
        owner->removeUnreferencedTranslations();
    // Must come before the display and the DOM are written, as both go by the flag and value type
    // that it may change. The removal signal is suppressed because it has already been sent above.
    checkAssignment(typed, options, true);
    updateDisplay();

    // A reference is written as two attributes, format and field, not as one of its own. That is
    // why this branch returns before the general write at the end.
    if (d->attributeType.testFlag(AttributeReference)) {
        AssignmentString reference;
        reference.setAssignmentString(typed.toString());
        if (owner) {
            // The base class setter and the direct DOM write get round
            // refusesDirectReferenceEdit(), which turns away the same change when it comes through
            // setData().
            if (ZAVTreeAttributeItem *format = findAttributeByFlags(owner, AttributeFormat)) {
                format->writeValueToElement(reference.getFormat());
                format->ZAVTreeItem::setData(1, reference.getFormat(), Qt::EditRole);
                format->updateDisplay();
            }
            if (ZAVTreeAttributeItem *field = findAttributeByFlags(owner, AttributeField)) {
                field->writeValueToElement(reference.getField());
                field->ZAVTreeItem::setData(1, reference.getField(), Qt::EditRole);
                field->updateDisplay();
            }
        }
        // Covers what checkAssignment() left open; when that has already set the flag, the states
        // agree and this call does nothing.
        setAssignment(reference.isValid(), options, false, false);
        return true;
    }

    // Carries a size to the attribute that states the same size under another name, such as rows
    // and height or col and width. A value of 2.6 reaches an integer partner as 3 and a double one
    // as 2.6; a value that is no number is passed on as it is.
    auto changePartner = [&typed](ZAVTreeAttributeItem *partner) {
        if (!partner)
            return;
        // Sizes are numbers of raster cells: the partner keeps its own number type.
        QVariant partnerValue = typed;
        bool numeric = false;
        const double number = typed.toDouble(&numeric);
        if (numeric && partner->d->valueType == IntType)
            partnerValue = qRound(number);
        else if (numeric && partner->d->valueType == DoubleType)
            partnerValue = number;
        // Stored through the base class, so the partner does not start a change of its own that
        // would come back to this row.
        partner->ZAVTreeItem::setData(1, partnerValue, Qt::EditRole);
        partner->writeValueToElement(partnerValue);
        partner->updateDisplay();
    };
    if (owner) {
        // The rows count sets the height only in an object that has a layout attribute. The other
        // three directions need no more than the partner itself.
        if (d->name == QLatin1String("rows") && findAttributeByName(owner, QStringLiteral("layout")))
            changePartner(findAttributeByFlags(owner, AttributeHeight));
        if (d->attributeType.testFlag(AttributeHeight))
            changePartner(findAttributeByName(owner, QStringLiteral("rows")));
        if (d->attributeType.testFlag(AttributeWidth))
            changePartner(findAttributeByName(owner, QStringLiteral("col")));
        if (d->name == QLatin1String("col"))
            changePartner(findAttributeByFlags(owner, AttributeWidth));
    }
    if (d->attributeType.testFlag(AttributeFormat) && owner) {
        // A button or sub-display names its own format.
        ZAVTreeAttributeItem *first = findAttributeByFlags(owner, AttributeFormat);
        // The lookup can return this very row, which is written below anyway; only another format
        // attribute has to be brought into line.
        if (first && first != this) {
            first->writeValueToElement(typed.toString());
            first->ZAVTreeItem::setData(1, typed.toString(), Qt::EditRole);
        }
    }
    // Last step, because checkAssignment() decides whether a conditional value is written as text
    // or as a field selection.
    writeValueToElement(typed);
    return true;
}

// Changes the condition of a conditional value. The item keeps the text as given, the DOM gets its
// written form, and an unchanged or unacceptable text returns false without a change.
bool ZAVTreeAttributeItem::setConditionText(const QVariant &value)
{
    if (valueEquals(value, baseValue(0)))
        return false;
    const QString text = value.toString();
    if (!acceptableCondition(text)) {
        ZAVLOG(WARNING, QStringLiteral("Scenor"))
            << QStringLiteral("Condition \"%1\" of attribute %2 is no indicator condition; not taken").arg(text, d->name);
        return false;
    }
    ZAVTreeItem::setData(0, value, Qt::EditRole);
    QDomElement when = conditionElement();
    // An xsl:when needs a test, so the empty condition is written as "0", which XSLT evaluates as
    // false. initFromElement() turns it back into the empty text.
    if (!when.isNull())
        when.setAttribute(QStringLiteral("test"), text.isEmpty() ? QStringLiteral("0") : text);
    updateDisplay();
    return true;
}

// Finds the xsl:when from wherever the row is bound: the branch itself, its xsl:attribute one
// level below, or the xsl:value-of two levels below. writeValueToElement() moves the binding
// between these three. Other elements give a null element, whose attributes read as empty.
QDomElement ZAVTreeAttributeItem::conditionElement() const
{
    const QDomElement element = getDomElement();
    const QString node = element.nodeName();
    if (node == QLatin1String("xsl:when"))
        return element;
    if (node == QLatin1String("xsl:attribute"))
        return element.parentNode().toElement();
    if (node == QLatin1String("xsl:value-of"))
        return element.parentNode().parentNode().toElement();
    return QDomElement();
}

// Writes by one of three forms: an entry in a key/value list, the content of an XSL branch, or a
// plain attribute. It reads the flags afresh, so they have to be up to date. A row without an
// element or a name is not written.
void ZAVTreeAttributeItem::writeValueToElement(const QVariant &value)
{
    QDomElement element = getDomElement();
    if (element.isNull() || d->name.isEmpty())
        return;
    // Texts (assignments, expressions) are written as they are, typed values in their text form.
    const QString text = value.userType() == QMetaType::QString ? value.toString() : valueToString(value);
    const AttributeType type = d->attributeType;
    if (type.testFlag(AttributeCompositeKey)) {
        // The attribute is shared by several rows, so the whole list is read, one entry is changed
        // and the list is written back. With entries a and b, setting b to its default leaves a
        // alone; once the last entry goes, the attribute goes too.
        QHash<QString, QString> table = GetDuravo()->convertToHash(element.attribute(d->name));
        const QString key = getItemProperty(QStringLiteral("CompositeKeyValue")).toString();
        if (equalsDefault(value))
            table.remove(key);
        else
            table.insert(key, text);
        if (table.isEmpty())
            element.removeAttribute(d->name);
        else
            element.setAttribute(d->name, GetDuravo()->convertHashToString(table));
        return;
    }
    if (type.testFlag(AttributeCondition)) {
        // A branch without content gets its xsl:attribute on the first write, and the row is bound
        // to that from then on. conditionElement() still finds the branch one level up.
        if (element.nodeName() == QLatin1String("xsl:when")) {
            QDomElement attribute = ZAVXml::createElement(element, QStringLiteral("xsl:attribute"));
            attribute.setAttribute(QStringLiteral("name"), d->name);
            setDomElement(attribute);
            element = attribute;
        }
        AssignmentString assignment;
        if (type.testFlag(AttributeAssignment) && parseAssignment(text, &assignment)) {
            // A text left from an earlier fixed value has to be cleared first, or it would appear
            // in front of the selected field. A row that is already bound to an xsl:value-of keeps
            // it and only changes the selection.
            if (element.nodeName() != QLatin1String("xsl:value-of")) {
                ZAVXml::setValue(element, QString(QLatin1String("")));
                QDomElement valueOf = ZAVXml::createElement(element, QStringLiteral("xsl:value-of"));
                setDomElement(valueOf);
                element = valueOf;
            }
            QString select = assignment.getAssignmentString();
            // The brackets belong to attribute value templates and not to a select expression:
            // "{$FMT01-FIELD}" is written as "$FMT01-FIELD". initFromElement() puts them back when
            // reading.
            select.remove(QLatin1Char('{'));
            select.remove(QLatin1Char('}'));
            element.setAttribute(QStringLiteral("select"), select);
        } else {
            // The way back from a field to a fixed value: the xsl:value-of is removed and the row
            // is bound to its parent again, which then takes the text.
            if (element.nodeName() == QLatin1String("xsl:value-of")) {
                QDomElement parent = element.parentNode().toElement();
                parent.removeChild(element);
                setDomElement(parent);
                element = parent;
            }
            ZAVXml::setValue(element, text);
        }
        return;
    }
    // Defaults are left out of the document; a missing attribute and one with the default value
    // mean the same to this row.
    if (equalsDefault(value))
        element.removeAttribute(d->name);
    else
        element.setAttribute(d->name, text);
}

// Brings the assignment flag and the value type into line with a value that has already been
// stored, and returns whether that value is an assignment. The signal for a new assignment is sent
// only when the flag was off before, so a change from one field to another needs the flag cleared
// first, as setPlainValue() does.
bool ZAVTreeAttributeItem::checkAssignment(const QVariant &value, ZAVTreeModelTypes::ActionOptions options,
                                           bool suppressRemoveSignal)
{
    // Only a text can be an assignment; the text of another value is needed only to leave one.
    const bool isText = value.userType() == QMetaType::QString;
    if (isText && parseAssignment(value.toString())) {
        if (!d->attributeType.testFlag(AttributeAssignment)) {
            bumpStructureGeneration();
            d->attributeType |= AttributeAssignment;
            d->valueType = StringType;
            updateDisplay();
            emit signalNewAssignmentAttribute(this, options);
        }
        return true;
    }
    // A value whose text is empty does not end an assignment here.
    if (d->attributeType.testFlag(AttributeAssignment) && !value.toString().isEmpty()) {
        bumpStructureGeneration();
        d->attributeType &= ~AttributeType(AttributeAssignment);
        d->valueType = d->dataType;
        updateDisplay();
        if (!suppressRemoveSignal)
            emit signalRemoveAssignmentAttribute(this, options);
    }
    return false;
}

// Sets the state directly instead of deriving it from a value; nothing happens when it already
// matches. The two last arguments silence the signals one by one.
void ZAVTreeAttributeItem::setAssignment(bool on, ZAVTreeModelTypes::ActionOptions options, bool suppressRemoveSignal,
                                         bool suppressNewSignal)
{
    const bool isOn = d->attributeType.testFlag(AttributeAssignment);
    if (on == isOn)
        return;
    bumpStructureGeneration();
    if (on) {
        d->attributeType |= AttributeAssignment;
        d->valueType = StringType;
    } else {
        d->attributeType &= ~AttributeType(AttributeAssignment);
        d->valueType = d->dataType;
    }
    // Done before the signals, so that receivers find flag, type and shown text in agreement.
    updateDisplay();
    if (on && !suppressNewSignal)
        emit signalNewAssignmentAttribute(this, options);
    if (!on && !suppressRemoveSignal)
        emit signalRemoveAssignmentAttribute(this, options);
}

// Binds the row to an element and takes its value from there. Values read are stored through the
// base class, which spares the edit checks and keeps the DOM from being rewritten while it is
// read.
void ZAVTreeAttributeItem::initFromElement(const QDomElement &element)
{
    setDomElement(element);
    if (!element.isNull()) {
        // A start value goes before what the element holds. It takes the full edit path, which
        // needs the element bound above to write to, and is then cleared so that a later call does
        // not apply it again.
        const QVariant initValue = getItemProperty(QStringLiteral("initValue"));
        if (initValue.isValid()) {
            setData(1, initValue, Qt::EditRole);
            setItemProperty(QStringLiteral("initValue"), QVariant());
        } else if (element.hasAttribute(d->name)) {
            QString text = element.attribute(d->name);
            // The attribute holds the whole list; only the entry with this row's key is wanted,
            // and a missing key gives an empty text.
            if (d->attributeType.testFlag(AttributeCompositeKey)) {
                const QString key = getItemProperty(QStringLiteral("CompositeKeyValue")).toString();
                text = GetDuravo()->convertToHash(text).value(key);
            }
            const QVariant value = typedFromText(text);
            ZAVTreeItem::setData(1, value, Qt::EditRole);
            // Sets the flag for an assignment found in the description and announces it, just as
            // for one typed by the user.
            checkAssignment(value, ZAVTreeModelTypes::UserEdit, false);
        } else if (d->attributeType.testFlag(AttributeReference)) {
            // A reference is kept in the DOM as fmt and fld. Both must be there, otherwise the row
            // is left without a value.
            const QString format = element.attribute(QStringLiteral("fmt"));
            const QString field = element.attribute(QStringLiteral("fld"));
            if (!format.isEmpty() && !field.isEmpty())
                setData(1, AssignmentString(format, field).getAssignmentString(), Qt::EditRole);
        }
        // A conditional row has its condition in the branch and its value in the branch content,
        // so both columns are read from there. An element of another kind leaves the value
        // invalid.
        if (d->attributeType.testFlag(AttributeCondition)) {
            const QDomElement when = conditionElement();
            QString condition = when.attribute(QStringLiteral("test"));
            if (condition == QLatin1String("0"))
                condition.clear();
            QVariant value;
            const QString node = element.nodeName();
            if (node == QLatin1String("xsl:attribute")) {
                value = typedFromText(ZAVXml::getElementValue(element, QString()).toString());
            } else if (node == QLatin1String("xsl:value-of")) {
                // An assigned variant reads back as the assignment it was written from.
                const QString assigned = QStringLiteral("{%1}").arg(element.attribute(QStringLiteral("select")));
                // A selection that is no clean field assignment is not taken over as a value.
                if (parseAssignment(assigned))
                    value = assigned;
            }
            // Read as the description has it: the edit rules refuse free texts, but a branch the
            // author wrote keeps its condition.
            ZAVTreeItem::setData(0, condition, Qt::EditRole);
            ZAVTreeItem::setData(1, value, Qt::EditRole);
            if (value.isValid())
                checkAssignment(value, ZAVTreeModelTypes::UserEdit, false);
        }
    }
    // Shared variants: rows hold one colour value between them.
    static const QVariant expertText = QColor(0x4C, 0x4C, 0x4C);
    static const QVariant plainText = QColor(Qt::black);
    // Runs for a null element too, so an unbound row gets its text colour and display as well.
    setData(0, d->attributeType.testFlag(AttributeExpert) ? expertText : plainText, Qt::ForegroundRole);
    updateDisplay();
}

// Tells ahead of an edit whether it would change something. False also covers edits that setData()
// would refuse, such as a name in use.
bool ZAVTreeAttributeItem::differsFromData(int column, const QVariant &value, int role) const
{
    if (column < 0 || column >= columnCount())
        return false;
    if (column == 1) {
        if (role != Qt::EditRole && role != Qt::CheckStateRole)
            return true;
        // Compares with the editor type from data(), so for an assigned row a plain string with
        // the same text counts as different here. setPlainValue() compares the stored values once
        // more.
        if (valueEquals(data(1, Qt::EditRole), value))
            return false;
        if (d->attributeType.testFlag(AttributeName) && !isFreeName(value))
            return false;
        // Refused before the model records anything.
        if (role == Qt::EditRole && refusesDirectReferenceEdit())
            return false;
        return true;
    }
    if (column == 0 && d->attributeType.testFlag(AttributeCondition))
        return !valueEquals(data(0, Qt::EditRole), value);
    return true;
}

// Requires equal types as well as equal content: the integer 5 and the text "5" are different.
// That keeps a value of the wrong type from passing as unchanged.
bool ZAVTreeAttributeItem::valueEquals(const QVariant &a, const QVariant &b)
{
    static const int types[] = {qMetaTypeId<AssignmentString>(),       qMetaTypeId<ConditionString>(),
                                qMetaTypeId<FontString>(),             qMetaTypeId<FileNameString>(),
                                qMetaTypeId<PredefinedItemList>(),     qMetaTypeId<DataFormaterFieldTypes>(),
                                qMetaTypeId<ListAttribute>(),          qMetaTypeId<FontSizeString>()};
    for (int type : types) {
        if (a.userType() == type)
            return b.userType() == type && a == b;
    }
    // Unwrapped and compared as flags, so the result does not depend on how QVariant compares this
    // type.
    if (a.userType() == qMetaTypeId<Qt::Alignment>())
        return b.userType() == a.userType() && a.value<Qt::Alignment>() == b.value<Qt::Alignment>();
    return a.userType() == b.userType() && a == b;
}

bool ZAVTreeAttributeItem::hasDefaultValue() const
{
    // Compares types strictly, while equalsDefault(), which decides about writing to the DOM,
    // compares some types by their text.
    return valueEquals(baseValue(1), d->defaultValue);
}

// Follows a text edit and clears up translation entries whose marker has gone from the new text,
// both as tree items and as DOM elements. True says that the old text had markers, not that an
// entry was removed.
bool ZAVTreeAttributeItem::removeDroppedTextEntries(const QVariant &oldValue, const QVariant &newValue)
{
    if (!oldValue.canConvert<QString>())
        return false;
    const QString oldText = oldValue.toString();
    if (!oldText.contains(QLatin1String("#tr#")))
        return false;
    const QString newText = newValue.toString();
    // Usually the row sits directly below its object; a nested row finds the object by climbing.
    ZAVTreeItem *owner = qobject_cast<ZAVTreeObjectItem *>(parentItem());
    if (!owner)
        owner = getOwnerObjectItem();
    static const QRegularExpression longIds(QStringLiteral("(#tr#\\d\\d+)"));
    static const QRegularExpression shortIds(QStringLiteral("(#tr#\\d)"));
    for (const QRegularExpression *pattern : {&longIds, &shortIds}) {
        const QRegularExpressionMatch match = pattern->match(oldText);
        if (!match.hasMatch())
            continue;
        const QString id = match.captured(0);
        if (newText.contains(id))
            continue;
        // Drops the four characters of the marker: "#tr#12" gives "12", the form in which the TR
        // entries hold their id.
        const QString number = id.mid(4);
        if (owner) {
            // A list of its own is walked, because removeItem() changes the children of the owner
            // during the loop.
            const QList<ZAVTreeItem *> children = owner->getChildItems();
            for (ZAVTreeItem *child : children) {
                const QDomElement e = child->getDomElement();
                QString childId;
                // An entry is recognised by its element or, as an object item, by its name and id
                // attribute. Either match is enough.
                const bool byElement = e.nodeName() == QLatin1String("TR")
                                       && e.attribute(QStringLiteral("id")) == number;
                const bool byObject = child->objectName() == QLatin1String("TR")
                                      && getAttributeString(child, QStringLiteral("id"), childId)
                                      && childId == number;
                if (!byElement && !byObject)
                    continue;
                if (ZAVTreeModel *model = child->getModel())
                    model->removeItem(child, ZAVTreeModelTypes::UserEdit);
            }
        }
        // Removes the entry from the DOM below this row's own element; the loop above looked only
        // at children of the owner.
        QDomElement entry = ZAVXml::getElementByAttributeValue(getDomElement(), QStringLiteral("TR"),
                                                               QStringLiteral("id"), number);
        if (!entry.isNull())
            entry.parentNode().removeChild(entry);
    }
    return true;
}

// Only rows with name dropping enabled can be dragged; others give a null pointer. The object is
// new on each call and the item keeps no pointer to it. The class name serves as format name, so a
// receiver can tell the kind of item.
QMimeData *ZAVTreeAttributeItem::mimeData()
{
    if (!d->nameDrop)
        return nullptr;
    QByteArray text;
    writeText(this, &text);
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(metaObject()->className()),
                  ZAVTreeModel::encodeMimeText(QString::fromUtf8(text)));
    return mime;
}

// With getName() this makes up the undo text in RemoveTreeItemCmd. A conditional value names the
// attribute it belongs to, giving a text like "Condition: " followed by the parent's type name.
QString ZAVTreeAttributeItem::getTypeName() const
{
    if (!d->attributeType.testFlag(AttributeCondition))
        return data(0, Qt::DisplayRole).toString();
    QString text = tr("Condition");
    if (parentItem())
        text += QStringLiteral(": ") + parentItem()->getTypeName();
    return text;
}

QString ZAVTreeAttributeItem::getName() const
{
    // Climbs past items of any kind, whereas getOwnerObjectItem() stops at the first one that is
    // no attribute.
    ZAVTreeItem *up = parentItem();
    while (up && !up->isType(ObjectItem))
        up = up->parentItem();
    auto *owner = qobject_cast<ZAVTreeObjectItem *>(up);
    if (!owner)
        return getDomElement().attribute(QStringLiteral("Name"));
    if (!d->attributeType.testFlag(AttributeText))
        return owner->getName();
    // A text row is known by its text id rather than by the object's name. Without such an
    // attribute the name is empty.
    QString text;
    getAttributeString(owner, QStringLiteral("textid"), text);
    return text;
}

// Takes the child's part out of the document first and then hands the child to the base class.
// With KeepDocument the DOM is left alone.
void ZAVTreeAttributeItem::removeChild(ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options)
{
    auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(child);
    if (attribute && !options.testFlag(ZAVTreeModelTypes::KeepDocument)) {
        QDomElement element = attribute->getDomElement();
        if (attribute->d->attributeType.testFlag(AttributeCondition)) {
            // The variant sits in XSL wrappers; wrappers left empty go with it, never the object's own element.
            ZAVTreeObjectItem *owner = getOwnerObjectItem();
            const QDomNode stop = owner ? QDomNode(owner->getDomElement()) : QDomNode();
            // The wrappers that hold nothing else go with it, whole, and the variant stays bound
            // to the outermost of them, so that putting it back (undo) puts them back too.
            QDomNode node = element;
            QDomNode parentNode = node.parentNode();
            // Goes up two levels at most and stops at the object's element, at a parent with other
            // content or at the top of the tree. For an xsl:attribute alone in its xsl:when, which
            // is alone in one more wrapper, that outer wrapper is what gets removed.
            for (int level = 0; level < 2 && !parentNode.isNull() && parentNode != stop; ++level) {
                const QDomNode grand = parentNode.parentNode();
                if (grand.isNull() || parentNode.childNodes().count() != 1)
                    break;
                node = parentNode;
                parentNode = grand;
            }
            if (!parentNode.isNull())
                parentNode.removeChild(node);
            // Only needed when the loop has climbed; otherwise the variant is still bound to the
            // node that was removed.
            if (node != element && node.isElement())
                attribute->setDomElement(node.toElement());
        } else if (!element.isNull()) {
            element.removeAttribute(attribute->d->name);
        }
    }
    // KeepDocument is added because the document has been dealt with above, or was to be left
    // alone from the start.
    ZAVTreeItem::removeChild(child, options | ZAVTreeModelTypes::KeepDocument);
}

// An item that comes back by undo still has its flags, so checkAssignment() would see no change;
// the announcement has to be made here. Conditions are announced like assignments.
void ZAVTreeAttributeItem::onInserted(ZAVTreeModelTypes::ActionOptions options)
{
    if (d->attributeType & (AttributeCondition | AttributeAssignment))
        emit signalNewAssignmentAttribute(this, options);
}

// The counterpart of onInserted() with the same flag test, so that announcements and removals stay
// paired.
void ZAVTreeAttributeItem::onAboutToBeRemoved(ZAVTreeModelTypes::ActionOptions options)
{
    if (d->attributeType & (AttributeCondition | AttributeAssignment))
        emit signalRemoveAssignmentAttribute(this, options);
}

QString ZAVTreeAttributeItem::getAttributeName() const
{
    return d->name;
}

QString ZAVTreeAttributeItem::getDisplayName() const
{
    return d->displayName;
}

QVariant ZAVTreeAttributeItem::getDefaultValue() const
{
    return d->defaultValue;
}

QString ZAVTreeAttributeItem::getValueText() const
{
    return d->valueText;
}

ZAVTreeAttributeItem::AttributeType ZAVTreeAttributeItem::getAttributeType() const
{
    return d->attributeType;
}

// Replaces all flags at once and derives from them what the columns allow and the background
// colour. The drop permissions and the value type should be set beforehand, as both are read here.
void ZAVTreeAttributeItem::setAttributeType(AttributeType flags)
{
    bumpStructureGeneration();
    d->attributeType = flags;
    Qt::ItemFlags f0 = this->flags(0);
    Qt::ItemFlags f1 = this->flags(1);
    if (d->valueType == BoolType)
        f1 |= Qt::ItemIsUserCheckable;
    else if (d->dataType == TristateType)
        f1 |= Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate;
    else
        f1 |= Qt::ItemIsEditable;
    // A pure header can be neither edited nor dropped on, in either column. This takes back the
    // editing that was just added for the value column.
    if (flags.testFlag(AttributeHeader) && !flags.testFlag(AttributeCondition)) {
        f0 &= ~(Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
        f1 &= ~(Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
    } else {
        f1.setFlag(Qt::ItemIsDropEnabled, d->valueDrop);
        f0.setFlag(Qt::ItemIsDropEnabled, d->nameDrop);
        // The name column can be edited only where it holds a condition.
        f0.setFlag(Qt::ItemIsEditable, flags.testFlag(AttributeCondition));
    }
    setFlags(0, f0);
    setFlags(1, f1);
    if (!flags.testFlag(AttributeHeader) && parentItem()) {
        QColor colour = parentItem()->data(0, Qt::BackgroundRole).value<QColor>();
        // The row takes its parent's colour, made more transparent: alpha 60 for item number -1
        // and 50 for others, less 20 for a conditional row, so 40 or 30.
        int alpha = data(0, ZAVTreeRoles::ItemNumberRole).toInt() == -1 ? 60 : 50;
        if (flags.testFlag(AttributeCondition))
            alpha -= 20;
        colour.setAlpha(alpha);
        // The rows of a group share one colour value instead of a copy each.
        thread_local QColor lastColour;
        thread_local QVariant lastValue;
        if (!lastValue.isValid() || lastColour != colour) {
            lastColour = colour;
            lastValue = QVariant(colour);
        }
        // Without a model the colour is not stored; it takes another call after insertion to set
        // it.
        if (getModel())
            setData(0, lastValue, Qt::BackgroundRole);
    }
}

// Changes the given flags and leaves the others. Unlike setAttributeType() it touches neither
// column flags nor colours, and unlike setAssignment() it sends no signal and keeps the value
// type.
void ZAVTreeAttributeItem::setAttributeFlag(AttributeType flags, bool on)
{
    bumpStructureGeneration();
    if (on)
        d->attributeType |= flags;
    else
        d->attributeType &= ~flags;
}

// Refers into the item's private data, so the reference follows later changes and ends with the
// item.
const int &ZAVTreeAttributeItem::getDataType() const
{
    return d->dataType;
}

const int &ZAVTreeAttributeItem::getValueType() const
{
    return d->valueType;
}

// Sets how the value is read and shown from now on. The stored value is not converted, dataType
// stays, and the shown text changes with the next updateDisplay().
void ZAVTreeAttributeItem::setValueType(int type)
{
    d->valueType = type;
    addValueColumnFlags(type);
}

QMap<QString, QVariant> ZAVTreeAttributeItem::getPredefinedItems() const
{
    return d->predefinedItems;
}

void ZAVTreeAttributeItem::setPredefinedItems(QMap<QString, QVariant> items)
{
    d->predefinedItems = std::move(items);
}

// The values are converted by the current value type, which therefore has to be set before this
// call.
void ZAVTreeAttributeItem::setPredefinedItems(const QString &text)
{
    d->predefinedItems = parsePredefinedItems(text, d->valueType);
}

bool ZAVTreeAttributeItem::isNameDropEnabled() const
{
    return d->nameDrop;
}

bool ZAVTreeAttributeItem::isValueDropEnabled() const
{
    return d->valueDrop;
}

// Stored as well as applied, so that a later setAttributeType() does not lose the permission.
void ZAVTreeAttributeItem::setNameDropEnabled(bool on)
{
    d->nameDrop = on;
    Qt::ItemFlags f0 = flags(0);
    f0.setFlag(Qt::ItemIsDropEnabled, on);
    setFlags(0, f0);
}

// Works on the value column as setNameDropEnabled() does on the name column.
void ZAVTreeAttributeItem::setValueDropEnabled(bool on)
{
    d->valueDrop = on;
    Qt::ItemFlags f1 = flags(1);
    f1.setFlag(Qt::ItemIsDropEnabled, on);
    setFlags(1, f1);
}

// Puts the default back in the item only: the DOM is not written, no signal is sent and an
// assignment flag stays as it is.
void ZAVTreeAttributeItem::deleteAttributeValue()
{
    if (columnCount() >= 2) {
        ZAVTreeItem::setData(1, d->defaultValue, Qt::EditRole);
        updateDisplay();
    }
}

// Through the model the edit fails when the row is in none. The static setters differ:
// writeFound() then changes the item directly.
bool ZAVTreeAttributeItem::setValue(QVariant value, bool throughModel)
{
    if (throughModel) {
        ZAVTreeModel *model = getModel();
        return model && model->setData(this, 1, value, Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    }
    return setData(1, value, Qt::EditRole);
}

// Works through the model only, so a row outside a model keeps its value.
void ZAVTreeAttributeItem::clearValue()
{
    if (ZAVTreeModel *model = getModel())
        model->setData(this, 1, QString(QLatin1String("")), Qt::EditRole, ZAVTreeModelTypes::UserEdit);
}

// Decides whether writeValueToElement() leaves the value out of the document. Font and file values
// are compared by their text, others as variants.
bool ZAVTreeAttributeItem::equalsDefault(const QVariant &value) const
{
    if (d->valueType == FontType)
        return value.value<FontString>().getText() == d->defaultValue.value<FontString>().getText();
    if (d->valueType == FileNameType)
        return value.value<FileNameString>().getText() == d->defaultValue.value<FileNameString>().getText();
    return value == d->defaultValue;
}

// An empty name is refused everywhere. Outside an object model there is nothing to compare with,
// so any other name is free; inside one it must differ from the object names and from the
// sub-display modes.
bool ZAVTreeAttributeItem::isFreeName(const QVariant &value) const
{
    const QString text = value.toString();
    if (text.isEmpty())
        return false;
    auto *model = qobject_cast<ZAVTreeObjectModel *>(getModel());
    if (!getModel())
        return true;
    if (!model)
        return true;
    return !model->isObjectNameInUse(text) && !model->getSubDisplayModes().contains(text);
}

// Goes by valueType, not dataType, so under an assignment the text stays text. valueToString()
// follows the same rule.
QVariant ZAVTreeAttributeItem::valueFromString(const QString &text) const
{
    return fromString(d->valueType, text);
}

QString ZAVTreeAttributeItem::valueToString(const QVariant &value) const
{
    return toString(d->valueType, value);
}

// Climbs over nested attribute rows to the first item of another kind. The result is null when
// that is no object or when there is no parent.
ZAVTreeObjectItem *ZAVTreeAttributeItem::getOwnerObjectItem() const
{
    ZAVTreeItem *item = parentItem();
    while (item && item->isType(AttributeItem))
        item = item->parentItem();
    // Only object items have that kind, from their constructor to their destructor.
    return item && item->isType(ObjectItem) ? static_cast<ZAVTreeObjectItem *>(item) : nullptr;
}

// Accepts an object or one of its attributes, and gives an empty list for anything else. Children
// that are no attributes are skipped together with what lies below them, so attributes of nested
// objects are not included.
QList<ZAVTreeAttributeItem *> ZAVTreeAttributeItem::collectAttributeItems(ZAVTreeItem *item)
{
    QList<ZAVTreeAttributeItem *> result;
    if (!item)
        return result;
    ZAVTreeItem *owner = qobject_cast<ZAVTreeObjectItem *>(item);
    if (!owner) {
        if (auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(item))
            owner = attribute->getOwnerObjectItem();
    }
    if (!owner)
        return result;
    // Breadth-first: the object's own attribute rows, then the rows below them, level by level.
    QList<QObject *> queue = owner->children();
    // The queue grows inside the loop, so it is walked by index and its size is read anew each
    // time; iterators would not survive the append.
    for (int i = 0; i < queue.size(); ++i) {
        auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(queue.at(i));
        if (!attribute)
            continue;
        result.append(attribute);
        queue.append(attribute->children());
    }
    return result;
}

namespace {

// The owner object of an item as the lookups see it: the item itself, or an attribute's object.
ZAVTreeObjectItem *lookupOwner(ZAVTreeItem *item)
{
    if (!item)
        return nullptr;
    // The kinds stand for the classes (the items set them in their constructors): lookups run
    // often enough that a cast through the meta-object showed.
    if (item->isType(ZAVTreeItem::ObjectItem))
        return static_cast<ZAVTreeObjectItem *>(item);
    if (item->isType(ZAVTreeItem::AttributeItem))
        return static_cast<ZAVTreeAttributeItem *>(item)->getOwnerObjectItem();
    return nullptr;
}

} // namespace

// The search covers the whole object even when it starts at one of its attributes. An empty name
// finds nothing.
ZAVTreeAttributeItem *ZAVTreeAttributeItem::findAttributeByName(ZAVTreeItem *item, const QString &name)
{
    if (!item || name.isEmpty())
        return nullptr;
    const ZAVTreeObjectItem *owner = lookupOwner(item);
    return owner ? owner->attributeByKey(name) : nullptr;
}

// Starts from the object like the search by name, and leaves the matching of the mask to it.
ZAVTreeAttributeItem *ZAVTreeAttributeItem::findAttributeByFlags(ZAVTreeItem *item, AttributeType mask)
{
    if (!item)
        return nullptr;
    const ZAVTreeObjectItem *owner = lookupOwner(item);
    return owner ? owner->attributeByFlags(uint(mask)) : nullptr;
}

// Searches below the given item itself, not from its owner object, and compares the current value
// type: an integer attribute under an assignment is found as a string.
ZAVTreeAttributeItem *ZAVTreeAttributeItem::findAttributeByValueType(ZAVTreeItem *item, int type, bool directOnly)
{
    if (!item)
        return nullptr;
    const QList<ZAVTreeItem *> items = item->findChildItems(directOnly);
    for (ZAVTreeItem *i : items) {
        auto *a = qobject_cast<ZAVTreeAttributeItem *>(i);
        if (a && a->d->valueType == type)
            return a;
    }
    return nullptr;
}

ZAVTreeAttributeItem *ZAVTreeAttributeItem::findChildAttributeByFlags(AttributeType mask, bool directOnly) const
{
    return findChildAttributeByFlags(QString(), mask, directOnly);
}

ZAVTreeAttributeItem *ZAVTreeAttributeItem::findChildAttributeByFlags(const QString &objectName, AttributeType mask,
                                                                      bool directOnly) const
{
    const QList<ZAVTreeItem *> items = findChildItems(directOnly, objectName);
    for (ZAVTreeItem *i : items) {
        auto *a = qobject_cast<ZAVTreeAttributeItem *>(i);
        if (!a)
            continue;
        // An empty mask asks for rows without any flag. The general test would accept every row
        // then, since no bits are required; with a mask each of its bits must be set.
        if (mask == AttributeType() ? a->d->attributeType == AttributeType() : (a->d->attributeType & mask) == mask)
            return a;
    }
    return nullptr;
}

namespace {

// The common end of both static setters. A missing attribute gives false, so callers may try
// attributes that an object does not have.
bool writeFound(ZAVTreeAttributeItem *attribute, const QVariant &value, bool throughModel)
{
    if (!attribute)
        return false;
    if (throughModel) {
        ZAVTreeModel *model = attribute->getModel();
        // Outside a model there is nothing to record through: the change is made on the item.
        if (!model)
            return attribute->setData(1, value, Qt::EditRole);
        return model->setData(attribute, 1, value, Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    }
    return attribute->setData(1, value, Qt::EditRole);
}

} // namespace

bool ZAVTreeAttributeItem::setAttributeValue(ZAVTreeItem *item, const QString &name, QVariant value, bool throughModel)
{
    return writeFound(findAttributeByName(item, name), value, throughModel);
}

bool ZAVTreeAttributeItem::setAttributeValueByFlags(ZAVTreeItem *item, uint mask, QVariant value, bool throughModel)
{
    return writeFound(findAttributeByFlags(item, AttributeType(mask)), value, throughModel);
}

// The output is written only when the attribute exists, so a caller can put a fallback there
// beforehand. The other getters keep to the same rule.
bool ZAVTreeAttributeItem::getAttributeString(ZAVTreeItem *item, const QString &name, QString &out)
{
    ZAVTreeAttributeItem *a = findAttributeByName(item, name);
    if (!a)
        return false;
    out = a->data(1, Qt::EditRole).toString();
    return true;
}

bool ZAVTreeAttributeItem::getAttributeBool(ZAVTreeItem *item, const QString &name, bool &out)
{
    ZAVTreeAttributeItem *a = findAttributeByName(item, name);
    if (!a)
        return false;
    out = a->data(1, Qt::EditRole).toBool();
    return true;
}

bool ZAVTreeAttributeItem::getAttributeInt(ZAVTreeItem *item, const QString &name, int &out)
{
    ZAVTreeAttributeItem *a = findAttributeByName(item, name);
    if (!a)
        return false;
    bool ok = false;
    const int value = a->data(1, Qt::EditRole).toInt(&ok);
    // A text that is no number, such as an assignment, leaves the caller's value as it was and
    // returns false.
    if (ok)
        out = value;
    return ok;
}

// The role selects between the edit value and the text as shown; the sibling getters read the edit
// value.
bool ZAVTreeAttributeItem::getAttributeStringByFlags(ZAVTreeItem *item, uint mask, QString &out, int role)
{
    ZAVTreeAttributeItem *a = findAttributeByFlags(item, AttributeType(mask));
    if (!a)
        return false;
    out = a->data(1, role).toString();
    return true;
}

bool ZAVTreeAttributeItem::getAttributeBoolByFlags(ZAVTreeItem *item, uint mask, bool &out)
{
    ZAVTreeAttributeItem *a = findAttributeByFlags(item, AttributeType(mask));
    if (!a)
        return false;
    out = a->data(1, Qt::EditRole).toBool();
    return true;
}

bool ZAVTreeAttributeItem::getAttributeValueByFlags(ZAVTreeItem *item, uint mask, QVariant &out)
{
    ZAVTreeAttributeItem *a = findAttributeByFlags(item, AttributeType(mask));
    if (!a)
        return false;
    out = a->data(1, Qt::EditRole);
    return true;
}

bool ZAVTreeAttributeItem::getAttributeIntByFlags(ZAVTreeItem *item, uint mask, int &out)
{
    ZAVTreeAttributeItem *a = findAttributeByFlags(item, AttributeType(mask));
    if (!a)
        return false;
    bool ok = false;
    const int value = a->data(1, Qt::EditRole).toInt(&ok);
    if (ok)
        out = value;
    return ok;
}

bool ZAVTreeAttributeItem::getAttributeDoubleByFlags(ZAVTreeItem *item, uint mask, double &out)
{
    ZAVTreeAttributeItem *a = findAttributeByFlags(item, AttributeType(mask));
    if (!a)
        return false;
    bool ok = false;
    const double value = a->data(1, Qt::EditRole).toDouble(&ok);
    if (ok)
        out = value;
    return ok;
}

// Fills in what the object has and leaves the rest of the rectangle to the caller's values. True
// requires a width and height above zero.
bool ZAVTreeAttributeItem::getGeometry(ZAVTreeItem *item, QRectF &rect)
{
    double v = 0;
    // QRectF::setLeft() keeps the right edge and so changes the width; the position therefore has
    // to come before the size. From 0 to 100, a left of 10 makes the width 90 until setWidth()
    // corrects it.
    if (getAttributeDoubleByFlags(item, AttributeX, v))
        rect.setLeft(v);
    if (getAttributeDoubleByFlags(item, AttributeY, v))
        rect.setTop(v);
    if (getAttributeDoubleByFlags(item, AttributeWidth, v))
        rect.setWidth(v);
    if (getAttributeDoubleByFlags(item, AttributeHeight, v))
        rect.setHeight(v);
    return rect.width() > 0 && rect.height() > 0;
}

bool ZAVTreeAttributeItem::setGeometry(ZAVTreeItem *item, const QRectF &rect)
{
    // Each part is an edit of its own through the model. Width and height also carry over to col
    // and rows in setPlainValue().
    setAttributeValueByFlags(item, AttributeX, rect.x(), true);
    setAttributeValueByFlags(item, AttributeY, rect.y(), true);
    setAttributeValueByFlags(item, AttributeWidth, rect.width(), true);
    setAttributeValueByFlags(item, AttributeHeight, rect.height(), true);
    return true;
}

// Turns a text from the DOM or an editor into the variant type that the row stores. Numbers and
// booleans that cannot be read give a null variant of their type, an unknown data type an invalid
// one.
QVariant ZAVTreeAttributeItem::fromString(int dataType, const QString &text)
{
    // Comes before the types, so an integer attribute can hold "{FMT01/@rows}" as text.
    if (isExpression(text))
        return text;
    switch (dataType) {
    case IntType:
    case UIntType: {
        bool ok = false;
        const int value = text.toInt(&ok);
        return ok ? QVariant(value) : QVariant(QVariant::Int);
    }
    case DoubleType: {
        QString t = text;
        // Accepts the system's decimal sign as well as the point: with a decimal comma "2,5"
        // becomes "2.5" and is then read in the C locale.
        t.replace(QLocale::system().decimalPoint(), QLatin1Char('.'));
        bool ok = false;
        const double value = QLocale::c().toDouble(t, &ok);
        return ok ? QVariant(value) : QVariant(QVariant::Double);
    }
    case StringType:
        return text;
    case BoolType:
        if (text == QLatin1String("1") || text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("0") || text == QLatin1String("false"))
            return false;
        return QVariant(QVariant::Bool);
    case TristateType:
        if (text == QLatin1String("1") || text == QLatin1String("true"))
            return 2u;
        if (text == QLatin1String("0") || text == QLatin1String("false"))
            return 0u;
        // Anything but the four known words is the undecided middle state, the empty text
        // included; toString() writes that state as an empty text.
        return 1u;
    case ColorType: {
        QColor colour;
        colour.setNamedColor(text);
        return colour;
    }
    case AlignmentType: {
        // Codes may come in any order, and left and top fill in for missing ones. "r#SEP#vc" gives
        // right and vertically centred, which toString() writes the same way; an empty text gives
        // left and top.
        const QStringList codes = listPieces(text);
        Qt::Alignment alignment;
        if (codes.contains(QLatin1String("l")))
            alignment = Qt::AlignLeft;
        else if (codes.contains(QLatin1String("r")))
            alignment = Qt::AlignRight;
        else if (codes.contains(QLatin1String("hc")) || codes.contains(QLatin1String("c")))
            alignment = Qt::AlignCenter;
        else
            alignment = Qt::AlignLeft;
        if (codes.contains(QLatin1String("t")))
            alignment |= Qt::AlignTop;
        else if (codes.contains(QLatin1String("b")))
            alignment |= Qt::AlignBottom;
        else if (codes.contains(QLatin1String("vc")))
            alignment |= Qt::AlignVCenter;
        else
            alignment |= Qt::AlignTop;
        return QVariant::fromValue(alignment);
    }
    case FontType:
        return QVariant::fromValue(FontString(text));
    case FieldTypeType: {
        DataFormaterFieldTypes types;
        if (!text.isEmpty())
            types = DataFormaterFieldTypes(text.toInt(), 0);
        return QVariant::fromValue(types);
    }
    case StringList2Type:
    case StringList4Type:
    case IntList2Type:
    case IntList4Type:
    case StringListVarType:
        return QVariant::fromValue(ListAttribute(text, listCode(dataType)));
    case FileNameType:
        return QVariant::fromValue(FileNameString(text));
    case FontSizeStringType:
        return QVariant::fromValue(FontSizeString(text));
    default:
        return QVariant();
    }
}

// The counterpart of fromString(), making the text for the DOM independently of the user's locale.
// A type it does not know gives an empty text, not an error.
QString ZAVTreeAttributeItem::toString(int dataType, const QVariant &value)
{
    switch (dataType) {
    case IntType:
        return QString::number(value.toInt());
    case UIntType:
        return QString::number(value.toUInt());
    case DoubleType:
        // Fixed to two decimals, so 1.5 is written as "1.50" and digits beyond that are lost in
        // the document.
        return QString::number(value.toDouble(), 'f', 2);
    case StringType:
        return value.toString();
    case BoolType:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case TristateType: {
        const uint state = value.toUInt();
        return state == 2 ? QStringLiteral("1") : state == 0 ? QStringLiteral("0") : QString();
    }
    case ColorType:
        return colorName(value.value<QColor>());
    case AlignmentType: {
        const Qt::Alignment a = value.value<Qt::Alignment>();
        QStringList codes;
        if (a & Qt::AlignLeft)
            codes << QStringLiteral("l");
        else if (a & Qt::AlignRight)
            codes << QStringLiteral("r");
        else if (a & Qt::AlignHCenter)
            codes << QStringLiteral("hc");
        if (a & Qt::AlignTop)
            codes << QStringLiteral("t");
        else if (a & Qt::AlignBottom)
            codes << QStringLiteral("b");
        else if ((a & Qt::AlignVCenter) == Qt::AlignVCenter)
            codes << QStringLiteral("vc");
        return codes.join(QStringLiteral("#SEP#"));
    }
    case FontType:
        return value.value<FontString>().getText();
    case FieldTypeType:
        return QString::number(value.value<DataFormaterFieldTypes>().getFieldType());
    case StringList2Type:
    case StringList4Type:
    case IntList2Type:
    case IntList4Type:
    case StringListVarType:
        return value.value<ListAttribute>().getText();
    case FileNameType:
        return value.value<FileNameString>().getText();
    case FontSizeStringType:
        return value.value<FontSizeString>().getText();
    default:
        return QString();
    }
}

// Gives the colour's name if it has one and its hexadecimal form otherwise. Alpha is not part of
// the result: a half transparent red gives "#ff0000". An invalid colour gives an empty text.
QString ZAVTreeAttributeItem::colorName(const QColor &colour)
{
    if (!colour.isValid())
        return QString();
    QColor opaque = colour;
    opaque.setAlpha(255);
    static const QStringList names = QColor::colorNames();
    static const QHash<QRgb, QString> byColour = [] {
        QHash<QRgb, QString> table;
        for (const QString &name : names) {
            const QRgb rgb = QColor(name).rgba();
            // Several names can share one value, as aqua and cyan do. The first one in Qt's list
            // is kept, which makes the result stable.
            if (!table.contains(rgb))
                table.insert(rgb, name);
        }
        return table;
    }();
    // Only an opaque colour can equal a named one.
    if (colour.alpha() == 255) {
        const auto it = byColour.constFind(colour.rgba());
        if (it != byColour.constEnd())
            return it.value();
    }
    return opaque.name();
}

// Reads label and value pairs: "Yes#=#1#SEP#No#=#0" with IntType gives 1 under Yes and 0 under No.
// A label that comes twice keeps its last value.
QMap<QString, QVariant> ZAVTreeAttributeItem::parsePredefinedItems(const QString &text, int dataType)
{
    QMap<QString, QVariant> items;
    const QStringList pieces = listPieces(text);
    for (const QString &piece : pieces) {
        const QStringList parts = piece.split(QStringLiteral("#=#"), Qt::SkipEmptyParts);
        // Pieces without exactly two parts are dropped, and as empty parts do not count, a label
        // without a value is dropped too.
        if (parts.size() == 2)
            items.insert(parts.at(0), fromString(dataType, parts.at(1)));
    }
    return items;
}

QHash<QString, QVariant> ZAVTreeAttributeItem::parsePredefinedItemHash(const QString &text, int dataType)
{
    QHash<QString, QVariant> items;
    const QMap<QString, QVariant> map = parsePredefinedItems(text, dataType);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        items.insert(it.key(), it.value());
    return items;
}

// Appends the row's description to the buffer as key/value pairs for dragging, in the notation
// that readText() takes apart. A null item or buffer is ignored, and a row outside a model writes
// a null UUID.
void ZAVTreeAttributeItem::writeText(ZAVTreeAttributeItem *item, QByteArray *out)
{
    if (!item || !out)
        return;
    QStringList pieces;
    const QUuid uuid = item->getModel() ? item->getModel()->getUuid() : QUuid();
    pieces << QStringLiteral("UUID#=#%1").arg(uuid.toString());
    pieces << QStringLiteral("name#=#%1").arg(item->d->name);
    pieces << QStringLiteral("defaultValue#=#%1").arg(item->valueToString(item->d->defaultValue));
    pieces << QStringLiteral("displayName#=#%1")
                  .arg(item->d->displayName.isEmpty() ? item->data(0, Qt::DisplayRole).toString() : item->d->displayName);
    pieces << QStringLiteral("attributeType#=#%1").arg(uint(item->d->attributeType));
    const QString description = item->data(0, ZAVTreeRoles::DescriptionRole).toString();
    // An empty description is replaced by the word "empty", so that the pair keeps its second
    // part.
    pieces << QStringLiteral("description#=#%1").arg(description.isEmpty() ? QStringLiteral("empty") : description);
    pieces << QStringLiteral("dataType#=#%1").arg(item->d->dataType);
    pieces << QStringLiteral("currentValue#=#%1").arg(item->data(1, Qt::DisplayRole).toString());
    if (item->d->attributeType.testFlag(AttributeCondition))
        pieces << QStringLiteral("condition#=#%1").arg(item->data(0, Qt::DisplayRole).toString());
    out->append(pieces.join(QStringLiteral("#SEP#")).toUtf8());
}

// Fills the given item from such a text and returns the same item, no new one. Fields missing from
// the text come out as empty strings or as 0.
ZAVTreeAttributeItem *ZAVTreeAttributeItem::readText(ZAVTreeAttributeItem *item, const QByteArray &text)
{
    if (!item)
        return nullptr;
    const QHash<QString, QString> table = GetDuravo()->convertToHash(QString::fromUtf8(text));
    bumpStructureGeneration();
    item->d->name = table.value(QStringLiteral("name"));
    item->d->defaultValue = table.value(QStringLiteral("defaultValue"));
    item->d->displayName = table.value(QStringLiteral("displayName"));
    item->setData(0, item->d->displayName, Qt::EditRole);
    item->setAttributeType(AttributeType(table.value(QStringLiteral("attributeType")).toUInt()));
    item->d->dataType = table.value(QStringLiteral("dataType")).toInt();
    // Has to be in place before the current value is set at the end, because setPlainValue()
    // converts that text by the value type.
    item->d->valueType = item->d->dataType;
    item->addValueColumnFlags(item->d->valueType);
    item->setData(0, table.value(QStringLiteral("description")), ZAVTreeRoles::DescriptionRole);
    item->setData(1, table.value(QStringLiteral("currentValue")), Qt::EditRole);
    return item;
}
