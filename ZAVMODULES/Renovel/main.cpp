// Renovel: the update process that the start centre starts for an update run.

#include "dumpwriter.h"
#include "logmodule.h"
#include "renovel.h"
#include "zavprogramfolder.h"

#include <QCoreApplication>
#include <QFileInfo>

// Installs the dump writer before the Qt application exists, then runs the event loop with one
// Renovel unless its constructor already ended the run, and deletes it while the application
// object still lives, returning the exit code.
int main(int argc, char **argv)
{
    ZAVProgramFolder::keepFilesPrivate();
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
