#pragma once
// The test plug-ins report what the loader did to them as lines in a file that the test names
// with the parameter "TestEventFile"; the test reads them back.

#include <QFile>
#include <QString>

namespace TestPlugins {

inline void appendEvent(const QString &file, const QString &line)
{
    if (file.isEmpty())
        return;
    QFile out(file);
    if (out.open(QIODevice::Append | QIODevice::Text))
        out.write(line.toUtf8() + '\n');
}

} // namespace TestPlugins
