// Name-server messages in their ASN.1 form: one [APPLICATION type] element per message, written
// and read through the stream's element coder. A reader checks class and tag of every part
// before it takes it, and the coder bounds nesting and lengths, so nothing a peer sends sizes
// memory on its own.
#include <cstdlib>
#include <cstring>
#include <string>

#include "netlayer.h"
#include "nng.h"
#include "npl.h"

namespace {

// A fault while a message is coded: the facility-8 code that the caller answers.
struct coding_error {
    int32_t code;
};

npl_descriptor tag(uint8_t klass, uint32_t number)
{
    npl_descriptor d;
    d.mask = NPL_CLASS | NPL_TAG;
    d.klass = klass;
    d.tag = number;
    return d;
}
const npl_descriptor kName = tag(NPL_APPLICATION, 7);
const npl_descriptor kTtl = tag(NPL_APPLICATION, 121);
const npl_descriptor kRecord = tag(NPL_APPLICATION, 120);

npl_descriptor ctx(uint32_t n)
{
    return tag(NPL_CONTEXT, n);
}

void check(int32_t e)
{
    if (e != 0)
        throw coding_error{53};
}

// Runs a coding step: a non-zero code leaves through coding_error.
void must(int32_t code)
{
    if (code != 0)
        throw coding_error{code};
}

template <typename F> int32_t guarded(F &&f)
{
    try {
        f();
    } catch (const coding_error &e) {
        return e.code;
    }
    return 0;
}

npl_descriptor peek(npl_coder *coder)
{
    npl_descriptor h;
    h.mask = NPL_CLASS | NPL_FORM | NPL_TAG | NPL_CONTENT_LENGTH;
    check(npl_peek_header(coder, &h));
    return h;
}

std::string octets(npl_coder *coder, const npl_descriptor &d)
{
    uint8_t *buffer = nullptr;
    size_t capacity = 0, length = 0;
    const int32_t e = npl_get_octets(coder, &d, 0, 0, &capacity, &buffer, &length);
    std::string out;
    if (e == 0 && buffer)
        out.assign(reinterpret_cast<const char *>(buffer), length);
    std::free(buffer);
    check(e);
    return out;
}

uint32_t get_uint(npl_coder *coder, const npl_descriptor *d)
{
    uint32_t v = 0;
    check(npl_get_uint(coder, d, &v));
    return v;
}

int32_t get_int(npl_coder *coder, const npl_descriptor *d)
{
    int32_t v = 0;
    check(npl_get_int(coder, d, &v));
    return v;
}

void enter(npl_coder *coder, const npl_descriptor &d)
{
    check(npl_begin_get_cons(coder, &d));
}

void leave(npl_coder *coder)
{
    check(npl_end_get_cons(coder));
}

} // namespace

// ---- the parts, written and read ----

int32_t nngtpnm_put_name(nng_client *, npl_coder *coder, uint8_t, const std::string &name)
{
    return npl_put_octets(coder, &kName, reinterpret_cast<const uint8_t *>(name.data()), name.size()) ? 53 : 0;
}

int32_t nngtgnm_get_name(nng_client *, npl_coder *coder, uint8_t, std::string *name)
{
    return guarded([&] {
        const npl_descriptor h = peek(coder);
        if (h.klass != NPL_APPLICATION || h.tag != 7 || h.form != NPL_PRIMITIVE)
            throw coding_error{50};
        *name = octets(coder, kName);
    });
}

int32_t nngtpdt_put_type(nng_client *client, npl_coder *coder, uint8_t version, uint8_t code, const std::string &name)
{
    return guarded([&] {
        check(npl_put_uint(coder, nullptr, code));
        if (code == 7)
            must(nngtpnm_put_name(client, coder, version, name));
    });
}

int32_t nngtgdt_get_type(nng_client *client, npl_coder *coder, uint8_t version, uint8_t *code, std::string *name)
{
    return guarded([&] {
        const uint32_t v = get_uint(coder, nullptr);
        if (v > 255)
            throw coding_error{51};
        *code = static_cast<uint8_t>(v);
        if (*code == 7)
            must(nngtgnm_get_name(client, coder, version, name));
    });
}

int32_t nngtpdv_put_data_value(nng_client *, npl_coder *coder, uint8_t version, const nng_value &v)
{
    return guarded([&] {
        const npl_descriptor d = tag(NPL_APPLICATION, v.syntax);
        const auto *bytes = reinterpret_cast<const uint8_t *>(v.data.data());
        switch (v.syntax) {
        case NNG_NULL:
            check(npl_put_octets(coder, &d, nullptr, 0));
            break;
        case NNG_OCTET:
        case NNG_TEXT:
        case NNG_NVSTR:
        case NNG_CTEXT:
        case NNG_DOMAIN:
            check(npl_put_octets(coder, &d, bytes, v.data.size()));
            break;
        case NNG_ADDR:
            if (version <= 4) {
                check(npl_put_octets(coder, &d, bytes, v.data.size()));
                break;
            }
            check(npl_begin_cons(coder, &d));
            check(npl_put_octets(coder, nullptr, bytes, v.data.size()));
            check(npl_put_uint(coder, nullptr, v.cost));
            check(npl_put_uint(coder, nullptr, v.rtt));
            check(npl_end_cons(coder, &d));
            break;
        case NNG_META:
            check(npl_begin_cons(coder, &d));
            check(npl_put_uint(coder, nullptr, v.meta_code));
            check(npl_put_uint(coder, nullptr, v.meta_flags));
            check(npl_end_cons(coder, &d));
            break;
        default:
            throw coding_error{53};
        }
    });
}

int32_t nngtgdv_get_data_value(nng_client *, npl_coder *coder, uint8_t, nng_value *v)
{
    return guarded([&] {
        const npl_descriptor h = peek(coder);
        if (h.klass != NPL_APPLICATION)
            throw coding_error{50};
        if (h.tag == NNG_UNUSED1 || h.tag > NNG_CTEXT)
            throw coding_error{53};
        *v = {};
        v->syntax = static_cast<uint8_t>(h.tag);
        const npl_descriptor d = tag(NPL_APPLICATION, h.tag);
        switch (h.tag) {
        case NNG_ADDR:
            if (h.form == NPL_PRIMITIVE) {
                v->data = octets(coder, d);
                break;
            }
            enter(coder, d);
            v->data = octets(coder, tag(NPL_UNIVERSAL, 4));
            v->cost = get_uint(coder, nullptr);
            v->rtt = get_uint(coder, nullptr);
            leave(coder);
            break;
        case NNG_META: {
            enter(coder, d);
            const uint32_t code = get_uint(coder, nullptr), flags = get_uint(coder, nullptr);
            leave(coder);
            if (code == 0 || code > 8 || flags > 0xFFFF)
                throw coding_error{50};
            v->meta_code = static_cast<uint8_t>(code);
            v->meta_flags = static_cast<uint16_t>(flags);
            break;
        }
        default:
            v->data = octets(coder, d);
            if (h.tag == NNG_NULL && !v->data.empty())
                throw coding_error{51};
        }
    });
}

int32_t nngtprr_put_rr(nng_client *client, npl_coder *coder, uint8_t version, const nng_rr &r)
{
    return guarded([&] {
        check(npl_begin_cons(coder, &kRecord));
        must(nngtpdt_put_type(client, coder, version, r.code, r.type_name));
        const npl_descriptor c0 = ctx(0);
        check(npl_put_uint(coder, &c0, r.flags));
        must(nngtpdv_put_data_value(client, coder, version, r.data));
        check(npl_end_cons(coder, &kRecord));
    });
}

int32_t nngtgrr_get_rr(nng_client *client, npl_coder *coder, uint8_t version, nng_rr *r)
{
    return guarded([&] {
        enter(coder, kRecord);
        must(nngtgdt_get_type(client, coder, version, &r->code, &r->type_name));
        const npl_descriptor c0 = ctx(0);
        const uint32_t flags = get_uint(coder, &c0);
        if (flags > 0xFFFF)
            throw coding_error{51};
        r->flags = static_cast<uint16_t>(flags);
        must(nngtgdv_get_data_value(client, coder, version, &r->data));
        leave(coder);
    });
}

int32_t nngtpoa_put_objarr(nng_client *client, npl_coder *coder, uint8_t version, const nng_objarr &a)
{
    return guarded([&] {
        const npl_descriptor c6 = ctx(6), c7 = ctx(7), c0 = ctx(0), c1 = ctx(1);
        check(npl_begin_cons(coder, &c6));
        for (const nng_object &o : a.items) {
            check(npl_begin_cons(coder, &c7));
            must(nngtpnm_put_name(client, coder, version, o.name));
            check(npl_put_uint(coder, &kTtl, o.ttl));
            check(npl_put_int(coder, &c0, o.flags));
            check(npl_begin_cons(coder, &c1));
            for (const nng_rr &r : o.records)
                must(nngtprr_put_rr(client, coder, version, r));
            check(npl_end_cons(coder, &c1));
            check(npl_end_cons(coder, &c7));
        }
        check(npl_end_cons(coder, &c6));
    });
}

int32_t nngtgoa_get_objarr(nng_client *client, npl_coder *coder, uint8_t version, nng_objarr *a)
{
    return guarded([&] {
        const npl_descriptor c6 = ctx(6), c7 = ctx(7), c0 = ctx(0), c1 = ctx(1);
        enter(coder, c6);
        while (!npl_at_end(coder)) {
            nng_object *o = nngtaob_add_object(client, a);
            if (!o)
                throw coding_error{53};
            enter(coder, c7);
            must(nngtgnm_get_name(client, coder, version, &o->name));
            o->ttl = get_uint(coder, &kTtl);
            o->flags = get_int(coder, &c0);
            enter(coder, c1);
            while (!npl_at_end(coder)) {
                nng_rr *r = nngtarr_add_rr(client, o);
                if (!r)
                    throw coding_error{53};
                must(nngtgrr_get_rr(client, coder, version, r));
            }
            leave(coder);
            leave(coder);
        }
        leave(coder);
    });
}

namespace {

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

int32_t nngtpma_put_msg_asn(nng_client *client, nng_stream *stream, nng_msg *m)
{
    if (!(m->internal & 1))
        return nlerrec(client->global, NNG_FACILITY, 1002, 0, 0, 0);
    if (!(stream->flags & NNG_OPEN) || !stream->coder)
        return nlerrec(client->global, NNG_FACILITY, 4, 0, 0, 0);
    m->my_version = stream->version;
    m->low_version = 4;
    npl_coder *coder = stream->coder;
    const uint8_t version = stream->version;
    const npl_descriptor outer = tag(NPL_APPLICATION, m->type);
    int32_t stage = 1004;
    try {
        check(npl_begin_cons(coder, &outer));
        for (uint32_t i = 0; i < 5; ++i) {
            const npl_descriptor c = ctx(i);
            const uint32_t v[] = {m->my_version, m->low_version, m->id, m->rcode, m->flags};
            check(npl_put_uint(coder, &c, v[i]));
        }
        stage = 53;
        must(nngtpnm_put_name(client, coder, version, m->name));
        switch (m->type) {
        case NNG_QUERY:
        case NNG_SCAN: {
            const npl_descriptor c5 = ctx(5);
            stage = 1004;
            check(npl_begin_cons(coder, &c5));
            stage = 53;
            for (const nng_desired &d : m->desired)
                must(nngtpdt_put_type(client, coder, version, d.code, d.name));
            stage = 1004;
            check(npl_end_cons(coder, &c5));
            stage = 53;
            must(nngtpoa_put_objarr(client, coder, version, m->answer));
            break;
        }
        case NNG_RENAME:
            must(nngtpnm_put_name(client, coder, version, m->new_name));
            stage = 1004;
            check(npl_put_uint(coder, &kTtl, m->new_ttl));
            break;
        case NNG_UPDATE: {
            const npl_descriptor c0 = ctx(0);
            stage = 1004;
            check(npl_put_int(coder, nullptr, m->update_flags));
            check(npl_put_uint(coder, &kTtl, m->ttl));
            check(npl_put_int(coder, &c0, m->modification));
            stage = 53;
            must(nngtprr_put_rr(client, coder, version, m->record));
            must(nngtpdv_put_data_value(client, coder, version, m->replacement));
            break;
        }
        case NNG_DELETE:
        case NNG_EMPTY:
            break;
        default:
            nlerrec(client->global, NNG_FACILITY, 1003, 0, 0, 0);
        }
        if (m->type != NNG_EMPTY)
            for (const nng_objarr &s : m->sections)
                must(nngtpoa_put_objarr(client, coder, version, s));
        stage = 4;
        check(npl_end_cons(coder, &outer));
        check(npl_flush(coder));
    } catch (const coding_error &e) {
        return nlerrec(client->global, NNG_FACILITY, stage == 53 ? e.code : stage, 0, 0, 0);
    }
    stream->stamp = client->use_stamp;
    ++stream->messages;
    dump(client, stream, m, true);
    return 0;
}

nng_msg *nngtgma_get_msg_asn(nng_client *client, nng_stream *stream, int32_t *error, uint16_t *flags, uint16_t *id)
{
    *error = 0;
    *flags = 0;
    *id = 0;
    if (!(stream->flags & NNG_OPEN) || !stream->coder)
        return nullptr;
    npl_coder *coder = stream->coder;
    uint8_t version = stream->version;
    nng_msg *m = nullptr;
    try {
        const npl_descriptor h = peek(coder);
        if (h.klass != NPL_APPLICATION || h.form != NPL_CONSTRUCTED)
            throw coding_error{53};
        if (h.tag < NNG_QUERY || h.tag > NNG_SCAN)
            throw coding_error{50};
        enter(coder, tag(NPL_APPLICATION, h.tag));
        uint32_t v[5];
        for (uint32_t i = 0; i < 5; ++i) {
            const npl_descriptor c = ctx(i);
            v[i] = get_uint(coder, &c);
            if (i == 2 && v[i] <= 0xFFFF)
                *id = static_cast<uint16_t>(v[i]);
            if (i == 4 && v[i] <= 0xFFFF)
                *flags = static_cast<uint16_t>(v[i]);
        }
        if (v[0] > 255 || v[1] > 255 || v[2] > 0xFFFF || v[3] > 255 || v[4] > 0xFFFF)
            throw coding_error{51};
        m = nngtnms_new_msg(client, *id, static_cast<uint8_t>(h.tag), static_cast<uint8_t>(v[3]), *flags);
        if (!m)
            throw coding_error{53};
        m->my_version = static_cast<uint8_t>(v[0]);
        m->low_version = static_cast<uint8_t>(v[1]);
        if (m->my_version < 4 || m->my_version > 5)
            throw coding_error{52};
        version = m->my_version;
        stream->version = m->my_version;
        must(nngtgnm_get_name(client, coder, version, &m->name));
        switch (m->type) {
        case NNG_QUERY:
        case NNG_SCAN: {
            enter(coder, ctx(5));
            while (!npl_at_end(coder)) {
                nng_desired *d = nngtadt_add_desired_type(client, m);
                if (!d)
                    throw coding_error{53};
                must(nngtgdt_get_type(client, coder, version, &d->code, &d->name));
            }
            leave(coder);
            must(nngtgoa_get_objarr(client, coder, version, &m->answer));
            break;
        }
        case NNG_RENAME:
            must(nngtgnm_get_name(client, coder, version, &m->new_name));
            m->new_ttl = get_uint(coder, &kTtl);
            break;
        case NNG_UPDATE: {
            const npl_descriptor c0 = ctx(0);
            m->update_flags = get_int(coder, nullptr);
            m->ttl = get_uint(coder, &kTtl);
            m->modification = get_int(coder, &c0);
            must(nngtgrr_get_rr(client, coder, version, &m->record));
            must(nngtgdv_get_data_value(client, coder, version, &m->replacement));
            break;
        }
        default:
            break;
        }
        if (m->type != NNG_EMPTY)
            for (nng_objarr &s : m->sections)
                must(nngtgoa_get_objarr(client, coder, version, &s));
        leave(coder);
        // What a well-formed message may hold.
        const bool request = m->flags & NNG_REQUEST;
        if (request && (m->rcode != 0 || !m->sections[0].items.empty() || !m->sections[1].items.empty() ||
                        !m->sections[2].items.empty()))
            throw coding_error{51};
        if (!request && m->rcode > 11)
            throw coding_error{51};
        if (m->type == NNG_QUERY || m->type == NNG_SCAN) {
            if (m->desired.size() >= 2)
                for (const nng_desired &d : m->desired)
                    if (d.code == 0 || d.code == 2)
                        throw coding_error{51};
            if (request && !m->answer.items.empty())
                throw coding_error{51};
        }
        if (m->type == NNG_UPDATE) {
            if (m->modification < 0 || m->modification > 5)
                throw coding_error{51};
            if ((m->modification == 3 || m->modification == 4) && m->record.data.syntax != NNG_NULL &&
                m->replacement.syntax != m->record.data.syntax)
                throw coding_error{51};
        }
    } catch (const coding_error &e) {
        *error = e.code;
        nlerrec(client->global, NNG_FACILITY, e.code, 0, 0, 0);
        // A content error is found once the whole element was read, so the stream can carry
        // the answer; a wrong version stops the read inside the element, whose rest would be
        // taken for the next message, so that stream is closed.
        const bool keep = e.code == 51 && m && (*flags & NNG_REQUEST);
        if (!keep)
            nngscls_close_stream(client, stream, 2);
        nngtrms_release_msg(client, m);
        return nullptr;
    }
    stream->stamp = client->use_stamp;
    ++stream->messages;
    dump(client, stream, m, false);
    return m;
}
