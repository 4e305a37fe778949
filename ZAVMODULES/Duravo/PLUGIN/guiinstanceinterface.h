#pragma once
// An instance that shows windows. It hands each window to the plug-in loader as a
// WidgetStorage and keeps the loader informed through the signals below; the loader asks it
// through closeWidgetStorage before a window closes and through startHelp for the window's
// help. The loader recognises a GUI instance only when its class derives directly from this
// class.

#include "duravo_export.h"
#include "zavinstanceinterface.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class WidgetStorage;

class DURAVO_EXPORT GUIInstanceInterface : public ZAVInstanceInterface
{
    Q_OBJECT

public:
    enum CloseFlag {
        // Close without asking the user.
        CloseWithoutQuestion = 1,
        // With CloseWithoutQuestion: the user chose to close every session of the plug-in.
        CloseAllSessions = 2,
        // The host's main window is closing its sub-windows one after another.
        CloseByMainWindow = 4,
        // The user closes this one sub-window.
        CloseBySubWindow = 8
    };
    Q_DECLARE_FLAGS(CloseFlags, CloseFlag)
    Q_FLAG(CloseFlags)

    GUIInstanceInterface();
    ~GUIInstanceInterface() override;

    // Lines the host's window shows about the session; empty by default.
    virtual QStringList getSessionInfoList();
    // 1002 by default.
    virtual int getExitCode();

signals:
    void addWidgetStorage(WidgetStorage *widgetStorage);
    void removeWidgetStorage(WidgetStorage *widgetStorage);
    // The host re-applies what the storage's changed states name.
    void changedWidgetStorage(WidgetStorage *widgetStorage);
    void activateWidgetStorage(WidgetStorage *widgetStorage);
    void signalEnableHelpWidget(bool xEnabled);
    void saveWindowSettings(WidgetStorage *widgetStorage);
    void saveCustomState(WidgetStorage *widgetStorage);
    void restoreWindowSettings(WidgetStorage *widgetStorage);
    // Asks the host for a further instance of the same plug-in.
    void createNewSession(QHash<QString, QVariant> parameters);
    void updatesEnabled(WidgetStorage *widgetStorage, bool enabled);
    // A text command for the start centre, forwarded unchanged.
    void receivedIPCAction(QString command);
    // Keys "StyleSheet", "ScrollBarExtent", "ToolButtonIconSize"; the loader takes it queued.
    void updateStyle(QHash<QString, QVariant> parameters);
    void signalShowVodevEverer();

public slots:
    // True when the window may close now; false (the default) keeps it open.
    virtual bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag);
    // The default says that no help is available.
    virtual void startHelp(WidgetStorage *widgetStorage);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(GUIInstanceInterface::CloseFlags)
