#pragma once
// Item-data roles of the cells of host tables and trees, shared by the widget base (which writes
// them when it stands for one cell) and the views and delegates that paint them. The host's
// screens were designed against Qt 4, whose Qt::UserRole was 32; every number below is the
// Qt 4 role number, kept readable through the "(n - 32)" form.
//
// A cell is a QTreeWidgetItem of type ZAVDataItemType. Its column-0 flags carry the enabled and
// editable state; its inverse role stands for the "inverse" bit of the cell's state word.

#include <Qt>

namespace ZAVDataItemRoles {

enum Role {
    InverseRole = Qt::UserRole + (39 - 32),         // bool: reverse image
    LayoutDirectionRole = Qt::UserRole + (40 - 32), // int: Qt::LayoutDirection
    HiddenRole = Qt::UserRole + (46 - 32),          // bool
    BlinkRole = Qt::UserRole + (75 - 32)            // bool: the view paints the cell blinking
};

// Column 1 of a chart's item model: the entry's value as text, read in the C locale.
constexpr int ChartValueRole = Qt::UserRole + (33 - 32);

// QTreeWidgetItem type of a table or tree cell.
constexpr int ZAVDataItemType = 1000;

} // namespace ZAVDataItemRoles
