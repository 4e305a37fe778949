/*
 * Works through queued print jobs one at a time: transformation, attachments, printing, saving,
 * mailing and copying, with copies of the job emitted as its state changes. enqueuePrtJob fills
 * the queue and handleNextPrtJob empties it from the event loop. For PDF output, transformPrtJob
 * borrows a worker from the SetterlyList pool and exchanges IpcCmd messages with it; a print chain
 * is first cut into parts that pass through the same loop. Printing, mailing, saving and merging
 * are callbacks in one process-wide OutputSteps set, so setOutputSteps has to run before jobs that
 * need them.
 */
#include "threadprtjobtrnsfrm.h"

#include "comdata.h"
#include "comdatachannel.h"
#include "ipccmd.h"
#include "logmodule.h"
#include "setterlylist.h"
#include "trnsfrmoutputsteps.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "zavclock.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <atomic>

#define TRNSFRMLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

namespace {

const int kRequestOutput = 30;
const int kKeepAliveInterval = 2000;
const int kMinResultSize = 25;
const char kCommunicationError[] = "Error in communication to Setterly.";

// A function-local static is built on first use, and the language makes that thread-safe, so
// callers do not depend on the order of static initialisation. This mutex guards the object behind
// trnsfrmSteps().
QMutex &trnsfrmStepsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Returns a reference to the shared object itself, so a caller must hold trnsfrmStepsMutex() for
// as long as it uses the result.
ThreadPrtJobTrnsfrm::OutputSteps &trnsfrmSteps()
{
    static ThreadPrtJobTrnsfrm::OutputSteps steps;
    return steps;
}

// One timeout in milliseconds for all instances; being atomic, it can be set from one thread while
// another reads it, without the steps mutex. The start value equals the fallback in
// setSendTimeout.
std::atomic<int> gTrnsfrmSendTimeout{10000};

// Reads a file completely or reports failure. On a failed read, data may already hold a partial
// content, so callers must go by the return value.
bool readWholeFile(const QString &fileName, QByteArray &data)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    // readAll gives no error result of its own, so the error state and the length are both
    // checked: 800 bytes read from a file of 1000 count as failure, while an empty file passes
    // with 0 == 0.
    return file.error() == QFile::NoError && data.size() == file.size();
}

} // namespace

// Registers the types that the signals carry. Qt needs this to copy such arguments into a queued
// call, which is how a signal crosses from one thread to another.
ThreadPrtJobTrnsfrm::ThreadPrtJobTrnsfrm(QObject *parent) : QThread(parent)
{
    qRegisterMetaType<PrtJob>("PrtJob");
    qRegisterMetaType<SetterlyEntry::FopGen>("SetterlyEntry::FopGen");
}

// Jobs still queued are owned here and are deleted without a final status report; the log entry is
// their only trace. A job being handled has already left the queue and is not among them.
ThreadPrtJobTrnsfrm::~ThreadPrtJobTrnsfrm()
{
    if (!mPrtJobQueue.isEmpty()) {
        QStringList names;
        for (const PrtJob *job : qAsConst(mPrtJobQueue))
            names << job->getIdText().trimmed();
        TRNSFRMLOG(WARNING) << "Transformation thread " << objectName() << " ends, print jobs dropped unhandled: "
                            << names.join(QStringLiteral(", "));
    }
    qDeleteAll(mPrtJobQueue);
}

// Replaces the whole set for all threads at once. A job under way keeps the copy it took in
// handleNextPrtJob, but readAttachment and transformPrtJob fetch the set anew and so see the
// change at their next call.
void ThreadPrtJobTrnsfrm::setOutputSteps(OutputSteps steps)
{
    QMutexLocker lock(&trnsfrmStepsMutex());
    trnsfrmSteps() = std::move(steps);
}

// Returns a copy made while the lock is held. The callbacks are then called without the lock, so a
// slow print or mail step does not block other threads.
ThreadPrtJobTrnsfrm::OutputSteps ThreadPrtJobTrnsfrm::outputSteps()
{
    QMutexLocker lock(&trnsfrmStepsMutex());
    return trnsfrmSteps();
}

// Zero and negative values become 10000. A value of 0 must not get through, because
// sendDataToProcess treats it as "do not wait for an answer" and would return true with the answer
// untouched.
void ThreadPrtJobTrnsfrm::setSendTimeout(int ms)
{
    gTrnsfrmSendTimeout = ms > 0 ? ms : 10000;
}

int ThreadPrtJobTrnsfrm::sendTimeout()
{
    return gTrnsfrmSendTimeout.load();
}

// The list is not owned and may be null. Code in this class that uses it fetches the pointer again
// and tests it before each phase of work.
void ThreadPrtJobTrnsfrm::setSetterlyList(SetterlyList *list)
{
    mSetterlyList = list;
}

SetterlyList *ThreadPrtJobTrnsfrm::getSetterlyList() const
{
    return mSetterlyList.data();
}

// Emits a copy, so a receiver sees the job as it was at this moment although the thread goes on
// changing the original.
void ThreadPrtJobTrnsfrm::reportPrtJob(const PrtJob &job)
{
    emit signChangePrtJobStatus(PrtJob(job));
}

// ---------------------------------------------------------------------------------------------
// The thread

void ThreadPrtJobTrnsfrm::run()
{
    // This already executes in the new thread, so both threadStarted and threadEnding are called
    // there, around the event loop. They come from the same copy even if the steps are replaced in
    // between.
    const OutputSteps steps = outputSteps();
    if (steps.threadStarted)
        steps.threadStarted(this);
    // A thread that has ended deletes itself; the deletion runs in the application thread, which
    // the object returns to once its loop has ended.
    connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    TRNSFRMLOG(DEBUG) << "void ThreadPrtJobTrnsfrm::run()";
    // Blocks until the thread is told to quit. The zero timers that start handleNextPrtJob are
    // served by this loop when the object has been moved to its own thread.
    const int code = exec();
    if (steps.threadEnding)
        steps.threadEnding(this);
    TRNSFRMLOG(DEBUG) << "ThreadPrtJobTrnsfrm has exited with code: " << code;
    // Qt lets an object be pushed to another thread only from the thread it lives in, so this has
    // to happen here, before run() returns. Afterwards no event loop would be left to carry out
    // the deferred deletion.
    if (QCoreApplication::instance() && thread() == this)
        moveToThread(QCoreApplication::instance()->thread());
}

// Queues a heap copy that belongs to the queue until handleNextPrtJob takes it. Queue and
// mHandlingActive are used without a lock, so this must run in the thread the object lives in.
void ThreadPrtJobTrnsfrm::enqueuePrtJob(PrtJob job)
{
    mPrtJobQueue.append(new PrtJob(job));
    // With a job in progress no timer is needed, since finish() starts one when it finds the queue
    // filled. Several jobs queued while idle start several timers; the surplus calls return at the
    // guard in handleNextPrtJob.
    if (!mHandlingActive)
        QTimer::singleShot(0, this, &ThreadPrtJobTrnsfrm::handleNextPrtJob);
}

// Loads one attachment, through the readFile step if there is one and otherwise directly from
// disk. For unauthenticated jobs the name is first resolved against the plug-in folder, and the
// resolved path replaces the name the sender gave.
bool ThreadPrtJobTrnsfrm::readAttachment(const PrtJob &job, const QString &name, QByteArray &data)
{
    QString fileName = name;
    if (job.isUnauthenticated()) {
        // A sender that logged on to nobody names files inside the plug-in folder only.
        QString reason;
        const QString root = TyphorCTRL::pluginPath();
        fileName = root.isEmpty() ? QString() : PrtJob::resolveInside(root, name, &reason);
        // An empty path stands for both kinds of refusal: no plug-in folder is known, or
        // resolveInside turned the name down. In the first case reason stays empty, which selects
        // the fallback text in the log.
        if (fileName.isEmpty()) {
            TRNSFRMLOG(ERROR) << job.getIdText() << "Attachment refused: "
                              << (reason.isEmpty() ? QStringLiteral("no plug-in folder") : reason);
            return false;
        }
    }
    const OutputSteps steps = outputSteps();
    if (steps.readFile)
        return steps.readFile(fileName, data);
    return readWholeFile(fileName, data);
}

// Handles exactly one job from start to end, with all its chain parts, then schedules itself if
// more are waiting. Going back to the event loop between jobs lets other events, such as a quit or
// a new job, be served.
void ThreadPrtJobTrnsfrm::handleNextPrtJob()
{
    // Waiting for a worker's answer may process events, so a timer can call this method again in
    // the middle of a job. The flag makes that inner call return without touching the queue.
    if (mPrtJobQueue.isEmpty() || mHandlingActive)
        return;
    mHandlingActive = true;
    // From here on the job belongs to this method, and every way out must go through finish(),
    // which deletes it and clears the flag. A return without it would block the queue for good.
    PrtJob *job = mPrtJobQueue.takeFirst();
    connect(job, &PrtJob::signSendFeedbackData, this, &ThreadPrtJobTrnsfrm::signSendFeedbackData);

    auto tag = [job]() { return job->getIdText().trimmed(); };
    auto finish = [this, job]() {
        // The timer may be started before the flag is cleared, because it fires only once control
        // is back in the event loop. The job is deleted last and must not be used after finish(),
        // nor must tag(), which reads it.
        if (!mPrtJobQueue.isEmpty())
            QTimer::singleShot(0, this, &ThreadPrtJobTrnsfrm::handleNextPrtJob);
        mHandlingActive = false;
        delete job;
    };

    if (job->getOutputFlags() == PrtJob::NoOrder) {
        TRNSFRMLOG(INFO) << job->getIdText() << "Print job doesn't have any order, abort processing.";
        job->setError(PrtJob::HandlingError,
                      QStringLiteral("Print job %1 doesn't have any order, abort processing.").arg(tag()));
        // A final status, so that the host hears of it and a stop does not wait for the job.
        job->setState(PrtJob::FinishedWithError);
        reportPrtJob(*job);
        finish();
        return;
    }

    job->setState(PrtJob::Handling);
    reportPrtJob(*job);
    TRNSFRMLOG(INFO) << job->getIdText() << "Start processing and handle print job";
    // Must come before the loop: preparePrintChainPart overwrites the job's XML and XSL with those
    // of one part, after which the full chain could no longer be cut out.
    extractPrintChain(*job);
    bool chainFailed = false;
    const int parts = job->getPrintChain();
    // In a chain of several parts a failed part is not the end of the job, so it gets the
    // intermediate state and the final one follows after the loop. With 0 or 1 parts the failure
    // is final at once.
    const PrtJob::State partFailure = parts > 1 ? PrtJob::PartiallyFinished : PrtJob::FinishedWithError;
    const OutputSteps steps = outputSteps();

    int n = 0;
    // Runs at least once, so a job without a chain (parts 0) gets a single pass with n = 0. A
    // continue directly in this loop goes to the condition, which counts n up: a failed part leads
    // to the next part, not to a repetition.
    do {
        const bool prepared = preparePrintChainPart(*job, n);
        if (!prepared || !transformPrtJob(*job)) {
            chainFailed = true;
            TRNSFRMLOG(ERROR) << job->getIdText() << "Transforming the print job failed.";
            job->addFeedbackEntry(1, QStringLiteral("Transforming the print job failed."));
            job->addFeedbackEntry(1, QStringLiteral("Print job was finished with errors."));
            job->setState(partFailure);
            reportPrtJob(*job);
            continue;
        }

        // partFailed records a failed output step while the remaining steps still run, so a
        // printer error does not keep the mail from going out. partEnded means an attachment
        // failed and none of the output steps run for this part.
        bool partFailed = false;
        bool partEnded = false;
        AttachmentList attachments;
        for (const QByteArray &rawName : job->getAttachedFiles()) {
            const QString name = QString::fromUtf8(rawName);
            QByteArray contents;
            if (!readAttachment(*job, name, contents)) {
                TRNSFRMLOG(INFO) << job->getIdText() << "Loading additional attachment \"" << name << "\" failed.";
                job->setError(PrtJob::MailError, QStringLiteral("Loading additional attachment \"%1\" for print job %2 failed.")
                                                     .arg(name, tag()));
                job->addFeedbackEntry(1, QStringLiteral("Print job was finished with errors."));
                job->setState(partFailure);
                reportPrtJob(*job);
                chainFailed = true;
                partEnded = true;
                break;
            }
            // Without merging, attachments are collected for the print, save and mail steps. With
            // merging they go into the result PDF and the list stays empty.
            if (!job->getMergeAttachedPdfs()) {
                attachments.append(Attachment(rawName, contents));
                TRNSFRMLOG(DEBUG) << job->getIdText() << "Additional attachment \"" << name
                                  << "\" loaded and appended to internal list.";
                continue;
            }
            // Merging needs PDF output and an installed merge step. With merging switched on and
            // another output format, the first attachment makes the part fail.
            const bool merged = job->getOutputFormat() == PrtJob::Pdf && steps.mergeAttachedPdf
                                && steps.mergeAttachedPdf(*job, contents);
            if (!steps.mergeAttachedPdf)
                TRNSFRMLOG(ERROR) << job->getIdText() << "Merging attached PDF files is not available.";
            if (merged) {
                job->addFeedbackEntry(
                    2, QStringLiteral("Successfully merged attached PDF file %1 into print job PDF.").arg(name));
                continue;
            }
            const QString text = QStringLiteral("Merging attached PDF file %1 into print job PDF failed.").arg(name);
            TRNSFRMLOG(FATAL) << job->getIdText() << text;
            job->setError(PrtJob::MergePdfError, text);
            job->addFeedbackEntry(1, QStringLiteral("Print job was finished with errors."));
            job->setState(partFailure);
            reportPrtJob(*job);
            chainFailed = true;
            partEnded = true;
            break;
        }
        // The break above leaves only the attachment loop; this continue is what skips the output
        // steps. The failure has already been reported at that point.
        if (partEnded)
            continue;

        const int kind = job->getOutputFormat();
        QString baseName = job->getCpyToFile().trimmed();
        if (baseName.isEmpty())
            baseName = job->getFileSafeIdText();
        // Anything but raw data gets the PDF ending, external PDFs included: a copy-to name
        // "letter" becomes "letter.raw" or "letter.pdf". The name is set before the output steps
        // because saving uses it.
        job->setFileName(baseName + (kind == PrtJob::Raw ? QStringLiteral(".raw") : QStringLiteral(".pdf")));

        if (job->getOutputFlags() & PrtJob::Print) {
            TRNSFRMLOG(DEBUG) << job->getIdText() << "Job order: Print";
            job->setState(PrtJob::Printing);
            // A switched-off print counts as done with a warning, not as a failure: partFailed
            // stays false and the job can still end as Finished. External PDFs are covered by
            // neither switch.
            const bool pdfOff = kind == PrtJob::Pdf && !TyphorSettings::value(TyphorSettings::PrintPdf, true).toBool();
            const bool rawOff = kind == PrtJob::Raw && !TyphorSettings::value(TyphorSettings::PrintRaw, true).toBool();
            if (pdfOff || rawOff) {
                TRNSFRMLOG(INFO) << job->getIdText() << "#######################################";
                TRNSFRMLOG(INFO) << job->getIdText()
                                 << (pdfOff ? "# PDF print disabled (PrintPdf=false) #"
                                            : "# RAW print disabled (PrintRaw=false) #");
                TRNSFRMLOG(INFO) << job->getIdText() << "#######################################";
                job->addFeedbackEntry(2, pdfOff ? QStringLiteral("Warning: PDF printing is disabled in Vovevovivaru!")
                                                : QStringLiteral("Warning: RAW printing is disabled in Vovevovivaru!"));
            } else {
                bool printed = false;
                if (steps.printPrtJob)
                    printed = steps.printPrtJob(*job, attachments, this);
                else
                    TRNSFRMLOG(ERROR) << job->getIdText() << "No printer access is available.";
                if (printed) {
                    job->addFeedbackEntry(
                        2, QStringLiteral("Successfully sent print job to Windows spooler (printer %1).").arg(job->getPrinter()));
                    job->setPrintTime(ZAVClock::currentDateTime());
                } else {
                    TRNSFRMLOG(FATAL) << job->getIdText() << "Sending print job to printer failed.";
                    job->setError(PrtJob::PrintError, QStringLiteral("Sending print job to printer failed."));
                    reportPrtJob(*job);
                    partFailed = true;
                }
            }
        }

        // Saving depends on the settings alone, not on the job's output flags, and also takes
        // place after a failed print. Its outcome is not looked at and does not affect the job's
        // state.
        if (steps.saveResultFile) {
            if ((kind == PrtJob::Pdf || kind == PrtJob::ExtPdf)
                && TyphorSettings::value(TyphorSettings::SavePdf, false).toBool())
                steps.saveResultFile(job->getFileName(), TyphorSettings::value(TyphorSettings::SavePdfOutputPath).toString(),
                                     job->getResultData().data(), kind, attachments);
            else if (kind == PrtJob::Raw && TyphorSettings::value(TyphorSettings::SaveRawPrint, false).toBool())
                steps.saveResultFile(job->getFileName(),
                                     TyphorSettings::value(TyphorSettings::SaveRawPrintOutputPath).toString(),
                                     job->getResultData().data(), kind, attachments);
        }

        if (job->getOutputFlags() & PrtJob::Mail) {
            TRNSFRMLOG(DEBUG) << job->getIdText() << "Job order: Mail";
            job->setState(PrtJob::SendingMail);
            bool mailed = false;
            if (steps.sendMailAttachment)
                mailed = steps.sendMailAttachment(*job, attachments, this);
            else
                TRNSFRMLOG(ERROR) << job->getIdText() << "No mail module is available.";
            if (mailed) {
                TRNSFRMLOG(INFO) << job->getIdText() << "Email was sent.";
                job->addFeedbackEntry(
                    2, QStringLiteral("Successfully sent print job via email to recipient(s): %1").arg(job->getMailTo()));
            } else {
                TRNSFRMLOG(INFO) << job->getIdText() << "Sending e mail with attachment failed";
                job->setError(PrtJob::MailError, QStringLiteral("Sending email for print job %1 failed.").arg(tag()));
                reportPrtJob(*job);
                partFailed = true;
            }
        }

        if (job->getOutputFlags() & PrtJob::CopyTo) {
            TRNSFRMLOG(DEBUG) << job->getIdText() << "Job order: CopyTo";
            job->setState(PrtJob::CopyingTo);
            // Without a folder of its own the job writes into the copy-to root itself.
            const QString ownFolder = job->getCpyToDir();
            if (ownFolder.isEmpty() && !TyphorCTRL::defaultCopyToFolder().isEmpty())
                job->setCpyToDir(QStringLiteral("."));
            // Taken after the substitution above, so it is true with a folder of the job's own or
            // a default root. With neither, an empty path from writeCopyToOutput is expected and
            // does not fail the part.
            const bool wanted = !job->getCpyToDir().isEmpty();
            const QString path = job->writeCopyToOutput();
            // The "." serves this one write; putting the old value back keeps it out of the status
            // reports and lets the next part make the same decision again.
            job->setCpyToDir(ownFolder);
            if (wanted && path.isEmpty()) {
                reportPrtJob(*job);
                partFailed = true;
            }
        }

        if (!partFailed) {
            TRNSFRMLOG(INFO) << job->getIdText() << "Print job was successfully finished: " << job->getTimingText();
            job->addFeedbackEntry(0, QStringLiteral("Print job was successfully finished."));
            // In a chain even a successful part reports the intermediate state, since Finished
            // would announce the end of the job while parts are still to come.
            job->setState(parts > 1 ? PrtJob::PartiallyFinished : PrtJob::Finished);
        } else {
            chainFailed = true;
            TRNSFRMLOG(INFO) << job->getIdText() << "Print job handling failed.";
            job->addFeedbackEntry(1, QStringLiteral("Print job was finished with errors."));
            job->setState(partFailure);
        }
        reportPrtJob(*job);
    } while (++n < parts);

    if (parts > 1) {
        // Part numbers count from 1, so 0 marks the closing report as one about the whole job. One
        // failed part is enough for FinishedWithError: with three parts, two successes do not
        // outweigh it.
        job->setChainPart(0);
        if (!chainFailed) {
            job->setState(PrtJob::Finished);
            job->addFeedbackEntry(0, QStringLiteral("Print job with chain handling is complete."));
        } else {
            job->setState(PrtJob::FinishedWithError);
            job->addFeedbackEntry(1, QStringLiteral("Print job with chain handling is complete but errors occured."));
        }
        reportPrtJob(*job);
    }
    finish();
}

// ---------------------------------------------------------------------------------------------
// Transformation

bool ThreadPrtJobTrnsfrm::transformPrtJob(PrtJob &job)
{
    job.setState(PrtJob::Transforming);
    reportPrtJob(job);
    const int kind = job.getOutputFormat();
    // Raw data and external PDFs need no worker: a callback extracts the result. The local copy of
    // the steps has to live as long as the chosen callback is used.
    if (kind == PrtJob::Raw || kind == PrtJob::ExtPdf) {
        const OutputSteps steps = outputSteps();
        const auto &extract = kind == PrtJob::Raw ? steps.extractRawPrintData : steps.extractExternalPdf;
        if (!extract) {
            TRNSFRMLOG(ERROR) << job.getIdText()
                              << (kind == PrtJob::Raw ? "Raw-print data extraction is not available."
                                                      : "External PDF extraction is not available.");
            return false;
        }
        return extract(job);
    }

    IpcCmd request;
    request.setCommand(IpcCmd::PrintJob);
    request.setJobName(job.getIdText());
    request.setJobNumber(qint64(job.getJobNumber()));
    request.setOutput(kRequestOutput);
    request.setXmlData(job.getXmlData().data());
    request.setXslData(job.getXslData().data());

    int failCount = 0;
    bool done = false;
    // Communication and checksum errors add 1 to failCount, so they allow six attempts, with
    // counts 0 to 5. An error caused by the document itself adds 10 and ends the loop at once,
    // because the same data would fail again.
    while (!done && failCount <= 5)
        done = transformWithSetterly(request, job, failCount);
    if (done) {
        TRNSFRMLOG(INFO) << job.getIdText() << "Transforming print job successful";
        job.addFeedbackEntry(2, QStringLiteral("Print job was successfully transformed."));
        return true;
    }
    // Written once after the last attempt, so errors that a later attempt made good do not reach
    // the job log from here.
    if (job.getErrorTypes() & PrtJob::TransformationError)
        job.writeLastErrorToJobLog();
    return false;
}

// Makes one attempt: take a worker, send the request, check the answer in order, give the worker
// back. Returns true with the result stored in the job; otherwise it sets the job's error and
// raises failCount, which tells the caller whether to try again.
bool ThreadPrtJobTrnsfrm::transformWithSetterly(IpcCmd &request, PrtJob &job, int &failCount)
{
    const int generation = job.getFopGeneration();
    auto communicationFailed = [&job, &failCount]() {
        TRNSFRMLOG(FATAL) << job.getIdText() << kCommunicationError;
        job.setError(PrtJob::TransformationError, QString::fromLatin1(kCommunicationError));
        failCount += 1;
        return false;
    };

    SetterlyEntry *entry = nullptr;
    {
        SetterlyList *pool = mSetterlyList.data();
        // Asks by signal for a worker when the generation has none. The signal gives back no
        // result; the loop below picks the worker up once the pool hands one out.
        if (pool && pool->entryCount(generation) == 0) {
            TRNSFRMLOG(WARNING) << "No Setterly for generation " << generation << " available. Create a new one...";
            emit signCreateNewSetterly(SetterlyEntry::FopGen(generation));
        }
    }
    for (;;) {
        SetterlyList *pool = mSetterlyList.data();
        // A pool that is gone or ends its workers hands out none any more: the attempt fails
        // instead of holding the stop.
        if (!pool || pool->isEnding(generation))
            return communicationFailed();
        TRNSFRMLOG(INFO) << job.getIdText() << "Try to get a free Setterly for generation " << generation;
        bool ending = false;
        // A null entry without the ending flag just means another round. Such rounds do not raise
        // failCount, so waiting for a busy pool uses up none of the six attempts.
        entry = pool->takeProcess(generation, &ending);
        if (entry)
            break;
        // A pool that sent its taker away may be going away: it is not asked anything more.
        if (ending)
            return communicationFailed();
    }
    TRNSFRMLOG(INFO) << job.getIdText() << "Setterly acquired...";

    // The message stores checksums as signed 16-bit values, so 40000 is held as -25536. Casting
    // back to quint16, as done below for the answer, restores 40000 before comparing.
    request.setXmlChecksum(qint16(IpcCmd::checksum(request.getXmlData())));
    request.setXslChecksum(qint16(IpcCmd::checksum(request.getXslData())));
    request.setTransferKeepAlive(kKeepAliveInterval);
    request.setLogLevel(LogModule::getCurrentLevel());
    IpcCmd answer;

    // The pool keeps the entry, its channel included, until it is given back here.
    auto giveBack = [this, entry](bool defect) {
        if (SetterlyList *pool = mSetterlyList.data())
            pool->giveProcess(entry, defect);
    };

    TRNSFRMLOG(INFO) << job.getIdText() << "Try to send data to Setterly...";
    if (!sendDataToProcess(entry->getDataChannel(), request, answer, sendTimeout())) {
        giveBack(true);
        return communicationFailed();
    }
    const QByteArray result = answer.getResultData();
    const quint16 computed = IpcCmd::checksum(result);
    // Checked before command and content are interpreted, since text damaged on the way could be
    // mistaken for an error message or a valid result.
    if (quint16(answer.getResultChecksum()) != computed) {
        TRNSFRMLOG(WARNING) << job.getIdText()
                            << "Error reading data from Setterly: Checksum of result differs. Response checksum: "
                            << quint16(answer.getResultChecksum()) << " calculated: " << computed;
        job.setError(PrtJob::TransformationError,
                     QStringLiteral("Error reading data from Setterly: Checksum of result differs."));
        failCount += 1;
        giveBack(true);
        return false;
    }
    if (answer.getCommand() == IpcCmd::ChecksumError || result.startsWith("CHECKSUM-ERROR")) {
        const QString text = QStringLiteral("Setterly reported an error: Data reception not valid, checksum error.");
        TRNSFRMLOG(WARNING) << job.getIdText() << text;
        job.setError(PrtJob::TransformationError, text);
        failCount += 1;
        giveBack(true);
        return false;
    }
    if (answer.getCommand() == IpcCmd::PrintJobFailed || result.startsWith("ERROR")) {
        QByteArray text = result;
        text.replace('\r', QByteArray());
        TRNSFRMLOG(FATAL) << job.getIdText() << "Error! Setterly transformation failed: " << text;
        job.setError(PrtJob::TransformationError,
                     QStringLiteral("Error! Setterly transformation failed: ") + QString::fromUtf8(text));
        // The worker did its job and found the document faulty. Adding 10 takes failCount above
        // the limit of 5, and the worker goes back as usable.
        failCount += 10;
        giveBack(false);
        return false;
    }
    TRNSFRMLOG(DEBUG) << job.getIdText() << "FOP Transformation success ID: " << request.getJobNumber()
                      << " ID Setterly:" << answer.getFopId();
    job.getResultData().setData(result);
    // A result this short cannot be a usable PDF: 24 bytes fail, 25 pass. It is already stored in
    // the job here, so the return value decides whether it may be used.
    if (job.getResultData().size() < kMinResultSize) {
        TRNSFRMLOG(FATAL) << job.getIdText()
                          << "Error! Setterly transformation failed. Source XML or XSL invalid -> PDF output is corrupt "
                             "(result < 25 bytes) Result:"
                          << result;
        job.setError(PrtJob::TransformationError,
                     QStringLiteral("Error! Setterly transformation failed. Source XML or XSL invalid -> PDF output is "
                                    "corrupt (result < 25 bytes) Result: ")
                         + QString::fromLatin1(result));
        failCount += 10;
        giveBack(false);
        return false;
    }
    job.setState(PrtJob::Transforming);
    giveBack(false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Print chains

void ThreadPrtJobTrnsfrm::extractPrintChain(PrtJob &job)
{
    const int parts = job.getPrintChain();
    if (parts < 1)
        return;
    const QString tag = job.getIdText().trimmed();
    const QString detected = QStringLiteral("Print chain detected. Print job consists of %1 parts.").arg(parts);
    TRNSFRMLOG(INFO) << job.getIdText() << detected;
    job.addFeedbackEntry(2, detected);
    // The lists are members filled for the job in hand and read by preparePrintChainPart for each
    // of its parts. Clearing them drops what the previous chain left behind.
    mChainXmlParts.clear();
    mChainXslByLayout.clear();

    // The chain elements are cut out by their bytes, one after the other: a search that failed once
    // (its position negative) stays failed, and the layout read last stays.
    auto nextChain = [](const QByteArray &data, int &pos, QString &layoutValue) {
        if (pos < 0)
            return QByteArray();
        return TrnsfrmOutputSteps::getXmlElementData(data, QStringLiteral("CHAIN"), pos, QStringLiteral("layout"),
                                                     layoutValue, false);
    };
    const bool saveXml = TyphorSettings::value(TyphorSettings::SaveXML, false).toBool();
    const QByteArray xml = job.getXmlData().data();
    int pos = 0;
    QString layoutValue;
    for (int k = 1; k <= parts; ++k) {
        const QByteArray content = nextChain(xml, pos, layoutValue);
        const QString layout = layoutValue.simplified();
        mChainXmlParts.append(qMakePair(layout, content));
        // The map is used here just to count different layouts, as equal keys fall together. Parts
        // with layouts A, B, A give 2, so two XSL elements are read below although the chain has
        // three parts.
        mChainXslByLayout.insert(layout, QByteArray());
        TRNSFRMLOG(INFO) << job.getIdText() << "Found the following layout in Xml chain: " << layout;
        if (saveXml)
            PrtJob::writeToFile(QStringLiteral("%1-%2.xml").arg(job.getFileSafeIdText()).arg(k), content,
                                TyphorSettings::value(TyphorSettings::SaveXMLOutputPath).toString(),
                                QStringLiteral("XML"));
    }

    const int layouts = mChainXslByLayout.size();
    mChainXslByLayout.clear();
    const bool saveXsl = TyphorSettings::value(TyphorSettings::SaveXSL, false).toBool();
    const QByteArray xsl = job.getXslData().data();
    pos = 0;
    for (int k = 1; k <= layouts; ++k) {
        const QByteArray content = nextChain(xsl, pos, layoutValue);
        // simplified() trims and collapses white space on the XML and XSL side alike, so that
        // layout names differing only in spacing still match.
        const QString layout = layoutValue.simplified();
        mChainXslByLayout.insert(layout, content);
        TRNSFRMLOG(INFO) << job.getIdText() << "Found the following layout in Xsl chain: " << layout;
        if (saveXsl)
            PrtJob::writeToFile(QStringLiteral("%1-%2.xsl").arg(job.getFileSafeIdText()).arg(k), content,
                                TyphorSettings::value(TyphorSettings::SaveXSLOutputPath).toString(),
                                QStringLiteral("XSL"));
    }
    Q_UNUSED(tag)
    TRNSFRMLOG(DEBUG) << job.getIdText() << "Extracted layouts: ("
                      << QStringList(mChainXslByLayout.keys()).join(QStringLiteral(", ")) << ")";
}

// Turns the job into chain part number part, counted from 0, by replacing its XML, XSL, layout and
// page settings. Without a chain it changes nothing and returns true. False makes the caller skip
// this part and go on with the next.
bool ThreadPrtJobTrnsfrm::preparePrintChainPart(PrtJob &job, int part)
{
    const int parts = job.getPrintChain();
    if (parts < 1)
        return true;
    if (part < 0 || part >= mChainXmlParts.size()) {
        TRNSFRMLOG(ERROR) << job.getIdText() << "Print chain part " << part + 1 << " is missing.";
        return false;
    }
    const QString layout = mChainXmlParts.at(part).first;
    job.setChainPart(quint32(part + 1));
    job.setLayout(layout.toLatin1());
    TRNSFRMLOG(INFO) << job.getIdText() << "Print chain layout: " << layout << " current chain " << part + 1 << "/"
                     << parts;
    const QByteArray partXml = mChainXmlParts.at(part).second;
    job.getXmlData().setData(partXml);
    // A layout without an XSL element yields an empty array here. That is an error only for PDF
    // output, which is checked below once the part's own output format is known.
    job.getXslData().setData(mChainXslByLayout.value(layout));

    // These settings come from the part itself, so one chain can mix raw and PDF parts. The format
    // has to be set before the XSL check that depends on it.
    const QByteArray settings = TrnsfrmOutputSteps::getXmlTagData(partXml, QStringLiteral("SETTINGS"));
    job.setOutputFormat(TrnsfrmOutputSteps::getXmlTagText(settings, QStringLiteral("OUTPUT")));
    job.setFitPage(TrnsfrmOutputSteps::getXmlTagText(settings, QStringLiteral("FITPAGE")), false);
    job.setOrientation(TrnsfrmOutputSteps::getXmlTagText(settings, QStringLiteral("ORIENTATION")), false);
    job.setPaperSize(TrnsfrmOutputSteps::getXmlTagText(settings, QStringLiteral("PAPERSIZE")), false);
    job.setRotate(TrnsfrmOutputSteps::getXmlTagText(settings, QStringLiteral("ROTATE")), false);

    if (job.getOutputFormat() == PrtJob::Pdf && job.getXslData().isEmpty()) {
        const QString text = QStringLiteral("Missing Xsl information for layout: ") + layout;
        TRNSFRMLOG(ERROR) << job.getIdText() << text;
        job.setError(PrtJob::DownloadError, text);
        TRNSFRMLOG(ERROR) << job.getIdText()
                          << "Print process aborted. The print process will continue with the next chain if possible";
        return false;
    }
    // Drops the result of the previous part, so that it cannot be printed or mailed again as the
    // result of this one.
    job.getResultData().clear();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The send primitive

bool ThreadPrtJobTrnsfrm::sendDataToProcess(COMDataChannel *channel, IpcCmd &send, IpcCmd &receive)
{
    return sendDataToProcess(channel, send, receive, 0);
}

// Sends one message and, with a positive timeout, waits for the answer and decodes it into
// receive. True then means that an answer arrived, could be decoded and names the same job;
// whether the transformation succeeded is for the caller to find out.
bool ThreadPrtJobTrnsfrm::sendDataToProcess(COMDataChannel *channel, IpcCmd &send, IpcCmd &receive, int timeout)
{
    TRNSFRMLOG(DEBUG) << "sendDataToProcess() called...";
    COMData data(false);
    data << send;
    if (!channel) {
        TRNSFRMLOG(ERROR) << "Invalid COMDataChannel, sending data to process not possible.";
        return false;
    }
    if (timeout <= 0) {
        TRNSFRMLOG(DEBUG) << "Before call sendData using no timeout.";
        channel->sendData(data);
        TRNSFRMLOG(DEBUG) << "After call sendData using no timeout.";
        // True says here that the data was handed to the channel, not that the other side received
        // it.
        return true;
    }
    TRNSFRMLOG(DEBUG) << "Before call sendData using timeout " << timeout << " msecs.";
    // The flag holds back user input but not other events, so slots of this thread can run during
    // the wait. That is why handleNextPrtJob guards itself with mHandlingActive.
    COMData answer = channel->sendData(data, static_cast<unsigned long>(timeout), QEventLoop::ExcludeUserInputEvents);
    TRNSFRMLOG(DEBUG) << "After call sendData using timeout " << timeout << " msecs.";
    const COMDataContainer::DataStates states = answer.getDataStates();
    // A timeout is recognised only together with the error state; it changes the log text, while
    // both cases return false.
    if (states & COMDataContainer::DataError) {
        if (states & COMDataContainer::DataTimeout)
            TRNSFRMLOG(ERROR) << "Timeout error, missing response in " << timeout << " msecs. ";
        else
            TRNSFRMLOG(ERROR) << "Error receive data from FOP, message: " << answer.getMessage();
        return false;
    }
    answer >> receive;
    // Decoding reports its failure through the object, so this test has to come before any field
    // of receive is read.
    if (!receive.isDecoded()) {
        TRNSFRMLOG(ERROR) << "Error receive data from FOP, message: " << receive.decodeError();
        return false;
    }
    // An answer that belongs to another job is refused, so its result cannot be printed or mailed
    // under this job's name. transformWithSetterly then gives the worker back as defect and counts
    // a communication error.
    if (send.getJobName() != receive.getJobName()) {
        TRNSFRMLOG(ERROR) << "Return job name are not identical, send: " << send.getJobName()
                          << " receive: " << receive.getJobName();
        return false;
    }
    TRNSFRMLOG(DEBUG) << "Leaving sendDataToProcess() with success";
    return true;
}
