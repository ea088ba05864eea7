// What the PDF writer's files share: the character scan through the language-support
// runtime and the unit conversion of the graphics system.
#pragma once

#include "pdf_writer.h"

#include "esv.h"

#include <cstddef>
#include <string>

// Calls visit(offset, bytes) for each character of the text: whole characters of the run's
// character set, or single bytes when the writer has no language settings.
template <class Visit> void pdf_scan_chars(const pdf_writer *w, const char *text, size_t length, Visit visit);

// Converts a length between unit systems, rounding to nearest with halves away from zero.
int32_t pdf_scale_units(int32_t value, int32_t to_units, int32_t from_units);

// Hands the pending output to the file once it has grown to a piece's size; what the
// appends straight to `pending` call after them, as pdf_write does.
uint32_t pdf_flush_when_full(pdf_writer *w);

// Appends a number as printf's "%.2f" writes it, followed by `after`.
uint32_t pdf_put_fixed2(pdf_writer *w, double value, char after);
// pdf_write_string's string between the bytes `before` and `after`; the first `unescaped`
// bytes of the text are known to need no backslash.
uint32_t pdf_write_string_between(pdf_writer *w, const char *before, size_t before_length, const char *text,
                                  size_t length, size_t unescaped, const char *after, size_t after_length);
// Room for what pdf_format_points writes.
constexpr size_t kPointsRoom = 4 * 25 + 16;
// Writes lengths or coordinates in writer units at `out` as pdf_put_points appends them, at
// most four and a tail of at most 16 bytes; their length, or 0 when printf must write one.
size_t pdf_format_points(const pdf_writer *w, const int32_t *units, int count, const char *tail, size_t tail_length,
                         char *out);
// Appends lengths or coordinates in writer units as pdf_put_fixed2 writes them in points (times
// the scale), each followed by a blank, then `tail`.
uint32_t pdf_put_points(pdf_writer *w, const int32_t *units, int count, const char *tail, size_t tail_length);
template <size_t N> uint32_t pdf_put_points(pdf_writer *w, const int32_t *units, int count, const char (&tail)[N])
{
    return pdf_put_points(w, units, count, tail, N - 1);
}

// Number of bytes of the character at text[0], for texts of the run's character set.
size_t pdf_char_bytes(const pdf_writer *w, const char *text, size_t length);

// The machine's font (its index) that holds the character for the face, and the glyph that
// shows it; the font is then one of the document's. -1 when no font holds it (the character
// is added to the writer's missing ones).
int pdf_unicode_glyph(pdf_writer *w, const std::string &face, bool bold, bool italic, uint32_t code, uint16_t *glyph);
// The right-to-left characters (in reading order), all held by the font pdf_unicode_glyph
// gave, shaped at `size` points: appended to the arrays, the items that show them joined, left
// to right, in the width of their own glyphs, the rise back at 0 after them.
void pdf_unicode_shaped(pdf_writer *w, int index, const std::u32string &codes, double size, pdf_shown_arrays *arrays);
// The object number of a font pdf_unicode_glyph gave.
uint32_t pdf_unicode_font_object(const pdf_writer *w, int index);
// Writes the fonts pdf_unicode_glyph gave with the glyphs they showed, at the document's end.
uint32_t pdf_write_unicode_fonts(pdf_writer *w);

template <class Visit> void pdf_scan_chars(const pdf_writer *w, const char *text, size_t length, Visit visit)
{
    // A fixed single-byte set has no character of more than a byte: no need to ask the
    // runtime byte by byte.
    if (!w->language || !w->charset || (w->language->flags & ESV_LANG_SINGLE_BYTE)) {
        for (size_t at = 0; at < length; ++at)
            visit(at, size_t(1));
        return;
    }
    for (size_t at = 0; at < length;) {
        size_t bytes = pdf_char_bytes(w, text + at, length - at);
        visit(at, bytes);
        at += bytes;
    }
}
