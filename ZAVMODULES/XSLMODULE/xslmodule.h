#pragma once
// XSLT of XML held in memory, and byte-level cut-outs of elements and attributes from received
// telegrams. The screen protocol and the GUI session each keep one XSLModule while they run:
// they cut the data and its style sheet out of the host's reply, as the format agreed with the
// host places them, and let the style sheet turn the data into screen XML before it is parsed.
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

    // The element name found at or after pos ("<" + name, a plain, case-sensitive prefix match
    // of the bytes). With tags the whole element, and pos moves behind its end tag; without tags
    // its content, and pos points at the end tag. pos -1: no start, -2: no end tag (the result is
    // then empty). unescape decodes the five predefined entities once.
    static QByteArray getXmlElementPart(const QByteArray &data, const QString &name, int &pos, bool withTags = true,
                                        bool unescape = false);
    // The double-quoted value of the attribute name found at or after pos (a plain byte search
    // for name="); pos is left at the closing quote (-1: not found, -2: no closing quote).
    static QByteArray getXmlAttribute(const QByteArray &data, const QString &name, int &pos);
};
