// The system's common dialogs, headless: the open and save file dialogs, the folder browser
// and the colour chooser take their answers from the dialog scripts of the calling thread
// (tests and scripted runs). A file dialog takes the next scripted text as what the user
// typed before pressing OK (a name without directory is in the dialog's directory), and an
// empty text, or none left, as Cancel; the colour chooser takes the next scripted answer of
// win_script_dialog_answer as the colour chosen (0x00BBGGRR), a negative one as Cancel, and
// with none queued answers OK with the colour it was opened with, as the Return key would.
// The registry keeps string values under keys of the current user in the machine's registry
// store (platform/system), so that they last from one run to the next.
//
// The font chooser takes the next scripted text as the user's changes (below).
//
// Entry points: win_script_dialog_text, win_get_file_name, win_browse_folder,
// win_print_dialog, win_choose_colour, win_choose_font, win_registry_get, win_registry_set.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "win.h"
#include "win_font.h"

#ifdef __cplusplus
extern "C" {
#endif

void win_script_dialog_text(const char *text);
// 1 and the text (cut to fit) when one was queued, else 0.
int win_take_dialog_text(char *buffer, size_t size);

// A file dialog's request. The filter holds pairs of description and pattern, each ended by
// a NUL, the list by one more. On OK the hook (when given) sees the full path and the
// description of the selected filter and may keep the dialog open (non-zero); the answer
// is then taken again. OK on an empty name is Cancel unless `empty_is_ok`: the person's OK
// then answers 1 with an empty file and no hook called, so that the caller can say why the
// name will not do and ask again (a scripted empty text stays Cancel).
typedef struct win_file_request {
    int save;
    const char *filter;
    int filter_index;            // 1-based
    char file[256];              // in: the initial name; out: the full path
    const char *initial_dir;
    const char *title;
    int (*ok_hook)(void *user, const char *path, const char *filter_description);
    void *user;
    int empty_is_ok;
} win_file_request;
// 1 for OK, 0 for Cancel.
int win_get_file_name(win_file_request *request);
// The folder browser: the chosen folder into path; the hook as above, with no filter.
int win_browse_folder(const char *title, const char *initial_dir, char *path, size_t size,
                      int (*ok_hook)(void *user, const char *path, const char *unused), void *user);
// The folder browser with the buttons a caller asks for: no Cancel (Escape does nothing then),
// a Back button, a Help button that calls help. 1 for OK (path holds the folder), else 0;
// ended tells WIN_IDOK, WIN_IDCANCEL or 1001 (Back). Headless it answers as win_browse_folder.
typedef struct win_folder_request {
    const char *title;
    const char *initial_dir;
    char *path;
    size_t size;
    int (*ok_hook)(void *user, const char *path, const char *unused);
    void *user;
    int no_cancel, back;
    void (*help)(void *user);
    int ended;
} win_folder_request;
int win_browse_folder_request(win_folder_request *request);

// The system help viewer opened on a help file with a command (WIN_HELP_CONTENTS: its contents)
// for an owner window. Nothing here shows help: the call is recorded, and win_last_help gives
// the last file (cut to fit) and command, or 0 when there was none. 1. With WIN_HELP_LOG naming
// a file, each call also appends "command N window ID topic T file F" to it, so that the help a
// program asks for can be watched from outside it: ID is the owner's dialog-item id, T for the
// context-menu and window-help commands (10, 12) the context that the help-id table (pairs of
// 32-bit numbers ending with two zeros) gives that id, its first pair's for an id it does not
// list, and the data itself for the other commands.
enum { WIN_HELP_CONTEXT = 0x1, WIN_HELP_QUIT = 0x2, WIN_HELP_CONTENTS = 0x3 };
int win_help(win_window *owner, const char *file, uint32_t command, uintptr_t data);
int win_last_help(char *file, size_t size, uint32_t *command);
// The last call's data (a context number or a help-id table), 0 when there was none.
uintptr_t win_last_help_data(void);
void win_forget_help(void);

// A dialog that offers a list of lines (one may be selected) with OK and Cancel, owned by a
// window. The next scripted text is the line the user picks ("3": the third) before pressing
// OK; an empty text, or one that names no line, is Cancel. With no text queued the dialog is a
// modal window on a display (arrows move the selection, Return or a double click is OK, Escape
// Cancel) and headless answers OK with the selected line, as the Return key would. The line
// chosen (from 0), or -1 for Cancel or for OK without a selected line.
int win_list_dialog(win_window *owner, const char *caption, const char *const *lines, int count, int selected);
// The last list dialog's caption and lines, each line after a line feed (cut to fit, NUL-
// terminated); the full length.
size_t win_last_list_dialog(char *buffer, size_t size);
// The colour chooser: 1 with the colour chosen, 0 for Cancel; the sixteen custom colours may
// be changed by the user either way.
int win_choose_colour(uint32_t *colour, uint32_t custom[16]);

// The print and page set-up dialogs. In: the printer shown (device, driver, port), its
// settings, the page range and the flags; out: what the user chose. Headless, the next
// scripted text holds the user's changes as "key=value" items separated by ";": printer
// (a configured device, optionally ", port"), from, to (a page range), all=1 (every page),
// copies, landscape (0 or 1), file (print to file, 0 or 1; ignored when the dialog does not
// let it change). An empty text is Cancel; with no text queued the dialog answers OK with
// what it showed, as the Return key would.
enum {
    WIN_PD_PAGENUMS = 0x2, WIN_PD_PRINTTOFILE = 0x20, WIN_PD_PRINTSETUP = 0x40,
    WIN_PD_DISABLEPRINTTOFILE = 0x80000,
};
typedef struct win_print_request {
    uint32_t flags;
    char device[64], driver[32], port[64];
    struct win_devmode *settings;
    int from_page, to_page;
} win_print_request;
// 1 for OK, 0 for Cancel (also for a scripted printer that is not configured).
int win_print_dialog(win_print_request *request);

// The font chooser. The dialog's controls carry these ids; a hook sees WIN_INITDIALOG (lparam
// the request) once they exist, then WIN_COMMAND from OK (1) or Cancel (2), and finds them with
// win_dialog_item. Headless, the next scripted text holds the user's changes as "key=value"
// items separated by ";": face (an installed family), size (points), bold, italic, underline,
// strikeout (0 or 1) and printer=1 (a printer font, offered only with WIN_CF_PRINTERFONTS). A
// change to a control that is disabled is not made. An empty text is Cancel, and so is a face
// that is not installed or a size below 1; with no text queued the chooser answers OK with the
// font it was opened with, as the Return key would.
enum { WIN_INITDIALOG = 0x0110 };
enum {
    WIN_CF_SCREENFONTS = 0x1, WIN_CF_PRINTERFONTS = 0x2, WIN_CF_BOTH = 0x3, WIN_CF_ENABLEHOOK = 0x8,
    WIN_CF_INITTOLOGFONTSTRUCT = 0x40, WIN_CF_EFFECTS = 0x100,
};
enum { WIN_SCREEN_FONTTYPE = 0x2000, WIN_PRINTER_FONTTYPE = 0x4000 };
enum {
    WIN_FONT_STRIKEOUT_BOX = 1040, WIN_FONT_UNDERLINE_BOX = 1041, WIN_FONT_EFFECTS_GROUP = 1072,
    WIN_FONT_FACE_LABEL = 1088, WIN_FONT_STYLE_LABEL = 1089, WIN_FONT_SIZE_LABEL = 1090,
    WIN_FONT_COLOUR_LABEL = 1091, WIN_FONT_FACE_LIST = 1136, WIN_FONT_STYLE_LIST = 1137,
    WIN_FONT_SIZE_LIST = 1138, WIN_FONT_COLOUR_LIST = 1139,
};
typedef struct win_choose_font_request {
    uint32_t size;               // 60, the structure's size on the platform
    win_window *owner;
    struct win_dc *printer;      // the printer whose fonts are offered beside the screen's
    win_logfont *logfont;        // in: the font shown (WIN_CF_INITTOLOGFONTSTRUCT); out: the choice
    int32_t point_size;          // out: tenths of a point
    uint32_t flags;
    intptr_t custom_data;
    win_proc hook;               // with WIN_CF_ENABLEHOOK
    uint16_t font_type;          // out: WIN_SCREEN_FONTTYPE or WIN_PRINTER_FONTTYPE
} win_choose_font_request;
// 1 for OK, 0 for Cancel.
int win_choose_font(win_choose_font_request *request);
// The control of a dialog with that id, or null.
win_window *win_dialog_item(win_window *dialog, int id);
// A control's id in its dialog (0 when it was given none); its WIN_COMMAND notices carry it.
void win_set_dialog_item_id(win_window *item, int id);
int win_dialog_item_id(win_window *item);
// The state in which the last font chooser of the thread closed with its control of that id:
// 0x1 enabled, 0x2 shown; -1 for an id it does not have.
int win_font_chooser_item_state(int id);

// String values of the registry: 1 and the value (cut to fit) when it exists, else 0; a set
// makes the key when missing and answers 1, or 0 when the registry cannot be written.
int win_registry_get(const char *key, const char *name, char *buffer, size_t size);
int win_registry_set(const char *key, const char *name, const char *value);

#ifdef __cplusplus
}
#endif
