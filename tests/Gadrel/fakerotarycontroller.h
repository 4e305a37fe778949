#pragma once
// A rotary-table controller on 127.0.0.1 built on the worker's own codec: it decodes the frames
// it receives, records their payloads and answers from a script: the status "running" for a
// number of polls, then "stopped"; positions; parameter values; error replies; a power failure;
// replies cut into single bytes or several in one write; or silence.

#include "rotorcontrolworker.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace GadrelTest {

inline QByteArray int32le(qint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((quint32(value) >> (8 * i)) & 0xFF));
    return bytes;
}

class FakeRotaryController : public QObject
{
    Q_OBJECT

public:
    FakeRotaryController()
    {
        connect(&mServer, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = mServer.nextPendingConnection()) {
                mSocket = socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { receive(socket); });
                ++connections;
            }
        });
        mServer.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return mServer.serverPort(); }

    // Sends the frame of a payload to the connected worker.
    void reply(const QByteArray &payload) { write(RotorControlWorker::buildTelegram(payload)); }
    void write(const QByteArray &bytes)
    {
        if (!mSocket)
            return;
        if (inPieces) {
            for (const char byte : bytes) {
                mSocket->write(&byte, 1);
                mSocket->flush();
            }
        } else {
            mSocket->write(bytes);
            mSocket->flush();
        }
    }

    // Payloads received, in order, as hex ("1a ad 0d 00 00").
    QStringList received;
    int runningPolls = 0;           // status replies saying "running" before "stopped"
    QList<qint32> positions;        // answers to position requests, in order; then the move target
    unsigned char firstStatus = 0;  // bit 1: origin not set
    bool powerFail = false;
    int errorValue = -1;            // >= 0: every status request is answered by an error reply
    bool silent = false;
    bool inPieces = false;
    bool bundleExtra = false;       // a stray unknown reply in the same write as the status reply
    QHash<uint, QByteArray> parameters; // id -> value bytes for parameter replies
    qint32 lastTarget = 0;
    int connections = 0;

private:
    void receive(QTcpSocket *socket)
    {
        mBuffer += socket->readAll();
        int end;
        while ((end = mBuffer.indexOf(char(0x05))) >= 0) {
            const QByteArray message = mBuffer.left(end + 1);
            mBuffer.remove(0, end + 1);
            QByteArray payload;
            int checksum = 0;
            if (RotorControlWorker::decodeMessage(message, &payload, &checksum) != RotorControlWorker::Decoded) {
                received << QStringLiteral("bad");
                continue;
            }
            received << QString::fromLatin1(payload.toHex(' '));
            if (!silent)
                answer(payload);
        }
    }

    void answer(const QByteArray &payload)
    {
        const quint8 code = quint8(payload.at(0));
        if (code == 0x1A) {
            lastTarget = qint32(quint32(quint8(payload.at(1))) | (quint32(quint8(payload.at(2))) << 8)
                                | (quint32(quint8(payload.at(3))) << 16) | (quint32(quint8(payload.at(4))) << 24));
        } else if (code == 0x01) {
            if (errorValue >= 0) {
                reply(QByteArray("\x81", 1) + char(errorValue));
                return;
            }
            const bool running = runningPolls > 0;
            if (running)
                --runningPolls;
            QByteArray status("\x80", 1);
            status.append(char(firstStatus)).append(char(running ? 0x01 : 0x00)).append(char(powerFail ? 0x10 : 0x00));
            QByteArray bytes = RotorControlWorker::buildTelegram(status);
            if (bundleExtra)
                bytes = RotorControlWorker::buildTelegram(QByteArray("\x82", 1)) + bytes;
            write(bytes);
        } else if (code == 0x03) {
            const qint32 steps = positions.isEmpty() ? lastTarget : positions.takeFirst();
            reply(QByteArray("\x84", 1) + int32le(steps));
        } else if (code == 0x06) {
            const uint id = uint(quint8(payload.at(1))) * 256 + quint8(payload.at(2));
            if (parameters.contains(id))
                reply(QByteArray("\x83", 1) + payload.mid(1, 2) + parameters.value(id));
        }
    }

    QTcpServer mServer;
    QPointer<QTcpSocket> mSocket;
    QByteArray mBuffer;
};

} // namespace GadrelTest
