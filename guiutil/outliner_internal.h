// The outliner's records as its own files share them: the outliner record with its panes, the
// node, node class and superclass records, and the internal senders and helpers that every
// outliner file calls. Callers outside the library see only the opaque types of dostrim.h.
#pragma once

#include "dostrim.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "langsupport.h"

struct vusk_item_rect;

// Every refresh walks the whole tree twice (measure, then place), so what those walks read and
// write comes first: the links they follow, the state, both rectangles and the first items share
// the node's first cache lines, and a tree larger than the cache streams fewer lines a refresh.
struct vusk_node {
    vusk_node *next, *first_child;
    vusk_class *node_class;
    uint32_t state;
    uint8_t level;
    uint8_t font_index;
    vusk_rect bounds;
    vusk_rect subtree;
    int32_t item_count;
    vusk_item items[VUSK_ITEMS];
    vusk_node *previous, *parent, *last_child;
    vusk_node *next_selected, *previous_selected;
    int32_t selected;
    vusk_node *next_pending, *previous_pending;
    intptr_t user_data;
    ui_string *values;
    int32_t value_count;
    int32_t value_index;
    int32_t on_pending;   // on the pending-redraw list (a single head has no previous link)
};

struct vusk_class {
    intptr_t reserved;
    const char *name;
    const char *label;
    vusk_superclass *superclass;
    intptr_t user_data;
    vusk_init_fn init;
    vusk_handler_fn handler;
    vusk_destroy_fn destroy;
    ui_view *owner;
    vusk_class *next, *previous;
};

struct vusk_superclass {
    const char *name;
    uint32_t flags;
    intptr_t user_data;
    vusk_super_handler_fn handler;
    vusk_super_destroy_fn destroy;
    vusk_icon *icons;
    int32_t icon_count;
    vusk_superclass *next, *previous;
};

struct vusk_font {
    ui_font *font;
    int16_t line_spacing, average_width, ascent, maximum_width;
};

struct vusk_pane {
    int16_t x, y, width, height;
    int16_t content_x, content_y, visible_width, visible_height;
    ui_view *scrolled;      // the pane's frame, holding the content view and both bars
    ui_view *content;
    ui_view *vertical_bar, *horizontal_bar;
    ui_view *separator;     // the bar after this pane, null for the last
    int32_t base_x, base_y;
    int16_t origin_x, origin_y;
    ui_view *field;         // the in-place text field, made on the first edit
    ui_view *poplist, *combo;   // the in-place pop list and combo box, likewise
    ui_view *button;            // the "..." button beside a field of edit kind 2048
};

// The outliner's language environment: the character set its texts are cut and case-folded in.
struct vusk_language {
    std::unique_ptr<unsigned char[]> memory;
    ls_env *env = nullptr;
    ls_handle handle{};
    vusk_language() = default;
    vusk_language(const vusk_language &) = delete;
    vusk_language &operator=(const vusk_language &) = delete;
    ~vusk_language() { if (env) ls_env_end(env); }
};

constexpr int VUSK_PANES = 8;
constexpr int32_t VUSK_BAR = 5;

// Update-state word bits.
enum : uint32_t {
    US_SELECT_INSERTED = 0x1, US_EXPAND_INSERTED = 0x4, US_FROZEN = 0x8, US_SUSPENDED = 0x10,
    US_DEFER = 0x800, US_DESTROYING = 0x4000,
};

// Outliner flags word.
enum : uint32_t { OF_BOX_LOOK = 0x10000, OF_NO_PANE_DAMAGE = 0x20000, OF_EDIT_LEFT = 0x40000 };

struct vusk_outliner {
    uint8_t kind = 4, rootalign = 1;
    int32_t inverted = 0;
    uint8_t displaylevel = 255;
    vusk_node *root = nullptr;
    vusk_node *selection_head = nullptr;
    int32_t hlrecurive = 0;
    int16_t inspwd = 10, inspht = 20;
    int16_t topleftx = 0, toplefty = 0, botxright = 0, botyright = 0;
    int16_t indent = 10;
    uint8_t xordrag = 2;
    int16_t hsbincrement = 5, vsbincrement = 5;
    int32_t splitmode = 0, ascend = 1, context = 0;
    uint16_t kbase = 0, mbase = 0, mlast = 0;
    vusk_font fonts[2]{};
    int32_t font_count = 0;
    void *key_bindings = nullptr;
    int32_t casefold = 3;
    ui_view *path_list = nullptr;
    int32_t foreground = 0, background = 1;
    vusk_class *default_class = nullptr;
    ui_view *search_field = nullptr;
    ui_view *toolbar2 = nullptr, *toolbar1 = nullptr;
    void *popup = nullptr, *commands = nullptr;
    uint16_t command_count = 0;
    ui_window *window = nullptr;
    int32_t click_count = 0, right_click_guard = 1;
    int32_t content_width = 0, content_height = 0;
    int16_t view_width = 0, view_height = 0;
    vusk_node *current_node = nullptr, *edit_pending = nullptr, *anchor = nullptr;
    int32_t anchor_selected = 0;
    vusk_node *bottom_node = nullptr, *path_node = nullptr;
    int32_t button_down = 0;
    uint32_t modifiers = 0;
    uint8_t selection_mode = 1;
    int32_t split_dragging = 0, pressed_button = 0;
    int32_t press_x = 0, press_y = 0, current_x = 0, current_y = 0, drag_scroll_x = 0, drag_scroll_y = 0;
    vusk_node *pending_head = nullptr;
    ui_view *view = nullptr, *vertical_handle = nullptr, *horizontal_handle = nullptr;
    int32_t look = 3;
    vusk_pane panes[VUSK_PANES]{};
    int32_t current_pane = 0, pane_count = 0;
    uint8_t split_direction = 0;
    ui_view *dragged_bar = nullptr;
    int16_t bar_thickness = 0;
    int16_t pane_left = 0, pane_top = 0;
    vusk_node *pane_top_node[VUSK_PANES]{}, *pane_previous_node[VUSK_PANES]{};
    vusk_class *class_list = nullptr;
    vusk_superclass *superclass_list = nullptr;
    int32_t indent_set = 0, increments_set = 0;
    uint8_t event_source = 4;
    vusk_node **selection_array = nullptr;
    int32_t selection_array_count = 0, selection_array_index = 0;
    double horizontal_scale = 1.0, vertical_scale = 1.0;
    int32_t painting_offscreen = 0;
    int32_t layout_dirty = 1, remeasure_all = 1;
    int16_t pending_scroll = 0;
    int32_t selection_changed = 0, selection_order_stale = 0;
    const char *horizontal_bar_cursor = "crosshair", *vertical_bar_cursor = "crosshair";
    uint8_t pending_selection_mode = 0;
    uint32_t update_state = 0, saved_update_state = 0;
    vusk_node *pending_node = nullptr;
    uint32_t flags = 0;
    int16_t box_width = 10, box_height = 10;
    int16_t row_minimum = 0;
    int16_t vertical_bar_width = 0, horizontal_bar_height = 0;
    int16_t text_inset = 0;
    int32_t editing = 0;
    vusk_node *edited_node = nullptr;
    uint32_t edit_kind = 0;
    int32_t requested_item = 7, edited_item = 7, edit_length = 0, select_all = 0;
    int32_t edit_limit = 0;   // the text field's length limit in characters (0: none)
    int32_t edit_x = 0, edit_y = 0;
    int16_t button_width = 16;
    std::string combo_text;   // the text last typed into the combo box (value index -1)
    int32_t clipboard = 0, resize_pending = 0;
    int32_t white = -1, grey = -1;
    ui_surface *pixmap = nullptr;
    // drag and drop
    int32_t dragging = 0, drag_started_here = 0, press_pending = 0, press_selected = 0;
    int32_t drop_answer = 0, drop_operation = 1, drop_pane = 0, boundary_flag = 0;
    int32_t drop_x = 0, drop_y = 0, feedback_x = 0, feedback_y = 0;
    vusk_node *drop_node = nullptr, *under_pointer = nullptr;
    void *drag_context = nullptr, *drop_site = nullptr;
    uint32_t drag_format = 0;
    uint32_t generation = 0;   // grows whenever a node is freed: walks from inside events check it
    // path list and search
    vusk_language language;
    std::vector<vusk_node *> path_nodes;   // the node behind each entry of the path list
    std::string search_text;               // the last text typed into the search field
};

namespace vusk {

// The record of an outliner view, or null for any other view.
vusk_outliner *record_of(ut_context *context, ui_view *view);

// Senders: the full dispatch (as vuskese, with the no-broadcast switch), the node's class
// alone, and the superclass chain; each returns the final flags and writes the answer.
uint16_t dispatch(ut_context *context, vusk_outliner *o, uint32_t code, vusk_node *node, int32_t x, int32_t y,
                  intptr_t value, void *extra, uint16_t flags, int no_broadcast, int32_t *answer,
                  const intptr_t *params = nullptr, int param_count = 0);
uint16_t node_dispatch(ut_context *context, vusk_outliner *o, uint32_t code, vusk_node *node, int in_command,
                       int32_t *answer, const intptr_t *params = nullptr, int param_count = 0);
// The pieces of the dispatch that the command layer runs itself: the event record filled from
// the outliner, the owner's callback (true when it handled the record), a class's handler, and
// the default handling.
void fill(vusk_outliner *o, vusk_event *e, uint32_t code, vusk_node *node, uint16_t flags);
int owner_handled(ut_context *context, vusk_outliner *o, vusk_event *e);
void to_class(ut_context *context, vusk_outliner *o, vusk_class *c, vusk_event *e);
void run_default(ut_context *context, vusk_outliner *o, vusk_event *e);
// Tells the superclasses, then the default handling, that command `code` was carried out on
// `selection`; a superclass answering with flag 0x2 stops the others.
void send_after_command(ut_context *context, vusk_outliner *o, intptr_t code, vusk_node **selection);
// The default meaning of the commands, keys, mouse and edit events (outliner_commands.cpp).
void command_default(ut_context *context, vusk_outliner *o, vusk_event *e);
// The edit flags of the node's first item that carries any (outliner_edit.cpp).
uint32_t edit_kind_of(const vusk_node *n);
// Hit test in outliner coordinates, with the list kinds' fallback when asked.
vusk_node *hit_test(vusk_outliner *o, int32_t x, int32_t y, int fallback);

void broadcast(ut_context *context, vusk_outliner *o, uint32_t code, intptr_t value, intptr_t second, void *pointer);

// Node internals shared with the record's destruction.
int set_node(ut_context *context, vusk_outliner *o, vusk_node *node, const vusk_node_attrs *attrs, int no_refresh);
void free_subtree(ut_context *context, vusk_outliner *o, vusk_node *node, vusk_node *replacement);
vusk_node *next_of(vusk_node *node, int relation);
vusk_node *surviving_neighbour(vusk_node *node);
int is_visible(vusk_outliner *o, vusk_node *node);

// Selection internals.
void deselect(ut_context *context, vusk_outliner *o, vusk_node *node, int queue, int notify);
void add_selected(ut_context *context, vusk_outliner *o, vusk_node *node, int notify);
void select_with_mode(ut_context *context, vusk_outliner *o, vusk_node *node, uint8_t mode, int notify);
vusk_node **selection_array(ut_context *context, vusk_outliner *o, int32_t *count, int skip, int resort, int flagged);

// Layout and panes.
int refresh(ut_context *context, vusk_outliner *o, int remeasure);
void default_measure(ut_context *context, vusk_outliner *o, vusk_node *node);
void scroll_to(ut_context *context, vusk_outliner *o, int pane, const vusk_rect *rect);
int create_first_pane(ut_context *context, vusk_outliner *o);
int pane_of_view(const vusk_outliner *o, ui_view *content);
void destroy_panes(ut_context *context, vusk_outliner *o);
// A view of the outliner's panes that is being destroyed: the outliner keeps no pointer to it.
void forget_view(vusk_outliner *o, const ui_view *view);
void draw_bar(ut_context *context, vusk_outliner *o, ui_view *bar);

// Painting.
void expose_pane(ut_context *context, vusk_outliner *o, int pane, const ui_rect *damage);
void default_paint(ut_context *context, vusk_outliner *o, vusk_event *event);
void default_link(ut_context *context, vusk_outliner *o, vusk_event *event);
void update_pass(ut_context *context, vusk_outliner *o);

// The language environment of a new outliner: 0, or 1 when it cannot be had.
int open_language(vusk_language &language);
// Copies at most `limit` - 1 bytes of a text, cut at a character boundary of the outliner's set.
std::string cut_text(const vusk_outliner *o, const char *text, size_t length, size_t limit);
// The default answer to event 0x8015: whether the node's first shown text begins with `text`.
int default_match(vusk_outliner *o, vusk_node *node, const char *text);
// Installs the path-list and search-field handlers on the views the caller handed over.
void take_path_list(ut_context *context, vusk_outliner *o, ui_view *list);
void take_search_field(ut_context *context, vusk_outliner *o, ui_view *field);

// Command sensitivity, used after a selection change.
void sensitivity(ut_context *context, vusk_outliner *o, int forced);

inline bool deferred(const vusk_outliner *o) { return (o->update_state & US_DEFER) != 0; }
// The end of an update batch (update state bits 0x1, 0x4, 0x20, 0x80 all clear): the deferred
// refresh runs and the node made during the batch is selected as asked.
void end_batch(ut_context *context, vusk_outliner *o);
// After a command that kept the selection: a batch begun and ended inside it ended while the
// command's own bit held the refresh back, so the refresh runs now.
void end_command_batch(ut_context *context, vusk_outliner *o);
inline bool list_kind(const vusk_outliner *o) { return o->kind == 4 || o->kind == 6 || o->kind == 7; }

}  // namespace vusk
