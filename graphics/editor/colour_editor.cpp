// The colour editor "vgibec": the drawing's colour table as a grid of 10 x 10 pixel cells, 38
// to a row, in the drawn control "d". A click picks a colour; "e" changes it through the
// toolkit's colour dialog, "r" renames it. Changes take effect at once in the toolkit colour
// map, so the drawing repaints in them; OK keeps them, Cancel or Escape puts back every colour
// and name changed while the dialog was open, the last change first.
#include <cstring>

#include "dialog_support.h"
#include "kolvane_dialogs.h"
#include "kolvane_drawing.h"

using namespace vgi_dialog_support;

namespace {

constexpr int kColumns = 38, kCell = 10;

struct colour_editor {
    vgi_dialog common;
    int32_t current;
    int32_t saved_count;
    ui_colour *saved;
    uint8_t *saved_index;
    int32_t names_count;
    ut_tkstring *saved_names;
    uint8_t *name_index;
    ui_view *grid;
};

vg_context *object_context(colour_editor *d) { return vgu_object_context(d->common.ctx); }

ui_palette *colour_map(vg_context *g) { return static_cast<ui_palette *>(g->colours.colour_map); }

vg_status grow(graphics_context *ctx, void **block, size_t size) {
    return *block ? ctx->reallocate(ctx->user_data, block, *block, size) : ctx->allocate(ctx->user_data, block, size);
}

void show_name(ut_context *tk, colour_editor *d) {
    vg_context *g = object_context(d);
    const char *name = d->current < g->colours.count && g->colours.names ? g->colours.names[d->current] : nullptr;
    vg_string t{const_cast<char *>(name ? name : ""), -1, 0};
    vgibsf(tk, d->common.window, "cc", &t);
}

void cell(ut_context *tk, vg_context *g, int32_t index, int16_t line_width, int32_t frame_colour) {
    const int16_t x = int16_t((index % kColumns) * kCell), y = int16_t((index / kColumns) * kCell);
    ui_rect r{x, y, kCell, kCell};
    if (index < g->colours.count && g->colours.indexes) {
        uigrsf(tk, g->colours.indexes[index]);
        uiofrt(tk, &r);
    }
    if (line_width > 0) {
        ui_gc_attrs pen{};
        pen.mask = 0x4 | 0x100;
        pen.foreground = frame_colour;
        pen.line_width = line_width;
        uigrs(tk, &pen);
        ui_rect inner{int16_t(x + line_width / 2), int16_t(y + line_width / 2), int16_t(kCell - line_width),
                      int16_t(kCell - line_width)};
        uiort(tk, &inner);
        pen.mask = 0x100;
        pen.line_width = 1;
        uigrs(tk, &pen);
    }
}

int32_t frame_colour(ut_context *tk, colour_editor *d) {
    vgi_document *doc = document_of(tk, &d->common);
    return doc ? doc->basic_colours[0] : 0;
}

void draw_grid(ut_context *tk, colour_editor *d) {
    vg_context *g = object_context(d);
    if (!d->grid || uivwdb(tk, d->grid) != 0)
        return;
    vgiood(tk, d->grid);
    cell(tk, g, d->current, 3, frame_colour(tk, d));
    uivwde(tk);
    show_name(tk, d);
}

void click(ut_context *tk, colour_editor *d, int16_t x, int16_t y) {
    vg_context *g = object_context(d);
    if (!d->grid || uivwdb(tk, d->grid) != 0)
        return;
    const int32_t colour = frame_colour(tk, d);
    cell(tk, g, d->current, 1, colour);
    const int32_t index = x / kCell + (y / kCell) * kColumns;
    // A click past the last colour leaves the choice as it was.
    if (x >= 0 && y >= 0 && x < kColumns * kCell && index < g->colours.count) {
        d->current = index;
        cell(tk, g, index, 3, colour);
        show_name(tk, d);
    }
    uivwde(tk);
}

// Keeps the current name for a cancel and takes the text of "cc" as the new one.
vg_status save_name(ut_context *tk, colour_editor *d) {
    graphics_context *ctx = d->common.ctx;
    vg_context *g = object_context(d);
    if (d->current >= g->colours.count || !g->colours.names)
        return 0;
    ui_view *field = control(tk, d->common.window, "cc");
    ui_field_attrs a{};
    a.mask = 0x20;
    vg_status status = 0;
    if (!field || uifig(tk, field, &a) != 0) {
        vgetk(tk, &status);
        return status;
    }
    const size_t length = a.value.text ? (a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length)) : 0;
    void *names = d->saved_names, *indexes = d->name_index, *copy = nullptr;
    if ((status = grow(ctx, &names, sizeof(ut_tkstring) * size_t(d->names_count + 1))) == 0)
        d->saved_names = static_cast<ut_tkstring *>(names);
    if (!status && (status = grow(ctx, &indexes, size_t(d->names_count + 1))) == 0)
        d->name_index = static_cast<uint8_t *>(indexes);
    if (!status)
        status = ctx->allocate(ctx->user_data, &copy, length + 1);
    if (status) {
        uifif(tk, &a);
        return status;
    }
    std::memcpy(copy, a.value.text ? a.value.text : "", length);
    static_cast<char *>(copy)[length] = '\0';
    uifif(tk, &a);
    char *&name = g->colours.names[d->current];
    d->saved_names[d->names_count] = ut_tkstring{name, name ? int32_t(std::strlen(name)) : 0, 0};
    d->name_index[d->names_count] = uint8_t(d->current);
    ++d->names_count;
    name = static_cast<char *>(copy);
    return 0;
}

void forget_changes(colour_editor *d) {
    graphics_context *ctx = d->common.ctx;
    for (int32_t i = 0; i < d->names_count; ++i)
        if (d->saved_names[i].text)
            ctx->release(ctx->user_data, d->saved_names[i].text);
    for (void *block : {static_cast<void *>(d->saved_names), static_cast<void *>(d->name_index),
                        static_cast<void *>(d->saved), static_cast<void *>(d->saved_index)})
        if (block)
            ctx->release(ctx->user_data, block);
    d->saved_names = nullptr, d->name_index = nullptr, d->saved = nullptr, d->saved_index = nullptr;
    d->names_count = d->saved_count = 0;
}

void change_in_map(ut_context *tk, vg_context *g, int32_t index) {
    ui_colour change = g->colours.table[index];
    change.mask = 10;
    change.index = g->colours.indexes ? g->colours.indexes[index] : index;
    uicoch(tk, colour_map(g), &change);
}

// Puts every saved colour and name back, the last change first.
void restore(ut_context *tk, colour_editor *d) {
    graphics_context *ctx = d->common.ctx;
    vg_context *g = object_context(d);
    for (int32_t i = d->saved_count; i-- > 0;) {
        const uint8_t index = d->saved_index[i];
        if (index < g->colours.count) {
            g->colours.table[index] = d->saved[i];
            change_in_map(tk, g, index);
        }
    }
    for (int32_t i = d->names_count; i-- > 0;) {
        const uint8_t index = d->name_index[i];
        if (index < g->colours.count && g->colours.names) {
            if (g->colours.names[index])
                ctx->release(ctx->user_data, g->colours.names[index]);
            g->colours.names[index] = d->saved_names[i].text;
            d->saved_names[i].text = nullptr;
        }
    }
    forget_changes(d);
    if (d->grid)
        uiezDamageRegion(tk, d->grid, 1, nullptr);
}

vg_status edit_colour(ut_context *tk, colour_editor *d) {
    graphics_context *ctx = d->common.ctx;
    vg_context *g = object_context(d);
    vgi_document *doc = document_of(tk, &d->common);
    if (!doc || d->current >= g->colours.count || !g->colours.table)
        return 0;
    if (!doc->colour_dialog) {
        vg_string title{};
        ui_colour_attrs a{};
        if (vgusgr(ctx, "vgi", "vgcoldlg", vgvq, &title) == 0 && title.text) {
            a.mask = 0x20;
            a.title = ui_string{title.text, title.length, 0};
        }
        doc->colour_dialog = uicdc(tk, &a);
        if (title.text)
            remcfr(tk, title.text);
        if (!doc->colour_dialog)
            return 0;
    }
    ui_colour &entry = g->colours.table[d->current];
    ui_colour_attrs preset{};
    preset.mask = 0x1;
    preset.red = entry.red, preset.green = entry.green, preset.blue = entry.blue;
    vg_status status = 0;
    int32_t cancelled = 1;
    if (uicds(tk, doc->colour_dialog, &preset) != 0 || uicdru(tk, doc->colour_dialog, &cancelled) != 0) {
        vgetk(tk, &status);
        return status;
    }
    if (cancelled)
        return 0;
    ui_colour_attrs chosen{};
    chosen.mask = 0x1;
    if (uicdg(tk, doc->colour_dialog, &chosen) != 0) {
        vgetk(tk, &status);
        return status;
    }
    void *saved = d->saved, *indexes = d->saved_index;
    if ((status = grow(ctx, &saved, sizeof(ui_colour) * size_t(d->saved_count + 1))) != 0)
        return status;
    d->saved = static_cast<ui_colour *>(saved);
    if ((status = grow(ctx, &indexes, size_t(d->saved_count + 1))) != 0)
        return status;
    d->saved_index = static_cast<uint8_t *>(indexes);
    d->saved[d->saved_count] = entry;
    d->saved_index[d->saved_count] = uint8_t(d->current);
    ++d->saved_count;
    entry.red = chosen.red, entry.green = chosen.green, entry.blue = chosen.blue;
    change_in_map(tk, g, d->current);
    if (d->grid)
        uiezDamageRegion(tk, d->grid, 1, nullptr);
    return 0;
}

bool escape_or_close(ut_context *tk, ui_event *event) {
    return event->word[0] == UIEV_WIN_CLOSED ||
           (event->word[0] == UIEV_WIN_KEY && uikycts(tk, static_cast<uint32_t>(event->word[2])) == 4);
}

} // namespace

extern "C" int vgibec(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<colour_editor *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_status status = 0;
    if (escape_or_close(tk, event)) {
        uiwnhi(tk, w);
        restore(tk, d);
        return 0;
    }
    switch (event->word[0]) {
    case UIEV_WIN_SHOWN: {
        d->grid = control(tk, w, "d");
        d->current = 0;
        d->saved_count = d->names_count = 0;
        if (d->grid) {
            ui_view_attrs a{};
            a.mask = UIVA_CALLBACK | UIVA_SIZE;
            a.callback = reinterpret_cast<ui_event_callback>(vgibec);
            a.user_data = d;
            a.width = kColumns * kCell;
            a.height = 6 * kCell;
            uivws(tk, d->grid, &a);
            uivwmp(tk, d->grid);
        }
        vg_context *g = object_context(d);
        vgibsf(tk, w, "pn", &g->colours.name);
        show_name(tk, d);
        break;
    }
    case UIEV_EXPOSE:
        if (event_view(event) == d->grid)
            draw_grid(tk, d);
        break;
    case UIEV_BUTTON_DOWN:
        if (event_view(event) == d->grid)
            click(tk, d, int16_t(event->word[2]), int16_t(event->word[3]));
        break;
    case UIEV_BUTTON_PRESSED: {
        const std::string n = name_of(tk, event_view(event));
        if (n == "help") {
            vgibhlp(tk, event);
        } else if (!n.empty() && n[0] == 'o') {
            if ((status = save_name(tk, d)) == 0) {
                forget_changes(d);
                uiwnhi(tk, w);
            }
        } else if (!n.empty() && n[0] == 'r') {
            status = save_name(tk, d);
        } else if (!n.empty() && n[0] == 'c') {
            restore(tk, d);
            uiwnhi(tk, w);
        } else if (!n.empty() && n[0] == 'e') {
            status = edit_colour(tk, d);
        }
        break;
    }
    default:
        if (vgibok(tk, event) && (status = save_name(tk, d)) == 0) {
            forget_changes(d);
            uiwnhi(tk, w);
        }
        break;
    }
    report(ctx, status);
    return 0;
}
