// Fill patterns as the toolkit's module carries them: the "NAMELIST" resource of the
// standard pattern names and one "APIPATTERN" bitmap per pattern (16-bit width and height,
// then rows padded to 16 bits, most significant bit first, a 0 bit a pattern pixel). The
// headless application module carries no pattern lists or bitmaps of its own, so its two
// lists count 0.
//
// Entry points: uipnc, uipnl; gui::uipnzCreateBrush for the realisation of fills.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "gui_internal.h"

namespace {

// The standard list: its first 123 names are listed; the last three never are.
constexpr uint16_t STANDARD_COUNT = 123;
const char *const standard_names[] = {
    "transparent", "solid", "gray3.3", "gray6.6", "gray10", "gray13.3", "gray16.6", "gray20",
    "gray23.3", "gray25", "gray26.6", "gray30", "gray33.3", "gray36.6", "gray40", "gray43.3",
    "gray46.6", "gray50", "gray53.3", "gray56.6", "gray60", "gray63.3", "gray66.6", "gray70",
    "gray73.3", "gray75", "gray76.6", "gray80", "gray83.3", "gray86.6", "gray90", "gray93.3",
    "gray96.6", "hlines1", "hlines2", "hlines3", "hlines4", "hlines5", "hlines6", "hlines7",
    "vlines1", "vlines2", "vlines3", "vlines4", "vlines5", "vlines6", "vlines7", "thinline45",
    "medline45", "thickline45", "multithin45", "multimed45", "wave45", "thinline135", "medline135",
    "thickline135", "multithin135", "multimed135", "arrows", "balls", "bamboo", "batman", "brick",
    "brickrev", "brickside", "brickside2", "bricksideways", "bumps", "carrot", "carrot2", "chair",
    "checker", "checker2", "corn", "crisscross", "crisscrossthin", "crisscrossthick",
    "revcrissthin", "revcrissthick", "curves1", "dashhline", "diamond", "diamonddark", "diamonds",
    "fans", "fence", "fish", "flowers", "flowers2", "goldchain", "grid", "revgrid", "gridthin",
    "hopi", "kangaroo", "linoleum1", "linoleum2", "linoleum3", "loops", "medbox", "pagodas",
    "plaid", "powder", "sandpaper", "schmooze", "shingles", "specs", "spikes", "squares",
    "revsquares", "stitching", "sweaterpattern", "thickbox", "thinbox", "tile1", "tile2",
    "v45waves", "vdashline", "walker", "waves", "wavy", "wavy2", "weave1", "weave2", "weave3",
    "wicker",
};

// Rows of the patterns the module holds, as stored (a 0 bit is a pattern pixel). The grey
// levels not given here are made by ordered dithering at their named coverage.
struct stored_pattern {
    const char *name;
    uint8_t rows[8];
};
const stored_pattern stored_patterns[] = {
    {"SOLID", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"TRANSPARENT", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"GRAY50", {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
    {"GRAY25", {0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB}},
    {"HLINES1", {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
    {"VLINES1", {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
    {"CHECKER", {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}},
    {"THINLINE45", {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F}},
    {"THINLINE135", {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}},
    {"GRID", {0x00, 0xEE, 0xEE, 0xEE, 0x00, 0xEE, 0xEE, 0xEE}},
    {"BRICK", {0x00, 0xFE, 0xFE, 0xFE, 0x00, 0xEF, 0xEF, 0xEF}},
};

// The 8 x 8 ordered-dither thresholds: a grey of coverage c holds the cells below c x 64.
const uint8_t dither[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

std::string upper(const char *text)
{
    std::string out(text);
    for (char &c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The rows of a grey level named "GRAYn" or "GRAYn.n"; false for other names.
bool grey_rows(const std::string &name, uint8_t rows[8])
{
    if (name.compare(0, 4, "GRAY") != 0 || name.size() == 4)
        return false;
    char *end = nullptr;
    double percent = std::strtod(name.c_str() + 4, &end);
    if (*end || percent <= 0 || percent >= 100)
        return false;
    int cells = int(percent * 64 / 100 + 0.5);
    for (int y = 0; y < 8; ++y) {
        rows[y] = 0xFF;
        for (int x = 0; x < 8; ++x)
            if (dither[y][x] < cells)
                rows[y] = uint8_t(rows[y] & ~(0x80 >> x));
    }
    return true;
}

// The module's "APIPATTERN" resource of a name, or an empty block when it has none.
std::vector<uint8_t> pattern_resource(const char *name)
{
    std::string key = upper(name);
    uint8_t rows[8];
    const uint8_t *found = nullptr;
    for (const stored_pattern &p : stored_patterns)
        if (key == p.name)
            found = p.rows;
    bool listed = false;
    for (const char *listed_name : standard_names)
        listed = listed || key == upper(listed_name);
    if (!found && listed && grey_rows(key, rows))
        found = rows;
    if (!found)
        return {};
    std::vector<uint8_t> block = {8, 0, 8, 0};
    for (int y = 0; y < 8; ++y) {
        block.push_back(found[y]);
        block.push_back(found[y]);  // the padding byte repeats the row
    }
    return block;
}

// The "NAMELIST" resource of the standard names: a 16-bit count, then the names.
const std::vector<uint8_t> &standard_list()
{
    static const std::vector<uint8_t> block = [] {
        std::vector<uint8_t> out = {uint8_t(STANDARD_COUNT & 0xFF), uint8_t(STANDARD_COUNT >> 8)};
        for (const char *name : standard_names)
            out.insert(out.end(), name, name + std::strlen(name) + 1);
        return out;
    }();
    return block;
}

uint16_t uipnzCountNames(const std::vector<uint8_t> &list)
{
    return list.size() < 2 ? 0 : uint16_t(list[0] | (list[1] << 8));
}

// The n-th name of a list: the count skipped, then n names; an empty name stands for the
// text one byte further. Null when the list ends first.
const char *uipnzNameAt(const std::vector<uint8_t> &list, int32_t n)
{
    size_t at = 2;
    for (int32_t i = 0; i < n && at < list.size(); ++i)
        at += std::strlen(reinterpret_cast<const char *>(list.data() + at)) + 1;
    if (at >= list.size())
        return nullptr;
    if (list[at] == 0)
        ++at;
    return at < list.size() ? reinterpret_cast<const char *>(list.data() + at) : nullptr;
}

}  // namespace

namespace gui {

int uipnzCreateBrush(ut_context *context, const ui_string &name, uint32_t fill, uint32_t second,
                     win_brush *brush)
{
    const char *text = uizutStringText(context, &name);
    if (!text)
        return 9;
    if (core_text_compare_nocase(text, "solid") == 0) {
        *brush = win_brush{1, fill, {}};
        return 0;
    }
    if (core_text_compare_nocase(text, "transparent") == 0) {
        *brush = win_brush{1, second, {}};
        return 0;
    }
    std::vector<uint8_t> block = pattern_resource(text);
    if (block.empty())
        return 9;
    int width = block[0] | (block[1] << 8), height = block[2] | (block[3] << 8);
    if (width != 8 || height != 8 || block.size() < 4 + 16)
        return 4099;
    // the brush takes the text colour where its bits are set
    *brush = win_brush{2, fill, {}};
    for (int y = 0; y < 8; ++y)
        brush->pattern[y] = uint8_t(~block[4 + 2 * y]);
    return 0;
}

}  // namespace gui

extern "C" {

int32_t uipnc(ut_context *)
{
    return uipnzCountNames(standard_list());
}

int uipnl(ut_context *context, int32_t index, ui_string *name)
{
    if (!name)
        return 1;
    if (index < 0 || index >= uipnc(context))
        return 8;
    const char *text = uipnzNameAt(standard_list(), index);
    return uizutStringExportText(context, name, text ? text : "");
}

// Fill attributes are not supported.
int uiflst(ut_context *, void *) { return 14; }
int uiflgt(ut_context *, void *) { return 14; }
int uiflsc(ut_context *, void *) { return 14; }
int uiflgc(ut_context *, void *) { return 14; }

}  // extern "C"
