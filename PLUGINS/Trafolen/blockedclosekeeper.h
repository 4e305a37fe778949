#pragma once
// Keeps the close that the window system asks for while a modal box blocks a window. Qt drops
// such a close without a word; the transport control's calculation holds the user's input back
// (the window manager's close with it) until a box of the run lets it in, so a window closed
// during a calculation met that box and stayed open. While a keeper lives, a close of its window that
// arrives blocked is taken from the window system's queue and remembered, for the caller to
// carry out once the box has gone.
//
// It hooks into the one window-system event handler of the process: every event passes through
// it unchanged but that close. Where another handler is installed already it keeps nothing.

#include <memory>

class QWindow;

namespace TrafolenInternal {

class BlockedCloseKeeper
{
public:
    explicit BlockedCloseKeeper(QWindow *window);
    ~BlockedCloseKeeper();
    BlockedCloseKeeper(const BlockedCloseKeeper &) = delete;
    BlockedCloseKeeper &operator=(const BlockedCloseKeeper &) = delete;

    // False when the process had a handler of its own or the window has none.
    bool isKeeping() const;
    // A close of the window came while a modal window blocked it.
    bool closeAsked() const;

private:
    class Handler;
    std::unique_ptr<Handler> d;
};

} // namespace TrafolenInternal
