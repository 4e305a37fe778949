#pragma once
// The values that record items (ZAVTreeRecordItem) keep in their columns: the data type and the
// direction of a field, the size and decimals of a field taken from a database reference, and
// the state and name column of a subfile function. They travel inside QVariants; a QVariant that
// holds another type converts to the default value. Equality compares what is stored in the
// description; the lists of choices that editors are handed do not take part, so a value that
// comes back from an editor with its choices filled in is no change.

#include "zavvog_export.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

// The data type of a field (column "Type").
class ZAVVOG_EXPORT RecordVariable
{
public:
    enum Type {
        Numeric = 0,
        AlphaNumeric = 1,
        Unicode = 2,
        UnicodeVarlength = 3,
        AlphaNumericVarlength = 4
    };

    RecordVariable() = default;
    explicit RecordVariable(int type)
        : type(type)
    {
    }
    // From the type text of a description or a property list ("A", "Alpha", "AlphaNumeric",
    // "U", "G", "Unicode", "N", "S", "Numeric"; exact case) and its "varl" text ("1": variable
    // length). Any other type text is alphanumeric.
    RecordVariable(const QString &typeText, const QString &varl);

    bool operator==(const RecordVariable &other) const { return type == other.type; }
    bool operator!=(const RecordVariable &other) const { return !(*this == other); }

    qint32 type = Numeric;
};

// The direction of a value (column "IO"): 0 input, 1 output, 2 both.
class ZAVVOG_EXPORT RecordDirection
{
public:
    enum Direction { Input = 0, Output = 1, Both = 2 };

    RecordDirection() = default;
    explicit RecordDirection(int direction, bool editFlag = false)
        : direction(direction)
        , editFlag(editFlag)
    {
    }

    // "Input"/"I", "Output"/"O", "Input/Output"/"B"; any other text changes nothing.
    void setDirection(const QString &text);

    bool operator==(const RecordDirection &other) const
    {
        return direction == other.direction && editFlag == other.editFlag;
    }
    bool operator!=(const RecordDirection &other) const { return !(*this == other); }

    qint32 direction = Both;
    // Set in the value handed to an editor, never in the stored one.
    bool editFlag = false;
};

// Size or decimals of a referenced field: the database's value, the user's change to it and the
// value in effect.
class ZAVVOG_EXPORT RecordFieldSize
{
public:
    RecordFieldSize() = default;

    void setOrgValue(int value);
    // "+n"/"-n": a difference to the database's value; anything else an absolute value, kept as "=n".
    void setChange(const QString &text);
    QString getChange() const { return change; }
    void recalculate();

    bool operator==(const RecordFieldSize &other) const
    {
        return fromReference == other.fromReference && orgValue == other.orgValue && size == other.size
            && change == other.change;
    }
    bool operator!=(const RecordFieldSize &other) const { return !(*this == other); }

    qint32 fromReference = 0;
    qint32 orgValue = 0;
    qint32 size = 0;
    QString change;
};

// The state of a subfile function (column "Type" of a function item).
class ZAVVOG_EXPORT FunctionVariable
{
public:
    enum Kind { NoKind = 0, SflNxtChg = 1, SflDsp = 2, SflClr = 3, SendMode = 4 };
    enum State {
        Enabled = -1,
        Disabled = 0,
        IndicatorState = 1,
        NoIndicator = 2,
        DefaultState = 3,
        DisabledIncremental = 4,
        Complete = 5
    };

    FunctionVariable() = default;
    FunctionVariable(int kind, int state)
        : kind(kind)
        , state(state)
    {
    }

    QString getName() const { return name; }
    void setList(const QStringList &names) { list = names; }
    // The indicator's name in state 1, else the state's text.
    QString getText() const;
    static QString stateName(int state);
    // The "sendMode" attribute value of a send-mode state; empty for others.
    QString getSendModeValue() const;
    QString getToolTip() const;

    // The offered names do not take part.
    bool operator==(const FunctionVariable &other) const
    {
        return kind == other.kind && state == other.state && name == other.name;
    }
    bool operator!=(const FunctionVariable &other) const { return !(*this == other); }

    qint32 kind = NoKind;
    qint32 state = Disabled;
    QString name;
    QStringList list;
};

// The name column of a subfile-display or subfile-clear function: the subfile format it acts on.
class ZAVVOG_EXPORT NameColumnFunction
{
public:
    NameColumnFunction() = default;
    explicit NameColumnFunction(int kind)
        : kind(kind)
    {
    }

    QString getKindName() const;
    // The kind name; for SFLDSP and SFLCLR followed by " (" the format name ")".
    QString getText() const;
    QString getToolTip() const;
    QStringList getFormatNames() const { return formatNames; }
    void setFormatNames(const QStringList &names) { formatNames = names; }
    void addFormatName(const QString &name) { formatNames.append(name); }

    // The offered names do not take part.
    bool operator==(const NameColumnFunction &other) const
    {
        return kind == other.kind && formatName == other.formatName;
    }
    bool operator!=(const NameColumnFunction &other) const { return !(*this == other); }

    qint32 kind = FunctionVariable::NoKind;
    QString formatName;
    QStringList formatNames;
};

Q_DECLARE_METATYPE(RecordVariable)
Q_DECLARE_METATYPE(RecordDirection)
Q_DECLARE_METATYPE(RecordFieldSize)
Q_DECLARE_METATYPE(FunctionVariable)
Q_DECLARE_METATYPE(NameColumnFunction)

// Registers the five types under their names with their equality; safe to call more than once.
ZAVVOG_EXPORT void registerRecordValueTypes();
