#include "testmanagerrunner.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTime>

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

QString currentTimeText()
{
    if (clockSource())
        return clockSource()().time().toString(QStringLiteral("hh:mm:ss"));
    static qint64 second = -1;
    static QString text;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (now != second) {
        second = now;
        text = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    }
    return text;
}

} // namespace TestManagerInternal
