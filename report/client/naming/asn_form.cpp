// Name-server messages in their ASN.1 form: one [APPLICATION type] element per message, written
// and read through the stream's element coder. A reader checks class and tag of every part
// before it takes it, and the coder bounds nesting and lengths, so nothing a peer sends sizes
// memory on its own.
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

// ---- writing ----

struct writer {
    npl_coder *coder;
    uint8_t version;

    void name(const std::string &n)
    {
        check(npl_put_octets(coder, &kName, reinterpret_cast<const uint8_t *>(n.data()), n.size()));
    }
    void type(uint8_t code, const std::string &type_name)
    {
        check(npl_put_uint(coder, nullptr, code));
        if (code == 7)
            name(type_name);
    }
    void value(const nng_value &v)
    {
        const npl_descriptor d = tag(NPL_APPLICATION, v.syntax);
        switch (v.syntax) {
        case NNG_NULL:
            check(npl_put_octets(coder, &d, nullptr, 0));
            break;
        case NNG_OCTET:
        case NNG_TEXT:
        case NNG_NVSTR:
        case NNG_CTEXT:
        case NNG_DOMAIN:
            check(npl_put_octets(coder, &d, reinterpret_cast<const uint8_t *>(v.data.data()), v.data.size()));
            break;
        case NNG_ADDR:
            if (version <= 4) {
                check(npl_put_octets(coder, &d, reinterpret_cast<const uint8_t *>(v.data.data()), v.data.size()));
                break;
            }
            check(npl_begin_cons(coder, &d));
            check(npl_put_octets(coder, nullptr, reinterpret_cast<const uint8_t *>(v.data.data()), v.data.size()));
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
    }
    void rr(const nng_rr &r)
    {
        check(npl_begin_cons(coder, &kRecord));
        type(r.code, r.type_name);
        const npl_descriptor c0 = ctx(0);
        check(npl_put_uint(coder, &c0, r.flags));
        value(r.data);
        check(npl_end_cons(coder, &kRecord));
    }
    void objarr(const nng_objarr &a)
    {
        const npl_descriptor c6 = ctx(6), c7 = ctx(7), c0 = ctx(0), c1 = ctx(1);
        check(npl_begin_cons(coder, &c6));
        for (const nng_object &o : a.items) {
            check(npl_begin_cons(coder, &c7));
            name(o.name);
            check(npl_put_uint(coder, &kTtl, o.ttl));
            check(npl_put_int(coder, &c0, o.flags));
            check(npl_begin_cons(coder, &c1));
            for (const nng_rr &r : o.records)
                rr(r);
            check(npl_end_cons(coder, &c1));
            check(npl_end_cons(coder, &c7));
        }
        check(npl_end_cons(coder, &c6));
    }
};

// ---- reading ----

struct reader {
    nng_client *client;
    npl_coder *coder;
    uint8_t version;

    npl_descriptor peek()
    {
        npl_descriptor h;
        h.mask = NPL_CLASS | NPL_FORM | NPL_TAG | NPL_CONTENT_LENGTH;
        check(npl_peek_header(coder, &h));
        return h;
    }
    std::string octets(const npl_descriptor &d)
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
    uint32_t uint(const npl_descriptor *d)
    {
        uint32_t v = 0;
        check(npl_get_uint(coder, d, &v));
        return v;
    }
    int32_t sint(const npl_descriptor *d)
    {
        int32_t v = 0;
        check(npl_get_int(coder, d, &v));
        return v;
    }
    void enter(const npl_descriptor &d)
    {
        check(npl_begin_get_cons(coder, &d));
    }
    void leave()
    {
        check(npl_end_get_cons(coder));
    }
    std::string name()
    {
        const npl_descriptor h = peek();
        if (h.klass != NPL_APPLICATION || h.tag != 7 || h.form != NPL_PRIMITIVE)
            throw coding_error{50};
        return octets(kName);
    }
    void type(uint8_t *code, std::string *type_name)
    {
        const uint32_t v = uint(nullptr);
        if (v > 255)
            throw coding_error{51};
        *code = static_cast<uint8_t>(v);
        if (*code == 7)
            *type_name = name();
    }
    void value(nng_value *v)
    {
        const npl_descriptor h = peek();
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
                v->data = octets(d);
                break;
            }
            enter(d);
            v->data = octets(tag(NPL_UNIVERSAL, 4));
            v->cost = uint(nullptr);
            v->rtt = uint(nullptr);
            leave();
            break;
        case NNG_META: {
            enter(d);
            const uint32_t code = uint(nullptr), flags = uint(nullptr);
            leave();
            if (code == 0 || code > 8 || flags > 0xFFFF)
                throw coding_error{50};
            v->meta_code = static_cast<uint8_t>(code);
            v->meta_flags = static_cast<uint16_t>(flags);
            break;
        }
        default:
            v->data = octets(d);
            if (h.tag == NNG_NULL && !v->data.empty())
                throw coding_error{51};
        }
    }
    void rr(nng_rr *r)
    {
        enter(kRecord);
        type(&r->code, &r->type_name);
        const npl_descriptor c0 = ctx(0);
        const uint32_t flags = uint(&c0);
        r->flags = static_cast<uint16_t>(flags);
        value(&r->data);
        leave();
    }
    void objarr(nng_objarr *a)
    {
        const npl_descriptor c6 = ctx(6), c7 = ctx(7), c0 = ctx(0), c1 = ctx(1);
        enter(c6);
        while (!npl_at_end(coder)) {
            nng_object *o = nngtaob_add_object(client, a);
            if (!o)
                throw coding_error{53};
            enter(c7);
            o->name = name();
            o->ttl = uint(&kTtl);
            o->flags = sint(&c0);
            enter(c1);
            while (!npl_at_end(coder)) {
                nng_rr *r = nngtarr_add_rr(client, o);
                if (!r)
                    throw coding_error{53};
                rr(r);
            }
            leave();
            leave();
        }
        leave();
    }
};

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
    writer w{stream->coder, stream->version};
    const npl_descriptor outer = tag(NPL_APPLICATION, m->type);
    int32_t stage = 1004;
    try {
        check(npl_begin_cons(w.coder, &outer));
        for (uint32_t i = 0; i < 5; ++i) {
            const npl_descriptor c = ctx(i);
            const uint32_t v[] = {m->my_version, m->low_version, m->id, m->rcode, m->flags};
            check(npl_put_uint(w.coder, &c, v[i]));
        }
        stage = 53;
        w.name(m->name);
        switch (m->type) {
        case NNG_QUERY:
        case NNG_SCAN: {
            const npl_descriptor c5 = ctx(5);
            stage = 1004;
            check(npl_begin_cons(w.coder, &c5));
            stage = 53;
            for (const nng_desired &d : m->desired)
                w.type(d.code, d.name);
            stage = 1004;
            check(npl_end_cons(w.coder, &c5));
            stage = 53;
            w.objarr(m->answer);
            break;
        }
        case NNG_RENAME:
            w.name(m->new_name);
            stage = 1004;
            check(npl_put_uint(w.coder, &kTtl, m->new_ttl));
            break;
        case NNG_UPDATE: {
            const npl_descriptor c0 = ctx(0);
            stage = 1004;
            check(npl_put_int(w.coder, nullptr, m->update_flags));
            check(npl_put_uint(w.coder, &kTtl, m->ttl));
            check(npl_put_int(w.coder, &c0, m->modification));
            stage = 53;
            w.rr(m->record);
            w.value(m->replacement);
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
                w.objarr(s);
        stage = 4;
        check(npl_end_cons(w.coder, &outer));
        check(npl_flush(w.coder));
    } catch (const coding_error &) {
        return nlerrec(client->global, NNG_FACILITY, stage, 0, 0, 0);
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
    reader r{client, stream->coder, stream->version};
    nng_msg *m = nullptr;
    try {
        const npl_descriptor h = r.peek();
        if (h.klass != NPL_APPLICATION || h.form != NPL_CONSTRUCTED)
            throw coding_error{53};
        if (h.tag < NNG_QUERY || h.tag > NNG_SCAN)
            throw coding_error{50};
        r.enter(tag(NPL_APPLICATION, h.tag));
        uint32_t v[5];
        for (uint32_t i = 0; i < 5; ++i) {
            const npl_descriptor c = ctx(i);
            v[i] = r.uint(&c);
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
        r.version = m->my_version;
        stream->version = m->my_version;
        m->name = r.name();
        switch (m->type) {
        case NNG_QUERY:
        case NNG_SCAN: {
            r.enter(ctx(5));
            while (!npl_at_end(r.coder)) {
                nng_desired *d = nngtadt_add_desired_type(client, m);
                if (!d)
                    throw coding_error{53};
                r.type(&d->code, &d->name);
            }
            r.leave();
            r.objarr(&m->answer);
            break;
        }
        case NNG_RENAME:
            m->new_name = r.name();
            m->new_ttl = r.uint(&kTtl);
            break;
        case NNG_UPDATE: {
            const npl_descriptor c0 = ctx(0);
            m->update_flags = r.sint(nullptr);
            m->ttl = r.uint(&kTtl);
            m->modification = r.sint(&c0);
            r.rr(&m->record);
            r.value(&m->replacement);
            break;
        }
        default:
            break;
        }
        if (m->type != NNG_EMPTY)
            for (nng_objarr &s : m->sections)
                r.objarr(&s);
        r.leave();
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
        const bool keep = (e.code == 51 || e.code == 52) && m && (*flags & NNG_REQUEST);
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
