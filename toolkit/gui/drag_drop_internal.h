// What the drag-and-drop files share: the application's drag state, each view's record, the
// drag source and drop target records and the data object handed to the drag loop.
// drag_drop.cpp holds detection, sources and the loop; drop_targets.cpp the targets and the
// transfer; data_object.cpp the data object and its format enumerator.
#pragma once

#include <vector>

#include "gui_internal.h"
#include "kolvane_drag.h"
#include "win_ole.h"

namespace dd {

constexpr const char *kTextFormat = "Quendal Text with line feeds";

struct scroll_zone {
    int16_t orientation = 0, inset = 0, step = 1;
    uint32_t delay = 50, interval = 50;
    bool inside = false, scrolled = false;   // the pointer is in the band; it scrolled since
    uint32_t entered = 0, last = 0;          // when it came into the band and last scrolled
    bool set = false;
};

}  // namespace dd

struct dd_view {
    std::vector<ui_dd_source *> sources;
    std::vector<ui_dd_target *> targets;
    int32_t source_route = 1, target_route = 1;
    bool registered = false;
    dd::scroll_zone zones[2];   // horizontal, vertical
};

struct dd_state {
    uint32_t flags = 0;              // 0x1 accepted at entry, 0x2 armed, 0x4 menu showing, 0x8 initialised here
    int32_t all_views = 1;
    ui_view *current_view = nullptr;
    ui_dd_target *current_target = nullptr;
    int16_t min_x = 2, min_y = 2;
    uint32_t delay = 200;
    uintptr_t timer = 0;             // the detection timer (0: not running)
    int watched = 0;                 // 1 left, 4 right
    win_window *press_window = nullptr;
    uint32_t press_message = 0;
    uintptr_t press_wparam = 0;
    intptr_t press_lparam = 0;
    bool swallowed = false;          // the press was withheld from its control
    ui_view *press_view = nullptr;
    int16_t press_x = 0, press_y = 0;   // view coordinates of the press
    int16_t origin_x = 0, origin_y = 0;
    int drop_x = -1, drop_y = -1;
    int32_t menu_choice = 0;
    ui_view *range_view = nullptr;   // the text view whose range is being dragged
    int32_t range_start = 0, range_end = 0;
    ui_dd_source *current_source = nullptr;
    ui_dd_source *preparing = nullptr, *rendering = nullptr;
    ui_dd_target *receiving = nullptr;
    uint32_t text_format = 0;        // the registered id of the text format
};

namespace dd {

dd_state *state(ut_context *context);
// Sends a drag-and-drop event by a route: 1 the class's event procedure, 2 the view's callback.
int send(ut_context *context, ui_view *view, int32_t route, ui_event *event);
bool takes_target_events(dd_state *s, ui_view *view);
uint32_t text_format(ut_context *context);

// The data object: made with a count of 0, offered the source's formats, and asked by the
// target to render one (the source answers through uiddzSourceRender).
struct data_object;
data_object *uiddzDataObjectNew(ut_context *context, ui_dd_source *source);
int uiddzOfferFormats(data_object *object, int32_t count, const uint32_t *ids);
IDataObject *data_interface(data_object *object);
void data_object_release(data_object *object);
int live_objects();
IDataObject *source_data(ui_dd_source *source);
HRESULT uiddzSourceRender(ui_dd_source *source, uint16_t format, const FORMATETC *description, STGMEDIUM *medium);

// A view goes: no current view or target names it, and the drag over it ends.
void forget_view(ut_context *context, ui_view *view);

// A target's feedback drawn on entering or taken away on leaving.
void uiddzDropFeedback(ut_context *context, ui_dd_target *target, bool entering, bool accepted);

}  // namespace dd

// The drag-and-drop group of a view's attributes (extended mask 0x100 to 0x800): the routes,
// and copies of the view's source and target lists from the application allocator (13 when
// they cannot be had, 9 without a drag-and-drop record); the copies freed again.
int uiddzGetViewAttrs(ut_context *context, ui_view *view, ui_view_attrs *attrs, uint32_t mask2);
void uiddzFreeViewAttrs(ut_context *context, ui_view_attrs *attrs, uint32_t mask2);

// Made with every view, freed with it.
int uiddzViewRecordNew(ut_context *context, ui_view *view);
void uiddzViewRecordFree(ut_context *context, ui_view *view);
int uiddzStartup(ut_context *context);
void uiddzShutdown(ut_context *context);
void uiddzRegisterWindow(ut_context *context, win_window *window);
void uiddzRevokeWindow(ut_context *context, win_window *window);
