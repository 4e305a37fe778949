// The reference of bench_startwindow: a bare QApplication showing an empty QMainWindow, ended on
// the first event-loop turn after the window is shown (one byte to standard output then).

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    QTimer::singleShot(0, &app, [] {
        std::fputc('S', stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
}
