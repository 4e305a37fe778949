// The formatting-objects worker program: crash handler first, then the worker with the embedded
// Java formatter, until the print manager closes it or contact is lost.
#include "dumpwriter.h"
#include "javaformatter.h"
#include "logmodule.h"
#include "setterly.h"

#include <QCoreApplication>

#include <memory>

#include <sys/stat.h>

int main(int argc, char **argv)
{
    // What this program makes (logs, print results, job files, profiles, caches) is the user's
    // own: folders 0700, files 0600. Files meant for others are given their permissions where
    // they are made.
    ::umask(S_IRWXG | S_IRWXO);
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
