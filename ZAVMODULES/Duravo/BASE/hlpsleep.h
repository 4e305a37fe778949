#pragma once
// Lets any thread sleep for a number of milliseconds. Older code reached QThread's sleep
// through this class; it is never started as a thread.

#include "duravo_export.h"

#include <QThread>

class DURAVO_EXPORT HLPSleep : public QThread
{
public:
    HLPSleep();
    ~HLPSleep() override;

    // Blocks the calling thread; a negative value returns at once.
    static void msleep(int ms);
};
