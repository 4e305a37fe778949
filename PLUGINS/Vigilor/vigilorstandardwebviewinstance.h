#pragma once
// The system monitor's standard view: the window of a standard-view item, a page of the
// monitoring server built from the item's server address, link and HTTP parameters.

#include "vigilorinstanceinterface.h"

#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVariant>

class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class WidgetStorage;

class VigilorStandardWebViewInstance : public VigilorInstanceInterface
{
    Q_OBJECT

public:
    VigilorStandardWebViewInstance();
    ~VigilorStandardWebViewInstance() override;

    void startInstance() override;
    QString getInstanceName() override;
    int getItemId() override;
    bool setParameters(QVariantHash parameters) override;
    bool load() override;
    void setFocus() override;

    void releaseResources();
    WidgetStorage *getWidgetStorage() const;
    QList<QPointer<QDockWidget>> *getDockWidgets();
    QList<QPointer<QMenu>> *getMenus();
    QList<QPointer<QToolBar>> *getToolBars();
    QStatusBar *getStatusBar();

    QVariantHash parameters() const;
    QWidget *getMainWidget() const;

    // The page of a parameter hash: "servername" with its path set to "link" and one query item
    // per entry of "httpparams".
    static QUrl buildUrl(const QVariantHash &parameters);

public slots:
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;
    void exitApplication();

private:
    QPointer<QWidget> mMainWidget;
    QPointer<WidgetStorage> mStorage;
    QStatusBar *mStatusBar = nullptr;
    QPointer<QLabel> mStatusLabel;
    QVariantHash mParameters;
    int mItemId = -1;
    bool mReleased = false;
    bool mFinished = false;
};
