// Fuzz target: the SMTP client's reading of a server's replies. A server on the loopback
// address answers a send with the input as its whole reply stream, then closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "mail.h"

namespace {

// Each run opens a listening socket on the loopback address, names it in QUENDAL_SMTP_SERVER and
// sends one message through the public mail calls, while serve plays the server on a second
// thread. serve takes one connection and writes the input without waiting for commands, so the
// replies do not depend on what the client asks.
void serve(int listener, const uint8_t *data, size_t size)
{
    const int peer = accept(listener, nullptr, nullptr);
    if (peer < 0)
        return;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = send(peer, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // Ending just the sending side gives the client an end of stream after the last input byte.
    // Reading until it closes keeps unread commands from turning the close into a reset that could
    // discard replies.
    shutdown(peer, SHUT_WR);
    char sink[4096];
    while (recv(peer, sink, sizeof sink, 0) > 0) {
    }
    close(peer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays 0, so bind picks a free one and getsockname reads it back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return 0;
    }
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    setenv("QUENDAL_SMTP_SERVER", server.c_str(), 1);
    std::thread peer(serve, listener, data, size);
    uintptr_t session = 0;
    mail_recipient *to = nullptr;
    if (mail_logon(nullptr, nullptr, 0, &session) == MAIL_SUCCESS &&
        mail_resolve_name(session, "a@x", 0, &to) == MAIL_SUCCESS) {
        mail_message message{nullptr, "text", 1, to, 0, nullptr};
        mail_send(session, &message, 0);
    }
    mail_free_buffer(to);
    if (session)
        mail_logoff(session);
    // The thread uses the listener and the input, so it must end before either goes.
    peer.join();
    close(listener);
    return 0;
}
