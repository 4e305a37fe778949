#pragma once
// The model columns of a time table's mapping rules: which column of the data container holds each
// field of the task rows, of the group rows and the field shown for the lanes. -1 marks a field
// the container does not have. The time table fills it, the scene keeps a copy.

#include <algorithm>
#include <iterator>

struct TimeTableMapping
{
    // Task fields, by index into itemColumns.
    enum ItemField {
        ItemTitle = 0,
        ItemStartDate,
        ItemStartTime,
        ItemEndDate,
        ItemEndTime,
        ItemNewStartDate,
        ItemNewStartTime,
        ItemNewEndDate,
        ItemNewEndTime,
        ItemPercent,
        ItemTextCenter,
        ItemTextLeftTop,
        ItemTextLeftBottom,
        ItemToolTip,
        ItemBackground,
        ItemForeground,
        ItemFieldCount
    };
    // Group fields, by index into groupColumns.
    enum GroupField {
        GroupTitle = 0,
        GroupStartDate,
        GroupStartTime,
        GroupEndDate,
        GroupEndTime,
        GroupToolTip,
        GroupFieldCount
    };

    TimeTableMapping()
    {
        std::fill(std::begin(itemColumns), std::end(itemColumns), -1);
        std::fill(std::begin(groupColumns), std::end(groupColumns), -1);
    }

    int itemLevel = 3;
    int itemColumns[ItemFieldCount];
    int groupLevel = 2;
    int groupColumns[GroupFieldCount];
    int rootLevel = 1;
    int rootColumn = -1;
};
