// Text fitting: how much of a field's or boilerplate's text goes into the room left on the
// page, broken into lines, and where it goes on on the next page.
//
//   txtfit_fit_text         the entry: one-line test, asterisk fill, lines, clipping
//   txtfit_single_line      the one line of a text that fits on one line
//   txtfit_measure_prefix   width and metrics of the first n characters of a line
//   txtfit_font_metrics     ascent, descent and leading of a font in layout units
//
// Widths are layout units in bitmap mode (toolkit widths times the width scale) and character
// columns in character mode. Character mode of a bitmap output (the state's cell width) measures
// across by the letters' widths in the toolkit, in cells of that width, and stacks a line a cell. Lines break after blanks and hyphens; a word longer than the line
// is broken between characters. Scanning positions are a byte offset, the run index and the
// characters left in that run; a run's characters-left count of 1 means the next character
// ends it.
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

#include "ca_check.h"
#include "format.h"
#include "format_internal.h"
#include "kolvane.h"

namespace {

// The reading position in a segment.
struct pos {
    uint32_t offset;
    uint16_t run;
    uint16_t left;
};

// Made member by member: one value-initialised as an aggregate is cleared whole first, a slow
// string store of its hundred bytes for every text fitted, each member then written again.
struct fitter {
    explicit fitter(run_context *context)
        : rc(context), state(fmt_current_state(context)), character_mode(state && state->character_mode != 0),
          single_byte(state && state->single_byte != 0), toolkit(state ? state->toolkit : nullptr),
          utf8(single_byte && state->utf8_cells),
          charset(character_mode && !single_byte && rc && rc->ca && rc->ca->langp ? &rc->ca->langp->handle
                                                                                  : nullptr),
          env(charset ? rc->ca->global.env : nullptr),
          width_num(state && state->width_scale[1] ? state->width_scale[0] : 1),
          width_den(state && state->width_scale[1] ? state->width_scale[1] : 1),
          vertical_num(state && state->vertical_scale[1] ? state->vertical_scale[0] : 1),
          vertical_den(state && state->vertical_scale[1] ? state->vertical_scale[1] : 1),
          cell(character_mode && state->cell_width > 0 && toolkit ? state->cell_width : 0),
          cell_height(cell && state->cell_height > 0 ? state->cell_height : 0)
    {
    }
    run_context *rc;
    fmt_state *state;
    bool character_mode;
    bool single_byte;
    ut_context *toolkit;
    // A single-byte run whose cells each take a UTF-8 character (an ASCII run).
    bool utf8;
    // Character mode in a multibyte set: characters of the run's set, stepped and measured by
    // the language-support library (bitmap mode reads UTF-8, as the toolkit's fonts do).
    const ls_handle *charset;
    ls_env *env;
    int64_t width_num, width_den, vertical_num, vertical_den;
    // Character mode measured by letters: a cell's width in the width scale's units (0: columns).
    int64_t cell;
    // Its lines stacked by their fonts' heights: a cell's height in the vertical scale's units
    // (0: a line to a cell).
    int64_t cell_height;
    ui_font *metrics_font = nullptr;
    int32_t metrics[3] = {};
    uint32_t status = 0;
};

// Lines that take a cell each, whatever their fonts.
bool line_per_cell(const fitter &f) { return f.character_mode && !f.cell_height; }

// Bytes of the character at p (UTF-8 or the run's multibyte set unless the set is
// single-byte; a broken sequence counts one byte), never past the terminator.
uint32_t char_length(const fitter &f, const char *p)
{
    const auto c = static_cast<unsigned char>(*p);
    if ((f.single_byte && !f.utf8) || c < 0x80)
        return 1;
    if (f.charset)
        return static_cast<uint32_t>(std::max<size_t>(ls_bytes_of_chars(p, strnlen(p, 4), 1, f.charset, f.env), 1));
    if (c < 0xC0)
        return 1;
    uint32_t n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
    for (uint32_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            return 1;
    return n;
}

uint32_t char_code(const char *p, uint32_t length)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    if (length == 1)
        return u[0];
    uint32_t code = u[0] & (0x7F >> length);
    for (uint32_t i = 1; i < length; ++i)
        code = (code << 6) | (u[i] & 0x3F);
    return code;
}

// Columns a character takes in character mode: two for the wide East Asian ranges.
int32_t display_width(const fitter &f, const char *p, uint32_t length)
{
    if (f.single_byte || length == 1)
        return 1;
    if (f.charset) {
        uint32_t code = 0;
        for (uint32_t i = 0; i < length; ++i)
            code = (code << 8) | static_cast<unsigned char>(p[i]);
        return static_cast<int32_t>(ls_display_width(code, f.charset, f.env));
    }
    uint32_t c = char_code(p, length);
    bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

uint16_t run_count(const txt_segment &s, uint16_t run) { return s.runs ? s.runs[run].count : 0; }

bool at_end(const txt_segment &s, const pos &p, uint32_t limit)
{
    return p.offset >= limit || s.text[p.offset] == '\0';
}

// Moves past one character; returns its byte length.
uint32_t advance(const fitter &f, const txt_segment &s, pos &p)
{
    uint32_t n = char_length(f, s.text + p.offset);
    p.offset += n;
    if (p.left > 1) {
        --p.left;
    } else if (run_count(s, p.run) != 0) {
        ++p.run;
        p.left = run_count(s, p.run);
    } else {
        p.left = 0;
    }
    return n;
}

// A scale of one to one (a bitmap page measures in the units it lays out in) takes no division:
// every text measured is scaled.
int32_t scale(int64_t value, int64_t num, int64_t den)
{
    return static_cast<int32_t>(num == den ? value : value * num / den);
}

uint32_t font_metrics(fitter &f, ui_font *font, int32_t *ascent, int32_t *descent, int32_t *leading)
{
    if (font != f.metrics_font || !f.metrics_font) {
        fmt_state *s = f.state;
        if (font && s && s->metrics_font == font && s->metrics_toolkit == f.toolkit &&
            s->metrics_scale[0] == f.vertical_num && s->metrics_scale[1] == f.vertical_den) {
            std::copy(std::begin(s->font_metrics), std::end(s->font_metrics), f.metrics);
        } else {
            ui_font_metrics m{};
            m.mask = 0x1 | 0x2 | 0x20;
            if (font) {
                if (int status = uifngm(f.toolkit, font, &m)) {
                    if (!(f.rc->pending_flags & ERR_PENDING_SET)) {
                        err_set_pending(f.rc, ERR_KIND_TOOLKIT, static_cast<uint32_t>(status));
                        err_report_pending(f.rc);
                    }
                    f.status = static_cast<uint32_t>(status);
                    return f.status;
                }
            }
            f.metrics[0] = scale(m.ascent, f.vertical_num, f.vertical_den);
            f.metrics[1] = scale(m.descent, f.vertical_num, f.vertical_den);
            f.metrics[2] = scale(m.external_leading, f.vertical_num, f.vertical_den);
            if (font && s) {
                s->metrics_toolkit = f.toolkit;
                s->metrics_font = font;
                s->metrics_scale[0] = f.vertical_num;
                s->metrics_scale[1] = f.vertical_den;
                std::copy(std::begin(f.metrics), std::end(f.metrics), s->font_metrics);
            }
        }
        f.metrics_font = font;
    }
    *ascent = f.metrics[0];
    *descent = f.metrics[1];
    *leading = f.metrics[2];
    return 0;
}

struct measure_result {
    int32_t width = 0, ascent = 0, descent = 0, leading = 0;
};

// The run pieces of one measured line: a few in place, more in the formatter state's scratch
// arrays, which grow by 50 entries at a time and are kept for the rest of the run.
struct pieces {
    fitter &f;
    const char *own_texts[4];
    int32_t own_lengths[4];
    ui_font *own_fonts[4];
    const char **texts = own_texts;
    int32_t *lengths = own_lengths;
    ui_font **fonts = own_fonts;
    int32_t capacity = 4;
    int32_t count = 0;
    std::vector<const char *> spare_texts;
    std::vector<int32_t> spare_lengths;
    std::vector<ui_font *> spare_fonts;

    explicit pieces(fitter &owner) : f(owner) {}

    bool grow()
    {
        const int32_t wanted = capacity + 50;
        if (!f.state) {
            spare_texts.assign(texts, texts + count);
            spare_lengths.assign(lengths, lengths + count);
            spare_fonts.assign(fonts, fonts + count);
            spare_texts.resize(wanted);
            spare_lengths.resize(wanted);
            spare_fonts.resize(wanted);
            texts = spare_texts.data();
            lengths = spare_lengths.data();
            fonts = spare_fonts.data();
            capacity = wanted;
            return true;
        }
        fmt_state *st = f.state;
        if (st->run_capacity < wanted) {
            const int32_t grown_capacity = st->run_capacity + 50 > wanted ? st->run_capacity + 50 : wanted;
            auto *t = static_cast<const char **>(fmt_realloc(f.rc, st->run_texts, grown_capacity * sizeof(char *)));
            if (t)
                st->run_texts = t;
            auto *l = static_cast<int32_t *>(fmt_realloc(f.rc, st->run_lengths, grown_capacity * sizeof(int32_t)));
            if (l)
                st->run_lengths = l;
            auto *g = static_cast<ui_font **>(fmt_realloc(f.rc, st->run_fonts, grown_capacity * sizeof(ui_font *)));
            if (g)
                st->run_fonts = g;
            if (!t || !l || !g) {
                f.status = FMT_ERR_REALLOC;
                return false;
            }
            st->run_capacity = grown_capacity;
        }
        if (texts == own_texts) {
            std::memcpy(st->run_texts, own_texts, count * sizeof(char *));
            std::memcpy(st->run_lengths, own_lengths, count * sizeof(int32_t));
            std::memcpy(st->run_fonts, own_fonts, count * sizeof(ui_font *));
        }
        texts = st->run_texts;
        lengths = st->run_lengths;
        fonts = st->run_fonts;
        capacity = st->run_capacity;
        return true;
    }

    bool push(const char *text, int32_t length, ui_font *font)
    {
        if (count == capacity && !grow())
            return false;
        texts[count] = text;
        lengths[count] = length;
        fonts[count] = font;
        ++count;
        return true;
    }
};

// Width and metrics of the characters from a line start up to a byte offset (n characters).
measure_result measure(fitter &f, const txt_segment &s, const pos &start, uint32_t n, uint32_t end)
{
    measure_result r;
    if (n == 0)
        return r;
    if (f.character_mode && !f.cell) {
        if (f.single_byte) {
            r.width = static_cast<int32_t>(n);
            return r;
        }
        for (uint32_t at = start.offset; at < end;) {
            uint32_t k = char_length(f, s.text + at);
            r.width += display_width(f, s.text + at, k);
            at += k;
        }
        return r;
    }
    // Bitmap: the pieces of the runs the characters cover.
    pieces pc(f);
    if (start.left >= n || !s.runs) {
        pc.push(s.text + start.offset, static_cast<int32_t>(end - start.offset),
                s.runs ? s.runs[start.run].font : nullptr);
    } else {
        pos p = start;
        uint32_t remaining = n;
        while (remaining > 0 && p.offset < end) {
            const uint32_t from = p.offset;
            const uint16_t run = p.run;
            ui_font *font = s.runs[run].font;
            while (remaining > 0 && p.offset < end && p.run == run) {
                advance(f, s, p);
                --remaining;
                if (p.left == 0)
                    break;
            }
            if (!pc.push(s.text + from, static_cast<int32_t>(p.offset - from), font))
                return r;
            if (p.run == run && p.left == 0) {
                // Past the last run: the rest of the characters keep its font.
                pc.lengths[pc.count - 1] = static_cast<int32_t>(end - from);
                break;
            }
        }
    }
    const char **texts = pc.texts;
    int32_t *lengths = pc.lengths;
    ui_font **fonts = pc.fonts;
    const int32_t count = pc.count;
    // Lines a cell high need no font heights.
    for (int32_t i = 0; i < count && !line_per_cell(f); ++i) {
        int32_t a, d, l;
        if (font_metrics(f, fonts[i], &a, &d, &l))
            return r;
        r.ascent = a > r.ascent ? a : r.ascent;
        r.descent = d > r.descent ? d : r.descent;
        r.leading = l > r.leading ? l : r.leading;
    }
    int32_t toolkit_width = count == 1 ? uitxma(f.toolkit, texts[0], lengths[0], fonts[0], 0, 1)
                                       : uitxmc(f.toolkit, texts, lengths, fonts, count, 0, 1);
    r.width = scale(toolkit_width, f.width_num, f.width_den);
    return r;
}

pos line_start(const txt_line &line) { return pos{line.scanner.offset, line.run, line.left}; }

// Where the line's characters end.
pos line_end(const fitter &f, const txt_segment &s, const txt_line &line)
{
    pos p = line_start(line);
    for (uint32_t i = 0; i < line.chars && !at_end(s, p, line.scanner.limit); ++i)
        advance(f, s, p);
    return p;
}

// Expands the tab at p into blanks up to the next multiple of 8 columns (character mode),
// keeping every position that counts characters of the same run in step.
void expand_tab(fitter &f, txt_segment &s, pos &p, uint32_t &limit, int32_t column,
                txt_line &line, pos *saved)
{
    (void)f;
    const uint32_t k = 8 - static_cast<uint32_t>(column % 8);
    s.text[p.offset] = ' ';
    if (k == 1 || limit + k > s.capacity || !s.runs || p.left == 0 ||
        s.runs[p.run].count + (k - 1) > UINT16_MAX)
        return;
    std::memmove(s.text + p.offset + k, s.text + p.offset + 1, limit - p.offset);
    std::memset(s.text + p.offset, ' ', k);
    limit += k - 1;
    s.runs[p.run].count = static_cast<uint16_t>(s.runs[p.run].count + (k - 1));
    p.left = static_cast<uint16_t>(p.left + (k - 1));
    if (line.run == p.run)
        line.left = static_cast<uint16_t>(line.left + (k - 1));
    if (saved && saved->run == p.run)
        saved->left = static_cast<uint16_t>(saved->left + (k - 1));
    line.scanner.limit = limit;
}

// One unit: the blanks, then a word ending before a blank or after a hyphen. Returns whether
// the unit began with a blank.
bool txtfit_next_word(fitter &f, txt_segment &s, pos &p, uint32_t &limit, uint32_t &chars,
               int32_t &column, bool first, txt_line &line, pos *saved)
{
    const bool began = !at_end(s, p, limit) && is_blank(s.text[p.offset]);
    while (!at_end(s, p, limit) && is_blank(s.text[p.offset])) {
        if (f.character_mode && s.text[p.offset] == '\t')
            expand_tab(f, s, p, limit, column, line, saved);
        advance(f, s, p);
        ++chars;
        ++column;
    }
    if (first && began)
        return began;
    while (!at_end(s, p, limit) && !is_blank(s.text[p.offset])) {
        const char c = s.text[p.offset];
        uint32_t k = char_length(f, s.text + p.offset);
        column += f.character_mode ? display_width(f, s.text + p.offset, k) : 1;
        advance(f, s, p);
        ++chars;
        if (c == '-')
            break;
    }
    return began;
}

// Fills one line from p; returns its metrics.
measure_result txtfit_fill_line(fitter &f, txt_segment &s, uint32_t text_flags, int32_t width, pos &p,
                         uint32_t &limit, bool force, txt_line &line)
{
    line.scanner.text = s.text;
    line.scanner.offset = p.offset;
    line.scanner.limit = limit;
    line.run = p.run;
    line.left = p.left;
    uint32_t chars = 0;
    int32_t column = 0, gaps = 0, accepted = 0;
    measure_result best;
    if (!force) {
        bool first = true;
        while (!at_end(s, p, limit)) {
            pos saved = p;
            const uint32_t saved_chars = chars;
            const int32_t saved_column = column;
            bool began = txtfit_next_word(f, s, p, limit, chars, column, first, line, &saved);
            measure_result m = measure(f, s, line_start(line), chars, p.offset);
            if (f.status)
                return best;
            if (m.width > width) {
                p = saved;
                chars = saved_chars;
                column = saved_column;
                break;
            }
            if (!first && began)
                ++gaps;
            ++accepted;
            best = m;
            first = false;
        }
        while (accepted && !at_end(s, p, limit) && s.text[p.offset] == ' ') {
            pos saved = p;
            advance(f, s, p);
            measure_result m = measure(f, s, line_start(line), chars + 1, p.offset);
            if (m.width > width) {
                p = saved;
                break;
            }
            ++chars;
            best = m;
        }
    }
    if (!accepted) {
        if (!at_end(s, p, limit)) {
            advance(f, s, p);
            ++chars;
            best = measure(f, s, line_start(line), chars, p.offset);
        }
        while (!at_end(s, p, limit) && best.width < width) {
            pos saved = p;
            advance(f, s, p);
            measure_result m = measure(f, s, line_start(line), chars + 1, p.offset);
            if (m.width > width) {
                p = saved;
                break;
            }
            ++chars;
            best = m;
        }
        best = measure(f, s, line_start(line), chars, p.offset);
    }
    line.chars = chars;
    line.width = best.width;
    line.gaps = 0;
    if (f.character_mode && (text_flags & TXT_JUSTIFY) && !at_end(s, p, limit) && gaps != 0) {
        line.width = width;
        line.gaps = static_cast<int16_t>(gaps);
    }
    if (!at_end(s, p, limit) && is_blank(s.text[p.offset]))
        advance(f, s, p);
    return best;
}

bool ensure_lines(run_context *rc, lout_text *out, uint32_t needed)
{
    if (needed <= out->line_capacity)
        return true;
    if (needed > UINT16_MAX)
        return false;
    // Doubled, so that a text of many lines is not copied again for each line it takes.
    const uint32_t capacity = std::min<uint32_t>(UINT16_MAX, std::max<uint32_t>(needed, 2u * out->line_capacity));
    auto *grown = static_cast<txt_line *>(fmt_realloc(rc, out->lines, capacity * sizeof(txt_line)));
    if (!grown)
        return false;
    std::memset(grown + out->line_capacity, 0, (capacity - out->line_capacity) * sizeof(txt_line));
    out->lines = grown;
    out->line_capacity = static_cast<uint16_t>(capacity);
    return true;
}

int32_t spacing_of(const lout_text *out, int32_t height)
{
    switch (out->spacing) {
    case 1: return height / 2;
    case 2: return height;
    case 3: return out->custom_spacing;
    default: return 0;
    }
}

struct fill_result {
    bool placed = false;
    bool finished = false;
    int32_t spacing = 0;
};

fill_result txtfit_fill_lines(fitter &f, const txt_object *object, lout_text *out, uint32_t text_flags,
                       int32_t width, int32_t &y, int32_t height, uint32_t allowance, uint16_t si,
                       pos &p, uint32_t &limit, uint32_t &line_index, bool force)
{
    fill_result r;
    txt_segment &s = out->segments[si];
    if (s.text[0] == '\0') {
        if (!ensure_lines(f.rc, out, line_index + 1)) {
            f.status = FMT_ERR_REALLOC;
            return r;
        }
        txt_line &line = out->lines[line_index];
        line = txt_line{.segment = si,
                        .gaps = 0,
                        .chars = 0,
                        .scanner = {s.text, p.offset, limit},
                        .run = p.run,
                        .left = p.left,
                        .width = 0,
                        .baseline = 0,
                        .ascent = 0};
        if (line_per_cell(f)) {
            y += 1;
        } else {
            int32_t a, d, l;
            if (font_metrics(f, s.runs ? s.runs[0].font : nullptr, &a, &d, &l))
                return r;
            line.baseline = y + a;
            r.spacing = spacing_of(out, a + d + l);
            y += a + d + l + r.spacing;
        }
        if (y > height)
            y = height;
        ++line_index;
        r.placed = true;
        r.finished = true;
        return r;
    }
    uint32_t placed = 0;
    while (!at_end(s, p, limit) && y < height && placed < allowance) {
        if (!ensure_lines(f.rc, out, line_index + 1)) {
            f.status = FMT_ERR_REALLOC;
            return r;
        }
        txt_line &line = out->lines[line_index];
        const pos before = p;
        measure_result m = txtfit_fill_line(f, s, text_flags, width, p, limit, force, line);
        if (f.status)
            return r;
        if (line_per_cell(f)) {
            y += 1;
        } else {
            const int32_t h = m.ascent + m.descent + m.leading;
            if (static_cast<int64_t>(y) + h > height) {
                fmt_note_unfit_object(f.rc, object->name, 2);
                p = before;
                break;
            }
            r.spacing = spacing_of(out, h);
            line.baseline = y + m.ascent;
            line.ascent = m.ascent;
            y += h + r.spacing;
        }
        line.segment = si;
        ++line_index;
        ++placed;
        r.placed = true;
    }
    r.finished = at_end(s, p, limit);
    return r;
}

// Adds characters to the last line up to the width, ignoring word boundaries.
bool txtfit_squeeze_last_line(fitter &f, lout_text *out, uint32_t line_index, int32_t width, pos &p,
                       uint32_t &limit, int32_t &y)
{
    txt_line &line = out->lines[line_index];
    txt_segment &s = out->segments[line.segment];
    pos q = line_end(f, s, line);
    measure_result m = measure(f, s, line_start(line), line.chars, q.offset);
    const int32_t old_height = m.ascent + m.descent + m.leading;
    uint32_t chars = line.chars;
    while (m.width < width && !at_end(s, q, limit)) {
        pos saved = q;
        advance(f, s, q);
        measure_result n = measure(f, s, line_start(line), chars + 1, q.offset);
        if (f.character_mode && n.width > width) {
            q = saved;
            break;
        }
        ++chars;
        m = n;
    }
    if (chars != line.chars) {
        line.chars = chars;
        line.width = m.width;
        line.ascent = m.ascent;
        if (f.character_mode)
            line.gaps = 0;
        if (!line_per_cell(f))
            y += m.ascent + m.descent + m.leading - old_height;
        p = q;
    }
    return at_end(s, p, limit);
}

uint32_t text_length(const txt_segment &s) { return static_cast<uint32_t>(std::strlen(s.text)); }

} // namespace

void fmt_note_unfit_object(run_context *rc, const char *name, int32_t code)
{
    fmt_state *state = fmt_current_state(rc);
    if (state && !state->unfit_code) {
        state->unfit_object = name;
        state->unfit_code = code;
    }
}

uint32_t txtfit_font_metrics(run_context *rc, ui_font *font, int32_t *ascent, int32_t *descent,
                             int32_t *leading)
{
    fitter f(rc);
    return font_metrics(f, font, ascent, descent, leading);
}

uint32_t txtfit_measure_prefix(run_context *rc, uint32_t n, const txt_line *line,
                               const txt_run *runs, int32_t *width, int32_t *ascent,
                               int32_t *descent, int32_t *leading)
{
    fitter f(rc);
    txt_segment s{const_cast<txt_run *>(runs), line->scanner.text, 0, 0};
    pos p = line_start(*line);
    for (uint32_t i = 0; i < n && !at_end(s, p, line->scanner.limit); ++i)
        advance(f, s, p);
    measure_result m = measure(f, s, line_start(*line), n, p.offset);
    *width = m.width;
    *ascent = m.ascent;
    *descent = m.descent;
    *leading = m.leading;
    return f.status;
}

uint32_t txtfit_count_tabs(run_context *, const txt_segment *segment)
{
    uint32_t tabs = 0;
    for (const char *p = segment->text; p && *p; ++p)
        tabs += *p == '\t';
    return tabs;
}

void txtfit_tabs_to_blanks(run_context *, txt_segment *segments, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i)
        for (char *p = segments[i].text; p && *p; ++p)
            if (*p == '\t')
                *p = ' ';
}

namespace {

// The fitting of a text as it goes on, with the fitter it already has.
// `chars` is the characters of those bytes where the caller knows them, else kUncounted.
constexpr uint32_t kUncounted = UINT32_MAX;
uint32_t single_line(fitter &f, run_context *rc, const txt_object *object, lout_text *out, uint32_t bytes,
                     int32_t width, int32_t height, int32_t *needed, uint32_t chars = kUncounted)
{
    *needed = 0;
    if (!ensure_lines(rc, out, 1))
        return FMT_ERR_REALLOC;
    txt_segment &s = out->segments[0];
    if (chars == kUncounted)
        chars = txt_char_count(rc, s.text, bytes);
    CA_DEBUG_CHECK(chars == txt_char_count(rc, s.text, bytes));
    txt_line &line = out->lines[0];
    line = txt_line{.segment = 0,
                    .gaps = 0,
                    .chars = chars,
                    .scanner = {s.text, 0, text_length(s)},
                    .run = 0,
                    .left = static_cast<uint16_t>(chars > UINT16_MAX ? UINT16_MAX : chars),
                    .width = width,
                    .baseline = 0,
                    .ascent = 0};
    out->line_count = 1;
    if (line_per_cell(f)) {
        *needed = 1;
        return 0;
    }
    int32_t a, d, l;
    if (uint32_t status = font_metrics(f, s.runs ? s.runs[0].font : nullptr, &a, &d, &l))
        return status;
    line.baseline = a;
    line.ascent = chars ? a : 0;
    // A line with no font to measure (an empty text) still takes a cell where lines stack in
    // cells, as it does where each line is one.
    const int32_t h = a + d ? a + d : static_cast<int32_t>(f.cell_height);
    if (h > height) {
        if (object->vertical == SIZE_EXPAND || object->vertical == SIZE_VARIABLE ||
            (object->vertical == SIZE_CONTRACT && object->design_height > height)) {
            out->line_count = 0;
            return 0;
        }
        out->clipped = 1;
    } else {
        out->clipped = 0;
    }
    *needed = h;
    return 0;
}

} // namespace

uint32_t txtfit_single_line(run_context *rc, const txt_object *object, lout_text *out,
                            uint32_t bytes, int32_t width, int32_t height, int32_t *needed)
{
    fitter f(rc);
    return single_line(f, rc, object, out, bytes, width, height, needed);
}

namespace {

uint32_t fit_text(fitter &f, run_context *rc, const txt_object *object, lout_text *out, int32_t width,
                  int32_t height, uint32_t text_flags, const txt_position *start, txt_position *end,
                  int32_t *placed_any, int32_t *complete, int32_t *used_width, int32_t *used_height)
{
    *placed_any = 0;
    *complete = 0;
    *used_width = 0;
    *used_height = 0;
    *end = *start;
    uint32_t tabs0 = 0;
    if (!object->numeric_overflow && out->segment_count) {
        if (f.character_mode)
            tabs0 = txtfit_count_tabs(rc, &out->segments[0]);
        else
            txtfit_tabs_to_blanks(rc, out->segments, out->segment_count);
    }
    int32_t no_room = (width < 1 ? 1 : 0) | (height < 1 ? 2 : 0);
    auto unfit = [&](int32_t code) {
        fmt_note_unfit_object(rc, object->name, code);
        *placed_any = 0;
        *complete = 0;
        *used_width = 0;
        *used_height = 0;
        *end = *start;
        return 0u;
    };
    if (no_room)
        return unfit(no_room);
    if (out->segment_count == 0) {
        *complete = 1;
        return 0;
    }
    auto single = [&](uint32_t bytes, int32_t line_width, uint32_t chars = kUncounted) -> uint32_t {
        int32_t needed = 0;
        if (uint32_t status = single_line(f, rc, object, out, bytes, line_width, height, &needed, chars))
            return status;
        if (needed == 0)
            return unfit(2);
        *placed_any = 1;
        *complete = 1;
        *used_width = object->horizontal == SIZE_FIXED ? width : line_width;
        *used_height = needed;
        return 0;
    };
    // One line: measured in steps of 150 bytes so that a long text is rejected early.
    txt_segment &first = out->segments[0];
    const bool one_run = !first.runs || first.runs[0].count == 0 || first.runs[1].count == 0;
    if (out->segment_count == 1 && start->segment == 0 && start->offset == 0) {
        const uint32_t length = text_length(first);
        if ((!f.character_mode || (f.cell && tabs0 == 0)) && one_run) {
            int32_t previous = 0, measured = 0;
            bool fits = true;
            for (uint32_t step = 150;; step += 150) {
                uint32_t n = step < length ? step : length;
                int32_t toolkit = uitxma(f.toolkit, first.text, static_cast<int32_t>(n),
                                         first.runs ? first.runs[0].font : nullptr, 0, 1);
                measured = scale(toolkit, f.width_num, f.width_den);
                if (measured > width || toolkit < previous) {
                    fits = false;
                    break;
                }
                previous = toolkit;
                if (n == length)
                    break;
            }
            // A whole text of one run has that run's characters, counted as it was placed
            // (a run of the most a count holds may be one of several).
            if (fits)
                return single(length, measured,
                              first.runs && first.runs[0].count > 0 && first.runs[0].count < UINT16_MAX
                                  ? first.runs[0].count
                                  : kUncounted);
        } else if (f.character_mode && !f.cell && tabs0 == 0) {
            pos p{0, 0, 0};
            int32_t columns = 0;
            if (f.single_byte && !f.utf8) {
                columns = static_cast<int32_t>(length);
            } else {
                while (!at_end(first, p, length)) {
                    uint32_t k = char_length(f, first.text + p.offset);
                    columns += display_width(f, first.text + p.offset, k);
                    p.offset += k;
                }
            }
            if (columns <= width)
                return single(length, columns);
        }
    }
    if (object->numeric_overflow) {
        int32_t c = 1;
        if (!f.character_mode || f.cell) {
            int32_t toolkit = uitxma(f.toolkit, "*", 1, first.runs ? first.runs[0].font : nullptr, 0, 1);
            c = scale(toolkit, f.width_num, f.width_den);
        }
        const int32_t n = c == 0 ? 1 : width / c;
        if (uint32_t status = txt_segment_grow_text(rc, &first, static_cast<uint32_t>(n) + 1))
            return status;
        std::memset(first.text, '*', static_cast<size_t>(n));
        first.text[n] = '\0';
        if (first.runs && first.runs[0].count) {
            first.runs[0].count = static_cast<uint16_t>(n > UINT16_MAX ? UINT16_MAX : n);
            first.runs[1].count = 0;
        }
        // The asterisks replace the whole text: the other segments go, and with them what they
        // hold, or nothing would free it.
        for (uint16_t i = 1; i < out->segment_count; ++i)
            txt_segment_release(rc, &out->segments[i]);
        out->segment_count = 1;
        return single(static_cast<uint32_t>(n), c * n);
    }
    // The general case, line by line and segment by segment.
    const uint32_t limit_lines = object->no_line_limit ? 65535u : object->max_lines;
    uint16_t si = start->segment;
    pos p{start->offset, start->run, start->left};
    if (si < out->segment_count && p.offset == 0)
        p.left = run_count(out->segments[si], p.run);
    uint32_t line_index = 0;
    int32_t y = 0;
    bool last_placed = false, finished = false;
    int32_t spacing = 0;
    uint32_t limit = si < out->segment_count ? text_length(out->segments[si]) : 0;
    while (si < out->segment_count && line_index < limit_lines && y < height) {
        txt_segment &s = out->segments[si];
        if (p.offset == 0) {
            limit = text_length(s);
            if (f.character_mode) {
                uint32_t t = si == 0 ? tabs0 : txtfit_count_tabs(rc, &s);
                if (t > 0)
                    if (uint32_t status = txt_segment_grow_text(rc, &s, limit + 7 * t + 1))
                        return status;
            }
        }
        fill_result r = txtfit_fill_lines(f, object, out, text_flags, width, y, height,
                                   limit_lines - line_index, si, p, limit, line_index, false);
        if (f.status) {
            out->line_count = static_cast<uint16_t>(line_index);
            return f.status;
        }
        last_placed = r.placed;
        finished = r.finished;
        if (r.placed) {
            *placed_any = 1;
            spacing = r.spacing;
        }
        if (!r.finished)
            break;
        ++si;
        p = pos{0, 0, si < out->segment_count ? run_count(out->segments[si], 0) : uint16_t(0)};
        limit = si < out->segment_count ? text_length(out->segments[si]) : 0;
    }
    // Clipping an object that cannot grow: its last line takes what fits across.
    out->clipped = 0;
    const bool vertical_bound = object->vertical == SIZE_FIXED ||
                                (object->vertical == SIZE_CONTRACT && object->design_height <= height);
    const bool horizontal_bound = object->horizontal == SIZE_FIXED ||
                                  (object->horizontal == SIZE_CONTRACT && object->design_width <= width);
    auto next_segment = [&]() {
        ++si;
        p = pos{0, 0, si < out->segment_count ? run_count(out->segments[si], 0) : uint16_t(0)};
        limit = si < out->segment_count ? text_length(out->segments[si]) : 0;
    };
    if (vertical_bound && si < out->segment_count) {
        if (line_index == 0) {
            int32_t top = 0;
            fill_result r = txtfit_fill_lines(f, object, out, text_flags, width, top, INT_MAX, 1, si, p,
                                       limit, line_index, true);
            if (f.status)
                return f.status;
            bool done = r.finished;
            if (r.placed && !r.finished)
                done = txtfit_squeeze_last_line(f, out, line_index - 1, width, p, limit, top);
            if (r.placed) {
                *placed_any = 1;
                y = top;
                spacing = r.spacing;
            }
            if (done)
                next_segment();
            out->clipped = 1;
        } else if (last_placed && !finished) {
            if (txtfit_squeeze_last_line(f, out, line_index - 1, width, p, limit, y))
                next_segment();
            *placed_any = 1;
            out->clipped = 1;
        }
    }
    if (si >= out->segment_count)
        *complete = 1;
    else
        *complete = *placed_any && vertical_bound && horizontal_bound;
    out->line_count = static_cast<uint16_t>(line_index);
    end->segment = si;
    end->offset = p.offset;
    end->run = p.run;
    end->left = p.left;
    int32_t widest = 0;
    for (uint32_t i = 0; i < line_index; ++i)
        widest = out->lines[i].width > widest ? out->lines[i].width : widest;
    *used_width = object->horizontal == SIZE_FIXED ? width : widest;
    *used_height = line_index ? y - spacing : 0;
    return 0;
}

// A width measured by letters in the cells it reaches into.
int32_t cells_of(const fitter &f, int32_t width)
{
    return static_cast<int32_t>((static_cast<int64_t>(width) + f.cell - 1) / f.cell);
}

int32_t in_cell_units(const fitter &f, int32_t cells)
{
    return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(cells) * f.cell, INT_MAX));
}

} // namespace

uint32_t txtfit_fit_text(run_context *rc, const txt_object *object, lout_text *out, int32_t width,
                         int32_t height, uint32_t text_flags, const txt_position *start,
                         txt_position *end, int32_t *placed_any, int32_t *complete,
                         int32_t *used_width, int32_t *used_height)
{
    fitter f(rc);
    if (!f.cell)
        return fit_text(f, rc, object, out, width, height, text_flags, start, end, placed_any, complete,
                        used_width, used_height);
    // Measured by letters: the room across in the units of their widths, the lines' widths
    // back in the cells they reach into.
    txt_object across = *object;
    across.design_width = in_cell_units(f, object->design_width);
    // Stacked by their fonts' heights, the lines are measured down in the cell height's units
    // too, and the text takes the cells they reach into.
    const int64_t down = f.cell_height ? f.cell_height : 1;
    auto in_height_units = [down](int32_t cells) {
        return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(cells) * down, INT_MAX));
    };
    across.design_height = in_height_units(object->design_height);
    const uint32_t status = fit_text(f, rc, &across, out, in_cell_units(f, width), in_height_units(height), text_flags,
                                     start, end, placed_any, complete, used_width, used_height);
    for (uint16_t i = 0; i < out->line_count; ++i)
        out->lines[i].width = std::min(cells_of(f, out->lines[i].width), width);
    *used_width = std::min(cells_of(f, *used_width), width);
    *used_height = static_cast<int32_t>((static_cast<int64_t>(*used_height) + down - 1) / down);
    return status;
}

namespace {

// A byte below 0x80 is a character of its own in every set: the run's set is looked at only
// from the first byte that is not, and most texts have none.
bool plain_byte(const char *text, size_t at, size_t length)
{
    return at < length && text[at] && static_cast<unsigned char>(text[at]) < 0x80;
}

// The end of the plain bytes from `at` on, before `length`: eight at a time while eight are
// left, as every text placed is counted and then measured out again by its characters, most
// of them plain throughout.
size_t plain_end(const char *text, size_t at, size_t length)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    for (; length - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, text + at, sizeof word);
        // A byte at or above 0x80, or a terminator: the byte loop finds which.
        if ((word & kHighs) || ((word - kOnes) & ~word & kHighs))
            break;
    }
    while (plain_byte(text, at, length))
        ++at;
    return at;
}

} // namespace

uint32_t txt_char_count(run_context *rc, const char *text, size_t length)
{
    size_t at = plain_end(text, 0, length);
    auto n = static_cast<uint32_t>(at);
    if (at == length || !text[at])
        return n;
    fitter f(rc);
    for (; at < length && text[at]; ++n)
        at += char_length(f, text + at);
    return n;
}

size_t txt_char_bytes(run_context *rc, const char *text, size_t length, uint32_t chars)
{
    // A character takes a byte at least and none steps over a terminator: as many characters
    // as bytes, a line's whole text mostly, take every byte before the first terminator.
    if (chars >= length)
        return length ? strnlen(text, length) : 0;
    // Each plain byte is a character: the plain ones before the chars'th are passed at once.
    size_t at = plain_end(text, 0, std::min<size_t>(length, chars));
    auto n = static_cast<uint32_t>(at);
    if (n < chars && at < length && text[at]) {
        fitter f(rc);
        for (; n < chars && at < length && text[at]; ++n)
            at += char_length(f, text + at);
    }
    return std::min(at, length);
}

namespace {

// A segment's run list for its text, already in place: a run counts at most 65535
// characters, so a longer text takes several runs of one font.
void set_runs(run_context *rc, txt_segment *segment, uint32_t length, ui_font *font)
{
    // Counted in the terminated copy: the text given may be a piece of a longer value, and a
    // character's bytes are looked at up to a terminator.
    uint32_t left = txt_char_count(rc, segment->text, length);
    const uint32_t runs = left / UINT16_MAX + 1;
    for (uint32_t i = 0; i < runs; ++i) {
        uint32_t n = left > UINT16_MAX ? UINT16_MAX : left;
        segment->runs[i] = txt_run{font, static_cast<uint16_t>(n)};
        left -= n;
    }
    segment->runs[runs] = txt_run{font, 0};
}

}  // namespace

uint32_t txt_segment_make(run_context *rc, txt_segment *segment, const char *text, size_t length,
                          ui_font *font)
{
    *segment = txt_segment{};
    segment->text = static_cast<char *>(fmt_alloc(rc, length + 1));
    if (!segment->text)
        return FMT_ERR_ALLOC;
    std::memcpy(segment->text, text, length);
    segment->text[length] = '\0';
    const uint32_t runs = txt_char_count(rc, segment->text, length) / UINT16_MAX + 1;
    segment->runs = static_cast<txt_run *>(fmt_alloc(rc, (runs + 1) * sizeof(txt_run)));
    if (!segment->runs) {
        fmt_free(rc, segment->text);
        segment->text = nullptr;
        return FMT_ERR_ALLOC;
    }
    segment->capacity = static_cast<uint32_t>(length + 1);
    set_runs(rc, segment, static_cast<uint32_t>(length), font);
    return 0;
}

void txt_segment_place(run_context *rc, txt_segment *segment, const char *text, size_t length, ui_font *font,
                       char *text_room, txt_run *run_room)
{
    segment->text = text_room;
    segment->runs = run_room;
    segment->capacity = static_cast<uint32_t>(length + 1);
    segment->in_array = 1;
    std::memcpy(segment->text, text, length);
    segment->text[length] = '\0';
    set_runs(rc, segment, static_cast<uint32_t>(length), font);
}

uint32_t txt_segment_grow_text(run_context *rc, txt_segment *segment, uint32_t size)
{
    if (segment->capacity >= size)
        return 0;
    if (segment->in_array != 1) {
        char *grown = static_cast<char *>(fmt_realloc(rc, segment->text, size));
        if (!grown)
            return FMT_ERR_REALLOC;
        segment->text = grown;
        segment->capacity = size;
        return 0;
    }
    // The run list stays in the array's block with the segment; only the text moves out, so
    // the segment then holds a text of its own and a run list of the array's.
    auto *moved = static_cast<char *>(fmt_alloc(rc, size));
    if (!moved)
        return FMT_ERR_REALLOC;
    std::memcpy(moved, segment->text, segment->capacity);
    segment->text = moved;
    segment->capacity = size;
    segment->in_array = 2;
    return 0;
}

void txt_segment_release(run_context *rc, txt_segment *segment)
{
    if (segment->in_array != 1)
        fmt_free(rc, segment->text);
    if (!segment->in_array)
        fmt_free(rc, segment->runs);
    *segment = txt_segment{};
}

void text_free_segments(run_context *rc, txt_segment *segments, uint16_t count)
{
    if (!segments)
        return;
    for (uint16_t i = 0; i < count; ++i)
        txt_segment_release(rc, &segments[i]);
    fmt_free(rc, segments);
}

void lout_text_free_lines(run_context *rc, lout_text *out)
{
    fmt_free(rc, out->lines);
    out->lines = nullptr;
    out->line_capacity = 0;
    out->line_count = 0;
}
