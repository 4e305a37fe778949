#pragma once
// Between the Qt side of the crash handler and its signal side.

#include <QByteArray>

namespace DumpWriterInternal {

struct Settings
{
    QByteArray prefix;      // "<program path>_"
    QByteArray suffix;      // "_<version>_<kind>.dmp"
    QByteArray pendingFile; // where the handler notes the reports it wrote; empty: nowhere
    QByteArray program;
    QByteArray version;
    QByteArray kind;
    bool fullDump = false;
};

// Stores the settings for the handler and installs it on the first call (with an alternate
// stack for the calling thread); false when the handler could not be installed.
bool applySettings(const Settings &settings);
bool handlersInstalled();

} // namespace DumpWriterInternal
