#pragma once
// Runs a program under another host name than the test's own: in a UTS namespace of its own
// ("unshare -u" as root; otherwise "unshare -Ur", which also maps the user to root of a new user
// namespace). The machine stays the same, only the name the program reads changes, as after a
// rename of a running machine (DHCP, hostnamectl).

#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace ZavTest {

// The command line that runs program with arguments under the host name; empty with *why set
// where the machine forbids namespaces.
inline QStringList underHostName(const QString &hostName, const QString &program, const QStringList &arguments,
                                 QString *why)
{
    const QStringList unshare{::geteuid() == 0 ? QStringLiteral("-u") : QStringLiteral("-Ur"), QStringLiteral("sh"),
                              QStringLiteral("-c"), QStringLiteral("hostname \"$0\" && exec \"$@\"")};
    QProcess probe;
    probe.start(QStringLiteral("unshare"), unshare + QStringList{hostName, QStringLiteral("hostname")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0
        || probe.readAllStandardOutput().trimmed() != hostName.toLocal8Bit()) {
        if (why)
            *why = QStringLiteral("no UTS namespace here (unshare %1: %2)")
                       .arg(unshare.first(), QString::fromLocal8Bit(probe.readAllStandardError().trimmed())
                                                 + probe.errorString());
        return QStringList();
    }
    return QStringList{QStringLiteral("unshare")} + unshare + QStringList{hostName, program} + arguments;
}

} // namespace ZavTest
