// PDF font resources and text operators. A toolkit font becomes a base font name; one of the
// 14 standard fonts needs nothing more, any other is written with measured widths and a
// descriptor so that a reader can substitute a similar font. Widths come from the window
// system's fonts, the same the toolkit measures report text with.
#include "pdf_internal.h"

#include "win_ansi_text.h"
#include "win_font.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char *const kStandard[] = {"Courier",         "Courier-Bold",         "Courier-Oblique", "Courier-BoldOblique",
                                 "Helvetica",       "Helvetica-Bold",       "Helvetica-Oblique",
                                 "Helvetica-BoldOblique", "Times-Roman",   "Times-Bold",      "Times-Italic",
                                 "Times-BoldItalic", "Symbol",              "ZapfDingbats"};

// The descriptor's name holds at most 31 bytes of the base font name.
void copy_font_name(char (&out)[32], const char *name)
{
    size_t n = std::min(std::strlen(name), sizeof out - 1);
    std::memcpy(out, name, n);
    out[n] = '\0';
}

// What a face measures: its advances of the characters 24 to 255 and its metrics.
struct measured_face {
    std::vector<int32_t> widths;
    win_textmetric metrics{};
};

// Measures a face through the window system's fonts, realised at an em of 1000 pixels so
// that advances and metrics come out in thousandths of the font size; null when the window
// system has no font for it. The installed fonts do not change under a running process, so
// each face is measured once and the measure kept for every later document.
const measured_face *measured(const pdf_toolkit_font &font, bool bold, bool italic)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<const measured_face>> faces;
    const std::string key = std::string(bold ? "b" : "-") + (italic ? "i" : "-") + (font.face ? font.face : "");
    std::lock_guard<std::mutex> hold(lock);
    auto found = faces.find(key);
    if (found != faces.end())
        return found->second.get();
    win_logfont request{};
    request.height = -1000;
    request.weight = bold ? 700 : 400;
    request.italic = italic ? 1 : 0;
    std::snprintf(request.face, sizeof request.face, "%s", font.face ? font.face : "");
    win_font *realised = win_font_create(&request, 72);
    if (!realised)
        return nullptr;
    auto face = std::make_unique<measured_face>();
    face->widths.assign(232, 0);
    for (int c = 24; c <= 255; ++c) {
        uint32_t code = out_win_ansi_code_point(c);
        if (code)
            face->widths[size_t(c - 24)] = static_cast<int32_t>((win_font_advance(realised, code) + 32768) >> 16);
    }
    win_font_metrics(realised, &face->metrics);
    win_font_destroy(realised);
    return (faces[key] = std::move(face)).get();
}

// The slot's widths and descriptor from its face's measure; false when the window system
// has no font for it.
bool measure(const pdf_toolkit_font &font, bool bold, bool italic, pdf_font_slot &slot)
{
    const measured_face *face = measured(font, bold, italic);
    if (!face)
        return false;
    slot.first_char = 24;
    slot.last_char = 255;
    slot.widths = face->widths;
    const win_textmetric &m = face->metrics;
    auto d = std::make_unique<pdf_font_descriptor>();
    d->ascent = m.ascent;
    d->cap_height = m.ascent - m.internal_leading;
    d->descent = -m.descent;
    std::string upper = slot.name;
    for (char &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    d->flags = 32;
    if (!(m.pitch_and_family & 1))
        d->flags += 1;
    if (upper.find("SERIF") != std::string::npos)
        d->flags += 2;
    if (upper.find("SYMBOL") != std::string::npos)
        d->flags += 4;
    if (upper.find("SCRIPT") != std::string::npos)
        d->flags += 8;
    if (upper.find("ITALIC") != std::string::npos)
        d->flags += 64;
    if (upper.find("CAP") != std::string::npos) {
        if (upper.find("ALL") != std::string::npos)
            d->flags += 65536;
        if (upper.find("SMALL") != std::string::npos)
            d->flags += 131072;
    }
    copy_font_name(d->font_name, slot.name);
    d->average_width = m.ave_char_width;
    d->maximum_width = m.max_char_width;
    slot.descriptor = std::move(d);
    return true;
}

std::string base_font_name(const pdf_toolkit_font &font, bool &bold, bool &italic)
{
    std::string face;
    for (const char *p = font.face ? font.face : ""; *p; ++p)
        if (*p != ' ')
            face += *p;
    if (face == "CourierNew")
        face = "Courier";
    else if (face == "TimesNewRoman" || face == "TimesRoman")
        face = "Times";
    bold = font.weight >= 6 && font.weight <= 9;
    // The faces the window system draws the common ones with are metric-compatible with the
    // standard fonts: named so, every reader draws them with the widths the page was laid out
    // with, their slanted forms under the standard fonts' own word for them.
    const char *slanted = "Italic";
    if (face == "LiberationMono") {
        face = "Courier";
        slanted = "Oblique";
    } else if (face == "LiberationSans") {
        face = "Helvetica";
        slanted = "Oblique";
    } else if (face == "LiberationSerif") {
        face = "Times";
    }
    const char *style = "";
    switch (font.style) {
    case 1: style = slanted; break;
    case 2: style = "Oblique"; break;
    case 4: style = "Underline"; break;
    case 8: style = "Outline"; break;
    case 16: style = "Shadow"; break;
    case 32: style = "Inverted"; break;
    case 64: style = "OverStrike"; break;
    case 128: style = "Blink"; break;
    default: break;
    }
    italic = font.style == 1 || font.style == 2;
    std::string name = face;
    if (bold)
        name += "-Bold";
    if (*style)
        name += std::string(bold ? "" : "-") + style;
    if (name == "Times")
        name = "Times-Roman";
    return name;
}

// The bytes a string shows as they are in the slot's font: below 0x80, and no parenthesis or
// backslash.
constexpr auto kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 0x80; ++c)
        plain[size_t(c)] = c != '(' && c != ')' && c != '\\';
    return plain;
}();

// The number of bytes at the text's start that show as they are in the slot's font; eight
// at a time while none of them is one to stop at.
size_t plain_bytes(const char *text, size_t length)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // Whether a byte of x is c: one that is becomes zero, and a zero byte is the one whose
    // high bit the subtraction sets while it was clear.
    const auto holds = [](uint64_t x, unsigned char c) {
        const uint64_t y = x ^ (ones * c);
        return (y - ones) & ~y & highs;
    };
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t x = 0;
        std::memcpy(&x, text + at, 8);
        if ((x & highs) | holds(x, '(') | holds(x, ')') | holds(x, '\\'))
            break;
    }
    while (at < length && kPlainByte[static_cast<unsigned char>(text[at])])
        ++at;
    return at;
}

// Letters of the scripts written from right to left (Hebrew, Arabic, Syriac, Thaana, N'Ko and
// their presentation forms).
bool right_to_left(uint32_t code)
{
    return (code >= 0x0590 && code <= 0x07FF) || (code >= 0xFB1D && code <= 0xFDFF) || (code >= 0xFE70 && code <= 0xFEFF);
}

uint32_t add_new_page_font(pdf_writer *w, uint16_t slot)
{
    if (w->page_fonts.count() == w->page_fonts.capacity) {
        try {
            w->page_fonts.items.reserve(size_t(w->page_fonts.capacity) + 20);
        } catch (const std::bad_alloc &) {
            return PDF_ERR_GROW;
        }
        w->page_fonts.capacity = static_cast<uint16_t>(w->page_fonts.capacity + 20);
    }
    w->page_fonts.items.push_back(slot);
    return 0;
}

// A page uses a few fonts: they are looked through in place where each string is shown, and
// only a font new to the page is added by a call.
inline uint32_t add_page_font(pdf_writer *w, uint16_t slot)
{
    for (uint16_t s : w->page_fonts.items)
        if (s == slot)
            return 0;
    return add_new_page_font(w, slot);
}

double pt(const pdf_writer *w, int32_t v)
{
    return v * w->gs.scale;
}

} // namespace

uint32_t pdf_register_font(pdf_writer *w, const pdf_toolkit_font *font, pdf_font_ref *out)
{
    out->size = static_cast<uint32_t>(pdf_scale_units(static_cast<int32_t>(font->size),
                                                      static_cast<int32_t>(w->gs.units_per_inch), 7200));
    // The slot depends on the face, style and weight only.
    auto &last = w->last_font;
    const char *face = font->face ? font->face : "";
    if (last.slot >= 0 && last.style == font->style && last.weight == font->weight && last.face == face) {
        out->slot = static_cast<uint16_t>(last.slot);
        return 0;
    }
    const auto remember = [&](uint16_t slot) {
        last.face = face;
        last.style = font->style;
        last.weight = font->weight;
        last.slot = slot;
        out->slot = slot;
        return 0u;
    };
    bool bold = false, italic = false;
    std::string name = base_font_name(*font, bold, italic);
    bool standard = false;
    for (const char *s : kStandard)
        standard = standard || name == s;
    if (!standard)
        for (char &c : name)
            if (c == '-')
                c = ',';
    if (name.size() > 39)
        name.resize(39);
    for (uint16_t i = 0; i < w->font_slots.count(); ++i)
        if (name == w->font_slots.items[i].name)
            return remember(i);
    if (w->font_slots.count() == w->font_slots.capacity) {
        if (w->font_slots.capacity > 65535 - 20)
            return PDF_ERR_GROW;
        try {
            w->font_slots.items.reserve(size_t(w->font_slots.capacity) + 20);
        } catch (const std::bad_alloc &) {
            return PDF_ERR_GROW;
        }
        w->font_slots.capacity = static_cast<uint16_t>(w->font_slots.capacity + 20);
    }
    w->font_slots.items.emplace_back();
    pdf_font_slot &slot = w->font_slots.items.back();
    slot.standard = standard ? 1 : 0;
    slot.face = face;
    slot.bold = bold ? 1 : 0;
    slot.italic = italic ? 1 : 0;
    std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
    if (!standard && !measure(*font, bold, italic, slot)) {
        // A face nobody can measure still gets the full width table, so that readers keep
        // the character positions of the page (a narrow half em).
        slot.first_char = 24;
        slot.last_char = 255;
        slot.widths.assign(232, 500);
        slot.descriptor = std::make_unique<pdf_font_descriptor>();
        slot.descriptor->flags = 32;
        copy_font_name(slot.descriptor->font_name, slot.name);
    }
    return remember(static_cast<uint16_t>(w->font_slots.count() - 1));
}

uint32_t pdf_write_fonts(pdf_writer *w)
{
    uint32_t status = 0;
    for (uint16_t index : w->page_fonts.items) {
        pdf_font_slot &f = w->font_slots.items[index];
        if (f.object_number)
            continue;
        uint32_t n = pdf_new_object(w);
        f.object_number = n;
        pdf_record_offset(w, n);
        pdf_printf(w, "%ld 0 obj\n<</Type /Font\n/Name /F%ld\n/Subtype /Type1\n/Encoding /WinAnsiEncoding\n", long(n),
                   long(index));
        if (f.name[0])
            pdf_printf(w, "/BaseFont /%s\n", f.name);
        if (!f.standard)
            pdf_printf(w, "/FirstChar %d\n/LastChar %d\n/Widths %ld 0 R\n/FontDescriptor %ld 0 R\n", int(f.first_char),
                       int(f.last_char), long(n + 1), long(n + 2));
        status = pdf_puts(w, ">>\nendobj\n");
        if (status || f.standard)
            continue;
        uint32_t widths = pdf_new_object(w);
        pdf_record_offset(w, widths);
        pdf_printf(w, "%ld 0 obj\n[", long(widths));
        // Ten widths to a line, built in one piece: a font has a couple of hundred of them.
        std::string table;
        table.reserve(f.widths.size() * 5 + f.widths.size() / 10 + 16);
        for (size_t i = 0; i < f.widths.size(); ++i) {
            char number[24];
            const auto end = std::to_chars(number, number + sizeof number, long(f.widths[i])).ptr;
            table.append(number, end);
            table += ' ';
            if (i % 10 == 9)
                table += '\n';
        }
        table += "]\nendobj\n";
        pdf_write(w, table.data(), table.size());
        uint32_t descriptor = pdf_new_object(w);
        pdf_record_offset(w, descriptor);
        const pdf_font_descriptor &d = *f.descriptor;
        pdf_printf(w, "%ld 0 obj\n<<\n/Type /FontDescriptor\n", long(descriptor));
        if (d.font_name[0])
            pdf_printf(w, "/FontName /%s\n", d.font_name);
        status = pdf_printf(w,
                            "/Ascent %ld\n/CapHeight %ld\n/Descent %ld\n/Flags %ld\n/FontBBox [%ld %ld %ld %ld]\n"
                            "/ItalicAngle %ld\n/StemV %ld\n/AvgWidth %ld\n/MaxWidth %ld\n>>\nendobj\n",
                            long(d.ascent), long(d.cap_height), long(d.descent), long(d.flags), long(d.bbox[0]),
                            long(d.bbox[1]), long(d.bbox[2]), long(d.bbox[3]), long(d.italic_angle), long(d.stem_width),
                            long(d.average_width), long(d.maximum_width));
        if (status)
            return status;
    }
    return status;
}

uint32_t pdf_write_string(pdf_writer *w, const char *text, size_t length)
{
    return pdf_write_string_between(w, "", 0, text, length, 0, "", 0);
}

uint32_t pdf_write_string_between(pdf_writer *w, const char *before, size_t before_length, const char *text,
                                  size_t length, size_t unescaped, const char *after, size_t after_length)
{
    if (w->failure)
        return w->failure;
    // Straight into the pending output: the bytes up to each character to escape go in one
    // piece.
    pdf_pending_output &out = w->pending;
    // Most texts hold no byte to escape, whatever their character set: one of them goes in
    // with what comes before and after it in one piece of room.
    size_t plain = unescaped;
    while (plain < length && text[plain] != '(' && text[plain] != ')' && text[plain] != '\\')
        ++plain;
    if (plain == length) {
        char *p = out.room(before_length + length + after_length + 2);
        std::memcpy(p, before, before_length);
        p += before_length;
        *p++ = '(';
        std::memcpy(p, text, length);
        p += length;
        *p++ = ')';
        std::memcpy(p, after, after_length);
        return pdf_flush_when_full(w);
    }
    out.append(before, before_length);
    out.push_back('(');
    size_t from = 0;
    pdf_scan_chars(w, text, length, [&](size_t at, size_t bytes) {
        char c = text[at];
        if (bytes == 1 && (c == '(' || c == ')' || c == '\\')) {
            out.append(text + from, at - from);
            out.push_back('\\');
            from = at;
        }
    });
    out.append(text + from, length - from);
    out.push_back(')');
    out.append(after, after_length);
    return pdf_flush_when_full(w);
}

void pdf_set_text_angle(pdf_writer *w, int16_t degrees)
{
    if (w->gs.text.angle != degrees) {
        w->gs.text.angle = degrees;
        w->gs.text.angle_changed = 1;
    }
}

pdf_font_ref *pdf_font_ref_scratch(pdf_writer *w, size_t count)
{
    try {
        if (w->font_ref_scratch.size() < count)
            w->font_ref_scratch.resize(count);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return w->font_ref_scratch.data();
}

uint32_t pdf_show_text_runs(pdf_writer *w, const char *const *texts, const size_t *lengths, const pdf_font_ref *fonts,
                            int count, pdf_point position)
{
    pdf_text_state &t = w->gs.text;
    w->procedure_sets |= PDF_PROC_TEXT;
    if (!t.in_text)
        pdf_puts(w, "BT\n");
    // The move to the position waits to go out with the first string shown, when no other
    // operator comes between them.
    char move[kPointsRoom];
    size_t move_length = 0;
    if (t.angle_changed) {
        double a = t.angle * 3.14159 / 180;
        pdf_printf(w, "%.2f %.2f %.2f %.2f %.2f %.2f Tm\n", std::cos(a), std::sin(a), -std::sin(a), std::cos(a),
                   pt(w, position.x), pt(w, position.y));
    } else {
        const int32_t by[] = {t.in_text ? position.x - t.last_x : position.x,
                              t.in_text ? position.y - t.last_y : position.y};
        move_length = pdf_format_points(w, by, 2, "TD\n", 3, move);
        if (!move_length)
            pdf_put_points(w, by, 2, "TD\n");
    }
    const auto moved = [&] {
        if (move_length)
            pdf_write(w, move, move_length);
        move_length = 0;
    };
    const auto select_slot = [&](const pdf_font_ref &font) {
        if (t.font_slot != int16_t(font.slot) || t.font_size != font.size) {
            moved();
            pdf_printf(w, "/F%d ", int(font.slot));
            pdf_put_fixed2(w, font.size * w->gs.scale, ' ');
            pdf_puts(w, "Tf\n");
            t.font_slot = static_cast<int16_t>(font.slot);
            t.unicode_font = -1;
            t.font_size = font.size;
        }
    };
    uint32_t status = 0;
    for (int i = 0; i < count && !status; ++i) {
        const pdf_font_slot &slot = w->font_slots.items[fonts[i].slot];
        // The slot's font draws the Windows ANSI set (its encoding above); a character the set
        // lacks is drawn by a font of the machine that holds it, in a piece of its own.
        const char *text = texts[i];
        const size_t length = lengths[i];
        // A text of bytes below 0x80 only (most are) is one piece in the slot's font, shown
        // from the text itself; the bytes up to the first to escape are known to need none.
        const size_t plain = plain_bytes(text, length);
        size_t ansi = plain;
        while (ansi < length && static_cast<unsigned char>(text[ansi]) < 0x80)
            ++ansi;
        if (ansi == length) {
            select_slot(fonts[i]);
            status = add_page_font(w, fonts[i].slot)
                         ?: pdf_write_string_between(w, move, move_length, text, length, plain, " Tj\n", 4);
            move_length = 0;
            continue;
        }
        moved();
        std::string &shown = w->shown_text;
        size_t at = 0;
        while (at < length && !status) {
            shown.clear();
            int unicode = -1;
            size_t rtl_chars = 0;  // right-to-left characters at the end of the piece
            // A piece with right-to-left letters is shown shaped, as TJ arrays.
            pdf_shown_arrays &arrays = w->shown_items;
            std::u32string &rtl = w->shown_right_to_left;  // the letters not yet shaped
            bool shaped = false;
            arrays.clear();
            rtl.clear();
            const auto shape = [&] {
                if (!rtl.empty())
                    pdf_unicode_shaped(w, unicode, rtl, fonts[i].size * w->gs.scale, &arrays);
                rtl.clear();
            };
            while (at < length) {
                // A byte below 0x80 is its own Windows ANSI character: a stretch of them joins
                // the piece in one go, in the slot's font.
                if (static_cast<unsigned char>(text[at]) < 0x80) {
                    if (!shown.empty() && unicode != -1)
                        break;
                    size_t end = at + 1;
                    while (end < length && static_cast<unsigned char>(text[end]) < 0x80)
                        ++end;
                    shown.append(text + at, end - at);
                    unicode = -1;
                    at = end;
                    continue;
                }
                unsigned char byte = 0;
                uint32_t code = 0;
                const size_t n = out_next_char(text + at, length - at, &byte, &code);
                uint16_t glyph = 0;
                const int font = byte || !code ? -1 : pdf_unicode_glyph(w, slot.face, slot.bold, slot.italic, code, &glyph);
                if (!shown.empty() && font != unicode)
                    break;
                unicode = font;
                if (font >= 0) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "%04X", unsigned(glyph));
                    // Right-to-left letters go on the page in the order they are read in.
                    if (right_to_left(code)) {
                        shown.insert(shown.size() - rtl_chars++ * 4, hex);
                        rtl += char32_t(code);
                        shaped = true;
                    } else {
                        shown += hex, rtl_chars = 0;
                        shape();
                        arrays.items += std::string("<") + hex + ">";
                    }
                } else {
                    shown += static_cast<char>(byte ? byte : code ? '?' : text[at]);
                }
                at += n;
            }
            if (unicode >= 0) {
                if (t.unicode_font != unicode || t.font_size != fonts[i].size) {
                    pdf_printf(w, "/U%d ", unicode);
                    pdf_put_fixed2(w, fonts[i].size * w->gs.scale, ' ');
                    pdf_puts(w, "Tf\n");
                    t.unicode_font = static_cast<int16_t>(unicode);
                    t.font_slot = -1;
                    t.font_size = fonts[i].size;
                }
                if (std::find(w->page_unicode_fonts.begin(), w->page_unicode_fonts.end(), unicode) ==
                    w->page_unicode_fonts.end())
                    w->page_unicode_fonts.push_back(static_cast<int16_t>(unicode));
                if (shaped) {
                    shape();
                    status = pdf_puts(w, arrays.ended.c_str());
                    if (!arrays.items.empty() || arrays.ended.empty())
                        status = status ?: pdf_printf(w, "[%s] TJ\n", arrays.items.c_str());
                } else {
                    status = pdf_printf(w, "<%s> Tj\n", shown.c_str());
                }
                continue;
            }
            select_slot(fonts[i]);
            status = add_page_font(w, fonts[i].slot)
                         ?: pdf_write_string_between(w, "", 0, shown.data(), shown.size(), 0, " Tj\n", 4);
        }
    }
    moved();
    t.in_text = 1;
    t.last_x = position.x;
    t.last_y = position.y;
    return status;
}

uint32_t pdf_show_text(pdf_writer *w, const char *text, size_t length, pdf_font_ref font, pdf_point position)
{
    return pdf_show_text_runs(w, &text, &length, &font, 1, position);
}
