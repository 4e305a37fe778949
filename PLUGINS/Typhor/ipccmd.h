#pragma once
// One command between the print manager and a formatting-objects worker, carried as the whole
// payload of one data-channel container. Both programs link this record, so its layout is
// written once: QDataStream at version 11 (Qt 4.5), big-endian, thirteen fields in wire order,
// nothing before or after them. A worker answers on the record it received: it changes the code
// and a few fields and echoes the rest, so the print manager matches answers by the job name.
//
// Decoding is strict: a payload that does not hold all thirteen fields (a short record, a
// length that runs past the end, a stream error) leaves the record at its defaults and is
// reported by decodeError(), so neither side acts on half a command.

#include <QByteArray>
#include <QObject>
#include <QString>

class COMData;
class QDataStream;

class IpcCmd : public QObject
{
public:
    enum Command {
        Init = 10,
        PrintJob = 11,
        PrintJobDone = 12,
        PrintJobFailed = 13,
        Reconnect = 14,
        Close = 15,
        KeepAlive = 16,
        KeepAliveAnswer = 17,
        ChecksumError = 18,
        InitDone = 19,
        Nop = 20
    };

    // Stream version of the record (Qt's Qt_4_5).
    static constexpr int StreamVersion = 11;

    IpcCmd();
    ~IpcCmd() override;

    qint32 getCommand() const { return mCommand; }
    void setCommand(qint32 command) { mCommand = command; }
    QString getJobName() const { return mJobName; }
    void setJobName(const QString &jobName) { mJobName = jobName; }
    qint32 getOutput() const { return mOutput; }
    void setOutput(qint32 output) { mOutput = output; }
    qint16 getXmlChecksum() const { return mXmlChecksum; }
    void setXmlChecksum(qint16 checksum) { mXmlChecksum = checksum; }
    qint16 getXslChecksum() const { return mXslChecksum; }
    void setXslChecksum(qint16 checksum) { mXslChecksum = checksum; }
    qint16 getResultChecksum() const { return mResultChecksum; }
    void setResultChecksum(qint16 checksum) { mResultChecksum = checksum; }
    QByteArray getXmlData() const { return mXmlData; }
    QByteArray &getXmlDataArray() { return mXmlData; }
    void setXmlData(const QByteArray &data) { mXmlData = data; }
    QByteArray getXslData() const { return mXslData; }
    QByteArray &getXslDataArray() { return mXslData; }
    void setXslData(const QByteArray &data) { mXslData = data; }
    QByteArray getResultData() const { return mResultData; }
    QByteArray &getResultDataArray() { return mResultData; }
    void setResultData(const QByteArray &data) { mResultData = data; }
    qint64 getJobNumber() const { return mJobNumber; }
    void setJobNumber(qint64 jobNumber) { mJobNumber = jobNumber; }
    qint32 getTransferKeepAlive() const { return mTransferKeepAlive; }
    void setTransferKeepAlive(qint32 ms) { mTransferKeepAlive = ms; }
    qint32 getFopId() const { return mFopId; }
    void setFopId(qint32 fopId) { mFopId = fopId; }
    qint32 getLogLevel() const { return mLogLevel; }
    void setLogLevel(qint32 level) { mLogLevel = level; }

    // The X.25 CRC-16 (ISO 3309) of the whole array; 0 for an empty one.
    static quint16 checksum(const QByteArray &data);

    // Back to the defaults of a new record.
    void clear();
    // Empty after a complete decode; otherwise why the last decode was refused.
    QString decodeError() const { return mDecodeError; }
    bool isDecoded() const { return mDecodeError.isEmpty(); }
    // Decodes a whole payload; false (record at its defaults, decodeError set) when it does not
    // hold a complete record.
    bool decode(const QByteArray &payload);
    QByteArray encode() const;

    friend QDataStream &operator<<(QDataStream &stream, const IpcCmd &cmd);
    friend QDataStream &operator>>(QDataStream &stream, IpcCmd &cmd);

private:
    qint32 mCommand;
    QString mJobName;
    qint32 mOutput;
    qint16 mXmlChecksum;
    qint16 mXslChecksum;
    qint16 mResultChecksum;
    QByteArray mXmlData;
    QByteArray mXslData;
    QByteArray mResultData;
    qint64 mJobNumber;
    qint32 mTransferKeepAlive;
    qint32 mFopId;
    qint32 mLogLevel;
    QString mDecodeError;
};

// Replaces the container's payload with the record.
COMData &operator<<(COMData &data, const IpcCmd &cmd);
// Reads the record from the container's payload; see IpcCmd::decodeError.
COMData &operator>>(COMData &data, IpcCmd &cmd);
