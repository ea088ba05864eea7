// The daemon side: a daemon context listens on an address, accepts connections into free
// slots and answers every procedure by calling the server application's callbacks; a kept
// get-command or synchronous-run call is answered later. A refused or failed call drops the
// connection. File names the peer sends are plain names inside the configured directory.
//
// One loop serves every connection, so no peer may hold it: a connection's bytes are taken
// off its socket as they come, and its call is dispatched only once a whole message is there.
// A peer that stops halfway through a message is dropped after the deadline, and every wait
// on a socket inside a call (a message too large to gather first, a reply the peer does not
// read) fails after the same deadline.
//
// Entry points: yulctid_InitDaemon, yulctll_ListenLoop, yulctfd_DaemonDisconnect,
// yulctcl_CommandLine, yulctsd_SyncJobDone.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client_internal.h"
#include "naming.h"
#include "netlayer.h"
#include "tcp.h"

bool yulct_convert_text(const yulct_context *c, const yulct_slot &slot, bool to_peer, const char *text, size_t length,
                        std::string *out)
{
    const ls_handle *to = to_peer ? &slot.peer_set : &c->set;
    const ls_handle *from = to_peer ? &c->set : &slot.peer_set;
    out->clear();
    if (length == 0)
        return true;
    const int ratio = ls_conversion_ratio(to, from, c->language);
    if (ratio <= 0)
        return false;
    out->resize(length * static_cast<size_t>(ratio));
    const size_t n = ls_convert(out->data(), to, out->size(), text, from, length, c->language);
    out->resize(n);
    return n != 0;
}

namespace {

bool daemon_context(const yulct_context *c) { return c && c->kind == 1; }

// How long a peer may take to send the rest of a message, or to take a reply.
constexpr int kPeerDeadlineMs = 10000;
// A message gathered before its call runs is at most this long; a longer one is read by the
// call itself, within the deadline.
constexpr size_t kGatherLimit = size_t(1) << 20;

// Whether the bytes hold a whole message of the call streams: the sender's representation
// first when it is the peer's first message (a length byte and the rest of it), then
// fragments, each a 4-byte header (the length, the top bit on the last one) and its bytes.
bool whole_message(const std::vector<uint8_t> &bytes, bool described)
{
    size_t at = 0;
    if (!described) {
        if (bytes.empty())
            return false;
        at = bytes[0];
        // A representation too short to be one is the stream's to refuse.
        if (at < 4)
            return true;
    }
    for (;;) {
        if (bytes.size() < at + 4)
            return false;
        uint32_t word = 0;
        for (int k = 0; k < 4; ++k)
            word |= static_cast<uint32_t>(bytes[at + static_cast<size_t>(k)]) << (8 * k);
        const size_t length = word & 0x7fffffffu;
        // A fragment longer than anything gathered is read by the call itself.
        if (length > kGatherLimit)
            return true;
        at += 4 + length;
        if (bytes.size() < at)
            return false;
        if (word & 0x80000000u)
            return true;
    }
}

// A name that stays inside its directory: not empty, no drive, no separator, no parent.
bool plain_file_name(const char *name)
{
    if (!name || !*name || std::strlen(name) > 255)
        return false;
    if (std::strpbrk(name, "/\\:"))
        return false;
    return std::strcmp(name, "..") != 0 && std::strcmp(name, ".") != 0;
}

void accept_connection(yulct_context *c)
{
    size_t index = 0;
    while (index < c->slots.size() && c->slots[index].state != 0)
        ++index;
    if (index == c->slots.size())
        return;
    int fd = -1;
    if (net_tcp_accept(c->listen_fd, &fd) != 0)
        return;
    net_tcp_set_deadline(fd, kPeerDeadlineMs);
    yulct_slot &s = c->slots[index];
    s = yulct_slot{};
    s.connection.fd = fd;
    ncr_address address;
    address.transport = "BNS";
    address.connection = &s.connection;
    if (ncr_bind(c->routines, &s.binding, 32768, address) != 0) {
        net_tcp_close(fd);
        s = yulct_slot{};
        return;
    }
    s.state = 2;
}

uint32_t open_session(yulct_context *c, yulct_slot &s, int32_t slot)
{
    yulct_request &r = c->record;
    s.peer_kind = r.peer_kind;
    s.level = r.level < 6 ? r.level : 6;
    s.peer_charset = static_cast<int16_t>(r.charset);
    // An opener of another set is served when its set takes a test text from the daemon's.
    if (r.charset != c->charset) {
        s.peer_set = c->set;
        std::string probe;
        if (!ls_handle_switch_charset(&s.peer_set, r.charset, c->language) ||
            !yulct_convert_text(c, s, true, "abc", 3, &probe) || probe.empty())
            return YULCT_CHARSET;
        s.converts = true;
    }
    uint8_t peer_public[36];
    const uint32_t peer_length = r.unique_length;
    std::memcpy(peer_public, r.unique, sizeof peer_public);
    if (c->callbacks.connection(c->user_data, slot, 1, r.peer_kind, r.engine))
        return YULCT_REFUSED;
    if (yulct_key_begin(s, r) != 0 || yulct_key_finish(s, peer_public, peer_length, false) != 0)
        return YULCT_OPEN_FAILED;
    // The opener sent no key string: none is answered, and nothing is enciphered.
    if (peer_length == 0)
        r.unique_length = 0;
    r.reply_level = 6;
    s.state = 1;
    return 0;
}

struct dispatch_state {
    yulct_context *c;
    int32_t slot;
    ncr_call *call;
};

uint32_t receive(dispatch_state &d, int code)
{
    return ncr_receive_request(d.call, yulct_request_coders[code], d.c) ? YULCT_CALL_FAILED : 0;
}

uint32_t reply(dispatch_state &d, int code)
{
    const uint32_t e = ncr_send_reply(d.call, yulct_reply_coders[code], d.c) ? YULCT_CALL_FAILED : 0;
    ncr_end_call(d.call);
    return e;
}

// One call on a slot; 0 to go on, 1 when the listen loop must end.
uint32_t dispatch_call(yulct_context *c, int32_t slot)
{
    yulct_slot &s = c->slots[slot];
    ncr_call_descriptor descriptor{};
    std::string id;
    ncr_call *call = nullptr;
    dispatch_state d{c, slot, nullptr};
    uint32_t failure = 0;
    int end_loop = 0;
    if (ncr_receive_call(s.binding, &call, &descriptor, &id) != 0) {
        yulctfd_DaemonDisconnect(c, slot);
        return 0;
    }
    d.call = call;
    c->current = slot;
    yulct_request &r = c->record;
    const int code = descriptor.procedure - 100;
    const bool engine = s.peer_kind == 2;
    if (code < 1 || code > 18 || id != yulct_interface_id || (code == 1) != (s.state == 2)) {
        failure = YULCT_CALL_FAILED;
    } else {
        switch (code) {
        case 1:
            failure = receive(d, 1);
            if (!failure)
                failure = open_session(c, s, slot);
            if (!failure)
                failure = reply(d, 1);
            break;
        case 2:
            ncr_end_call(call);
            yulctfd_DaemonDisconnect(c, slot);
            return 0;
        case 3:
        case 4: {
            if (s.state != 1 || (code == 4 && engine)) {
                failure = YULCT_CALL_FAILED;
                break;
            }
            if ((failure = receive(d, code)))
                break;
            int32_t job = 0, pending = 0;
            c->callbacks.run(c->user_data, slot, r.user, r.command_line ? r.command_line : "", code == 4, &job,
                             &pending);
            yulct_set_text(r.command_line, nullptr);
            if (code == 3) {
                r.job = job;
                failure = reply(d, 3);
                break;
            }
            if (pending) {
                s.state = 4;
                s.pending = call;
                return 0;
            }
            r.command_job = job;
            yulct_set_text(r.result.text, nullptr);
            r.result = yulct_status_value{};
            if (job > 0) {
                int32_t job_status = 0, kind = 0, more = 0;
                char *name = nullptr;
                c->callbacks.job_info(c->user_data, slot, job, r.user, &job_status, &r.result, &name, &kind, &more);
            } else {
                r.result.tag = job == -1 ? 8 : 5;
            }
            failure = reply(d, 4);
            r.result.text = nullptr;  // the application's
            break;
        }
        case 5:
            if (s.state != 1 || !engine) {
                failure = YULCT_CALL_FAILED;
                break;
            }
            s.state = 3;
            s.pending = call;
            c->callbacks.get_command(c->user_data, slot);
            return 0;
        case 6:
        case 16:
        case 17:
            if (s.state != 1 || !engine) {
                failure = YULCT_CALL_FAILED;
                break;
            }
            if ((failure = receive(d, code)))
                break;
            r.cancel = 0;
            if (code == 6)
                c->callbacks.run_status(c->user_data, slot, &r.status, r.engine_value, &r.cancel);
            else if (code == 16)
                c->callbacks.destination(c->user_data, slot, r.format_kind, r.destination_type, r.destination_name,
                                         r.cache_file, &r.cancel);
            else
                c->callbacks.cache_file(c->user_data, slot, r.cache_file, r.engine_value, &r.cancel);
            failure = reply(d, code);
            break;
        case 7: {
            if (s.state != 1) {
                failure = YULCT_CALL_FAILED;
                break;
            }
            c->callbacks.server_status(c->user_data, slot, r.counters, &r.counter8, &r.server_date);
            syulctmn_GetMachName(c, r.machine);
            failure = reply(d, 7);
            break;
        }
        case 8:
            if (s.state != 1 || (failure = receive(d, 8)))
                break;
            r.listing_count = 0;
            c->callbacks.queue_listing(c->user_data, slot, &r.listing_flags, r.listing_limit, r.user,
                                       &r.listing_count, r.listing.data(), &r.listing_date, &r.listing_sequence,
                                       &r.listing_state);
            if (r.listing_count > YULCT_LISTING_MAX)
                r.listing_count = YULCT_LISTING_MAX;
            failure = reply(d, 8);
            for (uint32_t i = 0; i < r.listing_count; ++i) {
                yulct_queue_entry &e = r.listing[i];
                e.text1 = e.text2 = e.text3 = e.status.text = nullptr;
            }
            break;
        case 9:
        case 18: {
            if (s.state != 1 || (failure = receive(d, code)))
                break;
            char *name = nullptr;
            int32_t kind = 0, more = 0;
            if (code == 9) {
                yulct_set_text(r.status.text, nullptr);
                r.status = yulct_status_value{};
                c->callbacks.job_info(c->user_data, slot, r.job, r.user, &r.job_status, &r.status, &name, &kind, &more);
                r.output_flags = kind == 1 ? 1 : kind == 2 ? 5 : kind == 3 ? 8 : 0;
            } else {
                c->callbacks.next_output(c->user_data, slot, r.job, r.user, r.file_sequence, &name, &more);
                r.output_flags = 0;
            }
            if (more)
                r.output_flags |= 2;
            yulct_set_text(r.output_file, nullptr);
            r.output_file = name;
            failure = reply(d, code);
            // The texts the application handed back stay the application's.
            r.output_file = nullptr;
            if (code == 9)
                r.status.text = nullptr;
            break;
        }
        case 10:
            if (s.state != 1 || (failure = receive(d, 10)))
                break;
            {
                const void *argument = r.job_operation == 1 ? static_cast<const void *>(r.new_schedule)
                                       : r.job_operation == 2 ? static_cast<const void *>(&r.new_position)
                                                              : nullptr;
                c->callbacks.job_operation(c->user_data, slot, r.job, r.job_operation, argument, r.user,
                                           &r.operation_result);
            }
            failure = reply(d, 10);
            break;
        case 11:
            if (s.state != 1 || (failure = receive(d, 11)))
                break;
            {
                const char *texts[2] = {r.admin_user, r.admin_password};
                const void *argument = r.admin_operation == 0 || r.admin_operation == 3 ? static_cast<const void *>(texts)
                                       : r.admin_operation == 1 ? static_cast<const void *>(r.engine_counts)
                                       : r.admin_operation == 2 ? static_cast<const void *>(&r.shutdown_mode)
                                       : r.admin_operation == 4 ? static_cast<const void *>(&r.counters[6])
                                                                : nullptr;
                end_loop = c->callbacks.administration(c->user_data, slot, r.admin_operation, argument,
                                                       &r.operation_result);
            }
            yulct_set_text(r.admin_user, nullptr);
            yulct_set_text(r.admin_password, nullptr);
            failure = reply(d, 11);
            break;
        case 12:
        case 13: {
            if (s.state != (code == 12 ? 1 : 5) || (failure = receive(d, code)))
                break;
            yulct_chunk &k = r.chunk;
            if (code == 13 && k.status) {
                // The client gave up: no reply, the transfer ends.
                yulct_local_file_close(s);
                ncr_end_call(call);
                s.state = 1;
                return 0;
            }
            uint32_t status = 0;
            if (code == 12) {
                if (!plain_file_name(k.file_name) ||
                    yulct_local_file_create(s, yulct_add_path_separator(c->source_dir) + k.file_name, k.text_mode,
                                            k.replace))
                    status = YULCT_LEVEL_OR_FILE;
            }
            if (!status && yulct_local_file_write(s, k.data, k.length, k.more))
                status = YULCT_LEVEL_OR_FILE;
            k.status = status;
            failure = reply(d, code);
            s.state = !failure && !status && k.more ? 5 : 1;
            if (status)
                yulct_local_file_close(s);
            break;
        }
        case 14:
        case 15: {
            if (s.state != (code == 14 ? 1 : 6) || (failure = receive(d, code)))
                break;
            yulct_chunk &k = r.chunk;
            if (code == 15 && k.status) {
                yulct_local_file_close(s);
                ncr_end_call(call);
                s.state = 1;
                return 0;
            }
            uint32_t status = 0;
            if (code == 14) {
                if (!plain_file_name(k.file_name) ||
                    yulct_local_file_open(s, yulct_add_path_separator(c->cache_dir) + k.file_name, k.text_mode, k))
                    status = YULCT_LEVEL_OR_FILE;
            } else if (yulct_local_file_read(s, k)) {
                status = YULCT_LEVEL_OR_FILE;
            }
            k.status = status;
            if (status)
                k.more = 0;
            failure = reply(d, code);
            s.state = !failure && !status && k.more ? 6 : 1;
            if (status)
                yulct_local_file_close(s);
            break;
        }
        default: failure = YULCT_CALL_FAILED; break;
        }
    }
    if (failure) {
        ncr_end_call(call);
        yulct_local_file_close(s);
        yulctfd_DaemonDisconnect(c, slot);
    }
    return end_loop ? 1 : 0;
}

} // namespace

uint32_t yulctid_InitDaemon(yulct_context *c)
{
    if (!daemon_context(c))
        return YULCT_BAD_CONTEXT;
    if (c->listen_address.size() > 255)
        return YULCT_UNKNOWN_SERVER;
    char address[4096];
    if (nnf_resolve(c->network, c->listen_address.c_str(), address, sizeof address) != 0)
        return YULCT_UNKNOWN_SERVER;
    nl_nv *binding = nullptr;
    if (nlnvcrb(address, std::strlen(address), &binding) != 0)
        return YULCT_UNKNOWN_SERVER;
    const char *host = nlnvgap(binding, "HOST");
    const char *port = nlnvgap(binding, "PORT");
    const int number = port ? std::atoi(port) : -1;
    const int e = number < 0 ? EINVAL : net_tcp_listen(host ? host : "127.0.0.1", number, &c->listen_fd, &c->listen_port);
    nlnvdeb(binding);
    if (e)
        return YULCT_LISTEN_FAILED;
    c->initialised = true;
    return 0;
}

int32_t yulct_listen_port(const yulct_context *c)
{
    return c ? c->listen_port : 0;
}

namespace {

// Takes what a slot's peer has sent off its socket: 1 when a whole message is there to
// dispatch, 0 to wait for more, -1 when the peer closed or broke the connection.
int gather(yulct_slot &s)
{
    std::vector<uint8_t> &ahead = s.connection.ahead;
    uint8_t buffer[16384];
    bool closed = false;
    while (ahead.size() < kGatherLimit) {
        const long n = net_tcp_recv_now(s.connection.fd, buffer, sizeof buffer);
        if (n == -2)
            break;
        if (n <= 0) {
            closed = true;
            break;
        }
        ahead.insert(ahead.end(), buffer, buffer + n);
    }
    if (!ahead.empty() && (whole_message(ahead, s.described) || ahead.size() >= kGatherLimit)) {
        s.partial = false;
        return 1;
    }
    if (closed)
        return -1;
    if (!s.partial && !ahead.empty()) {
        s.partial = true;
        s.partial_since = std::chrono::steady_clock::now();
    }
    return 0;
}

} // namespace

int32_t yulct_peer_uid(const yulct_context *c, int32_t slot, uint32_t *uid)
{
    if (!daemon_context(c) || slot < 0 || static_cast<size_t>(slot) >= c->slots.size() || c->slots[slot].state == 0)
        return 1;
    unsigned id = 0;
    if (net_tcp_peer_uid(c->slots[slot].connection.fd, &id) != 0)
        return 1;
    *uid = id;
    return 0;
}

uint32_t yulctll_ListenLoop(yulct_context *c)
{
    if (!daemon_context(c) || !c->initialised)
        return YULCT_BAD_CONTEXT;
    std::vector<int> fds;
    std::vector<int32_t> owners;
    std::vector<size_t> ready;
    for (;;) {
        fds.clear();
        owners.clear();
        // With every slot taken, further connections wait unanswered until one frees.
        bool free_slot = false;
        for (const yulct_slot &s : c->slots)
            free_slot = free_slot || s.state == 0;
        if (free_slot) {
            fds.push_back(c->listen_fd);
            owners.push_back(-1);
        }
        // A peer that left a message half sent past the deadline is dropped; the wait lasts
        // no longer than the nearest such deadline.
        const auto now = std::chrono::steady_clock::now();
        int timeout = c->callbacks.idle ? 200 : -1;
        for (size_t i = 0; i < c->slots.size(); ++i) {
            yulct_slot &s = c->slots[i];
            if (s.state == 0 || !s.partial)
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  s.partial_since + std::chrono::milliseconds(kPeerDeadlineMs) - now)
                                  .count();
            if (left <= 0) {
                yulctfd_DaemonDisconnect(c, static_cast<int32_t>(i));
                continue;
            }
            timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
        }
        for (size_t i = 0; i < c->slots.size(); ++i)
            // A slot whose call is kept waits for the application, not for its peer; the peer
            // of such a slot can only close, which the next dispatch sees.
            if (c->slots[i].state != 0) {
                fds.push_back(c->slots[i].connection.fd);
                owners.push_back(static_cast<int32_t>(i));
            }
        ready.resize(fds.size());
        const int n = net_event_wait(fds.data(), fds.size(), timeout, ready.data());
        if (n < 0)
            return YULCT_NETWORK_INIT;
        for (int k = n; k-- > 0;) {
            const int32_t owner = owners[ready[static_cast<size_t>(k)]];
            if (owner < 0) {
                accept_connection(c);
                continue;
            }
            yulct_slot &s = c->slots[static_cast<size_t>(owner)];
            if (s.state == 3 || s.state == 4) {
                // Data while a call is kept: only a close can come, and it ends the slot.
                yulctfd_DaemonDisconnect(c, owner);
                continue;
            }
            if (s.state == 0)
                continue;
            const int gathered = gather(s);
            if (gathered < 0) {
                yulctfd_DaemonDisconnect(c, owner);
                continue;
            }
            if (gathered == 0)
                continue;
            if (dispatch_call(c, owner))
                return 0;
            if (s.state != 0)
                s.described = true;
        }
        if (c->callbacks.idle && c->callbacks.idle(c->user_data))
            return 0;
    }
}

uint32_t yulctfd_DaemonDisconnect(yulct_context *c, int32_t slot)
{
    if (!daemon_context(c))
        return YULCT_BAD_CONTEXT;
    if (slot < 0 || static_cast<size_t>(slot) >= c->slots.size() || c->slots[slot].state == 0)
        return 0;
    yulct_slot &s = c->slots[slot];
    const bool opened = s.state != 2;
    yulct_local_file_close(s);
    if (s.pending)
        ncr_end_call(s.pending);
    if (s.binding)
        ncr_unbind(s.binding);
    net_tcp_close(s.connection.fd);
    yulct_key_clear(s);
    s = yulct_slot{};
    if (opened)
        c->callbacks.connection(c->user_data, slot, 0, 0, nullptr);
    return 0;
}

uint32_t yulctcl_CommandLine(yulct_context *c, int32_t slot, const char *user_name, const char *line, int32_t job)
{
    if (!daemon_context(c))
        return YULCT_BAD_CONTEXT;
    if (slot < 0 || static_cast<size_t>(slot) >= c->slots.size() || c->slots[slot].state != 3)
        return YULCT_NO_COMMAND_WAITING;
    yulct_slot &s = c->slots[slot];
    ncr_call *call = s.pending;
    s.pending = nullptr;
    s.state = 1;
    c->current = slot;
    yulct_request &r = c->record;
    std::memset(r.user, 0, sizeof r.user);
    if (user_name)
        std::strncpy(r.user, user_name, 63);
    yulct_set_text(r.engine_command, nullptr);
    r.engine_command = const_cast<char *>(line);
    r.command_job = job;
    uint32_t e = ncr_send_reply(call, yulct_reply_coders[5], c) ? YULCT_CALL_FAILED : 0;
    if (ncr_end_call(call) && !e)
        e = YULCT_CALL_FAILED;
    r.engine_command = nullptr;
    return e;
}

uint32_t yulctsd_SyncJobDone(yulct_context *c, int32_t slot, int32_t job, int32_t tag, int32_t number,
                             const char *text)
{
    if (!daemon_context(c))
        return YULCT_BAD_CONTEXT;
    if (slot < 0 || static_cast<size_t>(slot) >= c->slots.size() || c->slots[slot].state != 4)
        return YULCT_NO_RUN_WAITING;
    yulct_slot &s = c->slots[slot];
    ncr_call *call = s.pending;
    s.pending = nullptr;
    s.state = 1;
    c->current = slot;
    yulct_request &r = c->record;
    r.command_job = job;
    r.result.tag = tag;
    r.result.number = number;
    yulct_set_text(r.result.text, nullptr);
    r.result.text = const_cast<char *>(text);
    uint32_t e = ncr_send_reply(call, yulct_reply_coders[4], c) ? YULCT_CALL_FAILED : 0;
    if (ncr_end_call(call) && !e)
        e = YULCT_CALL_FAILED;
    r.result.text = nullptr;
    return e;
}
