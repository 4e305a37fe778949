#pragma once
// The framework of a service program. A program owns exactly one service object, a subclass of
// QtServiceBase, usually through QtService bound to QCoreApplication. exec() interprets the
// command line:
//
//   -i/-install    install the service (beforeInstall first)      -u/-uninstall  remove it
//   -v/-version    name, path and state                           -e/-exec       run in the foreground
//   -t/-terminate  stop the running service                       -p/-pause, -r/-resume
//   -c/-command n  send the user command n (0..127)               -h/-help
//
// Without one of these the program runs as the service: when the service manager started it
// (INVOCATION_ID set) it runs the application in the foreground, tells the manager "READY=1"
// once start() has run and "STOPPING=1" before stop(); started any other way, it asks the
// service manager to start the installed service.
//
// While the application runs (as the service or with -e) every control reaches the service as
// an event in the application thread: SIGTERM as the stop event, through a self-pipe; pause,
// continue and user commands over the user-only control socket of the unit, answered once the
// application thread has run them. Controls that the service flags do not offer are refused.

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QCoreApplication;
class QtServiceBasePrivate;

class QtServiceBase
{
public:
    enum StartupType { AutoStartup = 0, ManualStartup = 1, DisabledStartup = 2 };
    enum ServiceFlag { Default = 0x00, CanBeSuspended = 0x01, CannotBeStopped = 0x02 };
    Q_DECLARE_FLAGS(ServiceFlags, ServiceFlag)
    enum MessageType { Success = 0, Error = 1, Warning = 2, Information = 3 };

    QtServiceBase(int argc, char **argv, const QString &name);
    virtual ~QtServiceBase();

    static QtServiceBase *instance();

    int exec();

    QString serviceName() const;
    void setServiceName(const QString &name);
    QString serviceDescription() const;
    void setServiceDescription(const QString &description);
    StartupType startupType() const;
    void setStartupType(StartupType type);
    ServiceFlags serviceFlags() const;
    void setServiceFlags(ServiceFlags flags);
    QString displayName() const;
    void setDisplayName(const QString &name);
    QString account() const;

    // An entry of the system log under the service's name.
    void logMessage(const QString &message, MessageType type = Success, int id = 0, uint category = 0,
                    const QByteArray &data = QByteArray());

    // The log module tag of the program's framework lines.
    static void setLogModule(const QString &module);
    // The help text of exec() -h, for the program path.
    static QString helpText(const QString &program);

protected:
    virtual void start() = 0;
    virtual void stop();
    virtual void pause();
    virtual void resume();
    virtual void beforeInstall() = 0;
    virtual void beforeUninstall() = 0;
    virtual void processCommand(int code);
    virtual void createApplication(int &argc, char **argv) = 0;
    virtual int executeApplication() = 0;

    // The subclass's -Key=Value parameters; exec reads "ServiceUser" and "ServicePassword".
    QHash<QString, QVariant> parameters;
    // The install arguments as text, for logs; never holds a password.
    QString installArguments;
    // The words registered behind the program path by -install.
    QStringList installArgumentList;

private:
    friend class QtServiceStarter;
    friend class QtStewardoHandler;
    friend class QtServiceBasePrivate;
    std::unique_ptr<QtServiceBasePrivate> d_ptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QtServiceBase::ServiceFlags)

template <typename Application>
class QtService : public QtServiceBase
{
public:
    QtService(int argc, char **argv, const QString &name)
        : QtServiceBase(argc, argv, name)
    {
    }
    ~QtService() override = default;

protected:
    Application *application() const { return app.data(); }

    void createApplication(int &argc, char **argv) override { app = new Application(argc, argv); }

    int executeApplication() override { return Application::exec(); }

    // The framework deletes the application when its event loop has ended.
    QPointer<Application> app;
};
