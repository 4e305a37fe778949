#pragma once
// The job-state indicator in the status bar of a session: animates while the session waits for
// the host, asks the host program "LGPGM2742" every 20 seconds for the state of the session's job,
// and, when the job ended in error, shows the job's messages and reports a fatal error. Its
// context menu opens the job-state dialog.

#include "comuixmldata.h"
#include "zavpixmap.h"

#include <QString>

#include <memory>
#include <QDateTime>

class MultiCOMUIXML;
class ZAVDataContainer;

class JobState : public ZAVPixmap
{
    Q_OBJECT

public:
    // 0 idle, 1 waiting for the host, 2 the job failed.
    enum ComState { Idle = 0, Waiting = 1, Failed = 2 };

    explicit JobState(QObject *parent = nullptr);
    ~JobState() override;

    void setJobData(const QString &user, const QString &sessionId, bool noDialog);
    int getCommunicationState() const;
    int getJobState() const;
    QString getUser() const;
    QString getSessionId() const;
    QString getImage() const;
    QString getMessages() const;
    bool isPolling() const;
    bool isAnimating() const;

    // Shared with the dialog: the job state of an answer (4 when it carries none) and the
    // formatted messages of its "JOBSTS_SFL" rows.
    static int jobStateOf(QObject *answer);
    static QString messagesOf(QObject *answer);
    static QString tooltipText(int jobState);
    static ZAVDataContainer *answerContainer(QObject *answer, const QString &name);
    // A job-status request: 3 columns for the poll (action "0"), 7 with the span for the log.
    static ZAVDataContainer *createRequest(const QString &jobName, const QString &user, bool log,
                                           const QDateTime &from = QDateTime(), const QDateTime &to = QDateTime());

signals:
    void signalFatalError(QString title, QString messages);

public slots:
    void communicationStatesMonitor(int state);
    void slotResponseCOMUIXML(COMUIXMLData response);
    void createContextMenuStatusIcon(QPoint position);
    void updateStatus();
    void jobIsActiv();
    void requestJobStatus();
    void updateTooltip();

private:
    // One of the installation's activity pictures, shown at once.
    void showImage(const QString &name);

    class Private;
    const std::unique_ptr<Private> d;
};
