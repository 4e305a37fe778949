#pragma once
// A Trinamic motor module on the master side of a pseudo-terminal pair: the worker opens the
// slave path as its serial port. The module takes 9-byte TMCL frames and answers each with one
// reply; per command and type a script gives the values (in order, the last one repeated), the
// status and how the reply travels: whole, in two pieces, twice in one write, with a bad
// checksum, cut after four bytes, held until released, or not at all. Unscripted frames get the
// answers of a module that is always in position: SAP and MVP echo their value, GAP 1 the
// position, GAP 8 "reached", RFS status "done".

#include "rotortrinamicworker.h"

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

class TmclSimulator : public QObject
{
    Q_OBJECT

public:
    enum Mode { Whole, Pieces, Twice, BadChecksum, Truncated, Held, Silent };

    struct Script
    {
        QList<qint32> values; // answers in order; the last one stays
        int status = RotorTrinamicWorker::StatusOk;
        QList<Mode> modes;    // per request in order; then Whole
    };

    TmclSimulator()
    {
        mMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (mMaster < 0 || ::grantpt(mMaster) != 0 || ::unlockpt(mMaster) != 0)
            return;
        const char *name = ::ptsname(mMaster);
        if (!name)
            return;
        mSlavePath = QString::fromLocal8Bit(name);
        // Held open for the fixture's life, so the master never sees a hang-up between openings
        // of the slave; raw, so no byte is echoed or translated.
        mSlave = ::open(name, O_RDWR | O_NOCTTY);
        termios tio {};
        if (mSlave >= 0 && ::tcgetattr(mSlave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(mSlave, TCSANOW, &tio);
        }
        ::fcntl(mMaster, F_SETFL, ::fcntl(mMaster, F_GETFL) | O_NONBLOCK);
        mNotifier = new QSocketNotifier(mMaster, QSocketNotifier::Read, this);
        connect(mNotifier, &QSocketNotifier::activated, this, &TmclSimulator::receive);
    }

    ~TmclSimulator() override
    {
        delete mNotifier;
        if (mSlave >= 0)
            ::close(mSlave);
        if (mMaster >= 0)
            ::close(mMaster);
    }

    bool isValid() const { return mNotifier && mSlave >= 0; }
    QString slavePath() const { return mSlavePath; }

    static int key(quint8 command, quint8 type) { return command * 256 + type; }
    Script &script(quint8 command, quint8 type) { return mScripts[key(command, type)]; }

    // Writes raw bytes towards the worker.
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

    // Sends the replies held back so far, in order.
    void release()
    {
        const QList<QByteArray> held = mHeld;
        mHeld.clear();
        for (const QByteArray &reply : held)
            write(reply);
    }

    // Frames received, in order.
    QList<QByteArray> received;
    // Microstep position of the axis: set by absolute moves, reported by GAP 1.
    qint32 position = 10;
    int heldCount() const { return mHeld.size(); }

    // Commands and types of the frames received, "6/8" and so on.
    QStringList receivedCommands() const
    {
        QStringList out;
        for (const QByteArray &frame : received)
            out << QStringLiteral("%1/%2").arg(quint8(frame.at(1))).arg(quint8(frame.at(2)));
        return out;
    }

signals:
    void frameReceived(QByteArray frame);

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
        while (mBuffer.size() >= RotorTrinamicWorker::FrameSize) {
            const QByteArray frame = mBuffer.left(RotorTrinamicWorker::FrameSize);
            mBuffer.remove(0, RotorTrinamicWorker::FrameSize);
            received << frame;
            answer(frame);
            emit frameReceived(frame);
        }
    }

    void answer(const QByteArray &frame)
    {
        const quint8 command = quint8(frame.at(1));
        const quint8 type = quint8(frame.at(2));
        const auto *b = reinterpret_cast<const uchar *>(frame.constData());
        const qint32 value = qint32((quint32(b[4]) << 24) | (quint32(b[5]) << 16) | (quint32(b[6]) << 8) | b[7]);

        qint32 reply = value;
        if (command == RotorTrinamicWorker::MoveToPosition && type == 0)
            position = value;
        if (command == RotorTrinamicWorker::GetParameter)
            reply = type == 1 ? position : type == 8 ? 1 : 0;
        if (command == RotorTrinamicWorker::ReferenceSearch && type == 2)
            reply = 0;

        Mode mode = Whole;
        int status = RotorTrinamicWorker::StatusOk;
        auto it = mScripts.find(key(command, type));
        if (it != mScripts.end()) {
            if (!it->values.isEmpty())
                reply = it->values.size() > 1 ? it->values.takeFirst() : it->values.first();
            if (!it->modes.isEmpty())
                mode = it->modes.takeFirst();
            status = it->status;
        }
        QByteArray bytes = RotorTrinamicWorker::buildReply(quint8(status), command, reply);
        switch (mode) {
        case Whole: write(bytes); break;
        case Pieces:
            write(bytes.left(4));
            QTimer::singleShot(20, this, [this, bytes]() { write(bytes.mid(4)); });
            break;
        case Twice: write(bytes + bytes); break;
        case BadChecksum:
            bytes[8] = char(quint8(bytes.at(8)) + 1);
            write(bytes);
            break;
        case Truncated: write(bytes.left(4)); break;
        case Held: mHeld << bytes; break;
        case Silent: break;
        }
    }

    int mMaster = -1;
    int mSlave = -1;
    QString mSlavePath;
    QSocketNotifier *mNotifier = nullptr;
    QByteArray mBuffer;
    QHash<int, Script> mScripts;
    QList<QByteArray> mHeld;
};

} // namespace GadrelTest
