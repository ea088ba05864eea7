// Alerts and the printer surface of the toolkit library: the message box with an icon, a
// message and up to three buttons (yes 1, no 2, cancel 4); printer surfaces and their print
// jobs. Included by kolvane.h, whose types it uses.
#pragma once

#include <stdint.h>

#include "win_dc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ui_alert ui_alert;

typedef struct ui_alert_attrs {
    uint32_t mask;
    int32_t icon;                 // 0x0001: 1 stop, 2 caution, 3 note
    int32_t modality;             // 0x0002
    int32_t buttons;              // 0x0004: set of 1 yes, 2 no, 4 cancel
    int32_t default_button;       // 0x0008
    ui_string yes_label;          // 0x0010
    ui_string no_label;           // 0x0020
    ui_string cancel_label;       // 0x0040
    ui_string message;            // 0x0080
    ui_string title;              // 0x0100
    uint32_t fg_color;            // 0x0200
    uint32_t bg_color;            // 0x0400
    int32_t unsupported;          // 0x0800: reads 0, ignored when set
    int32_t direction;            // 0x1000: 1 left to right, 2 right to left
    int32_t use3d;                // 0x2000
} ui_alert_attrs;
enum {
    UIALA_ICON = 0x0001, UIALA_MODALITY = 0x0002, UIALA_BUTTONS = 0x0004, UIALA_DEFAULTBUTTON = 0x0008,
    UIALA_YESLABEL = 0x0010, UIALA_NOLABEL = 0x0020, UIALA_CANCELLABEL = 0x0040, UIALA_MESSAGE = 0x0080,
    UIALA_TITLE = 0x0100, UIALA_FGCOLOR = 0x0200, UIALA_BGCOLOR = 0x0400, UIALA_UNSUPPORTED = 0x0800,
    UIALA_DIRECTION = 0x1000, UIALA_USE3D = 0x2000,
};

// Event code of a modelessly shown alert's answer: word 1 the alert, word 2 the answer.
enum { UIEV_ALERT_ANSWERED = 0x000A };

ui_alert *uialc(ut_context *context, const ui_alert_attrs *attrs);
int uiald(ut_context *context, ui_alert *alert);
int uials(ut_context *context, ui_alert *alert, const ui_alert_attrs *attrs);
int uialg(ut_context *context, ui_alert *alert, ui_alert_attrs *attrs);
void uialf(ut_context *context, ui_alert_attrs *attrs);
void uialu(ut_context *context, ui_alert_attrs *attrs);
// Runs the alert modally; the button pressed (1, 2 or 4) through answer.
int uialru(ut_context *context, ui_alert *alert, int32_t *answer);
int uialsh(ut_context *context, ui_alert *alert);
int uialhi(ut_context *context, ui_alert *alert);

// ---- Printer surfaces (printer_job.cpp) -------------------------------------------------
// Status codes besides the toolkit's: 15 the user declined to replace an output file, 4099
// a spooler or printer-driver call failed.
typedef struct ui_printer_attrs {
    uint32_t mask;
    ui_palette *palette;                // 0x0001
    ui_string printer;                  // 0x0002: "device, port", or empty for the default
    int32_t unused;                     // 0x0004: ignored on set, 0 on get
    int32_t stored8;                    // 0x0008: only stored and returned
    int32_t stored10;                   // 0x0010: only stored and returned
    int32_t show_cancel;                // 0x0020: show the cancel dialog while a job runs
    ui_string title;                    // 0x0040: the job's title
    int32_t first_page;                 // 0x0080
    int32_t last_page;                  // 0x0100: 0 no range
    int32_t copies;                     // 0x0200
    int32_t landscape;                  // 0x0400
    void *devmode; int32_t devmode_size;   // 0x0800: the driver's settings block
    int32_t stored1000;                 // 0x1000: only stored and returned
    int16_t page_width, page_height;    // 0x2000: stored on set; the physical page on get
    ui_string output;                   // 0x4000: the output file
    int16_t offset_x, offset_y;         // 0x8000: printing offset (get only)
} ui_printer_attrs;
enum {
    UIPRA_PALETTE = 0x0001, UIPRA_PRINTER = 0x0002, UIPRA_UNUSED = 0x0004, UIPRA_STORED8 = 0x0008,
    UIPRA_STORED10 = 0x0010, UIPRA_SHOW_CANCEL = 0x0020, UIPRA_TITLE = 0x0040, UIPRA_FIRST_PAGE = 0x0080,
    UIPRA_LAST_PAGE = 0x0100, UIPRA_COPIES = 0x0200, UIPRA_LANDSCAPE = 0x0400, UIPRA_DEVMODE = 0x0800,
    UIPRA_STORED1000 = 0x1000, UIPRA_PAGE_SIZE = 0x2000, UIPRA_OUTPUT = 0x4000, UIPRA_OFFSET = 0x8000,
};

typedef struct ui_band { int16_t x, y, width, height; } ui_band;

ui_surface *uiprc(ut_context *context, const ui_printer_attrs *attrs);
int uiprs(ut_context *context, ui_surface *surface, const ui_printer_attrs *attrs);
int uiprg(ut_context *context, ui_surface *surface, ui_printer_attrs *attrs);
void uiprf(ut_context *context, ui_printer_attrs *attrs);
void uipru(ut_context *context, ui_surface *surface, ui_printer_attrs *attrs);
int uiprd(ut_context *context, ui_surface *surface);
// A new page of the current printer surface's job; 1 when the job was cancelled.
int uiprnp(ut_context *context);
// The next band of the page to draw: 1 while there is one (its rectangle through band).
int uiprgb(ut_context *context, ui_band *band);
// Ends the job's document.
int uiprqj(ut_context *context, ui_surface *surface);
// The printer dialogs: print set-up (answers 0 at once on this system, where page set-up
// takes its place), page set-up and the print dialog of one job (printer, page range,
// copies, print to file). *cancelled 1 when the user cancelled; a cancelled dialog changes
// nothing.
int uiprrc(ut_context *context, ui_surface *surface, int32_t *cancelled);
int uiprrp(ut_context *context, ui_surface *surface, int32_t *cancelled);
int uiprrj(ut_context *context, ui_surface *surface, int32_t *cancelled);
// The spooler's abort procedure and the cancel dialog's procedure.
int uiprzMswAbortProc(win_dc *dc, int error);
intptr_t uiprzMswAbortDlgProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Path routines shared with the file dialogs: the file-name part of a path (cut in place
// after the last separator), and a path as messages show it (absolute).
void uifdzFileNamePart(ui_application *application, char *path);
int uifdzDisplayPath(ut_context *context, ui_string *result, const char *path);

// ---- File dialogs (file_dialogs.cpp) -------------------------------------------------
typedef struct ui_file_dialog ui_file_dialog;
// Decides whether the dialog lists a file: client data, directory, file name, full path and
// two empty strings; non-zero lists it.
typedef int (*ui_file_filter_fn)(uintptr_t client, const ui_string *directory, const ui_string *name,
                                 const ui_string *path, const ui_string *empty1, const ui_string *empty2);
// Accepts (non-zero) or refuses a directory chosen in directory mode; its length counts the
// terminating zero.
typedef int (*ui_dir_check_fn)(uintptr_t client, const ui_string *directory);

typedef struct ui_file_dialog_attrs {
    uint32_t mask;
    int32_t type;                                       // 0x0001: 1 open, 2 save
    ui_string message;                                  // 0x0002
    uintptr_t filter_data; ui_file_filter_fn filter;    // 0x0004
    uintptr_t dir_data; ui_dir_check_fn dir_check;      // 0x0008
    ui_string file_name;                                // 0x0010
    ui_string path;                                     // 0x0020
    ui_string directory;                                // 0x0040
    ui_string filetype;                                 // 0x0080: "desc!pattern!..." ended by its separator
    ui_string creator;                                  // 0x0100
    int32_t fg_color;                                   // 0x0200
    int32_t bg_color;                                   // 0x0400
    int32_t selectfile;                                 // 0x0800: at creation only
    int32_t selectdir;                                  // 0x1000: at creation only
    int32_t stored;                                     // 0x2000
    ui_string title;                                    // 0x4000
} ui_file_dialog_attrs;
enum {
    UIFDA_TYPE = 0x0001, UIFDA_MESSAGE = 0x0002, UIFDA_FILTER = 0x0004, UIFDA_DIR_CHECK = 0x0008,
    UIFDA_FILE_NAME = 0x0010, UIFDA_PATH = 0x0020, UIFDA_DIRECTORY = 0x0040, UIFDA_FILETYPE = 0x0080,
    UIFDA_CREATOR = 0x0100, UIFDA_FG_COLOR = 0x0200, UIFDA_BG_COLOR = 0x0400, UIFDA_SELECTFILE = 0x0800,
    UIFDA_SELECTDIR = 0x1000, UIFDA_STORED = 0x2000, UIFDA_TITLE = 0x4000,
};

ui_file_dialog *uifdc(ut_context *context, const ui_file_dialog_attrs *attrs);
int uifds(ut_context *context, ui_file_dialog *dialog, const ui_file_dialog_attrs *attrs);
int uifdg(ut_context *context, ui_file_dialog *dialog, ui_file_dialog_attrs *attrs);
void uifdf(ut_context *context, ui_file_dialog_attrs *attrs);
void uifdu(ut_context *context, ui_file_dialog_attrs *attrs);
// Runs the dialog; *cancelled 1 when the user cancelled. 0, or 1 when it could not run.
int uifdru(ut_context *context, ui_file_dialog *dialog, int32_t *cancelled);
// 1: a save run asks itself before an existing file is replaced.
int uifdqc(ut_context *context);
int uifdd(ut_context *context, ui_file_dialog *dialog);

// ---- Colour dialog (colour_dialog.cpp) -----------------------------------------------
typedef struct ui_colour_dialog ui_colour_dialog;
typedef struct ui_colour_attrs {
    uint32_t mask;
    uint16_t red, green, blue;      // 0x01: 0 .. 0xFFFF each
    ui_string unused_text;          // 0x02: not used on this platform
    int32_t unused4, unused8, unused10;   // 0x04, 0x08, 0x10: not used on this platform
    ui_string title;                // 0x20
} ui_colour_attrs;

ui_colour_dialog *uicdc(ut_context *context, const ui_colour_attrs *attrs);
int uicds(ut_context *context, ui_colour_dialog *dialog, const ui_colour_attrs *attrs);
int uicdg(ut_context *context, ui_colour_dialog *dialog, ui_colour_attrs *attrs);
void uicdf(ut_context *context, ui_colour_attrs *attrs);
void uicdu(ut_context *context, ui_colour_attrs *attrs);
// Runs the chooser; *cancelled 1 when the user cancelled. Always 0.
int uicdru(ut_context *context, ui_colour_dialog *dialog, int32_t *cancelled);
int uicdd(ut_context *context, ui_colour_dialog *dialog);

// ---- Font selection records and the font chooser (font_chooser.cpp) ----------------------
// The font a window or the application last had picked, the surface whose fonts are offered,
// and a list of words and a yes/no value that are only kept for the caller.
typedef struct ui_font_selection ui_font_selection;
typedef struct ui_font_selection_attrs {
    uint32_t mask;
    ui_surface *surface;            // 0x1
    ui_font_request *font;          // 0x2: set: the request to match; get: a new request record
    int32_t yes_no;                 // 0x4
    uint32_t *list; int32_t count;  // 0x8
} ui_font_selection_attrs;

// A record for the surface (null: the screen) with the system font; 0, 12 when memory runs
// out, 1 when the font cannot be had (nothing is kept).
int uifnzNewFontRecord(ut_context *context, ui_surface *surface, int32_t yes_no, const uint32_t *list,
                       int32_t count, ui_font_selection **record);
// Frees what the record owns, and the record itself when free_record is set.
void uifnzFreeFontRecord(ut_context *context, ui_font_selection *record, int32_t free_record);
// A window's record, made on first request for the current surface; null when it cannot be.
ui_font_selection *uiwngf(ut_context *context, ui_window *window);
// 1 for a record that is neither the application's nor a window's, 7 for a request naming
// another surface, 8 when no font matches, 12 when memory runs out.
int uifms(ut_context *context, ui_font_selection *record, const ui_font_selection_attrs *attrs);
// The request record, its face and the list are handed out in the application's memory.
int uifmg(ut_context *context, ui_font_selection *record, ui_font_selection_attrs *attrs);
void uifmf(ut_context *context, ui_font_selection_attrs *attrs);
// Runs the font chooser on the application's record (application non-zero) or the active
// window's; *answer 1 when the user chose a font, else 0. 0, or 12 when memory runs out.
int uifmzRunFontChooser(ut_context *context, int32_t application, int32_t *answer);
intptr_t uifmzFontDlgHookProc(win_window *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Frees the application's record and its last chosen font at the application's end.
void uifmzShutdown(ut_context *context);

#ifdef __cplusplus
}
#endif
