#include "wayland/OutputSurface.h"

#include <wayland-client.h>

#include <algorithm>

#include "platform/Application.h"
#include "roll/CreditSet.h"
#include "saver/modScreenSaver.h"
#include "wayland/Trace.h"
#include "viewporter-client-protocol.h"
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
    if (globals_.viewporter && globals_.subcompositor) {
        // The background is one pixel at scale 1, stretched.
        viewport_ = wp_viewporter_get_viewport(globals_.viewporter, surface_);
    } else if (globals_.compositorVersion >= 3) {
        wl_surface_set_buffer_scale(surface_, scale_);
    }
    // The first commit, without a buffer, asks for the configure event.
    wl_surface_commit(surface_);
}

OutputSurface::~OutputSurface() {
    if (frame_) wl_callback_destroy(frame_);
    if (subsurface_) wl_subsurface_destroy(subsurface_);
    if (columnSurface_ && columnSurface_ != surface_) wl_surface_destroy(columnSurface_);
    if (viewport_) wp_viewport_destroy(viewport_);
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
        self.makeColumnSurface();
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
    self.logicalWidth_ = static_cast<int>(width);
    self.logicalHeight_ = static_cast<int>(height);
    self.canvas_->Resize(w, h);
    self.background_.reset();
    self.column_ = {};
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

// Made once the layer surface has been committed: a compositor may watch
// for the subsurfaces of a layer surface only from then on (sway 1.7 tracks
// the damage of those alone).
void OutputSurface::makeColumnSurface() {
    if (!globals_.subcompositor) {
        columnSurface_ = surface_;
        return;
    }
    columnSurface_ = wl_compositor_create_surface(globals_.compositor);
    subsurface_ = wl_subcompositor_get_subsurface(globals_.subcompositor, columnSurface_, surface_);
    // Its frames show as they are committed, not with the layer surface's.
    wl_subsurface_set_desync(subsurface_);
    if (globals_.compositorVersion >= 3) wl_surface_set_buffer_scale(columnSurface_, scale_);
    // Every key, button and motion goes to the layer surface below it.
    wl_region* nothing = wl_compositor_create_region(globals_.compositor);
    wl_surface_set_input_region(columnSurface_, nothing);
    wl_region_destroy(nothing);
}

bool OutputSurface::showBackground() {
    if (background_ || !subsurface_) return false;
    const std::uint32_t back = canvas_->BackPixel();
    if (viewport_) {
        // The middle pixel of 3 × 3 stretched: a compositor that filters
        // the stretched pixel blends its neighbours, which are the same
        // colour, into the output's edges (the edge of a lone pixel would
        // fade into the desktop).
        background_ = std::make_unique<ShmBuffer>(globals_.shm, 3, 3, problem_);
        if (!problem_.empty()) return false;
        const platform::PixelBuffer pixels = background_->Pixels();
        for (int y = 0; y < 3; ++y) std::fill_n(pixels.pixels + y * (pixels.stride / 4), 3, back);
        background_->Drawn();
        wp_viewport_set_source(viewport_, wl_fixed_from_int(1), wl_fixed_from_int(1), wl_fixed_from_int(1),
                               wl_fixed_from_int(1));
        wp_viewport_set_destination(viewport_, logicalWidth_, logicalHeight_);
    } else {
        background_ = std::make_unique<ShmBuffer>(globals_.shm, canvas_->Width(), canvas_->Height(), problem_);
        if (!problem_.empty()) return false;
        // New shared memory reads as zeros, which is black already.
        if ((back & 0xFFFFFFu) != 0) {
            const platform::PixelBuffer pixels = background_->Pixels();
            for (int y = 0; y < pixels.height; ++y)
                std::fill_n(pixels.pixels + static_cast<std::ptrdiff_t>(y) * (pixels.stride / 4), pixels.width, back);
        }
    }
    wl_surface_attach(surface_, background_->Buffer(), 0, 0);
    wl_surface_damage(surface_, 0, 0, logicalWidth_, logicalHeight_);
    return true;
}

PixelRect OutputSurface::columnNow() const {
    if (!subsurface_) return {0, 0, canvas_->Width(), canvas_->Height()};
    const PixelRect ink = canvas_->InkColumn();
    if (ink.width <= 0) return {};
    // Whole logical pixels: the subsurface stands at a logical position,
    // and its buffer is a whole number of them.
    const int left = ink.left / scale_ * scale_;
    const int right = std::min(canvas_->Width(), (ink.left + ink.width + scale_ - 1) / scale_ * scale_);
    return {left, 0, right - left, canvas_->Height()};
}

ShmBuffer* OutputSurface::freeBuffer() {
    for (auto& buffer : buffers_) {
        if (!buffer) {
            buffer = std::make_unique<ShmBuffer>(globals_.shm, column_.width, column_.height, problem_);
            if (!problem_.empty()) return nullptr;
            buffer->Stale().assign(1, column_);
        }
        if (!buffer->Busy()) return buffer.get();
    }
    return nullptr;
}

void OutputSurface::damageColumn(const PixelRect& r) {
    // In the column's buffer.
    const int x = r.left - column_.left, y = r.top - column_.top;
    if (globals_.compositorVersion >= 4) {
        wl_surface_damage_buffer(columnSurface_, x, y, r.width, r.height);
    } else {
        // Surface coordinates, rounded outwards.
        const int left = x / scale_, top = y / scale_;
        wl_surface_damage(columnSurface_, left, top, (x + r.width + scale_ - 1) / scale_ - left,
                          (y + r.height + scale_ - 1) / scale_ - top);
    }
}

void OutputSurface::draw() {
    if (!canvas_ || closed_ || !problem_.empty()) return;
    dirty_ = false;
    bool commitLayer = showBackground();
    if (!problem_.empty()) return;
    const PixelRect column = columnNow();
    const bool moved = column != column_;
    if (moved) {
        // A column of another place or size: new buffers, all of it new, and
        // the subsurface moved with the layer surface's next commit, which
        // then shows the column's frame too.
        column_ = column;
        for (auto& buffer : buffers_) buffer.reset();
        unreported_.assign(1, column_);
        if (subsurface_) {
            wl_subsurface_set_position(subsurface_, column_.left / scale_, 0);
            wl_subsurface_set_sync(subsurface_);
            commitLayer = true;
        }
    }
    // Only what lies in the column shows there; the rest is background.
    std::vector<PixelRect> changes;
    for (const PixelRect& r : canvas_->TakeChanges()) {
        const int left = std::max(r.left, column_.left), right = std::min(r.left + r.width, column_.left + column_.width);
        if (right > left) changes.push_back({left, r.top, right - left, r.height});
    }
    addAreas(unreported_, changes);
    for (auto& buffer : buffers_)
        if (buffer) addAreas(buffer->Stale(), changes);
    bool columnCommitted = false;
    if (column_.width <= 0) {
        // No line paints: nothing above the background.
        if (moved && subsurface_) {
            wl_surface_attach(columnSurface_, nullptr, 0, 0);
            wl_surface_commit(columnSurface_);
        }
        unreported_.clear();
    } else if (!unreported_.empty()) {
        ShmBuffer* buffer = freeBuffer();
        if (!buffer) {
            // Both buffers are with the compositor: the next tick tries again.
            dirty_ = problem_.empty();
            if (!problem_.empty()) return;
        } else {
            platform::PixelBuffer pixels = buffer->Pixels();
            pixels.left = column_.left;
            pixels.top = column_.top;
            canvas_->Paint(pixels, buffer->Stale());
            buffer->Drawn();
            wl_surface_attach(columnSurface_, buffer->Buffer(), 0, 0);
            for (const PixelRect& r : unreported_) damageColumn(r);
            unreported_.clear();
            frame_ = wl_surface_frame(columnSurface_);
            static const wl_callback_listener frameListener = {&OutputSurface::onFrameDone};
            wl_callback_add_listener(frame_, &frameListener, this);
            buffer->Attached();
            if (columnSurface_ != surface_) wl_surface_commit(columnSurface_);
            else commitLayer = true;
            columnCommitted = true;
        }
    }
    if (commitLayer) {
        wl_surface_commit(surface_);
        // The column's own commits show at once again.
        if (moved && subsurface_) wl_subsurface_set_desync(subsurface_);
    }
    if (!firstFrameDone_ && (commitLayer || columnCommitted)) {
        firstFrameDone_ = true;
        trace::FirstFrame(outputName_);
    }
}

}  // namespace wayland
