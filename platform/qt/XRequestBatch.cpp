/*
 * Gathers Composite requests as raw words in one buffer and writes them to the X socket in a
 * single call. The first request takes the socket from xcb and queues a reply request ahead of it;
 * later ones are only appended. The buffer goes out on Send or when xcb wants the socket back, and
 * the socket stays owned across Send.
 */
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

// xcb calls this to get its socket back. The held requests must go out before it returns, or xcb's
// next request would overtake them and take their sequence numbers.
void XRequestBatch::giveBack(void* batch) {
    auto* self = static_cast<XRequestBatch*>(batch);
    self->write();
    self->owned_ = false;
}

// Numbering restarts from what xcb reports as sent: after 100, the reply request is 101 and the
// first Composite 102.
bool XRequestBatch::take() {
    if (owned_) return true;
    std::uint64_t sent = 0;
    if (!xcb_take_socket(conn_, &XRequestBatch::giveBack, this, 0, &sent)) return false;
    owned_ = true;
    lastSequence_ = sent;
    askForReply();
    return true;
}

// A request's words, held until the batch is written.
template <class Request>
void XRequestBatch::hold(const Request& request) {
    static_assert(sizeof request % 4 == 0, "X requests are whole words");
    std::uint32_t words[sizeof request / 4];
    std::memcpy(words, &request, sizeof request);
    words_.insert(words_.end(), std::begin(words), std::end(words));
    ++held_;
    ++lastSequence_;
}

void XRequestBatch::askForReply() {
    const xcb_get_input_focus_request_t request{XCB_GET_INPUT_FOCUS, 0, sizeof request / 4};
    hold(request);
    replies_.push_back(lastSequence_);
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
    // The count runs on across Send, since numbering continues for as long as the socket is owned.
    if (sinceReply_ >= kRequestsBetweenReplies) askForReply();
    const xcb_render_composite_request_t request{renderMajor_, XCB_RENDER_COMPOSITE, sizeof request / 4, op, {},
                                                 src, mask, dst, srcX, srcY, maskX, maskY, dstX, dstY, width, height};
    hold(request);
    ++sinceReply_;
}

void XRequestBatch::Send() { write(); }

void XRequestBatch::write() {
    if (held_ == 0) return;
    iovec vector{words_.data(), words_.size() * sizeof(std::uint32_t)};
    xcb_writev(conn_, &vector, 1, held_);
    words_.clear();
    held_ = 0;
    // Discarding comes after the write, when xcb knows these sequence numbers as sent.
    for (std::uint64_t sequence : replies_) xcb_discard_reply64(conn_, sequence);
    replies_.clear();
}

}  // namespace platform::detail
