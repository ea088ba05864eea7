// Where the conversion steps look characters up in the auxiliary objects of the language
// data: the object numbers and the index of a character in each direct table. The generator
// writes the tables by these same rules, so the two cannot drift apart.
#pragma once

#include <cstdint>

namespace ulsm::tables {

// Auxiliary object numbers.
enum : uint16_t {
    kUpperTwoByte = 1,       // the case tables of UTF8: two-byte codes to 16-bit results,
    kUpperThreeByte = 2,     // three-byte codes to 32-bit results
    kLowerTwoByte = 3,
    kLowerThreeByte = 4,
    kHostOfSjis = 5,         // Shift_JIS to the EBCDIC double-byte set for Japanese
    kHostOfHalfWidth = 6,    // half-width katakana to EBCDIC single bytes
    kSjisOfHostByte = 7,     // EBCDIC single bytes to Shift_JIS
    kSjisOfHost = 8,         // EBCDIC double-byte codes 0x4040 and 0x4140-0x6883 to Shift_JIS
    kHostOfKsc = 9,          // EUC-KR to the EBCDIC double-byte set for Korean
    kKscOfHostRanges = 10,   // and back
    kBig5OfCns = 11,         // EUC-TW (plane 1 and 2) to Big5
    kCnsOfBig5Low = 12,      // Big5 leads 0xA1-0xC6 to two-byte EUC-TW
    kCnsOfBig5High = 13,     // Big5 leads from 0xC9 to EUC-TW, 32-bit
    kJisOfUnicodePairs = 14, // Unicode to JIS X 0208 row and cell, outside the direct range
    kJisOfUnicodeLow = 15,
    kJisOfUnicodeHigh = 16,
    kUnicodeOfJis = 18,
    kBig5OfUnicodePairs = 19,
    kBig5OfUnicodeLow = 20,
    kBig5OfUnicodeHigh = 21,
    kUnicodeOfBig5 = 23,
    kGbOfUnicodePairs = 24,
    kGbOfUnicodeLow = 25,
    kGbOfUnicodeHigh = 26,
    kUnicodeOfGb = 28,
    kKscOfUnicode0 = 29,     // four direct tables of 0x4000 values each
    kUnicodeOfKsc = 33,
    kBig5OfHostRanges = 38,        // the EBCDIC set for Traditional Chinese and Big5
    kHostOfBig5Ranges = 39,
    kHostOfCnsPlane1Ranges = 43,   // EUC-TW to the EBCDIC double-byte set, ranges
    kHostOfCnsPlane2Ranges = 42,
    kCnsPlane1OfHostRanges = 41,   // and back
    kCnsPlane2OfHostRanges = 40,
    kUnicodeOfCode = 44,     // single-byte codes to Unicode
    kCodeOfUnicode = 45,     // Unicode to single-byte codes, pairs
    kUnicodeOfGbk = 46,
    kGbOfHostRanges = 50,          // the EBCDIC set for Simplified Chinese and EUC-CN
    kHostOfGbRanges = 51,
    kGbkOfUnicodePairs = 47,
    kGbkOfUnicodeLow = 48,
    kGbkOfUnicodeHigh = 49,
    kKscOfJohabSyllables = 34,   // (Johab, EUC-KR) pairs of the 2350 syllables, in the order of both
    kJohabOfKscJamo = 35,        // (EUC-KR, Johab) pairs of the 51 modern letters 0xA4A1-0xA4D3
};

// The direct range of the Unicode-keyed tables, split in two objects at kDirectSplit.
constexpr uint32_t kDirectFirst = 0x4000, kDirectSplit = 0x7000, kDirectEnd = 0xA000;
// The JIS tables leave 0x4000-0x4DFF to their pairs.
constexpr uint32_t kJisDirectFirst = 0x4E00, kJisDirectSplit = 0x7800;

constexpr int kUnmapped = -1;

// The UTF8 codes (bytes big-endian) that the case tables hold, in runs; a code's index is its
// place in the runs taken one after the other.
struct CodeRun {
    uint32_t first, last;
};
constexpr CodeRun kUpperTwo[] = {{0xC3A0, 0xD686}};
constexpr CodeRun kUpperThree[] = {{0xE1B881, 0xE1BFB3}, {0xE29390, 0xE293A9}, {0xEFBD81, 0xEFBD9A}};
constexpr CodeRun kLowerTwo[] = {{0xC380, 0xD596}};
constexpr CodeRun kLowerThree[] = {
    {0xE182A0, 0xE18385}, {0xE1B880, 0xE1BFBC}, {0xE292B6, 0xE2938F}, {0xEFBCA1, 0xEFBCBA}};
template <size_t N>
int run_index(uint32_t code, const CodeRun (&runs)[N])
{
    int base = 0;
    for (const CodeRun &r : runs) {
        if (code >= r.first && code <= r.last)
            return base + int(code - r.first);
        base += int(r.last - r.first + 1);
    }
    return kUnmapped;
}
template <size_t N>
constexpr int run_entries(const CodeRun (&runs)[N])
{
    int n = 0;
    for (const CodeRun &r : runs)
        n += int(r.last - r.first + 1);
    return n;
}

// Shift_JIS two-byte codes in the four runs the EBCDIC table holds.
inline int host_of_sjis_index(unsigned code)
{
    if (code >= 0x8140 && code <= 0x859F)
        return int(code - 0x8140);
    if (code >= 0x8890 && code <= 0x9FFF)
        return int(code - 0x8890 + 1121);
    if (code >= 0xE040 && code <= 0xEAAF)
        return int(code - 0xE040 + 7121);
    if (code >= 0xF040 && code <= 0xFC46)
        return int(code - 0xF040 + 9790);
    return kUnmapped;
}
constexpr int kHostOfSjisEntries = 0xFC46 - 0xF040 + 9790 + 1;
// EBCDIC double-byte codes back: 0x4040 at 0, then 0x4140-0x6883 from 0.
inline int sjis_of_host_index(unsigned code)
{
    if (code == 0x4040)
        return 0;
    return code >= 0x4140 && code <= 0x6883 ? int(code - 0x4140) : kUnmapped;
}
constexpr int kSjisOfHostEntries = 0x6883 - 0x4140 + 1;

// Double-byte codes of the EBCDIC set for Traditional Chinese that stand for plane 2 of EUC-TW.
constexpr uint16_t kHostPlane2First = 0x6941, kHostPlane2Last = 0x91C5;

// JIS X 0208 row and cell (0x21-0x7E each) at 100 x (row - 0x20) + (cell - 0x20).
inline int jis_index(unsigned row, unsigned cell)
{
    return row >= 0x21 && row <= 0x7E && cell >= 0x21 && cell <= 0x7E ? int(100 * (row - 0x20) + (cell - 0x20))
                                                                        : kUnmapped;
}
constexpr int kJisEntries = 100 * 95;

// EUC-KR two bytes, leads and trails 0xA1-0xFE.
inline int ksc_index(unsigned lead, unsigned trail)
{
    return lead >= 0xA1 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE ? int(94 * (lead - 0xA1) + (trail - 0xA1))
                                                                          : kUnmapped;
}
constexpr int kKscEntries = 94 * 94;

// EUC-KR in the Korean EBCDIC table: symbols, then hangul from lead 0xB0, then hanja from
// lead 0xCA; entry 0 is not used.
inline int host_of_ksc_index(unsigned lead, unsigned trail)
{
    if (trail < 0xA1 || trail > 0xFE)
        return kUnmapped;
    if (lead >= 0xA1 && lead <= 0xAC && !(lead == 0xAC && trail > 0xF1))
        return int(94 * (lead - 0xA1) + (trail - 0xA1) + 1);
    if (lead >= 0xB0 && lead <= 0xC9)
        return int(94 * (lead - 0xB0) + (trail - 0xA1) + 1116);
    if (lead >= 0xCA && lead <= 0xFD)
        return int(94 * (lead - 0xCA) + (trail - 0xA1) + 3560);
    return kUnmapped;
}
constexpr int kHostOfKscEntries = 94 * 51 + 93 + 3560 + 1;

// EUC-CN (GB 2312): leads 0xA1-0xF7, trails 0xA1-0xFE.
inline int gb_index(unsigned lead, unsigned trail)
{
    return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE ? int(100 * (lead - 0xA0) + (trail - 0xA0))
                                                                          : kUnmapped;
}
constexpr int kGbEntries = 100 * 88;

// GBK: leads 0x81-0xFE, trails 0x40-0xFE except 0x7F.
inline int gbk_index(unsigned lead, unsigned trail)
{
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE || trail == 0x7F)
        return kUnmapped;
    return int(190 * (lead - 0x81) + (trail - 0x40) - (trail >= 0x80 ? 1 : 0));
}
constexpr int kGbkEntries = 190 * 126;

// Big5: leads 0xA1-0xF9; trails 0x40-0x7E and 0xA1-0xFE, the latter counted from 0x7F.
inline int big5_trail(unsigned trail)
{
    if (trail >= 0x40 && trail <= 0x7E)
        return int(trail - 0x40);
    if (trail >= 0xA1 && trail <= 0xFE)
        return int(trail - 0xA1 + 0x3F);
    return kUnmapped;
}
inline int big5_index(unsigned lead, unsigned trail)
{
    int t = big5_trail(trail);
    return lead >= 0xA1 && lead <= 0xF9 && t >= 0 ? int(157 * (lead - 0xA1)) + t : kUnmapped;
}
constexpr int kBig5Entries = 157 * 89;

// Big5 to EUC-TW: leads 0xA1-0xA3 and 0xA4-0xC6 (63 fewer) in the low table, leads 0xC9-0xF9
// in the high one.
inline int cns_of_big5_low_index(unsigned lead, unsigned trail)
{
    int t = big5_trail(trail);
    if (t < 0 || lead < 0xA1 || lead > 0xC6 || (lead == 0xA3 && trail > 0xBF) || (lead == 0xC6 && trail > 0x7E))
        return kUnmapped;
    return int(157 * (lead - 0xA1)) + t - (lead >= 0xA4 ? 63 : 0);
}
constexpr int kCnsLowEntries = 157 * 38 - 63;
inline int cns_of_big5_high_index(unsigned lead, unsigned trail)
{
    int t = big5_trail(trail);
    if (t < 0 || lead < 0xC9 || lead > 0xF9 || (lead == 0xF9 && trail > 0xD5))
        return kUnmapped;
    return int(157 * (lead - 0xC9)) + t;
}
constexpr int kCnsHighEntries = 157 * 49;

// EUC-TW plane 1 (two bytes) and plane 2 (0x8E 0xA2 x y) to Big5.
inline int big5_of_cns_index(unsigned lead, unsigned trail)
{
    if (lead < 0xA1 || lead > 0xFD || (lead >= 0xA6 && lead <= 0xC3) || trail < 0xA1 || trail > 0xFE ||
        (lead == 0xA3 && trail > 0xCE) || (lead == 0xA5 && trail > 0xF0) || (lead == 0xFD && trail > 0xCB))
        return kUnmapped;
    return int(94 * (lead - 0xA1) + (trail - 0xA1)) - (lead >= 0xC4 ? 2882 : lead >= 0xA4 ? 48 : 0);
}
inline int big5_of_cns_plane2_index(unsigned x, unsigned y)
{
    if (x < 0xA1 || x > 0xF2 || y < 0xA1 || y > 0xFE || (x == 0xF2 && y > 0xC4))
        return kUnmapped;
    return int(94 * (x - 0xA1) + (y - 0xA1)) + 5809;
}
constexpr int kBig5OfCnsEntries = 5809 + 94 * 81 + 36;

}  // namespace ulsm::tables
