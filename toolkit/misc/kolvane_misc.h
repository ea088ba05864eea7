// Timers of the toolkit library: a callback run after a delay on the thread that made the
// timer, as an ordinary toolkit event. Included by kolvane.h, whose types it uses.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ui_timer ui_timer;

typedef struct ui_timer_attrs {
    uint32_t mask;
    ui_event_callback callback; void *user_data;   // 0x1
} ui_timer_attrs;
enum { UITMA_CALLBACK = 0x1 /* with user_data */ };

// Returned by uitmex for a timer that was never started.
#define UITM_NEVER_STARTED ((int32_t)0x80000000)

ui_timer *uitmc(ut_context *context, const ui_timer_attrs *attrs);
int uitmd(ut_context *context, ui_timer *timer);
int uitms(ut_context *context, ui_timer *timer, const ui_timer_attrs *attrs);
int uitmg(ut_context *context, ui_timer *timer, ui_timer_attrs *attrs);
void uitmf(ut_context *context, ui_timer_attrs *attrs);
void uitmu(ut_context *context, ui_timer_attrs *attrs);
// Starts (or restarts) the countdown; 1 when the system timer could not be set.
int uitmsc(ut_context *context, ui_timer *timer, uint32_t milliseconds);
int uitmca(ut_context *context, ui_timer *timer);
// Milliseconds from the due time to now: negative while it has not come.
int32_t uitmex(ut_context *context, ui_timer *timer);
// The system timer procedure: moves due timers out and posts their events; gives the busy
// count after its decrement.
intptr_t uitmzMswWndProc(struct win_window *window, uint32_t message, uintptr_t id,
                         uint32_t time);
void uitmzShutdown(ut_context *context);
void uitmzSuspend(ut_context *context);
void uitmzResume(ut_context *context);

// Help is not offered: always 14.
int uihpin(void);
// The splash screen of the program whose instance handle is given: nonzero when it was shown.
// One per process; uisshi takes it down.
int uisszShowSplash(uint32_t instance);
int uisshi(void);
// Refreshing the splash screen does nothing.
void uisssh(void);
intptr_t uisszSplashScreenWndProc(struct win_window *window, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam);
// Named icons of the application, loaded once and kept until the application ends.
typedef struct ui_icon_entry {
    uint32_t kinds;              // 0x1 icon, 0x2 monochrome bitmap, 0x4 shared system icon
    ui_string name;
    struct win_dc *bitmap;
    struct win_icon *icon;
    uint32_t bitmap_size;        // width low 16 bits, height high 16 bits
    uint32_t icon_size;
    void *link;
    struct win_icon *small_icon; // 16 x 16
} ui_icon_entry;
int uiiczTableCreate(ut_context *context);
void uiiczTableDestroy(ut_context *context);
// Wanted kinds: 0x1 icon, 0x2 bitmap, 0x3 either. 1 bad library syntax, 12 no memory, 4099
// no bitmap could be made, 4117 no icon of that name.
int uiiczFindNamed(ut_context *context, const ui_string *name, uint32_t wanted, ui_icon_entry **entry);
int uiiczDrawNamed(ut_context *context, struct win_dc *dc, const ui_string *name, int x, int y);
// The size a named icon comes out at on the surface (null: the screen), scaled on printers by
// their resolution over the screen's; either result may be null. 0, or the lookup's status.
int uiicgs(ut_context *context, ui_surface *surface, const ui_string *name, int16_t *width, int16_t *height);
// Draws a named icon at (x, y) on the current surface.
void uioic(ut_context *context, const ui_string *name, int16_t x, int16_t y);

// An upper-cased copy of text (length -1: up to its zero byte) cut to fit the buffer with its
// closing zero byte; the bytes copied.
int32_t uitmzUpperCaseCopy(ut_context *context, const char *text, int32_t length, int32_t unused,
                           char *buffer, int32_t size);

#ifdef __cplusplus
}
#endif
