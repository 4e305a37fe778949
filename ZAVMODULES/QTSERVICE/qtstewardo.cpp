/*
 * Turns the queries and changes of one service into calls on the current service backend, under
 * the unit name derived from the stored service name. No configuration is cached: the getters read
 * the unit's record afresh, and the setters pass through change(), which reads the record, edits
 * it and hands the whole back. Pause, resume and user commands travel as text lines over the
 * control socket, while stop() first asks that socket what is offered and then goes through the
 * backend.
 */
#include "qtstewardo.h"

#include "servicebackend.h"

#include <pwd.h>
#include <sys/types.h>

#include <QByteArray>
#include <QFileInfo>

class QtStewardo::Private
{
public:
    QString name;
    QString error;
    // Fetched anew for each call, so a backend set later is picked up by the next one; the
    // returned shared pointer keeps the old backend alive until the running call is over.
    std::shared_ptr<ServiceBackend> backend() const { return ServiceBackend::currentShared(); }
};

QtStewardo::QtStewardo(const QString &name)
    : d(new Private)
{
    d->name = name;
}

QtStewardo::~QtStewardo() = default;

QString QtStewardo::serviceName() const
{
    return d->name;
}

void QtStewardo::setServiceName(const QString &name)
{
    d->name = name;
}

QString QtStewardo::unitName() const
{
    return ServiceUnit::unitName(d->name);
}

QString QtStewardo::lastError() const
{
    return d->error;
}

// A null record asks only whether the unit can be read, which is how isInstalled() uses it.
bool QtStewardo::readRecord(ServiceRecord *record) const
{
    return d->backend()->read(unitName(), record);
}

bool QtStewardo::isInstalled() const
{
    return readRecord(nullptr);
}

bool QtStewardo::isRunning() const
{
    return d->backend()->isActive(unitName());
}

QString QtStewardo::serviceFilePath() const
{
    ServiceRecord record;
    // value(0) gives an empty string for a record without a command, so callers see the same
    // result as for a service that is not installed.
    return readRecord(&record) ? record.command.value(0) : QString();
}

QString QtStewardo::programFolder() const
{
    const QString program = serviceFilePath();
    if (program.isEmpty())
        return QString();
    // The service keys its socket by the folder its running program sees, links resolved: a
    // program registered through a link names the folder of the file the link leads to.
    const QString resolved = QFileInfo(program).canonicalFilePath();
    // canonicalFilePath() is empty when the file does not exist; the registered path then still
    // yields a folder.
    return QFileInfo(resolved.isEmpty() ? program : resolved).absolutePath();
}

QString QtStewardo::displayName() const
{
    ServiceRecord record;
    return readRecord(&record) ? record.displayName : QString();
}

QString QtStewardo::description() const
{
    ServiceRecord record;
    return readRecord(&record) ? record.description : QString();
}

// A service that is not installed reads as manual, and so does a start type other than 0 or 2.
QtServiceBase::StartupType QtStewardo::startupType() const
{
    ServiceRecord record;
    if (!readRecord(&record))
        return QtServiceBase::ManualStartup;
    if (record.startType == 2)
        return QtServiceBase::DisabledStartup;
    return record.startType == 0 ? QtServiceBase::AutoStartup : QtServiceBase::ManualStartup;
}

QString QtStewardo::account() const
{
    ServiceRecord record;
    return readRecord(&record) ? record.user : QString();
}

bool QtStewardo::isRestartOnError() const
{
    ServiceRecord record;
    return readRecord(&record) && record.restartOnError;
}

// The edit works on a complete record, so fields it leaves alone are written back with their
// present values. It is not called when the service is not installed.
bool QtStewardo::change(const std::function<void(ServiceRecord &)> &edit)
{
    d->error.clear();
    ServiceRecord record;
    if (!readRecord(&record)) {
        d->error = QStringLiteral("The service %1 is not installed").arg(d->name);
        return false;
    }
    edit(record);
    return d->backend()->update(unitName(), record, &d->error);
}

bool QtStewardo::setDisplayName(const QString &name)
{
    return change([&](ServiceRecord &record) { record.displayName = name; });
}

bool QtStewardo::setDescription(const QString &description)
{
    return change([&](ServiceRecord &record) { record.description = description; });
}

bool QtStewardo::setStartupType(int type)
{
    // Folds unknown numbers into manual: 0 and 2 stay, while 1, 7 and -1 all become 1.
    return change([&](ServiceRecord &record) { record.startType = type == 0 ? 0 : (type == 2 ? 2 : 1); });
}

// On failure *user keeps its old value, and error may be null. ".\bob" is looked up as "bob";
// ".\LocalSystem" and an empty account both clear *user and succeed.
bool QtStewardo::resolveAccount(const QString &account, QString *user, QString *error)
{
    QString name = account;
    if (name.startsWith(QLatin1String(".\\")))
        name = name.mid(2);
    if (name.isEmpty() || name.endsWith(QLatin1String("LocalSystem"))) {
        user->clear();
        return true;
    }
    const QByteArray local = name.toLocal8Bit();
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[16384];
    // For an unknown user getpwnam_r may return 0 and leave the result null, so both are tested. A
    // line break is refused up front because the name has to fit on the single User= line of the
    // unit.
    if (name.contains(QLatin1Char('\n')) || getpwnam_r(local.constData(), &entry, buffer, sizeof buffer, &found) != 0
        || !found) {
        if (error)
            *error = QStringLiteral("The account name is invalid or does not exist: %1").arg(name.simplified());
        return false;
    }
    *user = name;
    return true;
}

bool QtStewardo::setAccount(const QString &user, const QString &)
{
    d->error.clear();
    QString resolved;
    // Resolving comes before the record is touched, so an unknown user leaves the unit unchanged.
    if (!resolveAccount(user, &resolved, &d->error))
        return false;
    return change([&](ServiceRecord &record) { record.user = resolved; });
}

bool QtStewardo::setRestartOnError(bool restart)
{
    return change([&](ServiceRecord &record) { record.restartOnError = restart; });
}

bool QtStewardo::install(const QString &program, const QStringList &arguments, const QString &account,
                         const QString &)
{
    d->error.clear();
    ServiceRecord record;
    // While nothing is installed under this name, these getters give empty texts and manual start,
    // so a new unit begins with start type 1 and no description; the setters can fill them in
    // afterwards.
    record.displayName = displayName();
    record.description = description();
    record.startType = startupType();
    if (!resolveAccount(account, &record.user, &d->error)) {
        qWarning("installation failed");
        return false;
    }
    record.command = QStringList(program) + arguments;
    if (!d->backend()->install(unitName(), record, &d->error)) {
        qWarning("installation failed: %s", qPrintable(d->error));
        return false;
    }
    return true;
}

bool QtStewardo::uninstall()
{
    d->error.clear();
    return d->backend()->remove(unitName(), &d->error);
}

bool QtStewardo::start()
{
    return start(QStringList());
}

bool QtStewardo::start(const QStringList &arguments)
{
    d->error.clear();
    return d->backend()->start(unitName(), arguments, &d->error);
}

bool QtStewardo::stop()
{
    d->error.clear();
    // A running service that does not offer stop refuses it; one that does not answer on its
    // control socket is stopped through the service manager all the same.
    QString ignored;
    const QString controls
        = ServiceControl::request(unitName(), QStringLiteral("controls"), &ignored, 5000, account(), programFolder());
    // Whole words are compared: "controls pause" ends in the refusal, "controls stop pause" goes
    // on to the backend. An empty answer, which a failed request gives, also goes on.
    if (controls.startsWith(QLatin1String("controls"))
        && !controls.split(QLatin1Char(' ')).contains(QLatin1String("stop"))) {
        d->error = QStringLiteral("The service %1 cannot be stopped").arg(d->name);
        return false;
    }
    if (!d->backend()->stop(unitName(), &d->error)) {
        qWarning("stopping: %s", qPrintable(d->error));
        return false;
    }
    return true;
}

bool QtStewardo::control(const QString &line)
{
    d->error.clear();
    const QString answer = ServiceControl::request(unitName(), line, &d->error, 30000, account(), programFolder());
    if (answer == QLatin1String("ok"))
        return true;
    // request() sets the error when it fails to get an answer line. Any answer other than "ok"
    // arrives without an error, so the refusal is worded here.
    if (d->error.isEmpty())
        d->error = QStringLiteral("The service %1 refused the request \"%2\"").arg(d->name, line);
    return false;
}

bool QtStewardo::pause()
{
    return control(QStringLiteral("pause"));
}

bool QtStewardo::resume()
{
    return control(QStringLiteral("continue"));
}

bool QtStewardo::sendCommand(int code)
{
    // Without a running service there is nobody to run the command, so no request is tried; code 5
    // would be sent as the line "command 5".
    if (code < 0 || code > 127 || !isRunning())
        return false;
    return control(QStringLiteral("command %1").arg(code));
}
