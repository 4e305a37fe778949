#pragma once
// The system monitor's trace view: the window of a trace item. It normalises the item's
// parameters into a request of the monitoring server's paged log table for a time window.

#include "vigilorinstanceinterface.h"

#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QVariant>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class WidgetStorage;

class VigilorWebTraceInstance : public VigilorInstanceInterface
{
    Q_OBJECT

public:
    VigilorWebTraceInstance();
    ~VigilorWebTraceInstance() override;

    void startInstance() override;
    QString getInstanceName() override;
    int getItemId() override;
    bool setParameters(QVariantHash parameters) override;
    bool load() override;
    void setFocus() override;

    void releaseResources();
    QList<QPointer<QDockWidget>> *getDockWidgets();
    QList<QPointer<QMenu>> *getMenus();
    QList<QPointer<QToolBar>> *getToolBars();
    QStatusBar *getStatusBar();

    QVariantHash baseParameters() const;
    WidgetStorage *getWidgetStorage() const;
    QWidget *getMainWidget() const;

    // Whether an item's filter values can be used without asking the user: true when there is
    // nothing to check, or when "from" (and "to" unless "now") read as date-times in order and
    // the level set is not 0.
    static bool checkFilterValues(QVariant &from, QVariant &to, QVariant &now, QVariant &logLevel);

public slots:
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;
    void exitApplication();

private:
    QPointer<QWidget> mMainWidget;
    QPointer<WidgetStorage> mStorage;
    QStatusBar *mStatusBar = nullptr;
    QLabel *mStatusLabel = nullptr;
    QVariantHash mBaseParameters;
    int mItemId = -1;
    bool mReleased = false;
    bool mFinished = false;
};
