// Installs the crash handler and dies as told:
//   crashchild <segv|abort|overflow|fpe|none> <program path> [gui] [full]
// "none" runs the event loop briefly, so that a program with a user interface reports the
// crashes of its earlier runs.

#include "dumpwriter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

volatile int gDepthLimit = 1 << 30;
volatile int *gNowhere = nullptr;

int recurse(int depth)
{
    volatile char buffer[4096];
    buffer[0] = char(depth);
    if (depth > gDepthLimit)
        return buffer[0];
    return recurse(depth + 1) + buffer[0];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: crashchild <mode> <program path> [gui] [full]\n");
        return 2;
    }
    // No core files from the tests' crashes.
    struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);

    const QString mode = QString::fromLocal8Bit(argv[1]);
    bool gui = false;
    bool full = false;
    for (int i = 3; i < argc; ++i) {
        gui = gui || qstrcmp(argv[i], "gui") == 0;
        full = full || qstrcmp(argv[i], "full") == 0;
    }
    std::unique_ptr<QCoreApplication> application;
    if (gui)
        application = std::make_unique<QApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);

    DumpWriter::install(QString::fromLocal8Bit(argv[2]), QStringLiteral("1.6.10.24"), full);

    if (mode == QLatin1String("segv"))
        return *gNowhere;
    if (mode == QLatin1String("abort"))
        std::abort();
    if (mode == QLatin1String("overflow"))
        return recurse(0);
    if (mode == QLatin1String("fpe"))
        std::raise(SIGFPE);
    if (mode == QLatin1String("none")) {
        QTimer::singleShot(200, application.get(), &QCoreApplication::quit);
        return application->exec();
    }
    return 3;
}
