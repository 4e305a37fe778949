#pragma once
// Service replies at the extremes that the plug-ins' readers meet behind the service-request
// channel: nesting far beyond any reply, and tens of thousands of attributes on one row before
// the element the reader looks for. Made here rather than kept as files: each is hundreds of
// kilobytes of one repeated pattern. The payload is what the host puts inside its envelope; a
// test of a reader without the channel reads the payload as the whole reply.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVector>

#include <time.h>

namespace ZavTest {

// How long a reply that is refused "at once" may take to read, in milliseconds. In a build with
// the address sanitizer every allocation records its stack (the slow unwinder the sanitizer
// tests run with), which makes reading such a reply about ten times slower; a reader that fails
// to stop early takes far longer still.
constexpr int atOnceMs()
{
#if defined(__SANITIZE_ADDRESS__)
    return 10000;
#else
    return 1000;
#endif
}

// Times a reading that must end "at once" by the processor time of the whole process (every
// thread: a channel's reader included), which a loaded machine hardly stretches, and by the clock
// with five times the room, which still shows a reading that waits for a time-out instead of
// ending. The clock alone failed on a busy machine (1.4 s for a reading of 0.3 s).
class AtOnceTimer
{
public:
    AtOnceTimer() { start(); }
    void start()
    {
        mCpuStart = cpuMs();
        mClock.start();
    }
    qint64 cpuElapsed() const { return cpuMs() - mCpuStart; }
    qint64 clockElapsed() const { return mClock.elapsed(); }
    bool within(int readings = 1) const
    {
        return cpuElapsed() < qint64(atOnceMs()) * readings && clockElapsed() < 5 * qint64(atOnceMs()) * readings;
    }
    QString said() const
    {
        return QStringLiteral("%1 ms of processor time, %2 ms on the clock").arg(cpuElapsed()).arg(clockElapsed());
    }

private:
    static qint64 cpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    qint64 mCpuStart = 0;
    QElapsedTimer mClock;
};

struct ServiceReplyExtreme
{
    const char *name;
    QByteArray payload;
};

// The rows inside a reply's element named by root: 30,000 levels of "e", or one row with 80,000
// attributes a0="1" ... before the element after (the one a dialog or a loader looks for).
inline QVector<ServiceReplyExtreme> serviceReplyExtremes(const QByteArray &root = "Response",
                                                         const QByteArray &after = "<SPABK>1</SPABK>")
{
    QByteArray attributes;
    attributes.reserve(80000 * 12);
    for (int i = 0; i < 80000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    return {
        {"a service reply of 30,000 nested elements",
         "<" + root + ">" + QByteArray("<e>").repeated(30000) + QByteArray("</e>").repeated(30000) + "</" + root
             + ">"},
        {"a service reply whose first row carries 80,000 attributes",
         "<" + root + "><Row" + attributes + "/>" + after + "</" + root + ">"},
    };
}

} // namespace ZavTest
