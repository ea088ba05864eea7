// The product's language codes: files of a language (message files, help files) are named by
// them.
#include <map>

#include "front_common.h"

// Picks a short language code from a Windows locale id by splitting off its primary language and
// sub-language. Languages whose code depends on the sub-language are settled in the switch; the
// others go through a fixed table, and a language in neither gives an empty text.
std::string FrontEndLanguageCode(uint32_t locale)
{
    // For example 0x0416 gives primary 22 and sub-language 1, so "PTB".
    const uint32_t primary = locale & 0x3FF, sub = (locale >> 10) & 0x3F;
    switch (primary) {
    case 4: return sub == 2 ? "ZHS" : sub == 1 ? "ZHT" : "";
    case 9: return sub == 2 ? "GB" : "US";
    case 10: return sub == 2 ? "ESM" : "E";
    case 12: return sub == 3 ? "FRC" : "F";
    case 22: return sub == 1 ? "PTB" : sub == 2 ? "PT" : "";
    default: break;
    }
    static const std::map<uint32_t, const char *> codes = {
        {1, "AR"},  {2, "BG"},  {3, "CA"},  {5, "CS"},  {6, "DK"},  {7, "D"},   {8, "EL"},  {11, "SF"},
        {13, "IW"}, {14, "HU"}, {15, "IS"}, {16, "I"},  {17, "JA"}, {18, "KO"}, {19, "NL"}, {20, "N"},
        {21, "PL"}, {24, "RO"}, {25, "RU"}, {26, "HR"}, {27, "SK"}, {29, "S"},  {30, "TH"}, {31, "TR"},
        {36, "SL"}, {39, "LT"},
    };
    auto found = codes.find(primary);
    return found == codes.end() ? "" : found->second;
}
