#pragma once
// The input field of the logon pages. When the keyboard buffer has delivered a scanned input,
// the field either moves the focus on or reports Return, as its field-exit type says; the logon
// dialog and the logon widget set the types when they route their keys through the buffer.

#include "abstractinputhandler.h"
#include "duravo_export.h"

#include <QLineEdit>

#include <memory>

class DURAVO_EXPORT LogonLineEdit : public QLineEdit, public AbstractInputHandler
{
    Q_OBJECT

public:
    enum FieldExitType {
        FieldExitNone = 0,
        FieldExitNext = 1,
        FieldExitReturn = 2,
        // The names the embeddable logon widget's callers use for the same values.
        NextField = FieldExitNext,
        ReturnPressed = FieldExitReturn
    };

    explicit LogonLineEdit(QWidget *parent = nullptr);
    ~LogonLineEdit() override;

    void setFieldExitType(FieldExitType type);
    FieldExitType getFieldExitType() const;

    void inputStarted() override;
    // Next field: focus to the next widget of the chain; Return: only the returnPressed() signal,
    // no key event, so only its receivers react.
    void inputStopped() override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Private;
    const std::unique_ptr<Private> d;
};
