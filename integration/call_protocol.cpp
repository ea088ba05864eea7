// The call protocol: carries a service call from a program that does not serve the service to
// a program that does, over the socket stand-in (platform/net). One conversation carries one
// call:
//
//   calling side                         serving side
//   INITIATE (program name, "ZQN21DDE") ->                 (answered only while listening)
//                                       <- ACK
//   CALL or ACAL (the texts)            ->                 the remote call manager runs the
//                                       <- CALB (data)     service; its replies come back
//   CALD (1 handled, 0 send again)      ->                 as callbacks
//                                       <- DONE (value: the service's result)
//
// Every call initiates its own conversation, but over the connection of an earlier call to the
// same program when that program is still there: a finished conversation leaves its connection
// open, and the serving side answers the next initiation on it as it would on a new one (a
// program that has stopped listening refuses it and closes the connection, as it refuses a new
// connection). The serving program's socket is named by its base name; a program that no copy serves is
// started from the suite's folder by absolute path with the start-up marker. Peers are
// checked for the same user, frames for their lengths and counts, before anything is kept.
//
// Entry points: snnslpini, snnslplrm, snnslp_pump, snnslp_remote_stub, snnslpcrcm,
// snnslp_serve_arrived, snnslp_close; the operating-system part of the process manager:
// program and library parts (snnslpipb, snnslpfrp, snnslpiso, snnslpfrs, snnslpgpn), process
// nodes (snnslpiin, snnslpfin, snnslpgpi, snnslpgsc, snnslpgse, snnslphib), the list
// operations (snnslpael, snnslprmel) and the ones that do nothing on one thread (snnslplkt,
// snnslpulk, snnslpwak, snnslpsvp, snnslppex).
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "jorvane_internal.h"

namespace {

constexpr const char *PROTOCOL_ATOM = "ZQN21DDE";
// How long a calling program waits for a started program's answer to its initiation.
constexpr int START_WAIT_MS = 30000;
constexpr uint32_t LENGTH_LIMIT = 0x7FFFFF01;

std::string &program_name() {
    static std::string name;
    return name;
}

// The base name of a program file: no folder, no extension.
std::string base_name(const std::string &file) {
    std::string name = file;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

// The program file an alias names. Aliases written in capitals name the program of the
// other platform, where file names ignore case and a "32" ending names the 32-bit build; here
// each program has one build, named in lower case ("CARDOVIX32" and "CARDOVIX" are cardovix).
std::string alias_program(const char *alias) {
    std::string name = base_name(alias);
    if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return std::islower(c); })) return name;
    for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "32") == 0) name.erase(name.size() - 2);
    return name;
}

const std::string &own_name() {
    std::string &name = program_name();
    if (name.empty()) {
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        name = base_name(n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("program"));
    }
    return name;
}

bool same_name_nocase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The texts of a block: exactly `count` NUL-terminated texts filling the data.
bool split_texts(const std::vector<uint8_t> &data, uint32_t count, std::vector<std::string> *texts) {
    texts->clear();
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const void *end = std::memchr(data.data() + at, 0, data.size() - at);
        if (!end) return false;
        size_t stop = static_cast<size_t>(static_cast<const uint8_t *>(end) - data.data());
        texts->emplace_back(reinterpret_cast<const char *>(data.data() + at), stop - at);
        at = stop + 1;
    }
    return at == data.size();
}

std::string joined(const std::vector<std::string> &texts) {
    std::string out;
    for (const std::string &t : texts) {
        out += t;
        out.push_back('\0');
    }
    return out;
}

bool single_conversation(const snnl_os_record *os) {
    auto *context = static_cast<snnl_session_context *>(os->vector->slot[8]);
    return context && context->record && context->record->single_conversation;
}

int send_block(snnl_conversation *c, uint32_t message, uint32_t value, uint32_t count, const void *data,
               uint32_t length, uint32_t sequence) {
    if (c->closed) return 1;
    net_header h;
    h.message = message;
    h.to = c->peer;
    h.from = c->own;
    h.value = value;
    h.count = count;
    h.sequence = sequence;
    return net_send(c->fd, h, data, length) == NET_OK ? 0 : 1;
}

void close_conversation(snnl_conversation *c) {
    if (c->closed) return;
    c->closed = true;
    close(c->fd);
    c->fd = -1;
    // A call waiting on the other end of a lost connection can never end normally; an
    // asynchronous one, which nobody waits for, ends here.
    if (snnl_process *p = c->call.process) {
        p->node.broken = true;
        c->call.depth = 0;
        if ((p->flags & PF_ASYNC) && !c->server) {
            c->call.process = nullptr;
            snnlpmexp(p, SNNL_PROTOCOL);
        }
    }
}

void stop_listening(snnl_os_record *os) {
    if (os->listen_fd >= 0) net_unlisten(os->listen_fd, own_name().c_str());
    os->listen_fd = -1;
    os->listening = false;
}

void fill_call_record(snnl_call_record *r, snnl_manager_vector *vector, snnl_os_record *os, snnl_conversation *c) {
    snnl_process *p = snnl_process_of(vector);
    r->vector = vector;
    r->os = os;
    r->process = p;
    r->conversation = c;
    r->in_callback = false;
    r->saved = snnl_state_of(p)->current;
    r->depth = 0;
    r->result = 0;
    r->slots[0] = r->slots[1] = 0;
    *snnlpmgci(p) = r;
    p->node.call = r;
}

// The reply hook of a served service: its replies travel to the caller as callbacks.
int32_t callback_sender(void *context_word, const snnl_identity *, int32_t, const void *data, uint32_t length, void *) {
    auto *r = static_cast<snnl_call_record *>(context_word);
    if (length >= LENGTH_LIMIT || !r || !r->process || r->process->node.broken) return SNNL_PROTOCOL;
    snnl_conversation *c = r->conversation;
    if (r->depth >= 2) return SNNL_PROTOCOL;
    for (int attempt = 0; attempt < 10; ++attempt) {
        uint32_t sequence = r->os->next_sequence++;
        uint8_t before = r->depth;
        r->slots[r->depth++] = sequence;
        if (send_block(c, NET_CALB, 0, 0, data, length, sequence) != 0) {
            r->depth = before;
            return 1;
        }
        while (r->depth > before) {
            snnslphib(&r->process->node);
            if (r->process->node.broken) return SNNL_PROTOCOL;
        }
        if (r->result == 1) break;
    }
    if (r->depth < 2) r->slots[r->depth] = 0;
    return 0;
}

void callback_arrived(snnl_os_record *os, snnl_conversation *c, const net_header &h, const std::vector<uint8_t> &data) {
    snnl_call_record *r = &c->call;
    if (!r->process || (os->serving_callbacks && os->serving_callbacks != r && r->depth == 0)) {
        send_block(c, NET_CALD, 0, 0, nullptr, 0, h.sequence);
        return;
    }
    snnl_pm_state *state = snnl_state_of(r->process);
    snnl_process *previous = state->current;
    state->current = r->saved;
    bool serving = false;
    if (!os->serving_callbacks) {
        os->serving_callbacks = r;
        serving = true;
    }
    bool offered = false;
    if (!r->in_callback) {
        r->in_callback = true;
        offered = true;
    }
    snnlpmsnd(r->saved, nullptr, 0, 0, data.data(), static_cast<uint32_t>(data.size()),
              offered ? &callback_sender : nullptr, nullptr);
    if (offered) r->in_callback = false;
    if (serving) os->serving_callbacks = nullptr;
    send_block(c, NET_CALD, 1, 0, nullptr, 0, h.sequence);
    state->current = previous;
}

void callback_done(snnl_conversation *c, const net_header &h) {
    snnl_call_record *r = &c->call;
    if (r->depth > 0 && h.sequence == r->slots[r->depth - 1]) {
        r->result = static_cast<uint8_t>(h.value ? 1 : 0);
        --r->depth;
    } else if (r->depth > 1 && h.sequence == r->slots[0]) {
        // The outer callback answered while the inner one is outstanding: both are lost.
        r->depth = 0;
        r->result = 1;
        if (r->process) r->process->node.broken = true;
    }
}

void done_arrived(snnl_os_record *, snnl_conversation *c, const net_header &h) {
    snnl_call_record *r = &c->call;
    if (c->server || !r->process || h.sequence != r->sequence) return;
    snnl_process *process = r->process;
    snnl_pm_state *state = snnl_state_of(process);
    snnl_process *previous = state->current;
    state->current = process;
    // The call record is done with before the process ends (an asynchronous one is freed on
    // exit).
    bool clean = r->depth == 0;
    process->node.call = nullptr;
    r->process = nullptr;
    c->released = true;
    if (clean) {
        // The connection waits for the next initiation of this program.
        c->idle = true;
        snnlpmexp(process, static_cast<int32_t>(h.value));
    } else {
        r->depth = 0;
        r->slots[0] = 0;
        process->node.broken = true;
        close_conversation(c);
        snnlpmexp(process, SNNL_PROTOCOL);
    }
    state->current = previous;
}

void serve(snnl_os_record *os, snnl_conversation *c, std::vector<std::string> &texts, uint32_t sequence) {
    std::vector<char *> argv;
    for (std::string &t : texts) argv.push_back(t.data());
    argv.push_back(reinterpret_cast<char *>(c));
    argv.push_back(nullptr);
    snnl_process *main = snnl_main_process(os->vector);
    int32_t result = snnlpmcal(main, "snnslpcrcm", 0, static_cast<int32_t>(texts.size() + 1), argv.data(), nullptr, 0,
                               nullptr);
    send_block(c, NET_DONE, static_cast<uint32_t>(result), 0, nullptr, 0, sequence);
    // The connection waits for the caller's next initiation; the conversation is over.
    c->call = {};
    c->initiated = false;
    c->async_call = false;
    c->own = os->next_window++;
    c->released = true;
}

void initiation_arrived(snnl_os_record *os, snnl_conversation *c, const net_header &h, const std::vector<uint8_t> &data) {
    std::vector<std::string> texts;
    if (!os->listening || c->initiated || !split_texts(data, 2, &texts) || texts[1] != PROTOCOL_ATOM ||
        !same_name_nocase(texts[0], own_name())) {
        close_conversation(c);
        c->released = true;
        return;
    }
    c->initiated = true;
    c->peer = h.from;
    std::string answer = joined({own_name(), PROTOCOL_ATOM});
    send_block(c, NET_ACK, 0, 0, answer.data(), static_cast<uint32_t>(answer.size()), 0);
    if (single_conversation(os)) stop_listening(os);
}

void call_arrived(snnl_os_record *os, const std::shared_ptr<snnl_conversation> &c, const net_header &h,
                  const std::vector<uint8_t> &data) {
    std::vector<std::string> texts;
    if (!c->server || !c->initiated || h.to != c->own || h.count == 0 || !split_texts(data, h.count, &texts)) return;
    c->async_call = h.message == NET_ACAL;
    if (os->waiting) {
        if (os->call_arrived) return;
        os->arrived = {c, std::move(texts), h.sequence};
        os->call_arrived = true;
        return;
    }
    serve(os, c.get(), texts, h.sequence);
}

void handle(snnl_os_record *os, const std::shared_ptr<snnl_conversation> &c, const net_header &h,
            const std::vector<uint8_t> &data) {
    switch (h.message) {
    case NET_INITIATE:
        if (c->server) initiation_arrived(os, c.get(), h, data);
        break;
    case NET_CALL:
    case NET_ACAL:
        call_arrived(os, c, h, data);
        break;
    case NET_CALB:
        if (h.to == c->own) callback_arrived(os, c.get(), h, data);
        break;
    case NET_CALD:
        if (h.to == c->own) callback_done(c.get(), h);
        break;
    case NET_DONE:
        if (h.to == c->own) done_arrived(os, c.get(), h);
        break;
    default:
        break;  // a late ACK
    }
}

// Sends an initiation on a connection and waits for its ACK; false when none comes (the peer
// refused it by closing the connection, or broke a rule).
bool initiated(snnl_conversation *c, const std::string &program) {
    std::string texts = joined({program, PROTOCOL_ATOM});
    if (send_block(c, NET_INITIATE, 0, 0, texts.data(), static_cast<uint32_t>(texts.size()), 0) != 0) return false;
    for (;;) {
        net_header h;
        std::vector<uint8_t> data;
        int r = net_reader_take(&c->reader, &h, &data);
        if (r == NET_OK) {
            std::vector<std::string> answer;
            if (h.message == NET_ACK && h.to == c->own && split_texts(data, 2, &answer) && answer[1] == PROTOCOL_ATOM) {
                c->peer = h.from;
                return true;
            }
            return false;
        }
        // The connection's receive time-out bounds this read (set when it was made), so
        // the ACK is read without a poll first.
        if (r != NET_MORE || net_reader_fill(c->fd, &c->reader) != NET_OK) return false;
    }
}

// Initiates a conversation with a program of that base name: on the idle connection of an
// earlier call to it when there is one and it is answered there, else on a new connection.
// Null when no copy answers.
std::shared_ptr<snnl_conversation> initiate(snnl_os_record *os, const std::string &program) {
    for (const std::shared_ptr<snnl_conversation> &kept : os->conversations) {
        if (kept->server || kept->closed || !kept->idle || kept->program != program) continue;
        kept->idle = false;
        kept->own = os->next_window++;
        if (initiated(kept.get(), program)) return kept;
        close_conversation(kept.get());
        kept->released = true;
        break;
    }
    int fd = -1;
    if (net_connect(program.c_str(), &fd) != NET_OK) return nullptr;
    timeval wait {START_WAIT_MS / 1000, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) {
        close(fd);
        return nullptr;
    }
    auto c = std::make_shared<snnl_conversation>();
    c->fd = fd;
    c->own = os->next_window++;
    c->program = program;
    if (initiated(c.get(), program)) return c;
    close(fd);
    return nullptr;
}

}  // namespace

void snnslp_set_program_name(const char *name) { program_name() = base_name(name ? name : ""); }

int32_t snnslpipb(snnl_os_record *os, snnl_program_part *part) {
    part->os = os;
    part->name.clear();
    return 0;
}

int32_t snnslpfrp(snnl_program_part *part) {
    if (!part->name.empty()) std::string().swap(part->name);
    return 0;
}

int32_t snnslpiso(snnl_os_record *os, snnl_library_part *part) {
    part->os = os;
    return 0;
}

int32_t snnslpfrs(snnl_library_part *) { return 0; }

const char *snnslpgpn(const snnl_program_part *part, uint32_t *length) {
    *length = static_cast<uint32_t>(part->name.size());
    return part->name.empty() ? nullptr : part->name.c_str();
}

void snnslpael(void *lock, snnl_list_link **list, snnl_list_link *item) {
    snnslplkt(lock);
    item->prev = nullptr;
    item->next = *list;
    if (*list) (*list)->prev = item;
    *list = item;
    snnslpulk(lock);
}

void snnslprmel(void *lock, snnl_list_link **list, snnl_list_link *item) {
    snnslplkt(lock);
    if (item->prev)
        item->prev->next = item->next;
    else if (*list == item)
        *list = item->next;
    if (item->next) item->next->prev = item->prev;
    item->next = item->prev = nullptr;
    snnslpulk(lock);
}

int32_t snnslpiin(snnl_os_record *os, snnl_process_node *node, snnl_process *process) {
    node->os = os;
    node->process = process;
    node->broken = false;
    snnslpael(nullptr, &os->nodes, node);
    return 0;
}

int32_t snnslpfin(snnl_process_node *node) {
    if (node->os) snnslprmel(nullptr, &node->os->nodes, node);
    return 0;
}

int32_t snnslpgpi(const snnl_process_node *node, uint32_t *handle) {
    if (!node) return 1;
    // The platform's handle of the current process is the constant -1.
    *handle = 0xFFFFFFFF;
    return 0;
}

snnl_os_record *snnslpgsc(const snnl_process_node *node) { return node->os; }

uint32_t snnslpgse(const snnl_os_record *os, snnl_status *out) {
    *out = os->status;
    return os->status.code;
}

void snnslphib(snnl_process_node *node) {
    snnslp_pump(node->os, -1);
    if (node->broken) snnlpmexp(node->process, SNNL_PROTOCOL);
}

void snnslplkt(void *) {}

void snnslpulk(void *) {}

void snnslpwak(snnl_process_node *) {}

int32_t snnslpsvp(snnl_process_node *) { return 0; }

int32_t snnslppex(int32_t, int32_t, int32_t z) { return z; }

int32_t snnslpini(snnl_manager_vector *vector, snnl_os_record *os) {
    os->vector = vector;
    auto *context = static_cast<snnl_session_context *>(vector->slot[8]);
    os->table = context && context->record ? context->record->table : nullptr;
    os->status = {};
    os->next_sequence = 101;
    int r = net_listen(own_name().c_str(), &os->listen_fd);
    if (r == NET_REFUSED) return 0;  // a running copy answers for this program
    if (r != NET_OK) {
        // The program stops here, before anything of its own could report: its standard error
        // is the only place to say why.
        const int e = errno;
        std::string folder;
        net_folder(&folder);
        const char *why = r == NET_FOLDER ? "the folder is missing, not this user's or open to others"
                          : r == NET_BAD_NAME ? "the name cannot name a socket there"
                                              : std::strerror(e);
        std::fprintf(stderr, "%s: cannot listen for calls of the suite's programs under the name %s in %s: %s.\n",
                     own_name().c_str(), own_name().c_str(), folder.c_str(), why);
        std::fflush(stderr);
        return 1;
    }
    os->listening = true;
    return 0;
}

bool snnslp_listening(const snnl_os_record *os) { return os->listening; }

int32_t snnslp_call_mode(const snnl_os_record *os) { return os->served_call_mode; }

void snnslp_close(snnl_os_record *os) {
    stop_listening(os);
    for (auto &c : os->conversations) close_conversation(c.get());
}

int32_t snnslplrm(snnl_os_record *os, const char *name, uint32_t length, snnl_entry *entry) {
    std::string wanted(name, length);
    const snnl_service_row *row = os->table;
    while (row && row->name && row->name[0] && wanted != row->name) ++row;
    if (!row || !row->name || !row->name[0] || !row->alias || !row->alias[0]) {
        os->status = {SNNL_NOT_FOUND, 0, 0};
        return SNNL_NOT_FOUND;
    }
    std::string program = alias_program(row->alias);
    std::shared_ptr<snnl_conversation> c = initiate(os, program);
    if (!c) {
        std::string folder = net_program_folder();
        // An alias with a folder in it is refused, as the program starter refuses any path.
        const char *file = std::strpbrk(row->alias, "/\\") ? row->alias : program.c_str();
        net_started started;
        int failed = net_start_program(folder.c_str(), file, SNNL_START_MARKER, &started);
        if (failed != 0) {
            net_started_close(&started);
            os->status = {SNNL_NOT_FOUND, static_cast<uint32_t>(failed), 0};
            return SNNL_NOT_FOUND;
        }
        // The started program answers once its socket is there: each name taken in the folder
        // is tried; a program that ends first has one last try (a copy already running may
        // have answered for it).
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_WAIT_MS);
        while (!(c = initiate(os, program))) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            int waited = net_wait_started(&started, static_cast<int>(left.count()));
            if (waited == NET_CLOSED) c = initiate(os, program);
            if (waited != NET_OK) break;
        }
        net_started_close(&started);
    }
    if (!c) {
        os->status = {SNNL_NOT_FOUND, 0, 0};
        return SNNL_NOT_FOUND;
    }
    if (std::find(os->conversations.begin(), os->conversations.end(), c) == os->conversations.end())
        os->conversations.push_back(c);
    os->conversation = c;
    os->status = {};
    *entry = &snnslp_remote_stub;
    return 0;
}

int32_t snnslp_pump(snnl_os_record *os, int timeout_ms) {
    auto &list = os->conversations;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::shared_ptr<snnl_conversation> &c) {
                                  return c->closed && c->released && c.use_count() == 1;
                              }),
               list.end());
    for (size_t i = 0; i < list.size(); ++i) {
        std::shared_ptr<snnl_conversation> c = list[i];
        if (c->closed) continue;
        net_header h;
        std::vector<uint8_t> data;
        int r = net_reader_take(&c->reader, &h, &data);
        if (r == NET_OK) {
            handle(os, c, h, data);
            return 0;
        }
        if (r == NET_BAD_FRAME) {
            close_conversation(c.get());
            return 0;
        }
    }
    std::vector<int> fds;
    std::vector<std::shared_ptr<snnl_conversation>> owners;
    if (os->listening) {
        fds.push_back(os->listen_fd);
        owners.push_back(nullptr);
    }
    for (auto &c : list)
        if (!c->closed) {
            fds.push_back(c->fd);
            owners.push_back(c);
        }
    if (fds.empty()) {
        if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return 1;
    }
    size_t ready = 0;
    if (net_wait(fds.data(), fds.size(), timeout_ms, &ready) != NET_OK) return 1;
    std::shared_ptr<snnl_conversation> c = owners[ready];
    if (!c) {
        int fd = -1;
        if (net_accept(os->listen_fd, &fd) == NET_OK) {
            auto accepted = std::make_shared<snnl_conversation>();
            accepted->fd = fd;
            accepted->server = true;
            accepted->own = os->next_window++;
            accepted->released = true;
            list.push_back(accepted);
        }
        return 0;
    }
    if (net_reader_fill(c->fd, &c->reader) != NET_OK) {
        close_conversation(c.get());
        if (c->server) c->released = true;
        return 0;
    }
    net_header h;
    std::vector<uint8_t> data;
    int r = net_reader_take(&c->reader, &h, &data);
    if (r == NET_OK)
        handle(os, c, h, data);
    else if (r == NET_BAD_FRAME)
        close_conversation(c.get());
    return 0;
}

int32_t snnslp_remote_stub(snnl_manager_vector *vector, void *, int32_t mode, int32_t argc, char **argv) {
    if (mode != 0) return SNNL_PROTOCOL;
    snnl_process *p = snnl_process_of(vector);
    snnl_os_record *os = snnlpmgsc(p);
    std::shared_ptr<snnl_conversation> c = std::move(os->conversation);
    if (!c || c->closed) {
        snnlpmexp(p, SNNL_PROTOCOL);
        return SNNL_PROTOCOL;
    }
    c->released = false;
    fill_call_record(&c->call, vector, os, c.get());
    std::vector<std::string> texts(argv, argv + argc);
    std::string data = joined(texts);
    c->call.sequence = os->next_sequence++;
    uint32_t message = (p->flags & PF_ASYNC) ? NET_ACAL : NET_CALL;
    int32_t sent = send_block(c.get(), message, 0, static_cast<uint32_t>(argc), data.data(),
                              static_cast<uint32_t>(data.size()), c->call.sequence);
    if (sent != 0) {
        // The caller frees the process on a failed send; the conversation outlives it and
        // must not reach it when the lost connection is closed later.
        c->call.process = nullptr;
        p->node.call = nullptr;
        c->released = true;
    }
    return sent;
}

int32_t snnslpcrcm(snnl_manager_vector *vector, void *, int32_t mode, int32_t argc, char **argv) {
    if (mode != 0 || argc < 3) return SNNL_PROTOCOL;
    snnl_process *p = snnl_process_of(vector);
    snnl_os_record *os = snnlpmgsc(p);
    auto *c = reinterpret_cast<snnl_conversation *>(argv[argc - 1]);
    fill_call_record(&c->call, vector, os, c);
    int32_t outer_mode = os->served_call_mode;
    os->served_call_mode = c->async_call ? 1 : 0;
    int32_t result = snnlpmcal(p, argv[1], 0, argc - 3, argv + 2, &callback_sender, 0, nullptr);
    os->served_call_mode = outer_mode;
    p->node.call = nullptr;
    return result;
}

void snnslp_serve_arrived(snnl_os_record *os) {
    snnl_arrived_call call = std::move(os->arrived);
    os->arrived = {};
    os->call_arrived = false;
    if (call.conversation && !call.conversation->closed) serve(os, call.conversation.get(), call.texts, call.sequence);
}
