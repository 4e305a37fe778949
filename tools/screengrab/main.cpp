// screengrab: writes a picture of the largest window of the X display it runs on (or of the
// whole screen) to a PNG file, once a top-level window whose title contains a given text is shown (or at once without one)
// and the window has kept its size for a second.
// The run script uses it under Xvfb to show what the session window looks like.
//
//   screengrab OUTPUT.png [--title TEXT] [--timeout SECONDS] [--settle MS]

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

struct TopWindow
{
    xcb_window_t id = 0;
    QString title;
    int area = 0;
};

// The mapped top-level windows of the display (the root's children) with their titles and sizes.
QList<TopWindow> topWindows()
{
    QList<TopWindow> windows;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return windows;
    }
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) {
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!mapped)
                continue;
            TopWindow window;
            window.id = children[i];
            xcb_get_geometry_reply_t *geometry =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
            if (geometry) {
                window.area = geometry->width * geometry->height;
                free(geometry);
            }
            xcb_get_property_reply_t *name = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                nullptr);
            if (name) {
                const int length = xcb_get_property_value_length(name);
                if (length > 0)
                    window.title = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name)), length);
                free(name);
            }
            windows << window;
        }
        free(tree);
    }
    xcb_disconnect(connection);
    return windows;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write."));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("Wait for a window whose title contains text."),
                                   QStringLiteral("text"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("Give up after seconds (60)."),
                                     QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption settle(QStringLiteral("settle"),
                                    QStringLiteral("Milliseconds to let the window finish drawing (2000)."),
                                    QStringLiteral("ms"), QStringLiteral("2000"));
    parser.addOptions({title, timeout, settle});
    parser.process(app);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 1) {
        err << "screengrab: give one output file\n";
        return 2;
    }
    const QString output = parser.positionalArguments().first();
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = parser.value(timeout).toLongLong() * 1000;
    if (parser.isSet(title)) {
        const QString wanted = parser.value(title);
        for (;;) {
            bool found = false;
            for (const TopWindow &window : topWindows())
                found = found || window.title.contains(wanted);
            if (found)
                break;
            if (clock.elapsed() > limit) {
                err << "screengrab: no window titled \"" << wanted << "\" appeared\n";
                return 1;
            }
            QThread::msleep(200);
        }
    }
    QThread::msleep(static_cast<unsigned long>(parser.value(settle).toInt()));
    // The largest window shown (the main window), else the whole screen.
    auto largestWindow = [&parser, &title] {
        TopWindow largest;
        for (const TopWindow &window : topWindows()) {
            if (window.area > largest.area && (!parser.isSet(title) || window.title.contains(parser.value(title))))
                largest = window;
        }
        return largest;
    };
    // A window that a busy program has not yet given its size (a main window starts small and
    // grows with its content) is waited for: the picture is taken once the largest window has
    // kept its window and size for a second, or when the time is up.
    TopWindow chosen = largestWindow();
    QElapsedTimer steady;
    steady.start();
    while (steady.elapsed() < 1000 && clock.elapsed() < limit) {
        QThread::msleep(200);
        const TopWindow now = largestWindow();
        if (now.id != chosen.id || now.area != chosen.area) {
            chosen = now;
            steady.restart();
        }
    }
    const WId target = chosen.id;
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap picture = screen ? screen->grabWindow(target) : QPixmap();
    if (picture.isNull() || !picture.save(output, "PNG")) {
        err << "screengrab: cannot write " << output << '\n';
        return 1;
    }
    return 0;
}
