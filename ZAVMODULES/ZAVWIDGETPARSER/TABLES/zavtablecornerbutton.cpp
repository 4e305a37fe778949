/*
 * Paints a plain button through the style's header control, as one single section without text, so
 * that it looks like a piece of the header beside it and still shows the enabled, active and
 * pressed states.
 */
#include "zavtablecornerbutton.h"

#include <QPainter>
#include <QStyleOptionHeader>

ZAVTableCornerButton::ZAVTableCornerButton(QWidget *parent)
    : QAbstractButton(parent)
{
}

void ZAVTableCornerButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStyleOptionHeader option;
    option.initFrom(this);
    QStyle::State state = QStyle::State_None;
    if (isEnabled())
        state |= QStyle::State_Enabled;
    if (isActiveWindow())
        state |= QStyle::State_Active;
    if (isDown())
        state |= QStyle::State_Sunken;
    option.state = state;
    option.rect = rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    QPainter painter(this);
    style()->drawControl(QStyle::CE_Header, &option, &painter, this);
}
