// The characters of a character-mode PostScript output that the prologue's Courier cannot
// draw (its encoding is the Windows ANSI set): each comes from a TrueType font of the machine
// that holds it, written into the PostScript as a Type 42 font with only the glyphs a page
// needs, ahead of that page. The prologue's G shows one such glyph in one character cell.
//
// Entry points: ps_glyphs_define (the fonts a page's characters need, as PostScript),
// ps_glyphs_show (the PostScript that shows one character in its cell).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ps_glyphs;

struct ps_glyph_fonts {
    ps_glyph_fonts();
    ~ps_glyph_fonts();
    std::unique_ptr<ps_glyphs> state;
    // The characters no font of the machine holds, each once, in the order first met.
    std::vector<uint32_t> missing_characters;
};

// The definitions of the fonts that draw those of the characters not defined before; the
// characters no font holds are added to missing_characters.
std::string ps_glyphs_define(ps_glyph_fonts *fonts, const std::vector<uint32_t> &codes);

// The PostScript (outside a string) that shows the character at the current point and moves
// one cell on; empty when no font defined so far draws it.
std::string ps_glyphs_show(const ps_glyph_fonts *fonts, uint32_t code);
