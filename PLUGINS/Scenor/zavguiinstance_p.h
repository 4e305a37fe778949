#pragma once
// The members of a GUI session instance, shared by the files that implement it.

#include "zavguiinstance.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

class BreakMessageStatusBarEntry;
class LogDisplay;
class TestManager;
class WidgetStorage;
class ZAVCOMBreakMessage;

class ZAVGUIInstance::Private
{
public:
    int sessionNumber = 0;
    QString sessionIdBase;
    QString sessionId;
    QString version;
    QString startType;
    QString language;
    bool languagePending = true;
    State state = Instantiating;
    QList<WidgetStorage *> windows;
    QPointer<COMGUISES> session;
    QPointer<JobState> jobState;
    QColor sessionColor;
    QPointer<Scenor> plugin;
    int exitCode = 1002;
    QPointer<ZAVKeyboardBuffer> keyboardBuffer;
    // Made for a session started for testing or recording; owned by the instance.
    QPointer<TestManager> testManager;
    COMGUISES::SessionStates lastSessionState;
    QHash<QString, QVariant> parameters;
    QPointer<DockMenu> menuDock;
    QPointer<QDockWidget> alphaKeyboardDock;
    // The keyboard layouts of this instance's host, by kind, fetched once for every later window.
    QHash<int, QByteArray> keyboardLayouts;
    QPointer<QDockWidget> numericKeyboardDock;
    QList<QPointer<QAction>> actions;
    QPointer<MDEControlDialog> controlDialog;
    QPointer<LostConnectionDialog> lostConnectionDialog;
    bool listed = false;

    // Windows and what they share.
    QPointer<QMenu> fileMenu;
    QPointer<QMenu> editMenu;
    QPointer<QMenu> viewMenu;
    QPointer<QMenu> applicationMenu;
    QPointer<LogDisplay> logDisplay;
    QPointer<BreakMessageStatusBarEntry> breakMessageEntry;
    QList<ZAVCOMBreakMessage *> pendingBreakMessages;
    QTimer *breakMessageTimer = nullptr;
    int closeAnswer = -1;
    QHash<QObject *, int> transmissionStates;
    bool transmitting = false;
};
