/*
 * Filters navigations by scheme and keeps two addresses, the one the view requested and the last
 * one its main frame passed through the filter. The view stores the first before it loads; the
 * second also covers navigations the view did not start. A failed reply is compared with both.
 */
#include "zavwebpage.h"

#include "logmodule.h"

#include <QNetworkRequest>
#include <QWebFrame>

namespace {

QUrl withoutFragment(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
}

} // namespace

ZAVWebPage::ZAVWebPage(QObject *parent) : QWebPage(parent) {}

ZAVWebPage::~ZAVWebPage() = default;

QUrl ZAVWebPage::getRequestedUrl() const
{
    return mRequestedUrl;
}

void ZAVWebPage::setRequestedUrl(const QUrl &url)
{
    mRequestedUrl = url;
}

bool ZAVWebPage::isPageAddress(const QUrl &url) const
{
    // Both sides are normalized, so "/a/../b#top" matches "/b". The empty checks below keep an
    // empty address from matching one that was never set.
    const QUrl address = withoutFragment(url);
    return (!mRequestedUrl.isEmpty() && address == withoutFragment(mRequestedUrl))
           || (!mNavigationUrl.isEmpty() && address == withoutFragment(mNavigationUrl));
}

bool ZAVWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    // The view's own error pages come without an address; everything else must be a web,
    // file or resource address.
    const QUrl url = request.url();
    static const QStringList allowed{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                     QStringLiteral("qrc")};
    if (!url.isEmpty() && url != QUrl(QStringLiteral("about:blank")) && !allowed.contains(url.scheme().toLower())) {
        ZAVLOG(WARNING, QStringLiteral("ZAVWebView")) << "Address refused, only http, https, file and qrc are shown: "
                                                      << url.toString();
        return false;
    }
    // Frames inside the page and requests without a frame must not replace the page's address.
    if (frame && frame == mainFrame())
        mNavigationUrl = url;
    return QWebPage::acceptNavigationRequest(frame, request, type);
}
