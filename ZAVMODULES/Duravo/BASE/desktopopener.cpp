// The desktop's opener of files as a child process whose exit code is read.

#include "desktopopener.h"

#include "zavprogramfolder.h"

#include <QObject>
#include <QProcess>
#include <QStandardPaths>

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
                        std::function<void(const OpenerEnd &end)> done)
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
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), context,
                     [done](int code, QProcess::ExitStatus status) {
                         OpenerEnd end;
                         end.opened = status == QProcess::NormalExit && code == 0;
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
    return true;
}

} // namespace DuravoInternal
