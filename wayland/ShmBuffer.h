#pragma once
// A wl_buffer in shared memory of our own (XRGB8888), and the parts of it
// that are older than what the form shows now.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FormCanvas.h"

struct wl_buffer;
struct wl_shm;

namespace wayland {

class ShmBuffer {
public:
    // `problem` is set when the memory or the buffer cannot be made.
    ShmBuffer(wl_shm* shm, int width, int height, std::string& problem);
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    ~ShmBuffer();

    wl_buffer* Buffer() const { return buffer_; }
    // Zeroed until Drawn() is called.
    platform::PixelBuffer Pixels() const;
    void Drawn() {
        stale_.clear();
        zeroed_ = false;
    }
    // Between attaching it and the compositor's release: not to be drawn in.
    bool Busy() const { return busy_; }
    void Attached() { busy_ = true; }

    // Areas the buffer still shows as they were before a later change (its
    // owner's coordinates; a new buffer is stale everywhere it shows).
    std::vector<platform::PixelRect>& Stale() { return stale_; }

private:
    static void onRelease(void* data, wl_buffer* buffer);

    int width_, height_, stride_;
    std::size_t size_ = 0;
    void* memory_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    bool busy_ = false;
    bool zeroed_ = true;  // new shared memory reads as zeros
    std::vector<platform::PixelRect> stale_;
};

}  // namespace wayland
