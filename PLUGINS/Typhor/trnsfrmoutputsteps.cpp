/*
 * Turns a formatted print job into its output: takes raw printer text or an embedded PDF out of
 * the job's XML, sends the result to a printer, writes it to a folder or mails it. The extraction
 * methods scan the XML as plain bytes and put what they find into the job's result data, which
 * printing and mailing later read, so extraction has to come first. Values missing in the job are
 * mostly filled from the settings. Each step returns a bool, and the extraction and printing steps
 * also record the reason for a failure in the job.
 */
#include "trnsfrmoutputsteps.h"

#include "duravo.h"
#include "logmodule.h"
#include "mailmodule.h"
#include "printtoprinter.h"
#include "prtjob.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "zavversion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTextCodec>
#include <QUrl>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

namespace {

const char kPrintManagerVersion[] = "1.6.10.24";
// Counts bytes and limits log excerpts only; the job's data is not shortened.
const int kDebugDataLimit = 4096;

// Data of 4096 bytes is logged whole; 5000 bytes become the first 4096 plus three dots.
QByteArray cutForLog(const QByteArray &data)
{
    return data.size() > kDebugDataLimit ? data.left(kDebugDataLimit) + "..." : data;
}

// A function-local static is built on first use, so the check can be installed before other
// statics of the program exist. No lock guards the holder, so install the check before a thread
// starts storing results.
TrnsfrmOutputSteps::DesktopCheck &desktopCheckHolder()
{
    static TrnsfrmOutputSteps::DesktopCheck check;
    return check;
}

// An installed check decides alone. Without one, a desktop is assumed only when the application
// object is a QApplication; the cast gives null for a plain QCoreApplication and also when no
// application object exists.
bool hasDesktop()
{
    const TrnsfrmOutputSteps::DesktopCheck &check = desktopCheckHolder();
    if (check)
        return check();
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

QString settingText(TyphorSettings::Key key)
{
    return TyphorSettings::value(key).toString();
}

// Opens a stored file with the desktop's application for it.
bool openStoredFile(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(QDir::fromNativeSeparators(path));
    return GetDuravo()->openUrlByDesktopService(url.toString(), QString());
}

} // namespace

TrnsfrmOutputSteps::TrnsfrmOutputSteps() = default;
TrnsfrmOutputSteps::~TrnsfrmOutputSteps() = default;

// Does nothing here. printPrtJob and sendMailAttachment call it before anything else, so the job's
// state at that moment is the one from before the output.
void TrnsfrmOutputSteps::statusChanged(const PrtJob &job)
{
    Q_UNUSED(job)
}

void TrnsfrmOutputSteps::setDesktopCheck(DesktopCheck check)
{
    // Installing an empty check brings back the test for a QApplication.
    desktopCheckHolder() = std::move(check);
}

// The trimmed copy-to-file name wins, and a name of blanks only counts as missing and gives way to
// the job's id text. Both PDF formats get .pdf and every other format .txt, so " report " becomes
// "report.pdf" for a PDF job. The mail attachment and the %FILENAME% placeholder both use this
// name, so they agree.
QString TrnsfrmOutputSteps::resultFileName(const PrtJob &job)
{
    QString name = job.getCpyToFile().trimmed();
    if (name.isEmpty())
        name = job.getFileSafeIdText();
    const bool pdf = job.getOutputFormat() == PrtJob::Pdf || job.getOutputFormat() == PrtJob::ExtPdf;
    return name + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".txt"));
}

// ---------------------------------------------------------------------------------------------
// Text helpers

QString TrnsfrmOutputSteps::replacePlaceholders(QString text, const PrtJob &job)
{
    // These replace the two typed characters, backslash and letter, with the control character.
    // They run before the placeholders, so a backslash inside an inserted value, such as a path
    // containing \new, is not turned into a line break.
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    text.replace(QLatin1String("\\r"), QLatin1String("\r"));
    text.replace(QLatin1String("%USER%"), QString::fromLatin1(job.getUser()));
    text.replace(QLatin1String("%LAYOUT%"), QString::fromLatin1(job.getLayout()));
    text.replace(QLatin1String("%OUTQNAME%"), QString::fromLatin1(job.getOutq()));
    text.replace(QLatin1String("%PRINTERNAME%"), job.getPrinter());
    text.replace(QLatin1String("%PRINTERIP%"), job.getPrinterIp());
    text.replace(QLatin1String("%PRINTERPORT%"), QString::number(job.getPrinterPort()));
    text.replace(QLatin1String("%KRTVERSION%"), job.getVersion());
    text.replace(QLatin1String("%SYSNAME%"), TyphorSettings::globalValue(TyphorSettings::GlobalProfilname).toString());
    text.replace(QLatin1String("%COPIES%"), QString::number(job.getCopies()));
    text.replace(QLatin1String("%SHORTINFO%"), job.getIdText().trimmed());
    const QDateTime printTime = job.getPrintTime();
    // An invalid time clears the placeholder instead of leaving it visible in the text.
    text.replace(QLatin1String("%PRINTTIME%"), printTime.isValid() ? printTime.toString(Qt::TextDate) : QString());
    const QString version = ZAVVersion::text(QString::fromLatin1(kPrintManagerVersion));
    text.replace(QLatin1String("%VERSION%"), version);
    // Both values go into one arg call, which fills them in a single pass, so a percent sign in
    // the version text cannot be taken for a place marker.
    text.replace(QLatin1String("%LONGVERSION%"), QStringLiteral("%1 using Qt %2").arg(version, QString::fromLatin1(qVersion())));
    text.replace(QLatin1String("%FILENAME%"), resultFileName(job));
    return text;
}

// Decodes the five predefined entities in one pass from left to right. Decoded output is not
// scanned again, so "&amp;lt;" becomes "&lt;" and not "<". Numeric references such as "&#65;" stay
// as they are.
QByteArray TrnsfrmOutputSteps::decodeXmlEntities(const QByteArray &data)
{
    static const struct { const char *ref; char ch; } entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    QByteArray out;
    // Decoding never lengthens the data, so this one reservation is enough.
    out.reserve(data.size());
    int i = 0;
    while (i < data.size()) {
        const int amp = data.indexOf('&', i);
        if (amp < 0) {
            out.append(data.constData() + i, data.size() - i);
            break;
        }
        out.append(data.constData() + i, amp - i);
        bool matched = false;
        for (const auto &e : entities) {
            const int len = int(qstrlen(e.ref));
            // The length test comes first to keep the comparison inside the data: for text ending
            // in "&am", no entity fits and the bytes are copied unchanged.
            if (data.size() - amp >= len && qstrncmp(data.constData() + amp, e.ref, uint(len)) == 0) {
                out.append(e.ch);
                i = amp + len;
                matched = true;
                break;
            }
        }
        if (!matched) {
            out.append('&');
            // Moves past the ampersand only, so an entity right behind it is still found: "&&lt;"
            // becomes "&<".
            i = amp + 1;
        }
    }
    return out;
}

// Returns the content of the next element from position on and uses position for the outcome too:
// -1 no start tag, -2 start tag not closed or end tag missing, -3 attribute not found. On success
// it is the offset of the end tag. For <P-LANG n="1">X</P-LANG> at offset 0, the start tag closes
// at 13, the content starts at 14 and position becomes 15. Since an empty result may also be an
// empty element, callers have to test position.
QByteArray TrnsfrmOutputSteps::getXmlElementData(QByteArray data, QString tag, int &position, QString attributeName,
                                                 QString &attributeValue, bool decode)
{
    const QByteArray startText = "<" + tag.toUtf8();
    // A negative position left by an earlier failed call starts the search at the beginning again.
    const int start = data.indexOf(startText, qMax(position, 0));
    if (start < 0) {
        position = -1;
        return QByteArray();
    }
    const int tagEnd = start + startText.size();
    const int gt = data.indexOf('>', tagEnd);
    if (gt < 0) {
        position = -2;
        return QByteArray();
    }
    const int contentStart = gt + 1;
    if (!attributeName.isEmpty()) {
        const QByteArray attrText = attributeName.toUtf8() + "=\"";
        const int attr = data.indexOf(attrText, tagEnd);
        // A miss is carried on as -1, so the single test of quote covers both a missing attribute
        // and a value without its closing quote.
        const int valueStart = attr < 0 ? -1 : attr + attrText.size();
        const int quote = valueStart < 0 ? -1 : data.indexOf('"', valueStart);
        if (quote < 0) {
            position = -3;
            return QByteArray();
        }
        // All of the value's bytes: a NUL byte among them stays in the text.
        attributeValue = QString::fromUtf8(data.constData() + valueStart, quote - valueStart);
    }
    const QByteArray endText = "</" + tag.toUtf8() + ">";
    const int end = data.indexOf(endText, contentStart);
    // The attribute value has already been handed out here although the call fails, so it counts
    // only when position is not negative.
    if (end < 0) {
        position = -2;
        return QByteArray();
    }
    // Pointing at the end tag lets the caller pass position straight back in: the slash keeps the
    // end tag from matching as a start tag, so the search goes on to the next element.
    position = end;
    const QByteArray content = data.mid(contentStart, end - contentStart);
    return decode ? decodeXmlEntities(content) : content;
}

// Matches the start tag including its closing bracket, so an element with attributes is passed
// over. Position works as in getXmlElementData, without the -3 case: <PDF>QUJD</PDF> gives the
// content "QUJD" and position 9.
QByteArray TrnsfrmOutputSteps::getXmlTagData(QByteArray data, QString tag, int &position, bool decode)
{
    const QByteArray startText = "<" + tag.toUtf8() + ">";
    const int start = data.indexOf(startText, qMax(position, 0));
    if (start < 0) {
        position = -1;
        return QByteArray();
    }
    const int contentStart = start + startText.size();
    const QByteArray endText = "</" + tag.toUtf8() + ">";
    const int end = data.indexOf(endText, contentStart);
    if (end < 0) {
        position = -2;
        return QByteArray();
    }
    position = end;
    const QByteArray content = data.mid(contentStart, end - contentStart);
    return decode ? decodeXmlEntities(content) : content;
}

// Takes the first matching element, with entities decoded. The position is dropped, so a missing,
// an unclosed and an empty element all look the same to the caller: empty data.
QByteArray TrnsfrmOutputSteps::getXmlTagData(QByteArray data, QString tag)
{
    int position = 0;
    return getXmlTagData(data, tag, position, true);
}

QString TrnsfrmOutputSteps::getXmlTagText(QByteArray data, QString tag)
{
    // All of the content's bytes: a NUL byte among them stays in the text.
    const QByteArray content = getXmlTagData(data, tag);
    return QString::fromUtf8(content.constData(), content.size());
}

// A missing file returns false without a log line, while one that exists but cannot be opened is
// logged. In both cases data keeps its old contents. An empty file counts as read.
bool TrnsfrmOutputSteps::readFile(QString path, QByteArray &data)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        TYPHORLOG(INFO) << "!!! Could not read the file " << path << " !!!";
        return false;
    }
    data = file.readAll();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Raw printer data and external PDFs

bool TrnsfrmOutputSteps::extractRawPrintData(PrtJob &job)
{
    TYPHORLOG(DEBUG) << "RAWPRINT RAWDATEN EXTRAHIEREN";
    const QByteArray xml = job.getXmlData().data();
    QByteArray raw;
    int position = 0;
    bool found = false;
    QString unusedValue;
    // Runs until no further complete element is found. Contents are joined in document order with
    // a line feed after each, and one more ends the whole: elements "A" and "B" give "A\nB\n\n".
    // An unclosed element ends the loop, but what was collected before it stays.
    while (position >= 0) {
        const QByteArray content = getXmlElementData(xml, QStringLiteral("P-LANG"), position, QString(), unusedValue, true);
        if (position >= 0) {
            raw.append(content);
            raw.append('\n');
            found = true;
        }
    }
    // The final line feed is added only after a hit; otherwise raw would never be empty and the
    // check for missing data below could not work.
    if (found)
        raw.append('\n');
    TYPHORLOG(DEBUG) << "Suche " << position << " " << cutForLog(raw);

    const QByteArray charset = job.getCharset();
    QTextCodec *codec = charset.isEmpty() ? nullptr : QTextCodec::codecForName(charset);
    // The collected text is read as UTF-8 and converted to the job's charset. With no charset, or
    // one Qt has no codec for, the bytes go out unchanged.
    if (codec)
        raw = codec->fromUnicode(QString::fromUtf8(raw));
    job.getResultData().setData(raw);

    if (raw.isEmpty()) {
        TYPHORLOG(FATAL) << "!!! Could not find valid rawprint data !!!";
        job.setError(PrtJob::HandlingError, QStringLiteral("Could not find valid raw print data."));
        job.writeLastErrorToJobLog();
        return false;
    }
    job.addFeedbackEntry(2, QStringLiteral("Successfully extracted raw print data from print job."));
    return true;
}

bool TrnsfrmOutputSteps::extractExtPdfData(PrtJob &job)
{
    // The first element PDF whose start tag has no attributes; <PDF x="1"> is not one.
    const QByteArray pdf = QByteArray::fromBase64(getXmlTagData(job.getXmlData().data(), QStringLiteral("PDF")));
    // Covers a missing element, an unclosed one and one without content, because getXmlTagData
    // returns empty data for each. The job's earlier result data is left alone in that case.
    if (pdf.isEmpty()) {
        const QString text = QStringLiteral("Printing external PDF failed. The PDF content is empty.");
        TYPHORLOG(FATAL) << job.getIdText() << text;
        job.setError(PrtJob::HandlingError, text);
        job.writeLastErrorToJobLog();
        return false;
    }
    job.getResultData().setData(pdf);
    TYPHORLOG(DEBUG) << job.getIdText() << "Printing external PDF. PDF content: " << cutForLog(pdf);
    job.addFeedbackEntry(2, QStringLiteral("Successfully extracted external PDF data from print job."));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Printing

bool TrnsfrmOutputSteps::printPrtJob(PrtJob &job, AttachmentList attachments)
{
    statusChanged(job);
    TyphorSettings::sync();
    const QString tag = job.getIdText();
    const QString printerName = job.getPrinter();
    // Stays false until a printer call succeeds. A job whose format is neither PDF nor raw
    // therefore returns false without reaching the printer.
    bool result = false;

    auto failPrint = [&job](const QString &text) {
        job.setError(PrtJob::PrintError, text);
        job.writeLastErrorToJobLog();
    };
    auto noPrinter = [&](const QString &road) {
        const QString text = QStringLiteral("No printer access for %1 printing.").arg(road);
        TYPHORLOG(FATAL) << tag << text;
        failPrint(text);
    };

    const int kind = job.getOutputFormat();
    if (kind == PrtJob::Pdf || kind == PrtJob::ExtPdf) {
        // Page settings are written into the job because the job is what the printer call
        // receives. Those the job brought itself must not be overwritten.
        if (!job.getPrintSettingsFromJob()) {
            job.setOrientationValue(TyphorSettings::value(TyphorSettings::PDFToolsOrientation).toInt());
            job.setPaperSizeValue(TyphorSettings::value(TyphorSettings::PDFToolsPaperSize).toInt());
            job.setRotateValue(TyphorSettings::value(TyphorSettings::PDFToolsRotatePage).toInt());
            job.setFitPageValue(TyphorSettings::value(TyphorSettings::PDFToolsFitPage).toBool());
            job.setDuplexValue(TyphorSettings::value(TyphorSettings::PDFToolsDuplexMode).toInt());
        }
        if (printerName.isEmpty()) {
            const QString text = QStringLiteral("Printer name for pdf printing not set. Skipping print out.");
            TYPHORLOG(FATAL) << text;
            failPrint(text);
        } else if (!mPrinter) {
            noPrinter(QStringLiteral("pdf"));
        } else {
            result = mPrinter->printPdf(job, printerName, job.getFileName(), true);
            if (result)
                TYPHORLOG(INFO) << tag << "Sending print job to printer successful: " << printerName;
        }
    } else if (kind == PrtJob::Raw) {
        // A raw job needs a printer name or a complete network address; an address with port 0
        // does not count. When both are given, the name wins and the address is not used.
        if (!printerName.isEmpty() || (!job.getPrinterIp().isEmpty() && job.getPrinterPort() != 0)) {
            if (!mPrinter) {
                noPrinter(QStringLiteral("raw"));
            } else if (!printerName.isEmpty()) {
                result = mPrinter->printPLang(job, printerName, job.getFileName());
                if (result)
                    TYPHORLOG(INFO) << tag << "Sending raw print job to printer successful: " << printerName;
            } else {
                result = mPrinter->sendPLang(job, job.getPrinterIp(), job.getPrinterPort());
                if (result)
                    TYPHORLOG(INFO) << tag << "Sending raw print job to printer successful: " << job.getPrinterIp()
                                    << ":" << job.getPrinterPort();
            }
        } else {
            const QString text = QStringLiteral("Raw print option printername or printer host and port not set.");
            TYPHORLOG(FATAL) << tag << text;
            failPrint(text);
        }
    }

    // Attachments are printed only after the main result went out, and only if the setting asks
    // for it.
    if (!attachments.isEmpty() && TyphorSettings::value(TyphorSettings::PrintPdf).toBool()) {
        if (result && mPrinter) {
            // printPdf is given the job and not the bytes, so each attachment takes the place of
            // the result data for its own call. The original is kept here because storing and
            // mailing need it afterwards.
            const QByteArray kept = job.getResultData().data();
            for (const Attachment &attachment : qAsConst(attachments)) {
                job.getResultData().setData(attachment.second);
                if (!mPrinter->printPdf(job, printerName, attachment.first, true)) {
                    job.setError(PrtJob::PrintError, QStringLiteral("Error printing attachment file: ") + attachment.first);
                    // One failed attachment makes the whole step fail, but the loop goes on and
                    // the remaining ones are still sent.
                    result = false;
                }
            }
            job.getResultData().setData(kept);
        } else {
            TYPHORLOG(ERROR) << tag << "Attached files are not printed because of previous error!";
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Storing

bool TrnsfrmOutputSteps::saveResultFile(QString &fileName, QString saveDir, QByteArray data, int outputFormat,
                                        AttachmentList attachments)
{
    const QString pluginDir = TyphorCTRL::workPath();
    QString dirPath;
    // With no directory given, the folder PDF below the work path is used. An absolute directory
    // is taken as it stands.
    if (saveDir.isEmpty())
        dirPath = pluginDir + QStringLiteral("/PDF");
    else if (QDir::isRelativePath(saveDir))
        dirPath = QDir::cleanPath(pluginDir + saveDir);
    else
        dirPath = saveDir;

    QDir dir(dirPath);
    if (!dir.exists()) {
        // A failure is only logged at this point; creating the parent folder of the target further
        // down fails as well and ends the call.
        const bool made = QDir().mkpath(dir.absolutePath());
        TYPHORLOG(DEBUG) << "MKDIR " << made << " " << dirPath;
    }

    // The name comes from the job: it may name a sub-folder, but never one outside the folder.
    const QString name = QDir::cleanPath(QDir::fromNativeSeparators(fileName));
    // The name was cleaned first, so only what remains after resolving ".." counts: "a/../b.pdf"
    // becomes "b.pdf" and passes, "a/../../b.pdf" becomes "../b.pdf" and is refused, and
    // "sub/b.pdf" may create a sub-folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || QDir::isAbsolutePath(name)
        || name.startsWith(QLatin1String("../")) || name.endsWith(QLatin1Char('/'))) {
        TYPHORLOG(FATAL) << "Couldn't write file: refused file name " << fileName;
        return false;
    }
    const QString fullPath = QDir::cleanPath(QDir::toNativeSeparators(dir.absolutePath() + QLatin1Char('/') + name));
    const QString parent = QFileInfo(fullPath).absolutePath();
    // The folder has to exist before the canonical paths are taken, because canonicalFilePath
    // returns an empty text for a path that does not exist.
    if (!QDir().mkpath(parent)) {
        TYPHORLOG(FATAL) << "Couldn't write file: " << fullPath;
        return false;
    }
    // The test of the name works on text and cannot see links. Canonical paths have links
    // resolved, so a sub-folder linking to another place shows up here.
    const QString canonicalRoot = QFileInfo(dir.absolutePath()).canonicalFilePath();
    const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
    const QFileInfo target(fullPath);
    // The slash behind the root matters: without it, /data/PDF2 would pass as lying inside
    // /data/PDF. A target that is itself a link is refused because opening it would write to the
    // file it points to.
    if (canonicalRoot.isEmpty() || canonicalParent.isEmpty()
        || !(canonicalParent == canonicalRoot || canonicalParent.startsWith(canonicalRoot + QLatin1Char('/')))
        || target.isSymLink()) {
        TYPHORLOG(FATAL) << "Couldn't write file: refused file name outside the folder " << fullPath;
        return false;
    }
    // Hands the full path back to the caller. This happens before the file is opened, so the name
    // is changed even when writing then fails.
    fileName = fullPath;

    QFile file(fullPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        TYPHORLOG(FATAL) << "Couldn't write file: " << fullPath;
        return false;
    }
    // An error gives -1 and a partial write a smaller count, so both fail the comparison; empty
    // data matches with 0 and leaves an empty file.
    const bool written = file.write(data) == data.size();
    file.close();
    if (!written) {
        TYPHORLOG(FATAL) << "Couldn't write file: " << fullPath;
        return false;
    }

    // Opening is an extra after the file is stored: failures are logged and the method still
    // returns true. Attachments are opened under the name they carry; their bytes are not written
    // here.
    if (TyphorSettings::value(TyphorSettings::OpenPdf).toBool() && hasDesktop()
        && (outputFormat == PrtJob::Pdf || outputFormat == PrtJob::ExtPdf)) {
        if (!openStoredFile(fullPath))
            TYPHORLOG(ERROR) << "Unable to open PDF: " << fullPath;
        for (const Attachment &attachment : qAsConst(attachments)) {
            if (!openStoredFile(attachment.first))
                TYPHORLOG(ERROR) << "Unable to open attachment PDF: " << attachment.first;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Mailing

bool TrnsfrmOutputSteps::sendMailAttachment(const PrtJob &job, AttachmentList attachments)
{
    TYPHORLOG(DEBUG) << "bool ThreadPrtJobTrnsfrm::sendMailAttachment(const PrtJob & iJob, const QList<QByteArray> iAttachedFiles)";
    statusChanged(job);

    const QString configuredServer = settingText(TyphorSettings::MailServerIP);
    const QString server = job.getMailServerIp().isEmpty() ? configuredServer : job.getMailServerIp();
    const int jobPort = job.getMailServerPort();
    // A job port outside 1 to 65535 counts as not given, so 0 or 70000 leads to the configured
    // port.
    const int port = (jobPort >= 1 && jobPort <= 65535) ? jobPort : TyphorSettings::value(TyphorSettings::MailServerPort).toInt();

    MailModule mail(server, port, true);
    mail.setTimeout(mMailTimeout);
    // The value -1 means the job names no mode; any other value overrides the setting.
    const int mode = job.getMailAuthMode() != -1 ? job.getMailAuthMode() : TyphorSettings::value(TyphorSettings::MailAuthMode).toInt();
    mail.setAuthMode(mode);
    // Asks the mail module for the mode it holds, so setAuthMode has to come first.
    if (mail.getAuthMode() == 1) {
        // The configured credentials belong to the configured server only.
        const bool configuredHost = server == configuredServer;
        QString user = job.getMailAuthUser();
        QString password = job.getMailAuthPwd();
        if (user.isEmpty() && configuredHost)
            user = settingText(TyphorSettings::MailAuthUser);
        if (password.isEmpty() && configuredHost)
            password = settingText(TyphorSettings::MailAuthPwd);
        mail.setUser(user);
        mail.setPassword(password);
    }

    // Either the job's list or the configured one is used, never both together, and To, Cc and Bcc
    // are decided separately. Empty parts are dropped, so "a,,b" gives two entries; blanks around
    // an entry are kept.
    auto addresses = [](const QString &jobValue, TyphorSettings::Key key) {
        const QString text = jobValue.isEmpty() ? settingText(key) : jobValue;
        return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    mail.addTo(addresses(job.getMailTo(), TyphorSettings::MailRecipients));
    mail.addCc(addresses(job.getMailToCc(), TyphorSettings::MailCCRecipients));
    mail.addBcc(addresses(job.getMailToBcc(), TyphorSettings::MailBCCRecipients));

    mail.setSender(job.getMailFrom().isEmpty() ? settingText(TyphorSettings::MailSender) : job.getMailFrom());
    const QString subject = job.getMailSubject().isEmpty() ? settingText(TyphorSettings::MailSubject) : job.getMailSubject();
    // Placeholders are filled in whether the text comes from the job or from the settings.
    mail.setSubject(replacePlaceholders(subject, job));
    const QString message = job.getMailMessage().isEmpty() ? settingText(TyphorSettings::MailMessage) : job.getMailMessage();
    mail.setMessage(replacePlaceholders(message, job));

    mail.addAttachment(resultFileName(job), job.getResultData().data());
    // Only the last part of the attachment's path goes into the mail, so the recipient does not
    // see local folders. The separators are converted first because fileName splits at the forward
    // slash.
    for (const Attachment &attachment : qAsConst(attachments))
        mail.addAttachment(QFileInfo(QDir::fromNativeSeparators(attachment.first)).fileName(), attachment.second);

    if (mail.sendMail())
        return true;
    // The job arrives as const, yet the error text has to reach the caller's own job, so the entry
    // is added through the cast. It must not be a job that was itself defined const.
    const_cast<PrtJob &>(job).addFeedbackEntry(1, QStringLiteral("Mail delivery failed with error: %1").arg(mail.getErrorMessage()));
    return false;
}
