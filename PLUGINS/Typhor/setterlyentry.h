#pragma once
// One formatting-objects worker in the print manager's pool: its data channel (null until the
// worker has connected back and passed its initialisation), its state, its formatter generation,
// its id and its process. The pool owns the entries; every change of state happens under the
// pool's mutex.

#include <QMetaType>
#include <QObject>
#include <QPointer>

class COMDataChannel;
class QProcess;

class SetterlyEntry : public QObject
{
    Q_OBJECT

public:
    enum FopStatus { ProcessInUse = 0, ProcessFree = 1, ProcessUninitialized = 2, ProcessDefect = 3 };
    Q_ENUM(FopStatus)
    enum FopGen { Gen1 = 1, Gen2 = 2 };
    Q_ENUM(FopGen)

    SetterlyEntry(QProcess *process, FopGen generation, uint id, QObject *parent = nullptr);
    // Closes the channel (2000 ms) and kills a process that still runs.
    ~SetterlyEntry() override;

    COMDataChannel *getDataChannel() const;
    void setDataChannel(COMDataChannel *channel);
    FopStatus getStatus() const;
    void setStatus(FopStatus status);
    FopGen getGeneration() const;
    void setGeneration(FopGen generation);
    uint getId() const;
    void setId(uint id);
    QProcess *getProcess() const;
    void setProcess(QProcess *process);

    // Closes the data channel within ms, schedules its deletion and forgets it.
    void closeChannel(unsigned long ms);

    // Handed out to a taker and not given back yet: its channel and the entry itself stay until
    // it is given back. Kept by the pool under its mutex.
    bool isHeld() const { return mHeld; }
    void setHeld(bool held) { mHeld = held; }
    // Out of service while the job list waits for its worker to end by itself (its exit code
    // decides what follows); the keep-alive test leaves it to the job list.
    bool isAwaitingEnd() const { return mAwaitingEnd; }
    void setAwaitingEnd(bool awaiting) { mAwaitingEnd = awaiting; }

private:
    QPointer<COMDataChannel> mDataChannel;
    FopStatus mStatus = ProcessUninitialized;
    FopGen mGeneration;
    uint mId;
    QPointer<QProcess> mProcess;
    bool mHeld = false;
    bool mAwaitingEnd = false;
};

Q_DECLARE_METATYPE(SetterlyEntry::FopGen)
