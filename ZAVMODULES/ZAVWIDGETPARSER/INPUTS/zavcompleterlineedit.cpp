#include "zavcompleterlineedit.h"

#include "zavcompleter.h"

#include <QAbstractItemView>
#include <QCoreApplication>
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
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Keys the list acts on. One sent to the field itself (an on-screen key, the keyboard
            // buffer's replay) goes to the list as a real key does: Escape closes it, Tab takes
            // the current entry, the arrows move through it.
            if (!mCompleter->handsKeyToTheField()) {
                QCoreApplication::sendEvent(mCompleter->popup(), event);
                event->accept();
                return;
            }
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
    // after the field sent its text would take the user's next click). Nor does Escape: it closes
    // the list, a second one must not open it again (the open list would take the next key).
    const int key = event->key();
    if (!mCompleter || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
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
