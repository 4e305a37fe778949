#pragma once
// The one writer of log files in a process. Finished lines are queued by whichever thread made
// them and written by this thread alone: one folder per module tag inside the instance's log
// folder, one current file per module with a "<module>_current.lnk" link beside it, a new
// file at the size limit, and an hourly clean-up by age and folder size. Lines meant for the
// log window are counted and passed on as LogMessage records.
//
// Running as root (a service logging into a user's folder), the clean-up deletes only what the
// log folder's owner could, and nothing where another user could have put a folder in the log
// folder's place (it says once which folder and why); the writer never grows a module folder the
// clean-up leaves, but writes that module's lines into a folder of the owner's beside it. Where
// the clean-up leaves the whole log folder, the writer keeps its own files there within the limits
// (root's files of its own names in the folder it writes in, nothing else).
//
// Each logging thread appends its lines to a byte buffer of its own; the writer swaps the
// whole buffer out and hands back the one it has written, so neither side allocates or frees
// per line. The current file of each module stays open between batches.

#include "duravo_export.h"
#include "logmessage.h"

#include <QHash>
#include <QThread>
#include <QVariant>

class QTimer;

class DURAVO_EXPORT LogFileThread : public QThread
{
    Q_OBJECT

public:
    // The process's writer, created and started on the first call; null after it was destroyed
    // at process exit.
    static LogFileThread *getInstance();
    // Ends the writer, if one was started, before main returns: for a program that logs without
    // an application object, whose end would otherwise not end it (lines queued are written as
    // at the application's end). Exit handlers tear down Qt's own data while a writer still
    // coming up uses it.
    static void stopBeforeExit();

    int init(QHash<QString, QVariant> params, int &maxFileAge, bool unused = false);
    void setParams(QHash<QString, QVariant> params);
    void deInit(bool wait);
    bool isReady() const;

    int getMessageCount(const LogMessage::MsgType &type) const;

    // Blocks until every line queued before the call is on disk (or dropped). Returns false
    // when the writer thread does not run or the time-out passed first.
    bool waitForFlushed(int timeoutMs = 30000);

    // Current limits, as taken from the parameters.
    qint64 maxFileSize() const;
    qint64 maxDirSize() const;
    int maxFileAge() const;

    // Pause between init and the first clean-up run (500 ms); tests shorten it.
    static void setFirstCleanupDelay(int ms);

    // A run of bytes of a line handed over by LogModule (UTF-8).
    struct Span
    {
        const char *data;
        int size;
    };
    // Queues one complete line given in spans (copied; the last one ends with the line feed)
    // and returns at once.
    void writeLine(const QString &module, const Span *spans, int count);

public slots:
    // Queues one complete UTF-8 line of a module and returns at once.
    void writeData(const QString &module, const QByteArray &data);
    void append(const LogMessage::MsgType &type, const QString &text, const QDateTime &time,
                const QString &module, const QString &file, const int &line);
    void cleanupLogging();

signals:
    void signalMessage(const LogMessage &message);

protected:
    void run() override;

private slots:
    void slotWriteData();

private:
    LogFileThread();
    ~LogFileThread() override;
    friend struct LogFileThreadHolder;

    class Private;
    friend class Private;
    QString moduleFolder(const QString &module) const;

    Private *const d;
};
