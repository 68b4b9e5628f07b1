// The label renderer's batch of Composite requests on a connection of the
// test's own to the display: requests written in batches, with xcb's own
// requests in between, keep their order and their sequence numbers, past
// the 16-bit wrap of the server's numbers. An error of a batched request
// names that request, and a reply xcb waits for is the one it asked for.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/render.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/qt/XRequestBatch.h"

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// A 1 × 1 ARGB picture to draw on, and the render extension's numbers.
struct Scene {
    xcb_connection_t* conn = nullptr;
    std::uint8_t renderMajor = 0, renderFirstError = 0;
    xcb_render_picture_t picture = 0;

    Scene() {
        conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn)) return;
        const xcb_query_extension_reply_t* render = xcb_get_extension_data(conn, &xcb_render_id);
        if (!render || !render->present) return;
        renderMajor = render->major_opcode;
        renderFirstError = render->first_error;
        Owned<xcb_render_query_pict_formats_reply_t> formats(
            xcb_render_query_pict_formats_reply(conn, xcb_render_query_pict_formats(conn), nullptr));
        xcb_render_pictformat_t argb = 0;
        for (auto f = xcb_render_query_pict_formats_formats_iterator(formats.get()); f.rem;
             xcb_render_pictforminfo_next(&f))
            if (f.data->depth == 32 && f.data->direct.alpha_mask == 0xFF) argb = f.data->id;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        const xcb_pixmap_t pixmap = xcb_generate_id(conn);
        xcb_create_pixmap(conn, 32, pixmap, root, 1, 1);
        picture = xcb_generate_id(conn);
        xcb_render_create_picture(conn, picture, pixmap, argb, 0, nullptr);
        xcb_free_pixmap(conn, pixmap);
    }
    ~Scene() {
        if (conn) xcb_disconnect(conn);
    }

    // A reply to an xcb request made now, waited for at most 10 s: a reply
    // matched to the wrong request never comes.
    bool RoundTripAnswers() const {
        const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(conn);
        xcb_flush(conn);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply(conn, cookie.sequence, &reply, &error)) {
                const bool answered = reply != nullptr;
                std::free(reply);
                std::free(error);
                return answered;
            }
            if (xcb_connection_has_error(conn)) return false;
            pollfd fd{xcb_get_file_descriptor(conn), POLLIN, 0};
            poll(&fd, 1, 100);
        }
        return false;
    }
};

TEST(XRequestBatchE2e, BatchedRequestsKeepTheirSequenceNumbersPastTheWrap) {
    Scene scene;
    ASSERT_FALSE(xcb_connection_has_error(scene.conn)) << "no X server on DISPLAY";
    ASSERT_NE(scene.picture, 0u) << "the X server has no RENDER extension";
    platform::detail::XRequestBatch batch(scene.conn, scene.renderMajor);
    // 80,000 empty Composites in batches of seven, as ticks write them, and
    // now and then a request of xcb's own, which takes the socket back.
    const xcb_rectangle_t none{0, 0, 0, 0};
    for (int tick = 0; tick < 80000 / 7; ++tick) {
        for (int line = 0; line < 7; ++line)
            batch.Composite(XCB_RENDER_PICT_OP_OVER, scene.picture, XCB_NONE, scene.picture, 0, 0, 0, 0, 0, 0, 0, 0);
        if (tick % 1000 == 999)
            xcb_render_fill_rectangles(scene.conn, XCB_RENDER_PICT_OP_SRC, scene.picture, {0, 0, 0, 0}, 1, &none);
        batch.Send();
    }
    // One that fails (no such source picture), then one of xcb's own.
    batch.Composite(XCB_RENDER_PICT_OP_OVER, 0x1fffffff, XCB_NONE, scene.picture, 0, 0, 0, 0, 0, 0, 1, 1);
    batch.Send();
    const unsigned after = xcb_render_fill_rectangles(scene.conn, XCB_RENDER_PICT_OP_SRC, scene.picture,
                                                       {0, 0, 0, 0}, 1, &none).sequence;
    ASSERT_TRUE(scene.RoundTripAnswers());

    // The one error there is names the failed request: the one before xcb's.
    int errors = 0;
    while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(scene.conn)}) {
        ASSERT_EQ(event->response_type, 0) << "an event, not an error";
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event.get());
        EXPECT_EQ(error->error_code, scene.renderFirstError + XCB_RENDER_PICTURE);
        EXPECT_EQ(error->full_sequence, after - 1);
        ++errors;
    }
    EXPECT_EQ(errors, 1);
}

}  // namespace
