#pragma once
// A pyftpdlib server on 127.0.0.1 with a temporary root and one user, on a free port; it runs as
// long as the object lives. Tests of FTP uploads start one each. Its log (stderr) tells when a
// client's session has ended.

#include "testsupport.h"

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
        mError.clear();
        if (!root.isValid())
            return fail(QStringLiteral("no temporary folder for the server's root"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FTP_USER"), mUser);
        env.insert(QStringLiteral("FTP_PASSWORD"), mPassword);
        env.insert(QStringLiteral("FTP_ROOT"), root.path());
        env.insert(QStringLiteral("FTP_PERM"), permissions);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
        if (!process.waitForStarted(kHangBoundMs))
            return fail(QStringLiteral("python3 did not start: ") + process.errorString());
        // The port comes once the server listens; a loaded machine takes its time to get there,
        // so the wait ends with the line or with the process, not with a clock.
        QElapsedTimer hang;
        hang.start();
        while (!process.canReadLine()) {
            if (process.state() == QProcess::NotRunning)
                return fail(QStringLiteral("the server ended before it listened"));
            if (hang.elapsed() > kHangBoundMs)
                return fail(QStringLiteral("the server said no port"));
            process.waitForReadyRead(1000);
        }
        port = quint16(process.readLine().trimmed().toUInt());
        if (port == 0)
            return fail(QStringLiteral("the server said no port"));
        // It listens before it says its port: a connection is accepted at once.
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!probe.waitForConnected(kHangBoundMs))
            return fail(QStringLiteral("no connection to port %1: %2").arg(port).arg(probe.errorString()));
        return true;
    }

    // Why start() failed: what went wrong and what the server wrote to its error output.
    QByteArray errorString() const { return mError; }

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
    bool fail(const QString &what)
    {
        mError = what.toUtf8();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kHangBoundMs);
        }
        mLog += process.readAllStandardError();
        if (!mLog.isEmpty())
            mError += "; its error output: " + mLog.right(2000);
        return false;
    }

    QByteArray mError;
    QString mUser;
    QString mPassword;
    QByteArray mLog;
};

} // namespace ZavTest
