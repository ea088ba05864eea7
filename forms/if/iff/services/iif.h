// The C interface that user exits, foreign functions and host programs running inside the
// engine reach it through: values of references, messages, keys and attributes, what the
// running form, its blocks, items and canvases are, a list of values of their own, event
// recording and playback, and callbacks. Records handed out keep fixed byte layouts (numbers
// 32-bit little-endian, names zero-terminated in fields of fixed size).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

inline constexpr size_t IIF_FORM_INFO = 368, IIF_BLOCK_INFO = 188, IIF_ITEM_INFO = 160, IIF_CANVAS_INFO = 44;
inline constexpr int32_t IIF_CURRENT_ROW = 0x7fffffff;

// A list of values an exit shows: where and how big (0: centred or as its columns and rows
// need), its columns' widths and titles, and the callbacks that answer its cells and rows.
struct iif_lov_descriptor {
    pifgc context;
    int32_t x, y, width, height;
    int32_t columns;
    const int32_t *widths;
    int32_t first_flag, second_flag;
    const char *const *titles;
    const char *(*cell)(iif_lov_descriptor *, int32_t row, int32_t column);
    int32_t (*mark)(iif_lov_descriptor *, int32_t row, int32_t on);
    intptr_t (*row)(iif_lov_descriptor *, intptr_t value);
    int32_t (*count)(iif_lov_descriptor *, int32_t which);
};

// How iifmsg shows its text: on the message line (with a beep, or to be acknowledged in an alert
// as well), on the hint line, as the working text, in an alert; or it clears them. With
// IIF_MSG_REDRAW the console is redrawn afterwards.
enum : int32_t {
    IIF_MSG_LINE = 1,
    IIF_MSG_BEEP = 2,
    IIF_MSG_ACKNOWLEDGE = 3,
    IIF_MSG_HINT = 4,
    IIF_MSG_WORKING = 5,
    IIF_MSG_ALERT = 6,
    IIF_MSG_CLEAR = 7,
    IIF_MSG_REDRAW = 0x8,
};
// What iifgbl gives by kind: the toolkit context, the database call context, the language
// handle, the current form's logon data.
enum : int32_t { IIF_GBL_TOOLKIT = 1, IIF_GBL_DATABASE = 2, IIF_GBL_LANGUAGE = 3, IIF_GBL_LOGON = 4 };

extern "C" {
int32_t iifmsg(pifgc context, int32_t code, const char *text);
int32_t iiflmp(pifgc context, int32_t change, int32_t on);
int32_t iifget(pifgc context, const char *name, char *buffer, int32_t *length);
int32_t iifput(pifgc context, const char *name, const char *value, int32_t length);
int32_t iifver(pifgc context, char *buffer);
int32_t iifxec(pifgc context, unsigned char *info);
void *iifgbl(pifgc context, int32_t kind);
int32_t iifgri(pifgc context, const char *form, unsigned char *info);
int32_t iifgbi(pifgc context, const char *block, unsigned char *info);
int32_t iifgfi(pifgc context, const char *item, int32_t row, unsigned char *item_info, unsigned char *block_info,
               unsigned char *canvas_info);
int32_t iifgpi(pifgc context, const char *canvas, unsigned char *info);
int32_t iifwru(pifgc context, const char *text);
int32_t iiflog(pifgc context, const char *user, const char *connect);
int32_t iifkey(pifgc context, const void *key_event, int32_t kind);
int32_t iifatr(pifgc context, int32_t code);
pifgc iifgcg(void);
int32_t iiflov(iif_lov_descriptor *descriptor);
intptr_t iifctx(pifgc context, intptr_t word);
pifgc iifxcb(pifgc context, void (*function)(void));
pifgc iifscb(pifgc context, void (*function)(void));
int32_t iifeue(pifgc context);
int32_t iifrue(pifgc context, char *first, char *second);
int32_t iiftue(pifgc context);
int32_t iifwue(pifgc context, const char *first, const char *second);
pifgc iiffcb(pifgc context, void (*function)(void));
int32_t iifmdi(pifgc context, int32_t value);
void *iifgsl(pifgc context);
int32_t iifgmi(pifgc context, const char *item, int32_t *count, char (*names)[32]);
int32_t iifwlg(pifgc context, int32_t count, const char *const *words);
int32_t iifurl(void *object, const char *address, const char *target);
}

// The external code of a key function (3 for a function without one).
int32_t iif_external_key_code(int32_t function);
// Runs a user exit with the precompiler's host-variable callbacks registered for it, so that
// its embedded SQL reads and writes the form's values; 41 when the call context cannot be made.
int32_t iif_call_user_exit(pifgc context, int32_t (*call)(void *data), void *data);
