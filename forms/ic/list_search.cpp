// Type-ahead in the runtime's list windows: each typed character narrows the list to the
// elements matching the text typed so far, the text grows by what all remaining elements share,
// and a backspace undoes one typed step ("_" matches any character). Beside it the small
// scanners of names, lexemes, operators and number texts.
#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ict.h"
#include "ifkr_scan.h"
#include "sif.h"

namespace {

// Keeps the typed text of a type-ahead search in step with the list's live elements, and cuts
// names, criteria and numbers out of raw strings. ifkr_list_search_step has the text length in the
// caller's variable and the characters and undo stack in the pattern, whose one block grow
// replaces when either part is too small. The list is reached through callbacks: a pass over next
// yields candidates and drops the rest, and refilter rebuilds the live set after an undo. The
// scanners share no state with the search.
bool letter(unsigned char ch) { return std::isalpha(ch) || ch >= 0x80; }
bool name_char(unsigned char ch)
{
    return std::isalnum(ch) || ch >= 0x80 || ch == '_' || ch == '$' || ch == '#' || ch == '@';
}
uint32_t fold(uint32_t ch) { return ch < 0x80 ? uint32_t(std::toupper(int(ch))) : ch; }

// Room for the needed stack entries and text positions: 0, 3 overflow, 7 out of memory.
int32_t grow(ifkr_pattern *p, size_t steps, size_t positions)
{
    if (steps > 0x3FFFFFFF || positions > 0x3FFFFFFF) return 3;
    const size_t text_bytes = size_t(p->stack - p->characters) * 4;
    const size_t stack_bytes = p->size - text_bytes;
    if (p->characters && text_bytes >= positions * 4 && stack_bytes >= steps * 4) return 0;
    // One step and one position in an empty pattern get 42 text entries (168 bytes) and 21 stack
    // entries (84 bytes). Half the text is enough for the stack, as the text has at least twice as
    // many entries as there are steps, plus 40.
    size_t text = (std::max(2 * std::max(size_t(p->steps), steps), positions) + 40) * 4;
    text = (text + 3) / 4 * 4;
    size_t stack = text / 2;
    stack = (stack / 4 | 1) * 4;
    auto *block = static_cast<uint32_t *>(sif_alloc(text + stack));
    if (!block) return 7;
    if (p->characters) {
        // The whole old text part is copied because its used length is known only to the caller.
        // It fits: a stack that is too small means more steps than half the text entries, so twice
        // the steps exceeds the old text.
        std::memcpy(block, p->characters, text_bytes);
        std::memcpy(block + text / 4, p->stack, size_t(p->steps) * 4);
        sif_free(p->characters);
    }
    p->characters = block;
    p->stack = block + text / 4;
    p->size = text + stack;
    return 0;
}

// Every element live again, then those not matching the whole remaining text dropped.
void refilter(ifkr_pattern *p, int32_t length, ifkr_next_candidate next, ifkr_reset_list reset, void *list)
{
    reset(list);
    if (length <= 0) return;
    const char *text = nullptr;
    size_t n = 0;
    while (next(list, &text, &n, p->characters, length, 1)) {
    }
}

}  // namespace

ifkr_pattern *ifkr_new_pattern()
{
    auto *p = static_cast<ifkr_pattern *>(sif_alloc(sizeof(ifkr_pattern)));
    return p;
}

void ifkr_free_pattern(ifkr_pattern *p)
{
    if (!p) return;
    sif_free(p->characters);
    sif_free(p);
}

// Elements EMP_ID and EMP_NAME: a fresh start gives length 4 (EMP_), typing N stores it at
// position 4, pushes 4 and ends at length 8 with EMP_NAME, and a backspace pops back to 4. So one
// undo removes the character together with the tail added after it. On a fresh start the typed
// code is not stored.
int32_t ifkr_list_search_step(ifkr_pattern *p, uint32_t typed, int32_t *length, ifkr_next_candidate next,
                              ifkr_reset_list reset, ifkr_drop_candidate, void *list)
{
    if (typed == 0 && *length != -1) {
        if (p->steps == 0) return 29;
        *length = int32_t(p->stack[--p->steps]);
        // A step typed as '_' was searched without a pattern and dropped nothing, so the live
        // elements already fit.
        if (p->characters[*length] == '_') return 0;
        refilter(p, *length, next, reset, list);
        return 0;
    }
    const bool fresh = *length == -1;
    int32_t position = 0;
    if (fresh) {
        p->steps = 0;
        *length = 0;
    } else {
        position = *length;
        // Room is made before anything is changed, so a failure here leaves text and stack as they
        // were.
        if (const int32_t status = grow(p, size_t(p->steps) + 1, size_t(position) + 1)) return status;
        p->characters[position] = typed;
        p->stack[p->steps++] = uint32_t(position);
        ++*length;
    }
    const int32_t base = *length;
    const char *text = nullptr;
    size_t n = 0;
    const bool any = fresh || typed == '_';
    if (!next(list, &text, &n, any ? nullptr : p->characters, position, 0)) {
        if (fresh) return 8002;
        *length = int32_t(p->stack[--p->steps]);
        // The failed pass has dropped the elements; they are brought back for the shortened text.
        refilter(p, *length, next, reset, list);
        return 8002;
    }
    // The first candidate's tail, shortened by every further one to the run they share.
    const size_t tail = n > size_t(base) ? n - size_t(base) : 0;
    if (const int32_t status = grow(p, size_t(p->steps), size_t(base) + tail)) return status;
    for (size_t i = 0; i < tail; ++i) p->characters[size_t(base) + i] = static_cast<unsigned char>(text[size_t(base) + i]);
    size_t common = tail;
    // The pass runs to its end even when nothing is shared any more, since the remaining calls
    // still drop elements that do not match. p->characters is read anew for each call because grow
    // may have moved it.
    while (next(list, &text, &n, any ? nullptr : p->characters, position, 0)) {
        size_t run = 0;
        while (run < common && size_t(base) + run < n &&
               fold(static_cast<unsigned char>(text[size_t(base) + run])) == fold(p->characters[size_t(base) + run]))
            ++run;
        common = run;
    }
    *length = base + int32_t(common);
    return 0;
}

// "EMP - 3" gives EMP and 3, "EMP" gives EMP and 0; "EMP 3" and "3 x" answer 0. The name may
// already be filled in when 0 is returned, but the number is written only after the whole text has
// been accepted.
int32_t ifkr_next_lexeme(hicgc, const char *text, char *name, size_t size, int32_t *number)
{
    *number = 0;
    if (size) name[0] = '\0';
    const char *p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return 0;
    const auto blanks = [&] {
        while (*p == ' ' || *p == '\t') ++p;
    };
    const auto digits = [&](int32_t *out) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        long v = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) v = v * 10 + (*p++ - '0');
        *out = int32_t(v);
        blanks();
        return *p == '\0';
    };
    if (std::isdigit(static_cast<unsigned char>(*p))) {
        int32_t v = 0;
        if (!digits(&v)) return 0;
        *number = v;
        return 1;
    }
    if (!letter(static_cast<unsigned char>(*p))) return 0;
    size_t n = 0;
    while (name_char(static_cast<unsigned char>(*p))) {
        if (n + 1 < size) name[n++] = *p;
        ++p;
    }
    if (size) name[n] = '\0';
    blanks();
    if (!*p) return 1;
    if (*p != '-') return 0;
    ++p;
    blanks();
    int32_t v = 0;
    if (!digits(&v)) return 0;
    *number = v;
    return 1;
}

namespace {

// Skips leading blanks, copies the run of bytes that belong and leaves the cursor behind it, also
// when the run is empty or was cut. At most size - 2 characters are kept: a buffer of 10 receives
// 8 and the terminator.
void scan_run(const char **cursor, char *out, size_t size, bool (*belongs)(unsigned char, const char *),
              const char *set)
{
    const char *p = *cursor;
    while (*p == ' ' || *p == '\t') ++p;
    size_t n = 0;
    while (*p && belongs(static_cast<unsigned char>(*p), set)) {
        if (size >= 2 && n < size - 2) out[n++] = *p;
        ++p;
    }
    if (size) out[n] = '\0';
    *cursor = p;
}

}  // namespace

void ifkr_scan_name(hicgc, const char **cursor, char *out, size_t size, const char *extra)
{
    scan_run(cursor, out, size,
             [](unsigned char ch, const char *set) {
                 return std::isalnum(ch) || ch >= 0x80 || (ch < 0x80 && set && std::strchr(set, ch) && ch != 0);
             },
             extra);
}

void ifkr_scan_token(hicgc, const char **cursor, char *out, size_t size, const char *allowed)
{
    scan_run(cursor, out, size,
             [](unsigned char ch, const char *set) { return ch < 0x80 && set && ch != 0 && std::strchr(set, ch); },
             allowed);
}

void ifkr_pad_blanks(char *text, size_t length, size_t width)
{
    if (length < width) std::memset(text + length, ' ', width - length);
}

// A quoted name is only stepped over: the result is 1, out is untouched and the cursor stands on
// the closing quote. Otherwise the full length is returned even if out was cut: SALARY into 4
// bytes stores SAL and returns 6. Leading blanks are not skipped.
size_t ic_scan_identifier(hicgc, const char **cursor, char *out, size_t size)
{
    const char *p = *cursor;
    if (*p == '"') {
        const char *close = std::strchr(p + 1, '"');
        if (!close) return 0;
        *cursor = close;
        return 1;
    }
    if (!letter(static_cast<unsigned char>(*p))) return 0;
    size_t n = 0;
    while (*p && (std::isalnum(static_cast<unsigned char>(*p)) || static_cast<unsigned char>(*p) >= 0x80 ||
                  std::strchr(".#_$@", *p))) {
        if (n + 1 < size) out[n] = *p;
        ++n;
        ++p;
    }
    if (size) out[std::min(n, size - 1)] = '\0';
    *cursor = p;
    return n;
}

int32_t ic_scan_criterion(hicgc, const char *text, size_t length)
{
    size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    if (i >= length || text[i] != '\'') return 1;
    return length - i >= 2 && text[length - 1] == '\'' ? 0 : 2;
}

int32_t ic_criterion_literal(hicgc c, const char *text, size_t length, int32_t datatype, char *out, size_t size)
{
    const int32_t quoted = ic_scan_criterion(c, text, length);
    if (quoted != 0) return quoted;
    size_t first = 0;
    while (text[first] == ' ') ++first;
    // Status 0 guarantees both quotes, so the subtraction cannot wrap: for one blank followed by
    // '12' in its quotes, length 5 and first 1 leave 2.
    const size_t inner = std::min<size_t>(length - first - 2, 100);
    int32_t value = 0;
    unsigned char cell[8] = {};
    // The parse in its external form: the 32-bit value a statement compares with.
    if (ict_call_parse(c, datatype, text + first + 1, long(inner), cell, sizeof cell, nullptr, 1) < 0) return 1;
    std::memcpy(&value, cell, sizeof value);
    std::snprintf(out, size, "%ld", long(value));
    return 0;
}

void ic_right_align(char *buffer, size_t width, size_t length)
{
    if (length >= width) return;
    std::memmove(buffer + (width - length), buffer, length);
    std::memset(buffer, ' ', width - length);
}

// "Hire  Date:" becomes Hire_Date: a run of blanks gives one underscore, other punctuation is
// dropped. A text starting with white space gives an empty name, and out needs limit + 1 bytes.
void ic_label_to_name(hicgc, char *out, const char *text, size_t limit)
{
    size_t n = 0;
    out[0] = '\0';
    if (!text || !*text || std::isspace(static_cast<unsigned char>(*text))) return;
    for (const char *p = text; *p && n < limit; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (std::isalnum(ch) || ch == '_' || ch >= 0x80) {
            out[n++] = char(ch);
        } else if (ch == ' ') {
            while (p[1] == ' ') ++p;
            out[n++] = '_';
        }
    }
    out[n] = '\0';
}

void ic_strip_trailing_digits(hicgc, char *out, const char *text, size_t limit)
{
    out[0] = '\0';
    if (!text || !*text || std::isspace(static_cast<unsigned char>(*text))) return;
    size_t n = std::min(std::strlen(text), limit);
    while (n > 0 && (std::isdigit(static_cast<unsigned char>(text[n - 1])) || text[n - 1] == ' ' || text[n - 1] == '_'))
        --n;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// -007.50 becomes -7.5, while 0.00 first shrinks to a lone point and then becomes 0. A point with
// digits before it stays, so 12.0 keeps its point as "12.". Leading blanks are kept unless no
// digit is left. No terminator is written; the new length marks the end.
void ic_normalise_number(hicgc, char *text, size_t *length)
{
    size_t n = *length;
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return;
    size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    const size_t start = i;
    size_t zeros = 0;
    while (start + zeros < n && text[start + zeros] == '0') ++zeros;
    std::memmove(text + start, text + start + zeros, n - start - zeros);
    n -= zeros;
    bool digits = false;
    if (const char *dot = static_cast<const char *>(std::memchr(text + start, '.', n - start))) {
        while (n > size_t(dot - text) + 1 && text[n - 1] == '0') --n;
        const size_t at = size_t(dot - text);
        digits = at > start || n > at + 1;
    } else {
        digits = n > start;
    }
    // Without any digit left the value is "0".
    if (!digits) {
        text[0] = '0';
        n = 1;
    }
    *length = n;
}
