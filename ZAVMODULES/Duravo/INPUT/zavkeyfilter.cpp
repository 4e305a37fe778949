#include "zavkeyfilter.h"

#include <QEvent>
#include <QKeyEvent>

ZAVKeyFilter::ZAVKeyFilter(const QList<QKeySequence> &keys, QObject *parent)
    : QObject(parent)
    , mKeys(keys)
{
}

ZAVKeyFilter::~ZAVKeyFilter() = default;

bool ZAVKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (mKeys.contains(QKeySequence(keyEvent->key()))) {
            // Taking the override keeps the shortcut system off the key; it then comes back as
            // an ordinary press, which is the one that counts.
            if (type == QEvent::KeyPress)
                emit signalFilteredKeyFound();
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
