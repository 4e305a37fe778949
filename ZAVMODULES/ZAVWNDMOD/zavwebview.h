#pragma once
// The host's web view: a QWebView with its own tool bar (back, forward, reload, print; in
// internet mode also stop, go and a location field), a context menu, error pages, a print
// preview and the search protocol of the search tool bar (SearchToolBar). Mode 0 is wiki mode
// (the help dock and the wiki browser), mode 1 internet mode (the free web browser).
//
// JavaScript runs; browser plug-ins do not. SSL errors are not accepted (their texts go with the
// next error message), except for a screen element with "ignoreSSLError", and there only for the
// host and port of its "Url". Error pages show the failing address escaped. Pages are only
// followed to http, https, file and qrc addresses; others are refused with a log line.
//
// The same class is the screen element "WebView" (always in internet mode): "Url" is resolved
// against the session's web access and loaded, the tool bar stays hidden until "showToolBar".
// The element returns no data to the host.

#include "zavwndweb_export.h"

#include "zavobject.h"

#include <QList>
#include <QSet>
#include <QSize>
#include <QSslError>
#include <QUrl>
#include <QWebView>

class QLineEdit;
class QMenu;
class QNetworkReply;
class QPrinter;
class QToolBar;
class ZAVWebPage;

class ZAVWNDWEB_EXPORT ZAVWebView : public QWebView, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWebView)

    ZAVWebView(int mode, QWidget *parent);
    ~ZAVWebView() override;

    // Screen element side.
    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    // Marks the view as a screen element: its tool bar stays hidden until "showToolBar".
    void setScreenElement(bool element);
    bool isScreenElement() const;
    bool getIgnoreSslErrors() const;

    // Whether the view follows url: http, https, file and qrc addresses.
    static bool isAllowedScheme(const QUrl &url);

    QSize sizeHint() const override;
    void setSizeHint(const QSize &size);

    // Shows the address in the location field, remembers it as the requested address and loads it.
    void openLocation(const QUrl &url);
    // The same without touching the location field.
    void loadRequestedUrl(const QUrl &url);
    QUrl getRequestedUrl() const;

    int getMode() const;
    int getLoadProgress() const;
    QToolBar *getToolBar() const;
    QLineEdit *getLocationField() const;
    QAction *getPrintAction() const;
    // The context menu for a click at position (view coordinates); the caller owns it.
    QMenu *createContextMenu(const QPoint &position);

signals:
    void signalErrorMessage(QString message);

public slots:
    void initializeFindText(bool forward);
    bool findText(const QString &text, bool forward, bool &keep);
    void cleanUpSearchResults();
    void changeLocation();
    void adjustTitle();
    void setProgress(int progress);
    void finishLoading(bool ok);
    void adjustLocation();
    void printPage();
    void printPreview(QPrinter *printer);
    void slotLinkClicked(QUrl url);
    void finishedLoadingSlot(QNetworkReply *reply);
    void slotSslErrors(QNetworkReply *reply, QList<QSslError> errors);
    void slotCopyCurrentUrlToClipboard();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildToolBar();
    void retranslate();
    void showErrorPage(const QString &heading, const QUrl &url);

    QSize mSizeHint = QSize(800, 600);
    QToolBar *mToolBar = nullptr;
    QLineEdit *mLocationField = nullptr;
    QAction *mPrintAction = nullptr;
    int mLoadProgress = 0;
    int mMode = 0;
    ZAVWebPage *mPage = nullptr;
    QString mSslErrorText;
    bool mScreenElement = false;
    bool mIgnoreSslErrors = false;
    // Host and port of the element's "Url", the only ones whose certificate errors are ignored.
    QString mSslExceptionHost;
    int mSslExceptionPort = -1;
    QSet<QString> mSslExceptionLogged;
};
