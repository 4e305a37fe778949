#pragma once
// One screen conversation with the host. It owns a host channel in raw-telegram mode, builds
// the screen protocol's request documents ("ROOT" with "DataIn") from a request record, sends
// them, and turns each reply - transformed on the client when the host sends an XSL with it -
// into an object tree with its own object parser. Every outcome reaches the requester as an
// answer record emitted with responseCOMUIXML: the object tree, or a ZAVCOMControl of type 4 for
// a failure of sending, transport, transformation or parsing (a request that cannot be sent, or
// whose answer does not come within the time-out, is answered that way too), and of type 3 when
// the connection ends.
//
// Nobody but the request queue (MultiCOMUIXML) uses it: the queue hands a request to a
// conversation only while it is Free, which it is from the moment its channel runs until a
// request goes out, and again once the host has closed the connection.
//
// It lives in the GUI thread; the channel runs in its own thread and reaches it by queued
// signals.

#include "comdata.h"
#include "comdatacontainer.h"
#include "comuixmldata.h"
#include "comuixmlparam.h"
#include "duravo_export.h"
#include "zavcommonobject.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class COMMultiServer;
class ObjectSettings;
class ZAVObjectCreateInterface;
class COMUIXMLPrivate;

class DURAVO_EXPORT COMUIXML : public QObject
{
    Q_OBJECT

public:
    enum UsedState { Free = 0, Busy = 1 };
    Q_ENUM(UsedState)

    // settings are the default parser settings and the source of the request language (may be
    // null); creator, when given, is registered for the empty namespace. Neither is owned.
    COMUIXML(const COMUIXMLParam &param, ObjectSettings *settings, ZAVObjectCreateInterface *creator,
             QObject *parent = nullptr);
    ~COMUIXML() override;

    // Creates and starts the channel; the conversation becomes Free once the channel runs.
    void start();

    UsedState getUsedState() const;
    // Gives up the request of that uuid while it waits for its answer: the connection is dropped
    // and nothing more is answered for it. False when this conversation serves no such request.
    bool withdraw(const QUuid &id);
    // The login token sent with every request, and the user sent when a request brings none.
    void setCommunicationToken(const QString &token);
    void setUserName(const QString &userName);
    void setRootObject(QObject *root);
    QObject *getRootObject() const;

    // The channel, for those that inspect the connection (tests among them); null before start.
    COMMultiServer *getChannel() const;
    QString getSessionID() const;

signals:
    void responseCOMUIXML(COMUIXMLData response);

public slots:
    // Serves one request by its input data type.
    void slotSendRequest(COMUIXMLData request,
                         ZAVCommonObject::RequestType requestType = ZAVCommonObject::NormalRequest);

private slots:
    void slotReceiveData(COMDataContainer::DataStates states, COMData data);
    void slotSocketError(QAbstractSocket::SocketError error);
    void slotComInfo(COMDataContainer::InfoState state, QString text);
    void slotRequestTimeout();
    void slotSocketStateChanged(QAbstractSocket::SocketState state);
    void slotStarted();
    void slotSendReturnData(COMUIXMLData request,
                            ZAVCommonObject::RequestType requestType = ZAVCommonObject::NormalRequest);
    void slotSendByteRawData(COMUIXMLData request);
    void slotSendXMLRawNodeData(COMUIXMLData request);

private:
    friend class COMUIXMLPrivate;

    void createChannel();
    bool sendData(const QByteArray &data, int timeoutMs, bool logData);
    void readyReadData(COMDataContainer::DataStates states, COMData &data);
    // The "DataOut" element (with its tags) and the content of the first "fileXSLtoTC" element
    // behind it, cut out of the reply's bytes; false when the reply holds no "<DataOut" or no
    // "<fileXSLtoTC>".
    bool extractIncomingData(const QByteArray &reply, QByteArray &dataOut, QByteArray &xsl);
    bool transformIncomingData(const QByteArray &dataOut, const QByteArray &xsl, QByteArray &output,
                               QString &errorText);

    const std::unique_ptr<COMUIXMLPrivate> d;
};
