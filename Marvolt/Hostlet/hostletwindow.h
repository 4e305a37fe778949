#pragma once
// Helpers of the loader's window routing that need no loader: the narrowing of input fields for
// sessions of the start type "MDE" (hand-held terminals), whose screens are laid out for a
// fixed width and must not reach past the right border of the MDI area.

#include <QRect>

class QWidget;

namespace HostletInternal {

// Walks the children of reference: a line edit that crosses the available width (viewport
// width minus 5) is narrowed to end at it, unless its text needs more room; a group box that
// crosses it is narrowed when all its crossing children can be. Any other crossing child, or a
// child that starts beyond the border, leaves everything as it is. True when the walk completed.
bool narrowFields(const QRect &viewport, QWidget *reference);

} // namespace HostletInternal
