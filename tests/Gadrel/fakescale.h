#pragma once
// A serial scale on the master side of a pseudo-terminal pair: the worker opens the slave path
// as its port. Each request telegram it recognises (by the bytes it ends with) is answered with
// the next scripted reply; the last reply stays for every later request, and an empty script
// leaves the request unanswered. A reply given in several pieces goes out one piece per turn of
// the event loop of the fake's thread, so the worker sees it arrive in parts.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace GadrelTest {

class FakeScale : public QObject
{
    Q_OBJECT

public:
    using Reply = QList<QByteArray>; // its pieces

    FakeScale()
    {
        mMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (mMaster < 0 || ::grantpt(mMaster) != 0 || ::unlockpt(mMaster) != 0)
            return;
        const char *name = ::ptsname(mMaster);
        if (!name)
            return;
        mSlavePath = QString::fromLocal8Bit(name);
        mSlave = ::open(name, O_RDWR | O_NOCTTY);
        termios tio {};
        if (mSlave >= 0 && ::tcgetattr(mSlave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(mSlave, TCSANOW, &tio);
        }
        ::fcntl(mMaster, F_SETFL, ::fcntl(mMaster, F_GETFL) | O_NONBLOCK);
        mNotifier = new QSocketNotifier(mMaster, QSocketNotifier::Read, this);
        connect(mNotifier, &QSocketNotifier::activated, this, &FakeScale::receive);
    }

    ~FakeScale() override
    {
        delete mNotifier;
        if (mSlave >= 0)
            ::close(mSlave);
        if (mMaster >= 0)
            ::close(mMaster);
    }

    bool isValid() const { return mNotifier && mSlave >= 0; }

    // Writes a mark on the port's side, behind whatever the worker has written there: once the
    // fake has read it (markRead()), it has read and counted all of that too.
    bool writeMark() { return ::write(mSlave, kMark.constData(), size_t(kMark.size())) == kMark.size(); }
    bool markRead() const { return mMarksRead > 0; }
    QString slavePath() const { return mSlavePath; }

    // Replies to the request that ends with these bytes, in order.
    void script(const QByteArray &request, const QList<Reply> &replies) { mScripts[request] = replies; }
    int requests(const QByteArray &request) const { return mCounts.value(request); }

    void write(const QByteArray &bytes)
    {
        const char *data = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(mMaster, data, size_t(left));
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return;
            }
            data += n;
            left -= n;
        }
    }

signals:
    void requestReceived(QByteArray request);

private:
    void receive()
    {
        char chunk[512];
        for (;;) {
            const ssize_t n = ::read(mMaster, chunk, sizeof chunk);
            if (n <= 0)
                break;
            mBuffer.append(chunk, int(n));
        }
        const int mark = mBuffer.indexOf(kMark);
        if (mark >= 0) {
            mBuffer.remove(mark, kMark.size());
            ++mMarksRead;
        }
        for (auto it = mScripts.begin(); it != mScripts.end(); ++it) {
            if (it.key().isEmpty() || !mBuffer.endsWith(it.key()))
                continue;
            // On a busy machine several requests can wait in the port before the fake reads it
            // (the worker's repeats after silence come 50 ms apart): each of them counts.
            const int times = mBuffer.count(it.key());
            mBuffer.clear();
            mCounts[it.key()] += times;
            for (int i = 0; i < times && !it->isEmpty(); ++i) {
                const Reply reply = it->size() > 1 ? it->takeFirst() : it->first();
                sendPieces(reply);
            }
            emit requestReceived(it.key());
            return;
        }
    }

    void sendPieces(Reply pieces)
    {
        if (pieces.isEmpty())
            return;
        write(pieces.takeFirst());
        if (!pieces.isEmpty())
            QTimer::singleShot(10, this, [this, pieces]() { sendPieces(pieces); });
    }

    static inline const QByteArray kMark = QByteArrayLiteral("<fake scale mark>");

    int mMaster = -1;
    int mSlave = -1;
    QString mSlavePath;
    QSocketNotifier *mNotifier = nullptr;
    QByteArray mBuffer;
    QHash<QByteArray, QList<Reply>> mScripts;
    QHash<QByteArray, int> mCounts;
    int mMarksRead = 0;
};

} // namespace GadrelTest
