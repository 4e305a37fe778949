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
        it.next();
        // The name decides; the path is made only for the few that go.
        if (!it.fileName().endsWith(QLatin1String("_tempDelete")))
            continue;
        const QString path = it.fileInfo().absoluteFilePath();
        ZAVLOG(DEBUG, QStringLiteral("MARVOLT")) << "UPDATE Cleanup: " << path;
        if (QFile::remove(path))
            ++removed;
        else
            ZAVLOG(ERROR, QStringLiteral("MARVOLT")) << "Cant't remove: " << path;
    }
    return removed;
}
