// The graphics editor's document window: the editor document (view class "vgid") with its
// status line and panes, each pane a layout view (view class "vgil") holding a content view in
// which the drawing is painted and the pointer reaches the tools, two rulers, and with scroll
// bars and split boxes; the arrow-key handler that nudges the selection.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ui_view ui_view;
typedef struct ui_view_class ui_view_class;
typedef struct ui_timer ui_timer;
typedef struct ui_font ui_font;
typedef struct ui_surface ui_surface;
typedef struct ui_view_attrs ui_view_attrs;
typedef struct ui_event ui_event;
typedef struct ut_context ut_context;
typedef struct vg_context vg_context;
typedef struct vg_object vg_object;
typedef uint32_t vg_status;

// ---- Layout view ----------------------------------------------------------------------------
// A guide line: its position in page pixels at the zoom it was placed at, the same at the
// view's current zoom, that zoom, the next guide of its orientation.
typedef struct vgi_guide {
    int32_t placement, current;
    int16_t zoom;
    struct vgi_guide *next;
} vgi_guide;

typedef struct vgi_shown_layer {
    struct vgi_shown_layer *next;
    vg_object *layer;
} vgi_shown_layer;

// A pane's instance record. The page is the drawing's extent in page pixels; the content view
// shows at most 8192 of them per axis from its content base (a multiple of 4096), the toolkit
// scroll origin moving inside it.
typedef struct vgi_layout_view {
    ui_view *layout, *content, *horizontal_ruler, *vertical_ruler, *horizontal_scroll, *vertical_scroll;
    ui_view *document_view;
    ui_timer *autoscroll;
    ui_view *horizontal_split, *vertical_split;
    ui_view *vertical_feedback, *horizontal_feedback;
    int32_t page_width0, page_height0;   // zoom 0
    int32_t page_width, page_height;     // current zoom
    int32_t scroll_x, scroll_y;          // page pixel at the left and top edge
    int32_t base_x, base_y;              // page pixel at content coordinate 0
    int16_t origin_x, origin_y;          // scroll position - content base
    int16_t content_width, content_height;
    int16_t visible_width, visible_height;
    int16_t creation_x, creation_y, creation_width, creation_height;
    int16_t line_step_x, page_step_x, line_step_y, page_step_y;
    int16_t marker_x, marker_y;
    int16_t pointer_x, pointer_y;
    vgi_guide *horizontal_guides, *vertical_guides;
    vgi_shown_layer *layers;
    vg_object *active_layer;
    ui_font *ruler_font;
    int16_t ruler_width, scroll_bar_width;
    vgi_guide *dragged_guide;
    int32_t drag_orientation, dragging;
    int16_t drag_x, drag_y, drag_width, drag_height, rubber, drag_ruler_width;
    int32_t grid_multiplier, snap_subdivisions;
    int32_t snap_x_numerator, snap_x_denominator, snap_y_numerator, snap_y_denominator;
    uint32_t grid_unit, ruler_unit;
    int32_t ruler_divisions, ruler_subdivisions;
    int16_t zoom;
    int32_t focus_x, focus_y, focus_valid;
    uint8_t background_pattern, alternate_pattern, background_scope;
    uint8_t rulers_shown, guides_shown, grid_shown, snap, page_lines_shown, follows_resize, has_scroll_bars,
        split_h, split_v;
    int32_t last_x, last_y; // drawing units
    int32_t custom_h_denominator, custom_h_numerator, custom_v_denominator, custom_v_numerator;
    uint8_t overlay_feedback;
    ui_view *text_edit_view;
    uint8_t offscreen;
    ui_surface *persistent_image;
    // The document's graphics context, kept here too: the toolkit destroys the document view
    // before the panes inside it, whose records still go back to the context's memory.
    vg_context *ctx;
} vgi_layout_view;

// The masked attribute record of vgils and vgilg.
typedef struct vgi_layout_attrs {
    uint32_t mask;
    ui_view *document_view;      // 0x4000 creation only
    ui_view *content_view;       // 0x200000 get only
    vg_object *active_layer;     // 0x400000
    int32_t base_x, base_y;      // 0x1000000 get only
    int32_t grid_multiplier;     // 0x1
    int32_t snap_subdivisions;   // 0x4
    uint32_t grid_unit;          // 0x2
    uint32_t ruler_unit;         // 0x8
    int32_t ruler_divisions;     // 0x10
    int32_t ruler_subdivisions;  // 0x20
    int32_t custom_unit[4];      // 0x100000
    int16_t zoom;                // 0x40
    uint8_t background_pattern;  // 0x8000
    uint8_t alternate_pattern;   // 0x10000
    uint8_t background_scope;    // 0x80000
    uint8_t rulers_shown;        // 0x80
    uint8_t guides_shown;        // 0x2000
    uint8_t grid_shown;          // 0x100
    uint8_t snap;                // 0x1000
    uint8_t page_lines_shown;    // 0x200
    uint8_t follows_resize;      // 0x400
    uint8_t has_scroll_bars;     // 0x800 creation only
    uint8_t split_h;             // 0x20000
    uint8_t split_v;             // 0x40000
    uint8_t overlay_feedback;    // 0x800000 creation only
    uint8_t offscreen;           // 0x2000000
    ui_surface *persistent_image; // 0x4000000
} vgi_layout_attrs;

enum {
    VGI_LA_GRID_MULTIPLIER = 0x1, VGI_LA_GRID_UNIT = 0x2, VGI_LA_SNAP_SUBDIVISIONS = 0x4, VGI_LA_RULER_UNIT = 0x8,
    VGI_LA_RULER_DIVISIONS = 0x10, VGI_LA_RULER_SUBDIVISIONS = 0x20, VGI_LA_ZOOM = 0x40, VGI_LA_RULERS = 0x80,
    VGI_LA_GRID = 0x100, VGI_LA_PAGE_LINES = 0x200, VGI_LA_FOLLOWS_RESIZE = 0x400, VGI_LA_SCROLL_BARS = 0x800,
    VGI_LA_SNAP = 0x1000, VGI_LA_GUIDES = 0x2000, VGI_LA_DOCUMENT_VIEW = 0x4000, VGI_LA_BACKGROUND = 0x8000,
    VGI_LA_ALTERNATE = 0x10000, VGI_LA_SPLIT_H = 0x20000, VGI_LA_SPLIT_V = 0x40000, VGI_LA_SCOPE = 0x80000,
    VGI_LA_CUSTOM_UNIT = 0x100000, VGI_LA_CONTENT_VIEW = 0x200000, VGI_LA_ACTIVE_LAYER = 0x400000,
    VGI_LA_OVERLAY_FEEDBACK = 0x800000, VGI_LA_CONTENT_BASE = 0x1000000, VGI_LA_OFFSCREEN = 0x2000000,
    VGI_LA_PERSISTENT_IMAGE = 0x4000000,
};

// The status of a field that only creation may set.
#define VGI_CREATION_ONLY ((vg_status)0x5FFF0133u)
// A refused toolkit call.
#define VGI_TOOLKIT_REFUSED ((vg_status)0x9FFF044Du)

ui_view_class *vgilsu(ut_context *tk);
ui_view *vgilc(ut_context *tk, ui_view_class *cls, ui_view *parent, const ui_view_attrs *view_attrs,
               const vgi_layout_attrs *attrs);
ui_view *vgilic(ut_context *tk, ui_view_class *cls, ui_view *parent, void *view_attrs, void *attrs, int role);
int vgilig(ut_context *tk, ui_view *view, void *ignored, void *view_attrs);
int vgilie(ut_context *tk, ui_view *view, void *record, ui_event *event);
vg_status vgils(ut_context *tk, ui_view *layout, const vgi_layout_attrs *attrs);
vg_status vgilg(ut_context *tk, ui_view *layout, vgi_layout_attrs *attrs);
vg_status vgilf(void);
vg_status vgil_apply_attributes(ut_context *tk, ui_view *layout, const vgi_layout_attrs *attrs, int creation);
ui_font *vgilfi(ut_context *tk, int32_t point_size);
vg_status vgilso(ut_context *tk, ui_view *view, int16_t x, int16_t y);
void vgilcc(ut_context *tk, ui_view *view);
vg_status vgilzs(ut_context *tk, ui_view *layout);
vg_status vgilrd(ut_context *tk, vgi_layout_view *lv);
vg_status vgilrs(ut_context *tk, vgi_layout_view *lv, ui_event *event, ui_view *view, int direct);
vg_status vgilx(ut_context *tk, vgi_layout_view *lv);
vg_status vgilfv(ut_context *tk, vgi_layout_view *lv, ui_view *layout);
vg_status vgiltb(ut_context *tk, ui_view *layout);
vg_status vgilli(ut_context *tk, ui_view *layout, vg_object *layer);
vg_status vgilld(ut_context *tk, ui_view *layout, vg_object *layer);
vg_status vgilla(ut_context *tk, ui_view *layout, vg_object *layer);
vg_status vgillc(ut_context *tk, vg_context *ctx, ui_view *source, ui_view *target);
int vgillr(ut_context *tk, ui_view *layout, vg_object *layer);
// The graphics context of a pane (the first field of its document's record).
vg_context *vgil_context(const vgi_layout_view *lv);

// ---- Content view ---------------------------------------------------------------------------
ui_view *vgilcm(ut_context *tk, vgi_layout_view *lv, ui_view *layout);
int vgilce(ut_context *tk, ui_event *event, void *record);
// Screen pixels per unit as horizontal and vertical fractions (numerator, denominator each).
void vgilup(ut_context *tk, const vgi_layout_view *lv, uint32_t unit, int32_t ratio[4], int16_t zoom);
int32_t vgilcs(ut_context *tk, const vgi_layout_view *lv, int32_t coordinate, int horizontal);
struct vgu_measurement_table;
void vgilcv(ut_context *tk, const vgi_layout_view *lv, struct vgu_measurement_table *table);
void vgilcr(ut_context *tk, const vgi_layout_view *lv, struct vgu_measurement_table *table);
void vgilca(ut_context *tk, vgi_layout_view *lv, const ui_event *motion);
int vgil_autoscroll_tick(ut_context *tk, ui_event *event, void *timer_record);
vg_status vgilcd(ut_context *tk, vgi_layout_view *lv, const int16_t damaged[4]);
vg_status vgilcp(ut_context *tk, vgi_layout_view *lv, const int16_t damaged[4]);

// ---- Rulers and guide lines -----------------------------------------------------------------
ui_view *vgilrm(ut_context *tk, vgi_layout_view *lv, ui_view *layout, int horizontal);
int vgilreh(ut_context *tk, ui_event *event, void *record);
int vgilrev(ut_context *tk, ui_event *event, void *record);
int vgil_ruler_event(ut_context *tk, ui_event *event, vgi_layout_view *lv, int horizontal);
void vgil_draw_ruler_h(ut_context *tk, vgi_layout_view *lv, ui_view *ruler, const int16_t span[2]);
void vgil_draw_ruler_v(ut_context *tk, vgi_layout_view *lv, ui_view *ruler, const int16_t span[2]);
int32_t vgilrt(ut_context *tk, int32_t pixel, const int32_t ratio[2]);
void vgilrrg(ut_context *tk, vgi_layout_view *lv, int16_t position, int horizontal);
vg_status vgilrdg(ut_context *tk, vgi_layout_view *lv, int16_t position, int horizontal);
void vgilcg(ut_context *tk, vgi_layout_view *lv);
vgi_guide *vgilch(ut_context *tk, vgi_layout_view *lv, int32_t x, int32_t y, int32_t *orientation);
// A guide's current position at a zoom, from where it was placed.
int32_t vgil_guide_at_zoom(const vgi_guide *guide, int16_t zoom);

// ---- Scrolling, zoom and split boxes --------------------------------------------------------
ui_view *vgilsm(ut_context *tk, vgi_layout_view *lv, ui_view *layout, int horizontal);
int vgilseh(ut_context *tk, ui_event *event, void *record);
int vgilsev(ut_context *tk, ui_event *event, void *record);
void vgil_scroll_step_h(ut_context *tk, vgi_layout_view *lv, const ui_event *scroll);
void vgil_scroll_step_v(ut_context *tk, vgi_layout_view *lv, const ui_event *scroll);
int vgilsp(ut_context *tk, ui_view *layout, int32_t position, int horizontal);
void vgilsut(ut_context *tk, vgi_layout_view *lv);
vg_status vgilzp(ut_context *tk, vgi_layout_view *lv, int32_t focus_x, int32_t focus_y, int16_t zoom);
vg_status vgilzi(ut_context *tk, ui_view *layout, int32_t focus_x, int32_t focus_y);
vg_status vgilzo(ut_context *tk, ui_view *layout, int32_t focus_x, int32_t focus_y);
vg_status vgilzn(ut_context *tk, ui_view *layout, int32_t focus_x, int32_t focus_y);
vg_status vgilzr(ut_context *tk, ui_view *layout, int32_t focus_x, int32_t focus_y);
// The change of exponent that fits a page into a visible area (vgilzr's arithmetic).
int vgil_fit_change(int32_t page_width, int32_t page_height, int32_t visible_width, int32_t visible_height);
ui_view *vgilhm(ut_context *tk, vgi_layout_view *lv, ui_view *layout, int horizontal);
int vgil_split_box_h(ut_context *tk, ui_event *event, void *record);
int vgil_split_box_v(ut_context *tk, ui_event *event, void *record);
void vgil_split_feedback(ut_context *tk, vgi_layout_view *lv, int16_t position, int horizontal);

// ---- Editor document ------------------------------------------------------------------------
typedef struct vgi_status_item {
    const char *icon;
    int32_t numerator, denominator, numerator2, denominator2;
    uint8_t second;
} vgi_status_item;
// What the status line shows: a message, or the magnification and the tools' items.
typedef struct vgi_status_content {
    char *text;
    int32_t count;
    vgi_status_item *items;
} vgi_status_content;

typedef struct vgi_tool_slot {
    uint32_t mode;
    const char *icon;
    int16_t x, y, width, height;
    uint32_t image[3];
} vgi_tool_slot;

typedef struct vgi_view_node {
    ui_view *view;
    struct vgi_view_node *next;
} vgi_view_node;

// The instance record of a "vgid" view.
typedef struct vgi_document {
    vg_context *ctx;
    vg_object *drawing;
    ui_view *view;
    uint8_t drawing_option, pane_activation_off, own_panes, split_state, host_byte_b, printer_page_code, orientation,
        byte_1, host_byte_d, focus_flags;
    ui_view *panes[4]; // lower right (main), lower left, upper left, upper right
    ui_view *current_pane;
    ui_view *palette_container, *palette_view, *status_view, *drawing_area, *view_e, *view_f;
    int16_t palette_container_rect[4], palette_rect[4], sections[7][4], status_rect[4], drawing_area_rect[4];
    int16_t creation_size[2];
    uint8_t pane_unit;
    uint32_t pages_across, pages_down;
    uint32_t page_width, page_width_divisor, page_height, page_height_divisor;
    int16_t view_size[2];
    int16_t status_height, section_third;
    uint32_t drawing_width, drawing_width_divisor, drawing_height, drawing_height_divisor;
    uint32_t drawing_limits[2];
    uint32_t current_mode;
    uint8_t palette_scrolls, palette_redraw;
    vgi_tool_slot *tool_slots;
    uint32_t current_slot, return_slot;
    uint8_t tool_lock;
    int16_t tool_slot_size[2];
    vgi_status_content *status_content;
    ui_font *font;
    int16_t status_text_width;
    int16_t status_metric;
    void *pane_observers;
    // The menu observers' shared record (the command manager's), freed with the document.
    struct vgi_menu_observer *attribute_observer;
    vgi_view_node *registered_views;
    uint32_t host_value;
    void *text_file_dialog;
    uintptr_t text_file_dialog_data;
    void *module_browse; // a vgi_module_browse_provider
    uintptr_t module_browse_data;
    void *(*printer_callback)(uintptr_t data); // the printer surface for set-up and printing
    uintptr_t printer_data;
    uint8_t text_only; // the status line shows only messages
    int32_t basic_colours[5];
    ui_surface *grid_bitmaps[2]; // horizontal (view width x 1), vertical (1 x view height)
    // The same-size dialog's last choice: the width and height rules (0 none, 1 smallest,
    // 2 largest, 3 average, 4 the custom size) and the custom width and height in drawing units.
    uint8_t same_size_rules[2];
    int32_t same_size_custom[2];
    // The layers dialog while it is loaded (it is modeless and kept here), and whether it is
    // shown.
    struct ui_window *layers_dialog;
    uint8_t layers_dialog_open;
    // The toolkit colour dialog of the colour editor, made on first use and kept with the
    // document.
    struct ui_colour_dialog *colour_dialog;
    // The tool palette: its two columns of mode buttons and the attribute buttons (toolbars in
    // the palette view), the scroll arrows' repeat timer and direction (-1 up, 1 down), the two
    // colours of "transparent" samples, and the open pop-up palettes (edge, fill, text,
    // transient, symbol).
    ui_view *mode_toolbars[2], *attribute_toolbar;
    ui_timer *palette_timer;
    int32_t palette_direction;
    int32_t transparent_colours[2];
    struct ui_window *popups[5];
} vgi_document;

// The host's file dialog, asked for by the import and export dialogs' browse buttons with the
// document's provider data (document attribute 0x4000000); null: the user types the name.
typedef struct ui_file_dialog ui_file_dialog;
typedef ui_file_dialog *(*vgi_file_dialog_provider)(uintptr_t data);
// The host's module browse record, asked for by the database browse buttons with the
// document's provider data (document attribute 0x8000000); null: the user types the name.
struct vgi_module_browse;
typedef struct vgi_module_browse *(*vgi_module_browse_provider)(uintptr_t data);

// The masked record of vgidc, vgids and vgidg, as far as this window serves it.
typedef struct vgi_document_attrs {
    uint32_t mask;
    ui_view *palette_view, *status_view, *drawing_area; // 0x1 0x2 0x4 get
    vg_context *ctx;                                    // 0x80
    vg_object *drawing;                                 // 0x400000
    uint8_t pane_unit;                                  // 0x100
    uint32_t pages_across, pages_down;                  // 0x200 get
    uint32_t page_size[4];                              // 0x400
    int16_t view_size[2];                               // 0x1000 get
    int16_t status_height;                              // 0x2000
    uint32_t drawing_size[4];                           // 0x10000
    uint8_t status_shown;                               // 0x40
    uint8_t own_panes;                                  // 0x800000
    void *text_file_dialog;                             // 0x4000000: a vgi_file_dialog_provider
    uintptr_t text_file_dialog_data;
    void *module_browse;                                // 0x8000000: a vgi_module_browse_provider
    uintptr_t module_browse_data;
    void *(*printer_callback)(uintptr_t data);          // 0x10000000
    uintptr_t printer_data;
    uint8_t pane_activation_off;                        // 0x80000000
    uint8_t orientation;                                // 0x8000: 1 across then down when printing
    uint8_t palette_shown;                              // 0x20: the tool palette beside the drawing
} vgi_document_attrs;

enum {
    VGI_DA_PALETTE_VIEW = 0x1, VGI_DA_STATUS_VIEW = 0x2, VGI_DA_DRAWING_AREA = 0x4, VGI_DA_STATUS_SHOWN = 0x40,
    VGI_DA_CONTEXT = 0x80, VGI_DA_PANE_UNIT = 0x100, VGI_DA_PAGES = 0x200, VGI_DA_PAGE_SIZE = 0x400,
    VGI_DA_VIEW_SIZE = 0x1000, VGI_DA_STATUS_HEIGHT = 0x2000, VGI_DA_DRAWING_SIZE = 0x10000,
    VGI_DA_DRAWING = 0x400000, VGI_DA_OWN_PANES = 0x800000, VGI_DA_TEXT_FILE_DIALOG = 0x4000000,
    VGI_DA_MODULE_BROWSE = 0x8000000,
    VGI_DA_PRINTER = 0x10000000, VGI_DA_ORIENTATION = 0x8000, VGI_DA_PALETTE_SHOWN = 0x20,
    VGI_DA_PANE_ACTIVATION_OFF = 0x80000000u,
};

// Editor events of the document window.
enum {
    VGI_EVENT_READOUT = 32770, VGI_EVENT_AREA_RESIZED = 32773, VGI_EVENT_ACTIVATE_PANE = 32775,
    VGI_EVENT_PAGE_CHANGED = 32778, VGI_EVENT_LAYERS_REMOVED = 32780, VGI_EVENT_AUTOSCROLL = 32781,
    VGI_EVENT_PALETTE_RESIZED = 32784, VGI_EVENT_PRESS_ENVELOPE = 32787, VGI_EVENT_RELEASE_ENVELOPE = 32788,
    VGI_EVENT_SPLIT = 32789, VGI_EVENT_SET_GEOMETRY = 32790, VGI_EVENT_TRACKER_PAINT = 32793,
    VGI_EVENT_END_TEXT_EDIT = 32794, VGI_EVENT_SELECT_MODE = 32795,
};

ui_view_class *vgidt(ut_context *tk);
ui_view *vgidc(ut_context *tk, ui_view_class *cls, ui_view *parent, const ui_view_attrs *view_attrs,
               const vgi_document_attrs *attrs);
ui_view *vgidic(ut_context *tk, ui_view_class *cls, ui_view *parent, void *view_attrs, void *attrs, int role);
vg_status vgidii(ut_context *tk, ui_view *view, const vgi_document_attrs *attrs, const ui_view_attrs *view_attrs);
int vgidie(ut_context *tk, ui_view *view, void *document, ui_event *event);
vg_status vgids(ut_context *tk, ui_view *view, const vgi_document_attrs *attrs);
vg_status vgidis(ut_context *tk, ui_view *view, const vgi_document_attrs *attrs, int creation);
vg_status vgidg(ut_context *tk, ui_view *view, vgi_document_attrs *attrs);
vg_status vgidu(void);
vg_status vgidf(void);
vgi_document *vgidgew(ut_context *tk, struct ui_window *window);
ui_view *vgidgev(ut_context *tk, struct ui_window *window);
ui_view *vgidgfl(ut_context *tk, struct ui_window *window);
ui_view *vgidglw(ut_context *tk, struct ui_window *window);
ui_view *vgidgfw(ut_context *tk, struct ui_window *window);
vg_status vgidr(ut_context *tk, ui_view *document_view, ui_view *view);
vg_status vgidn(ut_context *tk, ui_view *document_view, ui_view *view);
int vgidir(ut_context *tk, vgi_document *document, ui_view *view);
void vgidio(ut_context *tk, vgi_document *document, ui_event *event, ui_view *view);
void vgidiv(ut_context *tk, vgi_document *document, ui_event *event);
void vgiddm(vg_context *ctx, ui_view *view, const char *text);
ui_view *vgidvm(vg_context *ctx, ui_view *drawing_area, ui_view *document_view, const ui_view_attrs *view_attrs,
                ui_view *source);
void vgidvd(ut_context *tk, ui_view *view, int16_t x, int16_t y, int16_t width, int16_t height);
void vgidrz(ut_context *tk, vgi_document *document, int32_t old_width, int32_t new_width, int32_t old_height,
            int32_t new_height);
// The split request of event 32789: direction 0 a vertical bar at x, else a horizontal bar at y.
void vgidvu(ut_context *tk, vg_context *ctx, vgi_document *document, const ui_event *request);

// Prints the members of the document's drawing that the pane (a layout view) lists, on the
// printer the document's printer callback gives, in tiles of the printer's page (across, then
// down, while the document's orientation is 1); all pages, or the printer's page range.
vg_status vgptcc(vg_context *ctx, vgi_document *document, void *unused, ui_view *view, int all_pages);
// The document's page (as fractions of an inch) and page counts from the printer's page and
// resolution, and its page code; the panes hear of the change. A null printer changes nothing.
vg_status vgidpg(vg_context *ctx, vgi_document *document, ui_surface *printer);
// 1 when the printer's page differs from the document's.
int vgi_printer_page_changed(vg_context *ctx, const vgi_document *document, ui_surface *printer);

// ---- Tool palette and attribute pop-up palettes ------------------------------------------
// The palette strip: a scrolling container (vgiism) holding the palette view (vgiibm) with the
// mode buttons in two columns, the attribute indicator and the attribute buttons; vgiicm makes
// the drawing area beside it. Mode buttons carry the toolbar identifier 0x7900 plus the mode.
enum { VGI_MODE_BUTTON_BASE = 0x7900, VGI_PALETTE_INDICATOR = 108, VGI_EVENT_ATTRIBUTES_CHANGED = 32868 };
enum { VGI_POPUP_EDGE = 0, VGI_POPUP_FILL = 1, VGI_POPUP_TEXT = 2, VGI_POPUP_TRANSIENT = 3, VGI_POPUP_SYMBOL = 4 };
#define VGI_VIEW_NOT_MADE ((vg_status)0x5FFF0135u)
vg_status vgiism(ut_context *tk, vgi_document *document, ui_view *parent);
vg_status vgiibm(ut_context *tk, vgi_document *document);
int vgiibe(ut_context *tk, ui_event *event, void *document);
void vgiibs(ut_context *tk, vgi_document *document);
void vgiibd(ut_context *tk, vgi_document *document, ui_event *event);
void vgiibi(ut_context *tk, vgi_document *document, uint32_t button, int selected);
int32_t vgiibp(ut_context *tk, vgi_document *document, int16_t x, int16_t y);
void vgiibu(ut_context *tk, vgi_document *document);
int vgiicpbh(ut_context *tk, ui_event *event, void *document);
int vgiise(ut_context *tk, ui_event *event, void *document);
vg_status vgiicm(ut_context *tk, vgi_document *document, ui_view *parent);
int vgiice(ut_context *tk, ui_event *event, void *document);
vg_status vgiipm(void);
vg_status vgiiym(void);
// Opens an attribute palette of a kind (1 edge colour, 2 fill colour, 3 text colour, 4 symbol,
// 5 edge pattern, 6 fill pattern, 7 to 10 the edge and fill foreground and background colours)
// at a press on the anchor view, transient or pinned; the toolkit's status.
int vgiicpru(vgi_document *document, int16_t x, int16_t y, ui_view *anchor, int32_t kind, int pinned);
// The library's icons ("<hasquel>NAME" and the toolbars' "<hasquel>NAMEM"), registered with
// the application once; 0, or 1 when one could not be made.
int vgi_register_icons(ut_context *tk);
// The context's symbols ("<hasquel>NAMEs", "NAMEm", "NAMEl"), made where the application has
// none of that name yet; 0, or 1 when one could not be made.
int vgi_register_symbol_icons(vg_context *ctx);

// ---- Status line ----------------------------------------------------------------------------
vg_status vgiitm(ut_context *tk, vgi_document *document, ui_view *parent);
int vgiite(ut_context *tk, ui_event *event, void *document);
void vgiitd(ut_context *tk, vgi_document *document, ui_event *event);
// The magnification as the status line shows it: "1x", "8x", "1/4x".
void vgi_zoom_text(int16_t zoom, char out[16]);

// ---- Arrow keys -----------------------------------------------------------------------------
void vgikeh(ut_context *tk, ui_event *key, vg_context *ctx);
// The distance in drawing units one arrow press moves on an axis (vgikeh's step).
int32_t vgi_nudge_step(const vg_context *ctx, const vgi_layout_view *lv, int horizontal);

#ifdef __cplusplus
}
#endif
