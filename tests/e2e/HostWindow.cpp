// A window of another program for the module to draw into, as the
// screen-saver daemon gives it one: an override-redirect window (no window
// manager frame) at 0, 0, black. Prints its id (decimal) on a line of its
// own, then obeys commands read from standard input, one a line:
//   size W H    resizes the window
//   destroy     destroys it (the program goes on until its input ends)
//   presses     prints how many mouse-button presses reached the window so far
// Every command is answered with a line ("done", or the count).
// Usage: quorvane_host_window WIDTH HEIGHT
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvane_host_window WIDTH HEIGHT\n");
        return 1;
    }
    const auto width = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const auto height = static_cast<std::uint16_t>(std::atoi(argv[2]));
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "quorvane_host_window: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;

    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    // Make sure the server has the window before anyone is told its id.
    std::free(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    std::cout << window << std::endl;

    int presses = 0;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "size") {
            std::uint32_t size[2] = {0, 0};
            words >> size[0] >> size[1];
            xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        } else if (command == "destroy") {
            xcb_destroy_window(connection, window);
        }
        xcb_flush(connection);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS) ++presses;
            std::free(event);
        }
        if (command == "presses") std::cout << presses << std::endl;
        else std::cout << "done" << std::endl;
    }
    xcb_disconnect(connection);
    return 0;
}
