/*
 * Keeps two replaceable functions in function-local statics and runs the installed one or, when it
 * is empty, the object's own exec(). Error boxes pass through runBox(), so one installed box
 * runner answers them as well.
 */
#include "vigilordialogs.h"

#include <QDialog>

namespace {

VigilorDialogs::BoxRunner &boxRunner()
{
    static VigilorDialogs::BoxRunner runner;
    return runner;
}

VigilorDialogs::DialogRunner &dialogRunner()
{
    static VigilorDialogs::DialogRunner runner;
    return runner;
}

} // namespace

void VigilorDialogs::setBoxRunner(BoxRunner runner)
{
    boxRunner() = std::move(runner);
}

void VigilorDialogs::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

int VigilorDialogs::runBox(QMessageBox &box)
{
    if (boxRunner())
        return boxRunner()(box);
    return box.exec();
}

int VigilorDialogs::runDialog(QDialog &dialog)
{
    if (dialogRunner())
        return dialogRunner()(dialog);
    return dialog.exec();
}

void VigilorDialogs::showCritical(QWidget *parent, const QString &title, const QString &text)
{
    // The box lives on the stack and is gone when this returns, so a runner must not keep the
    // reference.
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    runBox(box);
}
