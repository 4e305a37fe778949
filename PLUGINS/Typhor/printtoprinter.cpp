/*
 * Prints a job's result through the PDF print kit, as raw pages through the kit's spooler calls,
 * or as plain bytes over a TCP connection. The two kit roads follow a fixed sequence of open,
 * start, pages, end and close, and a failure undoes the steps that are still open; the TCP road
 * needs no kit. A failure that makes a print return false is logged, set on the job as PrintError
 * and written to the job's log. Error texts are fetched before the undo calls, which could replace
 * the kit's last error.
 */
#include "printtoprinter.h"

#include "pdfprintkit.h"
#include "prtjob.h"
#include "typhorsettings.h"

#include "logmodule.h"

#include <QHostInfo>
#include <QTcpSocket>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

PrintToPrinter::PrintToPrinter(QObject *parent, PdfPrintKit *kit)
    : QObject(parent)
    , mKit(kit)
{
}

PrintToPrinter::~PrintToPrinter() = default;

// printPdf does not call this itself, so the caller has to pair it with deInitPdf around its
// prints. Without a kit both do nothing.
void PrintToPrinter::initPdf()
{
    if (mKit)
        mKit->initialize();
}

void PrintToPrinter::deInitPdf()
{
    if (mKit)
        mKit->uninitialize();
}

// A control character other than tab, line feed or carriage return marks the block as binary, and
// text without an equals sign is no option text either. So "copies=2" passes, while an empty block
// or one with a zero byte does not.
bool PrintToPrinter::isOptionText(const QByteArray &block)
{
    for (char c : block) {
        // Where char is signed, a byte such as 0xE4 would be negative and count as a control
        // character without this cast.
        const uchar u = uchar(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return block.contains('=');
}

// A name without two leading backslashes is local. With a machine named pc7, \\PC7\Laser is local
// as well, since case is ignored, and \\srv\Laser is remote.
bool PrintToPrinter::isLocalPrinter(const QString &printerName)
{
    if (!printerName.startsWith(QLatin1String("\\\\")))
        return true;
    const QStringList hosts{QHostInfo::localHostName(), QStringLiteral("localhost"), QStringLiteral("127.0.0.1")};
    for (const QString &host : hosts) {
        // An empty host name has to be skipped: the prefix would shrink to the two backslashes,
        // which match every name that gets this far.
        if (!host.isEmpty() && printerName.startsWith(QLatin1String("\\\\") + host, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString PrintToPrinter::getErrorText()
{
    if (!mKit)
        return QString();
    const int code = mKit->errorCode();
    QString text = QString::fromLatin1(mKit->errorText(code));
    if (text.isEmpty())
        text = QStringLiteral("Unknown error code.");
    // Line breaks and runs of blanks in the kit's text are folded into single blanks, so the
    // message stays on one log line. Code 5 without a text gives "Unknown error code. (error code
    // 5)".
    return QStringLiteral("%1 (error code %2)").arg(text).arg(code).simplified();
}

QString PrintToPrinter::getLastWindowsErrorText()
{
    return mKit ? mKit->lastSpoolerErrorText() : QString();
}

// The short forms all end in the virtual method with four arguments, so a subclass that overrides
// that one catches them too.
bool PrintToPrinter::printPdf(PrtJob &job, const QString &printerName, const QString &documentName)
{
    return printPdf(job, printerName, documentName, true);
}

bool PrintToPrinter::printPdf(PrtJob &job, const QString &printerName)
{
    return printPdf(job, printerName, QStringLiteral("PDF"), true);
}

// The kit's steps have to keep their order: object, printer, data type, source document, begin,
// settings, pages, and then the closing calls in reverse. The settings are handed over after
// beginDocument and before the first page.
bool PrintToPrinter::printPdf(PrtJob &job, const QString &printerName, const QString &documentName, bool fromMemory)
{
    const QString tag = job.getIdText();
    // Handled apart from the lambda below, whose clean-up calls the kit.
    if (!mKit) {
        const QString text = QStringLiteral("No PDF print kit available to print on %1.").arg(printerName);
        TYPHORLOG(FATAL) << tag << text;
        job.setError(PrtJob::PrintError, text);
        job.writeLastErrorToJobLog();
        return false;
    }
    const QString printerText = printerName.trimmed();
    const QByteArray printer = printerText.toLatin1();
    const QByteArray document = documentName.trimmed().toLatin1();

    // One bit for each stage that can be open. All three together are 7 and are undone in the
    // reverse of the order in which they were opened.
    enum Undo { None = 0, ClosePrinter = 1, CloseDocument = 2, EndDocument = 4 };
    // Reports first and cleans up afterwards. The results of the undo calls are ignored, because
    // the first error is the one to report. destroyObject runs in each case to match createObject,
    // and the false result lets a call site return the lambda directly.
    auto fail = [&](const QString &logText, const QString &jobText, int undo) {
        TYPHORLOG(FATAL) << tag << logText;
        job.setError(PrtJob::PrintError, jobText);
        job.writeLastErrorToJobLog();
        if (undo & EndDocument)
            mKit->endDocument();
        if (undo & CloseDocument)
            mKit->closeDocument();
        if (undo & ClosePrinter)
            mKit->closePrinter();
        mKit->destroyObject();
        return false;
    };

    mKit->createObject();
    if (!mKit->openPrinter(printer)) {
        const QString error = getErrorText();
        return fail(QStringLiteral("Error opening printer >%1<: %2").arg(printerText, error),
                    QStringLiteral("Error opening printer: %1 %2").arg(printerText, error), None);
    }
    // Raw needs both a local printer and the PDFToolsUseLocalEMF setting switched off; a remote
    // printer gets EMF whatever the setting says.
    const bool raw = isLocalPrinter(printerText) && !TyphorSettings::value(TyphorSettings::PDFToolsUseLocalEMF).toBool();
    TYPHORLOG(INFO) << tag << (raw ? "Printer is local, set RAW mode in print API." : "Printer is remote, set EMF mode in print API.");
    mKit->setDataType(raw ? QByteArrayLiteral("raw") : QByteArrayLiteral("emf"));

    // With fromMemory false the trimmed document name serves twice, as the path opened here and as
    // the title given to beginDocument.
    if (fromMemory) {
        if (!mKit->openMem(job.getResultData().data())) {
            const QString error = getErrorText();
            return fail(QStringLiteral("Error opening memory: ") + error, QStringLiteral("Error opening memory: ") + error, ClosePrinter);
        }
    } else if (!mKit->openFile(document)) {
        const QString error = getErrorText();
        return fail(QStringLiteral("Error opening pdf file: ") + documentName + error,
                    QStringLiteral("Error opening pdf file: ") + documentName + QLatin1Char(' ') + error, ClosePrinter);
    }
    // No document has begun when this fails, so EndDocument is not among the steps to undo.
    if (!mKit->beginDocument(document)) {
        const QString error = getErrorText();
        return fail(QStringLiteral("Error starting print job: ") + error, QStringLiteral("Error starting print job: ") + error,
                    CloseDocument | ClosePrinter);
    }

    // -1 means that no flags were chosen, and the kit is left as it is. Any other value, 0
    // included, is passed on and reported; feedback state 2 is a note that does not change the
    // job's overall state.
    const int options = TyphorSettings::value(TyphorSettings::PDFToolsRendererOptions).toInt();
    if (options != -1) {
        mKit->setOptions(options);
        const QString warning = QStringLiteral("Warning: PDF RendererOptions are modified! New value: 0x%1.").arg(uint(options), 0, 16);
        TYPHORLOG(WARNING) << warning;
        job.addFeedbackEntry(2, warning);
    }
    // The stored block counts for the start type PRTSESSION alone, and it replaces the job's
    // settings as a whole: either the block is applied or the six values of the job, not a
    // mixture.
    const QString startType = TyphorSettings::value(TyphorSettings::StartType).toString();
    const QByteArray devMode = TyphorSettings::value(TyphorSettings::PRTSESSDevModeSettings).toByteArray();
    bool useBlock = startType == QLatin1String("PRTSESSION") && !devMode.isEmpty();
    if (useBlock && !isOptionText(devMode)) {
        // A block stored by an older configuration holds driver data, not printer options.
        TYPHORLOG(WARNING) << tag << "Stored print-session printer settings are not printer options; the job's settings apply.";
        useBlock = false;
    }
    if (useBlock) {
        mKit->setDevMode(devMode);
    } else {
        mKit->setCopies(int(job.getCopies()));
        mKit->setDuplex(job.getDuplex());
        mKit->setOrientation(job.getOrientation());
        mKit->setRotateMode(job.getRotate());
        mKit->setFitPage(job.getFitPage() ? 1 : 0);
        mKit->setPaperSize(job.getPaperSize());
    }
    // These are the job's own values, logged even when the stored block was applied in their
    // place.
    TYPHORLOG(INFO) << "Settings copies: " << job.getCopies() << " duplex: " << job.getDuplex()
                    << " orientation: " << job.getOrientation() << " rotate: " << job.getRotate()
                    << " fit: " << (job.getFitPage() ? "true" : "false") << " paperSize: " << job.getPaperSize();

    // The kit counts pages from 1. The first page that fails ends the print, and as the document
    // has begun by then, all three stages have to be undone.
    const int pages = mKit->pageCount();
    for (int page = 1; page <= pages; ++page) {
        if (!mKit->printPage(page)) {
            const QString error = getErrorText();
            return fail(QStringLiteral("Error printing page: %1:%2").arg(page).arg(error),
                        QStringLiteral("Error printing page: %1 : %2").arg(page).arg(error),
                        EndDocument | CloseDocument | ClosePrinter);
        }
    }
    // From here on, a closing call that fails is left out of its own undo set, so it is not called
    // a second time.
    if (!mKit->endDocument()) {
        const QString error = getErrorText();
        return fail(QStringLiteral("Error ending print job: ") + error, QStringLiteral("Error ending print job: ") + error,
                    CloseDocument | ClosePrinter);
    }
    if (!mKit->closeDocument()) {
        const QString error = getErrorText();
        return fail(QStringLiteral("Error closing print job: ") + error, QStringLiteral("Error closing print job: ") + error,
                    ClosePrinter);
    }
    if (!mKit->closePrinter()) {
        const QString error = getErrorText();
        return fail(QStringLiteral("Error closing printer: ") + error, QStringLiteral("Error closing printer: ") + error, None);
    }
    mKit->destroyObject();
    return true;
}

bool PrintToPrinter::printPLang(PrtJob &job, const QString &printerName)
{
    return printPLang(job, printerName, QStringLiteral("RAWPRINT"));
}

// Copies become pages of a single spooler document, each holding the whole data: 3 copies of 2000
// bytes make 3 pages and 6000 bytes.
bool PrintToPrinter::printPLang(PrtJob &job, const QString &printerName, const QString &documentName)
{
    const QString tag = job.getIdText();
    const QByteArray printer = printerName.trimmed().toLatin1();
    const QByteArray document = documentName.trimmed().toLatin1();
    // This one leaves the spooler alone. Each call site first builds its text from the spooler's
    // last error, then closes what is open, and calls this at the end.
    auto fail = [&](const QString &text) {
        TYPHORLOG(FATAL) << tag << text;
        job.setError(PrtJob::PrintError, text);
        job.writeLastErrorToJobLog();
        return false;
    };
    if (!mKit)
        return fail(QStringLiteral("Cannot open the printer: ") + QString::fromLatin1(printer) + QStringLiteral(" Error: no spooler"));
    if (!mKit->rawOpenPrinter(printer))
        return fail(QStringLiteral("Cannot open the printer: ") + QString::fromLatin1(printer) + QStringLiteral(" Error: ") + getLastWindowsErrorText());
    if (!mKit->rawStartDocument(document)) {
        const QString text = QStringLiteral("Failed to call StartDocPrinter for PrtJob: ") + getLastWindowsErrorText();
        mKit->rawClosePrinter();
        return fail(text);
    }
    const QByteArray data = job.getResultData().data();
    for (quint32 copy = 1; copy <= job.getCopies(); ++copy) {
        if (!mKit->rawStartPage()) {
            const QString text = QStringLiteral("Calling StartPagePrinter failed for printer: ") + QString::fromLatin1(printer)
                                 + QStringLiteral(" Error: ") + getLastWindowsErrorText();
            mKit->rawEndDocument();
            mKit->rawClosePrinter();
            return fail(text);
        }
        if (!mKit->rawWrite(data)) {
            const QString text = QStringLiteral("Cannot write data to printer: ") + QString::fromLatin1(printer)
                                 + QStringLiteral(" Error: ") + getLastWindowsErrorText();
            mKit->rawEndPage();
            mKit->rawEndDocument();
            mKit->rawClosePrinter();
            return fail(text);
        }
        mKit->rawEndPage();
    }
    // Ending the document hands it to the printer: a failure here is a lost print.
    if (!mKit->rawEndDocument()) {
        const QString text = QStringLiteral("Cannot write data to printer: ") + QString::fromLatin1(printer)
                             + QStringLiteral(" Error: ") + getLastWindowsErrorText();
        mKit->rawClosePrinter();
        return fail(text);
    }
    mKit->rawClosePrinter();
    return true;
}

// Works with blocking waits on the calling thread, so it needs no event loop but can hold the
// thread up for the send timeout at each wait. The data goes out once, whatever the job's number
// of copies.
bool PrintToPrinter::sendPLang(PrtJob &job, const QString &host, quint32 port)
{
    const QString tag = job.getIdText();
    auto fail = [&](const QString &logText, const QString &jobText) {
        TYPHORLOG(FATAL) << tag << logText;
        job.setError(PrtJob::PrintError, jobText);
        job.writeLastErrorToJobLog();
        return false;
    };
    // The log line's parts stand apart by one blank each.
    auto socketFailure = [&](const char *what, const char *jobWhat, const QString &error) {
        // The log and the job get different spellings: "lp1 : 9100 error:" here, "lp1:9100 error:"
        // on the job.
        TYPHORLOG(FATAL) << tag
                         << QStringList{QLatin1String(what), host, QStringLiteral(":"), QString::number(port),
                                        QStringLiteral("error:"), error}
                                .join(QLatin1Char(' '));
        job.setError(PrtJob::PrintError,
                     QStringLiteral("%1 %2:%3 error: %4").arg(QLatin1String(jobWhat), host).arg(port).arg(error));
        job.writeLastErrorToJobLog();
        return false;
    };
    // Checked before the cast to 16 bits below, which would turn 65537 into port 1.
    if (port == 0 || port > 65535) {
        const QString text = QStringLiteral("Send rawprint, port not valid for host: %1:%2").arg(host).arg(port);
        return fail(text, text);
    }
    // A local object, so the connection is closed on each way out of the method.
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    if (!socket.waitForConnected(mSendTimeout)) {
        return socketFailure("Send rawprint, unable to connect to host:", "Send rawprint, unable to connect data to host:",
                             socket.errorString());
    }
    TYPHORLOG(INFO) << tag << "Send rawprint, connection estalished:" << host << ":" << port;
    auto writeFailed = [&]() {
        return socketFailure("Send rawprint, unable to send data to host:", "Send rawprint, unable to send data to host:",
                             socket.errorString());
    };
    // Every byte goes out, zero bytes included; the job counts as sent only when all have left.
    const QByteArray data = job.getResultData().data();
    // write may accept fewer bytes than offered, so the offset advances by what it took. With
    // empty data the loop is skipped, and the connection is just opened and closed.
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = socket.write(data.constData() + written, data.size() - written);
        if (n < 0)
            return writeFailed();
        written += n;
        // The timeout applies to a single wait and not to the whole transfer, so a slow printer
        // that keeps taking data is not cut off.
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(mSendTimeout))
                return writeFailed();
        }
    }
    TYPHORLOG(INFO) << tag << "Send rawprint:" << host << ":" << port;
    socket.disconnectFromHost();
    // The state is tested first because the socket may be unconnected already, and
    // waitForDisconnected returns false in that state. A failure here is just logged, since the
    // data has left by now.
    if (socket.state() != QAbstractSocket::UnconnectedState && !socket.waitForDisconnected(mSendTimeout)) {
        TYPHORLOG(FATAL) << tag << "Send rawprint, disconnection error host:" << host << ":" << port << "error:"
                         << socket.errorString();
    }
    return true;
}
