#include "assignmentstring.h"

#include <QRegularExpression>

class AssignmentStringPrivate
{
public:
    QString format;
    QString field;
    QHash<QString, QStringList> validFields;
};

namespace {

// Host format and field names: capitals, digits, "-" and "_".
const QRegularExpression &assignmentPattern()
{
    static const QRegularExpression re(QStringLiteral("\\{.*\\$[A-Z0-9_-]{5,27}.*\\}"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// Format names are at most six characters on the host. The shape admits a "-" in the format so
// that such a text is recognised, and refused, as a display form.
const QRegularExpression &displayPattern()
{
    static const QRegularExpression re(QStringLiteral("\\A(?:[A-Z0-9_-]{1,27}\\s\\([A-Z0-9_-]{1,6}\\))\\z"));
    return re;
}

} // namespace

AssignmentString::AssignmentString() : d(new AssignmentStringPrivate) {}

AssignmentString::AssignmentString(const QString &format, const QString &field) : d(new AssignmentStringPrivate)
{
    d->format = format;
    d->field = field;
}

AssignmentString::AssignmentString(const AssignmentString &other) : d(new AssignmentStringPrivate(*other.d)) {}

AssignmentString &AssignmentString::operator=(const AssignmentString &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

AssignmentString::~AssignmentString() = default;

QString AssignmentString::getFormat() const
{
    return d->format;
}

QString AssignmentString::getField() const
{
    return d->field;
}

void AssignmentString::setFormat(QString format)
{
    d->format = std::move(format);
}

void AssignmentString::setField(QString field)
{
    d->field = std::move(field);
}

const QHash<QString, QStringList> &AssignmentString::getValidFields() const
{
    return d->validFields;
}

void AssignmentString::setValidFields(QHash<QString, QStringList> validFields)
{
    d->validFields = std::move(validFields);
}

bool AssignmentString::isEmpty() const
{
    return d->format.isEmpty() && d->field.isEmpty();
}

bool AssignmentString::isValid() const
{
    return !d->format.isEmpty() && !d->field.isEmpty();
}

void AssignmentString::clear()
{
    d->format.clear();
    d->field.clear();
    d->validFields.clear();
}

bool AssignmentString::operator==(const AssignmentString &other) const
{
    return d->format == other.d->format && d->field == other.d->field;
}

bool AssignmentString::operator!=(const AssignmentString &other) const
{
    return !(*this == other);
}

QString AssignmentString::getAssignmentString() const
{
    if (!isValid())
        return QString();
    return QStringLiteral("{$%1-%2}").arg(d->format, d->field);
}

QString AssignmentString::getDisplayString() const
{
    if (!isValid())
        return QString();
    return QStringLiteral("%1 (%2)").arg(d->field, d->format);
}

bool AssignmentString::setAssignmentString(QString text)
{
    d->format.clear();
    d->field.clear();

    if (assignmentPattern().match(text).hasMatch())
        return setFromAssignmentString(text);
    if (displayPattern().match(text).hasMatch())
        return setFromDisplayString(text);
    // Anything else may still be a bare "FORMAT-FIELD".
    return setFromAssignmentString(text);
}

bool AssignmentString::setFromAssignmentString(const QString &text)
{
    QString rest = text;
    rest.remove(QLatin1Char('{'));
    rest.remove(QLatin1Char('}'));
    rest.remove(QLatin1Char('$'));

    const int dash = rest.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return false;
    // Field names may carry further dashes; only the first one ends the format.
    d->format = rest.left(dash);
    d->field = rest.mid(dash + 1);
    return true;
}

bool AssignmentString::setFromDisplayString(const QString &text)
{
    QString rest = text;
    rest.remove(QLatin1Char('('));
    rest.remove(QLatin1Char(')'));

    const QStringList parts = rest.split(QLatin1Char(' '));
    if (parts.size() != 2)
        return false;
    // The assignment form ends the format at its first "-": a format holding one could not be
    // written back as the same value.
    if (parts.at(1).contains(QLatin1Char('-')))
        return false;
    d->field = parts.at(0);
    d->format = parts.at(1);
    return true;
}
