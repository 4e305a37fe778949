#pragma once
// The transformation thread of one output queue. The job-list thread hands it complete jobs as
// copies; the thread handles them strictly one after the other: splits print chains into their
// parts, has each part formatted by a worker of the job's formatter generation (or takes its raw
// or PDF data out of the job), loads or merges its attachments, and prints, stores, mails and
// copies the result, reporting every status as a job copy.
//
// Its send primitive is the one way every command after a worker's initialisation reaches the
// worker: it keeps no state, so any thread may call it on any worker's channel.
//
// The output steps (data extraction, attachment reading and merging, printing, storing copies,
// mailing) are reached through a replaceable set of functions, so that each is built, and tested,
// on its own; a step that is not installed fails its part with a log line.

#include "prtjob.h"
#include "setterlyentry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>

class COMDataChannel;
class IpcCmd;
class SetterlyList;

class ThreadPrtJobTrnsfrm : public QThread
{
    Q_OBJECT

public:
    // One loaded attachment: the name as the job gives it, and the file's contents.
    using Attachment = QPair<QByteArray, QByteArray>;
    using AttachmentList = QList<Attachment>;

    struct OutputSteps
    {
        // Result data taken out of the job's XML (raw printer data, an embedded PDF).
        std::function<bool(PrtJob &job)> extractRawPrintData;
        std::function<bool(PrtJob &job)> extractExternalPdf;
        // Reads a whole file; false when it is missing or cannot be read completely.
        std::function<bool(const QString &fileName, QByteArray &data)> readFile;
        // Appends the pages of an attached PDF to the job's result PDF.
        std::function<bool(PrtJob &job, const QByteArray &pdf)> mergeAttachedPdf;
        // Prints the result; the step reports the job (reportPrtJob) before it prints.
        std::function<bool(PrtJob &job, AttachmentList attachments, ThreadPrtJobTrnsfrm *thread)> printPrtJob;
        // Stores a copy of a result; its outcome is not evaluated.
        std::function<bool(const QString &fileName, const QString &directory, const QByteArray &data,
                           int outputKind, AttachmentList attachments)>
            saveResultFile;
        // Mails the result; the step reports the job (reportPrtJob) before it mails.
        std::function<bool(PrtJob &job, AttachmentList attachments, ThreadPrtJobTrnsfrm *thread)> sendMailAttachment;
        // Called in the thread when it starts and just before it ends (printer access per thread).
        std::function<void(ThreadPrtJobTrnsfrm *thread)> threadStarted;
        std::function<void(ThreadPrtJobTrnsfrm *thread)> threadEnding;
    };

    explicit ThreadPrtJobTrnsfrm(QObject *parent = nullptr);
    ~ThreadPrtJobTrnsfrm() override;

    // Installs the output steps for every transformation thread; empty members stay unavailable
    // (readFile falls back to reading the file directly).
    static void setOutputSteps(OutputSteps steps);
    static OutputSteps outputSteps();
    // The wait of one exchange with a worker (ms), and the keep-alive interval asked of it.
    static void setSendTimeout(int ms);
    static int sendTimeout();

    void setSetterlyList(SetterlyList *list);
    SetterlyList *getSetterlyList() const;

    // True when the job holds its result data.
    bool transformPrtJob(PrtJob &job);
    // One attempt with one worker; adds to failCount on failure.
    bool transformWithSetterly(IpcCmd &request, PrtJob &job, int &failCount);
    void extractPrintChain(PrtJob &job);
    bool preparePrintChainPart(PrtJob &job, int part);

    // Emits the job's current state for the job-list thread.
    void reportPrtJob(const PrtJob &job);
    // Jobs waiting in this thread (read in the thread itself).
    int queuedPrtJobs() const { return mPrtJobQueue.size(); }

signals:
    void signChangePrtJobStatus(PrtJob job);
    void signCreateNewSetterly(SetterlyEntry::FopGen generation);
    void signSendFeedbackData(QByteArray data);

public slots:
    void enqueuePrtJob(PrtJob job);
    void handleNextPrtJob();
    // timeout in ms; 0 hands the command over without waiting (receive stays untouched). True when
    // handed over, or answered by a complete record with the request's job name.
    static bool sendDataToProcess(COMDataChannel *channel, IpcCmd &send, IpcCmd &receive, int timeout);
    static bool sendDataToProcess(COMDataChannel *channel, IpcCmd &send, IpcCmd &receive);

protected:
    void run() override;

private:
    bool readAttachment(const PrtJob &job, const QString &name, QByteArray &data);

    QPointer<SetterlyList> mSetterlyList;
    QList<PrtJob *> mPrtJobQueue;
    bool mHandlingActive = false;
    QList<QPair<QString, QByteArray>> mChainXmlParts;
    QHash<QString, QByteArray> mChainXslByLayout;
};
