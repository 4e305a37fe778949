#pragma once
// The one print-manager instance: it finds the Java runtime, starts the job-list thread for the
// configured start type, stops it on request and shows the errors that end the print manager.
// Dialogs go through replaceable hooks so that a host without user (and the tests) can answer.

#include "srvinstanceinterface.h"
#include "threadprtjoblist.h"

#include <QByteArray>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QString>

#include <functional>

class ControlDialog;

class Typhor : public SRVInstanceInterface
{
    Q_OBJECT

public:
    struct DialogHooks
    {
        // Runs the configuration dialog on the settings group; 0 means cancelled. Without hooks
        // the print manager's own dialogs run.
        std::function<int(const QString &group, bool threadRunning, const QPixmap &icon)> configDialog;
        // Runs the selection dialog; an empty result means cancelled.
        std::function<QString(ThreadPrtJobList::CoreType type, const QByteArray &data, const QString &caption)>
            selectionDialog;
        // Shows a box: kind is "information", "critical" or "warning".
        std::function<void(const QString &kind, const QString &title, const QString &text)> messageBox;
    };

    explicit Typhor(const QString &instanceKey);
    ~Typhor() override;

    // Replaces the dialogs; empty members keep the default dialogs.
    static void setDialogHooks(const DialogHooks &hooks);
    static DialogHooks dialogHooks();
    // The system-wide Java folder looked at after the program folder and JAVA_HOME.
    static void setSystemJavaDirectory(const QString &directory);
    static QString findJavaDirectory();

    QString getInstanceKey() const;
    // The control window of a process with a user interface; none before the first start.
    ControlDialog *getControlDialog() const;

signals:
    void updatePluginInformation();

public slots:
    bool start() override;
    bool stop() override;
    // The host's termination request: the print thread stops at once, without waiting for
    // unfinished jobs, and the workers are told to end.
    void shutdown(ZAVInstanceInterface::ShutdownOptions options) override;
    bool pause() override;
    bool resume() override;
    ThreadPrtJobList *getPrtThread();
    void showCriticalMessage(QString message, int exitCode);
    void showCriticalMessage(QString message);
    void setWindowIcon(QPixmap icon);
    void removePrtMng();
    void showSelectionDialog(QByteArray data);

private:
    bool stopPrintThread(bool immediate = false);
    void showControlDialog();
    QVariant setting(const QString &key, const QVariant &defaultValue = QVariant()) const;
    static bool isGuiApplication();

    const QString mInstanceKey;
    QPointer<ThreadPrtJobList> mPrtThread;
    QPixmap mWindowIcon;
    QPointer<ControlDialog> mControlDialog;
};
