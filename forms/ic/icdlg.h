// The runtime's logon dialog (logon_dialog.cpp): made from the caller's request, run modally,
// read and destroyed; and the engine's logon-dialog hook built on it.
//
// Entry points: icdlg_logon_create, icdlg_logon_run, icdlg_logon_user, icdlg_logon_password,
// icdlg_logon_database, icdlg_logon_result, icdlg_logon_destroy, icdlg_close_window,
// icdlg_engine_logon.
#pragma once

#include <cstddef>
#include <cstdint>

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
// The engine's logon dialog (ifgc::logon_dialog, its data the common context): 0 with the
// user ("user@database" when a database was entered) and the password, 34 when cancelled.
int32_t icdlg_engine_logon(struct ifgc *engine, char *user, size_t user_size, char *password, size_t password_size,
                           void *data);
