/*
 * Sends message boxes and dialogs through one replaceable function each, kept for the whole
 * process; its result is passed back as is, and exec() runs while none is set.
 */
#include "journexdialogs.h"

#include <QDialog>

namespace {

JournexDialogs::BoxRunner &boxRunner()
{
    // Starts empty, which tests as false in runBox.
    static JournexDialogs::BoxRunner runner;
    return runner;
}

JournexDialogs::DialogRunner &dialogRunner()
{
    static JournexDialogs::DialogRunner runner;
    return runner;
}

} // namespace

void JournexDialogs::setBoxRunner(BoxRunner runner)
{
    boxRunner() = std::move(runner);
}

void JournexDialogs::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

int JournexDialogs::runBox(QMessageBox &box)
{
    if (boxRunner())
        return boxRunner()(box);
    return box.exec();
}

int JournexDialogs::runDialog(QDialog &dialog)
{
    if (dialogRunner())
        return dialogRunner()(dialog);
    return dialog.exec();
}
