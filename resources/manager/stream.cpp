// The byte stream a node tree is stored as: the writer (remsnw), its size (remsnps) and the
// general reader (remsnr). One value is a tag byte and its big-endian payload; containers are
// bracketed by start and end tags. The writer hands the stream out in buffers of 4080 bytes.
#include <cstring>

#include "rem_internal.h"
#include "ut_error.h"
#include "ut_memory.h"

namespace {

// Writer and reader share these numbers and they are what a stored stream holds, so a renumbered
// tag makes streams written earlier unreadable. A plain holding one U2 of 258 named "ab", with
// inline names, is stored as 19, 21, 'a', 'b', 0, 4, 1, 2, 22.
enum : uint8_t {
    TAG_TRUE = 1, TAG_FALSE = 2, TAG_U1 = 3, TAG_U2 = 4, TAG_U4 = 5, TAG_UWORD = 6, TAG_S1 = 7,
    TAG_S2 = 8, TAG_S4 = 9, TAG_SWORD = 10, TAG_BINARY = 12, TAG_CSTRING = 13, TAG_TKSTRING = 14,
    TAG_LIST = 16, TAG_ELEMENT = 17, TAG_LIST_END = 18, TAG_PLAIN = 19, TAG_NAME_NUMBER = 20,
    TAG_NAME_INLINE = 21, TAG_PLAIN_END = 22, TAG_LONG = 23,
};

// Deep trees are bounded so that a hostile stream cannot exhaust the reader's stack.
constexpr int max_depth = 200;

// Gathers the stream in buffer and passes it on in pieces. rem_write_tree places the object in raw
// memory from sutmmal, so no constructor runs and the initialiser of used does not apply there; a
// field added here must also be set there.
struct Writer {
    ut_context *ctx;
    uint8_t buffer[REM_STREAM_BUFFER];
    int32_t used = 0;
    void *cookie;
    rem_write_fn write;
    rem_name_number_fn name;
    rem_text_out_fn text;

    void put(uint8_t b)
    {
        // There is room for this byte on entry, because the byte that fills the buffer also
        // empties it.
        buffer[used++] = b;
        if (used == REM_STREAM_BUFFER) flush();
    }
    void put(const uint8_t *p, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) put(p[i]);
    }
    void u16(uint32_t v)
    {
        put(static_cast<uint8_t>(v >> 8));
        put(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void flush()
    {
        if (used > 0) write(ctx, cookie, used, buffer);
        used = 0;
    }
};

// Stores tag, four-byte length, for a TKSTRING the two-byte character set, then the bytes. The
// first rem_bytes_read, without a buffer, gives the length and the second fetches the data. Up to
// 256 bytes go through the local array, longer ones through a heap block.
int32_t write_bytes(Writer &w, const rem_node *n, uint8_t tag)
{
    int32_t len = rem_bytes_read(n, 0, nullptr);
    uint8_t local[256];
    uint8_t *tmp = local;
    if (len > 256) {
        tmp = static_cast<uint8_t *>(sutmmal(w.ctx, len));
        if (!tmp) return remep(w.ctx, REM_NO_MEMORY);
    }
    rem_bytes_read(n, len, tmp);
    // With a text callback this code stores just the tag and leaves length, character set and
    // bytes to the callback. The stream then has to be read with a matching text callback, since
    // the reader otherwise expects a length word after this tag.
    if (tag == TAG_TKSTRING && w.text) {
        w.put(tag);
        int32_t r = w.text(w.ctx, w.cookie, reinterpret_cast<const char *>(tmp), len, static_cast<int32_t>(n->word1));
        if (tmp != local) sutmmfr(w.ctx, tmp);
        return r;
    }
    w.put(tag);
    w.u32(static_cast<uint32_t>(len));
    if (tag == TAG_TKSTRING) w.u16(n->word1);
    w.put(tmp, len);
    if (tmp != local) sutmmfr(w.ctx, tmp);
    return 0;
}

// Writes one node and, by recursion, the children of a container in chain order. A nonzero result
// from a child stops the walk at once, so the containers around it get no end tag.
int32_t write_node(Writer &w, const rem_node *n)
{
    switch (n->kind) {
    case REM_BOOLEAN: w.put(n->word1 ? TAG_TRUE : TAG_FALSE); return 0;
    case REM_U1: w.put(TAG_U1); w.put(static_cast<uint8_t>(n->word1)); return 0;
    case REM_U2: w.put(TAG_U2); w.u16(n->word1); return 0;
    case REM_U4: w.put(TAG_U4); w.u32(n->word1); return 0;
    case REM_UWORD: w.put(TAG_UWORD); w.u16(n->word1); return 0;
    case REM_S1: w.put(TAG_S1); w.put(static_cast<uint8_t>(n->word1)); return 0;
    case REM_S2: w.put(TAG_S2); w.u16(n->word1); return 0;
    case REM_S4: w.put(TAG_S4); w.u32(n->word1); return 0;
    case REM_SWORD: w.put(TAG_SWORD); w.u16(n->word1); return 0;
    case REM_BINARY: return write_bytes(w, n, TAG_BINARY);
    case REM_CSTRING: return write_bytes(w, n, TAG_CSTRING);
    case REM_TKSTRING: return write_bytes(w, n, TAG_TKSTRING);
    case REM_LONG:
        w.put(TAG_LONG);
        // The first word goes out low byte first, unlike the other numbers: 0x1234 is stored as 34
        // 12. read_value gets it as 0x3412 and swaps it back, so the two places must change
        // together.
        w.put(static_cast<uint8_t>(n->word1));
        w.put(static_cast<uint8_t>(n->word1 >> 8));
        w.u32(n->word2);
        return 0;
    case REM_LIST:
        w.put(TAG_LIST);
        for (const rem_node *c = n->first; c; c = c->next) {
            w.put(TAG_ELEMENT);
            if (int32_t r = write_node(w, c)) return r;
        }
        w.put(TAG_LIST_END);
        return 0;
    case REM_PLAIN:
        w.put(TAG_PLAIN);
        for (const rem_node *c = n->first; c; c = c->next) {
            const char *name = c->name ? c->name : "";
            // The caller's name callback alone decides between numbers and text. remsnps must be
            // asked with the same choice, or its size will not match the stream.
            if (w.name) {
                w.put(TAG_NAME_NUMBER);
                w.u16(static_cast<uint32_t>(w.name(w.ctx, w.cookie, name)));
            } else {
                w.put(TAG_NAME_INLINE);
                w.put(reinterpret_cast<const uint8_t *>(name), static_cast<int32_t>(std::strlen(name)) + 1);
            }
            if (int32_t r = write_node(w, c)) return r;
        }
        w.put(TAG_PLAIN_END);
        return 0;
    default:
        return 0;  // data words have no stored form
    }
}

// Counts what write_node emits for the same node without a text callback, so a change of format
// there needs one here. A list of two booleans takes 2 + 2 * (1 + 1) = 6 bytes.
int32_t size_of(const rem_node *n, bool numbered)
{
    switch (n->kind) {
    case REM_BOOLEAN: return 1;
    case REM_U1:
    case REM_S1: return 2;
    case REM_U2:
    case REM_UWORD:
    case REM_S2:
    case REM_SWORD: return 3;
    case REM_U4:
    case REM_S4: return 5;
    case REM_BINARY:
    case REM_CSTRING: return rem_bytes_read(n, 0, nullptr) + 5;
    case REM_TKSTRING: return rem_bytes_read(n, 0, nullptr) + 7;
    case REM_LONG: return 7;
    case REM_LIST: {
        int32_t s = 2;
        for (const rem_node *c = n->first; c; c = c->next) s += 1 + size_of(c, numbered);
        return s;
    }
    case REM_PLAIN: {
        // The 2 is the start and end tag. A numbered name costs 3 bytes, an inline one its length
        // plus tag and final zero. One U2 named "ab" gives 2 + 4 + 3 = 9 inline and 2 + 3 + 3 = 8
        // numbered.
        int32_t s = 2;
        for (const rem_node *c = n->first; c; c = c->next)
            s += (numbered ? 3 : static_cast<int32_t>(std::strlen(c->name ? c->name : "")) + 2) + size_of(c, numbered);
        return s;
    }
    default: return 0;
    }
}

}  // namespace

// State of one read. position is the next byte to hand out and valid the number delivered; when
// they are equal the buffer is used up. As with Writer, the fields are set by hand, in
// rem_read_tree.
struct rem_reader {
    ut_context *ctx;
    uint8_t buffer[REM_STREAM_BUFFER];
    int32_t position = 0;
    int32_t valid = 0;
    void *cookie;
    rem_read_fn read;
    rem_name_text_fn name;
    rem_text_in_fn text;
    uint32_t extra;

    // The next byte, or -1 when the stream has ended: a reader never runs past what its
    // source delivered.
    int take()
    {
        if (position == valid) {
            // The callback gets this reader so that it can reach the buffer through
            // rem_reader_buffer, and returns how many bytes it put there. A count larger than the
            // buffer is treated as the end, since position would otherwise run past the array.
            int32_t got = read(ctx, cookie, REM_STREAM_BUFFER, this);
            if (got <= 0 || got > REM_STREAM_BUFFER) return -1;
            position = 0;
            valid = got;
        }
        return buffer[position++];
    }
    bool bytes(uint8_t *out, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            int b = take();
            if (b < 0) return false;
            out[i] = static_cast<uint8_t>(b);
        }
        return true;
    }
    // Builds the value from big-endian bytes: 01 02 gives 258. No sign is extended, so callers
    // cast to the signed type, as with FF FE and int16_t for -2.
    bool number(uint32_t *v, int width)
    {
        *v = 0;
        for (int i = 0; i < width; ++i) {
            int b = take();
            if (b < 0) return false;
            *v = (*v << 8) | static_cast<uint32_t>(b);
        }
        return true;
    }
};

uint8_t *rem_reader_buffer(rem_reader *reader) { return reader->buffer; }

namespace {

// A byte payload of `len` bytes; the bytes come in from the stream before any block of that
// size is taken, so that a length word alone cannot make the reader allocate.
bool read_payload(rem_reader &r, uint32_t len, uint8_t **out)
{
    *out = nullptr;
    uint8_t *block = nullptr;
    uint32_t have = 0;
    uint8_t piece[4096];
    // A length word of 2000000000 followed by ten bytes fails on the first piece, before a block
    // exists. For 5000 bytes the block grows to 4097 and then 5001, the extra byte being room for
    // the final zero.
    while (have < len) {
        uint32_t n = len - have < sizeof piece ? len - have : sizeof piece;
        if (!r.bytes(piece, n)) {
            sutmmfr(r.ctx, block);
            return false;
        }
        auto *grown = static_cast<uint8_t *>(sutmmrl(r.ctx, block, have + n + 1));
        if (!grown) {
            sutmmfr(r.ctx, block);
            remep(r.ctx, REM_NO_MEMORY);
            return false;
        }
        block = grown;
        std::memcpy(block + have, piece, n);
        have += n;
    }
    // A length of zero skips the loop, yet the caller still gets a block of its own to free,
    // holding just the final zero.
    if (!block) {
        block = static_cast<uint8_t *>(sutmmal(r.ctx, 1));
        if (!block) return false;
    }
    block[len] = 0;
    *out = block;
    return true;
}

// Reads one value and places it at path below start. A container is placed first and then filled
// by recursion, and nothing here removes it after a failure, so the caller may be left with a
// partly built tree.
int32_t read_value(rem_reader &r, rem_node *start, const char *path, int depth)
{
    int tag = r.take();
    // The outermost value has depth 0, so a value inside 200 containers is still read and one at
    // depth 201 is refused.
    if (tag < 0 || depth > max_depth) return 1;
    uint32_t v = 0;
    rem_node *made = nullptr;
    ut_context *ctx = r.ctx;
    switch (tag) {
    case TAG_TRUE: made = remnsbo(ctx, start, path, 1); break;
    case TAG_FALSE: made = remnsbo(ctx, start, path, 0); break;
    case TAG_U1:
        if (!r.number(&v, 1)) return 1;
        made = remnsu1(ctx, start, path, static_cast<uint8_t>(v));
        break;
    case TAG_U2:
        if (!r.number(&v, 2)) return 1;
        made = remnsu2(ctx, start, path, static_cast<uint16_t>(v));
        break;
    case TAG_U4:
        if (!r.number(&v, 4)) return 1;
        made = remnsu4(ctx, start, path, v);
        break;
    case TAG_UWORD:
        if (!r.number(&v, 2)) return 1;
        made = remnsuw(ctx, start, path, v);
        break;
    case TAG_S1:
        if (!r.number(&v, 1)) return 1;
        remnss1(ctx, start, path, static_cast<int8_t>(v));
        return 0;
    case TAG_S2:
        if (!r.number(&v, 2)) return 1;
        made = remnss2(ctx, start, path, static_cast<int16_t>(v));
        break;
    case TAG_S4:
        if (!r.number(&v, 4)) return 1;
        made = remnss4(ctx, start, path, static_cast<int32_t>(v));
        break;
    case TAG_SWORD:
        if (!r.number(&v, 2)) return 1;
        made = remnssw(ctx, start, path, static_cast<int16_t>(v));
        break;
    case TAG_BINARY:
    case TAG_CSTRING:
    case TAG_TKSTRING: {
        if (tag == TAG_TKSTRING && r.text) {
            ut_tkstring t{nullptr, 0, 0};
            if (r.text(ctx, r.cookie, &t) != 0) return 1;
            made = remnss(ctx, start, path, t.text ? t.text : "", t.length, t.charset);
            remcfr(ctx, t.text);
            break;
        }
        uint32_t len, cs = 0;
        // The limit keeps the length within int32_t with one byte to spare for the final zero. A C
        // string counts its own zero, so it has at least one byte.
        if (!r.number(&len, 4) || len > INT32_MAX - 1) return 1;
        if (tag == TAG_CSTRING && len < 1) return 1;
        if (tag == TAG_TKSTRING && !r.number(&cs, 2)) return 1;
        uint8_t *data;
        if (!read_payload(r, len, &data)) return 1;
        const char *text = reinterpret_cast<const char *>(data);
        if (tag == TAG_BINARY) made = remnsb(ctx, start, path, static_cast<int32_t>(len), data);
        else if (tag == TAG_CSTRING) {
            // The last counted byte is forced to zero, so the text ends within its stated length
            // whatever the stream holds.
            data[len - 1] = 0;
            made = remnsc(ctx, start, path, text);
        } else {
            int32_t n = static_cast<int32_t>(len);
            // For character sets 0 and 1 the text is cut at its first zero byte: 'a', 'b', 0, 'c'
            // gives length 2. Other sets keep the full length, zeros included.
            if (cs == 0 || cs == 1) n = static_cast<int32_t>(strnlen(text, len));
            made = remnss(ctx, start, path, text, n, static_cast<int32_t>(cs));
        }
        sutmmfr(ctx, data);
        break;
    }
    case TAG_LONG: {
        uint32_t lo, w2;
        if (!r.number(&lo, 2) || !r.number(&w2, 4)) return 1;
        uint32_t words[2] = {((lo & 0xFF) << 8 | lo >> 8) & 0xFFFF, w2};
        made = remnsl(ctx, start, path, words);
        break;
    }
    case TAG_LIST: {
        rem_node *list = remncl(ctx, start, path);
        if (!list) return 1;
        for (;;) {
            int b = r.take();
            if (b < 0) return 1;
            if (b == TAG_LIST_END) return 0;
            if (int32_t e = read_value(r, list, "@tail", depth + 1)) return e;
        }
    }
    case TAG_PLAIN: {
        rem_node *plain = remnct(ctx, start, path);
        if (!plain) return 1;
        for (;;) {
            int b = r.take();
            char name[32];
            if (b == TAG_PLAIN_END) return 0;
            if (b == TAG_NAME_NUMBER) {
                if (!r.number(&v, 2) || !r.name) return 1;
                const char *text = r.name(ctx, r.cookie, static_cast<int32_t>(v));
                if (!text || std::strlen(text) > 31) return 1;
                std::strcpy(name, text);
            } else if (b == TAG_NAME_INLINE) {
                int i = 0;
                for (;;) {
                    int c = r.take();
                    // 31 characters and the zero fit. A 32nd character fills the array, and the
                    // byte after it then fails the read.
                    if (c < 0 || i == 32) return 1;
                    name[i++] = static_cast<char>(c);
                    if (c == 0) break;
                }
            } else {
                return 1;
            }
            // A member name holds no path separator: it names one child, never a walk.
            if (!name[0] || std::strchr(name, '.') || name[0] == '@') return 1;
            if (int32_t e = read_value(r, plain, name, depth + 1)) return e;
        }
    }
    default:
        return 0;
    }
    return made ? 0 : 1;
}

}  // namespace

int32_t remsnw(ut_context *ctx, rem_node *start, const char *path, void *cookie, rem_write_fn write,
               rem_name_number_fn name, int32_t)
{
    return rem_write_tree(ctx, start, path, cookie, write, name, nullptr);
}

int32_t rem_write_tree(ut_context *ctx, rem_node *start, const char *path, void *cookie, rem_write_fn write,
                       rem_name_number_fn name, rem_text_out_fn text)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n || !write) return 1;
    auto *w = static_cast<Writer *>(sutmmal(ctx, sizeof(Writer)));
    if (!w) return remep(ctx, REM_NO_MEMORY);
    w->ctx = ctx;
    w->used = 0;
    w->cookie = cookie;
    w->write = write;
    w->name = name;
    w->text = text;
    int32_t r = write_node(*w, n);
    // Sends the last, partly filled buffer. This happens after a failed write_node too, so a
    // receiver must go by the returned value and not by having got data.
    w->flush();
    sutmmfr(ctx, w);
    return r;
}

// The size of what remsnw writes; numbered must be nonzero when remsnw gets a name callback. A
// result of 0 means no node at path or one without a stored form.
int32_t remsnps(ut_context *ctx, rem_node *start, const char *path, int32_t numbered)
{
    rem_node *n = remnfd(ctx, start, path);
    return n ? size_of(n, numbered != 0) : 0;
}

int32_t remsnr(ut_context *ctx, rem_node *start, const char *path, void *cookie, rem_read_fn read,
               rem_name_text_fn name, uint32_t)
{
    return rem_read_tree(ctx, start, path, cookie, read, name, nullptr);
}

int32_t rem_read_tree(ut_context *ctx, rem_node *start, const char *path, void *cookie, rem_read_fn read,
                      rem_name_text_fn name, rem_text_in_fn text)
{
    if (!read) return 1;
    auto *r = static_cast<rem_reader *>(sutmmal(ctx, sizeof(rem_reader)));
    if (!r) return remep(ctx, REM_NO_MEMORY);
    r->ctx = ctx;
    r->position = r->valid = 0;
    r->cookie = cookie;
    r->read = read;
    r->name = name;
    r->text = text;
    r->extra = 0;
    // Remembered so that the check below can tell an error reported during this read from one that
    // was there before.
    int32_t depth = uterde(ctx);
    int32_t result = read_value(*r, start, path, 0);
    sutmmfr(ctx, r);
    // A path the tree cannot be placed at is the caller's mistake, not a bad stream: it keeps
    // its own number so the caller can tell a missing list item from damaged data.
    if (result == 1 && uterde(ctx) > depth && utergpd(ctx) == REM_FACILITY) {
        int32_t code = utergcd(ctx);
        if (code == REM_BAD_PATH || code == REM_NO_NODE || code == REM_WRONG_NODE) result = code;
    }
    return result;
}
