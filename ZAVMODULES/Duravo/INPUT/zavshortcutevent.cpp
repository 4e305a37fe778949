/*
 * Adds two flags to Qt's shortcut event, a repeat flag set by the constructor and an avoid-send
 * flag that starts false; neither alters QShortcutEvent's own data.
 */
#include "zavshortcutevent.h"

ZAVShortcutEvent::ZAVShortcutEvent(const QKeySequence &key, int id, bool ambiguous, bool isRepeat)
    : QShortcutEvent(key, id, ambiguous)
    , mIsRepeat(isRepeat)
{
}

ZAVShortcutEvent::~ZAVShortcutEvent() = default;

bool ZAVShortcutEvent::getIsRepeat() const
{
    return mIsRepeat;
}

void ZAVShortcutEvent::setIsRepeat(bool isRepeat)
{
    mIsRepeat = isRepeat;
}

bool ZAVShortcutEvent::getAvoidSendKey() const
{
    return mAvoidSendKey;
}

void ZAVShortcutEvent::setAvoidSendKey(bool avoid)
{
    mAvoidSendKey = avoid;
}
