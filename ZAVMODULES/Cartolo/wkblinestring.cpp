/*
 * Reads a WKB LineString from front to back and stops at the first part the data is too short for,
 * so the result holds what was read until then. A first byte of 0 means big-endian, any other
 * value little-endian.
 */
#include "wkblinestring.h"

#include <QtEndian>

#include <algorithm>

#include <cstring>

namespace MapKit {

namespace {

template<typename T>
T readValue(const char *p, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<T>(p) : qFromLittleEndian<T>(p);
}

double readDouble(const char *p, bool bigEndian)
{
    const quint64 bits = readValue<quint64>(p, bigEndian);
    double value;
    // Copying the bits avoids reading an integer through a pointer to double, which the language
    // leaves undefined.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

WkbLineString readWkbLineString(const QByteArray &bytes)
{
    WkbLineString result;
    const char *data = bytes.constData();
    const int size = bytes.size();
    if (size < 1)
        return result;
    const bool bigEndian = data[0] == 0;
    if (size < 5)
        return result;
    result.type = readValue<qint32>(data + 1, bigEndian);
    if (result.type != 2 || size < 9)
        return result;
    result.announced = readValue<quint32>(data + 5, bigEndian);
    // After 9 bytes of header a point takes 16: 50 bytes hold (50 - 9) / 16 = 2 whole points, even
    // if 1000 are announced.
    const qint64 available = (size - 9) / 16;
    const qint64 count = std::min<qint64>(available, result.announced);
    result.points.resize(int(count));
    QPointF *out = result.points.data();
    const char *p = data + 9;
    for (qint64 i = 0; i < count; ++i, p += 16)
        out[i] = QPointF(readDouble(p, bigEndian), readDouble(p + 8, bigEndian));
    return result;
}

} // namespace MapKit
