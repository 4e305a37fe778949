/*
 * Collects the host's texts while a screen is parsed and later puts them in place of the "#tr#<n>"
 * placeholders. The parsing calls depend on order: a "TR" element sets the current number and a
 * "Text" element the current language, and the characters and arguments that follow are filed
 * under these. Resolving walks a text recursively, fills in the arguments of each text it finds,
 * and then resolves the placeholders which that text brought in. The column set last applies to
 * both filing and resolving, so it has to be set before either. All this state sits in a private
 * object created on demand, and the read-only queries do without it.
 */
#include "zavtranslation.h"

#include "logmodule.h"
#include "zavxml.h"

#include <QHash>
#include <QMultiHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QXmlAttributes>

namespace {

// One text: language, placeholder number and the column it belongs to.
struct TextKey
{
    QString language;
    int number = 0;
    int column = 0;

    bool operator==(const TextKey &other) const
    {
        return number == other.number && column == other.column && language == other.language;
    }
};

// Equal keys must hash equally, which holds as the same three fields are used as in the
// comparison. Different keys may collide: number 3 in column 1 and number 1 in column 3 both
// contribute 2, and the comparison then tells them apart.
uint qHash(const TextKey &key, uint seed = 0)
{
    return qHash(key.language, seed) ^ uint(key.number) ^ uint(key.column);
}

const QRegularExpression &placeholderPattern()
{
    static const QRegularExpression pattern(QStringLiteral("#tr#([0-9]+)"));
    return pattern;
}

const QRegularExpression &argumentPattern()
{
    static const QRegularExpression pattern(QStringLiteral("&([0-9]+)"));
    return pattern;
}

// Texts that bring in further placeholders are expanded again; a host that nests texts many
// times over could otherwise make one label grow without measure.
const int maxExpansions = 10000;

} // namespace

class ZAVTranslation::Private
{
public:
    QString resolve(const QString &text, const QString &language, QSet<int> &active, int &expansions,
                    const ZAVTranslation *owner) const;

    // Filing a second text under the same language, number and column replaces the first.
    QHash<TextKey, QString> texts;
    int currentId = 0;
    QString currentLanguage;
    QHash<int, QString> textIds;
    // Keyed by placeholder number alone, so the arguments of a number serve its texts in every
    // language and column. Each pair is the argument's number and its value.
    QMultiHash<int, QPair<int, QString>> arguments;
    int currentColumn = 0;
};

// active holds the numbers being expanded on the way down to this call, while expansions counts
// over the whole recursion. With text 1 as "A #tr#2" and text 2 as "B #tr#1", resolving "#tr#1"
// gives "A B #tr#1": the inner 1 is still active and stays.
QString ZAVTranslation::Private::resolve(const QString &text, const QString &language, QSet<int> &active,
                                         int &expansions, const ZAVTranslation *owner) const
{
    QString result;
    int position = 0;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += text.midRef(position, match.capturedStart() - position);
        // Moved on before any of the exits below, so a placeholder that adds nothing to the result
        // disappears from it.
        position = match.capturedEnd();

        bool ok = false;
        const int number = match.captured(1).toInt(&ok);
        if (ok && active.contains(number)) {
            // A text that names itself keeps that placeholder: it is resolved once, not again.
            result += match.captured(0);
            continue;
        }
        if (ok && expansions >= maxExpansions) {
            result += match.captured(0);
            continue;
        }
        if (!ok)
            continue; // no text can carry a number this large: like a missing text
        ++expansions;
        // A missing text comes back as an empty string, so its placeholder is replaced by nothing.
        QString value = texts.value(TextKey{language, number, currentColumn});
        // Arguments go in before the recursion, so a placeholder inside an argument's value is
        // resolved too.
        owner->resolveArguments(value, number);
        active.insert(number);
        result += resolve(value, language, active, expansions, owner);
        // Only nesting is blocked, not repetition: once removed, the same number can be expanded
        // again later in the text, as in "#tr#1 / #tr#1".
        active.remove(number);
    }
    result += text.midRef(position);
    return result;
}

ZAVTranslation::ZAVTranslation() = default;

// Const callers can create the object too, since the pointer is mutable. Code that only asks for
// something tests the pointer itself, which keeps an element without texts free of the allocation.
ZAVTranslation::Private *ZAVTranslation::data() const
{
    if (!d)
        d = new Private;
    return d;
}

ZAVTranslation::~ZAVTranslation()
{
    delete d;
}

void ZAVTranslation::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                        ObjectSettings *settings, const QString &nameSpace)
{
    Q_UNUSED(settings)
    Q_UNUSED(nameSpace)
    if (nodeName == QLatin1String("TR")) {
        int id = 0;
        if (ZAVXml::getAttribute(QStringLiteral("id"), attributes, id))
            data()->currentId = id;
        QString textId;
        ZAVXml::getAttribute(QStringLiteral("textid"), attributes, textId);
        Private *p = data();
        p->textIds.insert(p->currentId, textId);
    } else if (nodeName == QLatin1String("Text")) {
        QString language;
        if (ZAVXml::getAttribute(QStringLiteral("lang"), attributes, language))
            data()->currentLanguage = language;
    } else if (nodeName == QLatin1String("Arg") || nodeName == QLatin1String("VArg")) {
        int id = 0;
        // An argument without number cannot be referred to by any marker.
        if (!ZAVXml::getAttribute(QStringLiteral("id"), attributes, id))
            return;
        QString value;
        ZAVXml::getAttribute(QStringLiteral("T"), attributes, value);
        Private *p = data();
        // insert on a multi hash keeps earlier pairs, so one placeholder can have several
        // arguments.
        p->arguments.insert(p->currentId, qMakePair(id, value));
    }
}

void ZAVTranslation::applyXMLCharacters(const QString &nodeName, const QString &characters,
                                        ObjectSettings *settings, const QString &nameSpace)
{
    Q_UNUSED(settings)
    Q_UNUSED(nameSpace)
    if (nodeName == QLatin1String("Text")) {
        Private *p = data();
        p->texts.insert(TextKey{p->currentLanguage, p->currentId, p->currentColumn}, characters);
    }
}

QString ZAVTranslation::resolveTranslation(const QString &text, QString language)
{
    QSet<int> active;
    int expansions = 0;
    const QString result = data()->resolve(text, language, active, expansions, this);
    if (expansions >= maxExpansions) {
        DURAVOLOG(WARNING) << "Translatable text nests too deeply, placeholders left unresolved: "
                           << text.left(200);
    }
    return result;
}

void ZAVTranslation::resolveArguments(QString &text, int number) const
{
    if (!d)
        return;
    // QMultiHash returns the values of a key with the latest insertion first; the loop below
    // relies on this when it keeps the first value it sees for each number.
    const QList<QPair<int, QString>> pairs = d->arguments.values(number);
    if (pairs.isEmpty())
        return;
    // The argument added last wins when the host sends a number twice.
    QHash<QString, QString> values;
    for (const auto &pair : pairs) {
        // Compared as text with the digits of the marker, so "&01" does not find argument 1.
        const QString key = QString::number(pair.first);
        if (!values.contains(key))
            values.insert(key, pair.second);
    }
    // One pass over the text: "&1" never eats the start of "&12", and an inserted value is not
    // searched for markers again.
    QString result;
    int position = 0;
    auto it = argumentPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const auto found = values.constFind(match.captured(1));
        // The position stays where it was, so an unknown marker is copied along with the text
        // around it: with only argument 1 given as "A", "&1 of &2" becomes "A of &2".
        if (found == values.constEnd())
            continue;
        result += text.midRef(position, match.capturedStart() - position);
        result += found.value();
        position = match.capturedEnd();
    }
    // Nothing was replaced, so the caller's text is left untouched.
    if (position == 0 && result.isEmpty())
        return;
    result += text.midRef(position);
    text = result;
}

QString ZAVTranslation::getEDTID(int number) const
{
    return d ? d->textIds.value(number) : QString();
}

// Looks only at the placeholders written in the text itself, not at those their translations would
// bring in.
QStringList ZAVTranslation::getEDTIDs(const QString &text) const
{
    QStringList ids;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        bool ok = false;
        const int number = it.next().captured(1).toInt(&ok);
        // An unknown or too large number still adds an empty entry, so the list keeps one entry
        // per placeholder and positions match.
        ids.append(ok ? getEDTID(number) : QString());
    }
    return ids;
}

bool ZAVTranslation::hasTranslation()
{
    // Text ids or arguments alone do not count as a translation.
    return d && !d->texts.isEmpty();
}

void ZAVTranslation::setCurrentColumn(int column)
{
    // Column 0 is the default already, so setting it needs no private object.
    if (!d && column == 0)
        return;
    data()->currentColumn = column;
}
