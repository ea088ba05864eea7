// The text tool's in-place editing (hasquel): the edit buffer that holds a text object's
// characters while it is edited, its line layout and measurement, and the text file routines
// that the text object's own import and export use too.
#pragma once

#include <stdint.h>

#include "hfk_tools.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ui_font ui_font;
typedef struct ls_handle ls_handle;

// What the language-support runtime tells about a character set: its handle, whether every
// character is one byte, and the byte that closes a shifted state (0 none).
typedef struct vg_charset_info {
    const ls_handle *handle;
    uint8_t single_byte;
    uint8_t shift_byte;
} vg_charset_info;

// One font and colour in use in a buffer (also the insertion font of an edit). `info` points
// at `info_block` of the same entry; whoever copies an entry points it there again.
typedef struct vg_text_font_entry {
    ui_font *display_font;
    ui_font *font;
    uint32_t colour;
    int32_t use_count;
    int16_t ascent, height, width_metric;
    int32_t charset;
    vg_charset_info *info;
    vg_charset_info info_block;
} vg_text_font_entry;

// One laid-out line. The caret table holds, per character, its right edge from the line's x.
typedef struct vg_text_layout_line {
    int16_t top, baseline, bottom, ascent, height, x, width;
    uint32_t first, last, changed;
    int16_t *carets;
} vg_text_layout_line;

enum {
    VG_TEXT_INITIAL_CAPACITY = 2000,
    VG_TEXT_MAX_CHARACTERS = 512000,
    VG_TEXT_FONT_STEP = 5,
    VG_TEXT_MAX_FONTS = 255,
    VG_TEXT_LINE_STEP = 20,
};
enum { VG_TEXT_TOO_LONG = 0xDFFF06A5u, VG_TEXT_FILE_TRUNCATED = 0x9FFF0324u, VG_TEXT_FILE_UNREADABLE = 0x5FFF01F6u,
       VG_TEXT_FILE_UNWRITABLE = 0x5FFF01F7u, VG_TEXT_WRITE_FAILED = 0xDFFF0325u,
       VG_TEXT_MIXED_CHARSETS = 0xDFFF0326u };

typedef struct vg_text_buffer {
    void *characters; // bytes in narrow mode, 32-bit codes in wide mode
    uint8_t *font_indexes;
    uint32_t count, capacity;
    vg_text_font_entry *fonts;
    uint8_t font_count, font_capacity;
    vg_text_layout_line *lines;
    uint32_t line_count, line_capacity;
    int16_t box_x, box_y, box_width, box_height;
    int16_t fixed_height;
    uint32_t wrap;
    uint32_t drawing_suppressed;
    uint8_t spacing_kind;
    int32_t custom_spacing;
    uint8_t justification; // 0 left, 16 centre, 32 right, 48 start, 64 end
    uint8_t direction;     // 0 the context's, 4 left to right, 8 right to left
} vg_text_buffer;

typedef struct vg_text_edit_state {
    vg_context *context;
    vg_text_buffer buffer;
    vg_text_font_entry insertion_font;
    uint32_t caret;
    uint32_t selection_first, selection_last;
    int32_t selection;
    uint32_t full_redraw;
    ui_view *edit_view;
    void *file_dialog;
    void *font_menu;
    void *window;
    int32_t box_x, box_y;
    vg_object *edited_object;
    vg_view_transform transform;
    uint8_t wide;
    uint8_t *encoding;
    uint32_t encoding_size;
    int32_t page_width, page_height; // the page in drawing units, which the text box keeps inside
    // The edit is over and its view is going: events still queued for the view find the state
    // alive until the view's destroy event frees it.
    uint8_t ended;
} vg_text_edit_state;

// Characters to insert, in the buffer's mode, with indexes into the record's own entries.
typedef struct vg_text_insertion {
    const void *characters;
    uint8_t *font_indexes;
    uint32_t count;
    vg_text_font_entry *fonts;
    uint8_t font_count;
} vg_text_insertion;

// Stretches of one font of a range of characters: texts in their fonts' character sets.
typedef struct vg_text_run_list {
    const char **texts;
    ui_font **fonts;
    int32_t *lengths;
    int32_t count;
} vg_text_run_list;

// ---- The edit buffer ---------------------------------------------------------------------------
vg_status vgttfv(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, vg_object *text);
vg_status vgtttv(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, vgot_attribute_line **lines,
                 uint32_t *line_count);
vg_status vgttmb(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, uint32_t count);
vg_status vgttnf(vg_context *ctx, ui_font *font, uint32_t colour, int16_t exponent, vg_text_font_entry *entry);
vg_status vgttzf(vg_context *ctx, ui_font *font, int16_t exponent, ui_font **out);
vg_status vgttif(vg_context *ctx, vg_text_buffer *buffer, const vg_text_font_entry *entry, uint8_t *index);
vg_status vgttfc(vg_context *ctx, const vg_text_font_entry *entry, int32_t charset, vg_text_font_entry *out);
vg_status vgttis(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, vg_text_insertion *insertion,
                 uint32_t position);
void vgttds(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, uint32_t first, uint32_t last);
int vgttsp(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, uint32_t position);
vg_status vgttfr(vg_context *ctx, vg_text_buffer *buffer);
// Frees the state with its buffer and encoding through the context's allocator.
void vgtt_free_state(vg_context *ctx, vg_text_edit_state *state);
// The character at a position as a code (a byte in narrow mode).
uint32_t vgtt_char(const vg_text_edit_state *state, const vg_text_buffer *buffer, uint32_t position);

// ---- Line layout and measurement ---------------------------------------------------------------
void vgttpt(vg_context *ctx, vg_text_edit_state *state, int32_t delta, int incremental);
int32_t vgttls(vg_text_edit_state *state, vg_text_buffer *buffer);
void vgtthj(vg_context *ctx, vg_text_buffer *buffer);
uint32_t vgttgl(const vg_text_buffer *buffer, uint32_t position);
int16_t vgttcc(vg_context *ctx, const vg_text_buffer *buffer, uint32_t position, uint32_t *line, int16_t *x);
uint32_t vgttcm(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, int16_t x, int16_t y,
                int nearest);
int32_t vgtttc(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, uint32_t first, uint32_t last,
               vg_text_run_list *runs);
int32_t vgttcb(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, uint32_t first, uint32_t last,
               vg_text_run_list *runs);
void vgttdc(vg_context *ctx, vg_text_run_list *runs);
vg_status vgttwh(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, int32_t *width,
                 int32_t *height);
// Reorders the characters of every line between logical and visual order when the context
// stores texts in visual order.
void vgttlv(vg_context *ctx, vg_text_edit_state *state);
// Moves a text record's reference point so that its box (wrap width and height about the
// point by the record's anchors) lies on the state's page.
void vgttoc(vg_context *ctx, vg_text_edit_state *state, vgot_record *record);

// ---- Drawing the edit view -------------------------------------------------------------------------
typedef struct ui_rect ui_rect;
void vgttld(vg_text_edit_state *state, vg_text_buffer *buffer);
void vgttsd(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer);
void vgttwt(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, const ui_rect *damage);
void vgttrc(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer);
void vgttsh(vg_context *ctx, const vg_text_edit_state *old, vg_text_edit_state *now, vg_text_buffer *buffer);
void vgtthx(vg_context *ctx, const vg_text_edit_state *old, vg_text_edit_state *now, vg_text_buffer *buffer,
            const ui_rect *rect);
void vgttdh(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, const ui_rect *rect, uint32_t from,
            uint32_t to);
void vgttlh(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer, uint32_t from, uint32_t to);
vg_status vgttsi(vg_context *ctx);

// ---- Editing ---------------------------------------------------------------------------------------
// The edit view's event handler: keys, button 1, dragging and damage; failures go to the
// context's error hook.
int vgttht(ut_context *toolkit, ui_event *event, void *state);
vg_status vgttcl(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer);
void vgttuf(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *buffer);
void vgttum(vg_context *ctx, vg_text_edit_state *state, int starting, int ending);
vg_status vgttcy(vg_context *ctx, vg_text_edit_state *state);
vg_status vgttps(vg_context *ctx, vg_text_edit_state *state);
// One typed character (10 for Enter) in place of the selection or at the caret.
vg_status vgtt_type(vg_context *ctx, vg_text_edit_state *state, uint32_t character);
// A caret key: 8 Left, 9 Right, 10 Up, 11 Down, 12 Home, 13 End.
void vgtt_move(vg_context *ctx, vg_text_edit_state *state, uint32_t key);
void vgtt_press(vg_context *ctx, vg_text_edit_state *state, int16_t x, int16_t y, int clicks, int shift_only);
void vgtt_drag(vg_context *ctx, vg_text_edit_state *state, int16_t x, int16_t y);
void vgtt_select_all(vg_context *ctx, vg_text_edit_state *state);
// One of the editor's menu commands applied to the edit (select all, font, spacing,
// justification, direction, import, export, cut, copy, paste, clear); other commands go to the
// host's menu callback. The menu states are refreshed after it.
vg_status vgtt_menu_command(vg_context *ctx, vg_text_edit_state *state, uint32_t id);

// ---- The text tool ---------------------------------------------------------------------------------
// The mode state record while a text is edited: row 36 and the edit.
typedef struct vg_text_mode_state {
    uint8_t mode, state_byte;
    vg_text_edit_state *state;
} vg_text_mode_state;
vg_status vgttdf(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgttei(vg_context *ctx, vg_object *layer, vg_tool_event *te, vg_object *object, const vg_rect *box,
                 uint8_t *command, void **argument);
vg_status vgttef(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgttcv(vg_context *ctx, vg_text_edit_state *state, void *record);
vg_status vgttsv(vg_context *ctx, vg_text_edit_state *state, void *record);
vg_status vgtthv(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);

// ---- Text files --------------------------------------------------------------------------------
// Reads a text file of at most 512000 characters; a longer one is cut there with the warning
// 0x9FFF0324 sent to the context's error hook. The text is the context's allocation.
vg_status vgttrf(vg_context *ctx, const char *path, char **text, int32_t *length);
// Writes a text line by line, each line with its newline.
vg_status vgtt_write_file(vg_context *ctx, const char *path, const char *text, int32_t length);
// The characters first..last of a buffer encoded for a file: narrow characters as they are,
// wide ones in the character set of the first character; a character of another set is
// converted into that set, and when it has no place there the export fails with 0xDFFF0326
// and gives no text.
vg_status vgtt_export_text(vg_context *ctx, vg_text_edit_state *state, uint32_t first, uint32_t last, char **text,
                           int32_t *length);
// A file's text put into the edit in place of the selection (or at the caret), decoded in the
// insertion font's character set and selected; the whole text is laid out again.
vg_status vgtt_import_text(vg_context *ctx, vg_text_edit_state *state, const char *text, int32_t length);
// Asks the host for a file and reads it (no text when cancelled), or for a name and writes
// the text there.
vg_status vgttim(vg_context *ctx, void *file_dialog, char **text, int32_t *length);
vg_status vgttex(vg_context *ctx, void *file_dialog, const char *text, int32_t length);
// The file names the editor's text import and export use while no file dialog is set up:
// the host's choice, or null for a cancelled one.
typedef const char *(*vg_text_file_chooser)(vg_context *ctx, void *window, int saving, void *data);
// Installs the text tool's services in the context's editor calls: the layout of a text into
// a box for re-wrapping, and reading and writing text files through `chooser`.
void vgtt_install(vg_context *ctx, vg_text_file_chooser chooser, void *data);

#ifdef __cplusplus
}
#endif
