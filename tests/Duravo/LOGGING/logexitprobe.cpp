// A program that lives only a moment: it logs into many module folders, lets the writer's first
// clean-up start at once and returns from main straight away, so the clean-up and the process's
// end overlap.

#include "logfilethread.h"
#include "logmodule.h"

#include <QCoreApplication>
#include <QHash>
#include <QVariant>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    LogFileThread::setFirstCleanupDelay(0);
    LogModule::init({{QStringLiteral("InstanceLogPath"), QString::fromLocal8Bit(argv[1])},
                     {QStringLiteral("logLevel"), 4}});
    for (int i = 0; i < 24; ++i)
        ZAVLOG(WARNING, QStringLiteral("PROBE%1").arg(i)) << "short-lived line " << i;
    ZAVLOG(WARNING, QStringLiteral("PROBE")) << "last line before exit";
    return 0;
}
