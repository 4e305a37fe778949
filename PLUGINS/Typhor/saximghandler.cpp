#include "saximghandler.h"

#include "imagewriterclaim.h"
#include "logmodule.h"
#include "prtjob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <unistd.h>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

QT_WARNING_DISABLE_DEPRECATED

namespace {

// The image folder is the jobs' own: made when missing, and never a link to somewhere else.
bool prepareImageFolder(const QString &folder, QString *reason)
{
    if (folder.isEmpty()) {
        *reason = QStringLiteral("no plug-in folder");
        return false;
    }
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        *reason = QStringLiteral("the image folder is no folder of its own: ") + folder;
        return false;
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        *reason = QStringLiteral("the image folder cannot be created: ") + folder;
        return false;
    }
    return true;
}

// A job of up to this many files waits for each of them by itself, and for nothing else on the
// disk; a larger one waits for its file system once, which costs no more however many files it
// holds (one sync of each of thousands of files costs the disk a write of its own for each).
constexpr int kFilesSyncedOneByOne = 64;

// Threads that wait for the written images at once: a file system commits waits that meet into
// one, so a job of several images costs about one wait rather than one per image.
constexpr int kSyncThreads = 16;

// Descriptors a job leaves to the rest of the process while it keeps its files open.
constexpr int kDescriptorsLeftFree = 16;

// Folders a job marks as its own while it writes there (one descriptor each).
constexpr int kClaimedFolders = 16;

// The number of descriptors the process may have open.
long openFilesLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > rlim_t(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return long(limit.rlim_cur);
}

// Waits until the data of each open file has reached the disk; the result per file is 0 or the
// error. Only these files are waited for, not what other programs left unwritten on the same disk.
std::vector<int> syncFiles(const std::vector<int> &files)
{
    std::vector<int> errors(files.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&files, &errors, &next] {
        for (size_t i = next++; i < files.size(); i = next++) {
            int result;
            do
                result = ::fdatasync(files[i]);
            while (result != 0 && errno == EINTR);
            // A file that cannot be synchronised (EINVAL) is written when its file system writes.
            if (result != 0 && errno != EINVAL)
                errors[i] = errno;
        }
    };
    std::vector<std::thread> helpers;
    const int count = std::min(kSyncThreads, int(files.size())) - 1;
    helpers.reserve(size_t(std::max(count, 0)));
    for (int t = 0; t < count; ++t) {
        // Where the system gives no more threads, the ones there are (this one at least) do it all.
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
    return errors;
}

// Waits until everything written to the file system that holds the folder has reached the disk;
// 0 or the error.
int syncFileSystem(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Writes the folders' entries to disk; false where one could not be.
bool syncFolders(const QSet<QByteArray> &folders)
{
    bool all = true;
    for (const QByteArray &folder : folders) {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            int result;
            do
                result = ::fsync(fd);
            while (result != 0 && errno == EINTR);
            error = result != 0 ? errno : 0;
            ::close(fd);
        }
        if (error != 0) {
            TYPHORLOG(FATAL) << "Folder couldn't be written: " << QFile::decodeName(folder) << " Error: " << error;
            all = false;
        }
    }
    return all;
}

} // namespace

// The folders one job's images were renamed into, handed to be written beside the job.
struct RenamedFolders
{
    QSet<QByteArray> folders;
    // Set under the writer's lock once they have been written.
    bool written = false;
};

namespace {

// Writes the folders that jobs of a few images renamed into to disk, beside the jobs: such a job
// waits for its images' data only, and their new names follow within moments. One thread for the
// whole process, started when there is work and ended when there is none for a while; the
// folders waiting are bounded, beyond that the job writes its folders itself.
class FolderSyncer
{
public:
    static FolderSyncer &instance()
    {
        // Never destroyed: its thread may still be writing as the process ends.
        static FolderSyncer *syncer = new FolderSyncer;
        return *syncer;
    }

    // The job's share, to wait for; null where the caller has to write the folders itself (too
    // many waiting, no thread).
    std::shared_ptr<RenamedFolders> hand(const QSet<QByteArray> &folders)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mPendingFolders + folders.size() > kPendingBound)
            return nullptr;
        if (!mRunning) {
            try {
                std::thread(&FolderSyncer::run, this).detach();
            } catch (const std::system_error &) {
                return nullptr;
            }
            mRunning = true;
        }
        auto share = std::make_shared<RenamedFolders>();
        share->folders = folders;
        mPending.push_back(share);
        mPendingFolders += folders.size();
        mWork.notify_all();
        return share;
    }

    // Until the folders of this share are on the disk: written beside the job by now, else
    // written here and now. What other jobs handed, before or after, is not waited for.
    void waitFor(const std::shared_ptr<RenamedFolders> &share)
    {
        if (!share)
            return;
        std::unique_lock<std::mutex> lock(mMutex);
        if (share->written)
            return;
        const auto queued = std::find(mPending.begin(), mPending.end(), share);
        if (queued != mPending.end()) {
            mPendingFolders -= share->folders.size();
            mPending.erase(queued);
        }
        lock.unlock();
        // The folders of a share do not change once handed.
        syncFolders(share->folders);
        lock.lock();
        share->written = true;
    }

private:
    static constexpr int kPendingBound = 4096;

    void run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            if (mPending.empty() &&
                !mWork.wait_for(lock, std::chrono::seconds(10), [this] { return !mPending.empty(); })) {
                mRunning = false;
                return;
            }
            const std::vector<std::shared_ptr<RenamedFolders>> shares = std::exchange(mPending, {});
            mPendingFolders = 0;
            QSet<QByteArray> folders;
            for (const auto &share : shares)
                folders.unite(share->folders);
            lock.unlock();
            syncFolders(folders);
            lock.lock();
            for (const auto &share : shares)
                share->written = true;
        }
    }

    std::mutex mMutex;
    std::condition_variable mWork;
    std::vector<std::shared_ptr<RenamedFolders>> mPending;
    int mPendingFolders = 0;
    bool mRunning = false;
};

} // namespace

SaxImgHandler::SaxImgHandler(const QString &folder) : mImageDir(folder) {}

bool SaxImgHandler::startElement(const QString &, const QString &, const QString &qName, const QXmlAttributes &atts)
{
    if (qName == QLatin1String("IMAGE")) {
        mImageName = atts.value(QStringLiteral("name"));
        mHasImageName = !mImageName.isEmpty();
        mImageText.clear();
    }
    return true;
}

bool SaxImgHandler::endElement(const QString &, const QString &, const QString &qName)
{
    if (qName != QLatin1String("IMAGE"))
        return true;
    if (mHasImageName && !mImageText.isEmpty())
        mRead.append(qMakePair(mImageName, mImageText.toUtf8()));
    mHasImageName = false;
    return true;
}

void SaxImgHandler::saveImage(const QString &imageName, const QByteArray &text)
{
    if (imageName.isEmpty() || text.isEmpty())
        return;
    mRead.append(qMakePair(imageName, text));
}

QString SaxImgHandler::imageTarget(const QString &imageName, FolderLooks *folders, QString *reason) const
{
    // A job must not replace what the print manager and its workers load.
    const QString path = QDir::cleanPath(QFileInfo(mImageDir + QLatin1Char('/') + imageName).absoluteFilePath());
    const QString lower = imageName.toLower();
    const QString relative = QDir(mImageDir).relativeFilePath(path);
    if (lower.endsWith(QLatin1String(".so")) || lower.endsWith(QLatin1String(".jar")) ||
        lower.endsWith(QLatin1String(".class")) ||
        relative.section(QLatin1Char('/'), 0, 0).compare(QLatin1String("FOPLIBS"), Qt::CaseInsensitive) == 0) {
        *reason = QStringLiteral("the name would replace a program file: ") + imageName;
        return QString();
    }
    // The name comes from the host: the image stays below the image folder, its folder part
    // made there when missing. Each folder is looked at once per section.
    QString name = imageName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? mImageDir : name.left(slash);
    const QString file = name.mid(slash + 1);
    auto known = folders->constFind(folder);
    if (known == folders->constEnd()) {
        QString folderReason;
        const QString resolved = PrtJob::resolveInside(mImageDir, folder, &folderReason);
        known = folders->insert(folder, qMakePair(resolved, folderReason));
    }
    const QString &folderPath = known.value().first;
    if (folderPath.isEmpty()) {
        *reason = known.value().second;
        return QString();
    }
    if (file.trimmed().isEmpty()) {
        *reason = QStringLiteral("the file name is empty or absolute: ") + file;
        return QString();
    }
    // The writers' own hidden files (their marks, their files on the way) are none of the job's.
    if (file.startsWith(QLatin1String(".image-"))) {
        *reason = QStringLiteral("the name is one of the image writers' own files: ") + file;
        return QString();
    }
    // A plain name in a folder already found inside: the file lies in it unless the name climbs
    // out or is a link, which the full look decides.
    const QString target = QDir::cleanPath(folderPath + QLatin1Char('/') + file);
    const QString prefix = folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
    const QFileInfo info(target);
    if (!target.startsWith(prefix) || info.isSymLink()) {
        if (PrtJob::resolveInside(folderPath, file, reason).isEmpty())
            return QString();
    }
    return target;
}

std::shared_ptr<RenamedFolders> SaxImgHandler::writeImages()
{
    const QVector<QPair<QString, QByteArray>> images = std::exchange(mRead, {});
    if (images.isEmpty())
        return nullptr;
    QString folderReason;
    if (!prepareImageFolder(mImageDir, &folderReason)) {
        for (int i = 0; i < images.size(); ++i)
            TYPHORLOG(ERROR) << "Image refused: " << folderReason;
        return nullptr;
    }
    // Where each image goes; of several images for one file only the last one counts, as if each
    // had replaced the one before.
    QHash<QString, QString> targetOfName;
    FolderLooks folders;
    QHash<QString, int> lastForTarget;
    QVector<QString> targets(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const QString &name = images.at(i).first;
        TYPHORLOG(DEBUG) << "Saving image: "
                         << QDir::cleanPath(QFileInfo(mImageDir + QLatin1Char('/') + name).absoluteFilePath());
        auto known = targetOfName.constFind(name);
        if (known == targetOfName.constEnd()) {
            QString reason;
            known = targetOfName.insert(name, imageTarget(name, &folders, &reason));
            if (known.value().isEmpty())
                TYPHORLOG(ERROR) << "Image refused: " << reason;
        }
        targets[i] = known.value();
        if (!targets.at(i).isEmpty())
            lastForTarget.insert(targets.at(i), i);
    }

    // Each file is written beside its place under a name of its own, the user's alone; the
    // written files reach the disk, and only then take their places, each by one rename: a
    // reader, or a machine that stops, finds the old image or the new one, never a part of one.
    struct Pending
    {
        QString target;
        QByteArray temporary;
        int fd;
        int error;
    };
    // The writer's mark in each folder it writes into, held until its files are in place: a
    // job in that folder after this one is killed removes what this one left.
    std::map<QString, std::unique_ptr<ImageWriterClaim>> claims;
    int heldClaims = 0;
    QVector<Pending> pending;
    // A job of a few files keeps them open until they are synchronised; a larger one closes each
    // at once (a job may hold more files than a process may keep open).
    int toWrite = 0;
    for (int i = 0; i < images.size(); ++i)
        toWrite += !targets.at(i).isEmpty() && lastForTarget.value(targets.at(i)) == i;
    const bool oneByOne = toWrite <= kFilesSyncedOneByOne;
    // The files kept open are never more than the process has descriptors for: where few are
    // left, the ones open are synchronised and closed before the next file is opened.
    const long descriptorLimit = openFilesLimit();
    QVector<int> open;
    auto syncOpen = [&pending, &open] {
        if (open.isEmpty())
            return;
        std::vector<int> fds;
        fds.reserve(size_t(open.size()));
        for (const int at : qAsConst(open))
            fds.push_back(pending.at(at).fd);
        const std::vector<int> errors = syncFiles(fds);
        for (int i = 0; i < open.size(); ++i) {
            Pending &file = pending[open.at(i)];
            file.error = errors[size_t(i)];
            if (::close(file.fd) != 0 && file.error == 0)
                file.error = errno;
            file.fd = -1;
        }
        open.clear();
    };
    for (int i = 0; i < images.size(); ++i) {
        const QString &target = targets.at(i);
        if (target.isEmpty() || lastForTarget.value(target) != i)
            continue;
        const QString folder = QFileInfo(target).path();
        std::unique_ptr<ImageWriterClaim> &claim = claims[folder];
        if (!claim) {
            if (!QFileInfo::exists(folder))
                QDir().mkpath(folder);
            // A descriptor each, for the whole job: a job of images in very many folders marks
            // the first ones only, and its files in the others are left to nobody.
            claim = std::make_unique<ImageWriterClaim>(folder, heldClaims < kClaimedFolders);
            heldClaims += claim->isHeld();
            // What writers killed while writing here left goes now; a live writer's files stay.
            ImageWriterClaim::removeLeftovers(folder);
        }
        const QByteArray bytes = QByteArray::fromBase64(images.at(i).second);
        const QByteArray pattern = claim->temporaryPattern();
        QByteArray temporary = pattern;
        int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !open.isEmpty()) {
            // Others of the process took the descriptors counted on: those of this job go first.
            syncOpen();
            temporary = pattern;
            fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        }
        bool ok = fd >= 0;
        int error = ok ? 0 : errno;
        for (qint64 done = 0; ok && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            error = ok ? 0 : errno;
            done += ok ? n : 0;
        }
        if (fd >= 0 && (!ok || !oneByOne) && ::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            if (fd >= 0)
                ::unlink(temporary.constData());
            TYPHORLOG(FATAL) << "File couldn't be written: " << target << " Error: " << error;
            continue;
        }
        pending.append({target, temporary, oneByOne ? fd : -1, 0});
        if (oneByOne) {
            open.append(pending.size() - 1);
            // Descriptors are handed out lowest first: every one below this is taken.
            if (fd >= descriptorLimit - kDescriptorsLeftFree)
                syncOpen();
        }
    }
    if (pending.isEmpty())
        return nullptr;
    if (oneByOne) {
        syncOpen();
    } else if (const int error = syncFileSystem(mImageDir)) {
        // Which of the files did not reach the disk is not known: none of them takes its place.
        for (Pending &file : pending)
            file.error = error;
    }
    QVector<Pending> written;
    written.reserve(pending.size());
    for (const Pending &file : qAsConst(pending)) {
        if (file.error != 0) {
            ::unlink(file.temporary.constData());
            TYPHORLOG(FATAL) << "File couldn't be written: " << file.target << " Error: " << file.error;
            continue;
        }
        written.append(file);
    }
    if (written.isEmpty())
        return nullptr;
    QSet<QByteArray> renamedIn;
    for (const Pending &file : qAsConst(written)) {
        if (::rename(file.temporary.constData(), QFile::encodeName(file.target).constData()) != 0) {
            const int error = errno;
            ::unlink(file.temporary.constData());
            TYPHORLOG(FATAL) << "File couldn't be written: " << file.target << " Error: " << error;
            continue;
        }
        renamedIn.insert(QFile::encodeName(QFileInfo(file.target).path()));
        TYPHORLOG(DEBUG) << "File written: " << file.target;
        ++mWritten;
    }
    // The new names reach the disk too: a job of many images waits for them, as its one wait for
    // the disk covers all of them; a job of a few leaves them to be written beside it, which
    // would otherwise cost it a second wait as long as the first.
    if (renamedIn.isEmpty())
        return nullptr;
    if (oneByOne) {
        if (std::shared_ptr<RenamedFolders> share = FolderSyncer::instance().hand(renamedIn))
            return share;
    }
    syncFolders(renamedIn);
    return nullptr;
}

void SaxImgHandler::waitForRenamedFolders(const std::shared_ptr<RenamedFolders> &folders)
{
    FolderSyncer::instance().waitFor(folders);
}

bool SaxImgHandler::characters(const QString &ch)
{
    mImageText += ch;
    return true;
}

QString SaxImgHandler::errorString() const
{
    return QXmlDefaultHandler::errorString();
}

bool SaxImgHandler::warning(const QXmlParseException &exception)
{
    TYPHORLOG(WARNING) << "SaxImgHandler::warning: " << exception.message() << " in line " << exception.lineNumber()
                       << " column " << exception.columnNumber();
    return true;
}

bool SaxImgHandler::error(const QXmlParseException &exception)
{
    TYPHORLOG(FATAL) << "SaxImgHandler::error: " << exception.message() << " in line " << exception.lineNumber()
                     << " column " << exception.columnNumber();
    return true;
}

bool SaxImgHandler::fatalError(const QXmlParseException &exception)
{
    TYPHORLOG(FATAL) << "SaxImgHandler::fatalError: " << exception.message() << " in line "
                     << exception.lineNumber() << " column " << exception.columnNumber();
    return true;
}
