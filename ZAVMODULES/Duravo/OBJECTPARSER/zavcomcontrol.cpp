/*
 * Turns the attributes of a control answer into a type and texts, and a type back into readable
 * words. One table serves both directions: applyXMLAttributes searches it by attribute value,
 * getResponseTypeAsString by type. Type and type text are stored apart, so setType and
 * setTypeString do not affect each other.
 */
#include "zavcomcontrol.h"

#include <QXmlAttributes>

class ZAVCOMControlPrivate
{
public:
    ZAVCOMControl::ResponseType type = ZAVCOMControl::Undefined;
    // The word as received, kept even when no table row matches it and type is Undefined.
    QString typeText;
    QString message;
    QString messageId;
    QString display;
    QString state;
};

namespace {

// Links a type to its attribute value and its readable name. A new enumerator needs a row, and the
// Undefined row must stay first because it is the fallback text.
struct TypeEntry
{
    ZAVCOMControl::ResponseType type;
    const char *attribute; // null: never read from a telegram
    const char *text;
};

// Attribute values are the host's; they are compared exactly, case included.
const TypeEntry kTypes[] = {
    {ZAVCOMControl::Undefined, nullptr, "Undefined response type"},
    {ZAVCOMControl::Confirmation, "Confirmation", "Confirmation telegram"},
    {ZAVCOMControl::NoData, "NoData", "No new data telegram"},
    {ZAVCOMControl::Exit, "Exit", "Exit telegram"},
    {ZAVCOMControl::ErrorSignalisation, nullptr, "Error signalisation"},
    {ZAVCOMControl::MessageFatal, "Fatal", "Message fatal telegram"},
    {ZAVCOMControl::MessageError, "Error", "Message error telegram"},
    {ZAVCOMControl::MessageWarning, "Warning", "Message warning telegram"},
    {ZAVCOMControl::MessageInfo, "Info", "Message info telegram"},
    {ZAVCOMControl::MessageDebug, "Debug", "Message debug telegram"},
    {ZAVCOMControl::BreakMessage, "BreakMessage", "Break message telegram"},
    {ZAVCOMControl::DisplayClose, "DisplayClose", "Command for display close"},
    {ZAVCOMControl::SessionController, "SC", "Message for the session controller"},
    {ZAVCOMControl::MenuRequestError, "MenuRequestError", "Menu Request fails"},
};

} // namespace

ZAVCOMControl::ZAVCOMControl(QObject *parent) : QObject(parent), d(new ZAVCOMControlPrivate) {}

// Sets the type alone; the type text stays empty.
ZAVCOMControl::ZAVCOMControl(ResponseType type, QObject *parent) : QObject(parent), d(new ZAVCOMControlPrivate)
{
    d->type = type;
}

ZAVCOMControl::~ZAVCOMControl() = default;

// The reference leads into the private object: writing through it changes the type, and it must
// not outlive this object.
ZAVCOMControl::ResponseType &ZAVCOMControl::getType()
{
    return d->type;
}

// Needs a variable, since a bare enumerator does not bind to a non-const reference.
void ZAVCOMControl::setType(ResponseType &type)
{
    d->type = type;
}

QString ZAVCOMControl::getTypeString() const
{
    return d->typeText;
}

void ZAVCOMControl::setTypeString(const QString &text)
{
    d->typeText = text;
}

QString ZAVCOMControl::getMessage() const
{
    return d->message;
}

void ZAVCOMControl::setMessage(const QString &message)
{
    d->message = message;
}

QString ZAVCOMControl::getMessageId() const
{
    return d->messageId;
}

void ZAVCOMControl::setMessageId(const QString &id)
{
    d->messageId = id;
}

QString ZAVCOMControl::getDisplay() const
{
    return d->display;
}

void ZAVCOMControl::setDisplay(const QString &display)
{
    d->display = display;
}

QString ZAVCOMControl::getState() const
{
    return d->state;
}

void ZAVCOMControl::setState(const QString &state)
{
    d->state = state;
}

QString ZAVCOMControl::getResponseTypeAsString() const
{
    for (const TypeEntry &entry : kTypes) {
        if (entry.type == d->type)
            return QString::fromLatin1(entry.text);
    }
    // Every enumerator has a row, so only a value cast from outside the enum gets here.
    return QString::fromLatin1(kTypes[0].text);
}

void ZAVCOMControl::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *,
                                       const QString &)
{
    const auto take = [&attributes](const char *name, QString &target) {
        const int index = attributes.index(QLatin1String(name));
        if (index >= 0)
            target = attributes.value(index);
    };
    take("message", d->message);
    take("id", d->messageId);
    take("display", d->display);
    take("state", d->state);

    // Unlike the texts above, the type does not survive from an earlier element: without "type" it
    // ends as Undefined, while type text and object name keep their old values.
    d->type = Undefined;
    const int index = attributes.index(QLatin1String("type"));
    if (index < 0)
        return;
    d->typeText = attributes.value(index);
    for (const TypeEntry &entry : kTypes) {
        // The null check skips rows that no element may select. "SC" gives SessionController (12);
        // "sc" matches nothing and leaves Undefined.
        if (entry.attribute && d->typeText == QLatin1String(entry.attribute)) {
            d->type = entry.type;
            break;
        }
    }
    // Also done for an unknown type, so the object carries the host's word as its name.
    setObjectName(d->typeText);
}

void ZAVCOMControl::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVCOMControl::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVCOMControl::finishElement(const QString &, ObjectSettings *, const QString &) {}
