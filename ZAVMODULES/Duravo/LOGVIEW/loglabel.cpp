/*
 * Keeps the full text apart from what the base label shows while eliding is on: setText and each
 * resize cut the full text anew to the contents width, so widening the label brings text back.
 */
#include "loglabel.h"

#include <QFontMetrics>
#include <QMouseEvent>

LogLabel::LogLabel(QWidget *parent) : QLabel(parent) {}

void LogLabel::setElide(bool on)
{
    if (on == mElide)
        return;
    mElide = on;
    if (on) {
        mFullText = text();
    } else {
        QLabel::setText(mFullText);
        mFullText.clear();
    }
}

bool LogLabel::getElide() const
{
    return mElide;
}

void LogLabel::setText(const QString &text)
{
    if (!mElide) {
        QLabel::setText(text);
        return;
    }
    mFullText = text;
    showElided();
}

QString LogLabel::getFullText() const
{
    // While eliding is on, text() would return the cut string.
    return mElide ? mFullText : text();
}

void LogLabel::showElided()
{
    QLabel::setText(fontMetrics().elidedText(mFullText, mElideMode, contentsRect().width()));
}

void LogLabel::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from travelling on to the parent widget.
    event->accept();
    emit clicked();
}

void LogLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    emit doubleClicked();
}

void LogLabel::resizeEvent(QResizeEvent *event)
{
    if (mElide)
        showElided();
    else
        QLabel::resizeEvent(event);
}
