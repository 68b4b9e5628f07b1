#include "platform/qt/XRequestBatch.h"

#include <sys/uio.h>
#include <xcb/render.h>
#include <xcb/xcbext.h>

#include <cstring>

namespace platform::detail {

namespace {
// Well below the 65536 requests after which a sequence number wraps.
constexpr std::uint64_t kRequestsBetweenReplies = 32768;
}  // namespace

void XRequestBatch::giveBack(void* batch) {
    auto* self = static_cast<XRequestBatch*>(batch);
    self->write();
    self->owned_ = false;
}

bool XRequestBatch::take() {
    if (owned_) return true;
    std::uint64_t sent = 0;
    if (!xcb_take_socket(conn_, &XRequestBatch::giveBack, this, 0, &sent)) return false;
    owned_ = true;
    lastSequence_ = sent;
    askForReply();
    return true;
}

void XRequestBatch::askForReply() {
    xcb_get_input_focus_request_t request{};
    request.major_opcode = XCB_GET_INPUT_FOCUS;
    request.length = sizeof request / 4;
    std::uint32_t words[sizeof request / 4];
    std::memcpy(words, &request, sizeof request);
    words_.insert(words_.end(), std::begin(words), std::end(words));
    ++held_;
    replies_.push_back(++lastSequence_);
    sinceReply_ = 0;
}

void XRequestBatch::Composite(std::uint8_t op, std::uint32_t src, std::uint32_t mask, std::uint32_t dst,
                              std::int16_t srcX, std::int16_t srcY, std::int16_t maskX, std::int16_t maskY,
                              std::int16_t dstX, std::int16_t dstY, std::uint16_t width, std::uint16_t height) {
    if (!take()) {
        // A connection that failed: xcb's own call does nothing either.
        xcb_render_composite(conn_, op, src, mask, dst, srcX, srcY, maskX, maskY, dstX, dstY, width, height);
        return;
    }
    if (sinceReply_ >= kRequestsBetweenReplies) askForReply();
    xcb_render_composite_request_t request{};
    request.major_opcode = renderMajor_;
    request.minor_opcode = XCB_RENDER_COMPOSITE;
    request.length = sizeof request / 4;
    request.op = op;
    request.src = src;
    request.mask = mask;
    request.dst = dst;
    request.src_x = srcX;
    request.src_y = srcY;
    request.mask_x = maskX;
    request.mask_y = maskY;
    request.dst_x = dstX;
    request.dst_y = dstY;
    request.width = width;
    request.height = height;
    std::uint32_t words[sizeof request / 4];
    std::memcpy(words, &request, sizeof request);
    words_.insert(words_.end(), std::begin(words), std::end(words));
    ++held_;
    ++lastSequence_;
    ++sinceReply_;
}

void XRequestBatch::Send() { write(); }

void XRequestBatch::write() {
    if (held_ == 0) return;
    iovec vector{words_.data(), words_.size() * sizeof(std::uint32_t)};
    xcb_writev(conn_, &vector, 1, held_);
    words_.clear();
    held_ = 0;
    for (std::uint64_t sequence : replies_) xcb_discard_reply64(conn_, sequence);
    replies_.clear();
}

}  // namespace platform::detail
