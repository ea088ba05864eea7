// The ASN.1 element coder: writes build a tree whose lengths are known when the outermost
// element closes, and reads take the outermost element's content whole and walk it. Every
// header is checked against what encloses it before anything is allocated.
#include "npl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "netlayer.h"

namespace {

constexpr int kMaxDepth = 10;
constexpr uint32_t kMaxTag = 16384;

struct node {
    node *parent = nullptr;
    npl_descriptor d;
    std::vector<uint8_t> content;
    std::vector<std::unique_ptr<node>> children;
    uint8_t header[8] = {};
    size_t header_length = 0;
    size_t length = 0; // content length
};

struct open_element {
    npl_descriptor d;
    size_t remaining;
};

} // namespace

struct npl_coder {
    nl_global *global = nullptr;
    npl_read_fn read = nullptr;
    npl_write_fn write = nullptr;
    npl_flush_fn flush = nullptr;
    void *user = nullptr;
    bool failed = false;
    bool header_read = false;
    npl_descriptor header;
    std::unique_ptr<node> root;
    node *current = nullptr;
    int write_depth = 0;
    std::vector<open_element> reading; // open constructed elements, outermost first
    std::vector<uint8_t> buffer;
    size_t position = 0, untaken = 0;
};

namespace {

int32_t record(npl_coder *c, int32_t code, int32_t argc = 0, int32_t a = 0, int32_t b = 0)
{
    return nlerrec(c->global, NPL_FACILITY, code, argc, a, b);
}

int32_t fail(npl_coder *c, int32_t code, int32_t argc = 0, int32_t a = 0, int32_t b = 0)
{
    c->failed = true;
    return record(c, code, argc, a, b);
}

// Class, form and tag of the element an operation works on.
// Coder traces go to the context's trace stream above level 8.
std::FILE *coder_trace(const npl_coder *c)
{
    return nldtlevel(c->global) > 8 ? nldtshget(c->global) : nullptr;
}

} // namespace

void npl_trace_header(npl_coder *c, const npl_descriptor *d, const uint8_t *header, size_t count)
{
    std::FILE *out = coder_trace(c);
    if (!out)
        return;
    nldsfprintf(out, "%s", d->form == NPL_CONSTRUCTED ? "CONS " : "PRIM ");
    if (d->klass == NPL_UNIVERSAL) {
        static const struct {
            uint32_t tag;
            const char *name;
        } kNames[] = {{1, "bool"},  {2, "num"},    {3, "bitstr"}, {4, "octetstr"}, {5, "null"},
                      {16, "seq"},  {22, "IA5str"}, {24, "gentime"}, {27, "genstr"}};
        const char *name = nullptr;
        for (const auto &n : kNames)
            if (n.tag == d->tag)
                name = n.name;
        if (name)
            nldsfprintf(out, "UNIV(%s), ", name);
        else
            nldsfprintf(out, "UNIV(%u), ", d->tag);
    } else {
        nldsfprintf(out, "%s(%u), ", d->klass == NPL_APPLICATION ? "APP" : d->klass == NPL_CONTEXT ? "CTX" : "PRV",
                    d->tag);
    }
    if (d->content_length != 0)
        nldsfprintf(out, "enc len %lu, ", static_cast<unsigned long>(d->content_length));
    nldsfprintf(out, "encoded header (hex) [ ");
    for (size_t i = 0; i < count; ++i)
        nldsfprintf(out, "%02x ", header[i]);
    nldsfprintf(out, "]\n");
    nldsflush(out);
}

void npl_trace_content(npl_coder *c, int depth)
{
    if (std::FILE *out = coder_trace(c)) {
        nldsfprintf(out, "%*s\n", 4 * (depth + 1), "");
        nldsflush(out);
    }
}

namespace {

// The tree of an element about to be written, its children one level deeper.
void npl_trace_node(npl_coder *c, const node &n, int depth)
{
    std::FILE *out = coder_trace(c);
    if (!out)
        return;
    npl_descriptor d = n.d;
    d.content_length = static_cast<uint32_t>(n.length);
    nldsfprintf(out, "%*s", 4 * depth, "");
    npl_trace_header(c, &d, n.header, n.header_length);
    const int w = 4 * depth + 2, v = 4 * depth + 4;
    if (n.d.form == NPL_CONSTRUCTED) {
        nldsfprintf(out, "%*sElist, #elts %d/%d, %lu octets\n", w, "", static_cast<int>(n.children.size()),
                    static_cast<int>(n.children.capacity()), static_cast<unsigned long>(n.length));
        for (const auto &child : n.children)
            npl_trace_node(c, *child, depth + 1);
        nldsfprintf(out, "%*sCONSTRUCTED ELT ENDS\n", w, "");
        return;
    }
    nldsfprintf(out, "%*sVarOctet, %lu octets (hex):\n%*s", w, "", static_cast<unsigned long>(n.content.size()), v,
                "");
    for (size_t i = 0; i < n.content.size(); ++i) {
        nldsfprintf(out, "%02x ", n.content[i]);
        if ((i + 1) % 10 == 0)
            nldsfprintf(out, "\n%*s", v, "");
    }
    nldsfprintf(out, "\n\n");
}

int32_t npl_descriptor_for(npl_coder *c, const npl_descriptor *given, uint32_t universal, uint8_t form,
                           npl_descriptor *out)
{
    if (!given) {
        *out = {};
        out->mask = NPL_CLASS | NPL_TAG;
        out->tag = universal;
    } else {
        *out = *given;
        if (!(out->mask & NPL_CLASS))
            return record(c, 303);
        if (!(out->mask & NPL_TAG))
            return record(c, 304);
    }
    if (out->tag >= kMaxTag)
        return record(c, 302);
    if (out->klass == NPL_UNIVERSAL) {
        if (out->tag != universal)
            return record(c, 312, 2, static_cast<int32_t>(universal), static_cast<int32_t>(out->tag));
        const uint32_t t = out->tag;
        if (!((t >= 1 && t <= 6) || t == 16 || t == 22 || t == 24 || t == 27))
            return record(c, 305);
    }
    out->form = form;
    out->mask |= NPL_FORM;
    return 0;
}

size_t build_header(const npl_descriptor &d, size_t length, uint8_t *out)
{
    size_t n = 0;
    const uint8_t first = static_cast<uint8_t>(d.klass | d.form);
    if (d.tag <= 30) {
        out[n++] = static_cast<uint8_t>(first | d.tag);
    } else {
        out[n++] = static_cast<uint8_t>(first | 0x1F);
        if (d.tag >= 128)
            out[n++] = static_cast<uint8_t>(0x80 | (d.tag >> 7));
        out[n++] = static_cast<uint8_t>(d.tag & 0x7F);
    }
    if (length <= 127) {
        out[n++] = static_cast<uint8_t>(length);
    } else {
        int bytes = length > 0xFFFFFF ? 4 : length > 0xFFFF ? 3 : length > 0xFF ? 2 : 1;
        out[n++] = static_cast<uint8_t>(0x80 | bytes);
        while (bytes-- > 0)
            out[n++] = static_cast<uint8_t>(length >> (8 * bytes));
    }
    return n;
}

int32_t emit(npl_coder *c, const node &n)
{
    if (int32_t e = c->write(c->user, n.header, n.header_length))
        return e;
    if (n.d.form == NPL_CONSTRUCTED) {
        for (const auto &child : n.children)
            if (int32_t e = emit(c, *child))
                return e;
        return 0;
    }
    return n.content.empty() ? 0 : c->write(c->user, n.content.data(), n.content.size());
}

// Opens an element; a primitive one closes at once with its content.
int32_t npl_begin_element(npl_coder *c, const npl_descriptor &d, const uint8_t *content, size_t length)
{
    if (d.form == NPL_CONSTRUCTED && c->write_depth >= kMaxDepth)
        return record(c, 301);
    auto n = std::unique_ptr<node>(new (std::nothrow) node);
    if (!n)
        return fail(c, 1010);
    n->d = d;
    n->parent = c->current;
    node *raw = n.get();
    try {
        if (content)
            n->content.assign(content, content + length);
        if (c->current)
            c->current->children.push_back(std::move(n));
        else
            c->root = std::move(n);
    } catch (const std::bad_alloc &) {
        return fail(c, 1011);
    }
    raw->length = length;
    if (d.form == NPL_CONSTRUCTED) {
        c->current = raw;
        ++c->write_depth;
        return 0;
    }
    raw->header_length = build_header(d, length, raw->header);
    if (c->current)
        c->current->length += raw->header_length + length;
    if (c->current)
        return 0;
    npl_trace_node(c, *raw, 0);
    const int32_t e = emit(c, *raw);
    c->root.reset();
    if (e != 0)
        c->failed = true;
    return e;
}

int32_t npl_end_element(npl_coder *c)
{
    node *n = c->current;
    if (!n)
        return record(c, 307);
    n->header_length = build_header(n->d, n->length, n->header);
    c->current = n->parent;
    --c->write_depth;
    if (c->current) {
        c->current->length += n->header_length + n->length;
        return 0;
    }
    npl_trace_node(c, *c->root, 0);
    const int32_t e = emit(c, *c->root);
    c->root.reset();
    if (e != 0)
        c->failed = true;
    return e;
}

int32_t put_primitive(npl_coder *c, const npl_descriptor *given, uint32_t universal, const uint8_t *bytes,
                      size_t length)
{
    if (int32_t e = npl_check_state(c))
        return e;
    npl_descriptor d;
    if (int32_t e = npl_descriptor_for(c, given, universal, NPL_PRIMITIVE, &d))
        return e;
    return npl_begin_element(c, d, bytes, length);
}

size_t magnitude_octets(uint32_t value, uint8_t *out)
{
    int n = value >= 0x800000 ? 4 : value >= 0x8000 ? 3 : value >= 0x80 ? 2 : 1;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
    return static_cast<size_t>(n);
}

// ---- reading ----

int32_t read_bytes(npl_coder *c, uint8_t *out, size_t n)
{
    if (c->untaken >= n) {
        std::memcpy(out, c->buffer.data() + c->position, n);
        c->position += n;
        c->untaken -= n;
        return 0;
    }
    if (c->untaken > 0 || !c->reading.empty())
        return fail(c, 418);
    if (int32_t e = c->read(c->user, out, n)) {
        c->failed = true;
        return e;
    }
    return 0;
}

int32_t read_header(npl_coder *c)
{
    if (c->header_read)
        return 0;
    uint8_t b = 0;
    if (int32_t e = read_bytes(c, &b, 1))
        return e;
    uint8_t octets[8] = {b};
    npl_descriptor d;
    d.mask = NPL_CLASS | NPL_FORM | NPL_TAG | NPL_HEADER_LENGTH | NPL_CONTENT_LENGTH;
    d.klass = b & 0xC0;
    d.form = b & 0x20;
    d.tag = b & 0x1F;
    uint32_t header = 1;
    if (d.tag == 0x1F) {
        d.tag = 0;
        for (int i = 0;; ++i) {
            if (i == 2)
                return fail(c, 414);
            if (int32_t e = read_bytes(c, &b, 1))
                return e;
            octets[header++] = b;
            d.tag = (d.tag << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
    }
    if (int32_t e = read_bytes(c, &b, 1))
        return e;
    octets[header++] = b;
    uint32_t length = b;
    if (b == 0x80)
        return fail(c, 415);
    if (b == 0xFF)
        return fail(c, 416);
    if (b & 0x80) {
        const int count = b & 0x7F;
        if (count > 4)
            return fail(c, 417, 1, count);
        length = 0;
        for (int i = 0; i < count; ++i) {
            if (int32_t e = read_bytes(c, &b, 1))
                return e;
            octets[header++] = b;
            length = (length << 8) | b;
        }
    }
    d.header_length = header;
    d.content_length = length;
    npl_trace_header(c, &d, octets, header);
    if (c->reading.empty()) {
        if (length > npl_max_message)
            return fail(c, 417, 1, static_cast<int32_t>(length));
    } else {
        open_element &outer = c->reading.back();
        if (static_cast<size_t>(header) + length > outer.remaining)
            return fail(c, 418, 2, static_cast<int32_t>(length), static_cast<int32_t>(outer.remaining));
        outer.remaining -= header + length;
    }
    c->header = d;
    c->header_read = true;
    return 0;
}

// Takes the next element as the expectation describes it; a primitive one leaves its
// content at the buffer's read position.
int32_t npl_take_element(npl_coder *c, const npl_descriptor *given, uint32_t universal, uint8_t form,
                         npl_descriptor *found)
{
    if (int32_t e = npl_check_state(c))
        return e;
    npl_descriptor want;
    if (int32_t e = npl_descriptor_for(c, given, universal, form, &want))
        return e;
    if (int32_t e = read_header(c))
        return e;
    const npl_descriptor d = c->header;
    if (c->untaken == 0 && c->reading.empty()) {
        try {
            if (c->buffer.size() < d.content_length + 20u)
                c->buffer.resize(d.content_length + 20u);
        } catch (const std::bad_alloc &) {
            return fail(c, 1014);
        }
        if (d.content_length > 0)
            if (int32_t e = c->read(c->user, c->buffer.data(), d.content_length)) {
                c->failed = true;
                return e;
            }
        c->position = 0;
        c->untaken = d.content_length;
    }
    c->header_read = false;
    if (d.klass != want.klass)
        return fail(c, 308, 2, want.klass, d.klass);
    if (d.tag != want.tag)
        return fail(c, 309, 2, static_cast<int32_t>(want.tag), static_cast<int32_t>(d.tag));
    if (d.form != want.form)
        return fail(c, 313, 2, want.form, d.form);
    if (form == NPL_CONSTRUCTED) {
        if (static_cast<int>(c->reading.size()) >= kMaxDepth)
            return fail(c, 301);
        c->reading.push_back({d, d.content_length});
    }
    *found = d;
    return 0;
}

int32_t take_content(npl_coder *c, const npl_descriptor *given, uint32_t universal, const uint8_t **bytes,
                     size_t *length)
{
    npl_descriptor d;
    if (int32_t e = npl_take_element(c, given, universal, NPL_PRIMITIVE, &d))
        return e;
    *bytes = c->buffer.data() + c->position;
    *length = d.content_length;
    npl_trace_content(c, static_cast<int>(c->reading.size()));
    c->position += d.content_length;
    c->untaken -= d.content_length;
    return 0;
}

} // namespace

int32_t npl_open(nl_global *global, npl_read_fn read, npl_write_fn write, npl_flush_fn flush, void *user,
                 npl_coder **out)
{
    *out = nullptr;
    if (!read || !write || !flush)
        return nlerrec(global, NPL_FACILITY, 102, 0, 0, 0);
    auto *c = new (std::nothrow) npl_coder;
    if (!c)
        return nlerrec(global, NPL_FACILITY, 1001, 0, 0, 0);
    c->global = global;
    c->read = read;
    c->write = write;
    c->flush = flush;
    c->user = user;
    *out = c;
    return 0;
}

void npl_close(npl_coder *coder)
{
    delete coder;
}

int32_t npl_check_state(const npl_coder *coder)
{
    if (!coder)
        return 101;
    if (coder->failed)
        return nlerrec(coder->global, NPL_FACILITY, 103, 0, 0, 0);
    return 0;
}

int32_t npl_put_uint(npl_coder *coder, const npl_descriptor *d, uint32_t value)
{
    uint8_t bytes[5] = {};
    size_t n = 0;
    if (value >= 0x80000000u) {
        bytes[0] = 0;
        for (int i = 0; i < 4; ++i)
            bytes[1 + i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
        n = 5;
    } else {
        n = magnitude_octets(value, bytes);
    }
    return put_primitive(coder, d, 2, bytes, n);
}

int32_t npl_put_int(npl_coder *coder, const npl_descriptor *d, int32_t value)
{
    uint8_t bytes[5] = {};
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (magnitude >= 0x80000000u) // no sign-and-magnitude form in four octets
        return coder ? record(coder, 410, 1, 5) : 101;
    const size_t n = magnitude_octets(magnitude, bytes);
    if (value < 0)
        bytes[0] |= 0x80;
    return put_primitive(coder, d, 2, bytes, n);
}

int32_t npl_put_octets(npl_coder *coder, const npl_descriptor *d, const uint8_t *bytes, size_t length)
{
    return put_primitive(coder, d, 4, bytes, length);
}

int32_t npl_put_ia5(npl_coder *coder, const npl_descriptor *d, const char *text, size_t length)
{
    return put_primitive(coder, d, 22, reinterpret_cast<const uint8_t *>(text), length);
}

int32_t npl_put_null(npl_coder *coder, const npl_descriptor *d)
{
    return put_primitive(coder, d, 5, nullptr, 0);
}

int32_t npl_begin_cons(npl_coder *coder, const npl_descriptor *given)
{
    if (int32_t e = npl_check_state(coder))
        return e;
    npl_descriptor d;
    if (int32_t e = npl_descriptor_for(coder, given, 16, NPL_CONSTRUCTED, &d))
        return e;
    return npl_begin_element(coder, d, nullptr, 0);
}

int32_t npl_end_cons(npl_coder *coder, const npl_descriptor *)
{
    if (int32_t e = npl_check_state(coder))
        return e;
    return npl_end_element(coder);
}

int32_t npl_flush(npl_coder *coder)
{
    if (int32_t e = npl_check_state(coder))
        return e;
    return coder->flush(coder->user);
}

int32_t npl_peek_header(npl_coder *coder, npl_descriptor *out)
{
    if (int32_t e = npl_check_state(coder))
        return e;
    if (int32_t e = read_header(coder))
        return e;
    const uint8_t mask = out->mask;
    const npl_descriptor &h = coder->header;
    if (mask & NPL_CLASS)
        out->klass = h.klass;
    if (mask & NPL_FORM)
        out->form = h.form;
    if (mask & NPL_TAG)
        out->tag = h.tag;
    if (mask & NPL_HEADER_LENGTH)
        out->header_length = h.header_length;
    if (mask & NPL_CONTENT_LENGTH)
        out->content_length = h.content_length;
    return 0;
}

int32_t npl_begin_get_cons(npl_coder *coder, const npl_descriptor *d)
{
    npl_descriptor found;
    return npl_take_element(coder, d, 16, NPL_CONSTRUCTED, &found);
}

int32_t npl_end_get_cons(npl_coder *coder)
{
    if (int32_t e = npl_check_state(coder))
        return e;
    if (coder->reading.empty())
        return record(coder, 310);
    if (coder->reading.back().remaining != 0)
        return record(coder, 311);
    coder->reading.pop_back();
    return 0;
}

bool npl_at_end(npl_coder *coder)
{
    return coder && !coder->reading.empty() && coder->reading.back().remaining == 0 && !coder->header_read;
}

int32_t npl_get_uint(npl_coder *coder, const npl_descriptor *d, uint32_t *value)
{
    const uint8_t *bytes = nullptr;
    size_t n = 0;
    if (int32_t e = take_content(coder, d, 2, &bytes, &n))
        return e;
    if (n == 0 || n > 5 || (n == 5 && bytes[0] != 0))
        return record(coder, 410, 1, static_cast<int32_t>(n));
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | bytes[i];
    *value = v;
    return 0;
}

int32_t npl_get_int(npl_coder *coder, const npl_descriptor *d, int32_t *value)
{
    const uint8_t *bytes = nullptr;
    size_t n = 0;
    if (int32_t e = take_content(coder, d, 2, &bytes, &n))
        return e;
    if (n == 0 || n > 4)
        return record(coder, 410, 1, static_cast<int32_t>(n));
    const bool negative = bytes[0] & 0x80;
    uint32_t v = bytes[0] & 0x7F;
    for (size_t i = 1; i < n; ++i)
        v = (v << 8) | bytes[i];
    *value = negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
    return 0;
}

int32_t npl_get_null(npl_coder *coder, const npl_descriptor *d)
{
    const uint8_t *bytes = nullptr;
    size_t n = 0;
    if (int32_t e = take_content(coder, d, 5, &bytes, &n))
        return e;
    return n != 0 ? record(coder, 411) : 0;
}

namespace {

int32_t get_bytes(npl_coder *coder, const npl_descriptor *d, uint32_t universal, size_t room, size_t offset,
                  size_t *capacity, uint8_t **buffer, size_t *length)
{
    const uint8_t *bytes = nullptr;
    size_t n = 0;
    if (int32_t e = take_content(coder, d, universal, &bytes, &n))
        return e;
    if (offset > room)
        return record(coder, 2);
    if (!*buffer || *capacity < room + n) {
        auto *grown = static_cast<uint8_t *>(std::realloc(*buffer, room + n + 1));
        if (!grown)
            return fail(coder, 1007);
        *buffer = grown;
        *capacity = room + n;
    }
    if (n > 0)
        std::memcpy(*buffer + offset, bytes, n);
    *length = n;
    return 0;
}

} // namespace

int32_t npl_get_octets(npl_coder *coder, const npl_descriptor *d, size_t room, size_t offset, size_t *capacity,
                       uint8_t **buffer, size_t *length)
{
    return get_bytes(coder, d, 4, room, offset, capacity, buffer, length);
}

int32_t npl_get_ia5(npl_coder *coder, const npl_descriptor *d, size_t room, size_t offset, size_t *capacity,
                    uint8_t **buffer, size_t *length)
{
    return get_bytes(coder, d, 22, room, offset, capacity, buffer, length);
}
