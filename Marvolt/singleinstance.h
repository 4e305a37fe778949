#pragma once
// One start centre per user and installation. The first start holds a lock file in the user's
// runtime folder and listens on a user-only local socket; a further start finds the lock held,
// can hand a message to the running start centre (which then comes to the front) and ends. A
// start centre that restarts itself runs beside the old one for a moment and takes the lock
// once the old one has released it.

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;
class QTimer;
class QWidget;

class ZAVSingleInstance : public QObject
{
    Q_OBJECT

public:
    // The instance key: the installation (program folder) the start centre runs from.
    explicit ZAVSingleInstance(const QString &installation, QObject *parent = nullptr);
    ~ZAVSingleInstance() override;

    // Tries to take the lock; true when another live start centre of this installation holds it.
    bool isRunning();
    // Whether this process holds the lock (and listens for messages).
    bool holdsLock() const;
    // Keeps trying to take the lock (every retryMs) until it is free; emits lockTaken then.
    void takeLockWhenFree(int retryMs = 200);
    // Hands a text to the running start centre; false when none answers within ms.
    bool sendMessage(const QString &message, int ms = 5000);
    // The window brought to the front on every message (when activateOnMessage).
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);

    QString lockFilePath() const;
    // Why no lock can be taken at all (no private folder for it); empty when the lock works.
    QString lockError() const;
    QString serverName() const;

signals:
    void messageReceived(const QString &message);
    void lockTaken();

private:
    bool tryLock();
    void listen();
    void activateWindow();

    QString mLockPath;
    QString mError;
    QString mServerName;
    std::unique_ptr<QLockFile> mLock;
    std::unique_ptr<QLocalServer> mServer;
    QTimer *mRetry = nullptr;
    QPointer<QWidget> mWindow;
    bool mActivateOnMessage = false;
    bool mHeld = false;
};
