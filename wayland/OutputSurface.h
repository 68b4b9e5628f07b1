#pragma once
// The saver on one output: a surface on the overlay layer covering the whole
// output in the form's background colour, and above it the column the
// roll's lines climb in, drawn at the output's size and scale. The
// background is one pixel stretched over the output (wp_viewporter), the
// column is a subsurface, as wide as the widest line, that takes no input
// (keys, buttons and motion go to the layer surface). Frames of the column
// are drawn when the roll has moved and the compositor asked for one (frame
// callbacks), into whichever of its buffers the compositor is not reading,
// repainting only what changed. A compositor without wp_viewporter gets a
// background buffer of the output's size; one without wl_subcompositor gets
// the whole frame on the layer surface.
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
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;
struct wp_viewporter;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace wayland {

struct SurfaceGlobals {
    wl_compositor* compositor = nullptr;
    int compositorVersion = 0;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wl_subcompositor* subcompositor = nullptr;  // either may be missing
    wp_viewporter* viewporter = nullptr;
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
    void makeColumnSurface();
    // Gives the layer surface its background; whether it needs a commit.
    bool showBackground();
    // Where the column stands now, in device pixels, on whole logical pixels.
    platform::PixelRect columnNow() const;
    void damageColumn(const platform::PixelRect& r);
    ShmBuffer* freeBuffer();

    SurfaceGlobals globals_;
    int scale_;
    std::string outputName_;
    wl_surface* surface_ = nullptr;  // the layer surface: background and input
    zwlr_layer_surface_v1* layer_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    // The column's surface (the layer surface itself without a subcompositor).
    wl_surface* columnSurface_ = nullptr;
    wl_subsurface* subsurface_ = nullptr;
    wl_callback* frame_ = nullptr;  // a frame of the column asked for and not yet done
    int logicalWidth_ = 0, logicalHeight_ = 0;

    std::unique_ptr<saver::FrmMain> form_;
    std::unique_ptr<platform::FormCanvas> canvas_;
    std::unique_ptr<ShmBuffer> background_;  // attached, or none yet
    platform::PixelRect column_;  // of the client area, in device pixels; its buffers have its size
    std::array<std::unique_ptr<ShmBuffer>, 2> buffers_;
    // Changes not yet in a committed frame: the damage of the next one.
    std::vector<platform::PixelRect> unreported_;
    bool dirty_ = false;  // the roll moved since the last frame
    bool firstFrameDone_ = false;
    bool closed_ = false;
    std::string problem_;
};

}  // namespace wayland
