// The desktop's opener of files as a child process whose exit code is read.

#include "desktopopener.h"

#include "zavprogramfolder.h"

#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace DuravoInternal {

namespace {

// xdg-open's exit codes (xdg-utils): 1 a wrong command line, 2 a file that does not exist,
// 3 no program or method for the file, 4 the program failed.
QString exitReason(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("the opener refused its command line (exit code 1)");
    case 2:
        return QStringLiteral("the opener did not find the file (exit code 2)");
    case 3:
        return QStringLiteral("no program for the file's type (exit code 3)");
    case 4:
        return QStringLiteral("the program for the file's type failed (exit code 4)");
    default:
        return QStringLiteral("the opener ended with exit code %1").arg(code);
    }
}

} // namespace

QString desktopOpener()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

bool startDesktopOpener(const QString &opener, const QString &file, QObject *context,
                        std::function<void(const OpenerEnd &end)> done, int decisionMs)
{
    if (opener.isEmpty() || !context)
        return false;
    // No parent: the process is not ended with the window that asked (see the header); it
    // deletes itself when it ends.
    // Started with the umask this program found at its start: what the user saves from the
    // program that opens the file is not made private by this program's own umask.
    QStringList command = ZAVProgramFolder::desktopCommand(opener, {file});
    auto *process = new QProcess;
    process->setProgram(command.takeFirst());
    process->setArguments(command);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // The outcome is decided near the start: by the opener's end within the decision time, or
    // by its running on after it (a program has the file). The exit code of a later end is the
    // program's, or xdg-open's after it, when the user closed it: never "no program".
    auto *decision = new QTimer(process);
    decision->setSingleShot(true);
    decision->setInterval(qMax(0, decisionMs));
    auto decided = std::make_shared<bool>(false);
    QObject::connect(decision, &QTimer::timeout, context, [done, decided] {
        if (*decided)
            return;
        *decided = true;
        OpenerEnd end;
        end.opened = true;
        done(end);
    });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), context,
                     [done, decided, decision](int code, QProcess::ExitStatus status) {
                         decision->stop();
                         OpenerEnd end;
                         end.late = *decided;
                         *decided = true;
                         end.opened = !end.late && status == QProcess::NormalExit && code == 0;
                         end.noProgram = !end.late && status == QProcess::NormalExit && code == 3;
                         if (status != QProcess::NormalExit)
                             end.reason = QStringLiteral("the opener ended abnormally");
                         else if (code != 0)
                             end.reason = exitReason(code);
                         done(end);
                     });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     &QObject::deleteLater);
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    decision->start();
    return true;
}

} // namespace DuravoInternal
