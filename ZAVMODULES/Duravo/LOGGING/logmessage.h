#pragma once
// One log message as the log views show it: the bare text of a finished log line with its
// level, writer and source position. Emitted by LogFileThread::signalMessage.

#include "duravo_export.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

class DURAVO_EXPORT LogMessage
{
public:
    // The LOGLEVEL value of the line: 0 fatal, 1 error, 2 warning, 3 information, 4 debug. Any
    // other level (NOTICE, -1, among them) may be passed in and is then ignored: the fixed
    // underlying type makes such values valid instead of undefined.
    enum MsgType : int { Fatal = 0, Error = 1, Warning = 2, Information = 3, Debug = 4 };

    // Longest text a message carries; longer texts are cut and marked.
    static constexpr int MaxTextLength = 1000;

    LogMessage() = default;
    LogMessage(MsgType type, const QString &text, const QString &module, const QString &file, int line,
               const QDateTime &time);

    MsgType type = Debug;
    QString text;
    QString module;
    QString file;
    int line = 0;
    QDateTime time;
};

Q_DECLARE_METATYPE(LogMessage)
Q_DECLARE_METATYPE(LogMessage::MsgType)
