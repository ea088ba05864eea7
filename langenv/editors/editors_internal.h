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

inline bool continuation(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

inline size_t next_char(const std::string &s, size_t k)
{
    ++k;
    while (k < s.size() && continuation(s[k]))
        ++k;
    return k;
}

// The byte where character `chars` starts (the end when the text is shorter).
inline size_t byte_offset(const std::string &s, int32_t chars)
{
    size_t k = 0;
    for (int32_t n = 0; n < chars && k < s.size(); ++n)
        k = next_char(s, k);
    return k;
}

int32_t char_count(const char *text, size_t bytes);

// The character offset of a line and column counted from 1: line - 1 line ends skipped, then
// column - 1 characters, stopping at the end of the text.
int32_t locate(const std::string &s, int32_t line, int32_t column);

}  // namespace deue
