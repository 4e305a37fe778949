#pragma once
// Frozen copy of how the print manager wrote a job's images as at 533209c: each image on its own
// as its element ended, through QSaveFile (written beside its place, fdatasync, rename), the
// folders not synchronised. For the benchmark's side-by-side run only; not built into the system.

#include "prtjob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSaveFile>
#include <QVector>

namespace ImageWrite533209c {

inline bool prepareImageFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return false;
    return info.exists() || QDir().mkpath(folder);
}

// PrtJob::writeToFileInside as it was then: the folder and the name resolved inside the root,
// the folder made when missing, an existing file replaced through QSaveFile.
inline QString writeToFileInside(const QString &root, const QString &fileName, const QByteArray &data,
                                 const QString &folder)
{
    QString reason;
    const QString folderPath = PrtJob::resolveInside(root, folder, &reason);
    if (folderPath.isEmpty())
        return QString();
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.trimmed().isEmpty() || QDir::isAbsolutePath(name))
        return QString();
    if (PrtJob::resolveInside(folderPath, name, &reason).isEmpty())
        return QString();
    QDir dir(folderPath);
    if (!dir.exists())
        QDir().mkpath(dir.absolutePath());
    const QString fullName = QDir::cleanPath(dir.absolutePath() + QLatin1Char('/') + name);
    QSaveFile file(fullName);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return QString();
    }
    if (!file.commit())
        return QString();
    return fullName;
}

// Returns how many images took their places.
inline int writeImages(const QString &mImageDir, const QVector<QPair<QString, QByteArray>> &images)
{
    int written = 0;
    for (const auto &image : images) {
        const QString &imageName = image.first;
        const QString path = QDir::cleanPath(QFileInfo(mImageDir + QLatin1Char('/') + imageName).absoluteFilePath());
        const QByteArray bytes = QByteArray::fromBase64(image.second);
        const QString lower = imageName.toLower();
        const QString relative = QDir(mImageDir).relativeFilePath(path);
        if (lower.endsWith(QLatin1String(".so")) || lower.endsWith(QLatin1String(".jar")) ||
            lower.endsWith(QLatin1String(".class")) ||
            relative.section(QLatin1Char('/'), 0, 0).compare(QLatin1String("FOPLIBS"), Qt::CaseInsensitive) == 0)
            continue;
        if (!prepareImageFolder(mImageDir))
            continue;
        QString name = imageName;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const int slash = name.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : name.left(slash);
        const QString file = name.mid(slash + 1);
        const QString done = writeToFileInside(mImageDir, file, bytes, folder.isEmpty() ? mImageDir : folder);
        if (done.isEmpty())
            continue;
        QFile::setPermissions(done, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        ++written;
    }
    return written;
}

} // namespace ImageWrite533209c
