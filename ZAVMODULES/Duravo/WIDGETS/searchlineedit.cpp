/*
 * A line edit with a search button inside its right edge. A click on the button and the Return key
 * take the same path: the slot without arguments derives the direction from the keyboard and the
 * other slot emits startSearch. Each resize fits the button and the text padding to the new
 * height.
 */
#include "searchlineedit.h"

#include "duravo.h"

#include <QApplication>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>

class SearchLineEdit::Private
{
public:
    QToolButton *button = nullptr;
};

SearchLineEdit::SearchLineEdit(QWidget *parent) : QLineEdit(parent), d(new Private)
{
    d->button = new QToolButton(this);
    d->button->setObjectName(QStringLiteral("searchButton"));
    d->button->setIcon(GetDuravo()->createIcon(QStringLiteral("search.png"), QString()));
    d->button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // Clicking the button must not take the focus from the text being searched for.
    d->button->setFocusPolicy(Qt::ClickFocus);
    d->button->setCursor(Qt::ArrowCursor);
    d->button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    d->button->show();

    // Keep typed text from running under the button.
    const int frameWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    setStyleSheet(QStringLiteral("QLineEdit { padding-right: %1px; } ")
                      .arg(d->button->sizeHint().width() + frameWidth + 1));

    // The overload without arguments is chosen so that the button's checked flag is not taken for
    // the direction.
    connect(d->button, &QToolButton::clicked, this, qOverload<>(&SearchLineEdit::slotStartSearch));
    connect(this, &QLineEdit::returnPressed, this, qOverload<>(&SearchLineEdit::slotStartSearch));
}

SearchLineEdit::~SearchLineEdit() = default;

void SearchLineEdit::setAlternativButtonIcon(const QIcon &icon)
{
    d->button->setIcon(icon);
}

void SearchLineEdit::slotStartSearch()
{
    // The comparison is exact: Shift alone searches backward, while Ctrl+Shift still searches
    // forward.
    slotStartSearch(QApplication::keyboardModifiers() != Qt::ShiftModifier);
}

void SearchLineEdit::slotStartSearch(bool xForward)
{
    emit startSearch(xForward);
}

void SearchLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const int frameWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int side = height() - 1 - frameWidth;
    // Comes before the padding and the move, because lowering the maximum shrinks a larger button
    // at once and both use its width. A height of 24 with a frame of 2 allows 21.
    d->button->setMaximumSize(side, side);
    setStyleSheet(QStringLiteral("QLineEdit { padding-right: %1px; } ").arg(d->button->width()));
    d->button->move(width() - d->button->width() - frameWidth - 2, frameWidth);
}
