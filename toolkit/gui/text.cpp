// Text measurement, caret positions and character calls: runs of text in a font record's
// font are measured by the sums of their characters' advances (cached per font), characters
// of any runtime character set are counted, sized and coded through the language-support
// runtime, and UTF-8 is converted to and from the platform's wide characters.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gui_internal.h"
#include "langsupport.h"

namespace {

// An id of 0 asks for the application's own set, and 1 stands in when there is no application or
// it has no set, so the result is never 0. Measuring passes 0 throughout, while the character
// calls pass on the id their caller gave.
int32_t set_of(ut_context *context, int32_t id)
{
    ui_application *app = gui::application(context);
    if (id)
        return id;
    return app && app->charset ? app->charset : 1;
}

// Makes the application's shared code buffer hold at least count codes. The old codes are not
// carried over, so this must run before decoding, and a pointer taken from the buffer earlier is
// dead once it grows.
bool ensure_codes(ut_context *context, size_t count)
{
    ui_application *app = gui::application(context);
    if (app->code_capacity >= count)
        return true;
    // Doubling keeps slowly lengthening texts from allocating each time: with room for 100, a
    // request for 101 makes 200 and a request for 500 makes 500.
    size_t capacity = std::max(count, app->code_capacity * 2);
    auto *codes = static_cast<uint32_t *>(gui::allocate(context, capacity * sizeof(uint32_t)));
    if (!codes)
        return false;
    // The old buffer goes only once the new one is there, so a failed allocation leaves buffer and
    // capacity matching.
    gui::release(context, app->code_buffer);
    app->code_buffer = codes;
    app->code_capacity = capacity;
    return true;
}

// The lead byte alone sets a character's length, and each later byte adds six bits: E2 82 AC runs
// through 0x2 and 0x82 to 0x20AC. Every step reads at least one byte, so out needs room for n
// codes at most.
size_t decode_utf8(const unsigned char *s, size_t n, uint32_t *out)
{
    size_t count = 0;
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        uint32_t code;
        size_t len;
        if (c < 0x80) { code = c; len = 1; }
        else if (c < 0xE0) { code = c & 0x1F; len = 2; }
        else if (c < 0xF0) { code = c & 0x0F; len = 3; }
        else { code = c & 0x07; len = 4; }
        // A character cut off by the end of the text becomes a single U+FFFD, and len shrinks to
        // the bytes left so that the loop ends exactly at n.
        if (i + len > n) { code = 0xFFFD; len = n - i; }
        else
            for (size_t k = 1; k < len; ++k)
                code = (code << 6) | (s[i + k] & 0x3F);
        out[count++] = code;
        i += len;
    }
    return count;
}

// Single-byte sets whose codes are their Unicode values.
bool latin(int32_t set) { return set == 1 || set == 31; }

// Text of an ASCII application: a byte above 127 is no character of the set, and the text
// beyond ASCII that reaches it is the databases' UTF-8, so a well-formed UTF-8 character is
// drawn as itself; any other byte stands for the Latin-1 character of its value.
size_t decode_ascii(const unsigned char *s, size_t n, uint32_t *out)
{
    size_t count = 0;
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // C0, C1, F5 and above, and continuation bytes cannot begin a well-formed character, so
        // they get length 1 and stand for themselves.
        size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
        uint32_t code = len == 2 ? c & 0x1Fu : len == 3 ? c & 0x0Fu : c & 0x07u;
        for (size_t k = 1; len > 1 && k < len; ++k) {
            // Falling back to length 1 consumes only the lead byte, and the bytes after it are
            // looked at afresh: C3 41 gives U+00C3 and then the letter A.
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                len = 1;
                break;
            }
            code = (code << 6) | (s[i + k] & 0x3Fu);
        }
        // Indexed by length, the smallest code that needs that many bytes. E0 80 AF decodes to
        // 0x2F, below 0x800, so it is not taken as one character and its three bytes come out
        // singly.
        static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (len > 1 && (code < least[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            len = 1;
        out[count++] = len == 1 ? c : code;
        i += len;
    }
    return count;
}

// Whether no byte of a text is above 127, eight bytes at a time: every text measured asks.
bool all_ascii(const unsigned char *bytes, size_t n)
{
    // The bytes are ORed together and tested once at the end, since one high bit anywhere survives
    // the OR.
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        // The text may start at any address, so the word is copied out instead of being read
        // through a cast pointer.
        std::memcpy(&word, bytes + i, sizeof word);
        high |= word;
    }
    for (; i < n; ++i)
        high |= bytes[i];
    // The mask holds the top bit of each of the eight bytes. The leftover bytes were ORed into the
    // lowest one, which it covers too.
    return (high & 0x8080808080808080ull) == 0;
}

// The byte length of a text (-1: up to its NUL).
size_t length_of(const char *text, int32_t length)
{
    return length < 0 ? std::strlen(text) : size_t(length);
}

// Looks up the runtime's handle for a set and returns a copy. When ok comes back true, the
// application and its language runtime are known to exist, which is why callers use them unchecked
// after testing ok.
ls_handle handle_for(ut_context *context, int32_t set, bool *ok)
{
    ui_application *app = gui::application(context);
    ls_handle copy{};
    *ok = false;
    if (!app || !app->language)
        return copy;
    const ls_handle *own = ls_handle_of_charset(set, app->language);
    if (own) {
        copy = *own;
        *ok = true;
    }
    return copy;
}

using gui::wide_mode;

// Width of one run, 0 without a font or text. There are three ways, tried in order: summed byte
// advances, the display's own measure of the wide text, and the extent of the decoded codes.
int32_t run_width(ut_context *context, const char *text, int32_t length, ui_font *font)
{
    if (!font || !text)
        return 0;
    size_t n = length_of(text, length);
    int32_t set = set_of(context, 0);
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // the hot path of layout: bytes are their code points, except in an ASCII application's
    // text beyond ASCII, whose UTF-8 characters are measured as the ones drawn
    if (latin(set) && (set != 1 || all_ascii(bytes, n)))
        return int32_t((win_font_byte_advances(font->native, bytes, n) + 0x8000) >> 16);
    ui_application *app = gui::application(context);
    if (wide_mode(app) && app->display_dc) {
        // The converted text lands in the application's shared wide buffer, and only its length in
        // units comes back, negative if the buffer could not be had.
        int32_t units = uitxzToWide(context, text, int32_t(n));
        if (units < 0)
            return 0;
        win_font *before = win_dc_select_font(app->display_dc, font->native);
        int width = 0, height = 0;
        win_dc_text_extent_w(app->display_dc, app->wide_text, size_t(units), &width, &height);
        // The display context is shared, so the font selected before is put back.
        win_dc_select_font(app->display_dc, before);
        return width;
    }
    size_t count = 0;
    const uint32_t *codes = gui::decode_text(context, text, int32_t(n), &count);
    return win_font_extent(font->native, codes, count);
}

// The byte offset of each character of a text, running on from base; in a character set
// that cannot be switched to each byte counts as one character.
void character_starts(ut_context *context, const char *text, size_t n, uint16_t base,
                      std::vector<uint16_t> &starts)
{
    bool ok;
    ls_handle handle = handle_for(context, set_of(context, 0), &ok);
    ls_scan scan;
    // The test of ok must come first, because only then may the application be dereferenced for
    // its language.
    if (ok && ls_scan_read(&scan, text, n, &handle, gui::application(context)->language) >= 0) {
        size_t at = 0;
        // A step gives the byte length of the character passed and 0 at the end. From base 10,
        // characters of 1, 3 and 1 bytes start at 10, 11 and 14.
        for (size_t step; (step = ls_scan_step(&scan)) > 0; at += step)
            starts.push_back(uint16_t(base + at));
        return;
    }
    for (size_t i = 0; i < n; ++i)
        starts.push_back(uint16_t(base + i));
}

// Offsets of runs in right-to-left mode: where reading each character ends, logical order.
int rtl_offsets(ut_context *context, const char *const *texts, const int32_t *lengths, ui_font *const *fonts,
                int32_t count, int32_t direction, int16_t *offsets)
{
    gui::rtl_text layout;
    if (int status = gui::uitxzRtlLayout(context, texts, lengths, fonts, count, direction == 2, layout); status != 0)
        return status;
    // The answer record names just the arrays wanted; the null members are results this caller
    // does not ask for.
    gui::uitxzRtlQuery(layout, gui::RTL_OFFSETS, gui::rtl_answer{offsets, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                 0, nullptr, nullptr});
    return 0;
}

// Offsets and index maps of runs laid one after the other (uitxsa, uitxsb).
int caret_maps(ut_context *context, const char *const *texts, const int32_t *lengths,
               ui_font *const *fonts, int32_t count, int32_t direction, int16_t *offsets,
               uint16_t *map_a, uint16_t *map_b)
{
    // In right-to-left mode one layout of all runs fills the three arrays together. The code below
    // it serves left-to-right text.
    if (gui::rtl_mode(context)) {
        gui::rtl_text layout;
        if (int status = gui::uitxzRtlLayout(context, texts, lengths, fonts, count, direction == 2, layout);
            status != 0)
            return status;
        gui::uitxzRtlQuery(layout, gui::RTL_MAPS,
                           gui::rtl_answer{offsets, map_a, map_b, nullptr, nullptr, nullptr, 0, nullptr, nullptr});
        return 0;
    }
    std::vector<uint16_t> starts;
    size_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!texts[i])
            return 1;
        size_t n = length_of(texts[i], lengths[i]);
        // The bytes of the runs before are the base, so offsets count through the runs as if they
        // were one text: runs of three and two single-byte characters give 0, 1, 2 and 3, 4.
        character_starts(context, texts[i], n, uint16_t(bytes), starts);
        bytes += n;
    }
    // Entry 0 is the left edge of the text and entry k + 1 the right edge of character k, so the
    // array holds one entry more than there are characters.
    if (offsets) {
        offsets[0] = 0;
        if (int status = uitxmd(context, texts, lengths, fonts, count, 0, direction, offsets + 1); status != 0)
            return status;
    }
    // The two maps hold the same starts, one place apart, with 0xFFFF where no character lies.
    // Three single-byte characters give 0xFFFF, 0, 1, 2 here and 0, 1, 2, 0xFFFF in map_b, so both
    // need one entry more than there are characters.
    if (map_a) {
        map_a[0] = 0xFFFF;
        std::copy(starts.begin(), starts.end(), map_a + 1);
    }
    if (map_b) {
        std::copy(starts.begin(), starts.end(), map_b);
        map_b[starts.size()] = 0xFFFF;
    }
    return 0;
}

// Caret placement of runs (uitxcp, uitxcpc): left-to-right text keeps its order at level 1.
int caret_places(ut_context *context, const char *const *texts, const int32_t *lengths,
                 ui_font *const *fonts, int32_t count, int32_t direction, int16_t *offsets,
                 uint16_t *visual, uint16_t *logical, uint8_t *levels)
{
    if (gui::rtl_mode(context)) {
        gui::rtl_text layout;
        if (int status = gui::uitxzRtlLayout(context, texts, lengths, fonts, count, direction == 2, layout);
            status != 0)
            return status;
        gui::uitxzRtlQuery(layout, gui::RTL_CARETS,
                           gui::rtl_answer{offsets, nullptr, nullptr, visual, logical, levels, 0, nullptr, nullptr});
        return 0;
    }
    // All texts are checked and their bytes added up before any output is written, so a null text
    // returns 1 with the caller's arrays untouched.
    size_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!texts[i])
            return 1;
        bytes += length_of(texts[i], lengths[i]);
    }
    if (offsets) {
        offsets[0] = 0;
        if (int status = uitxmd(context, texts, lengths, fonts, count, 0, direction, offsets + 1); status != 0)
            return status;
    }
    // These arrays are filled per byte, not per character, so each one passed in needs an entry
    // for every byte of all the runs.
    for (size_t i = 0; i < bytes; ++i) {
        if (visual)
            visual[i] = uint16_t(i);
        if (logical)
            logical[i] = uint16_t(i);
        if (levels)
            levels[i] = 1;
    }
    return 0;
}

// Counts in the application's own set; a null text adds nothing.
int32_t characters_of(ut_context *context, const char *const *texts, const int32_t *lengths, int32_t count)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += uitxcc(context, texts[i], lengths[i], 0);
    return sum;
}

}  // namespace

namespace gui {

// Decodes a text into the application's shared code buffer and returns that buffer. The caller
// must not release it and must be done with it before the next decoding, which overwrites or
// replaces it. On a failed allocation the result is null and the count 0.
const uint32_t *decode_text(ut_context *context, const char *text, int32_t length, size_t *count)
{
    *count = 0;
    ui_application *app = application(context);
    size_t n = length_of(text, length);
    // The extra place makes an empty text ask for a buffer too, so it does not come back as null
    // the way a failed allocation does.
    if (!ensure_codes(context, n + 1))
        return nullptr;
    int32_t set = set_of(context, 0);
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // Set 1 has to be tested before latin(), which also accepts it and would split UTF-8
    // characters into bytes.
    if (set == 1) {
        *count = decode_ascii(bytes, n, app->code_buffer);
    } else if (latin(set)) {
        for (size_t i = 0; i < n; ++i)
            app->code_buffer[i] = bytes[i];
        *count = n;
    } else if (set == 870 || set == 871) {
        *count = decode_utf8(bytes, n, app->code_buffer);
    } else {
        // other sets go through the runtime's conversion to UTF-8 first
        bool ok_from, ok_to;
        ls_handle from = handle_for(context, set, &ok_from);
        ls_handle to = handle_for(context, 871, &ok_to);
        // Four bytes of UTF-8 are allowed for each byte of the source. If either handle is missing
        // nothing is converted and the text decodes as empty.
        std::vector<char> utf8(n * 4 + 1);
        size_t made = ok_from && ok_to
                          ? ls_convert(utf8.data(), &to, utf8.size(), text, &from, n, app->language)
                          : 0;
        *count = decode_utf8(reinterpret_cast<unsigned char *>(utf8.data()), made, app->code_buffer);
    }
    return app->code_buffer;
}

}  // namespace gui

extern "C" {

// The width is cut to sixteen bits without sign, so the result lies in 0 to 65535 and 65540 would
// come back as 4.
int32_t uitxma(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t, int32_t)
{
    return int32_t(uint16_t(run_width(context, text, length, font)));
}

// Sums the runs in full and cuts to sixteen bits once at the end. A null font makes the whole
// result 0, whereas a null text merely adds nothing.
int32_t uitxmc(ut_context *context, const char *const *texts, const int32_t *lengths,
               ui_font *const *fonts, int32_t count, int32_t, int32_t)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!fonts[i])
            return 0;
        sum += run_width(context, texts[i], lengths[i], fonts[i]);
    }
    return int32_t(uint16_t(sum));
}

// A width other than -1 replaces the measured one outright. The box is placed against a baseline
// at 0: an ascent of 12 and a height of 15 give y = -12, with the bottom at 3.
int uitxme(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t, int32_t,
           int32_t width, ui_extent *extent)
{
    if (!font)
        return 1;
    int32_t measured = run_width(context, text, length, font);
    if (extent) {
        extent->x = 0;
        extent->y = int16_t(-font->metrics.ascent);
        extent->width = int16_t(width != -1 ? width : measured);
        extent->height = int16_t(font->metrics.height);
    }
    return 0;
}

// The box around runs set side by side: widths add up, while the greatest height and the greatest
// ascent win. The minimum is a floor, not a replacement: runs of 30 and 40 give 70 with a minimum
// of 50 and 100 with a minimum of 100. A null text or font returns 1 and leaves extent alone.
int uitxmf(ut_context *context, const char *const *texts, const int32_t *lengths,
           ui_font *const *fonts, int32_t count, int32_t, int32_t, int32_t minimum, ui_extent *extent)
{
    int32_t width = 0, height = 0, top = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!texts[i] || !fonts[i])
            return 1;
        width += run_width(context, texts[i], lengths[i], fonts[i]);
        height = std::max(height, fonts[i]->metrics.height);
        top = std::min(top, -fonts[i]->metrics.ascent);
    }
    if (minimum != -1)
        width = std::max(width, minimum);
    if (extent)
        *extent = ui_extent{0, int16_t(top), int16_t(width), int16_t(height)};
    return 0;
}

// Each offset is the right edge of a character, measured from the start of the run; there is no
// leading 0.
int uitxmb(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t, int32_t direction,
           int16_t *offsets)
{
    if (!font)
        return 1;
    if (!text || !offsets)
        return 0;
    if (gui::rtl_mode(context))
        return rtl_offsets(context, &text, &length, &font, 1, direction, offsets);
    size_t count = 0;
    const uint32_t *codes = gui::decode_text(context, text, length, &count);
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        // The sum stays in 16.16 fixed point and only the stored offset is rounded, so rounding
        // errors do not pile up: advances of 5.4 give 5, 11, 16 and not 5, 10, 15.
        sum += win_font_advance(font->native, codes[i]);
        offsets[i] = int16_t((sum + 0x8000) >> 16);
    }
    return 0;
}

// In left-to-right text each run is measured from its own start and then moved right by the end of
// the run before it. Two characters 7 wide followed by a run of one 6 wide give 7, 14, 20.
int uitxmd(ut_context *context, const char *const *texts, const int32_t *lengths,
           ui_font *const *fonts, int32_t count, int32_t reserved, int32_t direction, int16_t *offsets)
{
    if (gui::rtl_mode(context))
        return rtl_offsets(context, texts, lengths, fonts, count, direction, offsets);
    int16_t base = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t chars = uitxcc(context, texts[i], lengths[i], 0);
        if (int status = uitxmb(context, texts[i], lengths[i], fonts[i], reserved, direction, offsets);
            status != 0)
            return status;
        for (int32_t k = 0; k < chars; ++k)
            offsets[k] = int16_t(offsets[k] + base);
        // An empty run keeps the base, as it has no last offset to read.
        if (chars > 0)
            base = offsets[chars - 1];
        offsets += chars;
    }
    return 0;
}

int uitxse(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t direction,
           int32_t position, int32_t *start, int32_t *end)
{
    return uitxsm(context, &text, &length, &font, 1, direction, position, start, end);
}

int uitxsc(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t direction,
           int32_t position, int32_t *start, int32_t *end)
{
    return uitxsd(context, &text, &length, &font, 1, direction, position, start, end);
}

int uitxsa(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t, int32_t direction,
           int32_t, int16_t *offsets, uint16_t *map_a, uint16_t *map_b)
{
    return caret_maps(context, &text, &length, &font, 1, direction, offsets, map_a, map_b);
}

int uitxsb(ut_context *context, const char *const *texts, const int32_t *lengths, ui_font *const *fonts,
           int32_t count, int32_t, int32_t direction, int32_t, int16_t *offsets, uint16_t *map_a,
           uint16_t *map_b)
{
    return caret_maps(context, texts, lengths, fonts, count, direction, offsets, map_a, map_b);
}

int uitxcp(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t, int32_t direction,
           int32_t, int16_t *offsets, uint16_t *visual, uint16_t *logical, uint8_t *levels)
{
    return caret_places(context, &text, &length, &font, 1, direction, offsets, visual, logical, levels);
}

int uitxcpc(ut_context *context, const char *const *texts, const int32_t *lengths, ui_font *const *fonts,
            int32_t count, int32_t, int32_t direction, int32_t, int16_t *offsets, uint16_t *visual,
            uint16_t *logical, uint8_t *levels)
{
    return caret_places(context, texts, lengths, fonts, count, direction, offsets, visual, logical, levels);
}

// Gives the range of the character at a position, which must lie below the character count;
// otherwise the result is 17 and nothing is written. Of three characters, position 2 gives 2 and
// 3, and position 3 is refused.
int uitxsm(ut_context *context, const char *const *texts, const int32_t *lengths, ui_font *const *,
           int32_t count, int32_t direction, int32_t position, int32_t *start, int32_t *end)
{
    if (position < 0 || position >= characters_of(context, texts, lengths, count))
        return 17;
    *start = position;
    *end = position + 1;
    if (gui::rtl_mode(context)) {
        gui::rtl_text layout;
        // No fonts are passed, since only character positions are asked for and not widths.
        if (int status = gui::uitxzRtlLayout(context, texts, lengths, nullptr, count, direction == 2, layout);
            status != 0)
            return status;
        gui::uitxzRtlQuery(layout, gui::RTL_FORWARD,
                           gui::rtl_answer{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, position, start, end});
    }
    return 0;
}

// Gives the characters on either side of a position, with -1 where there is none, so the position
// after the last character is valid here. With three characters, 0 gives -1 and 0, 2 gives 1 and
// 2, and 3 gives 2 and -1.
int uitxsd(ut_context *context, const char *const *texts, const int32_t *lengths, ui_font *const *,
           int32_t count, int32_t direction, int32_t position, int32_t *start, int32_t *end)
{
    int32_t characters = characters_of(context, texts, lengths, count);
    if (position < 0 || position > characters)
        return 17;
    *start = position - 1;
    *end = position == characters ? -1 : position;
    // An empty text has nothing to lay out and keeps the -1 and -1 set above.
    if (gui::rtl_mode(context) && characters > 0) {
        gui::rtl_text layout;
        if (int status = gui::uitxzRtlLayout(context, texts, lengths, nullptr, count, direction == 2, layout);
            status != 0)
            return status;
        gui::uitxzRtlQuery(layout, gui::RTL_BACKWARD,
                           gui::rtl_answer{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, position, start, end});
    }
    return 0;
}

// Asks the active selection owner for its text. The caller's pointers are left in the shared
// record, an event goes to the owner, and uitxsrp fills them in. The answer counts only if uitxsrp
// is called before uiedvw returns.
int uitxsrq(ut_context *context, char *buffer, int32_t *value, int32_t maximum, int32_t *length)
{
    ui_application *app = gui::application(context);
    if (!app || !app->selection || !app->active || !app->active->selection_owner)
        return 1;
    gui::selection_record *request = app->selection;
    *request = gui::selection_record{buffer, value, maximum, length, 0};
    ui_event event{};
    event.word[0] = UIEV_TEXT_REQUEST;
    event.word[1] = reinterpret_cast<uintptr_t>(app->active->selection_owner);
    uiedvw(context, app->active->selection_owner, &event);
    // The flag is read before the record is cleared. Clearing drops the pointers into the caller's
    // memory, so a later uitxsrp copies nothing.
    int replied = request->replied;
    *request = gui::selection_record{};
    return replied ? 0 : 1;
}

int uitxsrp(ut_context *context, const char *text, int32_t value, int32_t length)
{
    ui_application *app = gui::application(context);
    if (!app || !app->selection)
        return 1;
    gui::selection_record *request = app->selection;
    request->replied = 1;
    // Held between 0 and the asker's maximum: 10 bytes offered for a maximum of 8 copy 8, and a
    // negative length copies none. No NUL is added, so the asker learns the size from the length
    // reported back.
    int32_t copied = std::max(0, std::min(length, request->maximum));
    if (request->buffer && text)
        std::memcpy(request->buffer, text, size_t(copied));
    if (request->value)
        *request->value = value;
    if (request->length)
        *request->length = copied;
    return 0;
}

int32_t uitxcc(ut_context *context, const char *text, int32_t length, int32_t charset)
{
    if (!text)
        return 0;
    size_t n = length_of(text, length);
    bool ok;
    ls_handle handle = handle_for(context, set_of(context, charset), &ok);
    // Without a handle, or if the scan cannot start, each byte counts as one character.
    // character_starts does the same, so counts and starts agree.
    if (!ok)
        return int32_t(n);
    ls_scan scan;
    if (ls_scan_read(&scan, text, n, &handle, gui::application(context)->language) < 0)
        return int32_t(n);
    int32_t count = 0;
    while (ls_scan_step(&scan) > 0)
        ++count;
    return count;
}

// Byte length of the first n characters of a NUL-terminated text, stopping early where the text
// ends. Without a handle or a text each character is taken as one byte, which makes the answer n
// itself.
int32_t uitxsz(ut_context *context, const char *text, int32_t charset, int32_t n)
{
    bool ok;
    ls_handle handle = handle_for(context, set_of(context, charset), &ok);
    if (!ok || !text)
        return n;
    ls_scan scan;
    ls_scan_read(&scan, text, std::strlen(text), &handle, gui::application(context)->language);
    int32_t bytes = 0;
    for (int32_t i = 0; i < n; ++i) {
        size_t step = ls_scan_step(&scan);
        if (step == 0)
            break;
        bytes += int32_t(step);
    }
    return bytes;
}

// For a known set, an empty text gives 0, so a loop that advances by this result must test for the
// end itself.
int32_t uitxnc(ut_context *context, const char *text, int32_t charset)
{
    return uitxsz(context, text, charset, 1);
}

int uitxgc(ut_context *context, const char *text, int32_t charset, uint32_t *code)
{
    bool ok;
    ls_handle handle = handle_for(context, set_of(context, charset), &ok);
    if (!text || !code)
        return 1;
    // The first byte is still delivered as the code, but the result 1 tells the caller it was not
    // decoded. The cast keeps E9 at 233 where char is signed.
    if (!ok) {
        *code = static_cast<unsigned char>(text[0]);
        return 1;
    }
    ls_scan scan;
    ls_scan_read(&scan, text, std::strlen(text), &handle, gui::application(context)->language);
    *code = ls_scan_code(&scan);
    return 0;
}

// Writes one character and returns what the runtime reports for it. 0 also stands for an unknown
// set, a null buffer or a size below 1.
int32_t uitxpc(ut_context *context, char *buffer, int32_t size, int32_t charset, uint32_t code)
{
    bool ok;
    ls_handle handle = handle_for(context, set_of(context, charset), &ok);
    if (!ok || !buffer || size <= 0)
        return 0;
    ls_scan scan;
    if (ls_scan_write(&scan, buffer, size_t(size), &handle, gui::application(context)->language) < 0)
        return 0;
    return int32_t(ls_scan_put_code(&scan, code));
}

int32_t uitxms(ut_context *context, int32_t charset)
{
    int32_t set = set_of(context, charset);
    bool ok;
    // Only ok is wanted here; once it is true, the application and its language can be used below.
    handle_for(context, set, &ok);
    if (!ok)
        return 2;
    // Sets 870 and 871 hold UTF-8, whose characters take up to four bytes. Of the rest,
    // single-byte sets give 1, and others, like unknown ones above, give 2.
    if (set == 870 || set == 871)
        return 4;
    ui_application *app = gui::application(context);
    const ls_handle *h = ls_handle_of_charset(set, app->language);
    return h && ls_is_single_byte(h, app->language) ? 1 : 2;
}

int uitxch(ut_context *context, const char *text, int32_t charset, int32_t count, const char **pointers)
{
    bool ok;
    ls_handle handle = handle_for(context, set_of(context, charset), &ok);
    if (!ok || !pointers || !text)
        return 1;
    ls_scan scan;
    ls_scan_read(&scan, text, std::strlen(text), &handle, gui::application(context)->language);
    // past the text's last character the pointers stand at its end
    const char *at = text;
    // A step of 0 at the end leaves the pointer where it is: for a two-character single-byte text,
    // a count of 4 gives offsets 0, 1, 2, 2.
    for (int32_t i = 0; i < count; ++i) {
        pointers[i] = at;
        at += ls_scan_step(&scan);
    }
    return 0;
}

// The size follows from the value of the code alone, whatever the set: 0xE9 takes 1, 0x20AC takes
// 2 and 0x1F600 takes 3.
int32_t uitxcz(uint32_t code, int32_t)
{
    if (code < 256) return 1;
    if (code <= 65535) return 2;
    if (code < 0x1000000) return 3;
    return 4;
}

int32_t uitxddf(void) { return 1; }

// The order of the arguments matters: 1 and 31 give 1, but 31 and 1 give 0.
int uicsiss(int32_t a, int32_t b) { return (a == b || a == 1) ? 1 : 0; }

// Converts as many whole characters as fit and returns the bytes written, with no NUL added. left
// receives the wide units not consumed, from which a caller can go on with a fresh buffer.
int32_t uitxzWideToUtf8(const uint16_t *wide, int32_t count, char *out, int32_t size, int32_t *left)
{
    int32_t written = 0, i = 0;
    for (; i < count; ++i) {
        uint32_t c = wide[i];
        // a surrogate pair is one character beyond the sixteen bits, four bytes long
        bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < count && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000;
        int32_t need = c < 0x80 ? 1 : c < 0x800 ? 2 : pair ? 4 : 3;
        // Testing the whole need first means a character is never split: for U+00E9 and U+20AC in
        // 4 bytes, the first takes 2, the second needs 3, and left is 1.
        if (written + need > size)
            break;
        if (need == 1) {
            out[written++] = char(c);
        } else if (need == 2) {
            out[written++] = char(0xC0 | (c >> 6));
            out[written++] = char(0x80 | (c & 0x3F));
        } else if (need == 3) {
            out[written++] = char(0xE0 | (c >> 12));
            out[written++] = char(0x80 | ((c >> 6) & 0x3F));
            out[written++] = char(0x80 | (c & 0x3F));
        } else {
            // The increment takes the second half of the pair, and the loop's own moves past it.
            // D83D DE00 makes 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
            out[written++] = char(0xF0 | (c >> 18));
            out[written++] = char(0x80 | ((c >> 12) & 0x3F));
            out[written++] = char(0x80 | ((c >> 6) & 0x3F));
            out[written++] = char(0x80 | (c & 0x3F));
        }
    }
    if (left)
        *left = count - i;
    return written;
}

// The reverse of uitxzWideToUtf8: left counts bytes here and room counts wide units.
int32_t uitxzUtf8ToWide(const char *text, int32_t count, uint16_t *out, int32_t room, int32_t *left)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    int32_t i = 0, written = 0;
    while (i < count && written < room) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out[written++] = c;
            i += 1;
        } else if (c < 0xE0) {
            // A character cut off by the end of the input is left unread and counted in left,
            // unlike in decode_utf8, so a caller can put it together with the bytes that follow.
            if (i + 2 > count)
                break;
            out[written++] = uint16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (c < 0xF0) {
            if (i + 3 > count)
                break;
            out[written++] = uint16_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            // four bytes: a character beyond the sixteen bits, written as a surrogate pair
            if (i + 4 > count || written + 2 > room)
                break;
            uint32_t code = uint32_t(c & 0x07) << 18 | uint32_t(s[i + 1] & 0x3F) << 12 | uint32_t(s[i + 2] & 0x3F) << 6 |
                            uint32_t(s[i + 3] & 0x3F);
            // Four bytes that decode below 0x10000 or above 0x10FFFF have no surrogate pair, so
            // one U+FFFD takes their place.
            if (code < 0x10000 || code > 0x10FFFF) {
                out[written++] = 0xFFFD;
            } else {
                // For 0x1F600 the remainder is 0xF600; its upper bits, 0x3D, give D83D and its
                // lower ten, 0x200, give DE00.
                out[written++] = uint16_t(0xD800 + ((code - 0x10000) >> 10));
                out[written++] = uint16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
            }
            i += 4;
        }
    }
    if (left)
        *left = count - i;
    return written;
}

// Returns 0 when the buffer is ready, 1 outside wide mode and 12 when memory runs out, in which
// case the old buffer stays in place.
int uitxzEnsureWideBuffer(ut_context *context, int32_t characters)
{
    ui_application *app = gui::application(context);
    if (!app || !wide_mode(app))
        return 1;
    if (app->wide_capacity < characters) {
        auto *grown = static_cast<uint16_t *>(gui::allocate(context, size_t(characters) * sizeof(uint16_t)));
        if (!grown)
            return 12;
        gui::release(context, app->wide_text);
        app->wide_text = grown;
        app->wide_capacity = characters;
    }
    // The whole buffer is zeroed on every call, even when it was large enough, so earlier text in
    // it is lost.
    std::memset(app->wide_text, 0, size_t(app->wide_capacity) * sizeof(uint16_t));
    return 0;
}

// Leaves the text, ended by a 0 unit, in the shared wide buffer until the next call and returns
// its length in units, or -1 when the buffer is not to be had. A null text converts as empty.
int32_t uitxzToWide(ut_context *context, const char *text, int32_t length)
{
    size_t n = text ? length_of(text, length) : 0;
    // a character beyond the sixteen bits takes a pair of wide units
    int32_t units = 0;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    // Continuation bytes are skipped, so each character is counted at its lead byte: characters of
    // 1, 2 and 4 bytes need 1 + 1 + 2 = 4 units.
    for (size_t i = 0; i < n; ++i)
        if ((s[i] & 0xC0) != 0x80)
            units += s[i] >= 0xF0 ? 2 : 1;
    if (uitxzEnsureWideBuffer(context, units + 1) != 0)
        return -1;
    ui_application *app = gui::application(context);
    // The counted units are also the limit for writing, so the place added for the closing 0 stays
    // free.
    int32_t written = n ? uitxzUtf8ToWide(text, int32_t(n), app->wide_text, units, nullptr) : 0;
    app->wide_text[written] = 0;
    return written;
}

}  // extern "C"
