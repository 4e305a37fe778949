/*
 * Carries XML request documents over a host channel and gives back parsed replies. An outgoing
 * document gets the channel's job type and zip flag, is serialized and goes to the base class as
 * plain COMData. A complete reply is parsed into its DOM either by the blocking sendData, for its
 * caller, or by slotReceiveData, which passes it on through signalServiceResponse.
 */
#include "comservicerequest.h"

#include "zavxmlreader.h"

namespace {

// Parses a complete reply into its document; a reply that is no well-formed XML, or that breaks
// the bounds of a document read into a DOM, becomes an error.
bool parseReply(COMSRVData &reply)
{
    if (reply.getLargeDataSupport())
        return true; // its payload lives in the temporary file; the caller reads it from there
    QString error;
    int line = 0;
    int column = 0;
    if (ZAVXmlReader::readDom(reply.getDocument(), reply.getData(), false, &error, &line, &column))
        return true;
    // A parse that failed may have left part of a tree, so callers get an empty document along
    // with the error text.
    reply.getDocument() = QDomDocument();
    reply.setMessage(error + QStringLiteral(" Line/Column: %1/%2)").arg(line).arg(column));
    reply.setDataStates(COMDataContainer::DataError);
    return false;
}

} // namespace

COMServiceRequest::COMServiceRequest(COMOptions option, const QString &connection)
    : COMMultiServer(option, connection)
{
    qRegisterMetaType<COMSRVData>("COMSRVData");
}

COMServiceRequest::COMServiceRequest(COMOptions option, const QString &connection, qintptr socketDescriptor)
    : COMMultiServer(option, connection, socketDescriptor)
{
    qRegisterMetaType<COMSRVData>("COMSRVData");
}

COMServiceRequest::~COMServiceRequest() = default;

void COMServiceRequest::run()
{
    // Queued, so the slot runs in the thread this object belongs to and not in the emitting one;
    // unique, so a second run adds no second connection and no reply is reported twice.
    connect(this, &COMMultiServer::signalReceiveData, this, &COMServiceRequest::slotReceiveData,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    COMMultiServer::run();
}

void COMServiceRequest::prepare(COMSRVData &request)
{
    // Both flags must be set before writeXML, which copies them into the root element and then
    // serializes it.
    request.setCldJob(getConType() == SRVCLDJOB);
    request.setZip(getSendZipped());
    request.writeXML();
}

void COMServiceRequest::sendData(COMSRVData request)
{
    prepare(request);
    COMMultiServer::sendData(COMData(request), getConType());
}

COMSRVData COMServiceRequest::sendData(COMSRVData request, unsigned long ms, QEventLoop::ProcessEventsFlags flags)
{
    prepare(request);
    COMSRVData reply(COMMultiServer::sendData(COMData(request), getConType(), ms, flags));
    if (reply.testDataState(COMDataContainer::DataComplete))
        parseReply(reply);
    return reply;
}

COMSRVData COMServiceRequest::sendData(COMSRVData request, unsigned long ms)
{
    return sendData(request, ms, QEventLoop::ExcludeUserInputEvents);
}

void COMServiceRequest::slotReceiveData(COMDataContainer::DataStates states, COMData data)
{
    COMSRVData reply(data);
    // A complete reply that fails to parse is signalled as an error; states with neither flag emit
    // nothing.
    if (states & COMDataContainer::DataComplete) {
        const bool parsed = parseReply(reply);
        emit signalServiceResponse(parsed ? COMDataContainer::DataStates(COMDataContainer::DataComplete)
                                          : COMDataContainer::DataStates(COMDataContainer::DataError),
                                   reply);
    } else if (states & COMDataContainer::DataError) {
        emit signalServiceResponse(COMDataContainer::DataStates(COMDataContainer::DataError), reply);
    }
}
