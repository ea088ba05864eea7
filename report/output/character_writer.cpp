// The character page writer: panels of a character page as text with printer codes or as
// PostScript line commands. A panel's lines are cut to the printer's line width and its
// printer pages to the printer's page height; attributes become the definition's codes, or
// backspaced and overstruck characters; line cells become box characters; printer-code marks
// write the codes they name.
//
// PostScript lines are numbered from the top of their panel, so that every panel, whichever
// row of the page it comes from, is printed on its own sheet from the top.
#include "character_writer.h"
#include "postscript_fonts.h"
#include "win_ansi_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool right_to_left(uint32_t code)
{
    return (code >= 0x0590 && code <= 0x08FF) || (code >= 0xFB1D && code <= 0xFDFF) || (code >= 0xFE70 && code <= 0xFEFF) ||
           (code >= 0x10800 && code <= 0x10FFF) || (code >= 0x1E800 && code <= 0x1EFFF);
}

// A page of Unicode cells as PostScript draws it: the letters of a right-to-left word (with
// the blanks between such words) in the order they are seen, right to left, since the sheet
// shows the cells as they are drawn; a text output keeps the order they are read in, which
// its reader's display turns.
class visual_cells : public chr_cells {
public:
    explicit visual_cells(const chr_cells *page) : page_(page) {}
    bool single_byte() const override { return page_->single_byte(); }
    uint16_t text(int line, int column) const override { return page_->text(line, at(line, column)); }
    uint8_t attribute(int line, int column) const override { return page_->attribute(line, at(line, column)); }
    std::vector<chr_mark> marks(int line, int column) const override { return page_->marks(line, column); }
    // Words are turned within the panel's columns first <= x <= last.
    void set_columns(int first, int last) { first_ = first, width_ = last; }

private:
    int at(int line, int column) const
    {
        if (line != line_) {
            line_ = line;
            order_.resize(size_t(width_ + 1));
            for (int x = 0; x <= width_; ++x)
                order_[size_t(x)] = x;
            for (int x = first_; x <= width_;) {
                if (!right_to_left(chr_cell_code(page_, line, x))) {
                    ++x;
                    continue;
                }
                int last = x;
                for (int k = x + 1; k <= width_; ++k) {
                    const uint32_t code = chr_cell_code(page_, line, k);
                    if (right_to_left(code))
                        last = k;
                    else if (code != ' ')
                        break;
                }
                for (int k = x; k <= last; ++k)
                    order_[size_t(k)] = x + last - k;
                x = last + 1;
            }
        }
        return column >= first_ && column <= width_ ? order_[size_t(column)] : column;
    }

    const chr_cells *page_;
    int first_ = 0, width_ = 0;
    mutable int line_ = -1;
    mutable std::vector<int> order_;
};

// One written column of the current printer line, kept for overstriking.
struct struck_cell {
    std::string bytes;
    int width;
    uint8_t attribute;
};

// A cell's code as chr_cell_code gives it: its character with its length class.
uint32_t cell_code(uint16_t text, uint8_t attribute)
{
    return text | uint32_t(attribute & CHR_LENGTH_CLASS) << 11;
}

// A cell left blank: a space that no underline or line drawing crosses.
bool cell_blank(uint16_t text, uint8_t attribute)
{
    return text == ' ' && !(attribute & (CHR_UNDERLINE | int(CHR_LINE_CELL)));
}

// One line's cells as a line is written: read from the line's rows where the page has them,
// since asking for each cell, several times over, was most of the time taken to write a page.
struct line_cells {
    line_cells(const chr_cells *page, int y)
        : page(page), y(y), text(page->text_row(y)), attributes(page->attribute_row(y)),
          wide(!page->single_byte())
    {
        if (!text || !attributes)
            text = nullptr, attributes = nullptr;
    }
    uint16_t text_at(int x) const
    {
        if (!text)
            return page->text(y, x);
        if (!wide)
            return text[x];
        uint16_t cell;
        std::memcpy(&cell, text + 2 * x, 2);
        return cell;
    }
    uint8_t attribute_at(int x) const { return attributes ? attributes[x] : page->attribute(y, x); }
    uint32_t code_at(int x) const { return cell_code(text_at(x), attribute_at(x)); }
    bool blank_at(int x) const { return cell_blank(text_at(x), attribute_at(x)); }

    const chr_cells *page;
    int y;
    const unsigned char *text;
    const uint8_t *attributes;
    bool wide;
};

struct panel_writer {
    chr_sink *out = nullptr;
    const chr_cells *page = nullptr;
    const printer_definition *def = nullptr;
    chr_panel panel{};
    bool ps = false;
    int W = 0, H = 0;
    int lines = 0;    // lines of the current printer page
    int pending = 0;  // blank lines not written yet
    int break_column = 0;
    uint8_t previous = 0;
    std::vector<struck_cell> segment;
    uint8_t segment_bits = 0;
    uint32_t status = 0;
    const chr_charset *charset = nullptr;

    bool put(const char *bytes, size_t length)
    {
        if (!status && length)
            status = out->write(bytes, length);
        return status == 0;
    }
    bool put(const std::string &s) { return put(s.data(), s.size()); }
    // Text of the cells, in the output's set.
    bool put_text(const std::string &s)
    {
        if (ps || !charset || !charset->utf8_text)
            return put(s);
        std::string converted;
        out_append_utf8_of_win_ansi(s, &converted);
        return put(converted);
    }
    bool code(int index) { return put(def->codes[size_t(index)].bytes); }
    bool unicode() const { return charset && charset->unicode_cells && !page->single_byte(); }

    // A Unicode cell in PostScript: ASCII and the rest of the Windows ANSI set in Courier's
    // string (the bytes beyond ASCII as octal escapes), any other character as its glyph from
    // a font of the machine, outside the string; "?" when no font holds it.
    bool put_postscript_char(uint32_t code)
    {
        if (code < 0x80) {
            const char c = static_cast<char>(code);
            return (!(c == '(' || c == ')' || c == '\\') || put("\\")) && put(&c, 1);
        }
        char text[8];
        std::string utf8;
        out_append_utf8(code, &utf8);
        unsigned char byte = 0;
        uint32_t decoded = 0;
        out_next_char(utf8.data(), utf8.size(), &byte, &decoded);
        if (byte && byte != '?') {
            std::snprintf(text, sizeof text, "\\%03o", unsigned(byte));
            return put(text);
        }
        const std::string show = charset->glyphs ? ps_glyphs_show(charset->glyphs, code) : std::string();
        if (show.empty())
            return put("?");
        return put(")S ") && put(show) && put(" (");
    }

    bool blank(int line, int column) const
    {
        return cell_blank(page->text(line, column), page->attribute(line, column));
    }

    // The character that starts at a cell: its bytes first byte first and the cells it takes.
    std::string character(int line, int column, int *cells) const
    {
        if (unicode()) {
            *cells = 1;
            std::string utf8;
            out_append_utf8(chr_cell_code(page, line, column), &utf8);
            return utf8;
        }
        return chr_cell_character(page, line, column, cells);
    }

    bool chr_end_printer_page()
    {
        if (def->after_page) {
            for (int i = lines; i < H; ++i)
                if (!code(PRDEF_RETURN) || !code(PRDEF_LINEFEED))
                    return false;
            return true;
        }
        return code(PRDEF_AFTER_PAGE);
    }

    bool chr_end_line(int line, int last_written, bool last_line)
    {
        if (!pending) {
            bool wraps = def->automargin && last_written == break_column - 1 && last_written >= panel.x0 &&
                         !blank(line, last_written);
            if (!wraps && (!code(PRDEF_RETURN) || !code(PRDEF_LINEFEED)))
                return false;
        }
        ++lines;
        if (lines >= H || last_line) {
            if (!(def->autopage && lines >= H)) {
                if (!chr_end_printer_page())
                    return false;
                if (!last_line && !code(PRDEF_BETWEEN_PAGES))
                    return false;
            }
            lines = 0;
            pending = 0;
        }
        return true;
    }

    bool chr_write_overstrike()
    {
        if (def->highlight != PRDEF_HILIGHT_OVERSTRIKE || !segment_bits) {
            segment.clear();
            segment_bits = 0;
            return true;
        }
        bool both = false;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && !both)
                break;
            if (!code(PRDEF_RETURN))
                return false;
            int skipped = 0;
            for (const struck_cell &c : segment) {
                bool bold = c.attribute & CHR_BOLD, under = c.attribute & CHR_UNDERLINE;
                both = both || (bold && under);
                bool strike = pass == 0 ? (bold || under) : (bold && under);
                if (!strike) {
                    skipped += c.width;
                    continue;
                }
                if (!put(std::string(size_t(skipped), ' ')))
                    return false;
                skipped = 0;
                if (pass == 0 && bold ? !put_text(c.bytes) : !put(std::string(size_t(c.width), '_')))
                    return false;
            }
        }
        segment.clear();
        segment_bits = 0;
        return true;
    }

    // The codes of a cell's printer-code marks; in PostScript outside the line's string.
    bool write_marks(int line, int column)
    {
        for (const chr_mark &m : page->marks(line, column)) {
            char name[8];
            std::snprintf(name, sizeof name, "%u", unsigned(m.code));
            std::string bytes;
            if (!prdef_get_code(def, name, &bytes) || bytes.empty())
                continue;
            if (ps && !put(")S "))
                return false;
            if (!put(bytes) || (ps && !put("(")))
                return false;
        }
        return true;
    }

    // A multibyte cell's character: its display width from the language-support library (one
    // cell up to code 255), and its bytes converted when the PostScript conversion is on.
    bool chr_prepare_mb_char(std::string *bytes, int *width)
    {
        uint32_t value = 0;
        for (char c : *bytes)
            value = (value << 8) | static_cast<unsigned char>(c);
        if (!charset)
            return true;
        *width = value <= 255 ? 1 : static_cast<int>(ls_display_width(value, charset->set, charset->env));
        if (!charset->to)
            return true;
        uint8_t length_class = static_cast<uint8_t>((bytes->size() - 1) * 0x20);
        if (uint32_t e = chr_convert_cell_char(*charset, &value, &length_class)) {
            status = e;
            return false;
        }
        const size_t n = length_class / 0x20 + 1;
        bytes->clear();
        for (size_t i = 0; i < n; ++i)
            bytes->push_back(static_cast<char>(value >> (8 * (n - 1 - i))));
        return true;
    }

    // A character of a multibyte set, first byte first; PostScript takes every byte as an
    // octal escape, so no byte of it can end the string it is in.
    bool chr_write_mb_char(const std::string &bytes, bool ps)
    {
        if (!ps)
            return put(bytes);
        for (char c : bytes) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(static_cast<unsigned char>(c)));
            if (!put(octal))
                return false;
        }
        return true;
    }

    bool switch_attributes(uint8_t from, uint8_t to)
    {
        const std::string &off = def->codes[size_t(from & 15)].bytes;
        const std::string &on = def->codes[size_t((to & 15) + 9)].bytes;
        if (off.empty() && on.empty())
            return true;
        if (ps && !put(")S "))
            return false;
        return put(off) && put(on) && (!ps || put("("));
    }

    // The last column of line y in the panel that is not blank, and the last one (the cell
    // after the panel included, for marks there) with an attribute; x0 - 1 for none.
    void chr_line_extent(const line_cells &line, int *last_text, int *last_attr) const
    {
        *last_text = *last_attr = panel.x0 - 1;
        for (int x = panel.x0; x < panel.x1; ++x)
            if (!line.blank_at(x))
                *last_text = x;
        for (int x = panel.x0; x <= panel.x1; ++x)
            if (line.attribute_at(x))
                *last_attr = x;
    }

    bool write_line(int y, bool last_line)
    {
        const line_cells line(page, y);
        int last_text = 0, last_attr = 0;
        chr_line_extent(line, &last_text, &last_attr);
        if (last_text < panel.x0 && last_attr < panel.x0) {
            ++pending;
            return !last_line || chr_end_line(y, panel.x0 - 1, true);
        }
        if (ps) {
            char command[32];
            std::snprintf(command, sizeof command, " %d L (", y - panel.y0);
            if (!put(command))
                return false;
            pending = 0;
        } else {
            for (; pending > 0; --pending) {
                if (!code(PRDEF_RETURN) || !code(PRDEF_LINEFEED))
                    return false;
                ++lines;
            }
        }
        break_column = panel.x0 + W;
        previous = 0;
        const bool unicode_cells = unicode();
        bool plain = !ps && (page->single_byte() || unicode_cells);
        for (int x = panel.x0; plain && x <= panel.x1; ++x)
            plain = line.attribute_at(x) == 0;
        int last_written = panel.x0 - 1;
        if (plain) {
            for (int x = panel.x0; x <= last_text; x += W) {
                if (x > panel.x0 && !chr_end_line(y, x - 1, false))
                    return false;
                int end = std::min(last_text + 1, x + W);
                std::string piece;
                for (int c = x; c < end; ++c)
                    if (unicode_cells)
                        out_append_utf8(line.code_at(c), &piece);
                    else
                        piece += static_cast<char>(line.text_at(c) & 0xFF);
                if (!put_text(piece))
                    return false;
                last_written = end - 1;
            }
            return chr_end_line(y, last_written, last_line);
        }
        for (int x = panel.x0; x <= last_text;) {
            uint8_t a = line.attribute_at(x);
            int cells = 1;
            std::string bytes;
            int width = 1;
            if (!(a & CHR_LINE_CELL)) {
                bytes = character(y, x, &cells);
                if (!page->single_byte() && !unicode() && !chr_prepare_mb_char(&bytes, &width))
                    return false;
                cells = std::max(cells, width);
            }
            if (x + cells - 1 >= break_column) {
                if (!chr_write_overstrike() || !chr_end_line(y, x - 1, false))
                    return false;
                break_column = x + W;
            }
            if ((a & CHR_MARKED) && !write_marks(y, x))
                return false;
            if (def->highlight == PRDEF_HILIGHT_CODES && (a & 15) != (previous & 15) && !switch_attributes(previous, a))
                return false;
            if (a & CHR_LINE_CELL) {
                bytes = std::string(1, static_cast<char>(def->box[page->text(y, x) & 15]));
                if (!put(bytes))
                    return false;
            } else if (unicode() && ps) {
                if (!put_postscript_char(chr_cell_code(page, y, x)))
                    return false;
            } else if (unicode()) {
                if (!put(bytes))
                    return false;
            } else if (page->single_byte()) {
                if (ps && (bytes[0] == '(' || bytes[0] == ')' || bytes[0] == '\\') && !put("\\"))
                    return false;
                if (!put_text(bytes))
                    return false;
            } else if (!chr_write_mb_char(bytes, ps)) {
                return false;
            }
            if (def->highlight == PRDEF_HILIGHT_BACKSPACE) {
                if ((a & CHR_UNDERLINE) && (!code(PRDEF_BACKSPACE) || !put(std::string(size_t(width), '_'))))
                    return false;
                if ((a & CHR_BOLD) && (!code(PRDEF_BACKSPACE) || !put_text(bytes)))
                    return false;
            } else if (def->highlight == PRDEF_HILIGHT_OVERSTRIKE) {
                segment.push_back({bytes, width, a});
                segment_bits = static_cast<uint8_t>(segment_bits | (a & (CHR_BOLD | CHR_UNDERLINE)));
            }
            previous = a;
            last_written = x + cells - 1;
            x += cells;
        }
        if (!chr_write_overstrike())
            return false;
        if (def->highlight == PRDEF_HILIGHT_CODES && (previous & 15)) {
            const std::string &off = def->codes[size_t(previous & 15)].bytes;
            if (!off.empty() && !((!ps || put(")S ")) && put(off) && (!ps || put("("))))
                return false;
        }
        for (int x = last_text + 1; x <= last_attr; ++x) {
            if (!write_marks(y, x))
                return false;
            if (x < last_attr && !put(" "))
                return false;
            last_written = x;
        }
        if (ps)
            return put(")S\n");
        return chr_end_line(y, last_written, last_line);
    }
};

} // namespace

uint32_t chr_write_panel(chr_sink *out, const chr_cells *page, const printer_definition *def, const chr_panel &panel,
                         int postscript, int *first_panel, const chr_charset *charset)
{
    panel_writer w;
    w.charset = charset;
    w.out = out;
    w.page = page;
    visual_cells seen(page);
    if (postscript && charset && charset->unicode_cells && !page->single_byte()) {
        seen.set_columns(panel.x0, panel.x1 - 1);
        w.page = &seen;
    }
    w.def = def;
    w.panel = panel;
    w.ps = postscript != 0;
    w.W = def->page_width > 0 ? def->page_width : panel.panel_width;
    w.H = def->page_height > 0 ? def->page_height : panel.panel_height;
    if (w.W <= 0)
        w.W = 1;
    if (w.H <= 0)
        w.H = 1;
    if (!*first_panel && !w.code(PRDEF_BETWEEN_PAGES))
        return w.status;
    for (int y = panel.y0; y < panel.y1; ++y)
        if (!w.write_line(y, y == panel.y1 - 1))
            return w.status;
    *first_panel = 0;
    return w.status;
}

uint32_t chr_write_report_start(chr_sink *out, const printer_definition *def, const std::string &prologue,
                                bool landscape)
{
    uint32_t status = 0;
    auto put = [&](const std::string &s) {
        if (!status && !s.empty())
            status = out->write(s.data(), s.size());
    };
    if (def->postscript)
        put(prologue);
    put(def->codes[PRDEF_BEFORE_REPORT].bytes);
    if (landscape)
        put(def->codes[PRDEF_LANDSCAPE].bytes);
    if (def->postscript)
        put("\nsave\n%%EndSetup\n");
    return status;
}

uint32_t chr_convert_char_bytes(const chr_charset &charset, std::string *bytes)
{
    if (bytes->empty())
        return CHR_ERR_CONVERSION;
    if (ls_is_single_byte(charset.set, charset.env) && ls_is_single_byte(charset.to, charset.env))
        return ls_convert_in_place(bytes->data(), bytes->size(), charset.to, charset.set, charset.env)
                   ? 0
                   : CHR_ERR_CONVERSION;
    std::string out(bytes->size() * size_t(std::max(charset.factor, 1)), '\0');
    const size_t n = ls_convert(out.data(), charset.to, out.size(), bytes->data(), charset.set, bytes->size(),
                                charset.env);
    if (n == 0)
        return CHR_ERR_CONVERSION;
    out.resize(n);
    *bytes = out;
    return 0;
}

uint32_t chr_convert_cell_char(const chr_charset &charset, uint32_t *code, uint8_t *length_class)
{
    const size_t length = (*length_class & CHR_LENGTH_CLASS) / 0x20 + 1;
    std::string bytes;
    for (size_t i = 0; i < length; ++i)
        bytes.push_back(static_cast<char>(*code >> (8 * (length - 1 - i))));
    if (uint32_t e = chr_convert_char_bytes(charset, &bytes))
        return e;
    if (bytes.size() > 4)
        return CHR_ERR_CONVERSION;
    uint32_t value = 0;
    for (char c : bytes)
        value = (value << 8) | static_cast<unsigned char>(c);
    *code = value;
    *length_class = static_cast<uint8_t>((bytes.size() - 1) * 0x20);
    return 0;
}

uint32_t chr_write_panel_separator(chr_sink *out, const printer_definition *def, int first_panel)
{
    return def->postscript && !first_panel ? out->write(" SHOWPAGE\n", 10) : 0;
}

uint32_t chr_write_report_end(chr_sink *out, const printer_definition *def)
{
    uint32_t status = 0;
    if (def->postscript)
        status = out->write(" showpage restore\n%%Trailer\n", 28);
    const std::string &after = def->codes[PRDEF_AFTER_REPORT].bytes;
    if (!status && !after.empty())
        status = out->write(after.data(), after.size());
    return status;
}

uint32_t chr_cell_code(const chr_cells *page, int line, int column)
{
    return cell_code(page->text(line, column), page->attribute(line, column));
}

std::string chr_cell_character(const chr_cells *page, int line, int column, int *cells)
{
    uint16_t v = page->text(line, column);
    *cells = 1;
    if (page->single_byte())
        return std::string(1, static_cast<char>(v & 0xFF));
    uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v & 0xFF);
    switch (page->attribute(line, column) & CHR_LENGTH_CLASS) {
    case 0x00: return std::string(1, static_cast<char>(lo));
    case 0x20: return {static_cast<char>(hi), static_cast<char>(lo)};
    case 0x40: {
        *cells = 2;
        uint16_t next = page->text(line, column + 1);
        return {static_cast<char>(next & 0xFF), static_cast<char>(hi), static_cast<char>(lo)};
    }
    default: {
        *cells = 2;
        uint16_t next = page->text(line, column + 1);
        return {static_cast<char>(next >> 8), static_cast<char>(next & 0xFF), static_cast<char>(hi),
                static_cast<char>(lo)};
    }
    }
}
