// Glyphs for character-mode PostScript beyond the Windows ANSI set. fontconfig sorts the
// machine's fonts by their likeness to Courier, and the first TrueType font whose character
// set holds a character draws it. Each page's new characters become, per font, one Type 42
// font: a HarfBuzz subset of the font's glyphs (renumbered; the subset plan says to what),
// its tables in the sfnts strings cut at table and glyph boundaries, CharStrings naming each
// glyph by its character ("uniXXXX", "uXXXXX"), which is also how a PDF made from the output
// gets the text back. A glyph wider than a cell is narrowed to the cell, a narrower one
// advances by the whole cell.
#include "postscript_fonts.h"

#include <fontconfig/fontconfig.h>

#include "harfbuzz_calls.h"
#include "win_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Courier's advance, in ems: the width of a cell.
constexpr double kCellEms = 0.6;
// Longest sfnts string; a table longer than that is cut between glyphs (glyf only).
constexpr size_t kLongestString = 65534;

struct machine_font {
    std::string file;
    int index = 0;
    hb_face_t *face = nullptr;
    hb_font_t *font = nullptr;
    unsigned units_per_em = 1000;

    ~machine_font()
    {
        const harfbuzz_calls *hb = harfbuzz_loaded();
        if (font)
            hb->hb_font_destroy(font);
        if (face)
            hb->hb_face_destroy(face);
    }
};

struct defined_glyph {
    std::string font_name, glyph_name;
    double scale = 1;
};

} // namespace

struct ps_glyphs {
    FcFontSet *sorted = nullptr;
    bool sorted_tried = false;
    std::vector<std::unique_ptr<machine_font>> fonts;
    std::map<uint32_t, defined_glyph> defined;
    int fonts_written = 0;

    ~ps_glyphs()
    {
        if (sorted)
            FcFontSetDestroy(sorted);
    }
};

namespace {

int open_font(ps_glyphs &g, const char *file, int index)
{
    const harfbuzz_calls *hb = harfbuzz_loaded();
    if (!hb)
        return -1;
    for (size_t i = 0; i < g.fonts.size(); ++i)
        if (g.fonts[i]->file == file && g.fonts[i]->index == index)
            return int(i);
    hb_blob_t *blob = hb->hb_blob_create_from_file_or_fail(file);
    if (!blob)
        return -1;
    auto font = std::make_unique<machine_font>();
    font->file = file;
    font->index = index;
    font->face = hb->hb_face_create(blob, unsigned(index));
    hb->hb_blob_destroy(blob);
    font->units_per_em = std::max(1u, hb->hb_face_get_upem(font->face));
    font->font = hb->hb_font_create(font->face);
    hb->hb_font_set_scale(font->font, int(font->units_per_em), int(font->units_per_em));
    g.fonts.push_back(std::move(font));
    return int(g.fonts.size() - 1);
}

int choose_font(ps_glyphs &g, uint32_t code)
{
    const harfbuzz_calls *hb = harfbuzz_loaded();
    if (!g.sorted_tried) {
        g.sorted_tried = true;
        if (win_font_configure()) {
            FcPattern *pattern = FcPatternCreate();
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("Courier"));
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result;
            g.sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
            FcPatternDestroy(pattern);
        }
    }
    if (!g.sorted)
        return -1;
    for (int i = 0; i < g.sorted->nfont; ++i) {
        FcPattern *p = g.sorted->fonts[i];
        FcCharSet *chars = nullptr;
        FcChar8 *format = nullptr, *file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, code))
            continue;
        // Type 42 carries TrueType outlines only.
        if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char *>(format), "TrueType") != 0)
            continue;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        const int opened = open_font(g, reinterpret_cast<const char *>(file), index);
        hb_codepoint_t glyph = 0;
        if (opened >= 0 && hb->hb_font_get_nominal_glyph(g.fonts[size_t(opened)]->font, code, &glyph) && glyph)
            return opened;
    }
    return -1;
}

uint32_t read_u32(const std::string &b, size_t at)
{
    if (at + 4 > b.size())
        return 0;
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}
uint32_t read_u16(const std::string &b, size_t at)
{
    return at + 2 > b.size() ? 0 : uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]);
}

// Where the font file's strings begin: the table directory, then each table; glyf also
// between glyphs wherever a string would grow too long.
std::vector<size_t> string_starts(const std::string &sfnt)
{
    const size_t tables = read_u16(sfnt, 4);
    std::map<size_t, std::pair<uint32_t, size_t>> by_offset;
    uint32_t loca_at = 0, loca_length = 0, glyf_at = 0, head_at = 0;
    for (size_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + 16 * i;
        const uint32_t tag = read_u32(sfnt, entry), offset = read_u32(sfnt, entry + 8), length = read_u32(sfnt, entry + 12);
        by_offset[offset] = {tag, length};
        if (tag == HB_TAG('l', 'o', 'c', 'a'))
            loca_at = offset, loca_length = length;
        else if (tag == HB_TAG('g', 'l', 'y', 'f'))
            glyf_at = offset;
        else if (tag == HB_TAG('h', 'e', 'a', 'd'))
            head_at = offset;
    }
    std::vector<size_t> starts{0};
    for (auto &[offset, table] : by_offset) {
        if (offset >= sfnt.size())
            continue;
        starts.push_back(offset);
        if (table.first != HB_TAG('g', 'l', 'y', 'f') || table.second <= kLongestString || !loca_at || !head_at)
            continue;
        const bool long_offsets = read_u16(sfnt, head_at + 50) != 0;
        size_t begun = glyf_at, previous = glyf_at;
        for (size_t at = loca_at; at + (long_offsets ? 4 : 2) <= size_t(loca_at) + loca_length; at += long_offsets ? 4 : 2) {
            const size_t glyph = glyf_at + (long_offsets ? read_u32(sfnt, at) : 2 * read_u16(sfnt, at));
            if (glyph - begun > kLongestString && previous > begun) {
                starts.push_back(previous);
                begun = previous;
            }
            previous = glyph;
        }
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

// A glyph narrower than a cell advances by the cell, so that a reader sees the letters of a
// word side by side (as on the page) rather than apart.
void widen_to_cell(std::string &sfnt, unsigned units_per_em)
{
    const size_t tables = read_u16(sfnt, 4);
    size_t hhea = 0, hmtx = 0, hmtx_length = 0;
    for (size_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + 16 * i;
        const uint32_t tag = read_u32(sfnt, entry);
        if (tag == HB_TAG('h', 'h', 'e', 'a'))
            hhea = read_u32(sfnt, entry + 8);
        else if (tag == HB_TAG('h', 'm', 't', 'x'))
            hmtx = read_u32(sfnt, entry + 8), hmtx_length = read_u32(sfnt, entry + 12);
    }
    if (!hhea || !hmtx)
        return;
    const uint32_t cell = uint32_t(kCellEms * units_per_em + 0.5);
    const size_t metrics = read_u16(sfnt, hhea + 34);
    for (size_t i = 0; i < metrics && 4 * i + 2 <= hmtx_length && hmtx + 4 * i + 2 <= sfnt.size(); ++i) {
        const size_t at = hmtx + 4 * i;
        if (read_u16(sfnt, at) < cell) {
            sfnt[at] = char(cell >> 8);
            sfnt[at + 1] = char(cell & 0xFF);
        }
    }
}

std::string glyph_name(uint32_t code)
{
    char name[16];
    std::snprintf(name, sizeof name, code > 0xFFFF ? "u%05X" : "uni%04X", unsigned(code));
    return name;
}

// One Type 42 font of the font's glyphs for the characters; their entries in *defined.
std::string type42_font(ps_glyphs &g, machine_font &font, const std::vector<uint32_t> &codes)
{
    const harfbuzz_calls *hb = harfbuzz_loaded();
    hb_subset_input_t *input = hb->hb_subset_input_create_or_fail();
    if (!input)
        return "";
    hb_set_t *unicodes = hb->hb_subset_input_unicode_set(input);
    for (uint32_t code : codes)
        hb->hb_set_add(unicodes, code);
    // Only the outlines and metrics are drawn: no layout tables and the glyphs they reach.
    hb_set_t *drop = hb->hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                         HB_TAG('k', 'e', 'r', 'n'), HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'),
                         HB_TAG('M', 'A', 'T', 'H'), HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x')})
        hb->hb_set_add(drop, tag);
    hb_subset_plan_t *plan = hb->hb_subset_plan_create_or_fail(font.face, input);
    hb->hb_subset_input_destroy(input);
    if (!plan)
        return "";
    hb_face_t *subset = hb->hb_subset_plan_execute_or_fail(plan);
    if (!subset) {
        hb->hb_subset_plan_destroy(plan);
        return "";
    }
    const hb_map_t *renumbered = hb->hb_subset_plan_old_to_new_glyph_mapping(plan);
    hb_blob_t *blob = hb->hb_face_reference_blob(subset);
    unsigned length = 0;
    const char *data = hb->hb_blob_get_data(blob, &length);
    std::string sfnt(data ? data : "", data ? length : 0);
    hb->hb_blob_destroy(blob);
    widen_to_cell(sfnt, font.units_per_em);
    hb->hb_face_destroy(subset);

    char name[32];
    std::snprintf(name, sizeof name, "QuendalGlyphs%d", ++g.fonts_written);
    const double em = font.units_per_em;
    std::string out = "%%BeginResource: font " + std::string(name) + "\n11 dict begin\n/FontName /" + name +
                      " def\n/FontType 42 def\n/PaintType 0 def\n/FontMatrix [1 0 0 1 0 0] def\n";
    hb_font_extents_t extents{};
    hb->hb_font_get_h_extents(font.font, &extents);
    char line[160];
    std::snprintf(line, sizeof line, "/FontBBox [0 %.3f %.3f %.3f] def\n", extents.descender / em, 1.0,
                  extents.ascender / em);
    out += line;
    out += "/Encoding 256 array 0 1 255 { 1 index exch /.notdef put } for def\n";
    std::string names;
    int count = 1;
    for (uint32_t code : codes) {
        hb_codepoint_t old_glyph = 0;
        hb->hb_font_get_nominal_glyph(font.font, code, &old_glyph);
        const hb_codepoint_t new_glyph = hb->hb_map_get(renumbered, old_glyph);
        if (new_glyph == HB_MAP_VALUE_INVALID)
            continue;
        defined_glyph d;
        d.font_name = name;
        d.glyph_name = glyph_name(code);
        const double advance = hb->hb_font_get_glyph_h_advance(font.font, old_glyph) / em;
        d.scale = advance > kCellEms ? kCellEms / advance : 1;
        names += "/" + d.glyph_name + " " + std::to_string(new_glyph) + " def\n";
        ++count;
        g.defined[code] = d;
    }
    hb->hb_subset_plan_destroy(plan);
    out += "/CharStrings " + std::to_string(count) + " dict dup begin\n/.notdef 0 def\n" + names + "end def\n";
    // Each string holds whole tables or whole glyphs, and a byte more that is not read.
    out += "/sfnts [\n";
    const std::vector<size_t> starts = string_starts(sfnt);
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t from = starts[i], to = i + 1 < starts.size() ? starts[i + 1] : sfnt.size();
        out += "<";
        for (size_t k = from; k < to; ++k) {
            if ((k - from) % 36 == 0)
                out += "\n";
            out += hex[uint8_t(sfnt[k]) >> 4];
            out += hex[uint8_t(sfnt[k]) & 15];
        }
        out += "00\n>\n";
    }
    out += "] def\nFontName currentdict end definefont pop\n%%EndResource\n";
    return out;
}

} // namespace

ps_glyph_fonts::ps_glyph_fonts() : state(std::make_unique<ps_glyphs>()) {}
ps_glyph_fonts::~ps_glyph_fonts() = default;

std::string ps_glyphs_define(ps_glyph_fonts *fonts, const std::vector<uint32_t> &codes)
{
    ps_glyphs &g = *fonts->state;
    std::map<int, std::vector<uint32_t>> by_font;
    for (uint32_t code : codes) {
        if (g.defined.count(code))
            continue;
        if (std::find(fonts->missing_characters.begin(), fonts->missing_characters.end(), code) !=
            fonts->missing_characters.end())
            continue;
        const int font = choose_font(g, code);
        if (font < 0) {
            fonts->missing_characters.push_back(code);
            continue;
        }
        std::vector<uint32_t> &list = by_font[font];
        if (std::find(list.begin(), list.end(), code) == list.end())
            list.push_back(code);
    }
    std::string out;
    for (auto &[font, list] : by_font)
        out += type42_font(g, *g.fonts[size_t(font)], list);
    return out;
}

std::string ps_glyphs_show(const ps_glyph_fonts *fonts, uint32_t code)
{
    auto found = fonts->state->defined.find(code);
    if (found == fonts->state->defined.end())
        return "";
    char scale[16];
    std::snprintf(scale, sizeof scale, "%.3f", found->second.scale);
    return std::string(scale) + " /" + found->second.font_name + " /" + found->second.glyph_name + " G";
}
