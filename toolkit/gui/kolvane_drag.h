// Drag and drop between the toolkit's views: drag sources a view makes when asked (event 4145),
// drop targets it makes when the pointer first comes over it (event 4149), scroll zones, and
// the calls with which views answer the transfer events. Effects: 1 copy, 2 move, 4 link.
#pragma once

#include "kolvane.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    UIEV_DD_MENU = 4137, UIEV_DD_BEGIN = 4145, UIEV_DD_FEEDBACK = 4146, UIEV_DD_ENDED = 4147,
    UIEV_DD_SCROLL = 4148, UIEV_DD_REGISTER = 4149, UIEV_DD_UNREGISTER = 4150, UIEV_DD_ENTER = 4151,
    UIEV_DD_OVER = 4152, UIEV_DD_LEAVE = 4153, UIEV_DD_DROP = 4154, UIEV_DD_PREPARE = 4155,
    UIEV_DD_RENDER = 4156, UIEV_DD_DATA = 4157
};

typedef struct ui_dd_source ui_dd_source;
typedef struct ui_dd_target ui_dd_target;

// A drag source's description; the mask says which fields count.
typedef struct ui_dd_source_desc {
    uint32_t mask;
    ui_view *view;               // 0x1, read only
    uint32_t user_data;          // 0x2
    int32_t format_count;        // 0x4: clipboard format ids
    uint32_t *formats;
    uint32_t effects;            // 0x8: allowed effects (3)
    ui_string text;              // 0x10
    ui_string allowed_cursor;    // 0x20: cursor names while a drop is allowed and while not
    ui_string refused_cursor;    // 0x40
    int16_t x, y, width, height; // 0x80: the drag rectangle
    int32_t feedback;            // 0x100: event 4146 is sent
} ui_dd_source_desc;

// A drop target's description.
typedef struct ui_dd_target_desc {
    uint32_t mask;
    ui_view *view;               // 0x1, read only
    uint32_t user_data;          // 0x2
    int32_t format_count;        // 0x4
    uint32_t *formats;
    uint32_t effects;            // 0x8 (3)
    int16_t x, y, width, height; // 0x10: width and height -1 take the whole view
    int32_t feedback;            // 0x20: 0 none, 1 pixmap, 2 rectangle, 3 and 4 frames
    int32_t enabled;             // 0x40
    ui_surface *accepted_pixmap; // 0x80
    ui_surface *refused_pixmap;  // 0x100
    int32_t events;              // 0x200: events 4151 to 4153 are sent
} ui_dd_target_desc;

// A scroll zone: the band along a view's edges where a resting pointer scrolls it.
typedef struct ui_dd_scroll_zone {
    uint32_t mask;
    int16_t orientation;         // 0x1: 2 vertical, else horizontal
    int16_t inset;               // 0x2
    uint32_t delay;              // 0x4 ("DragScrollDelay", 50)
    uint32_t interval;           // 0x8 ("DragScrollInterval", 50)
    int16_t step;                // 0x10 (1)
} ui_dd_scroll_zone;

int uiddsc(ut_context *context, ui_view *view, const ui_dd_source_desc *description, ui_dd_source **out);
int uiddss(ut_context *context, ui_dd_source *source, const ui_dd_source_desc *description);
int uiddsg(ut_context *context, ui_dd_source *source, ui_dd_source_desc *request);
int uiddsf(ut_context *context, ui_dd_source_desc *request);
void uiddsd(ut_context *context, ui_dd_source *source);
// Registers each named clipboard format and writes its id (0 for an empty name).
int uiddfrg(ut_context *context, const ui_string *names, uint32_t, uint32_t, int32_t count, uint32_t *ids);
// Answers to events 4155 (the size the view will render) and 4156 (the bytes).
int uiddtrp(ut_context *context, ui_dd_source *source, uint32_t format, int32_t flag, uint32_t, uint32_t size);
int uiddtrs(ut_context *context, ui_dd_source *source, const void *bytes, uint32_t length);

int uiddtc(ut_context *context, ui_view *view, const ui_dd_target_desc *description, ui_dd_target **out);
ui_dd_target *uiddzct_CreateTarget(ut_context *context, ui_view *view, const uint32_t *formats, int32_t count,
                                   int32_t feedback);
int uiddts(ut_context *context, ui_dd_target *target, const ui_dd_target_desc *description);
int uiddtg(ut_context *context, ui_dd_target *target, ui_dd_target_desc *request);
int uiddtf(ut_context *context, ui_dd_target_desc *request);
int uiddtd(ut_context *context, ui_dd_target *target);
int uiddtsr(ut_context *context, ui_view *view, const ui_dd_scroll_zone *zone);
// Marks a target as an OLE container's (flag 1) or not: the container's callback is given the
// dragged data object and the description of the medium it is to take (a stream for "Link
// Source", else a storage) and answers 0 when it took the object; its view is then handed one
// 32-bit word.
struct IDataObject;
struct FORMATETC;
typedef int (*ui_dd_container_fetch)(void *data, struct IDataObject *object, const struct FORMATETC *description,
                                     int32_t link);
void uiddtz1_SetIsOleContainer(ui_dd_target *target, int32_t flag, ui_dd_container_fetch callback, void *data);
// Answers to events 4154 (the formats to fetch and the effect) and 4157 (the next bytes).
int uiddtrq(ut_context *context, ui_dd_target *target, const uint32_t *formats, int32_t count, uint32_t effect,
            uint32_t, uint32_t);
int uiddtrf(ut_context *context, ui_dd_target *target, void *buffer, uint32_t length);

// Drag detection and the drag loop, for views' event procedures and window procedures.
int uiddzep_EventProc(ut_context *context, ui_event *event, void *ignored);
int uiddzTargetDispatch(ut_context *context, ui_event *event, void *ignored);
int uiddzwp_WndProc(ut_context *context, ui_view *view, win_window *window, uint32_t message, uintptr_t wparam,
                    intptr_t lparam, int drag_possible, win_proc procedure);
int uiddzMouseRoute(ut_context *context, ui_view *view, win_window *window, uint32_t message, uintptr_t wparam,
                    intptr_t lparam, win_proc procedure);
int uiddzsm_ShowingMenu(ut_context *context);
int uiddzIsDragButton(ut_context *context, ui_view *view, int button);
int uiddzBeginDrag(ut_context *context, ui_view *view, int x, int y);
// The effect the keys (platform key state bits) choose among the allowed ones.
uint32_t uiddzEffectFromKeys(uint32_t keys, uint32_t allowed);
// The dragged text range of the field or text edit that started the drag (start, end).
void uiddzSetDraggedRange(ut_context *context, ui_view *view, int32_t start, int32_t end);
ui_view *uiddzDraggedRange(ut_context *context, int32_t *start, int32_t *end);
// The drop point (screen coordinates; -1 when unset).
void uiddzDropPoint(ut_context *context, int *x, int *y);

#ifdef __cplusplus
}
#endif
