#pragma once
// The loader's state, shared by the sources of ZAVPluginLoader.

#include "zavpluginloader.h"

#include "comipcchannel.h"
#include "logmodule.h"
#include "proxystyle.h"
#include "zavmdisubwindow.h"
#include "zavplugininterface.h"
#include "zavwindowtemplate.h"

#include <QPointer>

class ZAVPluginLoader::Private
{
public:
    QPointer<ZAVPluginInterface> plugin;
    COMIPCChannel *ipc = nullptr;
    QString instanceKey;
    QString pluginName;
    QString pluginFile;
    // Why the plug-in file could not be found, when it could not.
    QString pluginFileError;
    QHash<QString, QVariant> parameters;
    QList<ZAVInstanceInterface *> instances;
    QList<QPointer<ZAVWindowTemplate>> mainWindows;
    // Guarded: a sub-window that closes itself (its user, its main window) is deleted without
    // the loader hearing of it.
    QList<QPointer<ZAVMdiSubWindow>> subWindows;
    int startMode = 1;
    QString styleName;
    QString styleSheet;
    QPointer<ProxyStyle> style;
    bool starting = false;
    QHash<QString, QVariant> styleParameters;

    // How the process ends: ended while the start sequence stopped early; exitPending when an
    // exit was asked for before the event loop ran.
    bool ended = false;
    bool exitPending = false;
    bool inEventLoop = false;
    bool ending = false;
    int exitCode = 0;
    // A termination request is being carried out; the channel to the start centre was up.
    bool terminating = false;
    bool startCentreConnected = false;
};

#define HOSTLETLOG(level) ZAVLOG(level, QStringLiteral("Hostlet"))
