// A stand-in for the plug-in loader in tests of the information run. It records its command line
// and process id in the folder of its program, then behaves as FAKE_LOADER_MODE says:
//   noconnect  never connects to the start centre's server;
//   silent     connects and sends nothing;
//   half       sends only its client identification;
//   reply      sends its client identification, then FAKE_LOADER_REPLY, then ends.
// Except in "reply" mode it runs until it is killed.

#include "comipcchannel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    QString server;
    QString client;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("-IPCServerID=")))
            server = argument.mid(13);
        else if (argument.startsWith(QLatin1String("-IPCClientID=")))
            client = argument.mid(13);
    }
    QFile record(folder + QStringLiteral("/fakeloader.args"));
    if (record.open(QIODevice::WriteOnly | QIODevice::Truncate))
        record.write(arguments.join(QLatin1Char('\n')).toUtf8() + '\n');
    record.close();
    QFile pid(folder + QStringLiteral("/fakeloader.pid"));
    if (pid.open(QIODevice::WriteOnly | QIODevice::Truncate))
        pid.write(QByteArray::number(QCoreApplication::applicationPid()));
    pid.close();

    const QByteArray mode = qgetenv("FAKE_LOADER_MODE");
    if (mode == "noconnect")
        return app.exec();
    COMIPCChannel channel(COMChannel::COMOptions(COMChannel::LocalClient), QStringLiteral("SERVERNAME=") + server);
    channel.start(QThread::InheritPriority);
    if (mode != "silent")
        channel.sendData(COMData(QStringLiteral("CLIENTID=%1").arg(client).toUtf8()));
    if (mode == "reply") {
        channel.sendData(COMData(qgetenv("FAKE_LOADER_REPLY")));
        QTimer::singleShot(200, &app, [&app] { app.exit(0); });
    }
    const int code = app.exec();
    channel.closeChannel(1000);
    return code;
}
