#pragma once
// Watches the state of the host job of a session and shows it in the status bar. This form
// keeps the job data and the busy or idle state that the session reports; the fatal-error
// report comes with the job-state monitor.

#include <QLabel>
#include <QString>

class JobState : public QLabel
{
    Q_OBJECT

public:
    explicit JobState(QObject *parent = nullptr);
    ~JobState() override;

    void setJobData(const QString &user, const QString &sessionId, bool noDialog);
    // 1 busy, 0 idle.
    void communicationStatesMonitor(int state);
    int getCommunicationState() const;
    QString getUser() const;
    QString getSessionId() const;

signals:
    void signalFatalError(QString message, QString detail);

private:
    QString mUser;
    QString mSessionId;
    bool mNoDialog = false;
    int mState = 0;
};
