/*
 * When an input ends, inputStopped() acts on the type last given to setFieldExitType(); a field
 * without one stays at FieldExitNone and does nothing.
 */
#include "logonlineedit.h"

struct LogonLineEdit::Private
{
    FieldExitType fieldExitType = FieldExitNone;
};

LogonLineEdit::LogonLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , d(new Private)
{
}

// Defined here, where Private is complete; the unique_ptr could not delete it from the header's
// forward declaration.
LogonLineEdit::~LogonLineEdit() = default;

void LogonLineEdit::setFieldExitType(FieldExitType type)
{
    d->fieldExitType = type;
}

LogonLineEdit::FieldExitType LogonLineEdit::getFieldExitType() const
{
    return d->fieldExitType;
}

void LogonLineEdit::inputStarted()
{
}

void LogonLineEdit::inputStopped()
{
    switch (d->fieldExitType) {
    case FieldExitNext:
        focusNextChild();
        break;
    case FieldExitReturn:
        emit returnPressed();
        break;
    case FieldExitNone:
        break;
    }
}

void LogonLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
}

void LogonLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
}
