// Control families of the toolkit library: check box (uicb), radio button (uird), push
// button (uipb), label (uilb), scroll bar (uisb), T-list (uitl), text field (uifi), text
// edit (uite), pop list (uipl), the drawn view (uidn, the core's canvas class, whose record
// uidnvc is declared with the core) and the scroll box (uisx). Each is a view class wrapping one system
// control window; its exported calls are named by the family prefix and an operation letter
// (c create, s set, g get, f free what a get returned, u restrict a mask, no notify, vc the
// class record). Included by kolvane.h, whose types it uses.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Events of the control families (word 2 on: their values).
enum {
    UIEV_SCROLLEE_ATTACH = 0x101E,   // orientation (nonzero horizontal), the bar or none
    UIEV_SCROLL = 0x101F,            // orientation, minimum, maximum, value, thumb size, reason
    UIEV_RANGE_ASKED = 0x1021,       // the scroll range record; the status into word 3
    UIEV_RANGE_SET = 0x1022,         // as 0x1021
    UIEV_ANNOUNCE_ASKED = 0x1023,    // the status into word 2
    UIEV_EDIT_CUT = 0x100F,          // the edit commands a view with text carries out
    UIEV_EDIT_COPY = 0x1010,
    UIEV_EDIT_PASTE = 0x1011,
    UIEV_EDIT_CLEAR = 0x1012,
    UIEV_CHECKBOX_CHANGED = 0x1067,  // the new value
    UIEV_RADIO_CHECKED = 0x1068,
    UIEV_POPLIST_ACTIVATED = 0x102D, // a click activated the pop list
    UIEV_FIELD_CHANGED = 0x1069,     // the user changed the field's text
    UIEV_TEDIT_CHANGED = 0x106A,     // the user changed the text edit's text
    UIEV_POPLIST_VALUE = 0x106D,     // the pop list's value changed: the item index, -1 the user item
    UIEV_POPLIST_USER_ITEM = 0x106E, // the typed text stopped matching an item
    UIEV_TLIST_SELECTION = 0x106B,   // the selection changed
    UIEV_TLIST_ACTIVATED = 0x106C,   // the item index
};

// Reasons of a scroll event.
enum {
    UISB_PAGE_FORWARD = 1, UISB_PAGE_BACK = 2, UISB_LINE_FORWARD = 3, UISB_LINE_BACK = 4,
    UISB_TO_MINIMUM = 5, UISB_TO_MAXIMUM = 6, UISB_TRACKING = 7, UISB_RELEASED = 8,
};

typedef struct ui_checkbox_attrs {
    uint32_t mask;
    ui_string label;      // 0x1
    int32_t value;        // 0x2: 0 unchecked, 1 checked, 2 indeterminate
    int32_t autoskip;     // 0x4: ignored on set, 0 on get
    int32_t style;        // 0x8: 0 two-state, 1 three-state
} ui_checkbox_attrs;
// After each control's attribute record, the bits of its mask: one per field or pair of fields.
enum { UICBA_LABEL = 0x1, UICBA_VALUE = 0x2, UICBA_AUTOSKIP = 0x4, UICBA_STYLE = 0x8 };

ui_view *uicbc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs,
               const ui_checkbox_attrs *attrs);
int uicbs(ut_context *context, ui_view *view, const ui_checkbox_attrs *attrs);
int uicbg(ut_context *context, ui_view *view, ui_checkbox_attrs *attrs);
void uicbf(ut_context *context, ui_checkbox_attrs *attrs);
uint32_t *uicbu(ut_context *context, uint32_t *mask);
int uicbno(ut_context *context, ui_view *view);
ui_view_class *uicbvc(ut_context *context);

typedef struct ui_radio_attrs {
    uint32_t mask;
    ui_string label;          // 0x1
    int32_t value;            // 0x2
    int32_t autotabstop;      // 0x4
    int32_t autocoordinate;   // 0x8
} ui_radio_attrs;
enum { UIRDA_LABEL = 0x1, UIRDA_VALUE = 0x2, UIRDA_AUTOTABSTOP = 0x4, UIRDA_AUTOCOORDINATE = 0x8 };

ui_view *uirdc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs,
               const ui_radio_attrs *attrs);
int uirds(ut_context *context, ui_view *view, const ui_radio_attrs *attrs);
int uirdg(ut_context *context, ui_view *view, ui_radio_attrs *attrs);
void uirdf(ut_context *context, ui_radio_attrs *attrs);
uint32_t *uirdu(ut_context *context, uint32_t *mask);
int uirdno(ut_context *context, ui_view *view);
ui_view_class *uirdvc(ut_context *context);

typedef struct ui_pushb_attrs {
    uint32_t mask;
    ui_string label;      // 0x1
    int32_t isdefault;    // 0x2
    int32_t iscancel;     // 0x4
} ui_pushb_attrs;
enum { UIPBA_LABEL = 0x1, UIPBA_ISDEFAULT = 0x2, UIPBA_ISCANCEL = 0x4 };

ui_view *uipbc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs,
               const ui_pushb_attrs *attrs);
int uipbs(ut_context *context, ui_view *view, const ui_pushb_attrs *attrs);
int uipbg(ut_context *context, ui_view *view, ui_pushb_attrs *attrs);
void uipbf(ut_context *context, ui_pushb_attrs *attrs);
uint32_t *uipbu(ut_context *context, uint32_t *mask);
ui_view_class *uipbvc(ut_context *context);

typedef struct ui_label_attrs {
    uint32_t mask;
    int32_t alignment;    // 0x1: 0 centred, 1 left, 2 right, 3 reading start, 4 reading end
    ui_string label;      // 0x2
    uint32_t cwidth;      // 0x4: width in average characters
} ui_label_attrs;
enum { UILBA_ALIGNMENT = 0x1, UILBA_LABEL = 0x2, UILBA_CWIDTH = 0x4 };

ui_view *uilbc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs,
               const ui_label_attrs *attrs);
int uilbs(ut_context *context, ui_view *view, const ui_label_attrs *attrs);
int uilbg(ut_context *context, ui_view *view, ui_label_attrs *attrs);
void uilbf(ut_context *context, ui_label_attrs *attrs);
uint32_t *uilbu(ut_context *context, uint32_t *mask);
ui_view_class *uilbvc(ut_context *context);

typedef struct ui_scrollbar_attrs {
    uint32_t mask;
    int16_t thumbvalue;       // 0x1
    uint16_t thumbsize;       // 0x2
    int16_t minimum, maximum; // 0x4
    int32_t horizontal;       // 0x8: at creation only
    int32_t reversedir;       // 0x10: at creation only
    int16_t lineincrement;    // 0x20
    int16_t pageincrement;    // 0x40
    ui_view *scrollee;        // 0x80
} ui_scrollbar_attrs;
enum {
    UISBA_THUMBVALUE = 0x1, UISBA_THUMBSIZE = 0x2, UISBA_RANGE = 0x4 /* minimum and maximum */,
    UISBA_HORIZONTAL = 0x8, UISBA_REVERSEDIR = 0x10, UISBA_LINEINCREMENT = 0x20, UISBA_PAGEINCREMENT = 0x40,
    UISBA_SCROLLEE = 0x80,
};

// The range record of events 0x1021 and 0x1022: mask 0x1 value, 0x2 thumb size, 0x4 minimum
// and maximum, 0x8 line increment, 0x10 page increment, 0x20 scrollee.
typedef struct ui_scroll_range {
    uint32_t mask;
    int16_t value, thumbsize, minimum, maximum, line, page;
    ui_view *scrollee;
} ui_scroll_range;
enum {
    UISBR_VALUE = 0x1, UISBR_THUMBSIZE = 0x2, UISBR_RANGE = 0x4, UISBR_LINE = 0x8, UISBR_PAGE = 0x10,
    UISBR_SCROLLEE = 0x20,
};

ui_view *uisbc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs,
               const ui_scrollbar_attrs *attrs);
int uisbs(ut_context *context, ui_view *view, const ui_scrollbar_attrs *attrs);
int uisbg(ut_context *context, ui_view *view, ui_scrollbar_attrs *attrs);
void uisbf(ut_context *context, ui_scrollbar_attrs *attrs);
uint32_t *uisbu(ut_context *context, uint32_t *mask);
int uisbn(ut_context *context, ui_view *view);
ui_view_class *uisbvc(ut_context *context);

typedef struct ui_tlist_attrs {
    uint32_t mask;
    int32_t selectstyle;                        // 0x1: 1 single, 2 extended multiple (creation only)
    int32_t itemcnt; ui_string *items;          // 0x2
    int32_t selectioncnt; int32_t *selections;  // 0x4
} ui_tlist_attrs;
enum { UITLA_SELECTSTYLE = 0x1, UITLA_ITEMS = 0x2 /* itemcnt and items */, UITLA_SELECTIONS = 0x4 };

ui_view *uitlc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs,
               const ui_tlist_attrs *attrs);
int uitls(ut_context *context, ui_view *view, const ui_tlist_attrs *attrs);
int uitlg(ut_context *context, ui_view *view, ui_tlist_attrs *attrs);
void uitlf(ut_context *context, ui_tlist_attrs *attrs);
uint32_t *uitlu(ut_context *context, uint32_t *mask);
ui_view_class *uitlvc(ut_context *context);
int uitlin(ut_context *context, ui_view *view, int32_t position, const ui_string *text);
int uitldl(ut_context *context, ui_view *view, int32_t position, int32_t count);
int uitlda(ut_context *context, ui_view *view);
int uitlse(ut_context *context, ui_view *view, int32_t index);
int uitlds(ut_context *context, ui_view *view, int32_t index);
int uitlgi(ut_context *context, ui_view *view, int32_t index, ui_string *out);
int32_t uitlgc(ut_context *context, ui_view *view);
int uitlno(ut_context *context, ui_view *view);

// The window procedures that replace the system controls' own.
intptr_t uicbzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t uirdzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t uipbzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t uilbzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t uisbzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t uitlzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The buttons' handling of the key messages their window procedure deferred: the space key in
// event mode 0 goes straight to the control, which presses it; key messages become the view's
// key events; in event mode 1 key-downs and characters never reach the control. 0.
int uipbzHandleMessage(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam,
                       intptr_t lparam);
// Turns a scroll notification of a scroll bar view's control into scroll event 0x101F,
// dispatched at once to the bar and then to its scrollee.
intptr_t uisbzHandleScroll(void *unused, uint32_t message, uintptr_t wparam, win_window *bar);

// Text field attributes (masked). Positions and lengths count characters of the session
// character set.
typedef struct ui_field_attrs {
    uint32_t mask;
    int32_t alignment;      // 0x1: 0 centre, 1 left, 2 right, 3 leading, 4 trailing edge
    int32_t cwidth;         // 0x2: width in characters
    int32_t cursorpos;      // 0x4: insertion point
    int32_t editable;       // 0x8
    int32_t maxlen;         // 0x10: 0 none, at most 32768
    ui_string value;        // 0x20
    int32_t fselect, lselect;   // 0x40: selection; -1 as the end: up to the end
    int32_t alwayshome;     // 0x80: the whole text is selected again on each entry
    int32_t secure;         // 0x100: creation only; shown as asterisks
    int32_t autoskip;       // 0x200: not supported
    int32_t casefold;       // 0x400: creation only; 1 upper, 2 lower, 3 as typed
    int32_t typeovermode;   // 0x800: not supported
    int32_t rendered;       // 0x1000: creation only
} ui_field_attrs;
enum {
    UIFIA_ALIGNMENT = 0x1, UIFIA_CWIDTH = 0x2, UIFIA_CURSORPOS = 0x4, UIFIA_EDITABLE = 0x8, UIFIA_MAXLEN = 0x10,
    UIFIA_VALUE = 0x20, UIFIA_SELECTION = 0x40 /* fselect and lselect */, UIFIA_ALWAYSHOME = 0x80,
    UIFIA_SECURE = 0x100, UIFIA_AUTOSKIP = 0x200, UIFIA_CASEFOLD = 0x400, UIFIA_TYPEOVERMODE = 0x800,
    UIFIA_RENDERED = 0x1000,
};

ui_view *uific(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_field_attrs *attrs);
int uifis(ut_context *context, ui_view *view, const ui_field_attrs *attrs);
int uifig(ut_context *context, ui_view *view, ui_field_attrs *attrs);
void uifif(ut_context *context, ui_field_attrs *attrs);
uint32_t *uifiu(ut_context *context, uint32_t *mask);
// Replaces the characters from start up to end by text (length -1: up to its zero); 17 for
// a bad range or a result beyond the maximum length. Queues no 0x1069.
int uifire(ut_context *context, ui_view *view, int32_t start, int32_t end, const ui_string *text);
int uifino(ut_context *context, ui_view *view);
ui_view_class *uifivc(ut_context *context);
intptr_t uifizMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Pop list attributes (masked).
typedef struct ui_poplist_attrs {
    uint32_t mask;
    int32_t itemcnt;        // 0x1, with items
    ui_string *items;
    int32_t valueindex;     // 0x2: the item shown; -1 none or the user item
    int32_t style;          // 0x4: creation only; 0 drop-down list, 1 edit field
    int32_t editable;       // 0x8: edit style only
    ui_string useritem;     // 0x10: edit style only
} ui_poplist_attrs;
enum {
    UIPLA_ITEMS = 0x1 /* itemcnt and items */, UIPLA_VALUEINDEX = 0x2, UIPLA_STYLE = 0x4, UIPLA_EDITABLE = 0x8,
    UIPLA_USERITEM = 0x10,
};

ui_view *uiplc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_poplist_attrs *attrs);
int uipls(ut_context *context, ui_view *view, const ui_poplist_attrs *attrs);
int uiplg(ut_context *context, ui_view *view, ui_poplist_attrs *attrs);
void uiplf(ut_context *context, ui_poplist_attrs *attrs);
uint32_t *uiplu(ut_context *context, uint32_t *mask);
int uiplin(ut_context *context, ui_view *view, int32_t position, const ui_string *text);
int uipldl(ut_context *context, ui_view *view, int32_t position, int32_t count);
// The text of an item (application memory; -1 the user item): 8 on a drop-down list, 17 for
// an item the list lacks.
int uiplgi(ut_context *context, ui_view *view, int32_t index, ui_string *text);
int uiplci(ut_context *context, ui_view *view, int32_t *index, ui_string *text);
int32_t uiplgc(ut_context *context, ui_view *view);
int uiplno(ut_context *context, ui_view *view);
ui_view_class *uiplvc(ut_context *context);
intptr_t uiplzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The procedure of an edit-style pop list's field (the combo box's "edit" child), and the key
// handler for the box or its field: 0, or 1 when neither the window nor its parent has a view.
intptr_t uiplzComboEditProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int uiplzHandleMessage(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Text edit attributes (masked). Lines end with LF; a line break counts as one character.
typedef struct ui_tedit_attrs {
    uint32_t mask;
    int32_t alignment;      // 0x1
    int32_t cwidth;         // 0x2: width in characters
    int32_t cheight;        // 0x100: height in lines
    int32_t cursorpos;      // 0x4
    int32_t editable;       // 0x8
    int32_t maxlen;         // 0x10: 0 none, at most 65534
    ui_string value;        // 0x20
    int32_t fselect, lselect;   // 0x40: ignored when lselect < fselect
    int32_t alwayshome;     // 0x80: caret and scrolling back to the start on leaving
    int32_t wrapstyle;      // 0x200: creation only; 1 none, 2 any character, 3 words
    int32_t casefold;       // 0x400: creation only
    int32_t typeovermode;   // 0x800: not supported, reads 0
} ui_tedit_attrs;
enum {
    UITEA_ALIGNMENT = 0x1, UITEA_CWIDTH = 0x2, UITEA_CURSORPOS = 0x4, UITEA_EDITABLE = 0x8, UITEA_MAXLEN = 0x10,
    UITEA_VALUE = 0x20, UITEA_SELECTION = 0x40 /* fselect and lselect */, UITEA_ALWAYSHOME = 0x80,
    UITEA_CHEIGHT = 0x100, UITEA_WRAPSTYLE = 0x200, UITEA_CASEFOLD = 0x400, UITEA_TYPEOVERMODE = 0x800,
};

ui_view *uitec(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_tedit_attrs *attrs);
int uites(ut_context *context, ui_view *view, const ui_tedit_attrs *attrs);
int uiteg(ut_context *context, ui_view *view, ui_tedit_attrs *attrs);
void uitef(ut_context *context, ui_tedit_attrs *attrs);
uint32_t *uiteu(ut_context *context, uint32_t *mask);
int uitere(ut_context *context, ui_view *view, int32_t start, int32_t end, const ui_string *text);
int uiteno(ut_context *context, ui_view *view);
ui_view_class *uitevc(ut_context *context);
intptr_t uitezMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Drawn view attributes (masked).
typedef struct ui_drawn_attrs {
    uint32_t mask;
    int32_t autoscrolled;       // 0x1: creation only; the view follows its scroll bars
    int32_t slowdraw;           // 0x2: no scrolling while a thumb is dragged
    ui_view *horizontal_bar;    // 0x4: read only
    ui_view *vertical_bar;      // 0x8: read only
    int16_t canvaswd, canvasht; // 0x10: the drawable content's size, 0 not set
} ui_drawn_attrs;
enum {
    UIDNA_AUTOSCROLLED = 0x1, UIDNA_SLOWDRAW = 0x2, UIDNA_HORIZONTAL_BAR = 0x4, UIDNA_VERTICAL_BAR = 0x8,
    UIDNA_CANVAS_SIZE = 0x10 /* canvaswd and canvasht */,
};

ui_view *uidnc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_drawn_attrs *attrs);
// 4 when autoscrolled is in the mask (creation only), else 0.
int uidns(ut_context *context, ui_view *view, const ui_drawn_attrs *attrs);
int uidng(ut_context *context, ui_view *view, ui_drawn_attrs *attrs);
void uidnf(ut_context *context, ui_drawn_attrs *attrs);
uint32_t *uidnu(ut_context *context, uint32_t *mask);

// Scroll box attributes (masked).
typedef struct ui_scrollbox_attrs {
    uint32_t mask;
    int32_t vsatype;                 // 0x1: 2 the vertical bar exists, else none
    int32_t hsatype;                 // 0x2: the same for the horizontal bar
    int16_t contentwd, contentht;    // 0x4
    ui_view_class *contentclass;     // 0x8, with the content's two creation records
    const ui_view_attrs *content;
    void *content_attrs;
    ui_string hlabel;                // 0x10: kept by the resource manager only
    ui_string vlabel;                // 0x20: the same
} ui_scrollbox_attrs;
enum {
    UISXA_VSATYPE = 0x1, UISXA_HSATYPE = 0x2, UISXA_CONTENT_SIZE = 0x4 /* contentwd and contentht */,
    UISXA_CONTENTCLASS = 0x8 /* with content and its class's record */, UISXA_HLABEL = 0x10, UISXA_VLABEL = 0x20,
};

ui_view_class *uisxvc(ut_context *context);
ui_view *uisxc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_scrollbox_attrs *attrs);
int uisxs(ut_context *context, ui_view *view, const ui_scrollbox_attrs *attrs);
int uisxg(ut_context *context, ui_view *view, ui_scrollbox_attrs *attrs);
void uisxf(ut_context *context, ui_scrollbox_attrs *attrs);
uint32_t *uisxu(ut_context *context, uint32_t *mask);
// Sends the content both bars' positions again as scroll events with reason 8.
int uisxn(ut_context *context, ui_view *view);
ui_view *uisxgc(ut_context *context, ui_view *view);
ui_view *uisxgv(ut_context *context, ui_view *view);
ui_view *uisxgh(ut_context *context, ui_view *view);

// ---- Toolbar (toolbar.cpp, toolbar_tips.cpp) ----------------------------------------------
// A row or column of icon buttons described by menu item records: a button whose id is an item
// of the window's or the application's menu runs that command; any other notifies with a
// toolbar command event. Resting on a button sends its status help and shows its tool tip.
typedef struct ui_toolbar_attrs {
    uint32_t mask;
    ui_menu_description menu;   // 0x1: the buttons, in order
    int32_t iconsize;           // 0x2: 1 medium (0 taken as 1), 2 large
    int32_t showlabels;         // 0x4: 0 no labels, 1 tool tips, 2 labels under or beside the buttons
    int16_t bevelwd;            // 0x8: the buttons' bevel width, at least 0
} ui_toolbar_attrs;
enum { UITBA_MENU = 0x1, UITBA_ICONSIZE = 0x2, UITBA_SHOWLABELS = 0x4, UITBA_BEVELWD = 0x8 };

// The toolbar's notifications, sent at once to the application's callback or the window's
// (then with the window in word 1): word 2 the button's id, word 3 its checked flag; the
// status help also a reserved word 4, the help text (a ui_string) in word 5 and 1 in word 6.
enum {
    UIEV_TOOLBAR_COMMAND = 0x0007, UIEV_STATUS_HELP = 0x0011, UIEV_STATUS_HELP_CLEAR = 0x0012,
    UIEV_WIN_TOOLBAR_COMMAND = 0x200D, UIEV_WIN_STATUS_HELP = 0x2011, UIEV_WIN_STATUS_HELP_CLEAR = 0x2012,
};

ui_view_class *uitbvc(ut_context *context);
ui_view *uitbc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_toolbar_attrs *attrs);
int uitbs(ut_context *context, ui_view *view, const ui_toolbar_attrs *attrs);
int uitbg(ut_context *context, ui_view *view, ui_toolbar_attrs *attrs);
void uitbu(ut_context *context, ui_toolbar_attrs *attrs);
void uitbf(ut_context *context, ui_toolbar_attrs *attrs);
// One button by its id (the first with it): 17 for an unknown id; a change of its type, id,
// accelerator or tear-off gives 4.
int uitbsi(ut_context *context, ui_view *view, uint16_t id, const ui_menu_item_record *record);
int uitbgi(ut_context *context, ui_view *view, uint16_t id, ui_menu_item_record *record);
void uitbif(ut_context *context, ui_menu_item_record *record);
void uitbmniu(ut_context *context, ui_menu_item_record *record);
// The shared tool tip: hidden when it belongs to the toolbar (the toolbar's view; null: any),
// as a system dialog opens or the application is deactivated; refreshed after the system's
// colours or settings changed.
void uitbzHideTip(ut_context *context, ui_view *toolbar);
void uitbzTipColorsChanged(ut_context *context);
void uitbzTipSettingsChanged(ut_context *context);
// A program's built-in button icon: 16 x 16 pixel art in the window system's letters
// (win_icon_from_art) added to the module's icons under its name and under its name with the
// size letter "M" that a toolbar of the default size asks for (a toolbar hides a button whose
// icon it cannot find). False when the icon could not be made or either name was refused.
bool uitbzAddArtIcon(uint32_t module, const char *name, const char *const *rows);

// The word-break procedure of text edits that wrap at any character (wrap style 2).
intptr_t uitezCharWrapProc(const char *text, int current, int length, int action);

// The extent of a text of so many bytes in the font selected into the device context (its
// width and cell height; 0 and 0 when none is selected); right_to_left measures in the right-
// to-left reading order in an application that has it (text_extent.cpp).
typedef struct ui_text_size { int32_t cx, cy; } ui_text_size;
void uitxzTextExtent(ui_application *app, struct win_dc *dc, const char *text, int32_t length, ui_text_size *size,
                     int32_t right_to_left);

#ifdef __cplusplus
}
#endif
