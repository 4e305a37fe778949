/*
 * Plays the server side of one SMTP session so that a client in the calling thread can block on
 * it. The thread accepts a single connection, sends the greeting, cuts the input into lines and
 * answers them from the reply table, while the body after an accepted DATA is collected apart.
 * Replies are set before startServer(), because the thread reads them without a lock. After the
 * client is done, finish() joins the thread and the recorded dialogue can be read.
 */
#pragma once
// A scripted SMTP peer on loopback, run in its own thread because the mail module blocks the
// calling thread. Replies come from a table of command prefixes; the dialogue is recorded.

#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

class ScriptedSmtpServer : public QThread
{
public:
    QByteArray greeting = "220 scripted ESMTP\r\n";
    // Command prefix (upper case) -> reply; a reply holding "|" goes out in two writes.
    QList<QPair<QByteArray, QByteArray>> replies = {
        {"EHLO", "250-scripted\r\n|250 AUTH LOGIN\r\n"}, {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
        {"MAIL FROM", "250 2.1.0 Ok\r\n"}, {"RCPT TO", "250 2.1.5 Ok\r\n"}, {"DATA", "354 End data\r\n"},
        {"QUIT", "221 Bye\r\n"}};
    QByteArray dataReply = "250 2.0.0 Ok: queued\r\n";
    // Replies to the two credential lines that follow AUTH LOGIN.
    QByteArray userReply = "334 UGFzc3dvcmQ6\r\n";
    QByteArray passwordReply = "235 2.7.0 Authentication successful\r\n";

    // Blocks until run() has listened and stored the port, so mPort needs no lock; the semaphore
    // orders the two threads.
    quint16 startServer()
    {
        start();
        mReady.acquire();
        return mPort;
    }
    // The lines received, and the message body after DATA; valid after finish().
    QStringList lines() { QMutexLocker l(&mMutex); return mLines; }
    QByteArray message() { QMutexLocker l(&mMutex); return mMessage; }
    bool connected() { QMutexLocker l(&mMutex); return mConnected; }
    void finish() { requestInterruption(); wait(); }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        mPort = server.serverPort();
        mReady.release();
        // Short waits let finish() end a peer nobody connected to; the pending connection is then
        // null and mConnected stays false.
        while (!isInterruptionRequested() && !server.waitForNewConnection(50)) {
        }
        QTcpSocket *socket = server.nextPendingConnection();
        if (!socket)
            return;
        {
            QMutexLocker l(&mMutex);
            mConnected = true;
        }
        if (!greeting.isEmpty())
            send(socket, greeting);
        QByteArray buffer;
        bool inData = false;
        int credentials = 0;
        while (!isInterruptionRequested() && socket->state() == QAbstractSocket::ConnectedState) {
            if (inData) {
                // Bytes stay buffered until the end mark is complete. For "hi\r\n.\r\n" end is 2:
                // "hi\r\n" is kept and 7 bytes are removed.
                const int end = buffer.indexOf("\r\n.\r\n");
                if (end >= 0) {
                    {
                        QMutexLocker l(&mMutex);
                        mMessage = buffer.left(end + 2);
                    }
                    buffer.remove(0, end + 5);
                    inData = false;
                    send(socket, dataReply);
                }
            }
            int eol;
            while (!inData && (eol = buffer.indexOf("\r\n")) >= 0) {
                const QByteArray line = buffer.left(eol);
                buffer.remove(0, eol + 2);
                {
                    QMutexLocker l(&mMutex);
                    mLines << QString::fromUtf8(line);
                }
                // Credential lines bypass the table: 2 means the user name is due, 1 the password.
                if (credentials > 0) {
                    send(socket, credentials == 2 ? userReply : passwordReply);
                    --credentials;
                    continue;
                }
                const QByteArray upper = line.toUpper();
                // The first matching prefix wins, so a prepended entry overrides a default one. A
                // line without a match gets no reply.
                for (const auto &r : qAsConst(replies)) {
                    if (upper.startsWith(r.first)) {
                        send(socket, r.second);
                        if (r.first == "AUTH LOGIN" && r.second.startsWith("334"))
                            credentials = 2;
                        // A refused DATA leaves the peer in command mode.
                        if (r.first == "DATA" && r.second.startsWith("354"))
                            inData = true;
                        break;
                    }
                }
                if (upper == "QUIT")
                    socket->disconnectFromHost();
            }
            if (socket->waitForReadyRead(50))
                buffer += socket->readAll();
        }
        delete socket;
    }

private:
    // Each piece is flushed before the next, so a client can meet a half-received multi-line
    // reply.
    static void send(QTcpSocket *socket, const QByteArray &text)
    {
        for (const QByteArray &piece : text.split('|')) {
            socket->write(piece);
            socket->waitForBytesWritten(1000);
        }
    }

    QSemaphore mReady;
    quint16 mPort = 0;
    QMutex mMutex;
    QStringList mLines;
    QByteArray mMessage;
    bool mConnected = false;
};
