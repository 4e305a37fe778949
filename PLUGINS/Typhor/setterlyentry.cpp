/*
 * Keeps one worker's process and channel in QPointers, which turn null when the object is deleted
 * elsewhere, and takes no lock of its own.
 */
#include "setterlyentry.h"

#include "comdatachannel.h"

#include <QProcess>

SetterlyEntry::SetterlyEntry(QProcess *process, FopGen generation, uint id, QObject *parent)
    : QObject(parent), mGeneration(generation), mId(id), mProcess(process)
{
}

SetterlyEntry::~SetterlyEntry()
{
    closeChannel(2000);
    if (mProcess) {
        QProcess *process = mProcess.data();
        // Otherwise slots still connected could run for the end that the delete below causes.
        process->disconnect();
        // Destroying the process object kills a worker that still runs.
        delete process;
    }
}

COMDataChannel *SetterlyEntry::getDataChannel() const
{
    return mDataChannel.data();
}

void SetterlyEntry::setDataChannel(COMDataChannel *channel)
{
    mDataChannel = channel;
}

SetterlyEntry::FopStatus SetterlyEntry::getStatus() const
{
    return mStatus;
}

void SetterlyEntry::setStatus(FopStatus status)
{
    mStatus = status;
}

SetterlyEntry::FopGen SetterlyEntry::getGeneration() const
{
    return mGeneration;
}

void SetterlyEntry::setGeneration(FopGen generation)
{
    mGeneration = generation;
}

uint SetterlyEntry::getId() const
{
    return mId;
}

void SetterlyEntry::setId(uint id)
{
    mId = id;
}

QProcess *SetterlyEntry::getProcess() const
{
    return mProcess.data();
}

void SetterlyEntry::setProcess(QProcess *process)
{
    // The earlier process is neither ended nor deleted here; endProcess passes null once it has
    // ended the worker, which leaves the destructor nothing to delete.
    mProcess = process;
}

void SetterlyEntry::closeChannel(unsigned long ms)
{
    if (!mDataChannel)
        return;
    COMDataChannel *channel = mDataChannel.data();
    // Forgotten before it is closed, so a later call, such as the destructor's after the pool's
    // own, returns at once.
    mDataChannel.clear();
    channel->closeChannel(ms);
    channel->deleteLater();
}
