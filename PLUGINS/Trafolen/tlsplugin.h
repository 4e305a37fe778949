#pragma once
// The one session of the transport control: it builds the store, the route-matrix algorithm and
// the main window, logs the user on against the host (CHKULOGIN), loads the network and hands
// the window to the loader. Closing the window empties the store, withdraws the window and ends
// the session (Finished).

#include "guiinstanceinterface.h"
#include "logondialog.h"
#include "mainwindow.h"
#include "widgetstorage.h"

#include <QPointer>
#include <QString>

#include <functional>

class QCloseEvent;

class TLSPlugin : public GUIInstanceInterface
{
    Q_OBJECT

public:
    TLSPlugin();
    ~TLSPlugin() override;

    void startInstance() override;
    using ZAVInstanceInterface::shutdown;
    // The host's check of user and password; on failure message holds what to show.
    bool login(const QString &user, const QString &password, QString &message);

    MainWindow *mainWindow() const { return mMainWindow; }
    WidgetStorage *widgetStorage() const { return mWidgetStorage; }
    LogonDialog *logonDialog() const { return mLogonDialog; }

    // Asks the logon dialog for user and password as LogonDialog::requestLogonData does (0:
    // cancelled). Tests answer here instead of a person; an empty function restores the dialog.
    using LogonRequester = std::function<int(LogonDialog &dialog, QString &user, QString &password,
                                             QString &state, QString &message)>;
    static void setLogonRequester(LogonRequester requester);

    // The text of the TXT-USER nodes below /KRTSRVRQS/Response/ERROR of a reply, in document
    // order; empty when there are none.
    static QString replyUserText(const QByteArray &reply);

public slots:
    void showConfigDlg();
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;
    bool init();
    void closeEvent(QCloseEvent *event);
    // Asks a running calculation to stop (the loader ends the process after this).
    void shutdown(ZAVInstanceInterface::ShutdownOptions options) override;

private:
    void createWidgetStorage();
    void shutdownSession();

    QPointer<MainWindow> mMainWindow;
    QPointer<WidgetStorage> mWidgetStorage;
    QPointer<LogonDialog> mLogonDialog;
    bool mFinishReported = false;
};
