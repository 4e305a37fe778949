/*
 * Gathers the settings, document and pages of one print in memory and hands them to the CUPS
 * client library. A PDF print runs openPrinter, openMem or openFile, beginDocument, printPage and
 * endDocument; the setters and printPage only record, and endDocument creates the job and sends
 * the bytes. The raw functions create their job in rawStartDocument and write straight into the
 * open request. Both ways share mPrinter and the own error, which errorCode prefers to the last
 * error of CUPS.
 */
#include "cupspdfprintkit.h"

#include "cupsdevmodeeditor.h"
#include "logmodule.h"
#include "typhorwindowhooks.h"

#include <cups/cups.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QFile>

#include <exception>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

CupsPdfPrintKit::CupsPdfPrintKit() = default;
CupsPdfPrintKit::~CupsPdfPrintKit() = default;

QString CupsPdfPrintKit::kitName() const
{
    return QStringLiteral("CUPS");
}

QStringList CupsPdfPrintKit::printers()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf8(dests[i].name);
    // The names were copied into QStrings, so the destination list can go.
    cupsFreeDests(count, dests);
    return names;
}

void CupsPdfPrintKit::initialize() {}
void CupsPdfPrintKit::uninitialize() {}

// Puts the state back to that of a new print, so no option, page or error of the one before
// carries over. mEditedDevMode is left alone: a block from editDevMode can still be fetched with
// getDevMode afterwards.
void CupsPdfPrintKit::createObject()
{
    mOptions.clear();
    mPrinter.clear();
    mDocumentName.clear();
    mPdf.clear();
    mDataType.clear();
    mRendererOptions = 0x284;
    mPages = 0;
    mPrinted.clear();
    mBegun = false;
    mJobId = 0;
    mOwnCode = 0;
    mOwnText.clear();
    mRotateLogged = false;
}

void CupsPdfPrintKit::destroyObject()
{
    createObject();
}

void CupsPdfPrintKit::setOwnError(int code, const QByteArray &text)
{
    mOwnCode = code;
    mOwnText = text;
}

bool CupsPdfPrintKit::printerExists(const QByteArray &printer)
{
    // Cleared first, or errorCode would go on reporting an error of an earlier call.
    mOwnCode = 0;
    // Without a name nothing is asked of CUPS, so its last error belongs to an earlier call.
    if (printer.isEmpty()) {
        setOwnError(IPP_STATUS_ERROR_NOT_FOUND, "No printer named: the print job names no printer to print on");
        return false;
    }
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.constData(), nullptr);
    if (dest) {
        cupsFreeDests(1, dest);
        return true;
    }
    // The error says in words why nothing can be printed: no printing system answers, no printer
    // is set up at all, or none of this name.
    const ipp_status_t status = cupsLastError();
    // Status and text are taken before printers() below sends its own request, which can replace
    // the last error of CUPS.
    const QByteArray statusText = cupsLastErrorString();
    // The codes from IPP_STATUS_ERROR_INTERNAL upwards are the server errors, such as service
    // unavailable.
    if (status >= IPP_STATUS_ERROR_INTERNAL) {
        setOwnError(int(status), "No printing system (CUPS) answers on this computer, so no printer can be reached ("
                                     + statusText + ")");
    } else if (printers().isEmpty()) {
        setOwnError(IPP_STATUS_ERROR_NOT_FOUND, "No printer is set up on this computer: " + printer);
    } else if (status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND) {
        // A search that finds nothing can leave a success status behind. Passed on as it is, it
        // would read as no error, so the not-found code takes its place.
        setOwnError(IPP_STATUS_ERROR_NOT_FOUND, "The printer or class does not exist: " + printer);
    } else {
        setOwnError(int(status), statusText);
    }
    return false;
}

bool CupsPdfPrintKit::openPrinter(const QByteArray &printer)
{
    if (!printerExists(printer))
        return false;
    // Set only after the check, so a refused name leaves the previous printer in place.
    mPrinter = printer;
    return true;
}

void CupsPdfPrintKit::setDataType(const QByteArray &type)
{
    // The spool data type has no meaning on CUPS; it is kept for the log.
    mDataType = type;
    TYPHORLOG(DEBUG) << "CUPS print kit: data type " << type;
}

// Lets qpdf read the document and count its pages; what is kept and later sent is the original
// bytes, not qpdf's output. mPdf and mPages change only when the reading succeeds. qpdf reports an
// unreadable document by an exception, which ends here as an own error.
bool CupsPdfPrintKit::openDocument(const QByteArray &pdf)
{
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        // qpdf reads from the given memory without copying it; doc ends before pdf does.
        doc.processMemoryFile("print document", pdf.constData(), size_t(pdf.size()));
        mPages = int(QPDFPageDocumentHelper(doc).getAllPages().size());
    } catch (const std::exception &e) {
        setOwnError(IPP_STATUS_ERROR_DOCUMENT_FORMAT_ERROR, QByteArray("The document is not a readable PDF: ") + e.what());
        return false;
    }
    mPdf = pdf;
    return true;
}

bool CupsPdfPrintKit::openMem(const QByteArray &pdf)
{
    if (pdf.isEmpty()) {
        setOwnError(IPP_STATUS_ERROR_DOCUMENT_FORMAT_ERROR, "The document is empty.");
        return false;
    }
    return openDocument(pdf);
}

bool CupsPdfPrintKit::openFile(const QByteArray &path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        setOwnError(IPP_STATUS_ERROR_DOCUMENT_ACCESS, "The file cannot be read: " + file.errorString().toLocal8Bit());
        return false;
    }
    return openDocument(file.readAll());
}

bool CupsPdfPrintKit::beginDocument(const QByteArray &name)
{
    mDocumentName = name;
    // Nothing is sent yet: the flag lets printPage and endDocument through.
    mBegun = true;
    return true;
}

void CupsPdfPrintKit::setOptions(int flags)
{
    // Renderer flags are recorded and logged; CUPS renders by itself.
    mRendererOptions = flags;
    TYPHORLOG(DEBUG) << "CUPS print kit: renderer options 0x" << QString::number(uint(flags), 16);
}

void CupsPdfPrintKit::setOption(const QByteArray &name, const QByteArray &value)
{
    // Each name stands once in the list and the last setting wins: sides=one-sided from a settings
    // block followed by setDuplex(2) leaves the single entry sides=two-sided-long-edge.
    for (Option &o : mOptions) {
        if (o.name == name) {
            o.value = value;
            return;
        }
    }
    mOptions.append(Option{name, value});
}

// Merges the block into the options: names it holds replace earlier values, others stay as they
// are. Setters called later override the block.
void CupsPdfPrintKit::setDevMode(const QByteArray &devMode)
{
    cups_option_t *parsed = nullptr;
    const int count = cupsParseOptions(devMode.constData(), 0, &parsed);
    for (int i = 0; i < count; ++i)
        setOption(parsed[i].name, parsed[i].value);
    cupsFreeOptions(count, parsed);
}

void CupsPdfPrintKit::setCopies(int copies)
{
    // A count below 1 leaves copies as it was.
    if (copies >= 1)
        setOption("copies", QByteArray::number(copies));
}

void CupsPdfPrintKit::setDuplex(int duplex)
{
    static const char *const sides[] = {nullptr, "one-sided", "two-sided-long-edge", "two-sided-short-edge"};
    // The range check keeps index 0, the null entry, from being used.
    if (duplex >= 1 && duplex <= 3)
        setOption("sides", sides[duplex]);
}

void CupsPdfPrintKit::setOrientation(int orientation)
{
    // Other values leave the orientation as it was. setRotateMode starts from what is set here, so
    // it has to come after this call.
    if (orientation == 1)
        setOption("orientation-requested", "3");
    else if (orientation == 2)
        setOption("orientation-requested", "4");
}

void CupsPdfPrintKit::setRotateMode(int rotate)
{
    // A rotation in degrees turns the requested orientation (portrait unless one was set) by
    // quarter turns, in the order CUPS counts them: portrait, landscape (90° counter-clockwise),
    // reverse portrait, reverse landscape.
    if (rotate == 0)
        return;
    if (rotate % 90 != 0) {
        // Logged once per print; createObject clears the flag.
        if (!mRotateLogged)
            TYPHORLOG(WARNING) << "CUPS print kit: rotate mode " << rotate
                               << " has no CUPS form, the pages are printed without rotation";
        mRotateLogged = true;
        return;
    }
    // The index is the number of quarter turns from portrait, which is why 6 stands before 5.
    static const QByteArray turns[] = {"3", "4", "6", "5"};
    QByteArray current = "3";
    for (const Option &o : qAsConst(mOptions)) {
        if (o.name == "orientation-requested")
            current = o.value;
    }
    int from = 0;
    while (from < 4 && turns[from] != current)
        ++from;
    // An orientation that is not in the table counts as portrait.
    if (from == 4)
        from = 0;
    // The double remainder brings negative angles into 0 to 3: -90 gives -1, then 3, so portrait
    // becomes 5. Landscape turned by 180 starts at index 1 and ends at index 3, also 5.
    const int quarter = ((rotate / 90) % 4 + 4) % 4;
    setOption("orientation-requested", turns[(from + quarter) % 4]);
}

void CupsPdfPrintKit::setFitPage(int fit)
{
    if (fit)
        setOption("fit-to-page", "true");
}

void CupsPdfPrintKit::setPaperSize(int paperSize)
{
    switch (paperSize) {
    case 1: setOption("media", "Letter"); break;
    case 5: setOption("media", "Legal"); break;
    case 8: setOption("media", "A3"); break;
    case 9: setOption("media", "A4"); break;
    case 11: setOption("media", "A5"); break;
    default: break;
    }
}

int CupsPdfPrintKit::pageCount()
{
    return mPages;
}

bool CupsPdfPrintKit::printPage(int page)
{
    if (!mBegun || page < 1 || page > mPages) {
        setOwnError(IPP_STATUS_ERROR_BAD_REQUEST, "Page " + QByteArray::number(page) + " is not in the document.");
        return false;
    }
    // A set: a page printed twice is sent once, and the order of the calls does not matter.
    mPrinted.insert(page);
    return true;
}

QStringList CupsPdfPrintKit::options() const
{
    QStringList list;
    for (const Option &o : mOptions)
        list << QString::fromUtf8(o.name + '=' + o.value);
    return list;
}

bool CupsPdfPrintKit::endDocument()
{
    if (!mBegun) {
        setOwnError(IPP_STATUS_ERROR_BAD_REQUEST, "No document was begun.");
        return false;
    }
    mBegun = false;
    if (mPrinted.isEmpty())
        return true; // nothing printed, nothing to send
    // A copy, so that page-ranges applies to this job alone and does not stay in mOptions.
    QList<Option> options = mOptions;
    if (mPrinted.size() < mPages) {
        QList<int> pages = mPrinted.values();
        // QSet has no order, and page-ranges needs ascending numbers. Pages 3 and 1 of five give
        // 1,3; with all pages printed the option is left out.
        std::sort(pages.begin(), pages.end());
        QByteArray ranges;
        for (int page : pages)
            ranges += (ranges.isEmpty() ? "" : ",") + QByteArray::number(page);
        options.append(Option{"page-ranges", ranges});
    }
    cups_option_t *cupsOptions = nullptr;
    int count = 0;
    // cupsAddOption may move the array and returns the new count, so both are carried from call to
    // call.
    for (const Option &o : options)
        count = cupsAddOption(o.name.constData(), o.value.constData(), count, &cupsOptions);
    // From here on a failure is one of CUPS, and errorCode has to look there.
    mOwnCode = 0;
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, mPrinter.constData(), mDocumentName.constData(), count, cupsOptions);
    cupsFreeOptions(count, cupsOptions);
    // CUPS numbers jobs from 1; 0 means that none was created.
    if (job <= 0)
        return false;
    // The last argument marks this as the job's only document. HTTP_STATUS_CONTINUE means that
    // CUPS now waits for the data.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, mPrinter.constData(), job, mDocumentName.constData(), CUPS_FORMAT_PDF, 1)
        != HTTP_STATUS_CONTINUE)
        return false;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, mPdf.constData(), size_t(mPdf.size())) != HTTP_STATUS_CONTINUE) {
        cupsFinishDocument(CUPS_HTTP_DEFAULT, mPrinter.constData());
        return false;
    }
    return cupsFinishDocument(CUPS_HTTP_DEFAULT, mPrinter.constData()) == IPP_STATUS_OK;
}

bool CupsPdfPrintKit::closeDocument()
{
    // Only the document goes; options and printer stay.
    mPdf.clear();
    mPages = 0;
    mPrinted.clear();
    return true;
}

bool CupsPdfPrintKit::closePrinter()
{
    mPrinter.clear();
    return true;
}

int CupsPdfPrintKit::errorCode()
{
    return mOwnCode ? mOwnCode : int(cupsLastError());
}

QByteArray CupsPdfPrintKit::errorText(int code)
{
    // The own text is given only for the own code; another code gets the last CUPS text if it
    // matches, else the general IPP wording.
    if (mOwnCode && code == mOwnCode)
        return mOwnText;
    if (code == int(cupsLastError()))
        return QByteArray(cupsLastErrorString());
    return QByteArray(ippErrorString(ipp_status_t(code)));
}

bool CupsPdfPrintKit::rawOpenPrinter(const QByteArray &printer)
{
    // Raw printing starts from a clean state, so no PDF, page or option of an earlier print
    // remains.
    createObject();
    if (!printerExists(printer))
        return false;
    mPrinter = printer;
    return true;
}

bool CupsPdfPrintKit::rawStartDocument(const QByteArray &name)
{
    mOwnCode = 0;
    mDocumentName = name;
    mJobId = cupsCreateJob(CUPS_HTTP_DEFAULT, mPrinter.constData(), name.constData(), 0, nullptr);
    if (mJobId <= 0)
        return false;
    // CUPS_FORMAT_RAW has the data passed on to the printer without conversion. The request stays
    // open for rawWrite until rawEndDocument.
    return cupsStartDocument(CUPS_HTTP_DEFAULT, mPrinter.constData(), mJobId, name.constData(), CUPS_FORMAT_RAW, 1)
           == HTTP_STATUS_CONTINUE;
}

bool CupsPdfPrintKit::rawStartPage()
{
    return mJobId > 0;
}

bool CupsPdfPrintKit::rawWrite(const QByteArray &data)
{
    return cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size())) == HTTP_STATUS_CONTINUE;
}

bool CupsPdfPrintKit::rawEndPage()
{
    return true;
}

bool CupsPdfPrintKit::rawEndDocument()
{
    if (mJobId <= 0)
        return false;
    // Reset before finishing, so a second call returns false instead of finishing again.
    mJobId = 0;
    return cupsFinishDocument(CUPS_HTTP_DEFAULT, mPrinter.constData()) == IPP_STATUS_OK;
}

void CupsPdfPrintKit::rawClosePrinter()
{
    mPrinter.clear();
}

QString CupsPdfPrintKit::lastSpoolerErrorText()
{
    const int code = errorCode();
    if (code == 0)
        return QString();
    // For a printer that is not found the code is 1030 (0x0406), so the text ends in "ID: 1030".
    return QStringLiteral("%1 ID: %2").arg(QString::fromUtf8(errorText(code))).arg(code);
}

bool CupsPdfPrintKit::editDevMode(QWidget *parent)
{
    // The dialog starts from the options of the print in progress, written out as option text.
    QByteArray current;
    for (const Option &o : mOptions) {
        if (!current.isEmpty())
            current += ' ';
        current += o.name + '=' + (o.value.contains(' ') ? '"' + o.value + '"' : o.value);
    }
    CupsDevModeEditor editor(QString::fromUtf8(mPrinter), current, parent);
    if (TyphorWindowHooks::runDialog(editor) != QDialog::Accepted)
        return false;
    // The result is only stored: mOptions changes when the block is passed to setDevMode. On
    // cancel the block edited before stays.
    mEditedDevMode = editor.options();
    return true;
}

QByteArray CupsPdfPrintKit::getDevMode()
{
    return mEditedDevMode;
}
