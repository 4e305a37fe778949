#pragma once
// Frozen copy of how the print manager wrote a job's images as at 65b0255: each file written
// beside its place, then one syncfs of the whole file system, then the renames and one fsync of
// each folder renamed into. For the benchmark's side-by-side run only; not built into the system.

#include "logmodule.h"
#include "prtjob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QVector>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace ImageWrite65b0255 {

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

using FolderLooks = QHash<QString, QPair<QString, QString>>;

inline bool prepareImageFolder(const QString &folder, QString *reason)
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

inline QString imageTarget(const QString &mImageDir, const QString &imageName, FolderLooks *folders, QString *reason)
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

// Returns how many images took their places.
inline int writeImages(const QString &mImageDir, const QVector<QPair<QString, QByteArray>> &images)
{
    int mWritten = 0;
    if (images.isEmpty())
        return 0;
    QString folderReason;
    if (!prepareImageFolder(mImageDir, &folderReason)) {
        for (int i = 0; i < images.size(); ++i)
            TYPHORLOG(ERROR) << "Image refused: " << folderReason;
        return 0;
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
            known = targetOfName.insert(name, imageTarget(mImageDir, name, &folders, &reason));
            if (known.value().isEmpty())
                TYPHORLOG(ERROR) << "Image refused: " << reason;
        }
        targets[i] = known.value();
        if (!targets.at(i).isEmpty())
            lastForTarget.insert(targets.at(i), i);
    }

    // Each file is written beside its place under a name of its own, the user's alone; the
    // written files reach the disk together, and only then take their places, each by one
    // rename: a reader, or a machine that stops, finds the old image or the new one, never a
    // part of one.
    struct Pending
    {
        QString target;
        QByteArray temporary;
    };
    QVector<Pending> pending;
    QSet<QString> madeFolders;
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
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            if (fd >= 0)
                ::unlink(temporary.constData());
            TYPHORLOG(FATAL) << "File couldn't be written: " << target << " Error: " << error;
            continue;
        }
        pending.append({target, temporary});
    }
    if (pending.isEmpty())
        return 0;
    const int folderFd = ::open(QFile::encodeName(mImageDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::syncfs(folderFd);
        ::close(folderFd);
    }
    QSet<QString> renamedIn;
    for (const Pending &file : qAsConst(pending)) {
        if (::rename(file.temporary.constData(), QFile::encodeName(file.target).constData()) != 0) {
            const int error = errno;
            ::unlink(file.temporary.constData());
            TYPHORLOG(FATAL) << "File couldn't be written: " << file.target << " Error: " << error;
            continue;
        }
        renamedIn.insert(QFileInfo(file.target).path());
        TYPHORLOG(DEBUG) << "File written: " << file.target;
        ++mWritten;
    }
    // The new names reach the disk too.
    for (const QString &folder : qAsConst(renamedIn)) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return mWritten;
}

#undef TYPHORLOG

} // namespace ImageWrite65b0255
