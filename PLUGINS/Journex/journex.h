#pragma once
// The log viewer's one window: the log view as its content, the folder tree in a dock, the find
// bar and a tool bar with clean-up, line wrap and auto-scroll, and a status bar with the shown
// file's path, time and size.

#include "guiinstanceinterface.h"

#include <QPointer>
#include <QSize>
#include <QString>

class ConfigDialog;
class FindDialog;
class LogDirWidget;
class LogView;
class QAction;
class QCheckBox;
class QDockWidget;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class WidgetStorage;
class ZAVSyntaxHighlighter;

class Journex : public GUIInstanceInterface
{
    Q_OBJECT

public:
    explicit Journex(const QString &instanceKey);
    ~Journex() override;

    using ZAVInstanceInterface::shutdown;
    void startInstance() override;
    void retranslate();

    bool isStarted() const;
    LogView *logView() const;
    LogDirWidget *logDirWidget() const;
    QDockWidget *dock() const;
    FindDialog *findBar() const;
    QToolBar *toolBar() const;
    QMenu *menu() const;
    QStatusBar *statusBar() const;
    QList<QLabel *> statusLabels() const;
    WidgetStorage *widgetStorage() const;
    ZAVSyntaxHighlighter *highlighter() const;
    QAction *cleanupAction() const;
    QAction *configAction() const;
    QAction *lineWrapAction() const;
    QCheckBox *autoScrollCheckBox() const;

public slots:
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;
    void openConfig();
    void changedWindowTitle();
    void updateStatusBar();
    void shutdown(ZAVInstanceInterface::ShutdownOptions options) override;

private:
    // The size the window opens with where it has none stored.
    QSize windowSize() const;

    bool mStarted = false;
    bool mFinishReported = false;
    QPointer<LogDirWidget> mTree;
    QPointer<QDockWidget> mDock;
    QPointer<LogView> mView;
    ZAVSyntaxHighlighter *mHighlighter = nullptr;
    QPointer<FindDialog> mFind;
    QPointer<QToolBar> mToolBar;
    QPointer<QMenu> mMenu;
    QPointer<QStatusBar> mStatusBar;
    QLabel *mPathLabel = nullptr;
    QLabel *mTimeLabel = nullptr;
    QLabel *mSizeLabel = nullptr;
    QPointer<QAction> mCleanup;
    QPointer<QAction> mConfig;
    QAction *mLineWrap = nullptr;
    QCheckBox *mAutoScroll = nullptr;
    QPointer<WidgetStorage> mStorage;
    QString mInstanceKey;
};
