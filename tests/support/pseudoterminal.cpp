/*
 * Tries once to open a pseudo-terminal pair and keeps the outcome for the rest of the process. The
 * attempt stops at the first step that fails and reports it with errno's text.
 */
#include "pseudoterminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ZavTest {

namespace {

QString failure(const char *step, const char *path = nullptr)
{
    // Saved first, since building the text may allocate and change errno.
    const int error = errno;
    QString text = QLatin1String(step);
    if (path)
        text += QLatin1Char(' ') + QString::fromLocal8Bit(path);
    return text + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

QString check()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return failure("posix_openpt");
    QString missing;
    // Each failure is put into words before close(master), which could overwrite errno.
    if (::grantpt(master) != 0) {
        missing = failure("grantpt");
    } else if (::unlockpt(master) != 0) {
        missing = failure("unlockpt");
    } else if (const char *name = ::ptsname(master); !name) {
        missing = failure("ptsname");
    } else {
        const int slave = ::open(name, O_RDWR | O_NOCTTY);
        if (slave < 0)
            missing = failure("open", name);
        else
            ::close(slave);
    }
    ::close(master);
    return missing;
}

} // namespace

QString pseudoTerminalMissing()
{
    // The initialiser of a local static runs once, even when threads call together.
    static const QString missing = check();
    return missing;
}

} // namespace ZavTest
