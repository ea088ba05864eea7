// The cue-card library's interface: the viewer, started and stopped once per toolkit context
// (uiccvst, uiccvsh, with its attributes uiccvs, uiccvg, uiccvf), card records naming a cue-card
// file (uiccc, uiccd, uiccs, uiccg, uiccf) and the call that shows one (uiccvdi). A card's host
// commands come back as event 0x4101 {code, card record, quark of the command}; the end of a
// record's display as 0x4102 {code, card record}, both delivered to the record's callback.
//
// Statuses: 0 success, 1 failure, 4 unsupported mask bits, 6 an empty mask, 9 no viewer,
// 12 out of memory, 14 refused or not available, 4117 an entry or file not found.
#pragma once

#include <stdint.h>

#include "kolvane.h"
#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { UICC_EV_HOST_COMMAND = 0x4101, UICC_EV_DISPLAY_ENDED = 0x4102 };

// Viewer attributes: 0x1 the colour map, 0x2 an 8-byte field that is not supported, 0x4 the
// window that owns the main cue-card window.
typedef struct uicc_viewer_attrs {
    uint32_t mask;
    ui_palette *colour_map;   // 0x1
    uint8_t unsupported[8];   // 0x2
    ui_window *owner;         // 0x4
} uicc_viewer_attrs;

// Card attributes, one record for create, set, get and free: 0x1 the cue-card file's path,
// 0x2 product code and version handed to the file search of sounds and movies, 0x4 the event
// callback with its data, 0x8 the main window's title while the record is displayed.
typedef struct uicc_card_attrs {
    uint32_t mask;
    ui_string file_name;          // 0x1
    char *product;                // 0x2
    char *version;
    ui_event_callback callback;   // 0x4
    void *callback_data;
    ui_string title;              // 0x8
} uicc_card_attrs;

typedef struct uicc_card uicc_card;

int WEP(int);
int uiccvst(ut_context *context, const uicc_viewer_attrs *attrs);
int uiccvsh(ut_context *context);
int uiccvs(ut_context *context, const uicc_viewer_attrs *attrs);
int uiccvg(ut_context *context, uicc_viewer_attrs *attrs);
int uiccvf(ut_context *context, uicc_viewer_attrs *attrs);
int uiccvprg(ut_context *context);
uicc_card *uiccc(ut_context *context, const uicc_card_attrs *attrs);
int uiccd(ut_context *context, uicc_card *card);
int uiccs(ut_context *context, uicc_card *card, const uicc_card_attrs *attrs);
int uiccg(ut_context *context, uicc_card *card, uicc_card_attrs *attrs);
int uiccf(ut_context *context, uicc_card_attrs *attrs);
int uiccvdi(ut_context *context, uicc_card *card);

#ifdef __cplusplus
}
#endif
