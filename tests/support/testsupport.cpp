#include "testsupport.h"

#include "zavclock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ZavTest {

FakeClock::FakeClock(const QDateTime &start) : mNow(start)
{
    ZAVClock::setDateTimeSource([this] { return mNow; });
    ZAVClock::setMonotonicSource([this] { return mMonotonic; });
}

FakeClock::~FakeClock()
{
    ZAVClock::setDateTimeSource({});
    ZAVClock::setMonotonicSource({});
}

void FakeClock::advance(qint64 ms)
{
    mNow = mNow.addMSecs(ms);
    mMonotonic += ms;
}

void FakeClock::setDateTime(const QDateTime &dt)
{
    mNow = dt;
}

QDateTime FakeClock::now() const
{
    return mNow;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

bool setModified(const QString &path, const QDateTime &time)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return f.setFileTime(time, QFileDevice::FileModificationTime);
}

} // namespace ZavTest
