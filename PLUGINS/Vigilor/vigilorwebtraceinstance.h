#pragma once
// The system monitor's trace view: the window of a trace item. It requests the monitoring
// server's log table for a time window, shows it in a web view and, when the trace runs up to
// now, keeps asking for the next window and merges only the new rows into the page (no reload;
// rows stamped with the window start, which the server sends again, replace the old copies).

#include "vigilorinstanceinterface.h"

#include <QDateTime>
#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVariant>

class QAction;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QSpinBox;
class QStatusBar;
class QToolBar;
class QWebElement;
class VigilorFilterConf;
class VigilorWebViewObject;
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
    QVariantHash currentRequest() const;
    WidgetStorage *getWidgetStorage() const;
    QWidget *getMainWidget() const;
    VigilorWebViewObject *webView() const;
    QLabel *statusLabel() const;
    QToolBar *refreshToolBar() const;
    QAction *autoRefreshAction() const;
    QSpinBox *intervalSpinBox() const;
    int refreshTimerId() const;
    bool isFollowingBottom() const;

    // Whether an item's filter values can be used without asking the user: true when there is
    // nothing to check, or when "from" (and "to" unless "now") read as date-times in order and
    // the level set is not 0.
    static bool checkFilterValues(QVariant &from, QVariant &to, QVariant &now, QVariant &logLevel);
    // The block of data rows of a trace page: from the first "<tr>" of a row without "</th>" to
    // the last "</tr>" reached without passing a "</th>"; empty when there is none. One pass, no
    // backtracking, so pages of megabytes cost linear time.
    static QString newRowsBlock(const QString &body);
    // The time stamp of a row (its date and time cells); invalid when it has none.
    static QDateTime rowTimeStamp(const QString &rowXml);
    // Merges the data rows of a reply body into the page shown: rows stamped with windowStart
    // that the page already holds are replaced, the new rows go after the last row (ascending)
    // or under the header row (descending). Returns the number of rows added.
    int mergeNewRows(const QString &body, const QDateTime &windowStart, bool ascending);
    // The request URL of a parameter hash.
    static QUrl buildUrl(const QVariantHash &parameters);
    // A reply body as text: in the charset its Content-Type names, else one character per byte.
    static QString decodeBody(const QByteArray &body, const QByteArray &contentType);

signals:
    // A reply was handled (merged, shown or failed); for observers of the live trace.
    void replyHandled(bool ok);

public slots:
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;
    void exitApplication();
    void slotNetworkReplyFinished();
    void slotContentChangend(QSize size);
    void slotActionRefreshToggled(bool on);
    void slotShowFilterDialog();
    void slotFetchNextLogs();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void sendRequest();
    void dropReply();
    void startRefreshTimer();
    void killRefreshTimer();
    void createRefreshToolBar();

    QPointer<QWidget> mMainWidget;
    QPointer<VigilorWebViewObject> mWebView;
    QPointer<WidgetStorage> mStorage;
    QStatusBar *mStatusBar = nullptr;
    QPointer<QLabel> mStatusLabel;
    QNetworkAccessManager *mManager = nullptr;
    QToolBar *mToolBar = nullptr;
    QAction *mFilterAction = nullptr;
    QVariantHash mCurrentRequest;
    QVariantHash mBaseParameters;
    int mRefreshTimer = 0;
    bool mNowMode = false;
    QPointer<QNetworkReply> mReply;
    bool mFirstLoad = false;
    bool mFollowBottom = false;
    QSpinBox *mSpinBox = nullptr;
    QPointer<QToolBar> mRefreshToolBar;
    QAction *mAutoRefresh = nullptr;
    int mItemId = -1;
    bool mReleased = false;
    bool mFinished = false;
};
