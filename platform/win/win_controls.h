// The system's own control windows: the classes "button" (push buttons, check boxes, three-
// state boxes and radio buttons), "static" (a line of text), "scrollbar", "listbox", "edit"
// (one line of text the user types into) and "combobox" (a field with a list that drops down). They keep their
// state, paint themselves into their window's device context and tell their parent what the
// user did with WIN_COMMAND (wparam the notification in the high 16 bits and the control id
// 1 in the low ones, lparam the control) or WIN_HSCROLL/WIN_VSCROLL (wparam the scroll code
// in the low and the position in the high 16 bits, lparam the control).
//
// Entry point: win_register_system_controls (the classes exist from then on).
#pragma once

#include <stdint.h>

#include "win.h"

#ifdef __cplusplus
extern "C" {
#endif

// Static controls: SS_CENTER and SS_RIGHT place the line of text in the middle or against the
// right edge (left otherwise).
// STM_SETICON (wparam the icon, which stays the caller's) shows the icon at the top-left
// instead of the text and answers the icon shown before; STM_GETICON answers the icon.
enum { WIN_SS_LEFT = 0x0, WIN_SS_CENTER = 0x1, WIN_SS_RIGHT = 0x2 };
enum { WIN_STM_SETICON = 0x0170, WIN_STM_GETICON = 0x0171 };

// Registers the six classes once per process; later calls do nothing. 0 on success.
int win_register_system_controls(void);

// Buttons: the kind is the low four bits of the style.
enum {
    WIN_BS_PUSHBUTTON = 0, WIN_BS_DEFPUSHBUTTON = 1, WIN_BS_CHECKBOX = 2, WIN_BS_RADIOBUTTON = 4,
    WIN_BS_3STATE = 5, WIN_BS_LEFTTEXT = 0x20, WIN_BS_RIGHT = 0x200,
};
enum {
    WIN_BM_GETCHECK = 0x00F0, WIN_BM_SETCHECK = 0x00F1, WIN_BM_GETSTATE = 0x00F2,
    WIN_BM_SETSTATE = 0x00F3, WIN_BM_SETSTYLE = 0x00F4, WIN_BM_CLICK = 0x00F5,
};
enum { WIN_BN_CLICKED = 0, WIN_BN_DOUBLECLICKED = 5 };
enum { WIN_BST_PUSHED = 0x4, WIN_BST_FOCUS = 0x8 };

// Scroll bars: SBS_VERT in the style makes a vertical bar. The range message takes the
// minimum in wparam and the maximum in lparam; the page is the thumb size. The position
// runs from the minimum to maximum - page + 1 (with a page of 0: to the maximum).
enum { WIN_SBS_HORZ = 0, WIN_SBS_VERT = 1 };
enum {
    WIN_SBM_SETPOS = 0x00E0, WIN_SBM_GETPOS = 0x00E1, WIN_SBM_SETRANGE = 0x00E2,
    WIN_SBM_GETRANGE = 0x00E3, WIN_SBM_SETPAGE = 0x00E4, WIN_SBM_GETPAGE = 0x00E5,
};
enum {
    WIN_SB_LINEUP = 0, WIN_SB_LINEDOWN = 1, WIN_SB_PAGEUP = 2, WIN_SB_PAGEDOWN = 3,
    WIN_SB_THUMBPOSITION = 4, WIN_SB_THUMBTRACK = 5, WIN_SB_TOP = 6, WIN_SB_BOTTOM = 7,
    WIN_SB_ENDSCROLL = 8,
};

// List boxes: LBS_EXTENDEDSEL makes an extended multiple selection (a click selects one
// item, Control+click toggles one, Shift+click selects a range); otherwise one item at most
// is selected. LBS_NOTIFY sends LBN_SELCHANGE when the user changes the selection and
// LBN_DBLCLK on a double click. Items are texts; answers are LB_ERR (-1) for an index the
// list does not have.
enum { WIN_LBS_NOTIFY = 0x1, WIN_LBS_EXTENDEDSEL = 0x800 };
enum {
    WIN_LB_ADDSTRING = 0x0180, WIN_LB_INSERTSTRING = 0x0181, WIN_LB_DELETESTRING = 0x0182,
    WIN_LB_RESETCONTENT = 0x0184, WIN_LB_SETSEL = 0x0185, WIN_LB_SETCURSEL = 0x0186,
    WIN_LB_GETSEL = 0x0187, WIN_LB_GETCURSEL = 0x0188, WIN_LB_GETTEXT = 0x0189,
    WIN_LB_GETTEXTLEN = 0x018A, WIN_LB_GETCOUNT = 0x018B, WIN_LB_GETSELCOUNT = 0x0190,
    WIN_LB_GETSELITEMS = 0x0191, WIN_LB_SETHORIZONTALEXTENT = 0x0194, WIN_LB_GETHORIZONTALEXTENT = 0x0193,
    WIN_LB_GETCARETINDEX = 0x019F, WIN_LB_GETITEMHEIGHT = 0x01A1,
    WIN_LB_GETTOPINDEX = 0x018E, WIN_LB_SETTOPINDEX = 0x0197,
};
// LB_SETTOPINDEX scrolls the list so that the item shows in its first row (as far as the items
// below it fill the list; LB_ERR for an index it does not have); LB_GETTOPINDEX answers the
// item in the first row.
enum { WIN_LB_ERR = -1, WIN_LB_ERRSPACE = -2 };
enum { WIN_LBN_SELCHANGE = 1, WIN_LBN_DBLCLK = 2 };
enum { WIN_SETREDRAW = 0x000B };

// Edit controls: one line of text kept as the window's text (win_get_text, win_set_text; a
// text set that way is no change of the user's). Positions are byte offsets into it; a
// selection runs from its start up to its end, the caret at the end. What the user changes
// (typed characters, Backspace and Delete, EM_REPLACESEL, cut, paste, clear) is announced with
// EN_CHANGE. EM_GETSEL answers start | end << 16 and stores them through wparam and lparam
// (pointers to 32-bit positions) when they are given; EM_SETSEL takes start and end (-1 as the
// end: the text's end; -1 as the start: no selection, the caret kept). EM_LIMITTEXT limits the
// text to so many bytes (0: no limit). ES_UPPERCASE and ES_LOWERCASE fold typed letters,
// ES_PASSWORD shows an asterisk per character, ES_READONLY (EM_SETREADONLY) refuses changes.
// Cut, copy and paste go through the clipboard's WIN_CF_TEXT.
enum {
    WIN_ES_CENTER = 0x1, WIN_ES_RIGHT = 0x2, WIN_ES_MULTILINE = 0x4, WIN_ES_UPPERCASE = 0x8,
    WIN_ES_LOWERCASE = 0x10, WIN_ES_PASSWORD = 0x20, WIN_ES_AUTOVSCROLL = 0x40, WIN_ES_AUTOHSCROLL = 0x80,
    WIN_ES_READONLY = 0x800,
};
// With ES_MULTILINE lines end with CR LF (Return types one); without ES_AUTOHSCROLL a line that
// reaches the control's width also wraps, after its last space that fits, or, with a word-break
// procedure (EM_SETWORDBREAKPROC, lparam), after the last character that fits and that the
// procedure calls a delimiter (action 2: text of the line, index, length). Up and Down move between lines,
// and the control shows its lines from the first visible one on: EM_LINESCROLL moves that by
// lparam lines, EM_SCROLLCARET brings the caret's line into view. EM_GETLINE copies a line into
// a buffer whose first 16-bit word gives its size. With ES_AUTOVSCROLL as well the lines start at
// the top even when there is only one; without it one line is drawn as a single-line control's.
enum {
    WIN_EM_GETSEL = 0x00B0, WIN_EM_SETSEL = 0x00B1, WIN_EM_LINESCROLL = 0x00B6, WIN_EM_SCROLLCARET = 0x00B7,
    WIN_EM_GETMODIFY = 0x00B8, WIN_EM_SETMODIFY = 0x00B9, WIN_EM_GETLINECOUNT = 0x00BA, WIN_EM_LINEINDEX = 0x00BB,
    WIN_EM_LINELENGTH = 0x00C1, WIN_EM_REPLACESEL = 0x00C2, WIN_EM_GETLINE = 0x00C4, WIN_EM_LIMITTEXT = 0x00C5,
    WIN_EM_LINEFROMCHAR = 0x00C9, WIN_EM_GETFIRSTVISIBLELINE = 0x00CE, WIN_EM_SETREADONLY = 0x00CF,
    WIN_EM_SETWORDBREAKPROC = 0x00D0, WIN_EM_SETMARGINS = 0x00D3, WIN_EM_GETMARGINS = 0x00D4,
    WIN_EM_GETLIMITTEXT = 0x00D5, WIN_EM_GETRECT = 0x00B2,
};
// EM_GETRECT fills the four 32-bit words lparam points at (left, top, right, bottom) with the
// formatting rectangle: where a single line's text starts and ends (its edge and margins inside
// the window) over the window's height. A double click selects the word under the pointer
// (the characters between spaces around it).
// EM_SETMARGINS sets the margins its wparam names (EC_LEFTMARGIN, EC_RIGHTMARGIN) to the low and
// high 16 bits of lparam; EM_GETMARGINS answers them the same way. A single line's text keeps
// clear of the window's one-pixel edge and then of its margins (1 each until set).
enum { WIN_EC_LEFTMARGIN = 0x1, WIN_EC_RIGHTMARGIN = 0x2 };
typedef intptr_t (*win_word_break_proc)(const char *text, int current, int length, int action);
enum { WIN_CUT = 0x0300, WIN_COPY = 0x0301, WIN_PASTE = 0x0302, WIN_CLEAR = 0x0303 };
enum { WIN_EN_CHANGE = 0x0300 };

// Combo boxes: a selection field over a list that drops down below it. The window's height is
// that of the field with the list open; the field's own height is CB_GETITEMHEIGHT of -1 (set
// with CB_SETITEMHEIGHT -1; until then a row's height and 6). CB_SETCURSEL with an index the
// list lacks selects nothing and empties the edit child. CBS_DROPDOWNLIST shows the selected item; CBS_DROPDOWN has an
// "edit" child the user types into (its changes come as CBN_EDITCHANGE); the box hands the
// focus it gets on to that child, which may be subclassed. A click on the field
// opens or closes the list (CBN_DROPDOWN, CBN_CLOSEUP); a click on an item of an open list
// selects it and closes the list; with the extended interface Down opens a closed list, Up and
// Down move the selection of an open one, Return and Escape close it, F4 toggles it. A change
// of the selection by the user is announced with CBN_SELCHANGE.
enum { WIN_CBS_DROPDOWN = 0x2, WIN_CBS_DROPDOWNLIST = 0x3, WIN_CBS_AUTOHSCROLL = 0x40 };
enum {
    WIN_CB_GETEDITSEL = 0x0140, WIN_CB_SETEDITSEL = 0x0142, WIN_CB_ADDSTRING = 0x0143,
    WIN_CB_DELETESTRING = 0x0144, WIN_CB_GETCOUNT = 0x0146, WIN_CB_GETCURSEL = 0x0147,
    WIN_CB_GETLBTEXT = 0x0148, WIN_CB_GETLBTEXTLEN = 0x0149, WIN_CB_INSERTSTRING = 0x014A,
    WIN_CB_RESETCONTENT = 0x014B, WIN_CB_FINDSTRING = 0x014C, WIN_CB_SETCURSEL = 0x014E,
    WIN_CB_SHOWDROPDOWN = 0x014F, WIN_CB_SETITEMHEIGHT = 0x0153, WIN_CB_GETITEMHEIGHT = 0x0154,
    WIN_CB_SETEXTENDEDUI = 0x0155, WIN_CB_GETDROPPEDSTATE = 0x0157, WIN_CB_FINDSTRINGEXACT = 0x0158,
};
enum { WIN_CB_ERR = -1 };
enum { WIN_CBN_SELCHANGE = 1, WIN_CBN_EDITCHANGE = 5, WIN_CBN_DROPDOWN = 7, WIN_CBN_CLOSEUP = 8 };

// Progress bars, the class "progressbar" (registered by win_register_progress_bar, which a
// dialog made from a template calls): a range (PBM_SETRANGE: the low bound in the low and the
// high one in the high 16 bits of lparam; 0 to 100 at first), a position kept inside it
// (PBM_SETPOS and PBM_STEPIT answer the previous position) and a step (10 at first).
int win_register_progress_bar(void);
enum {
    WIN_PBM_SETRANGE = 0x0401, WIN_PBM_SETPOS = 0x0402, WIN_PBM_SETSTEP = 0x0404, WIN_PBM_STEPIT = 0x0405,
    WIN_PBM_GETPOS = 0x0408,
};

// The colours the controls paint with (colour references 0x00BBGGRR).
enum {
    WIN_COLOUR_FACE = 0x00C0C0C0, WIN_COLOUR_WINDOW = 0x00FFFFFF, WIN_COLOUR_TEXT = 0x00000000,
    WIN_COLOUR_GREY_TEXT = 0x00808080, WIN_COLOUR_TRACK = 0x00E0E0E0,
    WIN_COLOUR_HIGHLIGHT = 0x00800000, WIN_COLOUR_HIGHLIGHT_TEXT = 0x00FFFFFF,
    WIN_COLOUR_INFO_TEXT = 0x00000000, WIN_COLOUR_INFO_BACK = 0x00E1FFFF,   // tool tips
    // the three-dimensional edges of buttons and control borders
    WIN_COLOUR_BUTTON_HIGHLIGHT = 0x00FFFFFF, WIN_COLOUR_3D_LIGHT = 0x00DFDFDF,
    WIN_COLOUR_BUTTON_SHADOW = 0x00808080, WIN_COLOUR_3D_DARK_SHADOW = 0x00404040,
    WIN_COLOUR_WINDOW_FRAME = 0x00000000,
};

// Sizes of the system's scroll bars, check marks and caption buttons, in pixels.
enum {
    WIN_SCROLL_THICKNESS = 16, WIN_THUMB_LENGTH = 16, WIN_CHECK_SIZE = 13, WIN_CAPTION_BUTTON = 18,
};

#ifdef __cplusplus
}
#endif
