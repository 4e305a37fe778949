// The start centre's update trigger: which components are updated, the command line of the
// update process, the new versions written after a run, and the manual update.

#include "marvolt.h"

#include "logmodule.h"
#include "plugin.h"
#include "profile.h"
#include "updguidisplay.h"
#include "updmodule.h"
#include "updorder.h"
#include "zavconfig.h"
#include "zavtranslator.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

const QString kUpdateTag = QStringLiteral("MARVOLT");

QString updateTr(const QString &id)
{
    return ZAVTranslator::getInstance()->translate(id);
}

// Every "%NAME%" replaced by the environment variable NAME (unset: empty).
QString expandEnvironment(QString text)
{
    // Names consist of letters and digits; a name with an underscore, as in "%MY_VAR%", does not
    // match and stays as it is.
    static const QRegularExpression pattern(QStringLiteral("%([A-Za-z0-9]+)%"),
                                            QRegularExpression::InvertedGreedinessOption);
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch match = pattern.match(text, from);
        if (!match.hasMatch())
            break;
        const QString value = QString::fromLocal8Bit(qgetenv(match.captured(1).toLocal8Bit().constData()));
        // Replaces each occurrence of this placeholder at once, not just the one matched.
        text.replace(match.captured(0), value);
        from = match.capturedStart() + 1;
    }
    return text;
}

// Builds the text an order uses to reach its server; for host "srv" and port "80" without SSL it
// is " HOST=srv PORT=80 SRVCLDJOB ".
QString hostConnection(const Profile *profile)
{
    QString connection = QStringLiteral(" HOST=%1 PORT=%2 SRVCLDJOB ")
                             .arg(profile->getServerHost(), 0, QLatin1Char(' '))
                             .arg(profile->getServerPort(), 0, QLatin1Char(' '));
    if (profile->isUseSSL())
        connection += QStringLiteral(" SSL");
    return connection;
}

// Marks an order as not to be run, with the reason as display text. Updates switched off for the
// profile take precedence over a running plug-in. The last branch clears marks, since an order
// object can be used for several runs.
void markOrder(UPDOrder *order, bool requestUpdates, bool pluginRunning)
{
    if (!requestUpdates) {
        order->properties.insert(QStringLiteral("UpdateDisabled"), true);
        order->properties.insert(QStringLiteral("Text"), updateTr(QStringLiteral("PGM3447")));
    } else if (pluginRunning) {
        order->properties.insert(QStringLiteral("UpdateDisabled"), true);
        order->properties.insert(QStringLiteral("Text"), updateTr(QStringLiteral("KRT2100")));
    } else {
        order->properties.remove(QStringLiteral("UpdateDisabled"));
        order->properties.remove(QStringLiteral("Text"));
    }
}

QString ownVersion()
{
    const QStringList parts = Marvolt::productVersion().split(QLatin1Char('.'));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(parts.value(0).toInt(), 2, 10, QLatin1Char('0'))
        .arg(parts.value(1).toInt(), 2, 10, QLatin1Char('0'))
        .arg(parts.value(2).toInt(), 2, 10, QLatin1Char('0'))
        .arg(parts.value(3).toInt(), 2, 10, QLatin1Char('0'));
}

} // namespace

// Marks the orders of the profiles, adds one for the start centre itself and runs them all.
// Returns 0 when there is nothing to do or the update could not be initialised, 1 when a restart
// is needed, 2 when none is, and 3 when the start centre was downgraded.
int Marvolt::startUpdate(int flags)
{
    Profile *defaultProfile = Profile::getDefaultProfile();
    QList<UPDOrder *> orders = Profile::getUpdateOrders();
    if (!defaultProfile && orders.isEmpty())
        return 0;

    bool anyUpdateRequested = false;
    bool anyPluginRunning = false;
    for (UPDOrder *order : qAsConst(orders)) {
        Profile *profile = Profile::findProfile(order->properties.value(QStringLiteral("ProfileId")).toString());
        if (!profile)
            continue;
        // Counted before the plug-in is looked up, so a profile that wants updates counts even if
        // the order's plug-in is not found.
        const bool requested = profile->isRequestUpdates();
        if (requested)
            anyUpdateRequested = true;
        Plugin *plugin = profile->findPluginByKey(order->properties.value(QStringLiteral("PluginId")).toString());
        if (!plugin)
            continue;
        // Files of a running plug-in are not to be replaced; the running state is asked for by
        // folder, not by name.
        const bool pluginRunning = profile->isPluginRunning(plugin->getFileDir());
        markOrder(order, requested, pluginRunning);
        if (pluginRunning)
            anyPluginRunning = true;
        order->connectionString = hostConnection(profile);
    }

    std::unique_ptr<UPDOrder> own;
    if (defaultProfile) {
        const QString id = defaultProfile->getId();
        int position = -1;
        for (int i = 0; i < orders.size(); ++i) {
            if (orders.at(i)->properties.value(QStringLiteral("ProfileId")).toString() == id) {
                position = i;
                break;
            }
        }
        // Without an order of the default profile the start centre's own order is not run.
        if (position >= 0) {
            // The local pointer owns this order while the list merely borrows it, so it must live
            // until the last loop over the list. It is placed before the default profile's first
            // order.
            own = std::make_unique<UPDOrder>(QStringLiteral("Marvolt"), ownVersion(),
                                             QStringLiteral("Zavira Vodev Everer"),
                                             QCoreApplication::applicationDirPath());
            own->properties.insert(QStringLiteral("ProfileId"), id);
            // One running plug-in among the orders is enough to hold back the start centre's own
            // update.
            markOrder(own.get(), defaultProfile->isRequestUpdates(), anyPluginRunning);
            own->connectionString = hostConnection(defaultProfile);
            orders.insert(position, own.get());
        }
    }

    if ((flags & OnlyRequested) && !anyUpdateRequested)
        return 2;

    int result = runUpdateOrders(orders, flags);
    // The own order overrides the general result: state 7 (updated) asks for a restart, state 12
    // (downgraded) for a restart without a new update check.
    if (own) {
        if (own->state == 7)
            result = 1;
        else if (own->state == 12)
            result = 3;
    }
    // The marks apply to one run. The order objects are shared with the profiles, so leftovers
    // would show up in a later run.
    for (UPDOrder *order : qAsConst(orders)) {
        order->properties.remove(QStringLiteral("UpdateDisabled"));
        order->properties.remove(QStringLiteral("Text"));
    }
    return result;
}

// Offers updates for all profiles, even those with updates switched off: each switch is turned on
// for this run and then put back.
void Marvolt::startManualUpdate()
{
    const QList<Profile *> profiles = Profile::getProfiles();
    QList<bool> remembered;
    for (Profile *profile : profiles) {
        remembered << profile->isRequestUpdates();
        profile->setRequestUpdates(true);
    }
    const int result = startUpdate(0);
    // Restored by position, which works because both lists were filled in the same order. It
    // happens before the settings are synced and the process is replaced.
    for (int i = 0; i < profiles.size(); ++i)
        profiles.at(i)->setRequestUpdates(remembered.at(i));
    if (result == 1 || result == 3) {
        if (ZAVConfig *config = getGlobalConfig())
            config->sync();
        quit(startNewVodevEvererInstance(result == 3));
    }
}

// Runs the orders through the update module and records the new versions. An installed runner
// takes over the whole job, and the result is then 2 without any settings being written.
int Marvolt::runUpdateOrders(QList<UPDOrder *> &orders, int flags)
{
    if (const UpdateRunner runner = updateRunner()) {
        runner(orders, flags);
        return 2;
    }
    ZAVConfig *config = getGlobalConfig();
    const QHash<QString, QVariant> parameters = getStartParameters();

    // The host offers the packages of the platform the orders name: this build's.
    const QString environment =
        config ? config->value(QStringLiteral("Update/Environment"), QStringLiteral("linux-x86_64_RELEASE")).toString()
               : QStringLiteral("linux-x86_64_RELEASE");
    UPDOrder::setDefaultEnvironment(environment);
    for (UPDOrder *order : qAsConst(orders))
        order->environment = environment;

    auto display = std::make_unique<UPDGuiDisplay>();
    auto module = std::make_unique<UPDModule>(display.get(), UPDModule::ModulConfigs(flags));
    QStringList arguments;
    // The log path is passed as Base64 of its local 8-bit form, which keeps blanks and special
    // characters out of the argument. The device name is expanded here, so "%COMPUTERNAME%"
    // arrives as the host name.
    arguments << QStringLiteral("-GlobalConfigFile=") + QDir::toNativeSeparators(config ? config->fileName() : QString())
              << QStringLiteral("-ConfigPrefix=") + parameters.value(QStringLiteral("ConfigPrefix")).toString()
              << QStringLiteral("-ConfigFileName=%1").arg(QStringLiteral("Marvolt_CFG.xml"))
              << QStringLiteral("-Language=") + ZAVTranslator::getInstance()->getLanguage()
              << QStringLiteral("-InstanceLogPath=")
                     + QString::fromLatin1(
                         parameters.value(QStringLiteral("InstanceLogPath")).toString().toLocal8Bit().toBase64())
              << QStringLiteral("-DeviceName=")
                     + expandEnvironment(config ? config->value(QStringLiteral("General/Device")).toString() : QString())
              << QStringLiteral("-DeviceUuid=")
                     + (config ? config->value(QStringLiteral("General/UUID")).toString() : QString());

    if (!module->initUpdateProcess(arguments)) {
        showMessage(QMessageBox::Critical, QApplication::activeWindow(), updateTr(QStringLiteral("Zavira Vodev Everer")),
                    QStringLiteral("<b>") + updateTr(QStringLiteral("PGM3530"))
                        + QStringLiteral(".</b><br><br>Could not initialize Renovel."),
                    QMessageBox::Ok);
        // Nothing has run yet, so no version is written and the caller sees no reason to restart.
        return 0;
    }
    if (!orders.isEmpty())
        module->execOrders(orders);

    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    for (UPDOrder *order : qAsConst(orders)) {
        // Just the orders that changed something are recorded: 7 takes the new version, 12 the
        // downgrade version.
        if (order->state != 7 && order->state != 12)
            continue;
        const bool updated = order->state == 7;
        const QString version = updated ? order->newVersion : order->downgradeVersion;
        const QString internal = updated ? order->newVersionText : order->downgradeVersionText;
        order->currentVersion = internal;
        for (Profile *profile : Profile::getProfiles()) {
            for (Plugin *plugin : profile->getPlugins()) {
                // Matching goes by folder, so one order updates the version of each plug-in entry
                // installed there, across all profiles.
                if (plugin->getFileDir() != order->installPath)
                    continue;
                plugin->setVersion(version);
                plugin->setInternalVersion(internal);
                if (config) {
                    // The names are appended without a separator, so the key has to bring its own
                    // trailing slash.
                    const QString key = plugin->getConfigKey();
                    config->setValue(key + QStringLiteral("Version"), version);
                    config->setValue(key + QStringLiteral("InternalVersion"), internal);
                    config->setValue(key + QStringLiteral("UpdateDateTime"), now);
                }
            }
        }
        ZAVLOG(INFO, kUpdateTag) << "Update/downgrade successful for: " << order->name
                                 << " / new version: " << version;
    }
    if (config)
        config->sync();
    // Read before the module is destroyed. The module goes before the display, because it was
    // given a plain pointer to it.
    const bool restart = module->getRestartRequired();
    module.reset();
    display.reset();
    return restart ? 1 : 2;
}
