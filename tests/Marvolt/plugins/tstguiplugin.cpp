/*
 * Provides a plug-in whose behaviour a test sets through parameters and steers through text
 * commands, and which records what happens to it as lines in an event file. TstGuiPlugin stores
 * its parameters in init; before that, its methods work with their fallbacks. createInstance hands
 * out instances that open a window, report their states by signal and end in Finished, upon which
 * the plug-in deletes them. sysTrayEntryClicked is the remote control: it turns an entry's text
 * into calls on the loader or on one of the instances.
 */
#include "tstguiplugin.h"

#include "testevents.h"
#include "widgetstorage.h"
#include "zavconfig.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProxyStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

namespace {

// Calls done once, on the next event-loop turn after the watched widget's first paint.
class FirstPaintWatcher : public QObject
{
public:
    // The watched widget is meant to be the parent, so the watcher goes with it, and so does a
    // call that is still waiting.
    FirstPaintWatcher(QObject *parent, std::function<void()> done) : QObject(parent), mDone(std::move(done)) {}

protected:
    // The filter sees the paint event before the widget does. The zero timer puts the call off
    // until the painting is done, and the event itself is passed on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && mDone) {
            QTimer::singleShot(0, this, std::move(mDone));
            // A moved-from std::function may still hold something, so it is cleared explicitly;
            // this is what limits the call to the first paint.
            mDone = nullptr;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> mDone;
};

// The fallback stands in only for a missing key. A key that is present with an empty value gives
// an empty string.
QString flag(const QHash<QString, QVariant> &parameters, const char *key, const QString &fallback = QString())
{
    return parameters.value(QLatin1String(key), fallback).toString();
}

} // namespace

// ---------------------------------------------------------------------------------------------

TstGuiInstance::TstGuiInstance(const QHash<QString, QVariant> &parameters, const QString &eventFile)
    : mParameters(parameters)
    , mEventFile(eventFile)
{
}

// Written on deletion, apart from the "finished" line, so a test can tell an instance that has
// ended from one that has been disposed of.
TstGuiInstance::~TstGuiInstance()
{
    TestPlugins::appendEvent(mEventFile, QStringLiteral("deleted|") + key());
}

QString TstGuiInstance::key() const
{
    return flag(mParameters, "InstanceKey");
}

ZAVInstanceInterface::State TstGuiInstance::getState()
{
    return mState;
}

// Stores the state before the signal, so a receiver that asks getState gets the new one. The
// signal is sent even if the state is unchanged.
void TstGuiInstance::setState(State state)
{
    mState = state;
    emit changedState(state);
}

// Logs the start, offers the window, asks for a nested session if told to, and only then reports
// its own state. Receivers of the first two signals can therefore meet an instance that is not yet
// Instantiated.
void TstGuiInstance::startInstance()
{
    TestPlugins::appendEvent(mEventFile, QStringLiteral("start|") + key());
    // A window is the default; any value other than "1" leaves it out.
    if (flag(mParameters, "TestWindow", QStringLiteral("1")) == QLatin1String("1")) {
        mStorage = new WidgetStorage;
        auto *label = new QLabel(QStringLiteral("Instance ") + key());
        label->setWindowTitle(QStringLiteral("Window ") + key());
        mStorage->setWidget(label);
        // Start-up measurements end the instance once its window has been painted.
        if (flag(mParameters, "TestFinishOnPaint") == QLatin1String("1")) {
            // The instance may be deleted before its label is first painted, so the call holds a
            // guarded pointer.
            const QPointer<TstGuiInstance> self(this);
            label->installEventFilter(new FirstPaintWatcher(label, [self] {
                if (self)
                    self->shutdown(Clean);
            }));
        }
        // Comes after the filter is installed, since the receiver may show the window at once and
        // the first paint would be missed.
        emit addWidgetStorage(mStorage);
    }
    // A further creation asked for while this one runs.
    const QString nested = flag(mParameters, "TestNestedSession");
    if (!nested.isEmpty()) {
        QHash<QString, QVariant> parameters = mParameters;
        parameters.insert(QStringLiteral("InstanceKey"), nested);
        // Without this the nested instance would ask for another one in turn, without end. With
        // key "A" and nested "B", the new session gets key "B" and otherwise the same parameters.
        parameters.remove(QStringLiteral("TestNestedSession"));
        emit createNewSession(parameters);
    }
    // Goes to Shuttingdown and Finished without ever being Instantiated. The return keeps the
    // state below from being set after Finished.
    if (flag(mParameters, "TestFinishInStart") == QLatin1String("1")) {
        shutdown(Clean);
        return;
    }
    const QString startState = flag(mParameters, "TestStartState", QStringLiteral("Instantiated"));
    setState(startState == QLatin1String("Instantiating") ? Instantiating : Instantiated);
}

// Logs the request first, whatever the answer. An answer set on the storage wins, then come the
// refusals, and only a close of the instance's own window is accepted and ends it.
bool TstGuiInstance::closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag)
{
    TestPlugins::appendEvent(mEventFile, QStringLiteral("close|%1|%2").arg(key()).arg(int(closeFlag)));
    // Windows that a test hands over on the instance's behalf carry the answer themselves.
    const QVariant answer = widgetStorage ? widgetStorage->property("TestCloseAnswer") : QVariant();
    // Returns the prepared answer alone; the instance is not shut down even if the answer is true.
    if (answer.isValid())
        return answer.toBool();
    // Refuses a window that is not the instance's own, even if the test has not asked for refusal.
    if (flag(mParameters, "TestRefuseClose") == QLatin1String("1") || widgetStorage != mStorage)
        return false;
    // The instance ends once its only window has gone.
    QTimer::singleShot(0, this, [this] { shutdown(Clean); });
    // The caller gets its answer before the shutdown runs, because the timer fires only on a later
    // turn of the event loop.
    return true;
}

// Ignores the options. The window is withdrawn between the two state changes, so receivers of
// Finished find it already taken back.
void TstGuiInstance::shutdown(ZAVInstanceInterface::ShutdownOptions)
{
    // The first paint, an accepted close and a command can each end the same instance, so a
    // repeated call after the end does nothing.
    if (mState == Finished)
        return;
    setState(Shuttingdown);
    if (mStorage) {
        emit removeWidgetStorage(mStorage);
        // Deleted later, so that code still working with the storage during the signal can return
        // first.
        mStorage->deleteLater();
    }
    // Logged before the state changes, so it precedes whatever the receivers of Finished write.
    TestPlugins::appendEvent(mEventFile, QStringLiteral("finished|") + key());
    setState(Finished);
}

void TstGuiInstance::emitShowVodevEverer()
{
    emit signalShowVodevEverer();
}

void TstGuiInstance::emitIpcAction(const QString &text)
{
    emit receivedIPCAction(text);
}

void TstGuiInstance::emitNewSession(const QHash<QString, QVariant> &parameters)
{
    emit createNewSession(parameters);
}

void TstGuiInstance::emitUpdateStyle(const QHash<QString, QVariant> &parameters)
{
    emit updateStyle(parameters);
}

TstOtherInstance::TstOtherInstance(const QString &eventFile) : mEventFile(eventFile) {}

TstOtherInstance::~TstOtherInstance()
{
    TestPlugins::appendEvent(mEventFile, QStringLiteral("deleted|other"));
}

// ---------------------------------------------------------------------------------------------

TstGuiPlugin::TstGuiPlugin() = default;

TstGuiPlugin::~TstGuiPlugin() = default;

// Looks the file up for each line, so events before init go to the file named by the environment,
// and later ones to the file from the parameters if they name one.
void TstGuiPlugin::event(const QString &line)
{
    TestPlugins::appendEvent(eventFile(), line);
}

// A loader started by the start centre gets no test parameters: the environment names the file.
QString TstGuiPlugin::eventFile() const
{
    const QString file = flag(mParameters, "TestEventFile");
    return file.isEmpty() ? QString::fromLocal8Bit(qgetenv("ZAV_TEST_EVENT_FILE")) : file;
}

QString TstGuiPlugin::getPluginName()
{
    return QStringLiteral("Test GUI Plugin");
}

QString TstGuiPlugin::getPluginInternalName()
{
    return QStringLiteral("tstguiplugin");
}

QString TstGuiPlugin::getPluginVersion()
{
    return QStringLiteral("Version 1.2.3.4 (test)");
}

QString TstGuiPlugin::getPluginVersionNumber()
{
    return QStringLiteral("1.2.3.4");
}

QString TstGuiPlugin::getPluginInternalVersion()
{
    return QStringLiteral("01.02.03.04");
}

QString TstGuiPlugin::getPluginInfo()
{
    return QStringLiteral("Plugin for tests: äöü");
}

QPixmap TstGuiPlugin::getPluginIcon()
{
    return QPixmap();
}

QPixmap TstGuiPlugin::getPluginLogo()
{
    return QPixmap();
}

// The number is taken over as a set of flags without a check; before init it is 1.
ZAVPluginInterface::PluginTypes TstGuiPlugin::getPluginType()
{
    return PluginTypes(flag(mParameters, "TestPluginType", QStringLiteral("1")).toInt());
}

bool TstGuiPlugin::setPluginPath(QString directory)
{
    mPath = directory;
    event(QStringLiteral("setPluginPath|") + directory);
    return true;
}

QString TstGuiPlugin::getPluginPath()
{
    return mPath;
}

bool TstGuiPlugin::setLanguage(QString language)
{
    event(QStringLiteral("language|") + language);
    return true;
}

// The kind comes from the instance's own parameters, but the event file from the plug-in's. A
// plain instance with key "A" is logged as "create|A|gui|noargs", and the line is written even if
// the result is null.
ZAVInstanceInterface *TstGuiPlugin::createInstance(QHash<QString, QVariant> parameters)
{
    const QString kind = flag(parameters, "TestKind", QStringLiteral("gui"));
    event(QStringLiteral("create|%1|%2|%3")
              .arg(flag(parameters, "InstanceKey"), kind,
                   parameters.contains(QStringLiteral("InstanceArguments")) ? QStringLiteral("args")
                                                                              : QStringLiteral("noargs")));
    const QString events = eventFile();
    if (kind == QLatin1String("null"))
        return nullptr;
    if (kind == QLatin1String("other"))
        return new TstOtherInstance(events);
    if (kind == QLatin1String("indirect"))
        return new TstIndirectInstance;
    auto *instance = new TstGuiInstance(parameters, events);
    // Only instances of the default kind are listed, so the commands reach no others. The entries
    // are guarded pointers that turn null on deletion and stay in the list, which is why the loops
    // test each one.
    mInstances.append(instance);
    // The plug-in disposes of its instances once they have finished.
    connect(instance, &ZAVInstanceInterface::changedState, instance, [instance](ZAVInstanceInterface::State state) {
        if (state == ZAVInstanceInterface::Finished)
            instance->deleteLater();
    });
    return instance;
}

QString TstGuiPlugin::getInstanceLabel(QHash<QString, QVariant> parameters)
{
    return QStringLiteral("Label %1 %2")
        .arg(flag(parameters, "InstanceKey"))
        .arg(parameters.contains(QStringLiteral("InstanceArguments")) ? QStringLiteral("args") : QStringLiteral("noargs"));
}

bool TstGuiPlugin::configureInstance(QString instanceKey, QString request)
{
    event(QStringLiteral("configure|%1|%2").arg(instanceKey, request));
    return true;
}

bool TstGuiPlugin::init(QHash<QString, QVariant> parameters)
{
    // Must come before the first event, because eventFile reads the file's name from these
    // parameters.
    mParameters = parameters;
    QStringList keys = parameters.keys();
    // A QHash gives its keys in no fixed order; sorting makes the line comparable between runs.
    keys.sort();
    event(QStringLiteral("init|") + keys.join(QLatin1Char(',')));
    event(QStringLiteral("config|%1|%2")
              .arg(getGlobalConfig() ? getGlobalConfig()->getDefaultGroupPrefix() : QStringLiteral("null"),
                   getInstanceConfig() ? getInstanceConfig()->getDefaultGroupPrefix() : QStringLiteral("null")));
    event(QStringLiteral("credentials|%1|%2|%3")
              .arg(flag(parameters, "UserName"), flag(parameters, "Password"), flag(parameters, "SettingsPassword")));
    return true;
}

QHash<QString, QVariant> TstGuiPlugin::getPluginProperties()
{
    return QHash<QString, QVariant>();
}


// Text that is not a number gives 0, not the fallback of 1.
int TstGuiPlugin::getRequestedInstanceNumber()
{
    return flag(mParameters, "TestRequested", QStringLiteral("1")).toInt();
}

int TstGuiPlugin::getMaxInstanceNumber()
{
    return flag(mParameters, "TestMax", QStringLiteral("5")).toInt();
}

ZAVConfig *TstGuiPlugin::getPluginConfig()
{
    return getInstanceConfig();
}

int TstGuiPlugin::deInit()
{
    const int code = flag(mParameters, "TestDeInit", QStringLiteral("0")).toInt();
    event(QStringLiteral("deInit|%1").arg(code));
    return code;
}

bool TstGuiPlugin::isUsageTimeoutElapsed()
{
    return flag(mParameters, "TestUsageTimeout") == QLatin1String("1");
}

// Returns the first match that still exists, or null. An instance that has finished but is not yet
// deleted is found as well.
TstGuiInstance *TstGuiPlugin::instanceByKey(const QString &key) const
{
    for (const QPointer<TstGuiInstance> &instance : mInstances) {
        if (instance && instance->key() == key)
            return instance;
    }
    return nullptr;
}

// Finds the loader's window by its class name, so the plug-in needs no declaration of that class
// and can call it only by method name.
QObject *TstGuiPlugin::loader() const
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (widget->inherits("ZAVPluginLoader"))
            return widget;
    }
    return nullptr;
}

// An entry reads "<command>:<argument>" and is split at the first colon, so arguments may contain
// more: "style:QLabel{color:red}" passes on "QLabel{color:red}". Each entry is logged before it is
// carried out, and an unknown command has no further effect.
void TstGuiPlugin::sysTrayEntryClicked(QString systrayEntry)
{
    event(QStringLiteral("tray|") + systrayEntry);
    const QString command = systrayEntry.section(QLatin1Char(':'), 0, 0);
    const QString argument = systrayEntry.section(QLatin1Char(':'), 1);
    // The earliest created instance that has not finished. Commands that need it do nothing when
    // there is none.
    TstGuiInstance *first = nullptr;
    for (const QPointer<TstGuiInstance> &instance : qAsConst(mInstances)) {
        if (instance && instance->getState() != ZAVInstanceInterface::Finished) {
            first = instance;
            break;
        }
    }

    if (command == QLatin1String("balloon")) {
        // "balloon" alone, or "balloon:<title>|<text>".
        const QString title = argument.isEmpty() ? QStringLiteral("Title") : argument.section(QLatin1Char('|'), 0, 0);
        // Text after the first bar is kept whole: "balloon:Hello|a|b" gives the title "Hello" and
        // the text "a|b".
        const QString text = argument.isEmpty() ? QStringLiteral("Text") : argument.section(QLatin1Char('|'), 1);
        QMetaObject::invokeMethod(loader(), "balloonMessage", Q_ARG(QString, title), Q_ARG(QString, text),
                                  Q_ARG(QSystemTrayIcon::MessageIcon, QSystemTrayIcon::Warning), Q_ARG(int, 7));
    } else if (command == QLatin1String("systray")) {
        QMetaObject::invokeMethod(loader(), "sysTray", Q_ARG(bool, argument == QLatin1String("on")));
    } else if (command == QLatin1String("addentry")) {
        QMetaObject::invokeMethod(loader(), "addSysTrayEntry", Q_ARG(QString, argument));
    } else if (command == QLatin1String("removeentry")) {
        QMetaObject::invokeMethod(loader(), "removeSysTrayEntry", Q_ARG(QString, argument));
    } else if (command == QLatin1String("showstrctr") && first) {
        first->emitShowVodevEverer();
    } else if (command == QLatin1String("ipcaction") && first) {
        first->emitIpcAction(argument);
    } else if (command == QLatin1String("updateinfo")) {
        emit updatePluginInformation();
    } else if (command == QLatin1String("newsession") && first) {
        // Starts from the plug-in's parameters, not from those of the instance that sends the
        // signal.
        QHash<QString, QVariant> parameters = mParameters;
        parameters.insert(QStringLiteral("InstanceKey"), argument);
        first->emitNewSession(parameters);
    } else if (command == QLatin1String("finish")) {
        if (TstGuiInstance *instance = instanceByKey(argument))
            instance->shutdown(ZAVInstanceInterface::Clean);
    } else if (command == QLatin1String("finishall")) {
        // Works on a copy because shutdown sends signals, and a receiver that creates an instance
        // would change mInstances during the loop.
        const QList<QPointer<TstGuiInstance>> instances = mInstances;
        for (const QPointer<TstGuiInstance> &instance : instances) {
            if (instance)
                instance->shutdown(ZAVInstanceInterface::Clean);
        }
    } else if (command == QLatin1String("state")) {
        // The argument is split once more: "state:A:3" sets the state with the number 3 on
        // instance "A". The number is not checked, and nothing but the state changes.
        if (TstGuiInstance *instance = instanceByKey(argument.section(QLatin1Char(':'), 0, 0)))
            instance->setState(ZAVInstanceInterface::State(argument.section(QLatin1Char(':'), 1).toInt()));
    } else if (command == QLatin1String("style") && first) {
        first->emitUpdateStyle({{QStringLiteral("StyleSheet"), argument}});
    } else if (command == QLatin1String("report")) {
        // Tells the test what the process looks like from the inside: the application style
        // sheet and the style below the loader's proxy (the application owns its style).
        QString base = QStringLiteral("none");
        const QList<QProxyStyle *> proxies = qApp->findChildren<QProxyStyle *>();
        for (QProxyStyle *proxy : proxies) {
            // If several proxies have a base style, the last one found is reported; without one it
            // stays "none".
            if (proxy->baseStyle())
                base = QString::fromLatin1(proxy->baseStyle()->metaObject()->className());
        }
        event(QStringLiteral("report|styleSheet=%1|base=%2").arg(qApp->styleSheet(), base));
    }
}
