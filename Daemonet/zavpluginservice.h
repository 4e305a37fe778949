#pragma once
// The service loader's service object: runs one service plug-in, named on the command line,
// as a service. The command line holds the plug-in's -Key=Value parameters (parameterKeys());
// besides them the framework's options (-install, -exec, ...) work as in QtServiceBase.
//
// The plug-in is loaded and its instance made once, when the application is created; start()
// starts that instance and stop() stops it; the service object deletes it when it goes. Without
// a plug-in or an instance, start() logs a FATAL line and the process keeps running until it is
// stopped.

#include "qtservice.h"
#include "srvinstanceinterface.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class ZAVConfig;
class ZAVPluginInterface;

class ZAVPluginService : public QtService<QCoreApplication>
{
public:
    ZAVPluginService(int argc, char **argv);
    ~ZAVPluginService() override;

    // The parameter keys of the command line, in the order they are registered.
    static QStringList parameterKeys();

    QHash<QString, QVariant> getParameters() const;
    QString getInstallArguments() const;
    QStringList getInstallArgumentList() const;
    QString getPluginPath() const;

    void parseParameters(int argc, char **argv);
    bool loadPlugin();

protected:
    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void beforeInstall() override;
    void beforeUninstall() override;
    void createApplication(int &argc, char **argv) override;

private:
    ZAVPluginInterface *plugin = nullptr;
    // Deleted with the service; the plug-in may have ended it before.
    QPointer<SRVInstanceInterface> instance;
    ZAVConfig *globalConfig = nullptr;
    ZAVConfig *instanceConfig = nullptr;
    int mArgc;
    char **mArgv;
    QString pluginPath;
    bool mPluginTried = false;
};
