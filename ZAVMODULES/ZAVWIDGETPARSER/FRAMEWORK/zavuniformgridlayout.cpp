/*
 * Makes the layout's height depend on its width by deriving a square cell from the columns and
 * multiplying it by the rows.
 */
#include "zavuniformgridlayout.h"

#include <QtGlobal>

ZAVUniformGridLayout::ZAVUniformGridLayout(const QXmlAttributes &attributes, QWidget *container)
    : ZAVGridLayout(attributes, container)
{
}

ZAVUniformGridLayout::~ZAVUniformGridLayout() = default;

bool ZAVUniformGridLayout::hasHeightForWidth() const
{
    return true;
}

int ZAVUniformGridLayout::heightForWidth(int width) const
{
    const int columns = qMax(1, columnCount());
    const int rows = qMax(1, rowCount());
    const int hSpacing = qMax(0, horizontalSpacing());
    const int vSpacing = qMax(0, verticalSpacing());
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    // Width 320 with 3 columns, spacing 5 and margins of 5 gives (320 - 10 - 10) / 3 = 100; two
    // rows then need 215.
    const int cell = (width - hSpacing * (columns - 1) - left - right) / columns;
    return cell * rows + vSpacing * (rows - 1) + top + bottom;
}
