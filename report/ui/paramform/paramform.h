// The runtime parameter form of the report runner: the form a user fills in before a run
// (one page of the report's parameter-form layout at a time, each field a live toolkit item
// bound to a run parameter), the default form generated for a report that has none, and the
// conversion of the typed values into the run's parameters.
//
//   default_form.cpp   pform_generate_default_form, pform_check_default_form_fits,
//                      pform_remove_default_form and the steps of the generation
//   runtime_form.cpp   pform_run, pform_show_page, pform_accept, pform_close, pform_destype_changed,
//                      pform_take_printer
//   form_values.cpp    pform_convert_field_value (the run button's check of one value)
//   form_items.cpp     pform_push_button, pform_scroll_bar, pform_drawn_view and the other item makers,
//                      disp_kind_callback, disp_kind_callback_b
//   image_box_view.cpp ibview_ensure_class, ibview_create (the image buttons' view class)
#pragma once

#include <stdint.h>

#include "hfk_objects.h"
#include "kolvane.h"

struct run_context;
struct defhandle;
struct ca_list;
struct ui_font;
struct ui_window;
struct ui_view;
struct ui_surface;
struct fmt_page_context;

// ---- The default form ------------------------------------------------------------------
// The display the default form is measured through: its graphics context (resolution and
// toolkit), the form font and the measurement of a text in layout units (0, or a toolkit
// failure). pform_display_init fills it for the screen with the toolkit's measurement.
struct pform_display {
    vg_context *graphics;
    ui_font *font;
    int32_t (*measure)(pform_display *display, const char *text, int32_t *width, int32_t *height);
};
void pform_display_init(pform_display *display, vg_context *graphics, ui_font *font);
// The form font, the runner's resource font "ymbdpf": null when none can be had (the reason
// has been shown).
ui_font *pform_default_form_font(run_context *rc, ut_context *toolkit);

enum { PFORM_ROW = 2730, PFORM_TOP = 1365, PFORM_LABEL_X = 2048, PFORM_FIELD_WIDTH = 16384,
       PFORM_FIELD_HEIGHT = 2165, PFORM_MAX_PAGES = 1000 };

// 0 when the parameters fit the form (its page count raised as needed), 1 when not (message
// 540: narrower than 30105.6 units; 539: more than 999 pages).
int32_t pform_check_default_form_fits(run_context *rc, ca_list *parameters, ca_list *headers, int32_t page_mode);
// The generated objects (a new list the caller frees), or null when nothing was generated
// (the message or error has been reported, and nothing is left behind).
ca_list *pform_generate_default_form(run_context *rc, pform_display *display, ca_list *parameters,
                                     ca_list *headers, int32_t label_mode, int32_t page_mode);
// Detaches every object of the parameter form from the module and empties its lists; 0, or 1
// with the pending error of kind 1.
int32_t pform_remove_default_form(run_context *rc);
// The steps: header boilerplates centred on the form, a label at (x, y), its boilerplate,
// and a field bound to a parameter. Each gives 0, or 3131 when the object does not fit (and
// anything else the definition manager reported).
int32_t pform_add_header_texts(run_context *rc, pform_display *display, ca_list *headers, ca_list *generated,
                               int32_t *y);
int32_t pform_add_label(run_context *rc, pform_display *display, defhandle *parameter, const char *label, int32_t x,
                        int32_t y, ca_list *generated, int32_t *width);
defhandle *pform_make_label_boilerplate(run_context *rc, pform_display *display, const char *name,
                                        const char *label, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t pform_add_field(run_context *rc, defhandle *parameter, int32_t x, int32_t y, ca_list *generated);

// ---- The runtime form ----------------------------------------------------------------------
struct pform_entry {
    defhandle *field;      // the parameter-form field object
    ui_view *item;
    uint16_t page;
    uint8_t lov_kind;      // 0 none, 1 static list, 3 query
    uint8_t item_kind;     // 1 text field, 2 pop list, 3 combo box; 0 a fixed choice list
    ca_list *values;       // what the list's entries stand for (texts owned by the entry for a query)
    run_context *rc;
    defhandle *parameter;  // the bound parameter (null: none)
    uint32_t parameter_id;
    struct pform_record *form;
};

// What a non-modal form hands its accepted values to (the interactive run's dispatch, which
// closes the form) and what its cancel ends (the interactive run); null: the form only closes.
typedef void (*pform_dispatch_fn)(run_context *rc, void *form);
typedef void (*pform_finish_fn)(run_context *rc);

struct pform_record {
    run_context *rc;
    pform_dispatch_fn dispatch;
    pform_finish_fn finish;
    pform_display display;
    vg_object *page_group;
    ui_window *window;
    ui_view *content, *form_view;
    ui_view *vertical, *horizontal;
    ui_view *buttons[4];   // previous page, next page, run, cancel
    pform_entry *fields;
    int32_t field_count;
    int32_t destype_entry, desname_entry;
    uint16_t current_page, page_count;
    int32_t generated;
    int16_t button_width, button_height, scroll_bar;
    int32_t modal;
    int32_t accepted;
    // Saved while a generated form lives: the module's flag words and the form's page count.
    uint8_t saved_flags, saved_state;
    uint16_t saved_pages;
    // The form's display: the formatter's class table over the toolkit, in which the page's
    // boilerplate is made and drawn; the printer the DESTYPE rule names (null until needed).
    struct fmt_page_context *page;
    struct ui_surface *printer;
    // The fields' font "ymbf_lovparam", once looked up (null: the toolkit's own).
    ui_font *field_font;
    // The document whose window list holds the form's window (null without a shell).
    struct shell_document_record *document;
};

// The form of the current module: shown and run modally (the call returns when the window
// closed; `accepted` says whether the run button was pressed) or non-modally (the call returns
// at once). Null when it cannot be shown (the reason has been reported).
pform_record *pform_run(run_context *rc, int32_t modal);
void pform_close(run_context *rc, pform_record *form);
void pform_show_page(run_context *rc, pform_display *display, pform_record *form, uint16_t page);
// The run button: every value converted, checked and stored, then the validation triggers;
// 1 when all passed (a modal form is then accepted and closed), 0 when a value stopped it.
int32_t pform_accept(pform_record *form);
// The DESTYPE rule: with printer chosen, the DESNAME field gets the printer's name.
void pform_destype_changed(pform_record *form);
// A printer chosen in the printer set-up: while DESTYPE is the printer, DESNAME takes its name.
void pform_take_printer(pform_record *form, const char *name);

// The form of a one-report run not in batch, shown modally before the report runs: 1 when the
// user pressed the run button, 0 when the form closed without it, -1 when it could not be
// shown (the reason has been reported).
int32_t pform_run_before_report(run_context *rc);

// ---- Values ------------------------------------------------------------------------------
// One typed value checked against its parameter (system parameters trimmed first; a
// non-empty COPIES a whole number) and, when good, stored as the run parameter's value: 1, or
// 0 after message 546.
int32_t pform_convert_field_value(run_context *rc, defhandle *parameter, const char *text);

// ---- Items of the form and the previewer (form_items.cpp) ------------------------------
typedef int (*pform_item_fn)(ut_context *context, struct ui_event *event, void *data);
// Each maps the new item and gives it the callback; on failure message 3380 and null. A size
// is set only when width and height are both non-zero.
ui_view *pform_push_button(run_context *rc, ui_view *parent, int32_t x, int32_t y, int32_t width, int32_t height,
                           const char *label, pform_item_fn callback, void *data);
ui_view *pform_image_button(run_context *rc, ui_view *parent, int32_t x, int32_t y, int32_t width, int32_t height,
                            const char *label, pform_item_fn callback, void *data);
// A scroll bar (horizontal when `horizontal` is set) scrolling `object`, from the value,
// minimum and maximum, its thumb the fourth value (the third when the flag is 0).
ui_view *pform_scroll_bar(run_context *rc, ui_view *parent, int32_t horizontal, ui_view *object,
                          const int32_t values[4], pform_item_fn callback, void *data);
ui_view *pform_drawn_view(run_context *rc, ui_view *parent, int32_t x, int32_t y, int32_t width, int32_t height,
                          pform_item_fn callback, void *data, int32_t first, int32_t second);
// 0, or the toolkit's code as the pending error of kind 2.
int32_t pform_set_item_geometry(run_context *rc, ui_view *view, int32_t x, int32_t y, int32_t width, int32_t height);
// A graphic object's settings read back into its layout object (disp_kind_callback) or the
// layout object's settings applied to it (disp_kind_callback_b), by graphics class 3 to 9.
vg_status disp_kind_callback(run_context *rc, pform_display *display, defhandle *object, vg_object *graphic,
                             int32_t type);
vg_status disp_kind_callback_b(run_context *rc, pform_display *display, defhandle *object, vg_object *graphic,
                               int32_t type);

// ---- The image box view "ymbib" (image_box_view.cpp) -------------------------------------------

enum {
    IBVIEW_ICON = 0x1,           // attribute record: the icon's name
    IBVIEW_STATE = 0x2,          // attribute record: the state
    IBVIEW_ACTIVATE = 35066,     // posted to the view when it is clicked or activated by key
};

// The view's instance data. State -1 disabled, 0 up, 1 pressed with the pointer outside, 2
// pressed.
struct ibview_instance {
    char *icon;                  // toolkit memory
    int32_t platform;            // 3
    int32_t state;
    int32_t focus;
    int16_t width, height;
};

struct ibview_attrs {
    uint32_t mask;
    ui_string icon;
    int32_t state;
};

// 0 when the class exists or was registered, 1 when it could not be.
int32_t ibview_ensure_class(ut_context *toolkit);
// A new image box in parent; without a size in geometry it is sized to the icon plus 6 in each
// direction. Null on failure.
ui_view *ibview_create(ut_context *toolkit, ui_view *parent, const ui_view_attrs *geometry, const ibview_attrs *attrs);
