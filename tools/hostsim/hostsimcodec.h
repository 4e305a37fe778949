#pragma once
// The host's side of the wire: the bytes a host writes and the client telegrams it reads. Kept
// apart from the workstation's own channel code on purpose, so that tests check one against the
// other instead of against itself.

#include <QByteArray>
#include <QString>

namespace ZavHostSim {

enum class Family { MultiServer, Envelope };
// Which client telegrams carry the 39-character header and the ten-digit length. Detect tells
// them by their first byte, as a screen host does: a header starts with text, a four-byte binary
// length of anything below 16 MiB with a zero byte.
enum class InitialForm { None, First, Every, Detect };
// How a multi-server reply payload is compressed: not at all, a 4-byte size in front of the
// zlib stream, or the zlib stream alone.
enum class Compression { None, WithLength, Bare };

struct Telegram
{
    int connection = 0; // 1 for the first accepted connection, and so on
    bool initial = false;
    bool keepAlive = false;
    QByteArray header;  // the header characters of an initial telegram
    QByteArray payload; // multi-server: the payload; envelope: the whole telegram text
    QByteArray raw;     // the bytes as they came
};

namespace Codec {

// A normal-form multi-server telegram: optional STX, the length field (n digits, or -1 for a
// 4-byte big-endian integer, or none), the payload, optional ETX.
QByteArray multiServer(const QByteArray &payload, int telegramLength, bool stxEtx);
// An initial telegram: the header as given, ten digits of length, the payload.
QByteArray initial(const QByteArray &header, const QByteArray &payload);
// The header as the workstation writes it: four fields padded to 10, 10, 9 and 10 characters.
QByteArray header(const QString &f1, const QString &f2, const QString &f3, const QString &f4);
QByteArray compress(const QByteArray &payload, Compression form);

struct EnvelopeOptions
{
    bool receipt = false;
    bool announceSize = false;
    bool zipElement = false; // the payload travels base64-coded and zlib-compressed in <DATA zip="1">
    QString jobType = QStringLiteral("USR");
};
QByteArray envelope(const QByteArray &payload, const EnvelopeOptions &options);
// The host's answer to a keep-alive telegram on an envelope channel.
QByteArray keepAliveAnswer();

// Cuts one client telegram off the front of buffer. Returns false when more bytes are needed;
// *consumed says how many bytes the telegram took.
bool readMultiServer(const QByteArray &buffer, bool initial, int telegramLength, bool stxEtx, Telegram *out,
                     int *consumed);
bool readEnvelope(const QByteArray &buffer, Telegram *out, int *consumed);

} // namespace Codec
} // namespace ZavHostSim
