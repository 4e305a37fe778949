#include "marvolt.h"

#include "logmodule.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace {

struct MarvoltState
{
    std::unique_ptr<ZAVConfig> ownConfig;
    ZAVConfig *config = nullptr;
    QString programFolder;
    bool msiUpdateParameter = false;
    QPointer<QObject> mainWindow;
    Marvolt::UpdateRunner updateRunner;
    QHash<QString, QVariant> startParameters;
    QString language;
    bool webbrowserEnabled = false;
    QString settingsPassword;
    QString runId;
    bool windowHidden = false;
    Marvolt::QuitHandler quitHandler;
};

MarvoltState &state()
{
    static MarvoltState s;
    return s;
}

} // namespace

ZAVConfig *Marvolt::getGlobalConfig()
{
    MarvoltState &s = state();
    if (s.config)
        return s.config;
    if (!s.ownConfig)
        s.ownConfig = std::make_unique<ZAVConfig>(getProgramFolder() + QStringLiteral("/Marvolt_CFG.xml"));
    return s.ownConfig.get();
}

void Marvolt::setGlobalConfig(ZAVConfig *config)
{
    state().config = config;
}

QString Marvolt::getProgramFolder()
{
    const MarvoltState &s = state();
    if (!s.programFolder.isEmpty())
        return s.programFolder;
    return QCoreApplication::applicationDirPath();
}

void Marvolt::setProgramFolder(const QString &folder)
{
    state().programFolder = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

bool Marvolt::isMSIUpdate()
{
    if (state().msiUpdateParameter)
        return true;
    return getGlobalConfig()->value(QStringLiteral("General/MSIUpdate"), false).toBool();
}

bool Marvolt::isNotMSIUpdate()
{
    return !isMSIUpdate();
}

void Marvolt::setMSIUpdateParameter(bool set)
{
    state().msiUpdateParameter = set;
}

QObject *Marvolt::getMainWindow()
{
    return state().mainWindow.data();
}

void Marvolt::setMainWindow(QObject *window)
{
    state().mainWindow = window;
}

void Marvolt::startUpdate(QList<UPDOrder *> &orders, int flags)
{
    const UpdateRunner runner = state().updateRunner;
    if (!runner) {
        ZAVLOG(WARNING, QStringLiteral("MARVOLT")) << "startUpdate: no update run available, "
                                                   << orders.size() << " orders left unchanged";
        return;
    }
    runner(orders, flags);
}

void Marvolt::setUpdateRunner(UpdateRunner runner)
{
    state().updateRunner = std::move(runner);
}

QHash<QString, QVariant> Marvolt::getStartParameters()
{
    return state().startParameters;
}

void Marvolt::setStartParameters(const QHash<QString, QVariant> &parameters)
{
    state().startParameters = parameters;
}

QString Marvolt::getLanguage()
{
    return state().language;
}

void Marvolt::setLanguage(const QString &language)
{
    state().language = language;
}

bool Marvolt::isWebbrowserEnabled()
{
    return state().webbrowserEnabled;
}

void Marvolt::setWebbrowserEnabled(bool enabled)
{
    state().webbrowserEnabled = enabled;
}

QString Marvolt::getSettingsPassword()
{
    return state().settingsPassword;
}

void Marvolt::setSettingsPassword(const QString &password)
{
    state().settingsPassword = password;
}

QString Marvolt::getRunId()
{
    QString &id = state().runId;
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

QString Marvolt::getIPCServerName()
{
    return QStringLiteral("Marvolt_%1").arg(QCoreApplication::applicationPid());
}

bool Marvolt::isWindowHidden()
{
    return state().windowHidden;
}

void Marvolt::setWindowHidden(bool hidden)
{
    state().windowHidden = hidden;
}

void Marvolt::showMainWindow()
{
    if (auto *window = qobject_cast<QWidget *>(state().mainWindow.data())) {
        window->showNormal();
        window->activateWindow();
        window->raise();
    }
}

void Marvolt::quit(int exitCode)
{
    const QuitHandler handler = state().quitHandler;
    if (handler)
        handler(exitCode);
    else
        QCoreApplication::exit(exitCode);
}

void Marvolt::setQuitHandler(QuitHandler handler)
{
    state().quitHandler = std::move(handler);
}
