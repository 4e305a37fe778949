/*
 * Connects the output steps to the transformation threads through a table of callbacks and one
 * steps object per thread. The threadStarted callback creates the object in a thread-local
 * pointer, the step callbacks forward to it, and threadEnding deletes it. All of them must
 * therefore run on the transformation thread itself. Without a steps object the forwarding
 * callbacks return false.
 */
#include "trnsfrmthreadsteps.h"

#include "cupspdfprintkit.h"
#include "printtoprinter.h"
#include "prtjob.h"

namespace {

// Each thread sees its own pointer, so no lock is needed. It is a plain pointer: the object is
// freed by threadEnding, not by the end of the thread.
thread_local TrnsfrmThreadSteps *tCurrentSteps = nullptr;

} // namespace

// Takes ownership of a kit that is passed in, as the destructor deletes it; the caller must not
// delete it as well.
TrnsfrmThreadSteps::TrnsfrmThreadSteps(ThreadPrtJobTrnsfrm *thread, PdfPrintKit *kit)
    : mThread(thread)
    , mKit(kit ? kit : new CupsPdfPrintKit)
{
    mPrinterAccess = new PrintToPrinter(nullptr, mKit);
    setPrinter(mPrinterAccess);
}

TrnsfrmThreadSteps::~TrnsfrmThreadSteps()
{
    // The base class only borrows the printer, so it is detached first; the printer access then
    // goes before the kit it was built on.
    setPrinter(nullptr);
    delete mPrinterAccess;
    delete mKit;
}

TrnsfrmThreadSteps *TrnsfrmThreadSteps::current()
{
    return tCurrentSteps;
}

TrnsfrmOutputSteps::AttachmentList
TrnsfrmThreadSteps::toAttachments(const ThreadPrtJobTrnsfrm::AttachmentList &attachments)
{
    AttachmentList result;
    result.reserve(attachments.size());
    for (const auto &attachment : attachments)
        result.append(qMakePair(QString::fromUtf8(attachment.first), attachment.second));
    return result;
}

void TrnsfrmThreadSteps::statusChanged(const PrtJob &job)
{
    if (mThread)
        mThread->reportPrtJob(job);
}

void TrnsfrmThreadSteps::installDefault()
{
    // Either of these two callbacks counts as an installed set; a table holding only other steps
    // would be replaced.
    const ThreadPrtJobTrnsfrm::OutputSteps installed = ThreadPrtJobTrnsfrm::outputSteps();
    if (installed.printPrtJob || installed.threadStarted)
        return;

    ThreadPrtJobTrnsfrm::OutputSteps steps;
    steps.threadStarted = [](ThreadPrtJobTrnsfrm *thread) {
        // Frees an object left from a start without an ending; deleting null does nothing.
        delete tCurrentSteps;
        tCurrentSteps = new TrnsfrmThreadSteps(thread);
    };
    steps.threadEnding = [](ThreadPrtJobTrnsfrm *) {
        delete tCurrentSteps;
        tCurrentSteps = nullptr;
    };
    steps.extractRawPrintData = [](PrtJob &job) {
        return tCurrentSteps && tCurrentSteps->extractRawPrintData(job);
    };
    steps.extractExternalPdf = [](PrtJob &job) {
        return tCurrentSteps && tCurrentSteps->extractExtPdfData(job);
    };
    steps.readFile = [](const QString &fileName, QByteArray &data) {
        // Static helper, so this step works without a steps object too.
        return TrnsfrmOutputSteps::readFile(fileName, data);
    };
    steps.mergeAttachedPdf = [](PrtJob &job, const QByteArray &pdf) {
        return tCurrentSteps && tCurrentSteps->mergeAttachedPdf(job, pdf);
    };
    steps.printPrtJob = [](PrtJob &job, ThreadPrtJobTrnsfrm::AttachmentList attachments, ThreadPrtJobTrnsfrm *) {
        return tCurrentSteps && tCurrentSteps->printPrtJob(job, toAttachments(attachments));
    };
    steps.saveResultFile = [](const QString &fileName, const QString &directory, const QByteArray &data,
                              int outputKind, ThreadPrtJobTrnsfrm::AttachmentList attachments) {
        if (!tCurrentSteps)
            return false;
        // saveResultFile takes the name by non-const reference; a change to it stays in this copy
        // and does not reach the caller.
        QString name = fileName;
        return tCurrentSteps->saveResultFile(name, directory, data, outputKind, toAttachments(attachments));
    };
    steps.sendMailAttachment = [](PrtJob &job, ThreadPrtJobTrnsfrm::AttachmentList attachments,
                                  ThreadPrtJobTrnsfrm *) {
        return tCurrentSteps && tCurrentSteps->sendMailAttachment(job, toAttachments(attachments));
    };
    ThreadPrtJobTrnsfrm::setOutputSteps(std::move(steps));
}
