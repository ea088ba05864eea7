// The character functions of STANDARD and their byte-counting and national-language forms.
// Each reads its cells, works on bytes when the session's handle allows it (single-byte set,
// byte semantics) and otherwise steps through characters with the language runtime, so a
// multi-byte string is never cut inside a character except where SUBSTRB says how.
// A built string goes through a "PESBLT space" work buffer; a piece of an argument is stored
// straight from the argument's bytes.
#include "builtin_support.h"
#include "internal_errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace builtin;

// The characters of a string as codes, with the byte offset each starts at (and one past).
struct chars {
    // One entry for each character of the string, in its order; an empty string leaves it empty.
    std::vector<uint32_t> code;
    // Has one entry more than code, the last being the string's length in bytes. So at[k + 1] -
    // at[k] is the byte length of character k even for the last one, and at[to] can be read when
    // to equals code.size().
    std::vector<uint32_t> at;
};

// Walks the string once with a runtime scan and adds up the step lengths as offsets. The callers
// index by character into code and by byte into the original text through at.
chars split(const text &t, const language &l)
{
    chars out;
    ls_scan s;
    ls_scan_read(&s, t.c(), t.n, l.h, l.env);
    uint32_t pos = 0;
    for (;;) {
        // The code is read before the step, because the step moves the scan on to the next
        // character. A step of 0 marks the end, so the code read just before it is dropped.
        const uint32_t code = ls_scan_code(&s);
        const size_t step = ls_scan_step(&s);
        if (!step)
            break;
        out.code.push_back(code);
        out.at.push_back(pos);
        pos += static_cast<uint32_t>(step);
    }
    out.at.push_back(pos);
    return out;
}

// ---- Case mapping

enum class mapping { upper, lower, initcap };

// Maps one character and updates word, which the caller must carry from one character to the next,
// starting with false. For initcap, word says whether the previous character was a letter or
// digit: "ab1c d" becomes "Ab1c D", since the 1 keeps the word open and the blank closes it.
uint32_t map_one(uint32_t code, mapping m, bool &word, const language &l)
{
    if (code < 0x80 && l.ascii) {
        // The ASCII letters and digits of an ASCII-based set need no asking.
        const bool lower = code >= 'a' && code <= 'z', upper = code >= 'A' && code <= 'Z';
        const bool alnum = lower || upper || (code >= '0' && code <= '9');
        uint32_t out = code;
        if ((m == mapping::upper || (m == mapping::initcap && !word)) && lower)
            out = code - 32;
        else if ((m == mapping::lower || (m == mapping::initcap && word)) && upper)
            out = code + 32;
        // Kept up to date in each mode, though initcap alone reads it.
        word = alnum;
        return out;
    }
    const bool alnum = ls_is_alnum(code, l.h, l.env) != 0;
    uint32_t out = code;
    // Under initcap a character that is no letter or digit fails this test and goes through the
    // lower mapping below, and it leaves word false for the next one.
    if (m == mapping::upper || (m == mapping::initcap && alnum && !word))
        out = ls_to_upper(code, l.h, l.env);
    else if (m == mapping::lower || m == mapping::initcap)
        out = ls_to_lower(code, l.h, l.env);
    word = alnum;
    return out;
}

// The mapped string into a work buffer of twice the length; the length written.
uint32_t map_case(const text &t, mapping m, const language &l, uint8_t *out)
{
    bool word = false;
    // In a single-byte set each byte maps to one byte, so the result has the length of the
    // argument and needs no scan.
    if (l.single()) {
        for (uint32_t i = 0; i < t.n; ++i)
            out[i] = static_cast<uint8_t>(map_one(t.p[i], m, word, l));
        return t.n;
    }
    ls_scan in, to;
    ls_scan_read(&in, t.c(), t.n, l.h, l.env);
    // The limit given to the scan must agree with the 2 * t.n bytes that case_function allocates
    // for out; change both together.
    ls_scan_write(&to, reinterpret_cast<char *>(out), 2u * t.n, l.h, l.env);
    for (;;) {
        const uint32_t code = ls_scan_code(&in);
        const size_t step = ls_scan_step(&in);
        if (!step)
            break;
        if (!ls_scan_put_code(&to, map_one(code, m, word, l))) {
            // A code the set cannot write back keeps its own bytes.
            ls_scan back;
            // The input scan has already passed the character, so its start is the current
            // position less step. A second scan over just those bytes lets the character be copied
            // as it stands.
            ls_scan_read(&back, t.c() + ls_scan_position(&in) - step, step, l.h, l.env);
            ls_scan_copy_char(&to, &back);
        }
    }
    return static_cast<uint32_t>(ls_scan_position(&to));
}

// Shared by the plain and the NLS forms, which differ in the language they pass. Here as in the
// other handlers, count includes the result's slot, which is the last one (count - 1), so the
// number given to enough is one more than the arguments needed.
void case_function(pei_context *ictx, uint16_t count, uint32_t *slots, mapping m, const language &l)
{
    const text t = arg_text(ictx, slots, 0);
    if (t.empty())
        return store_null(ictx, slots, count);
    // INITCAP is left out because each byte then depends on the one before it, which the
    // eight-byte step below cannot carry. Sets that are not ASCII-based are left out because the
    // letter ranges are written as ASCII.
    if (l.single() && l.ascii && m != mapping::initcap) {
        // Byte for byte, the length kept: straight into the result cell.
        const uint32_t result = slot_address(ictx, slots, count - 1u);
        // The result is written in place between pisocb and pisocl, without a work buffer. Without
        // a buffer from pisocb the function ends before pisocl is reached.
        uint8_t *out = pisocb(ictx, result, t.n, 0);
        if (!out)
            return;
        const uint8_t *in = t.p;   // the argument's cell stays where it is: results go on the stack
        // First letter of the range to be changed: UPPER looks for 'a' to 'z', LOWER for 'A' to
        // 'Z'.
        const uint8_t from = m == mapping::upper ? 'a' : 'A';
        bool high = false;
        // Eight bytes at a time: a byte of from..from + 25 (its top bit clear) has bit 5 flipped.
        constexpr uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
        uint32_t i = 0;
        for (; i + 8 <= t.n; i += 8) {
            uint64_t x;
            std::memcpy(&x, in + i, 8);
            high |= (x & tops) != 0;
            // With the top bits cleared, neither sum below can carry into the neighbouring byte:
            // the largest is 0x7f + 0x3f = 0xbe. The result therefore does not depend on the byte
            // order of the machine.
            const uint64_t low7 = x & ~tops;
            // The top bit of a byte comes on when its low seven bits are at least from. For from =
            // 'a' the addend is 0x1f: 0x61 gives 0x80, while 0x60 gives 0x7f.
            const uint64_t at_least = low7 + (0x80u - from) * ones;
            // The top bit comes on when the byte lies behind the last letter. For from = 'a' the
            // addend is 5: 'z' (0x7a) gives 0x7f, and 0x7b gives 0x80.
            const uint64_t above = low7 + (0x7fu - (from + 25u)) * ones;
            // Leaves 0x80 in each byte that is a letter of the range and 0 elsewhere; ~x keeps out
            // bytes that had their own top bit set. Shifted right by two, 0x80 becomes 0x20, the
            // case bit: 'q' is 0x71, and 0x71 ^ 0x20 is 0x51, 'Q'.
            const uint64_t letters = at_least & ~above & ~x & tops;
            x ^= letters >> 2;
            std::memcpy(out + i, &x, 8);
        }
        // The last zero to seven bytes follow the same rule one at a time.
        for (; i < t.n; ++i) {
            const uint8_t c = in[i];
            high |= c >= 0x80;
            // The cast back to a byte makes one comparison do for both ends of the range: a byte
            // below from wraps round to a large value, as '@' - 'A' gives 255, and fails the test
            // against 26.
            const uint8_t flip = static_cast<uint8_t>(static_cast<uint8_t>(c - from) < 26 ? 32 : 0);
            out[i] = static_cast<uint8_t>(c ^ flip);
        }
        // Bytes from 0x80 up were copied unchanged above, and their mapping depends on the
        // character set. They are mapped again from the argument, not from out; word is only a
        // placeholder here, as initcap does not come this way.
        if (high) {
            bool word = false;
            for (uint32_t i = 0; i < t.n; ++i)
                if (in[i] >= 0x80)
                    out[i] = static_cast<uint8_t>(map_one(in[i], m, word, l));
        }
        return pisocl(ictx, result, t.n, 0);
    }
    // Twice the length leaves room for characters whose mapped form takes more bytes than the
    // original; map_case gives back the length really used.
    work w(ictx, 2u * t.n);
    const uint32_t n = map_case(t, m, l, w.p);
    store_text(ictx, slots, count, w.p, n);
}

// ---- INSTR over bytes: the nth occurrence (overlapping) searching from pos.
int32_t instr_bytes(const text &s, const text &sub, int32_t pos, int32_t nth)
{
    // Position 0 gives 0, and occurrence 0 gives the position itself back.
    if (pos == 0 || nth == 0)
        return pos;
    if (sub.n > s.n)
        return 0;
    // The last position, counted from 1, at which sub still fits: 5 bytes searched for 2 give 4.
    // The comparisons below rely on it to stay inside s.
    const int64_t last = int64_t{s.n} - sub.n + 1;
    // Reading this byte needs a sub that is not empty, which both callers make sure of.
    const uint8_t first = sub.p[0];
    if (pos > 0) {
        // Occurrences may overlap: each search starts one byte behind the last one found.
        for (int64_t i = pos; i <= last; ++i) {
            // Looks for the first byte of sub among the starts i to last, so that stretches
            // without it are passed over quickly and memcmp runs only on real candidates.
            const void *at = std::memchr(s.p + i - 1, first, static_cast<size_t>(last - i + 1));
            if (!at)
                return 0;
            i = static_cast<const uint8_t *>(at) - s.p + 1;
            // The order of the tests matters: nth is counted down only after a full match. For
            // "aa" in "aaa" from position 1 with nth 2, the match at 1 brings nth to 1 and the
            // overlapping match at 2 brings it to 0, giving 2.
            if (std::memcmp(s.p + i - 1, sub.p, sub.n) == 0 && --nth == 0)
                return static_cast<int32_t>(i);
        }
        return 0;
    }
    for (int64_t i = last + pos + 1; i >= 1; --i)
        if (i <= last && s.p[i - 1] == first && std::memcmp(s.p + i - 1, sub.p, sub.n) == 0 && --nth == 0)
            return static_cast<int32_t>(i);
    return 0;
}

// ---- LIKE: the matcher over bytes or character codes.
template <class T>
int like_match(const T *s, size_t len, const T *p, size_t n, bool has_escape, T escape)
{
    // i and j are the places reached in the string and the pattern. Ordinary characters and '_'
    // are matched in this loop; a '%' with something behind it tries each possible place for the
    // next pattern character and hands the rest to a recursive call.
    size_t i = 0, j = 0;
    while (i < len && j < n) {
        const T c = p[j];
        if (c == '%' && !(has_escape && c == escape)) {
            // A run of '%' means the same as one, so it is passed at once; if it ends the pattern,
            // whatever is left of the string matches.
            while (j < n && p[j] == '%')
                ++j;
            if (j == n)
                return 1;
            // The pattern character behind the '%' that the string must supply next, and the index
            // from which the pattern goes on after it. An escaped character takes two places in
            // the pattern, and '_' accepts any character, so no search is made for it.
            T want = p[j];
            size_t after = j + 1;
            bool any = false;
            if (has_escape && want == escape) {
                // An escape character with nothing behind it matches nothing, here and in the
                // plain case below.
                if (j + 1 == n)
                    return 0;
                want = p[j + 1];
                after = j + 2;
            } else if (want == '_') {
                any = true;
            }
            for (;;) {
                if constexpr (sizeof(T) == 1) {
                    if (!any && i < len) {
                        const void *at = std::memchr(s + i, want, len - i);
                        i = at ? static_cast<size_t>(static_cast<const T *>(at) - s) : len;
                    }
                } else {
                    while (i < len && !any && s[i] != want)
                        ++i;
                }
                if (i == len)
                    return 0;
                // If the rest fails, the search moves on to the next place for want. For "abcab"
                // against "%ab", the 'a' at 0 leaves "bcab" for "b" and fails; the 'a' at 3 leaves
                // "b" for "b" and matches.
                if (like_match(s + i + 1, len - i - 1, p + after, n - after, has_escape, escape))
                    return 1;
                ++i;
            }
        }
        if (has_escape && c == escape) {
            // The character behind the escape is compared literally whatever it is, not just when
            // it is '%' or '_'.
            if (j + 1 == n || p[j + 1] != s[i])
                return 0;
            ++i;
            j += 2;
            continue;
        }
        if (c != '_' && c != s[i])
            return 0;
        ++i;
        ++j;
    }
    // String left over after the pattern's end is a mismatch. Pattern left over is accepted if it
    // holds nothing but '%', which can match no characters at all: "ab" matches "ab%%" but not
    // "ab_".
    if (i < len)
        return 0;
    for (; j < n; ++j)
        if (p[j] != '%')
            return 0;
    return 1;
}

// Serves LIKE, LIKE with an escape and NOT LIKE. The number of slots tells whether there is an
// escape: string, pattern, escape and result make 4. The entry points therefore need pass nothing
// for it.
void like(pei_context *ictx, uint16_t count, uint32_t *slots, bool negate = false)
{
    const bool with_escape = count == 4;
    if (!enough(ictx, count, 3))
        return;
    const language l = language_of(ictx);
    const text s = arg_text(ictx, slots, 0), p = arg_text(ictx, slots, 1);
    text e;
    if (with_escape) {
        e = arg_text(ictx, slots, 2);
        // An escape must be exactly one character, or VALUE_ERROR is raised. A null escape is no
        // error and makes the result null further down.
        if (!e.null && (l.single() ? e.n != 1 : ls_char_count(e.c(), e.n, l.h, l.env) != 1)) {
            peirai(ictx->ectx, ictx, VALUE_ERROR);
            return;
        }
    }
    // Returns before negate is looked at, so NOT LIKE with a null operand is null as well, not
    // true.
    if (s.empty() || p.empty() || (with_escape && e.null))
        return store_int(ictx, slots, count, 0, true);
    int r;
    if (l.single()) {
        // The 0 passed without an escape is not compared with anything, because like_match tests
        // has_escape first.
        r = like_match(s.p, s.n, p.p, p.n, with_escape, with_escape ? e.p[0] : uint8_t{0});
    } else {
        // Matching on codes lets '_' stand for a whole character and keeps the bytes inside a
        // character from matching on their own.
        const chars cs = split(s, l), cp = split(p, l);
        const uint32_t esc = with_escape ? split(e, l).code[0] : 0;
        r = like_match(cs.code.data(), cs.code.size(), cp.code.data(), cp.code.size(), with_escape, esc);
    }
    store_int(ictx, slots, count, negate ? !r : r);
}

// ---- SUBSTR: null when the range is empty; pos and len in characters or bytes.
struct range {
    bool null;
    // Set when null is false: pos counts from 1, len is at least 1, and pos + len - 1 does not
    // pass the end.
    int64_t pos, len;
};

// n is the length in the unit the caller counts in, bytes or characters, and the result is in the
// same unit. The caller turns characters into byte offsets itself.
range substr_range(pei_context *ictx, uint32_t *slots, uint16_t count, const text &s, int64_t n)
{
    int32_t pos = 0, len = 0;
    if (s.empty() || !arg_int(ictx, slots, 1, pos))
        return {true, 0, 0};
    const bool has_len = count > 3 && arg_int(ictx, slots, 2, len);
    // Position 0 counts as 1. The 64-bit type lets the most negative position be negated below
    // without overflow.
    int64_t p = pos == 0 ? 1 : pos;
    // With no length argument the count starts as the length in bytes, which is at least the
    // number of characters, and the cut below brings it down to what is left.
    int64_t k = has_len ? len : int64_t{s.n};
    // A start beyond either end gives null: with n = 5, both 6 and -6 do.
    if (k <= 0 || (p < 0 ? -p : p) > n)
        return {true, 0, 0};
    // A negative position counts from the end: with n = 5, -2 becomes 5 - 2 + 1 = 4, and a longer
    // length is then cut to 5 - 4 + 1 = 2.
    if (p < 0)
        p = n + p + 1;
    if (k > n - p + 1)
        k = n - p + 1;
    return {false, p, k};
}

// ---- LPAD and RPAD
void pad(pei_context *ictx, uint16_t count, uint32_t *slots, bool left)
{
    if (!enough(ictx, count, 4))
        return;
    const language l = language_of(ictx);
    const text s = arg_text(ictx, slots, 0), with = arg_text(ictx, slots, 2);
    int32_t len = 0;
    const bool has_len = arg_int(ictx, slots, 1, len);
    // A pad of length 0 cannot fill anything: it gives null, as a null pad does.
    if (s.empty() || !has_len || len <= 0 || with.null)
        return store_null(ictx, slots, count);
    if (l.bytes()) {
        // The number of bytes to fill. When there are none, LPAD and RPAD alike keep the first len
        // bytes of the string.
        const int64_t d = int64_t{len} - s.n;
        if (d <= 0)
            return store_text(ictx, slots, count, s.p, static_cast<uint32_t>(len));
        work w(ictx, static_cast<uint32_t>(len));
        uint8_t *fill = left ? w.p : w.p + s.n;
        // The pad text is repeated and cut where the room ends: LPAD of "abc" to 8 with "xy" fills
        // 5 bytes and gives "xyxyxabc".
        for (int64_t i = 0; i < d; ++i)
            fill[i] = with.p[i % with.n];
        std::memcpy(left ? w.p + d : w.p, s.p, s.n);
        return store_text(ictx, slots, count, w.p, static_cast<uint32_t>(len));
    }
    const chars cs = split(s, l), cp = split(with, l);
    // In this branch len counts display columns, not characters or bytes, so a character may use
    // up more than one of it.
    auto width = [&](uint32_t code) { return static_cast<int64_t>(ls_display_width(code, l.h, l.env)); };
    int64_t shown = 0;
    for (uint32_t c : cs.code)
        shown += width(c);
    const int64_t d = int64_t{len} - shown;
    // Room for the string's own bytes, for l.width bytes in each missing column, and for a blank
    // in each column of len.
    work w(ictx, static_cast<uint32_t>(s.n + (d > 0 ? d : 0) * l.width + len));
    uint32_t at = 0;
    auto blanks = [&](int64_t k) {
        for (; k > 0; --k)
            w.p[at++] = ' ';
    };
    if (d <= 0) {
        // Characters of str while they fit; a wide one that does not leaves blanks.
        int64_t used = 0;
        size_t k = 0;
        // With len 3 and characters two columns wide, one fits and used stays at 2. The column
        // left over becomes a blank, in front for LPAD and behind for RPAD, so that the result is
        // still 3 columns wide.
        while (k < cs.code.size() && used + width(cs.code[k]) <= len)
            used += width(cs.code[k++]);
        if (left)
            blanks(len - used);
        std::memcpy(w.p + at, s.p, cs.at[k]);
        at += cs.at[k];
        if (!left)
            blanks(len - used);
        return store_text(ictx, slots, count, w.p, at);
    }
    auto padding = [&] {
        int64_t used = 0;
        std::vector<uint8_t> bytes;
        // Goes round the pad text until its next character no longer fits. A character of width 0
        // ends it too, since used would not grow and the loop would not finish.
        for (size_t k = 0;; k = (k + 1) % cp.code.size()) {
            const int64_t cw = width(cp.code[k]);
            if (used + cw > d || cw == 0)
                break;
            used += cw;
            bytes.insert(bytes.end(), with.p + cp.at[k], with.p + cp.at[k + 1]);
        }
        // Columns that the pad text could not fill become blanks at the outer edge: before the
        // padding for LPAD, after it for RPAD. With d = 5 and a pad character two columns wide,
        // two characters and one blank are written.
        if (left)
            blanks(d - used);
        std::memcpy(w.p + at, bytes.data(), bytes.size());
        at += static_cast<uint32_t>(bytes.size());
        if (!left)
            blanks(d - used);
    };
    // Both parts write at the shared offset at, so the order of these steps is the order in the
    // result.
    if (left) {
        padding();
        std::memcpy(w.p + at, s.p, s.n);
        at += s.n;
    } else {
        std::memcpy(w.p + at, s.p, s.n);
        at += s.n;
        padding();
    }
    store_text(ictx, slots, count, w.p, at);
}

void nls_case(pei_context *ictx, uint16_t count, uint32_t *slots, mapping m)
{
    if (!enough(ictx, count, 3))
        return;
    const text t = arg_text(ictx, slots, 0);
    // Tested before the NLS parameter is read, so a null string gives null whatever the parameter
    // holds.
    if (t.empty())
        return store_null(ictx, slots, count);
    ls_handle copy;
    const ls_handle *use;
    if (!nls_handle(ictx, slots, 1, copy, use)) {
        peirai(ictx->ectx, ictx, VALUE_ERROR);
        return;
    }
    // The mapping follows the handle that nls_handle chose, not the session's own.
    case_function(ictx, count, slots, m, language_of(ictx, use));
}

} // namespace

extern "C" {

void pesasc(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 2))
        return;
    const language l = language_of(ictx);
    const text t = arg_text(ictx, slots, 0);
    if (t.empty())
        return store_int(ictx, slots, count, 0, true);
    // Length in bytes of the first character, which the scan's first step returns; a single-byte
    // set needs no scan.
    uint32_t first = 1;
    if (!l.single()) {
        ls_scan s;
        ls_scan_read(&s, t.c(), t.n, l.h, l.env);
        first = static_cast<uint32_t>(ls_scan_step(&s));
    }
    int32_t v = t.p[0];
    // The bytes are joined with the first as the highest: 0xC3 0xA9 gives 195 * 256 + 169 = 50089.
    if (first == 2)
        v = t.p[0] * 256 + t.p[1];
    else if (first == 4)
        v = static_cast<int32_t>(uint32_t{t.p[0]} << 24 | uint32_t{t.p[1]} << 16 | uint32_t{t.p[2]} << 8 | t.p[3]);
    store_int(ictx, slots, count, v);
}

void peschr(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 2))
        return;
    const language l = language_of(ictx);
    int32_t n;
    if (!arg_int(ictx, slots, 0, n))
        return store_null(ictx, slots, count);
    uint8_t b[4];
    uint32_t k;
    // Only the low eight bits are kept, so in a single-byte set 321 gives the same byte as 65.
    if (l.single() || n <= 255) {
        b[0] = static_cast<uint8_t>(n);
        k = 1;
    } else if (n <= 65535 || l.width == 2) {
        // The remainder by 65535 keeps CHR(65535) two zero bytes.
        const uint32_t r = static_cast<uint32_t>(n) % 65535u;
        // The high byte goes first, the order in which pesasc reads a two-byte character: 50089
        // gives 0xC3 0xA9.
        b[0] = static_cast<uint8_t>(r >> 8);
        b[1] = static_cast<uint8_t>(r);
        k = 2;
    } else {
        const uint32_t u = static_cast<uint32_t>(n);
        b[0] = static_cast<uint8_t>(u >> 24);
        b[1] = static_cast<uint8_t>(u >> 16);
        b[2] = static_cast<uint8_t>(u >> 8);
        b[3] = static_cast<uint8_t>(u);
        k = 4;
    }
    store_text(ictx, slots, count, b, k);
}

void pesicp(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (enough(ictx, count, 2))
        case_function(ictx, count, slots, mapping::initcap, language_of(ictx));
}

void peslow(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (enough(ictx, count, 2))
        case_function(ictx, count, slots, mapping::lower, language_of(ictx));
}

void pesupp(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (enough(ictx, count, 2))
        case_function(ictx, count, slots, mapping::upper, language_of(ictx));
}

namespace {
// One body for LTRIM and RTRIM; left chooses the end that is trimmed, and the other end is not
// touched.
void trim(pei_context *ictx, uint16_t count, uint32_t *slots, bool left)
{
    if (!enough(ictx, count, 3))
        return;
    const language l = language_of(ictx);
    const text s = arg_text(ictx, slots, 0);
    text set = arg_text(ictx, slots, 1);
    if (s.null)
        return store_null(ictx, slots, count);
    static const uint8_t blank = ' ';
    if (set.null) {
        set.p = &blank;
        set.n = 1;
    }
    if (l.bytes()) {
        // A one-byte set (the blank by default) is compared directly.
        bool in[256];
        const uint8_t only = set.p[0];
        // The table is filled only for a set of several bytes, so member must look at set.n before
        // it reads from it.
        if (set.n > 1) {
            std::memset(in, 0, sizeof in);
            for (uint32_t i = 0; i < set.n; ++i)
                in[set.p[i]] = true;
        }
        auto member = [&](uint8_t b) { return set.n == 1 ? b == only : in[b]; };
        uint32_t from = 0, to = s.n;
        if (left)
            while (from < to && member(s.p[from]))
                ++from;
        else
            while (to > from && member(s.p[to - 1]))
                --to;
        // If every byte belongs to the set, from and to meet and a length of 0 is stored.
        return store_text(ictx, slots, count, s.p + from, to - from);
    }
    // Whole characters are compared by code, so a byte of the set cannot match in the middle of a
    // longer character.
    const chars cs = split(s, l), cset = split(set, l);
    auto member = [&](uint32_t c) {
        for (uint32_t x : cset.code)
            if (x == c)
                return true;
        return false;
    };
    size_t from = 0, to = cs.code.size();
    if (left)
        while (from < to && member(cs.code[from]))
            ++from;
    else
        while (to > from && member(cs.code[to - 1]))
            --to;
    work w(ictx, s.n);
    const uint32_t n = cs.at[to] - cs.at[from];
    std::memcpy(w.p, s.p + cs.at[from], n);
    store_text(ictx, slots, count, w.p, n);
}
} // namespace

void pesltr(pei_context *ictx, uint16_t count, uint32_t *slots) { trim(ictx, count, slots, true); }
void pesrtr(pei_context *ictx, uint16_t count, uint32_t *slots) { trim(ictx, count, slots, false); }

void peslen(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 2))
        return;
    const language l = language_of(ictx);
    const text t = arg_text(ictx, slots, 0);
    if (t.empty())
        return store_int(ictx, slots, count, 0, true);
    // The stored bytes are the length under byte semantics; otherwise the runtime counts the
    // characters.
    store_int(ictx, slots, count,
              static_cast<int32_t>(l.bytes() ? t.n : ls_char_count(t.c(), t.n, l.h, l.env)));
}

void pesist(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 5))
        return;
    const language l = language_of(ictx);
    const text s = arg_text(ictx, slots, 0), sub = arg_text(ictx, slots, 1);
    int32_t pos, nth;
    const bool has_pos = arg_int(ictx, slots, 2, pos), has_nth = arg_int(ictx, slots, 3, nth);
    // A null in any of the four arguments gives a null result, before the sign of nth is looked
    // at.
    if (s.empty() || sub.empty() || !has_pos || !has_nth)
        return store_int(ictx, slots, count, 0, true);
    if (l.bytes())
        return store_int(ictx, slots, count, instr_bytes(s, sub, pos, nth < 0 ? 0 : nth));
    if (nth < 0) {
        peirai(ictx->ectx, ictx, VALUE_ERROR);
        return;
    }
    if (pos == 0)
        return store_int(ictx, slots, count, 0);
    if (nth == 0)
        return store_int(ictx, slots, count, pos);
    const chars cs = split(s, l);
    const int64_t n = static_cast<int64_t>(cs.code.size());
    // Occurrences that start at character k, counted on character boundaries.
    auto at = [&](int64_t k) {
        // The length is tested first so that memcmp does not read past the end of s. The bytes can
        // be compared directly because k is the start of a character.
        return cs.at[k] + sub.n <= s.n && std::memcmp(s.p + cs.at[k], sub.p, sub.n) == 0;
    };
    int32_t result = 0;
    if (pos > 0 && pos <= n) {
        // After each occurrence the search goes on behind it, as the runtime's find does.
        int64_t k = pos - 1;
        while (k < n) {
            if (at(k)) {
                if (--nth == 0) {
                    result = static_cast<int32_t>(k + 1);
                    break;
                }
                // Moves to the first character at or behind the end of the match, so matches do
                // not overlap here: "aa" in "aaaa" with nth 2 is found at 3, where instr_bytes,
                // which steps by one byte, gives 2.
                const uint32_t end = cs.at[k] + sub.n;
                while (k < n && cs.at[k] < end)
                    ++k;
            } else {
                ++k;
            }
        }
    } else if (pos < 0 && n + pos >= 0) {
        std::vector<int64_t> found;
        // Position -1 allows a match to start at the last character, -2 at the one before it, and
        // so on.
        const int64_t limit = n + pos + 1;
        for (int64_t k = 0; k < limit && k < n; ++k)
            if (at(k))
                found.push_back(k);
        // The matches were collected from the left, so the nth counted backwards is nth places
        // from the end of the list. With starts 1 and 4 and nth 1, the start 4 is taken and the
        // result is 5. Too few matches leave the result 0.
        if (static_cast<int64_t>(found.size()) >= nth)
            result = static_cast<int32_t>(found[found.size() - static_cast<size_t>(nth)] + 1);
    }
    store_int(ictx, slots, count, result);
}

void pessub(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    const language l = language_of(ictx);
    const text s = arg_text(ictx, slots, 0);
    if (l.bytes()) {
        // Under byte semantics positions are byte offsets, so the piece is taken straight from the
        // argument.
        const range r = substr_range(ictx, slots, count, s, s.n);
        if (r.null)
            return store_null(ictx, slots, count);
        return store_text(ictx, slots, count, s.p + r.pos - 1, static_cast<uint32_t>(r.len));
    }
    if (s.empty())
        return store_null(ictx, slots, count);
    const chars cs = split(s, l);
    const range r = substr_range(ictx, slots, count, s, static_cast<int64_t>(cs.code.size()));
    if (r.null)
        return store_null(ictx, slots, count);
    // Turns the character range into byte offsets. The range ends no later than the last
    // character, so the highest index read is the closing entry of at.
    const uint32_t from = cs.at[r.pos - 1], to = cs.at[r.pos - 1 + r.len];
    work w(ictx, to - from);
    std::memcpy(w.p, s.p + from, to - from);
    store_text(ictx, slots, count, w.p, to - from);
}

void peslik(pei_context *ictx, uint16_t count, uint32_t *slots) { like(ictx, count, slots); }
void pesli2(pei_context *ictx, uint16_t count, uint32_t *slots) { like(ictx, count, slots); }
void pesnlk(pei_context *ictx, uint16_t count, uint32_t *slots) { like(ictx, count, slots, true); }

void peslpd(pei_context *ictx, uint16_t count, uint32_t *slots) { pad(ictx, count, slots, true); }
void pesrpd(pei_context *ictx, uint16_t count, uint32_t *slots) { pad(ictx, count, slots, false); }

void pesxlt(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 5))
        return;
    const language l = language_of(ictx);
    const text s = arg_text(ictx, slots, 0), copy = arg_text(ictx, slots, 1), from = arg_text(ictx, slots, 2),
               to = arg_text(ictx, slots, 3);
    // The argument copy is tested for null and not read further; the text translated is s. An
    // empty to gives null as well and does not remove the characters of from.
    if (s.empty() || copy.empty() || from.empty() || to.empty())
        return store_null(ictx, slots, count);
    if (l.bytes()) {
        // One table from each byte to its mapping: the last listing of a byte wins while it has
        // a partner, and a byte listed beyond the to-set is removed. Removal compares the copy
        // after the earlier translations, so a byte mapped onto a removed one goes too.
        std::vector<uint8_t> out(s.p, s.p + s.n);
        for (uint32_t k = 0; k < from.n; ++k) {
            const uint8_t f = from.p[k];
            // k rises, so all the translations come before the first removal. While they run, out
            // still has the length of s and the same index fits both.
            if (k < to.n) {
                // The test looks at the original byte, so translations do not chain: with from
                // "ab" and to "bc", an 'a' becomes 'b' and is not then turned into 'c'.
                for (uint32_t i = 0; i < s.n; ++i)
                    if (s.p[i] == f)
                        out[i] = to.p[k];
            } else {
                // Closes the gaps in place; w does not get ahead of i, so no byte is overwritten
                // before it is read.
                size_t w = 0;
                for (size_t i = 0; i < out.size(); ++i)
                    if (out[i] != f)
                        out[w++] = out[i];
                out.resize(w);
            }
        }
        return store_text(ictx, slots, count, out.data(), static_cast<uint32_t>(out.size()));
    }
    const chars cs = split(s, l), cf = split(from, l), ct = split(to, l);
    // Each character takes at least one byte of s and is replaced by at most one character of to.
    work w(ictx, s.n * static_cast<uint32_t>(l.width));
    uint32_t at = 0;
    for (size_t k = 0; k < cs.code.size(); ++k) {
        size_t i = 0;
        // The search stops at the first listing, so that one decides when a character stands in
        // from twice.
        while (i < cf.code.size() && cf.code[i] != cs.code[k])
            ++i;
        // A character that is not listed keeps its bytes, and one with a partner takes the
        // partner's. One listed beyond the end of to matches neither branch and so is left out.
        if (i == cf.code.size()) {
            std::memcpy(w.p + at, s.p + cs.at[k], cs.at[k + 1] - cs.at[k]);
            at += cs.at[k + 1] - cs.at[k];
        } else if (i < ct.code.size()) {
            std::memcpy(w.p + at, to.p + ct.at[i], ct.at[i + 1] - ct.at[i]);
            at += ct.at[i + 1] - ct.at[i];
        }
    }
    store_text(ictx, slots, count, w.p, at);
}

// REPLACE(str, old, new): every occurrence of old, from the left and not overlapping, made new.
// A null str gives null; a null old gives str as it is; a null new removes the occurrences.
// Without byte semantics an occurrence starts only where a character of str starts.
void pesrep(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 4))
        return;
    const text s = arg_text(ictx, slots, 0), from = arg_text(ictx, slots, 1), to = arg_text(ictx, slots, 2);
    if (s.empty())
        return store_null(ictx, slots, count);
    if (from.empty())
        return store_text(ictx, slots, count, s.p, s.n);
    const language l = language_of(ictx);
    // One flag for each byte offset and one for the end, because the offsets from split include
    // the string's length.
    std::vector<bool> starts(s.n + 1, true);
    if (!l.bytes() && !l.single()) {
        std::fill(starts.begin(), starts.end(), false);
        for (const uint32_t at : split(s, l).at)
            starts[at] = true;
    }
    const uint32_t to_n = to.empty() ? 0 : to.n;
    std::vector<uint8_t> out;
    out.reserve(s.n);
    for (uint32_t i = 0; i < s.n;) {
        // The remaining length is tested before memcmp so that it stays inside s.
        if (starts[i] && s.n - i >= from.n && std::memcmp(s.p + i, from.p, from.n) == 0) {
            out.insert(out.end(), to.p, to.p + to_n);
            // The search goes on behind the occurrence in s, and new text is not searched again:
            // replacing "aa" by "b" in "aaa" gives "ba".
            i += from.n;
        } else {
            out.push_back(s.p[i++]);
        }
    }
    store_text(ictx, slots, count, out.data(), static_cast<uint32_t>(out.size()));
}

void pessdx(pei_context *ictx, uint16_t, uint32_t *) { pppjmp(ictx->ectx, INTERNAL_BUILTIN_NOT_HERE, 0, 0); }

// ---- National-language and byte-counting forms

void pesxco(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    const text t = arg_text(ictx, slots, 0);
    if (t.empty())
        return store_null(ictx, slots, count);
    ls_handle copy;
    const ls_handle *use;
    // Here the parameter is only checked; the key below is built without the handle.
    if (!nls_handle(ictx, slots, 1, copy, use)) {
        peirai(ictx->ectx, ictx, VALUE_ERROR);
        return;
    }
    // The runtime sorts binary: a text's key is its bytes, ended by a zero byte so that a
    // prefix sorts first.
    work w(ictx, 4u * t.n + 2);
    std::memcpy(w.p, t.p, t.n);
    w.p[t.n] = 0;
    store_text(ictx, slots, count, w.p, t.n + 1);
}

void pesxup(pei_context *ictx, uint16_t count, uint32_t *slots) { nls_case(ictx, count, slots, mapping::upper); }
void pesxlo(pei_context *ictx, uint16_t count, uint32_t *slots) { nls_case(ictx, count, slots, mapping::lower); }
void pesxcp(pei_context *ictx, uint16_t count, uint32_t *slots) { nls_case(ictx, count, slots, mapping::initcap); }

void pesxln(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 2))
        return;
    const text t = arg_text(ictx, slots, 0);
    store_int(ictx, slots, count, t.null ? 0 : static_cast<int32_t>(t.n));
}

void pesxsu(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    const language l = language_of(ictx);
    const text s = arg_text(ictx, slots, 0);
    // The range is counted in bytes in every character set, unlike in pessub.
    const range r = substr_range(ictx, slots, count, s, s.n);
    if (r.null)
        return store_null(ictx, slots, count);
    if (l.bytes())
        return store_text(ictx, slots, count, s.p + r.pos - 1, static_cast<uint32_t>(r.len));
    // Whole characters only: the bytes of a character cut by either end become blanks.
    const chars cs = split(s, l);
    // The wanted bytes run from start up to but not including end, counted from 0.
    const uint32_t start = static_cast<uint32_t>(r.pos - 1), end = static_cast<uint32_t>(r.pos - 1 + r.len);
    work w(ictx, s.n * static_cast<uint32_t>(l.width) + 1);
    uint32_t at = 0;
    for (size_t k = 0; k < cs.code.size(); ++k) {
        const uint32_t a = cs.at[k], b = cs.at[k + 1];
        if (b <= start || a >= end)
            continue;
        if (a >= start && b <= end) {
            std::memcpy(w.p + at, s.p + a, b - a);
            at += b - a;
        } else {
            // Writes one blank for each byte of the cut character inside the range, so the result
            // has exactly r.len bytes. If a 3-byte character follows "a", the first 2 bytes give
            // "a" and one blank.
            for (uint32_t i = a < start ? start : a; i < (b < end ? b : end); ++i)
                w.p[at++] = ' ';
        }
    }
    store_text(ictx, slots, count, w.p, at);
}

void pesxis(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 5))
        return;
    const text s = arg_text(ictx, slots, 0), sub = arg_text(ictx, slots, 1);
    int32_t pos, nth;
    const bool has_pos = arg_int(ictx, slots, 2, pos), has_nth = arg_int(ictx, slots, 3, nth);
    if (s.empty() || sub.empty() || !has_pos || !has_nth)
        return store_int(ictx, slots, count, 0, true);
    if (nth < 0) {
        peirai(ictx->ectx, ictx, VALUE_ERROR);
        return;
    }
    // Positions here are byte positions in every character set, so the session's language is not
    // asked for.
    store_int(ictx, slots, count, instr_bytes(s, sub, pos, nth));
}

namespace {
// TO_SINGLE_BYTE and TO_MULTI_BYTE: the full-width forms of the ASCII characters (U+FF01 to
// U+FF5E, and U+3000 for the blank) in a UTF-8 set; other sets have no second width.
void width_convert(pei_context *ictx, uint16_t count, uint32_t *slots, bool to_multi)
{
    if (!enough(ictx, count, 2))
        return;
    const language l = language_of(ictx);
    const text t = arg_text(ictx, slots, 0);
    if (t.empty())
        return store_null(ictx, slots, count);
    if (l.single() || ls_charset_id(l.h) < 870)
        return store_text(ictx, slots, count, t.p, t.n);
    // The runtime's codes are a character's bytes packed into a word: U+FF01 is 0xEFBC81.
    auto utf8 = [](uint32_t u) -> uint32_t {
        // Builds the three-byte form, which holds for U+0800 to U+FFFF; both places that use it
        // pass values in that range. U+3000 gives 0xE38080.
        return 0xE08080u | (u >> 12) << 16 | ((u >> 6) & 0x3f) << 8 | (u & 0x3f);
    };
    auto unicode = [](uint32_t c) -> uint32_t {
        // The reverse of utf8 for three-byte codes. Other codes give 0, which none of the tests
        // below accepts, so those characters stay as they are.
        return c >= 0xE00000u && c <= 0xEFFFFFu ? ((c >> 16) & 0x0f) << 12 | ((c >> 8) & 0x3f) << 6 | (c & 0x3f) : 0;
    };
    const chars cs = split(t, l);
    // Widening can turn one byte into a longer character, while narrowing only shortens the text,
    // so its own length is room enough.
    const uint32_t room = to_multi ? t.n * static_cast<uint32_t>(l.width) : t.n;
    work w(ictx, room);
    ls_scan out;
    ls_scan_write(&out, w.c(), room, l.h, l.env);
    for (size_t k = 0; k < cs.code.size(); ++k) {
        const uint32_t c = cs.code[k], u = unicode(c);
        // Starts as the character itself, so whatever no case below picks stays unchanged. The two
        // ranges run in parallel: 'A', 0x41, becomes U+FF21, and 0xff21 - 0xff01 + 0x21 leads back
        // to 0x41.
        uint32_t to = c;
        if (to_multi && c == ' ')
            to = utf8(0x3000);
        else if (to_multi && c > 0x20 && c < 0x7f)
            to = utf8(c - 0x21 + 0xff01);
        else if (!to_multi && u == 0x3000)
            to = ' ';
        else if (!to_multi && u >= 0xff01 && u <= 0xff5e)
            to = u - 0xff01 + 0x21;
        // An unchanged character is copied from the argument's bytes; only a converted one is
        // written from its code.
        if (to == c)
            ls_scan_append(&out, t.c() + cs.at[k], cs.at[k + 1] - cs.at[k]);
        else
            ls_scan_put_code(&out, to);
    }
    uint32_t n = static_cast<uint32_t>(ls_scan_position(&out));
    if (n && w.p[n - 1] == 0)
        --n;
    store_text(ictx, slots, count, w.p, n);
}
} // namespace

void pesxsi(pei_context *ictx, uint16_t count, uint32_t *slots) { width_convert(ictx, count, slots, false); }
void pesxmu(pei_context *ictx, uint16_t count, uint32_t *slots) { width_convert(ictx, count, slots, true); }

} // extern "C"
