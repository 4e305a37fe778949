#pragma once
// What the login-token handler needs of the process's screen-request queue: a way to queue one
// request for a host program and to set the communication token that later requests carry, and
// a signal with every answer. The process's queue provides it (through a small adapter that the
// default communication instance installs with setDefault); tests install a fake.
//
// Answers are broadcast: every listener sees every answer and picks out its own by program and
// content. The answer object belongs to the queue and lives only during the emission.

#include "duravo_export.h"

#include <QObject>
#include <QString>
#include <QUuid>

class DURAVO_EXPORT ZAVScreenRequestSink : public QObject
{
    Q_OBJECT

public:
    explicit ZAVScreenRequestSink(QObject *parent = nullptr);
    ~ZAVScreenRequestSink() override;

    // Queues a request for program with its control format. The request object (a data
    // container) passes to the queue. A null id means the queue refused it (for instance while
    // it shuts down); the request is then lost.
    virtual QUuid requestScreen(const QString &program, const QString &format, QObject *request,
                                const QString &sessionId, const QString &userName) = 0;
    virtual void setCommunicationToken(const QString &token) = 0;

    // The process's queue; null until one is installed. The queue is not owned.
    static ZAVScreenRequestSink *getDefault();
    static void setDefault(ZAVScreenRequestSink *sink);

signals:
    void signalScreenAnswer(const QUuid &requestId, const QString &program, QObject *answer);
};
