// The runner's run windows: the status window with its activity pump, the previewers that
// show a screen or preview run's pages (formatted on demand, shared by every previewer of the
// run) with zoom and split panes, printing and mailing from a previewer, and the interactive
// run with its dispatch to the destinations.
//
// Entry points: stw_open, stw_close, stw_pump; prev_create, prev_close, prev_show_page,
// prev_print_or_mail; prev_run_screen (the one-report run's screen output); run_interactive,
// run_dispatch_interactive, run_interactive_finish.
#pragma once

#include <stdint.h>

struct run_context;
struct run_output_request;
struct out_formatter;
struct page_record;
struct ca_list;
typedef struct ui_window ui_window;
typedef struct ui_view ui_view;
typedef struct ui_surface ui_surface;
typedef struct ui_font ui_font;
typedef struct ut_context ut_context;
typedef struct ui_event ui_event;

// ---- Status window and activity pump ------------------------------------------------------
// The window's record (rc->status_window while it is open).
struct stw_record {
    run_context *rc;
    ui_window *window;
    ui_view *status, *activity, *cancel, *interrupt;
    int32_t with_interrupt;
    int32_t interrupt_is_default;  // what Enter presses: 1 Interrupt, 0 Cancel
    int32_t pressed;               // under the last left press: 0 none, 1 Cancel, 2 Interrupt
    int32_t phase;                 // 0 the client works, 1 the database
    int32_t frame;                 // 0 to 3
    uint32_t last_tick;
    uint32_t last_pump;            // the clock when the pump last read the queue
    uint32_t label_time;           // when the status line last changed (0 never)
    int32_t pending_page;          // a page whose text waits for the status line, or 0
    int32_t labels_shown;
    // What the run followed itself with before the window took over.
    int32_t (*saved_cancel)(run_context *rc);
    void (*saved_progress)(run_context *rc, int32_t detail, int32_t value);
};

// Opens the status window (with the Interrupt button when asked), or installs the pump that
// does nothing when the run wants no window. Failures are shown and cleared.
void stw_open(run_context *rc, int32_t with_interrupt);
void stw_show(run_context *rc, int32_t show);
// The pump: animates, takes the thread's pending messages (the buttons' presses and keys
// are read here), and answers 99 with error 99 pushed once the user cancelled.
int32_t stw_pump(run_context *rc);
void stw_set_status(run_context *rc, int32_t status, int32_t value);
void stw_close(run_context *rc);
// The text the status item shows for a status (-1 to -5, or a page number), at most 31
// characters for a page.
void stw_status_text(run_context *rc, int32_t status, char *out, int32_t size);

// ---- Previewers -------------------------------------------------------------------------
enum {
    PREV_CONTROLS = 10,
    PREV_DEST_SCREEN = 22051, PREV_DEST_PRINTER = 22053, PREV_DEST_MAIL = 22055, PREV_DEST_PREVIEW = 22056,
    PREV_MODE_BITMAP = 22041, PREV_MODE_CHARACTER = 22042,
};

// What every previewer of one run shares: the pages (the formatting run) and the open list.
struct prev_shared;
struct shell_document_record;

struct prev_record {
    run_context *rc;
    prev_shared *shared;
    page_record *current_page;
    ui_window *window;
    ui_view *content;
    ui_view *page_field;
    int32_t current_page_number;
    int16_t page_width, page_height;
    int16_t area[4];                // page-area rectangle: x, y, width, height
    ui_view *page_views[2];
    int16_t view_rects[2][4];
    ui_view *vertical_bars[2], *horizontal_bars[2];
    ui_view *zoom_out, *zoom_in;
    ui_view *vertical_split, *horizontal_split;
    int16_t vertical_split_rect[4], horizontal_split_rect[4];
    int32_t split_state;            // 0 none, 1 side by side, 2 one above the other
    int32_t drag_state;             // 0 none, 1 vertical line, 2 horizontal line
    int16_t drag_position, drag_start, drag_mouse;
    ui_view *controls[PREV_CONTROLS];
    int32_t destination;
    const char *destination_name, *destination_format;
    int32_t mode;
    int16_t button_width, button_height;
    int16_t scroll_thickness;
    int32_t zoom;                   // -3 to 1
    int32_t modal;
    int32_t enabled[PREV_CONTROLS]; // what prev_show_page left each control (1 live)
    int32_t scroll_x[2], scroll_y[2];  // each page view's scroll position
    shell_document_record *document;   // whose window list holds the window (null without a shell)
    // The report's buttons on the page shown, as push buttons over each page view, each with
    // the action its button carries (prev_live_button *).
    ca_list *live_buttons[2];
};

// A live button: its view and a copy of its button's 528 bytes of action data.
struct fmt_attached_record;
struct prev_live_button {
    ui_view *view;
    uint8_t action[528];
    const fmt_attached_record *record;  // the button's record on its page, or null
};

prev_record *prev_create(run_context *rc, const char *destination_name, const char *destination_format,
                         int32_t destination, int32_t mode, int32_t modal);
void prev_close(run_context *rc, prev_record *previewer);
// Requests: -4 previous, -3 next, -2 first, -1 last, N page N. 1 when an interrupt was asked
// for during the formatting, else 0.
int32_t prev_show_page(run_context *rc, prev_record *previewer, int32_t request);
// Go to the page the page-number field holds (control 5).
void prev_go_to_typed_page(run_context *rc, prev_record *previewer);
// What the page-number field holds: 1 a page from 1 up (in *page), 0 zero or a negative
// number, -1 no whole number (blanks around it allowed).
int32_t prev_parse_page_number(const char *text, int32_t *page);
void prev_print_or_mail(run_context *rc, prev_record *previewer, int32_t destination);
int32_t prev_fatal_result(int32_t code);
// The run's message hook while a screen or preview run is in progress: an alert with OK.
void run_message_alert_callback(run_context *rc, const char *text);

// The window (previewer_window.cpp).
int32_t prev_build_window(run_context *rc, prev_record *previewer);
int prev_view_event(ut_context *tk, ui_event *event, void *previewer);
void prev_relayout(run_context *rc, prev_record *previewer, int32_t width, int32_t height);
void prev_split_side_by_side(run_context *rc, prev_record *previewer);
void prev_unsplit_side_by_side(run_context *rc, prev_record *previewer);
void prev_split_stacked(run_context *rc, prev_record *previewer);
void prev_unsplit_stacked(run_context *rc, prev_record *previewer);
void prev_build_live_buttons(run_context *rc, prev_record *previewer, page_record *page);
void prev_destroy_window(run_context *rc, prev_record *previewer);
// Zoom boxes: -1 zooms out, +1 in, within -3 to 1.
void prev_zoom(run_context *rc, prev_record *previewer, int32_t step);
// Ends a split drag at a position (content coordinates of the page area), as a release would.
void prev_end_drag(run_context *rc, prev_record *previewer, int32_t drag, int32_t position);
// Draws the current page into the current surface, clipped to the rectangle of the page
// view (its pixels), at the previewer's zoom and the view's scroll position.
int32_t prev_draw_page(run_context *rc, prev_record *previewer, int32_t view, int32_t x, int32_t y, int32_t width,
                       int32_t height);

// The screen and preview destinations of run control's one-report run: the pages of the
// report's run behind `pages`, in a modal previewer; returns when the last previewer has
// closed. 0, or the message number of the failure (reported).
int32_t prev_run_screen(run_context *rc, out_formatter *pages, const run_output_request *request);
// The previewers of the run that are open, the oldest first (null past the end).
prev_record *prev_open_previewer(run_context *rc, int32_t index);
int32_t prev_open_count(run_context *rc);
// The page the run has formatted last (0 before the first).
int32_t prev_formatted_pages(run_context *rc);

// ---- Interactive run and its dispatch ------------------------------------------------------
// The destination override (a destination code, 0 none) holds for building the parameter list.
// 1 when the non-modal parameter form was opened (its run button goes on with the run), the
// dispatch's result when the run went straight on, 0 when it was abandoned.
int32_t run_interactive(run_context *rc, void *parameter_source, int32_t destination_override);
// Run control's one-report run, not in batch, with its prepared request: the dispatch, the
// status window and the output. 0, or the message number that ended it (reported).
int32_t prev_dispatch_one_report(run_context *rc, run_output_request *request);
// The trigger after the form, then the destination and the output; the form (a pform_record,
// or null) is closed before the output starts.
void run_dispatch_interactive(run_context *rc, void *parameter_form);
void run_interactive_finish(run_context *rc);
// After the connection changed: modules read from the database become unsaved ones, and their
// attached libraries are looked up again (the documents are shell_document *).
struct ca_list;
void run_reattach_documents(run_context *rc, ca_list *documents);
