// The graphics library's undoable editing commands: the command table `hfkcst` with its row,
// update and command records, the routines the commands share, and the commands themselves.
// Every change to a drawing is one command with do, undo, redo and commit entries; one level
// of undo is kept in the context's pending-command field until the next do commits it.
#pragma once

#include <stdint.h>

#include "hfk_objects.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VG_TARGET_DELETED = 0x5FFF0065u,  // 101: the target group is deleted
    VG_UNDO_REFUSED = 0x5FFF00C9u,    // 201: no record, or already undone
    VG_REDO_REFUSED = 0x5FFF00CAu,    // 202: not undone
    VG_NOTHING_QUALIFIES = 0x5FFF00CBu, // 203: permission bit missing, or not selectable
    VG_NOTHING_SELECTED = 0x5FFF00CCu,  // 204
    VG_NOT_ONE_GROUP = 0x5FFF00CDu,     // 205: the selected objects are not members of one group
    VG_NOT_ONE_SELECTED_GROUP = 0x5FFF00CFu, // 207
    VG_ARGUMENT_MISSING = 0x5FFF00D0u,  // 208
    VG_NO_PENDING_COMMAND = 0x5FFF00D1u, // 209
    VG_COMMAND_OUT_OF_RANGE = 0x5FFF00D2u, // 210
    VG_SELECTION_NOT_GROUP = 0x5FFF00D4u,  // 212
    VG_SELECTION_AT_ROOT = 0x5FFF00D5u,    // 213
    VG_SELECTION_OUTSIDE_GROUP = 0x5FFF00D6u, // 214: the selection is not inside a group
};

// Bits of an object's edit-permission word (its user number, all bits set at creation).
enum {
    VG_ALLOW_ATTRIBUTES = 0x1, VG_ALLOW_DELETE = 0x2, VG_ALLOW_CUT = 0x4, VG_ALLOW_MOVE = 0x8,
    VG_ALLOW_SCALE = 0x10, VG_ALLOW_ROTATE = 0x20, VG_ALLOW_ALIGN = 0x40, VG_ALLOW_SAME_SIZE = 0x80,
    VG_ALLOW_GROUP = 0x100, VG_ALLOW_UNGROUP = 0x200, VG_ALLOW_JOIN = 0x400, VG_ALLOW_REMOVE = 0x800,
    VG_ALLOW_TO_FRONT = 0x1000, VG_ALLOW_TO_BACK = 0x2000, VG_ALLOW_FORWARD = 0x4000,
    VG_ALLOW_BACKWARD = 0x8000, VG_ALLOW_SELECT = 0x10000, VG_ALLOW_DUPLICATE = 0x40000,
};

// What an entry tells the views to repaint: a rectangle (width and height 0: none), the objects
// whose selection handles changed, and further rectangles. The dispatcher frees the rectangle
// list through the context's free entry when its count is non-zero.
typedef struct vg_update_record {
    int32_t x, y, width, height;
    vg_object **objects;
    vg_rect *rects;
    uint32_t object_count;
    uint32_t rect_count;
} vg_update_record;

// The pending command: its row, its state (0 done, 1 undone, 2 redone), a zero word, an array
// whose meaning belongs to the row with its count, and what some rows keep besides (the offset
// of a move or the centre of a rotation, the class number of set attributes, the object a
// create made, the angle of a rotation, the three points of a scale).
enum { VG_COMMAND_DONE = 0, VG_COMMAND_UNDONE = 1, VG_COMMAND_REDONE = 2 };
typedef struct vg_command_record {
    uint8_t row;
    uint8_t state;
    uint32_t zero;
    void *array;
    uint32_t count;
    int32_t extra[2];
    uint8_t cls;
    vg_object *object;
    int16_t angle;
    vg_point points[3];
    void *view; // the zoom rows' layout view
} vg_command_record;

typedef vg_status (*vg_command_do)(vg_context *ctx, vg_object *root, vg_update_record *update, void *argument);
typedef vg_status (*vg_command_step)(vg_context *ctx, vg_object *root, vg_update_record *update);
typedef vg_status (*vg_command_commit)(vg_context *ctx, vg_object *root);

// A row of a command table. The low byte of the flags brackets the entry with the
// selection-handle events; the second byte makes a commit that was not undone mark the drawing
// changed. A null entry has nothing to do.
typedef struct vg_command_row {
    vg_command_do do_entry;
    vg_command_step undo;
    vg_command_step redo;
    vg_command_commit commit;
    uint32_t flags;
} vg_command_row;

enum { VG_COMMAND_ROWS = 32 };
extern const vg_command_row hfkcst[VG_COMMAND_ROWS];

// ---- Shared routines ----------------------------------------------------------------------------
// How many listed objects are not deleted and have a bit of the mask in their permission word.
uint32_t vgccop(vg_context *ctx, vg_object *const *objects, uint32_t count, uint32_t mask);
// The parent every listed object shares; null for none listed or different parents.
vg_object *vgccpr(vg_context *ctx, vg_object *const *objects, uint32_t count);
// Frees the pending record and its array and clears the pending field.
void vgcfoh(vg_context *ctx);
void vgcfph(vg_context *ctx);
void vgcoto(vg_object *o);
// The object's ancestor at a level: -1 the object, -2 its parent ...; 1 the topmost, 2 below it.
vg_status vgcrfo(vg_context *ctx, int32_t level, vg_object *o, vg_object **out);
// Walk test: the object's frame lies inside the rectangle.
vg_status vgcrcf(graphics_context *ctx, void *object, void *rect, int *accept);

// The command manager's part of a context's tear-down: frees the command observer array and
// clears the field; returns the context.
vg_context *vgdmsh(vg_context *ctx);

// ---- Selection ----------------------------------------------------------------------------------
// Rows 10 and 11's argument: the hit object (null: row 11 clears the selection) and the level
// to select at; rows 3 and 12's: a rectangle and the level.
typedef struct vg_point_argument {
    vg_object *object;
    int32_t level;
} vg_point_argument;
typedef struct vg_rect_argument {
    vg_rect rect;
    int32_t level;
} vg_rect_argument;

vg_status vgcado(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcaud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcard(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcacm(vg_context *ctx, vg_object *root);
vg_status vgcpdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcpud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcprd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcpcm(vg_context *ctx, vg_object *root);
vg_status vgccdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgccud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgccrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcccm(vg_context *ctx, vg_object *root);
vg_status vgcddo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcdud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcdrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcdcm(vg_context *ctx, vg_object *root);
vg_status vgcodo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcoud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcord(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcocm(vg_context *ctx, vg_object *root);
vg_status vgcrdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcrud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcrrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcrcm(vg_context *ctx, vg_object *root);
vg_status vgcudo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcuud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcurd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcucm(vg_context *ctx, vg_object *root);

// ---- Stacking order and grouping -----------------------------------------------------------------------------
vg_status vgcbdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcbud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcbrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcbcm(vg_context *ctx, vg_object *root);
vg_status vgcfdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcfud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcfrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcfcm(vg_context *ctx, vg_object *root);
vg_status vgdbdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdbud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdbrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdbcm(vg_context *ctx, vg_object *root);
vg_status vgdfdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdfud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdfrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdfcm(vg_context *ctx, vg_object *root);
// Puts the selected members back at the positions the record lists and leaves their present
// positions in it, so the next call restores again: undo and redo of every stacking row.
vg_status vgdfrs(vg_context *ctx, vg_object *root, vg_command_record *record, uint32_t mask, vg_update_record *u);

vg_status vgcgdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcgud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcgrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcgcm(vg_context *ctx, vg_object *root);
vg_status vgcedo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgceud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcerd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcecm(vg_context *ctx, vg_object *root);

// ---- Move and attributes ------------------------------------------------------------------------
// Row 13's argument: a masked attribute record of one class and that class's number.
typedef struct vg_attribute_argument {
    void *record;
    uint32_t cls;
} vg_attribute_argument;

vg_status vgcmdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcmud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcmrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcmcm(vg_context *ctx, vg_object *root);
vg_status vgcsdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcsud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcsrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcscm(vg_context *ctx, vg_object *root);

// ---- Same size and align --------------------------------------------------------------------------
// Row 16's argument: a rule per direction (0 each object's own, 1 the smallest, 2 the largest,
// 3 the average, 4 the given value; others 1), the given width and height, and the limits.
typedef struct vg_same_size_argument {
    uint8_t width_rule, height_rule;
    int32_t width, height;
    vg_rect limits;
} vg_same_size_argument;
// Row 17 aligns by the context's two alignment modes; its argument: the grid steps as ratios
// and the limits.
typedef struct vg_align_argument {
    int32_t x_numerator, x_denominator;
    int32_t y_numerator, y_denominator;
    vg_rect limits;
} vg_align_argument;

vg_status vgczdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgczud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgczrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgczcm(vg_context *ctx, vg_object *root);
vg_status vgdado(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdaud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdard(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdacm(vg_context *ctx, vg_object *root);

// ---- Delete -------------------------------------------------------------------------------------
// The delete machinery that delete and cut share, with their row and permission bit.
vg_status vgclsd(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument, uint8_t row, uint32_t bit);
vg_status vgclsu(vg_context *ctx, vg_object *root, vg_update_record *u, uint32_t bit);
vg_status vgclsr(vg_context *ctx, vg_object *root, vg_update_record *u, uint32_t bit);
vg_status vgclsc(vg_context *ctx, vg_object *root, uint32_t bit);
vg_status vgcldo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgclud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgclrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgclcm(vg_context *ctx, vg_object *root);

// ---- Cut, copy and paste --------------------------------------------------------------------------
// Paste's argument, when given: the limits the pasted objects must stay inside (the editor
// passes the origin and the current pane's page in drawing units), then the visible centre,
// which paste does not read.
typedef struct vg_paste_argument {
    vg_rect limits;
    vg_point centre;
} vg_paste_argument;

vg_status vgctdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgctud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgctrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgctcm(vg_context *ctx, vg_object *root);
vg_status vgcydo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgcyud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcyrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgcycm(vg_context *ctx, vg_object *root);
// Paste with the limits alert's confirm form (vgdpdo: "vgiaexty", given up on answer 4) or its
// plain form (confirm 0: "vgiaextn", given up on answer 1).
vg_status vgdpdu(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument, int confirm);
vg_status vgdpdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdpud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdprd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdpcm(vg_context *ctx, vg_object *root);

// ---- Clipboard formats --------------------------------------------------------------------------
// Registers "hfk_object", "hfk_color", "hfk_font" and "hfk_image" with the toolkit (once).
typedef struct ut_context ut_context;
vg_status vgc_register_clipboard_formats(ut_context *tk);
// Copy-out of the objects (each keeps its own parent) into "hfk_object", "hfk_color",
// "hfk_font" and "hfk_image", and a single text also as plain text.
vg_status vgcytc(vg_context *ctx, vg_object *const *objects, uint32_t count);
// Paste-in: a new group, not yet inserted anywhere, with what the clipboard holds; null when
// it holds nothing usable. What another client wrote is read through the stored form's bounded
// reader, and anything it cannot read whole refuses the paste.
vg_status vgdpfc(vg_context *ctx, vg_object **group);
// The context's colour table as "hfk_color" bytes (6 a colour, little-endian components),
// from the context's memory.
vg_status vgcitc(vg_context *ctx, uint8_t **bytes, uint16_t count);
// Pasted colours mapped onto the context's table and the tree's colour indices renumbered.
vg_status vgcipc(vg_context *ctx, const uint8_t *bytes, uint16_t count, vg_object *tree);
// The font pool image of the context's font table, from the context's memory (freed with
// vg_free); a table whose image would not fit one 64000-byte block is refused.
vg_status vgcitf(vg_context *ctx, uint8_t **image, uint32_t *length);
// A font pool image read into a new font list (freed with vgc_font_list_free).
vg_status vgcipf(vg_context *ctx, const uint8_t *image, uint32_t length, uint32_t count, vg_font_table **list);
void vgc_font_list_free(vg_context *ctx, vg_font_table *list);
// Another source's colours, fonts and images mapped onto a tree.
vg_status vgcimv(vg_context *ctx, uint32_t unused, vg_object *tree, const ui_colour *colours,
                 const uint16_t *colour_count, const vg_font_table *fonts, const vg_image_table *images);

// ---- Rotate and scale ----------------------------------------------------------------------------
// Row 24's argument: the centre, the angle (1/64 degree) and the drawing's limits; row 25's: the
// fixed point, and the reference point before and after (the factors are after - fixed over
// before - fixed in each direction).
typedef struct vg_rotate_argument {
    int32_t x, y;
    int16_t angle;
    vg_rect limits;
} vg_rotate_argument;
typedef struct vg_scale_argument {
    vg_point fixed, before, after;
} vg_scale_argument;

vg_status vgdrdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdrud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdrrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdrcm(vg_context *ctx, vg_object *root);
vg_status vgdsdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdsud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdsrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdscm(vg_context *ctx, vg_object *root);

// ---- Create, duplicate, ungroup, remove from group -------------------------------------------------------------------
// Row 19's argument is the new object's create record; row 20's, when given: limits x, y, width,
// height, then the offset dx, dy (both 0: 12/100 inch right and 10/100 inch down).
vg_status vgdcdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdcud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdcrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdccm(vg_context *ctx, vg_object *root);
vg_status vgdddo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgddud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgddrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgddcm(vg_context *ctx, vg_object *root);
vg_status vgdudo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgduud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdurd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgducm(vg_context *ctx, vg_object *root);
vg_status vgdedo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdeud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgderd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdecm(vg_context *ctx, vg_object *root);

// ---- Zoom ---------------------------------------------------------------------------------------
// Rows 27 to 30's argument: the layout view, the focus point and the current centre in page
// pixels at the current zoom, and the current zoom exponent. The rows record the focus (27,
// 28), the exponent before (29, 30) and the centre before, so undo can take the view back.
typedef struct ui_view ui_view;
typedef struct vg_zoom_argument {
    ui_view *view;
    int32_t focus_x, focus_y;
    int16_t zoom;
    int32_t centre_x, centre_y;
} vg_zoom_argument;

vg_status vgdido(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdiud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdird(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdicm(vg_context *ctx, vg_object *root);
vg_status vgdodo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdoud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdord(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdocm(vg_context *ctx, vg_object *root);
vg_status vgdndo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdnud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdnrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdncm(vg_context *ctx, vg_object *root);
vg_status vgdtdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument);
vg_status vgdtud(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdtrd(vg_context *ctx, vg_object *root, vg_update_record *u);
vg_status vgdtcm(vg_context *ctx, vg_object *root);

#ifdef __cplusplus
}
#endif
