/*
 * Puts a Handler into Qt's window-system event path to catch a Close of the watched window while a
 * modal window blocks it. The constructor installs it, sendEvent notes the close in closeAsked,
 * and the destructor takes it out before its memory is freed. Other events go on to the base
 * class.
 */
#include "blockedclosekeeper.h"

#include <QPointer>
#include <QWindow>
#include <QtGui/private/qwindow_p.h>
#include <qpa/qwindowsysteminterface_p.h>

namespace TrafolenInternal {

class BlockedCloseKeeper::Handler : public QWindowSystemEventHandler
{
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent *event) override
    {
        if (event && event->type == QWindowSystemInterfacePrivate::Close) {
            auto *close = static_cast<QWindowSystemInterfacePrivate::CloseEvent *>(event);
            QWindow *target = close->window.data();
            // A destroyed window leaves the QPointer null, so a null target is ruled out before
            // the comparison, where the two would match.
            if (target && target == window && QWindowPrivate::get(target)->blockedByModalWindow) {
                closeAsked = true;
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

    QPointer<QWindow> window;
    bool installed = false;
    bool closeAsked = false;
};

BlockedCloseKeeper::BlockedCloseKeeper(QWindow *window)
    : d(std::make_unique<Handler>())
{
    d->window = window;
    if (!window || QWindowSystemInterfacePrivate::eventHandler)
        return;
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(d.get());
    // Read back from Qt, because the destructor may remove only a handler that really went in.
    d->installed = QWindowSystemInterfacePrivate::eventHandler == d.get();
}

BlockedCloseKeeper::~BlockedCloseKeeper()
{
    if (d->installed)
        QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(d.get());
}

bool BlockedCloseKeeper::isKeeping() const
{
    return d->installed;
}

bool BlockedCloseKeeper::closeAsked() const
{
    return d->closeAsked;
}

} // namespace TrafolenInternal
