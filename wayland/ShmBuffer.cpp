#include "wayland/ShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace wayland {

ShmBuffer::ShmBuffer(wl_shm* shm, int width, int height, std::string& problem)
    : width_(width), height_(height), stride_(width * 4) {
    // Four bytes a pixel: 1920 × 1080 gives a stride of 7680 and 8294400 bytes.
    size_ = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height);
    // Nothing is painted yet, so the first paint must cover the whole buffer.
    stale_.push_back({0, 0, width, height});
    const int fd = memfd_create("quorvane-frame", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size_)) != 0) {
        problem = std::string("cannot make shared memory for a frame: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return;
    }
    memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory_ == MAP_FAILED) {
        memory_ = nullptr;
        problem = std::string("cannot map shared memory for a frame: ") + std::strerror(errno);
        close(fd);
        return;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size_));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride_, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the memory; the pool and our descriptor may go.
    wl_shm_pool_destroy(pool);
    close(fd);
    static const wl_buffer_listener listener = {&ShmBuffer::onRelease};
    wl_buffer_add_listener(buffer_, &listener, this);
}

ShmBuffer::~ShmBuffer() {
    // Either may be null when the constructor stopped early.
    if (buffer_) wl_buffer_destroy(buffer_);
    if (memory_) munmap(memory_, size_);
}

platform::PixelBuffer ShmBuffer::Pixels() const {
    return {static_cast<std::uint32_t*>(memory_), width_, height_, stride_, 0, 0, zeroed_};
}

void ShmBuffer::onRelease(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; }

}  // namespace wayland
