// Name-server messages in the remote-procedure form: a stream whose address asks for RPC
// carries each message as a call (request) or its reply through the call routines of the
// client services. The message record is marshalled field by field, its type and value
// syntaxes as the discriminants of the form; every count a peer announces is checked against
// what is left of its message before anything is sized by it.
#include <new>

#include "ncr.h"
#include "netlayer.h"
#include "nng.h"

namespace {

constexpr uint16_t kProcedure = 101;
constexpr uint32_t kMaxText = 4096;
constexpr uint32_t kMaxItems = 1000;
constexpr size_t kBufferSize = 8192;
// The least a marshalled object and record take, for the checks of announced counts.
constexpr size_t kObjectBytes = 16, kRecordBytes = 23, kDesiredBytes = 5;

const ncr_call_descriptor kCall = {nullptr, 0, kProcedure, 128, 1, 1, 1, 0, 0};

#define TRY(x)                                                                                                        \
    do {                                                                                                              \
        if (uint32_t e_ = (x))                                                                                        \
            return e_;                                                                                                \
    } while (0)

bool decoding(ncr_coder *c)
{
    return c->stream->mode == NCR_DECODE;
}

uint32_t code_bytes(ncr_coder *c, std::string *s, uint32_t limit)
{
    uint32_t length = static_cast<uint32_t>(s->size());
    TRY(ncr_code_u32(c, &length));
    if (c->stream->mode == NCR_FREE)
        return 0;
    if (decoding(c)) {
        if (length > limit)
            return NCR_CODER_TOO_LONG;
        if (!ncr_stream_may_hold(c->stream, length))
            return NCR_STREAM_PAST_END;
        s->assign(length, '\0');
    }
    return length ? ncr_code_bytes(c, s->data(), length) : 0;
}

// A count of items of at least `least` bytes each.
uint32_t code_count(ncr_coder *c, uint32_t *count, size_t least)
{
    TRY(ncr_code_u32(c, count));
    if (decoding(c) && (*count > kMaxItems || !ncr_stream_may_hold(c->stream, *count * least)))
        return NCR_CODER_TOO_LONG;
    return 0;
}

uint32_t code_value(ncr_coder *c, nng_value *v)
{
    TRY(ncr_code_byte(c, &v->syntax));
    TRY(ncr_code_u32(c, &v->rtt));
    TRY(ncr_code_u32(c, &v->cost));
    TRY(ncr_code_byte(c, &v->meta_code));
    TRY(ncr_code_u16(c, &v->meta_flags));
    return code_bytes(c, &v->data, kMaxText);
}

uint32_t code_rr(ncr_coder *c, nng_rr *r)
{
    TRY(ncr_code_u16(c, &r->flags));
    TRY(ncr_code_byte(c, &r->code));
    TRY(code_bytes(c, &r->type_name, 255));
    return code_value(c, &r->data);
}

uint32_t code_objarr(ncr_coder *c, nng_objarr *a)
{
    uint32_t count = static_cast<uint32_t>(a->items.size());
    TRY(code_count(c, &count, kObjectBytes));
    if (decoding(c)) {
        a->items.assign(count, nng_object{});
        a->capacity = count;
    }
    for (nng_object &o : a->items) {
        TRY(code_bytes(c, &o.name, 1024));
        TRY(ncr_code_u32(c, &o.ttl));
        TRY(ncr_code_i32(c, &o.flags));
        uint32_t records = static_cast<uint32_t>(o.records.size());
        TRY(code_count(c, &records, kRecordBytes));
        if (decoding(c)) {
            o.records.assign(records, nng_rr{});
            o.record_capacity = records;
        }
        for (nng_rr &r : o.records)
            TRY(code_rr(c, &r));
    }
    return 0;
}

uint8_t type_discriminant(uint8_t type)
{
    return type == NNG_QUERY || type == NNG_SCAN ? 1 : type == NNG_RENAME ? 13 : 17;
}

// The parts of a message whose values travel as discriminants.
template <typename F> void each_value(nng_msg *m, F &&f)
{
    for (nng_objarr &s : m->sections)
        f(s);
    if (m->type == NNG_QUERY || m->type == NNG_SCAN)
        f(m->answer);
}

void map_to_wire(nng_msg *m)
{
    each_value(m, [](nng_objarr &a) { nngtoaw_objarr_to_wire(&a); });
    if (m->type == NNG_DELETE || m->type == NNG_UPDATE) {
        nngtstw_syntax_to_wire(&m->record.data);
        nngtstw_syntax_to_wire(&m->replacement);
    }
}

void map_from_wire(nng_msg *m)
{
    each_value(m, [](nng_objarr &a) { nngtoaf_objarr_from_wire(&a); });
    if (m->type == NNG_DELETE || m->type == NNG_UPDATE) {
        nngtsfw_syntax_from_wire(&m->record.data);
        nngtsfw_syntax_from_wire(&m->replacement);
    }
}

uint32_t code_record(ncr_coder *c, nng_rpc_arguments *a)
{
    nng_msg *m = a->message;
    TRY(ncr_code_byte(c, &m->my_version));
    TRY(ncr_code_byte(c, &m->low_version));
    uint8_t discriminant = m->type;
    TRY(ncr_code_byte(c, &discriminant));
    if (decoding(c) && discriminant != type_discriminant(a->type))
        return NCR_CODER_TYPE;
    TRY(ncr_code_byte(c, &m->rcode));
    TRY(ncr_code_u16(c, &m->id));
    TRY(ncr_code_u16(c, &m->flags));
    TRY(code_bytes(c, &m->name, 1024));
    switch (discriminant) {
    case 1: {
        uint32_t count = static_cast<uint32_t>(m->desired.size());
        TRY(code_count(c, &count, kDesiredBytes));
        if (decoding(c)) {
            m->desired.assign(count, nng_desired{});
            m->desired_capacity = count;
        }
        for (nng_desired &d : m->desired) {
            TRY(ncr_code_byte(c, &d.code));
            TRY(code_bytes(c, &d.name, 255));
        }
        TRY(code_objarr(c, &m->answer));
        break;
    }
    case 13:
        TRY(code_bytes(c, &m->new_name, 1024));
        TRY(ncr_code_u32(c, &m->new_ttl));
        break;
    default:
        TRY(ncr_code_i32(c, &m->update_flags));
        TRY(ncr_code_i32(c, &m->modification));
        TRY(ncr_code_u32(c, &m->ttl));
        TRY(code_rr(c, &m->record));
        TRY(code_value(c, &m->replacement));
    }
    for (nng_objarr &s : m->sections)
        TRY(code_objarr(c, &s));
    return 0;
}

void dump(nng_client *client, const nng_stream *stream, const nng_msg *m, bool sent)
{
    if (!client->trace || client->trace_level <= 3)
        return;
    std::string text;
    if (nngtoms_output_msg_trace(client, stream, m, sent, &text) == 0) {
        std::fputs(text.c_str(), client->trace);
        std::fflush(client->trace);
    }
}

} // namespace

int nngtstw_syntax_to_wire(nng_value *v)
{
    static const uint8_t wire[] = {17, 5, 21, 3, 25, 31, 13, 1, 9};
    if (v->syntax == NNG_UNUSED1 || v->syntax > NNG_CTEXT)
        return 0;
    v->syntax = wire[v->syntax];
    return 1;
}

int nngtsfw_syntax_from_wire(nng_value *v)
{
    static const struct {
        uint8_t wire, syntax;
    } map[] = {{17, NNG_NULL}, {5, NNG_TEXT},  {21, NNG_OCTET}, {25, NNG_ADDR},
               {31, NNG_META}, {13, NNG_NVSTR}, {1, NNG_DOMAIN}, {9, NNG_CTEXT}};
    for (const auto &m : map)
        if (v->syntax == m.wire) {
            v->syntax = m.syntax;
            return 1;
        }
    return 0;
}

void nngtoaw_objarr_to_wire(nng_objarr *a)
{
    for (nng_object &o : a->items)
        for (nng_rr &r : o.records)
            nngtstw_syntax_to_wire(&r.data);
}

void nngtoaf_objarr_from_wire(nng_objarr *a)
{
    for (nng_object &o : a->items)
        for (nng_rr &r : o.records)
            nngtsfw_syntax_from_wire(&r.data);
}

uint32_t nngtmrs_marshal_msg(ncr_coder *c, void *argument)
{
    auto *a = static_cast<nng_rpc_arguments *>(argument);
    nng_msg *m = a->message;
    const bool encoding = c->stream->mode == NCR_ENCODE;
    TRY(ncr_code_u16(c, &a->word));
    TRY(ncr_code_byte(c, &a->type));
    TRY(ncr_code_byte(c, &a->second));
    if (c->stream->mode == NCR_FREE)
        return 0;
    if (!decoding(c) && !encoding)
        return NCR_CODER_MODE;
    if (encoding) {
        map_to_wire(m);
        m->type = type_discriminant(a->type);
    } else if (a->type < NNG_QUERY || a->type > NNG_SCAN) {
        return NCR_CODER_TYPE;
    }
    const uint32_t e = code_record(c, a);
    m->type = a->type;
    map_from_wire(m);
    return e;
}

int nngsirc_init_rpc_context(nng_client *client)
{
    if (client->rpc)
        return 1;
    return ncr_global_create(0, &client->rpc, 64, client->global) == 0 ? 1 : 0;
}

int32_t nngsbrs_bind_rpc_stream(nng_client *client, nng_stream *stream)
{
    if (stream->binding)
        return 0;
    if (!nngsirc_init_rpc_context(client))
        return 1;
    if (!stream->rpc_connection) {
        stream->rpc_connection = new (std::nothrow) ncr_connection;
        if (!stream->rpc_connection)
            return 1;
        stream->rpc_connection->fd = stream->fd;
    }
    ncr_address address;
    address.transport = "BNS";
    address.connection = stream->rpc_connection;
    return ncr_bind(client->rpc, &stream->binding, kBufferSize, address) == 0 ? 0 : 1;
}

int nngsfrb_free_rpc_buffers(nng_client *client)
{
    if (client->streams)
        for (nng_stream &s : client->streams->entries)
            if (s.binding) {
                nngtrcb_remove_calls_of_binding(client, s.binding);
                ncr_unbind(s.binding);
                s.binding = nullptr;
                s.pending = nullptr;
            }
    ncr_global_destroy(client->rpc);
    client->rpc = nullptr;
    return 0;
}

void nngtrcb_remove_calls_of_binding(nng_client *client, ncr_binding *binding)
{
    for (auto it = client->calls.begin(); it != client->calls.end();)
        if (it->binding == binding) {
            ncr_end_call(it->call);
            it = client->calls.erase(it);
        } else {
            ++it;
        }
}

void nngtrlt_rpc_list_trace(nng_client *) {}

int32_t nngtpmr_put_msg_rpc(nng_client *client, nng_stream *stream, nng_msg *m)
{
    if (!(m->internal & 1) || nngsbrs_bind_rpc_stream(client, stream) != 0)
        return nlerrec(client->global, NNG_FACILITY, 1004, 0, 0, 0);
    nng_rpc_arguments a;
    a.type = m->type;
    a.message = m;
    a.client = client;
    if (m->flags & NNG_REQUEST) {
        if (stream->pending)
            ncr_end_call(stream->pending);
        stream->pending = nullptr;
        ncr_call *call = nullptr;
        if (ncr_start_call(stream->binding, &call, &kCall) != 0 || ncr_send_request(call, nngtmrs_marshal_msg, &a) != 0 ||
            ncr_flush(stream->binding) != 0) {
            if (call)
                ncr_end_call(call);
            return nlerrec(client->global, NNG_FACILITY, 1004, 0, 0, 0);
        }
        stream->pending = call;
    } else {
        auto it = client->calls.begin();
        while (it != client->calls.end() && !(it->id == m->id && it->binding == stream->binding))
            ++it;
        if (it == client->calls.end())
            return nlerrec(client->global, NNG_FACILITY, 1004, 0, 0, 0);
        const uint32_t e = ncr_send_reply(it->call, nngtmrs_marshal_msg, &a);
        ncr_end_call(it->call);
        client->calls.erase(it);
        if (e != 0)
            return nlerrec(client->global, NNG_FACILITY, 1004, 0, 0, 0);
    }
    stream->stamp = client->use_stamp;
    ++stream->messages;
    dump(client, stream, m, true);
    return 0;
}

nng_msg *nngtgmr_get_msg_rpc(nng_client *client, nng_stream *stream, int32_t *error, uint16_t *flags, uint16_t *id)
{
    *error = 0;
    *flags = 0;
    *id = 0;
    if (!(stream->flags & NNG_OPEN))
        return nullptr;
    nng_msg *m = nngtnms_new_msg(client, 0, NNG_QUERY, 0, 0);
    if (!m || nngsbrs_bind_rpc_stream(client, stream) != 0) {
        nngtrms_release_msg(client, m);
        *error = 53;
        return nullptr;
    }
    nng_rpc_arguments a;
    a.message = m;
    a.client = client;
    uint32_t e = 0;
    ncr_call *call = stream->pending;
    if (call) {
        // The reply to our request.
        e = ncr_receive_reply(call, nngtmrs_marshal_msg, &a);
        ncr_end_call(call);
        stream->pending = nullptr;
    } else {
        ncr_call_descriptor descriptor{};
        std::string interface;
        e = ncr_receive_call(stream->binding, &call, &descriptor, &interface);
        if (e == 0 && descriptor.procedure != kProcedure)
            e = NCR_CALL_NO_MATCH;
        if (e == 0)
            e = ncr_receive_request(call, nngtmrs_marshal_msg, &a);
        if (e == 0) {
            try {
                client->calls.insert(client->calls.begin(), nng_call_entry{call, stream->binding, m, m->id});
            } catch (const std::bad_alloc &) {
                e = NCR_CALL_NO_MEMORY;
            }
        }
        if (e != 0 && call)
            ncr_end_call(call);
    }
    if (e != 0) {
        *error = 53;
        nlerrec(client->global, NNG_FACILITY, 53, 0, 0, 0);
        nngscls_close_stream(client, stream, 2);
        nngtrms_release_msg(client, m);
        return nullptr;
    }
    *flags = m->flags;
    *id = m->id;
    stream->stamp = client->use_stamp;
    ++stream->messages;
    dump(client, stream, m, false);
    return m;
}

void nngshdc_handle_call(nng_client *client, nng_stream *stream, uint32_t events)
{
    if (!(events & 2))
        return;
    ncr_call *call = nullptr;
    ncr_call_descriptor descriptor{};
    std::string interface;
    if (nngsbrs_bind_rpc_stream(client, stream) != 0 ||
        ncr_receive_call(stream->binding, &call, &descriptor, &interface) != 0) {
        ++client->failed_calls;
        nlerrse(client->global);
        nngscls_close_stream(client, stream, 2);
        return;
    }
    for (const nng_handler &h : client->handlers)
        if (h.procedure == descriptor.procedure) {
            h.handler(client, call, stream->binding, stream);
            return;
        }
    if (client->trace)
        std::fputs("received unhandled remote procedure call.\n", client->trace);
    ncr_end_call(call);
}
