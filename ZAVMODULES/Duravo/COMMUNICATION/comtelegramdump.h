#pragma once
// The payload dumps that a host channel puts into its detail texts. Owners log those texts, so
// secrets are masked before a dump is made: the password and token fields of the GUI session's
// login telegram, and the values of XML elements and attributes whose names speak of passwords,
// tokens or tickets (the password change request, for instance).

#include "duravo_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QTextCodec;

namespace ComInternal {

// The header fields of a login telegram: "KRTUI" followed by "VK" or "VKTOKEN".
DURAVO_EXPORT bool isLoginHeader(const QString &header, bool *withToken);

// Masks the login record's password (20 bytes from offset 38) and, with a token, the token
// (32 bytes from offset 173) in a telegram whose payload starts at payloadOffset.
DURAVO_EXPORT void maskLoginTelegram(QByteArray &telegram, int payloadOffset, bool withToken);

// What the log of one connection keeps of the bytes it received before: where the last text
// ended (inside a secret's value, a tag, a name, a comment) and how its bytes were decoded. A read
// that continues a frame the receiver could not frame is masked as the continuation of the text
// before it: a secret open at the end of one read stays open at the start of the next. What it
// keeps is bounded: a name of at most 1,024 characters and one byte.
class DURAVO_EXPORT ReceivedLogState
{
public:
    ReceivedLogState();
    ReceivedLogState(const ReceivedLogState &other);
    ReceivedLogState &operator=(const ReceivedLogState &other);
    ~ReceivedLogState();

    // A new connection: nothing continues.
    void clear();

    struct Data;
    Data &data() { return *d; }

private:
    std::unique_ptr<Data> d;
};

// Received bytes made fit for one log line, the one way any received byte reaches a log: decoded
// as the reader decodes them (a byte-order mark; a NUL in either of the first two bytes is 16-bit
// text, big-endian when the first is the NUL; else UTF-8), its secrets masked, then written as
// logExcerpt writes a text, a byte that is no character as "\xHH". Secrets are the values of the
// elements and attributes whose names hold PASS, PWD, TOKEN or TICKET in any case, and of those
// named PIN or MAILAUTHPWD or one of these fields, as they stand (a prefix "x:" or "data-" does
// not hide a name). With a state, the bytes continue those logged through it before, and the
// state is left where they end.
DURAVO_EXPORT QString receivedForLog(const QByteArray &bytes, ReceivedLogState *state = nullptr,
                                     const QStringList &fields = QStringList(), int maxChars = 1000);

// The same masking for a dump that keeps every byte as it came: 8-bit bytes each one character,
// 16-bit text (told as above) masked as such and written back in its byte order, an empty value
// left empty, nothing cut or escaped.
DURAVO_EXPORT QByteArray maskReceivedBytes(const QByteArray &bytes, ReceivedLogState *state = nullptr,
                                           const QStringList &fields = QStringList());

// Replaces the values of secrets (the names above) in a text already decoded. The text is taken
// as bytes came, not read as XML: it may be cut off anywhere. An element's value is all up to its
// end tag, comments, CDATA sections and elements of its own name in it too; a value whose end the
// text does not hold is replaced up to the end of the text; an end tag of a secret's name whose
// start the text does not hold replaces all before it. A '>' or "/>" in a quoted value ends no
// tag; a masked attribute keeps its quotes. One pass, in time linear in the text.
DURAVO_EXPORT QString maskXmlSecrets(const QString &text, const QStringList &fields = QStringList());

// Replaces with "****" the values of the fields of these names only, each name as it stands (the
// password fields of a display), as maskXmlSecrets replaces a secret's.
DURAVO_EXPORT QString maskXmlFields(const QString &text, const QStringList &names);

// The same with another mask, and empty values left as they are when keepEmpty.
DURAVO_EXPORT QString maskXmlFields(const QString &text, const QStringList &names, const QString &mask,
                                    bool keepEmpty);

// A text of received data made fit for one log line: control characters written as escapes
// ("\n", "\r", "\t", "\xHH", a backslash itself as "\\"), the characters that break or turn a
// line in a viewer (U+2028, U+2029, U+202A-U+202E, U+2066-U+2069) as "\uHHHH", so the line stays
// one line and shows what came, and at most maxChars characters of the text (a character beyond
// U+FFFF counts once), followed by how many were left out. Mask the text first: a secret cut at
// the end of the excerpt would no longer be recognised.
DURAVO_EXPORT QString logExcerpt(const QString &text, int maxChars = 1000);

} // namespace ComInternal
