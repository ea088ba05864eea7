// Bidirectional text for character-mode output: the direction rules of the printer's NLS
// settings, the reordering of a single-byte line from logical to visual order (bytes from
// 128 up are right-to-left letters, A-Z and a-z left-to-right, everything else neutral), and
// the conversions of painted and written lines into printing order and character set.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ca_context.h"
#include "definition.h"
#include "langsupport.h"
#include "page.h"
#include "run_context.h"

namespace {

// Lines up to this many bytes use the buffers on the stack; longer ones allocate.
enum { STACK_LIMIT = 254 };

bool is_rtl(unsigned char b) { return b >= 128; }
bool is_latin(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }
bool is_neutral(unsigned char b) { return !is_rtl(b) && !is_latin(b) && !is_digit(b); }

// Signs join digits into one number only without Arabic numbers. Reversing a run that holds 1-2
// then keeps 1-2, whereas with them each digit is a number of its own and the result is 2-1.
bool is_number_char(unsigned char b, bool arabic)
{
    if (is_digit(b) || b == '.' || b == ',' || b == ':' || b == '$')
        return true;
    return !arabic && (b == '+' || b == '-' || b == '*' || b == '/');
}

unsigned char partner(unsigned char b)
{
    switch (b) {
    case '(': return ')';
    case ')': return '(';
    case '<': return '>';
    case '>': return '<';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    default: return b;
    }
}

// The map gives, for each visual position, the logical index it came from; callers use it to move
// attributes along with their characters. Indexes are stored in 16 bits.
void place_unchanged(const unsigned char *text, int32_t count, int32_t from, int32_t to, unsigned char *visual,
                     uint16_t *map)
{
    for (int32_t k = 0; k < count; ++k) {
        visual[to + k] = text[from + k];
        map[to + k] = static_cast<uint16_t>(from + k);
    }
}

// Reversed, with brackets turned round and numbers kept in their own order.
void place_reversed(const unsigned char *text, int32_t count, int32_t from, int32_t to, unsigned char *visual,
                    uint16_t *map, bool arabic)
{
    for (int32_t k = 0; k < count; ++k) {
        int32_t logical = from + count - 1 - k;
        visual[to + k] = partner(text[logical]);
        map[to + k] = static_cast<uint16_t>(logical);
    }
    // The second pass writes each number back in reading order. For two right-to-left letters and
    // 12, from and to both 0, the first pass gives 21 and the letters; the number has start 2 and
    // j 4, so low is 0 and 12 is written there.
    int32_t end = from + count;
    for (int32_t i = from; i < end;) {
        if (!is_digit(text[i])) {
            ++i;
            continue;
        }
        // A point or comma directly before the first digit belongs to the number, so .5 does not
        // come out as 5. when reversed.
        int32_t start = i > from && (text[i - 1] == '.' || text[i - 1] == ',') ? i - 1 : i;
        int32_t j = i;
        while (j < end && is_number_char(text[j], arabic))
            ++j;
        // Separators after the last digit stay with the surrounding text. The loop cannot run past
        // the start, since text[i] is a digit.
        while (!is_digit(text[j - 1]))
            --j;
        if (j - start >= 2) {
            int32_t low = to + from + count - j;  // where the number starts in the reversed copy
            for (int32_t k = 0; k < j - start; ++k) {
                visual[low + k] = text[start + k];
                map[low + k] = static_cast<uint16_t>(start + k);
            }
        }
        i = j;
    }
}

// Its destructor frees what get() allocated, so each return of the callers releases the buffers,
// including one after only some allocations succeeded.
struct work_buffers {
    run_context *rc;
    unsigned char stack_bytes[3 * (STACK_LIMIT + 1)];
    uint16_t stack_map[STACK_LIMIT + 1];
    std::vector<void *> allocated;
    ~work_buffers()
    {
        for (void *p : allocated)
            rmem_free(rc, p);
    }
    // A null `stack` asks for heap memory. The result may be null, which callers test once after
    // requesting all their buffers.
    void *get(size_t bytes, void *stack)
    {
        if (stack)
            return stack;
        void *p = rmem_alloc(rc, bytes);
        if (p)
            allocated.push_back(p);
        return p;
    }
};

uint32_t fail_memory(run_context *rc)
{
    caxer0push(rc->ca, CAXNM_ERR_ALLOC);
    return CAXNM_ERR_ALLOC;
}

uint32_t reorder_flags(const chr_settings *s, int32_t direction)
{
    return (direction == 2 ? BIDI_RTL_PARAGRAPH : 0) | ((s->nls_flags & CHR_NLS_ARABIC) ? BIDI_ARABIC_NUMBERS : 0);
}

// False only when context layout is set without context shaping; the line is then neither
// reordered nor reversed, and pages are not mirrored.
bool layout_or_shaping(const chr_settings *s)
{
    return !(s->nls_flags & CHR_NLS_CONTEXT_LAYOUT) || (s->nls_flags & CHR_NLS_CONTEXT_SHAPING);
}

}  // namespace

int32_t fmt_bidi_mode(run_context *rc)
{
    // The run has no direction option of its own, so its character set decides.
    const esv_lang *lang = rc && rc->ca ? rc->ca->langp : nullptr;
    // 2 is right-to-left and 1 left-to-right; a missing run, context or language gives 1.
    return lang && ls_is_bidirectional(&lang->handle) ? 2 : 1;
}

namespace {

// A BIDI_DIR setting of a definition object: 1, 2, or 0 for none (use the default).
int32_t stored_direction(run_context *rc, defhandle *object)
{
    auto *h = object ? static_cast<defobj_header *>(defobj_lock_parts(rc, object)) : nullptr;
    uint32_t value = 0;
    if (h && !defobj_stored_int_get(rc, h, "BIDI_DIR", &value))
        value = 0;
    if (object)
        defobj_unlock_parts(rc, object);
    return value == 1 || value == 2 ? static_cast<int32_t>(value) : 0;
}

// The report's direction: its layout's own setting, else that of the run's language.
int32_t report_direction(run_context *rc)
{
    const int32_t own = stored_direction(rc, rc->current_parts[0]);
    return own ? own : fmt_bidi_mode(rc);
}

}  // namespace

// Objects other than boilerplate and fields get 1 even in a right-to-left report. For those two
// the object's own setting wins, then the report's, then the language's.
int32_t obj_text_direction(run_context *rc, defhandle *object)
{
    auto *h = object ? static_cast<defobj_header *>(defobj_lock_parts(rc, object)) : nullptr;
    // The kind is copied while the parts are locked, as the header is not to be read after the
    // unlock; stored_direction takes a lock of its own.
    const uint8_t kind = h ? h->kind : 0;
    if (object)
        defobj_unlock_parts(rc, object);
    if (kind != DEFK_BOILERPLATE && kind != DEFK_FIELD)
        return 1;
    const int32_t own = stored_direction(rc, object);
    return own ? own : report_direction(rc);
}

bool fmt_dest_is_device(const chr_settings *s)
{
    return s->destination == CHR_DEST_FILE || s->destination == CHR_DEST_PRINTER || s->destination == CHR_DEST_MAIL;
}

bool chr_paints_printing_order(const chr_settings *s)
{
    const uint32_t f = s->nls_flags;
    return fmt_dest_is_device(s) && (f & CHR_NLS_RTL_LOCALE) &&
           (!(f & CHR_NLS_CONTEXT_LAYOUT) || (f & (CHR_NLS_CONTEXT_SHAPING | CHR_NLS_PRINTER_CHARSET)));
}

bool chr_reorder_needed(const chr_settings *s)
{
    return (s->nls_flags & CHR_NLS_RTL_LOCALE) && (s->nls_flags & CHR_NLS_LOGICAL_ORDER) && layout_or_shaping(s);
}

bool fmt_mirror_pages(const chr_settings *s)
{
    return (s->nls_flags & CHR_NLS_RTL_LOCALE) && s->report_direction == 2 && layout_or_shaping(s);
}

// Cuts the line into segments: s to m is a run of one direction, m to e the weaker characters
// after it, which follow the paragraph. A right-to-left paragraph fills `visual` from its end.
// With R and S as right-to-left letters, "ab RS" becomes "SR ab" there and "ab SR" otherwise. A
// negative length means zero-terminated text; `visual` and `map` need room for every byte and must
// not overlap the text.
void bidi_reorder(const unsigned char *text, int32_t length, unsigned char *visual, uint16_t *map, uint32_t flags)
{
    int32_t n = length < 0 ? static_cast<int32_t>(std::strlen(reinterpret_cast<const char *>(text))) : length;
    bool rtl = flags & BIDI_RTL_PARAGRAPH, arabic = flags & BIDI_ARABIC_NUMBERS;
    for (int32_t s = 0; s < n;) {
        int32_t i = s, m = s;
        unsigned char first = text[s];
        if (is_latin(first)) {
            // Each pass moves m past another Latin stretch, so characters between two Latin words
            // join the run and only those before a right-to-left letter or the end are left after
            // m.
            for (;;) {
                // With Arabic numbers a digit does not extend the Latin run. In a right-to-left
                // paragraph "a1R", R being a right-to-left letter, gives "R1a" with them and "Ra1"
                // without.
                if (arabic) {
                    while (i < n && is_latin(text[i]))
                        ++i;
                    m = i;
                    while (i < n && !is_latin(text[i]) && !is_rtl(text[i]))
                        ++i;
                } else {
                    while (i < n && (is_latin(text[i]) || is_digit(text[i])))
                        ++i;
                    m = i;
                    while (i < n && is_neutral(text[i]))
                        ++i;
                }
                if (i >= n || is_rtl(text[i]))
                    break;
            }
        } else if (is_rtl(first)) {
            // Digits and neutrals between right-to-left letters are reversed with the run; those
            // before a Latin letter or the end stay outside it and take the paragraph's direction.
            for (;;) {
                while (i < n && is_rtl(text[i]))
                    ++i;
                m = i;
                while (i < n && !is_rtl(text[i]) && !is_latin(text[i]))
                    ++i;
                if (i >= n || is_latin(text[i]))
                    break;
            }
        } else {
            // Leading digits and neutrals have no run of their own: m stays at s, so all of them
            // are placed in the paragraph's direction.
            while (i < n && !is_latin(text[i]) && !is_rtl(text[i]))
                ++i;
        }
        int32_t e = i;
        if (m > s) {
            int32_t start = rtl ? n - m : s;
            if (is_rtl(first))
                place_reversed(text, m - s, s, start, visual, map, arabic);
            else
                place_unchanged(text, m - s, s, start, visual, map);
        }
        if (e > m) {
            if (rtl)
                place_reversed(text, e - m, m, n - e, visual, map, arabic);
            else
                place_unchanged(text, e - m, m, m, visual, map);
        }
        s = e;
    }
}

// Works in place, in a fixed order: reorder, reverse, then translate. *changed is only ever set to
// 1, and not by the translation, so the caller must initialise it.
uint32_t chr_visual_line(run_context *rc, const chr_settings *s, unsigned char *text, unsigned char *attributes,
                         int32_t n, int32_t direction, int32_t *changed)
{
    if (!text || !attributes || n <= 0)
        return 0;
    bool small = n <= STACK_LIMIT;
    work_buffers w{rc, {}, {}, {}};
    auto *visual = static_cast<unsigned char *>(w.get(n + 1, small ? w.stack_bytes : nullptr));
    auto *old = static_cast<unsigned char *>(w.get(n, small ? w.stack_bytes + STACK_LIMIT + 1 : nullptr));
    auto *map = static_cast<uint16_t *>(w.get(2 * size_t(n), small ? w.stack_map : nullptr));
    if (!visual || !old || !map)
        return fail_memory(rc);
    if (chr_reorder_needed(s)) {
        bidi_reorder(text, n, visual, map, reorder_flags(s, direction));
        std::memcpy(text, visual, n);
        std::memcpy(old, attributes, n);
        // Attributes follow their characters through the map; the copy is needed because the array
        // is being overwritten.
        for (int32_t k = 0; k < n; ++k)
            attributes[k] = old[map[k]];
        *changed = 1;
    }
    if (layout_or_shaping(s)) {
        uint32_t f = s->nls_flags;
        // Logical order reverses for a right-to-left report; visual order reverses when the text's
        // direction differs from the report's. This is a plain flip of the whole line, so unlike
        // place_reversed it turns numbers round and leaves bracket shapes alone.
        bool reverse = ((f & CHR_NLS_LOGICAL_ORDER) && s->report_direction == 2) ||
                       (direction == 1 && s->report_direction == 2 && (f & CHR_NLS_VISUAL_ORDER)) ||
                       (direction == 2 && s->report_direction == 1 && (f & CHR_NLS_VISUAL_ORDER));
        if (reverse) {
            std::reverse(text, text + n);
            std::reverse(attributes, attributes + n);
            *changed = 1;
        }
    }
    // Must come last: the reordering recognises right-to-left letters by codes from 128 up, which
    // the printer's table may move.
    if ((s->nls_flags & CHR_NLS_PRINTER_CHARSET) && s->printer_charset)
        for (int32_t k = 0; k < n; ++k)
            text[k] = s->printer_charset[text[k]];
    return 0;
}

// Reorders the cells from `from` up to but not including `to`, one byte each, in the report's
// direction. It does not ask chr_reorder_needed, so that decision is the caller's. Ranges under
// two cells are left as they are, and a memory failure returns before a cell is changed.
uint32_t chr_convert_line_text(run_context *rc, const chr_settings *s, unsigned char *characters,
                               unsigned char *attributes, int32_t from, int32_t to)
{
    int32_t n = to - from;
    if (n < 2)
        return 0;
    bool small = n <= STACK_LIMIT;
    work_buffers w{rc, {}, {}, {}};
    auto *copy = static_cast<unsigned char *>(w.get(n + 1, small ? w.stack_bytes : nullptr));
    auto *old = static_cast<unsigned char *>(w.get(n, small ? w.stack_bytes + STACK_LIMIT + 1 : nullptr));
    auto *visual = static_cast<unsigned char *>(w.get(n + 1, small ? w.stack_bytes + 2 * (STACK_LIMIT + 1) : nullptr));
    auto *map = static_cast<uint16_t *>(w.get(2 * size_t(n), small ? w.stack_map : nullptr));
    if (!copy || !old || !visual || !map)
        return fail_memory(rc);
    std::memcpy(copy, characters + from, n);
    std::memcpy(old, attributes + from, n);
    bidi_reorder(copy, n, visual, map, reorder_flags(s, s->report_direction));
    for (int32_t k = 0; k < n; ++k) {
        characters[from + k] = visual[k];
        attributes[from + k] = old[map[k]];
    }
    return 0;
}
