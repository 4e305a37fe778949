/*
 * Registers the types that queued signals carry and offers small checks on file names and paths.
 * The text functions keep no state; only the registration has a process-wide flag behind it.
 */
#include "gadreltypes.h"

#include <QMetaType>

#include <mutex>

namespace GadrelInternal {

void registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<ParamHash>("ParamHash");
        qRegisterMetaType<Duravo::PopupMessageType>("Duravo::PopupMessageType");
    });
}

// Trailing separators are skipped first, then the scan runs back to the separator before the last
// part: "a/b.cpp/" gives end 7, begin 2 and so "b.cpp"; "//" gives end 0 and an empty text.
QString sourceFileName(const QString &path)
{
    auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    int end = path.size();
    while (end > 0 && isSeparator(path.at(end - 1)))
        --end;
    int begin = end;
    while (begin > 0 && !isSeparator(path.at(begin - 1)))
        --begin;
    if (begin == 0 && end == path.size())
        return path;
    return path.mid(begin, end - begin);
}

bool isBareFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

bool isControlCharacter(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (isControlCharacter(c))
            return true;
    }
    return false;
}

// Empty parts, as from a leading or doubled "/", count as length 0.
int longestPathSegment(const QString &path)
{
    int longest = 0;
    for (const QStringRef &segment : path.splitRef(QLatin1Char('/')))
        longest = qMax(longest, segment.size());
    return longest;
}

} // namespace GadrelInternal
