/*
 * Keeps one replaceable runner for message boxes and falls back to QMessageBox::exec when that
 * function is empty.
 */
#include "diagreldialogs.h"

namespace DiagrelInternal {

namespace {
BoxRunner &boxRunner()
{
    static BoxRunner runner;
    return runner;
}
} // namespace

void setBoxRunner(BoxRunner runner)
{
    boxRunner() = std::move(runner);
}

void runBox(QMessageBox &box)
{
    if (boxRunner())
        boxRunner()(box);
    else
        box.exec();
}

} // namespace DiagrelInternal
