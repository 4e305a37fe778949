/*
 * Stores services as systemd unit files and runs them through one of two interchangeable backends.
 * ServiceUnit translates between a ServiceRecord and the text of a unit, and both backends use it,
 * so what one writes the other can read. The systemd backend writes the file and then drives
 * systemctl; the fake one keeps units in a folder of its own and starts and signals the processes
 * itself. One backend, guarded by a mutex, is shared by the whole process. ServiceControl is
 * independent of them: it sends one line to a running service's local socket and waits for one
 * line back.
 */
#include "servicebackend.h"

#include "comipcpath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace ServiceUnit {

// Works on UTF-8 bytes, so the result is plain ASCII: "My App" becomes "My\x20App". A slash turns
// into "-" and a real "-" into "\x2d", which keeps "a/b" and "a-b" apart. A dot is escaped only in
// first place.
QString escape(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QString out;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':'
                           || c == '_' || (c == '.' && i > 0);
        if (c == '/')
            out += QLatin1Char('-');
        else if (plain)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(static_cast<uchar>(c), 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Since escape() leaves no slash and the prefix comes first, the result can be a file name
// directly inside the unit folder; validUnit() still checks its length.
QString unitName(const QString &serviceName)
{
    return QStringLiteral("zav-") + escape(serviceName) + QStringLiteral(".service");
}

// Writes one ExecStart= word so that systemd reads it back literally: "%" and "$" are doubled
// because systemd would expand them. The quotes are put around every word, so one with spaces
// stays whole and an empty one is not lost. The word 50% of "x" becomes "50%% of \"x\"".
QString quoteWord(const QString &word)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : word) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('%'))
            out += QStringLiteral("%%");
        else if (c == QLatin1Char('$'))
            out += QStringLiteral("$$");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// The reverse of quoteWord(), which also takes unquoted words. An unclosed quote runs to the end
// of the text, and a single "%" or "$" stays as it is.
QStringList splitWords(const QString &value)
{
    QStringList words;
    QString word;
    // Kept apart from word being empty, so that "" counts as a word: the text "a b" "" gives two
    // words, the second one empty.
    bool inWord = false;
    bool quoted = false;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!quoted && c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            // The character after a backslash is taken literally, within quotes and outside them,
            // so an escaped quote does not toggle the quoted state. A backslash at the very end is
            // kept.
            word += value.at(++i);
        } else if ((c == QLatin1Char('%') || c == QLatin1Char('$')) && i + 1 < value.size() && value.at(i + 1) == c) {
            word += c;
            ++i;
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

namespace {

// A unit file holds one setting per line, so a line break inside a value would begin a new
// setting.
bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Description= is shown by systemd, which expands "%" sequences in it; it holds one line.
QString descriptionValue(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// The X- key is ours: its value keeps line breaks as "\n" and backslashes as "\\".
QString encodeValue(const QString &text)
{
    // Doubling the backslash is what tells a typed "\n" from a line break: C:\new is stored as
    // C:\\new and decodes to the same text. Carriage returns are dropped, so a CR LF pair comes
    // back as a single line feed.
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            continue;
        else
            out += c;
    }
    return out;
}

QString decodeValue(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar n = text.at(++i);
            // Only "n" has a meaning of its own; any other character after a backslash stands for
            // itself, which also covers the doubled backslash.
            out += n == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : n;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

} // namespace

// Gives an empty result, with the reason in *error if that is set, when the record cannot be
// written as a unit. A successful result has at least its section headers, so callers can take
// empty as failure.
QByteArray unitText(const ServiceRecord &record, QString *error)
{
    if (record.command.isEmpty() || record.command.first().isEmpty()) {
        if (error)
            *error = QStringLiteral("No program to register");
        return QByteArray();
    }
    QStringList words;
    for (const QString &word : record.command) {
        if (hasLineBreak(word)) {
            if (error)
                *error = QStringLiteral("A command-line value holds a line break: %1").arg(word.left(40).simplified());
            return QByteArray();
        }
        words << quoteWord(word);
    }
    if (hasLineBreak(record.user)) {
        if (error)
            *error = QStringLiteral("The account name holds a line break");
        return QByteArray();
    }
    QString text = QStringLiteral("[Unit]\n");
    if (!record.displayName.isEmpty())
        text += QStringLiteral("Description=") + descriptionValue(record.displayName) + QLatin1Char('\n');
    if (!record.description.isEmpty())
        text += QStringLiteral("X-ZavDescription=") + encodeValue(record.description) + QLatin1Char('\n');
    // The start type has no key of its own. Type 2 is marked by this line, type 0 by the [Install]
    // section further down and type 1 by the absence of both, which is what parse() looks for.
    if (record.startType == 2)
        text += QStringLiteral("RefuseManualStart=yes\n");
    // With Type=notify systemd counts the service as started only once it has sent "READY=1".
    text += QStringLiteral("\n[Service]\nType=notify\n");
    text += QStringLiteral("ExecStart=") + words.join(QLatin1Char(' ')) + QLatin1Char('\n');
    if (!record.user.isEmpty())
        text += QStringLiteral("User=") + record.user + QLatin1Char('\n');
    if (record.restartOnError)
        text += QStringLiteral("Restart=on-failure\nRestartSec=5\n");
    // "systemctl enable" takes its links from this section, so only an automatic service gets one.
    if (record.startType == 0)
        text += QStringLiteral("\n[Install]\nWantedBy=multi-user.target\n");
    return text.toUtf8();
}

// Reads the keys that unitText() writes and skips others, without regard to sections; of a
// repeated key the last one counts. Spaces around a value are trimmed, and line breaks that were
// flattened in the display name are not restored.
ServiceRecord parse(const QByteArray &text)
{
    ServiceRecord record;
    // A unit with neither RefuseManualStart=yes nor WantedBy= is a manual one.
    record.startType = 1;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Only the first "=" splits the line, so ExecStart="/opt/a" "-x=1" keeps the second one in
        // its value. Section headers and blank lines have no "=" and are skipped below.
        const int eq = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Description"))
            record.displayName = QString(value).replace(QStringLiteral("%%"), QStringLiteral("%"));
        else if (key == QLatin1String("X-ZavDescription"))
            record.description = decodeValue(value);
        else if (key == QLatin1String("RefuseManualStart") && value == QLatin1String("yes"))
            record.startType = 2;
        else if (key == QLatin1String("WantedBy") && record.startType != 2)
            record.startType = 0;
        else if (key == QLatin1String("ExecStart"))
            record.command = splitWords(value);
        else if (key == QLatin1String("User"))
            record.user = value;
        else if (key == QLatin1String("Restart"))
            record.restartOnError = value == QLatin1String("on-failure");
    }
    return record;
}

} // namespace ServiceUnit

// ---------------------------------------------------------------------------------------------

namespace {

// Guards the pointer gBackend, not the calls made on the backend behind it.
QMutex gBackendMutex;
std::shared_ptr<ServiceBackend> gBackend;

// QSaveFile writes to a temporary file and renames it in commit(), so a reader finds either the
// old unit or the complete new one, and a failure leaves the old one in place.
bool writeAtomically(const QString &path, const QByteArray &text, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    // The result needs no check here: QSaveFile remembers a failed write and commit() then returns
    // false.
    file.write(text);
    // World-readable, written by its owner only: it holds no secret.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// With a null record this is only a test that the file can be opened. At most 1 MiB (1 << 20
// bytes) is read.
bool readUnitFile(const QString &path, ServiceRecord *record)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (record)
        *record = ServiceUnit::parse(file.read(1 << 20));
    return true;
}

// A unit name that is safe as a file name in the unit folder.
bool validUnit(const QString &unit, QString *error)
{
    // 255 is the usual length limit of a file name. Refusing a slash and a leading dot keeps the
    // path built from the name inside the folder.
    if (unit.isEmpty() || unit.size() > 255 || unit.contains(QLatin1Char('/')) || unit.startsWith(QLatin1Char('.'))) {
        if (error)
            *error = QStringLiteral("The service name cannot be used: \"%1\"").arg(unit);
        return false;
    }
    return true;
}

} // namespace

ServiceBackend::~ServiceBackend() = default;

// The environment is looked at only when there is no backend yet, so changing ZAV_SERVICE_FAKE_DIR
// later has no effect until setCurrent() has been given a null pointer. Callers get their own
// reference and may go on using it after a replacement.
std::shared_ptr<ServiceBackend> ServiceBackend::currentShared()
{
    QMutexLocker lock(&gBackendMutex);
    if (!gBackend) {
        const QString fake = QString::fromLocal8Bit(qgetenv("ZAV_SERVICE_FAKE_DIR"));
        if (!fake.isEmpty())
            gBackend = std::make_shared<FakeServiceBackend>(fake);
        else
            gBackend = std::make_shared<SystemdServiceBackend>();
    }
    return gBackend;
}

// The plain pointer holds no reference: it can dangle once setCurrent() replaces the backend.
// Where that may happen during use, currentShared() is the one to call.
ServiceBackend *ServiceBackend::current()
{
    return currentShared().get();
}

void ServiceBackend::setCurrent(std::shared_ptr<ServiceBackend> backend)
{
    QMutexLocker lock(&gBackendMutex);
    gBackend = std::move(backend);
}

// ---------------------------------------------------------------------------------------------
// systemd

SystemdServiceBackend::SystemdServiceBackend(const QString &unitFolder, Runner runner)
    : mFolder(unitFolder.isEmpty() ? QStringLiteral("/etc/systemd/system") : unitFolder)
    , mRunner(std::move(runner))
{
    // The default runner returns systemctl's exit code, or -1 when there is no usable result: no
    // systemd, no systemctl, a crash or a timeout. run() relies on that split for its messages. A
    // runner passed to the constructor has to keep the same convention.
    if (!mRunner) {
        mRunner = [](const QStringList &arguments, QByteArray *output) {
            // Only a machine that runs systemd has a manager to talk to.
            if (!QFileInfo(QStringLiteral("/run/systemd/system")).isDir())
                return -1;
            const QString program = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
            if (program.isEmpty())
                return -1;
            QProcess process;
            // Merging standard error into the output puts systemctl's own explanation into the
            // text that run() reports.
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(program, arguments);
            // False both when the program could not be started and when it is still running after
            // 120 seconds; the second wait lets the killed process be reaped.
            if (!process.waitForFinished(120000)) {
                process.kill();
                process.waitForFinished(5000);
                return -1;
            }
            if (output)
                *output = process.readAll();
            return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        };
    }
}

SystemdServiceBackend::~SystemdServiceBackend() = default;

QString SystemdServiceBackend::unitFolder() const
{
    return mFolder;
}

// Succeeds only on exit code 0. A negative code is reported as a missing service manager, a
// positive one together with the number and what systemctl printed.
bool SystemdServiceBackend::run(const QStringList &arguments, QString *error, QByteArray *output)
{
    QByteArray text;
    const int code = mRunner(arguments, &text);
    if (output)
        *output = text;
    if (code == 0)
        return true;
    if (error) {
        if (code < 0)
            *error = QStringLiteral("systemctl %1: the service manager systemd is not available")
                         .arg(arguments.join(QLatin1Char(' ')));
        else
            *error = QStringLiteral("systemctl %1 failed (%2): %3")
                         .arg(arguments.join(QLatin1Char(' ')))
                         .arg(code)
                         .arg(QString::fromLocal8Bit(text).trimmed());
    }
    return false;
}

// The unit file alone decides whether a service is installed and how it is configured; systemctl
// is not asked, so this also works where systemd is not running.
bool SystemdServiceBackend::read(const QString &unit, ServiceRecord *record)
{
    return validUnit(unit, nullptr) && readUnitFile(QDir(mFolder).filePath(unit), record);
}

// Only exit code 0 means active. A runner result of -1 therefore reads as not running, the same as
// a stopped unit.
bool SystemdServiceBackend::isActive(const QString &unit)
{
    return validUnit(unit, nullptr) && mRunner({QStringLiteral("is-active"), QStringLiteral("--quiet"), unit}, nullptr) == 0;
}

bool SystemdServiceBackend::writeUnit(const QString &unit, const ServiceRecord &record, QString *error)
{
    const QByteArray text = ServiceUnit::unitText(record, error);
    if (text.isEmpty())
        return false;
    return writeAtomically(QDir(mFolder).filePath(unit), text, error);
}

bool SystemdServiceBackend::install(const QString &unit, const ServiceRecord &record, QString *error)
{
    if (!validUnit(unit, error))
        return false;
    // Never overwrites: a unit that is already there has to go through update() or remove().
    if (read(unit, nullptr)) {
        if (error)
            *error = QStringLiteral("The service %1 already exists").arg(unit);
        return false;
    }
    if (!writeUnit(unit, record, error))
        return false;
    // systemd works from its loaded copy of the units, so it has to reload before it can enable
    // the new file.
    if (!run({QStringLiteral("daemon-reload")}, error))
        return false;
    if (record.startType == 0)
        return run({QStringLiteral("enable"), unit}, error);
    return true;
}

bool SystemdServiceBackend::update(const QString &unit, const ServiceRecord &record, QString *error)
{
    ServiceRecord old;
    if (!validUnit(unit, error))
        return false;
    if (!read(unit, &old)) {
        if (error)
            *error = QStringLiteral("The service %1 is not installed").arg(unit);
        return false;
    }
    // The links of an enabled unit are removed while its file still names their target.
    if (old.startType == 0 && record.startType != 0 && !run({QStringLiteral("disable"), unit}, error))
        return false;
    if (!writeUnit(unit, record, error))
        return false;
    if (!run({QStringLiteral("daemon-reload")}, error))
        return false;
    // The links come last because enabling needs the [Install] section that the new file has just
    // brought in.
    if (record.startType == 0 && old.startType != 0)
        return run({QStringLiteral("enable"), unit}, error);
    return true;
}

bool SystemdServiceBackend::remove(const QString &unit, QString *error)
{
    ServiceRecord old;
    if (!validUnit(unit, error))
        return false;
    if (!read(unit, &old)) {
        if (error)
            *error = QStringLiteral("The service %1 is not installed").arg(unit);
        return false;
    }
    // Disabling reads the [Install] section to find the links, so it has to come before the file
    // is deleted.
    if (old.startType == 0 && !run({QStringLiteral("disable"), unit}, error))
        return false;
    if (!QFile::remove(QDir(mFolder).filePath(unit))) {
        if (error)
            *error = QStringLiteral("Cannot remove \"%1\"").arg(QDir(mFolder).filePath(unit));
        return false;
    }
    // Makes systemd drop the definition it had loaded from the deleted file.
    return run({QStringLiteral("daemon-reload")}, error);
}

bool SystemdServiceBackend::start(const QString &unit, const QStringList &, QString *error)
{
    // systemd hands a unit no arguments: the registered command line is what runs.
    if (!validUnit(unit, error))
        return false;
    if (!read(unit, nullptr)) {
        if (error)
            *error = QStringLiteral("The service %1 is not installed").arg(unit);
        return false;
    }
    // systemctl waits for the start job, so for a Type=notify unit success means that the service
    // has reported itself ready.
    return run({QStringLiteral("start"), unit}, error);
}

bool SystemdServiceBackend::stop(const QString &unit, QString *error)
{
    if (!validUnit(unit, error))
        return false;
    if (!run({QStringLiteral("stop"), unit}, error))
        return false;
    // A zero exit code alone is not taken as proof; the unit must also have ceased to be active.
    if (isActive(unit)) {
        if (error)
            *error = QStringLiteral("The service %1 did not stop").arg(unit);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Fake

namespace {

// Signal 0 delivers nothing and only tests whether the process could be signalled. A process that
// this user may not signal therefore counts as not alive, as does a pid of 0 or less.
bool processAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Without a readable stat entry the answer of kill() stands.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The line looks like "42 (name) S 1 ...". The name may itself contain ")", so the last one is
    // searched for, and the state letter follows two characters on. "Z" is a process that has
    // ended but was not yet reaped; kill() still finds it, yet it counts as gone.
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

} // namespace

// The path is made absolute at once, so a later change of the working directory does not move the
// folder.
FakeServiceBackend::FakeServiceBackend(const QString &folder)
    : mFolder(QDir(folder).absolutePath())
{
    QDir().mkpath(mFolder);
}

FakeServiceBackend::~FakeServiceBackend() = default;

QString FakeServiceBackend::folder() const
{
    return mFolder;
}

// In milliseconds; the limit on how long stop() waits for the process to end.
void FakeServiceBackend::setStopWait(int ms)
{
    mStopWait = ms;
}

// Returns 0 for an invalid name, a missing or unreadable pid file and a process that has ended, so
// a leftover pid file does not make a service look active. Text that is no number parses as 0 and
// ends the same way.
qint64 FakeServiceBackend::processId(const QString &unit) const
{
    if (!validUnit(unit, nullptr))
        return 0;
    QFile file(QDir(mFolder).filePath(unit + QStringLiteral(".pid")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pid = file.readAll().trimmed().toLongLong();
    return processAlive(pid) ? pid : 0;
}

bool FakeServiceBackend::read(const QString &unit, ServiceRecord *record)
{
    return validUnit(unit, nullptr) && readUnitFile(QDir(mFolder).filePath(unit), record);
}

bool FakeServiceBackend::isActive(const QString &unit)
{
    return processId(unit) != 0;
}

bool FakeServiceBackend::install(const QString &unit, const ServiceRecord &record, QString *error)
{
    if (!validUnit(unit, error))
        return false;
    if (read(unit, nullptr)) {
        if (error)
            *error = QStringLiteral("The service %1 already exists").arg(unit);
        return false;
    }
    // The file is all there is to an installation here: the start type is only recorded in it, and
    // nothing is enabled.
    const QByteArray text = ServiceUnit::unitText(record, error);
    return !text.isEmpty() && writeAtomically(QDir(mFolder).filePath(unit), text, error);
}

bool FakeServiceBackend::update(const QString &unit, const ServiceRecord &record, QString *error)
{
    if (!validUnit(unit, error))
        return false;
    if (!read(unit, nullptr)) {
        if (error)
            *error = QStringLiteral("The service %1 is not installed").arg(unit);
        return false;
    }
    const QByteArray text = ServiceUnit::unitText(record, error);
    return !text.isEmpty() && writeAtomically(QDir(mFolder).filePath(unit), text, error);
}

bool FakeServiceBackend::remove(const QString &unit, QString *error)
{
    if (!validUnit(unit, error))
        return false;
    // A failed removal doubles as the test for a service that is not installed, so the unit is not
    // read first.
    if (!QFile::remove(QDir(mFolder).filePath(unit))) {
        if (error)
            *error = QStringLiteral("The service %1 is not installed").arg(unit);
        return false;
    }
    return true;
}

bool FakeServiceBackend::start(const QString &unit, const QStringList &, QString *error)
{
    ServiceRecord record;
    if (!validUnit(unit, error))
        return false;
    if (!read(unit, &record)) {
        if (error)
            *error = QStringLiteral("The service %1 is not installed").arg(unit);
        return false;
    }
    // Mirrors systemd, which refuses a manual start of a unit with RefuseManualStart=yes.
    if (record.startType == 2) {
        if (error)
            *error = QStringLiteral("Operation refused, unit %1 may be requested by dependency only").arg(unit);
        return false;
    }
    // Starting an active service succeeds without launching a second process, whose pid would
    // replace the first one in the pid file.
    if (isActive(unit))
        return true;
    if (record.command.isEmpty()) {
        if (error)
            *error = QStringLiteral("The service %1 has no command line").arg(unit);
        return false;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This variable is how the program recognises a start by the service manager; without it, it
    // would ask the manager to start the service instead of running it.
    environment.insert(QStringLiteral("INVOCATION_ID"), QUuid::createUuid().toString(QUuid::Id128));
    // An inherited socket belongs to whatever manager started the calling process, and the new
    // service must not report its own state there.
    environment.remove(QStringLiteral("NOTIFY_SOCKET"));
    process.setProcessEnvironment(environment);
    process.setProgram(record.command.first());
    process.setArguments(record.command.mid(1));
    process.setWorkingDirectory(mFolder);
    process.setStandardOutputFile(QDir(mFolder).filePath(unit + QStringLiteral(".out")), QIODevice::Append);
    process.setStandardErrorFile(QDir(mFolder).filePath(unit + QStringLiteral(".out")), QIODevice::Append);
    qint64 pid = 0;
    // The detached process outlives this QProcess object. Success means only that the program was
    // launched, not that its start() has run; afterwards the pid file is the link by which
    // isActive() and stop() find it.
    if (!process.startDetached(&pid)) {
        if (error)
            *error = QStringLiteral("Cannot start \"%1\"").arg(record.command.first());
        return false;
    }
    return writeAtomically(QDir(mFolder).filePath(unit + QStringLiteral(".pid")), QByteArray::number(pid), error);
}

bool FakeServiceBackend::stop(const QString &unit, QString *error)
{
    // An invalid unit name needs no check of its own, as processId() gives 0 for it.
    const qint64 pid = processId(unit);
    if (pid == 0) {
        if (error)
            *error = QStringLiteral("The service %1 has not been started").arg(unit);
        return false;
    }
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms, since a detached process cannot be waited for through QProcess. On a
    // timeout the pid file stays, so isActive() still reports the process and stop() can be called
    // again.
    while (processAlive(pid)) {
        if (timer.elapsed() > mStopWait) {
            if (error)
                *error = QStringLiteral("The service %1 did not stop in time").arg(unit);
            return false;
        }
        QThread::msleep(20);
    }
    QFile::remove(QDir(mFolder).filePath(unit + QStringLiteral(".pid")));
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace ServiceControl {

// The name is the unit, a dot, the installation key and ".ctl". Both ends must derive the key from
// the same program folder, or the client looks for a socket that the service never opened. Empty
// when there is no runtime folder.
QString socketPath(const QString &unit, QString *error, const QString &programFolder)
{
    const QString folder = ComInternal::ipcRuntimeFolder(error);
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(unit + QLatin1Char('.') + ComInternal::installationKey(programFolder)
                                 + QStringLiteral(".ctl"));
}

// Sends one line and returns the first line of the answer, trimmed. An empty result with *error
// set is a failure; a blank answer is empty as well but leaves *error alone.
QString request(const QString &unit, const QString &line, QString *error, int timeoutMs, const QString &serviceUser,
                const QString &programFolder)
{
    QString folderError;
    const QString path = socketPath(unit, &folderError, programFolder);
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No control socket for the service %1: %2").arg(unit, folderError);
        return QString();
    }
    struct stat info;
    // lstat() does not follow links, so a symbolic link at this path fails the socket test even if
    // it leads to a socket.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        if (error)
            *error = QStringLiteral("The service %1 is not running").arg(unit);
        return QString();
    }
    // The socket's owner must be root, the calling user or the account the service is registered
    // under; with an empty serviceUser only the first two count.
    bool trusted = info.st_uid == 0 || info.st_uid == ::geteuid();
    if (!trusted && !serviceUser.isEmpty()) {
        const struct passwd *entry = ::getpwnam(serviceUser.toLocal8Bit().constData());
        trusted = entry && entry->pw_uid == info.st_uid;
    }
    if (!trusted) {
        if (error)
            *error = QStringLiteral("The control socket \"%1\" belongs to another user").arg(path);
        return QString();
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    // Connecting and answering each get the full time, so a call with 5000 ms can take about 10
    // seconds in all.
    if (!socket.waitForConnected(timeoutMs)) {
        if (error)
            *error = QStringLiteral("The service %1 does not answer: %2").arg(unit, socket.errorString());
        return QString();
    }
    socket.write(line.toUtf8() + '\n');
    QElapsedTimer timer;
    timer.start();
    // The answer may arrive in pieces, so waiting goes on until a whole line is there. Each round
    // gets only what is left: after 1200 of 5000 ms, 3800 remain. A peer that closes without
    // ending its line also ends in the error.
    while (!socket.canReadLine()) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left)) {
            if (error)
                *error = QStringLiteral("The service %1 gave no answer").arg(unit);
            return QString();
        }
    }
    return QString::fromUtf8(socket.readLine(4096)).trimmed();
}

} // namespace ServiceControl
