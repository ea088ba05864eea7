// The small makers of the toolkit items the parameter form and the previewer build their
// windows from (push buttons, image buttons, scroll bars, drawn views, their geometry), and
// the two callbacks that carry a layout object's settings to and from its graphic object.
#include <string>

#include "definition.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "layout_editing.h"
#include "paramform.h"
#include "run_context.h"

namespace {

// Builds toolkit items in two steps: a maker fills attribute records on its own stack and creates
// the item, then made() reports a failed creation or attaches the callback and maps the item.
// placement() turns plain coordinates into the view attributes most makers pass. The toolkit
// context comes from the run context on each call, so no state is kept here. The two layout
// callbacks lock the definition object around one class-based transfer and return its status.
enum { MSG_NO_ITEM = 3380 };

ut_context *toolkit(run_context *rc)
{
    // The cast checks nothing, so store_context must already hold the toolkit context.
    return static_cast<ut_context *>(rc->store_context);
}

// Coordinates are narrowed to 16 bits, so callers must stay within that range. With width 100 and
// height 0 only the position bit is set, and the size is left to the item's class.
ui_view_attrs placement(int32_t x, int32_t y, int32_t width, int32_t height)
{
    ui_view_attrs v{};
    v.mask = UIVA_POSITION;
    v.x = int16_t(x);
    v.y = int16_t(y);
    if (width && height) {
        v.mask |= UIVA_SIZE;
        v.width = int16_t(width);
        v.height = int16_t(height);
    }
    return v;
}

// The new item mapped with its callback, or message 3380 and null.
ui_view *made(run_context *rc, ui_view *item, pform_item_fn callback, void *data)
{
    if (!item) {
        err_report_message(rc, MSG_NO_ITEM, nullptr);
        return nullptr;
    }
    // The callback is attached before the item is mapped, so the item never appears without its
    // handler. A null callback leaves the item without one.
    if (callback)
        item_view_set_callback(rc, item, callback, data);
    uivwmp(toolkit(rc), item);
    return item;
}

}  // namespace

ui_view *pform_push_button(run_context *rc, ui_view *parent, int32_t x, int32_t y, int32_t width, int32_t height,
                           const char *label, pform_item_fn callback, void *data)
{
    const ui_view_attrs v = placement(x, y, width, height);
    const std::string text = label ? label : "";
    ui_pushb_attrs a{};
    a.mask = UIPBA_LABEL;
    // The label points into the local text, which must stay alive until the create call below has
    // returned.
    a.label = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    return made(rc, uipbc(toolkit(rc), parent, &v, &a), callback, data);
}

ui_view *pform_image_button(run_context *rc, ui_view *parent, int32_t x, int32_t y, int32_t width, int32_t height,
                            const char *label, pform_item_fn callback, void *data)
{
    // ibview_create looks the class up by name and gives null without it, so registration comes
    // first. A failure here leaves a pending error of kind 2 instead of message 3380.
    if (ibview_ensure_class(toolkit(rc)) != 0) {
        err_set_pending(rc, 2, 1);
        return nullptr;
    }
    // The label names the icon the box shows.
    const ui_view_attrs v = placement(x, y, width, height);
    const std::string icon = label ? label : "";
    ibview_attrs a{};
    a.mask = IBVIEW_ICON;
    a.icon = ui_string{const_cast<char *>(icon.c_str()), int32_t(icon.size()), 0};
    return made(rc, ibview_create(toolkit(rc), parent, &v, &a), callback, data);
}

ui_view *pform_scroll_bar(run_context *rc, ui_view *parent, int32_t horizontal, ui_view *object,
                          const int32_t values[4], pform_item_fn callback, void *data)
{
    // The empty mask gives the bar neither position nor size.
    ui_view_attrs v{};
    ui_scrollbar_attrs a{};
    a.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_HORIZONTAL | UISBA_SCROLLEE;
    a.thumbvalue = int16_t(values[0]);
    a.minimum = int16_t(values[1]);
    a.maximum = int16_t(values[2]);
    // With values {5, 0, 100, 20} the thumb is 20 when horizontal and 100 when vertical.
    a.thumbsize = uint16_t(horizontal ? values[3] : values[2]);
    a.horizontal = horizontal;
    a.scrollee = object;
    return made(rc, uisbc(toolkit(rc), parent, &v, &a), callback, data);
}

ui_view *pform_drawn_view(run_context *rc, ui_view *parent, int32_t x, int32_t y, int32_t width, int32_t height,
                          pform_item_fn callback, void *data, int32_t, int32_t)
{
    const ui_view_attrs v = placement(x, y, width, height);
    return made(rc, uivwc(toolkit(rc), uidnvc(), parent, &v, nullptr), callback, data);
}

int32_t pform_set_item_geometry(run_context *rc, ui_view *view, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ui_view_attrs v{};
    // Unlike placement(), this sends the size even when a side is 0.
    v.mask = UIVA_POSITION | UIVA_SIZE;
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.width = int16_t(width);
    v.height = int16_t(height);
    if (int e = uivws(toolkit(rc), view, &v)) {
        err_set_pending(rc, 2, uint32_t(e));
        return e;
    }
    return 0;
}

vg_status disp_kind_callback(run_context *rc, pform_display *display, defhandle *object, vg_object *graphic,
                             int32_t type)
{
    // A class outside the range, or a display without graphics, counts as success with nothing
    // transferred.
    if (type < VG_CLASS_ARC || type > VG_CLASS_TEXT || !display || !display->graphics)
        return 0;
    auto *d = static_cast<defobj_header *>(defmem_lock(rc, object));
    if (!d)
        return 1;
    // The status is held so that the object is unlocked whether or not the transfer worked.
    const vg_status s = disp_read_back_by_class(rc, display->graphics, type, d, graphic);
    defmem_unlock(rc, object);
    return s;
}

vg_status disp_kind_callback_b(run_context *rc, pform_display *display, defhandle *object, vg_object *graphic,
                               int32_t type)
{
    if (type < VG_CLASS_ARC || type > VG_CLASS_TEXT || !display || !display->graphics)
        return 0;
    auto *d = static_cast<defobj_header *>(defmem_lock(rc, object));
    if (!d)
        return 1;
    // Here the graphic is the target and the locked object the source, the reverse of
    // disp_kind_callback.
    const vg_status s = disp_apply_by_class(rc, display->graphics, type, graphic, d);
    defmem_unlock(rc, object);
    return s;
}
