#pragma once
// The bounds that XML from outside (host replies, display telegrams, print jobs, downloaded
// descriptions) must keep before Qt's simple reader sees it. That reader calls itself once per
// element level and dies of a stack overflow some ten thousand levels down (entities that carry
// elements nest just as well); and it copies the namespace declarations in scope for every
// element, so a few thousand of them hold a thread for minutes. The screen objects built from a
// document cost time with the square of its depth too. Real screens nest a few dozen levels and
// declare no prefixes, so the bounds lie far above anything a host sends.
//
// The check is one pass over the text that only looks at markup; it never fails on a malformed
// document (the reader reports those) and counts conservatively where it cannot tell.

#include "duravo_export.h"

#include <QByteArray>
#include <QString>

class QXmlInputSource;
class QXmlReader;

class DURAVO_EXPORT ZAVXmlBounds
{
public:
    // Element levels, the document element being level 1.
    static constexpr int MaximumDepth = 1024;
    // Namespace declarations (default and prefixed) on the open elements at any one point.
    static constexpr int MaximumNamespaceDeclarations = 16;

    // Empty when the document keeps the bounds; otherwise why it does not.
    static QString check(const QString &document);
    // The bytes read the way the simple reader reads them (encoding from the declaration).
    static QString check(const QByteArray &document);

    // The reader parses the source when its text keeps the bounds (the reader's handlers hear
    // nothing otherwise). False when the text was refused (refusal tells why) or the reader
    // failed (refusal stays empty; the reader's error handler tells why).
    static bool parse(QXmlReader *reader, const QXmlInputSource *source, QString *refusal = nullptr);
};
