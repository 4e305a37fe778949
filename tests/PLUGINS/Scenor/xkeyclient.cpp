// Another program on the X display the keyboard tests run on: it shows a window in the top left
// corner, moves the pointer over it and leaves the keyboard as told, so that X gives the keys to
// the window under the pointer. It says "ready" once all that holds, then "key" for every key that
// reaches its window.
//
//   xkeyclient root         the keyboard on the root window
//   xkeyclient pointerroot  the keyboard on PointerRoot
//   xkeyclient keep         the keyboard left where it is
//   xkeyclient own          the keyboard on its own window

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool pointerOver(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window)
{
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    const bool over = reply && reply->child == window;
    std::free(reply);
    return over;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const bool toRoot = std::strcmp(argv[1], "root") == 0;
    const bool toPointerRoot = std::strcmp(argv[1], "pointerroot") == 0;
    const bool toItself = std::strcmp(argv[1], "own") == 0;
    if (!toRoot && !toPointerRoot && !toItself && std::strcmp(argv[1], "keep") != 0)
        return 2;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        std::puts("no X display");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 20, 20, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped)
            break;
    }
    xcb_warp_pointer(connection, XCB_NONE, window, 0, 0, 0, 0, 100, 50);
    if (toRoot)
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_NONE, screen->root, XCB_CURRENT_TIME);
    else if (toPointerRoot)
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
    else if (toItself)
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // Where the pointer and the keyboard are now (a round trip: the requests above are done).
    if (!pointerOver(connection, screen->root, window)) {
        std::puts("the pointer is not over the window");
        return 1;
    }
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool focusAsTold = focus
                             && (toRoot          ? focus->focus == screen->root
                                 : toPointerRoot ? focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
                                 : !toItself || focus->focus == window);
    std::free(focus);
    if (!focusAsTold) {
        std::puts("the keyboard is not where it was put");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            std::puts("key");
            std::fflush(stdout);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
