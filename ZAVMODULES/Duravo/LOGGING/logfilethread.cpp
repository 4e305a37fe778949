#include "logfilethread.h"

#include "logmodule.h"
#include "zavclock.h"
#include "zavprogramfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QTimer>
#include <QVector>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kLogMiB = 1048576;
// Lines made before init has named the log folder are held back, up to this many bytes, and
// written once the folder is known.
constexpr qint64 kPreInitHoldLimit = 4 * kLogMiB;
std::atomic<int> sFirstCleanupDelayMs{500};
// After a small batch the writer waits this long before it takes the next one, so that a thread
// that logs steadily hands over many lines at once and posts no wake-up meanwhile. After a batch
// of at least kBusyBatch bytes it goes on at once: lines already come faster than they are
// written, and waiting would only let the queues grow.
constexpr unsigned long kGatherMs = 1;
constexpr size_t kBusyBatch = 256 * 1024;
// Buffers larger than this are given back after use instead of being kept for the next batch.
constexpr size_t kKeptBufferCapacity = 1024 * 1024;
// A thread whose queue holds this much waits until the writer has taken it, so that memory stays
// bounded when lines come faster than the disk takes them. The wait is bounded too: a writer
// that hangs (a stuck network drive) must not stop the program, only let the queue grow.
constexpr size_t kQueueLimit = 256 * 1024;
constexpr unsigned long kQueueWaitMs = 20;

constexpr char kLinkSuffixBytes[] = "_current.lnk";
const QString kLinkSuffix = QLatin1String(kLinkSuffixBytes);

QString logFileName(const QString &folder, const QString &module)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + module + QLatin1Char('_')
                           + QLocale::c().toString(ZAVClock::currentDateTime(), QStringLiteral("yyMMdd_hhmm"))
                           + QLatin1String(".log"));
}

} // namespace

LogMessage::LogMessage(MsgType t, const QString &txt, const QString &mod, const QString &f, int l,
                       const QDateTime &tm)
    : type(t), module(mod), file(f), line(l), time(tm)
{
    if (txt.size() > MaxTextLength)
        text = txt.left(MaxTextLength)
            + QLatin1String("...\n*** message truncated, see logfile for complete entry ***");
    else
        text = txt;
}

namespace {

// A run of lines of one module inside a queue's buffer.
struct Segment
{
    QString module;
    size_t end;
};

// The lines of one logging thread, waiting for the writer.
struct LineQueue
{
    QMutex mutex;
    std::string bytes;
    std::vector<size_t> lineEnds; // end of each line in bytes
    std::vector<Segment> segments;
    std::atomic<bool> threadEnded{false};
    // The thread waits here while its queue is over the limit.
    QWaitCondition taken;
    std::atomic<bool> waiting{false};

    // Writer side: swapped with the three above, so both sides keep their capacity.
    std::string takenBytes;
    std::vector<size_t> takenEnds;
    std::vector<Segment> takenSegments;
};

// Marks the queue of a finished thread, so that the writer drops it once it is empty.
struct ThreadQueueHandle
{
    std::shared_ptr<LineQueue> queue;
    ~ThreadQueueHandle()
    {
        if (queue)
            queue->threadEnded = true;
    }
};

thread_local ThreadQueueHandle tQueue;

// A module's current file, open for appending.
struct OpenFile
{
    QString path;
    QByteArray nativePath;
    int fd = -1;
    qint64 size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    quint64 checkedRound = 0; // drain round in which the path was last checked

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

bool writeAll(int fd, const char *data, size_t size, qint64 *written)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        *written += n;
        data += n;
        size -= size_t(n);
    }
    return true;
}

using FileId = QPair<quint64, quint64>;

FileId fileIdOf(const struct stat &st)
{
    return qMakePair(quint64(st.st_dev), quint64(st.st_ino));
}

// Whether the folder open as folder lies below the folder with the identity top (inside it, not
// top itself). Its parents are looked up one by one from the folder itself, by descriptor: the
// answer is about the folder that was opened, wherever a path to either of them leads meanwhile.
// With owner, every folder between the two must belong to that user as well.
bool liesBelow(int folder, const FileId &top, const uid_t *owner)
{
    struct stat st;
    if (::fstat(folder, &st) != 0)
        return false;
    FileId id = fileIdOf(st);
    if (id == top)
        return false;
    int current = ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Each step adds at least two characters to a path; a deeper folder is not one of ours.
    for (int depth = 0; current >= 0 && depth < PATH_MAX / 2; ++depth) {
        const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        current = -1;
        if (parent < 0 || ::fstat(parent, &st) != 0) {
            if (parent >= 0)
                ::close(parent);
            return false;
        }
        const FileId parentId = fileIdOf(st);
        // The root of the file system is its own parent.
        if (parentId == top || parentId == id) {
            ::close(parent);
            return parentId == top;
        }
        if (owner && st.st_uid != *owner) {
            ::close(parent);
            return false;
        }
        id = parentId;
        current = parent;
    }
    if (current >= 0)
        ::close(current);
    return false;
}

// The path the descriptor leads to now, for a log line.
QString pathOf(int fd)
{
    char target[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), target, PATH_MAX);
    return size > 0 ? QFile::decodeName(QByteArray(target, int(size))) : QStringLiteral("(unknown)");
}

QString openTo(const struct stat &st)
{
    const bool group = (st.st_mode & S_IWGRP) != 0;
    const bool others = (st.st_mode & S_IWOTH) != 0;
    return group && others ? QStringLiteral("open to its group and to everyone")
           : group         ? QStringLiteral("open to its group")
                           : QStringLiteral("open to everyone");
}

// Running as root: whether nobody but root and owner can have put the folder open as folder
// where it is. Its parents are looked up one by one from the folder itself, by descriptor, up to
// the root of the file system; each must be a folder only root changes, one of owner's (not root),
// or a sticky folder of root's (as the temporary folder) in which the entry on the way is root's
// or owner's and open to nobody else: there only the entry's owner renames it, and only who may
// write it moves it there. So a folder of root's or of a third user's that a user renamed or
// moved to the log folder's name is known as not put there by its owner. Where not, *why (when
// given) names the folder on the way that another user can change, and how.
bool placedByRootOrOwner(int folder, uid_t owner, QString *why = nullptr)
{
    struct stat child;
    if (::fstat(folder, &child) != 0) {
        if (why)
            *why = QStringLiteral("it cannot be looked at");
        return false;
    }
    int current = ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; current >= 0 && depth < PATH_MAX / 2; ++depth) {
        const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (parent < 0 || ::fstat(parent, &st) != 0) {
            if (why)
                *why = QStringLiteral("the folder above %1 cannot be looked at").arg(pathOf(current));
            ::close(current);
            if (parent >= 0)
                ::close(parent);
            return false;
        }
        // The root of the file system is its own parent.
        if (fileIdOf(st) == fileIdOf(child)) {
            ::close(current);
            ::close(parent);
            return true;
        }
        const bool onlyRoot = st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        const bool owners = owner != 0 && st.st_uid == owner;
        const bool stickyOfRoot = st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0
                                  && (child.st_uid == 0 || child.st_uid == owner)
                                  && (child.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        if (!onlyRoot && !owners && !stickyOfRoot) {
            if (why) {
                if (st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0 && (child.st_mode & (S_IWGRP | S_IWOTH)) != 0)
                    *why = QStringLiteral("the folder %1 is %2 inside the sticky folder %3")
                               .arg(pathOf(current), openTo(child), pathOf(parent));
                else if (st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0)
                    *why = QStringLiteral("the folder %1 inside the sticky folder %2 belongs to another user (%3)")
                               .arg(pathOf(current), pathOf(parent))
                               .arg(child.st_uid);
                else if (st.st_uid == 0)
                    *why = QStringLiteral("the folder %1 above it is root's and %2").arg(pathOf(parent), openTo(st));
                else
                    *why = QStringLiteral("the folder %1 above it belongs to another user (%2)")
                               .arg(pathOf(parent))
                               .arg(st.st_uid);
            }
            ::close(current);
            ::close(parent);
            return false;
        }
        ::close(current);
        child = st;
        current = parent;
    }
    if (current >= 0)
        ::close(current);
    if (why)
        *why = QStringLiteral("its place cannot be followed up to the root of the file system");
    return false;
}

// A folder in which root may follow a link: one that nobody but root can change.
bool changedByRootOnly(const struct stat &info)
{
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The names in the folder open as folder ("." and ".." left out).
QList<QByteArray> folderEntries(int folder)
{
    QList<QByteArray> names;
    // A descriptor of its own, so that reading does not move the folder's.
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return names;
    DIR *dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

// A plain file in a module folder, as the clean-up sees it.
struct FolderFile
{
    QByteArray name;
    QString fileName;
    qint64 modified; // ms since the epoch
    qint64 size;
};

// The plain files of the folder (no links, pipes or folders), oldest first.
QVector<FolderFile> plainFiles(int folder)
{
    QVector<FolderFile> files;
    for (const QByteArray &name : folderEntries(folder)) {
        struct stat st;
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            files.push_back(FolderFile{name, QFile::decodeName(name),
                                       qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                       qint64(st.st_size)});
    }
    // Files of the same time in descending name order, as a folder listing in reversed time order
    // gives them.
    std::sort(files.begin(), files.end(), [](const FolderFile &a, const FolderFile &b) {
        return a.modified != b.modified ? a.modified < b.modified : a.fileName > b.fileName;
    });
    return files;
}

// One module folder's clean-up, all of it inside the folder open as folder: old files go, then
// the oldest ".log" files while the folder is over its size. Files in current are kept.
void cleanFolder(int folder, const QString &ownName, qint64 limit, qint64 maxDir, QSet<FileId> &current)
{
    for (const QByteArray &name : folderEntries(folder)) {
        struct stat st;
        if (name.endsWith(kLinkSuffixBytes) && ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(st.st_mode) && ::fstatat(folder, name.constData(), &st, 0) == 0)
            current.insert(fileIdOf(st));
    }
    // Looked at again right before it goes: a file that took the name meanwhile may be current.
    auto removed = [folder, &current](const FolderFile &f) {
        struct stat st;
        return ::fstatat(folder, f.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
               && !current.contains(fileIdOf(st)) && ::unlinkat(folder, f.name.constData(), 0) == 0;
    };
    for (const FolderFile &f : plainFiles(folder)) {
        if (f.modified < limit
            && (f.fileName.endsWith(QLatin1String(".log")) || f.fileName.startsWith(ownName, Qt::CaseInsensitive)))
            removed(f);
    }
    const QVector<FolderFile> files = plainFiles(folder);
    qint64 total = 0;
    for (const FolderFile &f : files)
        total += f.size;
    for (const FolderFile &f : files) {
        if (total <= maxDir)
            break;
        if (f.fileName.endsWith(QLatin1String(".log")) && removed(f))
            total -= f.size;
    }
}

// Whether name is one the writer gives module's files: "<module>_yyMMdd_hhmm.log".
bool isWritersFileName(const QByteArray &name, const QByteArray &module)
{
    static const char shape[] = "000000_0000.log";
    const int stamp = int(sizeof shape) - 1;
    if (name.size() != module.size() + 1 + stamp || !name.startsWith(module) || name.at(module.size()) != '_')
        return false;
    for (int i = 0; i < stamp; ++i) {
        const char c = name.at(module.size() + 1 + i);
        if (shape[i] == '0' ? (c < '0' || c > '9') : c != shape[i])
            return false;
    }
    return true;
}

// A file root's writer made in a module folder: a plain file of root's with no second name and a
// name of the module's log files.
bool isRootWritersFile(const struct stat &st, const QByteArray &name, const QByteArray &module)
{
    return S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 && isWritersFileName(name, module);
}

// Running as root, in a module folder the clean-up leaves (open as folder): keeps root's own log
// files of module there within the limits the clean-up keeps any folder in. Those older than limit
// go, then the oldest while their sizes add up to more than maxDir. Nothing else in the folder is
// looked at or counted: another user's file, a file under another name, one with a second name
// elsewhere, a link. Files in current are kept. Each file is looked at again right before it goes,
// inside the folder that was opened; a user who can still swap the name in between can write that
// folder, and so remove the entry as well.
void keepRootsOwnFiles(int folder, const QString &module, qint64 limit, qint64 maxDir, const QSet<FileId> &current)
{
    const QByteArray own = QFile::encodeName(module);
    QSet<FileId> kept = current;
    struct stat st;
    const QByteArray link = own + kLinkSuffixBytes;
    if (::fstatat(folder, link.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
        && ::fstatat(folder, link.constData(), &st, 0) == 0)
        kept.insert(fileIdOf(st));
    struct OwnFile
    {
        QByteArray name;
        FileId id;
        qint64 modified;
        qint64 size;
    };
    std::vector<OwnFile> files;
    for (const QByteArray &name : folderEntries(folder)) {
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && isRootWritersFile(st, name, own))
            files.push_back(OwnFile{name, fileIdOf(st), qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                    qint64(st.st_size)});
    }
    std::sort(files.begin(), files.end(), [](const OwnFile &a, const OwnFile &b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name > b.name;
    });
    auto removed = [folder, &kept, &own](const OwnFile &f) {
        struct stat now;
        return !kept.contains(f.id) && ::fstatat(folder, f.name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
               && fileIdOf(now) == f.id && isRootWritersFile(now, f.name, own)
               && ::unlinkat(folder, f.name.constData(), 0) == 0;
    };
    qint64 total = 0;
    std::vector<OwnFile> left;
    for (const OwnFile &f : files) {
        if (f.modified < limit && removed(f))
            continue;
        total += f.size;
        left.push_back(f);
    }
    for (const OwnFile &f : left) {
        if (total <= maxDir)
            break;
        if (removed(f))
            total -= f.size;
    }
}

// The name the "_current" link (name, in the folder open as folder) gives its target by, when
// that is a plain file name in the link's own folder (as this writer makes it); empty for any
// other target.
QString previousFileName(int folder, const QString &link)
{
    char target[NAME_MAX + 1];
    const ssize_t size = ::readlinkat(folder, QFile::encodeName(link).constData(), target, sizeof target);
    if (size <= 0 || size > NAME_MAX)
        return QString();
    const QByteArray name(target, int(size));
    if (name.contains('/') || name == "." || name == "..")
        return QString();
    return QFile::decodeName(name);
}

// Running as root: the entry name of the log folder open as log (with its status logInfo),
// opened when the clean-up cleans it: a folder of the log folder's owner's, not a link, or, with
// links and in a log folder only root changes, a link to such a folder inside the log folder
// through the owner's folders. -1 otherwise.
int openCleanedFolder(int log, const struct stat &logInfo, const QByteArray &name, bool links)
{
    const uid_t owner = logInfo.st_uid;
    struct stat st;
    if (::fstatat(log, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    int folder = -1;
    if (S_ISDIR(st.st_mode)) {
        folder = ::openat(log, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else if (S_ISLNK(st.st_mode) && links && changedByRootOnly(logInfo)) {
        folder = ::openat(log, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0 && !liesBelow(folder, fileIdOf(logInfo), &owner)) {
            ::close(folder);
            return -1;
        }
    }
    if (folder >= 0 && (::fstat(folder, &st) != 0 || st.st_uid != owner)) {
        ::close(folder);
        return -1;
    }
    return folder;
}

} // namespace

class LogFileThread::Private
{
public:
    explicit Private(LogFileThread *q) : q(q) {}

    LogFileThread *const q;

    // Settings, written by init/setParams in any thread, read by the writer thread.
    mutable QMutex configMutex;
    QHash<QString, QVariant> params;
    qint64 maxFileSize = kLogMiB;
    qint64 maxDirSize = 10 * kLogMiB;
    int maxFileAge = 5;
    std::atomic<bool> paramsGiven{false};
    // Set when the log root or prefix changed: the writer forgets its current files.
    std::atomic<bool> foldersChanged{false};

    // Lines waiting for the writer thread. Every logging thread has a queue of its own, so
    // threads that log at the same time do not contend for one lock; the writer empties them all.
    QMutex queuesMutex;
    std::vector<std::shared_ptr<LineQueue>> queues;
    // Bytes held back before init has named the log folder.
    std::atomic<qint64> heldBytes{0};
    std::atomic<bool> wakePosted{false};
    // The writer's pause between batches; a thread whose queue is full cuts it short.
    QMutex gatherMutex;
    QWaitCondition gatherEnd;

    LineQueue &queueOfThisThread();
    void enqueue(const QString &module, const Span *spans, int count);
    void wake();

    std::atomic<bool> ready{false};
    std::atomic<bool> ended{false};
    std::atomic<int> warningCount{0};
    std::atomic<int> errorCount{0};
    std::atomic<int> infoCount{0};

    // Writer thread only.
    QTimer *cleanupTimer = nullptr;
    QHash<QString, OpenFile> files; // module -> current file
    quint64 round = 0;

    // Takes the lines of every queue and writes them; returns the bytes taken.
    size_t drainRound();
    bool anyQueued();
    void writeSegment(const QString &module, const char *base, size_t begin, size_t end,
                      const size_t *lineEnd, const size_t *lineEndsEnd);
    OpenFile *currentFile(const QString &module);
    bool openFile(OpenFile &file, const QString &path, bool make = true);
    bool openFileIn(OpenFile &file, int folder, const QString &folderPath, const QString &name, bool make);
    bool takeOpened(OpenFile &file);
    int moduleFolderAsRoot(const QString &module, bool make, QString *path, bool *left = nullptr);
    // Running as root in a module folder the clean-up leaves: root's own files there kept within
    // the limits, the files being written kept.
    void boundRootsOwnFiles(int folder, const QString &module, const OpenFile *also = nullptr);
    QSet<FileId> filesBeingWritten() const;
    // Folders reported once: module folders left for another, log folders the clean-up leaves.
    QSet<QString> reportedFolders;
    QString cleanupLeftReport;
    bool rotate(const QString &module, OpenFile &file);
    QString rotateFile(const QString &module);
    void closeAll();
    qint64 fileLimit() const
    {
        QMutexLocker locker(&configMutex);
        return maxFileSize;
    }
};

LineQueue &LogFileThread::Private::queueOfThisThread()
{
    if (!tQueue.queue) {
        tQueue.queue = std::make_shared<LineQueue>();
        QMutexLocker locker(&queuesMutex);
        queues.push_back(tQueue.queue);
    }
    return *tQueue.queue;
}

void LogFileThread::Private::enqueue(const QString &module, const Span *spans, int count)
{
    if (ended)
        return;
    if (!paramsGiven) {
        qint64 size = 0;
        for (int i = 0; i < count; ++i)
            size += spans[i].size;
        if (heldBytes.fetch_add(size) + size > kPreInitHoldLimit) {
            heldBytes -= size;
            return;
        }
    }
    LineQueue &queue = queueOfThisThread();
    {
        QMutexLocker locker(&queue.mutex);
        for (int i = 0; i < count; ++i)
            queue.bytes.append(spans[i].data, size_t(spans[i].size));
        queue.lineEnds.push_back(queue.bytes.size());
        if (queue.segments.empty() || queue.segments.back().module != module)
            queue.segments.push_back(Segment{module, 0});
        queue.segments.back().end = queue.bytes.size();
        if (queue.bytes.size() >= kQueueLimit && paramsGiven && QThread::currentThread() != q) {
            wake();
            gatherEnd.wakeAll();
            queue.waiting = true;
            queue.taken.wait(&queue.mutex, kQueueWaitMs);
            queue.waiting = false;
            return;
        }
    }
    wake();
}

void LogFileThread::Private::wake()
{
    if (!wakePosted.load(std::memory_order_relaxed) && !wakePosted.exchange(true))
        QMetaObject::invokeMethod(q, "slotWriteData", Qt::QueuedConnection);
}

bool LogFileThread::Private::anyQueued()
{
    QMutexLocker locker(&queuesMutex);
    for (const auto &queue : queues) {
        QMutexLocker queueLocker(&queue->mutex);
        if (!queue->bytes.empty())
            return true;
    }
    return false;
}

size_t LogFileThread::Private::drainRound()
{
    if (foldersChanged.exchange(false))
        closeAll();
    ++round;
    std::vector<std::shared_ptr<LineQueue>> taken;
    {
        QMutexLocker locker(&queuesMutex);
        for (auto it = queues.begin(); it != queues.end();) {
            LineQueue &queue = **it;
            bool empty;
            {
                QMutexLocker queueLocker(&queue.mutex);
                empty = queue.bytes.empty();
                if (!empty) {
                    queue.bytes.swap(queue.takenBytes);
                    queue.lineEnds.swap(queue.takenEnds);
                    queue.segments.swap(queue.takenSegments);
                    if (queue.waiting)
                        queue.taken.wakeAll();
                }
            }
            if (!empty)
                taken.push_back(*it);
            if (empty && queue.threadEnded)
                it = queues.erase(it);
            else
                ++it;
        }
    }
    heldBytes = 0;
    size_t total = 0;
    for (const auto &queuePtr : taken) {
        LineQueue &queue = *queuePtr;
        total += queue.takenBytes.size();
        size_t begin = 0;
        const size_t *lineEnd = queue.takenEnds.data();
        const size_t *const lineEndsEnd = lineEnd + queue.takenEnds.size();
        for (const Segment &segment : queue.takenSegments) {
            const size_t *segmentEnds = lineEnd;
            while (lineEnd != lineEndsEnd && *lineEnd <= segment.end)
                ++lineEnd;
            writeSegment(segment.module, queue.takenBytes.data(), begin, segment.end, segmentEnds, lineEnd);
            begin = segment.end;
        }
        // The buffers go back to the queue's thread with their capacity, unless a burst made
        // them unusually large.
        if (queue.takenBytes.capacity() > kKeptBufferCapacity) {
            std::string().swap(queue.takenBytes);
            std::vector<size_t>().swap(queue.takenEnds);
        }
        queue.takenBytes.clear();
        queue.takenEnds.clear();
        queue.takenSegments.clear();
    }
    return total;
}

bool LogFileThread::Private::openFile(OpenFile &file, const QString &path, bool make)
{
    file.close();
    file.path = path;
    file.nativePath = QFile::encodeName(path);
    file.fd = make ? ZAVProgramFolder::openNewOrExisting(path, O_WRONLY | O_APPEND)
                   : ZAVProgramFolder::openExisting(path, O_WRONLY | O_APPEND);
    return takeOpened(file);
}

bool LogFileThread::Private::openFileIn(OpenFile &file, int folder, const QString &folderPath, const QString &name,
                                        bool make)
{
    file.close();
    file.path = QDir::cleanPath(folderPath + QLatin1Char('/') + name);
    file.nativePath = QFile::encodeName(file.path);
    file.fd = ZAVProgramFolder::openInFolder(folder, name, O_WRONLY | O_APPEND, make);
    return takeOpened(file);
}

bool LogFileThread::Private::takeOpened(OpenFile &file)
{
    if (file.fd < 0)
        return false;
    struct stat st;
    if (::fstat(file.fd, &st) != 0) {
        file.close();
        return false;
    }
    file.size = st.st_size;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.checkedRound = round;
    return true;
}

// Running as root, a module's lines never go where the clean-up leaves them: into a folder that
// is not the log folder's owner's (one of root's that came into a user's log folder, say), nor
// through a link the clean-up does not follow. There they go into a folder of the owner's beside
// it instead, "<folder>.<owner's uid>", made with the owner as its owner and never reached
// through a link. The folder is checked and the files made in it by the same descriptor. Where
// the clean-up leaves the whole log folder (it says why), the lines go where they always went,
// and *left (when given) is set: there the writer keeps root's own files within the limits itself.
int LogFileThread::Private::moduleFolderAsRoot(const QString &module, bool make, QString *path, bool *left)
{
    if (left)
        *left = false;
    const QString folder = q->moduleFolder(module);
    const QString logPath = QFileInfo(folder).path();
    const QString name = QFileInfo(folder).fileName();
    if (make && !ZAVProgramFolder::makePath(logPath))
        return -1;
    const int log = ZAVProgramFolder::openFolder(logPath);
    if (log < 0)
        return -1;
    struct stat logInfo;
    if (::fstat(log, &logInfo) != 0) {
        ::close(log);
        return -1;
    }
    int opened = -1;
    if (!placedByRootOrOwner(log, logInfo.st_uid)) {
        const QByteArray entry = QFile::encodeName(name);
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (changedByRootOnly(logInfo) ? 0 : O_NOFOLLOW);
        opened = ::openat(log, entry.constData(), flags);
        if (opened < 0 && errno == ENOENT && make && ZAVProgramFolder::makePath(folder))
            opened = ::openat(log, entry.constData(), flags);
        *path = folder;
        if (left)
            *left = true;
    } else {
        const QStringList names{name, name + QLatin1Char('.') + QString::number(logInfo.st_uid)};
        for (int i = 0; i < names.size() && opened < 0; ++i) {
            const QByteArray entry = QFile::encodeName(names.at(i));
            const QString candidate = logPath + QLatin1Char('/') + names.at(i);
            struct stat st;
            opened = openCleanedFolder(log, logInfo, entry, i == 0);
            if (opened < 0 && make && ::fstatat(log, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
                && errno == ENOENT && ZAVProgramFolder::makePath(candidate))
                opened = openCleanedFolder(log, logInfo, entry, i == 0);
            if (opened < 0)
                continue;
            *path = candidate;
            if (i > 0 && !reportedFolders.contains(folder)) {
                reportedFolders.insert(folder);
                DURAVOLOG(WARNING) << "The folder " << folder << " is not the log folder's owner's to clean up "
                                   << "(another user's, or reached through a link); the lines of " << module
                                   << " go to " << candidate << " instead";
            }
        }
    }
    ::close(log);
    return opened;
}

QSet<FileId> LogFileThread::Private::filesBeingWritten() const
{
    QSet<FileId> current;
    for (const OpenFile &file : files) {
        if (file.fd >= 0)
            current.insert(qMakePair(quint64(file.device), quint64(file.inode)));
    }
    return current;
}

void LogFileThread::Private::boundRootsOwnFiles(int folder, const QString &module, const OpenFile *also)
{
    QSet<FileId> current = filesBeingWritten();
    if (also && also->fd >= 0)
        current.insert(qMakePair(quint64(also->device), quint64(also->inode)));
    qint64 maxDir;
    int maxAge;
    {
        QMutexLocker locker(&configMutex);
        maxDir = maxDirSize;
        maxAge = maxFileAge;
    }
    const qint64 limit = ZAVClock::currentDateTime().addDays(-maxAge).toMSecsSinceEpoch();
    keepRootsOwnFiles(folder, module, limit, maxDir, current);
}

QString LogFileThread::Private::rotateFile(const QString &module)
{
    const QString folder = q->moduleFolder(module);
    if (!ZAVProgramFolder::makePath(folder))
        return QString();
    const QString path = logFileName(folder, module);
    const QString link = folder + QLatin1Char('/') + module + kLinkSuffix;
    // A relative target keeps the link valid when the whole log folder is moved.
    ZAVProgramFolder::makeLink(QFileInfo(path).fileName(), link);
    return path;
}

bool LogFileThread::Private::rotate(const QString &module, OpenFile &file)
{
    file.close();
    if (::geteuid() == 0) {
        QString folderPath;
        bool left = false;
        const int folder = moduleFolderAsRoot(module, true, &folderPath, &left);
        if (folder < 0)
            return false;
        const QString name = QFileInfo(logFileName(folderPath, module)).fileName();
        // A relative target keeps the link valid when the whole log folder is moved.
        ZAVProgramFolder::makeLinkInFolder(folder, name, module + kLinkSuffix);
        const bool opened = openFileIn(file, folder, folderPath, name, true);
        // Where no clean-up follows, each new file is the moment to drop the oldest.
        if (opened && left)
            boundRootsOwnFiles(folder, module, &file);
        ::close(folder);
        return opened;
    }
    const QString path = rotateFile(module);
    return !path.isEmpty() && openFile(file, path);
}

void LogFileThread::Private::closeAll()
{
    for (OpenFile &file : files)
        file.close();
    files.clear();
}

OpenFile *LogFileThread::Private::currentFile(const QString &module)
{
    auto it = files.find(module);
    if (it != files.end()) {
        OpenFile &file = it.value();
        if (file.checkedRound == round && file.fd >= 0)
            return &file;
        // Once per batch: a file that was deleted or replaced on disk is started anew.
        struct stat st;
        if (file.fd >= 0 && ::stat(file.nativePath.constData(), &st) == 0 && st.st_dev == file.device
            && st.st_ino == file.inode) {
            file.checkedRound = round;
            return &file;
        }
        if (rotate(module, file))
            return &file;
        file.close();
        files.erase(it);
        return nullptr;
    }
    // First line of this module in this process: go on with the file of the previous run.
    OpenFile file;
    const qint64 limit = fileLimit();
    const QString folder = q->moduleFolder(module);
    const QFileInfo link(folder + QLatin1Char('/') + module + kLinkSuffix);
    bool opened = false;
    if (::geteuid() == 0) {
        // Running as root, the link is another user's to point anywhere: only a file of the
        // module folder itself, named plainly, is gone on with, and it is opened as any log file
        // there (a plain file of the folder's owner, reached without a link of the user's).
        QString folderPath;
        bool left = false;
        const int opening = moduleFolderAsRoot(module, false, &folderPath, &left);
        const QString name = opening < 0 ? QString() : previousFileName(opening, module + kLinkSuffix);
        if (!name.isEmpty()) {
            opened = openFileIn(file, opening, folderPath, name, false);
            if (opened && file.size >= limit) {
                file.close();
                opened = false;
            }
        }
        // What earlier runs left there is bounded as the module starts.
        if (opened && left)
            boundRootsOwnFiles(opening, module, &file);
        if (opening >= 0)
            ::close(opening);
    } else if (link.isSymLink()) {
        const QFileInfo target(link.symLinkTarget());
        if (!target.filePath().isEmpty() && target.exists() && target.size() < limit)
            opened = openFile(file, target.filePath());
    }
    if (!opened && !rotate(module, file))
        return nullptr;
    return &files.insert(module, file).value();
}

void LogFileThread::Private::writeSegment(const QString &module, const char *base, size_t begin, size_t end,
                                          const size_t *lineEnd, const size_t *lineEndsEnd)
{
    OpenFile *file = currentFile(module);
    if (!file)
        return;
    const qint64 limit = fileLimit();
    size_t pos = begin;
    while (pos < end) {
        if (file->size >= limit) {
            // The line after the one that reached the limit goes into a new file; a rotation that
            // would give the same name (same minute) keeps appending instead.
            const QString next = QFileInfo(logFileName(q->moduleFolder(module), module)).fileName();
            if (next != QFileInfo(file->path).fileName()) {
                if (!rotate(module, *file)) {
                    file->close();
                    files.remove(module);
                    return;
                }
                continue;
            }
            writeAll(file->fd, base + pos, end - pos, &file->size);
            return;
        }
        size_t upTo = end;
        if (file->size + qint64(end - pos) >= limit) {
            // Write up to and including the line that reaches the limit.
            while (lineEnd != lineEndsEnd && (*lineEnd <= pos || file->size + qint64(*lineEnd - pos) < limit))
                ++lineEnd;
            if (lineEnd != lineEndsEnd)
                upTo = *lineEnd;
        }
        const qint64 before = file->size;
        if (!writeAll(file->fd, base + pos, upTo - pos, &file->size) && file->size == before) {
            // Nothing could be written (disk full, say): these lines are dropped.
            return;
        }
        pos = upTo;
    }
}

struct LogFileThreadHolder;
static LogFileThreadHolder &holder();

struct LogFileThreadHolder
{
    std::atomic<LogFileThread *> instance{nullptr};
    std::once_flag once;

    // Runs as the application object goes, before main returns: the writer drains and ends while
    // everything it uses still exists. Joined only later, from the static destructor below, it
    // could still be in a clean-up run while the library's own static data is already gone.
    static void stopAtApplicationEnd()
    {
        LogFileThread *writer = holder().instance.load(std::memory_order_acquire);
        if (!writer || QThread::currentThread() == writer)
            return;
        writer->d->ready = false;
        writer->quit();
        writer->wait();
    }

    ~LogFileThreadHolder()
    {
        // Process exit: no thread may be destroyed while it runs, so the writer is always
        // drained and joined here, whatever deInit was asked before.
        LogFileThread *writer = instance.exchange(nullptr);
        if (!writer)
            return;
        writer->d->ready = false;
        writer->quit();
        writer->wait();
        delete writer;
    }
};


static LogFileThreadHolder &holder()
{
    static LogFileThreadHolder h;
    return h;
}

LogFileThread *LogFileThread::getInstance()
{
    LogFileThreadHolder &h = holder();
    LogFileThread *writer = h.instance.load(std::memory_order_acquire);
    if (writer)
        return writer;
    std::call_once(h.once, [&h] {
        auto *created = new LogFileThread;
        // Lines are queued from the start and written as soon as the thread runs.
        created->d->ready = true;
        created->moveToThread(created);
        created->start();
        h.instance.store(created);
        // Every program ends its writer with its application object (also one made later).
        qAddPostRoutine(&LogFileThreadHolder::stopAtApplicationEnd);
    });
    return h.instance.load();
}

void LogFileThread::stopBeforeExit()
{
    LogFileThreadHolder::stopAtApplicationEnd();
}

LogFileThread::LogFileThread() : d(new Private(this))
{
    setObjectName(QStringLiteral("LogFileThread"));
}

LogFileThread::~LogFileThread()
{
    d->closeAll();
    delete d;
}

void LogFileThread::setFirstCleanupDelay(int ms)
{
    sFirstCleanupDelayMs = ms;
}

void LogFileThread::run()
{
    d->cleanupTimer = new QTimer;
    d->cleanupTimer->setInterval(3600000);
    connect(d->cleanupTimer, &QTimer::timeout, this, &LogFileThread::cleanupLogging);
    d->cleanupTimer->start();
    exec();
    // quit() ends the loop at once; what is still queued is written before the thread ends.
    if (d->paramsGiven) {
        while (d->drainRound()) {
        }
    }
    d->closeAll();
    delete d->cleanupTimer;
    d->cleanupTimer = nullptr;
    d->ended = true;
}

int LogFileThread::init(QHash<QString, QVariant> params, int &maxFileAge, bool)
{
    d->ready = !d->ended;
    setParams(params);
    maxFileAge = this->maxFileAge();
    d->paramsGiven = true;
    const int delay = sFirstCleanupDelayMs;
    QMetaObject::invokeMethod(
        this, [this, delay] { QTimer::singleShot(delay, this, &LogFileThread::cleanupLogging); },
        Qt::QueuedConnection);
    // Lines held back until now can go to their folder.
    QMetaObject::invokeMethod(this, "slotWriteData", Qt::QueuedConnection);

    bool ok = false;
    const int level = params.value(QStringLiteral("logLevel"), -1).toInt(&ok);
    return (!ok || level == -1) ? 2 : level;
}

void LogFileThread::setParams(QHash<QString, QVariant> params)
{
    auto mib = [&params](const char *key, int def) -> qint64 {
        bool ok = false;
        const qint64 v = params.value(QLatin1String(key)).toLongLong(&ok);
        return (ok ? v : def) * kLogMiB;
    };
    QMutexLocker locker(&d->configMutex);
    for (const char *key : {"InstanceLogPath", "ConfigPrefix"}) {
        if (params.value(QLatin1String(key)) != d->params.value(QLatin1String(key)))
            d->foldersChanged = true;
    }
    d->maxFileSize = mib("maxFileSize", 1);
    d->maxDirSize = mib("maxDirSize", 10);
    bool ok = false;
    const int age = params.value(QStringLiteral("maxFileAge")).toInt(&ok);
    d->maxFileAge = ok ? age : 5;
    d->params = std::move(params);
}

void LogFileThread::deInit(bool wait)
{
    d->ready = false;
    if (wait && isRunning() && QThread::currentThread() != this) {
        quit();
        QThread::wait();
    }
}

bool LogFileThread::isReady() const
{
    return d->ready;
}

qint64 LogFileThread::maxFileSize() const
{
    QMutexLocker locker(&d->configMutex);
    return d->maxFileSize;
}

qint64 LogFileThread::maxDirSize() const
{
    QMutexLocker locker(&d->configMutex);
    return d->maxDirSize;
}

int LogFileThread::maxFileAge() const
{
    QMutexLocker locker(&d->configMutex);
    return d->maxFileAge;
}

int LogFileThread::getMessageCount(const LogMessage::MsgType &type) const
{
    switch (int(type)) {
    case 0:
    case 1: return d->errorCount;
    case 2: return d->warningCount;
    case 3: return d->infoCount;
    default: return 0;
    }
}

void LogFileThread::writeData(const QString &module, const QByteArray &data)
{
    const Span span{data.constData(), data.size()};
    d->enqueue(module, &span, 1);
}

void LogFileThread::writeLine(const QString &module, const Span *spans, int count)
{
    d->enqueue(module, spans, count);
}

void LogFileThread::append(const LogMessage::MsgType &type, const QString &text, const QDateTime &time,
                           const QString &module, const QString &file, const int &line)
{
    switch (int(type)) {
    case 0:
    case 1: ++d->errorCount; break;
    case 2: ++d->warningCount; break;
    case 3: ++d->infoCount; break;
    case 4: break;
    default: return;
    }
    emit signalMessage(LogMessage(type, text, module, file, line, time));
}

bool LogFileThread::waitForFlushed(int timeoutMs)
{
    if (!isRunning() || QThread::currentThread() == this)
        return false;
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        this, [this, done] {
            slotWriteData();
            done->release();
        },
        Qt::QueuedConnection);
    return done->tryAcquire(1, timeoutMs);
}

QString LogFileThread::moduleFolder(const QString &module) const
{
    QString root;
    QString prefix;
    {
        QMutexLocker locker(&d->configMutex);
        root = d->params.value(QStringLiteral("InstanceLogPath")).toString();
        prefix = d->params.value(QStringLiteral("ConfigPrefix")).toString();
    }
    // Without a log root the folder is made in the working folder, never at the file-system root.
    if (root.isEmpty())
        root = QDir::currentPath();
    const QString name = prefix.isEmpty() ? module : prefix + QLatin1Char('_') + module;
    return QDir::cleanPath(root + QLatin1Char('/') + name);
}

void LogFileThread::slotWriteData()
{
    if (!d->paramsGiven) {
        d->wakePosted = false;
        return;
    }
    // Drain in rounds: producers post one wake-up while rounds are written, not one per line.
    // The rounds are bounded so that the clean-up timer and quit() still get their turn.
    for (int round = 0; round < 64; ++round) {
        const size_t taken = d->drainRound();
        if (taken == 0) {
            d->wakePosted = false;
            // A line queued between the last take and clearing the flag posted no wake-up.
            if (!d->anyQueued() || d->wakePosted.exchange(true))
                return;
            continue;
        }
        if (taken < kBusyBatch) {
            QMutexLocker locker(&d->gatherMutex);
            d->gatherEnd.wait(&d->gatherMutex, kGatherMs);
        }
    }
    QMetaObject::invokeMethod(this, "slotWriteData", Qt::QueuedConnection);
}

void LogFileThread::cleanupLogging()
{
    QString root;
    qint64 maxDir;
    int maxAge;
    {
        QMutexLocker locker(&d->configMutex);
        root = d->params.value(QStringLiteral("InstanceLogPath")).toString();
        maxDir = d->maxDirSize;
        maxAge = d->maxFileAge;
    }
    if (root.isEmpty())
        return;
    // Every step by descriptor: the folders are opened as the log files are made (as root never
    // through a link another user can change), and their files are looked at and removed by name
    // inside the folder that was opened. A folder swapped for a link meanwhile leads nowhere, and
    // no path is resolved beside the folders that were opened: what is checked is what is cleaned.
    const int rootFolder = ZAVProgramFolder::openFolder(root);
    if (rootFolder < 0)
        return;
    struct stat rootInfo;
    if (::fstat(rootFolder, &rootInfo) != 0) {
        ::close(rootFolder);
        return;
    }
    const FileId rootId = fileIdOf(rootInfo);
    // Running as root, the clean-up deletes only what the owner of the log folder may delete:
    // files in folders of the owner's, reached from the log folder through folders of the
    // owner's, and only in a log folder that the owner or root put where it is. A folder of
    // root's or of a third user's that came into a user's log folder (inside a folder the user
    // moved there, or made there by a program run as root), or that a user put in the log
    // folder's place, is left as it is, whatever its names: it is not the owner's to clean, so
    // not the clean-up's. A folder open by descriptor keeps its owner (only root changes it), so
    // what is checked is where the files are removed.
    // Where a user other than the owner could have put a folder in the log folder's place (a
    // folder above it open to a group, the shared installation's own among them, or the log
    // folder open to its group inside the temporary folder), that is no different from a folder
    // swapped in, root's own log folder included: the clean-up walks nothing there, and the log
    // says once which folder and why, so that its permissions can be set right. Only what root's
    // writer itself made in the module folders it writes in is still kept within the limits there.
    const uid_t owner = rootInfo.st_uid;
    const bool asRoot = ::geteuid() == 0;
    QString why;
    if (asRoot && !placedByRootOrOwner(rootFolder, owner, &why)) {
        ::close(rootFolder);
        const QString report = root + QLatin1Char('\n') + why;
        if (report != d->cleanupLeftReport) {
            d->cleanupLeftReport = report;
            DURAVOLOG(WARNING) << "The log folder " << root << " is not cleaned up: " << why
                               << ", so another user could have put a folder in its place; running as root, "
                               << "only the old or surplus log files of root's own writing are deleted there";
        }
        // Root's own files in the folders this writer writes in are still kept within the limits,
        // inside the folder the current file is in (the one the writer opens the module's folder
        // as, holding that very file), never one another user could have swapped in since.
        for (auto it = d->files.cbegin(); it != d->files.cend(); ++it) {
            const OpenFile &file = it.value();
            if (file.fd < 0)
                continue;
            QString folderPath;
            bool left = false;
            const int folder = d->moduleFolderAsRoot(it.key(), false, &folderPath, &left);
            if (folder < 0)
                continue;
            struct stat st;
            const QByteArray name = QFile::encodeName(QFileInfo(file.path).fileName());
            if (left && ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && st.st_dev == file.device && st.st_ino == file.inode)
                d->boundRootsOwnFiles(folder, it.key());
            ::close(folder);
        }
        return;
    }
    d->cleanupLeftReport.clear();

    // The files being written are never deleted: this writer's own, and the targets of the
    // "_current" links (a module of another process sharing the folder).
    QSet<FileId> current;
    for (const OpenFile &file : qAsConst(d->files)) {
        if (file.fd >= 0)
            current.insert(qMakePair(quint64(file.device), quint64(file.inode)));
    }

    const qint64 limit = ZAVClock::currentDateTime().addDays(-maxAge).toMSecsSinceEpoch();
    QSet<FileId> visited;
    QStringList names;
    for (const QByteArray &name : folderEntries(rootFolder)) {
        if (!name.startsWith('.'))
            names << QFile::decodeName(name);
    }
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &ownName : qAsConst(names)) {
        if (ownName.endsWith(QLatin1String("Logging")))
            continue;
        const QByteArray name = QFile::encodeName(ownName);
        struct stat st;
        if (::fstatat(rootFolder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        int folder = -1;
        if (S_ISDIR(st.st_mode)) {
            folder = ::openat(rootFolder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } else if (S_ISLNK(st.st_mode)) {
            // A linked folder is walked only when the folder it opened lies inside the log root
            // that was opened; old files elsewhere are not this writer's to delete.
            folder = ::openat(rootFolder, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0 && !liesBelow(folder, rootId, asRoot ? &owner : nullptr)) {
                ::close(folder);
                folder = -1;
            }
        }
        if (folder < 0)
            continue;
        if (::fstat(folder, &st) != 0 || visited.contains(fileIdOf(st)) || (asRoot && st.st_uid != owner)) {
            ::close(folder);
            continue;
        }
        visited.insert(fileIdOf(st));
        cleanFolder(folder, ownName, limit, maxDir, current);
        ::close(folder);
    }
    ::close(rootFolder);
}
