/*
 * Plays a table controller over loopback TCP. Bytes from a socket gather in that connection's own
 * buffer, takePayloads cuts complete frames out of it, answer turns each payload into a reply
 * payload, and frame wraps that for the socket. The position is one value shared by the
 * connections and changed without a lock, so requests belong in the thread the object lives in.
 */
#include "demorotary.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace ZavHostSim {

namespace {

// Reads a byte past the end as 0, so a request that is too short decodes as if filled with zeros.
quint8 byteAt(const QByteArray &bytes, int at)
{
    return at >= 0 && at < bytes.size() ? quint8(bytes.at(at)) : 0;
}

constexpr char kStart = 0x04;
constexpr char kEnd = 0x05;
constexpr char kEscape = 0x06;

// Low byte first: 300 gives 2C 01 00 00. The unsigned cast makes the shifts of a negative value
// plain bit moves.
QByteArray int32le(qint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((quint32(value) >> (8 * i)) & 0xFF));
    return bytes;
}

// Gathers the bits unsigned and converts at the end, so FE FF FF FF becomes -2.
qint32 readInt32le(const QByteArray &bytes, int at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(byteAt(bytes, at + i)) << (8 * i);
    return qint32(value);
}

} // namespace

DemoRotaryTable::DemoRotaryTable(QObject *parent) : QObject(parent), mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = mServer->nextPendingConnection()) {
            // The buffer must outlive this lambda and belong to one connection, so it sits on the
            // heap and is freed with its socket.
            auto *buffer = new QByteArray;
            connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                // One read can hold several frames or end inside one; the unfinished rest stays in
                // the buffer for the next read.
                for (const QByteArray &payload : takePayloads(buffer)) {
                    const QByteArray reply = answer(payload);
                    if (!reply.isEmpty())
                        socket->write(frame(reply));
                }
                // A stream that never frames is dropped rather than kept growing.
                if (buffer->size() > 4096)
                    buffer->clear();
            });
        }
    });
}

// Port 0 lets the system choose one, which port() then reports.
bool DemoRotaryTable::start(quint16 port)
{
    return mServer->listen(QHostAddress::LocalHost, port);
}

quint16 DemoRotaryTable::port() const
{
    return mServer->serverPort();
}

qint32 DemoRotaryTable::position() const
{
    return mPosition;
}

// The payload can be at most 254 bytes, as the length is one byte. Payload 03 gives FF 02 03 with
// the sum 0x104, so the checksum is 04; that equals the start byte and goes out escaped: 04 FF 02
// 03 06 0A 05.
QByteArray DemoRotaryTable::frame(const QByteArray &payload)
{
    QByteArray raw;
    raw.append(char(0xFF));
    raw.append(char(payload.size() + 1));
    raw.append(payload);
    unsigned sum = 0;
    for (const char byte : raw)
        sum += quint8(byte);
    raw.append(char(sum & 0xFF));
    QByteArray out(1, kStart);
    for (const char byte : raw) {
        if (byte == kStart || byte == kEnd || byte == kEscape) {
            out.append(kEscape);
            out.append(char(quint8(byte) + 6));
        } else {
            out.append(byte);
        }
    }
    out.append(kEnd);
    return out;
}

QList<QByteArray> DemoRotaryTable::takePayloads(QByteArray *buffer)
{
    QList<QByteArray> payloads;
    for (;;) {
        const int start = buffer->indexOf(kStart);
        if (start < 0) {
            buffer->clear();
            break;
        }
        const int end = buffer->indexOf(kEnd, start + 1);
        if (end < 0) {
            // Keeps the unfinished frame from its start byte on, and drops what stood before it.
            buffer->remove(0, start);
            break;
        }
        QByteArray bytes;
        for (int i = start + 1; i < end; ++i) {
            if ((*buffer)[i] == kEscape && i + 1 < end)
                bytes.append(char(quint8((*buffer)[++i]) - 6));
            else
                bytes.append((*buffer)[i]);
        }
        // The frame leaves the buffer before it is checked, so a damaged one is skipped and the
        // loop goes on behind it.
        buffer->remove(0, end + 1);
        // Address, length L, L - 1 payload bytes, checksum over address to payload.
        const int length = byteAt(bytes, 1);
        if (bytes.size() != length + 2 || length < 2)
            continue;
        unsigned sum = 0;
        for (int i = 0; i < length + 1; ++i)
            sum += quint8(bytes.at(i));
        if ((sum & 0xFF) != quint8(bytes.at(length + 1)))
            continue;
        payloads << bytes.mid(2, length - 1);
    }
    return payloads;
}

QByteArray DemoRotaryTable::answer(const QByteArray &request)
{
    const quint8 code = byteAt(request, 0);
    switch (code) {
    case 0x01: // status: referenced, stopped, no fault
        // The size is given because the literal holds zero bytes, which would otherwise end it.
        return QByteArray("\x80\x00\x00\x00", 4);
    case 0x02: // error information: none
        return QByteArray("\x81\x00", 2);
    case 0x03: // position
        return QByteArray(1, char(0x84)) + int32le(mPosition);
    case 0x15: // relative move
        // The distance is signed, so a negative one turns back. Moves return an empty payload, for
        // which no frame is sent.
        mPosition += readInt32le(request, 1);
        return QByteArray();
    case 0x1A: // absolute move
        mPosition = readInt32le(request, 1);
        return QByteArray();
    case 0x16: // reference run
        mPosition = 0;
        return QByteArray();
    case 0x06: // read a parameter: 100 for every one
        return QByteArray(1, char(0x83)) + request.mid(1, 2) + QByteArray("\x64\x00", 2);
    case 0x1F: // write a parameter: its new value back
        return QByteArray(1, char(0x83)) + request.mid(1);
    default:
        return QByteArray("\x81\x01", 2);
    }
}

} // namespace ZavHostSim
