// Renovel: the update process that the start centre starts for an update run.

#include "dumpwriter.h"
#include "logmodule.h"
#include "renovel.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sys/stat.h>

int main(int argc, char **argv)
{
    // What this program makes (logs, print results, job files, profiles, caches) is the user's
    // own: folders 0700, files 0600. Files meant for others are given their permissions where
    // they are made.
    ::umask(S_IRWXG | S_IRWXO);
    DumpWriter::install(QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath(), QStringLiteral("1.6.10.24"),
                        false);
    QCoreApplication application(argc, argv);
    auto *renovel = new Renovel(argc, argv);
    int exitCode = renovel->exitCode();
    if (!renovel->hasEnded()) {
        exitCode = application.exec();
        ZAVLOG(DEBUG, QStringLiteral("Renovel")) << "Renovel exitCode: " + QString::number(exitCode);
    }
    delete renovel;
    return exitCode;
}
