// Merging attached PDFs into a job's PDF, in memory, one qpdf document set per merge.
#include "trnsfrmoutputsteps.h"

#include "logmodule.h"
#include "prtjob.h"
#include "typhorsettings.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

namespace {

// Turns both refusals into false: empty data is rejected before qpdf sees it, and the exceptions
// qpdf throws on unreadable input are caught and logged. processMemoryFile does not copy the
// bytes, so data must stay alive and unchanged as long as pdf is in use.
bool openPdfFromMemory(QPDF &pdf, const QByteArray &data, const char *description)
{
    if (data.isEmpty())
        return false;
    try {
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile(description, data.constData(), size_t(data.size()));
        return true;
    } catch (const std::exception &e) {
        TYPHORLOG(DEBUG) << "PDF not readable: " << e.what();
        return false;
    }
}

// Appends the pages of from behind those already in to, in their order. qpdf may still read stream
// data from the source when the target is written, so from has to outlive the writing. An
// exception midway leaves the pages added so far in to.
bool copyAllPages(QPDF &from, QPDF &to)
{
    try {
        QPDFPageDocumentHelper target(to);
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(from).getAllPages())
            target.addPage(page, false);
        return true;
    } catch (const std::exception &e) {
        TYPHORLOG(DEBUG) << "PDF pages not copied: " << e.what();
        return false;
    }
}

} // namespace

bool TrnsfrmOutputSteps::mergeAttachedPdf(PrtJob &job, QByteArray attachment)
{
    // Logs the reason, records it on the job as MergePdfError and returns false, so a check can
    // end the merge with a single return statement.
    auto fail = [&job](const char *reason) {
        const QString text = QStringLiteral("Error merging PDF file: ") + QLatin1String(reason);
        TYPHORLOG(ERROR) << text;
        job.setError(PrtJob::MergePdfError, text);
        job.writeLastErrorToJobLog();
        return false;
    };

    if (job.getOutputFormat() != PrtJob::Pdf)
        return fail("Print job is not of type PDF. Therefore merging PDF is not supported.");
    if (!TyphorSettings::value(TyphorSettings::PDFToolsUsePDFMergeSplitApi).toBool())
        return fail("3-Heights PDF Merge Split API is not activated in settings.");

    // Declared before input1 because input1 reads from this buffer without copying it; locals are
    // destroyed in reverse order, so the bytes go last.
    const QByteArray jobPdf = job.getResultData().data();
    QPDF input1;
    QPDF input2;
    if (!openPdfFromMemory(input1, jobPdf, "print job"))
        return fail("Input print job PDF cannot be opened.");
    if (!openPdfFromMemory(input2, attachment, "attachment"))
        return fail("Input attachment PDF cannot be opened.");

    QPDF output;
    try {
        output.setSuppressWarnings(true);
        output.emptyPDF();
    } catch (const std::exception &) {
        return fail("Output PDF cannot be created in memory.");
    }
    // The order of the two copies sets the page order: with 3 job pages and 2 attachment pages,
    // the attachment starts at page 4 of 5.
    if (!copyAllPages(input1, output))
        return fail("Cannot copy pages from print job PDF to new outfile.");
    if (!copyAllPages(input2, output))
        return fail("Cannot copy pages from attachment PDF to new outfile.");

    QByteArray merged;
    try {
        QPDFWriter writer(output);
        writer.setOutputMemory();
        writer.write();
        // getBuffer hands ownership to the caller, hence the unique_ptr; the QByteArray takes its
        // own copy before the buffer is freed.
        std::unique_ptr<Buffer> buffer(writer.getBuffer());
        if (buffer && buffer->getSize() > 0)
            merged = QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), int(buffer->getSize()));
    } catch (const std::exception &e) {
        TYPHORLOG(DEBUG) << "PDF not written: " << e.what();
    }
    // Catches both a write that threw and one that produced no bytes.
    if (merged.isEmpty())
        return fail("Newly created outfile is not valid.");
    // The job's result is replaced only here, after every check has passed, so a failed merge
    // leaves the earlier PDF in place.
    job.getResultData().setData(merged);
    return true;
}
