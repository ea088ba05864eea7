// Operations on a container view as a whole: its tenant handle, commit and revert, the
// modified flag, the pop-up menu's entries, and Paste Special.
#include "olecontainer_internal.h"

extern "C" {

int uidcgt(ut_context *context, ui_view *view, uidc_tenant **out)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (out) *out = c ? c->handle : nullptr;
    return 0;
}

int uidccps(ut_context *context, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    return c ? kestrum_raise(kestrum_paste_special(c)) : 1;
}

int uidccom(ut_context *context, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    return c ? kestrum_raise(kestrum_save_tenant(c)) : 1;
}

int uidcrev(ut_context *context, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    return c ? kestrum_raise(kestrum_revert_tenant(c)) : 1;
}

int uidcid(ut_context *context, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    return c && c->modified ? 1 : 0;
}

int uidcmis(ut_context *context, ui_view *view, int16_t id, const uidc_menu_item *item)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!c || !item) return 1;
    size_t command = 0;
    for (uidc_menu_item &entry : c->menu) {
        const bool counted = entry.type == 2 || (entry.id >= 10001 && entry.id <= 10008);
        if (entry.id == id && entry.type != 2) {
            if (item->mask & 0x8) entry.enabled = item->enabled;
            if (item->mask & 0x4) entry.hidden = item->hidden;
            if (command < c->commands.size())
                c->commands[command].state = (entry.hidden ? 2 : 0) + (entry.enabled ? 0 : 1);
            return 0;
        }
        if (counted) ++command;
    }
    return 1;
}

int uidcmig(ut_context *context, ui_view *view, int16_t id, uidc_menu_item *item)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!c || !item) return 1;
    for (const uidc_menu_item &entry : c->menu)
        if (entry.id == id && entry.type != 2) {
            if (item->mask & 0x1) item->type = entry.type;
            if (item->mask & 0x2) item->id = entry.id;
            if (item->mask & 0x4) item->hidden = entry.hidden;
            if (item->mask & 0x8) item->enabled = entry.enabled;
            return 0;
        }
    return 1;
}

int uidcmpu(ut_context *context, ui_view *view, ui_view *other, int16_t x, int16_t y)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!c) return 1;
    int32_t px = x, py = y;
    if (other && other != view) {
        ui_point from{x, y}, screen{}, origin{0, 0}, mine{};
        uivwtd(context, other, &from, &screen);
        uivwtd(context, view, &origin, &mine);
        px = screen.x - mine.x;
        py = screen.y - mine.y;
    }
    return kestrum_raise(kestrum_show_popup(c, px, py));
}

} // extern "C"
