// The reference of the start-up benchmark: the least Qt program that does what the plug-in
// loader shows at start, a main window with an MDI area and one sub-window, shown once.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    auto *area = new QMdiArea(&window);
    window.setCentralWidget(area);
    area->addSubWindow(new QLabel(QStringLiteral("Instance A")))->show();
    window.show();
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return application.exec();
}
