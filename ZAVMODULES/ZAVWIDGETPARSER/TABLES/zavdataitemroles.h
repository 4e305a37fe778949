#pragma once
// The names under which the widget base writes the state of the one cell it stands for
// (ZAVObject's data-item mode). They are the data item's roles of zavitemroles.h, named for what
// the widget base means by them.
//
// A cell is a QTreeWidgetItem of type ZAVDataItemType (normally a ZAVDataItem). Its column-0 flags
// carry the enabled and editable state; its inverse role stands for the "inverse" bit of the
// cell's state word.

#include "zavitemroles.h"

#include <Qt>

namespace ZAVDataItemRoles {

enum Role {
    InverseRole = ZAVDataItemRoleNames::ObjectFlagRole,   // bool: reverse image
    LayoutDirectionRole = ZAVDataItemRoleNames::MirroredRole, // int: Qt::LayoutDirection
    HiddenRole = ZAVDataItemRoleNames::HiddenRole,        // bool
    BlinkRole = ZAVDataItemRoleNames::UserFlagRole        // bool: the view paints the cell blinking
};

// Column 1 of a chart's item model: the entry's value as text, read in the C locale.
constexpr int ChartValueRole = Qt::UserRole + (33 - 32);

// QTreeWidgetItem type of a table or tree cell.
constexpr int ZAVDataItemType = 1000;

} // namespace ZAVDataItemRoles
