#pragma once
// One update order between the start centre's update side and the update process: the component
// (program, environment, name, versions, install folder), what the host offered, the order's type,
// state, progress and status text and the host connection. Both sides exchange it as the byte
// image of a data stream of version 11 inside a COMData payload. The start centre keeps local
// properties ("ProfileId", "PluginId", "PluginName", "UpdateDisabled", "Text") beside the record;
// they are never sent.

#include "comdata.h"

#include <QDataStream>
#include <QHash>
#include <QString>
#include <QVariant>

class UPDOrder
{
public:
    UPDOrder();
    // Sets the environment to this build's platform (defaultEnvironment()) and the type to 12.
    UPDOrder(const QString &program, const QString &currentVersion, const QString &name, const QString &installPath);
    // Copies everything but the container, which starts empty.
    UPDOrder(const UPDOrder &other);
    // Copies everything but the container, the install path and the local properties, which keep
    // the target's values.
    UPDOrder &operator=(const UPDOrder &other);

    // The platform text new orders name towards the host ("linux-x86_64_RELEASE" unless set).
    static QString defaultEnvironment();
    static void setDefaultEnvironment(const QString &environment);

    static void toCOMData(COMData &data, const UPDOrder &order);
    static void fromCOMData(const COMData &data, UPDOrder &order);

    // 0 checks the offer's requirements, 1 the downgrade's; versions holds the running
    // components' versions ("Marvolt" for the start centre's).
    bool checkRequirements(int which, const QHash<QString, QString> &versions, QString &errorText) const;
    QString plainCurrentVersion() const;

    QString getProgram() const { return program; }
    QString getEnvironment() const { return environment; }
    QString getName() const { return name; }
    QString getCurrentVersion() const { return currentVersion; }
    QString getNewVersion() const { return newVersion; }
    QString getVersionInfo() const { return versionInfo; }
    QString getDowngradeVersionText() const { return downgradeVersionText; }
    QString getContainer() const { return container; }
    QString getFileName() const { return fileName; }
    QString getDowngradeFileName() const { return downgradeFileName; }
    QString getInstallPath() const { return installPath; }
    QString getConnectionString() const { return connectionString; }
    int getState() const { return state; }
    int getProgressTotal() const { return progressTotal; }
    int getDowngradeProgressTotal() const { return downgradeProgressTotal; }
    int getFileSize() const { return fileSize; }

    void setNewVersion(const QString &v) { newVersion = v; }
    void setNewVersionText(const QString &v) { newVersionText = v; }
    void setVersionInfo(const QString &v) { versionInfo = v; }
    void setDowngradeVersion(const QString &v) { downgradeVersion = v; }
    void setDowngradeVersionText(const QString &v) { downgradeVersionText = v; }
    void setStatusText(const QString &v) { statusText = v; }
    void setContainer(const QString &v) { container = v; }
    void setFileName(const QString &v) { fileName = v; }
    void setDowngradeFileName(const QString &v) { downgradeFileName = v; }
    void setFileSize(int v) { fileSize = v; }
    void setDowngradeFileSize(int v) { downgradeFileSize = v; }
    void setState(int v) { state = v; }
    void setForce(bool v) { force = v; }
    void setProgressTotal(int v) { progressTotal = v; }
    void setProgressCurrent(int v) { progressCurrent = v; }
    QHash<QString, QString> &getRequirements() { return requirements; }
    QHash<QString, QString> &getDowngradeRequirements() { return downgradeRequirements; }

    int type = 99;
    QString program;
    QString environment;
    QString name;
    QString currentVersion;
    QString newVersion;
    QString newVersionText;
    QString versionInfo;
    QString downgradeVersion;
    QString downgradeVersionText;
    QString reservedText;
    QString statusText;
    QString container;
    QString fileName;
    QString downgradeFileName;
    QString installPath;
    int state = 0;
    bool reservedFlag = false;
    bool force = false;
    int progressTotal = 0;
    int downgradeProgressTotal = 0;
    int progressCurrent = 0;
    int downgradeFileSize = 0;
    int fileSize = 0;
    int orderId = 0;
    QString connectionString;
    QHash<QString, QString> requirements;
    QHash<QString, QString> downgradeRequirements;
    // Kept only on the start centre's side; not part of the stream.
    QHash<QString, QVariant> properties;
};

// The version text with every single-digit part given a leading "0", the parts joined without
// separator, read as a decimal number: 1.6.10.24 gives 1061024.
int versionNumber(const QString &text, bool *ok = nullptr);

QDataStream &operator<<(QDataStream &stream, const UPDOrder &order);
QDataStream &operator>>(QDataStream &stream, UPDOrder &order);
