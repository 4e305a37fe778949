#pragma once
// Reads the host tables of the transport network into the store's model: companies, storage
// locations, quadrants, waypoint placements and key texts, transport means with their packing
// items, routes with their entries and via points, and the waypoints' stock places and means.
// Each table is one table-read request (the transport-mean master one SQL request) sent through
// the store's service-request channel, retried while the reply is an error or empty; its records
// are read as a stream. Every load answers whether the table could be read.

#include "comsrvdata.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Company;
class TLSDataStore;
class Waypoint;

class TLSDataLoader
{
public:
    // One host table row's fields as a filter: field name to text ("*" for any).
    using FieldMap = QHash<QString, QString>;
    // What a record reader hands its loader: start of a record, one field (false: skip the rest
    // of the record), end of a record.
    struct RecordHandler
    {
        std::function<void()> start;
        std::function<bool(const QString &name, const QString &text)> field;
        std::function<void()> end;
    };
    // Sends a request and waits for the reply (default: the store's channel).
    using Sender = std::function<COMSRVData(COMSRVData request, int timeoutMs)>;
    // The pause between two attempts (default: 500 ms of event processing without user input).
    using Pause = std::function<void(int ms)>;

    explicit TLSDataLoader(TLSDataStore *store);
    virtual ~TLSDataLoader();
    TLSDataLoader(const TLSDataLoader &) = delete;
    TLSDataLoader &operator=(const TLSDataLoader &) = delete;

    virtual bool loadPFISTAM();
    virtual bool loadTransportMeans();
    virtual bool loadPTMSUB1();
    virtual bool loadPLOSTAM();
    virtual bool loadPQUSTAM();
    virtual bool loadPQUSUB1();
    virtual bool loadPSCHLUE();
    virtual bool loadPTLSTRE();
    virtual bool loadPTLSUB1();
    virtual bool loadPWPSTAM();
    virtual bool loadPWPSUB1();

    // The table-read request document.
    COMSRVData requestTable(const QString &table, const FieldMap &filter, const QStringList &fields) const;
    // The SQL request document of one statement.
    COMSRVData requestSql(const QString &statement) const;
    // The SQL read of the transport-mean master; an empty text (with the reason in *error) when a
    // company code holds anything but letters, digits and blanks.
    static QString transportMeanStatement(const QString &group, const QString &firm, QString *error);
    // The current company's "FSKO" + suffix ("FSKONZ" for none), and "FSFI" + suffix ("FSFIRM").
    QString konzValue(const QString &suffix) const;
    QString firmValue(const QString &suffix) const;
    void logResult(COMSRVData &reply) const;

    // Reads the records of a reply; false, with an ERROR line naming the table and the position,
    // when the document breaks off with an error. Empty data reads as no records.
    static bool readRecords(const QByteArray &data, const QString &recordElement, const RecordHandler &handler,
                            const QString &table);

    // A reply that carries nothing: no bytes, or an envelope without content (as the channel
    // hands over an empty answer of the host).
    static bool isEmptyReply(COMSRVData &reply);
    // The pause between two attempts of a request cycle (the injected one, else the default).
    static void pauseBetweenAttempts(int ms);

    void setSender(Sender sender) { mSender = std::move(sender); }
    static void setPause(Pause pause);
    // Tests shorten every time-out to this (0: the tables' own time-outs); the writes of the
    // saver follow it too.
    static void setTimeoutOverride(int ms);
    // The time-out a request of ms is sent with.
    static int effectiveTimeout(int ms);

protected:
    TLSDataStore *store() const { return mStore; }

private:
    // Sends with retries; the last reply in *reply. False when it has the error state (only
    // when errorTest is set).
    bool requestCycle(const COMSRVData &request, int timeoutMs, bool errorTest, COMSRVData *reply) const;
    bool readTable(const QString &table, const FieldMap &filter, const QStringList &fields, int timeoutMs,
                   const RecordHandler &handler, bool errorTest = true) const;
    COMSRVData send(const COMSRVData &request, int timeoutMs) const;

    TLSDataStore *mStore;
    Sender mSender;
};
