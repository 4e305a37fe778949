// The start centre's own start, as its program runs it, ended once the window is shown with its
// content built: the process-start-to-window measure of bench_startwindow. It writes one byte to
// standard output at that moment.

#include "marvolt.h"
#include "singleinstance.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

// Ends the program once the window has been shown and built.
class ShownWatch : public QObject
{
public:
    explicit ShownWatch(Marvolt *window)
        : mWindow(window)
    {
        window->installEventFilter(this);
        mPoll.setInterval(0);
        connect(&mPoll, &QTimer::timeout, this, [this] {
            if (mWindow->getGuiState() == Marvolt::Built) {
                mPoll.stop();
                // The measuring side takes its time at this byte; the end follows.
                std::fputc('S', stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }
        });
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == mWindow && event->type() == QEvent::Show)
            mPoll.start();
        return false;
    }

private:
    Marvolt *mWindow;
    QTimer mPoll;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ZAVSingleInstance instance(QCoreApplication::applicationDirPath());
    if (instance.isRunning())
        return 3;
    int code = 0;
    {
        Marvolt window(argc, argv);
        instance.setActivationWindow(&window, true);
        ShownWatch watch(&window);
        QCoreApplication::setApplicationVersion(Marvolt::applicationVersionText());
        QCoreApplication::setApplicationName(QStringLiteral("Zavira Vodev Everer"));
        QTimer::singleShot(0, &window, &Marvolt::triggerUpdateAndInitProfiles);
        code = window.initVodevEverer();
        if (code == 0)
            code = QCoreApplication::exec();
    }
    return code;
}
