// Client and engine contexts: creation, connection slots, the opening exchange that agrees the
// protocol level and keys the connection, and one procedure run on a slot. Texts marked
// secret are enciphered under a text key that both ends derive from an ephemeral X25519
// agreement, whose public halves travel in the opening's unique-string fields: a recording of
// the wire does not give the key back.
//
// Entry points: yulctcr_Create, yulctde_Destroy, yulctco_Connect, yulctce_EngineConnect,
// yulctdi_Disconnect, yulct_call, yulct_abort_call, yulct_caller_ends_sync_runs,
// yulct_key_begin / yulct_key_finish.
#include <openssl/evp.h>

#include <cstring>
#include <new>

#include "client_internal.h"
#include "naming.h"
#include "netlayer.h"
#include "quendal_limits.h"
#include "tcp.h"

namespace {

constexpr size_t kBufferSize = 32768;
// How long a call waits for the server's answer. A synchronous run waits for its job: as long
// as the report control's default run time limit, so that a server or engine that stopped
// answering frees its caller with a failed call. The server ends an engine idle past its
// maximum idle time itself; an engine's request for a command is a backstop behind that, so
// that an engine of a server that stopped answering ends, and a server starts another.
// The opening call may wait longer: a server with every slot taken answers a new connection
// once one frees.
// The test build's run and command waits are long enough for any run of the tests under the
// sanitizers on two busy cores, and short enough that the tests that wait them out stay
// under a minute.
constexpr int kCallDeadlineMs = QUENDAL_LIMIT(60000, 5000);
constexpr int kOpenDeadlineMs = QUENDAL_LIMIT(300000, 120000);
constexpr int kSyncRunDeadlineMs = QUENDAL_LIMIT(600000, 40000);
constexpr int kCommandDeadlineMs = QUENDAL_LIMIT(1800000, 40000);

int call_deadline(int code)
{
    switch (code) {
    case 1:
        return kOpenDeadlineMs;
    case 4:
        return kSyncRunDeadlineMs;
    case 5:
        return kCommandDeadlineMs;
    default:
        return kCallDeadlineMs;
    }
}

void set_call_deadline(yulct_slot &s, int code)
{
    // A deadline of 0 is none.
    if (ncr_connection *connection = s.binding ? ncr_binding_connection(s.binding) : nullptr)
        net_tcp_set_deadline(connection->fd, code == 4 && s.caller_ends_sync_runs ? 0 : call_deadline(code));
}

bool valid(const yulct_context *c, bool daemon_ok, bool client_ok, bool engine_ok)
{
    if (!c)
        return false;
    return (c->kind == 0 && client_ok) || (c->kind == 1 && daemon_ok) || (c->kind == 2 && engine_ok);
}

void end_slot(yulct_context *c, yulct_slot &s)
{
    yulct_key_clear(s);
    yulct_local_file_close(s);
    if (s.binding)
        ncr_unbind(s.binding);
    s.binding = nullptr;
    std::memset(s.key, 0, sizeof s.key);
    s.caller_ends_sync_runs = false;
    s.state = 0;
    (void)c;
}

} // namespace

int yulct_key_begin(yulct_slot &slot, yulct_request &r)
{
    yulct_key_clear(slot);
    EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
    if (!pctx)
        return 1;
    int ok = EVP_PKEY_keygen_init(pctx) == 1 && EVP_PKEY_keygen(pctx, &slot.own_key) == 1;
    EVP_PKEY_CTX_free(pctx);
    size_t length = sizeof slot.own_public;
    ok = ok && EVP_PKEY_get_raw_public_key(slot.own_key, slot.own_public, &length) == 1 && length == 32;
    if (!ok) {
        yulct_key_clear(slot);
        return 1;
    }
    std::memcpy(r.unique, slot.own_public, 32);
    r.unique_length = 32;
    return 0;
}

int yulct_key_finish(yulct_slot &slot, const uint8_t *peer_public, uint32_t length, bool opener)
{
    std::memset(slot.key, 0, sizeof slot.key);
    if (length == 0) {
        // A peer that sends no key string wants no enciphering on this connection.
        yulct_key_clear(slot);
        return 0;
    }
    if (length != 32 || !slot.own_key)
        return 1;
    EVP_PKEY *peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_public, 32);
    EVP_PKEY_CTX *dctx = peer ? EVP_PKEY_CTX_new(slot.own_key, nullptr) : nullptr;
    uint8_t shared[32];
    size_t shared_length = sizeof shared;
    const bool ok = dctx && EVP_PKEY_derive_init(dctx) == 1 && EVP_PKEY_derive_set_peer(dctx, peer) == 1 &&
                    EVP_PKEY_derive(dctx, shared, &shared_length) == 1 && shared_length == 32;
    EVP_PKEY_CTX_free(dctx);
    EVP_PKEY_free(peer);
    if (!ok) {
        yulct_key_clear(slot);
        return 1;
    }
    // 127 key bytes from SHA-512 over the secret and both halves, opener's first; zero bytes
    // are moved up by one because the key is a terminated text.
    const uint8_t *first = opener ? slot.own_public : peer_public;
    const uint8_t *second = opener ? peer_public : slot.own_public;
    int written = 0;
    for (uint8_t block = 0; written < 127; ++block) {
        uint8_t digest[64];
        unsigned int n = 0;
        EVP_MD_CTX *md = EVP_MD_CTX_new();
        const bool hashed = md && EVP_DigestInit_ex(md, EVP_sha512(), nullptr) == 1 &&
                            EVP_DigestUpdate(md, &block, 1) == 1 && EVP_DigestUpdate(md, shared, 32) == 1 &&
                            EVP_DigestUpdate(md, first, 32) == 1 && EVP_DigestUpdate(md, second, 32) == 1 &&
                            EVP_DigestFinal_ex(md, digest, &n) == 1;
        EVP_MD_CTX_free(md);
        if (!hashed) {
            std::memset(shared, 0, sizeof shared);
            yulct_key_clear(slot);
            return 1;
        }
        for (unsigned k = 0; k < n && written < 127; ++k)
            slot.key[written++] = static_cast<char>(digest[k] ? digest[k] : 1);
        std::memset(digest, 0, sizeof digest);
    }
    slot.key[127] = '\0';
    std::memset(shared, 0, sizeof shared);
    yulct_key_clear(slot);
    return 0;
}

void yulct_key_clear(yulct_slot &slot)
{
    EVP_PKEY_free(slot.own_key);
    slot.own_key = nullptr;
}

uint32_t yulctcr_Create(const yulct_create_parameters *p, yulct_context **out)
{
    if (out)
        *out = nullptr;
    if (!p || !out || !(p->flags & 1))
        return YULCT_BAD_PARAMETERS;
    if (p->kind > 2)
        return YULCT_BAD_PARAMETERS;
    yulct_context *c = new (std::nothrow) yulct_context;
    if (!c)
        return YULCT_NO_MEMORY;
    c->kind = p->kind;
    if (p->flags & 2)
        c->environment = p->environment;
    else
        c->own_environment = true;
    uint32_t e = 0;
    // The language environment of the process's setting; the set is the named one or its own.
    char setting[160];
    c->language_memory.reset(new (std::nothrow) uint8_t[ls_env_size()]);
    if (!c->language_memory || ls_default_setting(setting, sizeof setting) != 0 ||
        ls_env_init(reinterpret_cast<ls_env *>(c->language_memory.get()), setting) != 0) {
        c->language_memory.reset();
        e = YULCT_BAD_PARAMETERS;
    } else {
        c->language = reinterpret_cast<ls_env *>(c->language_memory.get());
        c->set = *ls_env_default_handle(c->language);
        if (p->flags & 4) {
            // A set name ("UTF8"), or a whole language setting that names one.
            const std::string name = p->charset ? p->charset : "";
            const std::string text = name.find_first_of("._") == std::string::npos ? "." + name : name;
            ls_handle named{};
            if (!p->charset || !ls_handle_from_text(text.data(), text.size(), &named, c->language))
                e = YULCT_BAD_PARAMETERS;
            else
                c->set = named;
        }
        c->charset = c->set.charset;
    }
    uint32_t slots = 4;
    if (e) {
        // The set was refused: nothing more is made.
    } else if (nlstdgg(&c->network, 9) != 0) {
        e = YULCT_NETWORK_INIT;
    } else if ((p->flags & 8) && p->slots > 192) {
        e = YULCT_TOO_MANY_SLOTS;
    } else {
        if (p->flags & 8)
            slots = p->slots;
        if (ncr_global_create(0, &c->routines, slots, c->network) != 0)
            e = YULCT_CALL_FAILED;
    }
    if (!e) {
        try {
            c->slots.resize(slots);
            c->record.listing.resize(YULCT_LISTING_MAX);
        } catch (const std::bad_alloc &) {
            e = YULCT_NO_MEMORY;
        }
    }
    if (!e && c->kind == 1) {
        const yulct_daemon_callbacks *cb = p->callbacks;
        const bool complete = cb && cb->connection && cb->run && cb->run_status && cb->get_command &&
                              cb->server_status && cb->queue_listing && cb->job_info && cb->job_operation &&
                              cb->administration && cb->destination && cb->cache_file && cb->next_output;
        if (!(p->flags & 0x10) || !(p->flags & 0x20) || !p->listen_address || !*p->listen_address || !complete) {
            e = YULCT_BAD_PARAMETERS;
        } else {
            c->listen_address = p->listen_address;
            c->callbacks = *cb;
            c->user_data = p->user_data;
            if (p->flags & 0x40) {
                c->source_dir = p->source_dir ? p->source_dir : "";
                c->cache_dir = p->cache_dir ? p->cache_dir : "";
            }
        }
    }
    if (e) {
        yulctde_Destroy(c);
        return e;
    }
    *out = c;
    return 0;
}

uint32_t yulctde_Destroy(yulct_context *c)
{
    if (!c)
        return YULCT_BAD_CONTEXT;
    for (yulct_slot &s : c->slots) {
        if (s.state != 0 && c->kind == 1 && s.connection.fd >= 0)
            net_tcp_close(s.connection.fd);
        end_slot(c, s);
    }
    net_tcp_close(c->listen_fd);
    yulct_free_record(c->record);
    ncr_global_destroy(c->routines);
    nlstdstp(c->network);
    if (c->language)
        ls_env_end(c->language);
    delete c;
    return 0;
}

uint32_t yulct_slot_level(const yulct_context *c, int32_t slot)
{
    if (!c || slot < 0 || static_cast<size_t>(slot) >= c->slots.size() || c->slots[slot].state == 0)
        return 0;
    return c->slots[slot].level;
}

namespace {

uint32_t connect_slot(yulct_context *c, const char *server, int32_t *slot_out)
{
    size_t index = 0;
    while (index < c->slots.size() && c->slots[index].state != 0)
        ++index;
    if (index == c->slots.size())
        return YULCT_NO_FREE_SLOT;
    if (!server || !*server)
        return YULCT_UNKNOWN_SERVER;
    yulct_slot &s = c->slots[index];
    ncr_address address;
    address.transport = "RSLV";
    address.name = server;
    address.flags = 4;
    if (ncr_bind(c->routines, &s.binding, kBufferSize, address) != 0) {
        s.binding = nullptr;
        if (std::strlen(server) > 255)
            return YULCT_UNKNOWN_SERVER;
        char resolved[4096];
        return nnf_resolve(c->network, server, resolved, sizeof resolved) != 0 ? YULCT_UNKNOWN_SERVER : YULCT_SERVER_DOWN;
    }
    yulct_request &r = c->record;
    uint32_t result = 0;
    if (yulct_key_begin(s, r) != 0)
        result = YULCT_OPEN_FAILED;
    r.level = 6;
    r.charset = c->charset;
    ncr_call *call = nullptr;
    c->current = static_cast<int32_t>(index);
    s.level = 6;
    set_call_deadline(s, 1);
    if (!result) {
        if (ncr_start_call(s.binding, &call, &yulct_procedures[1]) || ncr_send_request(call, yulct_request_coders[1], c) ||
            ncr_receive_reply(call, yulct_reply_coders[1], c))
            result = YULCT_OPEN_FAILED;
    }
    if (!result) {
        s.level = r.reply_level < 6 ? r.reply_level : 6;
        if (yulct_key_finish(s, r.unique, r.unique_length, true) != 0)
            result = YULCT_OPEN_FAILED;
    }
    if (!result && ncr_end_call(call) != 0)
        result = YULCT_CALL_FAILED;
    if (result) {
        if (call)
            ncr_end_call(call);
        ncr_call *close = nullptr;
        if (ncr_start_call(s.binding, &close, &yulct_procedures[2]) == 0)
            ncr_end_call(close);
        end_slot(c, s);
        return result;
    }
    s.state = 1;
    *slot_out = static_cast<int32_t>(index);
    return 0;
}

} // namespace

uint32_t yulctco_Connect(yulct_context *c, const char *server, int32_t *slot)
{
    if (!valid(c, false, true, true))
        return YULCT_BAD_CONTEXT;
    c->record.peer_kind = 0;
    c->record.engine[0] = '\0';
    return connect_slot(c, server, slot);
}

uint32_t yulctce_EngineConnect(yulct_context *c, const char *server, const char *engine, int32_t *slot)
{
    if (!valid(c, false, false, true))
        return YULCT_BAD_CONTEXT;
    c->record.peer_kind = 2;
    std::memset(c->record.engine, 0, sizeof c->record.engine);
    if (engine)
        std::strncpy(c->record.engine, engine, 36);
    return connect_slot(c, server, slot);
}

uint32_t yulctdi_Disconnect(yulct_context *c, int32_t slot)
{
    if (!valid(c, false, true, true))
        return YULCT_BAD_CONTEXT;
    if (slot < 0 || static_cast<size_t>(slot) >= c->slots.size() || c->slots[slot].state != 1)
        return YULCT_NOT_CONNECTED;
    yulct_slot &s = c->slots[slot];
    ncr_call *call = nullptr;
    if (ncr_start_call(s.binding, &call, &yulct_procedures[2]) == 0)
        ncr_end_call(call);
    end_slot(c, s);
    return 0;
}

void yulct_abort_call(yulct_context *c, int32_t slot)
{
    if (!c || slot < 0 || static_cast<size_t>(slot) >= c->slots.size())
        return;
    yulct_slot &s = c->slots[slot];
    if (ncr_connection *connection = s.binding ? ncr_binding_connection(s.binding) : nullptr)
        net_tcp_shutdown(connection->fd);
}

void yulct_caller_ends_sync_runs(yulct_context *c, int32_t slot)
{
    if (c && c->kind == 0 && slot >= 0 && static_cast<size_t>(slot) < c->slots.size())
        c->slots[slot].caller_ends_sync_runs = true;
}

uint32_t yulct_call(yulct_context *c, int32_t slot, int code)
{
    if (slot < 0 || static_cast<size_t>(slot) >= c->slots.size() || c->slots[slot].state != 1)
        return YULCT_NOT_CONNECTED;
    if (c->kind != 2)
        syulctun_GetUserName(c, c->record.user);
    c->current = slot;
    yulct_slot &s = c->slots[slot];
    ncr_call *call = nullptr;
    const ncr_call_descriptor &d = yulct_procedures[code];
    uint32_t result = 0;
    set_call_deadline(s, code);
    if (ncr_start_call(s.binding, &call, &d) != 0)
        result = YULCT_CALL_FAILED;
    // After a transfer status other than 0 the server sends no reply to 113 and 115.
    const bool skip_reply = (code == 13 || code == 15) && c->record.chunk.status != 0;
    if (!result && d.has_request && ncr_send_request(call, yulct_request_coders[code], c) != 0)
        result = YULCT_CALL_FAILED;
    if (!result && d.has_reply && !skip_reply && ncr_receive_reply(call, yulct_reply_coders[code], c) != 0)
        result = YULCT_CALL_FAILED;
    if (call && ncr_end_call(call) != 0 && !result && skip_reply)
        result = YULCT_CALL_FAILED;
    return result;
}
