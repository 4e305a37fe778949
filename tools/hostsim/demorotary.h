#pragma once
// The demo's rotary table on a loopback port: a controller that speaks the table's framed
// telegrams (start byte 0x04, address 0xFF, length, payload, checksum, end byte 0x05; 0x04 to 0x06
// escaped behind 0x06) and turns at once. It answers a status request with "stopped", a position
// request with the position of the last absolute move (or 0 after a reference run), parameter
// reads and writes with their value, and anything else with an error telegram.

#include <QByteArray>
#include <QObject>

class QTcpServer;

namespace ZavHostSim {

class DemoRotaryTable : public QObject
{
    Q_OBJECT

public:
    explicit DemoRotaryTable(QObject *parent = nullptr);

    bool start(quint16 port = 0);
    quint16 port() const;
    qint32 position() const;

    // A whole frame for a payload, as the table sends it.
    static QByteArray frame(const QByteArray &payload);
    // The payloads of the complete frames at the front of buffer, which loses them.
    static QList<QByteArray> takePayloads(QByteArray *buffer);
    // The table's answer to one request payload.
    QByteArray answer(const QByteArray &request);

private:
    QTcpServer *mServer = nullptr;
    qint32 mPosition = 0;
};

} // namespace ZavHostSim
