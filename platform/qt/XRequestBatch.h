#pragma once
// A paint's Composite requests, put together and written to the X server's
// socket in one go.
//
// Each request made through xcb takes the connection's lock, looks the
// extension up and copies itself into xcb's buffer, which costs more than
// the drawing asks of the client. A batch instead holds the socket's write
// side (xcb_take_socket) and writes its requests with one call
// (xcb_writev). When the program makes a request of xcb's on the
// connection, xcb takes the socket back, and the batch writes what it holds
// first: requests keep the order they were made in.
//
// xcb widens the server's 16-bit sequence numbers from the replies it sees,
// so a batch that takes the socket first asks for a reply (GetInputFocus,
// whose reply xcb is told to drop), and again before 32768 more requests.
//
// xcb may call back into a batch for as long as the connection is open: a
// batch lives as long as its connection.
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace platform::detail {

class XRequestBatch {
public:
    XRequestBatch(xcb_connection_t* conn, std::uint8_t renderMajor) : conn_(conn), renderMajor_(renderMajor) {}
    XRequestBatch(const XRequestBatch&) = delete;
    XRequestBatch& operator=(const XRequestBatch&) = delete;

    void Composite(std::uint8_t op, std::uint32_t src, std::uint32_t mask, std::uint32_t dst, std::int16_t srcX,
                   std::int16_t srcY, std::int16_t maskX, std::int16_t maskY, std::int16_t dstX, std::int16_t dstY,
                   std::uint16_t width, std::uint16_t height);
    // Writes the requests held; xcb's own buffer is the caller's to flush.
    void Send();

private:
    static void giveBack(void* batch);
    bool take();
    void write();
    void askForReply();
    template <class Request>
    void hold(const Request& request);

    xcb_connection_t* conn_;
    std::uint8_t renderMajor_;
    bool owned_ = false;
    std::uint64_t lastSequence_ = 0;  // of the last request written or held
    std::uint64_t sinceReply_ = 0;    // requests since the last one that asked for a reply
    std::vector<std::uint32_t> words_;
    std::uint64_t held_ = 0;                // requests in words_
    std::vector<std::uint64_t> replies_;    // sequences of held requests whose replies go
};

}  // namespace platform::detail
