/*
 * Unpacks one zlib stream held in memory into a byte array that grows in steps up to a ceiling set
 * by the caller. The loop feeds zlib the whole input once and calls it until the end marker
 * appears. Failures after initialisation release zlib's state before the shared lambda fills in
 * the optional results, so partial output is not returned.
 */
#include "comzlib.h"

#include <zlib.h>

#include <climits>

namespace ComInternal {

QByteArray inflateZlib(const char *data, qint64 size, qint64 maxSize, bool *ok, QString *error)
{
    auto fail = [&](const QString &why) {
        if (ok)
            *ok = false;
        if (error)
            *error = why;
        return QByteArray();
    };
    if (size <= 0 || size > UINT_MAX)
        return fail(QStringLiteral("no compressed data"));

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return fail(QStringLiteral("zlib cannot be initialised"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = static_cast<uInt>(size);

    QByteArray out;
    // Compressed text usually grows by a factor of a few; the buffer grows as needed.
    qint64 capacity = qMin<qint64>(qMax<qint64>(size * 4, 4096), qMax<qint64>(maxSize, 1));
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (out.size() == capacity) {
            if (capacity >= maxSize) {
                inflateEnd(&zs);
                return fail(QStringLiteral("uncompressed data larger than %1 bytes").arg(maxSize));
            }
            // With size 100 and maxSize 10000 the capacity goes 4096, 8192, 10000; filling that
            // without reaching the stream's end is an error.
            capacity = qMin<qint64>(capacity * 2, maxSize);
        }
        const int used = out.size();
        out.resize(static_cast<int>(capacity));
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        zs.avail_out = static_cast<uInt>(capacity - used);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Trimming to the bytes produced makes a size equal to capacity mean that zlib filled the
        // buffer.
        out.resize(static_cast<int>(capacity - zs.avail_out));
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
            const QString why = zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("invalid compressed data");
            inflateEnd(&zs);
            return fail(why);
        }
        // No progress despite free output space and no input left means the end marker is missing;
        // without this check the loop would not end.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && zs.avail_out > 0) {
            inflateEnd(&zs);
            return fail(QStringLiteral("compressed data is truncated"));
        }
    }
    const uInt trailing = zs.avail_in;
    inflateEnd(&zs);
    if (trailing != 0)
        return fail(QStringLiteral("%1 bytes follow the compressed data").arg(trailing));
    if (ok)
        *ok = true;
    return out;
}

} // namespace ComInternal
