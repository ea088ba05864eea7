// What the PDF writer's files share: the character scan through the language-support
// runtime and the unit conversion of the graphics system.
#pragma once

#include "pdf_writer.h"

#include <cstddef>

// Calls visit(offset, bytes) for each character of the text: whole characters of the run's
// character set, or single bytes when the writer has no language settings.
template <class Visit> void pdf_scan_chars(const pdf_writer *w, const char *text, size_t length, Visit visit);

// Converts a length between unit systems, rounding to nearest with halves away from zero.
int32_t pdf_scale_units(int32_t value, int32_t to_units, int32_t from_units);

// Appends a number as printf's "%.2f" writes it, followed by `after`.
uint32_t pdf_put_fixed2(pdf_writer *w, double value, char after);

// Number of bytes of the character at text[0], for texts of the run's character set.
size_t pdf_char_bytes(const pdf_writer *w, const char *text, size_t length);

template <class Visit> void pdf_scan_chars(const pdf_writer *w, const char *text, size_t length, Visit visit)
{
    for (size_t at = 0; at < length;) {
        size_t bytes = pdf_char_bytes(w, text + at, length - at);
        visit(at, bytes);
        at += bytes;
    }
}
