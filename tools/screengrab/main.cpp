// screengrab: writes a picture of one window of the X display it runs on to a PNG file: the
// largest window whose title contains a given text (or the largest window at all without one),
// once it is shown and has kept its size for a second.
// The run script uses it under Xvfb for the pictures of the demo's programs and screens.
//
// A picture shows its own window alone. The display has no window manager and no compositor, so
// a picture of a window holds whatever lies over it on the screen, and the part of it that
// another window hid holds that window's pixels until its program draws it anew: the window is
// raised first, before and after the picture the windows above it are looked at, and the
// picture is taken once its program has drawn the whole window again after screengrab asked it
// to (an expose of the whole window, the drawing seen through the display's DAMAGE extension).
// A window of another program over any part of it (another program's window that came up
// meanwhile) gets it raised again; a program that does not draw its window within the time
// (busy, or stopped) gets no picture either: then no picture is written and the exit code is 3.
// Windows of the same program over it (its dialogs and menus) belong to its picture.
//
//   screengrab OUTPUT.png [--window TEXT] [--timeout SECONDS] [--settle MS]
//
// (The option is not called --title: Qt's X11 platform takes -title and --title off the command
// line for itself, before the program sees them.)
//
// It prints the window it took: its id, the process that owns it and its title.

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTextStream>
#include <QThread>

#include <QRegion>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct TopWindow
{
    xcb_window_t id = 0;
    QString title;
    QRect geometry; // with the border
    QRect inner;    // the window's own area, in the screen's coordinates
    qint64 pid = 0;
    int area() const { return geometry.width() * geometry.height(); }
};

class Display
{
public:
    Display()
    {
        mConnection = xcb_connect(nullptr, nullptr);
        if (!mConnection || xcb_connection_has_error(mConnection))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data;
        mRoot = screen->root;
        mScreen = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        mPidAtom = atom("_NET_WM_PID");
        mNameAtom = atom("_NET_WM_NAME");
        mUtf8Atom = atom("UTF8_STRING");
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(mConnection, &xcb_damage_id);
        if (damage && damage->present) {
            xcb_damage_query_version_reply_t *version = xcb_damage_query_version_reply(
                mConnection, xcb_damage_query_version(mConnection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
                nullptr);
            if (version)
                mDamageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
            free(version);
        }
    }
    ~Display()
    {
        if (mConnection)
            xcb_disconnect(mConnection);
    }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    bool isOpen() const { return mConnection && !xcb_connection_has_error(mConnection); }
    // Whether the display tells when a window is drawn on (the DAMAGE extension).
    bool seesDrawing() const { return mDamageEvent >= 0; }

    // The shown top-level windows (the root's children), bottom first: the stacking order.
    QList<TopWindow> topWindows()
    {
        QList<TopWindow> windows;
        if (!isOpen())
            return windows;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(mConnection, xcb_query_tree(mConnection, mRoot), nullptr);
        if (!tree)
            return windows;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) {
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(mConnection, xcb_get_window_attributes(mConnection, children[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!mapped)
                continue;
            TopWindow window;
            window.id = children[i];
            xcb_get_geometry_reply_t *geometry =
                xcb_get_geometry_reply(mConnection, xcb_get_geometry(mConnection, children[i]), nullptr);
            if (geometry) {
                // With the border: whatever of the window shows on the screen.
                const int border = geometry->border_width;
                window.geometry = QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                                        geometry->height + 2 * border);
                window.inner = QRect(geometry->x + border, geometry->y + border, geometry->width, geometry->height);
                free(geometry);
            }
            window.title = text(children[i], mNameAtom, mUtf8Atom);
            if (window.title.isEmpty())
                window.title = text(children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
            window.pid = cardinal(children[i], mPidAtom);
            windows << window;
        }
        free(tree);
        return windows;
    }

    void raise(xcb_window_t window)
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(mConnection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(mConnection);
    }

    // The part of the window that shows on the screen, in its own coordinates: without the
    // windows above it in the stack (of its own program: the picture is not taken under
    // another's), whose programs draw them.
    QRegion shownPart(const QList<TopWindow> &stack, const TopWindow &window) const
    {
        QRegion shown(window.inner.intersected(mScreen));
        bool above = false;
        for (const TopWindow &other : stack) {
            if (above)
                shown -= other.geometry;
            above = above || other.id == window.id;
        }
        return shown.translated(-window.inner.topLeft());
    }

    // Asks the window's program to draw the whole window anew (an expose, as after a raise: the
    // window has no background, so the display itself draws nothing) and waits until all of
    // wanted was drawn on, or until the deadline (clock's milliseconds).
    bool drawnAnew(const TopWindow &window, const QRegion &wanted, const QElapsedTimer &clock, qint64 deadline)
    {
        const xcb_damage_damage_t damage = xcb_generate_id(mConnection);
        xcb_damage_create(mConnection, damage, window.id, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        // The display reports the whole window as drawn on when the watch begins: a round trip
        // brings that report in, and it is passed over, like any drawing before the ask.
        free(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_queued_event(mConnection))
            free(event);
        xcb_clear_area(mConnection, 1, window.id, 0, 0, 0, 0);
        xcb_flush(mConnection);
        QRegion drawn;
        bool whole = wanted.isEmpty();
        while (!whole && clock.elapsed() < deadline && !xcb_connection_has_error(mConnection)) {
            xcb_generic_event_t *event = xcb_poll_for_event(mConnection);
            if (!event) {
                QThread::msleep(20);
                continue;
            }
            if ((event->response_type & 0x7f) == mDamageEvent) {
                const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
                if (notify->damage == damage) {
                    drawn += QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
                    whole = (wanted - drawn).isEmpty();
                }
            }
            free(event);
        }
        xcb_damage_destroy(mConnection, damage);
        xcb_flush(mConnection);
        return whole;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(mConnection, xcb_intern_atom(mConnection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    QString text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        QString result;
        if (property == XCB_ATOM_NONE)
            return result;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            mConnection, xcb_get_property(mConnection, 0, window, property, type, 0, 1024), nullptr);
        if (reply) {
            const int length = xcb_get_property_value_length(reply);
            if (length > 0)
                result = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)), length);
            free(reply);
        }
        return result;
    }

    qint64 cardinal(xcb_window_t window, xcb_atom_t property)
    {
        qint64 result = 0;
        if (property == XCB_ATOM_NONE)
            return result;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            mConnection, xcb_get_property(mConnection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (reply) {
            if (xcb_get_property_value_length(reply) >= 4)
                result = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
            free(reply);
        }
        return result;
    }

    xcb_connection_t *mConnection = nullptr;
    xcb_window_t mRoot = 0;
    QRect mScreen;
    int mDamageEvent = -1;
    xcb_atom_t mPidAtom = XCB_ATOM_NONE;
    xcb_atom_t mNameAtom = XCB_ATOM_NONE;
    xcb_atom_t mUtf8Atom = XCB_ATOM_NONE;
};

// The windows of other programs that lie over a part of the window (above it in the stacking
// order); empty when it shows alone. A window that has gone counts as covered by the screen.
QStringList coveringWindows(const QList<TopWindow> &stack, const TopWindow &target)
{
    QStringList covering;
    int at = -1;
    for (int i = 0; i < stack.size(); ++i) {
        if (stack.at(i).id == target.id)
            at = i;
    }
    if (at < 0)
        return {QStringLiteral("(the window is no longer shown)")};
    const TopWindow &now = stack.at(at);
    for (int i = at + 1; i < stack.size(); ++i) {
        const TopWindow &above = stack.at(i);
        const bool sameProgram = now.pid != 0 && above.pid == now.pid;
        if (!sameProgram && above.geometry.intersects(now.geometry))
            covering << QStringLiteral("0x%1 \"%2\" (process %3)")
                            .arg(above.id, 0, 16)
                            .arg(above.title)
                            .arg(above.pid);
    }
    return covering;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write."));
    const QCommandLineOption title(QStringLiteral("window"), QStringLiteral("Wait for a window whose title contains text."),
                                   QStringLiteral("text"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("Give up after seconds (60)."),
                                     QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption settle(QStringLiteral("settle"),
                                    QStringLiteral("Milliseconds to let the window finish drawing (2000)."),
                                    QStringLiteral("ms"), QStringLiteral("2000"));
    parser.addOptions({title, timeout, settle});
    parser.process(app);
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (parser.positionalArguments().size() != 1) {
        err << "screengrab: give one output file\n";
        return 2;
    }
    const QString output = parser.positionalArguments().first();
    Display display;
    if (!display.isOpen()) {
        err << "screengrab: no display\n";
        return 1;
    }
    if (!display.seesDrawing()) {
        err << "screengrab: the display has no DAMAGE extension: cannot tell when a window was drawn\n";
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = parser.value(timeout).toLongLong() * 1000;
    const bool byTitle = parser.isSet(title);
    const QString wanted = parser.value(title);
    if (byTitle) {
        for (;;) {
            bool found = false;
            for (const TopWindow &window : display.topWindows())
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
    // The largest window shown (the main window) with the title.
    auto largestWindow = [&display, byTitle, &wanted] {
        TopWindow largest;
        for (const TopWindow &window : display.topWindows()) {
            if (window.area() > largest.area() && (!byTitle || window.title.contains(wanted)))
                largest = window;
        }
        return largest;
    };
    // A window that a busy program has not yet given its size (a main window starts small and
    // grows with its content) is waited for: the picture is taken once the largest window has
    // kept its window and size for a second, or when the time is up.
    auto steadyWindow = [&] {
        TopWindow chosen = largestWindow();
        QElapsedTimer steady;
        steady.start();
        while (steady.elapsed() < 1000 && clock.elapsed() < limit) {
            QThread::msleep(200);
            const TopWindow now = largestWindow();
            if (now.id != chosen.id || now.geometry != chosen.geometry) {
                chosen = now;
                steady.restart();
            }
        }
        return chosen;
    };
    // Raised, the window comes to the top; what another window hid shows that window's pixels
    // until the program draws it (the expose): the picture waits until the program has drawn
    // the whole window anew. The picture counts when the window showed alone before and after
    // it, at the same place.
    QScreen *screen = QGuiApplication::primaryScreen();
    QStringList covering{QStringLiteral("(no window)")};
    TopWindow chosen;
    QPixmap picture;
    const qint64 grabLimit = qMax(limit, clock.elapsed() + 10000);
    while (clock.elapsed() < grabLimit) {
        chosen = steadyWindow();
        if (!chosen.id) {
            covering = QStringList{QStringLiteral("(no window)")};
            QThread::msleep(200);
            continue;
        }
        display.raise(chosen.id);
        const QList<TopWindow> before = display.topWindows();
        covering = coveringWindows(before, chosen);
        if (!covering.isEmpty()) {
            QThread::msleep(200);
            continue;
        }
        // A few seconds an attempt: a window that came over it meanwhile hides a part from the
        // drawing, and the next attempt raises it again.
        if (!display.drawnAnew(chosen, display.shownPart(before, chosen), clock,
                               qMin(grabLimit, clock.elapsed() + 5000))) {
            covering = QStringList{QStringLiteral("(its program did not draw it anew: busy or stopped)")};
            continue;
        }
        picture = screen ? screen->grabWindow(chosen.id) : QPixmap();
        const QList<TopWindow> after = display.topWindows();
        covering = coveringWindows(after, chosen);
        for (const TopWindow &window : after) {
            if (window.id == chosen.id && window.geometry != chosen.geometry)
                covering << QStringLiteral("(the window moved or changed its size)");
        }
        if (covering.isEmpty())
            break;
        picture = QPixmap();
    }
    if (!chosen.id) {
        err << "screengrab: no window to take\n";
        return 1;
    }
    if (!covering.isEmpty()) {
        err << "screengrab: " << output << ": the window 0x" << QString::number(chosen.id, 16) << " \"" << chosen.title
            << "\" does not show alone; over it: " << covering.join(QStringLiteral(", ")) << '\n';
        return 3;
    }
    if (picture.isNull() || !picture.save(output, "PNG")) {
        err << "screengrab: cannot write " << output << '\n';
        return 1;
    }
    out << "screengrab: " << output << ": window 0x" << QString::number(chosen.id, 16) << " of process " << chosen.pid
        << ", " << chosen.geometry.width() << "x" << chosen.geometry.height() << ", \"" << chosen.title
        << "\", alone\n";
    return 0;
}
