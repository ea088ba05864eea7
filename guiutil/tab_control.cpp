// The tab control (class "tabcontrol", uctc): a row of tabs, one per item, the index of the
// current one, and a set of page views below the control's parent view, named in its
// attributes, of which only the current tab's is shown. The user changes the tab with a click
// on the row (the owner hears the derived event UC_TAB_CLICKED) or with the Left and Right
// keys. The control stands in front of its parent's event handler to draw the frame round
// the pages.
//
// Entry points: uctcvc, uctcsu, uctcc, uctcs, uctcg, uctcf, uctcu, uctcsi, uctcgi, uctcnp; the
// class's resource entries (save and load of the view and of its attributes) are registered
// with the resource manager when the class is.
#include "dostrim.h"

#include "langsupport.h"
#include "rem.h"
#include "rem_ui.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr uint16_t kFirstColumns = 3;
// Toolkit key symbols of the keys that move between tabs.
constexpr uint32_t kLeft = 8, kRight = 9;

struct tab_record {
    ui_view *view = nullptr;
    std::vector<std::string> items, pages;   // own copies of the labels and page names
    uint16_t index = 0;
    int16_t press_x = 0;
    int16_t height = 0;
    ui_event_callback parent_handler = nullptr;
    void *parent_data = nullptr;
    int32_t highlight = -1, shadow = -1;     // colour indexes
    ui_font *font = nullptr, *current_font = nullptr;
    int32_t select_pending = 0;
    int16_t tab_width = 0;
    uint16_t columns = kFirstColumns;
    // the control's language: labels and page names are kept in its character set
    std::unique_ptr<unsigned char[]> language_memory;
    ls_env *language = nullptr;
    ls_handle handle{};
    ~tab_record() { if (language) ls_env_end(language); }
};

// The language of the session (NLS_LANG), else the runtime's default one.
bool open_language(tab_record *r)
{
    char setting[256];
    if (ls_default_setting(setting, sizeof setting) != 0)
        return false;
    r->language_memory.reset(new (std::nothrow) unsigned char[ls_env_size()]);
    if (!r->language_memory)
        return false;
    auto *env = reinterpret_cast<ls_env *>(r->language_memory.get());
    if (ls_env_init(env, setting) != 0 && ls_env_init(env, "AMERICAN_AMERICA.US7ASCII") != 0)
        return false;
    r->language = env;
    const ls_handle *h = ls_env_default_handle(env);
    if (!h)
        return false;
    r->handle = *h;
    return true;
}

tab_record *record_of(ut_context *context, ui_view *view)
{
    if (!view || uivwgc(context, view) != uctcvc(context))
        return nullptr;
    return static_cast<tab_record *>(uivrgi(view));
}

std::string text_of(const ui_string &s)
{
    if (!s.text)
        return {};
    return s.length < 0 ? std::string(s.text) : std::string(s.text, size_t(s.length));
}

int16_t margin_of(const tab_record *r) { return int16_t(r->height / 4); }

int16_t width_of(ut_context *context, ui_view *view)
{
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    uivwg(context, view, &size);
    return size.width;
}

// The width of one tab on the row: the row shared among the items, or among the columns
// when there are fewer items.
int16_t per_tab(ut_context *context, const tab_record *r)
{
    const int32_t across = width_of(context, r->view) - 2 * margin_of(r);
    const int32_t share = std::max<int32_t>(int32_t(r->items.size()), r->columns);
    return int16_t(share > 0 ? across / share + 1 : across + 1);
}

ui_view *parent_of(ut_context *context, const tab_record *r) { return uivwgp(context, r->view); }

// A view's own font, else the application's default font.
ui_font *font_of(ut_context *context, ui_view *view)
{
    ui_view_attrs font{};
    font.mask = UIVA_FONT;
    uivwg(context, view, &font);
    return font.font ? static_cast<ui_font *>(font.font) : uiwsgf(context);
}

// Shows the current tab's page and hides the others; with no page for the index, the page
// that was current before (when named) is hidden.
void show_pages(ut_context *context, tab_record *r, const std::string &before)
{
    ui_view *scope = parent_of(context, r);
    auto find = [&](const std::string &name) -> ui_view * {
        if (name.empty())
            return nullptr;
        if (ui_view *known = remuvf(context, scope, name.c_str()))
            return known;
        // views the resource manager never loaded are found by their toolkit names
        ui_string wanted{const_cast<char *>(name.c_str()), int32_t(name.size()), 0};
        return uivwfn(context, scope, &wanted);
    };
    auto shown = [&](ui_view *v) {
        ui_view_attrs a{};
        a.mask = UIVA_MASK2;
        a.mask2 = UIVA2_MAPPED;
        uivwg(context, v, &a);
        return a.mapped != 0;
    };
    if (r->index < r->pages.size()) {
        for (size_t i = 0; i < r->pages.size(); ++i) {
            ui_view *page = find(r->pages[i]);
            if (!page)
                continue;
            if (i == r->index && !shown(page))
                uivwmt(context, page);
            else if (i != r->index && shown(page))
                uivwut(context, page);
        }
    } else if (ui_view *page = find(before); page && shown(page)) {
        uivwut(context, page);
    }
}

void redraw(ut_context *context, ui_view *view) { uivwad(context, view, nullptr); }

// ---- Drawing -----------------------------------------------------------------------------

void line(ut_context *context, int32_t colour, int x1, int y1, int x2, int y2)
{
    uigrsf(context, colour);
    uiolin(context, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
}

// One tab from the bottom of the view up to the margin (the current one two pixels higher),
// its corners cut, lit on the left and top and shaded on the right, its label centred.
void draw_tab(ut_context *context, tab_record *r, size_t i, int16_t per, bool current, bool focused,
              int32_t foreground)
{
    const int left = margin_of(r) + int(i) * per, right = left + per - 1;
    const int top = margin_of(r) - (current ? 2 : 0), bottom = r->height - 1;
    const int32_t background = uigrgb(context);
    uigrsf(context, background);
    ui_rect inside{int16_t(left + 1), int16_t(top + 1), int16_t(per - 2), int16_t(bottom - top)};
    uiofrt(context, &inside);
    line(context, r->highlight, left, bottom, left, top + 2);
    line(context, r->highlight, left, top + 2, left + 2, top);
    line(context, r->highlight, left + 2, top, right - 2, top);
    line(context, foreground, right - 2, top, right, top + 2);
    line(context, foreground, right, top + 2, right, bottom);
    line(context, r->shadow, right - 1, top + 2, right - 1, bottom);
    const std::string &label = r->items[i];
    ui_font *font = current ? r->current_font : r->font;
    const int32_t width = uitxma(context, label.c_str(), int32_t(label.size()), font, 0, 1);
    const int baseline = r->height * 3 / 4 - (current && focused ? 2 : 0);
    uigrsf(context, foreground);
    uiotx(context, label.c_str(), int32_t(label.size()), font, int16_t(left + (per - width) / 2), int16_t(baseline), -1);
    if (current && focused) {
        // the focus frame: dotted, inset three pixels from the tab's sides
        ui_string dotted{const_cast<char *>("gray50"), 6, 0};
        uigrsp(context, &dotted);
        const int fx = left + 3, fy = margin_of(r) + 1, fw = per - 6, fh = r->height - margin_of(r) - 6;
        for (auto [x1, y1, x2, y2] : {std::tuple{fx, fy, fx + fw, fy}, std::tuple{fx + fw, fy, fx + fw, fy + fh},
                                      std::tuple{fx + fw, fy + fh, fx, fy + fh}, std::tuple{fx, fy + fh, fx, fy}})
            uiolin(context, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
        ui_string solid{const_cast<char *>("solid"), 5, 0};
        uigrsp(context, &solid);
    }
}

void draw_tabs(ut_context *context, tab_record *r)
{
    const int16_t width = width_of(context, r->view), margin = margin_of(r);
    if (r->tab_width == 0) {
        int32_t widest = 0;
        for (const std::string &label : r->items)
            widest = std::max(widest, uitxma(context, label.c_str(), int32_t(label.size()), r->current_font, 0, 1));
        const int32_t across = width - 2 * margin;
        r->columns = uint16_t(widest + 10 > 0 ? std::max(across / (widest + 10), 0) : 0);
        r->tab_width = int16_t(r->columns ? across / r->columns : across);
    }
    const int32_t foreground = uigrgf(context), background = uigrgb(context);
    uigrsf(context, background);
    ui_rect all{0, 0, width, r->height};
    uiofrt(context, &all);
    const int16_t per = per_tab(context, r);
    const bool focused = uifso(context, nullptr) == r->view;
    for (size_t i = r->items.size(); i-- > 0;)
        if (i != r->index)
            draw_tab(context, r, i, per, false, focused, foreground);
    if (r->index < r->items.size())
        draw_tab(context, r, r->index, per, true, focused, foreground);
    // the lit line along the bottom, broken by the current tab
    const int start = margin + int(r->index) * per, end = start + per;
    line(context, r->highlight, margin, r->height - 1, start, r->height - 1);
    if (size_t(r->index) + 1 < std::max<size_t>(r->items.size(), r->columns))
        line(context, r->highlight, end, r->height - 1, width - margin, r->height - 1);
    uigrsf(context, foreground);
}

// The tabs are drawn into a pixmap of the view's size and copied onto the view in one piece,
// so that the row never flickers through its background while the tabs are redrawn.
void paint(ut_context *context, tab_record *r)
{
    const int16_t width = std::max<int16_t>(1, width_of(context, r->view));
    const int16_t height = std::max<int16_t>(1, r->height);
    const int32_t foreground = uigrgf(context), background = uigrgb(context);
    ui_pixmap_request made{0x1, width, height, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &made);
    // the view's own drawing, begun for the expose, gives way to the pixmap's
    if (!pixmap || uivwde(context) != 0 || uisfdb(context, pixmap) != 0) {
        draw_tabs(context, r);
        if (pixmap)
            uipmd(context, pixmap);
        return;
    }
    uigrsf(context, foreground);
    uigrsb(context, background);
    draw_tabs(context, r);
    uisfde(context);
    if (uivwdb(context, r->view) == 0) {
        const ui_rect all{0, 0, width, height};
        const ui_point at{0, 0};
        uiopm(context, pixmap, &all, &at);
    }
    uipmd(context, pixmap);
}

// The frame round the pages, drawn over the parent: from the control's margin to the end of
// the last tab column, and from below the tabs to the bottom of the control's area.
void draw_page_frame(ut_context *context, tab_record *r)
{
    ui_view_attrs place{};
    place.mask = UIVA_POSITION | UIVA_SIZE;
    uivwg(context, r->view, &place);
    const int16_t margin = margin_of(r);
    const int left = place.x + margin, top = place.y + margin + 2;
    const int right = place.x + margin + per_tab(context, r) * std::max<int>(int(r->items.size()), r->columns);
    const int bottom = place.y + place.height - margin;
    if (uivwdb(context, parent_of(context, r)) != 0)
        return;
    const int32_t foreground = uigrgf(context);
    line(context, foreground, left, bottom, right, bottom);
    line(context, foreground, right, top, right, bottom);
    line(context, r->highlight, left, top, left, bottom);
    line(context, r->shadow, left + 1, bottom - 1, right - 1, bottom - 1);
    line(context, r->shadow, right - 1, top, right - 1, bottom - 1);
    uigrsf(context, foreground);
    uivwde(context);
}

// ---- Events ------------------------------------------------------------------------------

int parent_handler(ut_context *context, ui_event *event, void *user)
{
    auto *r = static_cast<tab_record *>(user);
    const uint32_t code = uint32_t(event->word[0]);
    if (code == UIEV_RESIZE)
        redraw(context, parent_of(context, r));
    else if (code == UIEV_EXPOSE)
        draw_page_frame(context, r);
    return r->parent_handler ? r->parent_handler(context, event, r->parent_data) : 0;
}

// The control stands in front of its parent's handler, once.
void take_over_parent(ut_context *context, tab_record *r)
{
    ui_view *parent = parent_of(context, r);
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    uivwg(context, parent, &handler);
    // Controls on one parent chain their handlers; a control already in the chain (in front
    // or behind another one) stays where it is, so that the chain never closes into a cycle.
    ui_event_callback callback = handler.callback;
    void *data = handler.user_data;
    for (int guard = 0; callback == parent_handler && guard < 1000; ++guard) {
        auto *link = static_cast<tab_record *>(data);
        if (link == r)
            return;
        callback = link->parent_handler;
        data = link->parent_data;
    }
    r->parent_handler = handler.callback;
    r->parent_data = handler.user_data;
    handler.callback = parent_handler;
    handler.user_data = r;
    uivws(context, parent, &handler);
    redraw(context, parent);
}

void give_parent_back(ut_context *context, tab_record *r)
{
    ui_view *parent = parent_of(context, r);
    if (!parent)
        return;
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    uivwg(context, parent, &handler);
    if (handler.callback != parent_handler || handler.user_data != r) {
        // behind another control: that one's saved pair skips this record from now on
        void *data = handler.user_data;
        for (ui_event_callback callback = handler.callback; callback == parent_handler;) {
            auto *link = static_cast<tab_record *>(data);
            if (link->parent_handler == parent_handler && link->parent_data == r) {
                link->parent_handler = r->parent_handler;
                link->parent_data = r->parent_data;
                return;
            }
            callback = link->parent_handler;
            data = link->parent_data;
        }
        return;
    }
    handler.callback = r->parent_handler;
    handler.user_data = r->parent_data;
    uivws(context, parent, &handler);
}

void select(ut_context *context, tab_record *r, uint16_t index)
{
    uc_tab_attrs change{};
    change.mask = 0x2;
    change.value_index = index;
    uctcs(context, r->view, &change);
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *r = static_cast<tab_record *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    if (!r)
        return uiezCallVWInstance(context, event, view);
    switch (code) {
    case UIEV_SIZE_QUERY:
        if (auto *query = reinterpret_cast<ui_size_request *>(event->word[2])) {
            const int16_t w = width_of(context, view);
            query->answer[0] = query->answer[2] = query->width ? query->width : w;
            query->answer[1] = query->answer[3] = query->height ? query->height : r->height;
        }
        [[fallthrough]];
    case UIEV_CREATED:
        take_over_parent(context, r);
        show_pages(context, r, {});
        redraw(context, view);
        return uiezCallVWInstance(context, event, view);
    case UIEV_DESTROY: {
        const int result = uiezCallVWInstance(context, event, view);
        give_parent_back(context, r);
        delete r;
        return result;
    }
    case UIEV_RESIZE: {
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        uivwg(context, view, &size);
        r->height = size.height;
        r->tab_width = 0;
        redraw(context, view);
        return uiezCallVWInstance(context, event, view);
    }
    case UIEV_FOCUS_PATH_IN:
    case UIEV_FOCUS_PATH_OUT:
        redraw(context, view);
        return uiezCallVWInstance(context, event, view);
    case UIEV_KEY: {
        const uint32_t symbol = uikycts(context, uint32_t(event->word[3]));
        const size_t count = r->items.size();
        if (count && symbol == kRight)
            select(context, r, uint16_t((r->index + 1) % count));
        else if (count && symbol == kLeft)
            select(context, r, uint16_t(r->index == 0 ? count - 1 : r->index - 1));
        event->word[7] = 1;
        return 1;
    }
    case UIEV_BUTTON_DOWN: {
        r->press_x = int16_t(event->word[2]);
        if (r->press_x != 0) {
            // left of the margin the difference wraps to a large value: no tab
            const uint16_t from_margin = uint16_t(r->press_x - margin_of(r));
            const int16_t per = per_tab(context, r);
            const uint32_t tab = per > 0 ? from_margin / uint32_t(per) : UINT32_MAX;
            if (tab < r->items.size() && tab != r->index) {
                r->select_pending = 1;
                select(context, r, uint16_t(tab));
            }
            uifst(context, view);
        }
        ui_event clicked{};
        clicked.word[0] = UC_TAB_CLICKED;
        clicked.word[1] = reinterpret_cast<uintptr_t>(view);
        return uiezCallVWInstance(context, &clicked, view);
    }
    case UIEV_EXPOSE:
        paint(context, r);
        return 1;
    default:
        return (code & 0x8000) ? uiezCallVWInstance(context, event, view) : 0;
    }
}

// The common view attributes go through the toolkit's own set and get.
int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return uivrs(context, view, static_cast<ui_view_attrs *>(attrs));
}

int get_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return uivrg(context, view, static_cast<ui_view_attrs *>(attrs));
}

// A text in the control's character set: a string that names another set is converted.
std::string converted(const tab_record *r, const ui_string &s)
{
    std::string text = text_of(s);
    if (!s.charset || s.charset == ls_charset_id(&r->handle) || text.empty())
        return text;
    const ls_handle *from = ls_handle_of_charset(s.charset, r->language);
    const int ratio = from ? ls_conversion_ratio(&r->handle, from, r->language) : 0;
    if (ratio <= 0)
        return text;
    std::string out(text.size() * size_t(ratio) + 1, '\0');
    const size_t n = ls_convert(out.data(), &r->handle, out.size(), text.data(), from, text.size(), r->language);
    if (n == 0)
        return text;
    out.resize(n);
    return out;
}

// Copies toolkit strings into texts of the record; false when a copy cannot be made.
bool copy_entries(const tab_record *r, const ui_string *entries, uint16_t count, std::vector<std::string> *into)
{
    try {
        std::vector<std::string> copies;
        for (uint16_t i = 0; entries && i < count; ++i)
            copies.push_back(converted(r, entries[i]));
        into->swap(copies);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Fresh client copies of texts, in an array of the application's allocator.
int export_entries(ut_context *context, const std::vector<std::string> &texts, uint16_t *count, ui_string **out)
{
    *count = 0;
    *out = nullptr;
    if (texts.empty())
        return 0;
    auto *array = static_cast<ui_string *>(uiapcal(context, texts.size() * sizeof(ui_string)));
    if (!array)
        return 13;
    std::memset(array, 0, texts.size() * sizeof(ui_string));
    for (size_t i = 0; i < texts.size(); ++i)
        if (uizutStringExportText(context, &array[i], texts[i].c_str()) != 0) {
            for (size_t j = 0; j < i; ++j)
                uizutStringFreeClient(context, &array[j]);
            uiapcfr(context, array);
            return 13;
        }
    *count = uint16_t(texts.size());
    *out = array;
    return 0;
}

void free_entries(ut_context *context, uint16_t count, ui_string **entries)
{
    for (uint16_t i = 0; *entries && i < count; ++i)
        uizutStringFreeClient(context, &(*entries)[i]);
    uiapcfr(context, *entries);
    *entries = nullptr;
}

// ---- Resource form ------------------------------------------------------------------------
// Under the view's node, "attrs" holds "valueindex" and the lists "items" and "pages", one
// child per entry with its text as "str".

rem_node *find_or_create(ut_context *context, rem_node *start, const char *path)
{
    rem_node *n = remnfd(context, start, path);
    return n ? n : remnct(context, start, path);
}

bool save_list(ut_context *context, rem_node *attrs, const char *key, const ui_string *entries, uint16_t count)
{
    // the list is cleared and written again, each entry appended as the new last child
    if (!remncl(context, attrs, key))
        return false;
    const std::string tail = std::string(key) + ".@tail";
    for (uint16_t i = 0; i < count; ++i) {
        rem_node *entry = remnct(context, attrs, tail.c_str());
        const ui_string &s = entries[i];
        const int32_t length = !s.text ? 0 : s.length < 0 ? int32_t(std::strlen(s.text)) : s.length;
        if (!entry || !remnss(context, entry, "str", s.text ? s.text : "", length, s.charset))
            return false;
    }
    return true;
}

int32_t save_attrs(ut_context *context, ui_palette *, void *record, rem_node *start, const char *path)
{
    const auto *a = static_cast<const uc_tab_attrs *>(record);
    rem_node *object = find_or_create(context, start, path);
    rem_node *attrs = object ? find_or_create(context, object, "attrs") : nullptr;
    if (!a || !attrs)
        return 1;
    if ((a->mask & 0x2) && !remnsu2(context, attrs, "valueindex", a->value_index))
        return 1;
    if ((a->mask & 0x1) && !save_list(context, attrs, "items", a->items, a->item_count))
        return 1;
    if ((a->mask & 0x4) && !save_list(context, attrs, "pages", a->pages, a->page_count))
        return 1;
    return 0;
}

int32_t save_view(ut_context *context, ui_view *view, rem_node *start, const char *path)
{
    if (int32_t status = remugsv(context, view, start, path))
        return status;
    uc_tab_attrs a{};
    a.mask = 0x7;
    if (uctcg(context, view, &a) != 0)
        return 1;
    const int32_t status = save_attrs(context, nullptr, &a, start, path);
    uctcf(context, &a);
    return status;
}

// Reads the entries of a list in order; an entry without a readable text stays empty.
bool load_list(ut_context *context, rem_node *attrs, const char *key, uint16_t *count, ui_string **out)
{
    *count = 0;
    *out = nullptr;
    rem_node *list = remnfd(context, attrs, key);
    const int16_t children = list ? remnnc(context, list, "") : 0;
    if (children <= 0)
        return false;
    auto *array = static_cast<ui_string *>(uiapcal(context, size_t(children) * sizeof(ui_string)));
    if (!array)
        return false;
    std::memset(array, 0, size_t(children) * sizeof(ui_string));
    uint16_t n = 0;
    for (rem_node *entry = remnfd(context, list, "@first"); entry && n < uint16_t(children);
         entry = remnfd(context, entry, "@next")) {
        ut_tkstring text{};
        if (remngsg(context, entry, "str", &text) == 0 && text.text) {
            uizutStringExportText(context, &array[n], text.text);
            remcfr(context, text.text);
        } else {
            uizutStringExportText(context, &array[n], "");
        }
        ++n;
    }
    *count = n;
    *out = array;
    return n > 0;
}

int32_t load_attrs(ut_context *context, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<uc_tab_attrs *>(record);
    rem_node *object = remnfd(context, start, path);
    rem_node *attrs = object ? remnfd(context, object, "attrs") : nullptr;
    if (!a || !attrs)
        return 1;
    *a = uc_tab_attrs{};
    if (remngu2(context, attrs, "valueindex", &a->value_index) == 0)
        a->mask |= 0x2;
    if (load_list(context, attrs, "items", &a->item_count, &a->items))
        a->mask |= 0x1;
    else
        uiapcfr(context, a->items), a->items = nullptr;
    if (load_list(context, attrs, "pages", &a->page_count, &a->pages))
        a->mask |= 0x4;
    else
        uiapcfr(context, a->pages), a->pages = nullptr;
    return 0;
}

int32_t load_view(ut_context *context, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    if (!view)
        return 1;
    *view = nullptr;
    ui_palette *palette = uiwngp(context, parent ? uivwgw(context, parent) : nullptr);
    rem_generic_attrs generic{};
    if (int32_t status = remugla(context, palette, &generic, start, path))
        return status;
    uc_tab_attrs a{};
    const int32_t status = load_attrs(context, palette, &a, start, path);
    if (status == 0) {
        *view = uctcc(context, parent, &generic.view, &a);
        if (*view && generic.mapped == 1)
            uivwmp(context, *view);
    }
    remugfr(context, &generic.view);
    uctcf(context, &a);
    return status ? status : (*view ? 0 : 1);
}

void register_resource_entries(ut_context *context, ui_string *name)
{
    rem_class_registration r{};
    r.mask = 0x37;
    r.save_view = save_view;
    r.save_attrs = save_attrs;
    r.load_view = load_view;
    r.load_attrs = load_attrs;
    r.size = int32_t(sizeof(uc_tab_attrs));
    // without a running resource manager the class simply has no resource form
    remucss(context, name, &r);
}

}  // namespace

extern "C" {

ui_view_class *uctcvc(ut_context *context)
{
    ui_string name{const_cast<char *>("tabcontrol"), 10, 0};
    if (ui_view_class *known = uivcfd(context, &name))
        return known;
    ui_class_attrs attrs{};
    attrs.mask = 0x1 | 0x8 | 0x10 | 0x40;
    attrs.name = name;
    attrs.set = set_entry;
    attrs.get = get_entry;
    attrs.event = event_entry;
    ui_view_class *made = uivcc(context, &attrs);
    if (made)
        register_resource_entries(context, &name);
    return made;
}

int uctcsu(ut_context *context)
{
    return uctcvc(context) ? 0 : 1;
}

ui_view *uctcc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const uc_tab_attrs *attrs)
{
    ui_view_class *view_class = uctcvc(context);
    if (!view_class || !parent)
        return nullptr;
    auto *r = new (std::nothrow) tab_record{};
    if (!r)
        return nullptr;
    if (!open_language(r)) {
        delete r;
        return nullptr;
    }
    ui_view_attrs request{};
    if (view_attrs)
        request = *view_attrs;
    // a tab stop that takes the focus and paints its own background
    request.mask |= UIVA_FLAG_A | UIVA_FOCUSABLE | UIVA_TAB_STOP;
    request.flag_a = request.focusable = request.tab_stop = 1;
    const bool sized = request.mask & (0x8 | 0x10);
    if (!sized) {
        ui_extent extent{};
        uitxme(context, "Xj", 2, font_of(context, parent), 0, 1, -1, &extent);
        request.mask |= UIVA_SIZE;
        request.width = width_of(context, parent);
        request.height = int16_t(extent.height * 22 / 10);
    }
    ui_view *view = uivwc(context, view_class, parent, &request, r);
    if (!view) {
        delete r;
        return nullptr;
    }
    r->view = view;
    ui_view_attrs got{};
    got.mask = UIVA_SIZE;
    uivwg(context, view, &got);
    r->height = got.height;
    // the highlight stands out against a white parent
    ui_view_attrs back{};
    back.mask = UIVA_BACKGROUND;
    uivwg(context, parent, &back);
    ui_colour colour{};
    colour.mask = 0x2;
    uicofi(context, uiwsdp(context), back.background, &colour);
    const bool white = colour.red == 65535 && colour.green == 65535 && colour.blue == 65535;
    r->highlight = white ? uiwsfc(context, 49512, 49512, 49512) : uiwsfc(context, 65535, 65535, 65535);
    r->shadow = uiwsfc(context, 30000, 30000, 30000);
    ui_font *base = font_of(context, view);
    ui_font_request medium{};
    medium.mask = 0x10;
    medium.weight = 5;
    ui_font *derived = base ? uifnde(context, base, &medium) : nullptr;
    r->font = r->current_font = derived ? derived : base;
    if (attrs && uctcs(context, view, attrs) != 0) {
        uivwd(context, view);
        return nullptr;
    }
    return view;
}

int uctcs(ut_context *context, ui_view *view, const uc_tab_attrs *attrs)
{
    tab_record *r = record_of(context, view);
    if (!r || !attrs)
        return 17;
    const std::string before = r->index < r->pages.size() ? r->pages[r->index] : std::string();
    if ((attrs->mask & 0x2) && attrs->value_index != r->index) {
        r->index = attrs->value_index;
        redraw(context, view);
        if (r->select_pending) {
            uiwssy(context);
            r->select_pending = 0;
        }
    }
    if (attrs->mask & 0x1) {
        if (!copy_entries(r, attrs->items, attrs->item_count, &r->items))
            return 13;
        if (r->index >= r->items.size())
            r->index = 0;
        r->tab_width = 0;
        redraw(context, view);
    }
    if ((attrs->mask & 0x4) && !copy_entries(r, attrs->pages, attrs->page_count, &r->pages))
        return 13;
    show_pages(context, r, before);
    return 0;
}

int uctcg(ut_context *context, ui_view *view, uc_tab_attrs *attrs)
{
    tab_record *r = record_of(context, view);
    if (!r || !attrs)
        return 17;
    if (attrs->mask & 0x2)
        attrs->value_index = r->index;
    if ((attrs->mask & 0x1) && export_entries(context, r->items, &attrs->item_count, &attrs->items) != 0)
        return 13;
    if ((attrs->mask & 0x4) && export_entries(context, r->pages, &attrs->page_count, &attrs->pages) != 0) {
        if (attrs->mask & 0x1)
            free_entries(context, attrs->item_count, &attrs->items);
        return 13;
    }
    return 0;
}

void uctcf(ut_context *context, uc_tab_attrs *attrs)
{
    if (!attrs)
        return;
    if (attrs->mask & 0x1)
        free_entries(context, attrs->item_count, &attrs->items);
    if (attrs->mask & 0x4)
        free_entries(context, attrs->page_count, &attrs->pages);
}

void uctcu(ut_context *, uc_tab_attrs *) {}

int uctcsi(ut_context *context, ui_view *view, uint16_t index)
{
    uc_tab_attrs change{};
    change.mask = 0x2;
    change.value_index = index;
    return uctcs(context, view, &change);
}

uint16_t uctcgi(ut_context *context, ui_view *view)
{
    tab_record *r = record_of(context, view);
    return r ? r->index : 0;
}

int uctcnp(ut_context *context, ui_view *view, ui_view *page)
{
    tab_record *r = record_of(context, view);
    if (!r || !page)
        return 17;
    // The page is named as the resource manager knows it, else by its toolkit name.
    char known[64] = {0};
    remuvgn(context, page, known);
    std::string name = known;
    if (name.empty()) {
        ui_view_attrs a{};
        a.mask = UIVA_MASK2;
        a.mask2 = UIVA2_NAME;
        if (uivwg(context, page, &a) == 0) {
            name = text_of(a.name);
            uivwf(context, &a);
        }
    }
    for (size_t i = 0; i < r->items.size(); ++i)
        if (!name.empty() && r->items[i] == name)
            return uctcsi(context, view, uint16_t(i));
    return 1;
}

}  // extern "C"
