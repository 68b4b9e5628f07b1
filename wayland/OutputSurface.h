#pragma once
// The saver on one output: a surface on the overlay layer covering the whole
// output, with the roll drawn at the output's size and scale. Frames are
// drawn when the roll has moved and the compositor asked for one (frame
// callbacks), into whichever of our buffers it is not reading, repainting
// only what changed.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/FormCanvas.h"
#include "saver/FrmMain.h"
#include "wayland/ShmBuffer.h"

struct wl_callback;
struct wl_compositor;
struct wl_output;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace wayland {

struct SurfaceGlobals {
    wl_compositor* compositor = nullptr;
    int compositorVersion = 0;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
};

class OutputSurface {
public:
    OutputSurface(const SurfaceGlobals& globals, wl_output* output, int scale, std::string outputName);
    OutputSurface(const OutputSurface&) = delete;
    OutputSurface& operator=(const OutputSurface&) = delete;
    ~OutputSurface();

    wl_surface* Surface() const { return surface_; }
    const std::string& OutputName() const { return outputName_; }
    int Scale() const { return scale_; }
    // The compositor took the surface away (its output went): destroy it.
    bool Closed() const { return closed_; }
    // A problem that ends the program (no memory for buffers), or empty.
    const std::string& Problem() const { return problem_; }

    // The roll moved (its timer ticked): a frame follows when the compositor
    // wants one.
    void Tick();

private:
    static void onConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height);
    static void onClosed(void* data, zwlr_layer_surface_v1* layer);
    static void onFrameDone(void* data, wl_callback* callback, uint32_t time);

    void draw();
    ShmBuffer* freeBuffer();

    SurfaceGlobals globals_;
    int scale_;
    std::string outputName_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wl_callback* frame_ = nullptr;  // a frame asked for and not yet done

    std::unique_ptr<saver::FrmMain> form_;
    std::unique_ptr<platform::FormCanvas> canvas_;
    std::array<std::unique_ptr<ShmBuffer>, 2> buffers_;
    // Changes not yet in a committed frame: the damage of the next one.
    std::vector<platform::PixelRect> unreported_;
    bool dirty_ = false;  // the roll moved since the last frame
    bool firstFrameDone_ = false;
    bool closed_ = false;
    std::string problem_;
};

}  // namespace wayland
