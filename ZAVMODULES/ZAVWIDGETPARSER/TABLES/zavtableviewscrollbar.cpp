/*
 * Forwards each visibility call to QScrollBar, then emits visiblityChanged, even without a change;
 * hide() and setHidden() pass through the virtual setVisible() and so emit twice.
 */
#include "zavtableviewscrollbar.h"

ZAVTableViewScrollBar::ZAVTableViewScrollBar(QWidget *parent)
    : QScrollBar(Qt::Horizontal, parent)
{
}

ZAVTableViewScrollBar::~ZAVTableViewScrollBar() = default;

void ZAVTableViewScrollBar::setVisible(bool visible)
{
    QScrollBar::setVisible(visible);
    emit visiblityChanged();
}

void ZAVTableViewScrollBar::hide()
{
    QScrollBar::hide();
    emit visiblityChanged();
}

void ZAVTableViewScrollBar::setHidden(bool hidden)
{
    QScrollBar::setHidden(hidden);
    emit visiblityChanged();
}
