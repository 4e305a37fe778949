#include "comuixml.h"
#include "comuixml_p.h"

#include "commultiserver.h"
#include "comtelegramdump.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "xslmodule.h"
#include "zavclock.h"
#include "zavcomcontrol.h"
#include "zavobjectcreateinterface.h"
#include "zavxml.h"
#include "zavxmlreader.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>

#include <memory>

// The SAX reader and its interfaces are deprecated in Qt 5.15; replies are parsed with them on
// purpose, as screen objects depend on their callbacks.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace ScreenProtocolInternal {

// A document that declares UTF-8 gets its declaration written here: saved with it, QDomDocument
// would compile a regular expression on every request only to find the encoding in it.
QByteArray requestBytes(QDomDocument &doc)
{
    QByteArray bytes;
    QDomNode declaration = doc.firstChild();
    static const QString kUtf8Declaration = QStringLiteral("version=\"1.0\" encoding=\"utf-8\"");
    if (!declaration.isProcessingInstruction() || declaration.nodeName() != QLatin1String("xml")
        || declaration.nodeValue() != kUtf8Declaration) {
        ZAVXml::writeXML(bytes, doc, 2, QDomNode::EncodingFromDocument);
        return bytes;
    }
    doc.removeChild(declaration);
    // Without a declaration the document is written in UTF-8.
    ZAVXml::writeXML(bytes, doc, 2, QDomNode::EncodingFromDocument);
    doc.insertBefore(declaration, doc.firstChild());
    bytes.prepend("<?xml " + kUtf8Declaration.toLatin1() + "?>\n");
    return bytes;
}

} // namespace ScreenProtocolInternal

class COMUIXMLPrivate
{
public:
    explicit COMUIXMLPrivate(COMUIXML *owner, const COMUIXMLParam &p, ObjectSettings *s)
        : q(owner)
        , param(p)
        , parser(new ObjectParser(s))
        , settings(s)
    {
    }

    // A new answer record that repeats the identifying fields of the request being served.
    COMUIXMLData makeResponse() const
    {
        COMUIXMLData response;
        response.copyInternalInformation(currentRequest);
        return response;
    }

    // Reports a failure or the end of the connection to the requester as a control object.
    void emitControl(ZAVCOMControl::ResponseType type, const QString &message, const QString &objectName = QString(),
                     const QString *rawTelegram = nullptr)
    {
        auto *control = new ZAVCOMControl(type, nullptr);
        if (!message.isEmpty())
            control->setMessage(message);
        if (!objectName.isEmpty())
            control->setObjectName(objectName);
        rootObject = control;
        COMUIXMLData response = makeResponse();
        response.setObject(control);
        if (rawTelegram)
            response.setRawTelegram(*rawTelegram);
        emit q->responseCOMUIXML(response);
    }

    // A request that cannot go out still gets its answer, so that no requester waits for ever.
    void refuse(const QString &text) { emitControl(ZAVCOMControl::ErrorSignalisation, text); }

    void takeSessionOf(const COMUIXMLData &request, bool evenEmpty)
    {
        if (evenEmpty || !request.getSessionID().isEmpty())
            sessionId = request.getSessionID();
        parser->setSessionID(sessionId);
        if (channel)
            channel->setSessionID(sessionId);
    }

    QString userFor(const COMUIXMLData &request) const
    {
        return request.getUserName().isEmpty() ? userName : request.getUserName();
    }

    QDomDocument requestDocument(const COMUIXMLData &request) const
    {
        QDomDocument doc = ZAVXml::createDomDocument(QString(), QStringLiteral("ROOT"), QStringLiteral("utf-8"));
        QDomElement root = doc.documentElement();
        ZAVXml::appendAttribute(root, QStringLiteral("program"), request.getProgramName());
        ZAVXml::appendAttribute(root, QStringLiteral("ownJob"), QStringLiteral("0"));
        ZAVXml::appendAttribute(root, QStringLiteral("session"), sessionId);
        ZAVXml::appendAttribute(root, QStringLiteral("token"), token);
        ZAVXml::appendAttribute(root, QStringLiteral("user"), userFor(request));
        ZAVXml::appendAttribute(root, QStringLiteral("loglvl"), QString::number(LogModule::getCurrentLevel()));
        ZAVXml::appendAttribute(root, QStringLiteral("svrtrans"),
                                param.clientTransformation ? QStringLiteral("0") : QStringLiteral("1"));
        ZAVXml::appendAttribute(root, QStringLiteral("lang"),
                                settings ? settings->getLanguage() : QStringLiteral("DEU"));
        if (request.getServiceType() == COMUIXMLDataContainer::RawDataService)
            ZAVXml::appendAttribute(root, QStringLiteral("rawData"), QStringLiteral("1"));
        return doc;
    }

    static void stampDataIn(QDomElement element, const QString &format)
    {
        ZAVXml::appendAttribute(element, QStringLiteral("Time"),
                                ZAVClock::currentDateTime().time().toString(QStringLiteral("hh:mm:ss")));
        ZAVXml::appendAttribute(element, QStringLiteral("version"), QStringLiteral("2"));
        ZAVXml::appendAttribute(element, QStringLiteral("fmt"), format);
    }

    // Hands a container to the channel; a failure is answered here.
    bool send(const COMData &data, COMMultiServer::ConType type, int timeoutMs, bool logData)
    {
        requestTimer->stop();
        if (timeoutMs > 0)
            requestTimer->setInterval(timeoutMs);
        if (!channel) {
            ZAVLOG(ERROR, sessionId) << "Channel is not available";
            refuse(QStringLiteral("Channel is not available"));
            return false;
        }
        used = COMUIXML::Busy;
        exitFlag = false;
        abandoned = false;
        channel->setBlockDataLogging(!logData);
        if (!channel->sendData(data, type)) {
            const QString text = QStringLiteral("The channel did not take the request");
            ZAVLOG(ERROR, sessionId) << text;
            if (channel->getSocketState() == QAbstractSocket::UnconnectedState)
                used = COMUIXML::Free;
            refuse(text);
            return false;
        }
        ZAVLOG(INFO, sessionId) << "Data sent, waiting for server response...";
        if (requestTimer->interval() > 0)
            requestTimer->start();
        return true;
    }

    // Ends the connection of a request nobody waits for any more; the conversation is free once
    // it is down. A request whose send the channel has not yet taken up (still unconnected) is
    // caught by the disconnect too, as it runs after that send.
    void dropConnection(bool evenUnconnected)
    {
        if (!channel || (!evenUnconnected && channel->getSocketState() == QAbstractSocket::UnconnectedState))
            return;
        disconnecting = true;
        channel->disconnectChannel(1000);
        disconnecting = false;
        if (channel->getSocketState() == QAbstractSocket::UnconnectedState) {
            if (customUrl) {
                channel->setUrl(param.hostUrl);
                customUrl = false;
            }
            used = COMUIXML::Free;
        }
    }

    void logSent(const QString &program, const QByteArray &bytes) const
    {
        ZAVLOG(INFO, sessionId) << "Send COMUIXML, program: " << program;
        ZAVLOG(DEBUG, sessionId) << "Send data to server START>>"
                                 << ComInternal::maskXmlSecrets(QString::fromUtf8(bytes)) << "<<END";
    }

    COMUIXML *const q;
    COMMultiServer *channel = nullptr;
    COMUIXMLData currentRequest;
    QString sessionId = QStringLiteral("COMUIXML");
    QString userName;
    COMUIXMLParam param;
    QString token;
    QTimer *requestTimer = nullptr;
    QPointer<QObject> rootObject;
    std::unique_ptr<ObjectParser> parser;
    QPointer<ObjectSettings> settings;
    QByteArray dataOut;
    bool customUrl = false;
    bool exitFlag = false;
    // Made on the first reply that needs a transformation: setting the XSLT libraries up costs
    // more than the whole start of a conversation, and most hosts never ask for it.
    std::unique_ptr<XSLModule> xslModule;
    COMUIXML::UsedState used = COMUIXML::Busy;
    QList<QPair<COMDataContainer::DataStates, COMData>> receiveList;
    // The request timed out and was answered, or its requester withdrew it: whatever still
    // arrives for it is dropped.
    bool abandoned = false;
    // The connection of a request given up is being dropped: not free before it is down.
    bool disconnecting = false;
};

COMUIXML::COMUIXML(const COMUIXMLParam &param, ObjectSettings *settings, ZAVObjectCreateInterface *creator,
                   QObject *parent)
    : QObject(parent)
    , d(new COMUIXMLPrivate(this, param, settings))
{
    if (creator)
        ObjectParser::addObjectCreateInterface(creator, QString());
    d->requestTimer = new QTimer(this);
    d->requestTimer->setSingleShot(true);
    connect(d->requestTimer, &QTimer::timeout, this, &COMUIXML::slotRequestTimeout);
}

COMUIXML::~COMUIXML()
{
    d->used = Busy;
    d->requestTimer->stop();
    if (d->channel) {
        disconnect(d->channel, nullptr, this, nullptr);
        d->channel->closeChannel(250, true);
        d->channel = nullptr;
    }
}

void COMUIXML::start()
{
    ZAVLOG(DEBUG, QStringLiteral("COMUIXML")) << "Start and initializing the service";
    createChannel();
}

void COMUIXML::createChannel()
{
    if (d->channel) {
        disconnect(d->channel, &COMMultiServer::signalReceiveData, nullptr, nullptr);
        disconnect(d->channel, &COMMultiServer::signalInfo, nullptr, nullptr);
        disconnect(d->channel, &COMMultiServer::signalSocketError, nullptr, nullptr);
        disconnect(d->channel, &COMMultiServer::signalSocketStateChanged, nullptr, nullptr);
        d->channel->closeChannel(1000, true);
        d->channel = nullptr;
    }

    QString connection = QStringLiteral(" HOST=") + d->param.hostUrl.host() + QStringLiteral(" PORT=")
                         + QString::number(d->param.hostUrl.port()) + QStringLiteral(" MLTRAWTLG TLGLEN=-1 SENDZIPPED")
                         + QStringLiteral(" SESSION=") + d->sessionId;
    if (d->param.useSSL)
        connection += QStringLiteral(" SSL");

    d->channel = new COMMultiServer(COMChannel::MultiServer, connection);
    connect(d->channel, &QThread::started, this, &COMUIXML::slotStarted);
    ZAVLOG(INFO, d->sessionId) << "Creating multiserver channel using the following connection settings: "
                               << connection;
    d->channel->start(QThread::InheritPriority);
    connect(d->channel, &COMMultiServer::signalReceiveData, this, &COMUIXML::slotReceiveData);
    connect(d->channel, &COMMultiServer::signalInfo, this, &COMUIXML::slotComInfo);
    connect(d->channel, &COMMultiServer::signalSocketError, this, &COMUIXML::slotSocketError);
    connect(d->channel, &COMMultiServer::signalSocketStateChanged, this, &COMUIXML::slotSocketStateChanged);
}

void COMUIXML::slotStarted()
{
    ZAVLOG(INFO, d->sessionId) << "Communication channel started.";
    d->used = Free;
}

COMUIXML::UsedState COMUIXML::getUsedState() const
{
    return d->used;
}

void COMUIXML::setCommunicationToken(const QString &token)
{
    d->token = token;
}

void COMUIXML::setUserName(const QString &userName)
{
    d->userName = userName;
}

void COMUIXML::setRootObject(QObject *root)
{
    d->rootObject = root;
}

QObject *COMUIXML::getRootObject() const
{
    return d->rootObject.data();
}

COMMultiServer *COMUIXML::getChannel() const
{
    return d->channel;
}

QString COMUIXML::getSessionID() const
{
    return d->sessionId;
}

void COMUIXML::slotSendRequest(COMUIXMLData request, ZAVCommonObject::RequestType requestType)
{
    if (!request.getCustomUrl().isEmpty() && d->channel) {
        d->customUrl = true;
        d->channel->setUrl(request.getCustomUrl());
    }
    d->parser->setObjectSettings(request.getObjectSettings() ? request.getObjectSettings() : d->settings.data());

    switch (request.getDataTelegramType()) {
    case COMUIXMLDataContainer::ReturnData:
        slotSendReturnData(request, requestType);
        break;
    case COMUIXMLDataContainer::XMLRawNodeData:
        slotSendXMLRawNodeData(request);
        break;
    case COMUIXMLDataContainer::ByteRawData:
        slotSendByteRawData(request);
        break;
    default: {
        d->currentRequest = request;
        const QString text =
            QStringLiteral("Unknown input data type %1, nothing sent.").arg(int(request.getDataTelegramType()));
        ZAVLOG(ERROR, d->sessionId) << text;
        d->refuse(text);
        break;
    }
    }
}

void COMUIXML::slotSendReturnData(COMUIXMLData request, ZAVCommonObject::RequestType)
{
    d->currentRequest = request;
    d->takeSessionOf(request, false);
    d->rootObject = request.getObject();

    QObject *object = request.getObject();
    if (!object) {
        const QString text = QStringLiteral("Given object is NULL, abort send function.");
        ZAVLOG(ERROR, d->sessionId) << text;
        d->refuse(text);
        return;
    }
    auto *common = dynamic_cast<ZAVCommonObject *>(object);
    if (!common) {
        const QString text = QStringLiteral("Given object is not a ZAVCommonObject, abort send function. Object name: ")
                             + object->objectName() + QStringLiteral(" Class: ")
                             + QString::fromLatin1(object->metaObject()->className());
        ZAVLOG(ERROR, d->sessionId) << text;
        d->refuse(text);
        return;
    }

    QDomDocument doc = d->requestDocument(request);
    QDomElement dataIn = ZAVXml::createElement(doc.documentElement(), QStringLiteral("DataIn"));
    const QString format = request.getControlFormat();
    ZAVXml::appendAttribute(dataIn, QStringLiteral("Time"),
                            ZAVClock::currentDateTime().time().toString(QStringLiteral("hh:mm:ss")));
    ZAVXml::appendAttribute(dataIn, QStringLiteral("version"), QStringLiteral("2"));
    // An empty tag name would make the whole document unreadable for the host.
    if (!format.isEmpty())
        ZAVXml::createElementOnce(dataIn, format);
    ZAVXml::appendAttribute(dataIn, QStringLiteral("fmt"), format);

    QStringList errors;
    common->appendObjectData(dataIn, false, errors, d->settings, d->sessionId, sender());
    if (!errors.isEmpty()) {
        const QString text = QStringLiteral("Unable to parse through display objects. Error: (")
                             + errors.join(QStringLiteral(", ")) + QLatin1Char(')');
        ZAVLOG(ERROR, d->sessionId) << text;
        d->refuse(text);
        return;
    }

    const QByteArray bytes = ScreenProtocolInternal::requestBytes(doc);
    if (!sendData(bytes, d->param.timeoutMs, true))
        return;
    d->logSent(request.getProgramName(), bytes);
}

void COMUIXML::slotSendXMLRawNodeData(COMUIXMLData request)
{
    d->currentRequest = request;
    d->takeSessionOf(request, false);
    d->rootObject = nullptr;

    QDomDocument doc = d->requestDocument(request);
    QDomElement root = doc.documentElement();
    const QString raw = request.getRawTelegram();

    // A text that is not well-formed contributes nothing, not even the part read before the error.
    QDomDocument rawDoc;
    const bool wellFormed = ZAVXmlReader::readDom(rawDoc, raw).ok;
    if (!wellFormed)
        ZAVLOG(WARNING, d->sessionId) << "Raw request text is not well-formed XML; it contributes nothing.";
    // The text brings its own DataIn when its reading holds an element of that name (one in a
    // comment or a text is none).
    const bool ownDataIn = wellFormed && !rawDoc.elementsByTagName(QStringLiteral("DataIn")).isEmpty();
    QDomElement target = ownDataIn ? root : ZAVXml::createElement(root, QStringLiteral("DataIn"));
    QDomElement imported;
    if (wellFormed)
        imported = target.appendChild(doc.importNode(rawDoc.documentElement(), true)).toElement();
    // A text with its own DataIn gets the stamp on ROOT, one without it on the inserted element.
    COMUIXMLPrivate::stampDataIn(ownDataIn ? root : imported, request.getControlFormat());

    const QByteArray bytes = ScreenProtocolInternal::requestBytes(doc);
    if (!sendData(bytes, d->param.timeoutMs, true))
        return;
    d->logSent(request.getProgramName(), bytes);
}

void COMUIXML::slotSendByteRawData(COMUIXMLData request)
{
    d->currentRequest = request;
    d->takeSessionOf(request, true);

    QString raw = request.getRawTelegram();
    QString fields[4];
    const int widths[4] = {10, 10, 9, 10};
    for (int i = 0; i < 4 && !raw.isEmpty(); ++i) {
        fields[i] = raw.left(widths[i]);
        raw.remove(0, widths[i]);
    }
    if (d->channel) {
        d->channel->setIsInitialTelegramm(true);
        d->channel->setTelegram(fields[0], fields[1], fields[2], fields[3]);
    }
    // The raw telegram waits for its answer like any request, and the conversation is taken
    // the moment it goes out, not only once the socket reports.
    d->send(COMData(raw.toLatin1(), false), COMMultiServer::MLTUSRTLG, d->param.timeoutMs, true);
}

bool COMUIXML::sendData(const QByteArray &data, int timeoutMs, bool logData)
{
    COMMultiServer::ConType type = d->channel ? d->channel->getConType() : COMMultiServer::MLTRAWTLG;
    return d->send(COMData(data, false), type, timeoutMs, logData);
}

// --- the reply ------------------------------------------------------------------------------

void COMUIXML::slotReceiveData(COMDataContainer::DataStates states, COMData data)
{
    if (states & (COMDataContainer::DataComplete | COMDataContainer::DataError))
        d->requestTimer->stop();
    else if (d->requestTimer->isActive())
        d->requestTimer->start(); // bytes are arriving: the time-out counts from now

    d->receiveList.append(qMakePair(states, data));
    if (d->receiveList.size() != 1)
        return; // the loop below, further up the stack, takes it in turn
    while (!d->receiveList.isEmpty()) {
        QPair<COMDataContainer::DataStates, COMData> entry = d->receiveList.first();
        readyReadData(entry.first, entry.second);
        d->receiveList.removeFirst();
    }
}

void COMUIXML::readyReadData(COMDataContainer::DataStates states, COMData &data)
{
    if (states & COMDataContainer::DataNew)
        return;
    const bool complete = states & COMDataContainer::DataComplete;
    if (!complete && !(states & COMDataContainer::DataError))
        return;
    if (d->abandoned) {
        ZAVLOG(WARNING, d->sessionId) << "Data for a request that timed out or was withdrawn dropped, program: "
                                      << d->currentRequest.getProgramName();
        return;
    }

    if (!complete) {
        const QString text = QStringLiteral("Incoming data, receive error. Message: %1").arg(data.getMessage());
        ZAVLOG(ERROR, d->sessionId) << text;
        d->emitControl(ZAVCOMControl::ErrorSignalisation, text);
        ZAVLOG(ERROR, d->sessionId) << "Incoming data, receive error. Data: START>>"
                                    << ComInternal::receivedForLog(data.getData()) << "<<END";
        return;
    }

    const QByteArray reply = data.getData();
    ZAVLOG(INFO, d->sessionId) << "New service data received.";
    ZAVLOG(DEBUG, d->sessionId) << "START>>" << ComInternal::receivedForLog(reply) << "<<END";

    // The data to transform and its style sheet are found in the bytes of the reply, as the format
    // agreed with the host places them; what the parser reads is read once.
    QByteArray input = reply;
    if (d->param.clientTransformation && reply.contains("<DataOut")) {
        QByteArray xsl;
        input.clear();
        if (extractIncomingData(reply, d->dataOut, xsl)) {
            QString error;
            if (!transformIncomingData(d->dataOut, xsl, input, error)) {
                d->emitControl(ZAVCOMControl::ErrorSignalisation, error);
                return;
            }
        }
    }
    d->parser->setRootObject(nullptr);
    // One reading into the object parser, the bounds counted as it reads: a reply beyond them
    // builds nothing (a screen that deep or that wide is of no use to anyone).
    const ZAVXmlReader::Result read = ZAVXmlReader::read(d->parser.get(), input);
    if (!read.ok) {
        // Whatever the parser built before the error is of no use to anyone.
        d->parser->deleteRootObject();
        const QString parseError = read.line > 0 ? QStringLiteral("%1 (line %2, column %3)")
                                                       .arg(read.errorString)
                                                       .arg(read.line)
                                                       .arg(read.column)
                                                 : read.errorString;
        const QString text = QStringLiteral("Incoming data could not be parsed. Message: %1").arg(parseError);
        ZAVLOG(ERROR, d->sessionId) << text;
        d->emitControl(ZAVCOMControl::ErrorSignalisation, text);
        return;
    }

    QObject *root = d->parser->getRootObject();
    if (auto *control = qobject_cast<ZAVCOMControl *>(root)) {
        ZAVLOG(DEBUG, d->sessionId) << "Service control telegram received: " << control->getTypeString();
        if (control->getType() == ZAVCOMControl::Exit)
            d->exitFlag = true;
    }
    if (!root) {
        const QString text = QStringLiteral(
            "Error: Did not get a valid root object after parsing, maybe elements are on blacklist. No received data is "
            "signaled. See log for details.");
        ZAVLOG(ERROR, d->sessionId) << text;
        // The whole reply as the reader decodes it (one in UTF-16 too); bytes it cannot decode
        // are kept as UTF-8, every one of them.
        QString received = ZAVXmlReader::decode(reply);
        if (received.isNull())
            received = QString::fromUtf8(reply.constData(), reply.size());
        d->emitControl(ZAVCOMControl::ErrorSignalisation, text, QString(), &received);
        return;
    }
    ZAVLOG(INFO, d->sessionId) << "Response COMUIXML, program: " << d->currentRequest.getProgramName();
    COMUIXMLData response = d->makeResponse();
    response.setObject(root);
    // The text as the reader decoded it, decoded when a listener asks for it.
    response.setRawDocument(input);
    d->rootObject = nullptr;
    emit responseCOMUIXML(response);
}

bool COMUIXML::extractIncomingData(const QByteArray &reply, QByteArray &dataOut, QByteArray &xsl)
{
    dataOut.clear();
    xsl.clear();
    if (!reply.contains("<DataOut")) {
        ZAVLOG(ERROR, d->sessionId) << "incoming data doesn't contain \"<DataOut...>\" Data:"
                                    << ComInternal::receivedForLog(reply);
        return false;
    }
    if (!reply.contains("<fileXSLtoTC>")) {
        ZAVLOG(ERROR, d->sessionId) << "incoming data doesn't contain \"<fileXSLtoTC>\""
                                    << ComInternal::receivedForLog(reply);
        return false;
    }
    int position = 0;
    dataOut = XSLModule::getXmlElementPart(reply, QStringLiteral("DataOut"), position, true, false);
    // Searched behind DataOut only: a sheet in front of it is not the one for this reply.
    if (position >= 0)
        xsl = XSLModule::getXmlElementPart(reply, QStringLiteral("fileXSLtoTC"), position, false, false);
    ZAVLOG(DEBUG, d->sessionId) << "Extracted Content of DataOut >>"
                                << ComInternal::receivedForLog(dataOut) << "<<END";
    ZAVLOG(DEBUG, d->sessionId) << "Extracted Content of fileXSLtoTC (KRT to Viskor): START>>"
                                << ComInternal::receivedForLog(xsl) << "<<END";
    return true;
}

bool COMUIXML::transformIncomingData(const QByteArray &dataOut, const QByteArray &xsl, QByteArray &output,
                                     QString &errorText)
{
    ZAVLOG(INFO, d->sessionId) << "incoming data from KRT will be transformed.";
    QString message;
    if (!d->xslModule)
        d->xslModule = std::make_unique<XSLModule>();
    if (d->xslModule->transform(dataOut, xsl, output, message, 0, 0)) {
        ZAVLOG(DEBUG, d->sessionId) << "Transformation succeeded. Output XML: START>>"
                                    << ComInternal::receivedForLog(output) << "<<END";
        return true;
    }
    errorText = QStringLiteral("The Viskor was unable to transform the incoming data; message: ") + message;
    ZAVLOG(ERROR, d->sessionId) << "The XSL transformation failed with the following error:" << errorText;
    ZAVLOG(ERROR, d->sessionId) << "Faulty transformation XML: START>>"
                                << ComInternal::receivedForLog(dataOut) << "<<END";
    ZAVLOG(ERROR, d->sessionId) << "Faulty transformation XSL (KRT to Viskor): START>>" << ComInternal::receivedForLog(xsl)
                                << "<<END";
    return false;
}

void COMUIXML::slotSocketError(QAbstractSocket::SocketError error)
{
    d->requestTimer->stop();
    if (d->abandoned)
        return; // the request has had its answer when it timed out
    if (error == QAbstractSocket::RemoteHostClosedError) {
        if (!d->exitFlag) {
            ZAVLOG(ERROR, d->sessionId) << "The host error is signalled";
            d->emitControl(ZAVCOMControl::Exit, QStringLiteral("A host error occurred. Remote host seems to be closed."),
                           QStringLiteral("Exit"));
        }
        return;
    }
    QString message;
    if (error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::HostNotFoundError)
        message = QCoreApplication::translate("COMUIXML", "KRT2048");
    else if (d->channel)
        message = d->channel->getLastErrorMessage();
    ZAVLOG(ERROR, d->sessionId) << message;
    ZAVLOG(ERROR, d->sessionId) << "The error is signalled";
    d->emitControl(ZAVCOMControl::ErrorSignalisation, message);
    if (!d->exitFlag) {
        ZAVLOG(ERROR, d->sessionId) << "The exit is signalled since there is no connection";
        d->emitControl(ZAVCOMControl::Exit, QString(), QStringLiteral("Exit"));
    }
}

void COMUIXML::slotComInfo(COMDataContainer::InfoState state, QString text)
{
    const int level = int(state);
    if (level < FATAL || level > DEBUG)
        return;
    ZAVLOG(static_cast<LOGLEVEL>(level), d->sessionId)
        << "Message from service object program " << d->currentRequest.getProgramName() << ": " << text;
}

void COMUIXML::slotRequestTimeout()
{
    const int seconds = (d->requestTimer->interval() + 999) / 1000;
    const QString text =
        QStringLiteral("The host did not answer within %1 seconds, program: %2").arg(seconds).arg(d->currentRequest.getProgramName());
    ZAVLOG(ERROR, d->sessionId) << text;
    d->abandoned = true;
    d->refuse(text);
    // A host that keeps the connection open without answering would hold the conversation for
    // good: drop the connection, so that the next request starts afresh.
    d->dropConnection(false);
}

bool COMUIXML::withdraw(const QUuid &id)
{
    if (id.isNull() || d->used != Busy || d->abandoned || d->currentRequest.getUuid() != id)
        return false;
    ZAVLOG(INFO, d->sessionId) << "Request withdrawn by its requester, program: " << d->currentRequest.getProgramName();
    d->requestTimer->stop();
    d->abandoned = true;
    d->dropConnection(true);
    return true;
}

void COMUIXML::slotSocketStateChanged(QAbstractSocket::SocketState state)
{
    if (state != QAbstractSocket::UnconnectedState) {
        d->used = Busy;
        return;
    }
    if (d->customUrl && d->channel) {
        d->channel->setUrl(d->param.hostUrl);
        d->customUrl = false;
    }
    if (!d->disconnecting)
        d->used = Free;
}

QT_WARNING_POP
