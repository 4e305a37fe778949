#pragma once
// One update run: starts the update process, connects to its local server, tests the connection,
// runs the check phase and the update phase in a modal dialog, one order at a time. Also the
// clean-up at start of the files the update process replaced but could not remove.

#include "comdata.h"
#include "comdatacontainer.h"
#include "updatedialog.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

class COMIPCChannel;
class QProcess;
class UPDOrder;

class UPDModule : public UpdateDialog
{
    Q_OBJECT

public:
    enum ModulConfig { UpdateCheckOnly = 1, Automatic = 2, OnlyRequested = 4 };
    Q_DECLARE_FLAGS(ModulConfigs, ModulConfig)

    UPDModule(UPDGuiInterface *gui, ModulConfigs flags);
    ~UPDModule() override;

    bool initUpdateProcess(QStringList arguments);
    void execOrders(QList<UPDOrder *> orders);
    bool getRestartRequired() const { return mRestartRequired; }
    void slotProcessUpdates();

    // The update program started by a run (the program folder's "Renovel" unless set).
    static QString updateProgram();
    static void setUpdateProgram(const QString &path);

    // Removes every file below folder (subfolders included) whose path ends with "_tempDelete".
    // Links are removed themselves and never followed; folders of that name stay. Returns the
    // number of files removed.
    static int cleanupUpdateFiles(const QString &folder);

signals:
    void signalUseNextUPDOrderInList();
    void signalEndOfList();
    void signalOrderFinished();

public slots:
    void incomingOrder(COMDataContainer::DataStates states, COMData data);
    void finishedUpdateOrder(UPDOrder *order);
    void stopUpdates();
    void performProgress(UPDOrder *order);
    void slotUpdateOrderFinished();
    void slotStartRenovel();
    void slotCheckAllUpdatesFinished();
    void slotRenovelFinished();
    void slotClickCancelButton();
    void slotScrollAreaWidget(QWidget *row);
    void slotCheckDowngradeFinished();
    void slotCheckUpdateFinished();
    void slotComInfo(COMDataContainer::InfoState state, QString text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    UPDOrder *nextOrder();
    void endProcess();
    void endRun();

    QList<UPDOrder *> mOrders;
    QList<UPDOrder *> mIteration;
    int mNextIndex = 0;
    bool mRestartRequired = false;
    UPDOrder *mToDo = nullptr;
    QProcess *mUpdateProcess = nullptr;
    COMIPCChannel *mChannel = nullptr;
    QString mServerName;
    bool mCloseAllowed = false;
    ModulConfigs mConfig;
    QMutex mSendMutex;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UPDModule::ModulConfigs)
