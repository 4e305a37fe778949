#pragma once
// The host's web view: a QWebView with its own tool bar (back, forward, reload, print; in
// internet mode also stop, go and a location field), a context menu, error pages, a print
// preview and the search protocol of the search tool bar (SearchToolBar). Mode 0 is wiki mode
// (the help dock and the wiki browser), mode 1 internet mode (the free web browser).
//
// JavaScript runs; browser plug-ins do not. SSL errors are never accepted: their texts go with
// the next error message. Error pages show the failing address escaped.

#include "zavwndweb_export.h"

#include <QList>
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

class ZAVWNDWEB_EXPORT ZAVWebView : public QWebView
{
    Q_OBJECT

public:
    ZAVWebView(int mode, QWidget *parent);
    ~ZAVWebView() override;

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
};
