// The characters the standard fonts' Windows ANSI set lacks (Ł, Greek, Cyrillic, Hebrew,
// Chinese...) are drawn from a TrueType font of the machine that holds them: fontconfig
// sorts the machine's fonts by their likeness to the text's own face, and the first one whose
// character set holds the character draws it. Such a font is written once, at the end of the
// document, as a composite font (Identity-H, glyph numbers as character codes) with a subset
// of its glyphs embedded (the glyphs keep their numbers, so the pages' codes stay valid) and
// a ToUnicode map, so that a reader can search and copy the text.
//
// A right-to-left word is shaped by HarfBuzz over the same font (its letters joined, lam and
// alef as one glyph) within the width of its letters' own glyphs, which the text was laid out
// by; the ToUnicode map gives a ligature's glyph all its letters. A mark HarfBuzz sets above or
// below the line is shown at its text rise.
//
// Entry points: pdf_unicode_glyph (a character to a font and glyph, the font reserved in the
// document), pdf_unicode_shaped (a right-to-left word as shaped glyphs),
// pdf_write_unicode_fonts (the fonts' objects, at the document's end).
#include "pdf_internal.h"

#include <fontconfig/fontconfig.h>
#include <zlib.h>

#include "harfbuzz_calls.h"
#include "win_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One font of the machine that the document uses.
struct embedded_font {
    std::string file;
    int index = 0;
    std::string postscript_name;
    hb_face_t *face = nullptr;
    hb_font_t *font = nullptr;
    unsigned units_per_em = 1000;
    uint32_t object_number = 0;
    // Glyph number to the characters it shows (more than one for a ligature) and its advance
    // in thousandths of the em.
    std::map<uint32_t, std::pair<std::u32string, int32_t>> glyphs;

    ~embedded_font()
    {
        const harfbuzz_calls *hb = harfbuzz_loaded();
        if (font)
            hb->hb_font_destroy(font);
        if (face)
            hb->hb_face_destroy(face);
    }
};

// The machine's fonts in their order of likeness to a face.
struct sorted_fonts {
    FcFontSet *set = nullptr;
    ~sorted_fonts()
    {
        if (set)
            FcFontSetDestroy(set);
    }
};

} // namespace

struct pdf_unicode_fonts {
    std::vector<std::unique_ptr<embedded_font>> fonts;
    std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<sorted_fonts>> sorted;
    // A face's character to its font (an index of fonts, -1 when no font holds it).
    std::map<std::tuple<std::string, bool, bool, uint32_t>, int> chosen;
};

namespace {

sorted_fonts &fonts_like(pdf_unicode_fonts &u, const std::string &face, bool bold, bool italic)
{
    auto key = std::make_tuple(face, bold, italic);
    auto found = u.sorted.find(key);
    if (found != u.sorted.end())
        return *found->second;
    auto sorted = std::make_unique<sorted_fonts>();
    if (win_font_configure()) {
        FcPattern *pattern = FcPatternCreate();
        if (!face.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(face.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        sorted->set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
    }
    return *(u.sorted[key] = std::move(sorted));
}

// The font of the file, opened once per document.
int open_font(pdf_unicode_fonts &u, const char *file, int index, const char *postscript_name)
{
    const harfbuzz_calls *hb = harfbuzz_loaded();
    if (!hb)
        return -1;
    for (size_t i = 0; i < u.fonts.size(); ++i)
        if (u.fonts[i]->file == file && u.fonts[i]->index == index)
            return int(i);
    hb_blob_t *blob = hb->hb_blob_create_from_file_or_fail(file);
    if (!blob)
        return -1;
    auto font = std::make_unique<embedded_font>();
    font->file = file;
    font->index = index;
    font->face = hb->hb_face_create(blob, unsigned(index));
    hb->hb_blob_destroy(blob);
    font->units_per_em = std::max(1u, hb->hb_face_get_upem(font->face));
    font->font = hb->hb_font_create(font->face);
    hb->hb_font_set_scale(font->font, int(font->units_per_em), int(font->units_per_em));
    // A PDF name holds no blank or delimiter.
    for (const char *p = postscript_name ? postscript_name : "Font"; *p; ++p)
        if (*p > ' ' && *p < 127 && !std::strchr("()<>[]{}/%#", *p))
            font->postscript_name += *p;
    if (font->postscript_name.empty())
        font->postscript_name = "Font";
    u.fonts.push_back(std::move(font));
    return int(u.fonts.size() - 1);
}

// The first font like the face that holds the character, as TrueType outlines (the only
// ones embedded here).
int choose_font(pdf_unicode_fonts &u, const std::string &face, bool bold, bool italic, uint32_t code)
{
    const harfbuzz_calls *hb = harfbuzz_loaded();
    sorted_fonts &sorted = fonts_like(u, face, bold, italic);
    if (!sorted.set)
        return -1;
    for (int i = 0; i < sorted.set->nfont; ++i) {
        FcPattern *p = sorted.set->fonts[i];
        FcCharSet *chars = nullptr;
        FcChar8 *format = nullptr, *file = nullptr, *name = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, code))
            continue;
        if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char *>(format), "TrueType") != 0)
            continue;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &name);
        const int opened = open_font(u, reinterpret_cast<const char *>(file), index, reinterpret_cast<const char *>(name));
        hb_codepoint_t glyph = 0;
        if (opened >= 0 && hb->hb_font_get_nominal_glyph(u.fonts[size_t(opened)]->font, code, &glyph) && glyph)
            return opened;
    }
    return -1;
}

int16_t read_int16(hb_blob_t *table, unsigned at)
{
    const harfbuzz_calls *hb = harfbuzz_loaded();
    unsigned length = 0;
    const char *data = hb->hb_blob_get_data(table, &length);
    if (!data || at + 2 > length)
        return 0;
    return int16_t((uint8_t(data[at]) << 8) | uint8_t(data[at + 1]));
}

// Six capital letters that name the subset, from its font and glyphs.
std::string subset_tag(const embedded_font &font)
{
    uint32_t hash = 2166136261u;
    auto mix = [&](uint32_t v) {
        hash ^= v;
        hash *= 16777619u;
    };
    for (char c : font.postscript_name)
        mix(uint8_t(c));
    for (auto &g : font.glyphs)
        mix(g.first);
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + hash % 26);
        hash /= 26;
    }
    return tag + "+";
}

// A stream object of the bytes, deflated.
uint32_t write_stream(pdf_writer *w, uint32_t object, const std::string &bytes, const char *extra)
{
    uLongf packed_size = compressBound(uLong(bytes.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packed_size, reinterpret_cast<const Bytef *>(bytes.data()),
                  uLong(bytes.size()), 9) != Z_OK)
        return PDF_ERR_NOMEM;
    packed.resize(packed_size);
    pdf_record_offset(w, object);
    pdf_printf(w, "%ld 0 obj\n<</Length %ld /Filter /FlateDecode%s>>\nstream\n", long(object), long(packed.size()),
               extra);
    pdf_write(w, packed.data(), packed.size());
    return pdf_puts(w, "\nendstream\nendobj\n");
}

void append_utf16(std::string &out, uint32_t code)
{
    char hex[16];
    if (code >= 0x10000) {
        code -= 0x10000;
        std::snprintf(hex, sizeof hex, "%04X%04X", unsigned(0xD800 + (code >> 10)), unsigned(0xDC00 + (code & 0x3FF)));
    } else {
        std::snprintf(hex, sizeof hex, "%04X", unsigned(code));
    }
    out += hex;
}

// The glyph's advance in thousandths of the em, the glyph kept for the subset with the
// characters it shows when it is new.
int32_t add_glyph(embedded_font &font, uint32_t glyph, std::u32string text)
{
    auto found = font.glyphs.find(glyph);
    if (found != font.glyphs.end())
        return found->second.second;
    const double advance = harfbuzz_loaded()->hb_font_get_glyph_h_advance(font.font, glyph);
    const int32_t thousandths = int32_t(advance * 1000 / font.units_per_em + 0.5);
    font.glyphs[glyph] = {std::move(text), thousandths};
    return thousandths;
}

uint32_t write_font(pdf_writer *w, embedded_font &font)
{
    const harfbuzz_calls *hb = harfbuzz_loaded();
    // The glyphs used, with their numbers kept.
    hb_subset_input_t *input = hb->hb_subset_input_create_or_fail();
    if (!input)
        return PDF_ERR_NOMEM;
    hb_set_t *glyphs = hb->hb_subset_input_glyph_set(input);
    for (auto &g : font.glyphs)
        hb->hb_set_add(glyphs, g.first);
    hb->hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_face_t *subset = hb->hb_subset_or_fail(font.face, input);
    hb->hb_subset_input_destroy(input);
    if (!subset)
        return PDF_ERR_NOMEM;
    hb_blob_t *blob = hb->hb_face_reference_blob(subset);
    unsigned length = 0;
    const char *data = hb->hb_blob_get_data(blob, &length);
    const std::string program(data ? data : "", data ? length : 0);
    hb->hb_blob_destroy(blob);
    hb->hb_face_destroy(subset);

    const double em = font.units_per_em;
    auto thousandths = [&](double v) { return long(v * 1000 / em + (v < 0 ? -0.5 : 0.5)); };
    hb_blob_t *head = hb->hb_face_reference_table(font.face, HB_TAG('h', 'e', 'a', 'd'));
    const long bbox[4] = {thousandths(read_int16(head, 36)), thousandths(read_int16(head, 38)),
                          thousandths(read_int16(head, 40)), thousandths(read_int16(head, 42))};
    hb->hb_blob_destroy(head);
    hb_position_t ascent = 0, descent = 0, cap = 0;
    hb->hb_ot_metrics_get_position(font.font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascent);
    hb->hb_ot_metrics_get_position(font.font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descent);
    if (!hb->hb_ot_metrics_get_position(font.font, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap))
        cap = ascent;

    const std::string name = subset_tag(font) + font.postscript_name;
    const uint32_t descendant = pdf_new_object(w), descriptor = pdf_new_object(w), file = pdf_new_object(w),
                   to_unicode = pdf_new_object(w);
    pdf_record_offset(w, font.object_number);
    pdf_printf(w,
               "%ld 0 obj\n<</Type /Font\n/Subtype /Type0\n/BaseFont /%s\n/Encoding /Identity-H\n"
               "/DescendantFonts [%ld 0 R]\n/ToUnicode %ld 0 R\n>>\nendobj\n",
               long(font.object_number), name.c_str(), long(descendant), long(to_unicode));
    std::string widths;
    for (auto &g : font.glyphs)
        widths += std::to_string(g.first) + " [" + std::to_string(g.second.second) + "]\n";
    pdf_record_offset(w, descendant);
    pdf_printf(w,
               "%ld 0 obj\n<</Type /Font\n/Subtype /CIDFontType2\n/BaseFont /%s\n"
               "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\n"
               "/FontDescriptor %ld 0 R\n/CIDToGIDMap /Identity\n/DW 1000\n/W [\n",
               long(descendant), name.c_str(), long(descriptor));
    pdf_write(w, widths.data(), widths.size());
    pdf_puts(w, "]\n>>\nendobj\n");
    pdf_record_offset(w, descriptor);
    pdf_printf(w,
               "%ld 0 obj\n<</Type /FontDescriptor\n/FontName /%s\n/Flags 4\n/FontBBox [%ld %ld %ld %ld]\n"
               "/ItalicAngle 0\n/Ascent %ld\n/Descent %ld\n/CapHeight %ld\n/StemV 80\n/FontFile2 %ld 0 R\n>>\nendobj\n",
               long(descriptor), name.c_str(), bbox[0], bbox[1], bbox[2], bbox[3], thousandths(ascent),
               thousandths(descent), thousandths(cap), long(file));
    const std::string length1 = " /Length1 " + std::to_string(program.size());
    uint32_t status = write_stream(w, file, program, length1.c_str());
    if (status)
        return status;

    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // At most a hundred entries to a block.
    std::vector<std::pair<uint32_t, const std::u32string *>> entries;
    for (auto &g : font.glyphs)
        if (!g.second.first.empty())
            entries.emplace_back(g.first, &g.second.first);
    for (size_t from = 0; from < entries.size(); from += 100) {
        const size_t to = std::min(entries.size(), from + 100);
        cmap += std::to_string(to - from) + " beginbfchar\n";
        for (size_t i = from; i < to; ++i) {
            char glyph[16];
            std::snprintf(glyph, sizeof glyph, "<%04X> <", unsigned(entries[i].first));
            cmap += glyph;
            for (char32_t code : *entries[i].second)
                append_utf16(cmap, code);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return write_stream(w, to_unicode, cmap, "");
}

} // namespace

int pdf_unicode_glyph(pdf_writer *w, const std::string &face, bool bold, bool italic, uint32_t code, uint16_t *glyph)
{
    const harfbuzz_calls *hb = harfbuzz_loaded();
    if (!w->unicode)
        w->unicode = std::shared_ptr<pdf_unicode_fonts>(new pdf_unicode_fonts);
    pdf_unicode_fonts &u = *w->unicode;
    auto key = std::make_tuple(face, bold, italic, code);
    auto found = u.chosen.find(key);
    const int index = found != u.chosen.end() ? found->second : (u.chosen[key] = choose_font(u, face, bold, italic, code));
    if (index < 0) {
        if (std::find(w->missing_characters.begin(), w->missing_characters.end(), code) == w->missing_characters.end())
            w->missing_characters.push_back(code);
        return -1;
    }
    embedded_font &font = *u.fonts[size_t(index)];
    hb_codepoint_t g = 0;
    hb->hb_font_get_nominal_glyph(font.font, code, &g);
    // Glyph numbers beyond 16 bits cannot be shown through Identity-H.
    if (g > 0xFFFF)
        return -1;
    add_glyph(font, g, std::u32string(1, char32_t(code)));
    if (!font.object_number)
        font.object_number = pdf_new_object(w);
    *glyph = uint16_t(g);
    return index;
}

void pdf_shown_arrays::clear()
{
    ended.clear();
    items.clear();
    rise = 0;
}

void pdf_shown_arrays::rise_to(long hundredths)
{
    if (hundredths == rise)
        return;
    if (!items.empty()) {
        ended += "[" + items + "] TJ\n";
        items.clear();
    }
    char number[32];
    std::snprintf(number, sizeof number, "%.2f Ts\n", double(hundredths) / 100);
    ended += number;
    rise = hundredths;
}

void pdf_unicode_shaped(pdf_writer *w, int index, const std::u32string &codes, double size, pdf_shown_arrays *arrays)
{
    const harfbuzz_calls *hb = harfbuzz_loaded();
    embedded_font &font = *w->unicode->fonts[size_t(index)];
    hb_buffer_t *buffer = hb->hb_buffer_create();
    hb->hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t *>(codes.data()), int(codes.size()), 0,
                            int(codes.size()));
    hb->hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb->hb_buffer_guess_segment_properties(buffer);
    // A mark keeps a cluster of its own, so that only a ligature's glyph shows several letters.
    hb->hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb->hb_shape(font.font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t *infos = hb->hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t *positions = hb->hb_buffer_get_glyph_positions(buffer, nullptr);
    const auto thousandths = [&](double v) { return long(std::lround(v * 1000 / font.units_per_em)); };
    // What the shaped word leaves of the width its characters' own glyphs take (which the text
    // was measured and placed by) goes before it, so that it ends where its reading begins.
    long measured = 0, shaped = 0;
    for (char32_t code : codes) {
        hb_codepoint_t g = 0;
        hb->hb_font_get_nominal_glyph(font.font, code, &g);
        measured += add_glyph(font, g, std::u32string(1, code));
    }
    for (unsigned i = 0; i < count; ++i)
        if (infos[i].codepoint <= 0xFFFF)
            shaped += thousandths(positions[i].x_advance);
    std::string &items = arrays->items;
    if (measured != shaped)
        items += std::to_string(shaped - measured) + " ";
    // The glyphs come left to right; the last one given of a cluster shows its characters,
    // which run from its cluster to the next cluster read, and any other of it shows none.
    // The page holds the word in the order it is seen, and a ligature's letters with it, so
    // that a reader turning the line round reads lam before alef.
    const auto seen = [](std::u32string letters) {
        std::reverse(letters.begin(), letters.end());
        return letters;
    };
    char number[32];
    const auto adjust = [&](long by) {
        if (by) {
            std::snprintf(number, sizeof number, " %ld ", by);
            items += number;
        }
    };
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t g = infos[i].codepoint;
        if (g > 0xFFFF)
            continue;
        const uint32_t cluster = infos[i].cluster;
        uint32_t end = uint32_t(codes.size());
        for (unsigned j = 0; j < count; ++j)
            if (infos[j].cluster > cluster && infos[j].cluster < end)
                end = infos[j].cluster;
        const bool first = i + 1 == count || infos[i + 1].cluster != cluster;
        const int32_t width = add_glyph(font, g, first ? seen(codes.substr(cluster, end - cluster)) : std::u32string());
        const long advance = thousandths(positions[i].x_advance), offset = thousandths(positions[i].x_offset);
        arrays->rise_to(std::lround(positions[i].y_offset * size * 100 / font.units_per_em));
        adjust(-offset);
        std::snprintf(number, sizeof number, "<%04X>", unsigned(g));
        items += number;
        adjust(width - advance + offset);
    }
    arrays->rise_to(0);
    hb->hb_buffer_destroy(buffer);
}

uint32_t pdf_unicode_font_object(const pdf_writer *w, int index)
{
    return w->unicode ? w->unicode->fonts[size_t(index)]->object_number : 0;
}

uint32_t pdf_write_unicode_fonts(pdf_writer *w)
{
    if (!w->unicode)
        return 0;
    for (auto &font : w->unicode->fonts)
        if (font->object_number && !font->glyphs.empty())
            if (uint32_t status = write_font(w, *font))
                return status;
    return 0;
}
