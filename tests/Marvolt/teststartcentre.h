#pragma once
// The start centre's side of the IPC with a Hostlet process, for the tests: listens under a
// name, keeps every complete message of its clients in arrival order, and sends to the newest
// client.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class COMIPCChannel;
class COMIPCServer;

class TestStartCentre : public QObject
{
    Q_OBJECT

public:
    explicit TestStartCentre(const QString &name);
    ~TestStartCentre() override;

    bool isListening() const;
    QString name() const;
    int clients() const;
    QStringList messages() const;
    int count(const QString &message) const;
    void send(const QString &text);

private:
    std::unique_ptr<COMIPCServer> mServer;
    QList<COMIPCChannel *> mChannels;
    QStringList mMessages;
};
