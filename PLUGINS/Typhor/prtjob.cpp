/*
 * Holds one print job on its way from download to finish: its settings, state and stage times,
 * errors, written files, its own log and the status messages for the host. Copies of a job stay
 * linked through the shared data blocks, log file and feedback record, while state, errors and
 * settings belong to each copy. An error set on the job also enters the feedback record, which is
 * emptied into one XML message when feedback is triggered. Log entries are built in memory and
 * written under a lock. Copy-to targets pass path checks, links included, before a document is
 * written.
 */
#include "prtjob.h"

#include "copytofolder.h"
#include "logmodule.h"
#include "saximghandler.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "zavclock.h"
#include "zavconfig.h"
#include "zavxml.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <limits>
#include <unistd.h>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

namespace {

const char kEntryBanner[] = "### PRTJOB ENTRY ####################################################################";
const char kValuesBanner[] = "### PRTJOB VALUES ###################################################################";
const char kMessageBanner[] = "### Log Message #####################################################################";
const char kXmlBanner[] = "### XML CONTENT #####################################################################";
const char kXslBanner[] = "### XSL CONTENT #####################################################################";
const char kResultBanner[] = "### Result Data CONTENT #############################################################";
const char kEndBanner[] = "### PRTJOB END ENTRY ################################################################";
// As the kind given to writeResolved, this selects a writer that picks a free name; with any other
// kind an existing file is replaced.
const QString kCopyToKind = QStringLiteral("COPYTO");
const QString kPasswordMask = QStringLiteral("********");

QObject *parentForCopy(const PrtJob &other)
{
    // Qt refuses a parent that lives in another thread; such a copy stands alone.
    QObject *parent = other.parent();
    if (parent && parent->thread() == QThread::currentThread())
        return parent;
    return nullptr;
}

// Accepts surrounding blanks and a sign. On failure *number stays untouched, so callers can keep
// their old value: " -7 " gives -7, while "12x" and numbers beyond the range of int are refused.
bool readSignedNumber(const QString &value, int *number)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok, 10);
    if (ok)
        *number = n;
    return ok;
}

// Folders of written files: default and relative ones lie below the plug-in folder, or below the
// user's folder that stands in for a read-only one.
QString pluginFolderPath(const QString &folder, const QString &defaultSub)
{
    const QString plugin = TyphorCTRL::workPath();
    // The caller chooses the fallback: writeToFile passes the kind of file, and the job log passes
    // PRTJOBLOG.
    if (folder.isEmpty())
        return plugin + QLatin1Char('/') + defaultSub;
    if (QDir::isRelativePath(folder))
        return QDir::cleanPath(plugin + QLatin1Char('/') + folder);
    return folder;
}

void logWriteFailure(const QString &fileName, int error)
{
    TYPHORLOG(FATAL) << "File couldn't be written: " << fileName << " Error: " << error;
}

// Replaces an existing file atomically; a failed or short write leaves it as it was.
bool replaceFile(const QString &fullName, const QByteArray &data)
{
    QSaveFile file(fullName);
    if (!file.open(QIODevice::WriteOnly)) {
        logWriteFailure(fullName, int(file.error()));
        return false;
    }
    // A short write counts as a failure too. The error is read before cancelWriting, which sets an
    // error of its own.
    if (file.write(data) != data.size()) {
        const int error = int(file.error());
        file.cancelWriting();
        logWriteFailure(fullName, error);
        return false;
    }
    if (!file.commit()) {
        logWriteFailure(fullName, int(file.error()));
        return false;
    }
    return true;
}

// A copy-to file in a folder of the program's own: never replaces, numbers the name instead.
QString createCopyTo(const QString &fullName, const QByteArray &data)
{
    const QFileInfo target(fullName);
    TyphorInternal::CopyToFolder folder;
    if (!folder.open(target.path())) {
        logWriteFailure(fullName, int(QFileDevice::OpenError));
        return QString();
    }
    QString written;
    int error = 0;
    if (!folder.create(target.fileName(), data, &written, &error)) {
        logWriteFailure(target.path() + QLatin1Char('/') + written, error);
        return QString();
    }
    // The name in written may differ from the requested one, so the returned path is built from
    // it.
    return QDir::cleanPath(target.path() + QLatin1Char('/') + written);
}

// Last step of writeToFile and writeToFileInside: makes the folder when it is missing, writes, and
// returns the full path, or an empty text on failure. A failed mkpath is just logged here, because
// the write that follows fails as well and reports the error.
QString writeResolved(const QString &folderPath, const QString &fileName, const QByteArray &data,
                      const QString &kind)
{
    QDir dir(folderPath);
    if (!dir.exists()) {
        const bool made = QDir().mkpath(dir.absolutePath());
        TYPHORLOG(DEBUG) << "MKDIR " << made << " " << folderPath;
    }
    const QString fullName = QDir::cleanPath(QDir::toNativeSeparators(dir.absolutePath() + QLatin1Char('/') + fileName));
    QString written;
    if (kind == kCopyToKind) {
        written = createCopyTo(fullName, data);
    } else if (replaceFile(fullName, data)) {
        written = fullName;
    }
    if (written.isEmpty())
        return QString();
    TYPHORLOG(DEBUG) << "File written: " << written;
    return QDir::toNativeSeparators(written);
}

// Compares text, so both paths have to be absolute and cleaned beforehand. The added slash keeps
// /data/jobs2 out of /data/jobs; a root that ends in a slash already, as / does, gets no second
// one.
bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// The path with its links resolved as far as it exists; empty when a link leads nowhere.
QString realPath(const QString &path)
{
    // Climbs to the deepest part that exists and collects the missing names. If /data exists and
    // /data/a/b does not, existing ends as /data and rest as a and b, which are put back behind
    // the resolved part. The separate link test stops the climb at a link without a target, which
    // exists() reports as missing; its canonical path is empty, and so is the result.
    QString existing = path;
    QStringList rest;
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink() && existing != QLatin1String("/")) {
        rest.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        return QString();
    return QDir::cleanPath(rest.isEmpty() ? real : real + QLatin1Char('/') + rest.join(QLatin1Char('/')));
}

// The folders of the system: what the operating system, its packages and their state live in.
// A copy-to folder never lies in one of them, whoever runs the print manager.
QString systemTreeOf(const QString &path)
{
    static const char *const trees[] = {"/bin",  "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32",
                                        "/opt",  "/proc", "/run", "/sbin", "/snap", "/sys",  "/usr",  "/var"};
    // The root folder lies inside none of the listed trees, so it needs a test of its own.
    if (path == QLatin1String("/"))
        return path;
    // Beside the system's state, the folder for temporary files kept across restarts.
    if (isInside(path, QStringLiteral("/var/tmp")))
        return QString();
    // The exception above has to come before this loop, where /var would match it. /usr/share/x
    // gives /usr, and /home/u gives an empty text, meaning that no system folder is concerned.
    for (const char *tree : trees)
        if (isInside(path, QLatin1String(tree)))
            return QLatin1String(tree);
    return QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared parts

SharedByteArray::SharedByteArray() : d(QSharedPointer<Bytes>::create()) {}

// Cheap despite the return by value, since QByteArray copies its bytes only when one side changes
// them. Nothing locks the block here, so one holder must not change it while another thread reads
// it.
QByteArray SharedByteArray::data() const
{
    return d->data;
}

// Writes into the shared block, so each object that shares it sees the new bytes; the same goes
// for append and clear.
void SharedByteArray::setData(const QByteArray &data)
{
    d->data = data;
}

void SharedByteArray::append(const QByteArray &data)
{
    d->data.append(data);
}

void SharedByteArray::clear()
{
    d->data.clear();
}

bool SharedByteArray::isEmpty() const
{
    return d->data.isEmpty();
}

int SharedByteArray::size() const
{
    return d->data.size();
}

// Compares the blocks and not their contents: two separately created empty arrays do not share.
bool SharedByteArray::sharesWith(const SharedByteArray &other) const
{
    return d == other.d;
}

// State 2 is a note and leaves the overall state alone; state 1, which setError uses, stays once
// it is set. Starting from -1, the states 2, 0, 1, 0 lead to -1, 0, 1 and 1.
void FeedbackRecord::add(int state, const QString &message, const QString &timestamp)
{
    QMutexLocker lock(&mMutex);
    if (state != 2 && mGlobalState != 1)
        mGlobalState = state;
    mEntries.append(FeedbackEntry{state, message, timestamp});
}

// Hands over the entries and empties the record under one lock, so an entry added at the same time
// is neither lost nor delivered twice. While the overall state is -1, nothing is given out and the
// entries wait. The overall state itself is kept, so a later batch still reports an earlier error.
bool FeedbackRecord::take(int *globalState, QList<FeedbackEntry> *entries)
{
    QMutexLocker lock(&mMutex);
    if (mGlobalState == -1 || mEntries.isEmpty())
        return false;
    *globalState = mGlobalState;
    // The swap puts the caller's former list into the record, hence the clear that follows.
    entries->swap(mEntries);
    mEntries.clear();
    return true;
}

int FeedbackRecord::globalState() const
{
    QMutexLocker lock(&mMutex);
    return mGlobalState;
}

int FeedbackRecord::entryCount() const
{
    QMutexLocker lock(&mMutex);
    return mEntries.size();
}

void FeedbackRecord::addImageFolders(const std::shared_ptr<RenamedFolders> &folders)
{
    if (!folders)
        return;
    QMutexLocker lock(&mMutex);
    mImageFolders.append(folders);
}

// Returns a copy of the list, so that the caller can wait for the folders without holding the
// lock; the shared pointers keep them alive meanwhile.
QVector<std::shared_ptr<RenamedFolders>> FeedbackRecord::imageFolders() const
{
    QMutexLocker lock(&mMutex);
    return mImageFolders;
}

// Shared by the copies of a job. The mutex belongs to the file and not to the job, so entries that
// copies write from different threads do not mix.
struct PrtJob::LogFile
{
    QMutex mutex;
    QFile file;
};

// ---------------------------------------------------------------------------------------------
// Construction

PrtJob::PrtJob(bool feedbackActive, QObject *parent)
    : QObject(parent),
      mCreated(ZAVClock::currentDateTime()),
      mTimer(ZAVClock::monotonicMsecs()),
      mConfig(TyphorCTRL::instanceConfig()),
      mFeedback(QSharedPointer<FeedbackRecord>::create()),
      mFeedbackActive(feedbackActive)
{
    // A function-local static runs once, at the first construction, even with several threads. Qt
    // needs the registration to pass a PrtJob by name through queued signals.
    static const int metaTypeId = qRegisterMetaType<PrtJob>("PrtJob");
    Q_UNUSED(metaTypeId)
}

// QObject cannot be copied, so the members are listed by hand. A new member has to be added here
// too, or copies start with its default value. Values such as the errors and times are copied,
// while the shared pointers for the log file and the feedback lead to the same object as in the
// original.
PrtJob::PrtJob(const PrtJob &other)
    : QObject(parentForCopy(other)),
      mOutq(other.mOutq),
      mLayout(other.mLayout),
      mCharset(other.mCharset),
      mUser(other.mUser),
      mJobNumber(other.mJobNumber),
      mXmlData(other.mXmlData),
      mXslData(other.mXslData),
      mResultData(other.mResultData),
      mOutputFlags(other.mOutputFlags),
      mPrinter(other.mPrinter),
      mPrinterIp(other.mPrinterIp),
      mPrinterPort(other.mPrinterPort),
      mVersion(other.mVersion),
      mCopies(other.mCopies),
      mAttachedFiles(other.mAttachedFiles),
      mOutputFormat(other.mOutputFormat),
      mSequenceNumber(other.mSequenceNumber),
      mChainPart(other.mChainPart),
      mFopGeneration(other.mFopGeneration),
      mFileName(other.mFileName),
      mCreated(other.mCreated),
      mFinished(other.mFinished),
      mPrintTime(),
      mTimer(other.mTimer),
      mDownloadMs(other.mDownloadMs),
      mWaitMs(other.mWaitMs),
      mTransformMs(other.mTransformMs),
      mPrintMs(other.mPrintMs),
      mState(other.mState),
      mErrorTypes(other.mErrorTypes),
      mLastError(other.mLastError),
      mErrors(other.mErrors),
      mLogMessages(other.mLogMessages),
      mLogFile(other.mLogFile),
      mXmlLogged(other.mXmlLogged),
      mXslLogged(other.mXslLogged),
      mResultLogged(other.mResultLogged),
      mConfig(other.mConfig),
      mMailTo(other.mMailTo),
      mMailToCc(other.mMailToCc),
      mMailToBcc(other.mMailToBcc),
      mMailFrom(other.mMailFrom),
      mMailSubject(other.mMailSubject),
      mMailMessage(other.mMailMessage),
      mMailServerIp(other.mMailServerIp),
      mMailServerPort(other.mMailServerPort),
      mMailAuthMode(other.mMailAuthMode),
      mMailAuthUser(other.mMailAuthUser),
      mMailAuthPwd(other.mMailAuthPwd),
      mMergeAttachedPdfs(other.mMergeAttachedPdfs),
      mCpyToDir(other.mCpyToDir),
      mCpyToFile(other.mCpyToFile),
      mWrittenDocument(other.mWrittenDocument),
      mOrientation(other.mOrientation),
      mPaperSize(other.mPaperSize),
      mRotate(other.mRotate),
      mPrintChain(other.mPrintChain),
      mFitPage(other.mFitPage),
      mDefaultOrientation(other.mDefaultOrientation),
      mDefaultPaperSize(other.mDefaultPaperSize),
      mDefaultRotate(other.mDefaultRotate),
      mDefaultFitPage(other.mDefaultFitPage),
      mDuplex(other.mDuplex),
      mPrintSettingsFromJob(other.mPrintSettingsFromJob),
      mFeedback(other.mFeedback),
      mFeedbackActive(other.mFeedbackActive),
      mUnauthenticated(other.mUnauthenticated)
{
}

PrtJob::~PrtJob() = default;

QString PrtJob::getLogFileName() const
{
    return mLogFile ? mLogFile->file.fileName() : QString();
}

// ---------------------------------------------------------------------------------------------
// Setters with the document's rules

void PrtJob::setFitPage(const QString &value, bool asDefault)
{
    // Looks for the word anywhere in the value, so " TRUE " counts, and true wins if both words
    // occur. Any other value, an empty one included, restores the default and does not mark the
    // print settings as coming from the job.
    if (value.contains(QLatin1String("true"), Qt::CaseInsensitive) ||
        value.contains(QLatin1String("false"), Qt::CaseInsensitive)) {
        const bool on = value.contains(QLatin1String("true"), Qt::CaseInsensitive);
        mFitPage = on;
        mPrintSettingsFromJob = true;
        if (asDefault)
            mDefaultFitPage = on;
        return;
    }
    mFitPage = mDefaultFitPage;
}

// The common rule for orientation, paper size and rotation: an empty value keeps the field, a
// number sets it, and any other text restores the default. With field 2 and default 1, an empty
// value leaves 2, "3" gives 3 and "x" gives 1. With asDefault the number also becomes the value
// later fallbacks return to.
void PrtJob::setNumberSetting(const QString &value, bool asDefault, int &field, int &defaultField)
{
    if (value.isEmpty())
        return;
    int number = 0;
    if (readSignedNumber(value, &number)) {
        field = number;
        mPrintSettingsFromJob = true;
        if (asDefault)
            defaultField = number;
        return;
    }
    field = defaultField;
}

void PrtJob::setOrientation(const QString &value, bool asDefault)
{
    setNumberSetting(value, asDefault, mOrientation, mDefaultOrientation);
}

void PrtJob::setPaperSize(const QString &value, bool asDefault)
{
    setNumberSetting(value, asDefault, mPaperSize, mDefaultPaperSize);
}

void PrtJob::setRotate(const QString &value, bool asDefault)
{
    setNumberSetting(value, asDefault, mRotate, mDefaultRotate);
}

// Duplex has no default to return to, so an unreadable value leaves the last one in place.
void PrtJob::setDuplex(const QString &value)
{
    int number = 0;
    if (readSignedNumber(value, &number)) {
        mDuplex = number;
        mPrintSettingsFromJob = true;
    }
}

// Unlike the other number setters, this one does not mark the print settings as coming from the
// job.
void PrtJob::setPrintChain(const QString &value)
{
    int number = 0;
    if (readSignedNumber(value, &number))
        mPrintChain = number;
}

void PrtJob::setOutputFormat(const QString &value)
{
    // EXTPDF has to be tested first, because it contains PDF and would be taken for the plain
    // format. A value that matches nothing keeps the present format.
    if (value.contains(QLatin1String("EXTPDF"), Qt::CaseInsensitive))
        mOutputFormat = ExtPdf;
    else if (value.contains(QLatin1String("PDF"), Qt::CaseInsensitive))
        mOutputFormat = Pdf;
    else if (value.contains(QLatin1String("P-LANG"), Qt::CaseInsensitive))
        mOutputFormat = Raw;
}

// Flags are added and not taken away: ENABLED followed by DISABLED leaves both bits set.
void PrtJob::setPrintFlag(const QString &value)
{
    if (value.contains(QLatin1String("ENABLED"), Qt::CaseInsensitive))
        mOutputFlags |= Print;
    else if (value.contains(QLatin1String("DISABLED"), Qt::CaseInsensitive))
        mOutputFlags |= PrintDisabled;
}

void PrtJob::setMailFlag(const QString &value)
{
    if (value.contains(QLatin1String("ENABLED"), Qt::CaseInsensitive))
        mOutputFlags |= Mail;
}

void PrtJob::setCopyToFlag(const QString &value)
{
    const bool enabled = value.contains(QLatin1String("ENABLED"), Qt::CaseInsensitive);
    // The AlwaysCpyTo setting of the job's own configuration turns the copy on even when the
    // document does not ask for it.
    if (enabled || TyphorSettings::value(mConfig, TyphorSettings::AlwaysCpyTo).toBool())
        mOutputFlags |= CopyTo;
}

// ---------------------------------------------------------------------------------------------
// State, identity, errors

void PrtJob::setState(const State &state)
{
    mState = state;
    const qint64 now = ZAVClock::monotonicMsecs();
    // The difference is taken in 64 bits and limited to the range of int; more than about 24 days
    // in one stage would overflow it otherwise.
    const int elapsed = int(qBound<qint64>(0, now - mTimer, std::numeric_limits<int>::max()));
    switch (state) {
    case Ready:
        mDownloadMs = elapsed;
        mTimer = now;
        break;
    case Transforming:
        mWaitMs = elapsed;
        mTimer = now;
        break;
    case Printing:
        mTransformMs = elapsed;
        mTimer = now;
        break;
    case Finished:
    case FinishedWithError:
        mPrintMs = elapsed;
        mFinished = ZAVClock::currentDateTime();
        break;
    // States such as SendingMail leave the timer running, so their time goes into the next stage
    // that is measured.
    default:
        break;
    }
}

// Takes a plain int, so that a number outside the enumeration can be named too, as "Undefined".
QString PrtJob::stateName(int state)
{
    switch (state) {
    case Downloading:
        return QStringLiteral("Downloading");
    case Ready:
        return QStringLiteral("Ready");
    case WaitForHandling:
        return QStringLiteral("WaitForHandling");
    case Handling:
        return QStringLiteral("Handling");
    case Transforming:
        return QStringLiteral("Transforming");
    case Printing:
        return QStringLiteral("Printing");
    case SendingMail:
        return QStringLiteral("SendingMail");
    case CopyingTo:
        return QStringLiteral("CopyingTo");
    case PartiallyFinished:
        return QStringLiteral("Partially Finished");
    case Finished:
        return QStringLiteral("Finished");
    case FinishedWithError:
        return QStringLiteral("Finished with Error");
    default:
        return QStringLiteral("Undefined");
    }
}

QString PrtJob::getStateName() const
{
    return stateName(mState);
}

// The trailing blank belongs to the result, because the text is put in front of log messages;
// callers that need the bare id trim it. Layout INV, queue PRT01 and number 42 give
// "INV-PRT01-ID42 ", and with chain part 7 "INV-PRT01-ID42-007 ".
QString PrtJob::getIdText() const
{
    const QString base = QStringLiteral("%1-%2-ID%3")
                             .arg(QString::fromLatin1(mLayout), QString::fromLatin1(mOutq))
                             .arg(mSequenceNumber);
    if (mChainPart == 0)
        return base + QLatin1Char(' ');
    return base + QStringLiteral("-%1 ").arg(mChainPart, 3, 10, QLatin1Char('0'));
}

// The id becomes a file name here, and a slash from a layout or queue name would turn into a
// folder. "A/B-Q:1-ID5" becomes "A_B-Q_1-ID5".
QString PrtJob::getFileSafeIdText() const
{
    QString id = getIdText().trimmed();
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:]"));
    id.replace(unsafe, QStringLiteral("_"));
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        id.replace(QLatin1Char('.'), QLatin1Char('_'));
    return id;
}

QString PrtJob::getTimingText() const
{
    // Added up in 64 bits, since the sum of three values can exceed 32 bits.
    const quint64 total = quint64(uint(mDownloadMs)) + uint(mTransformMs) + uint(mPrintMs);
    return QStringLiteral("Total %1ms Download %2ms Handling/Transform %3ms Print %4ms")
        .arg(total)
        .arg(uint(mDownloadMs))
        .arg(uint(mTransformMs))
        .arg(uint(mPrintMs));
}

// The order of the names has to follow the bits of ErrorType, lowest bit first. 0x11 has bits 0
// and 4 set and gives "Download Error / Print Error"; bits from 8 upwards are ignored.
QString PrtJob::errorTypesText(int errorTypes)
{
    static const char *const names[] = {"Download Error", "Settings Error",    "Handling Error",
                                        "Transformation Error", "Print Error", "Mail Error",
                                        "CopyToOrder Error",    "Merge PDF Error"};
    QStringList parts;
    for (int bit = 0; bit < 8; ++bit) {
        if (errorTypes & (1 << bit))
            parts.append(QString::fromLatin1(names[bit]));
    }
    return parts.isEmpty() ? QStringLiteral("No Error") : parts.join(QStringLiteral(" / "));
}

QString PrtJob::getErrorTypesText() const
{
    return errorTypesText(mErrorTypes);
}

// The types add up, while the last message is replaced. A message also goes to the error list and
// to the feedback as state 1, which fixes the overall state at 1. An empty message just records
// the type and clears the last message.
void PrtJob::setError(ErrorType type, const QString &message)
{
    mErrorTypes |= type;
    mLastError = message;
    if (!message.isEmpty()) {
        mErrors.append(message);
        addFeedbackEntry(1, message);
    }
}

// ---------------------------------------------------------------------------------------------
// Job files

QString PrtJob::writeToFile(QString fileName, QByteArray data, QString folder, QString kind)
{
    // The kind does two things: it names the default folder when none is given, and it decides
    // between replacing and numbering.
    return writeResolved(pluginFolderPath(folder, kind), fileName, data, kind);
}

// Tests the path twice, first as cleaned text and then with its links followed. With the root
// /data/out, "a/../b" gives /data/out/b and "../x" is refused. An empty path means the root
// itself. The result is the unresolved path; on refusal it is empty and the cause goes to reason,
// which may be null.
QString PrtJob::resolveInside(const QString &root, const QString &path, QString *reason)
{
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return QString();
    };
    const QString rootAbs = QDir::cleanPath(QDir(root).absolutePath());
    QString p = path;
    // On this platform a backslash is an ordinary character in a name, so "..\x" would pass the
    // text test as a harmless file name if it were not converted first.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // "C:/x" is not absolute on this platform and would otherwise end up as a folder named C:
    // below the root.
    if (drive.match(p).hasMatch())
        return refuse(QStringLiteral("a drive letter is not allowed: ") + path);
    const QString candidate =
        QDir::cleanPath(QDir::isAbsolutePath(p) ? p : rootAbs + QLatin1Char('/') + p);
    if (!isInside(candidate, rootAbs))
        return refuse(QStringLiteral("the path leaves the folder ") + rootAbs + QStringLiteral(": ") + path);
    // Links: the deepest part of the path that exists must lie inside the real root.
    QString existing = candidate;
    // exists() follows links and denies one without a target, so the link itself has to be asked
    // for, or the climb would pass over it.
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink() && existing != rootAbs &&
           existing.contains(QLatin1Char('/')))
        existing = QFileInfo(existing).path();
    // Both sides are resolved, so a root that is itself reached through a link still matches. A
    // root that does not exist yet is compared as it is written.
    const QString realRoot = QFileInfo(rootAbs).exists() ? QFileInfo(rootAbs).canonicalFilePath() : rootAbs;
    const QString realExisting = QFileInfo(existing).canonicalFilePath();
    if (QFileInfo(existing).isSymLink() && realExisting.isEmpty())
        return refuse(QStringLiteral("a link in the path leads nowhere: ") + path);
    // An empty real path at this point means that the root has yet to be made, so there is no link
    // below it to follow.
    if (!realExisting.isEmpty() && !isInside(realExisting, realRoot))
        return refuse(QStringLiteral("a link in the path leads out of the folder ") + rootAbs + QStringLiteral(": ") +
                      path);
    return candidate;
}

// Checks the folder against the root and then the name against the folder, so a name may lead into
// subfolders but not back up. Nothing is written before both checks have passed.
QString PrtJob::writeToFileInside(const QString &root, QString fileName, QByteArray data, QString folder,
                                  QString kind, QString *reason)
{
    const QString folderPath = resolveInside(root, folder, reason);
    if (folderPath.isEmpty())
        return QString();
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A blank name would resolve to the folder itself and pass the check below.
    if (name.trimmed().isEmpty() || QDir::isAbsolutePath(name)) {
        if (reason)
            *reason = QStringLiteral("the file name is empty or absolute: ") + fileName;
        return QString();
    }
    if (resolveInside(folderPath, name, reason).isEmpty())
        return QString();
    return writeResolved(folderPath, name, data, kind);
}

// The folder that relative copy-to orders start from: an absolute setting is taken as it stands, a
// relative one hangs below the base, and an empty one means the base.
QString PrtJob::copyToRoot()
{
    const QString configured = TyphorSettings::value(TyphorSettings::CpyToDir).toString();
    if (!configured.isEmpty() && !QDir::isRelativePath(configured))
        return QDir::cleanPath(configured);
    // The plug-in folder, or for an installed one the profile's documents folder, where the
    // user finds them.
    const QString base = TyphorCTRL::copyToBase();
    if (configured.isEmpty())
        return base;
    return QDir::cleanPath(base + QLatin1Char('/') + configured);
}

// Two roads lead through here. With the root /home/u/docs, the order "inv" gives /home/u/docs/inv
// by way of resolveInside, while /mnt/share/inv lies outside and has to pass the tests for
// forbidden places, file type and write permission. The accepted path is returned as it was
// written, with its links unresolved.
QString PrtJob::resolveCopyToFolder(const QString &root, const QString &folder, QString *reason)
{
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return QString();
    };
    QString p = folder;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString rootAbs = QDir::cleanPath(QDir(root).absolutePath());
    // A relative folder stays below the copy-to root, as one inside it does.
    if (!QDir::isAbsolutePath(p) || isInside(QDir::cleanPath(p), rootAbs))
        return resolveInside(root, folder, reason);
    // An absolute folder elsewhere, a hand-over place the host names: honoured where this user
    // may write, never in the system's folders nor in the program's own. Links count where they
    // lead.
    const QString candidate = QDir::cleanPath(p);
    const QString why = copyToPlaceRefusal(candidate);
    if (!why.isEmpty())
        return refuse(why + QStringLiteral(": ") + folder);
    // The folder, or where it is to be made, must take this user's files.
    QString existing = realPath(candidate);
    // realPath keeps missing names at the end, so this climbs to the nearest folder that exists,
    // where the new ones will be made. The path cannot be empty here, because copyToPlaceRefusal
    // has turned down links that lead nowhere.
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/"))
        existing = QFileInfo(existing).path();
    if (!QFileInfo(existing).isDir())
        return refuse(QStringLiteral("the path names a file, not a folder: ") + folder);
    // Making an entry in a folder takes both the write and the search permission.
    if (::access(QFile::encodeName(existing).constData(), W_OK | X_OK) != 0)
        return refuse(QStringLiteral("this user may not write in %1: %2").arg(existing, folder));
    return candidate;
}

// Unlike in the methods above, reason is written without a null test, so the caller has to pass
// one. The order matters: open the folder, check where it really lies, make the missing parts, and
// write the document last.
QString PrtJob::writeHandOver(const QString &fullName, QString *reason)
{
    const QFileInfo target(fullName);
    // The folder is opened once, by descriptor, and what it was found to be is checked again:
    // the document goes where the check looked, whatever is renamed or linked in the meantime.
    TyphorInternal::CopyToFolder folder;
    if (!folder.openHandOver(target.path(), reason))
        return QString();
    const QString why = copyToPlaceRefusal(folder.resolvedPath());
    if (!why.isEmpty()) {
        *reason = why + QStringLiteral(": ") + target.path();
        return QString();
    }
    // Follows the check on purpose of order: missing folders are made after the place has been
    // accepted, so a refused one is left unchanged.
    if (!folder.makeMissing(reason))
        return QString();
    QString written;
    int error = 0;
    if (!folder.create(target.fileName(), mResultData.data(), &written, &error)) {
        const QString failed = target.path() + QLatin1Char('/') + written;
        logWriteFailure(failed, error);
        *reason = QStringLiteral("the document cannot be written: ") + failed;
        return QString();
    }
    const QString path = target.path() + QLatin1Char('/') + written;
    TYPHORLOG(DEBUG) << "File written: " << path;
    return path;
}

// The result is the cause of a refusal, and an empty text means that the place is accepted, the
// reverse of the resolving methods, where empty means refused.
QString PrtJob::copyToPlaceRefusal(const QString &path)
{
    const QString real = realPath(path);
    if (real.isEmpty())
        return QStringLiteral("a link in the path leads nowhere");
    // The path as written and the place it leads to are both tested: a folder below /home that is
    // a link into /etc is caught by the second.
    for (const QString &p : {path, real}) {
        const QString tree = systemTreeOf(p);
        if (!tree.isEmpty())
            return QStringLiteral("the folder lies in the system folder ") + tree;
    }
    for (const QString &own : {QCoreApplication::applicationDirPath(), TyphorCTRL::pluginPath()}) {
        // An empty path would stand for the current folder and refuse that one by mistake.
        if (own.isEmpty())
            continue;
        // The program's folders are resolved too, since they may be reached through a link, and
        // real is compared with their real place.
        const QString ownReal = realPath(QDir::cleanPath(QDir(own).absolutePath()));
        if (!ownReal.isEmpty() && isInside(real, ownReal))
            return QStringLiteral("the folder lies in the program's installation ") + ownReal;
    }
    return QString();
}

// Carries out the copy-to order and returns the path written, or an empty text. A job without a
// folder is skipped with a log line and gets no error; any other way to an empty result sets
// CopyToOrderError.
QString PrtJob::writeCopyToOutput()
{
    const QString id = getIdText().trimmed();
    if (mCpyToDir.isEmpty()) {
        TYPHORLOG(INFO) << id << " CopyTo Order skipped, no path was given";
        return QString();
    }
    QString name = mCpyToFile.trimmed();
    // The fallback is the file-safe id, because the plain one may contain slashes.
    if (name.isEmpty())
        name = getFileSafeIdText();
    name += (mOutputFormat == Pdf || mOutputFormat == ExtPdf) ? QStringLiteral(".pdf") : QStringLiteral(".txt");
    QString reason;
    const QString folder = resolveCopyToFolder(copyToRoot(), mCpyToDir, &reason);
    QString path;
    if (!folder.isEmpty()) {
        // A file name with folders of its own stays out of those places too.
        const QString target = QFileInfo(QDir::cleanPath(folder + QLatin1Char('/') + name)).path();
        // The root is cleaned the same way as in resolveCopyToFolder, so both methods agree on
        // which folders lie outside it.
        const QString root = QDir::cleanPath(QDir(copyToRoot()).absolutePath());
        const bool handOver = !isInside(QDir::cleanPath(folder), root);
        const QString why = handOver ? copyToPlaceRefusal(target) : QString();
        if (!why.isEmpty())
            reason = why + QStringLiteral(": ") + mCpyToFile;
        else if (handOver)
            path = writeHandOver(QDir::cleanPath(folder + QLatin1Char('/') + name), &reason);
        else
            path = writeToFileInside(folder, name, mResultData.data(), QString(), kCopyToKind, &reason);
    }
    if (path.isEmpty()) {
        // The cause goes with the summary: into the job's log and the window.
        QStringList lines;
        // The reason is empty when the path was accepted and the write itself failed, which
        // logWriteFailure has logged by then. Otherwise two errors are set, the cause first and
        // the summary second, so the summary ends up as the job's last error.
        if (!reason.isEmpty()) {
            TYPHORLOG(ERROR) << id << " CopyTo target refused: " << reason;
            lines << QStringLiteral("CopyTo target refused: ") + reason;
            setError(CopyToOrderError, lines.last());
        }
        TYPHORLOG(INFO) << id << " CopyTo Order failed";
        lines << QStringLiteral("Saving PDF (CopyTo order) for print job %1 failed.").arg(id);
        setError(CopyToOrderError, lines.last());
        writeJobLogEntry(lines, true);
        return QString();
    }
    // State 2 tells the host about the file without changing the job's overall state.
    addFeedbackEntry(2, QStringLiteral("Successfully saved print job to file %1.").arg(path));
    mWrittenDocument = path;
    // Where the document went, at every log level: the user looks for it.
    TYPHORLOG(NOTICE) << id << " CopyTo: the document was written to " << path;
    return path;
}

// ---------------------------------------------------------------------------------------------
// Job log

bool PrtJob::openPrtJobLogFile(QString folder)
{
    // A second call keeps the log that is there and does not look at the folder again.
    if (mLogFile)
        return true;
    const QString folderPath = pluginFolderPath(folder, QStringLiteral("PRTJOBLOG"));
    QDir dir(folderPath);
    if (!dir.exists()) {
        const bool made = QDir().mkpath(dir.absolutePath());
        TYPHORLOG(DEBUG) << "MKPATH " << made << " " << folderPath;
    }
    const QString fileName =
        QDir::cleanPath(QDir::toNativeSeparators(dir.absolutePath() + QLatin1Char('/') + getFileSafeIdText() +
                                                 QStringLiteral(".log")));
    mLogFile = QSharedPointer<LogFile>::create();
    QMutexLocker lock(&mLogFile->mutex);
    mLogFile->file.setFileName(fileName);
    // The name comes from the job's id text, so an older log with the same id is emptied here.
    if (!mLogFile->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        TYPHORLOG(FATAL) << getIdText() << "Could not open print job log file: " << fileName
                         << " Error: " << int(mLogFile->file.error());
        return false;
    }
    const QByteArray first = "### PRT JOB LOB CREATED: " +
                             ZAVClock::currentDateTime().toString(Qt::TextDate).toLatin1() + "\n";
    // The first line is flushed at once, so a file that takes no data is noticed on opening and
    // not at the first entry.
    if (mLogFile->file.write(first) != first.size() || !mLogFile->file.flush()) {
        TYPHORLOG(FATAL) << getIdText() << "Could not write to print job log file: " << fileName
                         << " Error: " << int(mLogFile->file.error());
        return false;
    }
    return true;
}

// Puts the whole entry together in memory, so that the caller can write it in one piece. It also
// sets the flags that mark the data as logged, so it should be called just for an entry that is
// about to be written.
QByteArray PrtJob::buildJobLogEntry(const QStringList &lines)
{
    const QByteArray password = mMailAuthPwd.toLatin1();
    // The mail password may turn up in the messages as well as in the logged data, so both pass
    // through here and get eight asterisks in its place. An empty password is skipped, because an
    // empty search text would match everywhere.
    auto mask = [&password](QByteArray bytes) {
        if (!password.isEmpty())
            bytes.replace(password, kPasswordMask.toLatin1());
        return bytes;
    };
    QByteArray block;
    auto line = [&block, &mask](const QString &text) { block += mask(text.toLatin1()) + '\n'; };
    const QString created = ZAVClock::currentDateTime().toString(Qt::TextDate);

    line(QLatin1String(kEntryBanner));
    line(QStringLiteral("Entry created: ") + created);
    line(QLatin1String(kValuesBanner));
    line(QStringLiteral("ErrorTypes  : %1").arg(getErrorTypesText()));
    line(QStringLiteral("State       : %1").arg(getStateName()));
    // The width of 10 aligns the first value to the right, which keeps the second column of the
    // following lines in place.
    line(QStringLiteral("FOP Gen.    : %1").arg(mFopGeneration, 10));
    line(QStringLiteral("Layout      : %1 Info      : %2").arg(QString::fromLatin1(mLayout), 10).arg(getIdText()));
    line(QStringLiteral("OUTQ        : %1 Printer   : %2").arg(QString::fromLatin1(mOutq), 10).arg(mPrinter));
    line(QStringLiteral("ID          : %1 ID-KRT    : %2").arg(mJobNumber, 10).arg(mSequenceNumber));
    line(QStringLiteral("Order       : %1 Output    : %2").arg(mOutputFlags, 10).arg(mOutputFormat));
    line(QStringLiteral("Copy        : %1 Version   : %2").arg(mCopies, 10).arg(mVersion));
    line(QStringLiteral("Orientation : %1 Fit       : %2").arg(mOrientation, 10).arg(mFitPage ? 1 : 0));
    line(QStringLiteral("Page rotate : %1 PaperSize : %2").arg(mRotate, 10).arg(mPaperSize));
    line(QStringLiteral("Created : %1").arg(mCreated.toString(Qt::TextDate), 15));
    for (const QByteArray &attached : qAsConst(mAttachedFiles))
        line(QStringLiteral("mAttachedFiles: ") + QString::fromLatin1(attached));
    line(QLatin1String(kMessageBanner));
    for (const QString &text : lines)
        line(text);
    line(QStringLiteral("Total %1ms Download %2ms Handling/Transform %3ms Print %4ms")
             .arg(quint64(uint(mTransformMs)) + uint(mPrintMs))
             .arg(uint(mDownloadMs))
             .arg(uint(mTransformMs))
             .arg(uint(mPrintMs)));
    // The data is written in full once, and later entries refer back to it, which keeps repeated
    // entries short. Empty data leaves the banner alone and the flag unset, so data that arrives
    // later is still logged in full.
    auto section = [&block, &mask](const char *banner, const SharedByteArray &data, bool &logged,
                                   const char *already) {
        block += QByteArray(banner) + '\n';
        if (data.isEmpty())
            return;
        if (!logged) {
            block += mask(data.data()) + '\n';
            logged = true;
        } else {
            block += QByteArray(already) + '\n';
        }
    };
    section(kXmlBanner, mXmlData, mXmlLogged, "XML already logged above.");
    section(kXslBanner, mXslData, mXslLogged, "XSL already logged above.");
    section(kResultBanner, mResultData, mResultLogged, "Result Data already logged above.");
    line(QLatin1String(kEndBanner));
    return block;
}

// The lines are remembered on the job in any case. Without an open log, openIfNeeded decides
// whether one is created now or the entry stays in memory.
void PrtJob::writeJobLogEntry(QStringList lines, bool openIfNeeded)
{
    mLogMessages.append(lines);
    if (!mLogFile) {
        if (!openIfNeeded)
            return;
        if (!openPrtJobLogFile(TyphorSettings::value(mConfig, TyphorSettings::SaveJobLogOutputPath).toString()))
            return;
    }
    // Built before the lock is taken, so other copies are held up for the write alone.
    const QByteArray block = buildJobLogEntry(lines);
    QMutexLocker lock(&mLogFile->mutex);
    QFile &file = mLogFile->file;
    // The log object can exist with its file closed, after a failed open or when another copy has
    // closed it, so isOpen has to be asked. The flush hands each entry to the system at once, so
    // it survives a crash of the program.
    if (!file.isOpen() || file.write(block) != block.size() || !file.flush()) {
        TYPHORLOG(FATAL) << getIdText() << "Could not write print job log file: " << file.fileName()
                         << " Error: " << int(file.error());
    }
}

// Writes the message that setError stored last, so setError has to be called first.
void PrtJob::writeLastErrorToJobLog()
{
    writeJobLogEntry(QStringList{mLastError}, true);
}

void PrtJob::closePrtJobLogFile()
{
    TYPHORLOG(DEBUG) << "void PrtJob::closePrtJobLogFile()";
    if (!mLogFile) {
        TYPHORLOG(FATAL) << getIdText() << "Instance of print job log is unvalid, file: ";
        return;
    }
    {
        // The inner block releases the mutex before the reset below, which deletes the mutex with
        // the file when this job was the last holder.
        QMutexLocker lock(&mLogFile->mutex);
        if (mLogFile->file.isOpen()) {
            mLogFile->file.write("File closure: " + ZAVClock::currentDateTime().toString(Qt::TextDate).toLatin1() +
                                 "\n");
            mLogFile->file.close();
        }
    }
    // Gives up this job's share alone; other copies keep theirs and find the file closed.
    mLogFile.reset();
}

// ---------------------------------------------------------------------------------------------
// Status feedback

void PrtJob::addFeedbackEntry(int state, QString message)
{
    if (!mFeedbackActive)
        return;
    // Masked before it is stored, because the stored text is sent to the host.
    if (!mMailAuthPwd.isEmpty())
        message.replace(mMailAuthPwd, kPasswordMask);
    mFeedback->add(state, getIdText().trimmed() + QStringLiteral(": ") + message,
                   ZAVClock::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Reading empties the record: a second call without new entries gives an empty array. To look
// without taking anything, use getFeedbackGlobalState and getFeedbackEntryCount.
QByteArray PrtJob::getStatusFeedbackData()
{
    int globalState = -1;
    QList<FeedbackEntry> entries;
    if (!mFeedback->take(&globalState, &entries))
        return QByteArray();
    // The declaration is written here: kept in the document as a processing instruction, it
    // makes every serialisation compile a pattern that reads the encoding back out of it.
    QDomDocument doc;
    doc.appendChild(doc.createElement(QStringLiteral("KRTSRVRQS")));
    QDomElement status = ZAVXml::createElement(
        ZAVXml::createElement(doc.documentElement(), QStringLiteral("RESPONSE")), QStringLiteral("PRTJOBSTATUS"));
    ZAVXml::setValue(ZAVXml::createElement(status, QStringLiteral("PRTJOBID")), QString::number(mSequenceNumber));
    ZAVXml::setValue(ZAVXml::createElement(status, QStringLiteral("OUTQ")), QString::fromLatin1(mOutq));
    ZAVXml::setValue(ZAVXml::createElement(status, QStringLiteral("GLOBALSTATE")), QString::number(globalState));
    for (const FeedbackEntry &entry : qAsConst(entries)) {
        QDomElement log = ZAVXml::createElement(status, QStringLiteral("LOGENTRY"));
        ZAVXml::setValue(ZAVXml::createElement(log, QStringLiteral("TIMESTAMP")), entry.timestamp);
        ZAVXml::setValue(ZAVXml::createElement(log, QStringLiteral("STATE")), QString::number(entry.state));
        ZAVXml::setValue(ZAVXml::createElement(log, QStringLiteral("MESSAGE")), entry.message);
    }
    // The serialised document is UTF-8, which is what the declaration in front of it states; the 1
    // is the indent for each level.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + doc.toByteArray(1);
}

void PrtJob::triggerStatusFeedback()
{
    if (mFeedbackActive) {
        TYPHORLOG(DEBUG) << "Feedback Channel is supported and active. Trigger status feedback.";
        // What the host is told of comes after the images' new names are on the disk (usually
        // long since: they are written beside the job as it is formatted); other jobs' folders
        // are not waited for.
        for (const std::shared_ptr<RenamedFolders> &folders : mFeedback->imageFolders())
            SaxImgHandler::waitForRenamedFolders(folders);
        // The signal is sent even when there is nothing to report, so a receiver has to expect an
        // empty array.
        emit signSendFeedbackData(getStatusFeedbackData());
        return;
    }
    TYPHORLOG(INFO) << "Feedback Channel is not supported or deactivated. Do not send data to KRT.";
}

// Kept in the shared record, so folders noted on one copy are waited for by whichever copy
// triggers the feedback.
void PrtJob::noteImageFolders(const std::shared_ptr<RenamedFolders> &folders)
{
    mFeedback->addImageFolders(folders);
}

// Reads without taking anything: -1 as long as nothing but notes has been recorded, and 1 once an
// error has been reported.
int PrtJob::getFeedbackGlobalState() const
{
    return mFeedback->globalState();
}

// Counts the entries still waiting to be sent; it drops to 0 when getStatusFeedbackData takes
// them.
int PrtJob::getFeedbackEntryCount() const
{
    return mFeedback->entryCount();
}
