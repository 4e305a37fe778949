#include "zavcompleterlineedit.h"

#include "zavcompleter.h"

#include <QAbstractItemView>
#include <QKeyEvent>

ZAVCompleterLineEdit::ZAVCompleterLineEdit(QWidget *parent)
    : ZAVLineEdit(ZAVDataFormater::FieldTypes(ZAVDataFormater::InputField | ZAVDataFormater::TextField), parent)
{
    setFieldTypeSettings(ZAVDataFormater::LowerCasePermitted);
}

ZAVCompleterLineEdit::~ZAVCompleterLineEdit() = default;

void ZAVCompleterLineEdit::setCompleter(ZAVCompleter *completer)
{
    if (mCompleter)
        disconnect(mCompleter, nullptr, this, nullptr);
    mCompleter = completer;
    if (!mCompleter)
        return;
    mCompleter->setWidget(this);
    connect(mCompleter, qOverload<const QString &>(&QCompleter::activated), this,
            &ZAVCompleterLineEdit::insertCompletion);
}

ZAVCompleter *ZAVCompleterLineEdit::completer() const
{
    return mCompleter;
}

void ZAVCompleterLineEdit::insertCompletion(const QString &xCompletion)
{
    // The field's setText ignores texts sent by a completer: the typed text stays.
    setText(xCompletion);
    selectAll();
}

void ZAVCompleterLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (mCompleter && mCompleter->popup() && mCompleter->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            mCompleter->activateCurrentIndex();
            event->accept();
            return;
        default:
            break;
        }
    }
    ZAVLineEdit::keyPressEvent(event);
    // Return or Enter with the list closed is the field's own; it opens no list (one left open
    // after the field sent its text would take the user's next click).
    if (!mCompleter || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) && modifiers != Qt::NoModifier
        && modifiers != Qt::KeypadModifier) {
        mCompleter->popup()->hide();
        return;
    }
    mCompleter->updateFilter(text());
    mCompleter->popup()->setCurrentIndex(mCompleter->completionModel()->index(0, 0));
}
