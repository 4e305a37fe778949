#pragma once
// How a screen conversation, or a pool of them, reaches its host: host name and port, SSL,
// whether the client applies the style sheet the host sends with a reply, and the time a
// request may take. A plain value.

#include "duravo_export.h"

#include <QUrl>

class DURAVO_EXPORT COMUIXMLParam
{
public:
    // Without arguments: no host, no SSL, client transformation, 30 seconds (the values the GUI
    // session uses).
    COMUIXMLParam();
    // timeoutSeconds is kept in milliseconds.
    COMUIXMLParam(const QUrl &hostUrl, bool useSSL, bool clientTransformation, int timeoutSeconds);
    COMUIXMLParam(const COMUIXMLParam &other);
    COMUIXMLParam &operator=(const COMUIXMLParam &other);
    ~COMUIXMLParam();

    QUrl hostUrl;
    bool useSSL = false;
    // The client applies the host's XSL; requests then say svrtrans="0".
    bool clientTransformation = true;
    int timeoutMs = 30000;
};
