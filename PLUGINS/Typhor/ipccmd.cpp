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

quint16 IpcCmd::checksum(const QByteArray &data)
{
    if (data.isEmpty())
        return 0;
    return qChecksum(data.constData(), uint(data.size()));
}

QDataStream &operator<<(QDataStream &stream, const IpcCmd &cmd)
{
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
    payload.clear();
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(IpcCmd::StreamVersion);
    stream << cmd;
    return data;
}

COMData &operator>>(COMData &data, IpcCmd &cmd)
{
    cmd.decode(data.getData());
    return data;
}
