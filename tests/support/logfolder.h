#pragma once
// A temporary folder that a test gives the log writer as its log root. The log writer is a thread
// of the process and outlives the test object: it is ended, its queued lines written, before the
// folder goes, so that no late line (a plug-in's object ending at exit) makes the folder anew in
// the temporary folder after its removal.

#include "logfilethread.h"
#include "logmodule.h"
#include "testsupport.h"

#include <QDirIterator>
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

// The product log written into a folder, at a level, while the object lives; the level before
// comes back at its end. The writer's thread goes on for the next test (the fixture's own log
// folder ends it).
class LogCapture
{
public:
    LogCapture(const QString &folder, LOGLEVEL level)
        : mFolder(folder)
        , mLevelBefore(LOGLEVEL(LogModule::getCurrentLevel()))
    {
        LogModule::init({{QStringLiteral("InstanceLogPath"), folder}, {QStringLiteral("logLevel"), int(level)}});
    }
    ~LogCapture()
    {
        LogModule::deInit(false);
        LogModule::setCurrentLevel(mLevelBefore);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Every log file below the folder once the lines written so far are in it, each whole (also
    // behind a NUL byte a host's message brought into it) and on lines of its own; a null string
    // where the writer did not get them written.
    QString text() const
    {
        if (!LogFileThread::getInstance()->waitForFlushed())
            return QString();
        QString all = QLatin1String("");
        QDirIterator it(mFolder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray log = readFile(it.next());
            all += QString::fromUtf8(log.constData(), log.size()) + QLatin1Char('\n');
        }
        return all;
    }

private:
    QString mFolder;
    LOGLEVEL mLevelBefore;
};

} // namespace ZavTest
