#pragma once
// The demonstration installation of the run script, for tests: the demo host (the files of
// tools/hostsim/demo) on a loopback port, a global settings file with the demo profile, its
// folders, and the arguments with which the start centre starts a plug-in in its loader.

#include "demoservices.h"
#include "zavconfig.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace DemoTest {

inline QString pluginFolder(const QString &name)
{
    // The installation's layout, else the build's plug-in folder of older trees.
    const QString installed = QStringLiteral(ZAV_BIN_DIR "/PLUGINS/") + name;
    if (QFile::exists(installed + QLatin1Char('/') + name + QStringLiteral(".so")))
        return installed;
    return QStringLiteral(ZAV_BIN_DIR "/plugins");
}

class Installation
{
public:
    bool setUp(QString *error)
    {
        if (!mDir.isValid()) {
            *error = QStringLiteral("no scratch folder");
            return false;
        }
        // ZAV_DEMO_KEEP=1 keeps the installation with its logs for a look after the test.
        if (qEnvironmentVariableIsSet("ZAV_DEMO_KEEP")) {
            mDir.setAutoRemove(false);
            qInfo("Demo installation kept: %s", qPrintable(mDir.path()));
        }
        mServices = std::make_unique<ZavHostSim::DemoServices>(QStringLiteral(DEMO_SCREENS_DIR));
        if (!mServices->load(error))
            return false;
        QDir().mkpath(filePath(QStringLiteral("HOSTFILES")));
        mServices->setFileFolder(filePath(QStringLiteral("HOSTFILES")));
        mServices->setTransportLogon(QStringLiteral("demo"), QStringLiteral("demo"));
        for (auto it = mValues.constBegin(); it != mValues.constEnd(); ++it)
            mServices->demoHost()->setValue(it.key(), it.value());
        if (!mServices->start(0)) {
            *error = QStringLiteral("the demo host does not listen");
            return false;
        }
        for (const char *folder : {"RUVERE/CONFIGS", "RUVERE/LANG", "PROFILES/DemoDEMO/CONFIG", "PROFILES/DemoDEMO/LOGS", "PRINTED"})
            QDir().mkpath(filePath(QLatin1String(folder)));
        // The English texts, where the run script puts them.
        for (const char *source : {PROJECT_DIR "/LANG/zav_enu.xml", PROJECT_DIR "/scripts/demo/zav_enu.xml"}) {
            if (QFile::exists(QLatin1String(source))) {
                QFile::copy(QLatin1String(source), filePath(QStringLiteral("RUVERE/LANG/zav_enu.xml")));
                // The plug-ins read their texts from the profile's language file, as the run
                // script lays it out.
                QDir().mkpath(profilePath() + QStringLiteral("/LANG"));
                QFile::copy(QLatin1String(source), profilePath() + QStringLiteral("/LANG/zav_enu.xml"));
                break;
            }
        }
        // The profile brings no object catalogue: the session reads the program folder's.
        ZAVConfig global(globalFile());
        global.setDefaultGroupPrefix(QStringLiteral("Profiles/DemoDEMO"));
        const QList<QPair<QString, QString>> values{
            {QStringLiteral("Profilname"), QStringLiteral("Demo")},
            {QStringLiteral("Version"), QStringLiteral("DEMO")},
            {QStringLiteral("System"), QStringLiteral("AS400")},
            {QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("MLTSRVPORT1"), QString::number(mServices->port())},
            {QStringLiteral("Language"), QStringLiteral("ENU")},
            // The further server of the system monitor, as the start centre keeps it.
            {QStringLiteral("Server/LOGCOLAPP/Path"), QStringLiteral("http://127.0.0.1:%1/").arg(mServices->port())},
        };
        for (const auto &value : values)
            global.setDefaultValue(value.first, value.second);
        global.setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
        global.sync();
        return true;
    }

    void setValue(const QString &name, const QString &value) { mValues.insert(name, value); }

    QString filePath(const QString &relative) const { return mDir.filePath(relative); }
    QString globalFile() const { return filePath(QStringLiteral("RUVERE/CONFIGS/Marvolt_CFG.xml")); }
    QString profilePath() const { return filePath(QStringLiteral("PROFILES/DemoDEMO")); }
    ZavHostSim::DemoServices *services() const { return mServices.get(); }

    // The instance settings file of a plug-in, group "Instances/<name>01".
    std::unique_ptr<ZAVConfig> instanceConfig(const QString &name) const
    {
        auto config = std::make_unique<ZAVConfig>(profilePath() + QStringLiteral("/CONFIG/%1_CFG.xml").arg(name));
        config->setDefaultGroupPrefix(QStringLiteral("Instances/") + name + QStringLiteral("01"));
        return config;
    }

    // The start centre's arguments for a plug-in's loader (without secrets, which travel in the
    // environment).
    QByteArrayList loaderArguments(const QString &name) const
    {
        const QString folder = pluginFolder(name);
        return {
            "tst_demoprograms",
            "-PluginFileName=" + QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".so")),
            "-PluginName=" + name.toUtf8(),
            "-InstanceKey=" + name.toUtf8() + "01",
            "-StartMode=INSTANCE",
            "-GlobalConfigFile=" + QFile::encodeName(globalFile()),
            "-GlobalConfigKey=Profiles/DemoDEMO",
            "-InstanceConfigPath=" + QFile::encodeName(profilePath() + QStringLiteral("/CONFIG/")),
            "-InstanceLogPath=" + QFile::encodeName(profilePath() + QStringLiteral("/LOGS/")),
            "-ProfilePath=" + QFile::encodeName(profilePath() + QLatin1Char('/')),
            "-GlobalPath=" ZAV_BIN_DIR "/",
            "-RUVEREPluginPath=" + QFile::encodeName(folder + QLatin1Char('/')),
            "-Language=ENU",
            "-Version=DEMO",
            "-ProfileName=Demo",
            // The loader of the installation finds the screens' object plug-ins beside itself;
            // this process is not there.
            "-ObjectPluginPath=" ZAV_BIN_DIR "/plugins",
        };
    }

private:
    QTemporaryDir mDir;
    std::unique_ptr<ZavHostSim::DemoServices> mServices;
    QHash<QString, QString> mValues;
};

// Visible texts of the widget and its children (labels, buttons, group boxes, window titles,
// actions) that are bare text ids ("PGM2894", "KRT2111 ..."): what a user must never see.
inline QStringList bareTextIds(QWidget *root)
{
    static const QRegularExpression id(QStringLiteral("^\\s*(PGM|KRT|SFT|MNU)\\d{3,4}\\b"));
    QStringList found;
    auto check = [&found](const QString &where, const QString &text) {
        if (id.match(text).hasMatch())
            found << where + QStringLiteral(": ") + text;
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        if (!widget->isVisible())
            continue;
        const QString name = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('/') + widget->objectName();
        if (widget->isWindow())
            check(name + QStringLiteral(" title"), widget->windowTitle());
        const QVariant text = widget->property("text");
        if (text.type() == QVariant::String)
            check(name, text.toString());
        const QVariant title = widget->property("title");
        if (title.type() == QVariant::String)
            check(name + QStringLiteral(" title"), title.toString());
        for (QAction *action : widget->actions())
            if (action->isVisible() && !action->isSeparator())
                check(name + QStringLiteral(" action"), action->text());
    }
    found.removeDuplicates();
    return found;
}

} // namespace DemoTest
