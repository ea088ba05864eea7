// Server names resolved to address texts: the naming state with its adapters and read path,
// the answers an adapter hands out, the name-server client state (default domain, names-file
// records) and the names-file adapter, which reads the user's and then the system's names file.
#include "naming.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/random.h>

#include "netlayer.h"
#include "nng.h"

namespace {

constexpr uint32_t kMarker = 0x5aa59696;
constexpr size_t kMaxName = 255;
constexpr size_t kAddressSize = 4096;
constexpr int32_t kMaxAnswers = 64;
// A changed names file is read again at most this often (hundredths of a second).
constexpr int64_t kReloadInterval = 200;

int64_t clock_hundredths()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 100 + now.tv_nsec / 10000000;
}

// ---- name-server client state ----

struct names_file {
    int64_t loaded_at = 0;     // clock of the last load, 0 never
    int64_t changed_ns = 0;    // the file's last change as seen at that load
    nl_params *table = nullptr;
    std::string path;          // empty: no file name could be built
};

// One preferred name server: bit 0 of flags says its stream was open before the last send,
// bit 1 that the entry is configured.
struct server_entry {
    uint32_t flags = 0;
    uint32_t retry_timeout = 0; // hundredths of a second
    int64_t sent_at = 0;
    std::string address;
};

constexpr size_t kMaxServers = 10;

struct nnc_state {
    std::string domain;          // current domain, empty for the root
    std::string default_domain;  // configured, kept for resetting
    names_file local, system;
    uint8_t retries = 1;
    uint32_t initial_timeout = 1500;
    uint32_t flags = 0; // bit 0: the servers are the well-known ones
    uint16_t request_id = 0;
    uint32_t answers = 0;
    std::vector<server_entry> servers;
    nng_client *protocol = nullptr;
    nng_msg *last = nullptr;
    ~nnc_state()
    {
        nlpatrm(local.table);
        nlpatrm(system.table);
        if (protocol)
            nngtrms_release_msg(protocol, last);
        nng_client_free(protocol);
    }
};

void release_client(void *p)
{
    delete static_cast<nnc_state *>(p);
}

nnc_state *client_state(nl_global *global)
{
    return static_cast<nnc_state *>(nl_slot_get(global, NL_SLOT_NAME_SERVER));
}

// A domain is labels separated by single dots, with no final dot.
bool valid_domain(const std::string &domain)
{
    return domain.size() <= kMaxName && nngtcns_check_name_syntax(nullptr, domain.data(), domain.size());
}

// ---- answers ----

struct meta_type {
    const char *name;
    uint8_t syntax;
};
constexpr meta_type kMetaTypes[] = {
    {"a.smd", NNF_ADDR},   {"v1addr.npd.omd", NNF_ADDR}, {"txt.smd", NNF_TEXT}, {"oct.smd", NNF_OCTET},
    {"meta.smd", NNF_META}, {"nv.smd", NNF_NVSTR},        {"dn.smd", NNF_DOMAIN},
};

} // namespace

// ---- answers ----

// What an adapter answered last: the type texts its answers point at, and the answers.
struct nnf_answer_set {
    std::vector<std::unique_ptr<std::string>> copies;
    std::vector<std::unique_ptr<nnf_value>> values;
    std::vector<nnf_answer> answers;
    size_t cursor = 0;
};

static void nnf_answers_reset(nnf_answer_set *set)
{
    set->copies.clear();
    set->values.clear();
    set->answers.clear();
    set->cursor = 0;
}

int32_t nnfcraa(nl_global *global, nnf_answer_set *set, const char *type, size_t type_length, uint8_t syntax,
                const char *text, size_t length)
{
    try {
        set->copies.push_back(std::make_unique<std::string>(type, type_length));
        const char *type_copy = set->copies.back()->c_str();
        set->copies.push_back(std::make_unique<std::string>(text, length));
        auto value = std::make_unique<nnf_value>();
        value->syntax = syntax;
        value->length = static_cast<uint32_t>(length);
        value->text = set->copies.back()->data();
        set->answers.push_back({type_copy, static_cast<int32_t>(type_length), value.get()});
        set->values.push_back(std::move(value));
    } catch (const std::bad_alloc &) {
        return nnc_push_code(global, 400);
    }
    return 0;
}

void nnfcran(nnf_answer_set *set, nnf_answer *array, int32_t requested, int32_t *count)
{
    *count = 0;
    while (*count < requested && set->cursor < set->answers.size())
        array[(*count)++] = set->answers[set->cursor++];
}

// ---- the adapters ----

struct nnf_operations {
    int32_t (*query)(nl_global *, nnf_adapter_entry *, const char *name, size_t length, const char *const *types,
                     size_t type_count, uint16_t flags, uint16_t *reply_flags, size_t *answer_count, char *canonical,
                     size_t canonical_size, size_t *canonical_length);
    int32_t (*answers)(nl_global *, nnf_adapter_entry *, nnf_answer *array, int32_t maximum, int32_t *count);
    int32_t (*qualify)(nl_global *, nnf_adapter_entry *, char *name, size_t size, size_t *length, int flag);
    void (*terminate)(nl_global *, nnf_adapter_entry *);
};

struct nnf_adapter_row {
    const char *name;
    void (*boot)(nl_global *, nnf_adapter_entry *);
};

struct nnf_adapter_entry {
    const nnf_adapter_row *row = nullptr;
    size_t name_length = 0;
    const nnf_operations *operations = nullptr;
    nnf_answer_set *data = nullptr;
};

struct nnf_state {
    uint32_t marker = 0;
    nl_global *global = nullptr;
    std::vector<nnf_adapter_entry> entries;
    nnf_adapter_entry *current = nullptr;
    std::vector<nnf_adapter_entry *> read_path; // empty: not installed yet
    ~nnf_state()
    {
        marker = 0;
        for (nnf_adapter_entry &e : entries)
            if (e.operations && e.operations->terminate)
                e.operations->terminate(global, &e);
    }
};

void nnftboot(nl_global *, nnf_adapter_entry *entry);

namespace {
void nncpboot(nl_global *, nnf_adapter_entry *entry);

void nncpboot(nl_global *, nnf_adapter_entry *entry);

const nnf_adapter_row kAdapters[] = {
    {"KUBNAMES", nnftboot},
    {"QNAMES", nncpboot},
};

void release_state(void *p)
{
    delete static_cast<nnf_state *>(p);
}

// Values of a list parameter: "(A, B)" or "A, B" or "A".
} // namespace

// ---- name-server client ----

int32_t nnc_push_code(nl_global *global, int32_t code)
{
    return nlerrec(global, NNC_FACILITY, code, 0, 0, 0);
}

namespace {

// File names over 256 bytes are not built.
void nncpmlf_make_local_addrfile(nnc_state *state)
{
    if (const char *home = std::getenv("HOME"); home && *home && std::strlen(home) < 240)
        state->local.path = std::string(home) + "/kubnames.zqn";
}

void nncpmsf_make_sys_addrfile(nnc_state *state)
{
    if (const char *admin = std::getenv("KUB_ADMIN"); admin && *admin) {
        if (std::strlen(admin) < 240)
            state->system.path = std::string(admin) + "/kubnames.zqn";
    } else if (const char *product = std::getenv("QUENDAL_HOME"); product && *product && std::strlen(product) < 226) {
        state->system.path = std::string(product) + "/NETWORK/admin/kubnames.zqn";
    }
}

// Entry number n (from 1) from one ADDRESS binding; entries past ten are ignored.
int32_t nncpsai_init_srvaddr(nl_global *global, nnc_state *state, size_t number, const nl_nv *address)
{
    if (number > kMaxServers)
        return 0;
    char text[512];
    size_t length = 0;
    if (nlnvcrs(address, text, sizeof text, &length) != 0)
        return nlerrec(global, NNC_FACILITY, 410, 0, 0, 0);
    server_entry entry;
    entry.flags = 2;
    entry.retry_timeout = state->initial_timeout;
    entry.address.assign(text, length);
    state->servers.push_back(entry);
    return 0;
}

// The name servers to ask: "names.preferred_servers" (an ADDRESS or an ADDRESS_LIST). The
// well-known servers, whose names any host could take, are asked only when
// "names.well_known_servers" turns them on.
int32_t nncp_preferred_servers(nl_global *global, nnc_state *state)
{
    state->servers.clear();
    const char *text = nullptr;
    if (nngpgsl_get_list_param(global, "names.preferred_servers", &text) == 0) {
        if (!nngpg_boolean_param(global, "names.well_known_servers"))
            return 0;
        for (const std::string &address : nngwk_default_addresses(global)) {
            nl_nv *binding = nullptr;
            if (nlnvcrb(address.data(), address.size(), &binding) != 0)
                continue;
            const int32_t e = nncpsai_init_srvaddr(global, state, state->servers.size() + 1, binding);
            nlnvdeb(binding);
            if (e)
                return e;
        }
        state->flags |= 1;
        return 0;
    }
    nl_nv *binding = nullptr;
    if (nlnvcrb(text, std::strlen(text), &binding) != 0)
        return nlerrec(global, NNC_FACILITY, 410, 0, 0, 0);
    struct walk {
        nl_global *global;
        nnc_state *state;
        int32_t result;
    } w{global, state, 0};
    const auto add = [](void *argument, size_t i, const nl_nv *address) {
        auto *w = static_cast<walk *>(argument);
        if (w->result == 0)
            w->result = nncpsai_init_srvaddr(w->global, w->state, i, address);
    };
    if (!nngwkfal_for_each_address(state->protocol, binding, "ADDRESS_LIST", "ADDRESS", 0, add, &w))
        w.result = nlerrec(global, NNC_FACILITY, 410, 0, 0, 0);
    nlnvdeb(binding);
    return w.result;
}

int32_t nncp_configure(nl_global *global, nnc_state *state)
{
    state->protocol = nng_client_new(global);
    if (!state->protocol)
        return nnc_push_code(global, 400);
    state->initial_timeout =
        nngpgnp_get_number_param(global, "names.initial_retry_timeout", 15, 1, 600, NNC_FACILITY, 501) * 100;
    state->retries =
        static_cast<uint8_t>(nngpgnp_get_number_param(global, "names.request_retries", 1, 1, 5, NNC_FACILITY, 501));
    if (int32_t e = nncp_preferred_servers(global, state))
        return e;
    const uint32_t fallback = state->servers.size() > 10 ? static_cast<uint32_t>(state->servers.size()) : 10;
    const uint32_t connections =
        nngpgnp_get_number_param(global, "names.max_open_connections", fallback, 3, 64, NNC_FACILITY, 501);
    const uint32_t pool = nngpgnp_get_number_param(global, "names.message_pool_start_size", 2, 3, 256, NNC_FACILITY, 501);
    if (nngsini_init_streams(state->protocol, connections) != 0 ||
        nngtini_init_msg(state->protocol, pool) != 0)
        return nnc_push_code(global, 400);
    return 0;
}

} // namespace

int32_t nncpcin_maybe_init(nl_global *global)
{
    if (!global)
        return 403;
    if (client_state(global))
        return 0;
    auto state = std::unique_ptr<nnc_state>(new (std::nothrow) nnc_state);
    if (!state)
        return nnc_push_code(global, 400);
    const char *domain = nullptr;
    if (nlpagsp(nlstdgpt(global), "names.default_domain", 20, &domain) == 0) {
        if (!valid_domain(domain))
            return nlerrec(global, NNC_FACILITY, 411, 0, 0, 0);
        state->default_domain = domain;
        state->domain = domain;
    }
    nncpmlf_make_local_addrfile(state.get());
    nncpmsf_make_sys_addrfile(state.get());
    if (int32_t e = nncp_configure(global, state.get()))
        return e;
    nl_slot_set(global, NL_SLOT_NAME_SERVER, state.release(), release_client);
    return 0;
}

int32_t nnc_qualify(nl_global *global, char *name, size_t size, size_t *length)
{
    if (int32_t e = nncpcin_maybe_init(global))
        return e;
    const std::string &domain = client_state(global)->domain;
    size_t n = *length;
    if (n > 0 && name[n - 1] == '.' && (n == 1 || name[n - 2] != '\\')) {
        name[--n] = '\0';
        *length = n;
        return 0;
    }
    for (size_t i = 0; i < n; ++i)
        if (name[i] == '.') {
            if (i > 0 && name[i - 1] != '\\')
                return 0;
            break;
        }
    if (domain.empty())
        return 0;
    if (n + 1 + domain.size() + 1 > size + 1 || n + 1 + domain.size() > kMaxName)
        return nlerrec(global, NNC_FACILITY, 404, 2, static_cast<int32_t>(size),
                       static_cast<int32_t>(n + 1 + domain.size()));
    name[n] = '.';
    std::memcpy(name + n + 1, domain.c_str(), domain.size() + 1);
    *length = n + 1 + domain.size();
    return 0;
}

// ---- names files ----

namespace {

void nncpldf_load_addrfile(names_file &record)
{
    if (record.path.empty())
        return;
    const int64_t now = clock_hundredths();
    struct stat info {};
    if (stat(record.path.c_str(), &info) != 0)
        return;
    const int64_t changed = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (record.loaded_at != 0 && !(now - record.loaded_at > kReloadInterval && changed > record.changed_ns))
        return;
    nl_params *table = nullptr;
    const int32_t result = nlpains(record.path.c_str(), &table);
    record.changed_ns = changed;
    if (result == 0 || !record.table) {
        nlpatrm(record.table);
        record.table = table;
    } else {
        nlpatrm(table); // a broken edit keeps the good table there was
    }
    record.loaded_at = now;
}

int32_t lookup(nl_global *global, names_file &record, const char *name, size_t length, char *value, size_t size,
               size_t *value_length)
{
    nncpldf_load_addrfile(record);
    if (!record.table)
        return nnc_push_code(global, 406);
    const char *found = nullptr;
    const int32_t e = nlpagsp(record.table, name, length, &found);
    if (e == 408)
        return nnc_push_code(global, 406);
    if (e != 0) {
        nlerrec(global, NNC_FACILITY, e, 0, 0, 0);
        return nnc_push_code(global, 413);
    }
    const size_t n = std::strlen(found);
    if (int32_t c = nnf_copy_out(global, found, n, value, size))
        return c;
    *value_length = n;
    return 0;
}

} // namespace

int32_t nnfotran(nl_global *global, const char *name, size_t length, char *value, size_t size, size_t *value_length)
{
    if (int32_t e = nncpcin_maybe_init(global))
        return e;
    nnc_state *state = client_state(global);
    int32_t e = lookup(global, state->local, name, length, value, size, value_length);
    if (e != 406)
        return e;
    nlerpop(global);
    e = lookup(global, state->system, name, length, value, size, value_length);
    if (e != 406)
        return e;
    nlerpop(global);
    return nnc_push_code(global, 406);
}

int32_t nnfcagmd(nl_global *global, const char *type, size_t length, uint8_t *syntax)
{
    for (const meta_type &m : kMetaTypes)
        if (std::strlen(m.name) == length && strncasecmp(m.name, type, length) == 0) {
            *syntax = m.syntax;
            return 0;
        }
    return nnc_push_code(global, 426);
}

const char *nnf_syntax_name(uint8_t syntax)
{
    static const char *const names[] = {"NULL", "TEXT", "OCTET", "UNUSED1", "ADDR", "META", "NVSTR", "DOMAIN", "CTEXT"};
    return syntax < sizeof names / sizeof *names ? names[syntax] : "[unknown]";
}

// ---- the names-file adapter ----

namespace {

int32_t nnftqnm(nl_global *global, nnf_adapter_entry *entry, const char *name, size_t length,
                const char *const *types, size_t type_count, uint16_t, uint16_t *reply_flags, size_t *answer_count,
                char *canonical, size_t canonical_size, size_t *canonical_length)
{
    if (!entry->data) {
        entry->data = new (std::nothrow) nnf_answer_set;
        if (!entry->data)
            return nnc_push_code(global, 400);
    }
    if (length == 0)
        length = std::strlen(name);
    *reply_flags = 0;
    nnf_answers_reset(entry->data);
    if (type_count > 0) {
        const std::string type = types[0];
        uint8_t syntax = 0;
        if (int32_t e = nnfcagmd(global, type.data(), type.size(), &syntax))
            return e;
        std::vector<char> address(kAddressSize, '\0');
        size_t address_length = 0;
        if (nnfotran(global, name, length, address.data(), address.size(), &address_length) != 0)
            return 406;
        if (int32_t e = nnfcraa(global, entry->data, type.data(), type.size(), syntax, address.data(), address_length))
            return e;
    }
    *answer_count = 1;
    if (int32_t e = nnf_copy_out(global, name, length, canonical, canonical_size))
        return e;
    *canonical_length = length;
    return 0;
}

int32_t nnftans(nl_global *global, nnf_adapter_entry *entry, nnf_answer *array, int32_t maximum, int32_t *count)
{
    if (maximum <= 0)
        return nnc_push_code(global, 406);
    *count = 0;
    if (entry->data)
        nnfcran(entry->data, array, maximum, count);
    return 0;
}

int32_t nnft_qualify(nl_global *global, nnf_adapter_entry *, char *name, size_t size, size_t *length, int flag)
{
    if (flag == 0)
        return nnc_qualify(global, name, size, length);
    if (int32_t e = nncpcin_maybe_init(global))
        return e;
    const std::string &domain = client_state(global)->domain;
    if (*length + 1 + domain.size() > size)
        return nnc_push_code(global, 404);
    name[(*length)++] = '.';
    std::memcpy(name + *length, domain.c_str(), domain.size() + 1);
    *length += domain.size();
    return 0;
}

void nnft_terminate(nl_global *, nnf_adapter_entry *entry)
{
    delete entry->data;
    entry->data = nullptr;
}

const nnf_operations kNamesFileOperations = {nnftqnm, nnftans, nnft_qualify, nnft_terminate};

} // namespace

void nnftboot(nl_global *, nnf_adapter_entry *entry)
{
    entry->operations = &kNamesFileOperations;
    entry->data = nullptr;
}

// ---- the name-server adapter ----

namespace {

constexpr int32_t kReplyCodes[] = {0, 406, 413, 407, 409, 417, 419, 418, 420, 426, 425, 427};

// Request identifiers are drawn from the kernel, so that nobody who saw earlier requests can
// answer one before the server does.
uint16_t next_request_id()
{
    uint16_t id = 0;
    while (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id))
        ;
    return id;
}

void trace(nnc_state *state, const char *format, unsigned long a = 0, unsigned long b = 0)
{
    if (state->protocol->trace && state->protocol->trace_level > 0) {
        std::fprintf(state->protocol->trace, format, a, b);
        std::fflush(state->protocol->trace);
    }
}

bool type_wanted(const nng_msg &request, const nng_rr &r)
{
    for (const nng_desired &d : request.desired)
        if (d.code == r.code && (d.code != 7 || strcasecmp(d.name.c_str(), r.type_name.c_str()) == 0))
            return true;
    return false;
}

// Reads the reply to `request` from the stream it went out on. 500: a message that is not the
// reply (another identifier, or not a response) was dropped.
int32_t nncprsp_read_rsp(nnc_state *state, nng_stream *stream, const nng_msg &request, char *canonical,
                         size_t canonical_size, size_t *canonical_length, uint16_t *reply_flags)
{
    nng_client *protocol = state->protocol;
    nngtrms_release_msg(protocol, state->last);
    state->last = nullptr;
    int32_t error = 0;
    uint16_t flags = 0, id = 0;
    nng_msg *reply = (stream->flags & NNG_RPC) ? nngtgmr_get_msg_rpc(protocol, stream, &error, &flags, &id)
                                               : nngtgma_get_msg_asn(protocol, stream, &error, &flags, &id);
    if (!reply)
        return 405;
    if (reply->id != state->request_id || (reply->flags & NNG_REQUEST) || reply->type != request.type) {
        trace(state, "received name server response ID %lu, wanted ID %lu, ignored response\n", reply->id,
              state->request_id);
        nngtrms_release_msg(protocol, reply);
        return 500;
    }
    state->last = reply;
    *reply_flags = static_cast<uint16_t>(((reply->flags & NNG_AUTHORITATIVE_ANSWER) ? 1 : 0) |
                                         (reply->sections[2].items.empty() ? 0 : 2));
    if ((request.type == NNG_QUERY || request.type == NNG_UPDATE) && canonical && canonical_size > 0) {
        const std::string &owner = reply->answer.items.empty() ? reply->name : reply->answer.items[0].name;
        const size_t n = owner.size() < canonical_size - 1 ? owner.size() : canonical_size - 1;
        std::memcpy(canonical, owner.data(), n);
        canonical[n] = '\0';
        *canonical_length = n;
    }
    if (reply->rcode != 0)
        return reply->rcode <= 11 ? kReplyCodes[reply->rcode] : 405;
    if (request.type != NNG_QUERY)
        return 0;
    if (reply->answer.items.empty())
        return 408;
    state->answers = 0;
    bool typed = false;
    for (const nng_object &o : reply->answer.items)
        for (const nng_rr &r : o.records)
            if (!(r.flags & 1)) {
                ++state->answers;
                typed = typed || type_wanted(request, r);
            }
    if (!request.desired.empty() && (request.desired[0].code != 0 || state->answers == 0) && !typed)
        return 408;
    return 0;
}

int32_t nncpsrq_send_request(nl_global *global, nnc_state *state, nng_msg *request, char *canonical,
                             size_t canonical_size, size_t *canonical_length, uint16_t *reply_flags)
{
    if (state->servers.empty())
        return nnc_push_code(global, 406);
    nng_client *protocol = state->protocol;
    int32_t result = 409;
    for (uint8_t round = 0; round < state->retries; ++round) {
        for (size_t i = 0; i < state->servers.size(); ++i) {
            server_entry &server = state->servers[i];
            bool again = false;
            for (;;) {
                server.flags = (server.flags & ~1u) | (nngsfos_find_open_stream(protocol, server.address) ? 1u : 0u);
                nng_stream *stream = nullptr;
                if (nngsget_get_stream(protocol, server.address, &stream) != 0) {
                    trace(state, "name server request failed, trying next server\n");
                    nlerrse(global);
                    result = 409;
                    break;
                }
                server.sent_at = clock_hundredths();
                const int32_t sent = (stream->flags & NNG_RPC) ? nngtpmr_put_msg_rpc(protocol, stream, request)
                                                                : nngtpma_put_msg_asn(protocol, stream, request);
                if (sent != 0) {
                    nngscls_close_stream(protocol, stream, 2);
                    result = 405;
                } else {
                    const uint32_t wait = server.retry_timeout * 2 > 0 ? server.retry_timeout * 2 : 1;
                    do {
                        const int ready = nngswts_wait_stream(protocol, stream, wait);
                        if (ready == 1) {
                            result = nncprsp_read_rsp(state, stream, *request, canonical, canonical_size,
                                                      canonical_length, reply_flags);
                        } else {
                            trace(state, "name server timeout, no response in %lu csecs\n",
                                  nngs_wait_seconds(wait) * 100ul);
                            result = 409;
                        }
                    } while (result == 500);
                }
                if (result == 405 && (server.flags & 1) && !again) {
                    again = true; // a stream that went stale while cached: once more, afresh
                    continue;
                }
                break;
            }
            if (result == 0)
                return 0;
            if (result == 409 || result == 419 || result == 405)
                continue;
            return nnc_push_code(global, result);
        }
    }
    return nnc_push_code(global, result);
}

uint16_t message_flags(uint8_t type, uint16_t request_flags)
{
    uint16_t flags = NNG_REQUEST;
    if (!(request_flags & 2))
        flags |= NNG_FORWARDING_DESIRED;
    if ((request_flags & 1) && (type == NNG_QUERY || type == NNG_UPDATE))
        flags |= NNG_AUTHORITY_REQUIRED;
    if (request_flags & 16)
        flags |= NNG_TRACE_DESIRED;
    if (type == NNG_DELETE || type == NNG_UPDATE)
        flags |= 0x40;
    return flags;
}

int32_t nncpqry(nl_global *global, nnf_adapter_entry *, const char *name, size_t length, const char *const *types,
                size_t type_count, uint16_t request_flags, uint16_t *reply_flags, size_t *answer_count,
                char *canonical, size_t canonical_size, size_t *canonical_length)
{
    if (int32_t e = nncpcin_maybe_init(global))
        return e;
    nnc_state *state = client_state(global);
    if (length == 0)
        length = std::strlen(name);
    state->answers = 0;
    state->request_id = next_request_id();
    nng_msg *m = nngtnms_new_msg(state->protocol, state->request_id, NNG_QUERY, 0,
                                 message_flags(NNG_QUERY, request_flags));
    if (!m)
        return nnc_push_code(global, 400);
    int32_t e = 0;
    for (size_t i = 0; i < type_count && e == 0; ++i) {
        const size_t n = std::strlen(types[i]);
        if (n > 0 && !nngtcns_check_name_syntax(state->protocol, types[i], n)) {
            e = nnc_push_code(global, 422);
            break;
        }
        nng_desired *d = nngtadt_add_desired_type(state->protocol, m);
        if (!d) {
            e = nnc_push_code(global, 400);
            break;
        }
        d->code = nngttbn_type_by_name(types[i], n);
        if (d->code == 7)
            d->name.assign(types[i], n);
    }
    if (e == 0 && !nngtnnm_new_name(state->protocol, name, length, &m->name))
        e = nnc_push_code(global, 412);
    if (e == 0)
        e = nncpsrq_send_request(global, state, m, canonical, canonical_size, canonical_length, reply_flags);
    nngtrms_release_msg(state->protocol, m);
    *answer_count = state->answers;
    return e;
}

// The answers of the last reply: its unflagged records in order, from the first at each call.
int32_t nncpans(nl_global *global, nnf_adapter_entry *entry, nnf_answer *array, int32_t maximum, int32_t *count)
{
    *count = 0;
    nnc_state *state = client_state(global);
    if (!state || !state->last)
        return 0;
    if (!entry->data) {
        entry->data = new (std::nothrow) nnf_answer_set;
        if (!entry->data)
            return nnc_push_code(global, 400);
    }
    nnf_answers_reset(entry->data);
    for (const nng_object &o : state->last->answer.items)
        for (const nng_rr &r : o.records) {
            if ((r.flags & 1) || static_cast<int32_t>(entry->data->answers.size()) >= maximum)
                continue;
            const char *type = nngttnm_type_name(r.code, r.type_name);
            if (int32_t e = nnfcraa(global, entry->data, type, std::strlen(type), r.data.syntax, r.data.data.data(),
                                    r.data.data.size()))
                return e;
            entry->data->values.back()->rtt = r.data.rtt;
            entry->data->values.back()->cost = r.data.cost;
        }
    nnfcran(entry->data, array, maximum, count);
    return 0;
}

const nnf_operations kNameServerOperations = {nncpqry, nncpans, nnft_qualify, nnft_terminate};

void nncpboot(nl_global *, nnf_adapter_entry *entry)
{
    entry->operations = &kNameServerOperations;
    entry->data = nullptr;
}

} // namespace

// ---- the framework ----

int32_t nnfgiinit(nl_global *global, nnf_state **out)
{
    if (nlemfireg(global, NNC_FACILITY, "NETWORK", "NNC") != 0)
        return 401;
    if (nlemfireg(global, NNF_FACILITY, "NETWORK", "NNF") != 0)
        return nnc_push_code(global, 401);
    auto state = std::unique_ptr<nnf_state>(new (std::nothrow) nnf_state);
    if (!state)
        return nnc_push_code(global, 400);
    state->global = global;
    nldtr1(global, "nnfgiinit", NLDT_INFO, 0, "naming adapters %s\n",
           nnfsinit(global) ? "configured" : "not configured, the default read path serves");
    for (const nnf_adapter_row &row : kAdapters) {
        nnf_adapter_entry entry;
        entry.row = &row;
        entry.name_length = std::strlen(row.name);
        row.boot(global, &entry);
        state->entries.push_back(entry);
    }
    if (nncpcin_maybe_init(global) != 0)
        nlerrse(global);
    state->current = &state->entries.front();
    state->marker = kMarker;
    *out = state.get();
    nl_slot_set(global, NL_SLOT_NAMING, state.release(), release_state);
    return 0;
}

int32_t nnf_get_state(nl_global *global, nnf_state **out)
{
    if (!global)
        return 2;
    auto *state = static_cast<nnf_state *>(nl_slot_get(global, NL_SLOT_NAMING));
    if (state && state->marker == kMarker) {
        *out = state;
        return 0;
    }
    return nnfgiinit(global, out);
}

int32_t nnf_close(nl_global *global)
{
    auto *state = static_cast<nnf_state *>(nl_slot_get(global, NL_SLOT_NAMING));
    if (!state)
        return nnc_push_code(global, 403);
    nl_slot_set(global, NL_SLOT_NAMING, nullptr, nullptr);
    delete state;
    nnc_close(global);
    return 0;
}

int32_t nnc_close(nl_global *global)
{
    nnc_state *client = client_state(global);
    if (!client)
        return nnc_push_code(global, 403);
    nl_slot_set(global, NL_SLOT_NAME_SERVER, nullptr, nullptr);
    delete client;
    return 0;
}

int32_t nnf_find_adapter(nl_global *global, const char *name, size_t length, nnf_adapter_entry **out)
{
    nnf_state *state = nullptr;
    if (int32_t e = nnf_get_state(global, &state))
        return e;
    if (length == 0) {
        *out = &state->entries.front();
        return 0;
    }
    for (nnf_adapter_entry &e : state->entries)
        if (e.name_length == length && strncasecmp(e.row->name, name, length) == 0) {
            *out = &e;
            return 0;
        }
    return nlerrec(global, NNF_FACILITY, 3, 0, 0, 0);
}

int32_t nnf_adapter_op(nl_global *global, int slot, const nnf_operations **out)
{
    *out = nullptr;
    nnf_state *state = nullptr;
    if (int32_t e = nnf_get_state(global, &state))
        return e;
    const nnf_operations *ops = state->current->operations;
    const bool filled = ops && ((slot == NNF_OP_QUERY && ops->query) || (slot == NNF_OP_ANSWERS && ops->answers) ||
                                (slot == NNF_OP_QUALIFY && ops->qualify) ||
                                (slot == NNF_OP_TERMINATE && ops->terminate));
    if (!filled)
        return nlerrec(global, NNF_FACILITY, 4, 0, 0, 0);
    *out = ops;
    return 0;
}

int32_t nnfsinit(nl_global *global)
{
    // Decided once for the process: the first context's parameters hold for all.
    static int mode = 0;
    if (mode != 0)
        return mode != 2;
    const nl_params *parameters = nlstdgpt(global);
    nl_param_error record;
    bool native = false;
    const int32_t b = nlpagbp(&record, parameters, "native_names.directory_path", 27, &native);
    size_t count = 0;
    const int32_t l = nlpagvc(parameters, "names.directory_path", 20, &count);
    if ((b != 0 && b != 408) || (l != 0 && l != 408)) {
        if (b != 0 && b != 408)
            nlerlpe(global, &record);
        nldtr1(global, "nnfsinit", NLDT_ERROR, 0, "naming parameters unreadable, taken as absent\n");
    }
    mode = b == 0 && native ? 1 : l == 0 ? 3 : 2;
    return mode != 2;
}

int32_t nnf_current_adapter(nl_global *global, const char **name, size_t *length)
{
    nnf_state *state = nullptr;
    if (int32_t e = nnf_get_state(global, &state))
        return e;
    *name = state->current->row->name;
    *length = state->current->name_length;
    return 0;
}

int32_t nnf_select_adapter(nl_global *global, const char **name, size_t *length)
{
    if (!name || !length)
        return 2;
    nnf_adapter_entry *entry = nullptr;
    if (int32_t e = nnf_find_adapter(global, *name, *name ? *length : 0, &entry))
        return e;
    auto *state = static_cast<nnf_state *>(nl_slot_get(global, NL_SLOT_NAMING));
    state->current = entry;
    *name = entry->row->name;
    *length = entry->name_length;
    return 0;
}

int32_t nnf_adapter_names(nl_global *global, nnf_text *names)
{
    nnf_state *state = nullptr;
    if (int32_t e = nnf_get_state(global, &state))
        return e;
    for (size_t i = 0; i < state->entries.size(); ++i)
        names[i] = {state->entries[i].row->name, state->entries[i].name_length};
    return 0;
}

int32_t nnf_adapter_count(nl_global *global, size_t *count)
{
    nnf_state *state = nullptr;
    if (int32_t e = nnf_get_state(global, &state))
        return e;
    *count = state->entries.size();
    return 0;
}

int32_t nnfgsrdp(nl_global *global, const char *const *path, size_t count)
{
    nnf_state *state = nullptr;
    if (int32_t e = nnf_get_state(global, &state))
        return e;
    std::vector<nnf_adapter_entry *> found;
    for (size_t i = 0; i < count; ++i) {
        nnf_adapter_entry *entry = nullptr;
        const size_t length = std::strlen(path[i]);
        if (length == 0)
            continue;
        const int32_t e = nnf_find_adapter(global, path[i], length, &entry);
        if (e == 3) {
            nlerpop(global);
            nldtr1(global, "nnfgsrdp", NLDT_NOTICE, 0, "Native naming adapter for %s not found\n", path[i]);
            continue;
        }
        if (e != 0)
            return e;
        found.push_back(entry);
    }
    if (found.empty()) {
        nldtr1(global, "nnfgsrdp", NLDT_ERROR, 0, "Could not find any valid Native Naming adapters\n");
        return 413;
    }
    state->read_path = found;
    return 0;
}

int32_t nnfgspd(nl_global *global)
{
    nnf_state *state = nullptr;
    if (int32_t e = nnf_get_state(global, &state))
        return e;
    state->read_path.clear();
    for (nnf_adapter_entry &e : state->entries)
        state->read_path.push_back(&e);
    return 0;
}

int32_t nnfgsrsp(nl_global *global, const char *const *path, size_t count)
{
    if (path && count > 0)
        return nnfgsrdp(global, path, count);
    const nl_params *parameters = nlstdgpt(global);
    const char *name = "names.directory_path";
    size_t values = 0;
    if (nlpagvc(parameters, name, std::strlen(name), &values) != 0) {
        name = "native_names.directory_path";
        if (nlpagvc(parameters, name, std::strlen(name), &values) != 0)
            return nnfgspd(global);
    }
    std::vector<std::string> names(values);
    for (size_t i = 0; i < values; ++i)
        nlpagsp(parameters, name, std::strlen(name), i + 1, &names[i]);
    std::vector<const char *> list;
    for (const std::string &n : names)
        list.push_back(n.c_str());
    return nnfgsrdp(global, list.data(), list.size());
}

namespace {

int32_t nnfgrwsp(nl_global *global, nnf_state *state, char *name, size_t size, size_t *length,
                 const char *const *types, size_t type_count, size_t *answer_count, char *canonical,
                 size_t canonical_size, size_t *canonical_length)
{
    if (state->read_path.empty())
        if (int32_t e = nnfgsrsp(global, nullptr, 0))
            return e;
    int32_t last = 0;
    for (nnf_adapter_entry *entry : state->read_path) {
        nlerrse(global);
        state->current = entry;
        char work[kMaxName + 1];
        const size_t n = *length < kMaxName ? *length : kMaxName;
        std::memcpy(work, name, n);
        work[n] = '\0';
        size_t work_length = n;
        const nnf_operations *ops = nullptr;
        if ((last = nnf_adapter_op(global, NNF_OP_QUALIFY, &ops)) != 0 ||
            (last = ops->qualify(global, entry, work, kMaxName, &work_length, 0)) != 0)
            continue;
        uint16_t reply_flags = 0;
        if ((last = nnf_adapter_op(global, NNF_OP_QUERY, &ops)) != 0 ||
            (last = ops->query(global, entry, work, work_length, types, type_count, 0, &reply_flags, answer_count,
                               canonical, canonical_size, canonical_length)) != 0)
            continue;
        if (size < work_length + 1)
            return nlerrec(global, NNC_FACILITY, 404, 2, static_cast<int32_t>(size),
                           static_cast<int32_t>(work_length + 1));
        std::memcpy(name, work, work_length + 1);
        *length = work_length;
        return 0;
    }
    return last;
}

} // namespace

int32_t nnf_copy_out(nl_global *global, const char *text, size_t length, char *buffer, size_t size)
{
    if (size < length + 1)
        return nlerrec(global, NNC_FACILITY, 404, 2, static_cast<int32_t>(size), static_cast<int32_t>(length + 1));
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return 0;
}

int32_t nnfotrv1(nl_global *global, const char *text, size_t length, char *address, size_t size,
                 size_t *address_length)
{
    std::string result(text, length);
    if (length > 0 && text[0] == '(') {
        nl_nv *binding = nullptr;
        if (nlnvcrb(text, length, &binding) != 0)
            return nnc_push_code(global, 406);
        // The address is the binding itself or its ADDRESS child.
        const bool own = strcasecmp(nlnvgtn(binding), "ADDRESS") == 0;
        const char *protocol = nlnvgap(binding, own ? "PROTOCOL" : "ADDRESS/PROTOCOL");
        if (protocol && strcasecmp(protocol, "LINVARV1") == 0) {
            const char *connect = nlnvgap(binding, own ? "V1CONNECT" : "ADDRESS/V1CONNECT");
            if (!connect) {
                nlnvdeb(binding);
                return nnc_push_code(global, 406);
            }
            result = connect;
            if (result.size() >= 2 && result.front() == result.back() && (result.front() == '"' || result.front() == '\''))
                result = result.substr(1, result.size() - 2);
        }
        nlnvdeb(binding);
    }
    if (int32_t e = nnf_copy_out(global, result.c_str(), result.size(), address, size))
        return e;
    *address_length = result.size();
    return 0;
}

int32_t nnfun2a(nl_global *global, char *name, size_t name_size, size_t *name_length, char *address,
                size_t address_size, size_t *address_length, char *canonical, size_t canonical_size,
                size_t *canonical_length)
{
    nnf_state *state = nullptr;
    if (int32_t e = nnf_get_state(global, &state))
        return e;
    if (*name_length > 0 && name[0] == '(') {
        if (nnf_copy_out(global, name, *name_length, canonical, canonical_size) == 0)
            *canonical_length = *name_length;
        else
            nlerpop(global);
        if (int32_t e = nnf_copy_out(global, name, *name_length, address, address_size))
            return e;
        *address_length = *name_length;
        return 0;
    }
    static const char *const types[] = {"A.SMD", "V1ADDR.NPD.OMD"};
    size_t count = 0;
    if (int32_t e = nnfgrwsp(global, state, name, name_size, name_length, types, 2, &count, canonical, canonical_size,
                             canonical_length))
        return e;
    nnf_answer answers[kMaxAnswers];
    int32_t got = 0;
    const nnf_operations *ops = nullptr;
    if (int32_t e = nnf_adapter_op(global, NNF_OP_ANSWERS, &ops))
        return e;
    if (int32_t e = ops->answers(global, state->current, answers, kMaxAnswers, &got))
        return e;
    if (got < 1 || !answers[0].value || answers[0].value->syntax != NNF_ADDR)
        return nlerrec(global, NNF_FACILITY, 1, 0, 0, 0);
    if (got == 1)
        return nnfotrv1(global, answers[0].value->text, answers[0].value->length, address, address_size,
                        address_length);
    std::string list = "(DESCRIPTION_LIST=";
    for (int32_t i = 0; i < got; ++i)
        list.append(answers[i].value->text, answers[i].value->length);
    list += ')';
    if (int32_t e = nnf_copy_out(global, list.c_str(), list.size(), address, address_size))
        return e;
    *address_length = list.size();
    return 0;
}

int32_t nnf_resolve(nl_global *global, const char *name, char *address, size_t size)
{
    const size_t length = name ? std::strlen(name) : 0;
    if (length == 0 || length > kMaxName)
        return nnc_push_code(global, 404);
    char work[kMaxName + 1], canonical[kMaxName + 1];
    std::memcpy(work, name, length + 1);
    size_t work_length = length, address_length = 0, canonical_length = 0;
    return nnfun2a(global, work, kMaxName, &work_length, address, size, &address_length, canonical, kMaxName,
                   &canonical_length);
}
