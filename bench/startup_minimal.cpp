// The reference of the start-up benchmark: the least Qt program that does what the plug-in
// loader shows at start, a main window with an MDI area and one sub-window, shown and painted
// once: it ends on the event-loop turn after the sub-window's first paint, as the loader does.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace {

class QuitOnFirstPaint : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !mSeen) {
            mSeen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool mSeen = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    auto *area = new QMdiArea(&window);
    window.setCentralWidget(area);
    auto *label = new QLabel(QStringLiteral("Instance A"));
    QuitOnFirstPaint quitOnPaint;
    label->installEventFilter(&quitOnPaint);
    area->addSubWindow(label)->show();
    window.show();
    return application.exec();
}
