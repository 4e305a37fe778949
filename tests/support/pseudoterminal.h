#pragma once
// Whether the machine gives a test pseudo-terminals. A root without a devpts mount (a chroot that
// binds /dev alone, a bare container) has none: there a serial device cannot be simulated at all,
// and the tests that need one skip, saying why. Where pseudo-terminals exist such a test runs and
// fails as usual when its fixture (socat, a simulated device) misbehaves.

#include <QString>
#include <QtTest>

namespace ZavTest {

// Opens a master (posix_openpt, grantpt, unlockpt) and its slave by name, once per process; the
// text says what failed, empty when a pseudo-terminal could be opened.
QString pseudoTerminalMissing();

} // namespace ZavTest

// In a test function: skips it when no pseudo-terminal can be opened here.
#define ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL()                                                                   \
    do {                                                                                                     \
        const QString zavPtyMissing_ = ZavTest::pseudoTerminalMissing();                                     \
        if (!zavPtyMissing_.isEmpty())                                                                       \
            QSKIP(qPrintable(QStringLiteral("This machine gives no pseudo-terminal (%1); a serial device "   \
                                            "cannot be simulated here.")                                     \
                                 .arg(zavPtyMissing_)));                                                     \
    } while (false)
