#pragma once
// One entry of a host table or tree: a table cell, a row, a line (sub-item) of a cell, a header,
// vertical-header or footer entry, or a node of the tree widget. It is a QTreeWidgetItem of type
// ZAVDataItemRoles::ZAVDataItemType that carries the field format of its host field and its
// translatable texts. Every reader (models, proxies, delegates, exporters, the return data) asks
// it through itemData(), which resolves each role by a fixed rule; the display state lives in one
// state word.
//
// Two storage modes, chosen by item type bit PerColumnItem (0x100): in normal mode the standard
// roles are kept per column and the custom roles once per item; in per-column mode (the tree
// widget's nodes and headers) every value, the state word and the flags included, is kept per
// column and line; the values the rows of one tree have in common are kept once, in a table
// the rows share.
//
// Stores are made on first write: a table holds many thousand cells, and a plain cell with only a
// text costs no more than its text and the item itself.
//
// Before a table or tree view hands the attributes of an entry to applyItemAttributes, it passes
// them through filterItemAttributes, which keeps the names an entry understands (long and short
// forms) and drops the rest without a word. The name sets are built once when the library is
// loaded and never change.

#include "zavwidgetparser_export.h"

#include "zavdataformater.h"
#include "zavdataitemroles.h"
#include "zavitemroles.h"
#include "zavtranslation.h"

#include <QHash>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTreeWidgetItem>
#include <QVector>

class ObjectSettings;
class QXmlAttributes;
class ZAVDataValidator;

class ZAVWIDGETPARSER_EXPORT ZAVDataItem : public QTreeWidgetItem,
                                           public ZAVDataFormater,
                                           public ZAVTranslation,
                                           public ZAVDataItemRoleNames
{
public:
    // Key of one value of a per-column item.
    struct CellKey
    {
        int column = 0;
        quint16 role = 0;
        quint16 line = 0;

        CellKey() = default;
        CellKey(int c, int r, int l) : column(c), role(quint16(r)), line(quint16(l)) {}
        bool operator==(const CellKey &other) const
        {
            return column == other.column && role == other.role && line == other.line;
        }
        // Widened before the shift: a column shifted in 32 bits would lose its upper bits.
        quint64 toNumber() const
        {
            return (quint64(quint32(column)) << 48) | (quint64(role) << 16) | quint64(line);
        }
    };

    // One value of a per-column item under its key's number. Whole numbers, flags, sizes and
    // texts sit in the entry itself (16 bytes); any other value in a QVariant of its own. value()
    // gives back a QVariant of the type and content that was stored.
    class ZAVWIDGETPARSER_EXPORT CellValue
    {
    public:
        CellValue() = default;
        CellValue(quint64 key, const QVariant &value);
        CellValue(const CellValue &other);
        CellValue &operator=(const CellValue &other);
        ~CellValue();

        quint64 key() const { return mKey & ~KindMask; }
        void setKey(quint64 key) { mKey = (key & ~KindMask) | (mKey & KindMask); }
        QVariant value() const;
        void setValue(const QVariant &value);
        // True when value would sit in the entry itself (a valid number, flag, size or text).
        static bool keepsInline(const QVariant &value);
        // Same kind and the same content (texts: also the same null state).
        bool sameValue(const CellValue &other) const;

    private:
        // The kind sits in bits 32..39 of the key, which CellKey::toNumber() leaves free.
        static constexpr quint64 KindMask = quint64(0xFF) << 32;
        enum Kind { Invalid, Int, UInt, Bool, UShort, LongLong, Double, Size, String, Other };
        static Kind kindFor(const QVariant &value);
        Kind kind() const { return Kind((mKey & KindMask) >> 32); }
        void clear();

        quint64 mKey = 0;
        union {
            qint64 mNumber = 0;
            double mReal;
            QVariant *mOther;
            alignas(QString) char mText[sizeof(QString)];
        };
    };

    explicit ZAVDataItem(QTreeWidgetItem *parent = nullptr);
    ~ZAVDataItem() override;

    // The plain value of the column: what setData stored for the role, without the item's rules.
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;
    virtual void setItemFlags(Qt::ItemFlags flags, int column);

    QVariant itemData(int column, int role);
    void setCellData(int role, const QVariant &value);

    int getColumn() const;
    void setColumn(int column);
    int indexInParent() const;
    ZAVDataValidator *getValidator() const;

    int getState(int column);
    void setState(int state, int column);
    bool isMarked(int column);
    // The number of lines of a cell (LineCountRole of the item's own column).
    int lineCount();
    void setMarked(bool marked, int column);

    Qt::ItemFlags itemFlags(int column);
    bool isReadOnly(int column);
    void setReadOnly(bool readOnly, int column);
    bool isEnabled(int column);
    void setEnabled(bool enabled, int column);
    void setDisabled(bool disabled);

    QSize calculateSizeHint(int column);
    QSize storedSizeHint(int column);
    void storeSizeHint(int column, const QSize &size);

    QString childText(bool hostValues);
    void setCellText(const QString &text);
    bool containsValue(const QString &typed);
    bool insertCellColumns(int column, int count);
    // Per-column mode: the number of values the item keeps, and room made for count of them
    // (a tree gives each new row the room its previous row took).
    int cellCount() const;
    void reserveCells(int count);

    // Attributes of the entry's element and its children.
    void applyItemAttributes(QHash<QString, QString> &attributes, int itemTypes, const QString &node,
                             ObjectSettings *settings, const QString &ns, int column, int textStart, int textLength,
                             bool selectionColumn);
    void applyItemCharacters(const QString &node, const QString &characters, ObjectSettings *settings,
                             const QString &ns, int column);
    void applyTranslationAttributes(const QString &node, const QXmlAttributes &attributes, ObjectSettings *settings,
                                    const QString &ns);
    void applyActionAttributes(const QString &node, const QXmlAttributes &attributes, ObjectSettings *settings,
                               const QString &ns);
    void applyArgumentAttributes(const QString &node, const QXmlAttributes &attributes, ObjectSettings *settings,
                                 const QString &ns);
    void applyValueEntry(const QString &node, const QXmlAttributes &attributes, ObjectSettings *settings,
                         const QString &ns);
    void setFieldText(const QString &text, int column);
    void applyColorCode(QChar code, int column);

    // Chooses the name set by elementName ("Action", "Arg", "VE", otherwise the item set), walks
    // the attributes in order and stores local name -> value for every member (a later attribute
    // of the same name replaces the earlier value). Other attributes are dropped.
    static void filterItemAttributes(const QXmlAttributes &attributes, QHash<QString, QString> &target,
                                     const QString &elementName);
    // The set filterItemAttributes consults for elementName.
    static const QSet<QString> &attributeSetFor(const QString &elementName);

    // Every attribute name an item of a table or tree accepts (72 names).
    static const QSet<QString> staticAttributeSets;
    // "Action" elements: "trigger", "op".
    static const QSet<QString> staticActionAttributeSet;
    // "Arg" elements: "value", "Name".
    static const QSet<QString> staticArgAttributeSet;
    // "VE" (value entry) elements: "value".
    static const QSet<QString> staticValueEntryAttributeSet;

private:
    bool perColumn() const { return mItemTypes & PerColumnItem; }
    ZAVDataItem *lineItem() const;
    QVariant plain(int column, int role) const;
    void setPlain(int column, int role, const QVariant &value);
    QVariant stored(int role) const;
    void store(int role, const QVariant &value);
    void forget(int role);
    QVariant cell(int column, int role) const;
    void setCell(int column, int role, const QVariant &value);
    int stateOf(int column) const;
    void changeState(int column, int bit, bool on);
    QVariant resolvedState(int role, int state) const;
    QVariant alignment(const QVariant &stored, int state) const;
    QVariant background(const QVariant &stored, int mode, int state) const;
    QVariant foreground(const QVariant &stored, int state) const;
    QString fieldValue(const QString &text, int originalSize);
    QVariant normalData(int column, int role);
    QVariant perColumnData(int column, int role);
    void setNormalData(int column, int role, const QVariant &value);
    void setPerColumnData(int column, int role, const QVariant &value);
    QSize measureLines(int column);

    ZAVDataValidator *mValidator = nullptr;
    int mItemTypes = 0;
    int mColumn = 0;
    int mCurrentLine = -1;
    int mState = 0;
    int mFunctionCode = 0;
    int mLineCount = 0;
    int mBackgroundMode = 0;
    // Normal mode: the date format the value was parsed with, as a number into the formats
    // seen by the process (0: none stored), and whether the date-time follows from the data
    // value (the day at midnight, or none) instead of being stored.
    quint16 mDateFormat = 0;
    bool mDerivedDateTime = false;
    // Normal mode: whether mSizeHint holds the size hint of the item's own column. Every shown
    // cell of a table gets one; kept here it costs no store.
    bool mSizeHintKept = false;
    // Normal mode: the font of the item's own column as a number into the fonts seen by the
    // process (0: none here), and its text alignment with bit 0x8000 set (0: none here). Every
    // cell of a table gets the table's font and an alignment; kept here they cost no store.
    quint16 mFont = 0;
    quint16 mAlignment = 0;
    // Per-column mode: the number of the shared table (see mSharedBits).
    quint16 mSharedTable = 0;
    QSize mSizeHint;
    // Normal mode: the display text of the item's own column (a cell's only text).
    QString mText;
    // Normal mode: the plain values of the other columns and roles, and the custom roles kept
    // once per item (under column -1).
    QHash<quint64, QVariant> mValues;
    // Per-column mode: every value, in one block sorted by CellKey::toNumber(). A tree row keeps
    // some fifteen values per column; one block costs a fraction of a hash node per value and is
    // searched in a few steps.
    const CellValue *findCell(const CellKey &key) const;
    QVector<CellValue> mCells;
    // Per-column mode: values the rows of one tree have in common (font, alignment, field format,
    // level, ...) are kept once in a table the rows share; bit i of mSharedBits says that this
    // item holds the table's value i. A value of the item's own never has a bit as well. Rows
    // take the table of their parent when they first keep such a value; an item without a
    // parent keeps every value itself. The table is named by its number among the process's
    // tables (0: none), which fits where the item has room to spare.
    class SharedCells;
    static QVector<SharedCells *> &sharedTables();
    SharedCells *sharedTable() const;
    SharedCells *sharedCells();
    bool keepShared(quint64 key, int role, const QVariant &value);
    void dropShared(quint64 key);
    void takeSharedIntoOwn();
    quint64 mSharedBits = 0;
};

ZAVWIDGETPARSER_EXPORT uint qHash(const ZAVDataItem::CellKey &key, uint seed = 0);
Q_DECLARE_TYPEINFO(ZAVDataItem::CellValue, Q_MOVABLE_TYPE);
