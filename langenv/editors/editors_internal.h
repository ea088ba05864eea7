// What the editors' files share: the UI shell's internals, the toolkit context a program-model
// observer finds through the common area, a text view's text, and character positions in
// texts of the session's character set (UTF-8: a character is its lead byte and the
// continuation bytes after it), which is how the toolkit's text views count carets and
// selections.
#pragma once

#include <string>

#include "deue.h"
#include "ui_internal.h"

namespace deue {

ut_context *toolkit_of(ca_context *c);

// The view's whole text; false with the toolkit's failure pushed.
bool view_text(ca_context *c, ut_context *t, ui_view *view, std::string *text);

// Whether the toolkit's texts are UTF-8 (the application's character set 870 or 871); any
// other set of the system is single-byte here, a character a byte.
bool multibyte(ut_context *t);

inline bool continuation(bool utf8, char ch) { return utf8 && (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

inline size_t next_char(bool utf8, const std::string &s, size_t k)
{
    ++k;
    while (k < s.size() && continuation(utf8, s[k]))
        ++k;
    return k;
}

// The byte where character `chars` starts (the end when the text is shorter).
inline size_t byte_offset(bool utf8, const std::string &s, int32_t chars)
{
    size_t k = 0;
    for (int32_t n = 0; n < chars && k < s.size(); ++n)
        k = next_char(utf8, s, k);
    return k;
}

// The character offset of a line and column counted from 1: line - 1 line ends skipped, then
// column - 1 characters, stopping at the end of the text.
int32_t locate(bool utf8, const std::string &s, int32_t line, int32_t column);

}  // namespace deue
