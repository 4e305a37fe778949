#pragma once
// A loopback FTP control channel that answers from a script, for replies a real server does not
// give on demand: a refused log-in, a make-directory reply held back or worded as the test
// wants, a user name or a PASV answered only when the test says so (or never). No data channel:
// uploads to it never complete.
// It counts the sessions its clients have ended, so a test can keep it until Qt's cached
// connections have said goodbye (Qt frees them only then).

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

namespace GadrelTest {

class ScriptedFtpPeer : public QObject
{
    Q_OBJECT

public:
    ScriptedFtpPeer()
    {
        connect(&mServer, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = mServer.nextPendingConnection()) {
                mSockets << socket;
                connect(socket, &QTcpSocket::disconnected, this, [this]() { ++mEndedSessions; });
                socket->write("220 scripted peer\r\n");
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { answer(socket); });
            }
        });
        mServer.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return mServer.serverPort(); }

    // Sends the held make-directory reply.
    void releaseMkd()
    {
        for (const QPointer<QTcpSocket> &socket : qAsConst(mHeld)) {
            if (socket)
                socket->write(mkdReply + "\r\n");
        }
        mHeld.clear();
    }

    // Answers the user names held back (silentAfterUser), as a slow server does at last.
    void releaseUsers()
    {
        for (const QPointer<QTcpSocket> &socket : qAsConst(mHeldUsers)) {
            if (socket)
                socket->write("331 password please\r\n");
        }
        mHeldUsers.clear();
    }

    // Answers the held PASV commands (holdPasv) the way this peer answers all others.
    void releasePasv()
    {
        for (const QPointer<QTcpSocket> &socket : qAsConst(mHeldPasv)) {
            if (socket)
                socket->write("200 ok\r\n");
        }
        mHeldPasv.clear();
    }

    int sessions() const { return mSockets.size(); }
    // Sessions whose connection has closed (after QUIT, or dropped by the client).
    int endedSessions() const { return mEndedSessions; }

    QByteArray passReply = "230 logged in";
    QByteArray mkdReply = "257 created";
    bool holdMkd = false;
    bool silentAfterUser = false;
    bool holdPasv = false;
    QStringList commands;

private:
    void answer(QTcpSocket *socket)
    {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            const QByteArray verb = line.split(' ').value(0).toUpper();
            commands << QString::fromLatin1(verb == "PASS" ? QByteArray("PASS ***") : line);
            if (verb == "USER") {
                if (silentAfterUser)
                    mHeldUsers << socket;
                else
                    socket->write("331 password please\r\n");
            } else if (verb == "PASS") {
                socket->write(passReply + "\r\n");
            } else if (verb == "PWD") {
                socket->write("257 \"/\" is the current directory\r\n");
            } else if (verb == "PASV" && holdPasv) {
                mHeldPasv << socket;
            } else if (verb == "MKD") {
                if (holdMkd)
                    mHeld << socket;
                else
                    socket->write(mkdReply + "\r\n");
            } else if (verb == "QUIT") {
                // Only the sending side is shut: Qt ends the session when it sees the end, and its
                // closing the connection then shows here as the session's end.
                socket->write("221 bye\r\n");
                socket->flush();
                ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
            } else {
                socket->write("200 ok\r\n");
            }
        }
    }

    QTcpServer mServer;
    QList<QPointer<QTcpSocket>> mSockets;
    QList<QPointer<QTcpSocket>> mHeld;
    QList<QPointer<QTcpSocket>> mHeldUsers;
    QList<QPointer<QTcpSocket>> mHeldPasv;
    int mEndedSessions = 0;
};

} // namespace GadrelTest
