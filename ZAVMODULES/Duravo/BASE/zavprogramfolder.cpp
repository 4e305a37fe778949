#include "zavprogramfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

bool ZAVProgramFolder::isWritable(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // access() also answers for a read-only mount, where the permission bits still say
    // writable (and root passes every permission check).
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString ZAVProgramFolder::standIn(const QString &folder)
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    return QDir::cleanPath(data + QStringLiteral("/zavira/WORK/") + absolute);
}

QString ZAVProgramFolder::writableFolder(const QString &folder)
{
    // A folder that is not there yet is made where it was asked for, as it always was.
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || isWritable(folder))
        return folder;
    const QString standInFolder = standIn(folder);
    if (!QFileInfo::exists(standInFolder) && QDir().mkpath(standInFolder)) {
        // Print data and crash reports are the user's own.
        QFile::setPermissions(standInFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return standInFolder;
}
