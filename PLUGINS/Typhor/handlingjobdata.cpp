/*
 * Fills a PrtJob from the bytes received for a print job. parseSettings takes the part up to
 * </SETTINGS> and answers Incomplete while that tag is absent; loadData then takes stylesheet,
 * data and images as the output format from the settings demands, so it has to run second. Values
 * are found by searching the bytes for tags, without an XML parser; an image section goes to one
 * when it is not in its plain form. Both steps work on mPrtJob, and mHandlingKind decides which
 * parts may be absent and what replaces them.
 */
#include "handlingjobdata.h"

#include "comtelegramdump.h"
#include "logmodule.h"
#include "prtjob.h"
#include "saximghandler.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "zavconfig.h"
#include "zavxmlreader.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QVector>
#include <QXmlParseException>

#include <cstring>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

QT_WARNING_DISABLE_DEPRECATED

namespace {

const char kDataStart[] = "### DATA START";
const char kDataEnd[] = "### DATA  END";

bool isBlank(char c)
{
    // Blanks are plain ASCII here, whatever the locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QByteArray trimmedBytes(const QByteArray &bytes)
{
    int from = 0;
    int to = bytes.size();
    while (from < to && isBlank(bytes.at(from)))
        ++from;
    // The test against from stops a value of nothing but blanks at length 0.
    while (to > from && isBlank(bytes.at(to - 1)))
        --to;
    return bytes.mid(from, to - from);
}

// An unsigned decimal 32-bit number: leading white space and one "+" allowed, nothing after.
bool readUnsigned(const QByteArray &bytes, quint32 *value)
{
    // *value is written only on success, so the callers choose their own default for a missing or
    // malformed number.
    int i = 0;
    while (i < bytes.size() && isBlank(bytes.at(i)))
        ++i;
    if (i < bytes.size() && bytes.at(i) == '+')
        ++i;
    // Nothing left means an empty value, blanks alone or a lone "+", none of which is a number.
    if (i >= bytes.size())
        return false;
    quint64 n = 0;
    for (; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + quint64(c - '0');
        // Checked after each digit, so n stays far below the 64-bit limit however long the text
        // is: 4294967295 passes, 4294967296 does not.
        if (n > 0xffffffffULL)
            return false;
    }
    *value = quint32(n);
    return true;
}

// One IMAGE element of an images section in its plain form: where its name and its text lie.
struct PlainImage
{
    // Byte offsets into the section, not copies; they mean something only together with the
    // section they were found in.
    int nameFrom = 0;
    int nameLength = 0;
    int textFrom = 0;
    int textLength = 0;
};

bool isXmlBlank(char c)
{
    // The four characters XML counts as white space; isBlank above takes two more, which are not
    // allowed in XML.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBase64OrBlank(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
           || c == '=' || isXmlBlank(c);
}

// The images section as the host writes it: nothing but elements <IMAGE name="...">...</IMAGE>
// with blanks between them, each name of printable ASCII characters other than '"', '&' and '<',
// each text of base64 characters and blanks. Such a section is well-formed, and the XML reader
// would hand over exactly these names and texts; it is cut up here without one. False for
// anything else (entities, other attributes, comments, CDATA, other characters ...), which the
// XML reader then parses.
bool plainImages(const QByteArray &section, QVector<PlainImage> *images)
{
    static const QByteArray open("<IMAGE name=\"");
    static const QByteArray close("</IMAGE>");
    const char *data = section.constData();
    const int size = section.size();
    // Each round takes one element. For <IMAGE name="a.png">QUJD</IMAGE> the name starts at 13
    // with length 5, the text at 20 with length 4, and the next round begins at 32. When false is
    // returned, images may already hold the elements before the odd one, so the caller must not
    // use them.
    for (int at = 0;;) {
        while (at < size && isXmlBlank(data[at]))
            ++at;
        // The end is accepted only between two elements. A section of blanks alone is therefore
        // plain and holds no image.
        if (at == size)
            return true;
        // The length is compared first, because memcmp would otherwise read beyond the section.
        if (size - at < open.size() || std::memcmp(data + at, open.constData(), size_t(open.size())) != 0)
            return false;
        PlainImage image;
        image.nameFrom = at + open.size();
        int i = image.nameFrom;
        for (; i < size && data[i] != '"'; ++i) {
            // Read as unsigned, since a byte above 0x7f may be negative as a char and would then
            // be taken for a control character.
            const uchar c = uchar(data[i]);
            if (c < 0x20 || c > 0x7e || c == '&' || c == '<')
                return false;
        }
        // Also catches a name without a closing quote, where i has reached size.
        if (i + 1 >= size || data[i + 1] != '>')
            return false;
        image.nameLength = i - image.nameFrom;
        image.textFrom = i + 2;
        // The loop has no body: it only moves i to the first byte that is neither base64 nor
        // blank, which has to begin the end tag.
        for (i = image.textFrom; i < size && isBase64OrBlank(data[i]); ++i) {
        }
        if (size - i < close.size() || std::memcmp(data + i, close.constData(), size_t(close.size())) != 0)
            return false;
        image.textLength = i - image.textFrom;
        images->append(image);
        at = i + close.size();
    }
}

// The bytes between the first <tag> and the </tag> after it, as extractTag cuts them out but
// without a copy: valid while data is.
QByteArray sectionView(const QByteArray &data, const char *tag)
{
    const QByteArray start = QByteArray("<") + tag + '>';
    const QByteArray end = QByteArray("</") + tag + '>';
    const int s = data.indexOf(start);
    if (s < 0)
        return QByteArray();
    const int e = data.indexOf(end, s + start.size());
    if (e < 0)
        return QByteArray();
    // The view has no NUL byte of its own at its end, so it must be used with its size.
    return QByteArray::fromRawData(data.constData() + s + start.size(), e - s - start.size());
}

void decodeEntities(QByteArray &value)
{
    if (!value.contains('&'))
        return;
    // The ampersand comes last so that each entity is decoded once: &amp;lt; becomes &lt;, while
    // with &amp; first it would end as <. Numeric references stay as they are.
    value.replace("&lt;", "<");
    value.replace("&gt;", ">");
    value.replace("&apos;", "'");
    value.replace("&quot;", "\"");
    value.replace("&amp;", "&");
}

// Where each element start "<NAME>" of a stretch of bytes first occurs, found in one pass: a
// key is then read with one look-up and one search for its end tag, instead of a search of the
// whole stretch per key. Gives what extractTag gives from position 0 for every key the settings
// read (names of letters, digits, '_', '-', '.' and ':', at most kMaxTagName bytes). A name ends
// at the first byte that cannot belong to one, so each '<' costs a few bytes of reading however
// far away the next '>' is. The stretch must outlive the index.
class TagIndex
{
public:
    static constexpr int kMaxTagName = 64;

    explicit TagIndex(const QByteArray &data) : mData(data)
    {
        const char *bytes = data.constData();
        const int size = data.size();
        for (int at = 0; at < size;) {
            const char *open = static_cast<const char *>(std::memchr(bytes + at, '<', size_t(size - at)));
            if (!open)
                break;
            const int start = int(open - bytes);
            // Leaves room for a name of 64 bytes and its '>': from start 0 the limit is 66, the
            // name fills 1 to 64 and '>' lies at 65. A longer name runs into the limit and is not
            // indexed.
            const int limit = qMin(size, start + 1 + kMaxTagName + 1);
            int end = start + 1;
            while (end < limit && isTagNameByte(bytes[end]))
                ++end;
            // "<NAME>" occurs at start exactly when a '>' follows the name's bytes.
            if (end > start + 1 && end < limit && bytes[end] == '>') {
                // The key points into the data instead of copying the name.
                const QByteArray name = QByteArray::fromRawData(open + 1, end - start - 1);
                // The first occurrence is kept, as a search from the beginning would find it.
                if (!mStarts.contains(name))
                    mStarts.insert(name, start);
            }
            // Goes on just behind this '<', not behind the name, so that in <<A> the second '<' is
            // still seen. End tags drop out by themselves, because '/' is no name byte.
            at = start + 1;
        }
    }

    QByteArray value(const char *tag) const
    {
        Q_ASSERT(std::strlen(tag) <= size_t(kMaxTagName));
        const int nameSize = int(std::strlen(tag));
        const auto it = mStarts.constFind(QByteArray::fromRawData(tag, nameSize));
        if (it == mStarts.constEnd())
            return QByteArray();
        // The 2 stands for '<' and '>' around the name.
        const int from = it.value() + nameSize + 2;
        const QByteArray end = QByteArray("</") + tag + '>';
        const int e = mData.indexOf(end, from);
        if (e < 0)
            return QByteArray();
        // mid copies, so the value may outlive the data, and decoding does not touch the received
        // bytes.
        QByteArray value = mData.mid(from, e - from);
        decodeEntities(value);
        return value;
    }

private:
    static bool isTagNameByte(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == '.' || c == ':';
    }

    // A reference, not a copy: an index built on a temporary would point to nothing.
    const QByteArray &mData;
    QHash<QByteArray, int> mStarts;
};

// A value as text is all of its bytes: QString's conversions of a QByteArray end at its first NUL
// byte, these do not.
QString utf8Text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

QString latin1Text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

bool readSigned(const QString &text, int *value)
{
    // Unlike readUnsigned this takes a minus sign and blanks at the end. *value stays as it was
    // when the text is no number.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    if (ok)
        *value = n;
    return ok;
}

} // namespace

QByteArray HandlingJobData::maskPassword(const QByteArray &payload, ComInternal::ReceivedLogState *state)
{
    return ComInternal::maskReceivedBytes(payload, state);
}

QString HandlingJobData::receivedForLog(const QByteArray &payload, ComInternal::ReceivedLogState *state)
{
    return ComInternal::receivedForLog(payload, state);
}

HandlingJobData::HandlingJobData() = default;

HandlingJobData::~HandlingJobData() = default;

// Cuts out the bytes between the first start tag at or after position and the end tag behind it.
// On success position is the place of the end tag, so the next call finds the next element: in
// <A>x</A><A>y</A> the first call gives x and position 4, the second y and 12. Without a start tag
// position becomes -1, without an end tag -2; this also tells a missing element from an empty one,
// since both give no bytes.
QByteArray HandlingJobData::extractTag(const QByteArray &data, const QString &tag, int &position,
                                       bool decodeEntities)
{
    const QByteArray name = tag.toUtf8();
    const QByteArray start = '<' + name + '>';
    const int s = data.indexOf(start, qMax(0, position));
    if (s < 0) {
        position = -1;
        return QByteArray();
    }
    const QByteArray end = "</" + name + '>';
    const int e = data.indexOf(end, s + start.size());
    if (e < 0) {
        position = -2;
        return QByteArray();
    }
    position = e;
    QByteArray value = data.mid(s + start.size(), e - s - start.size());
    // The parameter hides the function of the same name, hence the leading colons.
    if (decodeEntities)
        ::decodeEntities(value);
    return value;
}

QString HandlingJobData::getTagText(const QByteArray &data, const QString &tag)
{
    int position = 0;
    return utf8Text(extractTag(data, tag, position, true));
}

QByteArray HandlingJobData::getTagBytes(const QByteArray &data, const QString &tag)
{
    int position = 0;
    return extractTag(data, tag, position, true);
}

// Reads the settings into the job and checks them. NoPrtJob and Incomplete return before the job
// is changed; InvalidSettings comes after all checks, with the errors noted in the job and its
// log.
HandlingJobData::JobDataResult HandlingJobData::parseSettings(COMData data)
{
    TYPHORLOG(DEBUG) << "##### parseSettings was called...";
    const QByteArray payload = data.getData();
    const bool printServer = mHandlingKind == KindPrtSvr;
    const bool printSession = mHandlingKind == KindPrintSession;
    // A print server's data needs no PRTJOB element, so its absence ends the parsing for the other
    // kinds only.
    if (!printServer && !payload.contains("<PRTJOB>"))
        return NoPrtJob;
    const QByteArray endTag("</SETTINGS>");
    const int end = payload.indexOf(endTag);
    if (end < 0)
        return Incomplete;
    // Cut off behind the end tag, so that a tag of the same name in the print data is not taken
    // for a setting.
    const QByteArray settings = payload.left(end + endTag.size());
    TYPHORLOG(DEBUG) << "Received settings: START>>" << receivedForLog(settings) << "<<END";
    PrtJob *job = mPrtJob;
    if (!job)
        return NoPrtJob;

    // The index keeps a reference to settings, which lives until the function returns.
    const TagIndex tags(settings);
    auto bytes = [&tags](const char *tag) { return tags.value(tag); };
    auto text = [&tags](const char *tag) { return utf8Text(tags.value(tag)); };
    auto latin1 = [&bytes](const char *tag) { return latin1Text(trimmedBytes(bytes(tag))); };

    job->setOutq(trimmedBytes(bytes("OUTQ")));
    if (!printSession) {
        // A print session gets its printer from the configuration further down, so the printer
        // fields sent are not read.
        job->setPrinter(latin1("PRINTER"));
        job->setPrinterIp(latin1("PRINTERIP"));
        quint32 port = 0;
        // An unreadable port becomes 0, which the check below reports when an address is given.
        job->setPrinterPort(readUnsigned(bytes("PRINTERPORT"), &port) ? port : 0);
    }
    if (printServer) {
        // The print server's queue is named after its printer and replaces the OUTQ read above.
        // The double backslash is removed before single ones are replaced, or it would turn into
        // two underscores: \\srv\lp:1 becomes srv_lp_1.
        QByteArray outq = trimmedBytes(bytes("PRINTER"));
        outq.replace("\\\\", "");
        outq.replace('\\', '_');
        outq.replace('/', '_');
        outq.replace(':', '_');
        job->setOutq(outq);
    }
    job->setUser(trimmedBytes(bytes("USER")));
    job->setLayout(trimmedBytes(bytes("LAYOUT")));
    job->setVersion(latin1("VERSION"));
    quint32 number = 0;
    // 0 stands for missing or unreadable and is refused below.
    job->setSequenceNumber(readUnsigned(bytes("LFDN"), &number) ? number : 0);
    job->setCharset(trimmedBytes(bytes("CHARSET")));
    const QString id = job->getIdText();
    number = 0;
    if (readUnsigned(bytes("FOPGEN"), &number) && (number == 1 || number == 2)) {
        job->setFopGeneration(int(number));
    } else {
        job->setFopGeneration(1);
        TYPHORLOG(INFO) << id << "Could not find valid FOPGEN in settings, using Generation1 as default.";
    }
    number = 0;
    // A count of 0 is readable and passes here; it is raised to 1 after the checks.
    if (readUnsigned(bytes("COPIES"), &number)) {
        job->setCopies(number);
    } else {
        job->setCopies(1);
        TYPHORLOG(WARNING) << id << "Warning: Copies node not valid, set copies to 1";
    }
    job->setPrintChain(text("PRINTCHAIN"));
    job->setFitPage(text("FITPAGE"), true);
    job->setOrientation(text("ORIENTATION"), true);
    job->setPaperSize(text("PAPERSIZE"), true);
    job->setRotate(text("ROTATE"), true);
    job->setDuplex(text("DUPLEX"));
    TYPHORLOG(DEBUG) << id << "Incoming print job: " << job->getLayout() << " OUTQ: " << job->getOutq()
                     << " PRT: " << job->getPrinter() << " Ver.: " << job->getVersion();
    job->setOutputFormat(text("OUTPUT"));
    job->setPrintFlag(text("PRINT"));
    job->setMailFlag(text("MAIL"));
    job->setCopyToFlag(text("CPYTO"));
    QList<QByteArray> attachments;
    // TagIndex knows only the first place of a tag, so the repeated ATTACHMENT elements are
    // collected with extractTag, which moves position on. Empty names are skipped, and a negative
    // position ends the loop.
    for (int position = 0; position >= 0;) {
        const QByteArray name = extractTag(settings, QStringLiteral("ATTACHMENT"), position, true);
        if (position < 0)
            break;
        if (!name.isEmpty()) {
            TYPHORLOG(DEBUG) << id << "Add filename to attachment list: " << name;
            attachments.append(name);
        }
    }
    if (!attachments.isEmpty())
        job->setAttachedFiles(attachments);
    int merge = 0;
    job->setMergeAttachedPdfs(readSigned(text("MERGEATTACHEDPDFS"), &merge) ? merge : 0);
    // The mail fields are taken over only when the job's output flags include mail.
    if (job->getOutputFlags() & PrtJob::Mail) {
        job->setMailTo(text("MAILTO"));
        job->setMailToCc(text("MAILTOCC"));
        job->setMailToBcc(text("MAILTOBCC"));
        job->setMailFrom(text("MAILFROM"));
        job->setMailSubject(text("MAILSUBJECT"));
        job->setMailMessage(text("MAILMESSAGE"));
        job->setMailServerIp(text("MAILSERVERIP"));
        int n = 0;
        job->setMailServerPort(readSigned(text("MAILSERVERPORT"), &n) ? n : 0);
        n = 0;
        job->setMailAuthMode(readSigned(text("MAILAUTHMODE"), &n) ? n : 0);
        job->setMailAuthUser(text("MAILAUTHUSER"));
        job->setMailAuthPwd(text("MAILAUTHPWD"));
    }
    job->setCpyToDir(text("CPYTODIR"));
    job->setCpyToFile(text("CPYTOFILE"));

    QStringList lines;
    QString warning; // reaches the job's feedback and log also when the job goes on
    const QString idNow = job->getIdText();
    // Notes an error without returning, so that one log entry names all the mistakes found in the
    // settings.
    auto settingsError = [&](const QString &message) {
        lines.append(message);
        job->setError(PrtJob::SettingsError, message);
    };
    if (job->getOutq().isEmpty())
        settingsError(QStringLiteral("OUTQ is empty! Print job canceled."));
    if (!printSession && job->getPrinter().isEmpty()) {
        const bool printPdf = TyphorSettings::value(mConfig, TyphorSettings::PrintPdf).toBool();
        const bool printRaw = TyphorSettings::value(mConfig, TyphorSettings::PrintRaw).toBool();
        // Missing both name and address is an error only when PDF or raw printing is switched on,
        // as nothing needs a printer otherwise.
        if (job->getPrinterIp().isEmpty() && (printPdf || printRaw)) {
            TYPHORLOG(FATAL) << idNow << "Printer name or ip is empty.";
            settingsError(QStringLiteral("Printer name or ip is empty."));
        }
        // A job with only an address needs a usable port. The reader accepts any 32-bit number, so
        // 70000 gets this far and is refused here.
        if (!job->getPrinterIp().isEmpty() && (job->getPrinterPort() == 0 || job->getPrinterPort() > 65535)) {
            TYPHORLOG(FATAL) << idNow << "Printer port is wrong, port has to be in range of 1 - 65535.";
            settingsError(QStringLiteral("Printer port is wrong, port has to be in range of 1 - 65535."));
        }
    }
    if (printSession) {
        // The printer comes from the configuration, which is read again so that a change applies
        // to this job.
        TyphorSettings::reread();
        const QString printer =
            QString::fromLatin1(TyphorSettings::value(mConfig, TyphorSettings::PRTSESSPrinterName).toString().toLatin1());
        const bool printPdf = TyphorSettings::value(mConfig, TyphorSettings::PrintPdf).toBool();
        // A missing printer does not stop a print session: the text goes into lines, in case an
        // error is logged below, and otherwise into the feedback.
        if (printer.isEmpty() && printPdf) {
            TYPHORLOG(FATAL) << idNow << "Printer name / printer ip is empty";
            warning = QStringLiteral("Printer in Vovevovivaru configuration not set, result will not be printed out.");
            lines.append(warning);
        }
        job->setPrinter(printer);
    }
    if (job->getCopies() == 0)
        job->setCopies(1);
    if (job->getSequenceNumber() == 0)
        settingsError(QStringLiteral("Sequence number is wrong. Zero not allowed."));

    if (job->getErrorTypes() & PrtJob::SettingsError) {
        lines.prepend(QStringLiteral("### ERROR : Setting Error detected "));
        // The received bytes are added for diagnosis, with passwords masked.
        lines << QLatin1String(kDataStart) << latin1Text(maskPassword(payload)) << QLatin1String(kDataEnd);
        TYPHORLOG(FATAL) << idNow << "ERROR : Setting Error detected";
        job->writeJobLogEntry(lines, true);
        return InvalidSettings;
    }
    if (!warning.isEmpty()) {
        job->addFeedbackEntry(2, warning);
        job->writeJobLogEntry(QStringList{warning}, true);
    }
    return Complete;
}

// Takes the print data into the job, choosing by the output format that parseSettings stored
// there. The fallbacks differ by kind: a print server may send no stylesheet and no XML element,
// and a job with a print chain may lack both.
HandlingJobData::JobDataResult HandlingJobData::loadData(COMData data)
{
    TYPHORLOG(DEBUG) << "Load PRTJOB Data";
    const QByteArray payload = data.getData();
    const bool printServer = mHandlingKind == KindPrtSvr;
    PrtJob *job = mPrtJob;
    if (!job)
        return InvalidData;
    // The end tag closes the document: looked for from the end, not through all of it.
    if (payload.lastIndexOf("</PRTJOB>") < 0 && !(printServer && payload.contains("</SETTINGS>"))) {
        TYPHORLOG(FATAL) << "!!! Could not find a prtjob !!!";
        job->setError(PrtJob::DownloadError, QStringLiteral("Could not find a prtjob"));
        job->writeLastErrorToJobLog();
        return InvalidData;
    }
    // Read again so that the save switches and folders used below are current.
    TyphorSettings::reread();
    QStringList lines;
    const int chain = job->getPrintChain();
    const QString base = job->getFileSafeIdText();
    // Called after the fallbacks, so the file holds the data the job really uses. Jobs with a
    // print chain are not saved.
    auto saveXml = [&]() {
        if (TyphorSettings::value(mConfig, TyphorSettings::SaveXML).toBool() && chain == 0)
            PrtJob::writeToFile(base + QStringLiteral(".xml"), job->getXmlData().data(),
                                TyphorSettings::value(mConfig, TyphorSettings::SaveXMLOutputPath).toString(),
                                QStringLiteral("XML"));
    };
    // Logs what was collected together with the masked payload and returns InvalidData, so the
    // caller can return its result directly.
    auto dataError = [&](const char *header) {
        TYPHORLOG(FATAL) << header << job->getLogMessages().join(QStringLiteral(", "));
        lines.prepend(QLatin1String(header));
        lines << QLatin1String(kDataStart) << latin1Text(maskPassword(payload)) << QLatin1String(kDataEnd);
        job->writeJobLogEntry(lines, true);
        return InvalidData;
    };

    const int format = job->getOutputFormat();
    if (format == PrtJob::Pdf) {
        // One position for each search: both start at 0, so the order of the sections does not
        // matter. After a failed search it holds -1 or -2, which the messages show in angle
        // brackets.
        int xslPos = 0;
        int xmlPos = 0;
        // Entities stay encoded here: these are whole documents, and turning &lt; into < would
        // break their markup. Single settings are decoded instead.
        job->getXslData().setData(extractTag(payload, QStringLiteral("XSL"), xslPos, false));
        job->getXmlData().setData(extractTag(payload, QStringLiteral("XML"), xmlPos, false));
        // The images are written from the payload itself: the section is not copied.
        job->noteImageFolders(parseImages(sectionView(payload, "IMAGES")));
        if (job->getXslData().isEmpty()) {
            if (printServer) {
                // A print server's stylesheet comes from the file named after the layout; only
                // when that gives nothing is it an error.
                job->getXslData().setData(loadXSLFromDisk());
                if (job->getXslData().isEmpty()) {
                    job->setError(PrtJob::DownloadError, QStringLiteral("Valid <XSL> data node not found."));
                    lines << QStringLiteral("Valid <XSL> data node not found. <%1>").arg(xslPos);
                }
            } else if (chain > 0) {
                lines << QStringLiteral("Valid <XSL> not found <%1>. Continuing because a printchain was found (Chains: %2)")
                             .arg(xslPos)
                             .arg(chain);
            } else {
                job->setError(PrtJob::DownloadError, QStringLiteral("Valid <XSL> data node not found."));
                lines << QStringLiteral("Valid <XSL> not found <%1>").arg(xslPos);
            }
            // Logs what the tag held, except when the stylesheet was loaded from disk and nothing
            // is missing.
            if (!(printServer && !job->getXslData().isEmpty()))
                lines << latin1Text(getTagBytes(payload, QStringLiteral("XSL")));
        }
        if (job->getXmlData().isEmpty()) {
            if (printServer) {
                // Without an XML element the whole payload is the document.
                job->getXmlData().setData(payload);
            } else {
                if (chain > 0) {
                    lines << QStringLiteral(
                                 "Valid <XML> not found <%1>. Continuing because a printchain was found (Chains: %2)")
                                 .arg(xmlPos)
                                 .arg(chain);
                } else {
                    job->setError(PrtJob::DownloadError, QStringLiteral("Valid <XML> data not found."));
                    lines << QStringLiteral("Valid <XML> data not found. <%1>").arg(xmlPos);
                }
                lines << latin1Text(getTagBytes(payload, QStringLiteral("XML")));
            }
        }
        saveXml();
        // Only a stylesheet that was sent is saved; the print server's already lies on disk or is
        // left out.
        if (!printServer && !job->getXslData().isEmpty() && chain == 0 &&
            TyphorSettings::value(mConfig, TyphorSettings::SaveXSL).toBool())
            PrtJob::writeToFile(base + QStringLiteral(".xsl"), job->getXslData().data(),
                                TyphorSettings::value(mConfig, TyphorSettings::SaveXSLOutputPath).toString(),
                                QStringLiteral("XSL"));
        // Tested after both parts, so that a missing stylesheet and missing data appear in one log
        // entry.
        if (job->getErrorTypes() & PrtJob::DownloadError)
            return dataError("### ERROR : Data download error detected ");
    } else if (format == PrtJob::Raw || format == PrtJob::ExtPdf) {
        // An external PDF travels in the data section like raw printer data.
        int xmlPos = 0;
        // Not decoded, so the bytes for the printer stay as they were sent.
        job->getXmlData().setData(extractTag(payload, QStringLiteral("XML"), xmlPos, false));
        if (job->getXmlData().isEmpty()) {
            if (printServer) {
                job->getXmlData().setData(payload);
            } else {
                job->setError(PrtJob::DownloadError, QStringLiteral("Valid <XML> with rawprint data not found."));
                lines << QStringLiteral("Valid <XML> with rawprint data not found. <%1>").arg(xmlPos)
                      << latin1Text(getTagBytes(payload, QStringLiteral("XML")));
            }
        }
        saveXml();
        if (job->getErrorTypes() & PrtJob::DownloadError)
            return dataError("### ERROR : Data download error detected with raw print ");
    } else {
        TYPHORLOG(FATAL) << "!! Could not identify a valid output format !!";
        job->setError(PrtJob::DownloadError, QStringLiteral("Could not identify a valid output format"));
        job->writeLastErrorToJobLog();
    }
    TYPHORLOG(DEBUG) << "COM COMPLETE";
    return Complete;
}

// Reads the stylesheet <layout>.xsl from the configured folder. Each refusal or read error is
// logged and gives an empty array, which loadData takes as not found.
QByteArray HandlingJobData::loadXSLFromDisk()
{
    QString folder = TyphorSettings::value(mConfig, TyphorSettings::PRTSRVXSLPath).toString();
    // Relative folders lie below the plug-in folder, whichever program loaded the plug-in.
    if (QDir::isRelativePath(folder))
        folder = QDir::cleanPath(TyphorCTRL::pluginPath() + QLatin1Char('/') + folder);
    const QString layout = mPrtJob ? QString::fromLatin1(mPrtJob->getLayout()) : QString();
    const QString path = folder + QLatin1Char('/') + layout + QStringLiteral(".xsl");
    // The layout comes from the sender: it names one file inside the folder and nothing else.
    QString reason;
    // The name is tested first and then the resolved path. An empty reason after these steps is
    // what lets the file be opened.
    if (layout.isEmpty())
        reason = QStringLiteral("no layout");
    else if (layout.contains(QLatin1Char('/')) || layout.contains(QLatin1Char('\\')) ||
             layout.contains(QLatin1String("..")))
        reason = QStringLiteral("the layout names another folder");
    else
        PrtJob::resolveInside(folder, layout + QStringLiteral(".xsl"), &reason);
    if (!reason.isEmpty()) {
        TYPHORLOG(FATAL) << "loadXSLFromDisk(): Error Reading '" << path << "': refused, " << reason;
        return QByteArray();
    }
    QFile file(path);
    // Text mode turns line ends of CR LF into LF.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        TYPHORLOG(FATAL) << "loadXSLFromDisk(): Error Reading '" << path << "': " << file.errorString();
        return QByteArray();
    }
    QByteArray all;
    while (!file.atEnd())
        all += file.readLine();
    return all;
}

// Hands the images of a section to the handler, which writes them in writeImages. The result goes
// to the job through noteImageFolders; it is null when there is no section or when the reader
// refused it.
std::shared_ptr<RenamedFolders> HandlingJobData::parseImages(const QByteArray &images)
{
    if (images.isEmpty())
        return nullptr;
    SaxImgHandler handler(TyphorCTRL::imagePath());
    // The plain form is cut up directly, each image written as the reader would write it; any
    // other content goes through the XML reader.
    QVector<PlainImage> plain;
    if (plainImages(images, &plain)) {
        // Names are plain ASCII here, so Latin-1 gives the same text as UTF-8. The image text is a
        // view into images, which outlives the handler.
        for (const PlainImage &image : qAsConst(plain))
            handler.saveImage(QString::fromLatin1(images.constData() + image.nameFrom, image.nameLength),
                              QByteArray::fromRawData(images.constData() + image.textFrom, image.textLength));
        std::shared_ptr<RenamedFolders> renamed = handler.writeImages();
        TYPHORLOG(DEBUG) << "Parsing image data successful...";
        return renamed;
    }
    // The section is a row of IMAGE elements, while XML allows one root, so it is wrapped in one.
    // The joined text is a copy with its own end.
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><IMAGES>" + images + "</IMAGES>";
    // The images are written once the reading ends: a section beyond the reader's bounds (nested
    // or declared so as to hold the connection's thread) is refused and nothing of it written; a
    // malformed one keeps the images before the error, as the reader read them.
    const ZAVXmlReader::Result read = ZAVXmlReader::read(&handler, document);
    std::shared_ptr<RenamedFolders> renamed;
    if (!read.refused)
        renamed = handler.writeImages();
    if (read) {
        TYPHORLOG(DEBUG) << "Parsing image data successful...";
        return renamed;
    }
    // The error comes from the reader's result, so the handler is told of it here; a refused
    // section is only logged.
    if (!read.refused)
        handler.fatalError(QXmlParseException(read.errorString, int(read.column), int(read.line)));
    TYPHORLOG(FATAL) << "ERROR : Parsing image data error detected: "
                     << (read.errorString.isEmpty() ? QStringLiteral("Unknown error.") : read.errorString);
    TYPHORLOG(DEBUG) << "Parsed data was: " << receivedForLog(document);
    // Returned after an error too, so the job learns of the images written before it.
    return renamed;
}
