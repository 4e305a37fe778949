/*
 * Keeps the values of one list item and turns them into what a view asks for. In normal mode the
 * values sit in members, in the formatter's fields and in mValues; in per-column mode they sit in
 * mCells, a vector sorted by column, role and line, while values that rows have in common move to
 * a reference-counted table. setData and itemData pick the mode, or pass the call on to the child
 * line chosen by mCurrentLine. Mirrored alignment, reversed colours and similar looks are computed
 * from state bits when read. Reading can also write: translations and size hints are worked out on
 * first use and then kept.
 */
#include "zavdataitem.h"

#include "duravo.h"
#include "zavdatavalidator.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QVector>
#include <QFontInfo>
#include <QLocale>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QXmlAttributes>
#include <QtAlgorithms>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// Built in this order when the library is loaded (one translation unit keeps the order).
const QSet<QString> ZAVDataItem::staticAttributeSets = {
    QStringLiteral("ddclasses"), QStringLiteral("expand"), QStringLiteral("MenuRequest"), QStringLiteral("CO"),
    QStringLiteral("Values"), QStringLiteral("Range"), QStringLiteral("cop"), QStringLiteral("scp"),
    QStringLiteral("lc"), QStringLiteral("l"), QStringLiteral("ec"), QStringLiteral("decs"), QStringLiteral("d"),
    QStringLiteral("type"), QStringLiteral("ft"), QStringLiteral("dsz"), QStringLiteral("maxLen"),
    QStringLiteral("size"), QStringLiteral("sz"), QStringLiteral("bgFillOrientation"), QStringLiteral("BC-FO"),
    QStringLiteral("bgFillState"), QStringLiteral("BC-FS"), QStringLiteral("BC-FL"), QStringLiteral("frm"),
    QStringLiteral("ovl"), QStringLiteral("fct"), QStringLiteral("ID"), QStringLiteral("TextID"),
    QStringLiteral("SortGroupKey"), QStringLiteral("ast"), QStringLiteral("qm"), QStringLiteral("fd"),
    QStringLiteral("icon"), QStringLiteral("ic"), QStringLiteral("icScale"), QStringLiteral("icSize"),
    QStringLiteral("icVis"), QStringLiteral("sp"), QStringLiteral("br"), QStringLiteral("MDT"),
    QStringLiteral("format"), QStringLiteral("fld"), QStringLiteral("T"), QStringLiteral("DR"), QStringLiteral("ro"),
    QStringLiteral("tT"), QStringLiteral("ld"), QStringLiteral("BS"), QStringLiteral("FCS"), QStringLiteral("FCT"),
    QStringLiteral("FCL"), QStringLiteral("BCS"), QStringLiteral("BCT"), QStringLiteral("BCL"), QStringLiteral("BC"),
    QStringLiteral("so"), QStringLiteral("fs"), QStringLiteral("font"), QStringLiteral("bl"), QStringLiteral("css"),
    QStringLiteral("align"), QStringLiteral("al"), QStringLiteral("a"), QStringLiteral("FC"), QStringLiteral("b"),
    QStringLiteral("u"), QStringLiteral("da"), QStringLiteral("i"), QStringLiteral("showWithSelCol"),
    QStringLiteral("en"), QStringLiteral("v")};
const QSet<QString> ZAVDataItem::staticActionAttributeSet = {QStringLiteral("trigger"), QStringLiteral("op")};
const QSet<QString> ZAVDataItem::staticArgAttributeSet = {QStringLiteral("value"), QStringLiteral("Name")};
const QSet<QString> ZAVDataItem::staticValueEntryAttributeSet = {QStringLiteral("value")};

uint qHash(const ZAVDataItem::CellKey &key, uint seed)
{
    return qHash(key.toNumber(), seed);
}

// ---------------------------------------------------------------------------------------------
// Per-column values

ZAVDataItem::CellValue::CellValue(quint64 key, const QVariant &value) : mKey(key & ~KindMask)
{
    setValue(value);
}

// mKey is copied whole, so the kind bits come along and the switch only has to produce the
// matching payload. A string needs placement new because mText is raw storage, and an Other value
// gets a QVariant of its own because each entry deletes the one it points to. The default branch
// also carries a Double, which relies on mNumber and mReal sharing their storage.
ZAVDataItem::CellValue::CellValue(const CellValue &other) : mKey(other.mKey)
{
    switch (other.kind()) {
    case String:
        new (mText) QString(*reinterpret_cast<const QString *>(other.mText));
        break;
    case Other:
        mOther = new QVariant(*other.mOther);
        break;
    default:
        mNumber = other.mNumber;
    }
}

// Goes through setValue so that the old payload is released and the new one is built in a single
// place. setValue leaves the position part of the key alone, which is why setKey has to follow.
ZAVDataItem::CellValue &ZAVDataItem::CellValue::operator=(const CellValue &other)
{
    if (this != &other) {
        const quint64 key = other.key();
        setValue(other.value());
        setKey(key);
    }
    return *this;
}

ZAVDataItem::CellValue::~CellValue()
{
    clear();
}

// Releases the payload according to the kind bits and then resets them, so a second call finds
// nothing to release. The position part of the key stays, because setValue calls this in the
// middle of replacing a value.
void ZAVDataItem::CellValue::clear()
{
    if (kind() == String)
        reinterpret_cast<QString *>(mText)->~QString();
    else if (kind() == Other)
        delete mOther;
    mKey &= ~KindMask;
    mNumber = 0;
}

// The order of the tests matters. A null QString is still stored as String, since the QString
// itself remembers being null. QSize is tested before isNull because a variant holding QSize(0, 0)
// counts as null in Qt 5 and would otherwise land on the heap as Other.
ZAVDataItem::CellValue::Kind ZAVDataItem::CellValue::kindFor(const QVariant &value)
{
    if (!value.isValid())
        return Invalid;
    const int type = value.userType();
    if (type == QMetaType::QString)
        return String;
    if (type == QMetaType::QSize)
        return Size;
    // A QVariant made from a type alone is null while one made from a zero is not: such values
    // stay whole so that both come back as they were.
    if (value.isNull())
        return Other;
    switch (type) {
    case QMetaType::Int:
        return Int;
    case QMetaType::UInt:
        return UInt;
    case QMetaType::Bool:
        return Bool;
    case QMetaType::UShort:
        return UShort;
    case QMetaType::LongLong:
        return LongLong;
    case QMetaType::Double:
        return Double;
    default:
        return Other;
    }
}

// Decides what may go into a shared table. An invalid value has nothing to share, and sameValue
// never matches two Other values, so sharing those would add a new place on every write until the
// table is full.
bool ZAVDataItem::CellValue::keepsInline(const QVariant &value)
{
    const Kind kind = kindFor(value);
    return kind != Invalid && kind != Other;
}

// Kinds are compared first, so an Int 3 and a UInt 3 are different values and would take two
// places in a shared table.
bool ZAVDataItem::CellValue::sameValue(const CellValue &other) const
{
    const Kind own = kind();
    if (own != other.kind())
        return false;
    switch (own) {
    case Invalid:
        return true;
    case String: {
        const QString &a = *reinterpret_cast<const QString *>(mText);
        const QString &b = *reinterpret_cast<const QString *>(other.mText);
        // QString's == treats a null and an empty string as equal; the extra test keeps them
        // apart, so that a row does not read back an empty text where it stored a null one.
        return a.isNull() == b.isNull() && a == b;
    }
    case Double:
        // Bit for bit: 0.0 and -0.0 come back differently, and NaN equals nothing.
        return std::memcmp(&mReal, &other.mReal, sizeof(double)) == 0;
    case Other:
        return false;
    default:
        return mNumber == other.mNumber;
    }
}

// Replaces the payload and the kind bits but leaves the position part of the key unchanged. The
// new payload is fully built before clear() runs, and the kind bits are written last, because
// clear() needs the old kind to know what to release.
void ZAVDataItem::CellValue::setValue(const QVariant &value)
{
    // Built before the old value goes: value may be a copy of this entry's own value.
    const Kind kind = kindFor(value);
    qint64 number = 0;
    double real = 0;
    switch (kind) {
    case Size: {
        const QSize size = value.toSize();
        // Height goes into the upper 32 bits and width into the lower ones: QSize(3, 2) becomes
        // 0x0000000200000003. The casts through quint32 stop a negative width such as -1 from
        // spreading its sign bits over the height; value() turns it back into -1.
        number = qint64((quint64(quint32(size.height())) << 32) | quint32(size.width()));
        break;
    }
    case Int:
        number = value.toInt();
        break;
    case UInt:
        number = value.toUInt();
        break;
    case Bool:
        number = value.toBool() ? 1 : 0;
        break;
    case UShort:
        number = value.value<quint16>();
        break;
    case LongLong:
        number = value.toLongLong();
        break;
    case Double:
        real = value.toDouble();
        break;
    default:
        break;
    }
    if (kind == String) {
        QString text = value.toString();
        // Texts from the screen reader come with room to grow; a tree keeps thousands of them.
        if (text.capacity() > text.size())
            text.squeeze();
        clear();
        new (mText) QString(std::move(text));
    } else if (kind == Other) {
        auto *copy = new QVariant(value);
        clear();
        mOther = copy;
    } else {
        clear();
        if (kind == Double)
            mReal = real;
        else
            mNumber = number;
    }
    mKey = (mKey & ~KindMask) | (quint64(kind) << 32);
}

// Rebuilds a QVariant of the type that was stored, so a UShort comes back as quint16 and not as
// int. cell() depends on this to tell a font number from a font.
QVariant ZAVDataItem::CellValue::value() const
{
    switch (kind()) {
    case Invalid:
        return QVariant();
    case Int:
        return QVariant(int(mNumber));
    case UInt:
        return QVariant(uint(mNumber));
    case Bool:
        return QVariant(mNumber != 0);
    case UShort:
        return QVariant::fromValue(quint16(mNumber));
    case LongLong:
        return QVariant(qlonglong(mNumber));
    case Double:
        return QVariant(mReal);
    case Size:
        return QVariant(QSize(int(quint32(quint64(mNumber))), int(quint32(quint64(mNumber) >> 32))));
    case String:
        return QVariant(*reinterpret_cast<const QString *>(mText));
    case Other:
        return *mOther;
    }
    return QVariant();
}

namespace {

// Key of a plain value (column, role); the custom roles of the item itself sit under column -1.
quint64 valueKey(int column, int role)
{
    return (quint64(quint32(column)) << 32) | quint32(role);
}

constexpr int OwnColumn = -1;

// The date formats of the process: a table's date cells share the one or two formats of their
// display, so each cell keeps a number instead of a copy in a store of its own.
QStringList &dateFormats()
{
    static QStringList formats;
    return formats;
}

// Returns the place of the format in the process-wide list, adding it when new. The limit keeps
// place + 1 within the 16 bits of mDateFormat, where 0 means that no number is held. At the limit
// the answer is -1 and the caller stores the text itself.
int internDateFormat(const QString &format)
{
    QStringList &formats = dateFormats();
    int index = formats.indexOf(format);
    if (index < 0) {
        if (formats.size() >= 0xFFFE)
            return -1;
        formats.append(format);
        index = formats.size() - 1;
    }
    return index;
}

// The fonts of the process's table cells: a display uses a handful, its cells share them.
QVector<QFont> &cellFonts()
{
    static QVector<QFont> fonts;
    return fonts;
}

// 0 when the font is not kept in the shared list (too many fonts seen).
int internCellFont(const QFont &font)
{
    constexpr int maxFonts = 256;
    QVector<QFont> &fonts = cellFonts();
    for (int i = fonts.size() - 1; i >= 0; --i) {
        // The resolve mask is compared as well: two fonts can be equal in looks and still differ
        // in which attributes were set explicitly, and that difference decides what they inherit
        // later.
        if (fonts.at(i) == font && fonts.at(i).resolve() == font.resolve())
            return i + 1;
    }
    if (fonts.size() >= maxFonts)
        return 0;
    fonts.append(font);
    return fonts.size();
}

// Marks an alignment as present, so that a stored 0 differs from no alignment. Example:
// Qt::AlignCenter, 0x84, is kept as 0x8084 and read back as 0x84. Values of 0x8000 and above do
// not fit beside the mark and go to mValues.
constexpr quint16 AlignmentKept = 0x8000;

// Roles that a normal-mode item holds once for the whole item, under OwnColumn, whatever column
// the caller names. A role added here should also be considered in roleStoreDefault; without an
// entry there, reading it unset gives an invalid QVariant.
bool isRoleStoreRole(int role)
{
    switch (role) {
    case ZAVDataItem::SpareIntRole:
    case ZAVDataItem::DisplayRowRole:
    case ZAVDataItem::FillStateRole:
    case ZAVDataItem::FillOrientationRole:
    case ZAVDataItem::IconScaleRole:
    case ZAVDataItem::LinkRole:
    case ZAVDataItem::DateTimeRole:
    case ZAVDataItem::DateFormatRole:
    case ZAVDataItem::IdRole:
    case ZAVDataItem::TextIdRole:
    case ZAVDataItem::ValueListRole:
    case ZAVDataItem::SortGroupKeyRole:
    case ZAVDataItem::SpareValueRole:
    case ZAVDataItem::ImagePathRole:
    case ZAVDataItem::IconSizeRole:
    case ZAVDataItem::ActionsRole:
    case ZAVDataItem::CurrentTriggerRole:
    case ZAVDataItem::FrameRole:
    case ZAVDataItem::OverlayRole:
    case ZAVDataItem::DragDropClassesRole:
    case ZAVDataItem::RectRole:
        return true;
    default:
        return false;
    }
}

// What the role store answers when nothing is stored.
QVariant roleStoreDefault(int role)
{
    switch (role) {
    case ZAVDataItem::SpareIntRole:
        return 0;
    case ZAVDataItem::DisplayRowRole:
    case ZAVDataItem::FillStateRole:
    case ZAVDataItem::FillOrientationRole:
        return -1;
    case ZAVDataItem::IconScaleRole:
        return 1;
    case ZAVDataItem::LinkRole:
    case ZAVDataItem::DateTimeRole:
    case ZAVDataItem::DateFormatRole:
    case ZAVDataItem::IdRole:
    case ZAVDataItem::TextIdRole:
        return QString(QLatin1String(""));
    case ZAVDataItem::ValueListRole:
        return QStringList();
    case ZAVDataItem::RectRole:
        return QRect();
    default:
        return QVariant();
    }
}

// The state bit a bool role stands for; 0 for other roles.
int stateBitOf(int role)
{
    switch (role) {
    case ZAVDataItem::MarkedRole:
        return ZAVDataItem::Marked;
    case ZAVDataItem::HiddenRole:
        return ZAVDataItem::Hidden;
    case ZAVDataItem::NoTextRole:
        return ZAVDataItem::NoText;
    case ZAVDataItem::ObjectFlagRole:
        return ZAVDataItem::ObjectFlag;
    case ZAVDataItem::ReverseRole:
        return ZAVDataItem::Reverse;
    case ZAVDataItem::SelectionColumnRole:
        return ZAVDataItem::SelectionColumn;
    case ZAVDataItem::UserFlagRole:
        return ZAVDataItem::UserFlag;
    case ZAVDataItem::PaintFlagRole:
        return ZAVDataItem::PaintFlag;
    case ZAVDataItem::DimmedRole:
        return ZAVDataItem::Dimmed;
    case ZAVDataItem::MirroredRole:
        return ZAVDataItem::Mirrored;
    default:
        return 0;
    }
}

// Text to number as the host library reads it: the default locale first, then the C locale.
double toNumber(const QString &text, bool *ok)
{
    bool good = false;
    double value = QLocale().toDouble(text, &good);
    if (!good)
        value = QLocale::c().toDouble(text, &good);
    if (ok)
        *ok = good;
    return good ? value : 0.0;
}

// Accepts a brush as well as a colour, since either may have been stored for a colour role. A
// value that is neither gives an invalid QColor, which the callers test for.
QColor colorOf(const QVariant &value)
{
    if (value.canConvert<QBrush>() && value.userType() == QMetaType::QBrush)
        return value.value<QBrush>().color();
    return value.value<QColor>();
}

// f(n, a, b) of the character count: a per character up to 8, b for every further one.
double charCount(double n, double a, double b)
{
    return n < 8 ? a * n : a * 8 + b * (n - 8);
}

double roundToHalves(double width)
{
    const double whole = std::floor(width);
    const double fraction = width - whole;
    if (fraction < 0.3)
        return whole;
    if (fraction < 0.8)
        return whole + 0.5;
    return whole + 1.0;
}

} // namespace

// The values the rows of one tree keep alike: the table's values in the order they were first
// kept (a value's place is its bit in the rows' masks) and, per key, the bits of its values.
// Values are only ever added, so a row's bits keep meaning what they meant when they were set.
class ZAVDataItem::SharedCells
{
public:
    // Bits of a row's mask; a key holds a few values at most (a column's levels, its text
    // lengths), so that keys of rarer values do not crowd out the others.
    static constexpr int Capacity = 64;
    static constexpr int ValuesPerKey = 8;

    // The values known for one cell key. Bit n of bits means that values[n] belongs to this key;
    // count is the number of those bits and is held against ValuesPerKey. A pointer to an entry
    // stays good only until another key is inserted into keys.
    struct KeyBits
    {
        quint64 key;
        quint64 bits;
        int count;
    };

    // Reserving the full capacity means that values does not reallocate, since placeOf stops
    // adding at Capacity. The pointers findCell hands out into it therefore survive later
    // additions, as long as the table itself lives.
    SharedCells() { values.reserve(Capacity); }

    const KeyBits *bitsOf(quint64 key) const
    {
        const auto it = std::lower_bound(keys.cbegin(), keys.cend(), key,
                                         [](const KeyBits &entry, quint64 wanted) { return entry.key < wanted; });
        return it != keys.cend() && it->key == key ? &*it : nullptr;
    }

    // The place of candidate's value under key, added when new and there is room; -1 otherwise.
    // entry: the bits of the key's values (null when the key has none).
    int placeOf(quint64 key, const CellValue &candidate, const KeyBits **entry)
    {
        auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                   [](const KeyBits &known, quint64 wanted) { return known.key < wanted; });
        const bool known = it != keys.end() && it->key == key;
        *entry = known ? &*it : nullptr;
        if (known) {
            // bits &= bits - 1 clears the lowest set bit, so bits of 0b1010 visits places 1 and 3.
            for (quint64 bits = it->bits; bits; bits &= bits - 1) {
                const int place = int(qCountTrailingZeroBits(bits));
                if (values[size_t(place)].sameValue(candidate))
                    return place;
            }
            if (it->count >= ValuesPerKey)
                return -1;
        }
        if (int(values.size()) >= Capacity)
            return -1;
        const int place = int(values.size());
        values.push_back(candidate);
        // The insert may move the vector's storage, which makes the earlier iterator and *entry
        // useless. Both are taken anew before they are used again.
        if (!known)
            it = keys.insert(it, KeyBits{key, 0, 0});
        it->bits |= quint64(1) << place;
        ++it->count;
        *entry = &*it;
        return place;
    }

    // Holders of the table: the parent item that created it and each item that took its number
    // from there. The destructor of the last holder deletes the table.
    int ref = 0;
    std::vector<CellValue> values;
    std::vector<KeyBits> keys;
};

namespace {

// The per-column roles whose values the rows of a tree have in common: type, level, flags, look
// and field format. Texts, row numbers, ids and the other values of a row's own stay with it.
bool isSharedRole(int role)
{
    switch (role) {
    case Qt::FontRole:
    case Qt::TextAlignmentRole:
    case Qt::SizeHintRole:
    case ZAVDataItem::ItemTypesRole:
    case ZAVDataItem::TreeLevelRole:
    case ZAVDataItem::FlagsRole:
    case ZAVDataItem::StateRole:
    case ZAVDataItem::FieldTypesRole:
    case ZAVDataItem::MaxSizeRole:
    case ZAVDataItem::OriginalSizeRole:
    case ZAVDataItem::DecimalsRole:
    case ZAVDataItem::EditCodeRole:
    case ZAVDataItem::FieldTypeSettingsRole:
    case ZAVDataItem::DisplaySizeRole:
    case ZAVDataItem::IconScaleRole:
    case ZAVDataItem::IconSizeRole:
    case ZAVDataItem::LineCountRole:
    case ZAVDataItem::BackgroundModeRole:
    case ZAVDataItem::LanguageRole:
        return true;
    default:
        return false;
    }
}

} // namespace

// The item starts out editable in its Qt flags, yet itemFlags masks that bit for as long as
// mItemTypes is 0, so a fresh item reports itself as not editable until it is given a type.
ZAVDataItem::ZAVDataItem(QTreeWidgetItem *parent)
    : QTreeWidgetItem(parent, ZAVDataItemRoles::ZAVDataItemType)
{
    ZAVDataItem::setItemFlags(flags() | Qt::ItemIsEditable, 0);
}

// Gives back this item's hold on the shared table. The freed slot is set to null and not removed,
// because the other items store their table by its position; sharedCells hands the empty slot out
// again.
ZAVDataItem::~ZAVDataItem()
{
    delete mValidator;
    if (mSharedTable) {
        QVector<SharedCells *> &tables = sharedTables();
        if (--tables[mSharedTable]->ref == 0) {
            delete tables[mSharedTable];
            tables[mSharedTable] = nullptr;
        }
    }
    // Inside a tree widget the children leave its model first. Outside one (the rows of a data
    // model) the base deletes them: taking them would walk each child's whole subtree.
    if (treeWidget()) {
        const QList<QTreeWidgetItem *> children = takeChildren();
        qDeleteAll(children);
    }
}

// ---------------------------------------------------------------------------------------------
// Plain values

QVariant ZAVDataItem::data(int column, int role) const
{
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    if (role == Qt::DisplayRole && column == mColumn && !mText.isNull())
        return mText;
    if (column == mColumn) {
        if (role == Qt::FontRole && mFont > 0)
            return cellFonts().at(mFont - 1);
        if (role == Qt::TextAlignmentRole && mAlignment != 0)
            return int(mAlignment & ~AlignmentKept);
        if (role == Qt::SizeHintRole && mSizeHintKept)
            return mSizeHint;
    }
    if (mValues.isEmpty())
        return QVariant();
    return mValues.value(valueKey(column, role));
}

// The qualified call bypasses the virtual dispatch, so an override of data() in a subclass cannot
// change or re-enter the raw reads made here.
QVariant ZAVDataItem::plain(int column, int role) const
{
    return ZAVDataItem::data(column, role);
}

// Tries the compact member first and falls back to mValues when the value does not fit, for
// instance when the font list is full. A value sits in one of the two places: taking the compact
// form removes the map entry, and a failed attempt resets the member. An invalid value clears the
// role. Negative columns are refused because -1 belongs to the item's own roles.
void ZAVDataItem::setPlain(int column, int role, const QVariant &value)
{
    if (column < 0)
        return;
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    bool kept = false;
    if (column == mColumn && role == Qt::FontRole) {
        const int font = value.userType() == QMetaType::QFont ? internCellFont(value.value<QFont>()) : 0;
        mFont = quint16(font);
        kept = font > 0;
    } else if (column == mColumn && role == Qt::TextAlignmentRole) {
        bool ok = false;
        const int alignment = value.toInt(&ok);
        kept = value.isValid() && ok && alignment >= 0 && alignment < AlignmentKept;
        mAlignment = kept ? quint16(alignment | AlignmentKept) : 0;
    } else if (column == mColumn && role == Qt::SizeHintRole) {
        kept = value.userType() == QMetaType::QSize;
        mSizeHintKept = kept;
        mSizeHint = kept ? value.toSize() : QSize();
    }
    if (kept) {
        if (!mValues.isEmpty())
            mValues.remove(valueKey(column, role));
    } else if (role == Qt::DisplayRole && column == mColumn) {
        // The own column's text is held as a string, so a number set here comes back as text. An
        // invalid value makes mText null, and data() then finds nothing in mValues either.
        mText = value.toString();
        mValues.remove(valueKey(column, role));
    } else if (value.isValid()) {
        mValues.insert(valueKey(column, role), value);
    } else {
        mValues.remove(valueKey(column, role));
    }
    if (treeWidget())
        emitDataChanged();
}

// Gives the role's default when nothing is stored, which differs from a plain read, where a
// missing value is an invalid QVariant.
QVariant ZAVDataItem::stored(int role) const
{
    const auto it = mValues.constFind(valueKey(OwnColumn, role));
    return it == mValues.constEnd() ? roleStoreDefault(role) : it.value();
}

void ZAVDataItem::store(int role, const QVariant &value)
{
    mValues.insert(valueKey(OwnColumn, role), value);
}

void ZAVDataItem::forget(int role)
{
    mValues.remove(valueKey(OwnColumn, role));
}

// Looks among the item's own values first and then in the shared table. A key is meant to be in
// one of the two, which setCell and keepShared maintain. For a shared value, the key's bits are
// masked with the row's: key bits 0b0110 and row bits 0b0101 leave 0b0100, so values[2] is the
// answer. The pointer should not be kept across a write to the item, as mCells may move.
const ZAVDataItem::CellValue *ZAVDataItem::findCell(const CellKey &key) const
{
    const quint64 number = key.toNumber();
    const auto it = std::lower_bound(mCells.cbegin(), mCells.cend(), number,
                                     [](const CellValue &entry, quint64 wanted) { return entry.key() < wanted; });
    if (it != mCells.cend() && it->key() == number)
        return &*it;
    if (mSharedBits == 0)
        return nullptr;
    const SharedCells *table = sharedTable();
    if (const SharedCells::KeyBits *entry = table->bitsOf(number)) {
        if (const quint64 bits = entry->bits & mSharedBits)
            return &table->values[size_t(qCountTrailingZeroBits(bits))];
    }
    return nullptr;
}

QVector<ZAVDataItem::SharedCells *> &ZAVDataItem::sharedTables()
{
    // Place 0 stands for no table. Never destroyed: an item may outlive the statics at exit.
    static auto *tables = new QVector<SharedCells *>{nullptr};
    return *tables;
}

// Null until the item or one of its children has asked for a table through sharedCells. A nonzero
// mSharedBits implies a table, since keepShared sets bits only after it got one; findCell and
// dropShared dereference the result on that ground.
ZAVDataItem::SharedCells *ZAVDataItem::sharedTable() const
{
    return mSharedTable ? sharedTables().at(mSharedTable) : nullptr;
}

// Finds or creates the table for this item. An item that has a number keeps it, even under another
// parent, because its mSharedBits refer to that table. Otherwise it joins the parent's table, and
// the parent gets a new one if it has none. The parent's own later values then use the same table.
// An item without a ZAVDataItem parent and without a number gets none and keeps its values itself.
ZAVDataItem::SharedCells *ZAVDataItem::sharedCells()
{
    if (mSharedTable)
        return sharedTables().at(mSharedTable);
    auto *owner = dynamic_cast<ZAVDataItem *>(parent());
    if (!owner)
        return nullptr;
    QVector<SharedCells *> &tables = sharedTables();
    if (!owner->mSharedTable) {
        // A free number, or a new one while there are numbers left; without one the parent's
        // rows keep their values themselves.
        int number = tables.indexOf(nullptr, 1);
        if (number < 0) {
            // The number has to fit the 16 bits of mSharedTable, so 0xFFFF is the last one given
            // out.
            if (tables.size() > 0xFFFF)
                return nullptr;
            number = tables.size();
            tables.append(nullptr);
        }
        tables[number] = new SharedCells;
        // This first reference is the parent's own. The item that asked adds its reference below,
        // so a new table leaves this method with a count of 2.
        tables[number]->ref = 1;
        owner->mSharedTable = quint16(number);
    }
    mSharedTable = owner->mSharedTable;
    SharedCells *table = tables.at(mSharedTable);
    ++table->ref;
    return table;
}

// Tries to replace a stored value by one bit in mSharedBits. False means that nothing was kept and
// the caller must store the value in mCells; that happens for roles of a row's own, for values
// that are not held inline, without a table, and when the table or the key is full.
bool ZAVDataItem::keepShared(quint64 key, int role, const QVariant &value)
{
    if (!isSharedRole(role))
        return false;
    SharedCells *table = sharedCells();
    if (!table || !CellValue::keepsInline(value))
        return false;
    const SharedCells::KeyBits *entry = nullptr;
    const int place = table->placeOf(key, CellValue(key, value), &entry);
    if (place < 0)
        return false;
    // A row may hold one bit per key, so the key's other bits are cleared first. With key bits
    // 0b0110, a row holding 0b0010 and a new place 2, the result is 0b0100. The bits of other keys
    // are untouched.
    mSharedBits = (mSharedBits & ~entry->bits) | (quint64(1) << place);
    // findCell asks mCells before the table, so an older own value of this key would hide the
    // shared one just set.
    if (!mCells.isEmpty()) {
        const auto it = std::lower_bound(mCells.begin(), mCells.end(), key,
                                         [](const CellValue &own, quint64 wanted) { return own.key() < wanted; });
        if (it != mCells.end() && it->key() == key)
            mCells.erase(it);
    }
    return true;
}

void ZAVDataItem::dropShared(quint64 key)
{
    if (mSharedBits == 0)
        return;
    if (const SharedCells::KeyBits *entry = sharedTable()->bitsOf(key))
        mSharedBits &= ~entry->bits;
}

// Copies the shared values into mCells so that their keys can be changed for this row alone; the
// table's entries serve other rows too and must not be edited. Appending breaks the order that the
// binary searches rely on, hence the sort. No key appears twice, because a key held by a shared
// bit has no own entry.
void ZAVDataItem::takeSharedIntoOwn()
{
    if (mSharedBits == 0)
        return;
    const SharedCells *table = sharedTable();
    for (quint64 bits = mSharedBits; bits; bits &= bits - 1)
        mCells.append(table->values[size_t(qCountTrailingZeroBits(bits))]);
    mSharedBits = 0;
    std::sort(mCells.begin(), mCells.end(), [](const CellValue &a, const CellValue &b) { return a.key() < b.key(); });
}

// Reads one per-column value as stored, for the line that mCurrentLine names. A column without a
// value gives an invalid QVariant, with no role defaults applied.
QVariant ZAVDataItem::cell(int column, int role) const
{
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    const CellValue *entry = findCell(CellKey(column, role, mCurrentLine));
    if (!entry)
        return QVariant();
    const QVariant value = entry->value();
    // A font the process's cells share is kept as its number (see setCell).
    if (role == Qt::FontRole && value.userType() == QMetaType::UShort)
        return cellFonts().at(value.value<quint16>() - 1);
    return value;
}

// Counts the values the item keeps itself; those it holds through mSharedBits are not included.
int ZAVDataItem::cellCount() const
{
    return mCells.size();
}

void ZAVDataItem::reserveCells(int count)
{
    if (count > mCells.capacity())
        mCells.reserve(count);
}

// Stores a per-column value, shared if possible and otherwise in mCells at its sorted place. The
// line in mCurrentLine is part of the key, so it has to be right before the call. An invalid value
// is stored as an entry too and does not remove the key: findCell still finds it, and cell()
// returns an invalid QVariant.
void ZAVDataItem::setCell(int column, int role, const QVariant &value)
{
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    // Every cell of a tree gets the tree's font: the cells share it by number instead of each
    // holding a copy of its own.
    QVariant shared;
    if (role == Qt::FontRole && value.userType() == QMetaType::QFont) {
        if (const int font = internCellFont(value.value<QFont>()))
            shared = QVariant::fromValue(quint16(font));
    }
    const QVariant &kept = shared.isValid() ? shared : value;
    const quint64 number = CellKey(column, role, mCurrentLine).toNumber();
    if (keepShared(number, role, kept)) {
        if (treeWidget())
            emitDataChanged();
        return;
    }
    // Kept as the item's own value: a shared value of the key no longer holds.
    dropShared(number);
    const auto it = std::lower_bound(mCells.cbegin(), mCells.cend(), number,
                                     [](const CellValue &entry, quint64 wanted) { return entry.key() < wanted; });
    // The place is carried over as an index because the changes below may detach or reallocate the
    // vector, which would leave the iterator dangling.
    const int position = int(it - mCells.cbegin());
    if (it != mCells.cend() && it->key() == number) {
        mCells[position].setValue(kept);
    } else {
        // Room for a row's own values (its texts, number and id) unless the tree gave it some.
        if (mCells.capacity() == 0)
            mCells.reserve(8);
        mCells.insert(position, CellValue{number, kept});
    }
    if (treeWidget())
        emitDataChanged();
}

int ZAVDataItem::stateOf(int column) const
{
    return perColumn() ? cell(column, StateRole).toInt() : mState;
}

// Reads, changes and writes back the state of the column, so the other bits survive. In normal
// mode the column plays no part, as there is one state word for the item.
void ZAVDataItem::changeState(int column, int bit, bool on)
{
    int state = stateOf(column);
    state = on ? (state | bit) : (state & ~bit);
    if (perColumn())
        setCell(column, StateRole, state);
    else
        mState = state;
}

// Null when mCurrentLine is -1 or beyond the children. itemData then answers with an invalid
// QVariant and setData drops the value.
ZAVDataItem *ZAVDataItem::lineItem() const
{
    if (mCurrentLine < 0 || mCurrentLine >= childCount())
        return nullptr;
    return dynamic_cast<ZAVDataItem *>(child(mCurrentLine));
}

// ---------------------------------------------------------------------------------------------
// Reading

QVariant ZAVDataItem::resolvedState(int role, int state) const
{
    if (role == StateRole)
        return state;
    if (role == MirroredRole)
        return (state & Mirrored) ? 1 : 0;
    return bool(state & stateBitOf(role));
}

// Swaps left and right for mirrored cells at reading time, so the stored value keeps its original
// side. Left with vertical centring, 0x81, comes out as 0x82; a centred text has neither bit and
// stays as it is.
QVariant ZAVDataItem::alignment(const QVariant &stored, int state) const
{
    if (!(state & Mirrored) || !stored.isValid())
        return stored;
    int align = stored.toInt();
    if (align & Qt::AlignLeft)
        align = (align & ~Qt::AlignLeft) | Qt::AlignRight;
    else if (align & Qt::AlignRight)
        align = (align & ~Qt::AlignRight) | Qt::AlignLeft;
    return align;
}

// Reverse takes precedence over the mode. Mode 1 suppresses the stored background, mode 2 shows
// its colour as a Dense4Pattern, and other modes give it back unchanged.
QVariant ZAVDataItem::background(const QVariant &stored, int mode, int state) const
{
    if (state & Reverse)
        return QColor(Qt::black);
    switch (mode) {
    case 1:
        return QVariant();
    case 2: {
        if (!stored.isValid())
            return QVariant();
        QBrush brush = stored.userType() == QMetaType::QBrush ? stored.value<QBrush>() : QBrush(colorOf(stored));
        if (!brush.color().isValid())
            return QVariant();
        brush.setStyle(Qt::Dense4Pattern);
        return brush;
    }
    default:
        return stored;
    }
}

// Dimmed is tested before Reverse, so a cell with both shows its stored colour at a quarter of its
// opacity and not white. An alpha of 255 becomes 63. Without a usable colour there is nothing to
// fade, and the stored value is returned.
QVariant ZAVDataItem::foreground(const QVariant &stored, int state) const
{
    if (state & Dimmed) {
        QColor color = colorOf(stored);
        if (!color.isValid())
            return stored;
        color.setAlpha(int(color.alpha() * 0.25));
        return color;
    }
    if (state & Reverse)
        return QColor(Qt::white);
    return stored;
}

// Numbers are written with the field's decimals in the system locale and without group separators:
// 1234.5 with two decimals is "1234,50" on a German system. Text that is no number counts as 0.
// Other fields are brought to the exact original size, so with size 4 "AB" gains two spaces and
// "ABCDE" is cut to "ABCD".
QString ZAVDataItem::fieldValue(const QString &text, int originalSize)
{
    if (getFieldTypes() & NumericField) {
        const QVariant value = perColumn() ? QVariant(text) : getDataValue();
        bool ok = false;
        double number = value.userType() == QMetaType::Double ? value.toDouble() : toNumber(value.toString(), &ok);
        QLocale locale = QLocale::system();
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(number, 'f', getDecimalDigitNumber());
    }
    return text.leftJustified(originalSize, QLatin1Char(' '), true);
}

// Entry point for reading with all rules applied. Per-column mode is tested first. CurrentLineRole
// is exempt from the redirection to a line, as the selection could otherwise not be read from the
// item that owns it. A line is asked for its own column, not for the caller's.
QVariant ZAVDataItem::itemData(int column, int role)
{
    if (perColumn())
        return perColumnData(column, role);
    if (mCurrentLine != -1 && role != CurrentLineRole) {
        ZAVDataItem *line = lineItem();
        return line ? line->itemData(line->mColumn, role) : QVariant();
    }
    return normalData(column, role);
}

QVariant ZAVDataItem::normalData(int column, int role)
{
    switch (role) {
    case Qt::DisplayRole: {
        if (mState & NoText)
            return QVariant();
        // A translation is resolved on the first read. The text replaces the stored one, the
        // display size follows its length and the bit is cleared, so later reads take the plain
        // path. A read of DisplayRole therefore may change the item and, inside a tree widget,
        // announce a change.
        if (mState & Translated) {
            const QString text = resolveTranslation(plain(column, Qt::DisplayRole).toString(),
                                                    plain(column, LanguageRole).toString());
            setPlain(column, Qt::DisplayRole, text);
            setDisplaySize(text.length());
            mState &= ~Translated;
            return text;
        }
        // A display size of 0 hides the text even when one is stored.
        if (getDisplaySize() > 0)
            return plain(column, Qt::DisplayRole);
        return QVariant();
    }
    case Qt::DecorationRole:
        if (mState & IconHidden)
            return QVariant();
        return (mState & HasDecoration) ? mValues.value(valueKey(OwnColumn, role), QPixmap()) : QVariant();
    // Gives the icon even while IconHidden suppresses DecorationRole, so callers can still get at
    // a hidden icon.
    case IconRole:
        return (mState & HasDecoration) ? mValues.value(valueKey(OwnColumn, Qt::DecorationRole), QPixmap())
                                        : QVariant();
    case Qt::TextAlignmentRole:
        return alignment(plain(column, role), mState);
    case Qt::BackgroundRole:
        return background(plain(column, role), mBackgroundMode, mState);
    case Qt::ForegroundRole:
        return foreground(plain(column, role), mState);
    case Qt::SizeHintRole:
        // Header items give no size hint of their own here.
        if (mItemTypes & HeaderItem)
            return QVariant();
        return calculateSizeHint(column);
    case MarkedRole:
    case HiddenRole:
    case NoTextRole:
    case ObjectFlagRole:
    case ReverseRole:
    case SelectionColumnRole:
    case UserFlagRole:
    case PaintFlagRole:
    case MirroredRole:
    case StateRole:
        return resolvedState(role, mState);
    case FieldTypesRole:
        return int(getFieldTypes());
    case MaxSizeRole:
        return getMaxSize();
    case DecimalsRole:
        return getDecimalDigitNumber();
    case FieldTypeSettingsRole:
        return int(getFieldTypeSettings());
    case DataValueRole:
        return getDataValue();
    case OriginalSizeRole:
        return getOriginalSize();
    case EditCodeRole:
        return getEditCode();
    case DisplaySizeRole:
        return getDisplaySize();
    case ItemTypesRole:
        return mItemTypes;
    case LineCountRole:
        return mLineCount;
    case BackgroundModeRole:
        return mBackgroundMode;
    case CurrentLineRole:
        return mCurrentLine;
    case ReadOnlyRole:
        return !itemFlags(0).testFlag(Qt::ItemIsEditable);
    case SpareZeroRole:
        return 0;
    case FieldValueRole:
        return fieldValue(plain(column, Qt::DisplayRole).toString(), getOriginalSize());
    case JoinedTextRole:
        return childText(false);
    case DateFormatRole:
        if (mDateFormat > 0)
            return dateFormats().at(mDateFormat - 1);
        return stored(role);
    case DateTimeRole:
        // While the flag is set, the date and time come from the data value, at midnight, and
        // nothing is stored for them. A data value that is no date gives an invalid QDateTime.
        if (mDerivedDateTime) {
            const QDate date = getDataValue().toDate();
            return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
        }
        return stored(role);
    default:
        if (isRoleStoreRole(role))
            return stored(role);
        return plain(column, role);
    }
}

// Counterpart of normalData with the state and the looks taken per column. Roles without a case of
// their own are returned raw from cell().
QVariant ZAVDataItem::perColumnData(int column, int role)
{
    if (role == CurrentLineRole)
        return mCurrentLine;
    const int state = cell(column, StateRole).toInt();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (state & NoText)
            return QVariant();
        if (state & Translated) {
            // The column is made current before the formatter's display size is written, and the
            // size is then stored in the cell as well, because the test below reads it from there.
            // The state is written last, without Translated, so the next read does not translate
            // the result again.
            setCurrentColumn(column);
            const QString text =
                resolveTranslation(cell(column, Qt::DisplayRole).toString(), cell(column, LanguageRole).toString());
            setCell(column, Qt::DisplayRole, text);
            setDisplaySize(text.length());
            setCell(column, DisplaySizeRole, text.length());
            setCell(column, StateRole, state & ~Translated);
            return text;
        }
        // Headers show their text even with a display size of 0; other cells need a positive one.
        if (cell(column, DisplaySizeRole).toInt() > 0 || (mItemTypes & HeaderItem))
            return cell(column, Qt::DisplayRole);
        return QVariant();
    }
    case Qt::DecorationRole:
        if (state & IconHidden)
            return QVariant();
        if (!(state & HasDecoration))
            return QVariant();
        if (const CellValue *icon = findCell(CellKey(column, role, mCurrentLine)))
            return icon->value();
        return QPixmap();
    case IconRole:
        if (!(state & HasDecoration))
            return QVariant();
        if (const CellValue *icon = findCell(CellKey(column, Qt::DecorationRole, mCurrentLine)))
            return icon->value();
        return QPixmap();
    case Qt::TextAlignmentRole:
        return alignment(cell(column, role), state);
    case Qt::BackgroundRole:
        return background(cell(column, role), cell(column, BackgroundModeRole).toInt(), state);
    case Qt::ForegroundRole:
        return foreground(cell(column, role), state);
    case Qt::SizeHintRole:
        return calculateSizeHint(column);
    case MarkedRole:
    case HiddenRole:
    case NoTextRole:
    case ObjectFlagRole:
    case ReverseRole:
    case SelectionColumnRole:
    case UserFlagRole:
    case PaintFlagRole:
    case MirroredRole:
    case StateRole:
        return resolvedState(role, state);
    case ReadOnlyRole:
        return !itemFlags(0).testFlag(Qt::ItemIsEditable);
    case FieldValueRole:
        // Takes the text through the DisplayRole path, so a pending translation is resolved and a
        // NoText column yields an empty text before the padding is applied.
        return fieldValue(perColumnData(column, Qt::DisplayRole).toString(), cell(column, OriginalSizeRole).toInt());
    case DisplayRowRole: {
        const QVariant value = cell(column, role);
        return value.isValid() ? value : QVariant(-1);
    }
    default:
        return cell(column, role);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

void ZAVDataItem::setData(int column, int role, const QVariant &value)
{
    if (perColumn()) {
        setPerColumnData(column, role, value);
        return;
    }
    if (mCurrentLine != -1 && role != CurrentLineRole) {
        if (ZAVDataItem *line = lineItem())
            line->setData(line->mColumn, role, value);
        return;
    }
    setNormalData(column, role, value);
}

void ZAVDataItem::setNormalData(int column, int role, const QVariant &value)
{
    if (const int bit = stateBitOf(role)) {
        const bool on = role == MirroredRole ? value.toInt() == 1 : value.toBool();
        changeState(column, bit, on);
        return;
    }
    switch (role) {
    case Qt::DecorationRole:
        // The bit has to accompany the value, because normalData returns no icon without
        // HasDecoration, whatever is stored.
        mState |= HasDecoration;
        store(role, value);
        return;
    case SortGroupKeyRole:
        mState |= HasSortGroupKey;
        store(role, value);
        return;
    case DataValueRole:
        setDataValue(value);
        return;
    case ItemTypesRole:
        mItemTypes = value.toInt();
        // The line number is part of a cell's key, so mCurrentLine has to leave -1 before the
        // first setCell. The types are kept in the member for the whole item and also as the value
        // of this column.
        if (mItemTypes & PerColumnItem) {
            mCurrentLine = 0;
            setCell(column, ItemTypesRole, mItemTypes);
        }
        return;
    case LineCountRole:
        mLineCount = value.toInt();
        return;
    case BackgroundModeRole:
        mBackgroundMode = value.toInt();
        return;
    case StateRole:
        mState = value.toInt();
        return;
    case CurrentLineRole:
        mCurrentLine = value.toInt();
        return;
    case ReadOnlyRole:
        setReadOnly(value.toBool(), 0);
        return;
    case DateFormatRole: {
        // Normally only the number of the format is kept, plus one, as 0 means none. A value that
        // is no string, or a full format list, goes to the role store, and mDateFormat is reset so
        // that normalData looks there.
        const int index = value.userType() == QMetaType::QString ? internDateFormat(value.toString()) : -1;
        if (index >= 0) {
            mDateFormat = quint16(index + 1);
            mValues.remove(valueKey(OwnColumn, role));
        } else {
            mDateFormat = 0;
            store(role, value);
        }
        return;
    }
    case DateTimeRole:
        // A date set explicitly takes over from the one derived from the data value; with the flag
        // left on, the stored value would not be read.
        mDerivedDateTime = false;
        store(role, value);
        return;
    // The formatter's own values: a normal-mode item keeps them once, in its formatter.
    case FieldTypesRole:
        setFieldTypes(FieldTypes(value.toInt()));
        return;
    case MaxSizeRole:
        setMaxSize(value.toInt());
        return;
    case DecimalsRole:
        setDecimalDigitNumber(value.toInt());
        return;
    case FieldTypeSettingsRole:
        setFieldTypeSettings(FieldTypeSettings(value.toInt()));
        return;
    case OriginalSizeRole:
        setOriginalSize(value.toInt());
        return;
    case EditCodeRole:
        setEditCode(value.toString());
        return;
    case DisplaySizeRole:
        setDisplaySize(value.toInt());
        return;
    default:
        if (isRoleStoreRole(role)) {
            store(role, value);
            return;
        }
        setPlain(column, role, value);
    }
}

// State bits go through changeState so that the column's other flags are kept. Icons and sort keys
// set their marker bit along with the value, as in normal mode.
void ZAVDataItem::setPerColumnData(int column, int role, const QVariant &value)
{
    if (const int bit = stateBitOf(role)) {
        const bool on = role == MirroredRole ? value.toInt() == 1 : value.toBool();
        changeState(column, bit, on);
        return;
    }
    switch (role) {
    case CurrentLineRole:
        mCurrentLine = value.toInt();
        return;
    case LineCountRole:
    case StateRole:
        // Converting to int gives these values one kind. The same number stored once as Int and
        // once as UInt would not match in the shared table and would take two places.
        setCell(column, role, value.toInt());
        return;
    case Qt::DecorationRole:
        changeState(column, HasDecoration, true);
        setCell(column, role, value);
        return;
    case SortGroupKeyRole:
        changeState(column, HasSortGroupKey, true);
        setCell(column, role, value);
        return;
    case ReadOnlyRole:
        setReadOnly(value.toBool(), 0);
        return;
    default:
        setCell(column, role, value);
    }
}

void ZAVDataItem::setCellData(int role, const QVariant &value)
{
    setData(mColumn, role, value);
}

// ---------------------------------------------------------------------------------------------
// Plain accessors

int ZAVDataItem::getColumn() const
{
    return mColumn;
}

void ZAVDataItem::setColumn(int column)
{
    // The own column's text stays with the item: a cell that moves to another column keeps it.
    // Its size hint is worked out again for the new column, as for any column without one.
    if (column != mColumn)
        mSizeHintKept = false;
    mColumn = column;
}

// An item without a parent item answers 0, just like a first child. The lookup goes through the
// parent's children, so its cost grows with their number.
int ZAVDataItem::indexInParent() const
{
    return parent() ? parent()->indexOfChild(const_cast<ZAVDataItem *>(this)) : 0;
}

ZAVDataValidator *ZAVDataItem::getValidator() const
{
    return mValidator;
}

int ZAVDataItem::getState(int column)
{
    return perColumn() ? itemData(column, StateRole).toInt() : mState;
}

// mState is set besides the regular write. In per-column mode it thus holds the state written
// last, for whichever column that was, while the cell keeps the column's own.
void ZAVDataItem::setState(int state, int column)
{
    setData(column, StateRole, state);
    mState = state;
}

bool ZAVDataItem::isMarked(int column)
{
    // A plain cell answers from its state word, as itemData would, without a QVariant: the
    // return data asks every cell of a list.
    if (!perColumn() && mCurrentLine == -1)
        return mState & Marked;
    return itemData(column, MarkedRole).toBool();
}

int ZAVDataItem::lineCount()
{
    if (!perColumn() && mCurrentLine == -1)
        return mLineCount;
    return itemData(mColumn, LineCountRole).toInt();
}

void ZAVDataItem::setMarked(bool marked, int column)
{
    setData(column, MarkedRole, marked);
}

// The effective flags, which can differ from those stored. Without a type the editable bit is
// masked out. In normal mode, a record counts as editable as soon as one of its first mLineCount
// children is, so that its cell can be opened for that line.
Qt::ItemFlags ZAVDataItem::itemFlags(int column)
{
    if (mItemTypes == 0)
        return flags() & ~Qt::ItemIsEditable;
    if (perColumn()) {
        const QVariant value = cell(column, FlagsRole);
        return value.isValid() ? Qt::ItemFlags(value.toInt()) : Qt::ItemFlags(0x29);
    }
    Qt::ItemFlags result = flags();
    if (mLineCount > 0) {
        const int lines = qMin(mLineCount, childCount());
        for (int i = 0; i < lines; ++i) {
            auto *line = dynamic_cast<ZAVDataItem *>(child(i));
            if (line && line->itemFlags(0).testFlag(Qt::ItemIsEditable)) {
                result |= Qt::ItemIsEditable;
                break;
            }
        }
    }
    return result;
}

void ZAVDataItem::setItemFlags(Qt::ItemFlags itemFlags, int column)
{
    if (perColumn())
        setCell(column, FlagsRole, int(itemFlags));
    else
        setFlags(itemFlags);
}

bool ZAVDataItem::isReadOnly(int column)
{
    return mItemTypes == 0 || !itemFlags(column).testFlag(Qt::ItemIsEditable);
}

void ZAVDataItem::setReadOnly(bool readOnly, int column)
{
    Qt::ItemFlags current = itemFlags(column);
    // Starts from the stored flags and not from the effective ones. The editable bit that
    // itemFlags derives from the lines, or masks for an untyped item, would otherwise be written
    // into the item and outlast its reason.
    if (perColumn() == false)
        current = flags();
    setItemFlags(readOnly ? (current & ~Qt::ItemIsEditable) : (current | Qt::ItemIsEditable), column);
}

bool ZAVDataItem::isEnabled(int column)
{
    return itemFlags(column).testFlag(Qt::ItemIsEnabled);
}

void ZAVDataItem::setEnabled(bool enabled, int column)
{
    Qt::ItemFlags current = perColumn() ? itemFlags(column) : flags();
    setItemFlags(enabled ? (current | Qt::ItemIsEnabled) : (current & ~Qt::ItemIsEnabled), column);
}

void ZAVDataItem::setDisabled(bool disabled)
{
    setEnabled(!disabled, 0);
}

// ---------------------------------------------------------------------------------------------
// Size hint

QSize ZAVDataItem::storedSizeHint(int column)
{
    const QVariant value = perColumn() ? cell(column, Qt::SizeHintRole) : plain(column, Qt::SizeHintRole);
    return value.isValid() ? value.toSize() : QSize();
}

void ZAVDataItem::storeSizeHint(int column, const QSize &size)
{
    if (perColumn())
        setCell(column, Qt::SizeHintRole, size);
    else
        setPlain(column, Qt::SizeHintRole, size);
}

// Lays out the lines of a record from left to right, with breaks leading to a new row, and stores
// each line's rectangle under RectRole, relative to the cell's origin. The combined size is
// remembered for the column.
QSize ZAVDataItem::measureLines(int column)
{
    int x = 0;
    int y = 0;
    int right = 0;
    int bottom = 0;
    const int lines = qMin(mLineCount, childCount());
    for (int i = 0; i < lines; ++i) {
        auto *line = dynamic_cast<ZAVDataItem *>(child(i));
        if (!line)
            continue;
        const QSize size = line->calculateSizeHint(column);
        const int w = size.width();
        const int h = size.height();
        const QFont font = line->font(column);
        const int state = line->getState(0);
        QRect rect;
        if (state & Hidden) {
            // A hidden line gets an empty rectangle at the current place and does not advance x or
            // y, so the next line takes its room.
            rect = QRect(QPoint(x, y), QPoint(x - 1, y - 1));
        } else {
            if (state & BreakBefore) {
                y += h;
                x = 0;
            } else if (state & SpaceBefore) {
                // The gap follows the font size: at 10 points it is 6, so x = 40 becomes 46.
                x = int(font.pointSizeF() * 0.6 + x);
            }
            rect = QRect(QPoint(x, y), QPoint(x + w - 1, y + h - 1));
            x += w;
            if (state & BreakAfter) {
                y += h;
                x = 0;
            }
            // In a fixed-pitch font one raster width is added after the line whether or not
            // SpaceAfter is set; the flag matters for proportional fonts only.
            if (QFontInfo(font).fixedPitch())
                x = int(x + GetDuravo()->calculateRasterSize(font, false).width());
            else if (state & SpaceAfter)
                x = int(font.pointSizeF() * 0.6 + x);
        }
        right = qMax(right, rect.right());
        bottom = qMax(bottom, rect.bottom());
        line->setData(line->mColumn, RectRole, rect);
    }
    const QSize result(right, bottom);
    storeSizeHint(column, result);
    return result;
}

// Returns the remembered size if there is one and measures otherwise. The early return also skips
// measureLines, so the lines' rectangles are not refreshed while a hint is kept. Storing QSize()
// under Qt::SizeHintRole makes the next call measure again. An item without a type gives (-1, -1)
// and remembers nothing.
QSize ZAVDataItem::calculateSizeHint(int column)
{
    if (perColumn())
        setCurrentColumn(column);
    if (mItemTypes == 0)
        return QSize(-1, -1);
    const QSize remembered = storedSizeHint(column);
    if (remembered.width() >= 0 && remembered.height() >= 0)
        return remembered;
    if (mLineCount > 0)
        return measureLines(column);

    // The code below reads the display size and the state from the item's single fields, so the
    // column's values are copied there first. mState keeps the state of the column measured last.
    if (perColumn()) {
        const int size = cell(column, DisplaySizeRole).toInt();
        if (size > 0)
            setDisplaySize(size);
        mState = cell(column, StateRole).toInt();
    }
    const int state = mState;
    auto displayText = [&]() {
        return perColumn() ? perColumnData(column, Qt::DisplayRole).toString()
                           : plain(column, Qt::DisplayRole).toString();
    };
    // Without a display size the width would be worked out for zero characters, so the length of
    // the translated text stands in for it.
    if ((state & Translated) && getDisplaySize() == 0) {
        const QString language =
            perColumn() ? cell(column, LanguageRole).toString() : plain(column, LanguageRole).toString();
        setDisplaySize(resolveTranslation(displayText(), language).length());
    }

    const QFont font = perColumn() ? cell(column, Qt::FontRole).value<QFont>() : this->font(column);
    const QSizeF raster = GetDuravo()->calculateRasterSize(font, false);
    // Each mark picture, question mark or asterisk, takes the room of one more character.
    const int extra = ((state & QuestionMarkTrigger) ? 1 : 0) + ((state & AsteriskTrigger) ? 1 : 0);
    const int displaySize = getDisplaySize();
    const double n = displaySize + extra;
    const bool fixedPitch = QFontInfo(font).fixedPitch();
    const FieldTypes types = getFieldTypes();
    double c;
    if (displaySize < 0)
        c = 0;
    else if (fixedPitch)
        c = charCount(n, 1.2, 1.2);
    else if (state & Translated)
        c = n;
    else if (types & (NumericField | DateField | TimeField))
        c = (n + 1) * 1.2;
    else
        c = charCount(n, 1.7, 1.0);

    // Example for proportional plain text of 10 characters and a raster width of 7: 15.6 * 7 =
    // 109.2, rounded to 109, plus the margin of 8 gives 117. In fixed pitch it is 12 * 7 = 84,
    // plus 8, so 92.
    double width = roundToHalves(c * raster.width());
    if (column == 0 && perColumn() && (mItemTypes & CellItem))
        width += 20 * cell(0, TreeLevelRole).toInt();
    // This comes after the indentation of 20 per tree level and so drops it too. The margin and
    // the icon are still added, which leaves a column without text wide enough for its picture.
    if (state & NoText)
        width = 0;
    width += (mItemTypes & SubItem) ? 2 : 8;

    int iconHeight = 0;
    if (!(state & IconHidden)) {
        QPixmap pixmap = itemData(column, IconRole).value<QPixmap>();
        const QVariant sizeValue = itemData(column, IconSizeRole);
        const QSize wanted = sizeValue.toSize();
        // The icon is scaled as it will be shown, since the scale mode may yield less than the
        // wanted size: a 32 x 16 icon wanted at 16 x 16 with the aspect ratio kept is 16 x 8. A
        // negative side in the wanted size means that there is none.
        if (!pixmap.isNull() && sizeValue.isValid() && wanted.width() >= 0 && wanted.height() >= 0
            && wanted != pixmap.size()) {
            pixmap = pixmap.scaled(wanted, Qt::AspectRatioMode(itemData(column, IconScaleRole).toInt()),
                                   Qt::SmoothTransformation);
        }
        width += pixmap.width();
        iconHeight = pixmap.height();
    }

    const int lines = qMax(1, int(displayText().count(QLatin1Char('\n'))));
    // With a raster height of 16 a single line needs 18. An icon 18 high fits into that, and one
    // 20 high raises the cell to 22.
    int height = int(lines * raster.height() + 2.0);
    if (iconHeight > height)
        height = iconHeight + 2;
    const QSize result(int(width), height);
    storeSizeHint(column, result);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Texts and values

QString ZAVDataItem::childText(bool hostValues)
{
    if (childCount() == 0)
        return itemData(mColumn, Qt::DisplayRole).toString();
    QString result;
    const int lines = qMin(mLineCount, childCount());
    for (int i = 0; i < lines; ++i) {
        auto *line = dynamic_cast<ZAVDataItem *>(child(i));
        if (!line)
            continue;
        const int state = line->getState(0);
        if (state & Hidden)
            continue;
        if (hostValues) {
            result += line->itemData(line->mColumn, FieldValueRole).toString();
            continue;
        }
        if (state & BreakBefore)
            result += QLatin1Char(' ');
        result += line->itemData(line->mColumn, Qt::DisplayRole).toString();
        if (state & BreakAfter)
            result += QLatin1Char(' ');
    }
    return result;
}

// A cell with children is left alone, since its text is made up of its lines. For a text field the
// data value is set as well, so that value and display do not drift apart.
void ZAVDataItem::setCellText(const QString &text)
{
    if (childCount() > 0)
        return;
    if (getFieldTypes() & TextField)
        setDataValue(text);
    setData(mColumn, Qt::DisplayRole, text);
}

// The typed text is brought to the field's full size before the comparison, because the match is
// exact: at size 3 a numeric "7" is looked up as "007" and a text "A" as "A" with two spaces.
// Longer input is cut to the size.
bool ZAVDataItem::containsValue(const QString &typed)
{
    const QStringList values = itemData(0, ValueListRole).toStringList();
    const int size = getMaxSize();
    const QString value = (getFieldTypes() & NumericField) ? typed.rightJustified(size, QLatin1Char('0'), true)
                                                           : typed.leftJustified(size, QLatin1Char(' '), true);
    return values.contains(value);
}

// Moves the per-column values at or behind the given column by count, here and in the children
// below. Inserting 3 columns at 2 turns column 5 into 8, while column 1 stays. Values under
// mValues and mColumn itself are not moved. A negative column is refused before anything changes.
bool ZAVDataItem::insertCellColumns(int column, int count)
{
    if (column < 0)
        return false;
    // Shared values are kept under their old columns: the item takes them as its own to move them.
    takeSharedIntoOwn();
    if (!mCells.isEmpty()) {
        for (CellValue &entry : mCells) {
            const quint64 key = entry.key();
            // The key holds the column in its top 16 bits, the role in bits 16 to 31 and the line
            // in the lowest 16; the bits between belong to the value's kind.
            const int entryColumn = int(quint32(key >> 48));
            if (entryColumn >= column)
                entry.setKey(CellKey(entryColumn + count, int(quint16(key >> 16)), int(quint16(key))).toNumber());
        }
        // The column sits in the key's upper bits: the moved values keep their order unless a
        // column number ran past the key's range.
        const auto byKey = [](const CellValue &a, const CellValue &b) { return a.key() < b.key(); };
        if (!std::is_sorted(mCells.cbegin(), mCells.cend(), byKey))
            std::stable_sort(mCells.begin(), mCells.end(), byKey);
    }
    bool ok = true;
    for (int i = 0; i < childCount(); ++i) {
        // The recursive call stands before ok in the condition, so the remaining children are
        // still moved after one has failed.
        if (auto *item = dynamic_cast<ZAVDataItem *>(child(i)))
            ok = item->insertCellColumns(column, count) && ok;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Attribute name sets

const QSet<QString> &ZAVDataItem::attributeSetFor(const QString &elementName)
{
    if (elementName == QLatin1String("Action"))
        return staticActionAttributeSet;
    if (elementName == QLatin1String("Arg"))
        return staticArgAttributeSet;
    if (elementName == QLatin1String("VE"))
        return staticValueEntryAttributeSet;
    return staticAttributeSets;
}

// Copies the known attributes into target and skips the rest. Entries already in target stay
// unless an attribute of the same name replaces them.
void ZAVDataItem::filterItemAttributes(const QXmlAttributes &attributes, QHash<QString, QString> &target,
                                       const QString &elementName)
{
    const QSet<QString> &names = attributeSetFor(elementName);
    for (int i = 0; i < attributes.count(); ++i) {
        QString name = attributes.localName(i);
        // A parser that does not process namespaces leaves the local name empty, so the qualified
        // name is used in its place.
        if (name.isEmpty())
            name = attributes.qName(i);
        if (names.contains(name))
            target.insert(name, attributes.value(i));
    }
}

QT_WARNING_POP
