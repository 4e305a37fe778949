#pragma once
// The screen element "WebView" is a QtWebKit view that lives in the web library (zavwndweb). This
// library never links WebKit: the library is loaded from the folder of this one the first time a
// display holds a web view, so that sessions without web views never map it.

#include "zavwidgetparser_export.h"

class QWidget;
class ZAVCommonObject;

// The web view element under parent; null, after one log line, when the web library cannot be
// loaded (the display is then built without it).
ZAVWIDGETPARSER_EXPORT ZAVCommonObject *createWebViewElement(QWidget *parent);
