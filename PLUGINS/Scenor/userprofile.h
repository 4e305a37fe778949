#pragma once
// The user and table profiles of one session. This form keeps what the session needs of it:
// its session id and the signal through which it asks the session to send a "UserProfile"
// control telegram; the stored table profiles come with the table view.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class UserProfile : public QObject
{
    Q_OBJECT

public:
    UserProfile(QString sessionId, QObject *parent);
    ~UserProfile() override;

    QString getSessionId() const;

signals:
    void sendControlTelegram(QString type, QHash<QString, QString> attributes, QByteArray data);

private:
    QString mSessionId;
};
