// The navigator's clipboard format "vusk_object" (type "VUSK"): a tag naming the kind of the
// items (program units: deppu-0), their count, then each item as a length word and its bytes;
// every word 32-bit little-endian, written and read field by field.
//
// Entry points: deoclopen, deoclwrite, deoclread, deoclclose, deoclmatch.
//
// Any process may write the format, so reading trusts nothing it reads: an item's bytes are
// gathered as they arrive, never allocated from its length word, and an item shorter than its
// length word is reported (deocl-1) rather than passed on as a whole one.
#include "navigator_internal.h"

#include "kolvane_drawing.h"

namespace {

ui_string text_of(const char *text) { return ui_string{const_cast<char *>(text), static_cast<int32_t>(std::strlen(text)), 0}; }

// The format's name as the toolkit keeps the names it registers (its own character set).
struct format_name {
    ut_context *t;
    ui_string name{nullptr, 0, 0};
    explicit format_name(ut_context *toolkit) : t(toolkit)
    {
        const ui_string given = text_of("vusk_object");
        if (uizutStringImport(t, &name, &given) == 0)
            name.length = given.length;
    }
    ~format_name() { uizutStringFreeInternal(t, &name); }
    format_name(const format_name &) = delete;
    format_name &operator=(const format_name &) = delete;
};

uint32_t toolkit_failed(ca_context *c, int status)
{
    deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return caxercode(c);
}

uint32_t refused(ca_context *c, int status)
{
    caxer1push(c, deoid("cl", 1), std::to_string(status).c_str());
    return caxercode(c);
}

void put_word(uint8_t *out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t get_word(const uint8_t *in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Reads one word: the bytes that came (four for a whole word).
int32_t read_word(ut_context *t, uint32_t *value, int *status)
{
    uint8_t bytes[4] = {};
    int32_t got = 0;
    *status = uiclrf(t, bytes, 4, &got);
    *value = get_word(bytes);
    return got;
}

// One item: its length word, then as many of its bytes as the data holds, in pieces, so that
// a length word promising more than remains allocates only what is there.
uint32_t read_item(ca_context *c, ut_context *t, uint8_t **bytes, int32_t *length, uint32_t *promised)
{
    *bytes = nullptr;
    *length = 0;
    *promised = 0;
    int status = 0;
    const int32_t got = read_word(t, promised, &status);
    if (status)
        return toolkit_failed(c, status);
    if (got < 4) {
        *length = got;
        return 0;
    }
    uint8_t *block = static_cast<uint8_t *>(deo::alloc(c, 1));
    if (!block) {
        caxer0push(c, deoid("cl", 2));
        return caxercode(c);
    }
    uint32_t have = 0;
    while (have < *promised) {
        uint8_t piece[16384];
        const uint32_t want = std::min<uint32_t>(sizeof piece, *promised - have);
        int32_t came = 0;
        if ((status = uiclrf(t, piece, static_cast<int32_t>(want), &came))) {
            deo::release(c, block);
            return toolkit_failed(c, status);
        }
        if (came <= 0)
            break;
        auto *grown = static_cast<uint8_t *>(c->reallocate(c, block, have + static_cast<uint32_t>(came)));
        if (!grown) {
            deo::release(c, block);
            caxer0push(c, deoid("cl", 2));
            return caxercode(c);
        }
        block = grown;
        std::memcpy(block + have, piece, static_cast<size_t>(came));
        have += static_cast<uint32_t>(came);
        if (static_cast<uint32_t>(came) < want)
            break;
    }
    *bytes = block;
    *length = static_cast<int32_t>(have);
    return 0;
}

} // namespace

uint32_t deoclopen(ca_context *c, ut_context *t, int32_t mode, int32_t *total, int32_t *count, uint32_t tag)
{
    const ui_string type = text_of("VUSK");
    const format_name format(t);
    const ui_string &name = format.name;
    if (int status = uiclrg(t, &name, &type, 8))
        return toolkit_failed(c, status);
    if (int status = uiclop(t, reinterpret_cast<void *>(5)))
        return toolkit_failed(c, status);
    if (mode == 1) {
        int status = uiclcr(t);
        const int64_t size = int64_t(*count) * 4 + *total + 8;
        if (!status && (size < 8 || size > INT32_MAX))
            status = 1;
        if (!status)
            status = uiclwb(t, &name, static_cast<int32_t>(size));
        uint8_t head[8];
        put_word(head, tag);
        put_word(head + 4, static_cast<uint32_t>(*count));
        if (!status && (status = uiclwo(t, head, 8)))
            uiclwe(t);
        if (status) {
            uiclcl(t);
            return toolkit_failed(c, status);
        }
        return 0;
    }
    if (mode == 0) {
        if (int status = uiclrb(t, &name, total)) {
            uiclcl(t);
            return refused(c, status);
        }
        int status = 0;
        uint32_t found = 0, items = 0;
        bool ok = read_word(t, &found, &status) == 4 && !status && found == tag;
        ok = ok && read_word(t, &items, &status) == 4 && !status;
        // A count no data could hold is no count of this format.
        ok = ok && items <= static_cast<uint32_t>(std::max(*total - 8, 0)) / 4;
        if (!ok) {
            uiclre(t);
            uiclcl(t);
            return refused(c, status);
        }
        *count = static_cast<int32_t>(items);
    }
    return 0;
}

uint32_t deoclwrite(ca_context *c, ut_context *t, const void *bytes, int32_t length)
{
    uint8_t word[4];
    put_word(word, static_cast<uint32_t>(length));
    int status = uiclwo(t, word, 4);
    if (!status && length > 0)
        status = uiclwo(t, bytes, length);
    return status ? toolkit_failed(c, status) : 0;
}

uint32_t deoclread(ca_context *c, ut_context *t, uint8_t **bytes, int32_t *length)
{
    uint32_t promised = 0;
    return read_item(c, t, bytes, length, &promised);
}

uint32_t deoclclose(ca_context *c, ut_context *t, int32_t mode)
{
    int status = 0;
    if (mode == 1)
        status = uiclwe(t);
    else if (mode == 0)
        status = uiclre(t);
    const int closed = uiclcl(t);
    if (status || closed)
        return toolkit_failed(c, status ? status : closed);
    return 0;
}

int32_t deoclmatch(ca_context *c, ut_context *t, uint32_t tag)
{
    if (uiapqp() == 1)
        return 1;
    int32_t total = 0, count = 0;
    const int32_t before = caxernerrors(c);
    if (deoclopen(c, t, 0, &total, &count, tag)) {
        while (caxernerrors(c) > before)
            caxerpop(c);
        return 0;
    }
    deoclclose(c, t, 0);
    return count != 0 ? 1 : 0;
}

// The paste's reading: every item whole, or none (deocl-1 for an item shorter than its length
// word or a count past the data).
uint32_t deo_read_items(ca_context *c, ut_context *t, std::vector<std::pair<uint8_t *, int32_t>> &items)
{
    int32_t total = 0, count = 0;
    if (deoclopen(c, t, 0, &total, &count, DEOPU_KIND))
        return caxercode(c);
    uint32_t result = 0;
    for (int32_t i = 0; i < count && !result; ++i) {
        uint8_t *bytes = nullptr;
        int32_t length = 0;
        uint32_t promised = 0;
        if ((result = read_item(c, t, &bytes, &length, &promised)))
            break;
        if (!bytes || static_cast<uint32_t>(length) != promised) {
            deo::release(c, bytes);
            result = refused(c, 0);
            break;
        }
        items.emplace_back(bytes, length);
    }
    deoclclose(c, t, 0);
    if (result) {
        for (auto &item : items)
            deo::release(c, item.first);
        items.clear();
    }
    return result;
}
