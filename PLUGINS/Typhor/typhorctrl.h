#pragma once
// The root object of the print-manager plug-in: answers the host's questions about the plug-in,
// starts logging and translation, creates the one print-manager instance and keeps the
// process-wide state (plug-in folder, properties, settings objects) for the rest of the print
// manager.

#include "zavplugininterface.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>

class QMutex;
class Typhor;

class TyphorCTRL : public ZAVPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVPluginInterface_iid)
    Q_INTERFACES(ZAVPluginInterface)

public:
    explicit TyphorCTRL(QObject *parent = nullptr);
    ~TyphorCTRL() override;

    QString getPluginName() override;
    QString getPluginInternalName() override;
    QString getPluginVersion() override;
    QString getPluginVersionNumber() override;
    QString getPluginInternalVersion() override;
    QString getPluginInfo() override;
    QPixmap getPluginIcon() override;
    QPixmap getPluginLogo() override;
    PluginTypes getPluginType() override;
    bool setPluginPath(QString directory) override;
    QString getPluginPath() override;
    bool setLanguage(QString language) override;
    ZAVInstanceInterface *createInstance(QHash<QString, QVariant> parameters) override;
    QString getInstanceLabel(QHash<QString, QVariant> parameters) override;
    bool configureInstance(QString instanceKey, QString request) override;
    bool init(QHash<QString, QVariant> parameters) override;
    QHash<QString, QVariant> getPluginProperties() override;
    int getRequestedInstanceNumber() override;
    int getMaxInstanceNumber() override;
    ZAVConfig *getPluginConfig() override;
    int deInit() override;

    static QString pluginPath();
    // Where the print manager writes what its rules put below the plug-in folder (job files,
    // copy-to output, job logs, results without a save folder, images) and where its formatting
    // workers run: the plug-in folder when the user can write it, else the user's own folder
    // that stands in for it (an installed, read-only program folder): the folder "WORK/Typhor"
    // of the profile the print manager runs for, so that two profiles never share job logs or
    // job data; without a profile of its own, the user's stand-in for the program folder.
    // Stylesheets, pictures and the formatter's classes are still read from the plug-in folder.
    static QString workPath();
    // Where copy-to output goes when the settings name no folder ("CpyToDir"), and what a
    // relative one is taken below: the work folder, or, for a read-only program folder, the
    // profile's documents folder "<documents>/Zavira/<version>@<profile>", made when missing.
    static QString copyToBase();
    // The profile's documents folder when copy-to output goes there, else empty. Worked out
    // from the running version and profile at every call, never stored.
    static QString profileDocumentsFolder();
    // Where copy-to output of a job that names no folder goes: the settings' "CpyToDir" (a
    // relative one below the copy-to base), else the profile's documents folder; empty: such
    // output is skipped.
    static QString defaultCopyToFolder();
    // That folder as the window names it (absolute; not made); empty when there is none.
    static QString copyToFolderText();
    // At the start of an instance: forgets a documents folder an earlier start stored as the
    // instance's "CpyToDir", logs where copy-to output goes and, once, where earlier output of
    // the profile lies (other versions' documents folders, an older installation's folders).
    static void settleCopyToFolder(const QString &instanceKey);
    // The profile's name as the folder names use it.
    static QString profileLabelName();
    // The folder print jobs write their images into ("images" below the work folder); it holds
    // nothing else, and the formatting workers resolve image names against it.
    static QString imagePath();
    static ZAVConfig *instanceConfig();
    static ZAVConfig *globalConfig();
    static QHash<QString, QVariant> pluginProperties();
    // Every access to the host's instance settings object goes through one guard, from any thread;
    // the object itself stays the host's and is read afresh at every call.
    static QVariant instanceSetting(const QString &key, const QVariant &defaultValue = QVariant());
    static void setInstanceSetting(const QString &fullKey, const QVariant &value);
    static QMutex &settingsGuard();
    // "01.06.10.24".
    static QString internalVersion();

    Typhor *getInstance() const;

public slots:
    void sysTrayEntryClicked(QString systrayEntry) override;
    void slotStartStop(bool on);

private:
    QPointer<Typhor> mInstance;
};
