#pragma once
// The process's crash handler. Every program of the system installs it once, early in its
// start-up, with its program path and the product version. When the process dies of a fatal
// signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) the handler writes a crash report beside the
// program, named "<program path>_<pid>_<version>_<minidump|fulldump>.dmp", and lets the signal's
// default action end the process (a core dump where the system keeps them). Where the program's
// folder is read-only for the user (an installation), the reports and the list below lie in the
// user's folder that stands in for it (ZAVProgramFolder), under the same file names.
//
// The handler runs on an alternate signal stack of the installing thread, so a stack overflow
// of that thread still gets its report, and uses only async-signal-safe calls: the report holds
// the signal, process and thread id, program and version, the time, the backtrace and the
// memory map. A full dump adds the process status and raises the core-file limit to its
// maximum, so that the kernel's core dump carries the whole memory.
//
// Nothing can be shown from inside a dying process. A program with a user interface (a
// QApplication exists when it installs) tells the user at its next start instead: the handler
// notes every report it writes in "<program path>_pending_dumps.txt", and the next process of
// the same program shows one message per noted report once its event loop runs, then forgets
// them.

#include <QString>
#include <QStringList>

#include <functional>

class DumpWriter
{
public:
    // Installs the handler, or replaces the dump settings of an earlier installation.
    static void install(const QString &programPath, const QString &version, bool fullDump);
    static bool isInstalled();

    // The report file of this process (for its current process id).
    static QString getDumpPath();
    // The file name of the program path, and the product version given at installation.
    static QString getTitle();
    static QString getVersion();

    // The reports that crashed runs of the program have left for the user, oldest first; they
    // are forgotten by this call, so that exactly one later process shows them.
    static QStringList takePendingReports(const QString &programPath);
    // Shows the pending reports of the installed program with the presenter.
    static void showPendingReports();

    // Shows one report to the user. The default is a critical message box with a button that
    // opens the report's folder; without a screen the text goes to standard error.
    using ReportPresenter = std::function<void(const QString &dumpPath, const QString &title, const QString &version)>;
    static void setReportPresenter(ReportPresenter presenter);
    // The message (rich text) for a report.
    static QString reportText(const QString &dumpPath, const QString &version);

private:
    DumpWriter() = delete;
};
