#include "zavwebpage.h"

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
    const QUrl address = withoutFragment(url);
    return (!mRequestedUrl.isEmpty() && address == withoutFragment(mRequestedUrl))
           || (!mNavigationUrl.isEmpty() && address == withoutFragment(mNavigationUrl));
}

bool ZAVWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    if (frame && frame == mainFrame())
        mNavigationUrl = request.url();
    return QWebPage::acceptNavigationRequest(frame, request, type);
}
