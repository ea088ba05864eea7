// The character page writer: one panel of a character page as text with the printer
// definition's control codes, or as PostScript line commands for the "psinit.prt" prologue.
//
// The writer reads a page through `chr_cells` (the cells, attributes and printer-code marks of
// the current page buffer) and writes through `chr_sink` (the character-mode output record),
// so that it stands on the page buffer's readers rather than on its storage.
//
// Entry points: chr_write_panel, chr_write_postscript_prologue, chr_write_report_start,
// chr_write_report_end, chr_convert_cell_char, chr_convert_char_bytes, chr_cell_code.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "langsupport.h"
#include "page.h"
#include "printer_definition.h"

// Cell attribute bits of a character page (the line-cell bit is the page buffer's CHR_LINE_CELL).
enum {
    CHR_BOLD = 0x01, CHR_ITALIC = 0x02, CHR_UNDERLINE = 0x04, CHR_MARKED = 0x10,
    CHR_LENGTH_CLASS = 0x60, CHR_CONTINUES = 0x80,
};

struct chr_mark {
    uint16_t order;  // 0 after an object, 1 before, 2 inside a text
    uint16_t code;   // the printer code's name, as a number
};

// What the writer reads of the current page buffer. Lines and columns count from 0; every
// line has width + 1 cells.
class chr_cells {
public:
    virtual ~chr_cells() = default;
    virtual bool single_byte() const = 0;
    virtual uint16_t text(int line, int column) const = 0;
    virtual uint8_t attribute(int line, int column) const = 0;
    // The marks of a cell in their order.
    virtual std::vector<chr_mark> marks(int line, int column) const = 0;
    // A line's cells where the page keeps them in memory a line at a time, as text() and
    // attribute() read them: its text (a byte a cell, or two in the machine's order where the
    // page is not single-byte) and its attributes; null where it does not, each cell then asked.
    virtual const unsigned char *text_row(int line) const
    {
        (void)line;
        return nullptr;
    }
    virtual const uint8_t *attribute_row(int line) const
    {
        (void)line;
        return nullptr;
    }
};

// Where the bytes go; a non-zero result is a failed write and ends the panel.
class chr_sink {
public:
    virtual ~chr_sink() = default;
    virtual uint32_t write(const char *bytes, size_t length) = 0;
};

struct chr_panel {
    int x0, x1, y0, y1;        // columns x0 <= x < x1 of lines y0 <= y < y1
    int panel_width, panel_height;
};

// The character that starts at a cell, its bytes first byte first, and the cells it takes
// (two for a character of three or four bytes, whose high-order bytes are in the next cell).
std::string chr_cell_character(const chr_cells *page, int line, int column, int *cells);

struct ps_glyph_fonts;

// The run's character set as the writer reads multibyte cells in it (display widths), and the
// PostScript character conversion: on when `to` is set, into that set, with the largest
// number of bytes one byte of a character can become.
struct chr_charset {
    const ls_handle *set = nullptr;
    ls_env *env = nullptr;
    const ls_handle *to = nullptr;
    int factor = 1;
    // The cells of a single-byte page hold Windows ANSI bytes (text outside ASCII of an ASCII
    // run) that a text output writes as UTF-8; PostScript takes them as they are.
    bool utf8_text = false;
    // The cells of a 16-bit page hold characters' Unicode codes, one cell each (an ASCII run's
    // text, which comes in UTF-8), the code's plane in the length-class bits: a text output
    // writes them as UTF-8, PostScript draws those outside the Windows ANSI set from `glyphs`.
    bool unicode_cells = false;
    const ps_glyph_fonts *glyphs = nullptr;
};
// The Unicode code of a cell of a page of Unicode cells.
uint32_t chr_cell_code(const chr_cells *page, int line, int column);
enum { CHR_ERR_CONVERSION = 3307 };

// A cell's character, its code and length class, converted for PostScript output; 0 or 3307.
uint32_t chr_convert_cell_char(const chr_charset &charset, uint32_t *code, uint8_t *length_class);
// A character's bytes converted from the run's set to the PostScript set; 0 or 3307.
uint32_t chr_convert_char_bytes(const chr_charset &charset, std::string *bytes);

// Writes one panel. `first_panel` is 1 until the run's first panel is written; without a
// character set every multibyte character is as wide as the cells it is stored in.
uint32_t chr_write_panel(chr_sink *out, const chr_cells *page, const printer_definition *definition,
                         const chr_panel &panel, int postscript, int *first_panel,
                         const chr_charset *charset = nullptr);
// The run's start: the PostScript prologue copied from `prologue` (PostScript only), the
// "_before_report" code, "_landscape" when landscape, and the PostScript setup.
uint32_t chr_write_report_start(chr_sink *out, const printer_definition *definition, const std::string &prologue,
                                bool landscape);
// Between two panels of a PostScript run.
uint32_t chr_write_panel_separator(chr_sink *out, const printer_definition *definition, int first_panel);
uint32_t chr_write_report_end(chr_sink *out, const printer_definition *definition);
