#pragma once
// The system monitor's standard view: the window of a standard-view item, a page of the
// monitoring server built from the item's server address, link and HTTP parameters, with back,
// forward, reload and an automatic reload every few seconds (counted from the end of each load).

#include "vigilorinstanceinterface.h"

#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVariant>

class QAction;
class QLabel;
class QMenu;
class QSpinBox;
class QStatusBar;
class QToolBar;
class VigilorWebViewObject;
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
    VigilorWebViewObject *webView() const;
    QAction *autoRefreshAction() const;
    QSpinBox *intervalSpinBox() const;
    QLabel *statusLabel() const;
    // The id of the pending reload timer; 0 when none.
    int refreshTimerId() const;

    // The page of a parameter hash: "servername" with its path set to "link" and one query item
    // per entry of "httpparams" (names and values percent-encoded).
    static QUrl buildUrl(const QVariantHash &parameters);

public slots:
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;
    void exitApplication();
    void slotRequestStarted();
    void slotRequestFinished(bool ok);
    void slotAutoRefreshToggled(bool on);

signals:
    // After a reload that the refresh timer started; for observers of the automatic reload.
    void refreshTimerFired();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void startRefreshTimer();
    void killRefreshTimer();

    QPointer<QWidget> mMainWidget;
    QPointer<VigilorWebViewObject> mWebView;
    QPointer<WidgetStorage> mStorage;
    QStatusBar *mStatusBar = nullptr;
    QPointer<QLabel> mStatusLabel;
    QToolBar *mToolBar = nullptr;
    QSpinBox *mSpinBox = nullptr;
    QAction *mAutoRefresh = nullptr;
    QVariantHash mParameters;
    int mRefreshTimer = 0;
    int mItemId = -1;
    bool mReleased = false;
    bool mFinished = false;
};
