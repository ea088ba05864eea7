// The text edit buffer: a text object's characters in one flat array with a font index per
// character and a small table of the fonts and colours in use.
//
//   vgttfv  fill from a text object (or empty with the context's text settings)
//   vgtttv  back into the text object's lines of runs
//   vgttmb  narrow characters widened to 32-bit codes in place
//   vgttnf, vgttzf, vgttif, vgttfc  font entries: made, zoomed, interned, copied
//   vgttis, vgttds  insertion and deletion
//   vgttsp  break characters;  vgttfr  freeing
#include <algorithm>
#include <cstring>

#include "text_internal.h"

using namespace vgtt;

namespace {

// Takes the four arrays at their starting sizes and sets the counts for a text without characters.
// If one of them cannot be had, vgttfr gives back the others and the reason stays in acc, which
// both callers return. The buffer must come in with a line_count of 0, because vgttfr walks that
// many lines on the failure path.
bool allocate_empty(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, vg_status &acc) {
    const size_t cs = char_size(state);
    b->characters = take(ctx, acc, VG_TEXT_INITIAL_CAPACITY * cs);
    b->font_indexes = static_cast<uint8_t *>(take(ctx, acc, VG_TEXT_INITIAL_CAPACITY));
    b->fonts = static_cast<vg_text_font_entry *>(take(ctx, acc, VG_TEXT_FONT_STEP * sizeof(vg_text_font_entry)));
    b->lines = static_cast<vg_text_layout_line *>(take(ctx, acc, VG_TEXT_LINE_STEP * sizeof(vg_text_layout_line)));
    if (!b->characters || !b->font_indexes || !b->fonts || !b->lines) {
        vgttfr(ctx, b);
        return false;
    }
    std::memset(b->characters, 0, VG_TEXT_INITIAL_CAPACITY * cs);
    std::memset(b->font_indexes, 0, VG_TEXT_INITIAL_CAPACITY);
    std::memset(b->fonts, 0, VG_TEXT_FONT_STEP * sizeof(vg_text_font_entry));
    std::memset(b->lines, 0, VG_TEXT_LINE_STEP * sizeof(vg_text_layout_line));
    b->count = 0;
    // Capacity counts characters, not bytes, so the figure still holds after vgttmb has replaced
    // the array with one of four bytes per character.
    b->capacity = VG_TEXT_INITIAL_CAPACITY;
    b->font_count = 0;
    b->font_capacity = VG_TEXT_FONT_STEP;
    b->line_count = 0;
    b->line_capacity = VG_TEXT_LINE_STEP;
    return true;
}

void free_record(vg_context *ctx, vgot_record *r) { vgotcf(ctx, r); }

} // namespace

uint32_t vgtt_char(const vg_text_edit_state *state, const vg_text_buffer *buffer, uint32_t position) {
    return at(state, buffer, position);
}

// Derives the font that shows the text at the view's zoom. With exponent 0 or no font, the font
// itself is the answer, and it also stays in *out when a toolkit call fails.
vg_status vgttzf(vg_context *ctx, ui_font *font, int16_t exponent, ui_font **out) {
    *out = font;
    if (exponent == 0 || !font)
        return 0;
    ut_context *tk = ctx->util.toolkit;
    ui_font_request r{};
    r.mask = 0x4;
    vg_status acc = 0;
    if (uifng(tk, font, &r) != 0) {
        vgetk(tk, &acc);
        return acc;
    }
    ui_font_request change{};
    change.mask = 0x4;
    // Each step of the exponent doubles or halves the size: size 12 with exponent 1 gives 24, with
    // exponent -2 it gives 3. The shift drops fractions, so 9 with exponent -1 becomes 4.
    change.size = exponent > 0 ? r.size << exponent : r.size >> -exponent;
    ui_font *derived = uifnde(tk, font, &change);
    if (!derived) {
        vgetk(tk, &acc);
        // The failure is reported even when the toolkit has left no error code of its own.
        return acc ? acc : VG_TOOLKIT_FAILED;
    }
    *out = derived;
    return 0;
}

// Builds a complete entry for one font and colour. The entry keeps two fonts: the unzoomed one,
// which vgttif compares and vgtttv writes back, and the zoomed one, which is drawn and measured.
vg_status vgttnf(vg_context *ctx, ui_font *font, uint32_t colour, int16_t exponent, vg_text_font_entry *e) {
    vg_status acc = 0;
    ui_font *display = nullptr;
    if (merge(acc, vgttzf(ctx, font, exponent, &display)))
        return acc;
    // A context set to 870 or 871 overrides the font's own set. Otherwise the font is asked, and a
    // missing font counts as set 0.
    int32_t charset = (ctx->charset == 870 || ctx->charset == 871) ? int32_t(ctx->charset)
                                                                   : (font ? uifngc(ctx->util.toolkit, font) : 0);
    std::memset(e, 0, sizeof *e);
    ls_env *env = ctx->util.language_env;
    const ls_handle *handle = env ? ls_handle_of_charset(charset, env) : nullptr;
    e->info_block.handle = handle;
    // Without a language environment or a handle for the set, the text is taken as one byte per
    // character, which keeps the decoding in vgttfv to plain bytes.
    e->info_block.single_byte = handle ? uint8_t(ls_is_single_byte(handle, env) != 0) : 1;
    e->info_block.shift_byte = 0; // none of the runtime's sets shifts
    ui_font_metrics fm{};
    fm.mask = 0x1 | 0x2 | 0x80;
    // The metrics come from the display font, so ascent and height already include the zoom.
    uifngm(ctx->util.toolkit, display, &fm);
    e->display_font = display;
    e->font = font;
    e->colour = colour;
    // The caller adds the uses: vgttfv character by character or run by run, vgttis by counting
    // the insertion's indexes.
    e->use_count = 0;
    e->ascent = fm.ascent;
    e->height = int16_t(fm.ascent + fm.descent);
    e->width_metric = fm.average_width;
    e->charset = charset;
    // This call is repeated wherever an entry has landed at a new address, as after the copies and
    // the table growth in vgttif. Code that copies or moves an entry has to do the same.
    repoint(e);
    return acc;
}

// Finds or makes the table slot for an entry and returns its index, which the buffer stores once
// per character. The entry's use_count is added to a slot already there, so an entry that comes in
// with 0 leaves the counting to the caller.
vg_status vgttif(vg_context *ctx, vg_text_buffer *b, const vg_text_font_entry *entry, uint8_t *index) {
    for (uint8_t i = 0; i < b->font_count; ++i) {
        vg_text_font_entry &f = b->fonts[i];
        // A slot with no uses is passed over even when font and colour agree, since it counts as
        // free. It may still be picked below and overwritten with the new entry.
        if (f.use_count > 0 && f.font == entry->font && f.colour == entry->colour) {
            f.use_count += entry->use_count;
            *index = i;
            return 0;
        }
    }
    // The first free slot is taken before the table grows. With uses 5, 0, 3 a new entry goes to
    // slot 1 and font_count stays 3; with 5, 2, 3 it goes to slot 3 and font_count becomes 4.
    // Slots are not closed up, because the characters refer to them by number.
    uint8_t slot = b->font_count;
    for (uint8_t i = 0; i < b->font_count; ++i)
        if (b->fonts[i].use_count == 0) {
            slot = i;
            break;
        }
    if (slot == b->font_count) {
        if (b->font_count >= VG_TEXT_MAX_FONTS)
            return VG_TEXT_TOO_LONG;
        if (b->font_count == b->font_capacity) {
            const uint32_t grown = std::min<uint32_t>(uint32_t(b->font_capacity) + VG_TEXT_FONT_STEP, VG_TEXT_MAX_FONTS);
            void *p = b->fonts;
            vg_status acc = 0;
            if (merge(acc, vg_realloc(ctx, &p, grown * sizeof(vg_text_font_entry))) || !p)
                return acc ? acc : VG_TEXT_TOO_LONG;
            b->fonts = static_cast<vg_text_font_entry *>(p);
            b->font_capacity = uint8_t(grown);
            // Growing may have moved the whole table, so the entries already in it are repointed
            // as well as the new one.
            for (uint8_t i = 0; i < b->font_count; ++i)
                repoint(&b->fonts[i]);
        }
        ++b->font_count;
    }
    b->fonts[slot] = *entry;
    repoint(&b->fonts[slot]);
    *index = slot;
    return 0;
}

// Copies an entry into another character set by deriving a font for that set. When the set is
// already the right one, the copy with the same font is enough.
vg_status vgttfc(vg_context *ctx, const vg_text_font_entry *entry, int32_t charset, vg_text_font_entry *out) {
    *out = *entry;
    repoint(out);
    if (charset == entry->charset)
        return 0;
    ut_context *tk = ctx->util.toolkit;
    ui_font_request change{};
    change.mask = 0x400;
    change.charset = charset;
    ui_font *font = uifnde(tk, entry->font, &change);
    if (!font) {
        vg_status acc = 0;
        vgetk(tk, &acc);
        return acc ? acc : VG_TOOLKIT_FAILED;
    }
    // vgttnf clears the count, so it is saved here and put back after the call.
    const int32_t uses = entry->use_count;
    vg_status acc = vgttnf(ctx, font, entry->colour, 0, out);
    // An entry that was shown in its own font is shown in the new one; an entry with a separate
    // display font keeps that.
    out->display_font = entry->display_font == entry->font ? font : entry->display_font;
    out->use_count = uses;
    // The copy is in the set asked for, even where the context names one for all its texts.
    ls_env *env = ctx->util.language_env;
    out->charset = charset;
    out->info_block.handle = env ? ls_handle_of_charset(charset, env) : nullptr;
    out->info_block.single_byte =
        out->info_block.handle ? uint8_t(ls_is_single_byte(out->info_block.handle, env) != 0) : 1;
    repoint(out);
    return acc;
}

// Replaces the byte array with one of 32-bit codes and the same capacity. On failure the old array
// stays in place. The caller must set state->wide afterwards, since char_size and at take the
// width from the state and not from the buffer.
vg_status vgttmb(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t count) {
    void *p = nullptr;
    vg_status acc = 0;
    // Room is made for the full capacity rather than for count, so later insertions can rely on
    // b->capacity without a new allocation. The minimum of 1 avoids asking for zero bytes.
    if (merge(acc, vg_alloc(ctx, &p, size_t(std::max<uint32_t>(b->capacity, 1)) * 4)) || !p)
        return VG_TEXT_TOO_LONG;
    auto *codes = static_cast<uint32_t *>(p);
    const auto *bytes = static_cast<const uint8_t *>(b->characters);
    for (uint32_t i = 0; i < count; ++i)
        codes[i] = bytes[i];
    vg_free(ctx, b->characters);
    b->characters = codes;
    (void)state;
    return 0;
}

// Loads a buffer in two passes: the first adds up the run lengths to size the arrays, the second
// copies or decodes the runs and interns their fonts. Without a text object it makes an empty
// buffer from the context's defaults.
vg_status vgttfv(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, vg_object *text) {
    vg_status acc = 0;
    vgot_record r{};
    bool have_record = false;
    if (!text) {
        if (!allocate_empty(ctx, state, b, acc))
            return acc;
        b->spacing_kind = ctx->default_spacing_mode;
        b->custom_spacing = ctx->default_custom_spacing;
        b->justification = ctx->default_justification;
        b->drawing_suppressed = uint32_t(ctx->default_text_hidden != 0);
        b->direction = ctx->text_direction_bits & 0x0C;
        return acc;
    }
    r.header.base.cls = VG_CLASS_TEXT;
    r.mask = 0xC14F;
    if (merge(acc, vg_get(ctx, text, &r, VG_CLASS_TEXT))) {
        free_record(ctx, &r);
        return acc;
    }
    have_record = true;
    b->spacing_kind = r.spacing_mode;
    b->custom_spacing = r.custom_spacing;
    b->justification = r.justification;
    b->wrap = uint32_t(r.wrap != 0);
    b->drawing_suppressed = uint32_t(r.text_hidden != 0);
    b->direction = r.direction;
    // The sum is 64 bits wide so that many 32-bit run lengths cannot wrap it before the cut below.
    // It counts bytes, which is at least the number of characters, because each decoded character
    // uses up one byte or more.
    uint64_t sum = 0;
    for (uint32_t i = 0; r.lines && i < r.line_count; ++i)
        for (uint32_t k = 0; k < r.lines[i].count; ++k)
            sum += r.lines[i].runs[k].length;
    if (sum == 0) {
        // The layout settings have been copied from the object above, so a text without characters
        // keeps its own spacing and justification instead of the context's.
        allocate_empty(ctx, state, b, acc);
        free_record(ctx, &r);
        return acc;
    }
    // A stored text longer than an edit can hold is cut where the buffer ends.
    const uint32_t total = uint32_t(std::min<uint64_t>(sum, VG_TEXT_MAX_CHARACTERS));
    const size_t cs = char_size(state);
    b->characters = take(ctx, acc, size_t(total) * cs);
    b->font_indexes = static_cast<uint8_t *>(take(ctx, acc, total));
    b->fonts = static_cast<vg_text_font_entry *>(take(ctx, acc, VG_TEXT_FONT_STEP * sizeof(vg_text_font_entry)));
    // One line entry is the minimum, so the array is not requested with size zero.
    const uint32_t lines = std::max<uint32_t>(r.line_count, 1);
    b->lines = static_cast<vg_text_layout_line *>(take(ctx, acc, lines * sizeof(vg_text_layout_line)));
    if (!b->characters || !b->font_indexes || !b->fonts || !b->lines) {
        vgttfr(ctx, b);
        free_record(ctx, &r);
        return acc;
    }
    std::memset(b->fonts, 0, VG_TEXT_FONT_STEP * sizeof(vg_text_font_entry));
    std::memset(b->lines, 0, lines * sizeof(vg_text_layout_line));
    b->capacity = total;
    b->count = 0;
    b->font_count = 0;
    b->font_capacity = VG_TEXT_FONT_STEP;
    b->line_count = r.line_count;
    b->line_capacity = lines;
    // The low 16 bits are read as a signed number, so 0xFFFF means one step down (-1).
    const int16_t exponent = int16_t(state->transform.scale_exponent & 0xFFFF);
    ls_env *env = ctx->util.language_env;
    for (uint32_t i = 0; i < r.line_count && b->count < total; ++i) {
        for (uint32_t k = 0; k < r.lines[i].count && b->count < total; ++k) {
            const vgot_attribute_run &run = r.lines[i].runs[k];
            vg_text_font_entry e{};
            if (merge(acc, vgttnf(ctx, static_cast<ui_font *>(run.font), run.colour, exponent, &e)))
                break;
            // The first font with characters of more than one byte turns the whole edit wide. What
            // has been loaded so far is widened in place, and loading goes on with 32-bit codes.
            if (!state->wide && !e.info_block.single_byte) {
                vg_status s = vgttmb(ctx, state, b, b->count);
                // The wide flag is shared by all buffers of the state. When a separate buffer is
                // being filled, the state's own one must be widened too, or its bytes would be
                // read as 32-bit codes.
                if (s == 0 && b != &state->buffer && state->buffer.characters)
                    s = vgttmb(ctx, state, &state->buffer, state->buffer.count);
                if (s != 0) {
                    vgttfr(ctx, b);
                    free_record(ctx, &r);
                    merge(acc, s);
                    return acc;
                }
                // Set after both conversions have succeeded, so the flag does not get ahead of the
                // arrays.
                state->wide = 1;
            }
            uint8_t index = 0;
            if (merge(acc, vgttif(ctx, b, &e, &index)))
                break;
            // The reference holds for this run because nothing is interned until the next one;
            // vgttif may move the table.
            vg_text_font_entry &entry = b->fonts[index];
            const char *p = run.text;
            size_t left = run.text ? run.length : 0;
            // In a narrow edit a byte is a character, so the run is copied in one piece and cut at
            // the space left. With 10 places in all and 7 filled, a run of 5 gives 3 characters.
            if (!state->wide) {
                const uint32_t n = uint32_t(std::min<size_t>(left, total - b->count));
                std::memcpy(static_cast<uint8_t *>(b->characters) + b->count, p, n);
                std::memset(b->font_indexes + b->count, index, n);
                b->count += n;
                entry.use_count += int32_t(n);
                continue;
            }
            auto *codes = static_cast<uint32_t *>(b->characters);
            while (left > 0 && b->count < total) {
                uint32_t code = uint8_t(*p);
                size_t step = 1;
                if (!entry.info_block.single_byte && entry.info_block.handle) {
                    // The decoder returns the number of bytes it used. When it returns 0, the raw
                    // byte is stored and one byte is skipped, so the loop moves on even through
                    // text it cannot decode.
                    const size_t n = ls_decode_char(&code, p, left, entry.info_block.handle, env);
                    if (n > 0)
                        step = n;
                    else
                        code = uint8_t(*p);
                }
                codes[b->count] = code;
                b->font_indexes[b->count] = index;
                ++b->count;
                ++entry.use_count;
                p += step;
                left -= step;
            }
        }
        // The breaks above leave just the loop over runs; a fatal status has to end the loop over
        // lines as well.
        if (vg_is_fatal(acc))
            break;
    }
    if (have_record)
        free_record(ctx, &r);
    return acc;
}

// Turns the laid-out lines into attribute lines, with a new run wherever the font index changes.
// No characters or no lines gives a null result with count 0 and no error.
vg_status vgtttv(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, vgot_attribute_line **out,
                 uint32_t *out_count) {
    *out = nullptr;
    *out_count = 0;
    if (b->count == 0 || b->line_count == 0)
        return 0;
    if (b == &state->buffer)
        vgttlv(ctx, state);
    uint32_t n = b->line_count;
    // A closing line that starts at the end of the text has no characters and is left out. For
    // three characters ending in a newline, a second line with first 3 is dropped and n becomes 1.
    if (b->lines[n - 1].first >= b->count)
        --n;
    if (n == 0)
        return 0;
    vg_status acc = 0;
    auto *lines = static_cast<vgot_attribute_line *>(take(ctx, acc, n * sizeof(vgot_attribute_line)));
    if (!lines)
        return acc;
    // The array is handed out cleared before it is filled. If a later allocation fails, the caller
    // still gets a consistent result, in which lines not reached have null runs and a count of 0.
    std::memset(lines, 0, n * sizeof(vgot_attribute_line));
    *out = lines;
    *out_count = n;
    for (uint32_t i = 0; i < n; ++i) {
        const vg_text_layout_line &l = b->lines[i];
        if (l.first >= b->count)
            continue;
        const uint32_t last = std::min(l.last, b->count - 1);
        uint32_t runs = 0;
        // Counts the stretches of equal font index so that the run array has the exact size:
        // indexes 0 0 1 1 0 make three runs. The loop below must split at the same places.
        for (uint32_t c = l.first; c <= last; ++c)
            if (c == l.first || b->font_indexes[c] != b->font_indexes[c - 1])
                ++runs;
        auto *rs = static_cast<vgot_attribute_run *>(take(ctx, acc, runs * sizeof(vgot_attribute_run)));
        if (!rs)
            return acc;
        std::memset(rs, 0, runs * sizeof(vgot_attribute_run));
        lines[i].runs = rs;
        lines[i].count = runs;
        uint32_t c = l.first;
        for (uint32_t k = 0; k < runs; ++k) {
            uint32_t e = c;
            while (e < last && b->font_indexes[e + 1] == b->font_indexes[c])
                ++e;
            const vg_text_font_entry &entry = b->fonts[b->font_indexes[c]];
            rs[k].font = entry.font;
            rs[k].colour = uint8_t(entry.colour);
            const uint32_t chars = e - c + 1;
            if (!wide(state)) {
                char *t = static_cast<char *>(take(ctx, acc, chars + 1));
                if (!t)
                    return acc;
                std::memcpy(t, static_cast<const uint8_t *>(b->characters) + c, chars);
                t[chars] = 0;
                rs[k].text = t;
                rs[k].length = chars;
            } else {
                // Four bytes for each character and four more for the closing shift byte; the
                // terminating null has its own byte in the allocation. The reported length leaves
                // the null out.
                const size_t room = size_t(chars) * 4 + 4;
                char *t = static_cast<char *>(take(ctx, acc, room + 1));
                if (!t)
                    return acc;
                size_t made = 0;
                for (uint32_t j = c; j <= e; ++j) {
                    const size_t w = encode(ctx, &entry, at(state, b, j), t + made, room - made);
                    if (w == 0 && made < room)
                        t[made++] = '?'; // a code the set cannot hold keeps its place
                    made += w;
                }
                if (entry.info_block.shift_byte && made < room)
                    t[made++] = char(entry.info_block.shift_byte);
                t[made] = 0;
                rs[k].text = t;
                rs[k].length = uint32_t(made);
            }
            c = e + 1;
        }
    }
    return acc;
}

// Inserts characters with their fonts before position. The insertion's own small font table is
// merged into the buffer's, and its font_indexes are rewritten in place, so the same insertion
// cannot be passed a second time. Its characters must have the state's width. The lines are not
// laid out again here.
vg_status vgttis(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, vg_text_insertion *ins,
                 uint32_t position) {
    if (uint64_t(b->count) + ins->count > VG_TEXT_MAX_CHARACTERS)
        return VG_TEXT_TOO_LONG;
    if (position > b->count)
        position = b->count;
    vg_status acc = 0;
    uint8_t map[256] = {};
    for (uint8_t i = 0; i < ins->font_count; ++i) {
        vg_text_font_entry e = ins->fonts[i];
        repoint(&e);
        e.use_count = 0;
        // Uses are counted from the indexes, whatever count came with the entry. A font that no
        // inserted character refers to is skipped and takes no slot.
        for (uint32_t k = 0; k < ins->count; ++k)
            if (ins->font_indexes[k] == i)
                ++e.use_count;
        if (e.use_count == 0)
            continue;
        if (merge(acc, vgttif(ctx, b, &e, &map[i])))
            return acc;
    }
    for (uint32_t k = 0; k < ins->count; ++k)
        ins->font_indexes[k] = map[ins->font_indexes[k]];
    const size_t cs = char_size(state);
    if (b->count + ins->count > b->capacity) {
        // The growth leaves VG_TEXT_INITIAL_CAPACITY places to spare, up to the limit, so typing
        // does not reallocate for each character.
        const uint32_t grown =
            uint32_t(std::min<uint64_t>(uint64_t(b->capacity) + ins->count + VG_TEXT_INITIAL_CAPACITY, VG_TEXT_MAX_CHARACTERS));
        void *chars = b->characters, *indexes = b->font_indexes;
        if (merge(acc, vg_realloc(ctx, &chars, grown * cs)) || !chars)
            return acc ? acc : VG_TEXT_TOO_LONG;
        // Each pointer is stored as soon as its array has moved, and the capacity is raised after
        // both. If the second growth fails, the buffer still points at live memory and claims no
        // more than both arrays hold.
        b->characters = chars;
        if (merge(acc, vg_realloc(ctx, &indexes, grown)) || !indexes)
            return acc ? acc : VG_TEXT_TOO_LONG;
        b->font_indexes = static_cast<uint8_t *>(indexes);
        b->capacity = grown;
    }
    auto *chars = static_cast<uint8_t *>(b->characters);
    // The tail moves up to open the gap, and the areas may overlap, hence memmove. Two characters
    // inserted at 1 into a text of 4 move three characters from 1 to 3. The count must still be
    // the old one here.
    std::memmove(chars + (position + ins->count) * cs, chars + position * cs, (b->count - position) * cs);
    std::memmove(b->font_indexes + position + ins->count, b->font_indexes + position, b->count - position);
    std::memcpy(chars + position * cs, ins->characters, ins->count * cs);
    std::memcpy(b->font_indexes + position, ins->font_indexes, ins->count);
    b->count += ins->count;
    return acc;
}

// Removes the characters first to last, both included; a last beyond the end is cut to the final
// character. The lines still describe the old text afterwards, so the caller has to follow with
// the layout, as vgttcl does with vgttpt.
void vgttds(vg_context *, vg_text_edit_state *state, vg_text_buffer *b, uint32_t first, uint32_t last) {
    if (b->count == 0 || first > last || first >= b->count)
        return;
    last = std::min(last, b->count - 1);
    // The uses are given back while the indexes are still in place. A font that drops to 0 stays
    // in the table, and vgttif may then give its slot to another.
    for (uint32_t i = first; i <= last; ++i)
        --b->fonts[b->font_indexes[i]].use_count;
    const size_t cs = char_size(state);
    auto *chars = static_cast<uint8_t *>(b->characters);
    const uint32_t n = last - first + 1;
    // With 6 characters and 1 to 2 deleted, three characters move from 3 to 1 and the count
    // becomes 4.
    std::memmove(chars + first * cs, chars + (last + 1) * cs, (b->count - last - 1) * cs);
    std::memmove(b->font_indexes + first, b->font_indexes + last + 1, b->count - last - 1);
    b->count -= n;
}

// Tells whether a character is one at which words end. The character set's own classes decide when
// its handle and a language environment are there, otherwise the six plain whitespace codes do. A
// position past the end is not a break.
int vgttsp(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t position) {
    if (position >= b->count)
        return 0;
    const uint32_t code = at(state, b, position);
    const vg_text_font_entry &e = b->fonts[b->font_indexes[position]];
    if (e.info_block.handle && ctx->util.language_env)
        return (ls_char_class(code, e.info_block.handle, ctx->util.language_env) & LS_CLASS_SPACE) != 0;
    return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == '\f' || code == '\v';
}

// Frees the arrays but not the buffer structure, which belongs to the caller. It also serves
// buffers that are only partly allocated, and it leaves null pointers and zero counts behind.
vg_status vgttfr(vg_context *ctx, vg_text_buffer *b) {
    if (!b)
        return 0;
    vg_free(ctx, b->characters);
    vg_free(ctx, b->font_indexes);
    vg_free(ctx, b->fonts);
    // The caret tables are reached through the lines, so they go before the line array.
    if (b->lines)
        for (uint32_t i = 0; i < b->line_count; ++i)
            vg_free(ctx, b->lines[i].carets);
    vg_free(ctx, b->lines);
    b->characters = nullptr;
    b->font_indexes = nullptr;
    b->fonts = nullptr;
    b->lines = nullptr;
    b->count = b->capacity = b->line_count = b->line_capacity = 0;
    b->font_count = b->font_capacity = 0;
    return 0;
}
