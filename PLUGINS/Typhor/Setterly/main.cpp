// The formatting-objects worker program: crash handler first, then the worker with the embedded
// Java formatter, until the print manager closes it or contact is lost.
#include "dumpwriter.h"
#include "javaformatter.h"
#include "logmodule.h"
#include "setterly.h"
#include "zavprogramfolder.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char **argv)
{
    ZAVProgramFolder::keepFilesPrivate();
    DumpWriter::install(QString::fromLocal8Bit(argv[0]), QStringLiteral("1.6.10.24"), false);
    QCoreApplication app(argc, argv);
    int code = 0;
    {
        Setterly worker(argc, argv, std::make_unique<JavaFormatter>());
        code = worker.earlyExitCode() != 0 ? worker.earlyExitCode() : app.exec();
        ZAVLOG(DEBUG, worker.getModuleName()) << "Setterly exitCode: " << code;
    }
    return code;
}
