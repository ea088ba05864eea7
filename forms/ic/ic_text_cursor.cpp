// The text cursors that read the step language and the built-in user exits' arguments: words,
// keywords, single characters, references and quoted literals, each skipping the blanks
// after what it read so that the next reader starts on the next token.
#include <cctype>
#include <cstring>

#include "ic.h"

namespace {

bool blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

bool name_char(char ch)
{
    const auto u = static_cast<unsigned char>(ch);
    return std::isalnum(u) || ch == '_' || ch == '$' || ch == '#' || ch == '@' || u >= 0x80;
}

const char *skip_blanks(const char *p)
{
    while (blank(*p)) ++p;
    return p;
}

// A name: a double-quoted one, or a letter (or multi-byte character) followed by name
// characters; the position after it, or none.
const char *scan_name(const char *p)
{
    if (*p == '"') {
        const char *end = std::strchr(p + 1, '"');
        return end ? end + 1 : nullptr;
    }
    const auto u = static_cast<unsigned char>(*p);
    if (!std::isalpha(u) && u < 0x80) return nullptr;
    ++p;
    while (name_char(*p)) ++p;
    return p;
}

}  // namespace

const char *ic_skip_white(hicgc, const char *text) { return skip_blanks(text); }

size_t ic_next_token(hicgc, const char **cursor, char delimiter)
{
    const char *start = *cursor;
    const char *p = start;
    while (*p && !blank(*p) && (delimiter == '\0' || *p != delimiter)) ++p;
    const size_t length = size_t(p - start);
    *cursor = skip_blanks(p);
    return length;
}

size_t ic_match_keyword(hicgc, const char **cursor, const char *keyword, size_t length, int32_t whole_word)
{
    const char *p = *cursor;
    for (size_t i = 0; i < length; ++i)
        if (!p[i] || std::toupper(static_cast<unsigned char>(p[i])) != std::toupper(static_cast<unsigned char>(keyword[i])))
            return 0;
    if (whole_word && name_char(p[length])) return 0;
    *cursor = skip_blanks(p + length);
    return length;
}

int32_t ic_skip_char(hicgc, const char **cursor, char character)
{
    if (**cursor != character) return 0;
    *cursor = skip_blanks(*cursor + 1);
    return 1;
}

size_t ic_parse_ref(hicgc, const char **cursor)
{
    const char *start = *cursor;
    const char *p = start;
    while (*p == '&') ++p;
    if (*p == ':') ++p;
    p = scan_name(p);
    if (!p) return 0;
    if (*p == '.') {
        const char *second = scan_name(p + 1);
        if (!second) return 0;
        p = second;
    }
    const size_t length = size_t(p - start);
    *cursor = skip_blanks(p);
    return length;
}

size_t ic_parse_value_ref(hicgc c, const char **cursor)
{
    const char *p = *cursor;
    if (*p != '\'') return ic_parse_ref(c, cursor);
    size_t length = 1;
    for (++p;; ++p) {
        if (!*p) return 0;
        if (*p == '\'') {
            if (p[1] != '\'') break;
            ++p;
        }
        ++length;
    }
    *cursor = skip_blanks(p + 1);
    return length;
}

size_t ic_skip_reference(hicgc, const char **cursor)
{
    const char *start = *cursor;
    const char *p = start;
    while (*p && !blank(*p) && *p != ';') ++p;
    const size_t length = size_t(p - start);
    *cursor = skip_blanks(p);
    return length;
}
