#pragma once
// What the scanners of this folder that walk a document's characters share.

#include <QChar>

#include <cstring>

namespace ZavXmlInternal {

// Whether the characters from p on (end excluded) begin with the Latin-1 text.
inline bool continuesWith(const QChar *p, const QChar *end, const char *latin1)
{
    const std::ptrdiff_t n = std::ptrdiff_t(std::strlen(latin1));
    if (end - p < n)
        return false;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (p[i].unicode() != ushort(uchar(latin1[i])))
            return false;
    }
    return true;
}

} // namespace ZavXmlInternal
