// The language-support calls the common area's character-set functions make, over the
// language-support library: language records carry a handle of that library plus the
// class and case tables of their character set, built once per set in the process;
// cursors, codes, classes and case go through the library's scans and characters.
#include "esv.h"
#include "internal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Steps through, tests, converts and recases text for callers that hold a global area, a language
// record and a cursor. Setup runs in that order: the area owns the library environment and a list
// of table blocks, the record names its block by index, and the cursor keeps a pointer to the
// record. A record therefore works only with the area that set it up, and both must outlive the
// cursor. Stepping reads trailing-byte counts from the block, while decoding, encoding and
// comparing go to the library. The stepping and writing calls return the bytes moved, and zero
// means the cursor stayed where it was.
constexpr uint32_t class_offset = 0, upper_offset = 512, lower_offset = 768, block_size = 1024;

ls_env *env_of(const esv_global *g)
{
    return g->env;
}

// Builds the class and case tables of a set into a new block: single-byte sets from the
// library's answers for every byte, multibyte sets with the trailing-byte counts of their
// lead bytes found by stepping over probe sequences (a lead byte's count does not depend on
// whether the character it starts is assigned).
unsigned char *make_block(const ls_handle *handle, ls_env *env)
{
    // The zeroed block matters: a byte that gets no entry below keeps class 0, so it has no class
    // and no trailing bytes, and stepping takes it as one byte. The layout is 256 two-byte class
    // entries (bytes 0 to 511), then 256 upper-case and 256 lower-case bytes, which fills the 1024
    // exactly.
    auto *block = static_cast<unsigned char *>(std::calloc(1, block_size));
    if (!block)
        return nullptr;
    auto *cls = reinterpret_cast<uint16_t *>(block + class_offset);
    const bool single = ls_is_single_byte(handle, env);
    // The set is found once for all its bytes.
    ls_env *const live = langsupport::valid_env(env);
    const langsupport::CharsetInfo *set = live ? langsupport::handle_set(handle) : nullptr;
    for (uint32_t v = 0; v < 256; ++v) {
        // Both case tables start as the identity, so a byte without a case partner, or whose
        // partner's code does not fit in one byte, maps to itself.
        block[upper_offset + v] = block[lower_offset + v] = static_cast<unsigned char>(v);
        uint32_t bits = 0, u = 0, l = 0;
        if (set && langsupport::byte_character(live, *set, static_cast<unsigned char>(v), &bits, &u, &l)) {
            cls[v] = static_cast<uint16_t>(bits);
            if (u < 256)
                block[upper_offset + v] = static_cast<unsigned char>(u);
            if (l < 256)
                block[lower_offset + v] = static_cast<unsigned char>(l);
        } else if (!single) {
            // Several second bytes are tried because a lead byte may accept only some of them; the
            // first one that gives a length of 2 or more decides. A sequence measured as 3 bytes
            // stores 2, and esv_iter_next adds the 1 back. If none fits, the entry stays 0.
            static const unsigned char seconds[] = {0x80, 0x90, 0xA0, 0xBF};
            for (unsigned char second : seconds) {
                const char s = static_cast<char>(second);
                const char probe[4] = {static_cast<char>(v), s, s, s};
                size_t n = ls_bytes_of_chars(probe, sizeof probe, 1, handle, env);
                if (n >= 2) {
                    cls[v] = static_cast<uint16_t>(n - 1);
                    break;
                }
            }
        }
    }
    return block;
}

// A set's block depends on nothing but the set (every environment maps case in the same
// locale), so each is built once per process and shared, read-only, by every global area.
const unsigned char *shared_block(const ls_handle *handle, ls_env *env)
{
    // The handle is kept by value, so an entry does not depend on the environment whose handle was
    // first passed in.
    struct entry {
        ls_handle handle;
        const unsigned char *block;
    };
    static std::mutex lock;
    // Never destroyed: the blocks stay in use until the process is gone.
    static auto *blocks = new std::vector<entry>;
    // Held through the build as well as the search, so two threads asking for the same new set
    // cannot both build it or change the vector at once.
    std::lock_guard<std::mutex> hold(lock);
    for (const entry &e : *blocks)
        if (e.handle.language == handle->language && e.handle.territory == handle->territory &&
            e.handle.charset == handle->charset)
            return e.block;
    const unsigned char *block = make_block(handle, env);
    // A failed build is not remembered, so the next request for the set tries again.
    if (block)
        blocks->push_back({*handle, block});
    return block;
}

size_t remaining(const esv_iter *it)
{
    // A cursor at or past its length has nothing left; testing first keeps the unsigned
    // subtraction from wrapping to a huge count.
    size_t used = static_cast<size_t>(it->position - it->start);
    return used >= it->length ? 0 : it->length - used;
}

const uint16_t *class_table(const esv_lang *lang, const esv_global *g)
{
    // The record's index is looked up in the given area's list, and class_ref is a byte offset, so
    // it is added before the cast to two-byte entries.
    return reinterpret_cast<const uint16_t *>(g->blocks[lang->block_index] + lang->class_ref);
}

} // namespace

extern "C" {

void *esv_env_create(int, int)
{
    // The returned environment is only a static marker: nothing is allocated, so it must not be
    // freed.
    static const char tag[] = "esv";
    return const_cast<char *>(tag);
}

const void *esv_env_language(void *, int, void *out)
{
    // The caller's buffer must hold ESV_SETTING_SIZE bytes. When no default setting can be had it
    // becomes an empty string, which esv_global_init can still be given because it has a fallback
    // of its own.
    auto *setting = static_cast<char *>(out);
    if (ls_default_setting(setting, ESV_SETTING_SIZE))
        setting[0] = '\0';
    return setting;
}

int esv_global_init(esv_global *global, const void *language, int, int)
{
    // blocks points into the area itself, at block_slots. An area must therefore stay where it was
    // initialised: a bytewise copy would go on using the slots of the first one.
    std::memset(global, 0, sizeof *global);
    global->blocks = global->block_slots;
    global->env = static_cast<ls_env *>(std::calloc(1, ls_env_size()));
    if (!global->env)
        return 1;
    // A nonzero result is a failure. The second call runs only when the requested language is
    // refused, and the area is given up only when plain ASCII is refused too. env is then null,
    // which esv_global_end and esv_lang_init both test for.
    if (ls_env_init(global->env, static_cast<const char *>(language)) &&
        ls_env_init(global->env, "AMERICAN_AMERICA.US7ASCII")) {
        std::free(global->env);
        global->env = nullptr;
        return 1;
    }
    return 0;
}

void esv_global_end(esv_global *global)
{
    // The blocks are dropped but not freed, since other areas in the process may share them. Only
    // the environment belongs to this area, and it is ended before its memory is released.
    // Clearing the pointer makes a second call harmless to it.
    global->block_count = 0;
    if (global->env) {
        ls_env_end(global->env);
        std::free(global->env);
        global->env = nullptr;
    }
}

esv_lang *esv_lang_init(esv_lang *buffer, esv_global *global)
{
    // The buffer is cleared before anything can fail, so a null return leaves a zeroed record. On
    // success the result is the caller's own buffer, set up for the environment's default
    // character set.
    std::memset(buffer, 0, sizeof *buffer);
    const ls_handle *handle = global->env ? ls_env_default_handle(global->env) : nullptr;
    if (!handle || !esv_lang_set(buffer, static_cast<uint32_t>(ls_charset_id(handle)), 79, 0, global))
        return nullptr;
    return buffer;
}

int esv_charset_lookup(uint32_t id, esv_global *global)
{
    return ls_handle_of_charset(static_cast<int>(id), env_of(global)) != nullptr;
}

int esv_lang_set(esv_lang *lang, uint32_t id, int, int, esv_global *global)
{
    // Returns 1 on success and 0 when the id is unknown, the slots are full or no block can be
    // built. The record is written only after all of these have passed, so a failed call leaves it
    // as it was. The area's slot list is changed without a lock, so threads must not set languages
    // on one area at the same time.
    ls_env *env = env_of(global);
    const ls_handle *handle = ls_handle_of_charset(static_cast<int>(id), env);
    if (!handle)
        return 0;
    // A set already used by this area keeps its slot; a new one takes the next. With ids A and B
    // in slots 0 and 1, asking for B gives 1 and asking for C gives 2. Slots are not reused before
    // esv_global_end, so indexes held by earlier records stay valid.
    int slot = 0;
    while (slot < global->block_count && global->block_charsets[slot] != id)
        ++slot;
    if (slot == global->block_count) {
        if (slot == ESV_BLOCK_SLOTS)
            return 0;
        const unsigned char *block = shared_block(handle, env);
        if (!block)
            return 0;
        // The slot is filled before the count grows, because the search above trusts every slot
        // below block_count.
        global->block_slots[slot] = block;
        global->block_charsets[slot] = id;
        global->block_count++;
    }
    lang->handle = *handle;
    lang->charset_id = id;
    // Both flags are set together or not at all. ESV_LANG_SHIFT_SENSITIVE is not among them, so
    // cursors over records set here have shift_sensitive at 0.
    lang->flags = ls_is_single_byte(handle, env) ? ESV_LANG_TABLE_DRIVEN | ESV_LANG_SINGLE_BYTE : 0;
    lang->block_index = static_cast<uint16_t>(slot);
    lang->class_ref = class_offset;
    lang->upper_ref = upper_offset;
    lang->lower_ref = lower_offset;
    lang->shift_width = 0;
    lang->shift_in = 0;
    lang->max_char_bytes = ls_is_single_byte(handle, env) ? 1 : 4;
    return 1;
}

int esv_lang_info(const esv_lang *lang, int what)
{
    // 105 is the one query answered, with the widest character in bytes (1 or 4); other values
    // give 0.
    return what == 105 ? lang->max_char_bytes : 0;
}

uint32_t esv_iter_init(const void *text, uint32_t length, esv_iter *iter, const esv_lang *lang,
                       const esv_global *, uintptr_t mode)
{
    // The text is neither copied nor checked, so it must outlive the cursor. Its const is cast
    // away because the same cursor type serves for output; a cursor over read-only text must not
    // be given to the calls that write.
    std::memset(iter, 0, sizeof *iter);
    iter->single_byte = (lang->flags & ESV_LANG_SINGLE_BYTE) != 0;
    iter->shift_sensitive = (lang->flags & ESV_LANG_SHIFT_SENSITIVE) != 0;
    iter->position = iter->start = static_cast<unsigned char *>(const_cast<void *>(text));
    iter->lang = lang;
    iter->length = length;
    iter->mode = mode;
    return 0;
}

uint32_t esv_iter_next(esv_iter *iter, const esv_global *global)
{
    // Zero is returned only at the end, which is what ends the callers' loops. With text left the
    // step is at least 1, even on a NUL or a stray trailing byte.
    size_t left = remaining(iter);
    if (left == 0)
        return 0;
    // Steps as far as the lead byte's class entry says, never over a NUL or the end, so
    // that the cursor and the byte counts of its callers agree even on malformed text.
    uint32_t n = 1;
    if (!iter->single_byte) {
        // The entry of a byte may hold class bits too, so the mask takes out the trailing count.
        // An entry of 2 asks for 3 bytes; with only 2 left, or a NUL in third place, the step is
        // 2.
        uint32_t want = (class_table(iter->lang, global)[iter->position[0]] & ESV_CLASS_TRAIL_MASK) + 1u;
        while (n < want && n < left && iter->position[n] != 0)
            ++n;
    }
    iter->position += n;
    return n;
}

uint32_t esv_iter_char(const esv_iter *iter, const esv_global *global)
{
    // The cursor must stand on a readable byte, as the end is not tested for here. Bytes that do
    // not decode come back as the value of the first byte, so malformed text still yields a code
    // for each step.
    uint32_t code = 0;
    if (!iter->single_byte &&
        ls_decode_char(&code, reinterpret_cast<const char *>(iter->position), remaining(iter),
                       &iter->lang->handle, env_of(global)))
        return code;
    return iter->position[0];
}

int esv_iter_is(const esv_iter *iter, uint32_t code, const esv_global *global)
{
    // Only characters of one byte can match. A lead byte equal to the code is refused by its
    // trailing count, so half of a wider character is not taken for the character sought.
    if (remaining(iter) == 0 || iter->position[0] != code)
        return 0;
    return iter->single_byte || (class_table(iter->lang, global)[iter->position[0]] & ESV_CLASS_TRAIL_MASK) == 0;
}

int esv_iter_peek_is(const esv_iter *iter, int k, uint32_t code, const esv_global *global)
{
    // Steps on a copy, so the caller's cursor does not move. k counts characters, not bytes; 0
    // tests the current one, and running out of text before the k-th gives 0.
    esv_iter copy = *iter;
    for (int i = 0; i < k; ++i)
        if (esv_iter_next(&copy, global) == 0)
            return 0;
    return esv_iter_is(&copy, code, global);
}

uint32_t esv_iter_put_char(uint32_t code, esv_iter *iter, const esv_global *global)
{
    // Encoding goes to a local buffer first, so nothing is written to the output unless the whole
    // character fits. The library's size counts one byte more than the character: a 3-byte
    // character gives n = 4 and needs 3 bytes of room, and a size below 2 means there is nothing
    // to write.
    char bytes[8];
    size_t n = ls_encode_char(code, bytes, sizeof bytes, &iter->lang->handle, env_of(global));
    if (n < 2 || n - 1 > remaining(iter))
        return 0;
    std::memcpy(iter->position, bytes, n - 1);
    iter->position += n - 1;
    return static_cast<uint32_t>(n - 1);
}

uint32_t esv_iter_open(const void *text, uint32_t length, esv_iter *iter, const esv_lang *lang)
{
    // 65535 stands for "up to the NUL", so a text passed with that length must be NUL-terminated.
    // Other lengths are taken as they are.
    if (length == 65535)
        length = static_cast<uint32_t>(std::strlen(static_cast<const char *>(text)));
    return esv_iter_init(text, length, iter, lang, nullptr, 0);
}

uint32_t esv_iter_advance(esv_iter *iter, const esv_global *global)
{
    return esv_iter_next(iter, global);
}

void esv_iter_skip(esv_iter *iter, uint32_t count, const esv_global *global)
{
    // Reaching the end early is not reported; the cursor just stays there.
    while (count-- > 0 && esv_iter_next(iter, global) != 0) {
    }
}

uint32_t esv_iter_measure(const esv_iter *iter, uint32_t bytes, const esv_global *global)
{
    // Turns a byte count into characters, on a copy of the cursor. A character that starts inside
    // the range counts whole: 3 bytes over 2-byte characters give 2.
    esv_iter copy = *iter;
    uint32_t characters = 0, used = 0;
    while (used < bytes) {
        const uint32_t n = esv_iter_next(&copy, global);
        if (n == 0)
            break;
        used += n;
        ++characters;
    }
    return characters;
}

uint32_t esv_iter_word_length(const esv_iter *iter, uint32_t characters, const esv_global *global)
{
    // The reverse of esv_iter_measure: the bytes taken by the next characters, or by all that are
    // left when there are fewer.
    esv_iter copy = *iter;
    uint32_t bytes = 0;
    while (characters-- > 0) {
        const uint32_t n = esv_iter_next(&copy, global);
        if (n == 0)
            break;
        bytes += n;
    }
    return bytes;
}

uint32_t esv_iter_put_ascii(esv_iter *out, uint32_t code, const esv_global *)
{
    // Codes above 0x7F are refused because one byte need not be a whole character there;
    // esv_iter_put_char handles those.
    if (remaining(out) == 0 || code > 0x7F)
        return 0;
    *out->position++ = static_cast<unsigned char>(code);
    return 1;
}

uint32_t esv_iter_copy_char(esv_iter *out, esv_iter *in, const esv_global *global)
{
    // The input moves only after its bytes have been copied, so on 0 both cursors are unchanged
    // and the call can be repeated with more room. Bytes are copied as they stand, without
    // conversion between the two cursors' sets.
    esv_iter probe = *in;
    const uint32_t n = esv_iter_next(&probe, global);
    if (n == 0 || n > remaining(out))
        return 0;
    std::memcpy(out->position, in->position, n);
    out->position += n;
    *in = probe;
    return n;
}

uint32_t esv_iter_copy(esv_iter *out, uint32_t limit, esv_iter *in, uint32_t count, const esv_global *global)
{
    // limit counts bytes and count counts characters. Each character is measured on a probe first,
    // so one that would cross the limit is neither written nor consumed: a limit of 5 over 2-byte
    // characters writes 4 and leaves the input at the third.
    uint32_t written = 0;
    while (count-- > 0) {
        esv_iter probe = *in;
        const uint32_t n = esv_iter_next(&probe, global);
        if (n == 0 || written + n > limit || esv_iter_copy_char(out, in, global) == 0)
            break;
        written += n;
    }
    return written;
}

uint32_t esv_iter_put_bytes(esv_iter *out, uint32_t limit, const void *source, uint32_t length, const esv_global *)
{
    // All or nothing, unlike esv_iter_put_string: bytes that do not fit are not cut, and the
    // source is not examined for characters.
    if (length > limit || length > remaining(out))
        return 0;
    std::memcpy(out->position, source, length);
    out->position += length;
    return length;
}

uint32_t esv_iter_put_string(esv_iter *out, uint32_t limit, const char *source, uint32_t length,
                             const esv_global *global)
{
    if (length == 65535)
        length = static_cast<uint32_t>(std::strlen(source));
    // Only whole characters go out: the string is cut where the room ends.
    esv_iter in;
    // The source is read in the output's character set. Its byte length serves as the character
    // count below, which is enough because a character takes at least one byte.
    esv_iter_open(source, length, &in, out->lang);
    return esv_iter_copy(out, limit, &in, length, global);
}

int esv_iter_match(const esv_iter *iter, uint32_t length, const void *source, uint32_t source_length,
                   const esv_global *)
{
    // Returns 0 for a match, as memcmp does. Only the first source_length bytes are compared, so
    // text that goes on after them still matches, while text shorter than the source does not.
    const size_t left = std::min<size_t>(remaining(iter), length);
    if (source_length > left)
        return 1;
    return std::memcmp(iter->position, source, source_length) != 0;
}

int esv_iter_compare(const esv_iter *a, uint32_t a_length, const esv_iter *b, uint32_t b_length,
                     const esv_global *global)
{
    // Each length is cut to what its cursor has left. Both texts are compared by the rules of a's
    // character set, so b must be in the same one.
    const size_t la = std::min<size_t>(remaining(a), a_length), lb = std::min<size_t>(remaining(b), b_length);
    const int r = ls_compare_texts(reinterpret_cast<const char *>(a->position), la,
                                   reinterpret_cast<const char *>(b->position), lb, &a->lang->handle, env_of(global));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int32_t esv_iter_number(const esv_iter *iter, uint32_t length, int, const esv_global *)
{
    const size_t left = std::min<size_t>(remaining(iter), length);
    int64_t value = 0;
    size_t i = 0;
    // The bound keeps the result within 32 bits: the last value that may grow is 214748363, which
    // gives at most 2147483639. Reading also stops at the first byte that is not a digit.
    while (i < left && iter->position[i] >= '0' && iter->position[i] <= '9' && value < INT32_MAX / 10)
        value = value * 10 + (iter->position[i++] - '0');
    // No sign is accepted, so -1 cannot be a parsed value and means that the text does not begin
    // with a digit.
    return i == 0 ? -1 : static_cast<int32_t>(value);
}

uint32_t esv_str_last_char(const char *text, uint32_t length, const esv_lang *lang, const esv_global *global)
{
    // Walks from the start, since a byte in the middle of multibyte text does not show where its
    // character begins. The result is the 1-based byte position of the last character, 0 for empty
    // text: a 1-byte character followed by a 2-byte one gives 2.
    esv_iter it;
    esv_iter_open(text, length, &it, lang);
    uint32_t last = 0;
    for (;;) {
        const uint32_t at = static_cast<uint32_t>(it.position - it.start);
        if (esv_iter_next(&it, global) == 0)
            return last;
        last = at + 1;
    }
}

int esv_convert_factor(const esv_lang *target, const esv_lang *source, const esv_global *global)
{
    return ls_conversion_ratio(&target->handle, &source->handle, env_of(global));
}

uint32_t esv_convert(void *destination, const esv_lang *target, uint32_t size, const void *source,
                     const esv_lang *source_lang, uint32_t length, const esv_global *global)
{
    return static_cast<uint32_t>(ls_convert(static_cast<char *>(destination), &target->handle, size,
                                            static_cast<const char *>(source), &source_lang->handle, length,
                                            env_of(global)));
}

void esv_convert_bytes(void *destination, const void *source, uint32_t length, const esv_lang *target,
                       const esv_lang *source_lang, const esv_global *global)
{
    // The conversion works in place on the destination, so the source bytes are brought there
    // first. memmove allows the two ranges to overlap.
    if (destination != source)
        std::memmove(destination, source, length);
    ls_convert_in_place(static_cast<char *>(destination), length, &target->handle, &source_lang->handle,
                        env_of(global));
}

uint32_t esv_char_lower(uint32_t code, const esv_lang *lang, const esv_global *g)
{
    return ls_to_lower(code, &lang->handle, env_of(g));
}

uint32_t esv_char_upper(uint32_t code, const esv_lang *lang, const esv_global *g)
{
    return ls_to_upper(code, &lang->handle, env_of(g));
}

int esv_char_compare_nocase(uint32_t a, uint32_t b, const esv_lang *lang, const esv_global *g)
{
    int r = ls_compare_nocase(a, b, &lang->handle, env_of(g));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Each use defines a pair: a test on a code and one on the character under a cursor, which needs a
// readable byte as esv_iter_char does. The test expression may use code, h, env and bits; the cast
// to void quiets the warning where bits is not used. Mask results are turned into 0 or 1, so
// callers do not see the raw bit.
#define ESV_DEFINE_TEST(name, test)                                                           \
    int esv_char_is_##name(uint32_t code, const esv_lang *lang, const esv_global *g)          \
    {                                                                                         \
        ls_env *env = env_of(g);                                                              \
        const ls_handle *h = &lang->handle;                                                   \
        uint32_t bits = ls_char_class(code, h, env);                                          \
        (void)bits;                                                                           \
        return (test) ? 1 : 0;                                                                \
    }                                                                                         \
    int esv_iter_is_##name(const esv_iter *iter, const esv_global *g)                         \
    {                                                                                         \
        return esv_char_is_##name(esv_iter_char(iter, g), iter->lang, g);                     \
    }
ESV_DEFINE_TEST(alnum, ls_is_alnum(code, h, env))
ESV_DEFINE_TEST(alpha, ls_is_alpha(code, h, env))
ESV_DEFINE_TEST(blank, ls_is_blank(code, h, env))
ESV_DEFINE_TEST(cntrl, bits & LS_CLASS_CNTRL)
ESV_DEFINE_TEST(digit, ls_is_digit(code, h, env))
ESV_DEFINE_TEST(graph, bits & (LS_CLASS_ALPHA | LS_CLASS_DIGIT | LS_CLASS_PUNCT))
ESV_DEFINE_TEST(lower, bits & LS_CLASS_LOWER)
ESV_DEFINE_TEST(print, bits & (LS_CLASS_ALPHA | LS_CLASS_DIGIT | LS_CLASS_PUNCT | LS_CLASS_BLANK))
ESV_DEFINE_TEST(punct, bits & LS_CLASS_PUNCT)
ESV_DEFINE_TEST(space, bits & LS_CLASS_SPACE)
ESV_DEFINE_TEST(upper, bits & LS_CLASS_UPPER)
ESV_DEFINE_TEST(xdigit, bits & LS_CLASS_XDIGIT)
#undef ESV_DEFINE_TEST
char *esv_str_copy(char *dst, const char *src, const esv_lang *, const esv_global *)
{
    return std::strcpy(dst, src);
}

char *esv_str_cat(char *dst, const char *src, const esv_lang *, const esv_global *)
{
    return std::strcat(dst, src);
}

uint32_t esv_str_ncopy(char *destination, uint32_t size, const char *source, uint32_t length,
                       const esv_lang *lang, const esv_global *global)
{
    // With no room at all not even a terminator could be stored, so the call ends before touching
    // the destination.
    if (size == 0)
        return 0;
    return static_cast<uint32_t>(ls_copy_terminated(destination, size, source, length, &lang->handle,
                                                    env_of(global)));
}

int esv_str_compare(const char *a, const char *b, const esv_lang *lang, const esv_global *global)
{
    const int r = ls_compare_texts(a, std::strlen(a), b, std::strlen(b), &lang->handle, env_of(global));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

extern "C++" {
namespace {

// A text's characters changed one by one through `change`, at most `size` bytes written.
template <typename Change>
uint32_t recase(char *destination, uint32_t size, const char *source, uint32_t length, const esv_lang *lang,
                const esv_global *global, bool lower, Change change)
{
    // Each character keeps its width, so the output is as long as the input unless size cuts it,
    // and the cut falls between characters. No terminator is written; callers add their own.
    // `lower` picks the byte table and must agree with what `change` does to wider characters.
    esv_iter in;
    esv_iter_open(source, length, &in, lang);
    uint32_t written = 0;
    const unsigned char *table = global->blocks[lang->block_index] + (lower ? lang->lower_ref : lang->upper_ref);
    const bool single = in.single_byte != 0;
    while (remaining(&in) > 0) {
        const unsigned char *at = in.position;
        // Bytes that are whole characters change through the set's table.
        if (single || at[0] < 0x80) {
            if (written + 1 > size)
                break;
            destination[written++] = static_cast<char>(table[at[0]]);
            ++in.position;
            continue;
        }
        const uint32_t n = esv_iter_next(&in, global);
        if (n == 0)
            break;
        uint32_t code = 0;
        char bytes[8];
        size_t out = 0;
        // out stays 0 unless the library decodes exactly the bytes the cursor stepped over, which
        // sends malformed or truncated characters down the copy-unchanged path below.
        if (ls_decode_char(&code, reinterpret_cast<const char *>(at), n, &lang->handle, env_of(global)) == n)
            out = ls_encode_char(change(code), bytes, sizeof bytes, &lang->handle, env_of(global));
        if (written + n > size)
            break;
        // A character without a case of the same width, or no character at all, stays.
        std::memcpy(destination + written, out >= 2 && out - 1 == n ? bytes : reinterpret_cast<const char *>(at), n);
        written += n;
    }
    return written;
}

} // namespace
} // extern "C++"

uint32_t esv_str_lower_n(char *destination, uint32_t size, const char *source, uint32_t length,
                         const esv_lang *lang, const esv_global *global)
{
    return recase(destination, size, source, length, lang, global, true,
                  [&](uint32_t c) { return ls_to_lower(c, &lang->handle, env_of(global)); });
}

uint32_t esv_str_upper_n(char *destination, uint32_t size, const char *source, uint32_t length,
                         const esv_lang *lang, const esv_global *global)
{
    return recase(destination, size, source, length, lang, global, false,
                  [&](uint32_t c) { return ls_to_upper(c, &lang->handle, env_of(global)); });
}

uint32_t esv_str_lower_copy_n(char *destination, uint32_t size, const char *source, uint32_t length,
                              const esv_lang *lang, const esv_global *global)
{
    if (size == 0)
        return 0;
    // One byte is held back for the terminator, so n is at most size - 1 and the store after it
    // stays within the buffer.
    const uint32_t n = esv_str_lower_n(destination, size - 1, source, length, lang, global);
    destination[n] = '\0';
    return n;
}

uint32_t esv_str_fold(char *destination, const char *source, const esv_lang *lang, const esv_global *global)
{
    // The destination must hold strlen(source) + 1 bytes. That is enough because upper-casing here
    // does not widen a character.
    const uint32_t length = static_cast<uint32_t>(std::strlen(source));
    const uint32_t n = esv_str_upper_n(destination, length, source, length, lang, global);
    destination[n] = '\0';
    return n;
}

int esv_str_compare_names(const char *a, const char *b, const esv_lang *lang, const esv_global *global)
{
    // Each buffer has room for the terminator that esv_str_fold writes, so even an empty name
    // gives valid data. The names themselves are left unchanged.
    std::vector<char> fa(std::strlen(a) + 1), fb(std::strlen(b) + 1);
    esv_str_fold(fa.data(), a, lang, global);
    esv_str_fold(fb.data(), b, lang, global);
    return esv_str_compare(fa.data(), fb.data(), lang, global);
}

uint32_t esv_str_to_wide(uint32_t *destination, const char *source, const esv_lang *lang, const esv_global *global)
{
    esv_iter in;
    // The destination is not bounded here: it needs one element per character and one for the
    // closing zero, at most strlen(source) + 1 in all. The result is a size in bytes that includes
    // that zero, so 3 characters give 16.
    esv_iter_open(source, 65535, &in, lang);
    uint32_t count = 0;
    while (remaining(&in) > 0) {
        destination[count++] = esv_iter_char(&in, global);
        if (esv_iter_next(&in, global) == 0)
            break;
    }
    destination[count] = 0;
    return 4 * (count + 1);
}

int esv_bytes_compare(const void *a, const void *b, size_t n, const esv_lang *, const esv_global *)
{
    int r = std::memcmp(a, b, n);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int esv_bytes_compare_nocase(const void *a, const void *b, size_t n, const esv_lang *lang,
                             const esv_global *g)
{
    // Compares byte by byte through the upper-case table, with no regard to multibyte characters.
    // A NUL does not stop it, so both ranges must have n readable bytes.
    const unsigned char *upper = g->blocks[lang->block_index] + lang->upper_ref;
    auto *pa = static_cast<const unsigned char *>(a);
    auto *pb = static_cast<const unsigned char *>(b);
    for (size_t i = 0; i < n; ++i) {
        // The table's unsigned bytes are promoted to int before the subtraction, so the difference
        // can be negative and bytes above 0x7F sort after ASCII.
        int d = upper[pa[i]] - upper[pb[i]];
        if (d)
            return d < 0 ? -1 : 1;
    }
    return 0;
}

void esv_bytes_lower(void *dst, const void *src, size_t n, const esv_lang *lang, const esv_global *g)
{
    const unsigned char *lower = g->blocks[lang->block_index] + lang->lower_ref;
    auto *d = static_cast<unsigned char *>(dst);
    auto *s = static_cast<const unsigned char *>(src);
    // Each byte is read before its own place is written, so dst may be the same buffer as src. The
    // same holds for esv_bytes_upper and esv_bytes_initcap.
    for (size_t i = 0; i < n; ++i)
        d[i] = lower[s[i]];
}

void esv_bytes_upper(void *dst, const void *src, size_t n, const esv_lang *lang, const esv_global *g)
{
    const unsigned char *upper = g->blocks[lang->block_index] + lang->upper_ref;
    auto *d = static_cast<unsigned char *>(dst);
    auto *s = static_cast<const unsigned char *>(src);
    for (size_t i = 0; i < n; ++i)
        d[i] = upper[s[i]];
}

void esv_bytes_initcap(void *dst, const void *src, size_t n, const esv_lang *lang,
                       const esv_global *g)
{
    const unsigned char *block = g->blocks[lang->block_index];
    const auto *cls = reinterpret_cast<const uint16_t *>(block + lang->class_ref);
    auto *d = static_cast<unsigned char *>(dst);
    auto *s = static_cast<const unsigned char *>(src);
    // Carries the state from byte to byte: the first letter of a run goes to upper case and the
    // rest to lower. A byte without the letter bit is copied as it is and ends the run, so "heLLo
    // woRLD" becomes "Hello World". Each call starts outside a word, so text passed in pieces gets
    // a capital at the start of each piece that begins with a letter.
    bool in_word = false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = s[i];
        if (cls[c] & ESV_CLASS_LETTER) {
            d[i] = in_word ? block[lang->lower_ref + c] : block[lang->upper_ref + c];
            in_word = true;
        } else {
            d[i] = c;
            in_word = false;
        }
    }
}
}
