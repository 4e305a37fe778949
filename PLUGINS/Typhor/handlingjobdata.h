#pragma once
// Turns a received print-job document into a print job: the settings stretch up to the first
// "</SETTINGS>" is searched key by key as plain bytes, the data sections are taken verbatim, and
// embedded images are written below the plug-in folder. The output-queue connection derives from
// it and creates the job before each call.
//
// The document is never read as XML: hosts put whole documents, declaration included, into its
// sections, and such a job reads as XML nowhere. Its tags found as bytes decide what the job
// holds, and a section is handed on as the bytes the host wrote.

#include "comdata.h"
#include "comtelegramdump.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct RenamedFolders;

class PrtJob;
class ZAVConfig;

class HandlingJobData
{
public:
    enum JobDataResult { Complete = 0, Incomplete = 1, InvalidSettings = 2, InvalidData = 3, NoPrtJob = 4 };
    // The kinds of connection, as the output-queue connection numbers them.
    enum ConnectionKind { KindPrtMng = 0, KindPrtMngOutq = 1, KindPrintSession = 2, KindPrtSvr = 3 };

    HandlingJobData();
    virtual ~HandlingJobData();
    virtual void handlingJobDataHook() = 0;

    // The value between "<tag>" and the first "</tag>" after it, searched from position; position
    // ends on the end tag (-1: no start tag, -2: no end tag).
    static QByteArray extractTag(const QByteArray &data, const QString &tag, int &position, bool decodeEntities);
    static QString getTagText(const QByteArray &data, const QString &tag);
    static QByteArray getTagBytes(const QByteArray &data, const QString &tag);

    JobDataResult parseSettings(COMData data);
    JobDataResult loadData(COMData data);
    QByteArray loadXSLFromDisk();
    // Writes the images of a job's images section; the folders to wait for before the job's
    // status is told (null: none).
    static std::shared_ptr<RenamedFolders> parseImages(const QByteArray &images);
    // The payload with the value of every secret's element or attribute replaced (the mail
    // password, and every name the session masks), each byte else as it came, for the job log's
    // dump; a value that the payload cuts off is replaced up to its end. With a state: the payload
    // continues the bytes masked through it before.
    static QByteArray maskPassword(const QByteArray &payload, ComInternal::ReceivedLogState *state = nullptr);
    // Received bytes as one bounded line of a log: decoded, masked, control characters escaped.
    static QString receivedForLog(const QByteArray &payload, ComInternal::ReceivedLogState *state = nullptr);
    void setPrtJob(PrtJob *job) { mPrtJob = job; }
    void setConfig(ZAVConfig *config) { mConfig = config; }
    void setHandlingKind(int kind) { mHandlingKind = kind; }

protected:
    PrtJob *mPrtJob = nullptr;
    ZAVConfig *mConfig = nullptr;
    int mHandlingKind = KindPrtMng;
};
