#pragma once
// A host channel for service requests: it sends COMSRVData documents to a host program and
// turns every reply into a COMSRVData with the reply's DOM tree. Callers construct it with
// option 3 and "HOST=%1 PORT=%2 SRVCLDJOB" (" SSL" for TLS), start it, send (mostly
// synchronously with a time-out), test the reply's states for 0x400 (error, text in the
// message) and 0x8000 (time-out), read its "Response" element and finally close it.

#include "commultiserver.h"
#include "comsrvdata.h"
#include "duravo_export.h"

class DURAVO_EXPORT COMServiceRequest : public COMMultiServer
{
    Q_OBJECT

public:
    COMServiceRequest(COMOptions option, const QString &connection);
    COMServiceRequest(COMOptions option, const QString &connection, qintptr socketDescriptor);
    ~COMServiceRequest() override;

public slots:
    // Replies reach signalServiceResponse.
    void sendData(COMSRVData request);
    // The reply, or an error message (0x400, 0x8400 time-out, 0x10400 no data) with an empty
    // document. The document's job type follows the channel: "CLD" on a SRVCLDJOB channel,
    // else "USR".
    COMSRVData sendData(COMSRVData request, unsigned long ms, QEventLoop::ProcessEventsFlags flags);
    COMSRVData sendData(COMSRVData request, unsigned long ms);

signals:
    void signalServiceResponse(COMDataContainer::DataStates states, COMSRVData reply);

protected:
    void run() override;

private slots:
    void slotReceiveData(COMDataContainer::DataStates states, COMData data);

private:
    void prepare(COMSRVData &request);
};
