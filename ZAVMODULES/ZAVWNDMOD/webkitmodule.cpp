// The web library's side of WndModInternal::WebModule: the QtWebKit views of the host's windows.

#include "webbrowser.h"
#include "webmodule.h"
#include "zavwebview.h"
#include "zavwndweb_export.h"

#include <QWebPage>

namespace WndModInternal {
namespace {

// Holds no data of its own: the view comes in as an argument each time, so one object can serve
// all windows.
class WebKitModule final : public WebModule
{
public:
    ZAVWebView *createView(int mode, QWidget *parent) override { return new ZAVWebView(mode, parent); }
    QWidget *widget(ZAVWebView *view) override { return view; }
    QToolBar *toolBar(ZAVWebView *view) override { return view->getToolBar(); }
    void setSizeHint(ZAVWebView *view, const QSize &size) override { view->setSizeHint(size); }
    void openLocation(ZAVWebView *view, const QUrl &url) override { view->openLocation(url); }
    void loadRequestedUrl(ZAVWebView *view, const QUrl &url) override { view->loadRequestedUrl(url); }
    QString title(ZAVWebView *view) override { return view->title(); }

    void triggerEditAction(ZAVWebView *view, EditAction action) override
    {
        // There is no default branch, so a value outside the three enumerators leaves the view
        // untouched.
        switch (action) {
        case Cut:
            view->triggerPageAction(QWebPage::Cut);
            break;
        case Copy:
            view->triggerPageAction(QWebPage::Copy);
            break;
        case Paste:
            view->triggerPageAction(QWebPage::Paste);
            break;
        }
    }

    void connectBrowser(ZAVWebView *view, WebBrowser *browser) override
    {
        // Both ends are QObjects, so Qt drops these connections when either the view or the
        // browser window is destroyed.
        QObject::connect(view, &QWebView::titleChanged, browser, &WebBrowser::webViewTitleChanged);
        QObject::connect(view, &QWebView::linkClicked, browser, &WebBrowser::newWindowRequestedSlot);
        QObject::connect(view, &ZAVWebView::signalErrorMessage, browser, &WebBrowser::slotDisplayErrorMessage);
    }
};

} // namespace
} // namespace WndModInternal

// C linkage keeps the name unmangled. It must equal ZAVWNDWEB_ENTRY_POINT, by which webModule()
// resolves it, and changes only together with it.
extern "C" ZAVWNDWEB_EXPORT WndModInternal::WebModule *zavWndWebModule()
{
    // Built on the first call and kept until the process ends; callers borrow the pointer and must
    // not delete it.
    static WndModInternal::WebKitModule module;
    return &module;
}

// The screen element "WebView", created for the GUI session's object creator.
extern "C" ZAVWNDWEB_EXPORT ZAVCommonObject *zavWebViewElement(QWidget *parent)
{
    // Mode 1 is internet mode, so the element does not start as a wiki view.
    auto *view = new ZAVWebView(1, parent);
    view->setScreenElement(true);
    return view;
}
