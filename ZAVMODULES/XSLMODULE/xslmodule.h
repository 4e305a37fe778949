#pragma once
// XSLT of XML held in memory. The screen protocol and the GUI session each keep one XSLModule
// while they run: they let the host's style sheet turn the display taken from the host's reply
// into screen XML before it is parsed.
//
// Style sheets come from the host. They run with every external access refused: document()
// may read only the style sheet itself (document('')), xsl:include, xsl:import and external
// entities load nothing, and extension elements (which could write files) refuse the style
// sheet. A compiled style sheet is kept for the next call with the same sheet. A style sheet that
// runs too long, nests its templates too deep, or needs too much memory or output ends as a
// failed transformation.
//
// The XML libraries are set up with the first XSLModule of the process and released with the
// last; objects may be made, used and destroyed on any thread.

#include "duravo_export.h"

#include <QByteArray>
#include <QString>

class DURAVO_EXPORT XSLModule
{
public:
    XSLModule();
    XSLModule(const XSLModule &other);
    ~XSLModule();
    XSLModule &operator=(const XSLModule &other);

    // Applies the style sheet xsl to the document xml; each is taken up to its first NUL byte.
    // True: result holds the output and errorText is empty. False: errorText says why (line
    // and column, where known, moved by the offsets) and result is left as it was.
    bool transform(const QByteArray &xml, const QByteArray &xsl, QByteArray &result, QString &errorText,
                   int lineOffset = 0, int columnOffset = 0);
    // The same for texts: both are handed over as UTF-8, the output is read as UTF-8; result is
    // emptied first (and stays empty on failure).
    bool transform(const QString &xml, const QString &xsl, QString &result, QString &errorText, int lineOffset = 0,
                   int columnOffset = 0);
};
