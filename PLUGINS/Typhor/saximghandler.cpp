#include "saximghandler.h"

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
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <errno.h>
#include <fcntl.h>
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

    // False where the caller has to write the folders itself (too many waiting, no thread).
    bool hand(const QSet<QByteArray> &folders)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mPending.size() + folders.size() > kPendingBound)
            return false;
        if (!mRunning) {
            try {
                std::thread(&FolderSyncer::run, this).detach();
            } catch (const std::system_error &) {
                return false;
            }
            mRunning = true;
        }
        mPending.unite(folders);
        mWork.notify_all();
        return true;
    }

    // Until every folder handed over before has been written.
    void waitForAll()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mDone.wait(lock, [this] { return mPending.isEmpty() && !mWriting; });
    }

private:
    static constexpr int kPendingBound = 4096;

    void run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            if (mPending.isEmpty() &&
                !mWork.wait_for(lock, std::chrono::seconds(10), [this] { return !mPending.isEmpty(); })) {
                mRunning = false;
                return;
            }
            const QSet<QByteArray> folders = std::exchange(mPending, {});
            mWriting = true;
            lock.unlock();
            syncFolders(folders);
            lock.lock();
            mWriting = false;
            mDone.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWork;
    std::condition_variable mDone;
    QSet<QByteArray> mPending;
    bool mRunning = false;
    bool mWriting = false;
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

void SaxImgHandler::writeImages()
{
    const QVector<QPair<QString, QByteArray>> images = std::exchange(mRead, {});
    if (images.isEmpty())
        return;
    QString folderReason;
    if (!prepareImageFolder(mImageDir, &folderReason)) {
        for (int i = 0; i < images.size(); ++i)
            TYPHORLOG(ERROR) << "Image refused: " << folderReason;
        return;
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
    };
    QVector<Pending> pending;
    QSet<QString> madeFolders;
    // A job of a few files keeps them open until they are synchronised; a larger one closes each
    // at once (a job may hold more files than a process may keep open).
    int toWrite = 0;
    for (int i = 0; i < images.size(); ++i)
        toWrite += !targets.at(i).isEmpty() && lastForTarget.value(targets.at(i)) == i;
    const bool oneByOne = toWrite <= kFilesSyncedOneByOne;
    for (int i = 0; i < images.size(); ++i) {
        const QString &target = targets.at(i);
        if (target.isEmpty() || lastForTarget.value(target) != i)
            continue;
        const QString folder = QFileInfo(target).path();
        if (!madeFolders.contains(folder)) {
            if (!QFileInfo::exists(folder))
                QDir().mkpath(folder);
            madeFolders.insert(folder);
        }
        const QByteArray bytes = QByteArray::fromBase64(images.at(i).second);
        QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.image-XXXXXX"));
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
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
        pending.append({target, temporary, oneByOne ? fd : -1});
    }
    if (pending.isEmpty())
        return;
    std::vector<int> errors(size_t(pending.size()), 0);
    if (oneByOne) {
        std::vector<int> open;
        open.reserve(size_t(pending.size()));
        for (const Pending &file : qAsConst(pending))
            open.push_back(file.fd);
        errors = syncFiles(open);
        for (int i = 0; i < pending.size(); ++i) {
            if (::close(pending.at(i).fd) != 0 && errors[size_t(i)] == 0)
                errors[size_t(i)] = errno;
        }
    } else if (const int error = syncFileSystem(mImageDir)) {
        // Which of the files did not reach the disk is not known: none of them takes its place.
        std::fill(errors.begin(), errors.end(), error);
    }
    QVector<Pending> written;
    written.reserve(pending.size());
    for (int i = 0; i < pending.size(); ++i) {
        const int error = errors[size_t(i)];
        if (error != 0) {
            ::unlink(pending.at(i).temporary.constData());
            TYPHORLOG(FATAL) << "File couldn't be written: " << pending.at(i).target << " Error: " << error;
            continue;
        }
        written.append(pending.at(i));
    }
    if (written.isEmpty())
        return;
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
    if (!oneByOne || !FolderSyncer::instance().hand(renamedIn))
        syncFolders(renamedIn);
}

void SaxImgHandler::waitForRenamedFolders()
{
    FolderSyncer::instance().waitForAll();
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
