// A service program for the framework tests. It writes every call of the framework into the
// file named by ZAV_TEST_EVENT_FILE; ZAV_TEST_SERVICE_FLAGS sets its service flags and
// ZAV_TEST_SERVICE_USER the account of an install.

#include "qtservice.h"

#include <QCoreApplication>
#include <QFile>

namespace {

void event(const QString &line)
{
    QFile out(QString::fromLocal8Bit(qgetenv("ZAV_TEST_EVENT_FILE")));
    if (!out.fileName().isEmpty() && out.open(QIODevice::Append | QIODevice::Text))
        out.write(line.toUtf8() + '\n');
}

class TstService : public QtService<QCoreApplication>
{
public:
    TstService(int argc, char **argv)
        : QtService<QCoreApplication>(argc, argv, QStringLiteral("Test Service@prof KEY"))
    {
        setServiceFlags(ServiceFlags(qEnvironmentVariableIntValue("ZAV_TEST_SERVICE_FLAGS")));
        setServiceDescription(QStringLiteral("A service for tests"));
        installArgumentList << QStringLiteral("-Name=with blank") << QStringLiteral("-Percent=100%");
        const QString user = QString::fromLocal8Bit(qgetenv("ZAV_TEST_SERVICE_USER"));
        if (!user.isEmpty())
            parameters.insert(QStringLiteral("ServiceUser"), user);
    }

protected:
    void start() override { event(QStringLiteral("start")); }
    void stop() override { event(QStringLiteral("stop")); }
    void pause() override { event(QStringLiteral("pause")); }
    void resume() override { event(QStringLiteral("resume")); }
    void processCommand(int code) override { event(QStringLiteral("command|%1").arg(code)); }
    void beforeInstall() override { event(QStringLiteral("beforeInstall")); }
    void beforeUninstall() override { event(QStringLiteral("beforeUninstall")); }
};

} // namespace

int main(int argc, char **argv)
{
    TstService service(argc, argv);
    return service.exec();
}
