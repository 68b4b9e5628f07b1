#pragma once
// What an X server's screen shows, read from the server itself (GetImage on
// the root window): a whole screen in a few tens of milliseconds, a part of
// it in a few.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/Testing.h"

namespace e2e {

using platform::testing::Image;

// The whole screen of `display` (":N" or ":N.S"; empty: $DISPLAY). An empty
// image (width 0) when the server cannot be read.
Image Screenshot(const std::string& display = "");
// A part of the screen.
Image GrabScreen(int x, int y, int width, int height, const std::string& display = "");
// Waits until a part of the screen has shown `count` new pictures, each
// different from the one before, starting from what it shows now. A program
// that draws a moving picture there has gone round its event loop in
// between, and so has read the input sent before.
::testing::AssertionResult WaitForNewPictures(int x, int y, int width, int height, int count, double seconds,
                                              const std::string& display = "");
// A part of an image (empty when it is not inside it).
Image Crop(const Image& image, int x, int y, int width, int height);

}  // namespace e2e
