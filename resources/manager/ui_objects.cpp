// The UI-object layer's frame: its counted start and stop, the class registry that maps a
// toolkit view class name to the serializer entries of that class, and the registries that
// tie loaded windows and views to their names and attached nodes.
//
// Entry points: remusu, remusd, remucsi, remucss, remucsg, remuvcn, remuvwfr; remuwsi,
// remuwgi, remuwsn, remuwgn, remuwfd, remuwdp, remuwse; remuvsi, remuvgi, remuvsn, remuvgn,
// remuvf, remuvdp, remuvse.
//
// Class names are compared whole: a name that merely starts with a registered one (as
// "poplistX" does with "poplist") is a different class. Names of windows and views keep at
// most 33 characters; longer ones are cut, never copied past the record.
#include <algorithm>
#include <cstring>

#include "rem_ui_internal.h"

namespace {

uint32_t class_hash(const char *text, int32_t length)
{
    uint32_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum += uint8_t(text[i]) * uint32_t(i + 1);
    return sum % 17;
}

int32_t name_length(const ui_string *name)
{
    if (!name || !name->text) return 0;
    return name->length < 0 ? int32_t(std::strlen(name->text)) : name->length;
}

rem_class_entry *find_class(rem_ui_state *ui, const ui_string *name)
{
    int32_t length = name_length(name);
    for (rem_class_entry *e = ui->classes[class_hash(name->text, length)]; e; e = e->next)
        if (e->name.length == length && std::memcmp(e->name.text, name->text, size_t(length)) == 0) return e;
    return nullptr;
}

template <class T> void free_chain(ut_context *ctx, T *&head)
{
    while (T *e = head) {
        head = e->next;
        remcfr(ctx, e);
    }
}

uint32_t view_bucket(const char *name, ui_window *window)
{
    return uint32_t((remhsh(name) + uintptr_t(window)) % 67);
}

rem_window_record *window_record(rem_ui_state *ui, ui_window *window)
{
    for (rem_window_record *r = ui->windows[uintptr_t(window) % 17]; r; r = r->next)
        if (r->window == window) return r;
    return nullptr;
}

rem_view_record *view_record(rem_ui_state *ui, ui_view *view)
{
    for (rem_view_record *r = ui->views[uintptr_t(view) % 67]; r; r = r->next)
        if (r->view == view) return r;
    return nullptr;
}

rem_window_record *make_window_record(ut_context *ctx, rem_ui_state *ui, ui_window *window)
{
    if (rem_window_record *r = window_record(ui, window)) return r;
    auto *r = static_cast<rem_window_record *>(remcal(ctx, sizeof(rem_window_record)));
    if (!r) {
        remep(ctx, REM_NO_MEMORY);
        return nullptr;
    }
    *r = rem_window_record{};
    r->window = window;
    rem_window_record *&head = ui->windows[uintptr_t(window) % 17];
    r->next = head;
    head = r;
    return r;
}

rem_view_record *make_view_record(ut_context *ctx, rem_ui_state *ui, ui_view *view)
{
    if (rem_view_record *r = view_record(ui, view)) return r;
    auto *r = static_cast<rem_view_record *>(remcal(ctx, sizeof(rem_view_record)));
    if (!r) {
        remep(ctx, REM_NO_MEMORY);
        return nullptr;
    }
    *r = rem_view_record{};
    r->view = view;
    r->window = view ? uivwgw(ctx, view) : nullptr;
    rem_view_record *&head = ui->views[uintptr_t(view) % 67];
    r->next = head;
    head = r;
    return r;
}

void remove_window_name(ut_context *ctx, rem_ui_state *ui, const char *name, ui_window *window)
{
    for (rem_window_name **p = &ui->window_names[remhsh(name) % 17]; *p; p = &(*p)->next)
        if ((*p)->window == window && rem_ui_same_name((*p)->name, name)) {
            rem_window_name *e = *p;
            *p = e->next;
            remcfr(ctx, e);
            return;
        }
}

void remove_view_name(ut_context *ctx, rem_ui_state *ui, const char *name, ui_view *view, ui_window *window)
{
    for (rem_view_name **p = &ui->view_names[view_bucket(name, window)]; *p; p = &(*p)->next)
        if ((*p)->view == view && (*p)->window == window && rem_ui_same_name((*p)->name, name)) {
            rem_view_name *e = *p;
            *p = e->next;
            remcfr(ctx, e);
            return;
        }
}

// Calls fn on each child of the view that is not being destroyed.
template <class F> int32_t each_child(ut_context *ctx, ui_view *view, F fn)
{
    for (ui_view *c = uivwgt(ctx, view); c; c = uivwgb(ctx, c))
        if (!uivwid(c))
            if (int32_t r = fn(c)) return r;
    return 0;
}

ui_view *window_part(ut_context *ctx, ui_window *window, int part)
{
    switch (part) {
    case 0: return uiwngc(ctx, window);
    case 1: return uiwngv(ctx, window);
    case 2: return uiwngh(ctx, window);
    case 3: return uiwngvt(ctx, window);
    case 4: return uiwnght(ctx, window);
    default: return uiwngst(ctx, window);
    }
}

int32_t set_event_pair(ut_context *ctx, ui_view *view, int32_t descend, ui_event_callback procedure, void *argument,
                       bool top)
{
    ui_view_attrs attrs{};
    attrs.mask = UIVA_FLAG_B;
    if (uivwg(ctx, view, &attrs) != 0) return remep(ctx, REM_TOOLKIT_REFUSED), 1;
    if (top || !attrs.flag_b) {
        ui_view_attrs pair{};
        pair.mask = UIVA_CALLBACK;
        pair.callback = procedure;
        pair.user_data = argument;
        if (uivws(ctx, view, &pair) != 0) return remep(ctx, REM_TOOLKIT_REFUSED), 1;
    }
    if (!descend) return 0;
    return each_child(ctx, view, [&](ui_view *c) { return set_event_pair(ctx, c, 1, procedure, argument, false); });
}

}  // namespace

void rem_ui_copy_name(char (&out)[REM_NAME_MAX + 1], const char *name, int32_t length)
{
    size_t n = 0;
    if (name) {
        size_t limit = length < 0 ? size_t(REM_NAME_MAX) : std::min<size_t>(size_t(length), REM_NAME_MAX);
        while (n < limit && name[n]) ++n;
        std::memcpy(out, name, n);
    }
    out[n] = 0;
}

bool rem_ui_same_name(const char *a, const char *b)
{
    return std::strncmp(a, b, REM_NAME_MAX) == 0;
}

int32_t rem_ui_text_charset(ut_context *ctx)
{
    ui_application_attrs attrs{};
    attrs.mask = 0x40;
    if (uiapg(ctx, &attrs) == 0) return attrs.charset;
    return remygdc();
}

int32_t rem_ui_read_text(ut_context *ctx, rem_node *node, const char *key, ui_string *out)
{
    int32_t length;
    int32_t r = remngsl(ctx, node, key, &length);
    if (r) return r;
    ui_string text{};
    text.text = static_cast<char *>(remcal(ctx, size_t(length) + 1));
    if (!text.text) return remep(ctx, REM_NO_MEMORY);
    if (remnls(ctx, node, key, length, &text) != 0) {
        remcfr(ctx, text.text);
        return 1;
    }
    text.text[length] = 0;
    *out = text;
    return 0;
}

bool rem_ui_class_of(ut_context *ctx, ui_view_class *view_class, rem_class_registration *reg, uint32_t mask)
{
    ui_string name{};
    if (!view_class || remuvcn(ctx, view_class, &name) != 0) return false;
    reg->mask = mask;
    bool found = remucsg(ctx, &name, reg) == 0;
    remcfr(ctx, name.text);
    return found;
}

extern "C" {

int32_t remusu(ut_context *ctx)
{
    rem_record *rec = rem_get(ctx);
    if (!rec) return 1;
    if (rem_ui_state *ui = rem_ui(ctx)) {
        ++ui->use_count;
        return 0;
    }
    static const char *const platforms[] = {"", "motif", "mac", "msw", "pm", "char"};
    int code = uiapqp();
    std::strcpy(rec->platform, code >= 1 && code <= 5 ? platforms[code] : "");
    if (utcssu(ctx, nullptr) != 0) return 1;
    auto *ui = static_cast<rem_ui_state *>(remcal(ctx, sizeof(rem_ui_state)));
    if (!ui) {
        utcssh(ctx);
        remep(ctx, REM_NO_MEMORY);
        return 1;
    }
    *ui = rem_ui_state{};
    ui->use_count = 1;
    ui->name_mode = rec->name_mode;
    ui->font_matching = rec->font_matching;
    ui->design_setting = rec->design_layout;
    ui->mirror_checked = rec->design_layout == 0;
    ui->design_current = -1;
    rec->ui_state = ui;
    remuezClear(ctx);
    remuszClear(ctx);
    return 0;
}

void remusd(ut_context *ctx)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui || --ui->use_count > 0) return;
    utcssh(ctx);
    for (auto &b : ui->view_names) free_chain(ctx, b);
    for (auto &b : ui->views)
        while (rem_view_record *r = b) {
            b = r->next;
            if (r->node) remndy(ctx, r->node, "");
            remcfr(ctx, r);
        }
    for (auto &b : ui->window_names) free_chain(ctx, b);
    for (auto &b : ui->windows)
        while (rem_window_record *r = b) {
            b = r->next;
            if (r->node) remndy(ctx, r->node, "");
            remcfr(ctx, r);
        }
    for (auto &b : ui->classes)
        while (rem_class_entry *e = b) {
            b = e->next;
            remcfr(ctx, e->name.text);
            remcfr(ctx, e);
        }
    remuezFree(ctx);
    remuszFree(ctx);
    remcfr(ctx, ui);
    rem_get(ctx)->ui_state = nullptr;
}

int32_t remucss(ut_context *ctx, const ui_string *name, const rem_class_registration *registration)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui || !name || !name->text || !registration) return 1;
    rem_class_entry *e = find_class(ui, name);
    if (!e) {
        int32_t length = name_length(name);
        e = static_cast<rem_class_entry *>(remcal(ctx, sizeof(rem_class_entry)));
        char *copy = static_cast<char *>(remcal(ctx, size_t(length) + 1));
        if (!e || !copy) {
            remcfr(ctx, e);
            remcfr(ctx, copy);
            return remep(ctx, REM_NO_MEMORY);
        }
        std::memcpy(copy, name->text, size_t(length));
        copy[length] = 0;
        *e = rem_class_entry{};
        e->name = ui_string{copy, length, name->charset};
        rem_class_entry *&head = ui->classes[class_hash(copy, length)];
        e->next = head;
        head = e;
    }
    const uint32_t m = registration->mask;
    rem_class_registration &r = e->reg;
    if (m & 0x01) r.save_view = registration->save_view;
    if (m & 0x02) r.save_attrs = registration->save_attrs;
    if (m & 0x04) r.load_view = registration->load_view;
    if (m & 0x08) r.post_load = registration->post_load;
    if (m & 0x10) r.load_attrs = registration->load_attrs;
    if (m & 0x20) r.size = registration->size;
    if (m & 0x40) r.free_attrs = registration->free_attrs;
    if (m & 0x80) r.layout_hook = registration->layout_hook;
    return 0;
}

int32_t remucsg(ut_context *ctx, const ui_string *name, rem_class_registration *registration)
{
    rem_ui_state *ui = rem_ui(ctx);
    rem_class_entry *e = ui && name && name->text ? find_class(ui, name) : nullptr;
    if (!e) {
        *registration = rem_class_registration{};
        return remep(ctx, REM_CLASS_UNREGISTERED);
    }
    const uint32_t m = registration->mask;
    const rem_class_registration &r = e->reg;
    if (m & 0x01) registration->save_view = r.save_view;
    if (m & 0x02) registration->save_attrs = r.save_attrs;
    if (m & 0x04) registration->load_view = r.load_view;
    if (m & 0x08) registration->post_load = r.post_load;
    if (m & 0x10) registration->load_attrs = r.load_attrs;
    if (m & 0x20) registration->size = r.size;
    if (m & 0x40) registration->free_attrs = r.free_attrs;
    if (m & 0x80) registration->layout_hook = r.layout_hook;
    return 0;
}

int32_t remuvcn(ut_context *ctx, ui_view_class *view_class, ui_string *name)
{
    ui_class_attrs attrs{};
    attrs.mask = 0x1;
    if (uivcg(ctx, view_class, &attrs) != 0) return remep(ctx, REM_TOOLKIT_REFUSED);
    int32_t length = name_length(&attrs.name);
    char *copy = static_cast<char *>(remcal(ctx, size_t(length) + 1));
    if (!copy) {
        uivcf(ctx, &attrs);
        remep(ctx, REM_NO_MEMORY);
        return 1;
    }
    std::memcpy(copy, attrs.name.text, size_t(length));
    copy[length] = 0;
    *name = ui_string{copy, length, attrs.name.charset};
    uivcf(ctx, &attrs);
    return 0;
}

int32_t remuvwfr(ut_context *ctx, ui_view_class *view_class, void *record)
{
    ui_class_attrs attrs{};
    attrs.mask = 0x1;
    if (int r = uivcg(ctx, view_class, &attrs)) return r;
    rem_ui_state *ui = rem_ui(ctx);
    rem_class_entry *e = ui ? find_class(ui, &attrs.name) : nullptr;
    uivcf(ctx, &attrs);
    if (e && e->reg.free_attrs) e->reg.free_attrs(ctx, record);
    return 0;
}

int32_t remuwsi(ut_context *ctx, ui_window *window, rem_node *start, const char *path)
{
    rem_ui_state *ui = rem_ui(ctx);
    rem_node *node = remnfd(ctx, start, path);
    if (!ui || !node) return 1;
    rem_window_record *r = make_window_record(ctx, ui, window);
    if (!r) return 1;
    r->node = node;
    return 0;
}

rem_node *remuwgi(ut_context *ctx, ui_window *window)
{
    rem_ui_state *ui = rem_ui(ctx);
    rem_window_record *r = ui ? window_record(ui, window) : nullptr;
    return r ? r->node : nullptr;
}

void remuwsn(ut_context *ctx, ui_window *window, const char *name)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui) return;
    rem_window_record *r = make_window_record(ctx, ui, window);
    if (!r) return;
    if (r->name[0]) remove_window_name(ctx, ui, r->name, window);
    rem_ui_copy_name(r->name, name);
    if (!r->name[0]) return;
    rem_window_name *&head = ui->window_names[remhsh(r->name) % 17];
    for (rem_window_name *e = head; e; e = e->next)
        if (rem_ui_same_name(e->name, r->name)) {
            if (rem_window_record *old = window_record(ui, e->window); old && old != r) old->name[0] = 0;
            e->window = window;
            return;
        }
    auto *e = static_cast<rem_window_name *>(remcal(ctx, sizeof(rem_window_name)));
    if (!e) {
        remep(ctx, REM_NO_MEMORY);
        return;
    }
    std::memcpy(e->name, r->name, sizeof e->name);
    e->window = window;
    e->next = head;
    head = e;
}

void remuwgn(ut_context *ctx, ui_window *window, char *buffer)
{
    rem_ui_state *ui = rem_ui(ctx);
    rem_window_record *r = ui ? window_record(ui, window) : nullptr;
    std::strcpy(buffer, r ? r->name : "");
}

ui_window *remuwfd(ut_context *ctx, const char *name)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui || !name) return nullptr;
    char key[REM_NAME_MAX + 1];
    rem_ui_copy_name(key, name);
    for (rem_window_name *e = ui->window_names[remhsh(key) % 17]; e; e = e->next)
        if (rem_ui_same_name(e->name, key)) return e->window;
    return nullptr;
}

void remuwdp(ut_context *ctx, ui_window *window)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui) return;
    for (int part = 0; part < 6; ++part)
        if (ui_view *v = window_part(ctx, window, part)) remuvdp(ctx, v);
    for (rem_window_record **p = &ui->windows[uintptr_t(window) % 17]; *p; p = &(*p)->next)
        if ((*p)->window == window) {
            rem_window_record *r = *p;
            *p = r->next;
            if (r->name[0]) remove_window_name(ctx, ui, r->name, window);
            remcfr(ctx, r);
            return;
        }
}

int32_t remuwse(ut_context *ctx, ui_window *window, int32_t descend, ui_event_callback procedure, void *argument)
{
    ui_window_attrs attrs{};
    attrs.mask = UIWA_CALLBACK;
    attrs.callback = procedure;
    attrs.user_data = argument;
    if (uiwns(ctx, window, &attrs) != 0) return remep(ctx, REM_TOOLKIT_REFUSED), 1;
    if (!descend) return 0;
    for (int part = 0; part < 6; ++part)
        if (ui_view *v = window_part(ctx, window, part))
            if (remuvse(ctx, v, 1, procedure, argument) != 0) return 1;
    return 0;
}

int32_t remuvsi(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    rem_ui_state *ui = rem_ui(ctx);
    rem_node *node = remnfd(ctx, start, path);
    if (!ui || !node) return 1;
    rem_view_record *r = make_view_record(ctx, ui, view);
    if (!r) return 1;
    r->node = node;
    return 0;
}

rem_node *remuvgi(ut_context *ctx, ui_view *view)
{
    rem_ui_state *ui = rem_ui(ctx);
    rem_view_record *r = ui ? view_record(ui, view) : nullptr;
    return r ? r->node : nullptr;
}

void remuvsn(ut_context *ctx, ui_view *view, const char *name)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui || ui->name_mode) return;
    ui_window *window = view ? uivwgw(ctx, view) : nullptr;
    rem_view_record *r = make_view_record(ctx, ui, view);
    if (!r) return;
    if (r->name[0]) remove_view_name(ctx, ui, r->name, view, window);
    rem_ui_copy_name(r->name, name);
    r->window = window;
    if (!r->name[0]) return;
    ui_view *parent = view ? uivwgp(ctx, view) : nullptr;
    rem_view_name *&head = ui->view_names[view_bucket(r->name, window)];
    for (rem_view_name *e = head; e; e = e->next)
        if (e->window == window && rem_ui_same_name(e->name, r->name) &&
            (e->view ? uivwgp(ctx, e->view) : nullptr) == parent) {
            e->view = view;
            return;
        }
    auto *e = static_cast<rem_view_name *>(remcal(ctx, sizeof(rem_view_name)));
    if (!e) {
        remep(ctx, REM_NO_MEMORY);
        return;
    }
    std::memcpy(e->name, r->name, sizeof e->name);
    e->window = window;
    e->view = view;
    e->next = head;
    head = e;
}

void remuvgn(ut_context *ctx, ui_view *view, char *buffer)
{
    rem_ui_state *ui = rem_ui(ctx);
    buffer[0] = 0;
    if (!ui) return;
    if (ui->name_mode) {
        ui_view_attrs attrs{};
        attrs.mask = UIVA_MASK2;
        attrs.mask2 = UIVA2_NAME;
        if (!view || uivwg(ctx, view, &attrs) != 0) return;
        char name[REM_NAME_MAX + 1];
        rem_ui_copy_name(name, attrs.name.text, attrs.name.length);
        std::strcpy(buffer, name);
        uivwf(ctx, &attrs);
        return;
    }
    if (rem_view_record *r = view_record(ui, view)) std::strcpy(buffer, r->name);
}

ui_view *remuvf(ut_context *ctx, ui_view *view, const char *name)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui || !name) return nullptr;
    if (ui->name_mode) {
        ui_string text{const_cast<char *>(name), -1, 0};
        return uivwfn(ctx, view, &text);
    }
    char key[REM_NAME_MAX + 1];
    rem_ui_copy_name(key, name);
    ui_window *window = view ? uivwgw(ctx, view) : nullptr;
    for (rem_view_name *e = ui->view_names[view_bucket(key, window)]; e; e = e->next) {
        if (e->window != window || !rem_ui_same_name(e->name, key)) continue;
        if (!view) return e->view;
        for (ui_view *v = e->view; v; v = uivwgp(ctx, v))
            if (v == view) return e->view;
    }
    return nullptr;
}

void remuvdp(ut_context *ctx, ui_view *view)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui || !view) return;
    each_child(ctx, view, [&](ui_view *c) {
        remuvdp(ctx, c);
        return 0;
    });
    // A forgotten scroll bar must not wait for its target any longer: the view may go next.
    remuszForget(ctx, view);
    for (rem_view_record **p = &ui->views[uintptr_t(view) % 67]; *p; p = &(*p)->next)
        if ((*p)->view == view) {
            rem_view_record *r = *p;
            *p = r->next;
            if (r->name[0]) remove_view_name(ctx, ui, r->name, view, r->window);
            remcfr(ctx, r);
            return;
        }
}

int32_t remuvse(ut_context *ctx, ui_view *view, int32_t descend, ui_event_callback procedure, void *argument)
{
    return set_event_pair(ctx, view, descend, procedure, argument, true);
}

}  // extern "C"
