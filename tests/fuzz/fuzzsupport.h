#pragma once
// What every harness shares: a quiet Qt application made once per process, an input cut into
// its parts, and a stream handed over in pieces the way a socket would.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace FuzzSupport {

inline void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// A headless application of the given kind; messages of Qt and of the library go nowhere. It
// lives as long as the process (a harness ends without tearing Qt down).
template<typename App>
void makeApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    static App *app = new App(argc, argv);
    (void)app;
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// The input up to the first blank line and what follows it (empty when there is none).
inline QPair<QByteArray, QByteArray> splitAtBlankLine(const QByteArray &input)
{
    const int blank = input.indexOf("\n\n");
    if (blank < 0)
        return {input, QByteArray()};
    return {input.left(blank), input.mid(blank + 2)};
}

// Every part between blank lines, at most max parts (the last one takes the rest).
inline QList<QByteArray> partsBetweenBlankLines(QByteArray input, int max)
{
    QList<QByteArray> parts;
    while (parts.size() < max - 1) {
        const int blank = input.indexOf("\n\n");
        if (blank < 0)
            break;
        parts << input.left(blank);
        input.remove(0, blank + 2);
    }
    parts << input;
    return parts;
}

// Hands stream to feed in pieces of piece bytes (the last one shorter); feed returns false to stop.
template<typename Feed>
void feedInPieces(const QByteArray &stream, int piece, Feed feed)
{
    piece = qMax(1, piece);
    for (int pos = 0; pos < stream.size(); pos += piece) {
        if (!feed(stream.mid(pos, piece)))
            return;
    }
}

} // namespace FuzzSupport
