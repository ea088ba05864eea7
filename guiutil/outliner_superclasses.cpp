// Outliner superclasses: named records in an ordered list that supply the icons of their
// classes' nodes and hear the outliner-wide broadcasts in list order.
//
// Entry points: vuskscr, vusksdt, vusksfd, vusksg, vusksgn, vuskscf, vusksde, vusksgi.
#include "outliner_internal.h"

#include <algorithm>
#include <cstring>

using namespace vusk;

extern "C" {

// Keeps an outliner's superclasses in a doubly linked list headed in the outliner record, with
// calls to create, destroy, find, query and walk them. Creation takes the masked attributes, fills
// in missing icon sizes and links the record last, so a view without an outliner leaves nothing
// behind. Destruction asks the superclass's own callback first and unlinks and frees only if it
// agrees. The name and the icon array are held as the caller's pointers, so both must outlive the
// superclass.
vusk_superclass *vuskscr(ut_context *context, ui_view *view, const vusk_superclass_attrs *attrs)
{
    auto *s = static_cast<vusk_superclass *>(uiapcal(context, sizeof(vusk_superclass)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    if (attrs) {
        const uint32_t m = attrs->mask;
        if (m & 0x1) s->name = attrs->name;
        if (m & 0x2) s->flags = attrs->flags;
        if (m & 0x4) s->user_data = attrs->user_data;
        if (m & 0x8) s->handler = attrs->handler;
        if (m & 0x10) s->destroy = attrs->destroy;
        if (m & 0x20) {
            s->icons = attrs->icons;
            s->icon_count = attrs->icon_count;
        }
    }
    // An icon with both dimensions set is left alone; if either is zero, both are replaced, and
    // the result is written into the caller's array.
    for (int32_t i = 0; s->icons && i < s->icon_count; ++i) {
        vusk_icon &icon = s->icons[i];
        if (icon.width != 0 && icon.height != 0)
            continue;
        // the toolkit's own size of the named icon (its display's icon size when none loads)
        int16_t width = 32, height = 32;
        ui_icon_entry *entry = nullptr;
        if (uiiczFindNamed(context, &icon.name, 0x1, &entry) == 0 && entry) {
            // The low half is the width and the high half the height: 0x00100010 reads as 16 by
            // 16, which the cap below turns into 13 by 13.
            width = int16_t(entry->icon_size & 0xFFFF);
            height = int16_t(entry->icon_size >> 16);
        }
        icon.width = std::min<int16_t>(width, 13);
        icon.height = std::min<int16_t>(height, 13);
    }
    vusk_outliner *o = record_of(context, view);
    if (!o) {
        uiapcfr(context, s);
        return nullptr;
    }
    // Flag 0x1 puts the record at the head; otherwise it goes directly behind the head, not at the
    // tail. With A, B in the list, a plain C gives A, C, B and a flagged C gives C, A, B.
    if ((s->flags & 0x1) || !o->superclass_list) {
        s->next = o->superclass_list;
        if (s->next)
            s->next->previous = s;
        o->superclass_list = s;
    } else {
        vusk_superclass *head = o->superclass_list;
        s->next = head->next;
        s->previous = head;
        if (head->next)
            head->next->previous = s;
        head->next = s;
    }
    return s;
}

int vusksdt(ut_context *context, ui_view *view, vusk_superclass *s)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !s)
        return 1;
    // A non-zero answer vetoes the destruction and is returned with the list untouched. The
    // callback must not free s, whose links are read next.
    if (s->destroy)
        if (int refused = s->destroy(context, view, s, s->user_data))
            return refused;
    if (s->previous)
        s->previous->next = s->next;
    else
        o->superclass_list = s->next;
    if (s->next)
        s->next->previous = s->previous;
    uiapcfr(context, s);
    return 0;
}

vusk_superclass *vusksfd(ut_context *context, ui_view *view, const char *name)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !name)
        return nullptr;
    for (vusk_superclass *s = o->superclass_list; s; s = s->next)
        if (s->name && std::strcmp(s->name, name) == 0)
            return s;
    return nullptr;
}

int vusksg(ut_context *, ui_view *, vusk_superclass *s, vusk_superclass_attrs *attrs)
{
    if (!s || !attrs)
        return 1;
    // Fields whose mask bit is clear keep what the caller had in them.
    const uint32_t m = attrs->mask;
    if (m & 0x1) attrs->name = s->name;
    if (m & 0x2) attrs->flags = s->flags;
    if (m & 0x4) attrs->user_data = s->user_data;
    if (m & 0x8) attrs->handler = s->handler;
    if (m & 0x10) attrs->destroy = s->destroy;
    if (m & 0x20) {
        attrs->icons = s->icons;
        attrs->icon_count = s->icon_count;
    }
    return 0;
}

vusk_superclass *vusksgn(ut_context *, ui_view *, vusk_superclass *s) { return s ? s->next : nullptr; }

void vuskscf(ut_context *, vusk_superclass_attrs *) {}

int vusksde(ut_context *context, ui_view *view, vusk_superclass *s, vusk_event *event)
{
    if (!view || !s || !event || !s->handler)
        return 0;
    return s->handler(context, view, s, event, s->user_data);
}

vusk_icon *vusksgi(ut_context *, ui_view *, vusk_superclass *s, int32_t index)
{
    if (!s || !s->icons || index < 0 || index >= s->icon_count)
        return nullptr;
    return &s->icons[index];
}

}  // extern "C"
