#pragma once
// A signal spy for objects that emit from a thread of their own (the channels). QSignalSpy
// records in the emitting thread while the test reads its list in the main thread: the two race,
// and a list read while the other thread appends to it can crash the test. This spy lives in
// the test's thread and receives through the event loop (a queued connection), so the list is
// touched by one thread only. The records show up when the test's event loop runs: ZAV_TRY_*
// and wait() do so.

#include "testsupport.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QTest>
#include <QVariant>

#include <type_traits>

namespace ZavTest {

class QueuedSpy : public QObject, public QList<QList<QVariant>>
{
public:
    template<typename Sender, typename... Args>
    QueuedSpy(const Sender *sender, void (Sender::*signal)(Args...))
    {
        connect(sender, signal, this, [this](Args... args) {
            append(QList<QVariant>{QVariant::fromValue(std::decay_t<Args>(args))...});
            ++mReceived;
        });
    }

    // Waits until a record arrives after the call, as QSignalSpy::wait() does; by default up to
    // the shared bound of a wait for an event that must come.
    bool wait(int timeout = hangBoundMs())
    {
        const int before = mReceived;
        QDeadlineTimer deadline(timeout);
        while (mReceived == before && !deadline.hasExpired())
            QTest::qWait(10);
        return mReceived > before;
    }

private:
    int mReceived = 0;
};

} // namespace ZavTest
