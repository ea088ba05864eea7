// The character built-ins over plain byte strings: positions, lengths, padding, trimming,
// translation, LIKE, case, sort keys, full-width forms and set conversion, with byte
// semantics for single-byte sets and character semantics (through the language-support
// scanner) otherwise. The argument-cell handlers in character_builtins.cpp call these.
#include "character_functions.h"

#include "langsupport.h"
#include "numdate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qro_builtins {

text_context context_of(const ls_handle *handle, ls_env *env)
{
    text_context c;
    c.handle = handle;
    c.env = env;
    c.single_byte = !handle || ls_is_single_byte(handle, env) != 0;
    c.bytewise = c.single_byte;
    // The stand-in's only multi-byte sets are the UTF-8 ones.
    c.longest_character = c.single_byte ? 1 : 4;
    return c;
}

std::vector<std::string_view> characters(const text_context &c, std::string_view t)
{
    std::vector<std::string_view> out;
    out.reserve(t.size());
    if (c.bytewise) {
        for (size_t i = 0; i < t.size(); ++i)
            out.push_back(t.substr(i, 1));
        return out;
    }
    ls_scan scan;
    if (ls_scan_read(&scan, t.data(), t.size(), c.handle, c.env) < 0)
        return out;
    size_t at = 0;
    while (size_t n = ls_scan_step(&scan)) {
        out.push_back(t.substr(at, n));
        at += n;
    }
    return out;
}

static uint32_t code_of(const text_context &c, std::string_view ch)
{
    uint32_t code = 0;
    if (c.single_byte)
        return static_cast<uint8_t>(ch[0]);
    if (!ls_decode_char(&code, ch.data(), ch.size(), c.handle, c.env))
        return static_cast<uint8_t>(ch[0]);
    return code;
}

static void append_code(const text_context &c, std::string &out, uint32_t code, std::string_view original)
{
    if (c.single_byte) {
        out.push_back(static_cast<char>(code));
        return;
    }
    char buffer[8];
    size_t n = ls_encode_char(code, buffer, sizeof buffer, c.handle, c.env);
    if (n > 1)
        out.append(buffer, n - 1);
    else
        out.append(original);
}

integer blt_ascii(const text_context &c, std::optional<std::string_view> t)
{
    if (is_null(t))
        return std::nullopt;
    const auto *b = reinterpret_cast<const uint8_t *>(t->data());
    if (c.bytewise)
        return b[0];
    auto first = characters(c, t->substr(0, std::min<size_t>(t->size(), 4)));
    size_t n = first.empty() ? 1 : first[0].size();
    if (n == 2)
        return 256 * b[0] + b[1];
    if (n == 4)
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]);
    return b[0];
}

text blt_chr(const text_context &c, integer code)
{
    if (!code)
        return std::nullopt;
    uint32_t v = static_cast<uint32_t>(*code);
    if (c.single_byte || v < 256)
        return std::string(1, static_cast<char>(v & 0xFF));
    if (v <= 65535 || c.longest_character == 2)
        return std::string{static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF),
                       static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}

enum class case_map { upper, lower, initial };

static text change_case(const text_context &c, std::optional<std::string_view> t, case_map how)
{
    if (is_null(t))
        return std::nullopt;
    std::string out;
    out.reserve(t->size());
    bool in_word = false;
    for (std::string_view ch : characters(c, *t)) {
        uint32_t code = code_of(c, ch);
        bool upper = how == case_map::upper;
        if (how == case_map::initial) {
            bool alnum = ls_is_alnum(code, c.handle, c.env) != 0;
            upper = alnum && !in_word;
            in_word = alnum;
        }
        uint32_t mapped = upper ? ls_to_upper(code, c.handle, c.env) : ls_to_lower(code, c.handle, c.env);
        append_code(c, out, mapped, ch);
    }
    return out;
}

text blt_upper(const text_context &c, std::optional<std::string_view> t) { return change_case(c, t, case_map::upper); }
text blt_lower(const text_context &c, std::optional<std::string_view> t) { return change_case(c, t, case_map::lower); }
text blt_initcap(const text_context &c, std::optional<std::string_view> t) { return change_case(c, t, case_map::initial); }

int32_t blt_length(const text_context &c, std::optional<std::string_view> t)
{
    if (is_null(t))
        return 0;
    if (c.bytewise)
        return static_cast<int32_t>(t->size());
    return static_cast<int32_t>(ls_char_count(t->data(), t->size(), c.handle, c.env));
}

int32_t blt_lengthb(std::optional<std::string_view> t)
{
    return is_null(t) ? 0 : static_cast<int32_t>(t->size());
}

integer blt_instr(const text_context &c, std::optional<std::string_view> t,
                  std::optional<std::string_view> search, integer position, integer occurrence,
                  bool bytes)
{
    if (is_null(t) || is_null(search) || !position || !occurrence)
        return std::nullopt;
    int32_t p = *position;
    int32_t n = std::max(*occurrence, 0);
    if (p == 0 || n == 0)
        return p;
    text_context k = c;
    if (bytes)
        k.bytewise = true;
    auto a = characters(k, *t);
    auto s = characters(k, *search);
    int64_t L = static_cast<int64_t>(a.size()), M = static_cast<int64_t>(s.size());
    auto matches_at = [&](int64_t start) {  // 1-based
        for (int64_t j = 0; j < M; ++j)
            if (a[static_cast<size_t>(start - 1 + j)] != s[static_cast<size_t>(j)])
                return false;
        return true;
    };
    int32_t found = 0;
    if (p > 0) {
        for (int64_t start = p; start <= L - M + 1; ++start)
            if (matches_at(start) && ++found == n)
                return static_cast<int32_t>(start);
    } else {
        for (int64_t start = L - M + 2 + p; start >= 1; --start)
            if (start <= L - M + 1 && matches_at(start) && ++found == n)
                return static_cast<int32_t>(start);
    }
    return 0;
}

static std::string join(const std::vector<std::string_view> &chars, size_t from, size_t count)
{
    std::string out;
    for (size_t i = from; i < from + count; ++i)
        out.append(chars[i]);
    return out;
}

text blt_substr(const text_context &c, std::optional<std::string_view> t, integer position,
                integer length)
{
    if (is_null(t) || !position)
        return std::nullopt;
    auto chars = characters(c, *t);
    int64_t L = static_cast<int64_t>(chars.size());
    int64_t p = *position;
    int64_t n = length ? *length : L;
    if (p > L || n < 1)
        return std::nullopt;
    if (p == 0)
        return std::string(*t);
    int64_t start = p < 0 ? L + p : p - 1;
    if (start < 0)
        return std::nullopt;
    n = std::min(n, L - start);
    return join(chars, static_cast<size_t>(start), static_cast<size_t>(n));
}

text blt_substrb(const text_context &c, std::optional<std::string_view> t, integer position,
                 integer length, int32_t capacity, int32_t *status)
{
    if (is_null(t) || !position)
        return std::nullopt;
    int64_t L = static_cast<int64_t>(t->size());
    int64_t p = *position;
    int64_t n = length ? *length : L;
    if (p < 1 || p > L || n < 1)
        return std::nullopt;
    n = std::min(n, L - p + 1);
    if (capacity > 0 && capacity < n * (c.longest_character + (c.shift_bytes ? 1 : 0))) {
        *status = numdate::EVN_VALUE_ERROR;
        return std::nullopt;
    }
    if (c.bytewise)
        return std::string(t->substr(static_cast<size_t>(p - 1), static_cast<size_t>(n)));
    // Whole characters only: a character cut by either end becomes blanks, so the result
    // stays exactly n bytes and never holds half a character.
    size_t begin = static_cast<size_t>(p - 1), end = begin + static_cast<size_t>(n);
    std::string out;
    size_t at = 0;
    for (std::string_view ch : characters(c, *t)) {
        size_t next = at + ch.size();
        if (next > begin && at < end) {
            if (at >= begin && next <= end)
                out.append(ch);
            else
                out.append(std::min(next, end) - std::max(at, begin), ' ');
        }
        at = next;
    }
    return out;
}

// Display width of a character: East Asian wide and full-width characters take two
// positions, everything else one.
static int width_of(const text_context &c, std::string_view ch)
{
    if (c.single_byte || ch.size() < 3)
        return 1;
    const auto *b = reinterpret_cast<const uint8_t *>(ch.data());
    uint32_t cp = ch.size() == 3 ? (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu)
                                 : (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 |
                                       (b[3] & 0x3Fu);
    bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    return wide ? 2 : 1;
}

text blt_pad(const text_context &c, std::optional<std::string_view> t, integer length,
             std::optional<std::string_view> pad, bool left)
{
    // A negative length asks for no text at all; taking it as a huge unsigned count would
    // build tens of thousands of pad characters instead.
    if (is_null(t) || !length || is_null(pad) || *length < 0)
        return std::nullopt;
    // No character value is longer than 65535 bytes: a longer request is built one byte
    // past that, which its store then refuses, instead of gigabytes of padding.
    int64_t n = std::min<int64_t>(*length, 65536);
    if (c.bytewise) {
        int64_t L = static_cast<int64_t>(t->size());
        if (n == 0)
            return std::nullopt;
        if (n <= L)
            return std::string(t->substr(0, static_cast<size_t>(n)));
        std::string fill;
        for (int64_t i = 0; i < n - L; ++i)
            fill.push_back((*pad)[static_cast<size_t>(i) % pad->size()]);
        return left ? fill + std::string(*t) : std::string(*t) + fill;
    }
    auto chars = characters(c, *t);
    int64_t width = 0;
    for (auto ch : chars)
        width += width_of(c, ch);
    if (n < width) {
        std::string out;
        int64_t used = 0;
        for (auto ch : chars) {
            if (used + width_of(c, ch) > n)
                break;
            used += width_of(c, ch);
            out.append(ch);
        }
        if (out.empty())
            return std::nullopt;
        return out;
    }
    auto pads = characters(c, *pad);
    std::string fill;
    int64_t room = n - width;
    for (size_t i = 0;; ++i) {
        std::string_view ch = pads[i % pads.size()];
        if (width_of(c, ch) > room)
            break;
        room -= width_of(c, ch);
        fill.append(ch);
    }
    std::string blank = room > 0 ? " " : "";
    return left ? blank + fill + std::string(*t) : std::string(*t) + fill + blank;
}

text blt_trim(const text_context &c, std::optional<std::string_view> t,
              std::optional<std::string_view> set, bool left)
{
    if (is_null(t))
        return std::nullopt;
    auto chars = characters(c, *t);
    auto members = characters(c, is_null(set) ? std::string_view(" ") : *set);
    auto in_set = [&](std::string_view ch) {
        return std::find(members.begin(), members.end(), ch) != members.end();
    };
    size_t from = 0, to = chars.size();
    if (left)
        while (from < to && in_set(chars[from]))
            ++from;
    else
        while (to > from && in_set(chars[to - 1]))
            --to;
    if (from == to)
        return std::nullopt;
    return join(chars, from, to - from);
}

text blt_translate(const text_context &c, std::optional<std::string_view> t,
                   std::optional<std::string_view> from, std::optional<std::string_view> to)
{
    if (is_null(t) || is_null(from) || is_null(to))
        return std::nullopt;
    if (c.bytewise) {
        // Replacements go by the bytes of the unchanged text, a repeated from-byte's last
        // to-byte winning; every from-byte without a to-byte then removes its occurrences
        // from the result, those that replacements wrote included (a from-byte lacks its
        // to-byte only past the end of the to-set, so every removal comes after every
        // replacement). One pass over the text through two byte tables does both.
        // The tables are set up at every call (program loops call TRANSLATE per row): the
        // replacements copied from a constant identity, the removals a 256-bit set.
        static constexpr auto identity = [] {
            std::array<unsigned char, 256> bytes{};
            for (int b = 0; b < 256; ++b)
                bytes[static_cast<size_t>(b)] = static_cast<unsigned char>(b);
            return bytes;
        }();
        unsigned char replaced[256];
        std::memcpy(replaced, identity.data(), sizeof replaced);
        uint64_t removed[4] = {0, 0, 0, 0};
        bool removes = false;
        for (size_t i = 0; i < from->size(); ++i) {
            auto f = static_cast<unsigned char>((*from)[i]);
            if (i < to->size()) {
                replaced[f] = static_cast<unsigned char>((*to)[i]);
            } else {
                removed[f >> 6] |= uint64_t{1} << (f & 63);
                removes = true;
            }
        }
        std::string work(t->size(), '\0');
        size_t n = 0;
        for (char ch : *t) {
            const unsigned char r = replaced[static_cast<unsigned char>(ch)];
            work[n] = static_cast<char>(r);
            n += !removes || !(removed[r >> 6] >> (r & 63) & 1);
        }
        if (n == 0)
            return std::nullopt;
        work.resize(n);
        return work;
    }
    auto fs = characters(c, *from);
    auto ts = characters(c, *to);
    std::string out;
    for (std::string_view ch : characters(c, *t)) {
        auto it = std::find(fs.begin(), fs.end(), ch);
        if (it == fs.end()) {
            out.append(ch);
            continue;
        }
        size_t k = static_cast<size_t>(it - fs.begin());
        if (k < ts.size())
            out.append(ts[k]);
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

static bool is(char c, char w) { return c == w; }
static bool is(std::string_view c, char w) { return c.size() == 1 && c[0] == w; }

// The matcher over a text and a pattern of characters (bytes, or byte ranges of multi-byte
// characters). Pattern items are a run ('%', a run of them counting as one), one character
// ('_'), a literal (a plain character or an escaped one), or an escape that ends the
// pattern, which no character matches. A run that matched too little takes one more
// character and the items after it are tried again: this finds a match whenever the
// left-to-right search of every place would, in time bounded by the product of the two
// lengths, without allocating.
template <class Seq, class Ch>
static bool like_match(const Seq &t, const Seq &p, const Ch *escape)
{
    const size_t tn = t.size(), pn = p.size();
    size_t ti = 0, pi = 0;
    size_t run_item = SIZE_MAX, run_text = 0;
    // The item at pi: its kind, its width in pattern characters and its literal.
    enum kind { run, one, literal, never };
    auto item = [&](size_t at, size_t *width, size_t *lit) {
        if (escape && p[at] == *escape) {
            if (at + 1 == pn) {
                *width = 1;
                return never;
            }
            *width = 2;
            *lit = at + 1;
            return literal;
        }
        *width = 1;
        *lit = at;
        return is(p[at], '%') ? run : is(p[at], '_') ? one : literal;
    };
    // After a run, the text skips at once to the next place where a literal that follows
    // the run can match; the places before it would fail on that literal anyway.
    auto skip_to_literal = [&] {
        size_t width = 1, lit = 0;
        if (run_item < pn && item(run_item, &width, &lit) == literal)
            while (run_text < tn && !(t[run_text] == p[lit]))
                ++run_text;
    };
    while (ti < tn) {
        size_t width = 1, lit = 0;
        kind k = pi < pn ? item(pi, &width, &lit) : never;
        if (pi < pn && k == run) {
            while (pi < pn && item(pi, &width, &lit) == run)
                pi += width;
            run_item = pi;
            run_text = ti;
            skip_to_literal();
            ti = run_text;
        } else if (pi < pn && (k == one || (k == literal && p[lit] == t[ti]))) {
            pi += width;
            ++ti;
        } else if (run_item != SIZE_MAX) {
            pi = run_item;
            ++run_text;
            skip_to_literal();
            ti = run_text;
        } else {
            return false;
        }
    }
    size_t width = 1, lit = 0;
    while (pi < pn && item(pi, &width, &lit) == run)
        pi += width;
    return pi == pn;
}

// A piece of a pattern between runs against as many bytes of the text: '_' takes any byte.
static bool piece_at(const char *t, const char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != t[i] && p[i] != '_')
            return false;
    return true;
}

// The matcher of byte texts without an escape. The runs cut the pattern into pieces: the
// first is held to the start of the text and the last to its end, and each piece between
// them matches at the first place after the one before it where it can. An earlier place
// never costs a match, as it leaves more text to the pieces after it, so no place is ever
// tried twice; each search jumps to the next byte that the piece's first literal matches.
static bool like_bytes(std::string_view t, std::string_view p)
{
    const size_t first = p.find('%');
    if (first == std::string_view::npos)
        return t.size() == p.size() && piece_at(t.data(), p.data(), p.size());
    const size_t last = p.rfind('%');
    const size_t tail = p.size() - last - 1;
    if (t.size() < first + tail || !piece_at(t.data(), p.data(), first) ||
        !piece_at(t.data() + t.size() - tail, p.data() + last + 1, tail))
        return false;
    // The pieces between the runs go into t[at, end).
    size_t at = first;
    const size_t end = t.size() - tail;
    for (size_t pi = first; pi < last;) {
        while (p[pi] == '%')
            if (++pi == last)
                return true;
        const size_t n = p.find('%', pi) - pi;
        const char *piece = p.data() + pi;
        pi += n;
        if (end - at < n)
            return false;
        size_t lead = 0;
        while (lead < n && piece[lead] == '_')
            ++lead;
        if (lead == n) {
            at += n;
            continue;
        }
        // Places s from at to end - n, found by the byte that piece[lead] must meet.
        const char *from = t.data() + at + lead, *stop = t.data() + end - n + lead + 1;
        for (;;) {
            const auto *hit = static_cast<const char *>(std::memchr(from, piece[lead], static_cast<size_t>(stop - from)));
            if (!hit)
                return false;
            const char *s = hit - lead;
            if (piece_at(s + lead + 1, piece + lead + 1, n - lead - 1)) {
                at = static_cast<size_t>(s - t.data()) + n;
                break;
            }
            from = hit + 1;
        }
    }
    return true;
}

std::optional<bool> blt_like(const text_context &c, std::optional<std::string_view> t,
                             std::optional<std::string_view> pattern,
                             std::optional<std::string_view> escape, bool with_escape,
                             int32_t *status)
{
    if (is_null(t) || is_null(pattern) || (with_escape && is_null(escape)))
        return std::nullopt;
    if (with_escape && escape->size() != 1) {
        *status = numdate::EVN_VALUE_ERROR;
        return std::nullopt;
    }
    if (c.bytewise && !with_escape)
        return like_bytes(*t, *pattern);
    if (c.bytewise) {
        const char e = (*escape)[0];
        return like_match(*t, *pattern, &e);
    }
    auto ts = characters(c, *t), ps = characters(c, *pattern);
    const std::string_view e = with_escape ? *escape : std::string_view();
    return like_match(ts, ps, with_escape ? &e : nullptr);
}

text blt_soundex(std::optional<std::string_view> t)
{
    if (is_null(t))
        return std::nullopt;
    //                           ABCDEFGHIJKLMNOPQRSTUVWXYZ
    static const char codes[] = "01230120022455012623010202";
    std::string out;
    char previous = 0;
    for (char ch : *t) {
        char upper = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
        if (upper < 'A' || upper > 'Z')
            continue;
        char code = codes[upper - 'A'];
        if (out.empty()) {
            out.push_back(upper);
        } else if (code != '0' && code != previous) {
            out.push_back(code);
            if (out.size() == 4)
                break;
        }
        // H and W do not part two letters of the same code; vowels do.
        if (upper != 'H' && upper != 'W')
            previous = code;
    }
    if (out.empty())
        return std::nullopt;
    out.resize(4, '0');
    return out;
}

text blt_sort_key(const text_context &, std::optional<std::string_view> t)
{
    // The stand-in's collation is the order of the characters' codes, and a text's bytes
    // already sort in that order, so the key is the text itself.
    if (is_null(t))
        return std::nullopt;
    return std::string(*t);
}

// Full-width forms of the UTF-8 sets: U+FF01 to U+FF5E for '!' to '~', U+3000 for the
// blank. Single-byte sets have no other forms.
static bool full_width_of(uint8_t ascii, std::string &out)
{
    if (ascii == ' ') {
        out.append("\xE3\x80\x80");
        return true;
    }
    if (ascii < 0x21 || ascii > 0x7E)
        return false;
    uint32_t cp = 0xFF01u + (ascii - 0x21u);
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    return true;
}

static int single_width_of(std::string_view ch)
{
    if (ch == "\xE3\x80\x80")
        return ' ';
    if (ch.size() != 3)
        return -1;
    const auto *b = reinterpret_cast<const uint8_t *>(ch.data());
    uint32_t cp = (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
    if (b[0] == 0xEF && cp >= 0xFF01 && cp <= 0xFF5E)
        return static_cast<int>(cp - 0xFF01 + 0x21);
    return -1;
}

text blt_single_byte(const text_context &c, std::optional<std::string_view> t)
{
    if (is_null(t))
        return std::nullopt;
    if (c.single_byte)
        return std::string(*t);
    std::string out;
    for (std::string_view ch : characters(c, *t)) {
        int single = single_width_of(ch);
        if (single >= 0)
            out.push_back(static_cast<char>(single));
        else
            out.append(ch);
    }
    return out;
}

text blt_multi_byte(const text_context &c, std::optional<std::string_view> t)
{
    if (is_null(t))
        return std::nullopt;
    if (c.single_byte)
        return std::string(*t);
    std::string out;
    for (std::string_view ch : characters(c, *t))
        if (ch.size() != 1 || !full_width_of(static_cast<uint8_t>(ch[0]), out))
            out.append(ch);
    return out;
}

// The handle of a set named by its text ("UTF8", "WE8ISO8859P1"), keeping the language of
// base: false for a name the language-support runtime does not know.
static bool handle_of_set(const text_context &c, std::string_view name, ls_handle *out)
{
    std::string setting = "." + std::string(name);
    ls_handle named;
    if (!ls_handle_from_text(setting.data(), setting.size(), &named, c.env))
        return false;
    *out = *c.handle;
    return ls_handle_switch_charset(out, named.charset, c.env) != 0;
}

text blt_convert(const text_context &c, std::optional<std::string_view> t,
                 std::optional<std::string_view> destination,
                 std::optional<std::string_view> source, int32_t *status)
{
    if (is_null(t))
        return std::nullopt;
    ls_handle to, from;
    bool known = !is_null(destination) && c.handle && handle_of_set(c, *destination, &to);
    if (known && is_null(source)) {
        from = *c.handle;
        known = ls_charset_id(c.handle) >= 0;
    } else if (known) {
        known = handle_of_set(c, *source, &from);
    }
    if (!known) {
        *status = numdate::EVN_VALUE_ERROR;
        return std::nullopt;
    }
    int ratio = ls_conversion_ratio(&to, &from, c.env);
    std::string out(t->size() * static_cast<size_t>(std::max(ratio, 1)) + 4, '\0');
    size_t n = ratio ? ls_convert(out.data(), &to, out.size(), t->data(), &from, t->size(), c.env) : 0;
    if (n == 0) {
        *status = numdate::EVN_VALUE_ERROR;
        return std::nullopt;
    }
    out.resize(n);
    return out;
}

// ---- Parameter texts

static std::string upper_ascii(std::string_view s)
{
    std::string out(s);
    for (char &ch : out)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

// Changes the language of a handle copy to a named language, keeping its character set.
static bool set_language(ls_handle *copy, ls_env *env, const std::string &name)
{
    ls_handle named;
    if (!ls_handle_from_text(name.data(), name.size(), &named, env))
        return false;
    copy->language = named.language;
    copy->territory = named.territory;
    return true;
}

bool apply_parameters(ls_handle *copy, ls_env *env, int kind, std::string_view parameters,
                      numeric_characters *numeric)
{
    numeric_characters characters_given;
    size_t i = 0;
    auto skip_blanks = [&] {
        while (i < parameters.size() && (parameters[i] == ' ' || parameters[i] == '\t' || parameters[i] == ','))
            ++i;
    };
    ls_handle work = *copy;
    bool any = false;
    for (skip_blanks(); i < parameters.size(); skip_blanks()) {
        size_t start = i;
        while (i < parameters.size() && parameters[i] != '=' && parameters[i] != ' ' && parameters[i] != '\t')
            ++i;
        std::string name = upper_ascii(parameters.substr(start, i - start));
        while (i < parameters.size() && (parameters[i] == ' ' || parameters[i] == '\t'))
            ++i;
        if (i == parameters.size() || parameters[i] != '=')
            return false;
        ++i;
        while (i < parameters.size() && (parameters[i] == ' ' || parameters[i] == '\t'))
            ++i;
        std::string value;
        if (i < parameters.size() && (parameters[i] == '\'' || parameters[i] == '"')) {
            char quote = parameters[i++];
            size_t end = parameters.find(quote, i);
            if (end == std::string_view::npos)
                return false;
            value = std::string(parameters.substr(i, end - i));
            i = end + 1;
        } else {
            start = i;
            while (i < parameters.size() && parameters[i] != ' ' && parameters[i] != '\t' && parameters[i] != ',')
                ++i;
            value = std::string(parameters.substr(start, i - start));
        }
        if (value.empty())
            return false;
        std::string upper = upper_ascii(value);
        bool ok = false;
        if (name == "NLS_LANGUAGE" && (kind == 1 || kind == 8))
            ok = set_language(&work, env, upper);
        else if (name == "NLS_DATE_LANGUAGE" && kind == 8)
            ok = set_language(&work, env, upper);
        else if (name == "NLS_SORT" && kind == 1) {
            ls_handle probe = work;
            ok = upper == "BINARY" || set_language(&probe, env, upper);
        } else if (name == "NLS_CALENDAR" && kind == 8)
            ok = upper == "GREGORIAN";
        else if (name == "NLS_NUMERIC_CHARACTERS" && kind == 22) {
            ok = value.size() == 2 && value[0] != value[1] &&
                 std::strchr("0123456789+-<>", value[0]) == nullptr &&
                 std::strchr("0123456789+-<>", value[1]) == nullptr;
            characters_given = {value[0], value[1]};
        }
        else if (name == "NLS_CURRENCY" && kind == 22)
            ok = value.size() <= 10;
        else if (name == "NLS_ISO_CURRENCY" && kind == 22) {
            ls_handle probe = work;
            std::string setting = "_" + upper;
            ok = ls_handle_from_text(setting.data(), setting.size(), &probe, env) != nullptr;
        }
        if (!ok)
            return false;
        any = true;
    }
    if (!any)
        return false;
    *copy = work;
    if (numeric)
        *numeric = characters_given;
    return true;
}

text blt_rawtohex(std::optional<std::string_view> t)
{
    if (is_null(t))
        return std::nullopt;
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(t->size() * 2);
    for (unsigned char c : *t) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

text blt_hextoraw(std::optional<std::string_view> t, int32_t *status)
{
    if (is_null(t))
        return std::nullopt;
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (t->size() % 2) {
        *status = numdate::EVN_VALUE_ERROR;
        return std::nullopt;
    }
    std::string out;
    out.reserve(t->size() / 2);
    for (size_t i = 0; i < t->size(); i += 2) {
        int high = digit((*t)[i]), low = digit((*t)[i + 1]);
        if (high < 0 || low < 0) {
            *status = numdate::EVN_VALUE_ERROR;
            return std::nullopt;
        }
        out += static_cast<char>(high << 4 | low);
    }
    return out;
}

text blt_dump(std::optional<std::string_view> t, integer format, integer position, integer length, int32_t *status)
{
    int32_t f = format.value_or(10);
    if (f != 8 && f != 10 && f != 16 && f != 17) {
        *status = numdate::EVN_VALUE_ERROR;
        return std::nullopt;
    }
    if (is_null(t))
        return std::string("NULL");
    // The range, kept inside the value whatever the position and length say.
    int64_t size = static_cast<int64_t>(t->size());
    int64_t start = position.value_or(1);
    start = start < 0 ? size + start : start > 0 ? start - 1 : 0;
    start = std::clamp<int64_t>(start, 0, size);
    int64_t count = std::clamp<int64_t>(length.value_or(INT32_MAX), 0, size - start);
    std::string out = "Typ=1 Len=" + std::to_string(size) + ": ";
    for (int64_t i = start; i < start + count; ++i) {
        auto c = static_cast<unsigned char>((*t)[static_cast<size_t>(i)]);
        char piece[8];
        if (f == 17 && c >= 32 && c < 127)
            std::snprintf(piece, sizeof piece, "%c", c);
        else
            std::snprintf(piece, sizeof piece, f == 8 ? "%o" : f == 16 ? "%x" : "%u", c);
        if (i > start)
            out += ',';
        out += piece;
    }
    return out;
}

} // namespace qro_builtins
