#pragma once
// A shortcut event as the keyboard buffer copies and replays it (see ZAVKeyEvent).

#include "duravo_export.h"

#include <QShortcutEvent>

class DURAVO_EXPORT ZAVShortcutEvent : public QShortcutEvent
{
public:
    ZAVShortcutEvent(const QKeySequence &key, int id, bool ambiguous, bool isRepeat);
    ~ZAVShortcutEvent() override;

    bool getIsRepeat() const;
    void setIsRepeat(bool isRepeat);
    bool getAvoidSendKey() const;
    void setAvoidSendKey(bool avoid);

private:
    bool mIsRepeat;
    bool mAvoidSendKey = false;
};
