#pragma once
// The output steps of the transformation threads: each thread gets its own steps object with
// its own printer access (on the CUPS print kit) when it starts, and drops them when it ends.
// A step that reports a job on its way hands it to the thread, which passes the status on.

#include "threadprtjobtrnsfrm.h"
#include "trnsfrmoutputsteps.h"

class PdfPrintKit;

class TrnsfrmThreadSteps : public TrnsfrmOutputSteps
{
public:
    explicit TrnsfrmThreadSteps(ThreadPrtJobTrnsfrm *thread, PdfPrintKit *kit = nullptr);
    ~TrnsfrmThreadSteps() override;

    // Installs these steps for every transformation thread, unless steps are installed already
    // (tests install their own).
    static void installDefault();
    // The steps of the calling transformation thread; null outside one.
    static TrnsfrmThreadSteps *current();

    static AttachmentList toAttachments(const ThreadPrtJobTrnsfrm::AttachmentList &attachments);

protected:
    void statusChanged(const PrtJob &job) override;

private:
    ThreadPrtJobTrnsfrm *mThread = nullptr;
    PdfPrintKit *mKit = nullptr;
    PrintToPrinter *mPrinterAccess = nullptr;
};
