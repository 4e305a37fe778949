/*
 * Takes write access to a folder away from the running process and confirms it by trying to create
 * a file. A folder that already refuses is left alone; otherwise the process enters a mount
 * namespace, cuts mount propagation, binds the folder onto itself and remounts that bind
 * read-only. Each step relies on the one before, and the first failure ends the sequence with a
 * text in *error.
 */
#include "readonlyfolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ZavTest {

namespace {

// Reads errno, so it has to come straight after the call that failed.
QString lastError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeProcFile(const char *path, const QByteArray &data)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel takes an id map in a single write, so a short write counts as failure.
    const bool written = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    return written;
}

// A mount namespace of the process's own: directly where the process may (root), else inside a
// user namespace that maps the process's own user and group onto themselves.
bool enterMountNamespace(QString *how, QString *error)
{
    if (::unshare(CLONE_NEWNS) == 0) {
        *how = QStringLiteral("a read-only bind mount in a private mount namespace");
        return true;
    }
    // Read before the unshare below: in a new user namespace without a map these calls give the
    // overflow id.
    const QByteArray uid = QByteArray::number(uint(::geteuid()));
    const QByteArray gid = QByteArray::number(uint(::getegid()));
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        *error = lastError("no mount namespace can be made (unshare)");
        return false;
    }
    // Without privilege, gid_map can be written only after setgroups is denied. The result goes
    // unchecked because the gid_map write then fails itself.
    writeProcFile("/proc/self/setgroups", "deny");
    // For user 1000 the line is "1000 1000 1": id inside, id outside, a range of one.
    if (!writeProcFile("/proc/self/uid_map", uid + ' ' + uid + " 1\n")
        || !writeProcFile("/proc/self/gid_map", gid + ' ' + gid + " 1\n")) {
        *error = lastError("the user namespace's ids cannot be mapped");
        return false;
    }
    *how = QStringLiteral("a read-only bind mount in a private user and mount namespace");
    return true;
}

} // namespace

bool canWriteFolder(const QString &folder)
{
    // mkstemp replaces the X's in place, so name afterwards holds the file to unlink.
    QByteArray name = QFile::encodeName(QDir(folder).absoluteFilePath(QStringLiteral(".writetest-XXXXXX")));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.constData());
    return true;
}

bool makeFolderReadOnly(const QString &folder, QString *how, QString *error)
{
    if (!QDir(folder).exists()) {
        *error = QStringLiteral("no folder %1").arg(folder);
        return false;
    }
    if (!canWriteFolder(folder)) {
        *how = QStringLiteral("the folder's permissions");
        return true;
    }
    // A later failure does not undo this: the process stays in the new namespace, with *how
    // already set.
    if (!enterMountNamespace(how, error))
        return false;
    const QByteArray path = QFile::encodeName(QDir(folder).canonicalPath());
    // Nothing of this namespace's mounts reaches the others.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *error = lastError("the mounts cannot be made private");
        return false;
    }
    // Gives the folder a mount of its own, so that the read-only remount does not hit the whole
    // file system.
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        *error = lastError("the folder cannot be bound onto itself");
        return false;
    }
    // The flags the file system is mounted with stay (a user namespace may not drop them).
    struct statvfs info {};
    unsigned long kept = 0;
    if (::statvfs(path.constData(), &info) == 0) {
        if (info.f_flag & ST_NOSUID)
            kept |= MS_NOSUID;
        if (info.f_flag & ST_NODEV)
            kept |= MS_NODEV;
        if (info.f_flag & ST_NOEXEC)
            kept |= MS_NOEXEC;
        if (info.f_flag & ST_NOATIME)
            kept |= MS_NOATIME;
        if (info.f_flag & ST_NODIRATIME)
            kept |= MS_NODIRATIME;
        if (info.f_flag & ST_RELATIME)
            kept |= MS_RELATIME;
    }
    // A plain bind ignores MS_RDONLY, hence this second call; MS_BIND with MS_REMOUNT changes the
    // flags of this mount only.
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | kept, nullptr) != 0) {
        *error = lastError("the folder cannot be made read-only");
        return false;
    }
    if (canWriteFolder(folder)) {
        *error = QStringLiteral("the folder is still writable after the read-only mount");
        return false;
    }
    return true;
}

} // namespace ZavTest
