#pragma once
// Turns a style name into the application style, always wrapped in ProxyStyle. The start
// centre and the plug-in loader set their style by name: from the settings, from the start
// centre's "STYLE=" broadcast, or the default name. The caller hands the result to
// QApplication::setStyle, which takes ownership.
//
// Names of styles that do not exist on this platform ("windowsvista", "windowsxp", "cde", and
// "plastique", "cleanlooks", "motif" without the style plug-ins) give the "fusion" style; any
// other unknown name, also an empty one, the "windows" style.

#include "duravo_export.h"

#include <QString>

class ProxyStyle;

class DURAVO_EXPORT StyleFactory
{
public:
    static ProxyStyle *createStyle(const QString &name);
    // The name to use when none is configured.
    static QString getDefaultStyle();

    StyleFactory &operator=(const StyleFactory &) { return *this; }

private:
    StyleFactory() = delete;
};
