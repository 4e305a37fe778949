/*
 * Implements a service plug-in whose answers are set by hash parameters, environment variables and
 * built-in defaults. init() stores the plug-in's hash, which then supplies the event file name,
 * the plug-in type and the deInit() result; each instance reads its start result and flags from
 * the hash given to createInstance(). Calls that matter to a test append a line to the event file,
 * so the test can read back what happened and in which order. init() has to run first for the
 * plug-in's own parameters to count; until then only the environment and the defaults apply.
 */
#include "tstserviceplugin.h"

#include "testevents.h"

namespace {

// The fallback stands in only for an absent key. A key present with an empty value gives an empty
// string, which toInt() turns into 0.
QString flag(const QHash<QString, QVariant> &parameters, const char *key, const QString &fallback = QString())
{
    return parameters.value(QLatin1String(key), fallback).toString();
}

QString eventFile(const QHash<QString, QVariant> &parameters)
{
    // The parameter wins over the environment variable, which serves when the hash has no such
    // key, as before init().
    return flag(parameters, "TestEventFile", QString::fromLocal8Bit(qgetenv("ZAV_TEST_EVENT_FILE")));
}

} // namespace

TstServiceInstance::TstServiceInstance(const QHash<QString, QVariant> &parameters, const QString &eventFile)
    : mParameters(parameters)
    , mEventFile(eventFile)
{
}

TstServiceInstance::~TstServiceInstance()
{
    TestPlugins::appendEvent(mEventFile, QStringLiteral("servicedeleted"));
}

ZAVInstanceInterface::State TstServiceInstance::getState()
{
    return mState;
}

bool TstServiceInstance::start()
{
    // Only the exact text "0" makes the start fail; "false" or an empty value still counts as
    // success.
    const bool ok = flag(mParameters, "TestServiceStart", QStringLiteral("1")) != QLatin1String("0");
    TestPlugins::appendEvent(mEventFile, QStringLiteral("servicestart|%1").arg(ok ? 1 : 0));
    // The state changes and is announced in the failing case too, so only the return value and the
    // event line tell the two apart.
    mState = Instantiated;
    emit changedState(mState);
    return ok;
}

bool TstServiceInstance::stop()
{
    TestPlugins::appendEvent(mEventFile, QStringLiteral("servicestop|1"));
    mState = Finished;
    emit changedState(mState);
    return true;
}

SRVInstanceInterface::ServiceFlags TstServiceInstance::getServiceFlags()
{
    const QString fallback = QString::fromLocal8Bit(qgetenv("ZAV_TEST_SERVICE_FLAGS"));
    // The instance's parameter comes first, then the environment, then 1. With no parameter and
    // ZAV_TEST_SERVICE_FLAGS set to 3, the event line reads "serviceflags|3".
    const int flags = flag(mParameters, "TestServiceFlags", fallback.isEmpty() ? QStringLiteral("1") : fallback).toInt();
    TestPlugins::appendEvent(mEventFile, QStringLiteral("serviceflags|%1").arg(flags));
    return ServiceFlags(flags);
}

QString TstServiceInstance::getServiceDescription()
{
    return QStringLiteral("Test service instance ") + flag(mParameters, "InstanceKey");
}

// Ends the instance as stop() does but writes no "servicestop" line, so the event file shows which
// way was taken.
void TstServiceInstance::finish()
{
    mState = Finished;
    emit changedState(mState);
}

QString TstServicePlugin::getPluginName()
{
    return QStringLiteral("Test Service Plugin");
}

QString TstServicePlugin::getPluginInternalName()
{
    return QStringLiteral("tstserviceplugin");
}

QString TstServicePlugin::getPluginVersion()
{
    return QStringLiteral("2.0");
}

QString TstServicePlugin::getPluginVersionNumber()
{
    return QStringLiteral("2.0.0.0");
}

QString TstServicePlugin::getPluginInternalVersion()
{
    return QStringLiteral("02.00.00.00");
}

QString TstServicePlugin::getPluginInfo()
{
    return QStringLiteral("#TR#PGM0001##");
}

QPixmap TstServicePlugin::getPluginIcon()
{
    return QPixmap();
}

QPixmap TstServicePlugin::getPluginLogo()
{
    return QPixmap();
}

ZAVPluginInterface::PluginTypes TstServicePlugin::getPluginType()
{
    return PluginTypes(flag(mParameters, "TestPluginType", QStringLiteral("2")).toInt());
}

bool TstServicePlugin::setPluginPath(QString directory)
{
    mPath = directory;
    return true;
}

QString TstServicePlugin::getPluginPath()
{
    return mPath;
}

bool TstServicePlugin::setLanguage(QString)
{
    return true;
}

ZAVInstanceInterface *TstServicePlugin::createInstance(QHash<QString, QVariant> parameters)
{
    // The instance gets its own hash but the event file of the plug-in's hash, so a TestEventFile
    // among the instance's parameters has no effect.
    auto *instance = new TstServiceInstance(parameters, eventFile(mParameters));
    TestPlugins::appendEvent(eventFile(mParameters), QStringLiteral("createInstance|%1").arg(flag(parameters, "InstanceKey")));
    mInstances.append(instance);
    return instance;
}

QString TstServicePlugin::getInstanceLabel(QHash<QString, QVariant> parameters)
{
    return flag(parameters, "InstanceKey");
}

bool TstServicePlugin::configureInstance(QString, QString)
{
    return true;
}

bool TstServicePlugin::init(QHash<QString, QVariant> parameters)
{
    mParameters = parameters;
    // The service loader's search path, for the test that asks for it.
    const QString pathFile = QString::fromLocal8Bit(qgetenv("ZAV_TEST_PATH_FILE"));
    if (!pathFile.isEmpty())
        TestPlugins::appendEvent(pathFile, QString::fromLocal8Bit(qgetenv("PATH")));
    return true;
}

QHash<QString, QVariant> TstServicePlugin::getPluginProperties()
{
    return QHash<QString, QVariant>();
}

int TstServicePlugin::getRequestedInstanceNumber()
{
    return 1;
}

int TstServicePlugin::getMaxInstanceNumber()
{
    return 1;
}

ZAVConfig *TstServicePlugin::getPluginConfig()
{
    return nullptr;
}

int TstServicePlugin::deInit()
{
    TestPlugins::appendEvent(eventFile(mParameters), QStringLiteral("deInit|service"));
    return flag(mParameters, "TestDeInit", QStringLiteral("0")).toInt();
}

void TstServicePlugin::sysTrayEntryClicked(QString systrayEntry)
{
    if (systrayEntry != QLatin1String("finishall"))
        return;
    // The loop walks a copy because finish() emits changedState, and a directly connected slot
    // could alter mInstances or delete an instance. The check below skips those already deleted.
    const QList<QPointer<TstServiceInstance>> instances = mInstances;
    for (const QPointer<TstServiceInstance> &instance : instances) {
        if (instance)
            instance->finish();
    }
}
