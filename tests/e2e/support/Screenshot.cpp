/*
 * Each grab opens a connection of its own to the X server, asks for a rectangle of the root window
 * and turns the reply into one 0xRRGGBB number per pixel. A failure on the way gives an empty
 * image rather than an error. Screenshot and GrabScreen are two ways into grab, and
 * WaitForNewPictures compares successive grabs.
 */
#include "tests/e2e/support/Screenshot.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

#include "tests/e2e/support/WaitFor.h"

namespace e2e {

namespace {

// Reads a rectangle of the root window of the display's screen; a negative
// width reads the whole screen.
Image grab(const std::string& display, int x, int y, int width, int height) {
    Image image;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // xcb_connect returns an object even when it fails, which has to be asked for its error and
    // still be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return image;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The number comes from the display's name: for ":1.2" it is 2, so the list is moved on twice.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    if (width < 0) {
        x = y = 0;
        width = screen->width_in_pixels;
        height = screen->height_in_pixels;
    }
    const auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(x),
                                      static_cast<int16_t>(y), static_cast<uint16_t>(width),
                                      static_cast<uint16_t>(height), ~0u);
    // With no place given for an error, a refused request, such as for a rectangle reaching off
    // the screen, shows as a null reply.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection, cookie, nullptr);
    // A 24-bit screen keeps a pixel in 32 bits, blue first.
    if (reply && reply->depth == 24 &&
        xcb_get_image_data_length(reply) >= static_cast<int>(4 * static_cast<std::size_t>(width) * height)) {
        const std::uint8_t* data = xcb_get_image_data(reply);
        // The size is set only once the pixels are known to be there, so width 0 stands for
        // failure.
        image.width = width;
        image.height = height;
        image.rgb.resize(static_cast<std::size_t>(width) * height);
        // The bytes 30 20 10 00 (hexadecimal) become 0x102030; the fourth byte is not used.
        for (std::size_t i = 0; i < image.rgb.size(); ++i)
            image.rgb[i] = (std::uint32_t(data[4 * i + 2]) << 16) | (std::uint32_t(data[4 * i + 1]) << 8) | data[4 * i];
    }
    // The reply belongs to the caller and was allocated with malloc; free also takes the null of a
    // failed request.
    std::free(reply);
    xcb_disconnect(connection);
    return image;
}

}  // namespace

Image Screenshot(const std::string& display) { return grab(display, 0, 0, -1, -1); }

Image GrabScreen(int x, int y, int width, int height, const std::string& display) {
    // Checked here because grab would take a negative width as the whole screen.
    if (width <= 0 || height <= 0) return {};
    return grab(display, x, y, width, height);
}

::testing::AssertionResult WaitForNewPictures(int x, int y, int width, int height, int count, double seconds,
                                              const std::string& display) {
    Image last = GrabScreen(x, y, width, height, display);
    int seen = 0;
    return WaitFor(seconds, std::to_string(count) + " new pictures", [&] {
        Image now = GrabScreen(x, y, width, height, display);
        // Compared with the picture before, not with the first, so a change from A to B and back
        // to A counts as two. Changes that fall between two grabs count as one.
        if (now.rgb != last.rgb) {
            ++seen;
            last = std::move(now);
        }
        return seen >= count;
    }, [&] { return std::to_string(seen) + " new pictures"; }, 0.005);
}

Image Crop(const Image& image, int x, int y, int width, int height) {
    Image part;
    // The edges may touch: in an image 100 wide, x 90 with width 10 is accepted and with width 11
    // refused.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > image.width || y + height > image.height)
        return part;
    part.width = width;
    part.height = height;
    part.rgb.reserve(static_cast<std::size_t>(width) * height);
    // Row by row from the top, the order in which the image keeps its pixels.
    for (int row = y; row < y + height; ++row)
        for (int col = x; col < x + width; ++col) part.rgb.push_back(image.Pixel(col, row));
    return part;
}

}  // namespace e2e
