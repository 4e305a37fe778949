#include "imagewriterclaim.h"

#include "logmodule.h"

#include <QFile>
#include <QVector>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

namespace {

const QByteArray kLockPrefix = QByteArrayLiteral(".image-lock-");
const QByteArray kTemporaryPrefix = QByteArrayLiteral(".image-");
// The characters mkostemp puts in place of "XXXXXX".
constexpr int kIdLength = 6;
// Lock files of writers that are gone, held at once while their temporaries are removed.
constexpr int kHeldAtOnce = 32;

// Takes the lock of the open file without waiting; false with errno where another holds it or
// the file system has no such locks.
bool lockOpenFile(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    int result;
    do
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// The open file is still the one under the name: not removed (by a cleaner) since it was opened.
bool stillNamed(int fd, int folder, const char *name)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(named.st_mode) && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool isIdCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The id of a lock file's name ".image-lock-<id>"; empty for any other name.
QByteArray lockId(const QByteArray &name)
{
    if (name.size() != kLockPrefix.size() + kIdLength || !name.startsWith(kLockPrefix))
        return QByteArray();
    const QByteArray id = name.mid(kLockPrefix.size());
    for (const char c : id) {
        if (!isIdCharacter(c))
            return QByteArray();
    }
    return id;
}

// The writer's id of a marked temporary's name ".image-<id>-XXXXXX"; empty for any other name.
QByteArray temporaryId(const QByteArray &name)
{
    if (name.size() != kTemporaryPrefix.size() + kIdLength + 1 + kIdLength || !name.startsWith(kTemporaryPrefix) ||
        name.at(kTemporaryPrefix.size() + kIdLength) != '-')
        return QByteArray();
    return name.mid(kTemporaryPrefix.size(), kIdLength);
}

struct Gone
{
    QByteArray lockName;
    int fd;
};

// Removes the temporaries of the writers whose lock files are held here, then the lock files,
// and lets them go; the number of temporaries removed.
int removeTemporariesOf(DIR *dir, QVector<Gone> *gone, const QByteArray &folder)
{
    if (gone->isEmpty())
        return 0;
    QVector<QByteArray> ids;
    for (const Gone &writer : qAsConst(*gone))
        ids.append(lockId(writer.lockName));
    const int folderFd = ::dirfd(dir);
    int removed = 0;
    // Listed anew: a writer may have made more of them between the first listing and its end.
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const QByteArray id = temporaryId(name);
        if (id.isEmpty() || !ids.contains(id))
            continue;
        if (::unlinkat(folderFd, name.constData(), 0) == 0)
            ++removed;
        else if (errno != ENOENT)
            TYPHORLOG(WARNING) << "A left-over image file could not be removed: " << QFile::decodeName(folder + '/' + name)
                               << " Error: " << errno;
    }
    for (const Gone &writer : qAsConst(*gone)) {
        ::unlinkat(folderFd, writer.lockName.constData(), 0);
        ::close(writer.fd);
    }
    gone->clear();
    return removed;
}

} // namespace

ImageWriterClaim::ImageWriterClaim(const QString &folder, bool hold) : mFolder(QFile::encodeName(folder))
{
    if (!hold)
        return;
    // A cleaner may find the new lock file before it is locked here and take it for a writer's
    // that is gone: it removes it then, which is seen once the lock is held, and a new one is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QByteArray path = mFolder + '/' + kLockPrefix + QByteArray(kIdLength, 'X');
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            return;
        if (!lockOpenFile(fd)) {
            const int error = errno;
            // Held by a cleaner, which removes it; any other failure: no lock on this file system.
            if (error != EAGAIN && error != EACCES)
                ::unlink(path.constData());
            ::close(fd);
            if (error != EAGAIN && error != EACCES)
                return;
            continue;
        }
        const QByteArray name = path.mid(mFolder.size() + 1);
        const int folderFd = ::open(mFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool named = folderFd >= 0 && stillNamed(fd, folderFd, name.constData());
        if (folderFd >= 0)
            ::close(folderFd);
        if (!named) {
            ::close(fd);
            continue;
        }
        mFd = fd;
        mLockFile = path;
        mId = name.mid(kLockPrefix.size());
        return;
    }
}

ImageWriterClaim::~ImageWriterClaim()
{
    if (mFd < 0)
        return;
    // Unnamed first: a cleaner that opened it before finds it gone once it has the lock.
    ::unlink(mLockFile.constData());
    ::close(mFd);
}

QByteArray ImageWriterClaim::temporaryPattern() const
{
    if (mFd < 0)
        return mFolder + '/' + kTemporaryPrefix + QByteArray(kIdLength, 'X');
    return mFolder + '/' + kTemporaryPrefix + mId + '-' + QByteArray(kIdLength, 'X');
}

int ImageWriterClaim::removeLeftovers(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return 0;
    QVector<QByteArray> locks;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!lockId(name).isEmpty())
            locks.append(name);
    }
    const int folderFd = ::dirfd(dir);
    QVector<Gone> gone;
    int removed = 0;
    for (const QByteArray &name : qAsConst(locks)) {
        // A file another user's writer made, or one gone meanwhile, cannot be opened: it stays.
        const int fd = ::openat(folderFd, name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // Its writer holds it (it lives), or no lock can be told here: its temporaries stay.
        if (!lockOpenFile(fd) || !stillNamed(fd, folderFd, name.constData())) {
            ::close(fd);
            continue;
        }
        gone.append({name, fd});
        if (gone.size() >= kHeldAtOnce)
            removed += removeTemporariesOf(dir, &gone, path);
    }
    removed += removeTemporariesOf(dir, &gone, path);
    ::closedir(dir);
    if (removed > 0)
        TYPHORLOG(INFO) << "Removed " << removed << " image files left by writers that ended early in " << folder;
    return removed;
}
