/*
 * Turns declared connections into Qt connections in two phases. While the XML is read,
 * applyXMLAttributes checks a Connection element and adds it to mConnections; finishElement then
 * walks that list, looks up the objects at and below the parent by name pattern and connects the
 * pairs. The named objects therefore have to exist before finishElement runs, since objects
 * created later are not found. Errors are gathered per declaration and written to the log as one
 * entry.
 */
#include "zavsignalmapper.h"

#include "logmodule.h"
#include "zavxml.h"

#include <QMetaObject>
#include <QRegExp>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kMapperModule = QStringLiteral("Scenor");

QString mapperQuoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Builds the expression for a name. Wildcards are rewritten, so "btn*" becomes "^btn.*$" and "F?"
// becomes "^F.$"; a name flagged as regex gets only the anchors. The anchors are needed because
// the lookup searches inside object names, and "OK" would otherwise also hit "btnOK".
QString mapperNamePattern(const QString &name, bool regex)
{
    if (regex)
        return QLatin1Char('^') + name + QLatin1Char('$');
    QString pattern = name;
    pattern.replace(QLatin1Char('*'), QStringLiteral(".*"));
    pattern.replace(QLatin1Char('?'), QLatin1Char('.'));
    return QLatin1Char('^') + pattern + QLatin1Char('$');
}

// findChildren descends through the whole tree but leaves out the parent itself, so the parent is
// tested separately and comes last in the list. A connection can thus name the owner of the mapper
// as its sender or receiver.
QList<QObject *> mapperMatchingObjects(QObject *parent, const QString &pattern)
{
    const QRegExp expression(pattern);
    QList<QObject *> found = parent->findChildren<QObject *>(expression);
    if (expression.indexIn(parent->objectName()) != -1)
        found << parent;
    return found;
}

// An object without the property yields an invalid variant, which reads as false, so objects take
// part unless they are marked.
bool mapperSkips(QObject *object)
{
    return object->property("SignalMapperNoConnection").toBool();
}

} // namespace

ZAVSignalMapper::ZAVSignalMapper(QObject *parent) : QObject(parent) {}

ZAVSignalMapper::~ZAVSignalMapper() = default;

void ZAVSignalMapper::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                         ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == getNodeName()) {
        ZAVCommonObject::interpretXMLAttributes(attributes, settings, sessionId);
        return;
    }
    if (nodeName != QLatin1String("Connection"))
        return;

    Connection connection;
    // The keyboard descriptions write the names out ("sender", "receiver", "signal"); the short
    // names win when both are given.
    struct Field
    {
        const char *name;
        const char *longName;
        QString *value;
    };
    // Each entry points into the local connection, so the loop fills the struct directly. Nothing
    // reaches mConnections until all four values are there: the first missing or empty one is
    // logged under its short name and drops the whole declaration.
    const QList<Field> required = {{"send", "sender", &connection.sender},
                                   {"rcvr", "receiver", &connection.receiver},
                                   {"sig", "signal", &connection.signal},
                                   {"slot", "slot", &connection.slot}};
    for (const Field &field : required) {
        const QString name = QString::fromLatin1(field.name);
        if (!ZAVXml::getAttribute(QStringList{name, QString::fromLatin1(field.longName)}, attributes, *field.value)
            || field.value->isEmpty()) {
            const QString error = QStringLiteral("The Attribut ") + mapperQuoted(name) + QStringLiteral(" is empty or not available");
            ZAVLOG(ERROR, kMapperModule) << "SignalMapper Attritbut Error! " << error;
            return;
        }
    }
    // The type is optional; left empty, it becomes 0 in connectionTypeNumber and so an automatic
    // connection.
    ZAVXml::getAttribute(QStringLiteral("type"), attributes, connection.type);
    QString regex;
    // Only the exact text "1" switches to regular expressions; "true" or a missing attribute
    // leaves the wildcards in force.
    connection.regex = ZAVXml::getAttribute(QStringLiteral("regex"), attributes, regex) && regex == QLatin1String("1");
    mConnections << connection;
}

void ZAVSignalMapper::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVSignalMapper::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

QSet<QString> ZAVSignalMapper::getObjectNodeNames()
{
    return {QStringLiteral("Connection")};
}

// Lists what was declared, including entries that finishElement could not connect.
QList<ZAVSignalMapper::Connection> ZAVSignalMapper::getConnections() const
{
    return mConnections;
}

// Capture groups tell the names apart: 3 to 7 stand for auto, direct, queued, blocking queued and
// unique, 8 for auto-compat. "QueuedConnection" fills group 5 and gives 2, "128" is returned as a
// number, and "5" or an unknown word does not match and gives 0. A further capturing bracket in
// the expression would shift the group numbers used below.
int ZAVSignalMapper::connectionTypeNumber(const QString &type)
{
    QRegExp expression(QStringLiteral("(((?:([Aa]uto)|([Dd]irect)|([Qq]ueued)|([Bb]locking[Qq]ueued)|([Uu]nique))|"
                                      "([Aa]uto[Cc]ompat))([Cc]onnection)?|[01234]|128)"));
    // Matched as a whole: with minimal matching the whole-text match would stop at the shortest
    // alternative and refuse "QueuedConnection" and "128".
    if (type.isEmpty() || !expression.exactMatch(type))
        return 0;
    bool isNumber = false;
    const int number = type.toInt(&isNumber);
    if (isNumber)
        return number;
    if (!expression.cap(8).isEmpty())
        return 3;
    if (!expression.cap(3).isEmpty())
        return 0;
    if (!expression.cap(4).isEmpty())
        return 1;
    if (!expression.cap(5).isEmpty())
        return 2;
    if (!expression.cap(6).isEmpty())
        return 4;
    if (!expression.cap(7).isEmpty())
        return 128;
    return 0;
}

Qt::ConnectionType ZAVSignalMapper::toConnectionType(int number)
{
    switch (number) {
    case 1:
        return Qt::DirectConnection;
    case 2:
        return Qt::QueuedConnection;
    case 4:
        return Qt::BlockingQueuedConnection;
    case 128:
        return Qt::UniqueConnection;
    default:
        return Qt::AutoConnection;
    }
}

// Returns false when either object is null or Qt refuses the connection, for instance because a
// signature is unknown or a unique connection already exists. Normalizing removes needless spaces:
// "valueChanged( int )" becomes "2valueChanged(int)".
bool ZAVSignalMapper::connectObjects(QObject *sender, const QString &signal, QObject *receiver, const QString &slot,
                                     Qt::ConnectionType type)
{
    if (!sender || !receiver)
        return false;
    const QByteArray signalCode = "2" + QMetaObject::normalizedSignature(signal.toLatin1().constData());
    const QByteArray slotCode = "1" + QMetaObject::normalizedSignature(slot.toLatin1().constData());
    return bool(QObject::connect(sender, signalCode.constData(), receiver, slotCode.constData(), type));
}

void ZAVSignalMapper::finishElement(const QString &, ObjectSettings *, const QString &)
{
    QObject *owner = parent();
    if (!owner) {
        ZAVLOG(ERROR, kMapperModule) << "SignalMapper has no parent, to connect sibling together";
        return;
    }
    for (const Connection &connection : qAsConst(mConnections)) {
        QStringList errors;
        const int typeNumber = connectionTypeNumber(connection.type);
        const QList<QObject *> senders = mapperMatchingObjects(owner, mapperNamePattern(connection.sender, connection.regex));
        const QList<QObject *> receivers = mapperMatchingObjects(owner, mapperNamePattern(connection.receiver, connection.regex));
        if (senders.isEmpty())
            errors << QStringLiteral("Sender ") + mapperQuoted(connection.sender) + QStringLiteral(" not found!");
        if (receivers.isEmpty())
            errors << QStringLiteral("Receiver ") + mapperQuoted(connection.receiver) + QStringLiteral(" not found!");

        // Connects as a cross product: two senders and three receivers give up to six connections.
        // With an empty list on either side no pair is formed, and only the errors above are
        // reported.
        for (QObject *sender : senders) {
            for (QObject *receiver : receivers) {
                if (mapperSkips(sender) || mapperSkips(receiver))
                    continue;
                // Every display object lives in the GUI thread: a blocking connection between
                // two of them would wait for itself.
                if (typeNumber == 4 && sender->thread() == receiver->thread()) {
                    errors << QStringLiteral("Blocking queued connection between ") + mapperQuoted(sender->objectName())
                                  + QStringLiteral(" and ") + mapperQuoted(receiver->objectName())
                                  + QStringLiteral(" of one thread refused!");
                    continue;
                }
                if (connectObjects(sender, connection.signal, receiver, connection.slot, toConnectionType(typeNumber)))
                    continue;
                // The failed connect does not say why, so the signal and the slot are looked up to
                // name the missing one. The pointer to the logfile is added only when no error has
                // been collected for this declaration so far.
                if (sender->metaObject()->indexOfSignal(connection.signal.toLatin1().constData()) < 0)
                    errors << QStringLiteral("Signal ") + mapperQuoted(connection.signal) + QStringLiteral(" for sender ")
                                  + mapperQuoted(sender->objectName()) + QStringLiteral(" not found!");
                if (receiver->metaObject()->indexOfSlot(connection.slot.toLatin1().constData()) < 0)
                    errors << QStringLiteral("Slot ") + mapperQuoted(connection.slot) + QStringLiteral(" for receiver ")
                                  + mapperQuoted(receiver->objectName()) + QStringLiteral(" not found!");
                if (errors.isEmpty())
                    errors << QStringLiteral("Read the logfile of Duravo to get the specified connection error!");
            }
        }

        if (errors.isEmpty())
            continue;
        QString text = QStringLiteral("SignalMapper connection failed!");
        for (const QString &error : qAsConst(errors))
            text += QStringLiteral("\nDescription: ") + error;
        text += QStringLiteral("\nConnection(Sender:%1, Signal:%2, Receiver:%3, Slot:%4, Type:%5, RegEx:%6)")
                    .arg(connection.sender, connection.signal, connection.receiver, connection.slot)
                    .arg(typeNumber)
                    .arg(connection.regex ? 1 : 0);
        ZAVLOG(ERROR, kMapperModule) << text;
    }
}

QT_WARNING_POP
