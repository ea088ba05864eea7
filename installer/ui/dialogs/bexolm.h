// bexolm, the installer's dialog library: the flat yvdlg interface that the script language's
// user-interface bridge calls (every call takes the dialog context first and answers 0 OK,
// 1 Cancel, 2 Back, 3 command 4, 6/7 Yes/No of yvdlgcf, 8 failure), the per-language resource
// file, and the dialog classes that the installer application uses directly.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The about-information block the application fills for the about box.
typedef struct yvuiabdlg {
    char company[1024];
    char location[1024];
    char platform[1024];
    char reserved[1024];
} yvuiabdlg;

// Context and resources.
void *yvdlggc(void *application);
void yvdlgdc(void *context);
// The about block of a context, which the application fills and hands to its about box.
yvuiabdlg *bexolm_about_block(void *context);
// Loads the resource file yvdrs<language> from the resource folder: 0, or -1 when it cannot
// be read (the name of the last file loaded is kept).
int32_t LoadBexolmRes(const char *language);
int32_t ReloadBexolmRes(const char *language);
void FreeBexolmRes(void);

// Message pump, wait cursor and screen queries.
int32_t yvdlgbk(void *context);
// With a wait cursor in the context (an application's): puts it back after a dialog, or ends
// it and one more wait of the application.
int32_t yvdlgwc(void *context);
int32_t yvdlgwcd(void *context);
int32_t yvdlgwwd(void *context, int16_t *width);
int32_t yvdlgwht(void *context, int16_t *height);
int32_t yvdlgwnc(void *context, int32_t *colours);

// Confirmations.
int32_t yvdlgyn(void *context, const char *text, const char *caption, const char *help, int32_t defaultYes,
                int32_t noCancel, int32_t back, int32_t *answer);
int32_t yvdlgcf(void *context, const char *text, const char *ignored, int32_t *answer);

// The progress dialog.
typedef void (*yvdlg_abort_callback)(void *argument);
int32_t yvdlgps(void *context, const char *heading, const char *description, yvdlg_abort_callback abortCallback,
                void *callbackArgument, int32_t style);
int32_t yvdlgph(void *context, const char *text);
int32_t yvdlgpd(void *context, const char *text);
int32_t yvdlgac(void *context, const char *text);
int32_t yvdlgprf(void *context, int32_t from, const char *path);
int32_t yvdlgpss(void *context, int32_t position);
int32_t yvdlgpsr(void *context, int32_t range);
void yvdlgpsf(void *context);
int32_t yvdlgpse(void *context);

// Text, information and password entry; a returned text is freed with yvdlgfm.
int32_t yvdlgtx(void *context, const char *prompt, const char *title, const char *help, const char *initialText,
                int32_t noCancel, int32_t back, char **result);
int32_t yvdlgin(void *context, const char *message, const char *title, const char *help, int32_t noCancel,
                int32_t back);
int32_t yvdlgpw(void *context, const char *prompt, const char *caption, const char *help, int32_t noCancel,
                int32_t back, char **password);
// The retry prompt: Cancel 1, Retry 3, Process 4, Ignore 5, else 8; defaultCode 3, 4 or 5 names
// the default button. The error box has no result.
int32_t yvdlgrt(void *context, const char *message, int32_t defaultCode, int32_t shift, int32_t noIgnore,
                int32_t noProcess);
void yvdlger(void *context, const char *message);

// One choice of a multiple selection: its text, whether it starts selected, and after OK
// whether it was chosen (1) or not (0).
typedef struct yvdlts {
    const char *text;
    int32_t selected;
    int32_t chosen;
} yvdlts;

// One row of the multiple-text dialog: an optional label, the prompt shown while its field has
// the focus, the default text, a masked field, the caller's browse text (not read), a browse
// button, and fixed choices that make the field a drop-down list.
typedef struct yvdlmt {
    const char *label;
    const char *prompt;
    const char *defaultText;
    int32_t secure;
    const char *browseText;
    int32_t browse;
    const char *const *choices;
    uint16_t choiceCount;
} yvdlmt;

// The one-line value prompt: 0 with the entered text (null when empty), 1 Cancel, else 8.
int32_t yvdlgvl(void *context, const char *prompt, const char *text, int32_t hideCancel, char **result);
// A notice showing one text; 0 whatever the user does.
int32_t yvdlgnf(void *context, const char *text);
// Whether a file of that size can be displayed: 1 below 32768 bytes, else 0.
int32_t yvdlgdz(int32_t size);
// Shows a text file read-only: 0 OK, 1 Cancel (also for a missing file), 2 Back.
int32_t yvdlgdf(void *context, const char *fileName, int32_t noCancel, int32_t back);
// Single selection: on OK the chosen index (-1 for none) goes to *choice and 0 is returned.
int32_t yvdlgss(void *context, const char *prompt, const char *title, const char *help, const char *const *items,
                int32_t count, int32_t selection, int32_t noCancel, int32_t forceList, int32_t back,
                int16_t *choice);
// Multiple selection: on OK every entry's chosen field is written and 0 returned.
int32_t yvdlgms(void *context, const char *prompt, const char *title, const char *help, yvdlts *entries,
                int32_t count, int32_t noCancel, int32_t forceList, int32_t back);
// The free-space dialog: *proceed 1 and 0 after OK, 0 and 1 after Cancel, else 8.
int32_t yvdlgfs(void *context, const char *const *lines, int32_t count, int32_t *proceed);
// The directory entry: on OK a new copy of the entered directory and 0; 1 Cancel, 2 Back, 8.
int32_t yvdlgcd(void *context, const char *prompt, const char *caption, const char *help,
                const char *initialDirectory, int32_t noCancel, int32_t back, char **result);
// Multiple text entry: on OK *result is a new array of count new texts; 1 Cancel, 2 Back; any
// other result is the dialog's own, with an array of nulls.
int32_t yvdlgmt(void *context, const char *prompt, const char *caption, const char *help, const yvdlmt *entries,
                uint32_t count, int32_t noCancel, int32_t back, char ***result);
// The modeless picture window: a file opens it (closing the one before), null closes it (8 when
// none is open).
int32_t yvdlggr(void *context, const char *file);

// The custom dialog: a script's own controls described by yvcu records that the script side
// makes and owns; the library reads them and, on OK, writes the final values back into them.
enum {
    YVCU_BROWSE = 0, UI_LABEL = 1, UI_BITMAP = 2, UI_ENTRY = 3, UI_CHECKBOX = 4, UI_RADIOBUTTON = 5,
    UI_RADIOGROUP = 6, UI_PULLDOWN = 7, UI_LISTBOX = 8, UI_TOTALGROUP = 9, UI_ALTGROUP = 10,
};
// Behaviour codes and the states a script names: enabled and shown, disabled, hidden.
enum { YVCU_ENABLED = 0, YVCU_DISABLED = 1, YVCU_HIDDEN = 2 };

struct yvcu;

// A label's font: size 0 tiny, 1 small, 2 regular, 3 large, 4 huge.
typedef struct yvcufont {
    char face[100];
    uint16_t size;
    int32_t bold;
    int32_t italic;
} yvcufont;

// One element of a list of controls: the dialog's own list, a radio group's members and a
// rule's dependants. The first word is the script side's (1 while a member is unresolved).
typedef struct yvcule {
    int32_t reserved;
    int32_t number;
    struct yvcu *control;
    struct yvcule *next;
} yvcule;

// A behaviour rule of a check box or radio button: the code its dependants take while it is
// checked, unchecked, disabled and hidden, and whether dependants that control others pass
// their state on.
typedef struct yvculr {
    int16_t controller;
    int16_t checked;
    int16_t unchecked;
    int16_t disabled;
    int16_t hidden;
    yvcule *dependants;
    int32_t cascade;
    struct yvculr *next;
} yvculr;

// One entry of a totals or alternate group: a button's number and either a literal value or
// the number of another group whose value counts.
typedef struct yvcute {
    int32_t unresolved;
    int32_t button;
    struct yvcu *element;          // the script side's
    int32_t literal;
    int32_t value;
    int32_t group_unresolved;      // the script side's
    int32_t group;
    struct yvcu *group_element;    // the script side's
    struct yvcute *next;
} yvcute;

// A node of a list of groups (the script side's: the groups a button or group counts in).
typedef struct yvcugl {
    struct yvcu *element;
    struct yvcugl *next;
} yvcugl;

// A control description. x is measured from the left edge of the control area, y from the top
// of the client area; the body is that of the kind.
typedef struct yvcu {
    uint16_t kind;
    int32_t number;
    int32_t reserved[2];
    int32_t top_level;             // the script side's: still in the dialog's own list
    uint16_t x, y, width, height;
    union {
        struct {
            char *text;
            yvcufont *font;        // null: the dialog's font
            int32_t alignment;     // 0 left, 1 middle, 2 right
            int32_t multiline;
        } label;
        struct {
            char *file;
            int32_t named;         // the script named the file
        } bitmap;
        struct {
            char text[1025];
            int32_t multiline, browse, file, secure;
        } entry;
        struct {
            char *text;
            int32_t checked;
            yvcugl *totals;        // the script side's
            yvculr *rules;
        } checkbox;
        struct {
            char *text;
            int32_t position;      // the script side's: place in its radio group
            int32_t selected;
            struct yvcu *group;    // the script side's
            yvcugl *alternates;    // the script side's
            yvculr *rules;
        } radio;
        struct {
            yvcule *members;
            int32_t position;      // the selected member, as described or updated
        } radiogroup;
        struct {
            char **items;
            uint16_t count;
            int32_t editable, browse, file;
            char text[1025];
        } pulldown;
        struct {
            char **items;
            uint16_t count;
            char **selection;
            uint16_t selected;
            int32_t multiple;
            int32_t allocated;     // the library replaced the selection (free with yvdlgfm)
        } listbox;
        struct {
            yvcute *entries;
            int32_t value;
            char *label;
            yvcugl *referring;     // the script side's
        } group;
    } u;
} yvcu;

// Shows the custom dialog of the controls: 0 OK (the records hold the final values), 1
// Cancel, 2 Back, else the dialog's own end (-1 when it cannot be made). The context is not read.
int32_t yvdlgct(void *context, yvcule *controls, const char *caption, const char *help, int32_t back,
                int32_t noCancel, int32_t noPicture);

// Frees a block that a dialog call returned; 1.
int32_t yvdlgfm(void *block);

#ifdef __cplusplus
}
#endif
