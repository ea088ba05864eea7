// Another program's request that the running runner open a report: a socket of the program's
// name in the user's private socket folder, where a peer sends an initiate (the application's
// name) and then the execute text, and gets the answers the application events give.
//
// A thread waits on the socket, so that a peer is served while the runner's loop waits on
// the display; it never touches the run: it checks the peer (same user only, by the socket
// stand-in's credential check), reads the two frames within a bounded size and time, and
// hands the execute text to the loop's thread as a toolkit callback event. The loop's thread
// runs it through app_event_handler and sends the answer; requests run one at a time, in the
// order they came, and none before the start-up work (the command line's logon) is over.
//
// Lifetime: the thread runs from the window system's start (app_execute_listen) to the end of
// the outermost loop (app_execute_stop); requests still waiting then are closed unanswered.
// The listener record itself lives as long as the start request (app_execute_release), so a
// callback event can always find it.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kolvane.h"
#include "net.h"
#include "win.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

// A peer's frames are small: an application's name and an execute text of which 511
// characters are looked at. Anything larger, or slower than this, is dropped.
constexpr size_t kLargestFrame = 4096;
constexpr int kPeerMilliseconds = 5000;
constexpr int kRetryMilliseconds = 1000;
// A toolkit callback event: the node's target (word 1) is the record of callback and data.
constexpr uintptr_t kCallbackEvent = 0x3001;

struct pending_execute {
    int fd;
    std::string text;
};

const char *program_name(int32_t program_type)
{
    return program_type == 1 ? "k25des32" : program_type == 2 ? "brisolt32" : nullptr;
}

// One whole frame within the bounds, or false.
bool read_frame(int fd, net_reader *reader, net_header *header, std::vector<uint8_t> *data)
{
    for (;;) {
        const int taken = net_reader_take(reader, header, data);
        if (taken == NET_OK)
            return data->size() <= kLargestFrame;
        if (taken != NET_MORE || reader->bytes.size() > kLargestFrame + NET_HEADER_SIZE)
            return false;
        size_t ready = 0;
        if (net_wait(&fd, 1, kPeerMilliseconds, &ready) != NET_OK || net_reader_fill(fd, reader) != NET_OK)
            return false;
    }
}

std::string frame_text(const std::vector<uint8_t> &data)
{
    const auto *bytes = reinterpret_cast<const char *>(data.data());
    return std::string(bytes, strnlen(bytes, data.size()));
}

void answer(int fd, net_message message, uint32_t value)
{
    net_header header;
    header.message = message;
    header.value = value;
    net_send(fd, header, nullptr, 0);
}

}  // namespace

struct execute_listener {
    void *callback_record[2];  // what the toolkit calls for a posted request
    ut_context *tk;
    shell_start_request *request;
    int32_t program_type;
    uint32_t loop_thread;
    int listen_fd = -1;
    int stop_fd = -1;
    std::thread thread;
    std::mutex lock;
    std::deque<pending_execute> waiting;
};

namespace {

int post_waiting(execute_listener *listener)
{
    ui_event event{};
    event.word[0] = kCallbackEvent;
    event.word[1] = reinterpret_cast<uintptr_t>(listener->callback_record);
    return uiezPostTimer(listener->tk, listener->loop_thread, &event);
}

// The loop's thread: the oldest waiting request through the application events. There may be
// more events than requests (each request's own, the retries): the extra ones find none.
int run_waiting(ut_context *tk, ui_event *, void *data)
{
    auto *listener = static_cast<execute_listener *>(data);
    pending_execute next{-1, {}};
    {
        std::lock_guard<std::mutex> hold(listener->lock);
        if (listener->waiting.empty())
            return 0;
        next = std::move(listener->waiting.front());
        listener->waiting.pop_front();
    }
    // One report at a time: while the shell is busy with a run (from its menus or an earlier
    // request), a request waits for its end, as a run inside the first would share its state.
    // A request that comes before the start-up work is over waits for it too: until the
    // command line's logon is done, the run would ask for a logon of its own.
    run_context *rc = listener->request->rc;
    if (!listener->request->started || (rc->ui_shell && (rc->ui_shell->state_words[8] & 1u))) {
        std::lock_guard<std::mutex> hold(listener->lock);
        listener->waiting.push_front(std::move(next));
        return 0;
    }
    ui_event execute{};
    execute.word[0] = 33767;
    execute.word[2] = reinterpret_cast<uintptr_t>(next.text.c_str());
    app_event_handler(tk, &execute, listener->request);
    answer(next.fd, NET_DONE, static_cast<uint32_t>(execute.word[3]));
    close(next.fd);
    // Requests that came during the run wait behind it; from this thread the event goes
    // straight onto the toolkit's list.
    bool more = false;
    {
        std::lock_guard<std::mutex> hold(listener->lock);
        more = !listener->waiting.empty();
    }
    if (more)
        post_waiting(listener);
    return 0;
}

// One peer: initiate, then execute. Gives true when the request went to the loop, which
// then owns the connection.
bool serve(execute_listener *listener, int fd)
{
    net_reader reader;
    net_header header;
    std::vector<uint8_t> data;
    if (!read_frame(fd, &reader, &header, &data) || header.message != NET_INITIATE)
        return false;
    const std::string application = frame_text(data);
    const int32_t accepted = app_accepts_initiate(application.c_str(), listener->program_type);
    answer(fd, NET_ACK, static_cast<uint32_t>(accepted));
    if (!accepted || !read_frame(fd, &reader, &header, &data) || header.message != NET_CALL)
        return false;
    {
        std::lock_guard<std::mutex> hold(listener->lock);
        listener->waiting.push_back({fd, frame_text(data)});
    }
    if (post_waiting(listener) == 0)
        return true;
    std::lock_guard<std::mutex> hold(listener->lock);
    listener->waiting.pop_back();
    return false;
}

bool any_waiting(execute_listener *listener)
{
    std::lock_guard<std::mutex> hold(listener->lock);
    return !listener->waiting.empty();
}

void listen_loop(execute_listener *listener)
{
    const int fds[2] = {listener->listen_fd, listener->stop_fd};
    for (;;) {
        // While requests wait, the loop is asked again each second: a run's own message pump
        // may have taken the toolkit's wake-up, and a busy shell puts a request back.
        size_t ready = 0;
        const int waited = net_wait(fds, 2, any_waiting(listener) ? kRetryMilliseconds : -1, &ready);
        if (waited == NET_TIMEOUT) {
            post_waiting(listener);
            continue;
        }
        if (waited != NET_OK || ready == 1)
            return;
        int fd = -1;
        // A peer of another user is closed by the accept itself.
        if (net_accept(listener->listen_fd, &fd) != NET_OK)
            continue;
        if (!serve(listener, fd))
            close(fd);
    }
}

}  // namespace

void app_execute_listen(ut_context *tk, shell_start_request *request)
{
    run_context *rc = request ? request->rc : nullptr;
    const char *name = rc ? program_name(rc->program_type) : nullptr;
    if (!name || request->execute)
        return;
    auto *listener = new execute_listener;
    listener->callback_record[0] = reinterpret_cast<void *>(run_waiting);
    listener->callback_record[1] = listener;
    listener->tk = tk;
    listener->request = request;
    listener->program_type = rc->program_type;
    listener->loop_thread = win_thread_id();
    request->execute = listener;
    // A second copy of the program finds the name taken and serves no requests: the first
    // copy does.
    if (net_listen(name, &listener->listen_fd) != NET_OK) {
        listener->listen_fd = -1;
        return;
    }
    listener->stop_fd = eventfd(0, EFD_CLOEXEC);
    if (listener->stop_fd < 0) {
        net_unlisten(listener->listen_fd, name);
        listener->listen_fd = -1;
        return;
    }
    listener->thread = std::thread(listen_loop, listener);
}

void app_execute_stop(shell_start_request *request)
{
    execute_listener *listener = request ? request->execute : nullptr;
    if (!listener || listener->listen_fd < 0)
        return;
    const uint64_t one = 1;
    while (write(listener->stop_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    listener->thread.join();
    close(listener->stop_fd);
    listener->stop_fd = -1;
    net_unlisten(listener->listen_fd, program_name(listener->program_type));
    listener->listen_fd = -1;
    std::lock_guard<std::mutex> hold(listener->lock);
    for (const pending_execute &left : listener->waiting)
        close(left.fd);
    listener->waiting.clear();
}

void app_execute_release(shell_start_request *request)
{
    if (!request || !request->execute)
        return;
    app_execute_stop(request);
    delete request->execute;
    request->execute = nullptr;
}
