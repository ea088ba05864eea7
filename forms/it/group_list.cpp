// The record-group list window: the rows of a record group's selection shown for reading,
// closed by the keys of its binding group, and the key list of a binding group shown in it.
// Entry points: itlm_create_list, itlm_run_list, itlm_hide_list, itlm_free_list,
// ittb_key_list_window.
#include "it.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "icrg.h"
#include "ifgc.h"
#include "kolvane.h"
#include "win.h"

struct itlm_list {
    hicgc context;
    icrg_group *group;
    int32_t owner, start, binding_group, flags, titles;
    ui_window *window = nullptr;
    ui_view *content = nullptr;
    const itbt_list_column *columns;
    int32_t column_count;
    int32_t rows = 0;
    itlm_close_callback close;
    void *data;
    int32_t events = 0;
    bool closed = false;
};

namespace {

void hide(itlm_list *l)
{
    l->closed = true;
    if (l->window) uiwnhi(l->context->application, l->window);
    if (l->context->application) uiwsqu(l->context->application);
}

void draw(itlm_list *l)
{
    hicgc c = l->context;
    ut_context *tk = c->application;
    ui_view_attrs a{};
    a.mask = 0x10;
    uivwg(tk, l->content, &a);
    uigrsf(tk, uigrgb(tk));
    const ui_rect all{0, 0, a.width, a.height};
    uiofrt(tk, &all);
    uigrsf(tk, 0);
    if (c->fonts[0]) uigrsn(tk, static_cast<ui_font *>(c->fonts[0]));
    const int16_t ch = c->cell_height > 0 ? c->cell_height : 16, cw = c->cell_width > 0 ? c->cell_width : 8;
    int32_t line = 1;
    const auto row_texts = [&](int32_t row) {
        int16_t x = cw;
        const int16_t y = int16_t(line * ch);
        for (int32_t k = 0; k < l->column_count; ++k) {
            const itbt_list_column &col = l->columns[k];
            if (col.width <= 0) continue;
            char cell[256] = "";
            if (row == 0) std::snprintf(cell, sizeof cell, "%s", col.title ? col.title : "");
            else icrg_get_cell(c, l->group, col.column, row, cell, sizeof cell);
            uiotxs(tk, cell, int32_t(std::strlen(cell)), x, y);
            x = int16_t(x + col.width * cw + cw);
        }
        ++line;
    };
    if (l->titles) row_texts(0);
    const int32_t n = icrgl_count(c, l->group);
    for (int32_t index = 1; index <= n && line * ch < a.height; ++index) {
        int32_t row = 0;
        if (icrgl_selected_row(c, l->group, index, &row) != 0) break;
        row_texts(row);
    }
}

int list_proc(ut_context *, ui_event *event, void *data)
{
    auto *l = static_cast<itlm_list *>(data);
    switch (int32_t(event->word[0])) {
    case UIEV_EXPOSE:
        draw(l);
        return 1;
    case UIEV_KEY: {
        ++l->events;
        const ut_key key = ittb_event_key(event->word);
        int32_t function = 0;
        const int32_t match = ittb_keymap_lookup(l->context, l->binding_group, &key, &function);
        if (match == ITTB_KEY_PREFIX) return 1;
        if (match != ITTB_KEY_BOUND) return 0;
        if (function >= 1000 && function <= 1002) {
            hide(l);
            if (l->close) l->close(l, l->data, 1);
        } else if (function == 1003) {
            ittb_key_list_window(l->context, l->binding_group, 1, nullptr, nullptr, l->flags);
        }
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace

int32_t itlm_create_list(hicgc c, const itlm_list_request *r, itlm_list **out)
{
    *out = nullptr;
    auto *l = new (std::nothrow) itlm_list{};
    if (!l) return 7;
    l->context = c;
    l->group = r->group;
    l->owner = r->owner;
    l->start = r->start;
    l->binding_group = r->binding_group;
    l->flags = r->flags;
    l->titles = r->titles;
    l->columns = r->columns;
    l->column_count = r->column_count;
    l->close = r->close;
    l->data = r->data;
    l->rows = icrgl_count(c, r->group);
    ut_context *tk = c->application;
    if (tk) {
        ui_window_attrs w{};
        w.mask = 0x20 | (r->title ? 0x200 : 0) | (r->x || r->y ? 0x10 : 0);
        w.x = r->x, w.y = r->y, w.width = r->width, w.height = r->height;
        if (r->title) w.title = ui_string{const_cast<char *>(r->title), -1, 0};
        l->window = uiwnc(tk, &w);
    }
    if (!l->window) {
        delete l;
        return 7;
    }
    ui_view_attrs a{};
    a.mask = 0x1 | 0x4 | 0x10 | 0x200 | 0x80000000u;
    a.callback = list_proc;
    a.user_data = l;
    a.width = r->width, a.height = r->height;
    a.focusable = 1;
    a.mask2 = 0x1;
    a.mapped = 1;
    l->content = uivwc(tk, uidnvc(), uiwnzTopView(l->window), &a, nullptr);
    uiwnsh(tk, l->window);
    if (l->content) uifst(tk, l->content);
    *out = l;
    if (ittb_load_keymap(c, r->binding_group) != 0) return 1;
    return 0;
}

int32_t itlm_run_list(hicgc c, itlm_list *l)
{
    if (!l || !l->window) return 1;
    if (c->engine && (c->engine->ifgc_flg & IFGC_PLAYING)) return 0;
    ut_context *tk = c->application;
    while (!l->closed) {
        const int32_t seen = l->events;
        const int status = win_on_display() ? uiwsru(tk) : ittl_flush_events(c);
        if (status != 0) return 1;
        // Headless, once the queued input is handed on the list closes.
        if (!l->closed && !win_on_display() && l->events == seen) hide(l);
    }
    return 0;
}

int32_t itlm_hide_list(hicgc c, itlm_list *l)
{
    if (!l || !l->window) return 1;
    l->closed = true;
    return uiwnhi(c->application, l->window) != 0 ? 1 : 0;
}

int32_t itlm_free_list(hicgc c, itlm_list *l)
{
    if (!l) return 1;
    if (l->window) {
        // Events still queued for the window reach nobody once it goes.
        if (l->content) {
            ui_view_attrs a{};
            a.mask = 0x1;
            uivws(c->application, l->content, &a);
        }
        uiwnd(c->application, l->window);
    }
    delete l;
    return 0;
}

int32_t ittb_key_list_window(hicgc c, int32_t group, int32_t, ittb_key_list_callback callback, void *data,
                             int32_t flags)
{
    icrg_group *g = nullptr;
    if (const int32_t status = ittb_key_list_group(c, group, &g)) return status;
    if (callback) callback(data, g);
    char title[128];
    icgc_message_text(c, 700, title, sizeof title, nullptr);
    const int16_t cw = c->cell_width > 0 ? c->cell_width : 8, ch = c->cell_height > 0 ? c->cell_height : 16;
    ui_rect bounds{};
    ittl_window_bounds(c, &bounds);
    itlm_list_request r{};
    r.width = int16_t(50 * cw);
    r.height = int16_t(15 * ch);
    if (c->platform_kind == 5 || c->platform_kind == 6) r.height = int16_t(r.height - itcn_console_height(c));
    if (c->platform_kind == 3) {
        r.x = int16_t(bounds.x + (bounds.width - r.width) / 2);
        r.y = int16_t(bounds.y + (bounds.height - r.height) / 2);
    } else {
        r.x = bounds.x, r.y = bounds.y;
    }
    static const itbt_list_column kColumns[2] = {{30, "Function", 1}, {30, "Key", 2}};
    r.group = g;
    r.title = title[0] ? title : "Keys";
    r.column_count = 2;
    r.columns = kColumns;
    r.binding_group = group;
    r.flags = flags;
    r.titles = 1;
    itlm_list *l = nullptr;
    const int32_t status = itlm_create_list(c, &r, &l);
    if (status == 0 && itlm_run_list(c, l) != 0) {
        itlm_free_list(c, l);
        return 1;
    }
    if (l) itlm_free_list(c, l);
    return status;
}
