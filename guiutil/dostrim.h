// dostrim, the GUI utility controls: the tab control (tab_control.cpp) and the outliner, a
// tree and list view with node classes, superclasses and split panes (outliner*.cpp).
#pragma once

#include <stdint.h>

#include "kolvane.h"

#ifdef __cplusplus
extern "C" {
#endif

// A tab control's attributes: the tab labels (0x1), the current tab (0x2) and the names of
// the views shown for each tab (0x4), looked up among the views below the control's parent.
typedef struct uc_tab_attrs {
    uint32_t mask;
    uint16_t item_count;
    ui_string *items;          // 0x1
    uint16_t value_index;      // 0x2
    uint16_t page_count;
    ui_string *pages;          // 0x4
} uc_tab_attrs;

// The derived event a click on the tab row hands to the control's owner.
enum { UC_TAB_CLICKED = 36602 };

// The "tabcontrol" class, registered with the application on first use; null on failure.
ui_view_class *uctcvc(ut_context *context);
// 0 when the class is available, 1 otherwise.
int uctcsu(ut_context *context);
ui_view *uctcc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const uc_tab_attrs *attrs);
// 0, 13 when a copy of a text cannot be made, 17 for a view that is no tab control.
int uctcs(ut_context *context, ui_view *view, const uc_tab_attrs *attrs);
// Fresh copies of the fields asked for, freed with uctcf.
int uctcg(ut_context *context, ui_view *view, uc_tab_attrs *attrs);
void uctcf(ut_context *context, uc_tab_attrs *attrs);
void uctcu(ut_context *context, uc_tab_attrs *attrs);
int uctcsi(ut_context *context, ui_view *view, uint16_t index);
// The current tab, 0 for a view without a tab control's record.
uint16_t uctcgi(ut_context *context, ui_view *view);
// Selects the tab whose label names the page view among the views below the control's
// parent: uctcsi's result, or 1 when no label does.
int uctcnp(ut_context *context, ui_view *view, ui_view *page);

// ---- The pop-up list ----------------------------------------------------------------------
// An entry of a pop-up list (the caller's memory): kind 3 is a separator; others show their
// text and report their id when chosen.
typedef struct ucpm_entry {
    int32_t kind;
    int32_t reserved;
    uint16_t id;
    int32_t reserved2;
    ui_string text;
} ucpm_entry;
typedef struct ucpm_list {
    int32_t count;
    ucpm_entry **entries;
} ucpm_list;

// The event the owning view receives when an entry was chosen: word 1 the list's view, word 2
// the entry's id. A cancelled list sends nothing.
enum { UCPM_CHOSEN = 33535 };

// Opens the list at a point of the owning view (its coordinates) and returns at once: 0, or 1
// when it cannot be opened.
int ucpmru(ut_context *context, const ucpm_list *list, int16_t x, int16_t y, ui_view *owner);

// ---- The outliner ------------------------------------------------------------------------
typedef struct vusk_outliner vusk_outliner;    // the outliner record, the view's class data
typedef struct vusk_node vusk_node;
typedef struct vusk_class vusk_class;
typedef struct vusk_superclass vusk_superclass;

// An outliner rectangle: 32-bit, so that trees taller than toolkit coordinates reach fit.
typedef struct vusk_rect { int32_t x, y, width, height; } vusk_rect;

// One of a node's six display items: kind 1 text, 2 icon, 3 expand box. A text item holds its
// text (length -1 for a terminated text) and its length in value; an icon item holds its
// index in the superclass's icon table in value. Flags: 0x1 shown, 0x2 title, 0x80 carries
// the highlight, 0x100 a separator line after it; editor kinds 0x4, 0x200, 0x400, 0x800, 0x1000.
typedef struct vusk_item {
    uint8_t kind;
    ui_string text;
    int32_t value;
    uint32_t flags;
    int32_t rel_x, rel_y, extent;   // written by the layout for the painter
    int32_t x, y, width, height;    // absolute place in outliner coordinates
    int32_t reserved;
    intptr_t editor_value;
} vusk_item;

enum { VUSK_ITEMS = 6 };

// Node attribute record, masked: 0x20 class, 0x1 user data, 0x40 font index, 0x2 subtree
// area (get), 0x4 bounds (get), 0x8 state, 0x10 item count and items, 0x80 value list,
// 0x100 value index, 0x200 editor text.
typedef struct vusk_node_attrs {
    uint32_t mask;
    vusk_class *node_class;
    intptr_t user_data;
    uint8_t font_index;
    vusk_rect subtree;
    vusk_rect bounds;
    uint32_t state;
    int32_t item_count;
    vusk_item *items;
    ui_string *values;
    int32_t value_count;
    int32_t value_index;
    ui_string editor_text;
} vusk_node_attrs;

// The event record handed to class, superclass and owner handlers.
typedef struct vusk_event {
    uint32_t code;
    ui_view *view;
    uint8_t source;
    vusk_node *node;
    uint16_t flags;
    int32_t reserved;
    uint32_t modifiers;
    vusk_node **selection;
    int32_t answer;
    intptr_t param[13];
} vusk_event;

typedef int (*vusk_init_fn)(ut_context *, ui_view *, vusk_class *, vusk_node *, void *create_argument,
                            intptr_t user_data, vusk_node_attrs *);
typedef int (*vusk_handler_fn)(ut_context *, ui_view *, vusk_class *, vusk_event *, intptr_t user_data);
typedef int (*vusk_destroy_fn)(ut_context *, ui_view *, vusk_class *, intptr_t user_data);
typedef int (*vusk_super_handler_fn)(ut_context *, ui_view *, vusk_superclass *, vusk_event *, intptr_t user_data);
typedef int (*vusk_super_destroy_fn)(ut_context *, ui_view *, vusk_superclass *, intptr_t user_data);

// Node class attributes: 0x1 name, 0x2 label, 0x4 superclass, 0x8 user data, 0x10 init,
// 0x20 handler, 0x40 destroy.
typedef struct vusk_class_attrs {
    uint32_t mask;
    const char *name;
    const char *label;
    vusk_superclass *superclass;
    intptr_t user_data;
    vusk_init_fn init;
    vusk_handler_fn handler;
    vusk_destroy_fn destroy;
} vusk_class_attrs;

// A superclass's icon entry (the caller's memory): a toolkit icon name, then its size; a
// size of 0 is asked of the toolkit at creation.
typedef struct vusk_icon {
    ui_string name;
    int16_t width, height;
} vusk_icon;

// Superclass attributes: 0x1 name, 0x2 flags (0x1 head of the list), 0x4 user data,
// 0x8 handler, 0x10 destroy, 0x20 icon table and count.
typedef struct vusk_superclass_attrs {
    uint32_t mask;
    const char *name;
    uint32_t flags;
    intptr_t user_data;
    vusk_super_handler_fn handler;
    vusk_super_destroy_fn destroy;
    vusk_icon *icons;
    int32_t icon_count;
} vusk_superclass_attrs;

// Outliner attribute record, masked; fields in the order of their mask bits' table.
typedef struct vusk_attrs {
    uint32_t mask;
    uint8_t direction;                  // 0x1 kind 1..7
    uint8_t rootalign;                  // 0x2
    int32_t inverted;                   // 0x4
    uint8_t displaylevel;               // 0x8
    vusk_node *root;                    // 0x10
    int32_t splitmode;                  // 0x4000
    int32_t ascend;                     // 0x8000
    int32_t hlrecurive;                 // 0x20
    int16_t inspwd, inspht;             // 0x40
    ui_font *fonts[2];                  // 0x100000
    uint8_t font_count;
    int16_t topleftx, toplefty;         // 0x80
    int16_t botxright, botyright;       // 0x100
    int16_t indent;                     // 0x1000
    int32_t content_width, content_height;   // 0x2000, get only
    uint8_t xordrag;                    // 0x200
    int16_t hsbincrement, vsbincrement; // 0x400
    int32_t scroll_x, scroll_y, visible_width, visible_height, content_x, content_y;  // 0x2000
    int32_t context;                    // 0x10000
    uint16_t kbase;                     // 0x20000
    uint16_t mbase, mlast;              // 0x40000
    void *key_bindings;                 // 0x80000
    ui_string class_name;               // 0x200000, get only
    int32_t casefold;                   // 0x400000
    ui_view *search_field;              // 0x800000
    int32_t foreground, background;     // 0x1000000, get only
    ui_view *path_list;                 // 0x2000000
    vusk_class *default_class;          // 0x4000000
    ui_view *toolbar2, *toolbar1;       // 0x800000, with the search field
    void *popup;
    void *commands;
    uint16_t command_count;
} vusk_attrs;

// Outliner event codes the Parts of this library send themselves.
enum {
    VUSK_MAY_SELECT = 0x8005, VUSK_SELECTED = 0x8006, VUSK_ACTIVATED = 0x8007, VUSK_TOGGLE_SELECTED = 0x8008,
    VUSK_RANGE_SELECTED = 0x8009, VUSK_DESELECTED = 0x800A, VUSK_CLEARED = 0x800B, VUSK_MEASURE = 0x800D,
    VUSK_PLACED = 0x800E, VUSK_PAINT = 0x800F, VUSK_FOCUS_SHOWN = 0x8010, VUSK_FREED = 0x8012,
    VUSK_LINK = 0x8017, VUSK_OPEN = 0x802F, VUSK_CLOSE = 0x8030, VUSK_TOGGLE = 0x8033,
    VUSK_SENSITIVITY = 0x804A, VUSK_BEFORE_COMMAND = 0x8055, VUSK_AFTER_COMMAND = 0x8056,
    VUSK_SELECTION_CHANGED = 0x8057,
};

// Outliner record, attributes, lifecycle.
ui_view_class *vuskvc(ut_context *context);
int vusksu(ut_context *context);
ui_view *vuskc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, vusk_attrs *attrs);
int vusks(ut_context *context, ui_view *view, const vusk_attrs *attrs);
int vuskg(ut_context *context, ui_view *view, vusk_attrs *attrs);
void vusku(ut_context *context, vusk_attrs *attrs);
void vuskf(ut_context *context, vusk_attrs *attrs);
vusk_node *vuskgr(ut_context *context, ui_view *view);
int vuskgm(ut_context *context, ui_view *view, ui_size_request *size);
void vuskfo(ut_context *context, ui_view *view);

// Node classes and events.
vusk_class *vuskcc(ut_context *context, ui_view *view, const vusk_class_attrs *attrs);
int vuskcd(ut_context *context, ui_view *view, vusk_class *node_class);
int vuskcg(ut_context *context, ui_view *view, vusk_class *node_class, vusk_class_attrs *attrs);
void vuskccf(ut_context *context, vusk_class_attrs *attrs);
vusk_class *vuskcfd(ut_context *context, ui_view *view, const char *name);
int vuskcde(ut_context *context, ui_view *view, vusk_class *node_class, vusk_event *event);
int vuskcia(ut_context *context, ui_view *view, vusk_class *node_class, vusk_node *node, void *create_argument,
            vusk_node_attrs *attrs);
vusk_superclass *vuskcgs(ut_context *context, ui_view *view, vusk_class *node_class);
ui_view *vuskcgo(ut_context *context, vusk_class *node_class);
// out (may be null): the final flags in out[0], the answer in out[1].
int vuskese(ut_context *context, ui_view *view, vusk_node *node, uint32_t code, int32_t x, int32_t y,
            intptr_t value, void *extra, uint16_t flags, int32_t *out);

// Commands, keys and menu commands: 1 when some handler or the default handling handled the
// command. vuskeke also answers 1 while a key sequence of the bindings is incomplete; the
// outliner's key bindings (attribute 0x80000) are a binding state of the utility layer.
int vuskesv(ut_context *context, vusk_outliner *outliner, uint32_t code, intptr_t value, intptr_t data,
            void *extra, uint16_t flags);
int vuskeke(ut_context *context, ui_view *view, ui_event *key);
int vuskemh(ut_context *context, ui_view *view, uint32_t menu_command, void *extra, uint32_t flags);

// Mouse, drag and drop: the node at a point in outliner coordinates; drop tracking (finish:
// remove the feedback); the event handler of the panes' content views.
vusk_node *vuskfi(ut_context *context, ui_view *view, int32_t x, int32_t y, int any);
void vuskdx(ut_context *context, vusk_outliner *outliner, vusk_node *node, int pane, int finish);
int vusked(ut_context *context, ui_event *event, vusk_outliner *outliner);

// In-place editing of a node's text item (index 7: its first editable text item). vusksf: 0
// started, 1 refused; vuskef: 1 when the validation refused and the end was not forced;
// vuskval: 1 when the class refused the text. vusket is the handler of the in-place fields.
int vuskeed(ut_context *context, ui_view *view, vusk_node *node, int32_t index);
int vusksf(ut_context *context, ui_view *view, vusk_node *node, const vusk_rect *rect, const char *text,
           int32_t length, ui_font *font, int32_t limit, int select_all);
int vuskef(ut_context *context, ui_view *view, int validate, int force);
int vuskval(ut_context *context, ui_view *view);
int vusksev(ut_context *context, vusk_outliner *outliner);
int vusket(ut_context *context, ui_event *event, vusk_outliner *outliner);
// The handler of the in-place pop lists and combo boxes, and the step to the next (forward)
// or previous entry of the pop list being edited.
int vuskepe(ut_context *context, ui_event *event, vusk_outliner *outliner);
int vuskepa(ut_context *context, ui_view *view, int forward);
// The handler of the "..." buttons beside the fields of items flagged 0x800: a press, or
// Enter on the button, is the item action 0x8047 for the edited node.
int vuskepb(ut_context *context, ui_event *event, vusk_outliner *outliner);
void vusketm(void);

// Path list, search and filter. vuskos: the match (selected when asked) or null; without a
// text, the last text typed into the search field. vuskofn: mode 1 asks the ancestors too,
// 2 shows the ancestors of a shown node, 3 shows a folder exactly when a child is shown.
void vuskepl(ut_context *context, vusk_outliner *outliner, vusk_node *node);
int vuskep(ut_context *context, ui_event *event, vusk_outliner *outliner);
int vuskest(ut_context *context, ui_event *event, vusk_outliner *outliner);
vusk_node *vuskos(ut_context *context, ui_view *view, const char *text, vusk_node *start, int forward,
                  int skip_start, int select);
int vuskofn(ut_context *context, ui_view *view, vusk_node *node, void *extra, int mode, int immediate);

// Outliners in resource files: the entries vuskrr registers with the resource manager for
// the "outliner" class. The save-view entry writes the rows of mask 0x7ef only.
typedef struct rem_node rem_node;
int32_t vuskrr(ut_context *context);
int32_t vuskrsv(ut_context *context, ui_view *view, rem_node *start, const char *path);
int32_t vuskrsa(ut_context *context, ui_palette *ignored, void *record, rem_node *start, const char *path);
int32_t vuskrlv(ut_context *context, ui_view **view, ui_view *parent, rem_node *start, const char *path);
int32_t vuskrla(ut_context *context, ui_palette *ignored, void *record, rem_node *start, const char *path);
void vuskrfa(ut_context *context, void *record);

// Nodes and display order.
vusk_node *vusknc(ut_context *context, ui_view *view, vusk_class *node_class, void *create_argument,
                  vusk_node *relative, uint8_t position);
int vusknat(ut_context *context, ui_view *view, vusk_node *relative, uint8_t position, vusk_node *node);
vusk_outliner *vuskndt(ut_context *context, ui_view *view, vusk_node *node);
void vusknd(ut_context *context, ui_view *view, vusk_node *node);
void vusknsl(ut_context *context, ui_view *view, vusk_node_attrs *attrs);
int vusknsa(ut_context *context, ui_view *view, vusk_node *node, const vusk_node_attrs *attrs);
int vusknga(ut_context *context, ui_view *view, vusk_node *node, vusk_node_attrs *attrs);
intptr_t vuskngd(ut_context *context, ui_view *view, vusk_node *node);
vusk_class *vuskngc(ut_context *context, ui_view *view, vusk_node *node);
vusk_node *vuskngp(ut_context *context, ui_view *view, vusk_node *node);
vusk_superclass *vuskngu(ut_context *context, ui_view *view, vusk_node *node);
vusk_node *vuskngn(ut_context *context, ui_view *view, vusk_node *node, int relation);
vusk_node *vusknhn(ut_context *context, ui_view *view, vusk_node *node, int relation);
int vusknsv_IsVisible(ut_context *context, vusk_outliner *outliner, vusk_node *node);
int vuskniv(ut_context *context, ui_view *view, vusk_node *node);
int vusknis(ut_context *context, ui_view *view, vusk_node *node);
int vusknia(ut_context *context, ui_view *view, vusk_node *ancestor, vusk_node *node);
int vusknas(ut_context *context, ui_view *view, vusk_node *node);
int vusknds(ut_context *context, ui_view *view, vusk_node *node);
int32_t vuskngo(ut_context *context, ui_view *view, vusk_node *node);
void vusknce(ut_context *context, ui_view *view, vusk_node *source, vusk_node *target);

// Node state, selection calls and geometry.
int vusknsn(ut_context *context, ui_view *view, vusk_node *node, uint32_t bits, int on);
int vuskne(ut_context *context, ui_view *view, vusk_node *node, uint8_t mode);
int vusknv(ut_context *context, ui_view *view, vusk_node *node);
void vuskns(ut_context *context, ui_view *view, vusk_node *node, uint8_t mode, int notify);
uint8_t vuskngs(ut_context *context, ui_view *view, vusk_node *node);
int vusknsf(ut_context *context, ui_view *view, vusk_node *node, int32_t item, uint32_t bits, int on);
uint8_t vuskncl_ClosestBoundary(ut_context *context, vusk_outliner *outliner, vusk_node *node, int32_t x, int32_t y);
uint8_t vuskncb(ut_context *context, ui_view *view, vusk_node *node, int32_t x, int32_t y);
void vuskngb(ut_context *context, ui_view *view, vusk_node *node, uint8_t position, vusk_rect *out);
int32_t vuskngr(ut_context *context, vusk_outliner *outliner, vusk_node *node, int32_t x, int32_t y);
void vusknad(ut_context *context, ui_view *view, vusk_node *node, int own_box_only);

// Superclasses.
vusk_superclass *vuskscr(ut_context *context, ui_view *view, const vusk_superclass_attrs *attrs);
int vusksdt(ut_context *context, ui_view *view, vusk_superclass *superclass);
vusk_superclass *vusksfd(ut_context *context, ui_view *view, const char *name);
int vusksg(ut_context *context, ui_view *view, vusk_superclass *superclass, vusk_superclass_attrs *attrs);
vusk_superclass *vusksgn(ut_context *context, ui_view *view, vusk_superclass *superclass);
void vuskscf(ut_context *context, vusk_superclass_attrs *attrs);
int vusksde(ut_context *context, ui_view *view, vusk_superclass *superclass, vusk_event *event);
vusk_icon *vusksgi(ut_context *context, ui_view *view, vusk_superclass *superclass, int32_t index);

// Update state and helpers.
void vuskuss(ut_context *context, ui_view *view, uint32_t bit, int on);
uint32_t vuskugs(ut_context *context, ui_view *view);
void vuskusm(ut_context *context, ui_view *view, int forced);
vusk_node *vuskugw(ut_context *context, ui_view *view, vusk_node *node);
void vuskurc(ui_rect *out, const vusk_rect *rect, const int32_t *pane_offsets);
void vuskuru(vusk_rect *out, const ui_rect *rect, const int32_t *pane_offsets);
void vuskurx(vusk_rect *out, const vusk_rect *a, const vusk_rect *b, int mode);
void vuskurn(vusk_rect *out, const vusk_rect *a, const vusk_rect *b);
int vuskuco(int32_t *base, int16_t *offset, int32_t view_length, int32_t start, int32_t content_length);
void vuskugv(const char **title, int32_t numbers[6]);
extern const uint16_t vuskump[23];

// Layout, refresh and damage.
int vuskrf(ut_context *context, ui_view *view, int remeasure);
int vuskirf(ut_context *context, ui_view *view, vusk_node *node);
void vuskod_AddDamage(ut_context *context, vusk_outliner *outliner, vusk_node *node, int own_box_only);
void vuskou_Deupdate(vusk_outliner *outliner, vusk_node *node);

// Panes and scrolling.
int vusksc(ut_context *context, vusk_outliner *outliner, const ui_rect *rect, int template_pane);
void vusksd(ut_context *context, vusk_outliner *outliner, int index);
int vuskusc(ut_context *context, vusk_outliner *outliner, int adjust);
int32_t vuskac(ut_context *context, vusk_outliner *outliner, int pane, int32_t visible_width,
               int32_t visible_height, int32_t dx, int32_t dy);
void vuskas(ut_context *context, vusk_outliner *outliner, int pane, const vusk_rect *rect);
int vuskeup(ut_context *context, vusk_outliner *outliner, int pane);
void vuskrz(ut_context *context, vusk_outliner *outliner, int16_t width, int16_t height);
void vuskosf(ut_context *context, vusk_outliner *outliner);
ui_view *vusklc(ut_context *context, vusk_outliner *outliner, int32_t position, int32_t length);
void vuskodl(ut_context *context, vusk_outliner *outliner, ui_view *bar, int erase);
void vuskar(ut_context *context, const ui_rect *rect, int plain);
int vuskesb(ut_context *context, ui_event *event, vusk_outliner *outliner);
int vuskfp(ut_context *context, vusk_outliner *outliner, int32_t *x, int32_t *y, int *inside);

// Painting.
void vuskrd(ut_context *context, vusk_outliner *outliner, vusk_node *node, int level, int parent_highlighted,
            const vusk_rect *clip);
vusk_node *vuskglk(ut_context *context, vusk_outliner *outliner, vusk_node *node);
int vuskpc(ut_context *context, vusk_outliner *outliner);
void vuskeip(ut_context *context, vusk_outliner *outliner, int pane, const ui_rect *damage);
void vuskedp(ut_context *context, vusk_outliner *outliner, int pane, const ui_rect *damage);

// Selection.
int vuskoe(ut_context *context, vusk_outliner *outliner, vusk_node *node, int notify);
vusk_node *vuskgs(ut_context *context, ui_view *view, vusk_node *node);
vusk_node *vuskgrs(ut_context *context, ui_view *view);
vusk_node **vuskgsa(ut_context *context, ui_view *view, int32_t *count, int skip_under_selected, int resort,
                    int flagged);
void vuskfre(ut_context *context, void *any, vusk_node **array);
int vuskss(ut_context *context, ui_view *view, vusk_node **nodes, int32_t count);
void vusksos(ut_context *context, ui_view *view, int ascend);
int32_t vuskogo_GetOrder(vusk_outliner *outliner, vusk_node *node);
int vuskdd(ut_context *context, ui_view *view, vusk_node *node, int include_node, int queue);
void vuskdc(ut_context *context, vusk_outliner *outliner, vusk_node *node, int force);
int vuskec(ut_context *context, ui_event *event, vusk_outliner *outliner);

// ---- The property inspector ------------------------------------------------------------
// Rows are outliner nodes of the inspector's row class; a row description is also the record
// of the row get and set calls. Mask bits: 0x1 kind (0 root, 1 category, 2 property), 0x4
// name, 0x8 key (0 none), 0x2 level (building a sheet), 0x20 icon index, 0x40 editor type
// (0 none, 1 text field, 2 pop list, 3 combo box, 4 field with a button, 5 the fifth editor),
// 0x80 row flags (0x2 hidden, 0x4 expanded, 0x8 not edited), 0x100 editor value, 0x10 value
// text, 0x200 value list and count, 0x400 value index (-1 none).
typedef struct ucpi_inspector ucpi_inspector;
typedef struct ucpi_row_desc {
    uint16_t mask;
    uint8_t kind;
    const char *name;
    int32_t key;
    uint8_t level;
    uint8_t icon;
    uint8_t editor;
    uint8_t flags;
    intptr_t editor_value;
    const char *value;
    ui_string *values;
    int32_t value_count;
    int32_t value_index;
} ucpi_row_desc;

// What the owner hears: reason 1 focus or command sensitivity (second: the sensitivity word),
// 2 activated or item action, 3 row freed, 4 may select, 5 may edit, 6 edited (second: the
// text, third: the value index), 7 edit ended, 8 help; data: the rows, a null-terminated array.
// For row events the result becomes the event's answer.
typedef struct ucpi_note {
    int32_t reason;
    ucpi_inspector *inspector;
    void *data;
    intptr_t second, third;
    int32_t result;
} ucpi_note;
typedef int (*ucpi_owner_fn)(ut_context *, ucpi_note *, intptr_t owner_data);

// Inspector attributes: 0x1 root row, 0x2 both fonts, 0x4 search field, 0x8 owner callback,
// 0x10 owner data, 0x20 the widest name (the name column's limit is three indents more).
typedef struct ucpi_attrs {
    uint32_t mask;
    vusk_node *root;
    ui_font *fonts[2];
    ui_view *search_field;
    ucpi_owner_fn owner;
    intptr_t owner_data;
    int16_t name_width;
} ucpi_attrs;

ucpi_inspector *ucpic(ut_context *context, ui_view *outliner, const ucpi_attrs *attrs);
int ucpis(ut_context *context, ucpi_inspector *inspector, const ucpi_attrs *attrs);
int ucpig(ut_context *context, ucpi_inspector *inspector, ucpi_attrs *attrs);
ui_view *ucpigo(ut_context *context, ucpi_inspector *inspector);
int ucpimh(ut_context *context, ucpi_inspector *inspector, uint32_t command);
void ucpiusy(ut_context *context, ucpi_inspector *inspector);
void ucpisy(ut_context *context, ucpi_inspector *inspector);
int ucpival(ut_context *context, ucpi_inspector *inspector);
vusk_node *ucpigr(ut_context *context, ucpi_inspector *inspector);
int ucpisr(ut_context *context, ucpi_inspector *inspector, vusk_node *row);
int ucpiss(ut_context *context, ucpi_inspector *inspector, vusk_node **rows, int32_t count);
int ucpigs(ut_context *context, ucpi_inspector *inspector, vusk_node ***rows, int32_t *count);
void ucpifs(ut_context *context, ucpi_inspector *inspector, vusk_node **rows);

vusk_node *ucpirc(ut_context *context, ucpi_inspector *inspector, vusk_node *relative, uint8_t position,
                  const ucpi_row_desc *description);
vusk_node *ucpirct(ut_context *context, ucpi_inspector *inspector, const ucpi_row_desc *descriptions,
                   int32_t count, int measure);
void ucpird(ut_context *context, ucpi_inspector *inspector, vusk_node *row);
vusk_node *ucpirfn(ut_context *context, ucpi_inspector *inspector, int32_t key);
vusk_node *ucpirgr(ut_context *context, ucpi_inspector *inspector, vusk_node *row, int relation, int skip_hidden);
int ucpirg(ut_context *context, ucpi_inspector *inspector, vusk_node *row, ucpi_row_desc *description);
int ucpirs(ut_context *context, ucpi_inspector *inspector, vusk_node *row, const ucpi_row_desc *description);
int ucpirge(ut_context *context, ucpi_inspector *inspector, vusk_node *row);
int ucpirgh(ut_context *context, ucpi_inspector *inspector, vusk_node *row);
int32_t ucpirgn(ut_context *context, ucpi_inspector *inspector, vusk_node *row);
uint8_t ucpirgs(ut_context *context, ucpi_inspector *inspector, vusk_node *row);
const char *ucpirgv(ut_context *context, ucpi_inspector *inspector, vusk_node *row);
int ucpirse(ut_context *context, ucpi_inspector *inspector, vusk_node *row, int expanded);
int ucpirsh(ut_context *context, ucpi_inspector *inspector, vusk_node *row, int hidden);
int ucpirsn(ut_context *context, ucpi_inspector *inspector, vusk_node *row, const char *name);
int ucpirsv(ut_context *context, ucpi_inspector *inspector, vusk_node *row, const char *value);
int ucpirss(ut_context *context, ucpi_inspector *inspector, vusk_node *row, uint8_t icon);

#ifdef __cplusplus
}
#endif
