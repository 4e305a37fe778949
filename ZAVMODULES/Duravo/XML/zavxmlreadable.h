#pragma once
// What the system's documents carry that XML 1.0 forbids, made readable for the parser without
// changing what the reading gives. Scanned barcodes carry group separators (GS1), recorded test
// values carry any control character the user typed, hosts write such characters as references
// ("&#29;"), and text written as Latin-1 arrives in documents that declare no encoding. These were
// always read, and callers and stored files rely on it; the parser refuses all of them.
//
// Before the parse, each such character is replaced by a stand-in: control character c
// (0x01-0x1F other than tab, line feed and carriage return), written or referenced, becomes the
// noncharacter U+FDD0 + c; a byte that does not continue or start a UTF-8 character becomes
// U+FFFD. After the parse, the text, attribute values, namespace names, comments, instructions and
// the document type's system identifier map the stand-ins back; text that is white space once mapped
// back (vertical tabs, form feeds) is dropped where Qt's readers drop white space. Noncharacters
// U+FDD0-U+FDEF that the document itself holds are never interchanged text: they read as U+FFFD, so
// no stand-in is ever taken for one.
//
// A reference in a comment or a CDATA section is replaced as well (a comment's or a CDATA section's
// "&#29;" reads as the character, not as the five characters).

#include "duravo_export.h"

#include <QByteArray>
#include <QString>

namespace ZavXmlInternal {

// The first stand-in; control character c stands in as kStandInBase + c.
constexpr ushort kStandInBase = 0xFDD0;

// Rewrites the bytes (read in the named encoding, one the parser reads natively) into UTF-8 with
// stand-ins, when they hold anything to stand in for; the encoding then becomes "UTF-8". False
// (bytes and encoding untouched) when the document needs none: the reading then maps nothing back.
DURAVO_EXPORT bool makeReadable(QByteArray &bytes, const char *&encoding);

// The parser's UTF-8 as text, stand-ins mapped back when the reading made any.
DURAVO_EXPORT QString readableText(const char *utf8, int size, bool standIns);

} // namespace ZavXmlInternal
