// A view with all the views below it saved into one object node and loaded back through
// the serializers of each class; event procedures and arguments stored by registered name;
// scroll bars waiting for a target view that a later load brings; trees mirrored when loaded
// into a view of the other layout direction.
//
// Entry points: remuvsv, remuvld, remgvlf; remuer, remuear, remggep, remggea, remggpn,
// remggan, remuvzEventNames, remuwzEventNames; remuszDefer, remuszResolve, remuszForget;
// remuvzMirror; remuezClear, remuezFree, remuszClear, remuszFree.
//
// A failed load destroys the view its class created, so a caller never holds half a tree.
#include <cstring>

#include "rem_ui_internal.h"

namespace {

rem_event_name *find_name(rem_ui_state *ui, int table, const char *name)
{
    char key[REM_NAME_MAX + 1];
    rem_ui_copy_name(key, name);
    for (rem_event_name *e = ui->events[table][remhsh(key) % 17]; e; e = e->next)
        if (std::strcmp(e->name, key) == 0) return e;
    return nullptr;
}

rem_event_name *find_value(rem_ui_state *ui, int table, uintptr_t value)
{
    for (rem_event_name *e = ui->events[table][value % 17]; e; e = e->next)
        if (e->value == value) return e;
    return nullptr;
}

rem_event_name *new_entry(ut_context *ctx, rem_event_name *&head)
{
    auto *e = static_cast<rem_event_name *>(remcal(ctx, sizeof(rem_event_name)));
    if (!e) return nullptr;
    *e = rem_event_name{};
    e->next = head;
    head = e;
    return e;
}

// Both tables of one kind (procedures or arguments); false at a failed allocation.
bool register_name(ut_context *ctx, int by_name, int by_value, const char *name, uintptr_t value)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui || !name) return true;
    char key[REM_NAME_MAX + 1];
    rem_ui_copy_name(key, name);
    rem_event_name *e = find_name(ui, by_name, key);
    if (!e) {
        e = new_entry(ctx, ui->events[by_name][remhsh(key) % 17]);
        if (!e) return false;
        std::memcpy(e->name, key, sizeof key);
    }
    e->value = value;
    rem_event_name *v = find_value(ui, by_value, value);
    if (!v) {
        v = new_entry(ctx, ui->events[by_value][value % 17]);
        if (!v) return false;
        v->value = value;
    }
    std::memcpy(v->name, key, sizeof key);
    return true;
}

const char *name_of(ut_context *ctx, int table, uintptr_t value)
{
    rem_ui_state *ui = rem_ui(ctx);
    rem_event_name *e = ui && value ? find_value(ui, table, value) : nullptr;
    return e ? e->name : "";
}

void remove_by_bar(rem_ui_state *ui, rem_deferred *entry)
{
    for (rem_deferred **p = &ui->deferred_by_bar[uintptr_t(entry->bar) % 17]; *p; p = &(*p)->next_by_bar)
        if (*p == entry) {
            *p = entry->next_by_bar;
            return;
        }
}

void remove_by_name(rem_ui_state *ui, rem_deferred *entry)
{
    for (rem_deferred **p = &ui->deferred_by_name[remhsh(entry->name) % 17]; *p; p = &(*p)->next_by_name)
        if (*p == entry) {
            *p = entry->next_by_name;
            return;
        }
}

}  // namespace

void rem_ui_check_mirroring(ut_context *ctx)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui || ui->mirror_checked || ui->design_setting == 0) return;
    ui_ws_attrs ws{};
    ws.mask = 0x8000;
    if (uiwsg(ctx, &ws) != 0) return;
    ui->mirror_supported = ws.language_kind & 0x1;
    ui->mirror_checked = 1;
}

extern "C" {

void remuezClear(ut_context *ctx)
{
    if (rem_ui_state *ui = rem_ui(ctx))
        for (auto &table : ui->events)
            for (auto &b : table) b = nullptr;
}

void remuezFree(ut_context *ctx)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui) return;
    for (auto &table : ui->events)
        for (auto &b : table)
            while (rem_event_name *e = b) {
                b = e->next;
                remcfr(ctx, e);
            }
}

void remuszClear(ut_context *ctx)
{
    if (rem_ui_state *ui = rem_ui(ctx)) {
        for (auto &b : ui->deferred_by_name) b = nullptr;
        for (auto &b : ui->deferred_by_bar) b = nullptr;
    }
}

void remuszFree(ut_context *ctx)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui) return;
    for (auto &b : ui->deferred_by_name)
        while (rem_deferred *e = b) {
            b = e->next_by_name;
            remcfr(ctx, e);
        }
    for (auto &b : ui->deferred_by_bar) b = nullptr;
}

void remuer(ut_context *ctx, const rem_procedure_name *pairs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!register_name(ctx, REM_EVENT_PROCS, REM_EVENT_PROC_NAMES, pairs[i].name,
                           reinterpret_cast<uintptr_t>(pairs[i].procedure)))
            return;
}

void remuear(ut_context *ctx, const rem_argument_name *pairs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!register_name(ctx, REM_EVENT_ARGS, REM_EVENT_ARG_NAMES, pairs[i].name,
                           reinterpret_cast<uintptr_t>(pairs[i].argument)))
            return;
}

ui_event_callback remggep(ut_context *ctx, const char *name)
{
    rem_ui_state *ui = rem_ui(ctx);
    rem_event_name *e = ui && name ? find_name(ui, REM_EVENT_PROCS, name) : nullptr;
    return e ? reinterpret_cast<ui_event_callback>(e->value) : nullptr;
}

void *remggea(ut_context *ctx, const char *name)
{
    rem_ui_state *ui = rem_ui(ctx);
    rem_event_name *e = ui && name ? find_name(ui, REM_EVENT_ARGS, name) : nullptr;
    return e ? reinterpret_cast<void *>(e->value) : nullptr;
}

const char *remggpn(ut_context *ctx, ui_event_callback procedure)
{
    return name_of(ctx, REM_EVENT_PROC_NAMES, reinterpret_cast<uintptr_t>(procedure));
}

const char *remggan(ut_context *ctx, void *argument)
{
    return name_of(ctx, REM_EVENT_ARG_NAMES, reinterpret_cast<uintptr_t>(argument));
}

int32_t remuvzEventNames(ut_context *ctx, ui_view *view, char *procedure, char *argument)
{
    ui_view_attrs attrs{};
    attrs.mask = UIVA_CALLBACK;
    procedure[0] = argument[0] = 0;
    if (uivwg(ctx, view, &attrs) != 0) return 1;
    std::strcpy(procedure, remggpn(ctx, attrs.callback));
    std::strcpy(argument, remggan(ctx, attrs.user_data));
    return 0;
}

int32_t remuwzEventNames(ut_context *ctx, ui_window *window, char *procedure, char *argument)
{
    ui_window_attrs attrs{};
    attrs.mask = UIWA_CALLBACK;
    procedure[0] = argument[0] = 0;
    if (uiwng(ctx, window, &attrs) != 0) return 1;
    std::strcpy(procedure, remggpn(ctx, attrs.callback));
    std::strcpy(argument, remggan(ctx, attrs.user_data));
    uiwnf(ctx, &attrs);
    return 0;
}

int32_t remuszDefer(ut_context *ctx, ui_view *bar, const char *name)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui) return 1;
    auto *e = static_cast<rem_deferred *>(remcal(ctx, sizeof(rem_deferred)));
    if (!e) return remep(ctx, REM_NO_MEMORY);
    *e = rem_deferred{};
    rem_ui_copy_name(e->name, name);
    e->bar = bar;
    rem_deferred *&by_name = ui->deferred_by_name[remhsh(e->name) % 17];
    e->next_by_name = by_name;
    by_name = e;
    rem_deferred *&by_bar = ui->deferred_by_bar[uintptr_t(bar) % 17];
    e->next_by_bar = by_bar;
    by_bar = e;
    return 0;
}

void remuszResolve(ut_context *ctx, const char *name, ui_view *view)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui || !name) return;
    char key[REM_NAME_MAX + 1];
    rem_ui_copy_name(key, name);
    rem_deferred **p = &ui->deferred_by_name[remhsh(key) % 17];
    while (rem_deferred *e = *p) {
        if (std::strcmp(e->name, key) != 0) {
            p = &e->next_by_name;
            continue;
        }
        ui_scrollbar_attrs bar{};
        bar.mask = 0x80;
        bar.scrollee = view;
        uisbs(ctx, e->bar, &bar);
        *p = e->next_by_name;
        remove_by_bar(ui, e);
        remcfr(ctx, e);
    }
}

void remuszForget(ut_context *ctx, ui_view *bar)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui) return;
    for (rem_deferred *e = ui->deferred_by_bar[uintptr_t(bar) % 17]; e; e = e->next_by_bar)
        if (e->bar == bar) {
            remove_by_bar(ui, e);
            remove_by_name(ui, e);
            remcfr(ctx, e);
            return;
        }
}

void remuvzMirror(ut_context *ctx, ui_view *view, int32_t design_layout)
{
    if (!view || design_layout == -1 || !uivwgz(ctx, view)) return;
    ui_view_attrs own{};
    own.mask = UIVA_INNER_SIZE | UIVA_MASK2;
    own.mask2 = UIVA2_READING_ORDER;
    if (uivwg(ctx, view, &own) != 0 || own.reading_order == design_layout) return;
    rem_class_registration reg{};
    if (rem_ui_class_of(ctx, uivwgc(ctx, view), &reg, 0x80) && reg.layout_hook) return;
    const int16_t w = int16_t(own.inner_width);
    for (ui_view *c = uivwgz(ctx, view); c; c = uivwga(ctx, c)) {
        ui_view_attrs child{};
        child.mask = UIVA_POSITION | UIVA_SIZE;
        if (uivwg(ctx, c, &child) != 0) continue;
        ui_view_attrs place{};
        place.mask = UIVA_POSITION;
        place.x = int16_t(w - child.width - child.x);
        place.y = child.y;
        uivws(ctx, c, &place);
    }
}

int32_t remuvsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    rem_node *n = remnct(ctx, start, path);
    if (!n) return REM_BAD_VIEW_TREE;
    char procedure[REM_NAME_MAX + 1], argument[REM_NAME_MAX + 1];
    if (remuvzEventNames(ctx, view, procedure, argument) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_VIEW_TREE;
    }
    if (procedure[0] && !remnsc(ctx, n, "eventprocname", procedure)) return REM_BAD_VIEW_TREE;
    if (argument[0] && !remnsc(ctx, n, "eventargname", argument)) return REM_BAD_VIEW_TREE;
    char name[REM_NAME_MAX + 1];
    remuvgn(ctx, view, name);
    if (name[0] && !remnsc(ctx, n, "name", name)) return REM_BAD_VIEW_TREE;
    if (rem_node *info = remuvgi(ctx, view))
        if (int32_t r = remncp(ctx, n, "info", info, "")) return r;
    ui_view_class *view_class = uivwgc(ctx, view);
    ui_string type{};
    if (remuvcn(ctx, view_class, &type) != 0) return REM_BAD_VIEW_TREE;
    bool written = remnsc(ctx, n, "type", type.text) != nullptr;
    rem_class_registration reg{};
    reg.mask = 0x01;
    bool registered = remucsg(ctx, &type, &reg) == 0;
    remcfr(ctx, type.text);
    if (!written || !registered || !reg.save_view) return REM_BAD_VIEW_TREE;
    if (int32_t r = reg.save_view(ctx, view, n, "")) return r;
    ui_class_attrs cls{};
    cls.mask = 0x100;
    if (uivcg(ctx, view_class, &cls) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_VIEW_TREE;
    }
    const int32_t composition = cls.child_capacity;
    uivcf(ctx, &cls);
    if (composition != 2 && composition != 3) return 0;
    ui_view *child = uivwgz(ctx, view);
    if (!child) return 0;
    rem_node *list = remncl(ctx, n, "subviews");
    if (!list) return REM_BAD_VIEW_TREE;
    const bool save_private = rem_get(ctx)->save_private != 0;
    for (; child; child = uivwga(ctx, child)) {
        ui_view_attrs attrs{};
        attrs.mask = UIVA_FLAG_B;
        if (uivwg(ctx, child, &attrs) == 0 && attrs.flag_b && !save_private) continue;
        if (int32_t r = remuvsv(ctx, child, list, "@tail")) return r;
    }
    return 0;
}

int32_t remuvld(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    *view = nullptr;
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui) return REM_BAD_VIEW_TREE;
    rem_ui_check_mirroring(ctx);
    rem_node *n = remnfd(ctx, start, path);
    if (!n) return REM_BAD_VIEW_TREE;
    const int32_t remembered = ui->design_current;
    if (ui->mirror_supported) {
        uint16_t design;
        if (remnguw(ctx, n, "designlayout", &design) == 0) ui->design_current = design;
        else if (ui->design_current == -1 && ui->design_setting != 1) ui->design_current = 1;
    }
    ui_string type{};
    int32_t length;
    char *text = nullptr;
    if (remngch(ctx, n, "type", &length, &text) != 0 || !text) return REM_BAD_VIEW_TREE;
    type = ui_string{text, int32_t(std::strlen(text)), 0};
    rem_class_registration reg{};
    reg.mask = 0x04;
    bool found = remucsg(ctx, &type, &reg) == 0 && reg.load_view;
    remcfr(ctx, text);
    if (!found) {
        ui_string drawn{const_cast<char *>("drawn"), 5, 0};
        reg = rem_class_registration{};
        reg.mask = 0x04;
        if (int32_t r = remucsg(ctx, &drawn, &reg)) return r;
        if (!reg.load_view) return REM_CLASS_UNREGISTERED;
    }
    if (int32_t r = reg.load_view(ctx, view, parent, n, "")) {
        *view = nullptr;
        return r;
    }
    int32_t r = remgvlf(ctx, *view, n, "");
    if (r != 0) {
        remuvdp(ctx, *view);
        uivwd(ctx, *view);
        *view = nullptr;
    }
    if (ui->mirror_supported) {
        if (*view) remuvzMirror(ctx, *view, ui->design_current);
        ui->design_current = remembered;
    }
    return r;
}

int32_t remgvlf(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    rem_ui_state *ui = rem_ui(ctx);
    rem_node *n = remnfd(ctx, start, path);
    if (!n || !ui) return REM_BAD_VIEW_TREE;
    char procedure[REM_NAME_MAX + 1] = "", argument[REM_NAME_MAX + 1] = "";
    int32_t length;
    if (remnlc(ctx, n, "eventprocname", REM_NAME_MAX + 1, &length, procedure) == 0) {
        procedure[REM_NAME_MAX] = 0;
        if (remnlc(ctx, n, "eventargname", REM_NAME_MAX + 1, &length, argument) == 0) argument[REM_NAME_MAX] = 0;
        else argument[0] = 0;
        ui_event_callback proc = remggep(ctx, procedure);
        void *arg = argument[0] ? remggea(ctx, argument) : nullptr;
        if (remuvse(ctx, view, 0, proc, arg) != 0) return REM_BAD_VIEW_TREE;
        if (argument[0]) {
            rem_argument_name a{argument, arg};
            remuear(ctx, &a, 1);
        }
        rem_procedure_name p{procedure, proc};
        remuer(ctx, &p, 1);
    }
    char name[REM_NAME_MAX + 1] = "";
    if (remnlc(ctx, n, "name", REM_NAME_MAX + 1, &length, name) == 0) {
        name[REM_NAME_MAX] = 0;
        if (!ui->name_mode) remuvsn(ctx, view, name);
        remuszResolve(ctx, name, view);
    } else if (ui->name_mode) {
        ui_string text{name, 0, 0};
        if (remnls(ctx, n, "name", REM_NAME_MAX, &text) == 0) {
            name[text.length] = 0;
            remuszResolve(ctx, name, view);
        }
    }
    if (remnfd(ctx, n, "info")) {
        rem_node *root = remncr(ctx);
        if (!root) return REM_BAD_VIEW_TREE;
        if (int32_t r = remncp(ctx, root, "", n, "info")) {
            remndy(ctx, root, "");
            return r;
        }
        if (int32_t r = remuvsi(ctx, view, root, "")) {
            remndy(ctx, root, "");
            return r;
        }
    }
    if (rem_node *list = remnfd(ctx, n, "subviews")) {
        for (rem_node *item = remnfd(ctx, list, "@first"); item; item = remnfd(ctx, item, "@next")) {
            ui_view *child = nullptr;
            int32_t r = remuvld(ctx, &child, view, item, "");
            if (r == REM_CLASS_UNREGISTERED) continue;
            if (r != 0) return REM_BAD_VIEW_TREE;
        }
    }
    ui_class_attrs cls{};
    cls.mask = 0x1;
    if (uivcg(ctx, uivwgc(ctx, view), &cls) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_VIEW_TREE;
    }
    rem_class_registration reg{};
    reg.mask = 0x08;
    bool hooked = remucsg(ctx, &cls.name, &reg) == 0 && reg.post_load;
    uivcf(ctx, &cls);
    if (hooked) return reg.post_load(ctx, view, n, "");
    return 0;
}

}  // extern "C"
