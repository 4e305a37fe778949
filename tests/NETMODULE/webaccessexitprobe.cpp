// A program that makes the process's shared web access, fetches one file with it, leaves a
// request to a server that never answers running and returns from main. It prints one line when
// it leaves main and one when the web access is deleted.

#include "defaultcominstance.h"
#include "loopbackhttpserver.h"
#include "webaccess.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cstdio>

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    QCoreApplication app(argc, argv);
    if (!dir.isValid())
        return 2;
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/picture.png"), 200, "picture bytes");
    server.setAnswer(QStringLiteral("/never"), 200, QByteArray(), -1);

    WebAccess *access = GetDefaultComInstance()->initWebAccess(dir.filePath(QStringLiteral("cache/web")), nullptr);
    QObject::connect(access, &QObject::destroyed, [] { say("web access deleted\n"); });
    bool ok = false;
    if (access->getFile(QUrl(server.baseUrl() + QStringLiteral("/picture.png")), QNetworkRequest::PreferNetwork, &ok)
            != "picture bytes"
        || !ok)
        return 3;
    access->requestFile(QUrl(server.baseUrl() + QStringLiteral("/never")), QUuid::createUuid());
    // Leave once the server holds the second request.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&server] {
        if (server.requestLines().size() >= 2)
            QCoreApplication::quit();
    });
    poll.start(5);
    app.exec();
    say("leaving main\n");
    return 0;
}
