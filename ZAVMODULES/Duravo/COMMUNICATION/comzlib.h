#pragma once
// Inflating the zlib streams (RFC 1950) that hosts send: with a bound on the output, because the
// size hints in front of a host's compressed payload are the peer's word and must not decide how
// much memory is taken.

#include "duravo_export.h"

#include <QByteArray>
#include <QString>

namespace ComInternal {

// Inflates one complete zlib stream. On failure (not zlib, truncated, trailing garbage, output
// above maxSize) returns an empty array, sets *ok to false and says why in *error.
DURAVO_EXPORT QByteArray inflateZlib(const char *data, qint64 size, qint64 maxSize, bool *ok, QString *error);

// True when the two bytes are a zlib header as hosts write it (0x78 followed by 0x9C or 0xDA).
inline bool isZlibHeader(const char *p)
{
    return static_cast<unsigned char>(p[0]) == 0x78
           && (static_cast<unsigned char>(p[1]) == 0x9C || static_cast<unsigned char>(p[1]) == 0xDA);
}

} // namespace ComInternal
