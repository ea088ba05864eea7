// Fonts of the headless window system: a logical-font description realised through
// fontconfig (which maps the common Windows faces to the metric-compatible Liberation fonts)
// and FreeType, with the text metrics, face name and glyph advances that layout measures by.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct win_font win_font;
struct win_dc;

// Height below 0: the character (em) height in pixels; above 0: the cell height; 0: 12 points.
typedef struct win_logfont {
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strike_out, charset;
    uint8_t out_precision, clip_precision, quality, pitch_and_family;
    char face[32];
} win_logfont;

// pitch_and_family: bit 0 variable pitch, 0x2 vector, 0x4 TrueType outlines.
typedef struct win_textmetric {
    int32_t height, ascent, descent, internal_leading, external_leading;
    int32_t ave_char_width, max_char_width, weight;
    uint8_t italic, underlined, struck_out, pitch_and_family, charset;
    uint32_t first_char, last_char;
} win_textmetric;

// The logical fonts of the system's settings: 1 the icon-title font, 2 the message font of
// the window-frame metrics, 3 the fixed-pitch stock font, 4 the status-bar font of the
// window-frame metrics. 0, or 1 for another kind.
enum { WIN_FONT_ICON_TITLE = 1, WIN_FONT_MESSAGE = 2, WIN_FONT_FIXED = 3, WIN_FONT_STATUS = 4, WIN_FONT_MENU = 5 };
int win_system_font(int which, win_logfont *logfont);

// Starts reading the font configuration on a thread of its own, for a program that has other
// work to do before its first font; the first font waits for it.
void win_font_prepare(void);
// Reads fontconfig's configuration now, once for the process, for a caller that asks
// fontconfig itself; 1 when it could be read. The process gives it back at its end.
int win_font_configure(void);
// Realises a font at the given vertical resolution (pixels per inch); null when no font file
// can be found or loaded.
win_font *win_font_create(const win_logfont *logfont, int resolution);
void win_font_destroy(win_font *font);
void win_font_metrics(const win_font *font, win_textmetric *metrics);
// The family name of the realised font, and the file it was loaded from.
const char *win_font_face(const win_font *font);
const char *win_font_file(const win_font *font);
// The em size in pixels that the font was set to.
int win_font_pixel_size(const win_font *font);
// The average character width in 16.16 pixels, as the advances are: the text metrics' whole
// pixels rounded it. For a fixed-pitch face the advance of its cell.
int64_t win_font_average_advance(const win_font *font);
// Advance of one character in 16.16 fractional pixels (unhinted), from a per-font cache.
int64_t win_font_advance(win_font *font, uint32_t code);
// The sum of the advances of characters 0 to 255 given as bytes, in 16.16 fractional pixels:
// a layout's one-byte text measured in one call, not a call a character.
int64_t win_font_byte_advances(win_font *font, const unsigned char *bytes, size_t count);
// The clusters of a run of characters in the order they are read, as win_dc_text_out draws it:
// for each character the first character of the cluster that holds it (its own, or one read
// before it whose glyph it shares, as the alef of a lam-alef ligature), and the advance of
// each cluster on its first character (0 on the others), in 16.16 pixels; letters read right
// to left take their shaped glyphs' advances. The run's width.
int64_t win_font_clusters(win_font *font, const uint32_t *codes, size_t count, uint32_t *cluster, int64_t *advance);
// Width in pixels of a run of characters in the order they are read (the rounded sum of their
// advances; letters read right to left take the width of their shaped glyphs).
int32_t win_font_extent(win_font *font, const uint32_t *codes, size_t count);
// 1 when a font family of that exact name is installed; its character set goes to charset.
int win_font_enumerate(const char *face, int *charset);
// One installed font as the enumeration reports it.
typedef struct win_font_desc {
    const char *face;
    int32_t weight;    // 100 .. 900
    int32_t italic;
    int32_t scalable;
} win_font_desc;
// Calls back once for each installed font of the family (every family for a null or empty
// face), in a stable order; the callback returns 0 to stop. The number of fonts reported.
int win_font_list(const char *face, int (*callback)(const win_font_desc *font, void *user), void *user);
// Placement of a text for display with reordering (the platform's character placement):
// order[i] is the visual position of logical character i, and classes[i] its class: 1 Latin
// letter, 2 right-to-left letter, 3 neutral, 4 local digit, 5 Latin digit, 6 numeric
// terminator, 7 numeric separator, 8 common separator. The paragraph reads right to left when
// rtl is set. 0, or 1 when the text cannot be placed.
int win_character_placement(const uint32_t *codes, size_t count, int rtl, uint32_t *order, uint8_t *classes);

// The font a context measures with (none at first); the one selected before.
win_font *win_dc_select_font(struct win_dc *dc, win_font *font);
// A context's text alignment: of its flags only the right-to-left reading order is kept, and
// no measurement or drawing depends on it here. The set answers the alignment before.
enum { WIN_TA_RTLREADING = 256 };
uint32_t win_dc_set_text_align(struct win_dc *dc, uint32_t align);
uint32_t win_dc_text_align(const struct win_dc *dc);
// The extent of a text in the context's selected font: the width (the rounded sum of the
// advances) and the font's cell height. Bytes are characters 0 to 255 of the narrow form;
// the wide form takes UTF-16 units. 0, or 1 when no font is selected.
int win_dc_text_extent_a(struct win_dc *dc, const char *text, size_t count, int *width, int *height);
int win_dc_text_extent_w(struct win_dc *dc, const uint16_t *text, size_t count, int *width, int *height);

// Draws characters (in the order they stand, from the left; a run of letters read right to
// left is shaped as it is read) with their baseline origin at (x, y), rotated by angle tenths of a degree
// counter-clockwise, in the context's text colour; with an opaque background mode the text's
// cell is first filled with the background colour. Break characters (spaces) take their share
// of the context's text justification. The advance of the text, in pixels.
int win_dc_text_out(struct win_dc *dc, win_font *font, int x, int y, const uint32_t *codes,
                    size_t count, int angle);
// Spreads extra pixels (negative: fewer) over the next breaks break characters drawn; the
// first extra % breaks of them take one more. 0 breaks ends the justification.
void win_dc_set_text_justification(struct win_dc *dc, int extra, int breaks);

#ifdef __cplusplus
}
#endif
