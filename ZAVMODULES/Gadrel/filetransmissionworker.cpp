#include "filetransmissionworker.h"

#include "gadreltypes.h"
#include "zavprogramfolder.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <private/qzipwriter_p.h>

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kSourceFile[] = "filetransmissionworker";

// One queued upload: a local archive or bytes, sent to url.
struct UploadItem
{
    QUrl url;
    std::unique_ptr<QFile> file;
    QByteArray data;
    bool blocking = false;
};

// How far Qt has got with a running upload; it decides how the upload can be ended.
enum class UploadPhase {
    LoggingIn, // connecting and logging in, or waiting for the cached connection
    Preparing, // the transfer is queued on the connection: TYPE, PASV, ALLO before STOR
    Storing, // the server has accepted STOR and the data is being read
};

struct RunningUpload
{
    QUrl url;
    std::unique_ptr<QFile> file;
    UploadPhase phase = UploadPhase::LoggingIn;
};

// Ends a running upload that is no longer wanted and returns whether it has ended now.
// - While Qt is still logging in, the reply is closed: Qt completes the log-in and ends the
//   session with QUIT, and nothing is sent.
// - While Qt prepares the transfer (TYPE, PASV, ALLO), neither works: an abort makes Qt's FTP
//   connection discard the server's next reply and wait for one more that never comes, so the
//   session stays open and the connection is never freed; a close lets Qt go on reading the data
//   from a device that goes with the reply. The reply is kept and aborted as soon as the server
//   has accepted STOR (its first upload progress), or left to end by itself; it deletes itself
//   then. The caller keeps whatever the reply reads from until then.
// - Once the server has accepted STOR, the abort sends ABOR and stops the transfer.
bool endUpload(QNetworkReply *reply, UploadPhase phase)
{
    switch (phase) {
    case UploadPhase::LoggingIn:
        reply->close();
        return true;
    case UploadPhase::Storing:
        reply->abort();
        return true;
    case UploadPhase::Preparing:
        break;
    }
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [reply]() { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply->isFinished();
}

// One creation of the remote directory, run by libcurl in a thread of its own: connect, log in,
// make the directory with the whole path in one command, close.
struct PathJob
{
    QByteArray address; // ftp://host:port/
    QByteArray user;
    QByteArray password;
    QByteArray command; // "MKD <path>"
    std::atomic<bool> abort{false};
    // Results, read after the thread has been joined.
    CURLcode code = CURLE_OK;
    QString text;
    QByteArray lastReply;
};

size_t collectReply(char *data, size_t size, size_t count, void *userData)
{
    // For FTP the header callback receives the server's reply lines.
    auto *job = static_cast<PathJob *>(userData);
    const QByteArray line = QByteArray(data, int(size * count)).trimmed();
    if (!line.isEmpty())
        job->lastReply = line;
    return size * count;
}

int abortCheck(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<PathJob *>(userData)->abort.load() ? 1 : 0;
}

void runPathJob(PathJob *job)
{
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    CURL *curl = initialised ? curl_easy_init() : nullptr;
    if (!curl) {
        job->code = CURLE_FAILED_INIT;
        job->text = QStringLiteral("libcurl could not start");
        return;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_slist *commands = curl_slist_append(nullptr, job->command.constData());
    curl_easy_setopt(curl, CURLOPT_URL, job->address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, job->user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, job->password.constData());
    curl_easy_setopt(curl, CURLOPT_QUOTE, commands);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &collectReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, job);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abortCheck);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, job);
    job->code = curl_easy_perform(curl);
    if (job->code != CURLE_OK) {
        job->text = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(job->code));
        // The server's own words, so that "exists" and the like can be seen.
        if (!job->lastReply.isEmpty())
            job->text += QStringLiteral(": ") + QString::fromLatin1(job->lastReply);
    }
    curl_slist_free_all(commands);
    curl_easy_cleanup(curl);
}

QString withoutPassword(const QUrl &url)
{
    return url.toString(QUrl::RemovePassword);
}

// Fills the %1 of a translated text with the path; a text without one gets the path appended.
QString withPath(const QString &text, const QString &path)
{
    return text.contains(QLatin1String("%1")) ? text.arg(path) : text + QStringLiteral(": ") + path;
}

bool connectionMissing(const QUrl &url)
{
    return url.host().isEmpty() || url.port() == -1;
}

QUrl targetUrl(const QUrl &base, const QString &name)
{
    QUrl target = base;
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    target.setPath(path + name);
    return target;
}

// How making a folder of the user's own went.
enum class FolderState {
    Ready,
    // A folder above it went meanwhile (another process's end removed it while it was empty): made
    // again from the top, it is there.
    Gone,
    Refused,
};

// A folder of the user's own: made 0700 when missing; an existing one must be a real folder of
// this user, not a link.
FolderState ensureOwnFolder(const QString &path, QString *errorText)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0) {
        if ((::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) || ::lstat(name.constData(), &info) != 0) {
            const bool gone = errno == ENOENT;
            *errorText = QStringLiteral("Cannot create folder %1").arg(QDir::toNativeSeparators(path));
            return gone ? FolderState::Gone : FolderState::Refused;
        }
    }
    if (S_ISLNK(info.st_mode)) {
        *errorText = QStringLiteral("Folder %1 is a link").arg(QDir::toNativeSeparators(path));
        return FolderState::Refused;
    }
    if (!S_ISDIR(info.st_mode)) {
        *errorText = QStringLiteral("%1 is no folder").arg(QDir::toNativeSeparators(path));
        return FolderState::Refused;
    }
    if (info.st_uid != ::getuid()) {
        *errorText = QStringLiteral("Folder %1 belongs to another user").arg(QDir::toNativeSeparators(path));
        return FolderState::Refused;
    }
    return FolderState::Ready;
}

// Every session of the user shares the temporary folders of a device ID. How often a folder that
// went meanwhile is made again before the worker gives up; each round needs another process's end
// to fall between two calls.
constexpr int kFolderAttempts = 16;

// The hidden file in the device's folder whose shared locks count the workers that use the folders.
const char kUseFileName[] = ".inuse";

struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &other) const { return device == other.device && inode == other.inode; }
};

bool identityOf(const QString &path, FileIdentity *identity)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    *identity = FileIdentity{info.st_dev, info.st_ino};
    return true;
}

// An open file description's lock on the whole use file (fcntl's open-file-description locks: a
// shared one per worker, also between two workers of one process; a failed change keeps the lock
// held before).
bool lockUseFile(int fd, short type, bool wait)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// One worker's use of the temporary folders of its device: the use file open with a shared lock.
// The folders go when the last use ends: that one alone gets the exclusive lock, removes the use
// file and then each folder that is empty. A worker that opened the use file just before it went
// finds, once it holds its lock, that the name no longer leads to its file, and begins anew.
class FolderUse
{
public:
    FolderUse(const QString &base, bool baseIsOwn, const QString &deviceID)
        : mBase(base), mBaseIsOwn(baseIsOwn), mDeviceFolder(base + QStringLiteral("/Vodeveverer/GADREL/") + deviceID)
    {
        uses().insert(this);
    }
    ~FolderUse()
    {
        end();
        uses().remove(this);
    }

    // Makes the folders and takes the shared lock; false with *error set when no safe folder exists.
    bool begin(QString *error)
    {
        for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
            const FolderState state = makeFolders(error);
            if (state == FolderState::Refused)
                return false;
            if (state == FolderState::Gone)
                continue;
            const QByteArray path = QFile::encodeName(useFilePath());
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue;
                *error = QStringLiteral("Cannot open %1: %2")
                             .arg(QDir::toNativeSeparators(useFilePath()), QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            struct stat held;
            struct stat named;
            if (lockUseFile(fd, F_RDLCK, true) && ::fstat(fd, &held) == 0
                && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                mFd = fd;
                return true;
            }
            ::close(fd);
        }
        *error = QStringLiteral("The folder %1 went again and again").arg(QDir::toNativeSeparators(mDeviceFolder));
        return false;
    }

    bool isActive() const { return mFd >= 0; }

    // Makes missing folders again (the collection folder may be asked for before each write).
    FolderState makeFolders(QString *error) const
    {
        QString folder = mBase;
        if (mBaseIsOwn) {
            const FolderState state = ensureOwnFolder(folder, error);
            if (state != FolderState::Ready)
                return state;
        }
        for (const QString &part : {QStringLiteral("Vodeveverer"), QStringLiteral("GADREL"),
                                    mDeviceFolder.section(QLatin1Char('/'), -1), QStringLiteral("filestozip")}) {
            folder += QLatin1Char('/') + part;
            const FolderState state = ensureOwnFolder(folder, error);
            if (state != FolderState::Ready)
                return state;
        }
        return FolderState::Ready;
    }

    // Whether no other worker uses the folders now. While it answers true, the lock stays
    // exclusive until release() or end(): no other worker begins meanwhile.
    bool holdAlone() { return mFd >= 0 && lockUseFile(mFd, F_WRLCK, false); }
    void release()
    {
        if (mFd >= 0)
            lockUseFile(mFd, F_RDLCK, false);
    }

    // Ends the use; the last one removes the use file and every folder that is empty then, from
    // the deepest up to the user's folder, which stays: in the system's temporary folder anyone
    // may make that name, and another user who made it would keep this user's next scans out.
    // Something still held there (an archive kept after a failed upload) keeps its folder and
    // those above it.
    void end()
    {
        if (mFd < 0)
            return;
        const QByteArray path = QFile::encodeName(useFilePath());
        if (!lockUseFile(mFd, F_WRLCK, false)) {
            ::close(mFd);
            mFd = -1;
            // Two uses that end at the same moment may each see the other's lock. Once this one's
            // is gone, a look without a lock of its own: whoever then finds none is the last.
            const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                return;
            if (!lockUseFile(fd, F_WRLCK, false)) {
                ::close(fd);
                return;
            }
            mFd = fd;
        }
        struct stat held;
        struct stat named;
        if (::fstat(mFd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            ::unlink(path.constData());
            QString folder = mDeviceFolder + QStringLiteral("/filestozip");
            while (folder.size() > mBase.size() && (::rmdir(QFile::encodeName(folder).constData()) == 0 || errno == ENOENT))
                folder = QFileInfo(folder).path();
        }
        ::close(mFd);
        mFd = -1;
    }

    QString deviceFolder() const { return mDeviceFolder; }

    // Every use of the process ends when the application ends: the workers outlive it.
    static void endEvery()
    {
        for (FolderUse *use : uses())
            use->end();
    }

private:
    QString useFilePath() const { return mDeviceFolder + QLatin1Char('/') + QLatin1String(kUseFileName); }

    static QSet<FolderUse *> &uses()
    {
        static QSet<FolderUse *> all;
        return all;
    }

    const QString mBase;
    const bool mBaseIsOwn;
    const QString mDeviceFolder;
    int mFd = -1;
};

// The end of the application (its orderly end after a termination request too) ends every use;
// whatever comes after that (a cleanup while the windows go) is ended once more when the
// application object goes.
void endUsesWithTheApplication()
{
    static std::once_flag postRoutine;
    std::call_once(postRoutine, [] { qAddPostRoutine(&FolderUse::endEvery); });
    static QPointer<QCoreApplication> connected;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && connected != app) {
        connected = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &FolderUse::endEvery);
    }
}

} // namespace

class FileTransmissionWorkerPrivate
{
public:
    FileTransmissionWorkerParam param;
    QString tempPath;
    bool nextUploadBlocking = true;
    QList<QNetworkReply *> blockingReplies;
    QNetworkAccessManager *network = nullptr;
    std::vector<std::unique_ptr<UploadItem>> queue;
    bool pathReady = true;
    QList<QNetworkReply *> runningReplies;
    std::map<QNetworkReply *, RunningUpload> runningUploads;
    QTimer *monitor = nullptr;
    // Stopped uploads that end only later (see endUpload).
    QList<QPointer<QNetworkReply>> endingReplies;

    // The running path creation and its command ids.
    QThread *pathThread = nullptr;
    std::unique_ptr<PathJob> pathJob;
    int nextCommandId = 1;
    int connectId = 0;
    int loginId = 0;
    int mkdirId = 0;
    int closeId = 0;
    int currentCommand = 0;

    int archiveSerial = 0;
    // This worker's use of the temporary folders, and whether the element has cleaned up: the use
    // ends then, or once the last archive of this worker has been sent.
    std::unique_ptr<FolderUse> folderUse;
    bool cleanedUp = false;
    // The files this worker has collected and not packed yet, each by its name in the collection
    // folder and the file it wrote: another session of the user collects into the same folder.
    QHash<QString, FileIdentity> collected;

    bool sendsArchives() const
    {
        for (const auto &item : queue) {
            if (item->file)
                return true;
        }
        for (const auto &running : runningUploads) {
            if (running.second.file)
                return true;
        }
        return false;
    }
};

FileTransmissionWorker::FileTransmissionWorker(QObject *parent)
    : DeviceWorker(parent), d(new FileTransmissionWorkerPrivate)
{
    qRegisterMetaType<FileTransmissionWorkerParam>("FileTransmissionWorkerParam");
    d->network = new QNetworkAccessManager(this);
    connect(d->network, &QNetworkAccessManager::finished, this, &FileTransmissionWorker::slotNetworkRequestFinished);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(d->network, &QNetworkAccessManager::networkAccessibleChanged, this,
            &FileTransmissionWorker::slotNetworkAccessibleChanged);
    QT_WARNING_POP
    connect(d->network, &QNetworkAccessManager::authenticationRequired, this,
            &FileTransmissionWorker::slotNetworkAccessManagerError);
    connect(d->network, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &FileTransmissionWorker::slotNetworkAccessManagerError);
    connect(d->network, &QNetworkAccessManager::sslErrors, this, &FileTransmissionWorker::slotNetworkAccessManagerError);
    connect(this, &FileTransmissionWorker::startQueueProcessing, this, &FileTransmissionWorker::slotQueueProcessing,
            Qt::QueuedConnection);
    d->monitor = new QTimer(this);
    d->monitor->setInterval(1000);
    connect(d->monitor, &QTimer::timeout, this, &FileTransmissionWorker::slotMonitorUploads);
}

FileTransmissionWorker::~FileTransmissionWorker()
{
    endPathCreation();
    d->folderUse.reset();
    // A copy: ending a reply finishes it, which takes it off the list.
    const QList<QNetworkReply *> replies = d->runningReplies;
    for (QNetworkReply *reply : replies)
        endRunningUpload(reply);
    QList<QNetworkReply *> ending;
    for (const QPointer<QNetworkReply> &reply : qAsConst(d->endingReplies)) {
        if (reply && !reply->isFinished())
            ending << reply;
    }
    if (!ending.isEmpty()) {
        // Uploads that end later need their network access manager (and its connections) until
        // then: it outlives the worker and goes with the last of them.
        QNetworkAccessManager *network = d->network;
        network->disconnect(this);
        network->setParent(nullptr);
        auto left = std::make_shared<int>(ending.size());
        for (QNetworkReply *reply : ending) {
            connect(reply, &QObject::destroyed, network, [network, left]() {
                if (--*left == 0)
                    network->deleteLater();
            });
        }
    }
}

bool FileTransmissionWorker::endRunningUpload(QNetworkReply *reply)
{
    UploadPhase phase = UploadPhase::Storing;
    std::unique_ptr<QFile> file;
    const auto running = d->runningUploads.find(reply);
    if (running != d->runningUploads.end()) {
        phase = running->second.phase;
        file = std::move(running->second.file);
    }
    reply->disconnect(this);
    const bool ended = endUpload(reply, phase);
    // A reply that ends later may still read its archive: the file goes with it.
    if (!ended) {
        if (file)
            file.release()->setParent(reply);
        // Replies that have ended since are dropped, so a long session's stops do not pile up.
        d->endingReplies.removeAll(QPointer<QNetworkReply>());
        d->endingReplies << reply;
    }
    return ended;
}

QString FileTransmissionWorker::userTempBase(QString *errorText)
{
    QString ignored;
    QString *error = errorText ? errorText : &ignored;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString base = QDir::cleanPath(runtime);
        return ensureOwnFolder(base, error) == FolderState::Ready ? base : QString();
    }
    // In the system's temporary folder another user may have made the name first: the user's
    // private folder under a unique name stands in for it then.
    return ZAVProgramFolder::privateTemporaryFolder(
        QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/zav-") + QString::number(::getuid()), error);
}

QString FileTransmissionWorker::tempPath() const
{
    return d->tempPath;
}

bool FileTransmissionWorker::isPathReady() const
{
    return d->pathReady;
}

int FileTransmissionWorker::queuedUploads() const
{
    return int(d->queue.size());
}

int FileTransmissionWorker::runningUploads() const
{
    return d->runningReplies.size();
}

void FileTransmissionWorker::log(int level, int line, const QString &text)
{
    emitLog(level, kSourceFile, line, text);
}

void FileTransmissionWorker::critical(const QString &text)
{
    emit signalMessage(Duravo::PopupCritical, text);
}

void FileTransmissionWorker::storeParam(const FileTransmissionWorkerParam &param)
{
    d->param = param;
}

void FileTransmissionWorker::logControlCharacters(const char *operation, const QString &kind, const QString &shownText)
{
    // Shown with its control characters escaped, so the log line stays one line.
    QString shown;
    for (const QChar c : shownText) {
        if (!GadrelInternal::isControlCharacter(c))
            shown += c;
        else if (c.unicode() > 0xff)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    log(ERROR, __LINE__,
        QStringLiteral("%1 | Refused %2 \"%3\": control characters are not allowed in a remote name.")
            .arg(QLatin1String(operation), kind, shown));
}

bool FileTransmissionWorker::refuseOverlong(const char *operation, const QString &kind, const QString &text)
{
    if (text.size() <= GadrelInternal::kMaxRemotePartLength)
        return false;
    log(ERROR, __LINE__,
        QStringLiteral("%1 | Refused %2 of %3 characters: at most %4 are allowed in a remote name.")
            .arg(QLatin1String(operation), kind)
            .arg(text.size())
            .arg(GadrelInternal::kMaxRemotePartLength));
    return true;
}

bool FileTransmissionWorker::refuseOverlongPath(const char *operation, const QString &path)
{
    // A path is a line of folder names: each bound as a name, the whole as a command line.
    const int bytes = path.toUtf8().size();
    if (bytes > GadrelInternal::kMaxRemotePathBytes) {
        log(ERROR, __LINE__,
            QStringLiteral("%1 | Refused remote path of %2 bytes: at most %3 are allowed in a remote path.")
                .arg(QLatin1String(operation))
                .arg(bytes)
                .arg(GadrelInternal::kMaxRemotePathBytes));
        return true;
    }
    const int longest = GadrelInternal::longestPathSegment(path);
    if (longest <= GadrelInternal::kMaxRemotePartLength)
        return false;
    log(ERROR, __LINE__,
        QStringLiteral("%1 | Refused remote path with a folder name of %2 characters: at most %3 are allowed in a "
                       "remote name.")
            .arg(QLatin1String(operation))
            .arg(longest)
            .arg(GadrelInternal::kMaxRemotePartLength));
    return true;
}

bool FileTransmissionWorker::refuseName(const char *operation, const QString &kind, const QString &name, bool remote)
{
    if (remote && GadrelInternal::hasControlCharacter(name)) {
        logControlCharacters(operation, kind, name);
        return true;
    }
    if (remote && refuseOverlong(operation, kind, name))
        return true;
    if (GadrelInternal::isBareFileName(name))
        return false;
    log(WARNING, __LINE__,
        QStringLiteral("%1 | Refused %2 \"%3\": only a bare file name is allowed.")
            .arg(QLatin1String(operation), kind, name));
    return true;
}

bool FileTransmissionWorker::refuseTarget(const char *operation, const QUrl &url)
{
    // Each of them goes into an FTP command line (USER, PASS, MKD, STOR) or the connection.
    bool refused = false;
    const QList<QPair<QString, QString>> parts{{QStringLiteral("host"), url.host(QUrl::FullyDecoded)},
                                               {QStringLiteral("remote path"), url.path(QUrl::FullyDecoded)},
                                               {QStringLiteral("user name"), url.userName(QUrl::FullyDecoded)}};
    for (const auto &part : parts) {
        if (GadrelInternal::hasControlCharacter(part.second)) {
            logControlCharacters(operation, part.first, part.second);
            refused = true;
        } else if (part.first == QLatin1String("remote path") ? refuseOverlongPath(operation, part.second)
                                                                : refuseOverlong(operation, part.first, part.second)) {
            refused = true;
        }
    }
    const QString password = url.password(QUrl::FullyDecoded);
    if (GadrelInternal::hasControlCharacter(password)) {
        logControlCharacters(operation, QStringLiteral("password"), QStringLiteral("***"));
        refused = true;
    } else if (refuseOverlong(operation, QStringLiteral("password"), password)) {
        refused = true;
    }
    return refused;
}

void FileTransmissionWorker::scheduleQueue()
{
    QTimer::singleShot(200, this, &FileTransmissionWorker::slotQueueProcessing);
}

void FileTransmissionWorker::slotCreateTempPath(const FileTransmissionWorkerParam &param)
{
    storeParam(param);
    removeCollectedFiles();
    d->tempPath.clear();
    d->cleanedUp = false;
    d->folderUse.reset();
    if (refuseName("slotCreateTempPath", QStringLiteral("device ID"), param.deviceID))
        return;
    QString error;
    const QString base = userTempBase(&error);
    if (base.isEmpty() || !beginFolderUse(base, param.deviceID, &error)) {
        d->folderUse.reset();
        log(ERROR, __LINE__, QStringLiteral("slotCreateTempPath | No safe temporary folder: %1").arg(error));
        return;
    }
    d->tempPath = d->folderUse->deviceFolder() + QLatin1Char('/');
    // Files left from an earlier run go, but only while no other session of the user collects.
    if (d->folderUse->holdAlone()) {
        QDir collection(d->tempPath + QStringLiteral("filestozip"));
        for (const QString &name : collection.entryList(QDir::Files | QDir::Hidden | QDir::System))
            collection.remove(name);
        d->folderUse->release();
    }
}

bool FileTransmissionWorker::beginFolderUse(const QString &base, const QString &deviceID, QString *error)
{
    // The user's runtime folder is the system's; a folder of the user's own in the temporary folder
    // is made again when it went.
    const bool baseIsOwn = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR");
    d->folderUse = std::make_unique<FolderUse>(base, baseIsOwn, deviceID);
    endUsesWithTheApplication();
    return d->folderUse->begin(error);
}

void FileTransmissionWorker::removeCollectedFiles()
{
    // Only the files this worker wrote: another session's files of the same name stay.
    for (auto file = d->collected.cbegin(); file != d->collected.cend(); ++file) {
        const QString path = d->tempPath + QStringLiteral("filestozip/") + file.key();
        FileIdentity identity;
        if (identityOf(path, &identity) && identity == file.value())
            QFile::remove(path);
    }
    d->collected.clear();
}

void FileTransmissionWorker::slotCleanupTempPath()
{
    removeCollectedFiles();
    d->cleanedUp = true;
    endFolderUseWhenDone();
}

void FileTransmissionWorker::endFolderUseWhenDone()
{
    // An archive still to be sent keeps the use until its upload has ended.
    if (!d->cleanedUp || !d->folderUse || !d->collected.isEmpty() || d->sendsArchives())
        return;
    // A use that the application's end has ended already counts once more for its end, so that
    // what the cleanup emptied goes too.
    QString ignored;
    if (!d->folderUse->isActive()
        && (!QFileInfo::exists(d->folderUse->deviceFolder()) || !d->folderUse->begin(&ignored)))
        return;
    d->folderUse->end();
}

void FileTransmissionWorker::slotCreatePath(const FileTransmissionWorkerParam &param)
{
    storeParam(param);
    const QUrl &url = d->param.url;
    if (connectionMissing(url)) {
        const QString where = QStringLiteral(" Host: %1 / Port: %2").arg(url.host()).arg(url.port());
        critical(tr("KRT2048") + QLatin1Char('\n') + where);
        log(ERROR, __LINE__, QStringLiteral("slotCreatePath | Connection parameters missing: %1").arg(where));
        return;
    }
    // The path, user name and password become part of FTP command lines: a line break in one of
    // them would add commands.
    if (refuseTarget("slotCreatePath", url))
        return;
    const QString path = url.path(QUrl::FullyDecoded);
    d->pathReady = false;
    endPathCreation();

    auto job = std::make_unique<PathJob>();
    QUrl address;
    address.setScheme(QStringLiteral("ftp"));
    address.setHost(url.host());
    address.setPort(url.port());
    address.setPath(QStringLiteral("/"));
    job->address = address.toEncoded();
    const QString user = url.userName(QUrl::FullyDecoded);
    // An empty user name is the anonymous log-in.
    job->user = user.isEmpty() ? QByteArray("anonymous") : user.toUtf8();
    job->password = user.isEmpty() ? QByteArray() : url.password(QUrl::FullyDecoded).toUtf8();
    job->command = "MKD " + path.toUtf8();
    d->connectId = d->nextCommandId++;
    d->loginId = d->nextCommandId++;
    d->mkdirId = d->nextCommandId++;
    d->closeId = d->nextCommandId++;
    d->currentCommand = d->connectId;

    PathJob *raw = job.get();
    d->pathJob = std::move(job);
    d->pathThread = QThread::create([raw]() { runPathJob(raw); });
    QThread *thread = d->pathThread;
    connect(thread, &QThread::finished, this, [this, thread]() {
        if (d->pathThread != thread)
            return;
        thread->wait();
        delete thread;
        d->pathThread = nullptr;
        PathJob *done = d->pathJob.get();
        if (done->code == CURLE_OK) {
            for (int id : {d->connectId, d->loginId, d->mkdirId, d->closeId}) {
                d->currentCommand = id;
                slotFtpCommandFinished(id, false);
            }
        } else {
            switch (done->code) {
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_OPERATION_TIMEDOUT:
            case CURLE_FTP_WEIRD_SERVER_REPLY:
                d->currentCommand = d->connectId;
                break;
            case CURLE_LOGIN_DENIED:
                d->currentCommand = d->loginId;
                break;
            default:
                d->currentCommand = d->mkdirId;
                break;
            }
            slotFtpCommandFinished(d->currentCommand, true);
        }
        d->pathJob.reset();
    });
    thread->start();
    log(INFO, __LINE__,
        QStringLiteral("slotCreatePath | Send command: %1 to create directory (URL without password): %2")
            .arg(d->mkdirId)
            .arg(withoutPassword(url)));
}

void FileTransmissionWorker::endPathCreation()
{
    if (!d->pathThread)
        return;
    d->pathJob->abort.store(true);
    QThread *thread = d->pathThread;
    d->pathThread = nullptr;
    thread->disconnect(this);
    thread->wait();
    delete thread;
    d->pathJob.reset();
}

void FileTransmissionWorker::slotFtpCommandFinished(int id, bool error)
{
    if (!d->pathJob)
        return;
    if (error) {
        const QString text = d->pathJob->text;
        if (text.contains(QStringLiteral("exist"), Qt::CaseInsensitive)) {
            d->pathReady = true;
            scheduleQueue();
            log(WARNING, __LINE__, QStringLiteral("slotFtpCommandFinished | Ignored error during FTP create path: %1").arg(text));
        } else {
            QStringList segments = d->param.url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (!segments.isEmpty())
                segments.removeLast();
            const QString folder = segments.isEmpty() && d->param.url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts).isEmpty()
                ? QStringLiteral("<empty>")
                : QLatin1Char('/') + segments.join(QLatin1Char('/'));
            log(WARNING, __LINE__,
                QStringLiteral("slotFtpCommandFinished | Failed to create folder: %1 URL: %2 Error: %3 (%4)")
                    .arg(folder, withoutPassword(d->param.url))
                    .arg(int(d->pathJob->code))
                    .arg(text));
            d->pathReady = true;
            scheduleQueue();
        }
        return;
    }
    if (id == d->mkdirId && d->currentCommand == d->mkdirId) {
        log(INFO, __LINE__, QStringLiteral("slotFtpCommandFinished | Create path finished"));
        d->pathReady = true;
        scheduleQueue();
    }
}

void FileTransmissionWorker::slotAddToZip(const FileTransmissionWorkerParam &param, const QByteArray &content,
                                          const QString &fileName)
{
    storeParam(param);
    if (refuseName("slotAddToZip", QStringLiteral("file name"), fileName))
        return;
    emit signalGadrelLogFile(DEBUG, fileName, content);
    const QString path = d->tempPath + QStringLiteral("filestozip/") + fileName;
    QString error;
    bool saved = false;
    if (readyToWrite(&error)) {
        // O_NOFOLLOW: a name in the collection folder is a file, never a way elsewhere.
        const QByteArray name = QFile::encodeName(path);
        for (int attempt = 0; attempt < kFolderAttempts && !saved; ++attempt) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                // The collection folder went meanwhile: it is made again.
                if (errno != ENOENT || d->folderUse->makeFolders(&error) == FolderState::Refused)
                    break;
                continue;
            }
            struct stat info;
            QFile file;
            if (::fstat(fd, &info) != 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                break;
            }
            saved = file.write(content) == content.size() && file.flush();
            file.close();
            if (saved)
                d->collected.insert(fileName, FileIdentity{info.st_dev, info.st_ino});
        }
    }
    if (!saved) {
        if (!error.isEmpty())
            log(ERROR, __LINE__, QStringLiteral("slotAddToZip | No safe temporary folder: %1").arg(error));
        critical(tr("KRT3857") + QStringLiteral(": ") + QDir::toNativeSeparators(path));
        log(ERROR, __LINE__, QStringLiteral("slotAddToZip | Cannot save temporary file %1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    log(DEBUG, __LINE__, QStringLiteral("slotAddToZip | Saved temporary file %1").arg(QDir::toNativeSeparators(path)));
}

bool FileTransmissionWorker::readyToWrite(QString *error)
{
    if (d->tempPath.isEmpty() || !d->folderUse)
        return false;
    // Collecting again after the element cleaned up: the use begins anew.
    d->cleanedUp = false;
    if (!d->folderUse->isActive())
        return d->folderUse->begin(error);
    // Made again when missing: an older program's cleanup may have taken them.
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        const FolderState state = d->folderUse->makeFolders(error);
        if (state != FolderState::Gone)
            return state == FolderState::Ready;
    }
    return false;
}

void FileTransmissionWorker::slotZipAndUpload(const FileTransmissionWorkerParam &param, const QString &zipName)
{
    storeParam(param);
    if (refuseName("slotZipAndUpload", QStringLiteral("archive name"), zipName, true)
        || refuseTarget("slotZipAndUpload", d->param.url))
        return;
    const QString shownPath = QDir::toNativeSeparators(d->tempPath + zipName);
    if (d->tempPath.isEmpty()) {
        critical(tr("KRT3858") + QStringLiteral(": ") + shownPath);
        log(ERROR, __LINE__, QStringLiteral("slotZipAndUpload | No temporary folder for zip file: %1").arg(zipName));
        return;
    }
    // What this worker collected: another session's files in the same folder go into its own archive.
    QDir collection(d->tempPath + QStringLiteral("filestozip"));
    QStringList files;
    for (const QString &name : collection.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        FileIdentity identity;
        if (d->collected.contains(name) && identityOf(collection.filePath(name), &identity)
            && identity == d->collected.value(name))
            files << name;
    }
    if (files.isEmpty()) {
        critical(tr("KRT3858") + QStringLiteral(": ") + shownPath);
        log(ERROR, __LINE__, QStringLiteral("slotZipAndUpload | No files found to add to zip file: %1").arg(shownPath));
        return;
    }

    // Each archive gets a local file of its own, made new, so a running upload (this worker's or
    // another session's) is never overwritten; it is sent under its archive name.
    QString localPath;
    QFile archiveFile;
    bool created = false;
    QString error;
    if (readyToWrite(&error)) {
        for (int attempt = 0; attempt < 1000 && !created; ++attempt) {
            localPath = d->tempPath + QStringLiteral("%1-%2").arg(++d->archiveSerial).arg(zipName);
            archiveFile.setFileName(localPath);
            created = archiveFile.open(QIODevice::WriteOnly | QIODevice::NewOnly);
            // A name taken (by an archive of another session) is passed over; any other failure ends.
            if (!created && !QFileInfo::exists(localPath))
                break;
        }
    }
    if (!error.isEmpty())
        log(ERROR, __LINE__, QStringLiteral("slotZipAndUpload | No safe temporary folder: %1").arg(error));

    bool packed = false;
    if (created) {
        QZipWriter zip(&archiveFile);
        // One file in memory at a time.
        for (const QString &name : files) {
            QFile entry(collection.filePath(name));
            if (entry.open(QIODevice::ReadOnly))
                zip.addFile(name, entry.readAll());
        }
        zip.close();
        packed = zip.status() == QZipWriter::NoError && archiveFile.error() == QFileDevice::NoError;
        archiveFile.close();
    }
    if (!packed) {
        // The collected files stay for a later archive.
        if (created)
            QFile::remove(localPath);
        if (localPath.isEmpty())
            localPath = d->tempPath + zipName;
        critical(withPath(tr("KRT2210"), QDir::toNativeSeparators(localPath)));
        log(ERROR, __LINE__, QStringLiteral("slotZipAndUpload | Zip file could not be written: %1").arg(QDir::toNativeSeparators(localPath)));
        return;
    }
    for (const QString &name : files) {
        collection.remove(name);
        d->collected.remove(name);
    }
    log(DEBUG, __LINE__, QStringLiteral("slotZipAndUpload | Files zipped to %1.").arg(zipName));

    auto file = std::make_unique<QFile>(localPath);
    if (!file->exists()) {
        critical(withPath(tr("KRT2210"), QDir::toNativeSeparators(localPath)));
        log(ERROR, __LINE__, QStringLiteral("slotZipAndUpload | File not found for upload: %1").arg(QDir::toNativeSeparators(localPath)));
        return;
    }
    if (!file->open(QIODevice::ReadOnly)) {
        critical(withPath(tr("KRT2210"), QDir::toNativeSeparators(localPath)));
        log(ERROR, __LINE__, QStringLiteral("slotZipAndUpload | Unable to open file for upload: %1").arg(QDir::toNativeSeparators(localPath)));
        return;
    }
    const QUrl &url = d->param.url;
    if (connectionMissing(url)) {
        critical(tr("KRT2048"));
        log(ERROR, __LINE__,
            QStringLiteral("slotZipAndUpload | Connection parameters missing: Host: %1 Port: %2").arg(url.host()).arg(url.port()));
        return;
    }
    emit signalZipFinished();
    auto item = std::make_unique<UploadItem>();
    item->url = targetUrl(url, zipName);
    item->file = std::move(file);
    d->queue.push_back(std::move(item));
    scheduleQueue();
}

void FileTransmissionWorker::slotUpload(const FileTransmissionWorkerParam &param, const QByteArray &content,
                                        const QString &remoteName)
{
    const QString senderName = sender() ? sender()->objectName() : QStringLiteral("unknown");
    if (content.isEmpty())
        log(WARNING, __LINE__,
            QStringLiteral("slotUpload | No bytearay given. Sender: %1 Remotefilename: %2").arg(senderName, remoteName));
    if (remoteName.isEmpty())
        log(WARNING, __LINE__, QStringLiteral("slotUpload | Remotefilename is empty. Sender: %1").arg(senderName));
    storeParam(param);
    if (refuseName("slotUpload", QStringLiteral("remote file name"), remoteName, true)
        || refuseTarget("slotUpload", d->param.url))
        return;
    emit signalGadrelLogFile(DEBUG, remoteName, content);
    const QUrl &url = d->param.url;
    if (connectionMissing(url)) {
        critical(tr("KRT2048"));
        log(ERROR, __LINE__,
            QStringLiteral("slotUpload | Connection parameters missing: Host: %1 Port: %2").arg(url.host()).arg(url.port()));
        return;
    }
    auto item = std::make_unique<UploadItem>();
    item->url = targetUrl(url, remoteName);
    item->data = content;
    item->blocking = d->nextUploadBlocking;
    log(INFO, __LINE__, QStringLiteral("slotUpload | Add to queue. Url: %1 Port: %2").arg(withoutPassword(url)).arg(url.port()));
    d->queue.push_back(std::move(item));
    scheduleQueue();
    if (d->nextUploadBlocking) {
        emit signalReadyToUse(false);
        d->nextUploadBlocking = false;
    }
}

void FileTransmissionWorker::slotUploadWait(const FileTransmissionWorkerParam &param, const QByteArray &content,
                                            const QString &remoteName, bool wait)
{
    const QString senderName = sender() ? sender()->objectName() : QStringLiteral("unknown");
    if (content.isEmpty())
        log(WARNING, __LINE__,
            QStringLiteral("slotUpload | No bytearay given. Sender: %1 Remotefilename: %2").arg(senderName, remoteName));
    if (remoteName.isEmpty())
        log(WARNING, __LINE__, QStringLiteral("slotUpload | Remotefilename is empty. Sender: %1").arg(senderName));
    d->nextUploadBlocking = wait;
    slotUpload(param, content, remoteName);
}

void FileTransmissionWorker::slotQueueProcessing()
{
    if (d->queue.empty()) {
        log(DEBUG, __LINE__, QStringLiteral("slotQueueProcessing | Queue is empty."));
        return;
    }
    // After a stop no path creation may follow: a configuration that asks for none lets its
    // uploads through.
    const bool needsPath = d->param.createPath && d->param.url.path() != QLatin1String("/");
    if (!d->pathReady && !d->pathThread && !needsPath)
        d->pathReady = true;
    if (d->pathReady) {
        while (!d->queue.empty()) {
            std::unique_ptr<UploadItem> item = std::move(d->queue.front());
            d->queue.erase(d->queue.begin());
            QNetworkRequest request(item->url);
            QNetworkReply *reply = nullptr;
            const QString remaining = QString::number(d->queue.size());
            const QString blocking = item->blocking ? QStringLiteral("blocking ") : QString();
            if (!item->file) {
                log(INFO, __LINE__,
                    QStringLiteral("slotQueueProcessing | Start %2bytearray upload to URL: %1 Remaining uploads in queue: %3 Total bytes: %4")
                        .arg(withoutPassword(item->url), blocking, remaining)
                        .arg(item->data.size()));
                reply = d->network->put(request, item->data);
            } else {
                log(INFO, __LINE__,
                    QStringLiteral("slotQueueProcessing | Start %2file upload to URL: %1 Remaining uploads in queue: %3 Total bytes: %4")
                        .arg(withoutPassword(item->url), blocking, remaining)
                        .arg(item->file->size()));
                reply = d->network->put(request, item->file.get());
            }
            connect(reply, &QNetworkReply::errorOccurred, this, &FileTransmissionWorker::slotReplyError);
            connect(reply, &QNetworkReply::uploadProgress, this, &FileTransmissionWorker::slotUploadProgress);
            connect(reply, &QNetworkReply::sslErrors, this, &FileTransmissionWorker::slotSslErrors);
            // Qt announces the meta data when it queues the transfer on its logged-in
            // connection, and reads the data once the server has accepted STOR.
            connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() {
                const auto running = d->runningUploads.find(reply);
                if (running != d->runningUploads.end() && running->second.phase == UploadPhase::LoggingIn)
                    running->second.phase = UploadPhase::Preparing;
            });
            connect(reply, &QNetworkReply::uploadProgress, this, [this, reply]() {
                const auto running = d->runningUploads.find(reply);
                if (running != d->runningUploads.end())
                    running->second.phase = UploadPhase::Storing;
            });
            if (item->blocking)
                d->blockingReplies.append(reply);
            d->runningReplies.append(reply);
            d->runningUploads[reply] = RunningUpload{item->url, std::move(item->file)};
        }
    }
    if (!d->queue.empty()) {
        log(DEBUG, __LINE__, QStringLiteral("slotQueueProcessing | Queue is not empty yet, restart queue processing."));
        scheduleQueue();
    } else {
        log(DEBUG, __LINE__, QStringLiteral("slotQueueProcessing | Queue is empty, finished queue processing."));
    }
    if (!d->monitor->isActive())
        d->monitor->start();
}

void FileTransmissionWorker::finishReply(QNetworkReply *reply)
{
    const QUrl url = reply->request().url();
    log(DEBUG, __LINE__, QStringLiteral("slotNetworkRequestFinished | Upload finished to URL: %1").arg(withoutPassword(url)));
    const bool failed = reply->error() != QNetworkReply::NoError;
    auto running = d->runningUploads.find(reply);
    if (running != d->runningUploads.end()) {
        std::unique_ptr<QFile> file = std::move(running->second.file);
        d->runningUploads.erase(running);
        if (file) {
            file->close();
            if (failed) {
                // Kept for a later attempt by hand: the captured data exists nowhere else.
                log(ERROR, __LINE__,
                    QStringLiteral("slotNetworkRequestFinished | Upload failed, the archive is kept: %1")
                        .arg(QDir::toNativeSeparators(file->fileName())));
            } else if (file->exists()) {
                file->remove();
            }
        }
        endFolderUseWhenDone();
    }
    if (d->blockingReplies.removeAll(reply) > 0 && d->blockingReplies.isEmpty())
        emit signalReadyToUse(true);
    if (failed)
        log(ERROR, __LINE__,
            QStringLiteral("slotNetworkRequestFinished | Upload error: URL: %1, message: %2")
                .arg(withoutPassword(url), reply->errorString().replace(url.toString(), withoutPassword(url))));
    else
        log(INFO, __LINE__,
            QStringLiteral("slotNetworkRequestFinished | Upload finished. URL: %1, Uploads still open: %2, blocking: %3")
                .arg(withoutPassword(url))
                .arg(d->runningUploads.size())
                .arg(d->blockingReplies.size()));
    d->runningReplies.removeAll(reply);
    reply->deleteLater();
}

void FileTransmissionWorker::slotNetworkRequestFinished(QNetworkReply *reply)
{
    finishReply(reply);
}

void FileTransmissionWorker::slotReplyError(QNetworkReply::NetworkError)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply) {
        log(ERROR, __LINE__, QStringLiteral("slotReplyError | NetworkReply error."));
        return;
    }
    const QUrl url = reply->request().url();
    log(ERROR, __LINE__,
        QStringLiteral("slotReplyError | NetworkReply error: %1")
            .arg(reply->errorString().replace(url.toString(), withoutPassword(url))));
    finishReply(reply);
}

void FileTransmissionWorker::slotUploadProgress(qint64 sent, qint64 total)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        log(INFO, __LINE__, QStringLiteral("slotUploadProgress | %1/%2 from unknown upload.").arg(sent).arg(total));
    else
        log(INFO, __LINE__,
            QStringLiteral("slotUploadProgress | %1/%2 from %3").arg(sent).arg(total).arg(withoutPassword(reply->request().url())));
}

void FileTransmissionWorker::slotSslErrors(const QList<QSslError> &)
{
    log(ERROR, __LINE__, QStringLiteral("slotSslErrors | SSL error."));
}

void FileTransmissionWorker::slotNetworkAccessManagerError()
{
    log(ERROR, __LINE__, QStringLiteral("slotNetworkAccessManagerError | Unhandeled Signal received"));
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void FileTransmissionWorker::slotNetworkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility accessible)
{
    if (accessible == QNetworkAccessManager::NotAccessible)
        log(ERROR, __LINE__, QStringLiteral("slotNetworkAccessibleChanged | Network is no long accessible."));
    else if (accessible == QNetworkAccessManager::Accessible)
        log(DEBUG, __LINE__, QStringLiteral("slotNetworkAccessibleChanged | Network is now accessible."));
    else
        log(WARNING, __LINE__, QStringLiteral("slotNetworkAccessibleChanged | NetworkAccessibility has changed to unkown."));
}
QT_WARNING_POP

void FileTransmissionWorker::slotMonitorUploads()
{
    if (d->runningReplies.isEmpty()) {
        log(DEBUG, __LINE__, QStringLiteral("slotMonitorUploads | All Uploads done."));
        d->monitor->stop();
        return;
    }
    for (QNetworkReply *reply : qAsConst(d->runningReplies)) {
        if (!reply->isRunning())
            continue;
        log(DEBUG, __LINE__,
            QStringLiteral("slotMonitorUploads | Upload Running: %1 Bytes %2/%3%4")
                .arg(withoutPassword(reply->request().url()))
                .arg(reply->bytesAvailable() - reply->bytesToWrite())
                .arg(reply->bytesToWrite())
                .arg(d->blockingReplies.contains(reply) ? QStringLiteral(" Blocking") : QString()));
    }
}

void FileTransmissionWorker::slotStopProcessing()
{
    d->queue.clear();
    endPathCreation();
    // Ended before their local files go: a reply reads its archive until then.
    const QList<QNetworkReply *> replies = d->runningReplies;
    for (QNetworkReply *reply : replies) {
        // A reply that ends later deletes itself then.
        if (endRunningUpload(reply))
            reply->deleteLater();
    }
    d->runningReplies.clear();
    d->blockingReplies.clear();
    d->runningUploads.clear();
    d->pathReady = false;
    d->nextUploadBlocking = false;
    d->monitor->stop();
    endFolderUseWhenDone();
    // The collected files are the user's measurement data: a stop ends the transfers, the files
    // stay until they are packed or the element clears them (slotCleanupTempPath).
    emit signalReadyToUse(true);
}
