/*
 * Passes only positive waits on, since a negative int cast to unsigned long would become an
 * enormous sleep.
 */
#include "hlpsleep.h"

HLPSleep::HLPSleep() = default;

HLPSleep::~HLPSleep() = default;

void HLPSleep::msleep(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}
