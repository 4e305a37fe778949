#include "threadprtjobtrnsfrm.h"

#include "comdata.h"
#include "comdatachannel.h"
#include "ipccmd.h"
#include "logmodule.h"

#define TRNSFRMLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

bool ThreadPrtJobTrnsfrm::sendDataToProcess(COMDataChannel *channel, IpcCmd &send, IpcCmd &receive)
{
    return sendDataToProcess(channel, send, receive, 0);
}

bool ThreadPrtJobTrnsfrm::sendDataToProcess(COMDataChannel *channel, IpcCmd &send, IpcCmd &receive, int timeout)
{
    TRNSFRMLOG(DEBUG) << "sendDataToProcess() called...";
    COMData data(false);
    data << send;
    if (!channel) {
        TRNSFRMLOG(ERROR) << "Invalid COMDataChannel, sending data to process not possible.";
        return false;
    }
    if (timeout <= 0) {
        TRNSFRMLOG(DEBUG) << "Before call sendData using no timeout.";
        channel->sendData(data);
        TRNSFRMLOG(DEBUG) << "After call sendData using no timeout.";
        return true;
    }
    TRNSFRMLOG(DEBUG) << "Before call sendData using timeout " << timeout << " msecs.";
    COMData answer = channel->sendData(data, static_cast<unsigned long>(timeout), QEventLoop::ExcludeUserInputEvents);
    TRNSFRMLOG(DEBUG) << "After call sendData using timeout " << timeout << " msecs.";
    const COMDataContainer::DataStates states = answer.getDataStates();
    if (states & COMDataContainer::DataError) {
        if (states & COMDataContainer::DataTimeout)
            TRNSFRMLOG(ERROR) << "Timeout error, missing response in " << timeout << " msecs. ";
        else
            TRNSFRMLOG(ERROR) << "Error receive data from FOP, message: " << answer.getMessage();
        return false;
    }
    answer >> receive;
    if (!receive.isDecoded()) {
        TRNSFRMLOG(ERROR) << "Error receive data from FOP, message: " << receive.decodeError();
        return false;
    }
    if (send.getJobName() != receive.getJobName()) {
        TRNSFRMLOG(ERROR) << "Return job name are not identical, send: " << send.getJobName()
                          << " receive: " << receive.getJobName();
        return false;
    }
    TRNSFRMLOG(DEBUG) << "Leaving sendDataToProcess() with success";
    return true;
}
