/*
 * Holds the text side of the record values: descriptions are parsed into types, directions and
 * sizes, and states are turned into display texts, attribute values and tool tips. A size is
 * always derived from the database's value and the user's change, so both setters end in the same
 * recalculation. The types are registered with the meta-type system when the application object is
 * created, which lets QVariants that hold them be compared by value.
 */
#include "recordvaluetypes.h"

#include <QCoreApplication>

RecordVariable::RecordVariable(const QString &typeText, const QString &varl)
{
    // Only the exact text "1" means variable length, and numeric types ignore it: "G" with "1"
    // gives UnicodeVarlength, "N" with "1" stays Numeric.
    const bool variableLength = varl == QLatin1String("1");
    if (typeText == QLatin1String("AlphaNumeric") || typeText == QLatin1String("A") || typeText == QLatin1String("Alpha"))
        type = variableLength ? AlphaNumericVarlength : AlphaNumeric;
    else if (typeText == QLatin1String("Unicode") || typeText == QLatin1String("G") || typeText == QLatin1String("U"))
        type = variableLength ? UnicodeVarlength : Unicode;
    else if (typeText == QLatin1String("Numeric") || typeText == QLatin1String("S") || typeText == QLatin1String("N"))
        type = Numeric;
    else
        type = AlphaNumeric;
}

void RecordDirection::setDirection(const QString &text)
{
    if (text == QLatin1String("Input") || text == QLatin1String("I"))
        direction = Input;
    else if (text == QLatin1String("Output") || text == QLatin1String("O"))
        direction = Output;
    else if (text == QLatin1String("Input/Output") || text == QLatin1String("B"))
        direction = Both;
}

void RecordFieldSize::setOrgValue(int value)
{
    orgValue = value;
    recalculate();
}

void RecordFieldSize::setChange(const QString &text)
{
    change = text;
    recalculate();
}

// With a database value of 10, "+2" gives 12, and 22 once that value becomes 20; "15" is rewritten
// to "=15" and stays 15 whatever the database says. The fields are public, so code that assigns
// orgValue or change directly has to call this for size to follow.
void RecordFieldSize::recalculate()
{
    if (change.isEmpty()) {
        size = orgValue;
        return;
    }
    if (change.contains(QLatin1Char('-')) || change.contains(QLatin1Char('+'))) {
        // A text that is no integer counts as no difference.
        size = change.trimmed().toInt() + orgValue;
        return;
    }
    QString absolute = change;
    absolute.remove(QLatin1Char('='));
    // A text that is no integer gives 0 and is kept as "=0". Running this again on a rewritten
    // "=n" yields the same result.
    size = absolute.trimmed().toInt();
    change = QStringLiteral("=%1").arg(size);
}

QString FunctionVariable::getText() const
{
    return state == IndicatorState ? name : stateName(state);
}

QString FunctionVariable::stateName(int state)
{
    switch (state) {
    case Enabled:
        return QStringLiteral("Enabled");
    case Disabled:
        return QStringLiteral("Disabled");
    case DefaultState:
        return QStringLiteral("Default");
    case DisabledIncremental:
        // The text users know from the designer, spelling included.
        return QStringLiteral("Diasabled Incremental");
    case Complete:
        return QStringLiteral("Complete");
    // The indicator state ends here too, since its text is the indicator's name, which a static
    // method cannot know; getText() handles it first.
    default:
        return QString();
    }
}

// These are the values for the attribute, not the display texts: Complete is shown as "Complete"
// but written as "always".
QString FunctionVariable::getSendModeValue() const
{
    switch (state) {
    case DefaultState:
        return QStringLiteral("default");
    case DisabledIncremental:
        return QStringLiteral("disableIncremental");
    case Complete:
        return QStringLiteral("always");
    default:
        return QString();
    }
}

QString FunctionVariable::getToolTip() const
{
    if (state != IndicatorState)
        return getText();
    return QStringLiteral("<table>"
                          "<tr><td style=\"padding-right: 7px; padding-bottom: 5px;\"><b>Indicator</b></td></tr>"
                          "<tr><td>%1</td></tr>"
                          "</table>")
        .arg(name);
}

QString NameColumnFunction::getKindName() const
{
    switch (kind) {
    case FunctionVariable::SflNxtChg:
        return QStringLiteral("SFLNXTCHG");
    case FunctionVariable::SflDsp:
        return QStringLiteral("SFLDSP");
    case FunctionVariable::SflClr:
        return QStringLiteral("SFLCLR");
    case FunctionVariable::SendMode:
        return QStringLiteral("Send mode");
    default:
        return QString();
    }
}

QString NameColumnFunction::getText() const
{
    // Only these two kinds act on a format, for example "SFLDSP (LIST)". Both arguments go in with
    // one arg() call, so a "%2" inside a name is not taken for a placeholder.
    if (kind == FunctionVariable::SflDsp || kind == FunctionVariable::SflClr)
        return QStringLiteral("%1 (%2)").arg(getKindName(), formatName);
    return getKindName();
}

QString NameColumnFunction::getToolTip() const
{
    if (kind != FunctionVariable::SflDsp && kind != FunctionVariable::SflClr)
        return getKindName();
    return QStringLiteral("<table>"
                          "<tr><td style=\"padding-right: 7px; padding-bottom: 5px;\"><b>Function: %1</b></td></tr>"
                          "<tr><td>for format: %2</td></tr>"
                          "</table>")
        .arg(getKindName(), formatName);
}

namespace {

template <typename T>
void registerValueType(const char *name)
{
    // Without a registered comparator, QVariant in Qt 5 does not use the type's operator==, and
    // equal values in separate variants would count as different. The check avoids a second
    // registration, which Qt refuses with a warning.
    qRegisterMetaType<T>(name);
    if (!QMetaType::hasRegisteredComparators<T>())
        QMetaType::registerEqualsComparator<T>();
}

} // namespace

void registerRecordValueTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerValueType<RecordFieldSize>("RecordFieldSize");
    registerValueType<RecordDirection>("RecordDirection");
    registerValueType<RecordVariable>("RecordVariable");
    registerValueType<FunctionVariable>("FunctionVariable");
    registerValueType<NameColumnFunction>("NameColumnFunction");
}

// Runs when the QCoreApplication is constructed; code that compares such variants without one has
// to call the function itself.
Q_COREAPP_STARTUP_FUNCTION(registerRecordValueTypes)
