/*
 * Keeps one folder setting for the process and resolves it on each call, so a later setPath
 * changes the paths handed out from then on.
 */
#include "zavdatafolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString &folderSetting()
{
    static QString folder;
    return folder;
}

} // namespace

QString ZAVDataFolder::path()
{
    const QString &folder = folderSetting();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void ZAVDataFolder::setPath(const QString &folder)
{
    folderSetting() = folder;
}

QString ZAVDataFolder::filePath(const QString &fileName)
{
    return QDir(path()).filePath(fileName);
}
