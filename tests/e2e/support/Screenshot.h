#pragma once
// What an X server's screen shows, read from the server itself (GetImage on
// the root window): a whole screen in a few tens of milliseconds, a part of
// it in a few.
#include <string>

#include "platform/testing/Testing.h"

namespace e2e {

using platform::testing::Image;

// The whole screen of `display` (":N" or ":N.S"; empty: $DISPLAY). An empty
// image (width 0) when the server cannot be read.
Image Screenshot(const std::string& display = "");
// A part of the screen.
Image GrabScreen(int x, int y, int width, int height, const std::string& display = "");
// A part of an image (empty when it is not inside it).
Image Crop(const Image& image, int x, int y, int width, int height);

}  // namespace e2e
