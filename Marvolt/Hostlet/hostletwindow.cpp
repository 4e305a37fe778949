/*
 * Narrows in two passes. walk() goes through the children, notes the new widths as dynamic
 * properties and collects the widgets; narrowFields() then applies them, so no widget is resized
 * when a crossing child cannot be narrowed.
 */
#include "hostletwindow.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QList>
#include <QSize>
#include <QVariant>
#include <QWidget>

namespace HostletInternal {

namespace {

// Collects what has to be narrowed below parent; false abandons the whole narrowing.
bool walk(QWidget *parent, QWidget *reference, int available, QList<QWidget *> &collected)
{
    const QObjectList children = parent->children();
    for (QObject *object : children) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child)
            continue;
        // Mapped to reference, so that children of a group box are measured on the same scale as
        // the box itself.
        const int left = child->mapTo(reference, QPoint(0, 0)).x();
        const int right = left + child->width() - 1;
        if (left >= available)
            return false;
        if (right < available)
            continue;
        if (auto *lineEdit = qobject_cast<QLineEdit *>(child)) {
            // Without the property the size is invalid and its width -1, which blocks nothing.
            const QSize needed = lineEdit->property("SizeHintByTextContent").toSize();
            if (needed.width() > available - left)
                return false;
            lineEdit->setProperty("NewResizeWidth", available - left);
            collected.append(lineEdit);
            continue;
        }
        if (auto *groupBox = qobject_cast<QGroupBox *>(child)) {
            if (!walk(groupBox, reference, available, collected))
                return false;
            // One pixel more than a line edit gets: with 235 available, a box at 10 becomes 226
            // wide.
            groupBox->setProperty("NewFixedResizeWidth", available - left + 1);
            collected.append(groupBox);
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

bool narrowFields(const QRect &viewport, QWidget *reference)
{
    if (!reference)
        return false;
    // A viewport from 0 to 239 gives 235; a line edit at 200 is then cut to 35 and ends at 234.
    const int available = viewport.right() - viewport.left() - 4;
    QList<QWidget *> collected;
    if (!walk(reference, reference, available, collected))
        return false;
    for (QWidget *widget : qAsConst(collected)) {
        const QVariant width = widget->property("NewResizeWidth");
        if (width.isValid())
            widget->resize(width.toInt(), widget->height());
        const QVariant fixed = widget->property("NewFixedResizeWidth");
        if (fixed.isValid()) {
            widget->setMinimumWidth(fixed.toInt());
            widget->setMaximumWidth(fixed.toInt());
        }
        // An invalid value removes the property, so the next call finds no old width.
        widget->setProperty("NewResizeWidth", QVariant());
        widget->setProperty("NewFixedResizeWidth", QVariant());
    }
    return true;
}

} // namespace HostletInternal
