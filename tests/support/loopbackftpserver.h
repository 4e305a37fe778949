#pragma once
// A pyftpdlib server on 127.0.0.1 with a temporary root and one user, on a free port; it runs as
// long as the object lives. Tests of FTP uploads start one each. Its log (stderr) tells when a
// client's session has ended.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace ZavTest {

class LoopbackFtpServer
{
public:
    LoopbackFtpServer(const QString &user = QStringLiteral("uploader"), const QString &password = QStringLiteral("S3cret-Pw!"))
        : mUser(user), mPassword(password)
    {
    }

    bool start(const QString &permissions = QStringLiteral("elradfmwMT"))
    {
        static const char script[] = R"(
import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.INFO)
authorizer = DummyAuthorizer()
authorizer.add_user(os.environ['FTP_USER'], os.environ['FTP_PASSWORD'], os.environ['FTP_ROOT'], perm=os.environ['FTP_PERM'])
FTPHandler.authorizer = authorizer
server = FTPServer(('127.0.0.1', 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
)";
        if (!root.isValid())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FTP_USER"), mUser);
        env.insert(QStringLiteral("FTP_PASSWORD"), mPassword);
        env.insert(QStringLiteral("FTP_ROOT"), root.path());
        env.insert(QStringLiteral("FTP_PERM"), permissions);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!process.canReadLine() && clock.elapsed() < 20000)
            process.waitForReadyRead(500);
        port = quint16(process.readLine().trimmed().toUInt());
        if (port == 0)
            return false;
        // Listening once a connection is accepted.
        while (clock.elapsed() < 20000) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), port);
            if (probe.waitForConnected(500))
                return true;
        }
        return false;
    }

    // Sessions the server has seen end so far: after a client's QUIT or a dropped connection.
    int closedSessions()
    {
        mLog += process.readAllStandardError();
        return mLog.count("FTP session closed");
    }

    ~LoopbackFtpServer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }

    LoopbackFtpServer(const LoopbackFtpServer &) = delete;
    LoopbackFtpServer &operator=(const LoopbackFtpServer &) = delete;

    QTemporaryDir root;
    QProcess process;
    quint16 port = 0;

private:
    QString mUser;
    QString mPassword;
    QByteArray mLog;
};

} // namespace ZavTest
