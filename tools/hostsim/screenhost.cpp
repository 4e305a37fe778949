/*
 * Answers screen requests with prepared XML documents. The constructor installs one responder in
 * the simulator: it offers a telegram to the raw handler, parses it into a request, records it,
 * picks an answer and turns that into payloads and a close flag. The answer comes from the
 * responder function if one is set, else from the table by program name, else from the built-in
 * connection test, else it is an Error telegram. Setters and readers share this state with the
 * simulator's responder through a mutex, and callbacks are called with it released.
 */
#include "screenhost.h"

#include <QMutex>
#include <QStack>
#include <QXmlStreamReader>

namespace ZavHostSim {

namespace {

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

struct ScreenHost::Shared
{
    mutable QMutex mutex;
    QHash<QString, ScreenAnswer> answers;
    ScreenResponder responder;
    bool exitBeforeClose = false;
    QList<ScreenRequest> requests;
    ScreenHost::TelegramHandler telegramHandler;
};

ScreenAnswer ScreenAnswer::screen(const QByteArray &xml)
{
    return screens({xml});
}

ScreenAnswer ScreenAnswer::screens(const QList<QByteArray> &xml)
{
    ScreenAnswer answer;
    answer.telegrams = xml;
    return answer;
}

// Holds both forms of one answer: the data with its stylesheet for a client that transforms
// itself, and the finished screen for the others. The request's clientTransforms flag decides in
// the constructor's responder.
ScreenAnswer ScreenAnswer::transformed(const QByteArray &dataOut, const QByteArray &xsl, const QByteArray &screen)
{
    ScreenAnswer answer;
    answer.telegrams = {screen};
    answer.dataOut = dataOut;
    answer.xsl = xsl;
    return answer;
}

ScreenAnswer ScreenAnswer::control(const QString &type, const QString &message, const QString &id)
{
    return screen(ScreenHost::controlXml(type, message, id));
}

ScreenAnswer ScreenAnswer::silent()
{
    ScreenAnswer answer;
    answer.kind = Silent;
    answer.close = false;
    return answer;
}

ScreenAnswer ScreenAnswer::hangup()
{
    ScreenAnswer answer;
    answer.kind = Hangup;
    return answer;
}

ScreenHost::ScreenHost(QObject *parent)
    : QObject(parent)
    , mShared(std::make_shared<Shared>())
{
    Options options;
    options.family = Family::MultiServer;
    options.initialForm = InitialForm::Detect;
    options.telegramLength = -1;
    options.answerKeepAlive = false;
    mSimulator.setOptions(options);

    std::weak_ptr<Shared> weak = mShared;
    mSimulator.setReplyResponder([weak](const Telegram &telegram) {
        Reply reply;
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return reply;
        ScreenHost::TelegramHandler handler;
        {
            QMutexLocker locker(&shared->mutex);
            handler = shared->telegramHandler;
        }
        // The handler runs without the mutex, so it may call the host's setters and readers. When
        // it returns true, its reply goes out as it is and the telegram is not recorded in
        // requests(). When it returns false, payloads it has already added stay in front of the
        // answer's.
        if (handler && handler(telegram, &reply))
            return reply;
        const ScreenRequest request = parse(telegram);
        ScreenAnswer answer;
        bool exitBeforeClose;
        {
            QMutexLocker locker(&shared->mutex);
            shared->requests.append(request);
            exitBeforeClose = shared->exitBeforeClose;
            ScreenResponder responder = shared->responder;
            if (responder) {
                // Released for the call, because the responder may use this host's locking methods
                // and the mutex is not recursive. The copy stays valid if setResponder() replaces
                // the original meanwhile, and the locker does not unlock a second time when the
                // block ends.
                locker.unlock();
                answer = responder(request);
            } else if (shared->answers.contains(request.program)) {
                answer = shared->answers.value(request.program);
            } else if (isConnectionTest(request)) {
                answer = connectionTestAnswer(request);
            } else {
                answer = ScreenAnswer::control(QStringLiteral("Error"),
                                               QStringLiteral("Program %1 is not known").arg(request.program));
            }
        }
        switch (answer.kind) {
        case ScreenAnswer::Silent:
            return reply;
        case ScreenAnswer::Hangup:
            reply.close = true;
            return reply;
        case ScreenAnswer::Telegrams:
            break;
        }
        if (request.clientTransforms && !answer.dataOut.isEmpty()) {
            reply.payloads << document("<ROOT program=\"" + escaped(request.program).toUtf8() + "\">" + answer.dataOut
                                       + "<fileXSLtoTC>" + answer.xsl + "</fileXSLtoTC></ROOT>");
        } else {
            reply.payloads << answer.telegrams;
        }
        reply.close = answer.close;
        // Added last, so it arrives behind the screens; an answer that keeps the connection open
        // gets none.
        if (answer.close && exitBeforeClose)
            reply.payloads << controlXml(QStringLiteral("Exit"));
        return reply;
    });
}

bool ScreenHost::isConnectionTest(const ScreenRequest &request)
{
    return request.rawTelegram && request.header.startsWith("TESTMODE");
}

ScreenAnswer ScreenHost::connectionTestAnswer(const ScreenRequest &request)
{
    // The second telegram echoes nine header bytes from offset 20, that is bytes 20 to 28 counted
    // from 0; a shorter header gives a shorter or empty text.
    return ScreenAnswer::screens(
        {controlXml(QStringLiteral("Info"), QStringLiteral("Host reachable"), QStringLiteral("PGM4125")),
         controlXml(QStringLiteral("Debug"), QStringLiteral("Test telegram ") + QString::fromLatin1(request.header.mid(20, 9)))});
}

ScreenHost::~ScreenHost()
{
    mSimulator.stop();
}

bool ScreenHost::start(quint16 port, bool ownThread)
{
    return mSimulator.start(port, ownThread);
}

void ScreenHost::stop()
{
    mSimulator.stop();
}

quint16 ScreenHost::port() const
{
    return mSimulator.port();
}

void ScreenHost::setAnswer(const QString &program, const ScreenAnswer &answer)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->answers.insert(program, answer);
}

void ScreenHost::setResponder(ScreenResponder responder)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->responder = std::move(responder);
}

void ScreenHost::setExitBeforeClose(bool on)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->exitBeforeClose = on;
}

void ScreenHost::setTelegramHandler(TelegramHandler handler)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->telegramHandler = std::move(handler);
}

QList<ScreenRequest> ScreenHost::requests() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->requests;
}

int ScreenHost::requestCount() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->requests.size();
}

int ScreenHost::connectionCount() const
{
    return mSimulator.connectionCount();
}

void ScreenHost::clear()
{
    {
        QMutexLocker locker(&mShared->mutex);
        mShared->requests.clear();
    }
    mSimulator.clear();
}

HostSimulator *ScreenHost::simulator()
{
    return &mSimulator;
}

// Walks the XML once and collects the root's attributes and the leaf values inside DataIn. With
// ROOT at depth 1 and DataIn at depth 2, holding A with text x and B around C with text y,
// elements becomes A, B, C and fields becomes A = x and C = y; B has a child and is no field.
ScreenRequest ScreenHost::parse(const Telegram &telegram)
{
    ScreenRequest request;
    request.connection = telegram.connection;
    request.payload = telegram.payload;
    request.rawTelegram = telegram.initial;
    request.header = telegram.header;
    if (request.rawTelegram)
        return request;

    QXmlStreamReader xml(telegram.payload);
    int depth = 0;
    int dataInDepth = -1;
    QStack<QPair<QString, bool>> open; // element name, has child elements
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QString name = xml.name().toString();
            if (!open.isEmpty())
                open.top().second = true;
            open.push(qMakePair(name, false));
            text.clear();
            if (depth == 1 && name == QLatin1String("ROOT")) {
                for (const QXmlStreamAttribute &a : xml.attributes())
                    request.rootAttributes.insert(a.name().toString(), a.value().toString());
            } else if (dataInDepth < 0 && name == QLatin1String("DataIn")) {
                dataInDepth = depth;
                for (const QXmlStreamAttribute &a : xml.attributes())
                    request.dataInAttributes.insert(a.name().toString(), a.value().toString());
            } else if (dataInDepth > 0) {
                request.elements << name;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // The reader may deliver one text in several pieces, hence the appending. Clearing at
            // every start and end tag leaves a leaf with its own text alone.
            text += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            const QPair<QString, bool> element = open.pop();
            // Tested before the depth goes down, so it is still that of the closing element, and
            // DataIn itself is excluded. The first of several equal names wins in fields, while
            // elements lists them all.
            if (dataInDepth > 0 && depth > dataInDepth && !element.second && !request.fields.contains(element.first))
                request.fields.insert(element.first, text);
            if (depth == dataInDepth)
                dataInDepth = -1;
            --depth;
            text.clear();
            break;
        }
        default:
            break;
        }
    }
    // On broken XML the loop ends at the error, and what was read up to there stays in the
    // request.
    request.wellFormed = !xml.hasError();
    request.program = request.rootAttributes.value(QStringLiteral("program"));
    request.session = request.rootAttributes.value(QStringLiteral("session"));
    request.user = request.rootAttributes.value(QStringLiteral("user"));
    request.token = request.rootAttributes.value(QStringLiteral("token"));
    request.language = request.rootAttributes.value(QStringLiteral("lang"));
    request.clientTransforms = request.rootAttributes.value(QStringLiteral("svrtrans")) == QLatin1String("0");
    request.format = request.dataInAttributes.value(QStringLiteral("fmt"));
    return request;
}

QByteArray ScreenHost::controlXml(const QString &type, const QString &message, const QString &id)
{
    QString xml = QStringLiteral("<Control type=\"%1\"").arg(escaped(type));
    if (!message.isEmpty())
        xml += QStringLiteral(" message=\"%1\"").arg(escaped(message));
    if (!id.isEmpty())
        xml += QStringLiteral(" id=\"%1\"").arg(escaped(id));
    xml += QStringLiteral("/>");
    return document(xml.toUtf8());
}

QByteArray ScreenHost::dataContainerXml(const QString &name, const QStringList &fields, const QList<QStringList> &rows)
{
    QString xml = QStringLiteral("<DataContainer Name=\"%1\" fmt=\"%1\" cols=\"%2\" rows=\"%3\">")
                      .arg(escaped(name))
                      .arg(fields.size())
                      .arg(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        // Stops at the shorter of field list and row, so a short row leaves cells out while the
        // rows attribute still counts it. Positions are 1-based: fields A, B with rows (x) and (y,
        // z) give cells 1/1, 2/1 and 2/2.
        for (int c = 0; c < fields.size() && c < rows.at(r).size(); ++c) {
            xml += QStringLiteral("<I R=\"%1\" C=\"%2\" fld=\"%3\" T=\"%4\"/>")
                       .arg(r + 1)
                       .arg(c + 1)
                       .arg(escaped(fields.at(c)), escaped(rows.at(r).at(c)));
        }
    }
    xml += QStringLiteral("</DataContainer>");
    return xml.toUtf8();
}

// Only the name is escaped; inner is taken as finished XML, such as a dataContainerXml() result.
QByteArray ScreenHost::subServiceXml(const QString &name, const QByteArray &inner)
{
    return "<SubService Name=\"" + escaped(name).toUtf8() + "\">" + inner + "</SubService>";
}

// A body that brings its own declaration is returned unchanged, so a finished document can pass
// through again without getting a second one.
QByteArray ScreenHost::document(const QByteArray &body)
{
    if (body.startsWith("<?xml"))
        return body;
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
}

} // namespace ZavHostSim
