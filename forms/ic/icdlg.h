// The runtime's logon dialog (logon_dialog.cpp): made from the caller's request, run modally,
// read and destroyed; and the engine's logon-dialog hook built on it. The command-line dialog
// (command_line_dialog.cpp): the module file and the runtime's keywords, read back as the
// argument words of a command line.
//
// Entry points: icdlg_logon_create, icdlg_logon_run, icdlg_logon_user, icdlg_logon_password,
// icdlg_logon_database, icdlg_logon_result, icdlg_logon_destroy, icdlg_close_window,
// icdlg_run_modal, icdlg_engine_logon; icdlg_param_create, icdlg_param_run, icdlg_param_result,
// icdlg_param_arguments, icdlg_param_destroy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ic.h"

struct ui_window;
struct ui_view;
struct icdlg_logon;
using icdlg_logon_callback = void (*)(icdlg_logon *dialog, uintptr_t word, int32_t result);

struct icdlg_logon_request {
    int32_t x, y, width, height;  // window units; 0 width or height: fitted to the fields
    const char *title;
    const char *captions[3];      // user name, password, database
    int32_t caption_width;
    const char *accept, *cancel;
    int32_t flags;
    uintptr_t callback_word;
    icdlg_logon_callback callback;
};

struct icdlg_logon {
    ui_window *window;
    hicgc context;
    int32_t flags;
    uintptr_t callback_word;
    ui_view *user, *password, *database, *accept, *cancel;
    char *entered[3];  // owned; none for an empty field
    int32_t result;    // 1 accepted, 2 cancelled
    icdlg_logon_callback callback;
};

int32_t icdlg_logon_create(hicgc context, const icdlg_logon_request *request, icdlg_logon **out);
int32_t icdlg_logon_run(hicgc context, icdlg_logon *dialog);
const char *icdlg_logon_user(hicgc context, const icdlg_logon *dialog);
const char *icdlg_logon_password(hicgc context, const icdlg_logon *dialog);
const char *icdlg_logon_database(hicgc context, const icdlg_logon *dialog);
int32_t icdlg_logon_result(hicgc context, const icdlg_logon *dialog);
int32_t icdlg_logon_destroy(hicgc context, icdlg_logon *dialog);
int32_t icdlg_close_window(hicgc context, ui_window **window);
// A dialog window run modally from the view that takes the keyboard first: 0 when the run ended
// as a dialog's does, 1 otherwise; a dialog nobody answered (headless) counts as cancelled in
// *result.
int32_t icdlg_run_modal(hicgc context, ui_window *window, ui_view *first, int32_t *result);
// The engine's logon dialog (ifgc::logon_dialog, its data the common context): 0 with the
// user ("user@database" when a database was entered) and the password, 34 when cancelled.
int32_t icdlg_engine_logon(struct ifgc *engine, char *user, size_t user_size, char *password, size_t password_size,
                           void *data);

// ---- the command-line dialog

struct ifk_keyword_row;
struct icdlg_param_request {
    const char *title;
    int32_t x, y, width, height;  // window units
    const ifk_keyword_row *rows;
    int32_t row_count;
    const char *file_caption, *browse_caption;  // messages 1300 and 1301
    const char *file_keyword, *file_default;    // message 912 and the module given so far
    const char *on_text, *off_text;             // messages 900 and 901
    const char *accept, *cancel;                // messages 100 and 101
    int32_t run_only;                           // the browse dialog offers run-only modules only
};

// One keyword row as the dialog shows it: kind 1 a check option, 2 a text field (with
// IFK_FIELD_HIDDEN its text hidden), 4 a list of choices.
struct icdlg_param_entry {
    std::string keyword;
    int32_t kind = 0;
    std::string caption;
    uint32_t caption_message = 0;
    int32_t checked = 0;
    std::string value;   // the text field's text; for a list the chosen text
    std::vector<std::string> choices;
    int32_t chosen = -1;
    int32_t hidden = 0;  // a text field whose characters are not shown
    ui_view *label = nullptr, *check = nullptr, *field = nullptr, *list = nullptr;
};

struct icdlg_param {
    ui_window *window = nullptr;
    hicgc context = nullptr;
    std::vector<icdlg_param_entry> entries;
    ui_view *caption = nullptr, *file = nullptr, *browse = nullptr, *accept = nullptr, *cancel = nullptr;
    std::string file_keyword, on_text, off_text;
    int32_t run_only = 0;
    int32_t result = 0;  // 1 accepted, 2 cancelled
    std::string file_name;
    std::vector<std::string> words;
    std::vector<char *> vector;  // the argument words handed out, owned by the dialog
};

// 0, 1 when the window or a control cannot be made (or a check option starts neither on nor
// off), 7 out of memory.
int32_t icdlg_param_create(hicgc context, const icdlg_param_request *request, icdlg_param **out);
int32_t icdlg_param_run(hicgc context, icdlg_param *dialog);
int32_t icdlg_param_result(hicgc context, const icdlg_param *dialog);
// "program", the file keyword with the file name, then each option's keyword "=" value (a
// check option always, a text or list only with a value): 0, 1 without a dialog.
int32_t icdlg_param_arguments(hicgc context, icdlg_param *dialog, int32_t *count, char ***vector);
void icdlg_param_destroy(hicgc context, icdlg_param *dialog);
