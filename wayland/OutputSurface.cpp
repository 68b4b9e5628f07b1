#include "wayland/OutputSurface.h"

#include <wayland-client.h>

#include <algorithm>

#include "platform/Application.h"
#include "roll/CreditSet.h"
#include "saver/modScreenSaver.h"
#include "wayland/Trace.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace wayland {

namespace {

using platform::PixelRect;

// Past this many areas a list is one rectangle round all of them: a few
// more pixels painted instead of a long list (a buffer held back for long).
constexpr std::size_t kMaxAreas = 16;

void addAreas(std::vector<PixelRect>& list, const std::vector<PixelRect>& more) {
    list.insert(list.end(), more.begin(), more.end());
    if (list.size() <= kMaxAreas) return;
    int left = list[0].left, top = list[0].top, right = left + list[0].width, bottom = top + list[0].height;
    for (const PixelRect& r : list) {
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.left + r.width);
        bottom = std::max(bottom, r.top + r.height);
    }
    list.assign(1, {left, top, right - left, bottom - top});
}

}  // namespace

OutputSurface::OutputSurface(const SurfaceGlobals& globals, wl_output* output, int scale, std::string outputName)
    : globals_(globals), scale_(std::max(1, scale)), outputName_(std::move(outputName)) {
    surface_ = wl_compositor_create_surface(globals_.compositor);
    if (globals_.compositorVersion >= 3) wl_surface_set_buffer_scale(surface_, scale_);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(globals_.layerShell, surface_, output,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "quorvane");
    static const zwlr_layer_surface_v1_listener listener = {&OutputSurface::onConfigure, &OutputSurface::onClosed};
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    // The whole output: anchored to its four edges at size 0 × 0, above
    // every window and panel, moved by no one's exclusive zone, and every
    // key comes here.
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer_, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    // The first commit, without a buffer, asks for the configure event.
    wl_surface_commit(surface_);
}

OutputSurface::~OutputSurface() {
    if (frame_) wl_callback_destroy(frame_);
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
}

void OutputSurface::onConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                                uint32_t height) {
    auto& self = *static_cast<OutputSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    const int w = static_cast<int>(width) * self.scale_, h = static_cast<int>(height) * self.scale_;
    if (w <= 0 || h <= 0) return;
    if (!self.form_) {
        // The saver's window, as its start-up routine loads it, on a canvas
        // at the output's scale.
        saver::modScreenSaver::CreditSet.LastLine = roll::kLastLine;
        self.form_ = std::make_unique<saver::FrmMain>();
        self.canvas_ = std::make_unique<platform::FormCanvas>(*self.form_, self.scale_);
        platform::Deliver([&] { self.form_->Form_Load(); });
    } else if (self.canvas_->Width() == w && self.canvas_->Height() == h) {
        // The same size again: the next frame answers it.
        self.dirty_ = true;
        if (!self.frame_) self.draw();
        return;
    }
    // The roll restarts at the new size; old buffers have the old size.
    self.canvas_->Resize(w, h);
    for (auto& buffer : self.buffers_) buffer.reset();
    self.unreported_.clear();
    self.dirty_ = true;
    if (!self.frame_) self.draw();
}

void OutputSurface::onClosed(void* data, zwlr_layer_surface_v1*) { static_cast<OutputSurface*>(data)->closed_ = true; }

void OutputSurface::onFrameDone(void* data, wl_callback* callback, uint32_t) {
    auto& self = *static_cast<OutputSurface*>(data);
    wl_callback_destroy(callback);
    self.frame_ = nullptr;
    // The roll moved while the compositor held the frame back.
    if (self.dirty_) self.draw();
}

void OutputSurface::Tick() {
    if (!canvas_ || closed_) return;
    dirty_ = true;
    if (!frame_) draw();
}

ShmBuffer* OutputSurface::freeBuffer() {
    for (auto& buffer : buffers_) {
        if (!buffer) {
            buffer = std::make_unique<ShmBuffer>(globals_.shm, canvas_->Width(), canvas_->Height(), problem_);
            if (!problem_.empty()) return nullptr;
        }
        if (!buffer->Busy()) return buffer.get();
    }
    return nullptr;
}

void OutputSurface::draw() {
    if (!canvas_ || closed_ || !problem_.empty()) return;
    const std::vector<PixelRect> changes = canvas_->TakeChanges();
    addAreas(unreported_, changes);
    for (auto& buffer : buffers_)
        if (buffer) addAreas(buffer->Stale(), changes);
    dirty_ = false;
    if (unreported_.empty()) return;
    ShmBuffer* buffer = freeBuffer();
    if (!buffer) {
        // Both buffers are with the compositor: the next tick tries again.
        dirty_ = problem_.empty();
        return;
    }
    canvas_->Paint(buffer->Pixels(), buffer->Stale());
    buffer->Stale().clear();
    wl_surface_attach(surface_, buffer->Buffer(), 0, 0);
    for (const PixelRect& r : unreported_) {
        if (globals_.compositorVersion >= 4) {
            wl_surface_damage_buffer(surface_, r.left, r.top, r.width, r.height);
        } else {
            // Surface coordinates, rounded outwards.
            const int left = r.left / scale_, top = r.top / scale_;
            wl_surface_damage(surface_, left, top, (r.left + r.width + scale_ - 1) / scale_ - left,
                              (r.top + r.height + scale_ - 1) / scale_ - top);
        }
    }
    unreported_.clear();
    frame_ = wl_surface_frame(surface_);
    static const wl_callback_listener frameListener = {&OutputSurface::onFrameDone};
    wl_callback_add_listener(frame_, &frameListener, this);
    buffer->Attached();
    wl_surface_commit(surface_);
    if (!firstFrameDone_) {
        firstFrameDone_ = true;
        trace::FirstFrame(outputName_);
    }
}

}  // namespace wayland
