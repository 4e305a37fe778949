#pragma once
// The service layer under QtStewardo. A service is a systemd system unit: its name is "zav-"
// followed by the service name escaped as systemd-escape does, and ".service". The unit file is
// the one record of a service's configuration; both backends keep it in the same text, so a
// service reads back the same whichever backend wrote it.
//
// SystemdServiceBackend writes the unit files into /etc/systemd/system and runs "systemctl" with
// argument lists (never a shell). FakeServiceBackend keeps the unit files in a folder of its own
// and runs the registered command line itself (with INVOCATION_ID set, so the program runs as a
// service), stopping it with SIGTERM; tests and machines without systemd use it.
//
// ServiceBackend::current() is the backend of the process: the one set with setCurrent(), else
// the fake on the folder named by the environment variable ZAV_SERVICE_FAKE_DIR, else systemd.
//
// Pause, continue and user commands do not go through systemd: a running service listens on a
// user-only local socket named after its unit (ServiceControl).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalSocket;

// One service's registration, as its unit file holds it.
struct ServiceRecord
{
    QString displayName;
    QString description;
    // 0 automatic, 1 manual, 2 disabled (QtServiceBase::StartupType).
    int startType = 1;
    // Empty: root.
    QString user;
    bool restartOnError = false;
    // The program and its arguments.
    QStringList command;
};

namespace ServiceUnit {

// "zav-" + the escaped service name + ".service".
QString unitName(const QString &serviceName);
// systemd-escape of a text: "/" becomes "-", every byte outside [A-Za-z0-9:_.] (and a leading
// ".") becomes "\xNN".
QString escape(const QString &text);
// One ExecStart word: double-quoted, with "\\", "\"", "%%" and "$$".
QString quoteWord(const QString &word);
// The words of an ExecStart value written by quoteWord (unquoted words are split at blanks).
QStringList splitWords(const QString &value);
// The unit file text; empty with *error set when the record cannot be written (a line break in
// a word of the command line, an empty command).
QByteArray unitText(const ServiceRecord &record, QString *error);
// Reads a unit file text written by unitText.
ServiceRecord parse(const QByteArray &text);

} // namespace ServiceUnit

class ServiceBackend
{
public:
    virtual ~ServiceBackend();

    // False when the unit does not exist.
    virtual bool read(const QString &unit, ServiceRecord *record) = 0;
    virtual bool isActive(const QString &unit) = 0;
    // Creates the unit; fails when it exists.
    virtual bool install(const QString &unit, const ServiceRecord &record, QString *error) = 0;
    // Replaces the configuration of an existing unit.
    virtual bool update(const QString &unit, const ServiceRecord &record, QString *error) = 0;
    virtual bool remove(const QString &unit, QString *error) = 0;
    virtual bool start(const QString &unit, const QStringList &arguments, QString *error) = 0;
    // Asks the service to stop and waits up to about two seconds; true when it stopped.
    virtual bool stop(const QString &unit, QString *error) = 0;

    // The process's backend (see above); never null.
    static ServiceBackend *current();
    // Replaces the process's backend; null returns to the default choice.
    static void setCurrent(std::shared_ptr<ServiceBackend> backend);
    static std::shared_ptr<ServiceBackend> currentShared();
};

class SystemdServiceBackend : public ServiceBackend
{
public:
    // Runs systemctl with the arguments; the exit code, or -1 when it could not run.
    using Runner = std::function<int(const QStringList &arguments, QByteArray *output)>;

    // Defaults: "/etc/systemd/system" and the real systemctl (only when systemd runs).
    SystemdServiceBackend(const QString &unitFolder = QString(), Runner runner = Runner());
    ~SystemdServiceBackend() override;

    QString unitFolder() const;

    bool read(const QString &unit, ServiceRecord *record) override;
    bool isActive(const QString &unit) override;
    bool install(const QString &unit, const ServiceRecord &record, QString *error) override;
    bool update(const QString &unit, const ServiceRecord &record, QString *error) override;
    bool remove(const QString &unit, QString *error) override;
    bool start(const QString &unit, const QStringList &arguments, QString *error) override;
    bool stop(const QString &unit, QString *error) override;

private:
    bool run(const QStringList &arguments, QString *error, QByteArray *output = nullptr);
    bool writeUnit(const QString &unit, const ServiceRecord &record, QString *error);

    QString mFolder;
    Runner mRunner;
};

class FakeServiceBackend : public ServiceBackend
{
public:
    explicit FakeServiceBackend(const QString &folder);
    ~FakeServiceBackend() override;

    QString folder() const;
    // How long stop() waits for the process to end (2000 ms by default).
    void setStopWait(int ms);
    // The process id of a started unit, 0 when none runs.
    qint64 processId(const QString &unit) const;

    bool read(const QString &unit, ServiceRecord *record) override;
    bool isActive(const QString &unit) override;
    bool install(const QString &unit, const ServiceRecord &record, QString *error) override;
    bool update(const QString &unit, const ServiceRecord &record, QString *error) override;
    bool remove(const QString &unit, QString *error) override;
    bool start(const QString &unit, const QStringList &arguments, QString *error) override;
    bool stop(const QString &unit, QString *error) override;

private:
    QString mFolder;
    int mStopWait = 2000;
};

namespace ServiceControl {

// The path of the control socket of a unit, in the user's private folder for local sockets (the
// runtime folder, else one in the user's cache folder); empty with *error set when there is none.
// The name carries the key of the installation whose program runs the service (programFolder:
// the folder of the service's program; empty: that of the running program), so that the same
// service of two installations is controlled apart.
QString socketPath(const QString &unit, QString *error = nullptr, const QString &programFolder = QString());
// Sends one request line ("pause", "continue", "command N", "controls") to the running service
// and returns its answer line ("ok", "refused", "controls stop pause"), or an empty text with
// *error set when no service answers within the time-out. Only a socket owned by root, by the
// caller or by serviceUser (the account the service runs as) is talked to: a socket that
// another local user put there is no service of ours.
QString request(const QString &unit, const QString &line, QString *error, int timeoutMs = 30000,
                const QString &serviceUser = QString(), const QString &programFolder = QString());

} // namespace ServiceControl
