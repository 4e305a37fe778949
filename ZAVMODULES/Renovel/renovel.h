#pragma once
// The update process: the local IPC server of one update run, with the start centre as its only
// client. It takes update orders one at a time (check for an update or a downgrade, start an
// update or a downgrade), works them off against the host through service requests, reports
// progress and one final reply per order, and ends with an exit code that tells the start centre
// whether to start it again: 0 normal end, 1 connection lost, negative values no restart.

#include "comdata.h"
#include "comdatacontainer.h"
#include "renovelpackage.h"
#include "updorder.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <memory>

class COMIPCChannel;
class COMIPCServer;
class COMServiceRequest;
class QSocketNotifier;

class Renovel : public QObject
{
    Q_OBJECT

public:
    Renovel(int argc, char **argv, QObject *parent = nullptr);
    ~Renovel() override;

    // Set when the construction already ended the process (no server name, no server).
    bool hasEnded() const { return mEnded; }
    int exitCode() const { return mExitCode; }

    static QString versionText();

signals:
    void signalCheckUpdate(UPDOrder *order);
    void signalCheckDowngrade(UPDOrder *order);
    void signalStartUpdate(UPDOrder *order);
    void signalStartDowngrade(UPDOrder *order);
    void signalUpdateProgress(int total, int value, int step);

public slots:
    void checkUpdate(UPDOrder *order);
    void checkDowngrade(UPDOrder *order);
    void startUpdate(UPDOrder *order);
    void startDowngrade(UPDOrder *order);
    void comInfo(COMDataContainer::InfoState state, QString text);
    void comData(COMDataContainer::DataStates states, COMData data);
    void slotProgress(int total, int value, int step);
    void stopUpdate();
    void slotCheckUpdate(UPDOrder *order);
    void slotCheckDowngrade(UPDOrder *order);
    void slotStartUpdate(UPDOrder *order);
    void slotStartDowngrade(UPDOrder *order);
    void socketStateChanged(QLocalSocket::LocalSocketState state);
    void socketError(QLocalSocket::LocalSocketError error);
    void info(COMDataContainer::InfoState state, QString text);
    void reconnectSocket();
    void stop(int code);
    void incomingOrder(COMDataContainer::DataStates states, COMData data);
    bool initializeIPC();
    void incomingChannel(COMIPCChannel *channel);

private slots:
    void terminationRequested();

private:
    void readParameters(int argc, char **argv);
    void dispatchOrder(std::unique_ptr<UPDOrder> order);
    void sendOrder(const UPDOrder &order);
    void finishOrder();
    void sendUpdateStatus();
    void setCurrentOrder(UPDOrder *order);
    void dropHostChannelIfOther();
    bool ensureHostChannel();
    bool writeTest(QString *failedFolder);
    void emitProgress();
    bool scanPackage(const QByteArray &package, RenovelPackage::Scan *scan);
    bool checkDiskSpace(const QString &path, const QByteArray &package, RenovelPackage::Scan *scan);
    bool installPackage(const QByteArray &package, const RenovelPackage::Scan &scan, QString *errorText,
                        const QElapsedTimer &timer);
    QString downgradeFolder() const;
    void storeDowngradeData(const QByteArray &package);
    static QString paddedVersion(const QString &version);

    QPointer<COMServiceRequest> mChannel;
    bool mStop = false;
    UPDOrder *mOrder = nullptr;
    int mProgressTotal = 0;
    int mProgressValue = 0;
    QString mDeviceName;
    QString mDeviceUuid;
    QStringList mFailedConnections;
    QString mLanguage;
    QString mRecoveryPath;
    QString mServerName;
    COMIPCServer *mServer = nullptr;
    QPointer<COMIPCChannel> mIpcChannel;

    QVariantHash mParameters;
    qint64 mMaxEntrySize = qint64(1) << 30;
    bool mEnded = false;
    int mExitCode = 0;
    bool mInstalling = false;
    int mOrderDepth = 0;          // orders being worked off (nested while a host request waits)
    bool mTerminatePending = false;
    bool mFinalSent = false; // the current order's final reply went out
    QSocketNotifier *mTermNotifier = nullptr;
};
