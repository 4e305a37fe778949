#include "conditionstring.h"

#include <QRegularExpression>

namespace {

// Names of formats and indicators: capitals and digits, at most ten. The value digit is 1 or 0;
// a "/" is taken as well (it reads as 0), as older descriptions may carry it.
const QRegularExpression &expressionPattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\A(not)?\\(\\$([A-Z0-9]{1,10})-([A-Z0-9]{1,10}) = '([1/0])'\\)\\z"));
    return re;
}

// An indicator condition anywhere in a text.
const QRegularExpression &partPattern()
{
    static const QRegularExpression re(QStringLiteral("(not)?\\(\\$[A-Z0-9]{1,10}-[A-Z0-9]{1,10} = '[1/0]'\\)"));
    return re;
}

const QRegularExpression &editPattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\A(not ?)?([A-Z0-9]{1,10}) = ([1/0]) \\(([A-Z0-9]{1,10})\\)\\z"));
    return re;
}

} // namespace

QString ConditionString::expression() const
{
    return QStringLiteral("%1($%2-%3 = '%4')")
        .arg(mNegated ? QStringLiteral("not") : QString(), mFormatName, mIndicatorName,
             mValue ? QStringLiteral("1") : QStringLiteral("0"));
}

QString ConditionString::getConditionString() const
{
    if (!mFormatName.isEmpty() && !mIndicatorName.isEmpty())
        return expression();
    return mConditionText;
}

QString ConditionString::getDisplayString() const
{
    switch (mKind) {
    case IndicatorCondition:
        return QStringLiteral("%1%2=%3 (%4)")
            .arg(mNegated ? QStringLiteral("not ") : QString(), mIndicatorName,
                 mValue ? QStringLiteral("1") : QStringLiteral("0"), mFormatName);
    case EmptyCondition:
        return QStringLiteral("Empty");
    default:
        return mConditionText;
    }
}

bool ConditionString::setConditionString(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("0")) {
        mConditionText.clear();
        mFormatName.clear();
        mIndicatorName.clear();
        mKind = EmptyCondition;
        return true;
    }
    const QRegularExpressionMatch m = expressionPattern().match(t);
    if (!m.hasMatch()) {
        // A text that holds an indicator condition among other text is no condition of either
        // kind: taking it as free text would hide the indicator from every rename and removal.
        if (partPattern().match(t).hasMatch())
            return false;
        // Any other text is a free condition of the description's author, kept as written.
        mConditionText = text;
        mFormatName.clear();
        mIndicatorName.clear();
        mKind = FreeText;
        return true;
    }
    mNegated = !m.capturedRef(1).isEmpty();
    mFormatName = m.captured(2);
    mIndicatorName = m.captured(3);
    mValue = m.capturedRef(4) == QLatin1String("1");
    mKind = IndicatorCondition;
    mConditionText = expression();
    return true;
}

bool ConditionString::setDisplayString(const QString &text)
{
    const QRegularExpressionMatch m = editPattern().match(text.trimmed());
    if (!m.hasMatch())
        return false;
    mNegated = !m.capturedRef(1).isEmpty();
    mIndicatorName = m.captured(2);
    mValue = m.capturedRef(3) == QLatin1String("1");
    mFormatName = m.captured(4);
    mKind = IndicatorCondition;
    mConditionText = expression();
    return true;
}

void ConditionString::setCondition(const QString &format, const QString &indicator, bool value)
{
    mFormatName = format;
    mIndicatorName = indicator;
    mValue = value;
    if (!format.isEmpty() && !indicator.isEmpty()) {
        mKind = IndicatorCondition;
        mConditionText = expression();
    } else {
        mKind = EmptyCondition;
        mConditionText.clear();
    }
}

void ConditionString::setNegated(bool negated)
{
    mNegated = negated;
    if (mKind == IndicatorCondition)
        mConditionText = expression();
}
