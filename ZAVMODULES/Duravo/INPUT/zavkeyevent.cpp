/*
 * Gives a key event that can be altered after construction, by writing straight into the fields
 * QKeyEvent keeps for its subclasses. The constructor passes 0 for the three native values, so
 * whoever copies a real event must set them afterwards. Two marks travel with the event on copy
 * and assignment.
 */
#include "zavkeyevent.h"

// The native values live in the key event's own fields, so nativeScanCode() and the other
// getters of QKeyEvent report what the buffer copied.

ZAVKeyEvent::ZAVKeyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString &text,
                         bool autoRepeat, ushort count, bool isRepeat)
    : QKeyEvent(type, key, modifiers, 0, 0, 0, text, autoRepeat, count)
    , mIsRepeat(isRepeat)
{
}

ZAVKeyEvent::ZAVKeyEvent(const ZAVKeyEvent &other) = default;

ZAVKeyEvent &ZAVKeyEvent::operator=(const ZAVKeyEvent &other)
{
    if (this != &other) {
        QKeyEvent::operator=(other);
        // A new member must be added here by hand; the defaulted copy constructor picks it up by
        // itself.
        mIsRepeat = other.mIsRepeat;
        mAvoidSendKey = other.mAvoidSendKey;
    }
    return *this;
}

ZAVKeyEvent::~ZAVKeyEvent() = default;

// Independent of isAutoRepeat(), which reports a key held down.
bool ZAVKeyEvent::getIsRepeat() const
{
    return mIsRepeat;
}

void ZAVKeyEvent::setIsRepeat(bool isRepeat)
{
    mIsRepeat = isRepeat;
}

bool ZAVKeyEvent::getAvoidSendKey() const
{
    return mAvoidSendKey;
}

void ZAVKeyEvent::setAvoidSendKey(bool avoid)
{
    mAvoidSendKey = avoid;
}

quint32 ZAVKeyEvent::getNativeModifiers() const
{
    return nModifiers;
}

void ZAVKeyEvent::setNativeModifiers(quint32 modifiers)
{
    nModifiers = modifiers;
}

quint32 ZAVKeyEvent::getNativeScanCode() const
{
    return nScanCode;
}

void ZAVKeyEvent::setNativeScanCode(quint32 scanCode)
{
    nScanCode = scanCode;
}

quint32 ZAVKeyEvent::getNativeVirtualKey() const
{
    return nVirtualKey;
}

void ZAVKeyEvent::setNativeVirtualKey(quint32 virtualKey)
{
    nVirtualKey = virtualKey;
}

void ZAVKeyEvent::setText(const QString &text)
{
    txt = text;
}

// Modifiers and text stay as they were, so a changed key may need setText() as well.
void ZAVKeyEvent::setKeyAndModifier(int key)
{
    k = key;
}

void ZAVKeyEvent::setKeyAndModifier(int key, Qt::KeyboardModifiers modifiers)
{
    k = key;
    setModifiers(modifiers);
}
