#pragma once
// A key event as the keyboard buffer copies and replays it. The buffer's own filter lets copies
// marked as repeats pass, so a replayed key is never queued a second time; a copy that must not
// send the screen (a key typed into an open combo-box list) carries the avoid mark.

#include "duravo_export.h"

#include <QKeyEvent>

class DURAVO_EXPORT ZAVKeyEvent : public QKeyEvent
{
public:
    ZAVKeyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString &text, bool autoRepeat,
                ushort count, bool isRepeat);
    ZAVKeyEvent(const ZAVKeyEvent &other);
    ZAVKeyEvent &operator=(const ZAVKeyEvent &other);
    ~ZAVKeyEvent() override;

    bool getIsRepeat() const;
    void setIsRepeat(bool isRepeat);
    bool getAvoidSendKey() const;
    void setAvoidSendKey(bool avoid);
    quint32 getNativeModifiers() const;
    void setNativeModifiers(quint32 modifiers);
    quint32 getNativeScanCode() const;
    void setNativeScanCode(quint32 scanCode);
    quint32 getNativeVirtualKey() const;
    void setNativeVirtualKey(quint32 virtualKey);

    void setText(const QString &text);
    void setKeyAndModifier(int key);
    void setKeyAndModifier(int key, Qt::KeyboardModifiers modifiers);

private:
    bool mIsRepeat;
    bool mAvoidSendKey = false;
};
