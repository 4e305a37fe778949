#include "sessionhost.h"

#include <QMutex>
#include <QSet>
#include <QXmlStreamReader>
#include <QtEndian>

namespace ZavHostSim {

namespace {

// Field widths of the login record, in their order.
const int kWidths[] = {15, 10, 3, 10, 20, 15, 5, 10, 10, 3, 10, 1, 12, 1, 1, 10, 36};
const int kPlainLength = 172;
const int kTokenLength = 205;

bool isZlibHeader(const char *p)
{
    const auto cmf = static_cast<unsigned char>(p[0]);
    const auto flg = static_cast<unsigned char>(p[1]);
    return (cmf & 0x0F) == 8 && ((cmf << 8) | flg) % 31 == 0;
}

} // namespace

struct SessionHost::Shared
{
    mutable QMutex mutex;
    QSet<int> sessionConnections;
    QList<LoginRecord> logins;
    QList<SessionTelegram> telegrams;
    QList<SessionReply> loginAnswers;
    int nextLoginAnswer = 0;
    std::function<SessionReply(const LoginRecord &)> loginResponder;
    std::function<SessionReply(const SessionTelegram &)> telegramResponder;
    SessionHost *owner = nullptr;
};

LoginRecord LoginRecord::parse(const QByteArray &header, const QByteArray &payload)
{
    LoginRecord r;
    r.header = header;
    if (header.size() == 39) {
        const QString application = QString::fromLatin1(header.mid(0, 10));
        const QString kind = QString::fromLatin1(header.mid(10, 10));
        const QString version = QString::fromLatin1(header.mid(20, 9));
        const QString protocol = QString::fromLatin1(header.mid(29, 10));
        r.loginKind = kind.trimmed();
        r.headerOk = application == QLatin1String("KRTUI     ")
                     && (kind == QLatin1String("VK        ") || kind == QLatin1String("VKTOKEN   "))
                     && version == QLatin1String("V01R01M01") && protocol == QLatin1String("UIXML     ");
    }
    r.record = SessionHost::unpack(payload, &r.compressed);
    r.withToken = r.loginKind == QLatin1String("VKTOKEN");
    r.lengthOk = r.record.size() == (r.withToken ? kTokenLength : kPlainLength);
    const QString text = QString::fromLatin1(r.record);
    QString *fields[] = {&r.hostAddress,   &r.sessionId,  &r.startType,     &r.userName,
                         &r.password,      &r.profileName, &r.port,         &r.hostSystem,
                         &r.iniSection,    &r.language,   &r.reserved,      &r.logLevel,
                         &r.clientVersion, &r.serverTransformation, &r.sessionController, &r.device,
                         &r.startCentreId};
    int position = 0;
    for (int i = 0; i < 17; ++i) {
        *fields[i] = text.mid(position, kWidths[i]);
        position += kWidths[i];
    }
    if (r.withToken)
        r.token = text.mid(position + 1, 32);
    return r;
}

SessionReply SessionReply::status(const QString &code, const QString &message)
{
    SessionReply reply;
    reply.payloads << code.leftJustified(16).toLatin1() + message.toUtf8();
    return reply;
}

SessionReply SessionReply::display(const QByteArray &xml)
{
    SessionReply reply;
    reply.payloads << (xml.isEmpty() ? SessionHost::displayXml() : xml);
    return reply;
}

SessionReply SessionReply::control(const QString &type, const QString &message)
{
    SessionReply reply;
    reply.payloads << ScreenHost::controlXml(type, message);
    return reply;
}

SessionReply SessionReply::silent()
{
    return SessionReply();
}

SessionReply SessionReply::drop()
{
    SessionReply reply;
    reply.close = true;
    return reply;
}

SessionHost::SessionHost(QObject *parent)
    : QObject(parent)
    , mShared(std::make_shared<Shared>())
{
    qRegisterMetaType<ZavHostSim::LoginRecord>();
    mShared->owner = this;
    std::weak_ptr<Shared> weak = mShared;
    mScreen.setTelegramHandler([weak](const Telegram &telegram, Reply *reply) {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return false;
        if (telegram.initial && telegram.header.startsWith("KRTUI")) {
            const LoginRecord record = LoginRecord::parse(telegram.header, telegram.payload);
            SessionReply answer = SessionReply::display();
            {
                QMutexLocker locker(&shared->mutex);
                shared->sessionConnections.insert(telegram.connection);
                LoginRecord kept = record;
                kept.connection = telegram.connection;
                shared->logins.append(kept);
                if (shared->nextLoginAnswer < shared->loginAnswers.size()) {
                    answer = shared->loginAnswers.at(shared->nextLoginAnswer++);
                } else if (shared->loginResponder) {
                    auto responder = shared->loginResponder;
                    locker.unlock();
                    answer = responder(record);
                }
            }
            LoginRecord announced = record;
            announced.connection = telegram.connection;
            QMetaObject::invokeMethod(shared->owner, [owner = shared->owner, announced] { emit owner->loginReceived(announced); },
                                      Qt::QueuedConnection);
            reply->payloads = answer.payloads;
            reply->close = answer.close;
            return true;
        }
        {
            QMutexLocker locker(&shared->mutex);
            if (!shared->sessionConnections.contains(telegram.connection))
                return false;
        }
        SessionTelegram t;
        t.connection = telegram.connection;
        t.payload = unpack(telegram.payload, &t.compressed);
        QXmlStreamReader xml(t.payload);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("Control")) {
                    for (const QXmlStreamAttribute &a : xml.attributes())
                        t.attributes.insert(a.name().toString(), a.value().toString());
                    t.controlType = t.attributes.value(QStringLiteral("type"));
                }
                break;
            }
        }
        SessionReply answer;
        {
            QMutexLocker locker(&shared->mutex);
            shared->telegrams.append(t);
            auto responder = shared->telegramResponder;
            locker.unlock();
            if (responder)
                answer = responder(t);
            else if (t.controlType == QLatin1String("MenuRequest")
                     && t.attributes.value(QStringLiteral("mnu")) == QLatin1String("--EXITSESSION--"))
                answer = SessionReply::control(QStringLiteral("Exit"));
        }
        reply->payloads = answer.payloads;
        reply->close = answer.close;
        return true;
    });
}

SessionHost::~SessionHost()
{
    mScreen.stop();
    mScreen.setTelegramHandler({});
}

bool SessionHost::start(quint16 port, bool ownThread)
{
    return mScreen.start(port, ownThread);
}

void SessionHost::stop()
{
    mScreen.stop();
}

quint16 SessionHost::port() const
{
    return mScreen.port();
}

ScreenHost *SessionHost::screenHost()
{
    return &mScreen;
}

void SessionHost::setLoginAnswers(const QList<SessionReply> &answers)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->loginAnswers = answers;
    mShared->nextLoginAnswer = 0;
}

void SessionHost::setLoginResponder(std::function<SessionReply(const LoginRecord &)> responder)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->loginResponder = std::move(responder);
}

void SessionHost::setTelegramResponder(std::function<SessionReply(const SessionTelegram &)> responder)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->telegramResponder = std::move(responder);
}

QList<LoginRecord> SessionHost::logins() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->logins;
}

int SessionHost::loginCount() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->logins.size();
}

QList<SessionTelegram> SessionHost::telegrams() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->telegrams;
}

int SessionHost::keepAliveCount() const
{
    QSet<int> sessions;
    {
        QMutexLocker locker(&mShared->mutex);
        sessions = mShared->sessionConnections;
    }
    int count = 0;
    const QList<Telegram> all = const_cast<ScreenHost &>(mScreen).simulator()->telegrams();
    for (const Telegram &t : all) {
        if (t.keepAlive && sessions.contains(t.connection))
            ++count;
    }
    return count;
}

void SessionHost::sendToSessions(const QByteArray &payload)
{
    mScreen.simulator()->sendToAll(Codec::multiServer(payload, -1, false));
}

void SessionHost::dropSessions()
{
    mScreen.simulator()->closeConnections();
}

void SessionHost::clear()
{
    {
        QMutexLocker locker(&mShared->mutex);
        mShared->logins.clear();
        mShared->telegrams.clear();
        mShared->nextLoginAnswer = 0;
    }
    mScreen.clear();
}

QByteArray SessionHost::unpack(const QByteArray &payload, bool *compressed)
{
    if (compressed)
        *compressed = false;
    if (payload.size() >= 6 && isZlibHeader(payload.constData() + 4)) {
        const quint32 announced = qFromBigEndian<quint32>(payload.constData());
        // A bound on what a peer may announce, before memory is taken for it.
        if (announced <= 64u * 1024u * 1024u) {
            const QByteArray plain = qUncompress(payload);
            if (!plain.isEmpty() || announced == 0) {
                if (compressed)
                    *compressed = true;
                return plain;
            }
        }
    }
    return payload;
}

QByteArray SessionHost::displayXml(const QString &title)
{
    return ScreenHost::document(QStringLiteral("<SubDisplay Name=\"MAIN\" dds=\"LGDSP835\" fmt=\"MENU\" T=\"%1\" "
                                               "user=\"USER\"/>")
                                    .arg(title.toHtmlEscaped())
                                    .toUtf8());
}

} // namespace ZavHostSim
