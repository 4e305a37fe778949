#include "updmodule.h"

#include "logmodule.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

int UPDModule::cleanupUpdateFiles(const QString &folder)
{
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QFileInfo(it.next()).absoluteFilePath();
        if (!path.endsWith(QLatin1String("_tempDelete")))
            continue;
        ZAVLOG(DEBUG, QStringLiteral("MARVOLT")) << "UPDATE Cleanup: " << path;
        if (QFile::remove(path))
            ++removed;
        else
            ZAVLOG(ERROR, QStringLiteral("MARVOLT")) << "Cant't remove: " << path;
    }
    return removed;
}
