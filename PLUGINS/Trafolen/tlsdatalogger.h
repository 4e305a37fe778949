#pragma once
// The calculation log: a plain-text file to which a route-matrix run appends time-stamped lines
// while the user has switched the log on. A file that cannot be opened turns the log off for the
// run; the calculation goes on. Lines are UTF-8 with "\n" ends, whatever the locale.

#include <QObject>
#include <QString>

#include <memory>

class TlsDataLogger : public QObject
{
    Q_OBJECT

public:
    TlsDataLogger(bool enabled, const QString &fileName, QObject *parent = nullptr);
    ~TlsDataLogger() override;

    bool isEnabled() const;
    void writeLine(const QString &text);
    // "hh:mm:ss,zzz" with at least two digits for the hours.
    static QString formatDuration(int milliseconds);

private:
    struct Private;
    const std::unique_ptr<Private> d;
};
