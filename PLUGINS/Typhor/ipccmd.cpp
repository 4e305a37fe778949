/*
 * Turns a command record into its binary wire form and back. Both directions run through the two
 * QDataStream operators, which decode, encode and the COMData operators wrap with one fixed stream
 * version. The checksums travel as plain fields: neither direction computes or compares them.
 */
#include "ipccmd.h"

#include "comdata.h"

#include <QDataStream>

IpcCmd::IpcCmd()
{
    clear();
}

IpcCmd::~IpcCmd() = default;

void IpcCmd::clear()
{
    mCommand = PrintJob;
    // Empty, not null: a null text or array has a different wire form (FF FF FF FF).
    mJobName = QLatin1String("");
    mOutput = 30;
    mXmlChecksum = 0;
    mXslChecksum = 0;
    mResultChecksum = 0;
    mXmlData = QByteArray("");
    mXslData = QByteArray("");
    mResultData = QByteArray("");
    mJobNumber = 0;
    mTransferKeepAlive = 0;
    mFopId = 0;
    mLogLevel = -1;
    mDecodeError.clear();
}

namespace {

// The CRC of qChecksum (ISO 3309: reflected polynomial 0x8408, start 0xFFFF, result inverted),
// eight bytes per step with eight tables instead of Qt's half byte at a time: results of 50 KB
// and more are checked on both ends of every transformation, while a worker is held.
struct IpcCrcTables
{
    // t[k][i] is the remainder of byte i followed by k zero bytes, so a byte with k more after it
    // in its block is looked up in t[k]. For example, t[0][1] is 0x1189.
    quint16 t[8][256];
    IpcCrcTables()
    {
        for (int i = 0; i < 256; ++i) {
            quint16 c = quint16(i);
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? quint16((c >> 1) ^ 0x8408) : quint16(c >> 1);
            t[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (int i = 0; i < 256; ++i)
                t[k][i] = quint16((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff]);
    }
};

quint16 ipcCrc(const uchar *p, qsizetype n)
{
    static const IpcCrcTables tables;
    const auto &t = tables.t;
    quint32 crc = 0xffff;
    for (; n >= 8; n -= 8, p += 8) {
        // The 16-bit remainder reaches only the first two bytes of a block, so lo stays within
        // 0xffff and lo >> 8 is a valid index.
        const quint32 lo = (quint32(p[0]) | quint32(p[1]) << 8) ^ crc;
        crc = quint32(t[7][lo & 0xff] ^ t[6][lo >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]]
                      ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; n > 0; --n, ++p)
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xff];
    return quint16(~crc & 0xffff);
}

} // namespace

quint16 IpcCmd::checksum(const QByteArray &data)
{
    // Agrees with the CRC of no bytes: 0xffff inverted is 0.
    if (data.isEmpty())
        return 0;
    return ipcCrc(reinterpret_cast<const uchar *>(data.constData()), data.size());
}

QDataStream &operator<<(QDataStream &stream, const IpcCmd &cmd)
{
    // The fields carry no tags, so their order and types are the format: any change must be made
    // in operator>> too, and on both ends.
    stream << cmd.mCommand << cmd.mJobNumber << cmd.mJobName << cmd.mFopId << cmd.mOutput << cmd.mTransferKeepAlive
           << cmd.mLogLevel << cmd.mXmlChecksum << cmd.mXslChecksum << cmd.mResultChecksum << cmd.mXmlData
           << cmd.mXslData << cmd.mResultData;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, IpcCmd &cmd)
{
    stream >> cmd.mCommand >> cmd.mJobNumber >> cmd.mJobName >> cmd.mFopId >> cmd.mOutput >> cmd.mTransferKeepAlive
        >> cmd.mLogLevel >> cmd.mXmlChecksum >> cmd.mXslChecksum >> cmd.mResultChecksum >> cmd.mXmlData
        >> cmd.mXslData >> cmd.mResultData;
    if (stream.status() != QDataStream::Ok) {
        const QDataStream::Status status = stream.status();
        // Drops the fields read before the failure, so no half-filled command remains. It also
        // empties the error text, which is why that is set afterwards.
        cmd.clear();
        cmd.mDecodeError = status == QDataStream::ReadPastEnd
                               ? QStringLiteral("Incomplete command record: a field runs past the end of the payload")
                               : QStringLiteral("Corrupt command record (stream status %1)").arg(int(status));
    } else {
        cmd.mDecodeError.clear();
    }
    return stream;
}

bool IpcCmd::decode(const QByteArray &payload)
{
    QDataStream stream(payload);
    stream.setVersion(StreamVersion);
    stream >> *this;
    return isDecoded();
}

QByteArray IpcCmd::encode() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << *this;
    return bytes;
}

COMData &operator<<(COMData &data, const IpcCmd &cmd)
{
    QByteArray &payload = data.getDataArray();
    // The stream overwrites from the start without truncating, so the tail of a longer old payload
    // would otherwise remain.
    payload.clear();
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(IpcCmd::StreamVersion);
    stream << cmd;
    return data;
}

COMData &operator>>(COMData &data, IpcCmd &cmd)
{
    // A failure is not reported through the returned data; it shows only in the command's decode
    // error.
    cmd.decode(data.getData());
    return data;
}
