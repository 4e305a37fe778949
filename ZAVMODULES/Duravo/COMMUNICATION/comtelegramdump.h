#pragma once
// The payload dumps that a host channel puts into its detail texts. Owners log those texts, so
// secrets are masked before a dump is made: the password and token fields of the GUI session's
// login telegram, and the values of XML elements and attributes whose names speak of passwords,
// tokens or tickets (the password change request, for instance).

#include "duravo_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextCodec;

namespace ComInternal {

// The header fields of a login telegram: "KRTUI" followed by "VK" or "VKTOKEN".
DURAVO_EXPORT bool isLoginHeader(const QString &header, bool *withToken);

// Masks the login record's password (20 bytes from offset 38) and, with a token, the token
// (32 bytes from offset 173) in a telegram whose payload starts at payloadOffset.
DURAVO_EXPORT void maskLoginTelegram(QByteArray &telegram, int payloadOffset, bool withToken);

// Replaces the values of elements and attributes named like PASS, PWD, TOKEN or TICKET. The text
// is taken as bytes came, not read as XML: it may be cut off anywhere. An element's value is all
// up to its end tag, comments and CDATA sections in it too; a value whose end the text does not
// hold is replaced up to the end of the text.
DURAVO_EXPORT QString maskXmlSecrets(const QString &text);

// Replaces with "****" the values of the fields of these names, each name as it stands (the
// password fields of a display): <NAME>value</NAME>, also with attributes in the start tag and
// spaces before the '>' of either tag, and NAME="value" or NAME='value'. As above, a value is
// all up to its end, and a value cut off is replaced up to the end of the text. The names are
// taken one after the other, in time linear in the text.
DURAVO_EXPORT QString maskXmlFields(const QString &text, const QStringList &names);

// The same with another mask, and empty values left as they are when keepEmpty.
DURAVO_EXPORT QString maskXmlFields(const QString &text, const QStringList &names, const QString &mask,
                                    bool keepEmpty);

// A text of received data made fit for one log line: control characters written as escapes
// ("\n", "\r", "\t", "\xHH", a backslash itself as "\\"), so the line stays one line and shows
// what came, and at most maxChars characters of the text (a character beyond U+FFFF counts once),
// followed by how many were left out. Mask the text first: a secret cut at the end of the excerpt
// would no longer be recognised.
DURAVO_EXPORT QString logExcerpt(const QString &text, int maxChars = 1000);

} // namespace ComInternal
