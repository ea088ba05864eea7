// The system's multiple-document client window (class "mdiclient"): a child of a frame
// window whose own children are the documents. It keeps one of them active, tells the one
// losing and the one gaining activation (WIN_NCACTIVATE, then WIN_MDIACTIVATE with wparam the
// window losing and lparam the one gaining it), steps through them and arranges them.
//
// Headless arrangement rules: cascading places the shown documents from the bottom of the
// stacking order up, each WIN_MDI_CASCADE_STEP pixels right of and below the one before, all
// of the size that leaves the last one ending at the client's corner (never less than half the
// client); tiling gives them equal strips in stacking order from the top, rows one above the
// other (WIN_MDITILE_HORIZONTAL) or columns side by side, the last strip taking the pixels
// left over. Headless windows are never minimised, so arranging icons moves nothing.
//
// Entry point: win_register_mdi_client (the class exists from then on).
#pragma once

#include <stdint.h>

#include "win.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    WIN_NCACTIVATE = 0x0086,
    // wparam the document: destroyed, after the next shown one took the activation.
    WIN_MDIDESTROY = 0x0221,
    // wparam the document to activate (it is also raised); 0 leaves none active. 0.
    WIN_MDIACTIVATE = 0x0222,
    // wparam the document to step from (0: the active one), lparam 0 the next one below it in
    // the stacking order (the one left goes to the bottom), else the one at the bottom. 0.
    WIN_MDINEXT = 0x0224,
    WIN_MDITILE = 0x0226,
    WIN_MDICASCADE = 0x0227,
    WIN_MDIICONARRANGE = 0x0228,
    // The active document, or 0.
    WIN_MDIGETACTIVE = 0x0229,
    // wparam the client's own window menu (0: none), lparam the id of its first list entry:
    // the client keeps its list of shown documents in that menu after the menu's own entries
    // (a separator when there are any, then "&1 title" and on, at most nine, the active one
    // checked), rewritten at each activation and step and whenever a document is shown, hidden
    // or destroyed. The menu stays the caller's. 0.
    WIN_MDISETWINDOWMENU = 0x0234,
    // Sent to the client by the window system when one of its documents is shown, hidden or
    // destroyed; the client rewrites its window list. 0.
    WIN_MDICHILDCHANGED = 0x0235,
};
enum { WIN_MDITILE_VERTICAL = 0x0, WIN_MDITILE_HORIZONTAL = 0x1 };
enum { WIN_MDI_CASCADE_STEP = 24 };

int win_register_mdi_client(void);

#ifdef __cplusplus
}
#endif
