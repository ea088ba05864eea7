// The pop-up list (ucpm): entries in a borderless pop-up window opened at a point of a view,
// chosen with the mouse (press, drag and release, or a click and a second click) or the
// keyboard, the chosen entry's id reported to that view as event UCPM_CHOSEN.
//
// Entry point: ucpmru.
// While the list is up it stands in front of the owning view's handler, so that the drag of
// the press that opened it, which the owning view still receives, moves the highlight; the
// release gives the view its own handler back. The list ends when its window is hidden or
// loses the activation: the window is then destroyed, and its destruction reports the choice.
#include "dostrim.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kolvane_drawing.h"
#include "win.h"

namespace {

// Toolkit key symbols the list answers.
constexpr uint32_t kAccept = 1, kCancel = 4, kUp = 10, kDown = 11;
constexpr int32_t kSeparator = 3;

struct slot {
    std::string text;
    bool separator = false;
    uint16_t id = 0;
};

struct list_state {
    std::vector<slot> slots;
    int32_t count = 0, separators = 0;
    int32_t selected = 0;
    ui_event_callback saved_handler = nullptr;
    void *saved_data = nullptr;
    ui_window *window = nullptr;
    ui_view *content = nullptr;
    ui_view *owner = nullptr;
    ui_font *font = nullptr;
    int16_t row_height = 1, width = 50;
    int16_t press_x = 0, press_y = 0;
    int32_t pressed = 1;
    bool owner_taken = false, ending = false;
};

void redraw_row(ut_context *context, list_state *s, int32_t row)
{
    if (row < 0 || row >= s->count || !s->content)
        return;
    ui_rect r{0, int16_t(row * s->row_height), s->width, s->row_height};
    uivwad(context, s->content, &r);
}

void give_owner_back(ut_context *context, list_state *s)
{
    if (!s->owner_taken)
        return;
    ui_view_attrs h{};
    h.mask = UIVA_CALLBACK;
    h.callback = s->saved_handler;
    h.user_data = s->saved_data;
    uivws(context, s->owner, &h);
    s->owner_taken = false;
}

// Choosing and cancelling hide the window; the hidden window is destroyed in its turn.
void end_list(ut_context *context, list_state *s)
{
    if (s->ending || !s->window)
        return;
    s->ending = true;
    uiwnhi(context, s->window);
}

void select_row(ut_context *context, list_state *s, int32_t row)
{
    if (row == s->selected)
        return;
    redraw_row(context, s, s->selected);
    s->selected = row;
    redraw_row(context, s, row);
}

int32_t row_at(const list_state *s, int32_t y)
{
    const int32_t row = y >= 0 ? y / s->row_height : -1;
    return row >= 0 && row < s->count ? row : -1;
}

// One step up or down, wrapping at the ends and passing over separators; a list of
// separators only ends where it started.
void step(ut_context *context, list_state *s, int direction)
{
    if (s->count == 0)
        return;
    int32_t row = s->selected < 0 ? 0 : s->selected;
    for (int32_t tried = 0; tried < s->count; ++tried) {
        row = (row + direction + s->count) % s->count;
        if (!s->slots[size_t(row)].separator)
            break;
    }
    redraw_row(context, s, s->selected);
    s->selected = row;
    redraw_row(context, s, row);
}

void paint(ut_context *context, list_state *s)
{
    ui_view_attrs colours{};
    colours.mask = UIVA_SIZE | UIVA_FOREGROUND | UIVA_BACKGROUND;
    uivwg(context, s->content, &colours);
    uigrsf(context, colours.foreground);
    uigrsb(context, colours.background);
    ui_frame outer{0xF, 0, 0, colours.width, colours.height, 2, 3};
    uiofr(context, &outer);
    const int32_t h = s->row_height;
    for (int32_t i = 0; i < s->count; ++i) {
        const slot &e = s->slots[size_t(i)];
        if (e.separator) {
            ui_frame line{0xF, 6, int16_t(h / 2 + h * i - 1), int16_t(colours.width - 12), 3, 1, 4};
            uiofr(context, &line);
            continue;
        }
        if (i == s->selected) {
            ui_frame frame{0xF, 3, int16_t(h * i + 1), int16_t(colours.width - 6), int16_t(h - 2), 1, 3};
            uiofr(context, &frame);
        }
        uigrsf(context, colours.foreground);
        uiotx(context, e.text.c_str(), int32_t(e.text.size()), s->font, 10, int16_t(h * (i + 1) - h / 4), -1);
    }
}

// The list window's content view and the window itself.
int list_handler(ut_context *context, ui_event *event, void *user)
{
    auto *s = static_cast<list_state *>(user);
    switch (uint32_t(event->word[0])) {
    case UIEV_CREATED:
        if (s->content)
            uifst(context, s->content);
        return 0;
    case UIEV_BUTTON_DOWN:
        s->pressed = 1;
        select_row(context, s, row_at(s, int32_t(int16_t(event->word[3]))));
        return 1;
    case UIEV_MOTION:
        if (s->pressed)
            select_row(context, s, row_at(s, int32_t(int16_t(event->word[3]))));
        return 1;
    case UIEV_BUTTON_UP:
        end_list(context, s);
        return 1;
    case UIEV_KEY: {
        redraw_row(context, s, s->selected);
        const uint32_t symbol = uikycts(context, uint32_t(event->word[3]));
        if (symbol == kAccept) {
            end_list(context, s);
        } else if (symbol == kCancel) {
            s->selected = -1;
            end_list(context, s);
        } else if (symbol == kUp || symbol == kDown) {
            step(context, s, symbol == kUp ? -1 : 1);
        }
        event->word[7] = 1;
        return 1;
    }
    case UIEV_EXPOSE:
        paint(context, s);
        return 1;
    case UIEV_WIN_HIDDEN:
    case UIEV_WIN_DEACTIVATED:
        if (s->window) {
            ui_window *w = s->window;
            s->window = nullptr;
            uiwnd(context, w);
        }
        return 1;
    case UIEV_WIN_DESTROY: {
        give_owner_back(context, s);
        // the content view goes with the window: it hears nothing more of this list
        ui_view_attrs none{};
        none.mask = UIVA_CALLBACK;
        if (s->content)
            uivws(context, s->content, &none);
        if (s->selected >= 0 && s->selected < s->count) {
            ui_event chosen{};
            chosen.word[0] = UCPM_CHOSEN;
            chosen.word[1] = reinterpret_cast<uintptr_t>(s->content);
            chosen.word[2] = s->slots[size_t(s->selected)].id;
            uiedvw(context, s->owner, &chosen);
        }
        delete s;
        return 0;
    }
    default:
        return 0;
    }
}

// The owning view while the list is up: the drag of the opening press and its release.
int owner_handler(ut_context *context, ui_event *event, void *user)
{
    auto *s = static_cast<list_state *>(user);
    switch (uint32_t(event->word[0])) {
    case UIEV_MOTION:
        if (s->pressed) {
            const int32_t y = int32_t(int16_t(event->word[3]));
            const int32_t offset = y - s->press_y + s->row_height / 2;
            select_row(context, s, offset >= 0 ? row_at(s, offset) : -1);
        }
        return 1;
    case UIEV_BUTTON_UP: {
        give_owner_back(context, s);
        const int16_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
        if (x == s->press_x && y == s->press_y)
            s->pressed = 0;
        else
            end_list(context, s);
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace

extern "C" {

int ucpmru(ut_context *context, const ucpm_list *list, int16_t x, int16_t y, ui_view *owner)
{
    if (!list || !owner || list->count < 0 || (list->count > 0 && !list->entries))
        return 1;
    auto *s = new (std::nothrow) list_state{};
    if (!s)
        return 1;
    s->owner = owner;
    s->press_x = x;
    s->press_y = y;
    ui_view_attrs font{};
    font.mask = UIVA_FONT;
    uivwg(context, owner, &font);
    s->font = font.font ? static_cast<ui_font *>(font.font) : uiwsgf(context);
    ui_extent extent{};
    uitxme(context, "Xy", 2, s->font, 0, 1, -1, &extent);
    s->row_height = int16_t(std::max(1, int(extent.height * 125 / 100)));
    try {
        for (int32_t i = 0; i < list->count; ++i) {
            const ucpm_entry *e = list->entries[i];
            slot made;
            if (!e || e->kind == kSeparator) {
                made.separator = true;
                ++s->separators;
            } else {
                if (e->text.text)
                    made.text = e->text.length < 0 ? std::string(e->text.text)
                                                   : std::string(e->text.text, size_t(e->text.length));
                made.id = e->id;
                const int32_t w = uitxma(context, made.text.c_str(), int32_t(made.text.size()), s->font, 0, 1);
                s->width = int16_t(std::max<int32_t>(s->width, w + 20));
            }
            s->slots.push_back(std::move(made));
        }
    } catch (const std::bad_alloc &) {
        delete s;
        return 1;
    }
    s->count = list->count;
    ui_view_attrs h{};
    h.mask = UIVA_CALLBACK;
    uivwg(context, owner, &h);
    s->saved_handler = h.callback;
    s->saved_data = h.user_data;
    h.callback = owner_handler;
    h.user_data = s;
    uivws(context, owner, &h);
    s->owner_taken = true;

    ui_point at{x, y}, screen{};
    uivwtd(context, owner, &at, &screen);
    ui_view_attrs content{};
    content.mask = UIVA_CALLBACK | UIVA_FOCUSABLE | UIVA_EVENT_MASK | UIVA_MASK2;
    content.mask2 = UIVA2_MAPPED;
    content.mapped = 1;
    content.callback = list_handler;
    content.user_data = s;
    content.focusable = 1;
    content.event_mask = 0xF;
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_CALLBACK | UIWA_POSITION | UIWA_SIZE | UIWA_CONTENT;
    w.kind = 6;
    w.callback = list_handler;
    w.user_data = s;
    w.x = int16_t(screen.x - s->row_height / 2);
    w.y = int16_t(screen.y - s->row_height / 2);
    w.width = s->width;
    w.height = int16_t(std::max<int32_t>(1, s->count * s->row_height));
    w.content = ui_view_class_request{uidnvc(), &content, nullptr};
    s->window = uiwnc(context, &w);
    if (!s->window) {
        give_owner_back(context, s);
        delete s;
        return 1;
    }
    s->content = uiwngc(context, s->window);
    if (ui_window *own = uivwgw(context, owner))
        uiwnra(context, own);
    uiwnsh(context, s->window);
    // A window shown while a modal one is up is shown disabled; the list belongs to its
    // owner's interaction, which may be that modal window's, so it takes the pointer all the
    // same.
    if (auto *system = static_cast<win_window *>(ui0mgwh(context, s->window)))
        win_enable(system, 1);
    uiwnra(context, s->window);
    return 0;
}

}  // extern "C"
