/*
 * Answers logins and later session telegrams on the port of a ScreenHost, which keeps serving
 * screen requests on other connections. The handler set in the constructor sees a telegram first:
 * an initial one with a KRTUI header becomes a LoginRecord and marks its connection as a session,
 * later ones on such a connection become SessionTelegrams, and the rest go back to the ScreenHost.
 * A DynDisplay telegram also changes an in-memory store, which dynDisplayLoadAnswer turns into XML
 * rows. Handler and callers share state in Shared under its mutex, while gates and responders run
 * with the mutex free.
 */
#include "sessionhost.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QXmlStreamReader>
#include <QtEndian>

namespace ZavHostSim {

namespace {

// Field widths of the login record, in their order.
const int kWidths[] = {15, 10, 3, 10, 20, 15, 5, 10, 10, 3, 10, 1, 12, 1, 1, 10, 36};
// The sum of kWidths; a change to a width has to change this too, or LoginRecord::parse reports a
// wrong length.
const int kPlainLength = 172;
// The plain record, one character in between and a 32-character token: 172 + 1 + 32.
const int kTokenLength = 205;

// Tests the two bytes that open a zlib stream: the low four bits of the first name the deflate
// method (8), and both read as a big-endian number divide by 31. For 78 9C that is 30876 = 31 *
// 996. The caller must make sure that two bytes are there.
bool isZlibHeader(const char *p)
{
    const auto cmf = static_cast<unsigned char>(p[0]);
    const auto flg = static_cast<unsigned char>(p[1]);
    return (cmf & 0x0F) == 8 && ((cmf << 8) | flg) % 31 == 0;
}

// Two entries share a place in the store: same folder, display and format, and the same user
// for "USER", the same device for "DEVICE", neither for "DEFAULT", both for other folders.
bool sameScope(const StoredDynDisplay &a, const StoredDynDisplay &b)
{
    if (a.folder != b.folder || a.display != b.display || a.format != b.format)
        return false;
    // The folders are equal from here on, so testing a's folder is enough for both.
    if (a.folder == QLatin1String("DEFAULT"))
        return true;
    if (a.folder == QLatin1String("USER"))
        return a.user == b.user;
    if (a.folder == QLatin1String("DEVICE"))
        return a.device == b.device;
    return a.user == b.user && a.device == b.device;
}

// Reads to the end, because an error may sit behind the last good element. An empty document has
// no element and fails.
bool wellFormedXml(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    bool sawElement = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            sawElement = true;
    }
    return sawElement && !reader.hasError();
}

// Reads the target and, for a save, the document of a "DynDisplay" telegram; the reason is set
// when the telegram is unusable whoever sent it.
DynDisplayRequest readDynDisplay(const SessionTelegram &t)
{
    DynDisplayRequest request;
    request.connection = t.connection;
    // Action and key parts are trimmed and upper-cased here, as storeDynDisplay and findDynDisplay
    // do with theirs, so sameScope can compare them exactly.
    request.action = t.attributes.value(QStringLiteral("action")).trimmed().toUpper();
    StoredDynDisplay &target = request.target;
    target.user = t.attributes.value(QStringLiteral("user")).trimmed().toUpper();
    target.device = t.attributes.value(QStringLiteral("device")).trimmed().toUpper();
    target.folder = t.attributes.value(QStringLiteral("folder")).trimmed().toUpper();
    target.display = t.attributes.value(QStringLiteral("display")).trimmed().toUpper();
    target.format = t.attributes.value(QStringLiteral("format")).trimmed().toUpper();
    if (request.action != QLatin1String("CREATE") && request.action != QLatin1String("DELETE")) {
        request.reason = QStringLiteral("unknown action");
        return request;
    }
    // The key must be complete for every folder, even where sameScope ignores a part: a DEFAULT
    // entry still needs a user and a device.
    if (target.user.isEmpty() || target.device.isEmpty() || target.folder.isEmpty() || target.display.isEmpty()
        || target.format.isEmpty()) {
        request.reason = QStringLiteral("incomplete key");
        return request;
    }
    // A delete needs only the key, so its payload is not searched for a document.
    if (request.action == QLatin1String("DELETE"))
        return request;
    QXmlStreamReader xml(t.payload);
    QByteArray base64;
    bool found = false;
    int depth = 0;
    while (!xml.atEnd() && !found) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Depth 2 means a direct child of the root element; a DynDSP nested deeper is passed
            // over.
            if (depth == 2 && xml.name() == QLatin1String("DynDSP")) {
                base64 = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed().toLatin1();
                // readElementText also consumes the end tag, so depth is not counted down for it.
                // That does no harm, as the loop ends here: either found is set or the reader has
                // an error and is at its end.
                found = !xml.hasError();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (!found) {
        request.reason = QStringLiteral("no DynDSP element");
        return request;
    }
    // Strict decoding: a foreign character inside the text, even a line break, makes the request
    // unusable instead of being skipped. Only white space around the text was trimmed away.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        request.reason = QStringLiteral("data is no Base64");
        return request;
    }
    if (!wellFormedXml(decoded.decoded)) {
        request.reason = QStringLiteral("document is no XML");
        return request;
    }
    target.document = decoded.decoded;
    return request;
}

} // namespace

// The state that the telegram handler and the public methods both use. It is held by shared_ptr so
// that the handler can keep a weak reference and notice when the host is gone.
struct SessionHost::Shared
{
    mutable QMutex mutex;
    // Connections that sent a login. Numbers are only added, so the set can also hold connections
    // that have since closed.
    QSet<int> sessionConnections;
    QList<LoginRecord> logins;
    QList<SessionTelegram> telegrams;
    QList<SessionReply> loginAnswers;
    // Index of the next scripted answer in loginAnswers; once it reaches the size of the list, the
    // responder or the default display takes over.
    int nextLoginAnswer = 0;
    std::function<SessionReply(const LoginRecord &)> loginResponder;
    std::function<SessionReply(const SessionTelegram &)> telegramResponder;
    std::function<void(const LoginRecord &)> loginGate;
    // Receiver of the queued call that emits loginReceived.
    SessionHost *owner = nullptr;
    QHash<QString, bool> superUsers; // upper-case user name -> profile says super user
    QList<StoredDynDisplay> dynDisplays;
    QList<DynDisplayRequest> dynDisplayRequests;

    // Takes a "DynDisplay" telegram: only for a super user's session, and only when it is whole.
    void takeDynDisplay(const SessionTelegram &t)
    {
        // Parsing needs no shared state, so it is done before the lock is taken.
        DynDisplayRequest request = readDynDisplay(t);
        QMutexLocker locker(&mutex);
        // Searches from the newest login backwards, so the latest one on this connection names the
        // user. The name comes out of a fixed-width field and loses its padding here to match the
        // keys of superUsers.
        for (int i = logins.size() - 1; i >= 0; --i) {
            if (logins.at(i).connection == t.connection) {
                request.loginUser = logins.at(i).userName.trimmed().toUpper();
                break;
            }
        }
        // A reason found while parsing takes precedence; a user without a profile counts as no
        // super user.
        if (request.reason.isEmpty() && !superUsers.value(request.loginUser, false))
            request.reason = QStringLiteral("user is no super user");
        if (request.reason.isEmpty()) {
            // At most one entry per scope is kept: a CREATE overwrites the entry in place or
            // appends a new one, and a DELETE that finds none is refused.
            int existing = -1;
            for (int i = 0; i < dynDisplays.size() && existing < 0; ++i) {
                if (sameScope(dynDisplays.at(i), request.target))
                    existing = i;
            }
            if (request.action == QLatin1String("CREATE")) {
                if (existing >= 0)
                    dynDisplays[existing] = request.target;
                else
                    dynDisplays.append(request.target);
            } else if (existing >= 0) {
                dynDisplays.removeAt(existing);
            } else {
                request.reason = QStringLiteral("nothing stored");
            }
        }
        request.accepted = request.reason.isEmpty();
        // Refused requests are recorded too, with their reason.
        dynDisplayRequests.append(request);
    }
};

// Cuts the fixed-width record into its fields. A wrong header or length does not stop it: headerOk
// and lengthOk only report the result, and the login handler answers either way.
LoginRecord LoginRecord::parse(const QByteArray &header, const QByteArray &payload)
{
    LoginRecord r;
    r.header = header;
    // The parts are 10 + 10 + 9 + 10 characters. With another size nothing is cut out, the kind
    // stays unset and the record is measured as one without a token.
    if (header.size() == 39) {
        const QString application = QString::fromLatin1(header.mid(0, 10));
        const QString kind = QString::fromLatin1(header.mid(10, 10));
        const QString version = QString::fromLatin1(header.mid(20, 9));
        const QString protocol = QString::fromLatin1(header.mid(29, 10));
        r.loginKind = kind.trimmed();
        // The comparison includes the padding blanks, so a kind that is right but padded
        // differently fails, although loginKind is trimmed.
        r.headerOk = application == QLatin1String("KRTUI     ")
                     && (kind == QLatin1String("VK        ") || kind == QLatin1String("VKTOKEN   "))
                     && version == QLatin1String("V01R01M01") && protocol == QLatin1String("UIXML     ");
    }
    r.record = SessionHost::unpack(payload, &r.compressed);
    r.withToken = r.loginKind == QLatin1String("VKTOKEN");
    r.lengthOk = r.record.size() == (r.withToken ? kTokenLength : kPlainLength);
    const QString text = QString::fromLatin1(r.record);
    // The order must match kWidths entry by entry, as the loop below pairs the two by index.
    QString *fields[] = {&r.hostAddress,   &r.sessionId,  &r.startType,     &r.userName,
                         &r.password,      &r.profileName, &r.port,         &r.hostSystem,
                         &r.iniSection,    &r.language,   &r.reserved,      &r.logLevel,
                         &r.clientVersion, &r.serverTransformation, &r.sessionController, &r.device,
                         &r.startCentreId};
    // mid() past the end gives an empty string, so a short record leaves its last fields cut or
    // empty. The values keep their padding.
    int position = 0;
    for (int i = 0; i < 17; ++i) {
        *fields[i] = text.mid(position, kWidths[i]);
        position += kWidths[i];
    }
    // position is 172 after the loop; the character there is skipped and the token is taken from
    // 173 to 204.
    if (r.withToken)
        r.token = text.mid(position + 1, 32);
    return r;
}

// Pads the code to 16 characters and puts the message right behind it: "OK" is followed by 14
// blanks. A code longer than 16 is not cut, so it moves the message to the right.
SessionReply SessionReply::status(const QString &code, const QString &message)
{
    SessionReply reply;
    reply.payloads << code.leftJustified(16).toLatin1() + message.toUtf8();
    return reply;
}

// An empty xml stands for the default document of displayXml.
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

// No payload and no request to close: the telegram is taken, but nothing is said to it.
SessionReply SessionReply::silent()
{
    return SessionReply();
}

// Closes the connection without a payload.
SessionReply SessionReply::drop()
{
    SessionReply reply;
    reply.close = true;
    return reply;
}

// Sets raw, which the handler passes on in the reply together with the bytes.
SessionReply SessionReply::bytes(const QByteArray &bytes, bool close)
{
    SessionReply reply;
    reply.payloads << bytes;
    reply.close = close;
    reply.raw = true;
    return reply;
}

SessionHost::SessionHost(QObject *parent)
    : QObject(parent)
    , mShared(std::make_shared<Shared>())
{
    // Needed so that loginReceived can carry a LoginRecord through a queued connection to another
    // thread.
    qRegisterMetaType<ZavHostSim::LoginRecord>();
    mShared->owner = this;
    // A strong reference would let the handler stored in mScreen keep the state alive; with a weak
    // one it declines telegrams once the state is gone.
    std::weak_ptr<Shared> weak = mShared;
    mScreen.setTelegramHandler([weak](const Telegram &telegram, Reply *reply) {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return false;
        if (telegram.initial && telegram.header.startsWith("KRTUI")) {
            const LoginRecord record = LoginRecord::parse(telegram.header, telegram.payload);
            std::function<void(const LoginRecord &)> gate;
            {
                // The gate is copied under the lock and called without it. It may block to hold a
                // login back, and other threads can still use the host meanwhile; until it returns
                // the login is not in logins().
                QMutexLocker locker(&shared->mutex);
                gate = shared->loginGate;
            }
            if (gate)
                gate(record);
            // The default when neither a scripted answer nor a responder applies.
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
                    // The mutex is not recursive, so a responder that calls logins() or another
                    // locking method would deadlock if it were still held.
                    locker.unlock();
                    answer = responder(record);
                }
            }
            LoginRecord announced = record;
            announced.connection = telegram.connection;
            // Queued, so the signal is emitted in the owner's thread even when the handler runs in
            // another. The answer does not wait for it.
            QMetaObject::invokeMethod(shared->owner, [owner = shared->owner, announced] { emit owner->loginReceived(announced); },
                                      Qt::QueuedConnection);
            reply->payloads = answer.payloads;
            reply->close = answer.close;
            reply->raw = answer.raw;
            return true;
        }
        {
            QMutexLocker locker(&shared->mutex);
            // Not a session's connection: returning false leaves the telegram to the ScreenHost as
            // a screen request.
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
                // Only the root element counts. If it is not Control, or the payload is no XML,
                // controlType stays empty and the telegram is still recorded and answered.
                break;
            }
        }
        // Runs before the responder, which can therefore already see the outcome in dynDisplays().
        // It takes the mutex itself, so the mutex must be free here.
        if (t.controlType == QLatin1String("DynDisplay"))
            shared->takeDynDisplay(t);
        SessionReply answer;
        {
            QMutexLocker locker(&shared->mutex);
            shared->telegrams.append(t);
            auto responder = shared->telegramResponder;
            locker.unlock();
            // A responder decides alone and replaces the built-in reply too. Without one, only the
            // MenuRequest that ends the session gets an answer, an Exit control telegram; others
            // get an empty reply.
            if (responder)
                answer = responder(t);
            else if (t.controlType == QLatin1String("MenuRequest")
                     && t.attributes.value(QStringLiteral("mnu")) == QLatin1String("--EXITSESSION--"))
                answer = SessionReply::control(QStringLiteral("Exit"));
        }
        reply->payloads = answer.payloads;
        reply->close = answer.close;
        reply->raw = answer.raw;
        return true;
    });
}

SessionHost::~SessionHost()
{
    // Stops first, so that the handler stays in place until the host no longer serves.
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
    // The object stays owned by this host. Setting another telegram handler on it would displace
    // the session's own.
    return &mScreen;
}

// Starts the script from its beginning. With two answers the first two logins get one each, and
// the third falls to the responder or the default display.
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

void SessionHost::setLoginGate(std::function<void(const LoginRecord &)> gate)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->loginGate = std::move(gate);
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
        // The numbers are copied so that the mutex is free again before the simulator is asked.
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

int SessionHost::openConnections() const
{
    // Counts every open connection of the simulator, including those of screen requests, not only
    // sessions.
    return int(const_cast<ScreenHost &>(mScreen).simulator()->openConnections().size());
}

void SessionHost::sendToSessions(const QByteArray &payload)
{
    // Only to connections that logged a session on: a screen request's connection open
    // meanwhile (a user-profile request of the session, say) reads its own answer only, as a
    // host's would.
    QSet<int> sessions;
    {
        QMutexLocker locker(&mShared->mutex);
        sessions = mShared->sessionConnections;
    }
    mScreen.simulator()->sendTo(sessions, Codec::multiServer(payload, -1, false));
}

void SessionHost::dropSessions()
{
    // Closes without a filter, so screen requests in progress lose their connections too.
    mScreen.simulator()->closeConnections();
}

void SessionHost::clear()
{
    {
        // Records, profiles and stored displays go, but scripted answers are only rewound, and
        // gate and responders stay. sessionConnections stays as well, so telegrams of a session
        // that is still open are not taken for screen requests.
        QMutexLocker locker(&mShared->mutex);
        mShared->logins.clear();
        mShared->telegrams.clear();
        mShared->nextLoginAnswer = 0;
        mShared->superUsers.clear();
        mShared->dynDisplays.clear();
        mShared->dynDisplayRequests.clear();
    }
    mScreen.clear();
}

void SessionHost::setUserProfile(const QString &user, bool superUser)
{
    QMutexLocker locker(&mShared->mutex);
    // Same spelling as the login user in takeDynDisplay, so case and padding do not matter; a
    // second call for a user replaces the first.
    mShared->superUsers.insert(user.trimmed().toUpper(), superUser);
}

QList<StoredDynDisplay> SessionHost::dynDisplays() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->dynDisplays;
}

QList<DynDisplayRequest> SessionHost::dynDisplayRequests() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->dynDisplayRequests;
}

// Puts an entry in the store directly, without the super user and document checks of a telegram,
// but with the same key spelling and one entry per scope.
void SessionHost::storeDynDisplay(const StoredDynDisplay &entry)
{
    StoredDynDisplay kept = entry;
    for (QString *part : {&kept.user, &kept.device, &kept.folder, &kept.display, &kept.format})
        *part = part->trimmed().toUpper();
    QMutexLocker locker(&mShared->mutex);
    for (StoredDynDisplay &stored : mShared->dynDisplays) {
        if (sameScope(stored, kept)) {
            stored = kept;
            return;
        }
    }
    mShared->dynDisplays.append(kept);
}

bool SessionHost::findDynDisplay(const QString &user, const QString &device, const QString &display,
                                 const QString &format, StoredDynDisplay *found) const
{
    StoredDynDisplay wanted;
    wanted.user = user.trimmed().toUpper();
    wanted.device = device.trimmed().toUpper();
    wanted.display = display.trimmed().toUpper();
    wanted.format = format.trimmed().toUpper();
    QMutexLocker locker(&mShared->mutex);
    // The most specific folder wins: user, then device, then default. wanted can carry user and
    // device throughout, because sameScope ignores the part that does not count for a folder.
    // Entries in other folders are not found.
    for (const QString &folder : {QStringLiteral("USER"), QStringLiteral("DEVICE"), QStringLiteral("DEFAULT")}) {
        wanted.folder = folder;
        for (const StoredDynDisplay &stored : qAsConst(mShared->dynDisplays)) {
            if (sameScope(stored, wanted)) {
                // found may be null when only the existence matters; it is left untouched when
                // nothing matches.
                if (found)
                    *found = stored;
                return true;
            }
        }
    }
    return false;
}

QByteArray SessionHost::dynDisplayLoadAnswer(const QString &user, const QString &device, const QString &display,
                                             const QString &format, int rowChars) const
{
    StoredDynDisplay stored;
    if (!findDynDisplay(user, device, display, format, &stored))
        return dynDisplayLoadXml(QString(), QByteArray(), rowChars);
    const QString owner = stored.folder == QLatin1String("USER")     ? stored.user
                          : stored.folder == QLatin1String("DEVICE") ? stored.device
                                                                     : QStringLiteral("all");
    // User ANNA with display ORDERS and format LIST in folder USER gives
    // /dyndsp/anna/user/ORDERS-LIST.xml. The arg overload with several strings replaces them in
    // one pass, so a %1 within a name is not expanded.
    const QString path = QStringLiteral("/dyndsp/%1/%2/%3-%4.xml")
                             .arg(owner.toLower(), stored.folder.toLower(), stored.display, stored.format);
    return dynDisplayLoadXml(path, stored.document, rowChars);
}

QByteArray SessionHost::dynDisplayLoadXml(const QString &path, const QByteArray &document, int rowChars,
                                          const QString &message)
{
    const QStringList fields{QStringLiteral("PATH"),     QStringLiteral("EXIST"),    QStringLiteral("CHANGED"),
                             QStringLiteral("B64_DATA"), QStringLiteral("B64_SIZE"), QStringLiteral("REG_SIZE")};
    QList<QStringList> rows;
    // A missing document still yields one row, with EXIST 0 and both sizes 0.
    if (document.isEmpty()) {
        rows << QStringList{path, QStringLiteral("0"), QStringLiteral("0"), QString(), QStringLiteral("0"),
                            QStringLiteral("0")};
    } else {
        // Whole groups of four characters, so that every row decodes on its own.
        const int step = qMax(4, rowChars - rowChars % 4);
        const QByteArray base64 = document.toBase64();
        // With rowChars 10 the step is 8: a document of 10 bytes has 16 Base64 characters, so two
        // rows of 8 with B64_SIZE 8 and REG_SIZE 6 and 4. A rowChars below 4 is raised to 4, so
        // the loop always advances.
        for (int at = 0; at < base64.size(); at += step) {
            const QByteArray piece = base64.mid(at, step);
            rows << QStringList{path,
                                QStringLiteral("1"),
                                QStringLiteral("0"),
                                QString::fromLatin1(piece),
                                QString::number(piece.size()),
                                QString::number(QByteArray::fromBase64(piece).size())};
        }
    }
    // The control container always has one row; ERRGRP is ERR only when there is a message.
    const QByteArray control = ScreenHost::dataContainerXml(QStringLiteral("GETDSP_CTL"),
                                                            {QStringLiteral("ERRGRP"), QStringLiteral("KTRMSG")},
                                                            {{message.isEmpty() ? QString() : QStringLiteral("ERR"), message}});
    const QByteArray pieces = ScreenHost::dataContainerXml(QStringLiteral("GETDSP_SFL"), fields, rows);
    return ScreenHost::document(ScreenHost::subServiceXml(QStringLiteral("DSP"), control + pieces));
}

// Undoes the qCompress format, a four-byte big-endian length before a zlib stream. Anything that
// does not unpack comes back unchanged with compressed false, so plain payloads can pass through
// as well.
QByteArray SessionHost::unpack(const QByteArray &payload, bool *compressed)
{
    if (compressed)
        *compressed = false;
    // Six bytes are the least that hold the length and the two header bytes tested.
    if (payload.size() >= 6 && isZlibHeader(payload.constData() + 4)) {
        // Plain text that happens to pass the header test mostly ends here: four printable ASCII
        // characters read as at least 0x20202020, far above the bound.
        const quint32 announced = qFromBigEndian<quint32>(payload.constData());
        // A bound on what a peer may announce, before memory is taken for it.
        if (announced <= 64u * 1024u * 1024u) {
            const QByteArray plain = qUncompress(payload);
            // qUncompress returns an empty array on failure, which counts as a result only if a
            // length of 0 was announced.
            if (!plain.isEmpty() || announced == 0) {
                if (compressed)
                    *compressed = true;
                return plain;
            }
        }
    }
    return payload;
}

// The title is escaped because it lands in a quoted attribute, where a quote or an ampersand would
// break the XML.
QByteArray SessionHost::displayXml(const QString &title)
{
    return ScreenHost::document(QStringLiteral("<SubDisplay Name=\"MAIN\" dds=\"LGDSP835\" fmt=\"MENU\" T=\"%1\" "
                                               "user=\"USER\"/>")
                                    .arg(title.toHtmlEscaped())
                                    .toUtf8());
}

} // namespace ZavHostSim
