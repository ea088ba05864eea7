// The radio group ("radiog"): a view that owns a column, row or grid of toolkit radio buttons
// made from a list of labels, keeps which one is selected, lays them out over its area and
// tells its owner (36859) when the user selects another one.
//
// Entry points: ucrgsu, ucrgvc, ucrgc, ucrgs, ucrgg, ucrgf, ucrgu, ucrgno, and the resource
// entries ucrgrsv, ucrgrsa, ucrgrlv, ucrgrla, ucrgreg.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "quorvel_controls.h"
#include "rem_ui_internal.h"
#include "resource_text.h"

namespace {

// Runs a set of toolkit radio buttons under one parent view, with a record per view for the button
// pointers, the selected index and the arrangement. ucrgc passes its attributes through the
// toolkit to create_entry, which makes the record and the view and applies the attributes with
// ucrgs, the call that also serves later changes. User choices reach button_handler; resizes, size
// queries and the destroy event, which frees the record, reach event_entry. Saving reads the view
// into an attribute record with ucrgg and writes nodes from it, and loading goes the opposite way.
struct group {
    // Index into buttons, or -1 for no selection; ucrgs turns an index that has no button into -1.
    int32_t selected = -1;
    uint32_t count = 0;
    ui_view **buttons = nullptr;
    // Slots allocated in buttons. It may exceed count, because a smaller set of labels reuses the
    // array.
    uint32_t capacity = 0;
    // Counts only when horizontal is set: 0 means one row with the spare width between the
    // buttons, another value a grid with that many columns.
    uint32_t columns = 0;
    int32_t horizontal = 0;
    int32_t tab_stop = 0;
};

struct measured {
    std::vector<int32_t> widths;
    // height is the one of the last button measured and serves for the whole set, so rows are
    // spaced as if the buttons were equally high.
    int32_t total = 0, widest = 0, height = 0;
};

// Gives null for a null view or one of another class, so the public calls can refuse a foreign
// view before its instance is cast to a group.
group *group_of(ut_context *ctx, ui_view *view)
{
    if (!view || uivwgc(ctx, view) != ucrgvc(ctx))
        return nullptr;
    return static_cast<group *>(uivrgi(view));
}

// Gathers the figures that preferred and lay_out both work from. It stops at the first button that
// does not answer and leaves m partly filled, so a caller must drop m on false.
bool measure(ut_context *ctx, group *g, measured *m)
{
    for (uint32_t i = 0; i < g->count; ++i) {
        ui_size_request q{};
        if (uivwgr(ctx, g->buttons[i], &q) != 0)
            return false;
        m->widths.push_back(q.answer[2]);
        m->total += q.answer[2];
        m->widest = std::max<int32_t>(m->widest, q.answer[2]);
        m->height = q.answer[3];
    }
    return true;
}

void preferred(ut_context *ctx, group *g, int32_t *width, int32_t *height)
{
    measured m;
    if (g->count == 0 || !measure(ctx, g, &m)) {
        *width = *height = 100;
        return;
    }
    const int32_t n = int32_t(g->count), h = m.height;
    // Each button takes its height plus a third, and the third after the last one is taken off
    // again: three buttons 15 high ask for 3 * 20 - 5 = 55.
    if (!g->horizontal) {
        *width = m.widest;
        *height = n * (4 * h / 3) - h / 3;
    } else if (g->columns == 0) {
        *width = m.total + (n - 1) * h;
        *height = h;
    } else {
        // Rounds the rows up, so 7 buttons in 3 columns give (7 + 2) / 3 = 3 rows.
        const int32_t c = int32_t(g->columns), rows = (n + c - 1) / c;
        *width = (h + m.widest) * c;
        *height = rows * (4 * h / 3) - h / 3;
    }
}

// Places the buttons over the view's present inner area at their preferred sizes; spare room goes
// into the gaps, not into the buttons. An empty group or a failed measurement moves nothing and
// returns 0, while a toolkit failure is returned at once.
int32_t lay_out(ut_context *ctx, ui_view *view, group *g)
{
    if (g->count == 0)
        return 0;
    measured m;
    if (!measure(ctx, g, &m))
        return 0;
    ui_view_attrs size{};
    size.mask = UIVA_INNER_SIZE;
    if (int32_t status = uivwg(ctx, view, &size))
        return status;
    const int32_t W = size.inner_width, H = size.inner_height, n = int32_t(g->count), h = m.height;
    // A column is treated as a grid one wide. Asking for 5 columns with 3 buttons gives 3 per row,
    // and per_row is at least 1 here, so it can be divided by.
    int32_t per_row = !g->horizontal ? 1 : (g->columns && int32_t(g->columns) < n ? int32_t(g->columns) : n);
    const int32_t rows = (n + per_row - 1) / per_row;
    // Shares the leftover height between the rows: H = 55 with three rows 15 high gives (55 - 45)
    // / 2 = 5, the gap that preferred allowed for.
    const int32_t row_gap = rows > 1 ? (H - h * rows) / (rows - 1) : 0;
    // Applies to the single row without columns, where per_row equals n and n > 1 keeps the
    // divisor above zero. Widths 40, 50 and 60 in W = 180 leave 30, so the gap is 15 and the
    // buttons start at 0, 55 and 120.
    const int32_t column_gap = g->horizontal && g->columns == 0 && n > 1 ? (W - m.total) / (per_row - 1) : 0;
    const int32_t cell = W / per_row;
    int32_t y = 0;
    for (int32_t row = 0, i = 0; row < rows; ++row, y += h + row_gap) {
        int32_t x = 0;
        for (int32_t c = 0; c < per_row && i < n; ++c, ++i) {
            ui_view_attrs place{};
            place.mask = UIVA_POSITION | UIVA_SIZE;
            place.x = int16_t(x);
            place.y = int16_t(y);
            place.width = int16_t(m.widths[size_t(i)]);
            place.height = int16_t(h);
            if (int32_t status = uivws(ctx, g->buttons[i], &place))
                return status;
            x += column_gap ? m.widths[size_t(i)] + column_gap : cell;
        }
    }
    return 0;
}

// Changes the button but not g->selected. Code that turns a button on stores its index first, so
// button_handler sees a resulting event as no change.
void check(ut_context *ctx, ui_view *button, int32_t on)
{
    ui_radio_attrs r{};
    r.mask = 0x2;
    r.value = on;
    uirds(ctx, button, &r);
}

// Word 1 carries the group's view and word 2 the index. The cast through intptr_t extends the
// sign, so -1 keeps its value when a pointer is wider than 32 bits.
void raise_selection(ut_context *ctx, ui_view *view, int32_t selected, bool queued)
{
    ui_event event{};
    event.word[0] = UCRG_SELECTION_CHANGED;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    event.word[2] = uintptr_t(intptr_t(selected));
    if (queued)
        uieqvw(ctx, view, &event, 3 * sizeof(uintptr_t));
    else
        uivrce(ctx, view, &event);
}

// Gets the group record as user data from make_buttons. The new index is stored before the owner
// is told, so an owner that calls ucrgg from its callback reads the new selection. The loop reads
// g again afterwards, so the group must outlive that call.
int button_handler(ut_context *ctx, ui_event *event, void *user)
{
    auto *g = static_cast<group *>(user);
    if (event->word[0] != UIEV_RADIO_CHECKED)
        return 0;
    auto *button = reinterpret_cast<ui_view *>(event->word[1]);
    for (uint32_t i = 0; i < g->count; ++i)
        if (g->buttons[i] == button && int32_t(i) != g->selected) {
            g->selected = int32_t(i);
            raise_selection(ctx, uivwgp(ctx, button), g->selected, false);
        }
    return 0;
}

// Replaces the whole set of buttons. If one cannot be made, the earlier ones stay counted in g;
// the selection is left for ucrgs to adjust.
int32_t make_buttons(ut_context *ctx, ui_view *view, group *g, const ucrg_attrs *attrs)
{
    ui_view_attrs colours{};
    colours.mask = UIVA_FOREGROUND | UIVA_BACKGROUND;
    uivwg(ctx, view, &colours);
    for (uint32_t i = 0; i < g->count; ++i)
        uivwd(ctx, g->buttons[i]);
    // Reset before the steps that can fail, so that count does not cover buttons that were just
    // destroyed.
    g->count = 0;
    // The result is checked before it is stored, so g keeps its old array and capacity when no
    // memory is given.
    if (attrs->button_count > g->capacity) {
        auto *grown = static_cast<ui_view **>(uiapcrl(ctx, g->buttons, attrs->button_count * sizeof(ui_view *)));
        if (!grown)
            return 1;
        g->buttons = grown;
        g->capacity = attrs->button_count;
    }
    for (uint32_t i = 0; i < attrs->button_count; ++i) {
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_FLAG_C | UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_FLAG_B |
                 (g->tab_stop ? UIVA_TAB_STOP : 0u);
        v.callback = button_handler;
        // The record keeps one address for the life of the view, unlike the buttons array, which
        // may move when it grows.
        v.user_data = g;
        v.foreground = colours.foreground;
        v.background = colours.background;
        v.flag_c = i == 0;
        v.flag_b = 1;
        v.tab_stop = i == 0;
        ui_radio_attrs r{};
        r.mask = 0x1 | 0x8 | (g->tab_stop ? 0x4 : 0);
        r.label = attrs->labels ? attrs->labels[i] : ui_string{};
        r.autocoordinate = 1;
        r.autotabstop = 1;
        ui_view *button = uirdc(ctx, view, &v, &r);
        if (!button)
            return 1;
        uivwmp(ctx, button);
        g->buttons[g->count++] = button;
    }
    return 0;
}

ui_view *create_entry(ut_context *ctx, ui_view_class *view_class, ui_view *parent, void *view_attrs, void *data,
                      int)
{
    void *memory = uiapcal(ctx, sizeof(group));
    if (!memory)
        return nullptr;
    auto *g = new (memory) group;
    ui_view_attrs attrs{};
    if (view_attrs)
        uivwzCopyAttrSet(ctx, &attrs, static_cast<const ui_view_attrs *>(view_attrs));
    // Has to come before ucrgs, because make_buttons reads tab_stop. The bit is then removed, so
    // the setting goes to the buttons and not to the group's own view.
    if (attrs.mask & 0x400) {
        g->tab_stop = attrs.tab_stop;
        attrs.mask &= ~0x400u;
    }
    ui_view *view = uivrc(ctx, view_class, g, parent, &attrs);
    // Without a view no destroy event will come, so the record is freed here. From here on the
    // view owns it: the next failure destroys the view and leaves the freeing to event_entry.
    if (!view) {
        g->~group();
        uiapcfr(ctx, g);
        return nullptr;
    }
    if (data && ucrgs(ctx, view, static_cast<const ucrg_attrs *>(data)) != 0) {
        uivwd(ctx, view);
        return nullptr;
    }
    // Follows ucrgs because the preferred size depends on the buttons; before they exist it would
    // be the fallback of 100 by 100.
    if (!(attrs.mask & (0x8 | 0x10))) {
        int32_t w = 0, h = 0;
        preferred(ctx, g, &w, &h);
        ui_view_attrs size{};
        size.mask = UIVA_INNER_SIZE;
        size.inner_width = uint16_t(w);
        size.inner_height = uint16_t(h);
        uivws(ctx, view, &size);
    }
    return view;
}

// Changes the group's own view first and then hands a subset of the attributes to the buttons. A
// failure at one button returns at once, with the earlier ones already changed.
int set_entry(ut_context *ctx, ui_view *view, void *instance, void *view_attrs)
{
    auto *g = static_cast<group *>(instance);
    ui_view_attrs attrs{};
    uivwzCopyAttrSet(ctx, &attrs, static_cast<const ui_view_attrs *>(view_attrs));
    const bool tab_given = attrs.mask & 0x400;
    if (g && tab_given)
        g->tab_stop = attrs.tab_stop;
    attrs.mask &= ~0x400u;
    if (int status = uivrs(ctx, view, &attrs))
        return status;
    if (!g)
        return 0;
    if (attrs.mask & 0x401C000)
        uivwad(ctx, view, nullptr);
    ui_view_attrs passed{};
    uivwzCopyAttrSet(ctx, &passed, &attrs);
    passed.mask &= 0x403D000;
    if (tab_given && !g->tab_stop) {
        passed.mask |= UIVA_TAB_STOP;
        passed.tab_stop = 0;
    }
    for (uint32_t i = 0; i < g->count; ++i) {
        if (passed.mask)
            if (int status = uivws(ctx, g->buttons[i], &passed))
                return status;
        if (tab_given) {
            ui_radio_attrs r{};
            r.mask = 0x4;
            r.autotabstop = g->tab_stop;
            if (int status = uirds(ctx, g->buttons[i], &r))
                return status;
        }
    }
    // Comes after the loop, so the buttons are measured with the new value already in place.
    if (attrs.mask & 0x20000)
        return lay_out(ctx, view, g);
    return 0;
}

int event_entry(ut_context *ctx, ui_view *view, void *instance, ui_event *event)
{
    auto *g = static_cast<group *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    if (!g)
        return 0;
    switch (code) {
    case UIEV_CREATED: case UIEV_FOCUS_PATH_IN: case UIEV_FOCUS_PATH_OUT:
        return uivrce(ctx, view, event);
    case UIEV_DESTROY: {
        // The event goes out while the record is still whole, so a callback can still read the
        // group. The status is kept because g is gone by the time of the return.
        const int status = uivrce(ctx, view, event);
        if (g->buttons)
            uiapcfr(ctx, g->buttons);
        g->~group();
        uiapcfr(ctx, g);
        return status;
    }
    case UIEV_RESIZE:
        lay_out(ctx, view, g);
        return 0;
    case UIEV_SIZE_QUERY:
        // Both pairs of answers are filled before the event goes on, so a callback finds the
        // group's figures there.
        if (auto *query = reinterpret_cast<ui_size_request *>(event->word[2])) {
            int32_t w = 0, h = 0;
            preferred(ctx, g, &w, &h);
            query->answer[0] = query->answer[2] = int16_t(w);
            query->answer[1] = query->answer[3] = int16_t(h);
        }
        return uivrce(ctx, view, event);
    default:
        return (code & 0x8000) ? uivrce(ctx, view, event) : 0;
    }
}

// A label list element: a toolkit string, or a C string taken with character set 0.
bool read_label(ut_context *ctx, rem_node *element, ui_string *label)
{
    int32_t length = 0;
    if (remngsl(ctx, element, "", &length) == 0) {
        label->text = static_cast<char *>(uiapcal(ctx, size_t(length) + 1));
        if (!label->text)
            return false;
        if (remnls(ctx, element, "", length, label) != 0) {
            uiapcfr(ctx, label->text);
            label->text = nullptr;
            return false;
        }
        label->text[label->length] = 0;
        return true;
    }
    if (remngcl(ctx, element, "", &length) != 0)
        return false;
    label->text = static_cast<char *>(uiapcal(ctx, size_t(length) + 1));
    if (!label->text)
        return false;
    int32_t got = 0;
    if (remnlc(ctx, element, "", length + 1, &got, label->text) != 0) {
        uiapcfr(ctx, label->text);
        label->text = nullptr;
        return false;
    }
    // The zero in the extra byte bounds strlen, so length counts the bytes up to the first zero
    // even when fewer arrived than were announced.
    label->text[length] = 0;
    label->length = int32_t(std::strlen(label->text));
    label->charset = 0;
    return true;
}

}  // namespace

extern "C" {

// Looks the class up by name before making it, so repeated calls do not make a second one;
// group_of compares against this pointer. Null means it could not be made.
ui_view_class *ucrgvc(ut_context *ctx)
{
    ui_string name{const_cast<char *>("radiog"), -1, 0};
    if (ui_view_class *known = uivcfd(ctx, &name))
        return known;
    ui_class_attrs attrs{};
    attrs.mask = 0x14D;
    attrs.name = name;
    attrs.create = create_entry;
    attrs.set = set_entry;
    attrs.event = event_entry;
    attrs.child_capacity = 1;
    return uivcc(ctx, &attrs);
}

int32_t ucrgsu(ut_context *ctx)
{
    return ucrgvc(ctx) ? 0 : 1;
}

ui_view *ucrgc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucrg_attrs *attrs)
{
    ui_view_class *view_class = ucrgvc(ctx);
    return view_class ? uivwc(ctx, view_class, parent, view_attrs, const_cast<ucrg_attrs *>(attrs)) : nullptr;
}

// Applies the fields named in attrs->mask in a fixed order: arrangement, buttons, selection,
// enabled states, layout. Each step relies on the earlier ones, as the selection is checked
// against the new count.
int32_t ucrgs(ut_context *ctx, ui_view *view, const ucrg_attrs *attrs)
{
    group *g = group_of(ctx, view);
    if (!g)
        return 1;
    if (attrs->mask & 0x4) {
        g->columns = attrs->columns;
        g->horizontal = attrs->horizontal;
    }
    if (attrs->mask & 0x2)
        if (int32_t status = make_buttons(ctx, view, g, attrs))
            return status;
    if (attrs->mask & (0x1 | 0x2)) {
        const int32_t old = g->selected;
        if (attrs->mask & 0x1)
            g->selected = attrs->selected;
        // The unsigned comparison catches -1 as well as indexes past the end: with 3 buttons, both
        // 3 and -1 (4294967295) become -1. It also drops a selection kept from a larger set.
        if (uint32_t(g->selected) >= g->count)
            g->selected = -1;
        // After 0x2 the old button no longer exists, so it is unchecked only if the set was kept.
        if (!(attrs->mask & 0x2) && old != -1 && uint32_t(old) < g->count)
            check(ctx, g->buttons[old], 0);
        if (g->selected != -1)
            check(ctx, g->buttons[g->selected], 1);
    }
    // Needs one entry per button of the present set. With button 1 selected, {1, 0, 1} unchecks it
    // and leaves -1, since a disabled button may not stay selected.
    if ((attrs->mask & 0x8) && attrs->enabled) {
        for (uint32_t i = 0; i < g->count; ++i) {
            ui_view_attrs on{};
            on.mask = UIVA_ENABLED;
            on.enabled = attrs->enabled[i];
            uivws(ctx, g->buttons[i], &on);
        }
        if (g->selected != -1 && !attrs->enabled[g->selected]) {
            check(ctx, g->buttons[g->selected], 0);
            g->selected = -1;
        }
    }
    if (attrs->mask & (0x2 | 0x4))
        return lay_out(ctx, view, g);
    return 0;
}

// Reads the fields named in attrs->mask. The labels and enabled arrays are new memory that the
// caller gives back through ucrgf with the same mask.
int32_t ucrgg(ut_context *ctx, ui_view *view, ucrg_attrs *attrs)
{
    group *g = group_of(ctx, view);
    if (!g)
        return 1;
    if (attrs->mask & 0x1)
        attrs->selected = g->selected;
    if (attrs->mask & 0x4) {
        attrs->columns = g->columns;
        attrs->horizontal = g->horizontal;
    }
    if (attrs->mask & 0x2) {
        attrs->button_count = g->count;
        attrs->labels = nullptr;
        if (g->count) {
            attrs->labels = static_cast<ui_string *>(uiapcal(ctx, g->count * sizeof(ui_string)));
            if (!attrs->labels)
                return 1;
            // If a copy fails part way, ucrgf finds null texts in the remaining entries and skips
            // them.
            std::memset(attrs->labels, 0, g->count * sizeof(ui_string));
            for (uint32_t i = 0; i < g->count; ++i) {
                ui_radio_attrs r{};
                r.mask = 0x1;
                if (int32_t status = uirdg(ctx, g->buttons[i], &r))
                    return status;
                // The caller gets its own copy because uirdf releases the string from uirdg; the
                // result is tested after that, so a failed copy releases it too.
                const int32_t copied = ucstrcopy(ctx, &attrs->labels[i], &r.label);
                uirdf(ctx, &r);
                if (copied)
                    return 1;
            }
        }
    }
    if (attrs->mask & 0x8) {
        attrs->enabled = nullptr;
        if (g->count) {
            attrs->enabled = static_cast<int32_t *>(uiapcal(ctx, g->count * sizeof(int32_t)));
            if (!attrs->enabled)
                return 1;
            for (uint32_t i = 0; i < g->count; ++i) {
                ui_view_attrs on{};
                on.mask = UIVA_ENABLED;
                if (int32_t status = uivwg(ctx, g->buttons[i], &on))
                    return status;
                attrs->enabled[i] = on.enabled;
            }
        }
    }
    return 0;
}

// Relies on button_count matching the labels array. The pointers are cleared after freeing, so a
// second call on the record frees nothing.
void ucrgf(ut_context *ctx, void *record)
{
    auto *attrs = static_cast<ucrg_attrs *>(record);
    if ((attrs->mask & 0x2) && attrs->labels) {
        for (uint32_t i = 0; i < attrs->button_count; ++i)
            if (attrs->labels[i].text)
                uiapcfr(ctx, attrs->labels[i].text);
        uiapcfr(ctx, attrs->labels);
        attrs->labels = nullptr;
    }
    if ((attrs->mask & 0x8) && attrs->enabled) {
        uiapcfr(ctx, attrs->enabled);
        attrs->enabled = nullptr;
    }
}

uint32_t ucrgu(ut_context *, void *)
{
    return 0;
}

// Queues the present selection for the owner although nothing changed; the index is -1 when no
// button is selected.
int32_t ucrgno(ut_context *ctx, ui_view *view)
{
    group *g = group_of(ctx, view);
    if (!g)
        return 1;
    raise_selection(ctx, view, g->selected, true);
    return 0;
}

int32_t ucrgrsa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    const auto *a = static_cast<const ucrg_attrs *>(record);
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs)
        return 1;
    // no selection (-1) has no unsigned word: the key is left out and the loader keeps -1
    if ((a->mask & 0x1) && a->selected >= 0 && a->selected <= 0xFFFF &&
        !remnsuw(ctx, attrs, "selected", uint32_t(a->selected)))
        return 1;
    if (a->mask & 0x2) {
        if (!remnsuw(ctx, attrs, "itemcnt", a->button_count))
            return 1;
        rem_node *items = remncl(ctx, attrs, "items");
        if (!items)
            return 1;
        for (uint32_t i = 0; i < a->button_count; ++i) {
            const ui_string &l = a->labels[i];
            if (!remnss(ctx, items, "@tail", l.text ? l.text : "", l.text ? l.length : 0, l.charset))
                return 1;
        }
        // Saved only along with the labels, because button_count gives the length of both lists.
        if ((a->mask & 0x8) && a->enabled) {
            rem_node *enabled = remncl(ctx, attrs, "enabled");
            if (!enabled)
                return 1;
            for (uint32_t i = 0; i < a->button_count; ++i)
                if (!remnsbo(ctx, enabled, "@tail", a->enabled[i]))
                    return 1;
        }
    }
    if ((a->mask & 0x4) &&
        (!remnsuw(ctx, attrs, "columns", a->columns) || !remnsbo(ctx, attrs, "ishoriz", a->horizontal)))
        return 1;
    return 0;
}

int32_t ucrgrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    if (int32_t r = remugsv(ctx, view, start, path))
        return r;
    // Starts zeroed because ucrgg can fail before it sets enabled, and ucrgf must then find null
    // there.
    ucrg_attrs a{};
    a.mask = 0xF;
    if (ucrgg(ctx, view, &a) != 0) {
        ucrgf(ctx, &a);
        return 1;
    }
    ucrgrsa(ctx, nullptr, &a, start, path);
    ucrgf(ctx, &a);
    return 0;
}

// Returns non-zero only before anything is allocated, because uczLoadView frees the record only
// after a zero result. Later trouble therefore returns 0 with the fields read so far, and the mask
// says which they are.
int32_t ucrgrla(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<ucrg_attrs *>(record);
    rem_node *obj = remnfd(ctx, start, path);
    rem_node *attrs = obj ? remnfd(ctx, obj, "attrs") : nullptr;
    if (!attrs)
        return 1;
    *a = ucrg_attrs{};
    uint16_t word = 0;
    if (remnguw(ctx, attrs, "selected", &word) == 0) {
        a->selected = word;
        a->mask |= 0x1;
    }
    if (remnguw(ctx, attrs, "columns", &word) == 0) {
        a->columns = word;
        a->mask |= 0x4;
    }
    if (remngbo(ctx, attrs, "ishoriz", &a->horizontal) == 0)
        a->mask |= 0x4;
    uint16_t count = 0;
    if (remnguw(ctx, attrs, "itemcnt", &count) != 0)
        return 0;
    a->labels = count ? static_cast<ui_string *>(uiapcal(ctx, count * sizeof(ui_string))) : nullptr;
    if (count && !a->labels)
        return 0;
    // Set before the labels are read, so that ucrgf frees the array even if reading stops early.
    // button_count follows the labels actually read: an itemcnt of 5 with three items gives 3, and
    // items past itemcnt are ignored.
    a->mask |= 0x2;
    rem_node *items = remnfd(ctx, attrs, "items");
    for (rem_node *e = items ? remnfd(ctx, items, "@first") : nullptr; e && a->button_count < count;
         e = remnfd(ctx, e, "@next")) {
        ui_string label{};
        if (!read_label(ctx, e, &label))
            return 0;
        a->labels[a->button_count++] = label;
    }
    if (rem_node *enabled = remnfd(ctx, attrs, "enabled")) {
        a->enabled = static_cast<int32_t *>(uiapcal(ctx, std::max<size_t>(a->button_count, 1) * sizeof(int32_t)));
        if (!a->enabled)
            return 0;
        uint32_t n = 0;
        for (rem_node *e = remnfd(ctx, enabled, "@first"); e && n < a->button_count; e = remnfd(ctx, e, "@next"))
            if (remngbo(ctx, e, "", &a->enabled[n]) == 0)
                ++n;
            else
                break;
        // Flags that are missing, or follow an unreadable one, count as enabled: 4 labels with the
        // flags 0, 1 give 0, 1, 1, 1.
        for (; n < a->button_count; ++n)
            a->enabled[n] = 1;
        a->mask |= 0x8;
    }
    return 0;
}

int32_t ucrgrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    return uczLoadView<ucrg_attrs>(ctx, view, parent, start, path, ucrgrla, ucrgc, ucrgf);
}

int32_t ucrgreg(ut_context *ctx)
{
    rem_class_registration reg{};
    reg.mask = 0x77;
    reg.save_view = ucrgrsv;
    reg.save_attrs = ucrgrsa;
    reg.load_view = ucrgrlv;
    reg.load_attrs = ucrgrla;
    reg.size = int32_t(sizeof(ucrg_attrs));
    reg.free_attrs = ucrgf;
    // ucrgvc makes the class if needed, so registration does not depend on an earlier ucrgsu.
    return uczRegisterClass(ctx, ucrgvc(ctx), reg);
}

}  // extern "C"
