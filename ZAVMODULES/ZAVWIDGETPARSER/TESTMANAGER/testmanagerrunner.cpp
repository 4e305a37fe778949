/*
 * Keeps three replaceable functions in local statics, each built empty on first use, so a setter
 * finds its object ready however early it runs. Each reader calls the installed function and turns
 * to Qt when there is none.
 */
#include "testmanagerrunner.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

namespace TestManagerInternal {

namespace {

DialogRunner &dialogRunner()
{
    static DialogRunner runner;
    return runner;
}

ScreenHeight &screenHeightSource()
{
    static ScreenHeight source;
    return source;
}

Clock &clockSource()
{
    static Clock source;
    return source;
}

} // namespace

void setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

int runDialog(QDialog *dialog)
{
    // A null dialog counts as rejected before the runner is looked at, so an installed runner is
    // not called with null.
    if (!dialog)
        return QDialog::Rejected;
    if (dialogRunner())
        return dialogRunner()(dialog);
    return dialog->exec();
}

void setScreenHeight(ScreenHeight height)
{
    screenHeightSource() = std::move(height);
}

int screenHeight()
{
    if (screenHeightSource())
        return screenHeightSource()();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

void setClock(Clock clock)
{
    clockSource() = std::move(clock);
}

QDateTime currentDateTime()
{
    return clockSource() ? clockSource()() : QDateTime::currentDateTime();
}

} // namespace TestManagerInternal
