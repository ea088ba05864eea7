// Encoded program units: the byte string in which report and form documents keep a program
// unit. The string is a sequence of untagged big-endian items; which items are present
// follows from the item table, the item list of the string's format version, and conditions
// on mask words read earlier in the same string. The writer always writes version 8; the
// reader takes versions 1 to 8.
//
// Entry points: depepsize, depepencode, depepsencode (with its fall-backs), depepdecode,
// depep00decode, depepget, depepdget, depepddestroy, depeptconvert; the n-forms take the
// size of the caller's copy of the string.
//
// Invariants of the reader: (1) no byte is read outside min(caller's size, the string's
// total length); (2) every length read from the string is checked against the bytes left
// before anything is allocated for it; (3) a string that ends before its items do is refused
// with DEPEP_ERR_DAMAGED and leaves nothing allocated; (4) every decode leaves the namespace
// that was current before it current again.
#include "model_internal.h"

#include "lurvick.h"

#include <cstring>

namespace {

enum field_id {
    F_CODE, F_FORMAT, F_KIND, F_MASK1, F_MASK2, F_TOTAL, F_CHARSET, F_HEAD, F_MAIN, F_TAIL, F_CHAIN, F_IMAGE,
    F_PMASK, F_PTEXT, F_P1A, F_P1B, F_P2A, F_P2B, F_PV0, F_PV1, F_PV2, F_BIND, F_FLAGS, F_DEFNAME, F_ATTR0,
    F_ATTR1,
};
enum cond_kind { ALWAYS, ON_MASK1, ON_MASK2, ON_PLACEMENT };
enum wire { W2 = 2, W4 = 4, W8 = 8, W16 = 16, W32 = 32, W64 = 64, W128 = 128 };

struct item {
    field_id field;
    cond_kind cond;
    uint32_t bits;
    wire type;
};

constexpr item items[27] = {
    {F_CODE, ALWAYS, 0, W32},          {F_FORMAT, ALWAYS, 0, W32},          {F_KIND, ALWAYS, 0, W32},
    {F_MASK1, ALWAYS, 0, W32},         {F_MASK2, ALWAYS, 0, W32},           {F_TOTAL, ALWAYS, 0, W32},
    {F_CHARSET, ALWAYS, 0, W16},       {F_HEAD, ON_MASK1, 0x100, W64},      {F_MAIN, ON_MASK1, 0x1, W64},
    {F_TAIL, ON_MASK1, 0x400, W64},    {F_CHAIN, ON_MASK1, 0x1000, W64},    {F_IMAGE, ON_MASK1, 0x10, W128},
    {F_PMASK, ON_MASK2, 0x4, W32},     {F_PTEXT, ON_PLACEMENT, 0x2, W64},   {F_P1A, ON_PLACEMENT, 0x8, W32},
    {F_P1B, ON_PLACEMENT, 0x8, W32},   {F_P2A, ON_PLACEMENT, 0x8, W32},     {F_P2B, ON_PLACEMENT, 0x8, W32},
    {F_PV0, ON_PLACEMENT, 0x20, W32},  {F_PV1, ON_PLACEMENT, 0x40, W32},    {F_PV2, ON_PLACEMENT, 0x80, W2},
    {F_BIND, ON_MASK2, 0x2, W4},       {F_BIND, ON_MASK2, 0x2, W8},         {F_FLAGS, ALWAYS, 0, W32},
    {F_DEFNAME, ON_MASK2, 0x20, W64},  {F_ATTR0, ON_MASK2, 0x4000000, W32}, {F_ATTR1, ON_MASK2, 0x4000000, W32},
};

struct version_list {
    int count;
    uint8_t numbers[27];
};

constexpr version_list lists[9] = {
    {0, {}},
    {21, {0, 1, 3, 4, 5, 7, 8, 9, 10, 11, 2, 22, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    {21, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 22, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    {21, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22}},
    {22, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23}},
    {23, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23}},
    {23, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23}},
    {24, {0, 1, 2, 3, 4, 5, 6, 24, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23}},
    {26, {0, 1, 2, 3, 4, 5, 6, 24, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 25, 26}},
};

bool present(const dep_encoding &r, const item &it)
{
    switch (it.cond) {
    case ALWAYS:
        return true;
    case ON_MASK1:
        return (r.unit.mask1 & it.bits) != 0;
    case ON_MASK2:
        return (r.unit.mask1 & 0x80000000u) && (r.unit.mask2 & it.bits);
    case ON_PLACEMENT:
        return (r.unit.mask1 & 0x80000000u) && (r.unit.mask2 & 0x4) && (r.placement.present & it.bits);
    }
    return false;
}

uint32_t *word_field(dep_encoding &r, field_id f)
{
    switch (f) {
    case F_CODE: return &r.code_version;
    case F_FORMAT: return &r.format_version;
    case F_KIND: return &r.unit.kind;
    case F_MASK1: return &r.unit.mask1;
    case F_MASK2: return &r.unit.mask2;
    case F_TOTAL: return &r.total_length;
    case F_PMASK: return &r.placement.present;
    case F_P1A: return reinterpret_cast<uint32_t *>(&r.placement.first[0]);
    case F_P1B: return reinterpret_cast<uint32_t *>(&r.placement.first[1]);
    case F_P2A: return reinterpret_cast<uint32_t *>(&r.placement.second[0]);
    case F_P2B: return reinterpret_cast<uint32_t *>(&r.placement.second[1]);
    case F_PV0: return reinterpret_cast<uint32_t *>(&r.placement.values[0]);
    case F_PV1: return reinterpret_cast<uint32_t *>(&r.placement.values[1]);
    case F_PV2: return reinterpret_cast<uint32_t *>(&r.placement.values[2]);
    case F_FLAGS: return &r.flags;
    case F_ATTR0: return &r.unit.host_attributes[0];
    case F_ATTR1: return &r.unit.host_attributes[1];
    default: return nullptr;
    }
}

// The text or byte-string field and its length field (depepxlen's pairs); false for a field
// that has none.
bool text_field(dep_encoding &r, field_id f, char **&text, uint32_t *&length)
{
    switch (f) {
    case F_HEAD: text = &r.unit.head_text; length = &r.unit.head_length; return true;
    case F_MAIN: text = &r.unit.main_text; length = &r.unit.main_length; return true;
    case F_TAIL: text = &r.unit.tail_text; length = &r.unit.tail_length; return true;
    case F_CHAIN: text = &r.unit.chain_text; length = &r.unit.chain_length; return true;
    case F_DEFNAME: text = &r.unit.default_name; length = &r.unit.default_name_length; return true;
    case F_PTEXT: text = &r.placement.text; length = &r.placement.text_length; return true;
    case F_IMAGE: text = reinterpret_cast<char **>(&r.image); length = &r.image_length; return true;
    default: return false;
    }
}

uint32_t item_size(ca_context *c, dep_encoding &r, const item &it)
{
    char **text = nullptr;
    uint32_t *length = nullptr;
    switch (it.type) {
    case W2:
    case W16:
        return 2;
    case W32:
        return 4;
    case W64:
    case W128:
        return text_field(r, it.field, text, length) ? *length + 4 : 0;
    case W4:
    case W8:
        return 8 * static_cast<uint32_t>(r.unit.bind_refs ? calpnitems(c, r.unit.bind_refs) : 0) + 4;
    }
    return 0;
}

// ---- Writing

struct writer {
    uint8_t *at;
    void u16(uint32_t v)
    {
        *at++ = static_cast<uint8_t>(v >> 8);
        *at++ = static_cast<uint8_t>(v);
    }
    void u32(uint32_t v)
    {
        u16(v >> 16);
        u16(v);
    }
    void bytes(const void *p, uint32_t n)
    {
        if (n)
            std::memcpy(at, p, n);
        at += n;
    }
};

uint32_t write_items(ca_context *c, dep_encoding &r, uint8_t *out)
{
    writer w{out};
    const version_list &list = lists[DEPEP_FORMAT_VERSION];
    for (int i = 0; i < list.count; ++i) {
        const item &it = items[list.numbers[i]];
        if (!present(r, it))
            continue;
        char **text = nullptr;
        uint32_t *length = nullptr;
        switch (it.type) {
        case W2:
            w.u16(*word_field(r, it.field) & 0xFFFF);
            break;
        case W16:
            w.u16(r.charset);
            break;
        case W32:
            w.u32(*word_field(r, it.field));
            break;
        case W64:
        case W128:
            text_field(r, it.field, text, length);
            w.u32(*length);
            w.bytes(*text, *length);
            break;
        case W4:
        case W8: {
            int32_t n = r.unit.bind_refs ? calpnitems(c, r.unit.bind_refs) : 0;
            w.u32(static_cast<uint32_t>(n));
            for (int32_t k = 0; k < n; ++k) {
                depbr_request q{0x3, 0, 0};
                if (depbrget(c, reinterpret_cast<dep_bindref *>(calpitem(c, r.unit.bind_refs, k)), &q)) {
                    caxer0push(c, DEPEP_ERR_CALL);
                    return DEPEP_ERR_CALL;
                }
                w.u32(q.number);
                w.u32(q.word);
            }
            break;
        }
        }
    }
    return 0;
}

int session_charset(dep_session_context *cx)
{
    return cx && cx->language_env ? ls_charset_id(ls_env_default_handle(cx->language_env)) : 0;
}

// Fills the record from the unit under the options (the preparation shared by the size and
// the encode): the mask words, the fetched fields, the image, the placement, the total.
uint32_t prepare(ca_context *c, dep_progunit *unit, uint32_t options, uint32_t options2, dep_encoding &r)
{
    dep_session_context *cx = dep_cx(unit->session);
    std::memset(&r, 0, sizeof r);
    r.code_version = DEPEP_CODE_VERSION;
    r.format_version = DEPEP_FORMAT_VERSION;
    r.charset = static_cast<uint16_t>(session_charset(cx));
    if (options == 0) {
        options = cx->encoding_options[0];
        options2 = cx->encoding_options[1];
    }
    const bool extended = (options & 0x80000000u) != 0;
    uint32_t m1 = 0, m2 = 0;
    deppu_request q{};
    if (options & 0x40000000u) {
        deppuvalid(c, unit, &q, &m2);
        m1 = q.mask1;
        if (extended) {
            if (options2 & 0x40000)
                m1 &= ~0x10000000u;
            if (options2 & 0x20000000)
                m1 &= ~(0x10u | 0x10000000u | 0x20000000u);
            if (options2 & 0x20000)
                m1 &= ~0x1u;
        }
    } else {
        if (options & 0x300)
            m1 |= 0x100;
        if ((options & 0x3) && !(extended && (options2 & 0x20000)))
            m1 |= 0x1;
        if (options & 0xC00)
            m1 |= 0x400;
        if (options & 0x3000)
            m1 |= 0x1000;
        if (options & 0x10) {
            m1 |= 0x10;
            uint32_t parts = options & (0x20000000u | 0x10000000u);
            m1 |= parts ? parts : (0x20000000u | 0x10000000u);
            if (extended && (options2 & 0x40000))
                m1 &= ~0x10000000u;
            if (extended && (options2 & 0x20000000))
                m1 &= ~(0x10u | 0x10000000u | 0x20000000u);
        }
    }
    m1 |= 0x80000000u | 0x10000 | 0x80;
    m2 |= 0x400;
    if (extended) {
        if (options2 & 0x2)
            m2 |= 0x2;
        if (options2 & 0x4)
            m2 |= 0x4;
    }
    // The name is not an item of the string; the default name below carries it.
    m1 &= ~0x4000u;
    r.unit.mask1 = m1;
    r.unit.mask2 = m2;
    if (deppuget(c, unit, &r.unit)) {
        caxer0push(c, DEPEP_ERR_CALL);
        return DEPEP_ERR_CALL;
    }
    r.unit.mask1 &= ~0x80u;
    r.flags = r.unit.host_flag ? 0x1 : 0;
    if ((r.unit.mask1 & 0x10) && r.unit.compiled) {
        if (depluencode(c, unit->session, r.unit.compiled, r.unit.mask1, &r.image, &r.image_length)) {
            caxer0push(c, DEPEP_ERR_CALL);
            return DEPEP_ERR_CALL;
        }
        r.owner = unit->session;
    } else {
        r.unit.mask1 &= ~0x10u;
    }
    if ((r.unit.mask2 & 0x4) && r.unit.placement) {
        r.placement.mask = 0xFF;
        r.placement.text = static_cast<char *>(dep_alloc(c, 31));
        r.placement.text_length = 30;
        if (!r.placement.text || depuiget(c, r.unit.placement, &r.placement)) {
            caxer0push(c, DEPEP_ERR_CALL);
            return DEPEP_ERR_CALL;
        }
    } else {
        r.unit.mask2 &= ~0x4u;
    }
    if (!(r.unit.mask2 & 0x20) || !r.unit.default_name) {
        char *name = nullptr;
        if (deppugname(c, unit->session, unit, &name)) {
            r.unit.default_name = name;
            r.unit.default_name_length = static_cast<uint32_t>(std::strlen(name));
            r.unit.mask2 |= 0x20;
        }
    }
    uint32_t total = 0;
    const version_list &list = lists[DEPEP_FORMAT_VERSION];
    for (int i = 0; i < list.count; ++i)
        if (present(r, items[list.numbers[i]]))
            total += item_size(c, r, items[list.numbers[i]]);
    r.total_length = total;
    return 0;
}

// The record only borrows the unit's bind-reference list and placement while encoding.
void release_prepared(ca_context *c, dep_encoding &r)
{
    r.unit.bind_refs = nullptr;
    r.unit.placement = nullptr;
    depepddestroy(c, &r);
}

// ---- Reading

struct reader {
    const uint8_t *at;
    const uint8_t *end;
    bool take(size_t n) const { return static_cast<size_t>(end - at) >= n; }
    uint32_t u16()
    {
        uint32_t v = (uint32_t{at[0]} << 8) | at[1];
        at += 2;
        return v;
    }
    uint32_t u32()
    {
        uint32_t v = (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
        at += 4;
        return v;
    }
};

uint32_t damaged(ca_context *c)
{
    caxer0push(c, DEPEP_ERR_DAMAGED);
    return DEPEP_ERR_DAMAGED;
}

uint32_t read_item(ca_context *c, reader &in, dep_encoding &r, const item &it)
{
    char **text = nullptr;
    uint32_t *length = nullptr;
    switch (it.type) {
    case W2:
        if (!in.take(2))
            return damaged(c);
        *word_field(r, it.field) = in.u16();
        return 0;
    case W16:
        if (!in.take(2))
            return damaged(c);
        r.charset = static_cast<uint16_t>(in.u16());
        return 0;
    case W32: {
        if (!in.take(4))
            return damaged(c);
        *word_field(r, it.field) = in.u32();
        return 0;
    }
    case W64:
    case W128: {
        if (!text_field(r, it.field, text, length)) {
            caxer0push(c, DEPEP_ERR_NO_LENGTH);
            return DEPEP_ERR_NO_LENGTH;
        }
        if (!in.take(4))
            return damaged(c);
        uint32_t n = in.u32();
        if (!in.take(n))
            return damaged(c);
        auto *copy = static_cast<char *>(dep_alloc(c, size_t{n} + 4));
        if (!copy)
            return caxercode(c);
        std::memcpy(copy, in.at, n);
        in.at += n;
        dep_free(c, *text);
        *text = copy;
        *length = n;
        return 0;
    }
    case W4:
    case W8: {
        if (it.field != F_BIND) {
            caxer0push(c, DEPEP_ERR_NO_LENGTH);
            return DEPEP_ERR_NO_LENGTH;
        }
        if (!in.take(4))
            return damaged(c);
        uint32_t n = in.u32();
        if (n > static_cast<size_t>(in.end - in.at) / 8)
            return damaged(c);
        ca_list *list = calpcreate(c, 0, nullptr);
        if (!list) {
            caxer0push(c, DEPEP_ERR_CALL);
            return DEPEP_ERR_CALL;
        }
        r.unit.bind_refs = list;
        for (uint32_t k = 0; k < n; ++k) {
            depbr_request q{0x3, 0, 0};
            q.number = in.u32();
            q.word = in.u32();
            dep_bindref *ref = depbrcreate(c, &q);
            if (!ref) {
                caxer0push(c, DEPEP_ERR_CALL);
                return DEPEP_ERR_CALL;
            }
            if (calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(ref))) {
                depbrdestroy(c, ref);
                caxer0push(c, DEPEP_ERR_APPEND);
                return DEPEP_ERR_APPEND;
            }
        }
        return 0;
    }
    }
    caxer0push(c, DEPEP_ERR_WIRE_TYPE);
    return DEPEP_ERR_WIRE_TYPE;
}

// The bytes the string's own header claims: its total length, read from where the format
// version puts it. 0 when not even the header is there.
size_t claimed_size(const uint8_t *buffer)
{
    reader in{buffer + 4, buffer + 8};
    uint32_t version = in.u32();
    if (version < 1 || version > 8)
        return 8;  // enough to read the two words that refuse the version
    const uint8_t *total = buffer + (version == 1 ? 16 : 20);
    reader t{total, total + 4};
    return t.u32();
}

} // namespace

uint32_t depepndget(ca_context *c, const uint8_t *buffer, size_t size, dep_encoding *r)
{
    std::memset(r, 0, sizeof *r);
    if (!buffer) {
        caxer0push(c, DEPEP_ERR_NO_BUFFER);
        return DEPEP_ERR_NO_BUFFER;
    }
    reader in{buffer, buffer + size};
    if (!in.take(8))
        return damaged(c);
    r->code_version = in.u32();
    r->format_version = in.u32();
    if (r->format_version < 1 || r->format_version > 8) {
        caxer0push(c, DEPEP_ERR_VERSION);
        return DEPEP_ERR_VERSION;
    }
    const version_list &list = lists[r->format_version];
    for (int i = 2; i < list.count; ++i) {
        const item &it = items[list.numbers[i]];
        if (!present(*r, it))
            continue;
        uint32_t status = read_item(c, in, *r, it);
        if (status) {
            depepddestroy(c, r);
            return status;
        }
        if (it.field == F_TOTAL) {
            // From here on the string's own length bounds the reading too.
            size_t consumed = static_cast<size_t>(in.at - buffer);
            if (r->total_length < consumed || r->total_length > size) {
                depepddestroy(c, r);
                return damaged(c);
            }
            in.end = buffer + r->total_length;
        }
    }
    return 0;
}

uint32_t depepdget(ca_context *c, const uint8_t *buffer, dep_encoding *r)
{
    if (!buffer) {
        std::memset(r, 0, sizeof *r);
        caxer0push(c, DEPEP_ERR_NO_BUFFER);
        return DEPEP_ERR_NO_BUFFER;
    }
    return depepndget(c, buffer, claimed_size(buffer), r);
}

uint32_t depepddestroy(ca_context *c, dep_encoding *r)
{
    if (r->image) {
        if (r->owner)
            depluefree(c, r->owner, r->image);
        else
            dep_free(c, r->image);
    }
    r->image = nullptr;
    dep_free(c, r->unit.main_text);
    dep_free(c, r->unit.head_text);
    dep_free(c, r->unit.tail_text);
    dep_free(c, r->unit.chain_text);
    dep_free(c, r->unit.default_name);
    dep_free(c, r->placement.text);
    if (r->unit.bind_refs) {
        for (int32_t i = 0; i < calpnitems(c, r->unit.bind_refs); ++i)
            depbrdestroy(c, reinterpret_cast<dep_bindref *>(calpitem(c, r->unit.bind_refs, i)));
        calpdestroy(c, r->unit.bind_refs);
    }
    r->unit.main_text = r->unit.head_text = r->unit.tail_text = r->unit.chain_text = nullptr;
    r->unit.default_name = r->placement.text = nullptr;
    r->unit.bind_refs = nullptr;
    return 0;
}

uint32_t depepnget(ca_context *c, const uint8_t *buffer, size_t size, depep_header *h)
{
    dep_encoding r;
    uint32_t status = depepndget(c, buffer, size, &r);
    if (status)
        return status;
    if (h->mask & 0x1)
        h->code_version = r.code_version;
    if (h->mask & 0x2)
        h->format_version = r.format_version;
    if (h->mask & 0x4) {
        h->masks[0] = r.unit.mask1;
        h->masks[1] = r.unit.mask2;
    }
    if (h->mask & 0x8)
        h->total_length = r.total_length;
    if (h->mask & 0x10)
        h->kind = r.unit.kind;
    if (h->mask & 0x20) {
        h->main_text = r.unit.main_text;
        h->main_length = r.unit.main_length;
        r.unit.main_text = nullptr;
    }
    if (h->mask & 0x40)
        h->main_length = r.unit.main_length;
    if (h->mask & 0x80)
        h->host_flag = r.flags & 0x1;
    depepddestroy(c, &r);
    return 0;
}

uint32_t depepget(ca_context *c, const uint8_t *buffer, depep_header *h)
{
    if (!buffer) {
        caxer0push(c, DEPEP_ERR_NO_BUFFER);
        return DEPEP_ERR_NO_BUFFER;
    }
    return depepnget(c, buffer, claimed_size(buffer), h);
}

uint32_t depepsize(ca_context *c, dep_progunit *unit, uint32_t options, uint32_t options2)
{
    dep_encoding r;
    uint32_t total = prepare(c, unit, options, options2, r) ? 0 : r.total_length;
    release_prepared(c, r);
    return total;
}

uint8_t *depepencode(ca_context *c, dep_progunit *unit, uint8_t *buffer, uint32_t *size, uint32_t options,
                     uint32_t options2)
{
    dep_encoding r;
    if (prepare(c, unit, options, options2, r)) {
        release_prepared(c, r);
        return nullptr;
    }
    uint8_t *out = buffer;
    if (!out) {
        out = static_cast<uint8_t *>(dep_alloc(c, r.total_length));
        if (!out) {
            caxer0push(c, DEPEP_ERR_NO_BUFFER);
            release_prepared(c, r);
            return nullptr;
        }
    } else if (*size < r.total_length) {
        *size = r.total_length;
        caxer0push(c, DEPEP_ERR_SHORT);
        release_prepared(c, r);
        return nullptr;
    }
    *size = r.total_length;
    if (write_items(c, r, out)) {
        if (out != buffer)
            dep_free(c, out);
        release_prepared(c, r);
        return nullptr;
    }
    release_prepared(c, r);
    return out;
}

uint8_t *depepsencode(ca_context *c, dep_progunit *unit, uint8_t *buffer, uint32_t *size, uint32_t options,
                      uint32_t options2, int no_questions)
{
    const uint32_t given = *size;
    // A failed attempt's errors are taken back before the next one; errors that were on the
    // stack before this call are the caller's and stay.
    const int32_t before = caxernerrors(c);
    auto take_back = [&] {
        while (caxernerrors(c) > before)
            caxerpop(c);
    };
    if (uint8_t *out = depepencode(c, unit, buffer, size, options, options2))
        return out;
    take_back();
    char name[32] = "";
    if (unit->fields.name)
        std::snprintf(name, sizeof name, "%.30s", unit->fields.name);
    const char *argument = name;
    const bool extended = (options & 0x80000000u) != 0;
    auto ask = [&](uint32_t message) -> int {
        if (no_questions)
            return 1;
        int32_t answer = 1;
        if (depcxconfirm(c, unit->session, message, 1, &argument, &answer))
            return -1;
        return answer;
    };
    library_unit *compiled = unit->fields.compiled;
    if (compiled && compiled->root && (!extended || !(options2 & 0x40000))) {
        int answer = ask(DEPEP_ERR_CALL);
        if (answer < 0)
            return nullptr;
        if (answer == 0) {
            caxer1push(c, DEPEP_ERR_CANNOT_ENCODE, argument);
            return nullptr;
        }
        *size = given;
        if (uint8_t *out = depepencode(c, unit, buffer, size, options | 0x80000000u, options2 | 0x40000))
            return out;
        take_back();
    }
    const bool has_text = unit->fields.head_text || unit->fields.main_text || unit->fields.tail_text;
    if (compiled && (!extended || !(options2 & 0x20000000)) && has_text && (!extended || !(options2 & 0x20000))) {
        int answer = ask(DEPEP_ERR_APPEND);
        if (answer < 0)
            return nullptr;
        if (answer > 0) {
            *size = given;
            if (uint8_t *out =
                    depepencode(c, unit, buffer, size, options | 0x80000000u, options2 | 0x20000000))
                return out;
            take_back();
        }
    }
    caxer1push(c, DEPEP_ERR_CANNOT_ENCODE, argument);
    return nullptr;
}

uint32_t depeptconvert(ca_context *c, const void *target, const void *source, char **text, uint32_t *length,
                       ls_env *env)
{
    auto *th = static_cast<const ls_handle *>(target);
    auto *sh = static_cast<const ls_handle *>(source);
    if (!*text || *length == 0)
        return 0;
    int factor = ls_conversion_ratio(th, sh, env);
    if (factor <= 0) {
        caxer0push(c, DEPEP_ERR_CONVERT_OTHER);
        return DEPEP_ERR_CONVERT_OTHER;
    }
    size_t room = static_cast<size_t>(factor) * *length;
    auto *out = static_cast<char *>(dep_alloc(c, room + 1));
    if (!out)
        return caxercode(c);
    size_t n = ls_convert(out, th, room, *text, sh, *length, env);
    if (n == 0) {
        dep_free(c, out);
        caxer0push(c, DEPEP_ERR_CONVERT_ROOM);
        return DEPEP_ERR_CONVERT_ROOM;
    }
    out[n] = '\0';
    dep_free(c, *text);
    *text = out;
    *length = static_cast<uint32_t>(n);
    return 0;
}

namespace {

// Converts every stored text of the record into the session's character set.
uint32_t convert_texts(ca_context *c, dep_session_context *cx, dep_encoding &r)
{
    const ls_handle *target = ls_env_default_handle(cx->language_env);
    const ls_handle *source = ls_handle_of_charset(r.charset, cx->language_env);
    if (!source) {
        caxer0push(c, DEPEP_ERR_CONVERT);
        return DEPEP_ERR_CONVERT;
    }
    const version_list &list = lists[DEPEP_FORMAT_VERSION];
    for (int i = 0; i < list.count; ++i) {
        const item &it = items[list.numbers[i]];
        char **text = nullptr;
        uint32_t *length = nullptr;
        if (it.type != W64 || !present(r, it) || !text_field(r, it.field, text, length))
            continue;
        if (depeptconvert(c, target, source, text, length, cx->language_env)) {
            caxer0push(c, DEPEP_ERR_CONVERT);
            return DEPEP_ERR_CONVERT;
        }
    }
    return 0;
}

// The unresolved-reference question: true to go on (without compiled code when the host
// agreed to), false to fail with the newest error.
bool unresolved_ok(ca_context *c, dep_session *session, int32_t errors_before, bool has_main, deppu_request &q)
{
    if (caxernerrors(c) <= errors_before)
        return true;
    if (!has_main || caxercode(c) != DEPSD_ERR_UNRESOLVED)
        return false;
    ca_error_entry *e = caxerget(c, caxernerrors(c) - 1);
    const char *args[3] = {e && e->nparams > 0 ? e->params[0] : "", e && e->nparams > 1 ? e->params[1] : "",
                           e && e->nparams > 2 ? e->params[2] : ""};
    int32_t answer = 0;
    if (depcxconfirm(c, session, DEPEP_ERR_NO_BUFFER, 3, args, &answer) || !answer)
        return false;
    q.mask1 &= ~0x10u;
    q.compiled = nullptr;
    while (caxernerrors(c) > errors_before)
        caxerpop(c);
    return true;
}

dep_progunit *decode(ca_context *c, dep_session *session, dep_namespace *target, const uint8_t *buffer,
                     size_t size, uint32_t options, uint32_t options2, const deppu_request *overrides)
{
    dep_session_context *cx = dep_cx(session);
    dep_namespace *previous = cx->current;
    if (!target)
        target = previous;
    else if (target != previous && depnscurrent(c, target))
        return nullptr;
    struct restore {
        ca_context *c;
        dep_session_context *cx;
        dep_namespace *ns;
        ~restore()
        {
            if (cx->current != ns && ns)
                depnscurrent(c, ns);
        }
    } restore_current{c, cx, previous};

    if (options == 0) {
        options = cx->encoding_options[0];
        options2 = cx->encoding_options[1];
    }
    dep_encoding r;
    if (depepndget(c, buffer, size, &r))
        return nullptr;
    struct release {
        ca_context *c;
        dep_encoding *r;
        ~release() { depepddestroy(c, r); }
    } release_record{c, &r};

    const bool has_main = (r.unit.mask1 & 0x1) != 0;
    deppu_request &q = r.unit;
    if (!(options & 0x40000000u)) {
        q.mask1 &= options;
        q.mask2 &= options2;
    }
    q.mask1 |= 0x80000000u;
    // The image gives every text with its length.
    q.mask1 |= (q.mask1 & (0x1u | 0x100u | 0x400u | 0x1000u)) << 1;
    q.mask2 |= 0x800000;
    q.target_namespace = target;
    q.mask1 &= ~0x4000u;  // names come from the default name

    if (r.charset != session_charset(cx) && r.format_version >= 5 && (cx->flags & DEPCX_CONVERT) &&
        convert_texts(c, cx, r))
        return nullptr;

    dep_placement *placement = nullptr;
    if ((q.mask2 & 0x4) && r.placement.present) {
        r.placement.mask = r.placement.present;
        placement = depuicreate(c, &r.placement);
        if (!placement) {
            caxer0push(c, DEPEP_ERR_CALL);
            return nullptr;
        }
    } else {
        q.mask2 &= ~0x4u;
    }
    q.placement = placement;

    bool compile_after = false;
    const bool host_units = (cx->flags & DEPCX_HOST_UNITS) && cx->compiler_entry;
    if (q.mask1 & 0x10) {
        if (r.code_version != DEPEP_CODE_VERSION) {
            if (!has_main) {
                depuidestroy(c, placement);
                caxer0push(c, DEPEP_ERR_OTHER_ENGINE);
                return nullptr;
            }
            q.mask1 = (q.mask1 & ~0x10u) | 0x1;
            compile_after = true;
        } else if (r.image) {
            if (host_units && (r.flags & 0x1)) {
                depuidestroy(c, placement);
                return nullptr;
            }
            // The code names the built-in packages its source names: those the session keeps
            // until a compile names them join it first, or the code's references to them
            // find nothing.
            if (cx->waiting_packages && has_main && q.main_text) {
                const std::string source(q.main_text, q.main_length);
                if (dep_compile_named_packages(session, &source)) {
                    depuidestroy(c, placement);
                    return nullptr;
                }
            }
            int32_t before = caxernerrors(c);
            q.compiled = depludcode(c, session, r.image, r.image_length, target->runtime_library, q.mask1);
            if (!q.compiled && !unresolved_ok(c, session, before, has_main, q)) {
                depuidestroy(c, placement);
                return nullptr;
            }
        }
    }
    const bool with_refs = (q.mask2 & 0x2) != 0;
    q.mask2 &= ~0x2u;
    // A location is the caller's record, never a word of the image.
    q.mask2 &= ~0x8u;
    q.location = nullptr;
    if (overrides && (overrides->mask1 & 0x80000000u)) {
        const uint32_t om2 = overrides->mask2;
        if (om2 & 0x8) {
            q.mask2 |= 0x8;
            q.location = overrides->location;
        }
        if (om2 & 0x2000000) {
            q.mask2 |= 0x2000000;
            q.host_user_data = overrides->host_user_data;
        }
        if (om2 & 0x80000) {
            q.mask2 |= 0x80000;
            q.host_flag2 = overrides->host_flag2;
        }
        if (r.flags & 0x1) {
            q.mask2 |= 0x400;
            q.host_flag = 1;
        }
    }
    if (host_units && q.host_flag) {
        depuidestroy(c, placement);
        return nullptr;
    }
    dep_progunit *unit = deppucreate(c, session, &q);
    if (!unit) {
        depuidestroy(c, placement);
        caxer0push(c, DEPEP_ERR_CALL);
        return nullptr;
    }
    if (with_refs && q.bind_refs) {
        deppu_request refs{};
        refs.mask1 = 0x80000000u;
        refs.mask2 = 0x2;
        deppuget(c, unit, &refs);
        if (calpconcat(c, refs.bind_refs, q.bind_refs)) {
            caxer0push(c, DEPEP_ERR_APPEND);
            return nullptr;
        }
        calpdestroy(c, q.bind_refs);
        q.bind_refs = nullptr;
    }
    if (compile_after) {
        int32_t before = caxernerrors(c);
        if (deppucompile(c, unit) && !unresolved_ok(c, session, before, has_main, q))
            return nullptr;
    }
    return unit;
}

} // namespace

dep_progunit *depepn00decode(ca_context *c, dep_session *session, dep_namespace *target, const uint8_t *buffer,
                             size_t size, uint32_t options, uint32_t options2, const deppu_request *overrides)
{
    if (!buffer) {
        caxer0push(c, DEPEP_ERR_NO_BUFFER);
        return nullptr;
    }
    return decode(c, session, target, buffer, size, options, options2, overrides);
}

dep_progunit *depep00decode(ca_context *c, dep_session *session, dep_namespace *target, const uint8_t *buffer,
                            uint32_t options, uint32_t options2, const deppu_request *overrides)
{
    if (!buffer) {
        caxer0push(c, DEPEP_ERR_NO_BUFFER);
        return nullptr;
    }
    return decode(c, session, target, buffer, claimed_size(buffer), options, options2, overrides);
}

dep_progunit *depepdecode(ca_context *c, dep_session *session, dep_namespace *target, const uint8_t *buffer,
                          uint32_t options, uint32_t options2)
{
    return depep00decode(c, session, target, buffer, options, options2, nullptr);
}

// ---- Library-unit images

uint32_t depluencode(ca_context *c, dep_session *session, library_unit *unit, uint32_t mask, uint8_t **image,
                     uint32_t *length)
{
    int32_t parts = 1;
    if ((mask & 0x10000000u) && unit->root)
        parts |= 2;
    if (mask & 0x20000000u)
        parts |= 4;
    if (pliget(session, unit, parts, image, length)) {
        // The engine hands over what it wrote before it stopped; nobody else frees it.
        if (*image)
            depluefree(c, session, *image);
        *image = nullptr;
        *length = 0;
        caxer0push(c, DEPLU_ERR_FLATTEN);
        return DEPLU_ERR_FLATTEN;
    }
    return 0;
}

library_unit *depludcode(ca_context *c, dep_session *session, const uint8_t *image, uint32_t length,
                         library_unit *runtime_library, uint32_t mask)
{
    dep_session_context *cx = dep_cx(session);
    int32_t flags = 1;
    if (cx->compiler_entry || !(cx->flags & DEPCX_RUN_ONLY))
        flags |= 0x10;
    // A syntax tree refers to STANDARD's: a session that has analysed nothing yet loads it
    // first, and one that cannot compile reads the code without the tree.
    if ((mask & 0x10000000u) && cx->compiler_entry && pcistd(session) == 0)
        flags |= 2;
    if (mask & 0x20000000u)
        flags |= 4;
    uint32_t saved = cx->loading_state[0];
    cx->loading_state[0] = 2;
    library_unit *u = plilob(session, runtime_library, image, length, 0, flags);
    cx->loading_state[0] = saved;
    if (!u && caxercode(c) != DEPSD_ERR_UNRESOLVED)
        caxer0push(c, DEPLU_ERR_LOAD);
    return u;
}

uint32_t depluefree(ca_context *c, dep_session *session, uint8_t *image)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx->sysops || !cx->sysops->free) {
        caxer0push(c, DEPLU_ERR_NO_FREE);
        return DEPLU_ERR_NO_FREE;
    }
    cx->sysops->free(session, cx, image, 0, 0, 0);
    return 0;
}
