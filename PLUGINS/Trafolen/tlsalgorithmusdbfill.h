#pragma once
// Writes the calculated route matrix of one transport mean to the host table PTPSTRE: the mean's
// old rows of the company are deleted, then one identity row per waypoint that carries the mean
// and one row per connected ordered pair go out as fixed-width records, at most 1900 to a
// request. A step the host does not confirm stops the writing of that mean: the result is false
// and rowsSent counts the confirmed records. From the delete to the last record the writing holds
// the process's end off (ZAVEndGrace) for as long as the requests still to go may take.

#include "comsrvdata.h"
#include "zavendgrace.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <memory>

class RecordLayout;
class TLSAlgorithmus;

class TLSAlgorithmusDBFill
{
public:
    static constexpr int kBatchSize = 1900;

    explicit TLSAlgorithmusDBFill(TLSAlgorithmus *algorithm);
    ~TLSAlgorithmusDBFill();
    TLSAlgorithmusDBFill(const TLSAlgorithmusDBFill &) = delete;
    TLSAlgorithmusDBFill &operator=(const TLSAlgorithmusDBFill &) = delete;

    // False when the old rows could not be deleted (nothing written) or a batch was not taken.
    bool fillDatabase();
    int rowsSent() const { return mRowsSent; }
    // Records per request (1900; tests use small batches).
    void setBatchSize(int rows) { mBatchSize = rows > 0 ? rows : kBatchSize; }
    QString userName() const { return mUserName; }
    bool isAS400() const { return mAS400; }

    // False for a yo-yo: the connection leaves its group through a handover point of the same
    // group and comes back.
    bool checkYoyo(int from, int to, int handover) const;
    // True when the reply holds a RETCODE element; its text (an error of the host) in *text.
    static bool checkReturnXML(COMSRVData &reply, QString *text = nullptr);
    // The record of one connection, appended to the open batch; false (logged as skipped) when a
    // value does not fit its field.
    bool addRouteRecord(const QString &from, const QString &to, const QString &handover, int rating, int offset,
                        double length, int combined);
    QString pendingData() const { return mPendingData; }
    const RecordLayout &layout() const { return *mLayout; }

private:
    bool deleteRoutes();
    bool writeIdentities();
    bool sendWriteRequest();
    // The requests a whole writing takes at most: the delete and the batches of every record that
    // may go out.
    int plannedRequests() const;
    // One request of the writing confirmed: the end's allowance shrinks to the requests left.
    void requestConfirmed();
    std::chrono::milliseconds requestAllowance() const;
    void logSkippedRoute(const QString &from, const QString &to, const QString &handover, const QString &reason) const;
    COMSRVData newRequest(const QString &program, const QString &function) const;
    COMSRVData send(const COMSRVData &request) const;
    void logLine(const QString &text) const;

    TLSAlgorithmus *mAlgorithm;
    QString mCompanyCode;
    QString mFirmCode;
    QString mOptionsText;
    QString mYearText;
    QDate mRunDate;
    QTime mRunTime;
    QString mUserName;
    bool mAS400 = true;
    QString mPendingData;
    int mPendingRows = 0;
    int mRowsSent = 0;
    int mBatchSize = kBatchSize;
    std::unique_ptr<ZAVEndGrace::Hold> mEndHold;
    int mRequestsLeft = 0;
    std::unique_ptr<RecordLayout> mLayout;
};
