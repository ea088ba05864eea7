// quorvel's composite controls: view classes the resource manager implements on the toolkit's
// views, saved to and loaded from resource files like the toolkit's own widgets, and the
// toolkit string helpers they keep their texts with.
//
// Families: ucstr* strings, ucbx* layout box with its stack tree, ucml* multi-line label,
// ucht* hierarchical tree, uctb* table, uctr* tree diagram, ucrg* radio group, ucip* icon push
// button, ucsw* status window, ucqv version.
#pragma once

#include <stdint.h>

#include "kolvane.h"
#include "rem_ui.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Version and strings ---------------------------------------------------------------
void ucqv(ut_context *ctx, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f);
ui_string *ucstrdup(ut_context *ctx, const ui_string *source);
int32_t ucstrcopy(ut_context *ctx, ui_string *destination, const ui_string *source);
int32_t ucstrappend(ut_context *ctx, ui_string *destination, const ui_string *source);
void ucstrclear(ut_context *ctx, ui_string *string);
void ucstrfree(ut_context *ctx, ui_string *string);

// ---- Box: stacks and springs -------------------------------------------------------------
// Stack types 1 view leaf, 2 vertical, 3 horizontal; dimension flags 1 x and width, 2 y and
// height. Spring directions: 0 above, 1 below, 2 left, 3 right, 4 width, 5 height, 6 before
// the children, 7 after them.
typedef struct ucbx_stack ucbx_stack;

typedef struct ucbx_spring {
    uint32_t mask;        // 0x01 direction, 0x02 natural, 0x04 shrink, 0x08 stretch, 0x10 elasticity
    uint8_t direction;
    int16_t natural;      // a length, or a value code from -2 down
    int16_t shrink;       // -1 without limit
    int16_t stretch;      // -1 without limit
    int8_t elasticity;
} ucbx_spring;

typedef struct ucbx_description {
    uint32_t mask;
    uint8_t type;                  // 0x01
    int32_t spring_count;          // 0x02
    ucbx_spring *springs;
    uint8_t dimension;             // 0x10
    ui_view *view;                 // 0x04
    int32_t usebaseline;           // 0x08
    int32_t child_spring_count;    // 0x20
    ucbx_spring *child_springs;
} ucbx_description;

typedef void (*ucbx_property_destroy_fn)(void *argument, void *value);
typedef int16_t (*ucbx_length_fn)(ut_context *ctx, ucbx_stack *stack, int32_t direction, int32_t which);
typedef int8_t (*ucbx_elasticity_fn)(ut_context *ctx, ucbx_stack *stack, int32_t direction);

ucbx_stack *ucbxtc(ut_context *ctx, ucbx_stack *reference, int32_t mode, const ucbx_description *description);
int32_t ucbxts(ut_context *ctx, ucbx_stack *stack, const ucbx_description *description);
int32_t ucbxtas(ut_context *ctx, ucbx_stack *stack, const ucbx_description *description);
int32_t ucbxtg(ut_context *ctx, ucbx_stack *stack, ucbx_description *description);
void ucbxtf(ut_context *ctx, ucbx_description *description);
void ucbxtd(ut_context *ctx, ucbx_stack *stack);
ucbx_stack *ucbxtfd(ut_context *ctx, ucbx_stack *stack, int32_t which);
ui_view *ucbxtgb(ut_context *ctx, ucbx_stack *stack);
int32_t ucbxtgls(ut_context *ctx, ucbx_stack *stack, int16_t *x, int16_t *y, int16_t *width, int16_t *height,
                 int16_t *baseline);
int32_t ucbxtrs(ut_context *ctx, ucbx_stack *stack, uint8_t key_byte, uint16_t key_word, void *value,
                void *argument, ucbx_property_destroy_fn destroy);
void *ucbxtgs(ut_context *ctx, ucbx_stack *stack, uint8_t key_byte, uint16_t key_word);
int32_t ucbxaae(ut_context *ctx, ucbx_stack *stack, int32_t index, const ucbx_description *description);
int32_t ucbxacs(ucbx_spring *springs, uint8_t alignment, int32_t vertical, int16_t gap);

// Builders: a row or column of views, a plain box of views.
typedef struct ucbx_item {
    uint32_t mask;          // 0x02 gap, 0x04 view, 0x08 fixed width, 0x10 fixed height
    uint8_t kind;           // only kind 0 is placed
    int16_t gap;
    ui_view *view;
    int32_t fixed_width;
    int32_t fixed_height;
} ucbx_item;
typedef struct ucbx_row_record {
    uint32_t mask;          // 0x01 orientation, 0x02 gap, 0x04 alignment, 0x08 items
    int32_t orientation;    // 0 vertical, else horizontal
    int16_t gap;
    uint8_t alignment;
    int32_t item_count;
    ucbx_item *items;
} ucbx_row_record;
typedef struct ucbx_plain_record {
    uint32_t mask;          // 0x01 orientation, 0x04 views
    int32_t orientation;
    int32_t view_count;
    ui_view **views;
} ucbx_plain_record;
// A grid: row and column descriptions and cells in row-major order (rows x columns of them).
typedef struct ucbx_band {
    uint8_t mask;           // 0x01 alignment, 0x02 spacing
    uint8_t alignment;      // 1 when not given
    int16_t spacing;
} ucbx_band;
typedef struct ucbx_cell {
    uint8_t mask;           // 0x01 view, 0x02 fixed width, 0x04 fixed height
    ui_view *view;
    int32_t fixed_width;
    int32_t fixed_height;
} ucbx_cell;
typedef struct ucbx_grid_record {
    uint32_t mask;          // 0x01 columns, 0x02 rows, 0x04 cells
    int32_t column_count;
    ucbx_band *columns;
    int32_t row_count;
    ucbx_band *rows;
    int32_t cell_count;
    ucbx_cell *cells;
} ucbx_grid_record;
ucbx_stack *ucbxac(ut_context *ctx, ucbx_stack *reference, int32_t mode, const ucbx_row_record *record);
ucbx_stack *ucbxgrc(ut_context *ctx, ucbx_stack *reference, int32_t mode, const ucbx_grid_record *record);
int32_t ucbxgae(ut_context *ctx, ucbx_stack *grid, int32_t row, int32_t column, const ucbx_description *description);
ucbx_stack *ucbxbc(ut_context *ctx, ucbx_stack *reference, int32_t mode, const ucbx_plain_record *record);

// ---- Box: value callbacks and the container ---------------------------------------------
int32_t ucbxprl(ut_context *ctx, ui_view *box, int32_t code, ucbx_length_fn callback);
int32_t ucbxpre(ut_context *ctx, ui_view *box, int32_t code, ucbx_elasticity_fn callback);
int32_t ucbxpgl(ut_context *ctx, int32_t code, ucbx_stack *stack, int32_t direction, int32_t which, int16_t *length);
int32_t ucbxpge(ut_context *ctx, int32_t value, ucbx_stack *stack, int32_t direction, int8_t *elasticity);

// Tolerance: type 0 pixels, 1 percentage of the present length.
typedef struct ucbx_tolerance {
    uint8_t type;
    int32_t value;
} ucbx_tolerance;

typedef struct ucbx_attrs {
    uint32_t mask;
    ucbx_description *content;     // 0x01
    int32_t canresize;             // 0x02
    int32_t canremap;              // 0x04
    uint8_t lpolicy;               // 0x08
    uint8_t rpolicy;               // 0x10
    ucbx_tolerance lwtolerance;    // 0x20
    ucbx_tolerance lhtolerance;    // 0x40
    int32_t layoutdirection;       // 0x80
} ucbx_attrs;

enum { UCBX_SIZE_REQUEST = 36853 };

int32_t ucbxsu(ut_context *ctx);
ui_view_class *ucbxvc(ut_context *ctx);
ui_view *ucbxc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucbx_attrs *attrs);
int32_t ucbxs(ut_context *ctx, ui_view *box, const ucbx_attrs *attrs);
int32_t ucbxg(ut_context *ctx, ui_view *box, ucbx_attrs *attrs);
void ucbxf(ut_context *ctx, void *attrs);
uint32_t ucbxu(ut_context *ctx, void *attrs);
ucbx_stack *ucbxgc(ut_context *ctx, ui_view *box);
int32_t ucbxlo(ut_context *ctx, ui_view *box);

// Resource entries of the box.
int32_t ucbxrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
int32_t ucbxrsa(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t ucbxrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path);
int32_t ucbxrla(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t ucbxrlf(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
int32_t ucbxreg(ut_context *ctx);

// ---- Multi-line label ("mlabel") ----------------------------------------------------------
typedef struct ucml_attrs {
    uint32_t mask;
    int32_t alignment;       // 0x001: 1 left, 0 centred, 5 (or 255) justified, else right
    ui_string label;         // 0x002
    int32_t cwidth;          // 0x004: inner width in average character widths
    int32_t cheight;         // 0x008: inner height in lines
    int32_t compress;        // 0x010: a run of blanks between words counts as one
    int32_t wrap;            // 0x020: 0 none, 1 between words, 2 at any character
    ui_string delimiters;    // 0x040: a word may break after these
    int16_t innerspace;      // 0x080: margin left, right and above the text
    int32_t forcewrap;       // 0x100: a word wider than a line is cut
} ucml_attrs;

int32_t ucmlsu(ut_context *ctx);
ui_view_class *ucmlvc(ut_context *ctx);
ui_view *ucmlc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucml_attrs *attrs);
int32_t ucmls(ut_context *ctx, ui_view *view, const ucml_attrs *attrs);
int32_t ucmlg(ut_context *ctx, ui_view *view, ucml_attrs *attrs);
void ucmlf(ut_context *ctx, void *attrs);
uint32_t ucmlu(ut_context *ctx, void *attrs);
int32_t ucmlrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
int32_t ucmlrsa(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t ucmlrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path);
int32_t ucmlrla(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t ucmlreg(ut_context *ctx);

// ---- Hierarchical tree ("htree") ------------------------------------------------------------
// Node types 1 leaf, 2 open, 3 closed; states 1 normal, 2 disabled, 3 selected. The owner hears
// UCHT_NODE_OPEN (view, node, has-children flag) and UCHT_SELECTION (view, count, list).
typedef struct ucht_node ucht_node;
typedef int32_t (*ucht_icon_fn)(ut_context *ctx, ui_view *view, ucht_node *node, const ui_rect *icon, uint8_t type);

typedef struct ucht_attrs {
    uint32_t mask;
    uint32_t selection_count;     // 0x001
    ucht_node **selection;
    uint16_t indent;              // 0x002: characters per level
    ucht_icon_fn icon;            // 0x004
    int32_t iconindent;           // 0x008
    int32_t handlekeys;           // 0x010
    ui_string pathseparator;      // 0x020
    uint8_t pathorder;            // 0x040: 1 top-level first, 2 the node first
    uint8_t selectstyle;          // 0x080: 1 single, 2 multiple (creation only)
    int32_t vanishscroll;         // 0x100 (creation only)
} ucht_attrs;

typedef struct ucht_node_attrs {
    uint32_t mask;                // 0x1 label, 0x2 type, 0x4 name, 0x8 state
    ui_string label;
    ui_string name;
    uint8_t type;
    uint8_t state;
} ucht_node_attrs;

enum { UCHT_NODE_OPEN = 36854, UCHT_SELECTION = 36855 };

int32_t uchtsu(ut_context *ctx);
ui_view_class *uchtvc(ut_context *ctx);
ui_view *uchtc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucht_attrs *attrs);
int32_t uchts(ut_context *ctx, ui_view *view, const ucht_attrs *attrs);
int32_t uchtg(ut_context *ctx, ui_view *view, ucht_attrs *attrs);
void uchtf(ut_context *ctx, void *attrs);
uint32_t uchtu(ut_context *ctx, void *attrs);
ucht_node *uchtngr(ut_context *ctx, ui_view *view);
ucht_node *uchtngn(ut_context *ctx, ui_view *view, ucht_node *node, int32_t which);
ucht_node *uchtngp(ut_context *ctx, ui_view *view, ucht_node *node);
ui_string *uchtngl(ut_context *ctx, ui_view *view, ucht_node *node);
ui_string *uchtngm(ut_context *ctx, ui_view *view, ucht_node *node);
uint8_t uchtngt(ut_context *ctx, ui_view *view, ucht_node *node);
uint8_t uchtngs(ut_context *ctx, ui_view *view, ucht_node *node);
int32_t uchtnga(ut_context *ctx, ui_view *view, ucht_node *node, ucht_node_attrs *attrs);
int32_t uchtnsa(ut_context *ctx, ui_view *view, ucht_node *node, const ucht_node_attrs *attrs);
ucht_node *uchtni(ut_context *ctx, ui_view *view, ucht_node *reference, int32_t where, const ucht_node_attrs *attrs);
void uchtnd(ut_context *ctx, ui_view *view, ucht_node *node);
int32_t uchtnsc(ut_context *ctx, ui_view *view, ucht_node *parent, const ucht_node_attrs *children, int32_t count);
int32_t uchtnoc(ut_context *ctx, ui_view *view, ucht_node *node);
void uchtca(ut_context *ctx, ui_view *view);
int32_t uchtns(ut_context *ctx, ui_view *view, ucht_node *node);
int32_t uchtnss(ut_context *ctx, ui_view *view, ucht_node *node);
int32_t uchtnds(ut_context *ctx, ui_view *view, ucht_node *node);
void uchtda(ut_context *ctx, ui_view *view);
int32_t uchtnen(ut_context *ctx, ui_view *view, ucht_node *node);
int32_t uchtndi(ut_context *ctx, ui_view *view, ucht_node *node);
int32_t uchtgs(ut_context *ctx, ui_view *view, uint32_t *count, ucht_node ***list);
ui_string *uchtnp(ut_context *ctx, ui_view *view, ucht_node *node);
ucht_node *uchtnfn(ut_context *ctx, ui_view *view, const ui_string *path);
ucht_node *uchtfp(ut_context *ctx, ui_view *view, int16_t x, int16_t y);
int32_t uchtdic(ut_context *ctx, ui_view *view, ucht_node *node, const ui_rect *icon, uint8_t type);
int32_t uchtrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
int32_t uchtrsa(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t uchtrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path);
int32_t uchtrla(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t uchtreg(ut_context *ctx);

// ---- Table ("table") --------------------------------------------------------------------------
// A grid of text cells under column titles, edited through one text field per column laid over
// the current row. Cells are toolkit strings the table owns; what uctbg, uctbgrow, uctbgcel and
// uctballc hand out belongs to the caller. Status codes: 0, 1, 4 unsupported mask bit, 13 no
// memory, 17 row or column out of range.
typedef struct uctb_column {
    uint32_t mask;          // 0x1 width, 0x2 title, 0x4 alignment, 0x8 editable
    uint16_t width;         // pixels; 0 the title's length in widest characters
    ui_string title;
    uint32_t alignment;     // 0 centred, 1 left (default), 2 right
    int32_t editable;       // true when not given
} uctb_column;
typedef struct uctb_attrs {
    uint32_t mask;          // 0x1 columns (creation only), 0x2 rows, 0x4 fit columns, 0x8 current cell
    uint32_t column_count;
    uctb_column *columns;
    uint32_t row_count;
    ui_string **cells;      // row_count rows of column_count cells; a null text on set keeps the cell
    int32_t fitcols;
    int32_t current_row;    // read only
    int32_t current_column; // read only
} uctb_attrs;
enum { UCTB_CELL_CHANGED = 36863, UCTB_ROW_INSERTED = 36862, UCTB_ROW_DELETED = 36861, UCTB_ROW_DUPLICATED = 36860 };
int32_t uctbsu(ut_context *ctx);
ui_view_class *uctbvc(ut_context *ctx);
ui_view *uctbc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const uctb_attrs *attrs);
int32_t uctbs(ut_context *ctx, ui_view *view, const uctb_attrs *attrs);
int32_t uctbg(ut_context *ctx, ui_view *view, uctb_attrs *attrs);
void uctbf(ut_context *ctx, void *attrs);
ui_string **uctballc(ut_context *ctx, uint32_t rows, uint32_t columns);
void uctbfrec(ut_context *ctx, ui_string **cells, uint32_t rows, uint32_t columns, int32_t clear);
int32_t uctbgrow(ut_context *ctx, ui_view *view, uint32_t row, ui_string *out);
int32_t uctbgcel(ut_context *ctx, ui_view *view, uint32_t row, uint32_t column, ui_string *out);
int32_t uctbscel(ut_context *ctx, ui_view *view, uint32_t row, uint32_t column, const ui_string *text);
int32_t uctbrins(ut_context *ctx, ui_view *view);
int32_t uctbrdel(ut_context *ctx, ui_view *view);
int32_t uctbrdup(ut_context *ctx, ui_view *view);
int32_t uctbmnr(ut_context *ctx, ui_view *view);
int32_t uctbmpr(ut_context *ctx, ui_view *view);
int32_t uctbmns(ut_context *ctx, ui_view *view);
int32_t uctbmps(ut_context *ctx, ui_view *view);
int32_t uctbrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
int32_t uctbrsa(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t uctbrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path);
int32_t uctbrla(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t uctbreg(ut_context *ctx);
// ---- Tree diagram ("tree") ---------------------------------------------------------------------
// Boxes joined by lines, laid out horizontally (1), vertically (2) or as a chart (3). The owner
// builds the nodes and may give callbacks for a node's size, its drawing and its connection
// line; it hears UCTR_PRESS, UCTR_MOTION, UCTR_RELEASE and UCTR_SELECTED with (node, click
// count, x, y) in canvas coordinates.
typedef struct uctr_node uctr_node;
typedef struct uctr_attrs uctr_attrs;
typedef int32_t (*uctr_size_fn)(ut_context *ctx, ui_view *view, uctr_node *node, const uctr_attrs *attrs,
                                int32_t depth, int16_t *width, int16_t *height);
typedef int32_t (*uctr_draw_node_fn)(ut_context *ctx, ui_view *view, uctr_node *node, const ui_rect *box,
                                     const uctr_attrs *attrs, int32_t highlighted, int32_t outline);
typedef int32_t (*uctr_draw_line_fn)(ut_context *ctx, ui_view *view, uctr_node *node, const ui_rect *parent_box,
                                     const ui_rect *box, const uctr_attrs *attrs);
typedef void (*uctr_free_fn)(ut_context *ctx, uintptr_t data);
struct uctr_attrs {
    uint32_t mask;
    uint8_t direction;             // 0x1: 2 when not given
    uint8_t rootalign;             // 0x2: 1 start, 2 centre, 3 end
    int32_t inverted;              // 0x4
    uint8_t displaylevel;          // 0x8: levels below the top node; 255 all
    uctr_node *root;               // 0x10: also the top node
    uctr_node *top;                // 0x20: none the root
    uctr_node *selected;           // 0x40
    int32_t hlrecursive;           // 0x80
    uctr_size_fn size;             // 0x100: null 20 by 20
    uctr_draw_node_fn draw_node;   // 0x200: null uctrdnd
    uctr_draw_line_fn draw_line;   // 0x400: null uctrdlc
    uctr_free_fn free_data;        // 0x800
    int16_t hgap, vgap;            // 0x1000
    int16_t left, top_margin;      // 0x2000
    int16_t right, bottom;         // 0x4000
    int16_t diagram_width, diagram_height;   // 0x8000, read only
    int32_t xordrag;               // 0x10000: a dragged node shows an inverted outline
    int16_t hstep, vstep;          // 0x20000: scroll bar line steps
};
typedef struct uctr_node_attrs {
    uint32_t mask;                 // 0x1 data, 0x2 children area, 0x4 box, 0x10 expanded
    uintptr_t data;
    ui_rect children;              // read only
    ui_rect box;                   // read only
    int32_t expanded;
} uctr_node_attrs;
enum { UCTR_PRESS = 32774, UCTR_MOTION = 32775, UCTR_RELEASE = 32776, UCTR_SELECTED = 32777 };
int32_t uctrsu(ut_context *ctx);
ui_view_class *uctrvc(ut_context *ctx);
ui_view *uctrc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const uctr_attrs *attrs);
int32_t uctrs(ut_context *ctx, ui_view *view, const uctr_attrs *attrs);
int32_t uctrg(ut_context *ctx, ui_view *view, uctr_attrs *attrs);
uint32_t uctru(ut_context *ctx, void *attrs);
void uctrf(ut_context *ctx, void *attrs);
uctr_node *uctrgr(ut_context *ctx, ui_view *view);
int32_t uctrrf(ut_context *ctx, ui_view *view);
uctr_node *uctrnc(ut_context *ctx, ui_view *view, uctr_node *relative, int32_t where, const uctr_node_attrs *attrs);
int32_t uctrnat(ut_context *ctx, ui_view *view, uctr_node *relative, int32_t where, uctr_node *node);
void uctrndt(ut_context *ctx, ui_view *view, uctr_node *node);
void uctrnd(ut_context *ctx, ui_view *view, uctr_node *node);
int32_t uctrnsa(ut_context *ctx, ui_view *view, uctr_node *node, const uctr_node_attrs *attrs);
int32_t uctrnga(ut_context *ctx, ui_view *view, uctr_node *node, uctr_node_attrs *attrs);
uctr_node *uctrngp(ut_context *ctx, ui_view *view, uctr_node *node);
uctr_node *uctrngn(ut_context *ctx, ui_view *view, uctr_node *node, int32_t which);
uintptr_t uctrngd(ut_context *ctx, ui_view *view, uctr_node *node);
int32_t uctrns(ut_context *ctx, ui_view *view, uctr_node *node);
int32_t uctrno(ut_context *ctx, ui_view *view, uctr_node *node);
uctr_node *uctrfi(ut_context *ctx, ui_view *view, int16_t x, int16_t y);
int32_t uctrnad(ut_context *ctx, ui_view *view, uctr_node *node, int32_t box_only);
int32_t uctrdnd(ut_context *ctx, ui_view *view, uctr_node *node, const ui_rect *box, const uctr_attrs *attrs,
                int32_t highlighted, int32_t outline);
int32_t uctrdlc(ut_context *ctx, ui_view *view, uctr_node *node, const ui_rect *parent_box, const ui_rect *box,
                const uctr_attrs *attrs);
int32_t uctrdls(ut_context *ctx, ui_view *view, uctr_node *node, const ui_rect *parent_box, const ui_rect *box,
                const uctr_attrs *attrs);
int32_t uctrrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
int32_t uctrrsa(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t uctrrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path);
int32_t uctrrla(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
void uctrrfa(ut_context *ctx, void *record);
int32_t uctrrr(ut_context *ctx);
// ---- Edit list ("elist") ------------------------------------------------------------------
// Its items travel on the clipboard as the plain text "a, b" and in the private format
// "Editable List" (code "UCEL"): a 16-bit item count, then per item its 16-bit length and
// character set and its bytes in 16-bit pairs (first byte high), then zero padding.
typedef struct ucel_attrs {
    uint32_t mask;
    ui_tlist_attrs *tlist;   // 0x01: the inner list's attributes
    int32_t canadd;          // 0x02: paste may add items
    int32_t candelete;       // 0x04: cut and clear may remove items
} ucel_attrs;

int32_t ucelsu(ut_context *ctx);
ui_view_class *ucelvc(ut_context *ctx);
ui_view *ucelc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucel_attrs *attrs);
int32_t ucels(ut_context *ctx, ui_view *view, const ucel_attrs *attrs);
int32_t ucelg(ut_context *ctx, ui_view *view, ucel_attrs *attrs);
void ucelf(ut_context *ctx, ucel_attrs *attrs);
uint32_t ucelu(ut_context *ctx, void *attrs);
int32_t ucelin(ut_context *ctx, ui_view *view, int32_t index, const ui_string *text);
int32_t uceldl(ut_context *ctx, ui_view *view, int32_t index, int32_t count);
int32_t ucelse(ut_context *ctx, ui_view *view, int32_t index);
int32_t ucelds(ut_context *ctx, ui_view *view, int32_t index);
int32_t ucelda(ut_context *ctx, ui_view *view);
int32_t ucelgi(ut_context *ctx, ui_view *view, int32_t index, ui_string *text);
int32_t ucelgc(ut_context *ctx, ui_view *view);
int32_t ucelno(ut_context *ctx, ui_view *view);
int32_t ucelrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
int32_t ucelrsa(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t ucelrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path);
int32_t ucelrla(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
void ucelrfr(ut_context *ctx, void *record);
int32_t ucelreg(ut_context *ctx);

// ---- Radio group ("radiog") ---------------------------------------------------------------
typedef struct ucrg_attrs {
    uint32_t mask;
    int32_t selected;          // 0x1: the selected button, -1 none
    uint32_t button_count;     // 0x2
    ui_string *labels;         // 0x2: one per button
    uint32_t columns;          // 0x4: buttons per row of a horizontal group, 0 one row
    int32_t horizontal;        // 0x4
    int32_t *enabled;          // 0x8: one per button
} ucrg_attrs;

enum { UCRG_SELECTION_CHANGED = 36859 };

int32_t ucrgsu(ut_context *ctx);
ui_view_class *ucrgvc(ut_context *ctx);
ui_view *ucrgc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucrg_attrs *attrs);
int32_t ucrgs(ut_context *ctx, ui_view *view, const ucrg_attrs *attrs);
int32_t ucrgg(ut_context *ctx, ui_view *view, ucrg_attrs *attrs);
void ucrgf(ut_context *ctx, void *attrs);
uint32_t ucrgu(ut_context *ctx, void *attrs);
int32_t ucrgno(ut_context *ctx, ui_view *view);
int32_t ucrgrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
int32_t ucrgrsa(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t ucrgrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path);
int32_t ucrgrla(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
int32_t ucrgreg(ut_context *ctx);

// ---- Icon push button ("iconpb") -----------------------------------------------------------
typedef struct ucip_attrs {
    uint32_t mask;
    ui_string icon;            // 0x1: a name the toolkit's icon calls resolve
} ucip_attrs;
enum { UCIPA_ICON = 0x1 };

enum { UCIP_PRESSED = 36858, UCIP_LEFT = 36856, UCIP_ENTERED = 36857, UCIP_ACTIVATED = 36848 };

int32_t ucipsu(ut_context *ctx);
ui_view_class *ucipvc(ut_context *ctx);
ui_view *ucipc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucip_attrs *attrs);
int32_t ucips(ut_context *ctx, ui_view *view, const ucip_attrs *attrs);
int32_t ucipg(ut_context *ctx, ui_view *view, ucip_attrs *attrs);
void ucipf(ut_context *ctx, ucip_attrs *attrs);
uint32_t ucipu(ut_context *ctx, void *attrs);
int32_t ucipno(ut_context *ctx, ui_view *view);

// ---- Status window ------------------------------------------------------------------------
typedef struct ucsw_window ucsw_window;
typedef void (*ucsw_callback)(ut_context *ctx, ucsw_window *window, void *user_data);

typedef struct ucsw_attrs {
    uint32_t mask;
    ui_string title;              // 0x2
    int16_t x, y;                 // 0x4
    int16_t width, height;        // 0x8: once given, no longer sized to the parts
    int32_t foreground;           // 0x10
    int32_t background;           // 0x20
    ui_font *font;                // 0x40
    uint16_t parts;               // 0x1: 0x1 bar and percentage, 0x2 second message, 0x4 Cancel, 0x8 first message
    uint16_t percent;             // 0x80: at most 100
    ui_string second_message;     // 0x100
    ui_string button_label;       // 0x200
    ui_string first_message;      // 0x2000
    void *user_data;              // 0x400
    ucsw_callback cancel;         // 0x800
    ucsw_callback idle;           // 0x1000
    uint16_t bar_modes[2];        // 0x4000
} ucsw_attrs;

ucsw_window *ucswc(ut_context *ctx, const ucsw_attrs *attrs);
int32_t ucsws(ut_context *ctx, ucsw_window *window, const ucsw_attrs *attrs);
int32_t ucswg(ut_context *ctx, ucsw_window *window, ucsw_attrs *attrs);
void ucswf(ut_context *ctx, ucsw_attrs *attrs);
void ucswru(ut_context *ctx, ucsw_window *window);
void ucswhi(ut_context *ctx, ucsw_window *window);
void ucswd(ut_context *ctx, ucsw_window *window);

#ifdef __cplusplus
}
#endif
