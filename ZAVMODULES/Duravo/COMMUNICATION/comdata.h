#pragma once
// One message on a channel: a telegram received or to be sent, with its processing state, a
// few flags, its announced length and a status text. COMData is a handle; copies share one
// record (no copy-on-write), so a message passed by value through a queued signal is the same
// message on both sides. Every accessor takes the record's lock, so handles on one record in
// different threads never race; accessors that hand out data return copies for that reason,
// except getDataArray(), which is for the one side that builds a payload in place.

#include "comdatacontainer.h"
#include "duravo_export.h"

#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QString>

class QIODevice;

class DURAVO_EXPORT COMData
{
public:
    // With largeDataSupport the payload that receivers append goes to a temporary file; when the
    // file cannot be created the message quietly stays in memory.
    explicit COMData(bool largeDataSupport = false);
    COMData(const QByteArray &data, bool largeDataSupport = false);
    COMData(const COMData &other);
    COMData &operator=(const COMData &other);
    ~COMData();

    // Memory mode: appended to the payload; large-data mode: written to the temporary file at
    // its current position.
    void appendData(const QByteArray &data);
    // The text's Latin-1 bytes (a character outside Latin-1 becomes "?").
    void appendData(const QString &data);
    // Bytes of the payload: the temporary file's size in large-data mode.
    int getDataSize() const;
    // Replaces the in-memory payload, in either mode.
    void setData(const QByteArray &data);
    // A snapshot of the in-memory payload.
    QByteArray getData() const;
    // The in-memory payload itself, for the side that builds a message before sending it. Not
    // for a message that a channel may still be filling.
    QByteArray &getDataArray();

    void setDataStates(COMDataContainer::DataStates states);
    COMDataContainer::DataStates getDataStates() const;
    // True when every bit of state is set; for 0 true only when no bit is set.
    bool testDataState(COMDataContainer::DataState state) const;

    void setZip(bool on);
    bool getZip() const;
    void setReceipt(bool on);
    bool getReceipt() const;
    // Marks a message that may open a connection although automatic connecting is off.
    void setInitialTelegram(bool on);
    bool isInitialTelegram() const;
    void setTotalLength(int length);
    int getTotalLength() const;
    void setMessage(const QString &message);
    QString getMessage() const;

    bool getLargeDataSupport() const;
    QString getLargeDataFileName() const;
    // The temporary file in large-data mode, else null.
    QIODevice *getDevice();

    // First position of s at or after from, -1 if none. Large-data mode reads the file and puts
    // its position back.
    int indexOf(const QByteArray &s, int from = 0) const;
    int indexOf(const QString &s, int from = 0) const;
    // Returns the payload from n to the end and keeps the bytes before n; at or beyond the end it
    // returns nothing and changes nothing.
    QByteArray split(int n);

    // True when both handles are on one record.
    bool sharesRecordWith(const COMData &other) const;

private:
    void init(bool largeDataSupport);

    QExplicitlySharedDataPointer<COMDataContainer> d;
};

Q_DECLARE_METATYPE(COMData)
