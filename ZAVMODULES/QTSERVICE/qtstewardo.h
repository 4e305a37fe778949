#pragma once
// Controls one service, named at construction, from outside it: whether it is installed and
// running, its configuration (display name, description, start type, account, restart after a
// failure), install and uninstall, start, stop, pause, resume and user commands. The service is
// the unit ServiceUnit::unitName(name) of the process's service backend (servicebackend.h).
//
// Every changing operation clears lastError() when it begins and leaves the reason of its
// failure there, for a user interface to show; the queries leave it alone.

#include "qtservice.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ServiceBackend;
struct ServiceRecord;

class QtStewardo
{
public:
    explicit QtStewardo(const QString &name);
    virtual ~QtStewardo();

    QString serviceName() const;
    void setServiceName(const QString &name);
    QString unitName() const;
    QString lastError() const;

    bool isInstalled() const;
    bool isRunning() const;
    QString serviceFilePath() const;
    QString displayName() const;
    QString description() const;
    QtServiceBase::StartupType startupType() const;
    // Empty for root.
    QString account() const;
    bool isRestartOnError() const;

    bool setDisplayName(const QString &name);
    bool setDescription(const QString &description);
    bool setStartupType(int type);
    // An empty user (or "…LocalSystem") runs the service as root. The password is not stored:
    // the service manager starts the service as the user without one.
    bool setAccount(const QString &user, const QString &password);
    bool setRestartOnError(bool restart);

    // Registers program and arguments as the service's command line. Account as setAccount;
    // a user that does not exist on this machine fails the install.
    bool install(const QString &program, const QStringList &arguments, const QString &account,
                 const QString &password);
    bool uninstall();
    bool start();
    bool start(const QStringList &arguments);
    // Refused when the running service does not accept a stop; true once it has stopped.
    bool stop();
    bool pause();
    bool resume();
    // Only 0 to 127, only to a running service.
    bool sendCommand(int code);

    // The account as the service manager takes it: empty for root; ".\" in front dropped. False
    // when the user does not exist.
    static bool resolveAccount(const QString &account, QString *user, QString *error);

private:
    // The folder of the service's program, whose installation names the control socket.
    QString programFolder() const;

    bool readRecord(ServiceRecord *record) const;
    bool change(const std::function<void(ServiceRecord &)> &edit);
    bool control(const QString &line);

    class Private;
    const std::unique_ptr<Private> d;
};
