/*
 * Runs a program as a service or as a regular application, chosen by its first command-line
 * argument. exec serves the install, status and control options through the controller and
 * returns; to run the service itself it calls QtServiceBasePrivate::run, which creates the
 * application, then a QtStewardoHandler, then enters the event loop. While the loop runs, SIGTERM
 * and accepted pause, continue and command lines from a local control socket become events posted
 * to the handler, whose customEvent calls the service's methods one after the other. The SIGTERM
 * pipe, the log module name and the instance pointer are shared by the whole process.
 */
#include "qtservice.h"

#include "logfilethread.h"
#include "logmodule.h"
#include "qtservice_p.h"
#include "qtstewardo.h"
#include "servicebackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

QtServiceBase *gInstance = nullptr;
QString gLogModule;
// Read end first, write end second; -1 means that no handler object has set up the pipe, and
// onSigterm then does nothing.
int gSigtermPipe[2] = {-1, -1};

QString logModule()
{
    return gLogModule.isEmpty() ? QStringLiteral("QtService") : gLogModule;
}

#define SERVICELOG(level) ZAVLOG(level, logModule())

// A signal handler may call only async-signal-safe functions, so it just writes one byte; the
// socket notifier wakes the event loop and readSigterm does the real work there.
void onSigterm(int)
{
    // write can change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const char byte = 1;
    if (gSigtermPipe[1] >= 0) {
        const ssize_t written = ::write(gSigtermPipe[1], &byte, 1);
        (void)written;
    }
    errno = saved;
}

// Follows the link of the running process to the real file, so a start through a symbolic link
// still yields the path of the binary itself. An empty result, when the target cannot be resolved,
// falls back to Qt's own answer.
QString executablePath()
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return self.isEmpty() ? QCoreApplication::applicationFilePath() : self;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool ServiceNotify::send(const QByteArray &state)
{
    // The service manager passes the address of its socket in this variable. Without it nobody
    // waits for the message, and false is returned before a socket is made.
    const QByteArray address = qgetenv("NOTIFY_SOCKET");
    if (address.isEmpty())
        return false;
    struct sockaddr_un target;
    std::memset(&target, 0, sizeof target);
    target.sun_family = AF_UNIX;
    // The path needs room for its closing zero: with the 108 bytes of sun_path on Linux, 107 is
    // the longest address accepted.
    if (address.size() >= static_cast<int>(sizeof target.sun_path))
        return false;
    std::memcpy(target.sun_path, address.constData(), static_cast<size_t>(address.size()));
    // An abstract socket is written with a leading "@".
    if (target.sun_path[0] == '@')
        target.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Counts just the bytes in use. For an abstract socket each counted byte is part of the name,
    // so passing the size of the whole structure would add the trailing zeros to the name and miss
    // the receiver.
    const socklen_t length = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + address.size());
    const ssize_t sent = ::sendto(fd, state.constData(), static_cast<size_t>(state.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const struct sockaddr *>(&target), length);
    ::close(fd);
    return sent == state.size();
}

// ---------------------------------------------------------------------------------------------

QtServiceStarter::QtServiceStarter(QtServiceBasePrivate *service)
    : mService(service)
{
}

// Called by a zero timer once the event loop runs, so start can rely on a working loop when the
// program runs as a regular application.
void QtServiceStarter::slotStart()
{
    mService->q->start();
}

// ---------------------------------------------------------------------------------------------

QtStewardoHandler::QtStewardoHandler(QtServiceBasePrivate *service, bool asService)
    : mService(service)
    , mAsService(asService)
{
    // Non-blocking ends serve both sides: the signal handler cannot hang on a full pipe, and
    // readSigterm can read until nothing is left. If the pipe cannot be made, SIGTERM keeps its
    // previous effect and the control socket is still tried.
    if (::pipe2(gSigtermPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        mSigtermNotifier = new QSocketNotifier(gSigtermPipe[0], QSocketNotifier::Read, this);
        connect(mSigtermNotifier, &QSocketNotifier::activated, this, &QtStewardoHandler::readSigterm);
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onSigterm;
        sigemptyset(&action.sa_mask);
        // System calls that the signal interrupts are restarted where the system allows it,
        // instead of failing with EINTR in unrelated code.
        action.sa_flags = SA_RESTART;
        // Installed last, when pipe and notifier exist, so that a signal arriving right away is
        // not lost. The previous action is kept for the destructor.
        sigaction(SIGTERM, &action, &mPreviousAction);
    }
    listen();
}

QtStewardoHandler::~QtStewardoHandler()
{
    if (mSigtermNotifier) {
        // The old action comes back before the pipe is closed, otherwise a late signal would write
        // to a closed or reused descriptor. The notifier goes before the descriptors too, because
        // it still watches the read end.
        sigaction(SIGTERM, &mPreviousAction, nullptr);
        delete mSigtermNotifier;
        ::close(gSigtermPipe[0]);
        ::close(gSigtermPipe[1]);
        gSigtermPipe[0] = gSigtermPipe[1] = -1;
    }
    if (mServer) {
        mServer->close();
        delete mServer;
    }
}

// Empty when the service runs without a control socket, since listen drops a server that could not
// listen.
QString QtStewardoHandler::controlPath() const
{
    return mServer ? mServer->fullServerName() : QString();
}

// Opens the control socket at a path derived from the service name. Failure is logged and leaves
// mServer null; the service then runs on and can still be stopped by SIGTERM.
void QtStewardoHandler::listen()
{
    const QString unit = ServiceUnit::unitName(mService->q->serviceName());
    QString folderError;
    QString path = ServiceControl::socketPath(unit, &folderError);
    if (path.isEmpty()) {
        SERVICELOG(WARNING) << "No control socket for service " << mService->q->serviceName() << ": "
                            << folderError;
        return;
    }
    mServer = new QLocalServer(this);
    // Has to be set before listen, which creates the socket with these access rights.
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!mServer->listen(path)) {
        // A socket file left behind by a process that died; a live one answers.
        QLocalSocket probe;
        probe.connectToServer(path);
        // If a process answers within a second, the path is in use: it is left alone, and this
        // process goes on without a control socket.
        if (!probe.waitForConnected(1000)) {
            QLocalServer::removeServer(path);
            mServer->listen(path);
        }
    }
    // Another process's end removes the socket folder when it finds it empty: it is made again.
    for (int attempt = 0; attempt < 3 && !mServer->isListening() && !QFileInfo(QFileInfo(path).path()).isDir();
         ++attempt) {
        // Reached only when the folder is gone. After a failure for another reason, such as a live
        // owner of the path, the folder still exists and the loop does not start.
        path = ServiceControl::socketPath(unit, &folderError);
        if (path.isEmpty())
            break;
        mServer->listen(path);
    }
    if (!mServer->isListening()) {
        SERVICELOG(WARNING) << "No control socket for service " << mService->q->serviceName() << ": "
                            << mServer->errorString();
        delete mServer;
        mServer = nullptr;
        return;
    }
    connect(mServer, &QLocalServer::newConnection, this, &QtStewardoHandler::acceptConnection);
}

void QtStewardoHandler::acceptConnection()
{
    // One newConnection signal can stand for several waiting clients, so the queue is emptied each
    // time.
    while (QLocalSocket *socket = mServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { readRequest(socket); });
        // Bytes that arrived before readyRead was connected raise no further signal for
        // themselves, so they are looked at here.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void QtStewardoHandler::readRequest(QLocalSocket *socket)
{
    // An incomplete line stays in the socket's buffer until more data arrives and this method is
    // called again.
    if (!socket->canReadLine()) {
        // A request is one short line; anything longer is no request of ours.
        if (socket->bytesAvailable() > 256)
            socket->abort();
        return;
    }
    const QString line = QString::fromUtf8(socket->readLine(257)).trimmed();
    const QtServiceBase::ServiceFlags flags = mService->flags;
    auto answer = [socket](const char *text) {
        socket->write(text);
        socket->write("\n");
        socket->flush();
    };
    if (line == QLatin1String("controls")) {
        // Answered at once, without an event. A service that can be stopped and suspended gives
        // "controls stop pause"; "continue" is not listed, as it depends on the same flag as
        // "pause".
        QByteArray controls("controls");
        if (!(flags & QtServiceBase::CannotBeStopped))
            controls += " stop";
        if (flags & QtServiceBase::CanBeSuspended)
            controls += " pause";
        answer(controls.constData());
        return;
    }
    // Zero stands for a request that is not accepted, because the event types used below are not
    // zero.
    int type = 0;
    if (line == QLatin1String("pause") && (flags & QtServiceBase::CanBeSuspended))
        type = PauseEvent;
    else if (line == QLatin1String("continue") && (flags & QtServiceBase::CanBeSuspended))
        type = ResumeEvent;
    else if (line.startsWith(QLatin1String("command "))) {
        bool ok = false;
        // Skips the 8 characters of "command ". The code travels inside the event type: "command
        // 5" becomes CommandEvent + 5, and customEvent subtracts CommandEvent to get 5 back.
        // "command 128" and "command x" are refused.
        const int code = line.mid(8).toInt(&ok);
        if (ok && code >= 0 && code <= 127)
            type = CommandEvent + code;
    }
    if (type == 0) {
        answer("refused");
        return;
    }
    // The answer is left to customEvent. Qt owns the posted event and deletes it after delivery.
    QCoreApplication::postEvent(this, new ControlEvent(type, socket));
}

void QtStewardoHandler::readSigterm()
{
    char buffer[16];
    // Empties the pipe, so that several signals in a row do not wake the notifier again and again.
    while (::read(gSigtermPipe[0], buffer, sizeof buffer) > 0) {
    }
    // Further SIGTERMs during a stop are swallowed, so stop is requested once.
    if (mStopping)
        return;
    mStopping = true;
    QCoreApplication::postEvent(this, new ControlEvent(StopEvent, nullptr));
}

// Runs the service's controls in the event loop's thread. A slow control therefore delays the
// following requests and their answers.
void QtStewardoHandler::customEvent(QEvent *event)
{
    const int type = static_cast<int>(event->type());
    QtServiceBase *service = mService->q;
    if (type == StopEvent) {
        if (mAsService)
            ServiceNotify::send("STOPPING=1");
        // The manager has been told of the stop beforehand, since this call may take long. quit
        // follows it, so the loop ends after the service has finished its own clean-up.
        service->stop();
        QCoreApplication::quit();
    } else if (type == PauseEvent) {
        service->pause();
    } else if (type == ResumeEvent) {
        service->resume();
    } else if (type == StartEvent) {
        // READY=1 goes out after start has returned, so a manager that waits for it does not count
        // the service as up too early.
        service->start();
        if (mAsService)
            ServiceNotify::send("READY=1");
    } else if (type >= CommandEvent && type <= CommandEvent + 127) {
        service->processCommand(type - CommandEvent);
    }
    // The requester hears the answer only once the service has run the control.
    if (auto *control = dynamic_cast<ControlEvent *>(event)) {
        // Null for a stop by SIGTERM, which has no requester, and also when the client has gone in
        // the meantime.
        if (QLocalSocket *socket = control->socket.data()) {
            socket->write("ok\n");
            socket->flush();
        }
    }
}

// ---------------------------------------------------------------------------------------------

QtServiceBase::QtServiceBase(int argc, char **argv, const QString &name)
    : d_ptr(new QtServiceBasePrivate(this))
{
    QString serviceName = name;
    if (serviceName.size() > 255) {
        qWarning("QtService: 'name' is longer than 255 characters.");
        serviceName.truncate(255);
    }
    // A backslash cannot be part of a service name: the name ends before it.
    if (serviceName.contains(QLatin1Char('\\'))) {
        qWarning("QtService: 'name' contains backslashes '\\'.");
        // For example, "abc\def" becomes "abc".
        serviceName.truncate(serviceName.indexOf(QLatin1Char('\\')));
    }
    d_ptr->controller.setServiceName(serviceName);
    for (int i = 0; i < argc; ++i)
        d_ptr->args << QString::fromLocal8Bit(argv[i]);
    // A module name set earlier through setLogModule wins. Otherwise the program's file name
    // without its last suffix is used: "/opt/x/server.bin" gives "server".
    if (gLogModule.isEmpty() && argc > 0)
        gLogModule = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
    gInstance = this;
}

QtServiceBase::~QtServiceBase()
{
    // With two services in one process the pointer belongs to the one built last; the end of the
    // older one must not clear it.
    if (gInstance == this)
        gInstance = nullptr;
}

QtServiceBase *QtServiceBase::instance()
{
    return gInstance;
}

void QtServiceBase::setLogModule(const QString &module)
{
    gLogModule = module;
}

QString QtServiceBase::serviceName() const
{
    return d_ptr->controller.serviceName();
}

void QtServiceBase::setServiceName(const QString &name)
{
    // The control socket takes its path from the name when the handler is built, so a later change
    // does not move it.
    d_ptr->controller.setServiceName(name);
}

QString QtServiceBase::serviceDescription() const
{
    return d_ptr->description;
}

void QtServiceBase::setServiceDescription(const QString &description)
{
    d_ptr->description = description;
}

QtServiceBase::StartupType QtServiceBase::startupType() const
{
    return d_ptr->startType;
}

void QtServiceBase::setStartupType(StartupType type)
{
    // Takes effect in QtServiceBasePrivate::install, so it has to be set before exec reaches the
    // installation.
    d_ptr->startType = type;
}

QtServiceBase::ServiceFlags QtServiceBase::serviceFlags() const
{
    return d_ptr->flags;
}

void QtServiceBase::setServiceFlags(ServiceFlags flags)
{
    // The control socket reads the flags at every request.
    d_ptr->flags = flags;
}

QString QtServiceBase::displayName() const
{
    return d_ptr->controller.displayName();
}

void QtServiceBase::setDisplayName(const QString &name)
{
    d_ptr->controller.setDisplayName(name);
}

QString QtServiceBase::account() const
{
    return d_ptr->controller.account();
}

// The default does nothing; the handler still ends the event loop after it.
void QtServiceBase::stop()
{
}

void QtServiceBase::pause()
{
}

void QtServiceBase::resume()
{
}

// Ignores the code by default, yet the requester is answered "ok", because the answer tells that
// the control ran and not what it did.
void QtServiceBase::processCommand(int)
{
}

void QtServiceBase::logMessage(const QString &message, MessageType type, int, uint, const QByteArray &)
{
    // openlog may keep the pointer instead of copying the text, so the bytes have to outlive the
    // syslog call.
    static QByteArray ident;
    ident = serviceName().toUtf8();
    int priority = LOG_NOTICE;
    if (type == Error)
        priority = LOG_ERR;
    else if (type == Warning)
        priority = LOG_WARNING;
    else if (type == Information)
        priority = LOG_INFO;
    openlog(ident.constData(), LOG_PID, LOG_DAEMON);
    // The fixed format keeps percent signs inside a message from being read as conversions.
    syslog(priority, "%s", message.toUtf8().constData());
    closelog();
}

QString QtServiceBase::helpText(const QString &program)
{
    QString text = QStringLiteral("\n%1 -[i|u|e|s|v|h]\n").arg(program);
    text += QStringLiteral("\t-i(nstall) [account] [password]\t: Install the service, optionally using given account "
                           "and password\n");
    text += QStringLiteral("\t-u(ninstall)\t: Uninstall the service.\n");
    text += QStringLiteral("\t-e(xec)\t\t: Run as a regular application. Useful for debugging.\n");
    text += QStringLiteral("\t-t(erminate)\t: Stop the service.\n");
    text += QStringLiteral("\t-c(ommand) num\t: Send command code num to the service.\n");
    text += QStringLiteral("\t-v(ersion)\t: Print version and status information.\n");
    text += QStringLiteral("\t-h(elp)   \t: Show this help\n");
    text += QStringLiteral("\tNo arguments\t: Start the service.\n");
    return text;
}

int QtServiceBase::exec()
{
    // The command-line options run without an application object, whose end would end the log
    // writer: it is ended here, before main returns. Left to the exit handlers, a writer still
    // coming up (a line of "-uninstall" started it) met Qt's data torn down and crashed.
    const auto endLogWriter = qScopeGuard([] {
        if (!QCoreApplication::instance())
            LogFileThread::stopBeforeExit();
    });
    QtServiceBasePrivate *d = d_ptr.get();
    QtStewardo &controller = d->controller;
    const QString option = d->args.size() > 1 ? d->args.at(1) : QString();
    const QString name = serviceName();

    if (option == QLatin1String("-i") || option == QLatin1String("-install")) {
        // Runs before the name and the parameters are read, so that values it sets are used for
        // the installation.
        beforeInstall();
        const QString installedName = serviceName();
        // Installing twice counts as success, which lets a set-up script repeat the call; removing
        // a service that is not installed returns 0 as well.
        if (controller.isInstalled()) {
            SERVICELOG(INFO) << "The service " << installedName << " is already installed";
            return 0;
        }
        const QString account = parameters.value(QStringLiteral("ServiceUser")).toString();
        const QString password = parameters.value(QStringLiteral("ServicePassword")).toString();
        if (!d->install(account, password)) {
            SERVICELOG(ERROR) << "The service " << installedName << " could not be installed";
            return -1;
        }
        SERVICELOG(INFO) << "The service " << installedName << " has been installed under: " << executablePath();
        return 0;
    }
    if (option == QLatin1String("-u") || option == QLatin1String("-uninstall")) {
        beforeUninstall();
        const QString removedName = serviceName();
        if (!controller.isInstalled()) {
            SERVICELOG(WARNING) << "The service " << removedName << " is not installed";
            return 0;
        }
        if (!controller.uninstall()) {
            SERVICELOG(ERROR) << "The service " << removedName << " could not be uninstalled";
            return -1;
        }
        SERVICELOG(INFO) << "The service " << removedName << " has been uninstalled";
        return 0;
    }
    if (option == QLatin1String("-v") || option == QLatin1String("-version")) {
        std::printf("The service\n\t%s\n\t%s\n\n", name.toLatin1().constData(), d->args.at(0).toLatin1().constData());
        std::printf("is %s", controller.isInstalled() ? "installed" : "not installed");
        std::printf(" and %s\n\n", controller.isRunning() ? "running" : "not running");
        std::fflush(stdout);
        return 0;
    }
    if (option == QLatin1String("-e") || option == QLatin1String("-exec")) {
        QStringList arguments = d->args;
        // The application sees its arguments without the option: "prog -e x" becomes "prog x".
        arguments.removeAt(1);
        const int result = d->run(false, arguments);
        if (result == -1)
            qErrnoWarning("The service could not be executed.");
        return result;
    }
    if (option == QLatin1String("-t") || option == QLatin1String("-terminate")) {
        if (!controller.stop())
            qErrnoWarning("The service could not be stopped.");
        return 0;
    }
    if (option == QLatin1String("-p") || option == QLatin1String("-pause")) {
        controller.pause();
        return 0;
    }
    if (option == QLatin1String("-r") || option == QLatin1String("-resume")) {
        controller.resume();
        return 0;
    }
    if (option == QLatin1String("-c") || option == QLatin1String("-command")) {
        const int code = d->args.value(2).toInt();
        controller.sendCommand(code);
        return 0;
    }
    if (option == QLatin1String("-h") || option == QLatin1String("-help")) {
        std::fputs(helpText(d->args.at(0)).toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        return 0;
    }

    bool started = false;
    if (!qgetenv("INVOCATION_ID").isEmpty()) {
        // Started by the service manager: the service runs here, in the foreground.
        started = d->run(true, d->args) != -1;
    } else {
        // Started by hand: the controller is asked to start the service and gets the arguments
        // without the program name. An unknown option ends up here as well and is passed on.
        started = controller.start(d->args.mid(1));
    }
    if (!started) {
        std::fprintf(stderr, "The service %s could not start\n", serviceName().toLatin1().constData());
        return -4;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

QtServiceBasePrivate::QtServiceBasePrivate(QtServiceBase *service)
    : q(service)
    , controller(QString())
{
}

QtServiceBasePrivate::~QtServiceBasePrivate() = default;

bool QtServiceBasePrivate::install(const QString &account, const QString &password)
{
    // The registration starts from the start type the service was given.
    QtStewardo &c = controller;
    // Start type and description are applied only after the registration has succeeded.
    if (!c.install(executablePath(), q->installArgumentList, account, password)) {
        qWarning("installation failed: %s", qPrintable(c.lastError()));
        return false;
    }
    if (startType != QtServiceBase::ManualStartup)
        c.setStartupType(startType);
    if (!description.isEmpty())
        c.setDescription(description);
    return true;
}

int QtServiceBasePrivate::run(bool asService, const QStringList &arguments)
{
    // The byte arrays own the text and the pointer list refers to them. Both are members because
    // Qt's application object keeps using argc and argv for as long as it lives.
    argvData.clear();
    argvPointers.clear();
    for (const QString &argument : arguments)
        argvData << argument.toLocal8Bit();
    for (QByteArray &argument : argvData)
        argvPointers.push_back(argument.data());
    // argv ends with a null pointer that argc does not count: two arguments give three pointers
    // and an argc of 2.
    argvPointers.push_back(nullptr);
    argc = static_cast<int>(argvData.size());

    q->createApplication(argc, argvPointers.data());
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return -1;

    int result = 0;
    {
        // The inner block destroys handler and starter before the application is deleted; their
        // notifier, server and events depend on it.
        QtStewardoHandler handler(this, asService);
        QtServiceStarter starter(this);
        if (asService)
            QCoreApplication::postEvent(&handler, new QEvent(static_cast<QEvent::Type>(QtStewardoHandler::StartEvent)));
        else
            QTimer::singleShot(0, &starter, &QtServiceStarter::slotStart);
        // The start was just queued, so service->start runs inside this call, on the first turns
        // of the loop.
        result = q->executeApplication();
    }
    delete app;
    return result;
}
