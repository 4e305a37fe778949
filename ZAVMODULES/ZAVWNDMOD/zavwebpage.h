#pragma once
// The page of the host's web view (ZAVWebView). It remembers the address the view last asked it
// to load, and the address of the last navigation of its main frame, so that the view can tell
// a failure of the page itself from a failure of one of its resources.

#include "zavwndweb_export.h"

#include <QUrl>
#include <QWebPage>

class ZAVWNDWEB_EXPORT ZAVWebPage : public QWebPage
{
public:
    explicit ZAVWebPage(QObject *parent = nullptr);
    ~ZAVWebPage() override;

    QUrl getRequestedUrl() const;
    void setRequestedUrl(const QUrl &url);
    // True when url (fragment aside) is the address of the page itself rather than of a
    // picture or another resource inside it.
    bool isPageAddress(const QUrl &url) const;

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;

private:
    QUrl mRequestedUrl;
    QUrl mNavigationUrl;
};
