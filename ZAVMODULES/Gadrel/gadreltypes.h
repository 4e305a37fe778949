#pragma once
// What every part of the device library shares: the parameter hash that elements hand to their
// workers, the meta-type names of the values that travel through queued worker signals and
// calls by name, and the module's log lines. Log lines carry the module tag "GADREL" and the
// class's file name in lower case instead of the compiler's path.

#include "gadrel_export.h"

#include "duravo.h"
#include "logmodule.h"

#include <QHash>
#include <QString>
#include <QVariant>

// The parameters of an element for its worker, registered under the name "ParamHash".
using ParamHash = QHash<QString, QVariant>;

namespace GadrelInternal {

// Registers "ParamHash", "Duravo::PopupMessageType" and the library's other queued types; the
// first call does the work, later calls cost one atomic test.
GADREL_EXPORT void registerMetaTypes();

// The last non-empty part of a source file name split at "/" and "\" (empty when none).
GADREL_EXPORT QString sourceFileName(const QString &path);

// True for a file name without any folder part: not empty, no "/" or "\", not "." or "..".
GADREL_EXPORT bool isBareFileName(const QString &name);

// True for a character that ends or breaks a line somewhere between here and a server: the C0
// controls (below 0x20), DEL, the C1 controls (0x80 to 0x9F, among them NEL) and the Unicode line
// and paragraph separators (U+2028, U+2029).
GADREL_EXPORT bool isControlCharacter(QChar c);

// True when the text holds such a character. Such a name must never reach an FTP command line,
// where a line break would start a command of its own.
GADREL_EXPORT bool hasControlCharacter(const QString &text);

// The longest part of an FTP target that goes into a command line (host, port, user, password,
// a file name, each folder name of the path), in characters, as a file system takes a name;
// longer ones are refused.
constexpr int kMaxRemotePartLength = 255;

// The longest remote path, its folder names together, in bytes of UTF-8: it goes whole into one
// command line (MKD, STOR), which servers read up to a few thousand bytes (2048 the demo's and the
// tests' pyftpdlib, 4096 vsftpd); a longer line is refused with "500 Command too long".
constexpr int kMaxRemotePathBytes = 2000;

// The length of the longest folder or file name of a path split at "/".
GADREL_EXPORT int longestPathSegment(const QString &path);

} // namespace GadrelInternal

// GADRELLOG(WARNING, "gadrelobjectinterface") << "text"; tests the threshold first like ZAVLOG.
#define GADRELLOG(level, file)                                                                          \
    for (bool gadrelLogOnce_ = LogModule::mCurrentLevel.load(std::memory_order_relaxed) >= static_cast<int>(level); \
         gadrelLogOnce_; gadrelLogOnce_ = false)                                                        \
        zavGlobalLogInternal((level), QStringLiteral("GADREL"), QLatin1String(file), __LINE__, true)
