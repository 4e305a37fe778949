#pragma once
// The condition of a conditional attribute: one record indicator of one format having the value
// 1 or 0, possibly negated. It converts between three text forms:
// - expression, stored in the "test" of an xsl:when:  ($FMT01-IN03 = '1'), not($FMT01-IN03 = '1')
// - display, shown in the tree:                        IN03=1 (FMT01), not IN03=1 (FMT01)
// - editing display, typed by the user:                IN03 = 1 (FMT01), not IN03 = 1 (FMT01)
// An empty text (or "0") as expression is the empty condition; any other text that is no
// expression is kept as a free condition (kind 2), shown as written. A text that holds an
// indicator condition among other text, and an editing text not wholly of its form, are refused
// and change nothing.

#include "zavvog_export.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>

class ZAVVOG_EXPORT ConditionString
{
public:
    enum Kind { EmptyCondition = 0, IndicatorCondition = 1, FreeText = 2 };

    ConditionString() = default;

    QString getConditionString() const;
    QString getDisplayString() const;
    bool setConditionString(const QString &text);
    bool setDisplayString(const QString &text);
    void setCondition(const QString &format, const QString &indicator, bool value);

    QString getFormatName() const { return mFormatName; }
    QString getIndicatorName() const { return mIndicatorName; }
    bool getValue() const { return mValue; }
    bool isNegated() const { return mNegated; }
    void setNegated(bool negated);
    int getKind() const { return mKind; }

    // Format name to its indicators, for editors that offer choices; no operation here reads it.
    QHash<QString, QStringList> getValidFields() const { return mValidIndicators; }
    void setValidFields(QHash<QString, QStringList> fields) { mValidIndicators = std::move(fields); }

    // Compares the stored expression texts.
    bool operator==(const ConditionString &other) const { return mConditionText == other.mConditionText; }
    bool operator!=(const ConditionString &other) const { return !(*this == other); }

private:
    QString expression() const;

    QString mConditionText;
    QString mFormatName;
    QString mIndicatorName;
    bool mValue = false;
    bool mNegated = false;
    QHash<QString, QStringList> mValidIndicators;
    int mKind = FreeText;
};

Q_DECLARE_METATYPE(ConditionString)
