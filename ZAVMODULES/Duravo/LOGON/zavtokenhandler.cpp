/*
 * Turns token operations into one-row data containers queued for a single host program, and turns
 * the broadcast answers back into state and signals. The request methods only send;
 * slotResponseCOMUIXML later filters the answers, finds the container by its format name and lets
 * handleAnswer update the token list, the spans and the last error. The first token granted arms a
 * single-shot timer, and the answer to each renewal arms it again, so the keep-alive is a chain
 * that continues only while answers come. The login state follows from whether the token list is
 * empty.
 */
#include "zavtokenhandler.h"

#include "kerberos.h"
#include "logmodule.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"
#include "zavscreenrequestsink.h"

#include <QPointer>
#include <QTimer>

#include <limits>
#include <vector>

namespace LogonInternal {
namespace {

const QString kProgram = QStringLiteral("LGPGM2745");

struct Field
{
    QString name;
    QString value;
    int size;
};

// The root is tested first because findChild looks only at descendants, and the answer may be the
// container itself or an object that holds it.
ZAVDataContainer *findContainer(QObject *root, const QString &name)
{
    if (auto *container = qobject_cast<ZAVDataContainer *>(root)) {
        if (container->objectName() == name)
            return container;
    }
    return root->findChild<ZAVDataContainer *>(name);
}

QString fieldText(ZAVDataContainer *container, const QString &field)
{
    return container->getTextValueByFieldName(field, 0).toString();
}

} // namespace
} // namespace LogonInternal

using namespace LogonInternal;

TokenDevice::TokenDevice(const QString &t, const QString &type)
    : token(t)
    , deviceType(type)
{
}

bool TokenDevice::operator==(const TokenDevice &other) const
{
    return token == other.token;
}

class ZAVTokenHandler::Private
{
public:
    enum class AnswerKind { Create, Renew, Delete };

    ZAVTokenHandler *q;
    LoginStates loginStates;
    // Not owned. When the queue is destroyed first this reads null, and send then logs a warning
    // and drops the request.
    QPointer<ZAVScreenRequestSink> queue;
    QString sessionId;
    bool useKerberos = false;
    QString kerberosServiceName;
    std::unique_ptr<Kerberos> ticket;
    QString userName;
    // In minutes, as armKeepAlive converts it. It stays 0 until a create or renewal answer
    // supplies ALIVESPAN.
    int keepAliveSpan = 0;
    int maxLifeTime = 0;
    QList<TokenDevice> tokens;
    QString lastError;
    // At most one keep-alive shot is pending: arming again replaces it.
    QTimer *keepAliveTimer = nullptr;

    void send(const QString &format, const QString &objectName, const std::vector<Field> &fields);
    void armKeepAlive();
    bool handleAnswer(ZAVDataContainer *container, AnswerKind kind);
    bool removeToken(const QString &token);
};

ZAVTokenHandler::ZAVTokenHandler(ZAVTokenHandlerParam &param, QObject *parent)
    : ZAVTokenHandler(param, ZAVScreenRequestSink::getDefault(), parent)
{
}

ZAVTokenHandler::ZAVTokenHandler(ZAVTokenHandlerParam &param, ZAVScreenRequestSink *queue, QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    d->q = this;
    d->queue = queue;
    if (queue)
        connect(queue, &ZAVScreenRequestSink::signalScreenAnswer, this, &ZAVTokenHandler::slotResponseCOMUIXML);
    d->sessionId = param.sessionId;
    d->useKerberos = param.useKerberos;
    d->kerberosServiceName = param.kerberosServiceName;
    // Built even when Kerberos is off, but asked for a ticket only when it is on.
    d->ticket = std::make_unique<Kerberos>(d->kerberosServiceName);
    d->keepAliveTimer = new QTimer(this);
    d->keepAliveTimer->setSingleShot(true);
    d->keepAliveTimer->setObjectName(QStringLiteral("tokenKeepAlive"));
    connect(d->keepAliveTimer, &QTimer::timeout, this, &ZAVTokenHandler::slotSendTokenKeepAlive);

    // The ticket is asked for once; every create request carries it. The signal goes out before
    // anyone could connect: callers find a failure through isUsingKerberos and getLastErrorMsg.
    if (d->useKerberos && !d->ticket->requestTicket()) {
        d->lastError = d->ticket->getErrorMessage();
        emit signalSendGeneralError(d->lastError);
        // From here on the handler works as if Kerberos had never been chosen: generateNewToken
        // demands a user name and a password and sends the LOGIN mode.
        d->useKerberos = false;
    }
}

ZAVTokenHandler::~ZAVTokenHandler() = default;

QString ZAVTokenHandler::getMainTokenString() const
{
    return d->tokens.isEmpty() ? QString() : d->tokens.first().token;
}

QString ZAVTokenHandler::getUserName() const
{
    return d->userName;
}

QString ZAVTokenHandler::getLastErrorMsg() const
{
    return d->lastError;
}

int ZAVTokenHandler::getCurrentKeepAlive() const
{
    return d->keepAliveSpan;
}

int ZAVTokenHandler::getCurrentMaxLifeTime() const
{
    return d->maxLifeTime;
}

bool ZAVTokenHandler::isUsingKerberos() const
{
    return d->useKerberos;
}

ZAVTokenHandler::LoginStates ZAVTokenHandler::getLoginStates() const
{
    return d->loginStates;
}

QList<TokenDevice> ZAVTokenHandler::getTokens() const
{
    return d->tokens;
}

void ZAVTokenHandler::Private::send(const QString &format, const QString &objectName, const std::vector<Field> &fields)
{
    // The caller gets no signal for a request dropped here; the log line is the only trace. It
    // names the request but not its fields.
    if (!queue) {
        ZAVLOG(WARNING, sessionId) << "No screen request queue; token request" << objectName << "not sent.";
        return;
    }
    auto *container = new ZAVDataContainer(1, int(fields.size()));
    const QFlags<ZAVDataFormater::FieldType> types(ZAVDataFormater::InputField | ZAVDataFormater::TextField);
    for (int column = 0; column < int(fields.size()); ++column) {
        const Field &field = fields[size_t(column)];
        container->setColumnData(0, column, field.name, field.value, field.size, true, types);
    }
    container->setFormat(format);
    container->setObjectName(objectName);
    queue->requestScreen(kProgram, format, container, sessionId, userName);
}

void ZAVTokenHandler::Private::armKeepAlive()
{
    // Text that toInt cannot read also gives 0, so an answer without a usable span arms no timer.
    if (keepAliveSpan <= 0)
        return;
    // Half a minute before the span runs out; the host's value is bounded to what a timer takes.
    const qint64 ms = qint64(keepAliveSpan) * 60000 - 30000;
    // A span of 10 minutes gives 600000 - 30000 = 570000 ms, and 1 minute leaves 30000 ms. The
    // 64-bit product matters for spans above 35791 minutes, which would overflow an int before
    // qMin could cap them.
    keepAliveTimer->start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
}

void ZAVTokenHandler::generateNewToken(const QString &userName, const QString &password, const QString &deviceUuid,
                                       const QString &deviceType)
{
    // Incomplete input ends the call without a signal or an error text, so callers have to check
    // it themselves. With Kerberos the name and password may be empty.
    if (deviceUuid.isEmpty())
        return;
    if (!d->useKerberos && (userName.isEmpty() || password.isEmpty()))
        return;
    // Upper case with outer blanks removed and inner ones reduced to one: " abc  d " becomes "ABC
    // D". The name is set before sending because send passes it to the queue; the answer that
    // grants the first token replaces it.
    d->userName = userName.toUpper().simplified();

    std::vector<Field> fields{
        {QStringLiteral("LANGUAGE"), QStringLiteral("ENU"), 3},
        {QStringLiteral("DEVICETYPE"), deviceType, 4},
        {QStringLiteral("DEVICEUUID"), deviceUuid, 36},
        {QStringLiteral("TOKEN"), QString(), 32},
        {QStringLiteral("AUTHMODE"), d->useKerberos ? QStringLiteral("KERBEROS") : QStringLiteral("LOGIN"), 8}};
    if (d->useKerberos) {
        fields.push_back({QStringLiteral("KRBTOKEN"), QString::fromLatin1(d->ticket->getTicketBase64()), 4000});
        fields.push_back({QStringLiteral("TOKENTYPE"), QStringLiteral("INITIALIZE"), 18});
        fields.push_back({QStringLiteral("KRBSRVNAME"), d->kerberosServiceName, 50});
    } else {
        fields.push_back({QStringLiteral("USERNAME"), d->userName.toUpper(), 10});
        // Base64 makes 4 characters of 3 bytes, so a size of 40 corresponds to a password of 30
        // Latin-1 characters.
        fields.push_back({QStringLiteral("PASSWORD"), QString::fromLatin1(password.toLatin1().toBase64()), 40});
    }
    d->send(QStringLiteral("CRTTKN_CTL"), QStringLiteral("CRTTKN"), fields);
}

// Asks with a token instead of credentials. The answer has the same format as for the other
// overload, so handleAnswer treats both alike.
void ZAVTokenHandler::generateNewToken(QString token, QString deviceType)
{
    if (token.isEmpty() || deviceType.isEmpty())
        return;
    d->send(QStringLiteral("CRTTKN_CTL"), QStringLiteral("CRTTKN"),
            {{QStringLiteral("DEVICETYPE"), deviceType, 4}, {QStringLiteral("TOKEN"), token, 32}});
}

void ZAVTokenHandler::deleteToken(const QString &token, bool all)
{
    if (all) {
        // Entries stay in the list until the delete answers arrive. The loop runs over a copy, so
        // an answer handled while sending could not upset it.
        const QList<TokenDevice> held = d->tokens;
        for (const TokenDevice &entry : held)
            deleteToken(entry.token, false);
    }
    if (token.isNull())
        return;
    d->send(QStringLiteral("DLTTKN_CTL"), QStringLiteral("DLTTKN"), {{QStringLiteral("TOKEN"), token, 32}});
}

void ZAVTokenHandler::login()
{
}

void ZAVTokenHandler::logout()
{
    // One delete request per held token and no further one with an empty token.
    deleteToken(QString(), true);
}

// Sends one renewal per held token and does not restart the timer; that happens when an UPDTKN_CTL
// answer without a message comes in. With several tokens each such answer arms the one timer anew,
// so the last one decides the next shot.
void ZAVTokenHandler::slotSendTokenKeepAlive()
{
    const QList<TokenDevice> held = d->tokens;
    for (const TokenDevice &entry : held)
        d->send(QStringLiteral("UPDTKN_CTL"), QStringLiteral("UPDTKN"), {{QStringLiteral("TOKEN"), entry.token, 32}});
}

bool ZAVTokenHandler::Private::removeToken(const QString &token)
{
    return tokens.removeAll(TokenDevice(token, QString())) > 0;
}

// Applies one answer and returns true when the login state must be worked out and signalled again.
// A text in KRTMSG marks a failure and is dealt with before any other field is used; ERRGRP then
// decides how it is reported.
bool ZAVTokenHandler::Private::handleAnswer(ZAVDataContainer *container, AnswerKind kind)
{
    const QString message = fieldText(container, QStringLiteral("KRTMSG")).trimmed();
    if (!message.isEmpty()) {
        const QString group = fieldText(container, QStringLiteral("ERRGRP")).trimmed();
        if (group == QLatin1String("GENERAL")) {
            lastError = QStringLiteral("General error: %1").arg(message);
            emit q->signalSendTokenError(lastError);
            return false;
        }
        if (group == QLatin1String("EXPIRED")) {
            lastError = QStringLiteral("Token expired: %1").arg(message);
            emit q->signalSendTokenError(lastError);
            QString token = fieldText(container, QStringLiteral("TOKEN"));
            if (kind == AnswerKind::Delete)
                token = token.trimmed();
            // The comparison needs the exact text, so a token that is not held removes nothing.
            // The login state is signalled in that case too.
            removeToken(token);
            return true;
        }
        if (group == QLatin1String("KRBERR") && kind == AnswerKind::Create) {
            lastError = QStringLiteral("Kerberos error: %1").arg(message);
            // Cleared before the signal goes out, so that a slot which directly asks for a token
            // again already uses the LOGIN mode.
            useKerberos = false;
            emit q->signalSendTokenError(lastError);
        }
        return false;
    }

    switch (kind) {
    case AnswerKind::Create: {
        const QString token = fieldText(container, QStringLiteral("TOKEN"));
        const QString deviceType = fieldText(container, QStringLiteral("DEVICETYPE"));
        // Only a token granted while none is held sets the user name, the spans, the timer and the
        // communication token. Later ones are appended, which keeps the first as main token. Once
        // the list has run empty, the next grant counts as the first again.
        if (tokens.isEmpty()) {
            userName = fieldText(container, QStringLiteral("USERNAME"));
            tokens.append(TokenDevice(token, deviceType));
            maxLifeTime = fieldText(container, QStringLiteral("MAXSPAN")).toInt();
            keepAliveSpan = fieldText(container, QStringLiteral("ALIVESPAN")).toInt();
            armKeepAlive();
            emit q->signalSendToken(token);
            // Tested after the signal, since a connected slot may have destroyed the queue.
            if (queue)
                queue->setCommunicationToken(token);
        } else {
            tokens.append(TokenDevice(token, deviceType));
        }
        return true;
    }
    case AnswerKind::Renew:
        maxLifeTime = fieldText(container, QStringLiteral("MAXSPAN")).toInt();
        keepAliveSpan = fieldText(container, QStringLiteral("ALIVESPAN")).toInt();
        armKeepAlive();
        // A renewal leaves the token list as it is, so there is no login state to announce.
        return false;
    case AnswerKind::Delete:
        // Directly connected slots still find the token in getTokens; the login state signal
        // follows after the removal.
        emit q->signalTokenDeleted();
        removeToken(fieldText(container, QStringLiteral("TOKEN")).trimmed());
        return true;
    }
    return false;
}

void ZAVTokenHandler::slotResponseCOMUIXML(const QUuid &, const QString &program, QObject *answer)
{
    if (program != kProgram || !answer)
        return;

    // A control answer ends here whatever its type: tokens, timer and login state stay untouched,
    // and listeners learn of an error or exit through the signals alone.
    if (auto *control = qobject_cast<ZAVCOMControl *>(answer)) {
        const ZAVCOMControl::ResponseType type = control->getType();
        if (type == ZAVCOMControl::ErrorSignalisation) {
            d->lastError = control->getMessage().isEmpty() ? QStringLiteral("Timeout error occured.") : control->getMessage();
            emit signalSendGeneralError(d->lastError);
            emit signalComError();
        } else if (type == ZAVCOMControl::Exit) {
            emit signalComError();
        }
        return;
    }

    bool changed = false;
    // The first format found wins, in the order create, renew, delete; one answer is handled as
    // one kind only.
    if (ZAVDataContainer *create = findContainer(answer, QStringLiteral("CRTTKN_CTL")))
        changed = d->handleAnswer(create, Private::AnswerKind::Create);
    else if (ZAVDataContainer *renew = findContainer(answer, QStringLiteral("UPDTKN_CTL")))
        changed = d->handleAnswer(renew, Private::AnswerKind::Renew);
    else if (ZAVDataContainer *removal = findContainer(answer, QStringLiteral("DLTTKN_CTL")))
        changed = d->handleAnswer(removal, Private::AnswerKind::Delete);
    else
        return;

    // Deleting one of two tokens keeps LoggedIn set, deleting the last clears it. The signal also
    // goes out when the flags did not change, for example after a second token was granted.
    if (changed) {
        if (d->tokens.isEmpty())
            d->loginStates &= ~LoginStates(LoggedIn);
        else
            d->loginStates |= LoggedIn;
        emit signalLoginStates(d->loginStates);
    }
}
