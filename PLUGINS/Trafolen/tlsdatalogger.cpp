/*
 * Appends time-stamped lines to a text file through one stream; the constructor alone decides
 * whether the log is on, and each line is flushed to the file as it is written.
 */
#include "tlsdatalogger.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>

struct TlsDataLogger::Private
{
    bool enabled = false;
    QString fileName;
    QFile file;
    // Declared after file, so it is destroyed first, while the device it writes to still exists.
    QTextStream stream;
};

TlsDataLogger::TlsDataLogger(bool enabled, const QString &fileName, QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    d->enabled = enabled;
    d->fileName = fileName;
    if (!enabled)
        return;
    d->file.setFileName(fileName);
    // Binary append with an explicit codec: the same bytes on every platform and locale.
    if (fileName.isEmpty() || !d->file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // From here on writeLine returns before it touches the stream, which has no device yet.
        d->enabled = false;
        return;
    }
    d->stream.setDevice(&d->file);
    d->stream.setCodec("UTF-8");
}

TlsDataLogger::~TlsDataLogger()
{
    if (d->file.isOpen()) {
        d->stream.flush();
        d->file.close();
    }
}

bool TlsDataLogger::isEnabled() const
{
    return d->enabled;
}

void TlsDataLogger::writeLine(const QString &text)
{
    if (!d->enabled)
        return;
    d->stream << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << ": " << text << '\n';
    d->stream.flush();
}

// Takes the units off the rest one after another: 3723004 ms gives 1 h, 2 min, 3 s and 4 ms, so
// "01:02:03,004".
QString TlsDataLogger::formatDuration(int milliseconds)
{
    const int hours = milliseconds / 3600000;
    int rest = milliseconds % 3600000;
    const int minutes = rest / 60000;
    rest %= 60000;
    const int seconds = rest / 1000;
    const int ms = rest % 1000;
    return QStringLiteral("%1:%2:%3,%4")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(ms, 3, 10, QLatin1Char('0'));
}
