/*
 * Writes and reads the byte forms of telegrams and keeps no state between calls. multiServer and
 * readMultiServer are counterparts and need the same length and STX/ETX settings, while envelopes
 * are found by their closing tag. The readers look at the front of a growing buffer: false means
 * no telegram could be taken yet and leaves the buffer to the caller, true also gives the number
 * of bytes to remove.
 */
#include "hostsimcodec.h"

#include <QDateTime>
#include <QtEndian>

namespace ZavHostSim {
namespace Codec {

// A positive length is the width of a decimal field: 6 turns HELLO into 000005HELLO. -1 writes
// four bytes, high byte first, and other values write no length. The number counts the payload
// without STX and ETX, and its digits must fit the width, as longer ones are cut.
QByteArray multiServer(const QByteArray &payload, int telegramLength, bool stxEtx)
{
    QByteArray out;
    if (stxEtx)
        out.append('\x02');
    if (telegramLength > 0) {
        out.append(QByteArray::number(payload.size()).rightJustified(telegramLength, '0', true));
    } else if (telegramLength == -1) {
        char be[4];
        qToBigEndian<qint32>(payload.size(), be);
        out.append(be, 4);
    }
    out.append(payload);
    if (stxEtx)
        out.append('\x03');
    return out;
}

// The reader expects the length at byte 39, so the header must be exactly as long as header()
// makes it.
QByteArray initial(const QByteArray &header, const QByteArray &payload)
{
    return header + QByteArray::number(payload.size()).rightJustified(10, '0') + payload;
}

// The widths add up to 39. Padding does not shorten, so a longer field would shift everything
// behind it.
QByteArray header(const QString &f1, const QString &f2, const QString &f3, const QString &f4)
{
    return (f1.leftJustified(10) + f2.leftJustified(10) + f3.leftJustified(9) + f4.leftJustified(10)).toLatin1();
}

QByteArray compress(const QByteArray &payload, Compression form)
{
    switch (form) {
    case Compression::None:
        return payload;
    case Compression::WithLength:
        return qCompress(payload); // Qt writes the 4-byte size and then the zlib stream
    case Compression::Bare:
        // Leaves out the size Qt writes in front, so the result is the zlib stream alone.
        return qCompress(payload).mid(4);
    }
    return payload;
}

QByteArray envelope(const QByteArray &payload, const EnvelopeOptions &options)
{
    QByteArray body = payload;
    if (options.zipElement)
        body = "<DATA zip=\"1\">" + qCompress(payload).mid(4).toBase64() + "</DATA>";
    auto build = [&](const QByteArray &sizeAttribute) {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
        out += "<KRTSRVRQS jobtype=\"" + options.jobType.toUtf8() + "\" zip=\"" + (options.zipElement ? "1" : "0") + "\"";
        if (options.receipt)
            out += " receipt=\"1\"";
        out += sizeAttribute;
        out += ">" + body + "</KRTSRVRQS>";
        return out;
    };
    if (!options.announceSize)
        return build(QByteArray());
    // The size counts the whole telegram, its own digits included.
    QByteArray out = build(" size=\"0\"");
    // Writing the size can lengthen the telegram, so it is built again until the length holds.
    // From 998 bytes with one digit, "998" makes 1000, "1000" makes 1001, and "1001" stays at
    // 1001: three rounds.
    for (int i = 0; i < 3; ++i) {
        const QByteArray attribute = " size=\"" + QByteArray::number(out.size()) + "\"";
        const QByteArray next = build(attribute);
        if (next.size() == out.size()) {
            out = next;
            break;
        }
        out = next;
    }
    return out;
}

QByteArray keepAliveAnswer()
{
    return "<RESPONSE><LIVETLG><KRTSRVRQS jobtype=\"LIVETLG\" date=\""
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
           + "\"></KRTSRVRQS>";
}

bool readMultiServer(const QByteArray &buffer, bool initial, int telegramLength, bool stxEtx, Telegram *out,
                     int *consumed)
{
    if (initial) {
        // 39 header bytes and 10 length digits must be there before the length can be read.
        if (buffer.size() < 49)
            return false;
        bool ok = false;
        const int length = buffer.mid(39, 10).toInt(&ok);
        if (!ok || length < 0 || buffer.size() < 49 + length)
            return false;
        out->initial = true;
        out->header = buffer.left(39);
        out->payload = buffer.mid(49, length);
        out->raw = buffer.left(49 + length);
        *consumed = 49 + length;
        return true;
    }
    int pos = 0;
    if (stxEtx) {
        if (buffer.isEmpty())
            return false;
        // A missing STX is accepted; reading then starts at the first byte.
        if (buffer.at(0) == '\x02')
            pos = 1;
    }
    int length = 0;
    if (telegramLength > 0) {
        if (buffer.size() < pos + telegramLength)
            return false;
        length = buffer.mid(pos, telegramLength).trimmed().toInt();
        pos += telegramLength;
    } else if (telegramLength == -1) {
        if (buffer.size() < pos + 4)
            return false;
        length = qFromBigEndian<qint32>(buffer.constData() + pos);
        pos += 4;
    } else {
        // Without a length field all that is there is one telegram.
        length = buffer.size() - pos - (stxEtx ? 1 : 0);
    }
    // Waits for the rest of the payload. A negative length, possible in the binary form, is
    // refused here as well.
    if (length < 0 || buffer.size() < pos + length)
        return false;
    out->initial = false;
    out->payload = buffer.mid(pos, length);
    pos += length;
    // With a width of 4, STX 0003 abc ETX moves the position from 1 to 5, 8 and 9. One more byte
    // must have arrived before the telegram counts as complete; if it is not ETX it stays for the
    // next one.
    if (stxEtx) {
        if (buffer.size() < pos + 1)
            return false;
        if (buffer.at(pos) == '\x03')
            ++pos;
    }
    out->raw = buffer.left(pos);
    *consumed = pos;
    return true;
}

// The telegram runs from the start of the buffer through the first closing tag, and what follows
// stays for the next call. The initial flag and the header of out are not touched.
bool readEnvelope(const QByteArray &buffer, Telegram *out, int *consumed)
{
    static const QByteArray end("</KRTSRVRQS>");
    const int e = buffer.indexOf(end);
    if (e < 0)
        return false;
    *consumed = e + end.size();
    out->payload = buffer.left(*consumed);
    out->raw = out->payload;
    return true;
}

} // namespace Codec
} // namespace ZavHostSim
