// Painting the fitted lines of a text object into a character-mode page: one line per row,
// aligned or justified in the object's box, clipped to the page's window, brought into
// printing order for bidirectional printers and mirrored on right-to-left pages; each
// cell's attribute is the style of the text run that painted it.
#include <cstring>
#include <vector>

#include "ca_context.h"
#include "page.h"
#include "run_context.h"

namespace {

// One character of a line: its bytes, its code (the bytes packed most significant first)
// and its display width.
struct character {
    uint32_t code;
    int32_t bytes;
    int32_t width;
};

// The run's character set as the language-support library knows it; none without a run.
struct charset {
    const ls_handle *handle = nullptr;
    ls_env *env = nullptr;
};

// A null at any step from the run to its language data gives a set of two null pointers. read_char
// hands these on only for a byte of 0x80 or more on a wide page, so narrow pages get by without a
// run.
charset run_charset(run_context *rc)
{
    if (!rc || !rc->ca || !rc->ca->langp)
        return {};
    return {&rc->ca->langp->handle, rc->ca->global.env};
}

// Reads the character at `at`: one byte on narrow pages, else a character of the run's set
// (a byte that starts none is one character of one byte) with its display width.
character read_char(const unsigned char *at, const unsigned char *end, bool wide, const charset &set)
{
    if (!wide || at[0] < 0x80)
        return {at[0], 1, 1};
    uint32_t code = 0;
    const size_t n = ls_decode_char(&code, reinterpret_cast<const char *>(at), static_cast<size_t>(end - at),
                                    set.handle, set.env);
    // Callers step forward by the returned byte count, so a count of 0 would keep their loops on
    // the same byte for good.
    if (n == 0)
        return {at[0], 1, 1};
    return {code, static_cast<int32_t>(n), static_cast<int32_t>(ls_display_width(code, set.handle, set.env))};
}

// The style runs of a segment, followed character by character.
struct run_walk {
    // `runs` ends with a run of length 0, and `left` counts the characters still to come in the
    // current run. With lengths 2, 3, 0 the second advance moves to run 1 with 3 left; after the
    // fifth character the walk stays on run 1, so surplus characters keep the last style. A null
    // `runs` gives style 0 throughout.
    const chr_style_run *runs;
    uint16_t run;
    uint16_t left;
    uint8_t style() const { return runs ? runs[run].style : 0; }
    void advance()
    {
        if (!runs)
            return;
        if (left > 0)
            --left;
        while (left == 0 && runs[run].length != 0 && runs[run + 1].length != 0) {
            ++run;
            left = runs[run].length;
        }
    }
};

// Holds the state of one row. `cells` is read as 16-bit units on wide pages and as bytes on narrow
// ones. `work_attributes` is indexed by character position in the line, not by column, and is read
// only when `changed` is set.
struct painter {
    page_buffer *page;
    int32_t row;
    bool mirrored;
    bool changed;
    const unsigned char *work_attributes;
    unsigned char *cells;
    unsigned char *attributes;

    // Paints one character at logical position p; returns the extra columns it took.
    int32_t paint(const character &ch, int32_t p, uint8_t style, int32_t index)
    {
        // Mirroring reflects the position within the page's window: with columns 10 up to 50,
        // position 10 lands on 49 and position 49 on 10.
        int32_t column = mirrored ? page->first_column + page->end_column - 1 - p : p;
        if (column < 0 || column > page->width)
            return 0;
        if (page->wide) {
            uint8_t s = changed ? work_attributes[index] : style;
            return chr_store_wide_cell(reinterpret_cast<uint16_t *>(cells), attributes, ch.code, ch.width, column, s,
                                       page->width + 1);
        }
        // Bit 0x10 belongs to the cell and outlives repainting; the other attribute bits are
        // replaced.
        unsigned char kept = attributes[column] & 0x10;
        cells[column] = static_cast<unsigned char>(ch.code);
        if (mirrored)
            attributes[column] = kept + (changed ? work_attributes[index] : 0);
        else
            attributes[column] = kept + (changed ? work_attributes[index] : style);
        return 0;
    }
    bool visible(int32_t p) const { return p >= page->first_column && p < page->end_column; }
};

}  // namespace

// Stores one character at column p and returns 1 when it also took column p + 1, else 0, so that
// the caller can move on by the right amount. `row_width` is the number of cells in the row, and
// writes to the neighbouring column are checked against it.
int32_t chr_store_wide_cell(uint16_t *row, unsigned char *attributes, uint32_t code, int32_t width, int32_t p,
                            uint8_t style, int32_t row_width)
{
    // The byte count is recovered from the packed code: 0x41 gives 1, 0x8140 gives 2 and a code
    // just above 65535 gives 3.
    int32_t length = code < 256 ? 1 : code <= 65535 ? 2 : code < 0x1000000 ? 3 : 4;
    if (code < 256)
        width = 1;
    // Attribute 0x80 marks the second half of a two-column character. Overwriting that half would
    // leave its first half orphaned at p - 1, so that cell becomes a blank.
    if (p > 0 && (attributes[p] & 0x80)) {
        row[p - 1] = 0x0020;
        attributes[p - 1] = 0;
    }
    // The mirror case: the cell after the new character is a second half whose first half is about
    // to be covered, so it becomes a blank too.
    if (p + width < row_width && (attributes[p + width] & 0x80)) {
        row[p + width] = 0x0020;
        attributes[p + width] = 0;
    }
    // The byte count less one goes into bits 5 and 6, above the style and the kept bit 0x10. Two
    // bytes with style 3 over a cell that has 0x10 give 32 + 3 + 16 = 51.
    unsigned char mark = static_cast<unsigned char>((length - 1) * 32 + style + (attributes[p] & 0x10));
    row[p] = static_cast<uint16_t>(code & 0xFFFF);
    attributes[p] = mark;
    if (length >= 3 && p + 1 < row_width) {
        row[p + 1] = static_cast<uint16_t>(code >> 16);
        attributes[p + 1] = mark;
    }
    // This comes after the high half of a long code was stored, so the 0x80 mark replaces the
    // attribute written there while the cell keeps the code's upper bits.
    if (width == 2 && p + 1 < row_width) {
        attributes[p + 1] = 0x80;
        return 1;
    }
    return 0;
}

uint32_t chr_paint_text_lines(run_context *rc, page_buffer *page, const chr_segment *segments, chr_line *lines,
                              int32_t line_count, int32_t box_width, uint32_t text_flags, int32_t direction,
                              int32_t x, int32_t y)
{
    const chr_settings *s = page->settings;
    chr_settings none{};
    if (!s)
        s = &none;
    uint32_t f = s->nls_flags;
    bool layout_or_shaping = !(f & CHR_NLS_CONTEXT_LAYOUT) || (f & CHR_NLS_CONTEXT_SHAPING);
    const bool printing_order = chr_paints_printing_order(s);
    const charset set = run_charset(rc);
    for (int32_t i = 0; i < line_count; ++i) {
        int32_t row = y + i;
        if (row < page->first_row)
            continue;
        // Rows grow with i, so the first one past the window ends the work, while rows above it
        // are only skipped.
        if (row >= page->end_row)
            break;
        chr_line &line = lines[i];
        if (line.byte_length == 0)
            continue;
        const chr_style_run *runs = segments[line.segment].runs;
        const unsigned char *text = line.cursor;
        int32_t length = line.byte_length;

        // Wide pages keep these starting values: `mirrored` and `changed` are set only in the
        // narrow branch below.
        painter paint{page, row, false, false, nullptr, page_text_row(page, row), page_attribute_row(page, row)};
        std::vector<unsigned char> work_text, work_attributes;
        if (printing_order && !page->wide) {
            paint.mirrored = s->report_direction == 2 && layout_or_shaping;
            // Bidirectional text is single-byte: one character per byte.
            work_text.assign(text, text + length);
            work_attributes.resize(length);
            run_walk walk{runs, line.run, runs ? runs[line.run].length : uint16_t(0)};
            for (int32_t k = 0; k < length; ++k) {
                work_attributes[k] = walk.style();
                walk.advance();
            }
            int32_t changed = 0;
            // Works on copies, so the segment's own text stays as it was. A nonzero status ends
            // the whole call; rows painted before it remain on the page.
            if (uint32_t status = chr_visual_line(rc, s, work_text.data(), work_attributes.data(), length, direction,
                                                  &changed))
                return status;
            paint.changed = changed != 0;
            paint.work_attributes = work_attributes.data();
            text = work_text.data();
        }

        // With a box of 40 and a line of 30 the spare width is 10: centred text starts at 5,
        // right-aligned at 10, left-aligned at 0. On a mirrored row the last two swap, because
        // painter::paint reflects the columns afterwards.
        int32_t d = box_width - line.width;
        int32_t offset = 0;
        if (text_flags & CHR_TEXT_CENTRE)
            offset = d / 2;
        else if (text_flags & CHR_TEXT_RIGHT)
            offset = paint.mirrored ? 0 : d;
        else
            offset = paint.mirrored ? d : 0;
        line.offset = offset;
        int32_t p = x + offset;

        const unsigned char *at = text, *end = text + length;
        run_walk walk{runs, line.run, line.run_left};
        int32_t index = 0;
        const bool wide = page->wide != 0;
        if (line.gaps == 0) {
            // Characters left of the window are stepped over at their full width. A two-column
            // character that starts one column before the window is dropped whole, and the next
            // one starts one column inside.
            while (at < end && p < page->first_column) {
                character ch = read_char(at, end, wide, set);
                at += ch.bytes;
                ++index;
                walk.advance();
                p += ch.width;
            }
            while (at < end && p < page->end_column) {
                character ch = read_char(at, end, wide, set);
                p += 1 + paint.paint(ch, p, walk.style(), index);
                at += ch.bytes;
                ++index;
                walk.advance();
            }
        } else {
            int32_t widths = 0;
            for (const unsigned char *c = text; c < end;) {
                character ch = read_char(c, end, wide, set);
                widths += ch.width;
                c += ch.bytes;
            }
            // Spare columns are shared among the gaps: `q` to each, and the remainder `r` at
            // regular intervals. With 5 gaps and 7 spare columns, q = 1, r = 2 and step = 2, so
            // the gaps receive 1, 2, 1, 2, 1. When more than half the gaps need one more, the
            // count is turned round and the interval picks those that go without: 8 spare columns
            // give 2, 1, 2, 1, 2.
            uint16_t n = static_cast<uint16_t>(line.gaps);
            uint16_t extra = static_cast<uint16_t>(line.width - widths);
            uint16_t q = extra / n, r = extra % n;
            bool most = r > 0 && 2 * r > n;
            uint16_t step = r == 0 ? 0 : most ? n / (n - r) : n / r;
            uint16_t counter = 1;
            bool previous_blank = false;
            character blank{' ', 1, 1};
            while (at < end) {
                character ch = read_char(at, end, wide, set);
                bool is_blank = ch.code == ' ';
                // A stretch of consecutive blanks counts as one gap, widened ahead of its first
                // blank.
                if (is_blank && !previous_blank) {
                    int32_t copies = q;
                    if (r > 0) {
                        if (most) {
                            if (counter < step) {
                                ++copies;
                                ++counter;
                            } else {
                                counter = 1;
                            }
                        } else if (counter < step) {
                            ++counter;
                        } else {
                            ++copies;
                            counter = 1;
                        }
                    }
                    for (int32_t k = 0; k < copies; ++k) {
                        if (paint.visible(p))
                            paint.paint(blank, p, walk.style(), index);
                        p += 1;
                    }
                }
                // Positions advance for hidden characters as well, so clipping does not alter how
                // the spare columns are shared out.
                if (paint.visible(p))
                    paint.paint(ch, p, walk.style(), index);
                p += wide ? ch.width : 1;
                previous_blank = is_blank;
                at += ch.bytes;
                ++index;
                walk.advance();
            }
        }

        // Marking follows the painting, which would otherwise overwrite these bits. With x = 5,
        // offset 3, a box of 20 and a window from 0 to 80, columns 8 to 24 get 0x20, and column 5,
        // the box's first, gets 0x40 in its place.
        if (s->text_box_marking && !paint.changed) {
            int32_t from = x + offset > page->first_column ? x + offset : page->first_column;
            int32_t to = x + box_width < page->end_column ? x + box_width : page->end_column;
            for (int32_t c = from; c < to; ++c)
                paint.attributes[c] |= static_cast<unsigned char>(0x20 | (direction == 2 ? 0x80 : 0));
            int32_t first = x > page->first_column ? x : page->first_column;
            if (first < page->end_column) {
                paint.attributes[first] &= static_cast<unsigned char>(~0x20);
                paint.attributes[first] |= 0x40;
            }
        }
    }
    return 0;
}
