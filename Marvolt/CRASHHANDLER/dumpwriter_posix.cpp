// The signal side of the crash handler. Everything that runs inside the handler is restricted to
// async-signal-safe calls: open/write/read/close, getpid, the thread id system call,
// clock_gettime, backtrace_symbols_fd (backtrace is primed at installation, so that it does not
// load its unwinder inside the handler) and raise. Texts are prepared at installation into
// fixed buffers; numbers are formatted by hand.

#include "dumpwriter_p.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace DumpWriterInternal {
namespace {

constexpr size_t kPathSize = 4096;
constexpr size_t kTextSize = 512;
// The emergency stack: enough for the report writer and backtrace's unwinder.
constexpr size_t kAltStackSize = 128 * 1024;
constexpr int kMaxFrames = 128;

const int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Prepared at installation; read by the handler. The ready flag is cleared while they change.
char gPrefix[kPathSize];  // "<program path>_"
char gSuffix[kTextSize];  // "_<version>_<kind>.dmp"
char gPending[kPathSize]; // "<program path>_pending_dumps.txt"
char gProgram[kPathSize];
char gVersion[kTextSize];
char gKind[32];
bool gFullDump = false;
std::atomic<bool> gReady{false};
bool gHandlersInstalled = false;

// The thread that is writing a report; 0 while none is.
std::atomic<long> gHandlingThread{0};

void copyText(char *target, size_t size, const QByteArray &text)
{
    const size_t n = qMin(size - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), n);
    target[n] = '\0';
}

long currentThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

// Writes everything or gives up on a real error.
void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= size_t(n);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

// Decimal text of value into buffer (at least 24 bytes); returns the text.
char *formatDecimal(char *buffer, long long value, int minDigits = 1)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 && n < 22);
    while (n < minDigits && n < 22)
        digits[n++] = '0';
    int pos = 0;
    if (negative)
        buffer[pos++] = '-';
    while (n > 0)
        buffer[pos++] = digits[--n];
    buffer[pos] = '\0';
    return buffer;
}

char *formatHex(char *buffer, unsigned long long value)
{
    static const char hex[] = "0123456789abcdef";
    char digits[20];
    int n = 0;
    do {
        digits[n++] = hex[value & 0xf];
        value >>= 4;
    } while (value != 0 && n < 16);
    int pos = 0;
    buffer[pos++] = '0';
    buffer[pos++] = 'x';
    while (n > 0)
        buffer[pos++] = digits[--n];
    buffer[pos] = '\0';
    return buffer;
}

void writeNumber(int fd, long long value, int minDigits = 1)
{
    char buffer[32];
    writeText(fd, formatDecimal(buffer, value, minDigits));
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    default: return "unknown signal";
    }
}

// UTC calendar date of a day count since 1970-01-01 (H. Hinnant's civil_from_days).
void civilFromDays(long long days, long long &year, int &month, int &day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

void writeTime(int fd)
{
    struct timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        writeText(fd, "unknown");
        return;
    }
    const long long seconds = now.tv_sec;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    long long year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    writeNumber(fd, year, 4);
    writeText(fd, "-");
    writeNumber(fd, month, 2);
    writeText(fd, "-");
    writeNumber(fd, day, 2);
    writeText(fd, " ");
    writeNumber(fd, rest / 3600, 2);
    writeText(fd, ":");
    writeNumber(fd, (rest / 60) % 60, 2);
    writeText(fd, ":");
    writeNumber(fd, rest % 60, 2);
    writeText(fd, " UTC (");
    writeNumber(fd, seconds);
    writeText(fd, ")");
}

// Copies a file of /proc into the report with read/write only.
void copyFile(int fd, const char *path)
{
    const int source = ::open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        writeText(fd, "(not readable)\n");
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        writeAll(fd, buffer, size_t(n));
    }
    ::close(source);
}

void writeReport(int fd, int sig, const siginfo_t *info)
{
    writeText(fd, "Crash report\n");
    writeText(fd, "program: ");
    writeText(fd, gProgram);
    writeText(fd, "\nversion: ");
    writeText(fd, gVersion);
    writeText(fd, "\nkind: ");
    writeText(fd, gKind);
    writeText(fd, "\nprocess id: ");
    writeNumber(fd, getpid());
    writeText(fd, "\nthread id: ");
    writeNumber(fd, currentThreadId());
    writeText(fd, "\nsignal: ");
    writeNumber(fd, sig);
    writeText(fd, " ");
    writeText(fd, signalName(sig));
    if (info) {
        char hex[24];
        writeText(fd, "\nsignal code: ");
        writeNumber(fd, info->si_code);
        if (sig != SIGABRT) {
            writeText(fd, "\nfault address: ");
            writeText(fd, formatHex(hex, reinterpret_cast<unsigned long long>(info->si_addr)));
        }
    }
    writeText(fd, "\ntime: ");
    writeTime(fd);
    writeText(fd, "\n\nbacktrace:\n");
    void *frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
    writeText(fd, "\nmemory map (/proc/self/maps):\n");
    copyFile(fd, "/proc/self/maps");
    if (gFullDump) {
        writeText(fd, "\nprocess status (/proc/self/status):\n");
        copyFile(fd, "/proc/self/status");
    }
    writeText(fd, "\nend of report\n");
}

void notePending(const char *dumpPath)
{
    if (gPending[0] == '\0')
        return;
    const int fd = ::open(gPending, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, dumpPath);
    writeText(fd, "\n");
    ::close(fd);
}

void endWithDefaultAction(int sig)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    // Still blocked while the handler runs: delivered with the default action when it returns.
    raise(sig);
}

void fatalSignalHandler(int sig, siginfo_t *info, void *)
{
    const long self = currentThreadId();
    long expected = 0;
    if (!gHandlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // The report writer itself failed: no second attempt.
            endWithDefaultAction(sig);
            return;
        }
        // Another thread writes the report and then ends the process.
        for (;;)
            pause();
    }

    if (gReady.load()) {
        char path[kPathSize + 64];
        char pid[32];
        formatDecimal(pid, getpid());
        const size_t prefixLength = std::strlen(gPrefix);
        const size_t pidLength = std::strlen(pid);
        const size_t suffixLength = std::strlen(gSuffix);
        if (prefixLength + pidLength + suffixLength < sizeof path) {
            std::memcpy(path, gPrefix, prefixLength);
            std::memcpy(path + prefixLength, pid, pidLength);
            std::memcpy(path + prefixLength + pidLength, gSuffix, suffixLength + 1);
            const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                writeReport(fd, sig, info);
                ::close(fd);
                notePending(path);
            }
        }
    }
    endWithDefaultAction(sig);
}

bool installHandlers()
{
    // Loads the unwinder now; its first use would allocate.
    void *frame[1];
    backtrace(frame, 1);

    static char *altStack = nullptr;
    if (!altStack) {
        const long minimum = sysconf(_SC_SIGSTKSZ);
        const size_t size = qMax(kAltStackSize, minimum > 0 ? size_t(minimum) * 4 : size_t(0));
        altStack = new char[size];
        stack_t stack {};
        stack.ss_sp = altStack;
        stack.ss_size = size;
        stack.ss_flags = 0;
        if (sigaltstack(&stack, nullptr) != 0)
            return false;
    }

    struct sigaction action {};
    action.sa_sigaction = &fatalSignalHandler;
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals)
        sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    bool ok = true;
    for (int sig : kFatalSignals)
        ok = sigaction(sig, &action, nullptr) == 0 && ok;
    return ok;
}

} // namespace

bool applySettings(const Settings &settings)
{
    gReady.store(false);
    copyText(gPrefix, sizeof gPrefix, settings.prefix);
    copyText(gSuffix, sizeof gSuffix, settings.suffix);
    copyText(gPending, sizeof gPending, settings.pendingFile);
    copyText(gProgram, sizeof gProgram, settings.program);
    copyText(gVersion, sizeof gVersion, settings.version);
    copyText(gKind, sizeof gKind, settings.kind);
    gFullDump = settings.fullDump;
    if (settings.fullDump) {
        // The kernel's core dump is the full-memory dump of this platform.
        struct rlimit limit {};
        if (getrlimit(RLIMIT_CORE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_CORE, &limit);
        }
    }
    bool ok = true;
    if (!gHandlersInstalled) {
        ok = installHandlers();
        gHandlersInstalled = ok;
    }
    gReady.store(true);
    return ok;
}

bool handlersInstalled()
{
    return gHandlersInstalled;
}

} // namespace DumpWriterInternal
