#pragma once
// A panel inside a host display that holds a dialogue of its own with one host program
// (element "ServiceObject", attribute "pgm"). When its element is complete it sends its parameter
// container (the first data container below it, normally a "Param") to that program through the
// process's default screen-request queue; every screen the program answers with replaces the
// panel's content, and buttons inside the content send the content back to the same program.
// Values of a received data container are copied into the parameter's mapped fields; when one
// of the parameter's trigger conditions holds, the panel asks its display to send itself to the
// host instead of showing the answer.
//
// The GUI instance listens to signalTransmissionStateChanged: every request announces
// TransmissionRunning and ends with TransmissionEnded (Exit or error from the program, or a
// request that could not leave); SenderGone comes when the display is taken down.

#include "zavwidgetparser_export.h"

#include "comuixmldata.h"
#include "duravo.h"
#include "zavpanel.h"

#include <QList>

#include <memory>

class ZAVServiceObjectPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVServiceObject : public ZAVPanel
{
    Q_OBJECT

public:
    explicit ZAVServiceObject(QWidget *parent = nullptr);
    ~ZAVServiceObject() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // Only the parameter container's rows (plainly, not in its map format); always true.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    // Starts the dialogue.
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    // Stops listening to the queue and reports SenderGone.
    void cleanupObject() override;

    QString getProgram() const;
    QObject *getContent() const;
    QObject *getParameterContainer() const;

    // Replaces objects by every descendant of root that does not lie inside a service object
    // below root (the outermost service objects themselves stay); returns how many lie inside.
    // The order of the list is not kept.
    static int collectDisplayObjects(QObject *root, QList<QObject *> &objects);

signals:
    void signalIncomingObject(QObject *object);
    void signalTransmissionStateChanged(Duravo::TransmissionState state);

public slots:
    void slotConnectChildTrigger(QObject *object);
    void slotResponseCOMUIXML(COMUIXMLData response);
    void slotRequestCOMUIXML(ZAVCommonObject::RequestType type);
    void slotRequestCOMUIXML();
    void slotOnReadyToUse();

protected:
    bool event(QEvent *event) override;

private:
    const std::unique_ptr<ZAVServiceObjectPrivate> d;
};
