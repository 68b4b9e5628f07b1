#pragma once
// The frame rate the module shows with -fps: frames counted over each second
// of a steady clock, given as the screen-saver daemon's hacks show it
// ("FPS: 64.0"). Plain C++, no display.
#include <chrono>
#include <optional>
#include <string>

namespace hack {

class FrameRate {
public:
    using Clock = std::chrono::steady_clock;

    // Counts a frame drawn at `now`. Once a second or more has passed since
    // the count began, returns the frames per second over that time and
    // begins a new count; otherwise nothing.
    std::optional<double> Frame(Clock::time_point now);

private:
    std::optional<Clock::time_point> start_;
    int frames_ = 0;
};

// "FPS: 64.0": one decimal.
std::string FrameRateText(double framesPerSecond);

}  // namespace hack
