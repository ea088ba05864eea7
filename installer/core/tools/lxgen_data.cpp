// The boot file, the AMERICAN and AMERICA objects and the languages and territories of
// glibc's locales, the character sets and the auxiliary
// conversion tables of the language data, written from glibc's iconv: every table entry is
// what iconv makes of that character, so conversions through the files agree with iconv.
#include "lxgen_data.h"

#include "language_internal.h"
#include "lx_objects.h"
#include "lx_tables.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unicode/ustring.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ulsm;
using namespace ulsm::tables;

// Marks "no character". It cannot collide with a real value, since Unicode ends at 0x10FFFF.
constexpr uint32_t kNone = 0xFFFFFFFF;

// One character through iconv: the bytes `in` from `from` to `to`; empty when iconv refuses.
class Converter {
  public:
    // A failed iconv_open is not reported here; callers that need the pair ask ok() before they
    // convert.
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != iconv_t(-1); }
    std::string run(const std::string &in)
    {
        // Puts the descriptor back into its initial shift state, so one character's result does
        // not depend on the one before, even after a refusal.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Room enough for one character: a shifted double-byte one takes four bytes, 0x0E, its two
        // bytes and 0x0F.
        char out[16];
        char *ip = const_cast<char *>(in.data()), *op = out;
        size_t il = in.size(), ol = sizeof out;
        // Input left over counts as a refusal too. A positive result, iconv's count of
        // irreversible conversions, is accepted.
        if (iconv(cd_, &ip, &il, &op, &ol) == size_t(-1) || il != 0)
            return "";
        // Stateful encodings may have a shift sequence to flush.
        if (iconv(cd_, nullptr, nullptr, &op, &ol) == size_t(-1))
            return "";
        return std::string(out, size_t(op - out));
    }

  private:
    iconv_t cd_;
};

// A character set's bytes to one Unicode value, and back.
struct Encoding {
    // Naming the byte order in UTF-32LE keeps iconv from writing a byte-order mark, so one
    // character is exactly four bytes.
    Converter to_unicode, from_unicode;
    explicit Encoding(const char *name) : to_unicode("UTF-32LE", name), from_unicode(name, "UTF-32LE") {}
    uint32_t decode(const std::string &bytes)
    {
        std::string u = to_unicode.run(bytes);
        // Refused bytes give an empty string and a sequence of two code points gives eight bytes;
        // neither is one value, so both become kNone.
        if (u.size() != 4)
            return kNone;
        // Each byte goes through uint8_t first, because a negative char would otherwise spread its
        // sign over the higher bits.
        return uint32_t(uint8_t(u[0])) | uint32_t(uint8_t(u[1])) << 8 | uint32_t(uint8_t(u[2])) << 16 |
               uint32_t(uint8_t(u[3])) << 24;
    }
    std::string encode(uint32_t u)
    {
        std::string in(4, '\0');
        // Lowest byte first: 0x20AC becomes AC 20 00 00.
        for (int i = 0; i < 4; ++i)
            in[size_t(i)] = char(u >> (8 * i));
        return from_unicode.run(in);
    }
};

// Reads up to four bytes as one number, the first the highest: A1 B2 gives 0xA1B2. An empty string
// gives 0.
uint32_t big_endian(const std::string &bytes)
{
    uint32_t v = 0;
    for (char c : bytes)
        v = v << 8 | uint8_t(c);
    return v;
}

std::string two(unsigned a, unsigned b) { return std::string{char(a), char(b)}; }

// Saves the objects and collects a directory entry for each, from which the boot file is made at
// the end. ok only ever goes from true to false, so one failure is remembered over later
// successes.
struct Output {
    std::string folder;
    std::vector<DirectoryEntry> entries;
    bool ok = true;
    void write(unsigned kind, unsigned number, const std::string &name, const std::vector<unsigned char> &bytes)
    {
        // The directory entry keeps the size in 16 bits, so 65535 bytes is the largest object it
        // can describe.
        if (bytes.size() > 65535) {
            std::fprintf(stderr, "lxgen: object %s is too large\n", name.c_str());
            ok = false;
            return;
        }
        char file[16];
        // One hexadecimal digit of kind and four of number: kind 2 with number 870 gives
        // lx20366.nlb.
        std::snprintf(file, sizeof file, "lx%1.1x%4.4x.nlb", kind, number);
        save(file, bytes);
        entries.push_back({kind, number, name, uint16_t(bytes.size())});
    }
    void save(const std::string &file, const std::vector<unsigned char> &bytes)
    {
        std::ofstream out(folder + "/" + file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        // Tested after close, because buffered bytes may fail to reach the disk only then.
        if (!out) {
            std::fprintf(stderr, "lxgen: cannot write %s/%s\n", folder.c_str(), file.c_str());
            ok = false;
        }
    }
    // Conversion tables travel as numbered objects of kind kAuxiliary, so they share the size
    // limit and the directory with the rest.
    void auxiliary(uint16_t number, const std::vector<uint16_t> &table)
    {
        write(kAuxiliary, number, "aux" + std::to_string(number), auxiliary_object(table));
    }
};

// ---- Single-byte sets ----

// Codes of the single-byte sets: the Unicode value below 256, and numbers from 256 up for the
// other characters met; the last code stands for a character without one.
struct Codes {
    // One numbering shared by the single-byte sets, so a character has the same code in each set
    // that holds it. That common code is what links the byte tables of two sets.
    std::map<uint32_t, uint16_t> of_unicode;
    // 2000 slots, with 0xFFFD in each one that no character has taken.
    std::vector<uint32_t> unicode = std::vector<uint32_t>(2000, 0xFFFD);
    uint16_t next = 256;
    // Asking again for a known character gives its old code. ISO-8859-15 meets the euro sign at
    // byte 0xA4 as the first character above 255, which makes it code 256; the next new one gets
    // 257.
    uint16_t code(uint32_t u)
    {
        if (u < 256) {
            of_unicode[u] = uint16_t(u);
            unicode[u] = u;
            return uint16_t(u);
        }
        auto found = of_unicode.find(u);
        if (found != of_unicode.end())
            return found->second;
        // Code 1999 is kept for "no character". Once 1998 has been given out, further characters
        // share 1999 and are not recorded.
        if (next >= 1999)
            return 1999;
        of_unicode[u] = next;
        unicode[next] = u;
        return next++;
    }
};

// Folds only ASCII and Latin-1 letters, whose cases lie 32 apart: 0xE9 becomes 0xC9. The signs
// 0xD7 and 0xF7 sit inside the letter ranges and are excluded; 0xDF and 0xFF lie outside them and
// stay unchanged.
uint32_t fold(uint32_t u, bool upper)
{
    bool latin_lower = (u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7);
    bool latin_upper = (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7);
    if (upper && latin_lower)
        return u - 32;
    if (!upper && latin_upper)
        return u + 32;
    return u;
}

// The class word of a character as ICU classifies it; the ASCII characters keep theirs.
uint16_t class_of(uint32_t u)
{
    // Must come before the ICU calls: kNone is not a code point.
    if (u == kNone)
        return 0;
    if (u < 128)
        return ascii_class(u);
    auto type = u_charType(UChar32(u));
    uint16_t c = 0;
    // The tests are independent, so one character can collect several bits; a small accented
    // letter is both alphabetic and lower case.
    if (u_isUAlphabetic(UChar32(u)))
        c |= kClassAlpha;
    if (u_isUUppercase(UChar32(u)))
        c |= kClassUpper;
    if (u_isULowercase(UChar32(u)))
        c |= kClassLower;
    if (u_isdigit(UChar32(u)))
        c |= kClassDigit;
    if (u_isUWhiteSpace(UChar32(u)))
        c |= kClassSpace;
    // A separator such as the no-break space 0xA0 gets this bit in addition to the white-space
    // one.
    if (type == U_SPACE_SEPARATOR)
        c |= kClassBlank;
    // u_ispunct leaves symbols out, so they are added by type; the multiplication sign 0xD7, a
    // mathematical symbol, counts as punctuation here.
    if (u_ispunct(UChar32(u)) || type == U_MATH_SYMBOL || type == U_CURRENCY_SYMBOL || type == U_MODIFIER_SYMBOL ||
        type == U_OTHER_SYMBOL)
        c |= kClassPunct;
    if (u_iscntrl(UChar32(u)))
        c |= kClassControl;
    return c;
}

// Asks iconv for the character of each of the 256 bytes and derives the set's classes, codes,
// reverse table and case tables from the answers. It also enters new characters into codes, so the
// order of calls decides their numbers.
SingleByteSet single_byte(const char *iconv_name, uint16_t number, uint16_t companion, uint8_t unmapped_byte,
                          Codes &codes)
{
    SingleByteSet set{};
    set.number = number;
    set.companion = companion;
    set.flags = 2;
    Encoding e(iconv_name);
    // Byte 0x41 is "A" in sets built on ASCII. In IBM037 that letter is 0xC1 and 0x41 decodes to
    // something else, which sets the flag.
    if (e.decode("A") != 'A')
        set.flags |= kEbcdicBased;
    uint32_t unicode[256];
    for (unsigned b = 0; b < 256; ++b) {
        unicode[b] = e.decode(std::string(1, char(b)));
        set.property[b] = class_of(unicode[b]);
        set.code[b] = unicode[b] == kNone ? 1999 : codes.code(unicode[b]);
    }
    // First each code leads to the substitute byte; the loop below then overwrites the codes that
    // this set really has.
    std::fill(std::begin(set.byte_of_code), std::end(set.byte_of_code), unmapped_byte);
    // Runs downwards so that the lowest byte is written last and wins when several bytes share a
    // code.
    for (unsigned b = 256; b-- > 0;)
        if (set.code[b] != 1999)
            set.byte_of_code[set.code[b]] = uint8_t(b);
    for (unsigned b = 0; b < 256; ++b) {
        // A byte is its own upper and lower case until a counterpart is found in the same set.
        set.upper[b] = set.lower[b] = uint8_t(b);
        if (unicode[b] == kNone)
            continue;
        for (int upper = 0; upper < 2; ++upper) {
            uint32_t other = fold(unicode[b], upper != 0);
            auto found = codes.of_unicode.find(other);
            // A counterpart that this set lacks leads through byte_of_code to the substitute byte,
            // whose code differs from the one sought; the comparison rejects it. In ISO-8859-1,
            // byte 0xE9 finds code 0xC9 at byte 0xC9 and passes.
            if (other != unicode[b] && found != codes.of_unicode.end() && set.code[set.byte_of_code[found->second]] == found->second)
                (upper ? set.upper : set.lower)[b] = set.byte_of_code[found->second];
        }
    }
    return set;
}

// Built without iconv, by dropping the high bit: byte 0xE1 acts as 0x61, so its upper case is
// 0x41.
SingleByteSet seven_bit_ascii()
{
    SingleByteSet set{};
    set.number = 1;
    set.companion = 31;
    for (unsigned b = 0; b < 256; ++b) {
        uint8_t low = uint8_t(b & 0x7F);
        set.upper[b] = uint8_t(low >= 'a' && low <= 'z' ? low - 32 : low);
        set.lower[b] = uint8_t(low >= 'A' && low <= 'Z' ? low + 32 : low);
        set.code[b] = low;
    }
    // Codes from 128 up have no seven-bit character and become a question mark.
    for (unsigned c = 0; c < 2000; ++c)
        set.byte_of_code[c] = c < 128 ? uint8_t(c) : '?';
    return set;
}

// ---- Multibyte sets ----

MultiByteSet multi_byte(uint16_t number, uint8_t max_bytes, std::initializer_list<std::pair<std::pair<int, int>, int>> leads)
{
    // The length class is the number of bytes that follow a lead: 2 for UTF8's 0xE0 to 0xEF, whose
    // characters take three bytes. Bytes in no range keep 0 and stand alone.
    MultiByteSet set{};
    set.number = number;
    set.companion = 1;
    set.max_bytes = max_bytes;
    for (const auto &range : leads)
        for (int b = range.first.first; b <= range.first.second; ++b)
            set.length_class[b] = uint8_t(range.second);
    return set;
}

// Unicode-keyed tables: the values of the direct range in two objects, the rest as pairs.
void unicode_keyed(Output &out, const std::map<uint32_t, uint32_t> &of_unicode, uint16_t pairs, uint16_t low,
                   uint16_t high, uint32_t first, uint32_t split, uint16_t unmapped)
{
    // Entry 0 of the low table is the value first, and entry 0 of the high table is split. Values
    // without a code keep the unmapped code. At two bytes an entry, each part must stay within the
    // object size that Output::write accepts, so mind both when moving the split.
    std::vector<uint16_t> pair_table, low_table(split - first, unmapped), high_table(kDirectEnd - split, unmapped);
    // The map is walked in ascending order, so the pairs come out sorted by Unicode value. A value
    // above 0xFFFF fits neither form and is dropped.
    for (const auto &[u, code] : of_unicode) {
        if (u >= first && u < split)
            low_table[u - first] = uint16_t(code);
        else if (u >= split && u < kDirectEnd)
            high_table[u - split] = uint16_t(code);
        else if (u <= 0xFFFF) {
            pair_table.push_back(uint16_t(u));
            pair_table.push_back(uint16_t(code));
        }
    }
    out.auxiliary(pairs, pair_table);
    out.auxiliary(low, low_table);
    out.auxiliary(high, high_table);
}

// Records (low, high, difference) over codes that map to code - difference, runs of
// consecutive codes with one difference each.
std::vector<uint16_t> range_table(const std::map<uint32_t, uint32_t> &map)
{
    // Codes 5, 6 and 7 that map to 2, 3 and 4 make the single record (5, 7, 3).
    std::vector<uint16_t> t;
    uint32_t low = 0, high = 0;
    uint16_t difference = 0;
    bool open = false;
    for (const auto &[from, to] : map) {
        // Wraps modulo 65536, so a target above its source works as well: 2 mapping to 5 gives
        // 0xFFFD, and 2 - 0xFFFD is 5 again in 16 bits.
        uint16_t d = uint16_t(from - to);
        // Both a gap in the codes and a change of difference end a run. The walk relies on the
        // map's ascending order.
        if (open && from == high + 1 && d == difference) {
            high = from;
            continue;
        }
        if (open)
            t.insert(t.end(), {uint16_t(low), uint16_t(high), difference});
        low = high = from;
        difference = d;
        open = true;
    }
    // The last run has no successor to close it. An empty map leaves the table empty.
    if (open)
        t.insert(t.end(), {uint16_t(low), uint16_t(high), difference});
    return t;
}

// A two-byte set and an EBCDIC set with shift bytes, as iconv pairs their double-byte
// characters: ranges that subtract their difference one way and add it the other.
bool shift_pair(Output &out, const char *name, const char *host_name, unsigned lead_low, unsigned lead_high,
                unsigned trail_low, unsigned trail_high, uint16_t to_host, uint16_t from_host_object)
{
    // Walks the two-byte positions given by the lead and trail bounds and keeps two maps: forth
    // for what iconv converts, back only for what returns to the same character.
    Converter to(host_name, name), from(name, host_name);
    if (!to.ok() || !from.ok()) {
        std::fprintf(stderr, "lxgen: iconv lacks %s or %s\n", name, host_name);
        return false;
    }
    std::map<uint32_t, uint32_t> forth, back;
    for (unsigned lead = lead_low; lead <= lead_high; ++lead)
        for (unsigned trail = trail_low; trail <= trail_high; ++trail) {
            std::string ch = two(lead, trail), host_bytes = to.run(ch);
            // A double-byte character comes back between shift bytes, four bytes in all and
            // starting with 0x0E. Refusals and single-byte answers fail this test.
            if (host_bytes.size() != 4 || host_bytes[0] != 0x0E)
                continue;
            uint32_t d = big_endian(host_bytes.substr(1, 2));
            forth[lead << 8 | trail] = d;
            // Several characters may share one host code; the way back belongs to the one that
            // iconv returns for it.
            if (from.run(host_bytes) == ch)
                back[d] = lead << 8 | trail;
        }
    out.auxiliary(to_host, range_table(forth));
    std::vector<uint16_t> r = range_table(back);
    // range_table leaves source minus target, here host code minus character. Negating it gives
    // the number to add: for host 0x4141 and character 0xA1A1, 0x9FA0 becomes 0x6060, and 0x4141 +
    // 0x6060 is 0xA1A1.
    for (size_t i = 2; i < r.size(); i += 3)
        r[i] = uint16_t(-r[i]);
    out.auxiliary(from_host_object, r);
    return true;
}

// The two-byte characters of an encoding over leads and trails, with their index.
template <typename Index>
void two_byte_tables(Encoding &e, unsigned lead_low, unsigned lead_high, Index index, std::vector<uint16_t> &to_unicode,
                     std::map<uint32_t, uint32_t> &of_unicode, uint32_t (*code_of)(const std::string &))
{
    // Fills both directions in one walk. index says where a position lives in to_unicode, and a
    // negative answer means the table has no place for it.
    for (unsigned lead = lead_low; lead <= lead_high; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            int i = index(lead, trail);
            if (i < 0)
                continue;
            uint32_t u = e.decode(two(lead, trail));
            // The table's entries are 16 bits wide, so a character beyond 0xFFFF keeps the filler
            // that the caller put there.
            if (u == kNone || u > 0xFFFF)
                continue;
            to_unicode[size_t(i)] = uint16_t(u);
            // The reverse is what iconv gives for the value, which may be another code.
            std::string back = e.encode(u);
            // Only a two-byte answer fits a reverse code; a value that iconv encodes in another
            // length stays without one.
            if (back.size() == 2 && !of_unicode.count(u))
                of_unicode[u] = code_of(back);
        }
}

// The reverse code for sets whose own two bytes serve as the code; jis_code takes its place for
// Shift_JIS.
uint32_t plain_code(const std::string &bytes) { return big_endian(bytes); }
// Shift_JIS bytes to JIS X 0208 row and cell.
uint32_t jis_code(const std::string &bytes)
{
    // One lead byte covers two rows, and a trail from 0x9F up selects the second: 81 40 gives
    // 0x2121, 81 9F gives 0x2221. Trails above 0x7F subtract one more because 0x7F is skipped. The
    // caller must pass two bytes with a valid lead and trail, since nothing is checked here.
    unsigned lead = uint8_t(bytes[0]), trail = uint8_t(bytes[1]);
    unsigned row = ((lead >= 0xE0 ? lead - 0xB0 : lead - 0x70) << 1) - (trail < 0x9F ? 1 : 0);
    unsigned cell = trail < 0x9F ? trail - (trail > 0x7F ? 0x20 : 0x1F) : trail - 0x7E;
    return row << 8 | cell;
}

// The UTF8 code (bytes big-endian) of a 16-bit value, and the value of a code; kNone for a
// code that is no well-formed character.
uint32_t utf8_code(uint32_t v)
{
    // Takes values up to 0xFFFF and gives one to three bytes: 0xE9 becomes 0xC3A9 and 0x20AC
    // becomes 0xE282AC.
    if (v < 0x80)
        return v;
    if (v < 0x800)
        return (0xC0 | v >> 6) << 8 | (0x80 | (v & 0x3F));
    return (0xE0 | v >> 12) << 16 | (0x80 | ((v >> 6) & 0x3F)) << 8 | (0x80 | (v & 0x3F));
}
uint32_t utf8_value_of(uint32_t code)
{
    // Handles two-byte and three-byte codes. The marker bits are masked away without a look, and
    // the comparison afterwards catches wrong ones.
    uint32_t v = code > 0xFFFF ? (code >> 16 & 0x0F) << 12 | (code >> 8 & 0x3F) << 6 | (code & 0x3F)
                               : (code >> 8 & 0x1F) << 6 | (code & 0x3F);
    // Encoding the value again exposes codes that are not its proper form: 0xC080 yields 0, whose
    // code is 0, so the result is kNone.
    return utf8_code(v) == code ? v : kNone;
}

// One case table of UTF8 over its runs: each code's other case as ICU gives it, the code
// itself where there is none.
template <size_t N>
std::vector<uint16_t> case_table(const CodeRun (&runs)[N], bool upper, bool wide)
{
    // Entries follow the runs in order and carry no key, so an entry's place is its only link to
    // its code. A change to the runs moves what comes after it.
    std::vector<uint16_t> t;
    for (const CodeRun &r : runs)
        for (uint32_t code = r.first; code <= r.last; ++code) {
            uint32_t v = utf8_value_of(code), result = code;
            if (v != kNone) {
                // ICU's single-character mapping is used, so a letter whose upper case needs two
                // characters, such as 0xDF, stays as it is.
                uint32_t other = uint32_t(upper ? u_toupper(UChar32(v)) : u_tolower(UChar32(v)));
                // A 16-bit result holds no three-byte character.
                if (other <= 0xFFFF && (wide || utf8_code(other) <= 0xFFFF))
                    result = utf8_code(other);
            }
            t.push_back(uint16_t(result));
            // Wide entries take two words, the low half first; a three-byte code does not fit into
            // one.
            if (wide)
                t.push_back(uint16_t(result >> 16));
        }
    return t;
}

// ---- Table-driven sorts ----

// One sort element: a primary weight and the secondary weights that follow it.
struct Element {
    // The first secondary weight is the character's own; weights of accents joined to it follow.
    uint16_t primary;
    std::vector<uint8_t> secondary;
};

// The elements ICU's collator gives a text, as they count once variable characters (space,
// punctuation, symbols) are ignored and case is not: the secondary weights without primary
// join the element before them.
std::vector<Element> elements_of(UCollator *collator, const std::u16string &text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The boundary is moved down to 16 bits so that it compares directly with the primary weights
    // taken below.
    uint32_t variable_top = ucol_getVariableTop(collator, &status) >> 16;
    std::vector<Element> out;
    UCollationElements *walk = ucol_openElements(collator, reinterpret_cast<const UChar *>(text.data()),
                                                 int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return out;
    for (int32_t ce; (ce = ucol_next(walk, &status)) != UCOL_NULLORDER && U_SUCCESS(status);) {
        // ICU packs an element as 16 bits of primary, 8 of secondary and 8 of tertiary weight. The
        // tertiary byte, which tells case apart, is left behind here.
        uint16_t primary = uint16_t(uint32_t(ce) >> 16);
        uint8_t secondary = uint8_t(uint32_t(ce) >> 8);
        // An accent has no primary weight of its own, so an accented letter ends as one element
        // with two secondary weights. An accent with no element before it is dropped.
        if (primary == 0) {
            if (secondary && !out.empty())
                out.back().secondary.push_back(secondary);
        } else if (primary > variable_top) {
            out.push_back({primary, {secondary}});
        }
    }
    ucol_closeElements(walk);
    return out;
}

// Values from 0x10000 up need a surrogate pair: 0x1F600 becomes D83D DE00.
std::u16string utf16_of(uint32_t u)
{
    if (u < 0x10000)
        return std::u16string(1, char16_t(u));
    u -= 0x10000;
    return {char16_t(0xD800 + (u >> 10)), char16_t(0xDC00 + (u & 0x3FF))};
}

// The tables of a sort over the codes of the single-byte sets in the order of ICU's collator
// for `locale`, compared without case: majors rank the primary weights, minors the secondary
// sequences. Primary weights beyond the 254th share the last value; characters of more than
// two elements keep their first two.
bool table_sort(const char *locale, const Codes &codes, TableSort *sort)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(locale, &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "lxgen: ICU has no collator for %s\n", locale);
        return false;
    }
    // Code 0, the last code and unused slots keep an empty element list, which later gives them
    // major and minor 0.
    std::vector<std::vector<Element>> of_code(kSortCodes);
    for (size_t c = 1; c + 1 < kSortCodes; ++c)
        if (codes.unicode[c] != 0xFFFD)
            of_code[c] = elements_of(collator, utf16_of(codes.unicode[c]));
    // Two-character contractions of the collator among the codes.
    struct Pair {
        uint16_t first, second;
        Element element;
    };
    std::vector<Pair> pairs;
    USet *contractions = uset_openEmpty();
    // Contractions are letter groups that sort as one, such as "ch" in the traditional Spanish
    // order.
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, false, &status);
    for (int32_t i = 0, n = uset_getItemCount(contractions); U_SUCCESS(status) && i < n; ++i) {
        UChar32 start, end;
        UChar text[8];
        int32_t length = uset_getItem(contractions, i, &start, &end, text, 8, &status);
        // uset_getItem gives 0 for a range of single characters and the length for a string, so 2
        // picks the strings of two UTF-16 units.
        if (length != 2 || U_FAILURE(status))
            continue;
        // Both halves must be characters of the single-byte sets, because the sort tables know
        // nothing but their codes.
        auto first = codes.of_unicode.find(text[0]), second = codes.of_unicode.find(text[1]);
        if (first == codes.of_unicode.end() || second == codes.of_unicode.end())
            continue;
        std::vector<Element> e = elements_of(collator, std::u16string(text, text + 2));
        // A pair that still yields two elements needs no entry of its own; its characters can be
        // looked up one by one.
        if (e.size() == 1)
            pairs.push_back({first->second, second->second, e[0]});
    }
    uset_close(contractions);
    ucol_close(collator);

    // Weights are gathered from the codes and the pairs together before ranking, so both are
    // measured on the same scale.
    std::vector<uint16_t> primaries;
    std::vector<std::vector<uint8_t>> secondaries;
    auto note = [&](const Element &e) {
        primaries.push_back(e.primary);
        secondaries.push_back(e.secondary);
    };
    for (const auto &elements : of_code)
        for (const Element &e : elements)
            note(e);
    for (const Pair &p : pairs)
        note(p.element);
    std::sort(primaries.begin(), primaries.end());
    primaries.erase(std::unique(primaries.begin(), primaries.end()), primaries.end());
    std::sort(secondaries.begin(), secondaries.end());
    secondaries.erase(std::unique(secondaries.begin(), secondaries.end()), secondaries.end());
    auto major = [&](const Element &e) {
        // The rank is the place among the distinct weights plus 1, which leaves 0 for ignored
        // characters: of 100, 200 and 300, 200 gets 2. Places from 254 on share 255.
        size_t rank = size_t(std::lower_bound(primaries.begin(), primaries.end(), e.primary) - primaries.begin());
        return uint8_t(std::min<size_t>(rank + 1, 255));
    };
    // Ranks the whole sequence of secondary weights, compared from the left. A sequence comes
    // before a longer one that begins with it, so a plain letter gets a lower minor than its
    // accented forms.
    auto minor = [&](const Element &e) {
        size_t rank =
            size_t(std::lower_bound(secondaries.begin(), secondaries.end(), e.secondary) - secondaries.begin());
        return uint8_t(std::min<size_t>(rank + 1, 255));
    };
    for (size_t c = 0; c < kSortCodes; ++c) {
        const auto &e = of_code[c];
        sort->flags[c] = 1;
        sort->major[c] = e.empty() ? 0 : major(e[0]);
        sort->minor[c] = e.empty() ? 0 : minor(e[0]);
        // Flag 2 marks a character that sorts as two, such as 0xDF sorting as "ss". Both elements
        // go into the expansion record.
        if (e.size() >= 2) {
            sort->flags[c] = 2;
            sort->expansions.push_back({uint16_t(c), major(e[0]), minor(e[0]), major(e[1]), minor(e[1])});
        }
    }
    for (const Pair &p : pairs) {
        // Comes after the loop above, which assigns the flags afresh. Bit 4 marks the first
        // character of a contraction and bit 8 the second, and bit 1 is cleared. The "l" of "ll"
        // plays both parts and ends with 12.
        sort->flags[p.first] = uint8_t((sort->flags[p.first] & ~1u) | 4);
        sort->flags[p.second] = uint8_t((sort->flags[p.second] & ~1u) | 8);
        sort->contractions.push_back({p.first, p.second, major(p.element), minor(p.element)});
    }
    return true;
}

// The languages and territories glibc's locales of this machine give, beside the built-in
// AMERICAN and AMERICA; a locale that is not there is left out.
struct LocaleData {
    // One row gives both a language and its territory, read from the same glibc locale.
    const char *language, *language_abbreviation, *locale, *territory, *territory_abbreviation;
    uint16_t sort;  // the language's linguistic sort, of those written below (0 binary)
};
// The last column must agree with the kSort numbers that generate writes: 4 is GERMAN there, 6
// SPANISH, 7 ITALIAN and 8 DUTCH. Change them together.
const LocaleData kLocales[] = {
    {"GERMAN", "D", "de_DE.UTF-8", "GERMANY", "D", 4},
    {"FRENCH", "F", "fr_FR.UTF-8", "FRANCE", "F", 0},
    {"SPANISH", "E", "es_ES.UTF-8", "SPAIN", "E", 6},
    {"ITALIAN", "I", "it_IT.UTF-8", "ITALY", "I", 7},
    {"DUTCH", "NL", "nl_NL.UTF-8", "THE NETHERLANDS", "NL", 8},
    {"ENGLISH", "GB", "en_GB.UTF-8", "UNITED KINGDOM", "GB", 0},
};
// Must equal the numbers under which generate writes UTF8 and WE8ISO8859P1, as the language and
// territory objects refer to those sets by number.
constexpr uint16_t kUtf8Number = 870, kLatin1Number = 31;

// A text in lower case, as the day and month names are kept (pictures give them their case).
std::string lower_utf8(const std::string &text, const char *locale)
{
    // ICU calls do nothing once the status holds an error, so one test at the end covers the three
    // steps. A text that is malformed or too long for the buffers is returned unchanged.
    UErrorCode status = U_ZERO_ERROR;
    UChar wide[256], lower[256];
    int32_t n = 0;
    u_strFromUTF8(wide, 256, &n, text.data(), int32_t(text.size()), &status);
    int32_t m = u_strToLower(lower, 256, wide, n, locale, &status);
    char out[512];
    int32_t k = 0;
    u_strToUTF8(out, sizeof out, &k, lower, m, &status);
    return U_SUCCESS(status) ? std::string(out, size_t(k)) : text;
}

// One character of a separator: a byte other than ASCII stands as a blank.
std::string one_ascii(const char *text, const char *otherwise)
{
    // A missing or empty text gives the caller's default. Only the first byte counts: a no-break
    // space in UTF-8 starts above 0x7F and becomes a plain blank.
    if (!text || !*text)
        return otherwise;
    unsigned char c = static_cast<unsigned char>(text[0]);
    return c < 0x80 ? std::string(1, char(c)) : std::string(" ");
}

void write_locales(Output &out, uint16_t first_number)
{
    // Advances only for locales that exist on this machine, so the numbers have no gaps, but a
    // language's number depends on which locales are installed.
    uint16_t number = first_number;
    std::vector<std::pair<const LocaleData *, std::vector<std::string>>> territories;
    for (const LocaleData &data : kLocales) {
        locale_t locale = newlocale(LC_ALL_MASK, data.locale, locale_t(0));
        if (!locale) {
            std::fprintf(stderr, "lxgen: no locale %s here: %s is left out\n", data.locale, data.language);
            continue;
        }
        // Copies the text, because the one nl_langinfo_l returns belongs to the locale, which is
        // freed at the end of the round.
        auto info = [&](nl_item item) { return std::string(nl_langinfo_l(item, locale)); };
        std::string lang(data.locale, 2);
        // The 46 texts go out as a bare list, so their order is their only label: two names, 7
        // short and 7 full days, 12 short and 12 full months, yes, no, am, pm, ad and bc. Nothing
        // may be skipped, which is why empty ones get a default.
        std::vector<std::string> texts = {data.language, data.language_abbreviation};
        for (nl_item i = ABDAY_1; i <= ABDAY_7; ++i)
            texts.push_back(lower_utf8(info(i), lang.c_str()));
        for (nl_item i = DAY_1; i <= DAY_7; ++i)
            texts.push_back(lower_utf8(info(i), lang.c_str()));
        for (nl_item i = ABMON_1; i <= ABMON_12; ++i)
            texts.push_back(lower_utf8(info(i), lang.c_str()));
        for (nl_item i = MON_1; i <= MON_12; ++i)
            texts.push_back(lower_utf8(info(i), lang.c_str()));
        // glibc gives no meridiem of a 24-hour locale and no era names of the Gregorian calendar.
        for (auto [item, otherwise] : {std::pair<nl_item, const char *>{YESSTR, "yes"}, {NOSTR, "no"},
                                       {AM_STR, "am"}, {PM_STR, "pm"}})
            texts.push_back(info(item).empty() ? otherwise : lower_utf8(info(item), lang.c_str()));
        texts.push_back("ad");
        texts.push_back("bc");
        out.write(kLanguage, number, data.language, language_object(texts, number, kLatin1Number, data.sort, kUtf8Number, 1));
        std::string decimal = one_ascii(nl_langinfo_l(RADIXCHAR, locale), ".");
        // The symbol carries a separator after its three letters: "EUR " is trimmed to "EUR".
        std::string iso = info(INT_CURR_SYMBOL);
        while (!iso.empty() && iso.back() == ' ')
            iso.pop_back();
        // Held back until the languages are written, with a text list that is again ordered by
        // position. The list separator depends on the decimal sign: where that is a comma, a
        // semicolon takes its place so that the two differ.
        territories.push_back(
            {&data,
             {data.territory, data.territory_abbreviation, decimal, one_ascii(nl_langinfo_l(THOUSEP, locale), " "),
              "\\3", iso, info(CURRENCY_SYMBOL), one_ascii(nl_langinfo_l(MON_DECIMAL_POINT, locale), "."),
              one_ascii(nl_langinfo_l(MON_THOUSANDS_SEP, locale), " "), "\\3", decimal == "," ? ";" : ",", "-", "+",
              " ", info(D_T_FMT), info(D_FMT), info(T_FMT), "DD-MON-RR", "HH24:MI:SS"}});
        freelocale(locale);
        ++number;
    }
    // Each territory is numbered as its language.
    number = first_number;
    // The list has one entry for each language written, in the same order, so counting again from
    // first_number meets the same numbers.
    for (const auto &[data, texts] : territories)
        out.write(kTerritoryKind, number++, data->territory, territory_object(texts, kUtf8Number));
}

// Writes the objects in an order that matters for Codes: the single-byte sets fill it, and the
// code tables and table sorts read it afterwards. A missing converter or collator ends the run
// with false, while a failed write only clears out.ok and the run goes on.
bool generate(Output &out)
{
    out.write(kLanguage, 1, "AMERICAN", american_language());
    out.write(kTerritoryKind, 1, "AMERICA", america_territory());
    write_locales(out, 2);

    Codes codes;
    // The seven-bit set is built without Codes, so its 128 characters are entered here.
    for (unsigned c = 0; c < 128; ++c)
        codes.code(c);
    out.write(kCharacterSet, 1, "US7ASCII", single_byte_object(seven_bit_ascii()));
    // The order of the single_byte calls numbers the characters above 255; swapping them would
    // change codes in each table built on them.
    out.write(kCharacterSet, 31, "WE8ISO8859P1", single_byte_object(single_byte("ISO-8859-1", 31, 31, '?', codes)));
    out.write(kCharacterSet, 46, "WE8ISO8859P15", single_byte_object(single_byte("ISO-8859-15", 46, 31, '?', codes)));
    out.write(kCharacterSet, 5, "IBM037", single_byte_object(single_byte("IBM037", 5, 31, 0x6F, codes)));
    // Taken after the last single-byte set; a set added below this point would have characters
    // missing from both tables.
    std::vector<uint16_t> unicode_of_code(codes.unicode.begin(), codes.unicode.end()), code_of_unicode;
    // Pairs of value and code, in ascending order of value because the map is sorted.
    for (const auto &[u, code] : codes.of_unicode) {
        code_of_unicode.push_back(uint16_t(u));
        code_of_unicode.push_back(code);
    }
    out.auxiliary(kUnicodeOfCode, unicode_of_code);
    out.auxiliary(kCodeOfUnicode, code_of_unicode);

    out.auxiliary(kUpperTwoByte, case_table(kUpperTwo, true, false));
    out.auxiliary(kUpperThreeByte, case_table(kUpperThree, true, true));
    out.auxiliary(kLowerTwoByte, case_table(kLowerTwo, false, false));
    out.auxiliary(kLowerThreeByte, case_table(kLowerThree, false, true));
    // Each inner group is a range of lead bytes and the number of bytes that follow: 0xC0 to 0xDF
    // take one more, 0xE0 to 0xEF two, 0xF0 to 0xF7 three.
    out.write(kCharacterSet, 870, "UTF8", multi_byte_object(multi_byte(870, 3, {{{0xC0, 0xDF}, 1}, {{0xE0, 0xEF}, 2}, {{0xF0, 0xF7}, 3}})));
    out.write(kCharacterSet, 830, "JA16EUC", multi_byte_object(multi_byte(830, 3, {{{0x8E, 0x8E}, 1}, {{0x8F, 0x8F}, 2}, {{0xA1, 0xFE}, 1}})));
    out.write(kCharacterSet, 832, "SJIS", multi_byte_object(multi_byte(832, 2, {{{0x81, 0x9F}, 1}, {{0xE0, 0xFC}, 1}})));
    out.write(kCharacterSet, 840, "EUCKR", multi_byte_object(multi_byte(840, 2, {{{0xA1, 0xFE}, 1}})));
    out.write(kCharacterSet, 845, "JOHAB", multi_byte_object(multi_byte(845, 2, {{{0x84, 0xD3}, 1}, {{0xD8, 0xDE}, 1}, {{0xE0, 0xF9}, 1}})));
    out.write(kCharacterSet, 852, "GBK", multi_byte_object(multi_byte(852, 2, {{{0x81, 0xFE}, 1}})));
    out.write(kCharacterSet, 860, "EUCTW", multi_byte_object(multi_byte(860, 4, {{{0x8E, 0x8E}, 3}, {{0xA1, 0xFE}, 1}})));
    // EUC-TW with the first plane in four bytes too (0x8E 0xA1 and the two bytes).
    out.write(kCharacterSet, 863, "EUCTW4", multi_byte_object(multi_byte(863, 4, {{{0x8E, 0x8E}, 3}})));
    // These sets have no lead bytes: 0x0E starts a double-byte stretch and 0x0F ends it. The same
    // record is reused for the sets that follow with only its number changed.
    MultiByteSet host = multi_byte(864, 2, {});
    host.flags = 2;
    host.start_byte = 0x0E;
    host.end_byte = 0x0F;
    out.write(kCharacterSet, 864, "IBM937", multi_byte_object(host));
    host.number = 833;
    out.write(kCharacterSet, 833, "IBM930", multi_byte_object(host));
    // The Japanese EBCDIC set with katakana in its single bytes.
    host.number = 835;
    out.write(kCharacterSet, 835, "JAEBCDICKANA", multi_byte_object(host));
    host.number = 842;
    out.write(kCharacterSet, 842, "IBM933", multi_byte_object(host));
    host.number = 853;
    out.write(kCharacterSet, 853, "IBM935", multi_byte_object(host));
    out.write(kCharacterSet, 850, "EUCCN", multi_byte_object(multi_byte(850, 2, {{{0xA1, 0xFE}, 1}})));
    out.write(kCharacterSet, 865, "BIG5", multi_byte_object(multi_byte(865, 2, {{{0x81, 0xFE}, 1}})));

    // The sorts whose order comes from routines of the services rather than tables.
    out.write(kSort, 1, "THAI", special_sort_object(1, 2));
    out.write(kSort, 2, "FRENCH", special_sort_object(7, 8));
    out.write(kSort, 3, "JAPANESE", special_sort_object(5, 6));
    // The sorts given by tables of per-character values.
    for (const auto &[number, name, locale] : {std::tuple<unsigned, const char *, const char *>{4, "GERMAN", "de"},
                                               {5, "XSPANISH", "es@collation=traditional"},
                                               {6, "SPANISH", "es"},
                                               {7, "ITALIAN", "it"},
                                               {8, "DUTCH", "nl"}}) {
        // A new record for each language, because table_sort appends to the expansions and
        // contractions and would otherwise carry over those of the language before.
        auto sort = std::make_unique<TableSort>();
        if (!table_sort(locale, codes, sort.get()))
            return false;
        out.write(kSort, number, name, table_sort_object(*sort));
    }

    Encoding sjis("SHIFT_JIS"), euckr("EUC-KR"), gbk("GBK"), big5("BIG5"), euctw("EUC-TW"), euccn("EUC-CN");
    // Asked before the double-byte tables, since a Converter that failed to open must not be run.
    if (!sjis.to_unicode.ok() || !euckr.to_unicode.ok() || !gbk.to_unicode.ok() || !big5.to_unicode.ok() ||
        !euctw.to_unicode.ok() || !euccn.to_unicode.ok()) {
        std::fprintf(stderr, "lxgen: iconv lacks one of SHIFT_JIS, EUC-KR, GBK, BIG5, EUC-TW, EUC-CN\n");
        return false;
    }
    {
        // Positions that iconv does not decode keep 0xFFFD, Unicode's replacement character.
        std::vector<uint16_t> to_unicode(kGbEntries, 0xFFFD);
        std::map<uint32_t, uint32_t> of_unicode;
        two_byte_tables(euccn, 0xA1, 0xF7, gb_index, to_unicode, of_unicode, plain_code);
        out.auxiliary(kUnicodeOfGb, to_unicode);
        // 0xA3BF is the code given to direct values that have none in this set.
        unicode_keyed(out, of_unicode, kGbOfUnicodePairs, kGbOfUnicodeLow, kGbOfUnicodeHigh, kDirectFirst,
                      kDirectSplit, 0xA3BF);
    }
    {
        Converter to("IBM933", "EUC-KR"), from("EUC-KR", "IBM933");
        if (!to.ok() || !from.ok()) {
            std::fprintf(stderr, "lxgen: iconv lacks IBM933\n");
            return false;
        }
        // This way is a table addressed by position, with 0x4148 where iconv has no double-byte
        // answer; the way back is written as ranges.
        std::vector<uint16_t> direct(kHostOfKscEntries, 0x4148);
        std::map<uint32_t, uint32_t> back;
        for (unsigned lead = 0xA1; lead <= 0xFD; ++lead)
            for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
                int i = host_of_ksc_index(lead, trail);
                std::string host_bytes = i < 0 ? "" : to.run(two(lead, trail));
                if (host_bytes.size() != 4 || host_bytes[0] != 0x0E)
                    continue;
                uint32_t d = big_endian(host_bytes.substr(1, 2));
                direct[size_t(i)] = uint16_t(d);
                // Kept only if the host code returns to the same character, so each host code has
                // one clear way back.
                if (from.run(host_bytes) == two(lead, trail))
                    back[d] = lead << 8 | trail;
            }
        out.auxiliary(kHostOfKsc, direct);
        std::vector<uint16_t> r = range_table(back);
        // Turned from subtracting to adding, as shift_pair does for its own way back.
        for (size_t i = 2; i < r.size(); i += 3)
            r[i] = uint16_t(-r[i]);
        out.auxiliary(kKscOfHostRanges, r);
    }
    // EUC-CN trails start at 0xA1 but Big5 trails already at 0x40. Positions in between that are
    // no characters are refused by iconv and skipped.
    if (!shift_pair(out, "EUC-CN", "IBM935", 0xA1, 0xF7, 0xA1, 0xFE, kHostOfGbRanges, kGbOfHostRanges) ||
        !shift_pair(out, "BIG5", "IBM937", 0xA1, 0xF9, 0x40, 0xFE, kHostOfBig5Ranges, kBig5OfHostRanges))
        return false;
    {
        std::vector<uint16_t> to_unicode(kJisEntries, 0xFFFD);
        std::map<uint32_t, uint32_t> of_unicode;
        // Filters leads and trails before jis_code, whose arithmetic presumes valid bytes.
        // two_byte_tables tries trails up to 0xFE, so 0x7F and those above 0xFC have to be turned
        // away here.
        auto index = [](unsigned lead, unsigned trail) {
            if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)) || trail < 0x40 || trail > 0xFC ||
                trail == 0x7F)
                return kUnmapped;
            uint32_t jis = jis_code(two(lead, trail));
            return jis_index(jis >> 8, jis & 0xFF);
        };
        two_byte_tables(sjis, 0x81, 0xEF, index, to_unicode, of_unicode, jis_code);
        out.auxiliary(kUnicodeOfJis, to_unicode);
        // The reverse tables hold row and cell, not Shift_JIS bytes, since the codes came from
        // jis_code; the unmapped code 0x2129 is in that form too.
        unicode_keyed(out, of_unicode, kJisOfUnicodePairs, kJisOfUnicodeLow, kJisOfUnicodeHigh, kJisDirectFirst,
                      kJisDirectSplit, 0x2129);
    }
    {
        std::vector<uint16_t> to_unicode(kKscEntries, 0xFFFD);
        std::map<uint32_t, uint32_t> of_unicode;
        two_byte_tables(euckr, 0xA1, 0xFE, ksc_index, to_unicode, of_unicode, plain_code);
        out.auxiliary(kUnicodeOfKsc, to_unicode);
        // The 65536 values are cut into four tables of 0x4000 entries, 32768 bytes each; one table
        // of 131072 bytes would exceed the limit in Output::write. Value 0xAC00 lies in part 2 at
        // 0x2C00.
        for (uint16_t part = 0; part < 4; ++part) {
            std::vector<uint16_t> direct(0x4000, 0);
            for (uint32_t v = 0; v < 0x4000; ++v) {
                uint32_t u = part * 0x4000u + v;
                auto found = of_unicode.find(u);
                // ASCII values stand for themselves, and 0 means that the value has no code.
                direct[v] = u < 0x80 ? uint16_t(u) : found != of_unicode.end() ? uint16_t(found->second) : 0;
            }
            out.auxiliary(uint16_t(kKscOfUnicode0 + part), direct);
        }
    }
    {
        std::vector<uint16_t> to_unicode(kGbkEntries, 0xFFFD);
        std::map<uint32_t, uint32_t> of_unicode;
        // GBK leads begin at 0x81, below the 0xA1 of EUC-CN, so it has an index function and a
        // table size of its own.
        two_byte_tables(gbk, 0x81, 0xFE, gbk_index, to_unicode, of_unicode, plain_code);
        out.auxiliary(kUnicodeOfGbk, to_unicode);
        unicode_keyed(out, of_unicode, kGbkOfUnicodePairs, kGbkOfUnicodeLow, kGbkOfUnicodeHigh, kDirectFirst,
                      kDirectSplit, 0xA3BF);
    }
    // Declared outside the block because the EUC-TW tables below look up Big5 codes in it.
    std::map<uint32_t, uint32_t> big5_of_unicode;
    {
        std::vector<uint16_t> to_unicode(kBig5Entries, 0xFFFD);
        two_byte_tables(big5, 0xA1, 0xF9, big5_index, to_unicode, big5_of_unicode, plain_code);
        out.auxiliary(kUnicodeOfBig5, to_unicode);
        unicode_keyed(out, big5_of_unicode, kBig5OfUnicodePairs, kBig5OfUnicodeLow, kBig5OfUnicodeHigh, kDirectFirst,
                      kDirectSplit, 0xA148);
    }
    {
        // EUC-TW and Big5 meet through the Unicode value both give a character.
        std::vector<uint16_t> big5_of_cns(kBig5OfCnsEntries, 0xA148);
        // Values that Big5 lacks get 0xA148, the same code that the table is filled with.
        auto big5_code = [&](uint32_t u) {
            auto found = big5_of_unicode.find(u);
            return found == big5_of_unicode.end() ? uint16_t(0xA148) : uint16_t(found->second);
        };
        for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
            for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
                // Two regions of one table are filled in the same walk: plane 1 from the plain two
                // bytes, plane 2 from the same bytes after 0x8E 0xA2. A negative index means that
                // the table does not cover that position.
                int i = big5_of_cns_index(lead, trail);
                uint32_t u = i < 0 ? kNone : euctw.decode(two(lead, trail));
                if (u != kNone)
                    big5_of_cns[size_t(i)] = big5_code(u);
                int j = big5_of_cns_plane2_index(lead, trail);
                uint32_t u2 = j < 0 ? kNone : euctw.decode(std::string{char(0x8E), char(0xA2), char(lead), char(trail)});
                if (u2 != kNone)
                    big5_of_cns[size_t(j)] = big5_code(u2);
            }
        out.auxiliary(kBig5OfCns, big5_of_cns);
        // Low entries are one word; high entries are two, because an EUC-TW code can take four
        // bytes. Both start as 0xA1A9, in the high table with an upper word of 0.
        std::vector<uint16_t> low(kCnsLowEntries, 0xA1A9), high(2 * kCnsHighEntries, 0);
        for (int i = 0; i < kCnsHighEntries; ++i)
            high[size_t(2 * i)] = 0xA1A9;
        for (unsigned lead = 0xA1; lead <= 0xF9; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                int li = cns_of_big5_low_index(lead, trail), hi = cns_of_big5_high_index(lead, trail);
                if (li < 0 && hi < 0)
                    continue;
                uint32_t u = big5.decode(two(lead, trail));
                std::string cns = u == kNone ? "" : euctw.encode(u);
                // Only a two-byte code fits here; a character with a four-byte code keeps the
                // default.
                if (li >= 0 && cns.size() == 2)
                    low[size_t(li)] = uint16_t(big_endian(cns));
                if (hi >= 0 && (cns.size() == 2 || cns.size() == 4)) {
                    // The lower word goes first: 8E A2 A1 A1 is stored as 0xA1A1 and then 0x8EA2.
                    // A two-byte code leaves 0 in the second word.
                    uint32_t v = big_endian(cns);
                    high[size_t(2 * hi)] = uint16_t(v);
                    high[size_t(2 * hi + 1)] = uint16_t(v >> 16);
                }
            }
        out.auxiliary(kCnsOfBig5Low, low);
        out.auxiliary(kCnsOfBig5High, high);
    }
    {
        // Johab's syllables and letters as iconv pairs them with EUC-KR's.
        Converter to_johab("JOHAB", "EUC-KR");
        if (!to_johab.ok()) {
            std::fprintf(stderr, "lxgen: iconv lacks JOHAB\n");
            return false;
        }
        // The two lists are keyed differently: syllables hold the Johab code first, letters the
        // EUC-KR code first.
        std::vector<uint16_t> syllables, letters;
        // 25 leads of 94 trails each make 2350 pairs, one for each position even when iconv
        // refuses it.
        for (unsigned lead = 0xB0; lead <= 0xC8; ++lead)
            for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
                std::string johab = to_johab.run(two(lead, trail));
                syllables.push_back(johab.size() == 2 ? uint16_t(big_endian(johab)) : 0);
                syllables.push_back(uint16_t(lead << 8 | trail));
            }
        for (unsigned trail = 0xA1; trail <= 0xD3; ++trail) {
            std::string johab = to_johab.run(two(0xA4, trail));
            letters.push_back(uint16_t(0xA4 << 8 | trail));
            // Letters without a Johab code get 0xD939, while syllables without one get 0.
            letters.push_back(johab.size() == 2 ? uint16_t(big_endian(johab)) : 0xD939);
        }
        // Proves that the Johab codes rise strictly, so the pairs are sorted by their first word.
        // A refused syllable after the first holds 0, which cannot exceed its predecessor, and so
        // ends the run as well.
        for (size_t i = 2; i < syllables.size(); i += 2)
            if (syllables[i] <= syllables[i - 2]) {
                std::fprintf(stderr, "lxgen: Johab's syllables are not in EUC-KR's order\n");
                return false;
            }
        out.auxiliary(kKscOfJohabSyllables, syllables);
        out.auxiliary(kJohabOfKscJamo, letters);
    }
    {
        // Shift_JIS and the EBCDIC set for Japanese as iconv pairs them, shift bytes taken off.
        Converter to_host("IBM930", "SHIFT_JIS"), from_host("SHIFT_JIS", "IBM930");
        if (!to_host.ok() || !from_host.ok()) {
            std::fprintf(stderr, "lxgen: iconv lacks IBM930\n");
            return false;
        }
        std::vector<uint16_t> host_of_sjis(kHostOfSjisEntries, 0x426F), sjis_of_host(kSjisOfHostEntries, 0);
        // Counts through plain numbers, many of which are no Shift_JIS characters; the index
        // function turns those away with a negative answer.
        for (unsigned code = 0x8140; code <= 0xFCFC; ++code) {
            int i = host_of_sjis_index(code);
            std::string host_bytes = i < 0 ? "" : to_host.run(two(code >> 8, code & 0xFF));
            if (host_bytes.size() != 4 || host_bytes[0] != 0x0E)
                continue;
            uint32_t d = big_endian(host_bytes.substr(1, 2));
            host_of_sjis[size_t(i)] = uint16_t(d);
            int j = sjis_of_host_index(d);
            // 0 marks a free place. The first Shift_JIS code that survives the round trip takes
            // it, and later ones leave it alone.
            if (j >= 0 && !sjis_of_host[size_t(j)] && from_host.run(host_bytes) == two(code >> 8, code & 0xFF))
                sjis_of_host[size_t(j)] = uint16_t(code);
        }
        out.auxiliary(kHostOfSjis, host_of_sjis);
        out.auxiliary(kSjisOfHost, sjis_of_host);
        // Byte tables, two bytes to each 16-bit value, the lower first.
        auto bytes = [](const std::vector<uint8_t> &b) {
            // Rounded up, so an odd last byte gets a word of its own: 11 22 33 becomes 0x2211 and
            // 0x0033.
            std::vector<uint16_t> t((b.size() + 1) / 2, 0);
            for (size_t i = 0; i < b.size(); ++i)
                t[i / 2] = uint16_t(t[i / 2] | b[i] << (8 * (i % 2)));
            return t;
        };
        // 63 entries for bytes 0xA1 to 0xDF, addressed from 0xA1. 0x6F and the question mark
        // remain where iconv gives no single byte.
        std::vector<uint8_t> half_width(0xDF - 0xA1 + 1, 0x6F), single(256, '?');
        for (unsigned b = 0xA1; b <= 0xDF; ++b) {
            std::string e = to_host.run(std::string(1, char(b)));
            if (e.size() == 1)
                half_width[b - 0xA1] = uint8_t(e[0]);
        }
        for (unsigned b = 0; b < 256; ++b) {
            // 0x0E and 0x0F are shift bytes and no characters, so they are not given to iconv and
            // keep the question mark.
            std::string j = b == 0x0E || b == 0x0F ? "" : from_host.run(std::string(1, char(b)));
            if (j.size() == 1)
                single[b] = uint8_t(j[0]);
        }
        out.auxiliary(kHostOfHalfWidth, bytes(half_width));
        out.auxiliary(kSjisOfHostByte, bytes(single));
    }
    {
        // EUC-TW and the EBCDIC double-byte set as iconv pairs them, shift bytes taken off.
        Converter to_host("IBM937", "EUC-TW"), from_host("EUC-TW", "IBM937");
        if (!to_host.ok() || !from_host.ok()) {
            std::fprintf(stderr, "lxgen: iconv lacks IBM937\n");
            return false;
        }
        // Each plane has its own pair of maps, because the same two bytes occur in both planes and
        // would overwrite each other in a common one.
        std::map<uint32_t, uint32_t> plane1, plane2, back1, back2;
        for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
            for (unsigned trail = 0xA1; trail <= 0xFE; ++trail)
                for (int plane = 1; plane <= 2; ++plane) {
                    std::string ch = plane == 1 ? two(lead, trail) : std::string{char(0x8E), char(0xA2), char(lead), char(trail)};
                    std::string host_bytes = to_host.run(ch);
                    // Both shift bytes are required, so the two bytes between them are known to be
                    // one double-byte character.
                    if (host_bytes.size() != 4 || host_bytes[0] != 0x0E || host_bytes[3] != 0x0F)
                        continue;
                    // The code leaves out the plane's prefix: a plane 2 character 8E A2 A1 A1 is
                    // kept as 0xA1A1, and the choice of map records its plane.
                    uint32_t code = lead << 8 | trail, d = big_endian(host_bytes.substr(1, 2));
                    // Going back, a host code carries no plane mark; whether it lies between these
                    // bounds has to decide it.
                    bool inside = d >= kHostPlane2First && d <= kHostPlane2Last;
                    (plane == 1 ? plane1 : plane2)[code] = d;
                    // Back only where iconv gives the same character and the range tells the plane.
                    if (from_host.run(host_bytes) == ch && inside == (plane == 2))
                        (plane == 1 ? back1 : back2)[d] = code;
                }
        out.auxiliary(kHostOfCnsPlane1Ranges, range_table(plane1));
        out.auxiliary(kHostOfCnsPlane2Ranges, range_table(plane2));
        // The way back adds its difference.
        std::vector<uint16_t> r1 = range_table(back1), r2 = range_table(back2);
        for (size_t i = 2; i < r1.size(); i += 3)
            r1[i] = uint16_t(-r1[i]);
        for (size_t i = 2; i < r2.size(); i += 3)
            r2[i] = uint16_t(-r2[i]);
        out.auxiliary(kCnsPlane1OfHostRanges, r1);
        out.auxiliary(kCnsPlane2OfHostRanges, r2);
    }
    // Failed writes did not stop the run, so they show up in the result only here.
    return out.ok;
}

}  // namespace

// Writes the objects first and the boot file last, since the latter is made from their collected
// entries. When generate fails, the boot file is not written at all. The folder must exist
// already, because opening a file does not create it.
bool write_language_data(const std::string &folder)
{
    Output out;
    out.folder = folder;
    if (!generate(out))
        return false;
    out.save("lx1boot.nlb", boot_bytes(out.entries, 0));
    // Read after the save, which can clear ok itself.
    return out.ok;
}
