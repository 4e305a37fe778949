#pragma once
// The web views of the host's windows live in a library of their own (zavwndweb), loaded the
// first time a window asks for a view: QtWebKit, with GStreamer, ICU and its other companions,
// costs a plug-in loader more start-up time and memory than everything else together, and many
// sessions never open a help page or a browser. The help dock and the web browser window reach
// the views only through this interface; the web library implements it.

#include "zavwndmod_export.h"

#include <QSize>
#include <QString>
#include <QUrl>

class QToolBar;
class QWidget;
class WebBrowser;
class ZAVWebView;

namespace WndModInternal {

class ZAVWNDMOD_EXPORT WebModule
{
public:
    enum EditAction { Cut, Copy, Paste };

    virtual ~WebModule();

    // A new view in wiki mode (0) or internet mode (1).
    virtual ZAVWebView *createView(int mode, QWidget *parent) = 0;
    virtual QWidget *widget(ZAVWebView *view) = 0;
    virtual QToolBar *toolBar(ZAVWebView *view) = 0;
    virtual void setSizeHint(ZAVWebView *view, const QSize &size) = 0;
    virtual void openLocation(ZAVWebView *view, const QUrl &url) = 0;
    virtual void loadRequestedUrl(ZAVWebView *view, const QUrl &url) = 0;
    virtual QString title(ZAVWebView *view) = 0;
    virtual void triggerEditAction(ZAVWebView *view, EditAction action) = 0;
    // Routes the view's title, link and error signals to the browser window's slots.
    virtual void connectBrowser(ZAVWebView *view, WebBrowser *browser) = 0;
};

// The process's web module, loaded from the folder of this library on first use. Null, after
// one log line, when the web library cannot be loaded: windows then show no web content.
ZAVWNDMOD_EXPORT WebModule *webModule();

// Whether the web library has been loaded in this process (for tests of the start-up path).
ZAVWNDMOD_EXPORT bool isWebModuleLoaded();

} // namespace WndModInternal

// The web library's entry point, resolved by name.
#define ZAVWNDWEB_ENTRY_POINT "zavWndWebModule"
