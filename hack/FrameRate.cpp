#include "hack/FrameRate.h"

#include <cstdio>

namespace hack {

std::optional<double> FrameRate::Frame(Clock::time_point now) {
    if (!start_) {
        // The first frame begins the count: the frames after it are timed.
        start_ = now;
        frames_ = 0;
        return std::nullopt;
    }
    ++frames_;
    const std::chrono::duration<double> elapsed = now - *start_;
    if (elapsed < std::chrono::seconds(1)) return std::nullopt;
    const double rate = frames_ / elapsed.count();
    start_ = now;
    frames_ = 0;
    return rate;
}

std::string FrameRateText(double framesPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "FPS: %.1f", framesPerSecond);
    return text;
}

}  // namespace hack
