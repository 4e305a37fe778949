#pragma once
// One log line of the product log. Callers never build a LogModule by hand: they use the
// ZAVLOG macros below, which test the process threshold first, so a suppressed level costs one
// integer comparison and formats nothing. The line is finished when the last copy of the
// object dies and is then handed to the process's log file writer (LogFileThread).

#include "duravo_export.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <atomic>

class QColor;
class QFont;
class QPoint;
class QPointF;
class QRect;
class QRectF;
class QSize;
class QSizeF;
class QTransform;

enum LOGLEVEL { NOTICE = -1, FATAL = 0, ERROR = 1, WARNING = 2, INFO = 3, DEBUG = 4 };

class DURAVO_EXPORT LogModule
{
public:
    // The shared line record; copies of a LogModule share one.
    struct Stream;

    LogModule(LOGLEVEL level, const QString &module, const QString &file, int line, bool toGui);
    LogModule(const LogModule &other);
    LogModule &operator=(const LogModule &other);
    ~LogModule();

    LogModule &space();
    LogModule &nospace();
    LogModule &maybeSpace();

    LogModule &operator<<(bool v);
    LogModule &operator<<(QChar v);
    LogModule &operator<<(char v);
    LogModule &operator<<(short v);
    LogModule &operator<<(unsigned short v);
    LogModule &operator<<(int v);
    LogModule &operator<<(unsigned int v);
    LogModule &operator<<(long v);
    LogModule &operator<<(unsigned long v);
    LogModule &operator<<(long long v);
    LogModule &operator<<(unsigned long long v);
    LogModule &operator<<(float v);
    LogModule &operator<<(double v);
    LogModule &operator<<(const char *v);
    LogModule &operator<<(const QString &v);
    LogModule &operator<<(const QLatin1String &v);
    LogModule &operator<<(const QByteArray &v);
    LogModule &operator<<(const void *v);
    LogModule &operator<<(const QPoint &v);
    LogModule &operator<<(const QPointF &v);
    LogModule &operator<<(const QSize &v);
    LogModule &operator<<(const QSizeF &v);
    LogModule &operator<<(const QRect &v);
    LogModule &operator<<(const QRectF &v);
    LogModule &operator<<(const QTransform &v);
    LogModule &operator<<(const QFont &v);
    LogModule &operator<<(const QColor &v);
    LogModule &operator<<(const QHash<QString, QVariant> &v);

    static int getCurrentLevel();
    static void setCurrentLevel(LOGLEVEL level);
    static int getCurrentMaxFileAge();
    static void setCurrentMaxFileAge(int days);
    static bool getLogWithPID();
    static void setLogWithPID(bool on);
    static QString getPidString();

    // Start of logging in a process: installs the Qt message handler, starts the writer and
    // takes "logLevel", "maxFileAge", "maxFileSize", "maxDirSize", "InstanceLogPath",
    // "ConfigPrefix" and "LogGUIToConsole" from the parameters.
    static void init(QHash<QString, QVariant> params, bool unused = false);
    // End of logging: restores Qt's message handler; with wait the writer thread is ended.
    static void deInit(bool wait);
    static void myMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // Threshold and settings; read at every call site.
    static std::atomic<int> mCurrentLevel;
    static std::atomic<int> mCurrentMaxFileAge;
    static std::atomic<bool> mLogGUIToConsole;
    static std::atomic<bool> mLogWithPID;
    static std::atomic<bool> mQtMsgHandlerInstalled;

    // The 7-character tag of a level ("UNDEF  " for unknown values).
    static QString levelTag(int level);

private:
    void release();
    static void finish(Stream *s);

    Stream *stream;
};

DURAVO_EXPORT LogModule zavGlobalLogInternal(LOGLEVEL level, const QString &module, const QString &file,
                                             const int &line, bool toGui);

// Call-site macros: ZAVLOG(WARNING, "MODULE") << "text";
// The loop runs its body once when the level passes the threshold; unlike an if/else it cannot
// capture an else of the caller's.
#define ZAVLOG_IMPL(level, module, gui)                                                                      \
    for (bool zavLogOnce_ = LogModule::mCurrentLevel.load(std::memory_order_relaxed) >= static_cast<int>(level); \
         zavLogOnce_; zavLogOnce_ = false)                                                                   \
        zavGlobalLogInternal((level), (module), QStringLiteral(__FILE__), __LINE__, (gui))
#define ZAVLOG(level, module) ZAVLOG_IMPL(level, module, false)
#define ZAVLOG_GUI(level, module) ZAVLOG_IMPL(level, module, true)
// The shared library's own lines.
#define DURAVOLOG(level) ZAVLOG(level, QStringLiteral("DURAVO"))
