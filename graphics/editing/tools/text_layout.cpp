// Line layout and measurement over a text edit buffer: breaking into lines at the box width,
// vertical placement by the line spacing, horizontal placement by the justification, and the
// caret's x for a position and the position under a point. After an edit only the lines from
// the edited one to the first that starts where it started before are measured again.
//
//   vgttpt  incremental layout;  vgttls  spacing;  vgtthj  justification
//   vgttgl, vgttcc, vgttcm  line of a position, caret x, position under a point
//   vgtttc, vgttcb, vgttdc  run lists for measuring and drawing;  vgttwh  size in drawing units
//   vgttpt_bidi_carets  the caret table of a bidirectional line
//
// With the context's bidirectional support on, a line is reordered for display by the
// toolkit's reordering call, which gives the visual place and the own class of each
// character. The layout then resolves what a class leaves open from where the reordering put
// the character: a neutral or a digit takes the direction of the neighbour it reads on with,
// and digits that read left to right inside a right-to-left stretch (a number in Hebrew or
// Arabic text) become class 4. The caret tables then hold one x per caret position, and a
// line's cells are laid out left to right in visual order, each as wide as its character.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "text_internal.h"

using namespace vgtt;

namespace {

bool right_to_left(vg_context *ctx, const vg_text_buffer *b) {
    if (!bidi_on(ctx))
        return false;
    if (b->direction == 8)
        return true;
    if (b->direction == 4)
        return false;
    return ctx->direction->reading_order != 1;
}

// The encoding buffer of the state grown to `size` bytes.
bool encoding_room(vg_context *ctx, vg_text_edit_state *state, uint32_t size) {
    if (state->encoding_size >= size)
        return true;
    void *p = state->encoding;
    vg_status acc = 0;
    if (merge(acc, vg_realloc(ctx, &p, size)) || !p)
        return false;
    state->encoding = static_cast<uint8_t *>(p);
    state->encoding_size = size;
    return true;
}

// Right edges of first..last from the start, a newline taking no width; `out` holds
// last - first + 1 entries.
void measure(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t first, uint32_t last,
             std::vector<int16_t> &out) {
    const uint32_t n = last - first + 1;
    out.assign(n, 0);
    vg_text_run_list runs{};
    const int32_t count = vgtttc(ctx, state, b, first, last, &runs);
    if (count > 0) {
        int64_t bytes = 0;
        for (int32_t i = 0; i < count; ++i)
            bytes += runs.lengths[i];
        std::vector<int16_t> offsets(size_t(bytes) + 2, 0);
        uitxmd(ctx->util.toolkit, runs.texts, runs.lengths, runs.fonts, count, 0, 1, offsets.data());
        // The toolkit counts the characters it decodes; a run's encoding can only give as many
        // or more, so the first n entries are the characters' edges.
        std::copy(offsets.begin(), offsets.begin() + std::min<size_t>(n, offsets.size()), out.begin());
    }
    vgttdc(ctx, &runs);
    for (uint32_t i = 0; i < n; ++i)
        if (vgtt_char(state, b, first + i) == '\n')
            out[i] = i ? out[i - 1] : 0;
}

void line_metrics(const vg_text_buffer *b, uint32_t first, uint32_t last, int16_t &ascent, int16_t &height) {
    ascent = 0;
    height = 0;
    uint8_t seen = 255;
    for (uint32_t i = first; i <= last && i < b->count; ++i) {
        const uint8_t f = b->font_indexes[i];
        if (f == seen)
            continue;
        seen = f;
        ascent = std::max(ascent, b->fonts[f].ascent);
        height = std::max(height, b->fonts[f].height);
    }
}

// The width of one character in its display font.
int32_t char_width(vg_context *ctx, vg_text_edit_state *state, const vg_text_buffer *b, uint32_t i) {
    const vg_text_font_entry &e = b->fonts[b->font_indexes[i]];
    char bytes[8];
    size_t n = 1;
    if (!wide(state))
        bytes[0] = char(vgtt_char(state, b, i));
    else if ((n = encode(ctx, &e, vgtt_char(state, b, i), bytes, sizeof bytes)) == 0) {
        bytes[0] = '?';
        n = 1;
    }
    return uitxma(ctx->util.toolkit, bytes, int32_t(n), e.display_font, 0, 1);
}

// The width of first..last laid end to end.
int32_t range_width(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t first, uint32_t last) {
    vg_text_run_list runs{};
    const int32_t count = vgtttc(ctx, state, b, first, last, &runs);
    ui_extent extent{};
    if (count <= 0 || uitxmf(ctx->util.toolkit, runs.texts, runs.lengths, runs.fonts, count, 0, 1, -1, &extent) != 0)
        extent.width = 0;
    vgttdc(ctx, &runs);
    return extent.width;
}

bool is_digit_class(uint8_t own) { return own == 4 || own == 5; }

// A bracket read right to left is shown as its mirror image, so that it still opens towards
// what it encloses.
uint32_t mirrored(uint32_t code) {
    switch (code) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    case '<': return '>';
    case '>': return '<';
    default: return code;
    }
}

} // namespace

namespace vgtt {
void vgttpt_bidi_carets(const bidi_line &line, bool rtl, int16_t *caret);
}

namespace {

// One bidirectional line from pos (its paragraph ending at pend): where it ends, its caret
// table (one entry per caret position) and its width. A wrapped line keeps the longest run of
// whole words that fits, or of characters when not even one word does; a closing newline,
// and the blank after a word that ended the line, join it with the caret of the line's end.
int16_t bidi_line_break(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t pos, uint32_t pend,
                        bool rtl, uint32_t &end, std::vector<int16_t> &carets) {
    const bool newline = vgtt_char(state, b, pend) == '\n';
    if (newline && pend == pos) {
        end = pend;
        carets.assign(2, 0);
        return 0;
    }
    const uint32_t measured_last = newline ? pend - 1 : pend;
    end = measured_last;
    if (b->wrap && range_width(ctx, state, b, pos, measured_last) > b->box_width) {
        bool fitted = false;
        for (uint32_t j = pos + 1; j <= measured_last; ++j) {
            if (!vgttsp(ctx, state, b, j) || vgttsp(ctx, state, b, j - 1))
                continue;
            if (range_width(ctx, state, b, pos, j - 1) > b->box_width)
                break;
            end = j - 1;
            fitted = true;
        }
        if (!fitted) {
            end = pos;
            while (end < measured_last && range_width(ctx, state, b, pos, end + 1) <= b->box_width)
                ++end;
        }
    }
    bidi_line line;
    const uint32_t n = end - pos + 1;
    carets.assign(n + 1, 0);
    if (reorder_line(ctx, state, b, pos, end, rtl, true, line))
        vgttpt_bidi_carets(line, rtl, carets.data());
    const int16_t width = rtl ? carets[0] : carets[n];
    const bool word_break = end < measured_last && vgttsp(ctx, state, b, end + 1) && end + 1 != b->count - 1;
    if ((newline && end == measured_last) || word_break) {
        ++end;
        carets.push_back(carets[n]);
    }
    return width;
}

} // namespace

namespace vgtt {

bool paragraph_rtl(vg_context *ctx, const vg_text_buffer *b) { return right_to_left(ctx, b); }

bool reorder_line(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t first, uint32_t last,
                  bool rtl, bool measured, bidi_line &out) {
    out = bidi_line{};
    if (b->count == 0 || first > last || first >= b->count)
        return false;
    last = std::min(last, b->count - 1);
    const uint32_t n = last - first + 1;
    vg_text_run_list runs{};
    const int32_t count = vgtttc(ctx, state, b, first, last, &runs);
    if (count <= 0) {
        vgttdc(ctx, &runs);
        return false;
    }
    // The toolkit answers per character it decodes; the encoded runs decode to at least as
    // many entries as there are characters, never fewer.
    size_t bytes = 0;
    for (int32_t k = 0; k < count; ++k)
        bytes += size_t(std::max(runs.lengths[k], 0));
    const size_t room = std::max<size_t>(bytes, n) + 2;
    std::vector<int16_t> offsets(room, 0);
    std::vector<uint16_t> visual(room, 0), logical(room, 0);
    std::vector<uint8_t> own(room, 1);
    const int status = uitxcpc(ctx->util.toolkit, runs.texts, runs.lengths, runs.fonts, count, 0, rtl ? 2 : 1, 0,
                               offsets.data(), visual.data(), logical.data(), own.data());
    vgttdc(ctx, &runs);
    out.n = n;
    out.vis.assign(n + 1, 0);
    out.log.assign(n + 1, 0);
    out.cls.assign(n + 1, 1);
    bool mapped = status == 0;
    for (uint32_t i = 0; mapped && i < n; ++i)
        mapped = visual[i] < n && logical[visual[i]] == i;
    for (uint32_t i = 0; i < n; ++i) {
        out.vis[i] = mapped ? visual[i] : i;
        out.log[out.vis[i]] = i;
        if (!mapped)
            own[i] = 1;
    }
    out.vis[n] = out.log[n] = n;

    // Directions: strong characters keep theirs; the others read on with the neighbour whose
    // cell is next to theirs in the same order, else with the character before.
    std::vector<uint8_t> dir(n, 1);
    for (uint32_t i = 0; i < n; ++i) {
        if (own[i] == 1 || own[i] == 2) {
            dir[i] = own[i];
            continue;
        }
        const uint32_t v = out.vis[i];
        if (i > 0 && out.vis[i - 1] + 1 == v)
            dir[i] = 1;
        else if (i > 0 && out.vis[i - 1] == v + 1)
            dir[i] = 2;
        else if (i + 1 < n && out.vis[i + 1] == v + 1)
            dir[i] = 1;
        else if (i + 1 < n && out.vis[i + 1] + 1 == v)
            dir[i] = 2;
        else
            dir[i] = i > 0 ? dir[i - 1] : (rtl ? 2 : 1);
    }
    // Stretches read left to right: a number (digits without a letter among them) after
    // right-to-left text, or at the start of a right-to-left paragraph, is class 4.
    for (uint32_t s = 0; s < n;) {
        if (dir[s] == 2) {
            out.cls[s++] = 2;
            continue;
        }
        uint32_t e = s;
        while (e + 1 < n && dir[e + 1] == 1 && out.vis[e + 1] == out.vis[e] + 1)
            ++e;
        bool letter = false, digit = false;
        for (uint32_t i = s; i <= e; ++i) {
            letter = letter || own[i] == 1;
            digit = digit || is_digit_class(own[i]);
        }
        const bool after_rtl = s == 0 ? rtl : dir[s - 1] == 2;
        for (uint32_t i = s; i <= e; ++i)
            out.cls[i] = digit && !letter && after_rtl ? 4 : is_digit_class(own[i]) ? 5 : 1;
        s = e + 1;
    }
    if (!measured)
        return true;

    // Cell boundaries: the toolkit gives where reading each character ends, its right edge
    // when it reads left to right and its left edge otherwise; a boundary that neither
    // neighbour gives is the cell before it plus that character's width.
    out.edge.assign(n + 1, INT32_MIN);
    out.edge[0] = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t at = mapped ? offsets[i + 1] : 0;
        if (!mapped)
            continue;
        if (own[i] == 1 || own[i] == 5)
            out.edge[out.vis[i] + 1] = at;
        else if (out.vis[i] > 0)
            out.edge[out.vis[i]] = at;
    }
    for (uint32_t v = 0; v < n; ++v)
        if (out.edge[v + 1] == INT32_MIN || !mapped)
            out.edge[v + 1] = out.edge[v] + char_width(ctx, state, b, first + out.log[v]);
    return true;
}

void vgttpt_bidi_carets(const bidi_line &line, bool rtl, int16_t *caret) {
    const uint32_t n = line.n;
    if (n == 0) {
        caret[0] = 0;
        return;
    }
    auto left = [&](uint32_t i) { return int16_t(line.edge[line.vis[std::min(i, n - 1)]]); };
    auto right = [&](uint32_t i) { return int16_t(line.edge[line.vis[std::min(i, n - 1)] + 1]); };
    caret[0] = rtl ? int16_t(line.edge[n]) : 0;
    for (uint32_t i = 0; i < n; ++i)
        caret[i + 1] = line.cls[i] == 2 ? left(i) : right(i);
    uint32_t segment = 0, number = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = line.cls[i], next = i + 1 < n ? line.cls[i + 1] : (rtl ? 2 : 1);
        if (c == next)
            continue;
        if (!rtl) {
            switch (c) {
            case 1: if (next != 5) segment = i + 1; break;
            case 2:
                if (next != 4)
                    caret[i + 1] = right(segment);
                else
                    number = i + 1;
                break;
            case 4: caret[i + 1] = next != 2 ? right(segment) : left(number); break;
            case 5: if (next != 1) segment = i + 1; break;
            default: break;
            }
        } else {
            switch (c) {
            case 1:
            case 5:
                if (next != (c == 1 ? 5 : 1)) {
                    caret[i + 1] = left(segment);
                    segment = i + 1;
                }
                break;
            case 2: segment = i + 1; break;
            case 4:
                caret[i + 1] = left(segment);
                segment = i + 1;
                break;
            default: break;
            }
        }
    }
}

} // namespace vgtt

uint32_t vgttgl(const vg_text_buffer *b, uint32_t position) {
    if (!b->line_count)
        return 0;
    for (uint32_t i = 0; i < b->line_count; ++i)
        if (b->lines[i].first <= position && position <= b->lines[i].last)
            return i;
    return b->line_count - 1;
}

int32_t vgtttc(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t first, uint32_t last,
               vg_text_run_list *runs) {
    *runs = vg_text_run_list{};
    if (b->count == 0 || first > last || first >= b->count)
        return 0;
    last = std::min(last, b->count - 1);
    int32_t count = 0;
    for (uint32_t i = first; i <= last; ++i)
        if (i == first || b->font_indexes[i] != b->font_indexes[i - 1])
            ++count;
    vg_status acc = 0;
    runs->texts = static_cast<const char **>(take(ctx, acc, count * sizeof(char *)));
    runs->fonts = static_cast<ui_font **>(take(ctx, acc, count * sizeof(ui_font *)));
    runs->lengths = static_cast<int32_t *>(take(ctx, acc, count * sizeof(int32_t)));
    if (!runs->texts || !runs->fonts || !runs->lengths || (wide(state) && !encoding_room(ctx, state, (last - first + 1) * 4 + 4))) {
        vgttdc(ctx, runs);
        return 0;
    }
    runs->count = count;
    uint32_t c = first, made = 0;
    for (int32_t k = 0; k < count; ++k) {
        uint32_t e = c;
        while (e < last && b->font_indexes[e + 1] == b->font_indexes[c])
            ++e;
        const vg_text_font_entry &entry = b->fonts[b->font_indexes[c]];
        runs->fonts[k] = entry.display_font;
        if (!wide(state)) {
            runs->texts[k] = static_cast<const char *>(b->characters) + c;
            runs->lengths[k] = int32_t(e - c + 1);
        } else {
            char *out = reinterpret_cast<char *>(state->encoding) + made;
            size_t length = 0;
            const size_t room = state->encoding_size - made;
            for (uint32_t j = c; j <= e; ++j) {
                const size_t w = encode(ctx, &entry, vgtt_char(state, b, j), out + length, room - length);
                if (w == 0 && length < room)
                    out[length++] = '?';
                length += w;
            }
            if (entry.info_block.shift_byte && length < room)
                out[length++] = char(entry.info_block.shift_byte);
            runs->texts[k] = out;
            runs->lengths[k] = int32_t(length);
            made += uint32_t(length);
        }
        c = e + 1;
    }
    return count;
}

namespace vgtt {

std::vector<drawn_piece> drawn_pieces(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t first,
                                      const bidi_line &line) {
    const uint32_t n = line.n;
    auto index_at = [&](uint32_t v) { return b->font_indexes[first + line.log[v]]; };
    auto code_at = [&](uint32_t v) { return vgtt_char(state, b, first + line.log[v]); };
    // A letter read right to left: the toolkit reorders only a text holding such letters
    // (none stand below U+0590), and a bracket read so stands mirrored on its own.
    auto leftward = [&](uint32_t v) { return line.cls[line.log[v]] == 2 && code_at(v) >= 0x590; };
    std::vector<drawn_piece> pieces;
    for (uint32_t v = 0; v < n;) {
        const uint8_t index = index_at(v);
        const bool letters = leftward(v);
        uint32_t w = v + 1;
        while (w < n && index_at(w) == index && leftward(w) == letters &&
               (!letters || line.log[w] + 1 == line.log[w - 1]))
            ++w;
        const vg_text_font_entry &entry = b->fonts[index];
        drawn_piece piece{v, index, {}};
        for (uint32_t k = v; k < w; ++k) {
            const uint32_t cell = letters ? w - 1 - (k - v) : k;
            const uint32_t code = letters ? code_at(cell) : line.cls[line.log[cell]] == 2 ? mirrored(code_at(cell))
                                                                                            : code_at(cell);
            if (!wide(state)) {
                piece.text += char(code);
                continue;
            }
            char bytes[8];
            const size_t written = encode(ctx, &entry, code, bytes, sizeof bytes);
            piece.text.append(written ? bytes : "?", written ? written : 1);
        }
        if (wide(state) && entry.info_block.shift_byte)
            piece.text += char(entry.info_block.shift_byte);
        pieces.push_back(std::move(piece));
        v = w;
    }
    return pieces;
}

} // namespace vgtt

int32_t vgttcb(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t first, uint32_t last,
               vg_text_run_list *runs) {
    *runs = vg_text_run_list{};
    bidi_line line;
    if (!reorder_line(ctx, state, b, first, last, paragraph_rtl(ctx, b), false, line))
        return 0;
    const uint32_t n = line.n;
    auto index_at = [&](uint32_t v) { return b->font_indexes[first + line.log[v]]; };
    int32_t count = 0;
    for (uint32_t v = 0; v < n; ++v)
        if (v == 0 || index_at(v) != index_at(v - 1))
            ++count;
    vg_status acc = 0;
    runs->texts = static_cast<const char **>(take(ctx, acc, count * sizeof(char *)));
    runs->fonts = static_cast<ui_font **>(take(ctx, acc, count * sizeof(ui_font *)));
    runs->lengths = static_cast<int32_t *>(take(ctx, acc, count * sizeof(int32_t)));
    // The reordered characters live in the encoding buffer until the next run list.
    const uint32_t room = n * (wide(state) ? 4 : 1) + 4 * uint32_t(count) + 4;
    if (!runs->texts || !runs->fonts || !runs->lengths || !encoding_room(ctx, state, room)) {
        vgttdc(ctx, runs);
        return 0;
    }
    runs->count = count;
    char *out = reinterpret_cast<char *>(state->encoding);
    size_t made = 0;
    uint32_t v = 0;
    for (int32_t k = 0; k < count; ++k) {
        const vg_text_font_entry &entry = b->fonts[index_at(v)];
        runs->fonts[k] = entry.display_font;
        runs->texts[k] = out + made;
        const size_t start = made;
        const uint8_t index = index_at(v);
        for (; v < n && index_at(v) == index; ++v) {
            uint32_t code = vgtt_char(state, b, first + line.log[v]);
            if (line.cls[line.log[v]] == 2)
                code = mirrored(code);
            if (!wide(state)) {
                out[made++] = char(code);
                continue;
            }
            const size_t w = encode(ctx, &entry, code, out + made, room - made);
            if (w == 0)
                out[made++] = '?';
            made += w;
        }
        if (wide(state) && entry.info_block.shift_byte && made < room)
            out[made++] = char(entry.info_block.shift_byte);
        runs->lengths[k] = int32_t(made - start);
    }
    return count;
}

void vgttdc(vg_context *ctx, vg_text_run_list *runs) {
    vg_free(ctx, runs->texts);
    vg_free(ctx, runs->fonts);
    vg_free(ctx, runs->lengths);
    *runs = vg_text_run_list{};
}

int32_t vgttls(vg_text_edit_state *state, vg_text_buffer *b) {
    int32_t y = b->box_y;
    int32_t spacing = 0;
    if (b->spacing_kind == 3) {
        const vg_point p{b->custom_spacing, 0};
        vg_point v{};
        if (vgucpt(&state->transform, &p, &v, 1) == 0)
            spacing = v.x;
    }
    for (uint32_t i = 0; i < b->line_count; ++i) {
        vg_text_layout_line &l = b->lines[i];
        l.top = int16_t(y);
        l.baseline = int16_t(l.top + l.ascent);
        int32_t h = l.height;
        switch (b->spacing_kind) {
        case 1: h = l.height * 3 / 2; break;
        case 2: h = l.height * 2; break;
        case 3: h = l.height + spacing; break;
        default: break;
        }
        l.bottom = int16_t(l.top + h);
        y = l.bottom + 1;
    }
    const int16_t text_height = b->line_count ? b->lines[b->line_count - 1].bottom : 0;
    b->box_height = text_height;
    if (b->fixed_height && b->fixed_height < text_height)
        b->fixed_height = 0;
    if (b->fixed_height)
        b->box_height = b->fixed_height;
    return 0;
}

void vgtthj(vg_context *ctx, vg_text_buffer *b) {
    uint8_t j = b->justification;
    if (j == 48 || j == 64) {
        const bool rtl = right_to_left(ctx, b);
        j = (j == 48) == !rtl ? 0 : 32;
    }
    for (uint32_t i = 0; i < b->line_count; ++i) {
        vg_text_layout_line &l = b->lines[i];
        if (j == 16)
            l.x = int16_t(b->box_x + (b->box_width - l.width) / 2);
        else if (j == 32)
            l.x = int16_t(b->box_x + b->box_width - l.width - 1);
        else
            l.x = b->box_x;
    }
}

void vgttpt(vg_context *ctx, vg_text_edit_state *state, int32_t delta, int incremental) {
    vg_text_buffer *b = &state->buffer;
    const int16_t old_width = b->box_width, old_height = b->box_height;
    if (b->line_count == 0)
        incremental = 0;
    uint32_t start = incremental ? vgttgl(b, state->caret) : 0;
    if (incremental && start > 0 && start < b->line_count) {
        const vg_text_layout_line &before = b->lines[start - 1];
        const bool wrapped = before.last < b->count && vgtt_char(state, b, before.last) != '\n';
        if (wrapped) {
            bool pull_back = b->lines[start].first == state->caret;
            if (!pull_back) {
                pull_back = true;
                for (uint32_t i = b->lines[start].first + 1; i < state->caret && i < b->count; ++i)
                    if (vgttsp(ctx, state, b, i)) {
                        pull_back = false;
                        break;
                    }
            }
            if (pull_back)
                --start;
        }
    }
    if (start >= b->line_count)
        start = 0;
    uint32_t pos = start < b->line_count && start > 0 ? b->lines[start].first : 0;
    if (start == 0)
        pos = 0;
    int32_t y = start > 0 ? b->lines[start].top : b->box_y;
    const uint32_t threshold = state->selection ? state->selection_last + 1 : state->caret + 1;
    std::vector<vg_text_layout_line> built;
    built.reserve(VG_TEXT_LINE_STEP);
    uint32_t keep_from = b->line_count; // old lines kept from this index
    bool synchronised = false;
    std::vector<int16_t> edges;
    int16_t prev_ascent = state->insertion_font.ascent, prev_height = state->insertion_font.height;
    const bool right_just = b->justification == 32;
    const bool bidi = bidi_on(ctx), rtl = right_to_left(ctx, b);
    for (;;) {
        vg_text_layout_line l{};
        l.changed = 1;
        if (pos >= b->count) {
            l.first = l.last = b->count;
            l.top = int16_t(y);
            l.ascent = prev_ascent;
            l.height = prev_height;
            built.push_back(l);
            break;
        }
        uint32_t pend = pos;
        while (pend < b->count - 1 && vgtt_char(state, b, pend) != '\n')
            ++pend;
        uint32_t end = pend;
        if (bidi) {
            l.width = bidi_line_break(ctx, state, b, pos, pend, rtl, end, edges);
        } else {
            measure(ctx, state, b, pos, pend, edges);
            if (b->wrap) {
                const uint32_t n = pend - pos + 1;
                uint32_t k = 1;
                while (k < n && edges[k] <= b->box_width)
                    ++k;
                if (k < n) {
                    end = pos + k - 1;
                    for (uint32_t j = std::min(b->count - 1, pos + k); j >= pos + 1; --j)
                        if (vgttsp(ctx, state, b, j)) {
                            end = j;
                            break;
                        }
                }
            }
            const uint32_t n = end - pos + 1;
            edges.resize(n);
            l.width = edges[n - 1];
            if (right_just && n > 1 && vgttsp(ctx, state, b, end))
                l.width = edges[n - 2];
        }
        void *p = nullptr;
        vg_status acc = 0;
        if (!merge(acc, vg_alloc(ctx, &p, edges.size() * sizeof(int16_t))) && p)
            std::copy(edges.begin(), edges.end(), static_cast<int16_t *>(p));
        l.carets = static_cast<int16_t *>(p);
        l.first = pos;
        l.last = end;
        const bool finished = end == b->count - 1 && vgtt_char(state, b, end) != '\n';
        line_metrics(b, pos, end, l.ascent, l.height);
        prev_ascent = l.ascent;
        prev_height = l.height;
        l.top = int16_t(y);
        y += l.height;
        built.push_back(l);
        if (finished)
            break;
        pos = end + 1;
        if (incremental && pos > threshold) {
            for (uint32_t j = start + 1; j < b->line_count; ++j) {
                const vg_text_layout_line &old = b->lines[j];
                if (old.first < state->caret)
                    continue;
                if (int64_t(old.first) + delta == int64_t(pos)) {
                    keep_from = j;
                    synchronised = true;
                    break;
                }
            }
            if (synchronised)
                break;
        }
    }
    // Lines start..keep_from-1 are replaced; the kept ones move by the delta.
    const uint32_t old_count = b->line_count;
    const uint32_t replaced_end = synchronised ? keep_from : old_count;
    for (uint32_t i = start; i < replaced_end && i < old_count; ++i) {
        vg_free(ctx, b->lines[i].carets);
        b->lines[i].carets = nullptr;
    }
    const uint32_t kept = synchronised ? old_count - keep_from : 0;
    const uint32_t new_count = start + uint32_t(built.size()) + kept;
    if (new_count > b->line_capacity) {
        void *p = b->lines;
        vg_status acc = 0;
        if (merge(acc, vg_realloc(ctx, &p, (new_count + VG_TEXT_LINE_STEP) * sizeof(vg_text_layout_line))) || !p) {
            for (auto &l : built)
                vg_free(ctx, l.carets);
            b->line_count = start; // what is left is consistent; a later layout rebuilds the rest
            return;
        }
        b->lines = static_cast<vg_text_layout_line *>(p);
        b->line_capacity = new_count + VG_TEXT_LINE_STEP;
    }
    if (kept) {
        std::memmove(b->lines + start + built.size(), b->lines + keep_from, kept * sizeof(vg_text_layout_line));
        const int32_t shift = y - b->lines[start + built.size()].top;
        for (uint32_t i = 0; i < kept; ++i) {
            vg_text_layout_line &l = b->lines[start + built.size() + i];
            l.first = uint32_t(int64_t(l.first) + delta);
            l.last = uint32_t(int64_t(l.last) + delta);
            if (shift) {
                l.top = int16_t(l.top + shift);
                l.baseline = int16_t(l.baseline + shift);
                l.bottom = int16_t(l.bottom + shift);
                l.changed = 1;
            }
        }
    }
    std::copy(built.begin(), built.end(), b->lines + start);
    b->line_count = new_count;
    if (!b->wrap) {
        int32_t widest = 0;
        for (uint32_t i = 0; i < b->line_count; ++i)
            widest = std::max<int32_t>(widest, b->lines[i].width);
        b->box_width = int16_t(1 + std::max<int32_t>(2 * state->insertion_font.width_metric, widest));
    }
    vgttls(state, b);
    vgtthj(ctx, b);
    if (b->box_width != old_width || b->box_height != old_height)
        state->full_redraw = 1;
}

int16_t vgttcc(vg_context *ctx, const vg_text_buffer *b, uint32_t position, uint32_t *line, int16_t *x) {
    const uint32_t i = vgttgl(b, position);
    if (line)
        *line = i;
    int16_t cx = 0;
    if (b->line_count) {
        const vg_text_layout_line &l = b->lines[i];
        cx = l.x;
        if (bidi_on(ctx)) {
            // one entry per caret position: before each character and after the last
            if (l.carets && l.first < b->count && position >= l.first)
                cx = int16_t(l.x + l.carets[std::min(position - l.first, l.last - l.first + 1)]);
        } else if (position != l.first && l.carets && position > l.first) {
            cx = int16_t(l.x + l.carets[std::min(position - l.first - 1, l.last - l.first)]);
        }
    }
    if (x)
        *x = cx;
    return cx;
}

uint32_t vgttcm(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, int16_t x, int16_t y, int nearest) {
    if (!b->line_count)
        return 0;
    uint32_t i = 0;
    while (i + 1 < b->line_count && b->lines[i].bottom < y)
        ++i;
    const vg_text_layout_line &l = b->lines[i];
    if (l.first >= b->count)
        return b->count;
    if (bidi_on(ctx)) {
        if (!l.carets)
            return l.first;
        const uint32_t n = l.last - l.first + 1;
        uint32_t best = 0;
        for (uint32_t k = 1; k <= n; ++k)
            if (std::abs(x - (l.x + l.carets[k])) < std::abs(x - (l.x + l.carets[best])))
                best = k;
        return l.first + best;
    }
    if (x <= l.x || !l.carets)
        return l.first;
    const uint32_t n = l.last - l.first + 1;
    uint32_t k = 0;
    while (k < n && !(x < l.x + l.carets[k]))
        ++k;
    if (k == n) {
        if (!nearest)
            return l.last;
        const uint32_t c = vgtt_char(state, b, l.last);
        return (c == '\n' || vgttsp(ctx, state, b, l.last)) ? l.last : l.last + 1;
    }
    if (!nearest)
        return l.first + k;
    const int32_t left = k ? l.x + l.carets[k - 1] : l.x;
    const int32_t right = l.x + l.carets[k];
    return (right - x <= x - left) ? l.first + k + 1 : l.first + k;
}

vg_status vgttwh(vg_context *, vg_text_edit_state *state, vg_text_buffer *b, int32_t *width, int32_t *height) {
    const vg_view_transform &t = state->transform;
    const int16_t n = int16_t(-int16_t(t.scale_exponent & 0xFFFF));
    vg_status acc = 0;
    merge(acc, vgunsc(b->box_width, t.x_denominator, t.x_numerator, n, width));
    merge(acc, vgunsc(b->box_height, t.y_denominator, t.y_numerator, n, height));
    return acc;
}

void vgttlv(vg_context *ctx, vg_text_edit_state *state) {
    vg_text_buffer *b = &state->buffer;
    if (!visual_storage(ctx))
        return;
    const bool rtl = right_to_left(ctx, b);
    const size_t size = char_size(state);
    std::vector<uint8_t> chars, indexes;
    for (uint32_t i = 0; i < b->line_count; ++i) {
        const vg_text_layout_line &l = b->lines[i];
        if (l.first >= b->count)
            continue;
        uint32_t last = std::min(l.last, b->count - 1);
        // a closing newline, and the blank that ends a wrapped line, keep their places
        if (vgtt_char(state, b, last) == '\n' || (b->wrap && i + 1 < b->line_count && last + 1 < b->count &&
                                                   vgttsp(ctx, state, b, last))) {
            if (last == l.first)
                continue;
            --last;
        }
        bidi_line line;
        if (!reorder_line(ctx, state, b, l.first, last, rtl, false, line))
            continue;
        const uint32_t n = line.n;
        auto *c = static_cast<uint8_t *>(b->characters) + size_t(l.first) * size;
        uint8_t *f = b->font_indexes + l.first;
        chars.assign(c, c + size_t(n) * size);
        indexes.assign(f, f + n);
        // each character to its visual place, counted from the right in a right-to-left line
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t to = rtl ? n - 1 - line.vis[k] : line.vis[k];
            std::memcpy(c + size_t(to) * size, chars.data() + size_t(k) * size, size);
            f[to] = indexes[k];
        }
    }
    ctx->changed = 1;
}

void vgttoc(vg_context *ctx, vg_text_edit_state *state, vgot_record *r) {
    if (state->page_width <= 0 || state->page_height <= 0)
        return;
    const int32_t w = r->wrap_width, h = r->wrap_height;
    const int32_t dx = ctx->default_halign == 1 ? w / 2 : ctx->default_halign == 2 ? w : 0;
    const int32_t dy = ctx->default_valign == 4 ? h / 2 : ctx->default_valign == 8 ? 0 : h;
    int32_t x = r->anchor.x - dx, y = r->anchor.y - dy;
    x = std::max(0, std::min(x, state->page_width - w));
    y = std::max(0, std::min(y, state->page_height - h));
    r->anchor = vg_point{x + dx, y + dy};
}
