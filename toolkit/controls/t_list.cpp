// The T-list family (uitl, class "tlist"): the toolkit's list box over a system list box,
// with one selected item at most (style 1) or an extended multiple selection (style 2). The
// family keeps its own copy of the selection so that it can tell which item a change was
// about, announces selection changes (0x106B) and activations by double click or Enter
// (0x106C), sizes the list to whole lines and keeps the horizontal extent in step with the
// widest item. No set queues an event.
//
// Entry points: uitlc, uitls, uitlg, uitlf, uitlu, uitlvc, uitlin, uitldl, uitlda, uitlse,
// uitlds, uitlgi, uitlgc, uitlno, uitlzMswWndProc.
#include "controls_internal.h"
#include "virtual_keys.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct tlist_data {
    int32_t style = 1;
    std::vector<int32_t> selection;   // style 2: the selected indexes last read, ascending
    int32_t items = 0;                 // style 2: the items counted
    int32_t changed = -1;              // style 2: the item whose selection changed last
    int32_t current = -1;              // style 1: the selected item
};

constexpr uint32_t kDropped = 0x1C0, kDroppedSecond = 0xC;

tlist_data *data_of(ui_view *view)
{
    return static_cast<tlist_data *>(view->instance);
}

intptr_t send(ui_view *view, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0)
{
    return view->saved_proc(view->system, message, wparam, lparam);
}

std::vector<std::string> item_texts(ui_view *view)
{
    std::vector<std::string> texts;
    intptr_t count = send(view, WIN_LB_GETCOUNT);
    for (intptr_t i = 0; i < count; ++i) {
        intptr_t length = send(view, WIN_LB_GETTEXTLEN, uintptr_t(i));
        std::string text(size_t(std::max<intptr_t>(length, 0)), '\0');
        send(view, WIN_LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text.data()));
        texts.push_back(text);
    }
    return texts;
}

int widest(ut_context *context, ui_view *view)
{
    int most = 0;
    for (const std::string &text : item_texts(view)) {
        int width = 0, height = 0;
        ctl::text_extent(context, view, text.c_str(), &width, &height);
        most = std::max(most, width);
    }
    return most;
}

int set_extent(ut_context *context, ui_view *view)
{
    send(view, WIN_LB_SETHORIZONTALEXTENT, uintptr_t(widest(context, view) + 4 * win_system_metric(WIN_METRIC_BORDER)));
    return 0;
}

// Reads the selection of style 2: true when it changed, with the changed item noted.
bool read_selection(ui_view *view, tlist_data *data)
{
    intptr_t count = send(view, WIN_LB_GETSELCOUNT);
    std::vector<int32_t> now(size_t(std::max<intptr_t>(count, 0)));
    if (!now.empty())
        send(view, WIN_LB_GETSELITEMS, now.size(), reinterpret_cast<intptr_t>(now.data()));
    const std::vector<int32_t> &before = data->selection;
    data->changed = -1;
    bool report = true;
    if (now.size() == 1) {
        data->changed = now[0];
        report = !(before.size() == 1 && before[0] == now[0]);
    } else {
        size_t shorter = std::min(now.size(), before.size());
        size_t i = 0;
        while (i < shorter && now[i] == before[i])
            ++i;
        if (i < shorter)
            data->changed = now.size() >= before.size() ? now[i] : before[i];
        else if (now.size() != before.size())
            data->changed = now.size() > before.size() ? now[i] : before[i];
        else
            report = false;
    }
    data->selection = now;
    return report;
}

void notify_select(ut_context *context, ui_view *view, tlist_data *data)
{
    bool report;
    if (data->style == 2) {
        report = read_selection(view, data);
    } else {
        int32_t selected = int32_t(send(view, WIN_LB_GETCURSEL));
        report = selected != data->current;
        data->current = selected;
    }
    if (report)
        ctl::queue_view_event(context, view, UIEV_TLIST_SELECTION, 0);
}

void activate(ut_context *context, ui_view *view, tlist_data *data, bool double_click)
{
    int32_t item;
    if (data->style == 2) {
        if (double_click) {
            item = data->changed;
        } else {
            notify_select(context, view, data);
            item = int32_t(send(view, WIN_LB_GETCARETINDEX));
        }
        send(view, WIN_LB_SETSEL, 1, item);
        read_selection(view, data);
    } else {
        item = int32_t(send(view, WIN_LB_GETCURSEL));
    }
    ctl::queue_view_event(context, view, UIEV_TLIST_ACTIVATED, uintptr_t(intptr_t(item)));
}

intptr_t command(ui_view *view, win_window *, uint32_t message, uintptr_t wparam, intptr_t)
{
    if (message != WIN_COMMAND || !view->instance)
        return 0;
    uint32_t notification = uint32_t(wparam >> 16);
    if (notification == WIN_LBN_SELCHANGE)
        notify_select(view->context, view, data_of(view));
    else if (notification == WIN_LBN_DBLCLK)
        activate(view->context, view, data_of(view), true);
    return 0;
}

int set_attrs(ut_context *context, ui_view *view, tlist_data *data, const ui_tlist_attrs *attrs)
{
    if (!attrs)
        return 0;
    if (attrs->mask & 0x2) {
        send(view, WIN_LB_RESETCONTENT);
        send(view, WIN_SETREDRAW, 0);
        for (int32_t i = 0; i < attrs->itemcnt; ++i) {
            const char *text = uizutStringText(context, &attrs->items[i]);
            intptr_t at = send(view, WIN_LB_INSERTSTRING, uintptr_t(i), reinterpret_cast<intptr_t>(text ? text : ""));
            if (at == WIN_LB_ERR)
                return 1;
            if (at == WIN_LB_ERRSPACE)
                return 12;
        }
        if (data->style == 2) {
            data->selection.clear();
            data->changed = -1;
            data->items = attrs->itemcnt;
        }
        if (int status = set_extent(context, view); status != 0)
            return status;
        send(view, WIN_SETREDRAW, 1);
        win_invalidate(view->system);
    }
    if (attrs->mask & 0x4) {
        if (data->style != 2) {
            int32_t first = attrs->selectioncnt > 0 ? attrs->selections[0] : -1;
            send(view, WIN_LB_SETCURSEL, uintptr_t(intptr_t(first)));
            data->current = first;
        } else {
            if (attrs->selectioncnt == int32_t(send(view, WIN_LB_GETCOUNT))) {
                send(view, WIN_LB_SETSEL, 1, -1);
            } else {
                send(view, WIN_LB_SETSEL, 0, -1);
                for (int32_t i = 0; i < attrs->selectioncnt; ++i)
                    send(view, WIN_LB_SETSEL, 1, attrs->selections[i]);
            }
            read_selection(view, data);
        }
    }
    return 0;
}

void layout(ut_context *context, ui_view *view, ui_size_request *query)
{
    ui_font *font = ctl::font_of(context, view);
    int line = font ? font->metrics.height : 16;
    int max_char = font ? gui::font_metrics(font).max_char_width : 0;
    int width = std::max(widest(context, view) + 2, max_char) + WIN_SCROLL_THICKNESS + 2;
    int lines = query->height == 0 ? int(send(view, WIN_LB_GETCOUNT)) : std::max(1, query->height / line);
    int minimum = lines * line, preferred = minimum;
    if (query->height != 0 && query->height % line != 0)
        preferred = (lines + 1) * line;
    ctl::answer_size(query, width, minimum);
    query->answer[1] = int16_t(minimum);
    query->answer[3] = int16_t(preferred);
}

constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;

int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return ctl::apply_kept_view_attrs(context, view, static_cast<ui_view_attrs *>(attrs), 0xFB57FE3Fu, 0xFF3u);
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *data = static_cast<tlist_data *>(instance);
    uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_DESTROY: {
        int result = uiezCallVWInstance(context, event, view);
        data->~tlist_data();
        ctl::free_view(context, view, data, nullptr);
        return result;
    }
    case UIEV_KEY: {
        uint32_t key = uint32_t(event->word[3]), modifiers = uint32_t(event->word[5]);
        int consumed = 0;
        if (key == 0) {
            consumed = !(modifiers & ~uint32_t(UIKY_SHIFT | UIKY_CAPS));
        } else if (key == WIN_VK_RETURN && modifiers == 0) {
            activate(context, view, data, false);
            consumed = 1;
        } else if (key == WIN_VK_RETURN || (key >= WIN_VK_PAGE_UP && key <= WIN_VK_DOWN)) {
            send(view, WIN_KEYDOWN, key);
            consumed = !(modifiers & UIKY_ALT);
        }
        if (consumed)
            event->word[7] = 1;
        return uivrcep(context, view, event, consumed);
    }
    case UIEV_SIZE_QUERY:
        layout(context, view, reinterpret_cast<ui_size_request *>(event->word[2]));
        return 0;
    case UIEV_TLIST_SELECTION: case UIEV_TLIST_ACTIVATED:
        return uiezCallVWInstance(context, event, view);
    default:
        return ctl::family_event(context, view, event);
    }
}

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role);

ui_view_class g_class = {
    {const_cast<char *>("tlist"), 5, 0x1F}, nullptr, create_entry, set_entry, ctl::get_entry, mask_entry,
    event_entry, 0, 8, 0, 0x331, ctl::plain_key_handler, command,
};

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role)
{
    auto *attrs = static_cast<const ui_tlist_attrs *>(family_attrs);
    auto *data = ctl::new_data<tlist_data>(context);
    if (!data)
        return nullptr;
    if (attrs && (attrs->mask & 0x1))
        data->style = attrs->selectstyle;
    auto fail = [&](ui_view *view) {
        data->~tlist_data();
        ctl::free_view(context, view, data, nullptr);
        return nullptr;
    };
    ui_view_attrs copy{};
    if (view_attrs)
        uivwzCopyAttrSet(context, &copy, static_cast<const ui_view_attrs *>(view_attrs));
    mask_entry(context, &copy);
    if (!(copy.mask & UIVA_BORDERED)) {
        copy.mask |= UIVA_BORDERED;
        copy.bordered = 1;
    }
    ui_view *view = gui::uivwzNew(context, parent->window, parent, &copy, view_class);
    if (!view)
        return fail(nullptr);
    view->role = role;
    // A list named in its request is found by that name, as every other control is.
    const auto *asked = static_cast<const ui_view_attrs *>(view_attrs);
    if (asked && (asked->mask & 0x80000000u) && (asked->mask2 & 0x40) &&
        gui::uivwzAdoptName(context, view, &asked->name) != 0)
        return fail(view);
    uint32_t style = WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_LBS_NOTIFY;
    if (data->style == 2)
        style |= WIN_LBS_EXTENDEDSEL;
    if (view->flags & VW_BORDERED)
        style |= WIN_STYLE_BORDER;
    if (!ctl::create_window(context, view, "listbox", style, uitlzMswWndProc))
        return fail(view);
    view->instance = data;
    if (!(copy.mask & UIVA_POSITION)) {
        copy.mask |= UIVA_POSITION;
        copy.x = copy.y = 0;
    }
    if (uivrs(context, view, &copy) != 0 || set_attrs(context, view, data, attrs) != 0 ||
        ctl::size_if_unset(context, view, &copy, 0x8, true) != 0)
        return fail(view);
    return view;
}

}  // namespace

extern "C" {

intptr_t uitlzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    static const ctl::family family{"listbox", false};
    intptr_t result = ctl::window_proc(family, window, message, wparam, lparam);
    if (message == WIN_NCPAINT && ctl::version_4())
        if (ui_view *view = ctl::view_of(window); view && view->saved_proc)
            uivwzDrawFrame(view->context, view);
    return result;
}

ui_view *uitlc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_tlist_attrs *attrs)
{
    return uivwc(context, &g_class, parent, view_attrs, const_cast<ui_tlist_attrs *>(attrs));
}

int uitls(ut_context *context, ui_view *view, const ui_tlist_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    if (attrs->mask & 0x1)
        return 4;
    return set_attrs(context, view, data_of(view), attrs);
}

int uitlg(ut_context *context, ui_view *view, ui_tlist_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    tlist_data *data = data_of(view);
    ui_string *items = nullptr;
    int32_t item_count = 0;
    if (attrs->mask & 0x2) {
        std::vector<std::string> texts = item_texts(view);
        if (!texts.empty()) {
            items = static_cast<ui_string *>(uiapcal(context, texts.size() * sizeof(ui_string)));
            if (!items)
                return 13;
            for (size_t i = 0; i < texts.size(); ++i) {
                if (int status = uizutStringExportText(context, &items[i], texts[i].c_str()); status != 0) {
                    for (size_t j = 0; j < i; ++j)
                        uizutStringFreeClient(context, &items[j]);
                    uiapcfr(context, items);
                    return status;
                }
            }
            item_count = int32_t(texts.size());
        }
    }
    int32_t *selections = nullptr;
    int32_t selection_count = 0;
    if (attrs->mask & 0x4) {
        std::vector<int32_t> chosen;
        if (data->style == 2)
            chosen = data->selection;
        else if (send(view, WIN_LB_GETCURSEL) >= 0)
            chosen.push_back(int32_t(send(view, WIN_LB_GETCURSEL)));
        if (!chosen.empty()) {
            selections = static_cast<int32_t *>(uiapcal(context, chosen.size() * sizeof(int32_t)));
            if (!selections) {
                for (int32_t j = 0; j < item_count; ++j)
                    uizutStringFreeClient(context, &items[j]);
                uiapcfr(context, items);
                return 13;
            }
            std::copy(chosen.begin(), chosen.end(), selections);
            selection_count = int32_t(chosen.size());
        }
    }
    if (attrs->mask & 0x1)
        attrs->selectstyle = data->style;
    if (attrs->mask & 0x2) {
        attrs->itemcnt = item_count;
        attrs->items = items;
    }
    if (attrs->mask & 0x4) {
        attrs->selectioncnt = selection_count;
        attrs->selections = selections;
    }
    return 0;
}

void uitlf(ut_context *context, ui_tlist_attrs *attrs)
{
    if (!attrs)
        return;
    if ((attrs->mask & 0x2) && attrs->items) {
        for (int32_t i = 0; i < attrs->itemcnt; ++i)
            uizutStringFreeClient(context, &attrs->items[i]);
        uiapcfr(context, attrs->items);
    }
    if ((attrs->mask & 0x4) && attrs->selectioncnt != 0)
        uiapcfr(context, attrs->selections);
}

uint32_t *uitlu(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= 0x7;
    return mask;
}

ui_view_class *uitlvc(ut_context *)
{
    return &g_class;
}

int uitlin(ut_context *context, ui_view *view, int32_t position, const ui_string *text)
{
    if (!view || !text)
        return 17;
    const char *chars = uizutStringText(context, text);
    intptr_t at = send(view, WIN_LB_INSERTSTRING, uintptr_t(intptr_t(position)),
                       reinterpret_cast<intptr_t>(chars ? chars : ""));
    if (at == WIN_LB_ERR || at == WIN_LB_ERRSPACE)
        return 1;
    tlist_data *data = data_of(view);
    if (data->style == 2) {
        ++data->items;
        read_selection(view, data);
    }
    return set_extent(context, view);
}

int uitldl(ut_context *context, ui_view *view, int32_t position, int32_t count)
{
    if (!view)
        return 17;
    for (int32_t i = position + count - 1; i >= position; --i)
        send(view, WIN_LB_DELETESTRING, uintptr_t(intptr_t(i)));
    tlist_data *data = data_of(view);
    if (data->style == 2) {
        read_selection(view, data);
        data->items -= count;
    }
    return set_extent(context, view);
}

int uitlda(ut_context *, ui_view *view)
{
    if (!view)
        return 17;
    tlist_data *data = data_of(view);
    if (data->style != 2) {
        send(view, WIN_LB_SETCURSEL, uintptr_t(intptr_t(-1)));
        return 0;
    }
    intptr_t result = send(view, WIN_LB_SETSEL, 0, -1);
    data->selection.clear();
    data->changed = -1;
    return result == WIN_LB_ERR ? 1 : 0;
}

int uitlse(ut_context *, ui_view *view, int32_t index)
{
    if (!view)
        return 17;
    tlist_data *data = data_of(view);
    if (data->style != 2)
        return send(view, WIN_LB_SETCURSEL, uintptr_t(intptr_t(index))) == WIN_LB_ERR ? 1 : 0;
    if (send(view, WIN_LB_SETSEL, 1, index) == WIN_LB_ERR)
        return 0;
    intptr_t second = send(view, WIN_LB_SETSEL, 1, index);
    read_selection(view, data);
    return second == WIN_LB_ERR ? 1 : 0;
}

int uitlds(ut_context *, ui_view *view, int32_t index)
{
    if (!view)
        return 17;
    tlist_data *data = data_of(view);
    if (data->style != 2) {
        if (send(view, WIN_LB_GETCURSEL) == index)
            send(view, WIN_LB_SETCURSEL, uintptr_t(intptr_t(-1)));
        return 0;
    }
    if (send(view, WIN_LB_SETSEL, 0, index) == WIN_LB_ERR)
        return 0;
    intptr_t second = send(view, WIN_LB_SETSEL, 0, index);
    read_selection(view, data);
    return second == WIN_LB_ERR ? 1 : 0;
}

int uitlgi(ut_context *context, ui_view *view, int32_t index, ui_string *out)
{
    if (!view)
        return 17;
    if (!out)
        return 0;
    // An index the list does not have is refused rather than read.
    intptr_t length = send(view, WIN_LB_GETTEXTLEN, uintptr_t(intptr_t(index)));
    if (length < 0)
        return 17;
    std::string text(size_t(length), '\0');
    send(view, WIN_LB_GETTEXT, uintptr_t(intptr_t(index)), reinterpret_cast<intptr_t>(text.data()));
    return uizutStringExportText(context, out, text.c_str()) == 0 ? 0 : 13;
}

int32_t uitlgc(ut_context *, ui_view *view)
{
    if (!view)
        return 0;
    intptr_t count = send(view, WIN_LB_GETCOUNT);
    return count == WIN_LB_ERR ? 0 : int32_t(count);
}

int uitlno(ut_context *context, ui_view *view)
{
    if (!view)
        return 17;
    return ctl::queue_view_event(context, view, UIEV_TLIST_SELECTION, 0);
}

}  // extern "C"
