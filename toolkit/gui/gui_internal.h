// Records shared by the files of the toolkit core: the application record, the event
// queue, windows and views, and the internal calls between the files. Not for callers
// outside toolkit/gui.
#pragma once

#include <string>
#include <vector>

#include "kolvane.h"
#include "win.h"
#include "win_dc.h"
#include "win_font.h"
#include "win_palette.h"
#include "win_region.h"
#include "ui_image.h"

struct ls_env;
struct ls_msgfile;
struct ui_menu;
struct win_menu;

namespace gui {

struct menu_system;

// Application state flags.
enum : uint32_t {
    AP_QUIT = 0x1,
    AP_SINGLE_DOCUMENT = 0x4,
    AP_SECOND_MODE = 0x2,
    AP_LOOP_ACTIVE = 0x8,
    AP_WS_STARTED = 0x10,
    AP_BUSY = 0x20,
    AP_ASSISTANCE = 0x40,
    AP_POWER_OFF = 0x80,
    AP_GLOBAL_REPAINT = 0x100,
    AP_DAMAGE_LIST_MODE = 0x200,
    AP_UPDATING = 0x400,
    AP_RUN_NOTIFY = 0x8000,
    AP_FLAG_20000 = 0x20000,
    AP_3D = 0x80000,
    AP_ACTIVE = 0x1000000,       // the application is active (from its creation on)
    AP_EXPOSING = 0x4000000,
    AP_RELEASE_PENDING = 0x200000,
    AP_WINDOWLESS_CAPTURE = 0x8000000,
};

// Platform flags.
enum : uint32_t { PF_KEY_FORWARD = 0x10, PF_END_SESSION = 0x20, PF_LOG_OFF = 0x40, PF_NT = 0x80 };

// Node types of the queue.
enum { NODE_VIEW = 1, NODE_WINDOW = 2, NODE_WS = 3, NODE_CALLBACK = 4, NODE_CALLBACK_RECORD = 5 };

struct queue_node {
    queue_node *previous;
    queue_node *next;
    int type;
    void *target;
    ui_event *data;      // the event: &copy, or the separate block
    ui_event copy;
    void *separate;      // client copy, null when the event is in the node
    win_region *region;  // a queued exposure's update region, owned by the node (or null)
};

struct node_list {
    queue_node *first = nullptr;
    queue_node *last = nullptr;
};

struct run_level {
    run_level *previous;
    run_level *next;
    ui_window *window;
    int done;
};

struct handover;

struct event_queue {
    node_list lists[UIEQ_LISTS];
    handover *from_threads;        // events of other threads, waiting for the owner
    queue_node *free_list = nullptr;
    queue_node *reserve = nullptr;   // kept for the events that must not be lost
    int reserved = 0;
    run_level *levels_first = nullptr;
    run_level *levels_last = nullptr;
    int16_t depth = 0;
};

struct message_hook {
    ui_hook_fn callback;
    void *user_data;
    uint16_t first, last;
    message_hook *next;
};

struct raw_message {
    raw_message *previous, *next;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    uint32_t modifiers;
};

// Replaces a toolkit string with a copy of `source`; the old text is freed only once the copy
// is made, so a failed copy leaves the slot as it was. 0 or the import's status.
// Whether a unit begins a character of two in the session's character set (a high surrogate in
// wide mode).
bool lead_byte(ut_context *context, uint32_t unit);

inline int replace_string(ut_context *context, ui_string *slot, const ui_string *source)
{
    ui_string copy{};
    if (int status = uizutStringImport(context, &copy, source); status != 0)
        return status;
    uizutStringFreeInternal(context, slot);
    *slot = copy;
    return 0;
}

inline int replace_string(ut_context *context, ui_string *slot, const std::string &text)
{
    ui_string source{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    return replace_string(context, slot, &source);
}

// The byte offsets of characters start and end of an edit control's text, as uitezGetText
// finds them but at full width; false when the text cannot be read.
bool edit_offsets(ut_context *context, struct win_window *edit, int32_t start, int32_t end, size_t *from,
                  size_t *to);

}  // namespace gui

// Window flags used by the core.
enum : uint32_t {
    WN_TAKES_EVENTS = 0x4000,
    WN_DESTROYING = 0x400,
    WN_DESTROYED = 0x10000,
    WN_BEING_FREED = 0x20000,       // its procedures hand every message to the default one
    WN_KEYBOARD_ACTIVE = 0x1000,
    WN_SHOWN = 0x800,
    WN_FOCUS_TRAVERSAL = 0x40000000,
    WN_RESIZABLE = 0x2,
    WN_CLOSABLE = 0x4,
    WN_MOVABLE = 0x8,
    WN_MINIMISABLE = 0x10,
    WN_MAXIMISABLE = 0x20,
    WN_TITLE_BAR = 0x40,
    WN_MENU_BAR = 0x80,
    WN_FLAG_100 = 0x100,            // two attributes only stored and reported
    WN_FLAG_200 = 0x200,
    WN_MAXIMUM_GIVEN = 0x10000000,
    WN_DIALOG_LOOK = 0x20000000,
    WN_MODAL = 0x8000,
    WN_SHOW_MAXIMISED = 0x1,        // a maximised window hidden: it comes back maximised
    WN_MINIMISED = 0x2000,
    WN_MAXIMISED = 0x40000,
    WN_MOVE_PENDING = 0x200000,     // moved or resized while minimised: done at the restore
    WN_RESIZE_PENDING = 0x400000,
    WN_ENABLED = 0x80000,
    WN_SHOW_PENDING = 0x80000000,   // cleared when a show fails
    WN_RELAYOUT_PENDING = 0x4000000,   // a document restored by its system menu: laid out at its move
    // A press on the menu bar: the last hit test found the bar (WN_MENU_HIT) while the focus
    // lay in another top-level window (WN_FOCUS_ELSEWHERE); a press held back until the
    // activation it brought is dispatched, then replayed (WN_PENDING_CLICK, pending_click).
    WN_FOCUS_ELSEWHERE = 0x800000,
    WN_PENDING_CLICK = 0x1000000,
    WN_MENU_HIT = 0x2000000,
};

// Window kinds.
enum { WK_ROOT = 1, WK_DOCUMENT = 2, WK_DIALOG = 3, WK_ALERT = 4, WK_QUIET = 6, WK_TOOL = 7 };

// A toolkit window, as far as the core needs it: the view tree's owner, its focus
// bookkeeping and its event callback. The window family fills in the rest.
struct ui_window {
    uint32_t flags;
    ui_event_callback callback;
    void *user_data;
    int kind;                  // 1 root
    int modality;              // 1 modeless, 2 and 3 modal
    int16_t content_width, content_height;   // the content view's area, as the part layout left it
    int16_t x, y;                            // the position and content size last asked for
    int16_t requested_width, requested_height;
    uint8_t separators;        // lines under the horizontal toolbar (0x1), beside the vertical (0x2), above the status bar (0x4)
    win_window *system;
    ui_view *top;              // the window's own view
    ui_view *content;
    ui_view *focus;
    ui_view *part_focus[8];
    ui_view *default_button;
    ui_view *cancel_button;
    ui_view *selection_owner;  // the view holding the window's selection
    ui_view *paste_target;     // the view that takes the Paste command
    ui_font_selection *font_selection;   // made on first request (uiwngf)
    ui_surface *printer;       // the printer the window is laid out for (M2 0x4000), null for none
    uint32_t font_items[4];    // its menu's font items (gui::FONT_ITEM_PRESENT)
    ui_palette *palette;       // the colour record its views' colour indexes name (null: the default)
    int32_t background, foreground;   // indexes in that record: at first its white and black
    ui_string name, icon_title, icon_name, cursor_name;
    int16_t min_width, min_height, max_width, max_height;
    int16_t vertical_bar_width, horizontal_bar_height;   // room the scroll bars take
    int16_t frame_width, frame_height;   // what frame, caption and menu bar add round the content
    int16_t border_space[4];   // left, top, right, bottom: room an object active in place took
    uint32_t vertical_bar_kind, horizontal_bar_kind;   // 1 none, 2 standard, 3 a custom view
    uint32_t vertical_toolbar_kind, horizontal_toolbar_kind, status_bar_kind;
    uint32_t further;          // reported, never changed: 7
    ui_menu *menu;             // a document's own menu (uiwnsm)
    uint32_t pending_click;    // the screen point of a press on the bar held back (WN_PENDING_CLICK)
    struct ui_edit_pair *edit_pairs_first, *edit_pairs_last;   // its rendered fields' shared controls
    ui_window *next;           // application's window list
    ut_context *context;
};

// View flags.
enum : uint32_t {
    VW_FONT = 0x1, VW_BACKGROUND_PAINTED = 0x2, VW_FOCUSABLE = 0x4, VW_TAB_STOP = 0x8, VW_ENABLED = 0x10,
    VW_MODE1 = 0x20, VW_MODE0 = 0x40, VW_MODE2 = 0x80, VW_FLAG_C = 0x100, VW_BORDERED = 0x200,
    VW_SHOWN = 0x400, VW_SCROLLABLE = 0x800, VW_FLAG_A = 0x1000, VW_FLAG_B = 0x2000,
    VW_ROLE_AWARE = 0x4000, VW_DESTROYING = 0x8000, VW_DELIVERED = 0x10000,
    VW_RESIZE_PENDING = 0x20000, VW_WAITING = 0x40000, VW_INVALID = 0x80000,
    VW_WINDOWLESS = 0x100000, VW_PARENT_FRAMED = 0x200000, VW_ASKED = 0x400000,
    VW_FLOATING = 0x800000,          // the view's control sits in a floating parent
    VW_MARKED_PARENT = 0x1000000,    // that parent was made for the bar view ("dmkl")
    VW_CHILD_REGION_STALE = 0x10000000, VW_EXPLICIT_COLOURS = 0x40000000,
    VW_TAKES_EVENTS = 0x4000,
    VW_RENDERED = 0x800000,        // a text field the toolkit paints (its drawn state is VW_WINDOWLESS)
};

// Re-reads a rendered text field's styles and moves it to the shared controls made with them,
// its text, selection and focus kept (the field family's, toolkit/controls): 0, or 1 when
// none can be had and it keeps its old ones.
int uifizRefresh(ut_context *context, ui_view *view);

struct ui_view {
    uint32_t flags;
    ui_event_callback callback;
    void *user_data;
    int16_t x, y, width, height;
    int16_t applied_width, applied_height;
    int32_t foreground, background;
    uint32_t foreground_system, background_system;   // the two resolved to system colour values
    ui_string pattern;
    void *font;
    int16_t border_width;
    int32_t role;
    int32_t mnemonic;
    int32_t border_style;
    ut_context *context;
    ui_view *update_next, *update_previous;
    ui_view *next_sibling, *previous_sibling;
    ui_view *parent;
    ui_view *first_child, *last_child;
    ui_window *window;
    void *instance;
    ui_view_class *view_class;
    int16_t origin_x, origin_y;
    int16_t target_x, target_y;
    win_proc saved_proc;
    win_window *system;
    int32_t mode;
    int32_t event_mask;
    int32_t reading_order;
    int32_t direction_word;
    int32_t keyboard_direction;
    int32_t layout_word;
    uint32_t state;
    ui_string name;
    ui_view *name_next;
    int in_update_list;
    uint32_t damage_bits;          // 0x1 keeps damage of its own, 0x2 passes it to the parent
    void *damage_node;             // its one queued damage node, or null
    win_region *damage;            // what its damage node covers so far (window pixels)
    win_region *child_region;      // what its windowless and framed children cover (window pixels)
    struct dd_view *dnd;           // its drag sources, drop targets and scroll zones (drag_drop.cpp)
};

enum : uint16_t { VC_BUILT_IN = 0x1, VC_CONTAINER = 0x2, VC_SYNTH_NONZERO = 0x4,
                  VC_SYNTH_ZERO = 0x8, VC_NO_RESIZE = 0x10, VC_ACTIVATION = 0x40, VC_MADE = 0x80 };

struct ui_view_class {
    ui_string name;
    ui_class_release_fn release;
    ui_class_create_fn create;
    ui_class_set_fn set;
    ui_class_set_fn get;
    ui_class_normalise_fn normalise;
    ui_class_event_fn event;
    int32_t child_capacity;
    int32_t event_mask;
    int32_t reserved;
    uint16_t flags;
    // Control families: the handler of the key messages that their window procedure deferred
    // (replayed while one of their views has the focus), and the command callback that the
    // parent's window procedure calls for WIN_COMMAND and scroll messages of their controls.
    int (*key_handler)(ut_context *, win_window *, uint32_t, uintptr_t, intptr_t);
    intptr_t (*command)(ui_view *, win_window *, uint32_t, uintptr_t, intptr_t);
};

// A drawing surface: a window view (kind 1), printer (2), pixmap (3) or bitmap (4). The
// saved pen and brush are the device context's state before preparation.
struct ui_surface {
    uint32_t kind;
    win_dc *dc;
    win_window *window;
    win_brush saved_brush;     // what preparation replaced, put back by restoration
    win_pen saved_pen;
    win_font *saved_font;
    ui_view *view;
    int16_t width, height;
    ui_palette *palette;
    // window surfaces: offsets advanced by the view's origin with every clip rectangle set since
    // drawing began, and the rectangle (x, y, width, height) drawing began with
    int16_t offset_x, offset_y;
    int16_t paint[4];
    uint32_t flags;            // pixmaps: 0x1 the raster was supplied by the caller
    ui_job_settings *job_groups;   // printers: the base and the changed job-settings group
};

// Colour palette entries and palettes.
struct ui_palette_entry {
    int32_t kind;              // 1 shared, 2 animated, 3 writable, INT32_MAX free
    uint16_t red, green, blue;
    uint16_t extra;
    int32_t tag;
    int32_t next;
};

struct ui_palette {
    ut_context *owner;
    int32_t used;
    int32_t capacity;
    int32_t free_head;
    ui_palette_entry *entries;
    int32_t hash[256];
    win_palette *platform;     // the built platform palette: one entry per used entry
    win_palette *previous;     // while selected by uicpzSelectPalette: what it replaced there
    win_dc *selected_into;
    ui_colour_table *lut;
    int32_t lut_count;
    int32_t uses;
};

// A realised font, shared and kept until the application ends.
struct ui_font {
    ui_font *next;
    ui_font_request actual;
    int32_t scale;
    win_logfont logfont;
    // Its widest and average character widths are measured when first asked for (most
    // realised fonts are never asked): read them through gui::font_metrics.
    win_textmetric metrics;
    bool widths_pending;
    int32_t extent_height;
    win_font *native;
    ui_font_request requested;
    char face_name[81];
    int32_t resolution;
    // The font uifnre found last for another surface, and that surface's kind: fonts stay in
    // the application's list until it ends, so the twin outlives every font that names it.
    ui_font *twin;
    ui_surface *twin_surface;
    int32_t twin_kind;
};

namespace gui {
// The application's graphics context (one per application).
struct graphics_context {
    int16_t clip[4];
    ui_font *font;
    int32_t foreground, background;
    ui_string pattern;
    int16_t pattern_x, pattern_y;
    int32_t mode;
    int16_t line_width;
    int32_t line_style;
    int32_t cap_style, join_style;
    int32_t arc_mode;
    int16_t origin_x, origin_y;
    int16_t text_angle;
    ui_palette *palette;
    win_region *kept_region;   // the clip kept for an exposure, owned here (null: none)
    int32_t text_direction;
    int32_t include_children;
    uint32_t marks;
    uint32_t fill_colour;      // the colour of solid brushes and pens after realisation
    // The bevel pens, re-made only when their key (widths, the device's colour depth, face
    // colour) changes, and the four system-colour pens of control borders, made once.
    struct {
        int32_t made;
        int32_t light_width, dark_width, depth;
        uint32_t face;
        win_pen light, dark;
    } bevel;
    struct {
        int32_t made;
        uint32_t highlight, light, shadow, dark_shadow;
    } frame_pens;
};
}  // namespace gui

namespace gui {
// The menu flags of a menu's four font items (ids 0x8007 to 0x800A, in that order) as the
// font chooser reads them: 0x2 enabled, 0x10 hidden, and this bit where the menu has the item.
constexpr uint32_t FONT_ITEM_PRESENT = 0x80000000;
// The last font chosen in the font chooser, taken by the next font lookup: kind 1 a screen
// font, 2 a printer font, 0 none pending.
struct chosen_font {
    ui_font_request font;
    win_logfont logfont;
    int16_t kind;
};

// A realised font's metrics, its widest and average character widths measured over its set
// on the first asking.
const win_textmetric &font_metrics(ui_font *font);
}  // namespace gui

struct win_global;   // a movable memory block of the platform (win_ole.h)

namespace gui {
// The application's selection record: the pending selected-text request (uitxsrq) that
// uitxsrp answers, the requester's buffer and result places.
struct selection_record {
    char *buffer;
    int32_t *value;
    int32_t maximum;
    int32_t *length;
    int32_t replied;
};

// The application's one selection transfer: the block the selection owner fills while it
// answers a named request (uiserb), and the requester's places for a fetched list of strings
// (uisefrq). One record serves every transfer, so a request made inside an owner's answer is
// refused rather than nested.
struct selection_transfer {
    ::win_global *block;   // the answer: a movable block, locked while it is answered and read
    uint8_t *data;         // its bytes
    uint8_t *next;         // the next byte the owner writes
    uint32_t size;
    uint32_t written;      // bytes written; reset to 0 for the requester's reads
    ui_string **strings;   // the requester's out places of a fetch
    int32_t *count;
    uint32_t answered;
    uint32_t status;
    int32_t busy;          // a request is being answered
};

}  // namespace gui

namespace tb {
struct tips;
}

// The views made and not yet freed, asked about for every view event dispatched: an open
// table of their addresses (views.cpp), all zero while no view has been made.
struct live_view_table {
    const ui_view **slots;
    size_t size, used;
    int shift;
};

struct ui_application {
    uint32_t state;
    int32_t uses;
    uintptr_t client_data;
    int32_t argc;
    char **argv;
    ui_string name;
    ui_string second_text;
    void *alloc_user;
    ui_alloc_fn alloc;
    ui_realloc_fn realloc;
    ui_free_fn free;
    // window-system part
    ui_event_callback ws_callback;
    void *ws_user_data;
    ui_string cursor_name;
    ui_string ws_second_text;
    ui_view *focus_target;
    win_region *damage_drawn;      // the damage region of the damage event being dispatched
    ui_view *damage_view;          // and its view
    ui_window *windows;
    ui_window *active;
    ui_window *root;
    win_window *last_active;       // the system window of the last window that lost activation
    win_window *menu_press_active; // the active window's system window at the last press on a menu bar
    win_window *mdi_client;        // the root frame's document client (multiple-document mode)
    win_proc client_proc;          // the client's own procedure, under the toolkit's
    ui_popup *current_popup;       // the pop-up menu showing, whose items' commands reach its view
    int32_t popup_tracking;        // set while the platform shows a pop-up menu
    int32_t popup_dismissed_by_click;
    void *view_classes;            // registered class list (views.cpp)
    live_view_table live_views;    // the views made and not yet freed (views.cpp)
    uint32_t instance;
    uint32_t previous_instance;
    const char *empty_text;
    const char *blank_text;
    gui::event_queue *queue;       // &queue_storage once the queue is made
    gui::event_queue queue_storage;
    ut_context *context;
    uint32_t platform_flags;
    int32_t hooks_enabled;
    gui::message_hook *hooks;
    ls_env *language;
    char language_name[64];
    int32_t toolkit_charset;
    int32_t charset;
    int32_t ws_charset;
    ls_msgfile *messages;
    gui::menu_system *menus;       // the menu-bar record (menus.cpp)
    win_menu *empty_menu;          // the document client's own window menu, never shown
    int32_t keyboard_type;
    int32_t function_keys;
    int32_t window_word;           // attribute 0x4000
    int32_t reading_order;         // attribute 0x2000
    int32_t ws_reading_order;
    int32_t dnd_mode;
    uint8_t rtl_flags;
    gui::raw_message *raw_first, *raw_last;
    uint32_t modifiers;
    ui_view *update_first, *update_last;
    ui_view *name_buckets[41];
    int help_key;
    uint32_t keyboard_flag, mouse_flag;
    void *cursor_cache;            // ut_hash_table of named cursors
    ui_view *focus_view;           // the toolkit focus: the view that last took input
    uint32_t buttons_held;         // 0x1 left, 0x2 middle, 0x4 right
    ui_view *capture_view;         // the view whose window holds the capture
    // The grab view and its flag: while the flag is set, a press in another view of its
    // window (not inside it) tells it (4201), and it hears of the windows' resizing (397) and
    // of the application's activation. The OLE container's view active in place is it, the
    // flag telling that the object's user interface is up.
    ui_view *grab_view;
    int32_t grab_active;
    uint32_t last_key_down;        // key code high, scan code low; 0xFFFF high for table keys
    uint32_t alt_released;         // 18 from the release of Alt to the next key-down or character
    int layouts_listed;            // right-to-left mode: the two keyboard layouts below are known
    uint32_t rtl_layout, other_layout;
    // drawing
    ui_surface *current_surface;
    gui::graphics_context *gc;
    ui_palette *default_palette;   // black and white
    int32_t white_index, black_index;
    ui_palette *bitmap_palette;    // the second black-and-white palette, for bitmap surfaces
    ui_font *default_font;
    ui_font_selection *font_selection;   // the application's, made on first request
    uint32_t font_items[4];        // the application menu's font items (gui::FONT_ITEM_PRESENT)
    struct gui::chosen_font *chosen_font;   // the last font chosen in the font chooser
    // stock fonts, made when first asked for (make_stock_fonts): the dialog font is the system
    // font itself for multibyte sets
    ui_font *system_font, *fixed_font, *dialog_font, *message_font;
    bool stock_fonts_made;
    int stock_fonts_status;
    uint8_t system_face_set;       // the Windows character set of the face "System"
    ui_font *fonts;                // every realised font, newest first
    struct font_alias_module *aliases;
    struct clipboard_state *clipboard;
    uint32_t *code_buffer;         // characters of the text being measured or drawn
    size_t code_capacity;
    uint32_t draw_flags;           // 0x800: rectangles on window surfaces drawn off-screen
    struct timer_area *timers;     // lists of the application's timers (toolkit/misc)
    void *icon_cache;              // ut_hash_table of named icons (toolkit/misc)
    ui_surface *screen;            // the screen surface, through which views are drawn
    win_brush *control_brushes[3]; // the last brushes handed to controls, oldest at next_control_brush
    int next_control_brush;
    win_dc *display_dc;            // the screen's own device context
    win_dc *text_mask;             // the 1024 x 100 mask of text drawn through a raster operation
    win_dc *offscreen;             // the 200 x 200 raster small rectangles are drawn in off-screen
    struct gui::selection_record *selection;   // while the window system runs (uisezInit)
    gui::selection_transfer transfer;          // the named-form and string-list transfers
    struct dd_state *dnd;                      // drag and drop, while the window system runs
    tb::tips *toolbar_tips;              // the toolbars' shared tool tip (toolkit/controls)
    int32_t toolbar_disable_style;       // disabled buttons: 0 plain, 1 a press beeps, 2 embossed
    int16_t tile_style;                  // the Window pull-down's tiling: 0 horizontal, 1 vertical, 2 both
    win_window *toolbar_window;          // the window of the toolbar pressed last
    // Wide mode (a UTF-8 character set on the NT platform): text goes to the platform as wide
    // characters, through this buffer.
    uint16_t *wide_text;
    int32_t wide_capacity;
    // Key input of a multi-byte set: a held lead byte (in wide mode a high surrogate) with the
    // character it begins, and whether the next character message starts a new character.
    uint16_t char_buffer[3];
    int32_t char_position;
    int32_t new_char;
    int32_t menu_help_shown;   // a menu item's values went to a view, which hears of the next move
    ui_menu *highlighted_owner;    // the menu of the entry a window's menu highlight told of
    int32_t highlighted_application;   // it was the application menu's (events 17 and 18)
    int32_t highlighted;
    ui_window *modal[16];          // the modal stack, oldest first
    int32_t modal_depth;
    ui_window *reactivate;         // activated again when the last modal window goes
    ui_window *running_modal;      // the window the innermost modal run (uiwnru) runs; null once freed
    int32_t creation_role;         // the role of the view being made (uivwzCreate)
    win_window *bottom_bar;        // a window attached under the root's document client (ui0wash)
};

namespace gui {

inline ui_application *application(ut_context *context)
{
    return context ? static_cast<ui_application *>(context->slot[UT_SLOT_APPLICATION]) : nullptr;
}

inline bool wide_mode(const ui_application *app)
{
    return app->wide_text != nullptr;
}

// Memory of the toolkit's own records: the memory manager of slot 9.
void *allocate(ut_context *context, size_t size);
void release(ut_context *context, void *block);

// clipboard.cpp
void free_clipboard(ut_context *context);
// Open, with no read or write of the toolkit's under way.
bool clipboard_is_open(ut_context *context);
// Whether the clipboard holds data in any format the toolkit knows (true when another holder
// keeps it open, so that it cannot be looked at).
bool clipboard_holds_data(ut_context *context);
// The platform id of one of the toolkit's registered formats by name; 0 when not registered.
uint32_t clipboard_format_id(ut_context *context, const char *name);

// fonts.cpp
ui_font *default_font(ut_context *context);
// The stock fonts of the application, made on the first call: 0, 1 when a stock font cannot
// be read, 12 when the message font cannot be made. A run that never shows a window never
// asks, and matching the four fonts is a good part of a short batch run's start.
int make_stock_fonts(ut_context *context);
void free_fonts(ut_context *context);
// text.cpp: the characters of a text as Unicode code points, in the application's code
// buffer (valid until the next call); count 0 when memory runs out.
const uint32_t *decode_text(ut_context *context, const char *text, int32_t length, size_t *count);

// right_to_left_text.cpp: the layout of runs in right-to-left mode.
bool rtl_mode(ut_context *context);
struct rtl_text {
    std::vector<uint32_t> codes;      // the characters of all runs, in logical order
    std::vector<int32_t> run_of;      // the run of each character
    std::vector<uint32_t> to_visual;  // logical position -> visual position
    std::vector<uint32_t> to_logical; // visual position -> logical position
    std::vector<uint8_t> classes;     // placement class of each character
    std::vector<int32_t> left, advance;  // x of each character's left edge, and its width
};
// 0, 1 when a text or font is missing or the platform cannot place the text, 12 for memory.
// Without fonts (null) only the order and classes are made.
int uitxzRtlLayout(ut_context *context, const char *const *texts, const int32_t *lengths, ui_font *const *fonts,
                   int32_t count, bool right_to_left, rtl_text &out);
bool rtl_character(const rtl_text &text, size_t i);
int16_t rtl_offset(const rtl_text &text, size_t i);
// What the measuring, caret and selection calls ask of a laid-out line, and where the answers
// go: offsets where reading each character ends (logical order; after a leading 0 for the maps
// and carets), the two index maps, the caret's visual and logical orders and levels, and the
// selection of one character from a position forward or the step back from it.
enum rtl_question { RTL_OFFSETS, RTL_MAPS, RTL_CARETS, RTL_FORWARD, RTL_BACKWARD };
struct rtl_answer {
    int16_t *offsets;
    uint16_t *map_a, *map_b;
    uint16_t *visual, *logical;
    uint8_t *levels;
    int32_t position;
    int32_t *start, *end;
};
void uitxzRtlQuery(const rtl_text &layout, rtl_question question, const rtl_answer &answer);

// graphics_context.cpp
int uigrzCreateContext(ut_context *context);
void uigrzFreeContext(ut_context *context);
int realize(ut_context *context);
int set_draw_mode(ut_context *context, int pass);
int prepare_dc(ut_context *context, ui_surface *surface, const int16_t *clip, ui_palette *palette,
               int32_t foreground, int32_t background, ui_font *font, const ui_string *pattern,
               const win_region *region, bool keep, int32_t include_children);
void restore_dc(ut_context *context, ui_surface *surface);
// The brush origin of a point of a view (uigrzBrushOrigin): moved by the origins of the view
// and its ancestors up to its window's top view, into the view's own system window.
void brush_origin(ui_view *view, win_dc *dc, int x, int y);
// The colour fields (mask bits 0x4 to 0x20) of a device of the given depth in bits per pixel.
void device_depth(ui_surface_info *info, int bits);

// view_drawing.cpp: whether a class counts as a container (flag 0x1 clear or 0x2 set); the
// client areas of a view's shown children that have windows of their own, in the pixels of the
// view's window (a new region, null when there is none or none can be made); the kept clip less
// those children made the clip of the current surface (uigrzExcludeChildren: 0 when nothing
// stays visible).
bool is_container(const ui_view_class *view_class);
win_region *child_window_region(ui_view *view);
int exclude_children(ut_context *context, ui_view *view);

// pattern_resources.cpp: the brush of a named fill pattern: "solid" a solid brush of the fill
// colour, "transparent" one of the second colour, any other a pattern brush whose set bits
// take the context's text colour and clear bits its background colour; 0, 9 for a name that
// is no pattern, 4099 for a pattern that cannot be made.
int uipnzCreateBrush(ut_context *context, const ui_string &name, uint32_t fill, uint32_t second,
                     win_brush *brush);

// view_drawing.cpp
void screen_surface_new(ut_context *context);
void screen_surface_free(ut_context *context);
void paint_view_border(ut_context *context, ui_view *view);

// event_queue.cpp
event_queue *queue_create(ut_context *context);
void queue_destroy(ut_context *context, event_queue *queue);
int uiezQueueInput(ut_context *context, const ui_event *event);
int queue_exposure(ut_context *context, const ui_event *event);
void queue_take_handover(ut_context *context);
int uiezQueueDestroyEvent(ut_context *context, const ui_event *event);
int uiezDispatchEvent(ut_context *context, ui_view *view, ui_event *event);
int dispatch_window_event(ut_context *context, ui_window *window, ui_event *event);
void uiezRemoveViewEvents(ut_context *context, ui_view *view);
void remove_window_events(ut_context *context, ui_window *window);
// Whether the window's activation event (any window's, for null) waits to be dispatched.
bool activation_waiting(ut_context *context, const ui_window *window);
int run_pending_update(ut_context *context);
void uiezDamageView(ut_context *context, ui_view *view, uint32_t code);
void uiezDamageTree(ut_context *context, ui_view *view);
void uiezDamageUp(ut_context *context, ui_view *view);
// Takes a view off the application's update list when it is on it.
void unlink_update(ui_application *app, ui_view *view);
void process_raw_message(ut_context *context);
// Translates a key message for a view and queues the key (or help) event that it gives.
// Activation, the system's close request and presses on the frame, for every toolkit window's
// procedure: the answer, with *pass_on cleared when the message is handled (left set, the
// procedure hands it to its default procedure).
intptr_t uiwnzCommonMessage(ui_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam = 0,
                            int *pass_on = nullptr);
// The size limits a window answers the platform with (WIN_GETMINMAXINFO).
void uiwnzSizeLimits(ui_window *window, win_minmax_info *info);
// The owner's part in drawing its menu's owner-drawn items (WIN_MEASUREITEM, WIN_DRAWITEM):
// 1 when handled.
intptr_t owner_drawn_item(ui_window *window, uint32_t message, intptr_t lparam);
// The answer to a character typed in an open menu of the window (WIN_MENUCHAR).
intptr_t menu_character(ui_window *window, uintptr_t wparam, intptr_t lparam);
// A window's size changed on the platform: 0 restored, 1 minimised, 2 maximised.
int window_size_changed(ut_context *context, ui_window *window, int kind);
void place_system_window(ui_window *window, bool move, bool resize);
// Places the root's document client between the top of the frame and the attached bottom bar.
void place_attached_bars(ui_application *app);
// Takes a window off the modal stack (it is being freed), enabling what it had disabled.
void modal_forget(ut_context *context, ui_window *window);
// Places a view in its parent's content coordinates at an outer size, as the generic set
// does with position and size: 0, or 1 when its resize event cannot be queued.
int view_place(ut_context *context, ui_view *view, int16_t x, int16_t y, int16_t width, int16_t height);
void bar_relayout(ut_context *context, ui_view *view);
// WIN_QUERYNEWPALETTE and WIN_PALETTECHANGED, for every toolkit window's procedure: the number
// of colours the window's palette changed (palettes.cpp).
intptr_t palette_message(ui_window *window, uint32_t message, uintptr_t wparam);
// The platform's erase request to a window: the area the context is clipped to painted in its
// content view's background, with the window's palette realised in the background.
intptr_t erase_window_background(ui_window *window, win_dc *dc);
// The global repaint the run loop owes after a palette changed colours (state 0x100).
void run_global_repaint(ut_context *context);
}  // namespace gui
// text_output.cpp: turns an upright text mask (black text on white) about the pivot into the
// target: every target pixel (from the first column and row) whose source point is a text
// pixel of the mask becomes black. Angles of 90, 180 and 270 degrees map exactly; others
// through the cosine and sine in 8.8 fixed point.
extern "C" void uiopzRotateMask(ut_context *context, const win_dc *mask, win_dc *target, int mask_width,
                                int mask_height, int angle, double cosine, double sine, int first_column,
                                int first_row, int pivot_x, int pivot_y);
// Realising window palettes when the system's colours change (palettes.cpp).
extern "C" int32_t uicpzRealizeForWindow(ui_application *app, ui_window *window, int background);
extern "C" void uicpzRealizeAll(ui_application *app);
namespace gui {
// A document window in multiple-document mode: a child of the root frame's client.
inline bool mdi_document(const ui_application *app, const ui_window *window)
{
    return window->kind == WK_DOCUMENT && !(app->state & AP_SINGLE_DOCUMENT) && app->mdi_client;
}
// The application's bar is made again, so that its window list follows the documents.
void refresh_window_list(ut_context *context);
// A menu's description (empty for none), one item's record (1 for no menu or no such item),
// and its command run: 17 for no menu or no such item, 18 for an item disabled or hidden,
// else 0 when handled and 1 when not.
int menu_describe(ut_context *context, ui_menu *menu, ui_menu_description *description);
int menu_get_item(ut_context *context, ui_menu *menu, uint16_t id, ui_menu_item_record *record);
int menu_run_item(ut_context *context, ui_menu *menu, uint16_t id);
// After an activation change the frame's bar shows the active document's own menu, else the
// application's (multiple-document mode).
void menu_window_activated(ut_context *context);
// Whether a window shows a menu of its own: a document; in single-document mode, where no
// frame holds the application's bar, also a dialog window.
bool carries_menu_bar(const ui_application *app, const ui_window *window);
// A window going: its menu goes, the application's taking the bar when it was on display.
void menu_window_freed(ut_context *context, ui_window *window);
// A menu's first top-level pull-down: its platform menu (null when there is none) and, when
// asked, the level of its items.
win_menu *menu_first_pull_down(ui_menu *menu, const void **level);
// The view a pop-up menu shows for, and the value it was shown with.
ui_view *popup_view(const ui_popup *popup);
int32_t popup_value(const ui_popup *popup);
void queue_key_event(ut_context *context, ui_view *view, uint32_t message, uintptr_t wparam,
                     intptr_t lparam);
int event_group(uint32_t code);
// The Shift, Caps Lock, Control and Alt state of the keyboard now, as UIKY_ bits.
uint32_t key_modifiers();
void uiezQueueRawMessage(ut_context *context, uint32_t message, uintptr_t wparam, intptr_t lparam);

// window_system.cpp
int run_loop(ut_context *context, ui_window *window, int blocking, int *quit);
ui_window *uiwnzCreateRoot(ut_context *context);
void uiwnzFreeRecord(ut_context *context, ui_window *window);
// The system window classes of toolkit windows, registered on the first window made.
inline constexpr char kRootClass[] = "ui23MDIroot_W32";
inline constexpr char kDialogClass[] = "ui23Modal_W32";
inline constexpr char kMdiDocumentClass[] = "ui23MDIdocument_W32";
inline constexpr char kSdiDocumentClass[] = "ui23SDIdocument_W32";
void uiwnzRegisterClasses();
// The procedure of documents and dialog-class windows (modal_windows.cpp).
intptr_t uiwnzMswDialogWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// A window's reading order (2 right to left) on its own view, its system window and the menu
// bar that it carries; nothing without right-to-left support.
void set_reading_order(ut_context *context, ui_window *window, uint32_t order);
// Whether a key message a window's own system window hears is handled there
// (uiwnzKeyMessage) rather than queued for the run loop.
bool keys_through_key_message(ut_context *context, uint32_t message, uintptr_t wparam);
// Alt and a character that marks an entry of the menu bar a window's keys open (its own in
// single-document mode, the frame's otherwise): the bar's window opens the entry; false, and
// nothing done, for any other character or while that window is disabled.
bool bar_mnemonic_opens(ut_context *context, win_window *system, uintptr_t character, intptr_t lparam,
                        intptr_t *result);
// A key a toolkit window's own system window hears: 0 when it was taken (its answer in
// *result): the document client's are the frame's; a mnemonic of the bar opens it; what the
// menus take is consumed; a key no view takes is the window's event 8203, the help key its
// help request. 1 when the window's default procedure has it (Alt+Space, the system menu).
int uiwnzKeyMessage(ut_context *context, win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam,
                    intptr_t *result);
// A menu entry highlighted (item, flags and menu of WIN_MENUSELECT, the pull-down's own menu
// for a pull-down entry): the end of the one told of before, then application event 17 for
// an entry of the application's menu, else 8209 to the active window.
void uiwnzMenuSelect(ut_context *context, uint32_t item, uint32_t flags, struct win_menu *menu, struct win_menu *popup);
// WIN_MENUSELECT as a window hears it, to uiwnzMenuSelect.
void menu_select_message(ut_context *context, uintptr_t wparam, intptr_t lparam);
// The document client carries the application under this property.
inline constexpr char kApplicationProperty[] = "uizutApplication";
// Frees the strings a window record holds (window_attributes.cpp).
void window_free_strings(ut_context *context, ui_window *window);
// A new window's attributes before any are asked for: movable, minimisable, maximisable,
// with a title bar and no scroll bars or bars.
void window_defaults(ui_window *window);
// Drops the accepted-and-ignored bits and those the kind does not take.
void uiwnzFilterMask(uint32_t kind, uint32_t *mask, uint32_t *mask2);
// Stores the attributes the masks select (which the caller filtered): 7 for maximised with a
// position or size, or, at creation, a content size given twice; nothing is stored then.
// At creation a dialog-class window given a size and no position is centred on the work area.
int uiwnzApplyAttrs(ut_context *context, ui_window *window, const ui_window_attrs *attrs, uint32_t mask,
                       uint32_t mask2, bool creating);
// The class, style and extended style of the system window that a window's kind, flags and
// reading order ask for.
struct window_style {
    const char *class_name;
    uint32_t style, ex_style;
};
window_style uiwnzWindowStyle(const ui_application *app, const ui_window *window);
// Takes the commands the window does not allow, and the separators left at the top or
// doubled, off its system menu.
void uiwnzPruneSystemMenu(ui_window *window);
// Copies the fields the record's masks select, the masks with them (strings and class
// requests as they stand, not duplicated); of mask 2 nothing above 0x800 is copied.
void uiwnzCopyAttrSet(ui_window_attrs *to, const ui_window_attrs *from);
// Whether the window shows a menu bar: its own in single-document mode, else the root's.
bool uiwnzHasMenuBar(const ui_application *app, const ui_window *window);
// A part view of the window by its role: 1 content, 2 vertical and 3 horizontal scroll bar,
// 8 vertical and 9 horizontal toolbar, 10 status bar; null when it has none.
ui_view *window_part(const ui_window *window, int32_t role);
void window_key(ut_context *context, ui_window *window, ui_event *event);

// views.cpp
void classes_clear(ui_application *app);
void uivczReleaseAll(ut_context *context);
// A colour index of the view's window resolved to its system colour value; false for an index
// the window's palette lacks.
bool resolve_colour(ut_context *context, const ui_view *view, int32_t index, uint32_t *out);
// Gives a view being made the name of its creation request and enters it in the application's
// name table, so that uivwfn finds it: 0, or 13 when the name cannot be copied.
int uivwzAdoptName(ut_context *context, ui_view *view, const ui_string *name);
ui_view *uivwzNew(ut_context *context, ui_window *window, ui_view *parent,
                  const ui_view_attrs *attrs, ui_view_class *view_class);
void uivwzFree(ut_context *context, ui_view *view, int free_record);
// Whether the view was made by this application and has not been freed: an event aimed at
// a freed view (a control telling a sibling the window freed first, say) is dropped.
bool view_alive(ut_context *context, const ui_view *view);
void free_live_views(ui_application *app);
int view_handler(ut_context *context, ui_view *view, ui_event *event);
int uifszMoveFocus(ut_context *context, ui_view *view, ui_window *window);
// The window procedure of the view core's own system windows.
intptr_t uivrzMswWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The window's focus moves to no view: its focus view and the views above it up to the first
// that is not an ordinary view hear they lost it. 1 when the events cannot be queued.
int uifszClearFocus(ut_context *context, ui_window *window);
// The platform's focus for a view, or for none the latest focus target or else the active
// window's focus view, when its window is keyboard-active.
void uifszSetFocus(ut_context *context, ui_view *view);
}  // namespace gui
// The mark of views dimmed through an ancestor (state bit 0x2), set or cleared on a view's
// descendants, below a descendant dimmed itself no further.
extern "C" void uivwzEnableTree(ui_view *view, int dimmed);
// The procedures of the two document classes and of the frame's document client.
extern "C" intptr_t uiwnzMswSDIDocuWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam);
extern "C" intptr_t uiwnzMswMDIDocuWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam);
extern "C" intptr_t uiwnzMswClientWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam);
namespace gui {
// Whether a view is of the built-in class of that name ("field", "poplist").
bool of_built_in_class(const ui_view *view, const char *name);
// Whether a view is of a class whose controls the 3-D controls library restyles: fields, text
// edits, T-lists and pop lists.
bool three_d_class(const ui_view *view);
void uiznvzFocusNext(ut_context *context, ui_window *window, int forward);
int register_view_core_class();
// The view core's system window of a view made by a class's own create entry, under its
// parent's window: mouse, keys and paints reach the view as toolkit events. Null on failure.
win_window *create_core_window(ut_context *context, ui_view *view);
// A command or scroll message of a window: with a control in lparam (what the user did to it),
// its family's command callback answers; a command without one the menus carry out (with a
// context to do it in).
intptr_t uizutRouteCommand(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam);

// library_state.cpp
int uizdzLibraryStart();
int uizdzLibraryEnd();
int library_users();
ui_dyn_class *library_slot(int index);
// The bucket of a named-cache key (a toolkit string): the byte sum of its characters from the
// third one on, in 128 buckets.
int32_t name_hash(ut_context *context, const void *key);
int uizutCursorCacheStart(ui_application *app);
void uizutCursorCacheEnd(ui_application *app);

// keys.cpp
void keys_free_names();
// Right-to-left mode: activates the keyboard layout of a keyboard direction (2 right to
// left, any other left to right) when it is not the current one.
void switch_layout(ut_context *context, int32_t direction);
// Translates a key message of a window into a key record; the answer of the translation.
int translate_key(ut_context *context, uint32_t message, uint32_t virtual_key, intptr_t lparam,
                  ui_key *key);

// device_images.cpp
// Reads the pixel at (x, y) of what a pixel source is over, as a colour reference (0x00BBGGRR).
using pixel_reader = uint32_t (*)(const void *pixels, int32_t x, int32_t y);
// An image source over pixels read one at a time: colour rows of red, green and blue, or
// for a bilevel source rows packed most significant bit first (a 1 bit for a pixel that is
// not black), or with a colour table rows of the indexes of its nearest entries (the table
// destroyed with the source when it owns it). Null when it could not be made.
// `before_region`, when given, is asked before each region is read (a screen taking in what
// the display shows there); a non-zero answer fails the reading.
using region_refresher = int (*)(const void *pixels, const ui_image_rect *rect);
ui_image_source *pixel_source_new(ut_context *context, const void *pixels, pixel_reader read, int16_t width,
                                  int16_t height, bool bilevel, ui_colour_table *table = nullptr, bool owns_table = false,
                                  region_refresher before_region = nullptr);
// An image sink over a client of the toolkit's memory with these steps and nothing to do at
// the end; the client is released when no sink could be made.
ui_image_sink *row_sink_new(ut_context *context, void *client, decltype(ui_image_sink_desc::start) start,
                            decltype(ui_image_sink_desc::write_row) write_row,
                            decltype(ui_image_sink_desc::destroy) destroy);
// The step of an image source or sink that has nothing to do.
int no_image_step(void *client);

// The window the user works in: the active one, the root window while no other is.
inline ui_window *active_window(ui_application *app)
{
    return app->active ? app->active : app->root;
}

// menus.cpp
// Enables or disables a standard edit item (a kind, 0x8003 to 0x8006) in the application's
// menu and the root window's role-9 toolbar.
void enable_edit_item(ut_context *context, uint16_t kind, bool enabled);
// The stock text of a standard item kind (0x8001 to 0x8010), the About text naming the
// application; false for another id or when the text cannot be had.
bool stock_text(ut_context *context, uint16_t kind, std::string *text);

// toolkit_strings.cpp
void uizlmzOpenMessages(ui_application *app);
void uizlmzCloseMessages(ui_application *app);

}  // namespace gui

// Menus (menus.cpp). Items and levels are the menu code's own records, handed around here
// as opaque pointers.
struct ui_menu;
extern "C" {
int uimnzInitSystem(ui_application *application);
void uimnzShutdown(ui_application *application);
int uimnzNewMenuRecord(ut_context *context, const ui_menu_description *description, ui_window *window,
                       ui_menu **result, int application, int no_auto_mnemonic);
int uimnzDestroyMenuTree(ut_context *context, ui_menu *menu);
// A bar composed from the window's menu, else from the application menu when the merge and
// application-menu flags both ask for it (null when neither is there); its Window pull-down
// (multiple-document mode) through its result unless no_window refuses one. A failure takes
// down what was made.
int uimnzBuildMenuBar(ut_context *context, ui_menu *window_menu, struct win_menu **bar,
                      struct win_menu **window_pull_down, int merge, int no_window, int application);
// Takes a bar down and destroys it: the Exit item it borrowed a pull-down for given back (the
// application menu's only when merged), its standard pull-downs (the Window one when it had
// one) destroyed, the menus' own pull-downs left to their items.
void uimnzReleaseMenuBar(ut_context *context, ui_menu *application, ui_menu *window_menu, struct win_menu *bar,
                         int merged, int window_pull_down);
// Builds and shows the frame's bar from the window menu, or the application menu when there
// is none and the flag asks for it; the bar it replaces is released once the new one is up.
// A window of modality 2 gets no Window pull-down.
int uimnzAttachMenuBar(ut_context *context, ui_window *window, ui_menu *window_menu, int application);
// The pull-down item of a level (searched depth first) whose platform menu is the one given.
void *uimnzFindOwnerItem(const void *level, const struct win_menu *system);
// The item of a shown menu entry (a pull-down by its platform menu, a command by its id),
// looked for in the menu on display and then in the application's: 2 when it is the
// application's, 1 when it is a window's menu on display, with the menu it is in; else 0.
int uimnzHighlightedItem(ut_context *context, uint16_t id, struct win_menu *pull_down, ui_menu **owner, void **found);
// What a highlight event tells of the item: id, help text, its enabled and checked values,
// its state bits 9 and 1, and 1.
void uimnzHighlightWords(const void *found, uintptr_t *words);
// The More Windows dialog: the document chosen is brought to the top.
void uimneMswMoreWndDlgProc(ut_context *context);
// Shows the application's menu on the bars that carry it.
int uimnzInstallMenuBars(ut_context *context);
int uimnzCreateItem(ut_context *context, const void *item, ui_menu_item_record **result, uint32_t mask);
int uimnzCreateItemList(ut_context *context, const void *level, ui_menu_description *description);
void uimnzCopyAttrSet(ut_context *context, ui_menu_item_record *destination, const ui_menu_item_record *source);
int uimnzFindItemById(const void *level, uint16_t id, void **result);
int uimnzSyncMenu(ut_context *context, ui_menu *menu, uint16_t id, const ui_menu_item_record *record);
// The standard edit items (Cut, Copy, Paste, Clear) of the application's menu and of the
// root window's role-9 toolbar follow the active window's editing: flags 0x80 update Paste,
// enabled when 0x08 (the focus takes pastes) is set and the clipboard holds data; 0x40 update
// Cut, Copy and Clear, enabled when 0x04 (a selection that may change) is set. Nothing for a
// window that is not the active one.
void uimnzClipboardState(ut_context *context, ui_window *window, uint32_t flags);
// The system keys and accelerators of the menus, for the key translation: 1 consumed, 2 not
// a menu key, 3 carried out, 4 left to the platform.
int uimnzKeyCommand(ut_context *context, const ui_key *key);
// Owner-drawn menu items (those with a font or an icon of their own): measured from their label
// in their font, and painted (background, check mark, label, pull-down arrow, selected look)
// inside the item's place, in the reading order given (2 right to left). 0 when done.
struct win_measure_item;
struct win_draw_item;
int uimnzPaintLabel(ui_application *app, win_measure_item *measure);
int uimnzPaintItem(ui_application *app, win_draw_item *draw, int32_t reading_order);
// The font an owner-drawn item is drawn in: its own, before version 4 the application's
// default, else the platform's menu font (created: the caller destroys it). The font record is
// given when asked for (the default font's for the menu font). 0, or 1 when none can be had.
int uimnzItemFont(ui_application *app, const void *item, struct win_font **font, ui_font **record, int *created);
// The output procedure of the grey string a disabled item's text is drawn with before version 4.
int uimnzGrayStringCallback(win_dc *work, uintptr_t data, int count);
// A character typed in an open menu that no plain entry takes (WIN_MENUCHAR): 0 for the system
// menu; else the owner-drawn item of the shown level whose mnemonic it is, as WIN_MNC_EXECUTE in
// the high 16 bits and its place among the level's shown items in the low ones; 0 for none.
intptr_t uimnzMenuChar(ui_application *app, uintptr_t wparam, intptr_t lparam);
// Sets or clears the right-to-left order of a menu's first item: 1 when the item was written.
int uimnzSetItemType(struct win_menu *menu, int right_to_left);
// The values of an item of the application's menu, by its platform id or by the platform menu
// of its pull-down: its id, help text, enabled and check-mark bits in words 2 to 5 of the event; 1
// when the menu holds such an item.
int uimnzItemValues(ut_context *context, uint16_t id, struct win_menu *pull_down, ui_event *event);
}
