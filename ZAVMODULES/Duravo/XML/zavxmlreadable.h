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
// no stand-in is ever taken for one. One it refers to ("&#xFDD1;") reads as itself: it goes through
// the parse behind U+FDD0, which never stands in for anything (NUL is no XML character).
//
// A reference in a comment, a CDATA section or an instruction is only characters and stays as it
// is (raw control characters there still stand in). The literals of the document type (entity
// values, identifiers) are read as literals: a "<!--" in an entity's value opens no comment.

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

// The parser's UTF-8 as text, stand-ins mapped back when the reading made any. A U+FEFF at its
// start is a character of the text, not a byte-order mark (size -1: up to the NUL).
DURAVO_EXPORT QString readableText(const char *utf8, int size, bool standIns);

// UTF-8 as text, every character kept: QString::fromUtf8 takes a U+FEFF at the start for a
// byte-order mark and drops it.
DURAVO_EXPORT QString utf8Text(const char *utf8, int size);

} // namespace ZavXmlInternal
