#include "singleinstance.h"

#include "comipcpath.h"
#include "logmodule.h"
#include "marvolt.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QWidget>

namespace {

const QString kSingleModule = QStringLiteral("MARVOLT");

} // namespace

ZAVSingleInstance::ZAVSingleInstance(const QString &installation, QObject *parent)
    : QObject(parent)
{
    mServerName = QStringLiteral("Marvolt-") + ComInternal::installationKey(installation);
    QString error;
    const QString folder = ComInternal::ipcRuntimeFolder(&error);
    if (folder.isEmpty()) {
        // No shared folder in its place: whoever made the lock there first would keep us from starting.
        mError = QStringLiteral("No private runtime folder for the instance lock: ") + error;
        ZAVLOG(ERROR, kSingleModule) << mError;
        return;
    }
    mLockPath = folder + QLatin1Char('/') + mServerName + QStringLiteral(".lock");
    mLock = std::make_unique<QLockFile>(mLockPath);
    // A lock of a process that no longer runs is taken over; a live holder keeps it however long.
    mLock->setStaleLockTime(0);
}

ZAVSingleInstance::~ZAVSingleInstance()
{
    if (mServer)
        mServer->close();
    if (mHeld) {
        Marvolt::removeInstanceFilesOnTermination(QString(), QString());
        mLock->unlock();
    }
}

bool ZAVSingleInstance::tryLock()
{
    if (mHeld)
        return true;
    if (!mLock)
        return false;
    // Another process's end removes the folder when it finds it empty: a lock that fails for any
    // other reason than its holder is tried once more in the folder made anew.
    bool locked = mLock->tryLock(0);
    for (int attempt = 0; !locked && mLock->error() != QLockFile::LockFailedError && attempt < 3; ++attempt) {
        if (ComInternal::ipcRuntimeFolder().isEmpty())
            break;
        locked = mLock->tryLock(0);
    }
    if (!locked)
        return false;
    mHeld = true;
    listen();
    // A SIGTERM ends the start centre at once: the lock and its socket go with it, so that no
    // file of an ended start centre is left for the next one to take over.
    Marvolt::removeInstanceFilesOnTermination(ComInternal::ipcSocketPath(mServerName), mLockPath);
    return true;
}

bool ZAVSingleInstance::isRunning()
{
    return !tryLock();
}

bool ZAVSingleInstance::holdsLock() const
{
    return mHeld;
}

void ZAVSingleInstance::takeLockWhenFree(int retryMs)
{
    if (tryLock()) {
        QTimer::singleShot(0, this, &ZAVSingleInstance::lockTaken);
        return;
    }
    if (!mRetry) {
        mRetry = new QTimer(this);
        connect(mRetry, &QTimer::timeout, this, [this] {
            if (!tryLock())
                return;
            mRetry->stop();
            emit lockTaken();
        });
    }
    mRetry->start(retryMs);
}

void ZAVSingleInstance::listen()
{
    const QString path = ComInternal::ipcSocketPath(mServerName);
    if (path.isEmpty())
        return;
    mServer = std::make_unique<QLocalServer>();
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket left under this name belongs to a start centre that ended.
    QLocalServer::removeServer(path);
    if (!mServer->listen(path)) {
        ZAVLOG(ERROR, kSingleModule) << "Instance server does not listen: " << mServer->errorString();
        return;
    }
    connect(mServer.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = mServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // One message per connection, ended by a line feed; longer texts are cut off.
                if (!socket->canReadLine() && socket->bytesAvailable() < 4096)
                    return;
                const QString message = QString::fromUtf8(socket->readLine(4096)).trimmed();
                socket->write("ACK\n");
                socket->flush();
                activateWindow();
                emit messageReceived(message);
            });
        }
    });
}

bool ZAVSingleInstance::sendMessage(const QString &message, int ms)
{
    const QString path = ComInternal::ipcSocketPath(mServerName);
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(ms))
        return false;
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    socket.write(line.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(ms) || !socket.waitForReadyRead(ms))
        return false;
    return socket.readLine().startsWith("ACK");
}

void ZAVSingleInstance::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    mWindow = window;
    mActivateOnMessage = activateOnMessage;
}

void ZAVSingleInstance::activateWindow()
{
    if (!mActivateOnMessage || !mWindow)
        return;
    mWindow->showNormal();
    mWindow->raise();
    mWindow->activateWindow();
}

QString ZAVSingleInstance::lockFilePath() const
{
    return mLockPath;
}

QString ZAVSingleInstance::lockError() const
{
    return mError;
}

QString ZAVSingleInstance::serverName() const
{
    return mServerName;
}
