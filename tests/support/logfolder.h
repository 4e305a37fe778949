#pragma once
// A temporary folder that a test gives the log writer as its log root. The log writer is a thread
// of the process and outlives the test object: it is ended, its queued lines written, before the
// folder goes, so that no late line (a plug-in's object ending at exit) makes the folder anew in
// the temporary folder after its removal.

#include "logmodule.h"

#include <QTemporaryDir>

namespace ZavTest {

class LogFolder : public QTemporaryDir
{
public:
    LogFolder() = default;
    ~LogFolder() { LogModule::deInit(true); }
    LogFolder(const LogFolder &) = delete;
    LogFolder &operator=(const LogFolder &) = delete;
};

} // namespace ZavTest
