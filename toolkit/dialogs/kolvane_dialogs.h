// Alerts of the toolkit library: the message box with an icon, a message and up to three
// buttons (yes 1, no 2, cancel 4). Included by kolvane.h, whose types it uses.
#pragma once

#include <stdint.h>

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

#ifdef __cplusplus
}
#endif
