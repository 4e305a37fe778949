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

private:
    QPointer<COMDataChannel> mDataChannel;
    FopStatus mStatus = ProcessUninitialized;
    FopGen mGeneration;
    uint mId;
    QPointer<QProcess> mProcess;
};

Q_DECLARE_METATYPE(SetterlyEntry::FopGen)
