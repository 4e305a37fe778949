#pragma once
// Replaces the system locale of the test process while it lives: host values and input checks
// follow QLocale::system(), which the environment cannot change once the process runs.

#include <QLocale>
#include <private/qlocale_p.h>

namespace TableTest {

class SystemLocale : public QSystemLocale
{
public:
    explicit SystemLocale(const QString &name) : mLocale(name) {}

    QVariant query(QueryType type, QVariant in) const override
    {
        Q_UNUSED(in)
        switch (type) {
        case LanguageId:
            return int(mLocale.language());
        case CountryId:
            return int(mLocale.country());
        case ScriptId:
            return int(mLocale.script());
        case DecimalPoint:
            return mLocale.decimalPoint();
        case GroupSeparator:
            return mLocale.groupSeparator();
        case NegativeSign:
            return mLocale.negativeSign();
        case PositiveSign:
            return mLocale.positiveSign();
        case ZeroDigit:
            return mLocale.zeroDigit();
        default:
            return QVariant();
        }
    }

private:
    QLocale mLocale;
};

} // namespace TableTest
