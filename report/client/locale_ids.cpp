// Language settings (LANGUAGE_TERRITORY.CHARSET) to locale ids and back, and the short locale
// suffix of a locale id. The table order matters: lookups take the first row that matches,
// and the language scan stops once the first characters pass the one searched for.
#include "mospren.h"

#include <cctype>
#include <cstring>
#include <cwchar>

namespace {

// A null territory marks a language that stands alone; such a row is found only by a setting that
// names no territory.
struct locale_row {
    const char *language;
    const char *territory;
    uint32_t id;
};

// Rows must stay grouped by rising first letter, or the early stop in the language scan would miss
// some. Within a language the first row is the default: FRENCH alone gives 0x0C0C. Ids repeat as
// well, and 0x040C turns back into FRENCH_CIS because that row comes first.
const locale_row kRows[] = {
    {"AMERICAN", "AMERICA", 0x0409},
    {"ARABIC", "ALGERIA", 0x1401}, {"ARABIC", "BAHRAIN", 0x3C01}, {"ARABIC", "EGYPT", 0x0C01},
    {"ARABIC", "IRAQ", 0x0801}, {"ARABIC", "JORDAN", 0x2C01}, {"ARABIC", "KUWAIT", 0x3401},
    {"ARABIC", "LEBANON", 0x3001}, {"ARABIC", "LIBYA", 0x1001}, {"ARABIC", "MOROCCO", 0x1801},
    {"ARABIC", "OMAN", 0x2001}, {"ARABIC", "QATAR", 0x4001}, {"ARABIC", "SAUDI ARABIA", 0x0401},
    {"ARABIC", "SYRIA", 0x2801}, {"ARABIC", "TUNISIA", 0x1C01}, {"ARABIC", "UNITED ARAB EMIRATES", 0x3801},
    {"ARABIC", "YEMEN", 0x2401},
    {"BULGARIAN", "BULGARIA", 0x0402}, {"BRAZILIAN PORTUGUESE", nullptr, 0x0416},
    {"CANADIAN FRENCH", nullptr, 0x0C0C}, {"CATALAN", "CATALONIA", 0x0403}, {"CROATIAN", "CROATIA", 0x041A},
    {"CZECH", "CZECH REPUBLIC", 0x0405},
    {"DANISH", "DENMARK", 0x0406}, {"DUTCH", "THE NETHERLANDS", 0x0413},
    {"EGYPTIAN", nullptr, 0x0C01}, {"ENGLISH", "CANADA", 0x1009}, {"ENGLISH", "UNITED KINGDOM", 0x0809},
    {"ESTONIAN", "ESTONIA", 0x0425},
    {"FINNISH", "FINLAND", 0x040B}, {"FRENCH", "CANADA", 0x0C0C}, {"FRENCH", "CIS", 0x040C},
    {"FRENCH", "DJIBOUTI", 0x040C}, {"FRENCH", "FRANCE", 0x040C}, {"FRENCH", "MAURITANIA", 0x040C},
    {"FRENCH", "SOMALIA", 0x040C}, {"FRENCH", "SUDAN", 0x040C}, {"FRENCH", "SWITZERLAND", 0x100C},
    {"GERMAN", "AUSTRIA", 0x0C07}, {"GERMAN", "GERMANY", 0x0407}, {"GERMAN", "SWITZERLAND", 0x0807},
    {"GERMAN DIN", nullptr, 0x0407}, {"GREEK", "GREECE", 0x0408},
    {"HEBREW", "ISRAEL", 0x040D}, {"HUNGARIAN", "HUNGARY", 0x040E},
    {"ICELANDIC", "ICELAND", 0x040F}, {"ITALIAN", "ITALY", 0x0410}, {"ITALIAN", "SWITZERLAND", 0x0810},
    {"JAPANESE", "JAPAN", 0x0411}, {"KOREAN", "KOREA", 0x0412},
    {"LATIN AMERICAN SPANISH", nullptr, 0x080A}, {"LITHUANIAN", "LITHUANIA", 0x0427},
    {"MEXICAN SPANISH", "MEXICO", 0x080A}, {"NORWEGIAN", "NORWAY", 0x0414},
    {"POLISH", "POLAND", 0x0415}, {"PORTUGUESE", "BRAZIL", 0x0416}, {"PORTUGUESE", "PORTUGAL", 0x0816},
    {"ROMANIAN", "ROMANIA", 0x0418}, {"RUSSIAN", nullptr, 0x0419},
    {"SLOVAK", "SLOVAKIA", 0x041B}, {"SLOVENIAN", "SLOVENIA", 0x0424}, {"SIMPLIFIED CHINESE", "CHINA", 0x0804},
    {"SPANISH", "SPAIN", 0x040A}, {"SWEDISH", "SWEDEN", 0x041D},
    {"THAI", "THAILAND", 0x041E}, {"TRADITIONAL CHINESE", "HONG KONG", 0x0404},
    {"TRADITIONAL CHINESE", "TAIWAN", 0x0404}, {"TURKISH", "TURKEY", 0x041F},
    {"UKRAINIAN", "UKRAINE", 0x0422},
};

// primary is matched against the low ten bits of a locale id and sub against the six bits above
// them.
struct suffix_row {
    uint32_t primary;
    int32_t sub;  // -1: any sublanguage
    const char *suffix;
};

const suffix_row kSuffixes[] = {
    {0x01, 20, "AR"}, {0x01, 3, "EG"}, {0x02, -1, "BG"}, {0x03, -1, "CA"}, {0x04, 1, "ZHT"}, {0x04, 2, "ZHS"},
    {0x05, -1, "CS"}, {0x06, -1, "DK"}, {0x07, -1, "D"}, {0x08, -1, "EL"}, {0x09, 1, "US"}, {0x09, 2, "GB"},
    {0x0A, 1, "E"}, {0x0A, 2, "ESM"}, {0x0B, -1, "SF"}, {0x0C, 1, "F"}, {0x0C, 3, "FRC"}, {0x0D, -1, "IW"},
    {0x0E, -1, "HU"}, {0x0F, -1, "IS"}, {0x10, -1, "I"}, {0x11, -1, "JA"}, {0x12, -1, "KO"}, {0x13, -1, "NL"},
    {0x14, -1, "N"}, {0x15, -1, "PL"}, {0x16, 1, "PTB"}, {0x16, 2, "PT"}, {0x18, -1, "RO"}, {0x19, -1, "RU"},
    {0x1A, -1, "HR"}, {0x1B, -1, "SK"}, {0x1D, -1, "S"}, {0x1E, -1, "TH"}, {0x1F, -1, "TR"}, {0x24, -1, "SL"},
    {0x27, -1, "LT"},
};

const char *suffix_of(uint32_t locale)
{
    // For 0x0809 primary is 9 and sub is 2, which gives GB. Bits above the low sixteen are
    // ignored. 0x1009 has sub 4, which no row lists, so it has no suffix.
    const uint32_t primary = locale & 0x3ff;
    const int32_t sub = static_cast<int32_t>((locale & 0xffff) >> 10);
    for (const suffix_row &r : kSuffixes)
        if (r.primary == primary && (r.sub < 0 || r.sub == sub))
            return r.suffix;
    return nullptr;
}

// Narrow text of at most `size` - 1 characters into a wide buffer; the needed size (with the
// terminator) when it does not fit.
int32_t widen(const char *text, wchar_t *buffer, int32_t size)
{
    // The result counts the terminator both on success and when the text does not fit, so a caller
    // must compare it with size. For GB it is 3: size 3 gets the text, size 2 an empty string.
    // size must be at least 1.
    const int32_t needed = static_cast<int32_t>(std::strlen(text)) + 1;
    if (needed > size) {
        buffer[0] = 0;
        return needed;
    }
    for (int32_t i = 0; i < needed; ++i)
        buffer[i] = static_cast<unsigned char>(text[i]);
    return needed;
}

} // namespace

// Splits the text into language and territory, ignoring the part after the dot, and searches by
// whichever is present. Zero means no match or an unusable setting.
uint32_t syullon_NLSLANGtoLocaleA(const char *text)
{
    if (!text || !*text)
        return 0;
    char parts[2][40];
    int lengths[2] = {0, 0};
    int part = 0;
    for (const char *at = text; *at && *at != '.'; ++at) {
        // Each underscore restarts the territory, so of several parts after the language only the
        // last counts.
        if (*at == '_') {
            part = 1;
            lengths[1] = 0;
            continue;
        }
        // Index 39 is kept for the terminator; a longer name is refused rather than cut, since a
        // cut name could match a wrong row.
        if (lengths[part] == 39)
            return 0;
        // The table is in upper case and is compared exactly, so folding here is what makes the
        // lookup ignore case.
        parts[part][lengths[part]++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*at)));
    }
    parts[0][lengths[0]] = parts[1][lengths[1]] = '\0';
    const char *language = parts[0];
    const char *territory = parts[1];
    if (!*language && !*territory)
        return 0;
    if (*language) {
        for (const locale_row &r : kRows) {
            if (std::strcmp(r.language, language) != 0) {
                // Only first letters are compared, so rows sharing a letter need no order among
                // themselves. A known language with a wrong territory also ends here:
                // ENGLISH_FRANCE passes both ENGLISH rows and stops at FINNISH.
                if (static_cast<signed char>(r.language[0]) > static_cast<signed char>(language[0]))
                    return 0;
                continue;
            }
            if (!*territory || (r.territory && std::strcmp(r.territory, territory) == 0))
                return r.id;
        }
        return 0;
    }
    // With a territory alone the first row naming it decides, so _CANADA gives 0x1009, the English
    // row, and not the French one.
    for (const locale_row &r : kRows)
        if (r.territory && std::strcmp(r.territory, territory) == 0)
            return r.id;
    return 0;
}

uint32_t syullon_NLSLANGtoLocaleW(const wchar_t *text)
{
    if (!text)
        return 0;
    char narrow[49];
    size_t n = 0;
    for (; text[n]; ++n) {
        // At most 48 characters are taken, leaving the last place for the terminator. A character
        // above 0xff has no narrow form here and refuses the whole text.
        if (n == 48 || text[n] > 0xff)
            return 0;
        narrow[n] = static_cast<char>(text[n]);
    }
    narrow[n] = '\0';
    return syullon_NLSLANGtoLocaleA(narrow);
}

// Writes the first row with this id as LANGUAGE_TERRITORY, without a character set. An unknown id
// or a small buffer gives 0 and an empty string.
int32_t syullol_LocaletoNLSLANGA(uint32_t locale, char *buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    for (const locale_row &r : kRows) {
        if (r.id != locale)
            continue;
        const int32_t length = static_cast<int32_t>(std::strlen(r.language) + (r.territory ? 1 + std::strlen(r.territory) : 0));
        // Rows without a territory answer the length with its terminator.
        const int32_t result = r.territory ? length : length + 1;
        // FRENCH_CIS has 10 characters, answers 10 and needs a size of 11. RUSSIAN has 7 but
        // answers 8, so the first test asks for a size of 9.
        if (result >= size || length + 1 > size)
            return 0;
        std::strcpy(buffer, r.language);
        if (r.territory) {
            std::strcat(buffer, "_");
            std::strcat(buffer, r.territory);
        }
        return result;
    }
    return 0;
}

int32_t syullol_LocaletoNLSLANGW(uint32_t locale, wchar_t *buffer, int32_t size)
{
    char narrow[99];
    // The local buffer holds the longest name in the table, so zero here means an unknown id and
    // not a lack of room.
    if (!syullol_LocaletoNLSLANGA(locale, narrow, sizeof narrow))
        return 0;
    if (!buffer || size <= 0)
        return 0;
    // Unlike the narrow form, this result includes the terminator: GERMAN_GERMANY gives 15 here
    // and 14 there.
    return widen(narrow, buffer, size);
}

int32_t syullox_GetLocaleSuffixA(uint32_t locale, char *buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    // Room for the longest suffix, three letters and a terminator, is required before the lookup,
    // so even an unknown locale answers 4 to a smaller buffer.
    if (size < 4)
        return 4;
    const char *suffix = suffix_of(locale);
    if (!suffix)
        return 0;
    std::strcpy(buffer, suffix);
    return static_cast<int32_t>(std::strlen(suffix));
}

int32_t syullox_GetLocaleSuffixW(uint32_t locale, wchar_t *buffer, int32_t size)
{
    char narrow[9];
    // The local buffer passes the minimum size, so a positive result is a real suffix length and
    // never the request for 4.
    if (syullox_GetLocaleSuffixA(locale, narrow, sizeof narrow) <= 0)
        return 0;
    if (!buffer || size <= 0)
        return 0;
    // The caller's buffer needs to hold only the actual suffix: D fits in 2 wide characters, where
    // the narrow form would insist on 4.
    return widen(narrow, buffer, size);
}
