// Form menus and form modes. Entry points: see iftmnu_menus.h.
//
// A form that names a menu module runs it in the menu runtime (forms/im), which puts the
// module's menu bar on the form's toolkit and takes its command numbers back. The default
// menu is the engine's own: its menu bar is the one the engine context keeps, and on a display
// it is also the toolkit's bar of the form's main window, whose choices come back to the
// engine as its commands (the Help menu's About as the toolkit's about request).
#include "iftmnu_menus.h"
#include "im.h"
#include "ip.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ifz.h"
#include "ifzgch_properties.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "iw.h"
#include "kolvane.h"

namespace {

struct table_entry {
    int32_t label;
    int32_t code;
};
struct table_menu {
    int32_t label;
    int32_t code;
    const table_entry *entries;
    int32_t count;
};
const table_entry kAction[] = {{2301, 74}, {2302, 36}, {2303, 31}, {2304, 79}, {2305, 32}};
const table_entry kEdit[] = {{2371, 32771}, {2372, 32772}, {2373, 32773}, {2374, 22}};
const table_entry kBlock[] = {{2311, 72}, {2312, 71}, {2313, 69}};
const table_entry kField[] = {{2321, 2}, {2322, 1}, {2323, 3}, {2324, 73}};
const table_entry kRecord[] = {{2331, 68}, {2332, 67}, {2335, 12}, {2336, 13}, {2337, 62},
                               {2338, 63}, {2339, 65}, {2340, 64}, {2341, 81}};
const table_entry kQuery[] = {{2351, 76}, {2352, 77}, {2353, 76}, {2354, 1000}, {2355, 80}, {2356, 66}};
// The last entry is the window system's About item: its label is the toolkit's own.
const table_entry kHelp[] = {{2361, 30}, {2362, 35}, {2363, 29}, {2364, 78}, {2365, 93}, {0, 32770}};
const table_menu kMenus[] = {
    {2300, 0, kAction, 5}, {2370, 0, kEdit, 4},  {2310, 0, kBlock, 3},         {2320, 0, kField, 4},
    {2330, 0, kRecord, 9}, {2350, 0, kQuery, 6}, {2360, 32769, kHelp, 6},
};
const int32_t kDisabledInQuery[] = {32, 36, 72, 71, 68, 67, 12, 13, 65, 64, 81, 76};

bool character_mode(pifgc c)
{
    return c->common->platform_kind == ICPL_CHARACTER || c->common->platform_kind == ICPL_BLOCK;
}

// A label message's text: the platform's own number first, the character-mode one else.
std::string label_text(pifgc c, int32_t number)
{
    if (number == 0) return "";
    char text[256];
    if (!character_mode(c))
        if (const char *t = ifgc_message_text(c, uint32_t(number + 1000), text, sizeof text, nullptr); t && *t) return t;
    const char *t = ifgc_message_text(c, uint32_t(number), text, sizeof text, nullptr);
    return t ? t : "";
}

// The label as shown: a single '&' marks the access key and goes, a doubled one shows as one.
void set_label(iftmnu_entry &e, const std::string &text)
{
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            shown += '&';
            ++i;
        } else if (text[i] == '&' && i + 1 < text.size()) {
            if (!e.access_key) {
                e.access_key = text[i + 1];
                e.flags |= IFTMNU_ACCESS_KEY;
            }
        } else {
            shown += text[i];
        }
    }
    e.label = strdup(shown.c_str());
}

// The toolkit's records of a menu tree, for the toolkit to make its menus from: each entry's
// code is its id, so that a choice comes back as the command (or, for the window system's
// kinds, as the toolkit's own request).
struct shown_records {
    std::vector<std::unique_ptr<ui_menu_item_record>> records;
    std::vector<std::unique_ptr<ui_menu_item_record *[]>> arrays;
};

ui_menu_description describe(shown_records &shown, const iftmnu_menu &m)
{
    ui_menu_description d{};
    if (m.count <= 0) return d;
    shown.arrays.emplace_back(new (std::nothrow) ui_menu_item_record *[size_t(m.count)]);
    ui_menu_item_record **items = shown.arrays.back().get();
    if (!items) return d;
    for (int32_t i = 0; i < m.count; ++i) {
        const iftmnu_entry &e = m.entries[i];
        auto *r = new (std::nothrow) ui_menu_item_record{};
        if (!r) return d;
        shown.records.emplace_back(r);
        r->mask = UIMIA_TYPE | UIMIA_ID | UIMIA_HIDDEN | UIMIA_ENABLED;
        r->id = uint16_t(e.code);
        r->hidden = e.hidden;
        r->enabled = e.enabled;
        if (e.label && *e.label) {
            r->mask |= UIMIA_LABEL;
            r->label.text = e.label;
            r->label.length = -1;
        }
        if (e.flags & IFTMNU_ACCESS_KEY) {
            r->mask |= UIMIA_MNEMONIC;
            r->mnemonic = static_cast<unsigned char>(e.access_key);
        }
        if (e.flags & IFTMNU_SUBMENU) {
            r->mask |= UIMIA_SUBMENU;
            r->submenu = describe(shown, e.submenu);
        }
        items[i] = r;
    }
    d.items = items;
    d.nitems = m.count;
    return d;
}

// Puts the tree on the toolkit's bar of the form's main window (none: takes the bar away).
// Headless and on character platforms the engine's record is the only bar.
void show_on_toolkit(pifgc c, iftmnu_menu *menu, iftmnu_menu *was)
{
    ut_context *tk = c->common ? c->common->application : nullptr;
    if (!tk || character_mode(c)) return;
    ui_window *root = nullptr;
    uiwsgr(tk, &root);
    ui_window *window = root ? nullptr : static_cast<ui_window *>(c->common->main_window);
    if (!root && !window) return;
    shown_records shown;
    const ui_menu_description bar = menu ? describe(shown, *menu) : ui_menu_description{};
    window ? uiwnsm(tk, window, &bar) : uiwssm(tk, &bar);
    if (was) was->on_toolkit = 0;
    if (menu) menu->on_toolkit = 1;
}

void free_menu(iftmnu_menu &m)
{
    for (int32_t i = 0; i < m.count; ++i) {
        std::free(m.entries[i].label);
        free_menu(m.entries[i].submenu);
    }
    delete[] m.entries;
    m = iftmnu_menu{};
}

iftmnu_menu *build(pifgc c)
{
    auto *top = new (std::nothrow) iftmnu_menu{};
    if (!top) return nullptr;
    top->count = int32_t(std::size(kMenus));
    top->entries = new (std::nothrow) iftmnu_entry[size_t(top->count)]{};
    if (!top->entries) return delete top, nullptr;
    for (int32_t m = 0; m < top->count; ++m) {
        iftmnu_entry &menu = top->entries[m];
        menu.code = kMenus[m].code;
        menu.flags = 10 | IFTMNU_SUBMENU;
        menu.marker = -1;
        menu.enabled = 1;
        set_label(menu, label_text(c, kMenus[m].label));
        menu.submenu.count = kMenus[m].count;
        menu.submenu.entries = new (std::nothrow) iftmnu_entry[size_t(kMenus[m].count)]{};
        if (!menu.submenu.entries) {
            menu.submenu.count = 0;
            continue;
        }
        for (int32_t i = 0; i < kMenus[m].count; ++i) {
            iftmnu_entry &e = menu.submenu.entries[i];
            e.code = kMenus[m].entries[i].code;
            e.flags = 10;
            e.marker = -1;
            e.enabled = 1;
            set_label(e, label_text(c, kMenus[m].entries[i].label));
        }
    }
    return top;
}

iftmnu_entry *find_in(const iftmnu_menu *m, int32_t code)
{
    for (int32_t i = 0; m && i < m->count; ++i) {
        if (!(m->entries[i].flags & IFTMNU_SUBMENU) && m->entries[i].code == code) return &m->entries[i];
        if (iftmnu_entry *e = find_in(&m->entries[i].submenu, code)) return e;
    }
    return nullptr;
}

}  // namespace

const iftmnu_entry *iftmnu_find_entry(pifgc c, int32_t code) { return find_in(c->default_menu, code); }

int32_t iftmnu_start_form_menu(pifgc c, ifxc *run, ifxc *, int32_t menu_flag, int32_t new_form, int32_t resume)
{
    const char *module = run ? run->menu_texts[0] : nullptr;
    if (!module || !*module) {
        iftmnu_clear_menu(c);
        return 1;
    }
    if (strcasecmp(module, "default") == 0) {
        if (new_form || resume || !c->menu_bar) iftmnu_default_menu(c, run);
        iftmnu_update_default_entries(c, run);
        c->menu_mode = IFTMNU_DEFAULT;
        return 1;
    }
    if (menu_flag)
        c->ifgc_flg |= IFGC_MENU_FLAG;
    else
        c->ifgc_flg &= ~IFGC_MENU_FLAG;
    // A named menu module runs in the menu runtime, beside the form.
    auto *menu = static_cast<pimgc>(c->menu);
    if (!menu) {
        if (!imad_start_menu_runtime(c, nullptr, nullptr, nullptr, module)) {
            if (c->current_run) ifzmsg_issue(c, 110, module);
            c->menu_mode = IFTMNU_NONE;
            iftmnu_clear_menu(c);
            return 0;
        }
        menu = static_cast<pimgc>(c->menu);
        c->menu_started = 1;
    }
    const int32_t kind = run->menu_type;
    const int32_t style = kind == 1 || kind == 52 ? 3 : kind == 2 || kind == 53 ? 2 : 1;
    // A new form's (or a full-screen menu's) list goes where the form's first window puts
    // its menus.
    if ((new_form || style == 2) && c->ifgc_cfm && c->ifgc_cfm->screen && !c->ifgc_cfm->screen->windows.empty())
        imtofs_set_menu_window_title(c, &c->ifgc_cfm->screen->windows.front());
    if (!imad_load_menu_module(menu, module, run->menu_texts[1], nullptr, style, 0)) {
        if (c->current_run) ifzmsg_issue(c, 111, module);
        c->menu_mode = IFTMNU_NONE;
        iftmnu_clear_menu(c);
        return 0;
    }
    c->menu_mode = IFTMNU_MODULE;
    if (c->common && c->common->application && !menu->toolkit) {
        // Where the window system has no root of its own (windows of a display), the bar is the
        // main window's.
        ui_window *root = nullptr;
        uiwsgr(c->common->application, &root);
        imad_attach_menu_bar(menu, c->common->application,
                             root ? nullptr : static_cast<ui_window *>(c->common->main_window));
    }
    return 1;
}

int32_t iftmnu_stop_menus(pifgc c)
{
    if (c->menu) imad_stop_menu_runtime(static_cast<pimgc>(c->menu));
    if (c->menu_mode == IFTMNU_DEFAULT || c->menu_mode == IFTMNU_OTHER) iftmnu_clear_menu(c);
    if (c->current_run) iftmnu_release_menu_state(c, c->current_run);
    c->menu_started = 0;
    return 1;
}

void iftmnu_clear_menu(pifgc c)
{
    c->menu_mode = IFTMNU_NONE;
    iftmnu_set_menu_bar(c, nullptr);
}

void iftmnu_default_menu(pifgc c, ifxc *)
{
    if (!c->default_menu) c->default_menu = build(c);
    c->menu_cached_query = -1;
    iftmnu_set_menu_bar(c, c->default_menu);
}

void iftmnu_free_default_menu(pifgc c)
{
    if (!c->default_menu) return;
    if (c->menu_bar == c->default_menu) c->menu_bar = nullptr;
    free_menu(*c->default_menu);
    delete c->default_menu;
    c->default_menu = nullptr;
}

void iftmnu_update_default_entries(pifgc c, ifxc *run)
{
    const int32_t query = run && (run->query_state & 1) ? 1 : 0;
    if (c->menu_cached_query == query) return;
    c->menu_cached_query = query;
    iftmnu_entry_attrs attrs{256, 0, !query};
    for (int32_t code : kDisabledInQuery) iftmnu_set_entry_state(c, code, &attrs);
    attrs.enabled = query;
    iftmnu_set_entry_state(c, 1000, &attrs);
    attrs.enabled = (c->ifgc_flg & IFGC_DEBUG) ? 1 : 0;
    iftmnu_set_entry_state(c, 93, &attrs);
    if (!character_mode(c)) {
        // Redisplay has nothing to do where the window system keeps the screen: it goes.
        const iftmnu_entry_attrs hidden{128, 1, 0};
        iftmnu_set_entry_state(c, 31, &hidden);
    }
    // The toolkit's bar shows the states the entries have now.
    if (c->default_menu && c->menu_bar == c->default_menu && c->default_menu->on_toolkit)
        show_on_toolkit(c, c->default_menu, nullptr);
}

void iftmnu_set_menu_bar(pifgc c, const iftmnu_menu *menu)
{
    // The application's single menu bar is the engine's record of it, and on a display the
    // toolkit's bar too.
    if (c->menu_bar == menu) return;
    const bool was_default = c->menu_bar && c->menu_bar == c->default_menu;
    c->menu_bar = menu;
    if (menu && menu == c->default_menu) show_on_toolkit(c, c->default_menu, nullptr);
    else if (was_default) show_on_toolkit(c, nullptr, c->default_menu);
}

void iftmnu_set_entry_state(pifgc c, int32_t code, const iftmnu_entry_attrs *attrs)
{
    // Every entry that carries the code (a command may sit in two places, as Enter Query does).
    std::function<void(iftmnu_menu *)> walk = [&](iftmnu_menu *m) {
        for (int32_t i = 0; m && i < m->count; ++i) {
            iftmnu_entry &e = m->entries[i];
            if (!(e.flags & IFTMNU_SUBMENU) && e.code == code) {
                if (attrs->mask & 256) e.enabled = attrs->enabled;
                if (attrs->mask & 128) e.hidden = attrs->hidden;
            }
            walk(&e.submenu);
        }
    };
    walk(const_cast<iftmnu_menu *>(c->menu_bar ? c->menu_bar : c->default_menu));
}

void iftmnu_save_menu_state(pifgc c, ifxc *run)
{
    if (!run) return;
    auto *state = static_cast<iftmnu_menu_state *>(run->menu_state);
    if (!state) state = new (std::nothrow) iftmnu_menu_state{};
    if (!state) return;
    state->bar = c->menu_bar;
    state->mode = c->menu_mode;
    run->menu_state = state;
    c->menu_bar = nullptr;
}

void iftmnu_restore_menu_state(pifgc c, ifxc *run)
{
    const auto *state = run ? static_cast<const iftmnu_menu_state *>(run->menu_state) : nullptr;
    c->menu_bar = state ? state->bar : nullptr;
    c->menu_mode = state ? state->mode : IFTMNU_NONE;
    c->menu_cached_query = -1;
}

void iftmnu_release_menu_state(pifgc c, ifxc *run)
{
    if (!run || !run->menu_state) return;
    iftmnu_restore_menu_state(c, run);
    delete static_cast<iftmnu_menu_state *>(run->menu_state);
    run->menu_state = nullptr;
}

void iftmnu_end_menu_session(pifgc c)
{
    if (c->menu)
        if (auto *language = static_cast<ipgch>(c->language)) ipfbv_end_menu_session(language);
}

void iftmnu_run_menu_startup(pifgc c)
{
    auto *menu = static_cast<pimgc>(c->menu);
    auto *language = static_cast<ipgch>(c->language);
    imin *module = menu ? menu->imgc_mdi : nullptr;
    if (!language || !module || module->startup_ran) return;
    module->startup_ran = true;
    // The menu's code runs in the menu's session; the form's session is current again after.
    language->form = c;
    ipfbv_exec_menu_item(language, module, 1);
}

int32_t iftmnu_is_menu_command(pifgc c, int32_t code)
{
    return c->menu_mode == IFTMNU_MODULE && (code == 28 || code >= 11000);
}

int32_t iftmnu_form_event(pifgc c, int32_t code)
{
    return c->menu_mode == IFTMNU_MODULE ? imad_form_event(static_cast<pimgc>(c->menu), c, code) : 0;
}

void iftmnu_refresh_menu_title(pifgc c)
{
    if (auto *menu = static_cast<pimgc>(c->menu)) imad_set_window_title(menu);
}

void iftmnu_flag_current_form()
{
    pifgc c = ifz_current_context();
    if (c && c->current_run)
        c->current_run->flags |= IFXC_MENU_AGAIN;
}

void iftmnu_hide_menu(pifgc c)
{
    if (character_mode(c)) c->menu_hidden = 1;
}

void iftmnu_show_menu(pifgc c)
{
    if (character_mode(c)) c->menu_hidden = 0;
    else iftmnu_refresh_menu_title(c);
}

int32_t iftmnu_menu_labels(pifgc c, int32_t code, char *menu_label, size_t menu_size, char *entry_label,
                           size_t entry_size)
{
    for (const table_menu &m : kMenus)
        for (int32_t i = 0; i < m.count; ++i) {
            if (m.entries[i].code != code) continue;
            char text[256];
            const char *menu = ifgc_message_text(c, uint32_t(m.label), text, sizeof text, nullptr);
            std::snprintf(menu_label, menu_size, "%s", menu ? menu : "");
            const char *entry = ifgc_message_text(c, uint32_t(m.entries[i].label), text, sizeof text, nullptr);
            std::snprintf(entry_label, entry_size, "%s", entry ? entry : "");
            return 0;
        }
    return 1;
}

int32_t iftmnu_menu_command(pifgc c, int32_t *code, const char *menu_label, const char *entry_label)
{
    *code = 0;
    for (const table_menu &m : kMenus) {
        char text[256];
        const char *menu = ifgc_message_text(c, uint32_t(m.label), text, sizeof text, nullptr);
        if (!menu || ics_compare(c->common, menu, std::strlen(menu), menu_label, std::strlen(menu_label), 1) != 0)
            continue;
        for (int32_t i = 0; i < m.count; ++i) {
            const char *entry = ifgc_message_text(c, uint32_t(m.entries[i].label), text, sizeof text, nullptr);
            if (entry && ics_compare(c->common, entry, std::strlen(entry), entry_label, std::strlen(entry_label), 1) == 0) {
                *code = m.entries[i].code;
                return 0;
            }
        }
    }
    return 1;
}

void iftmnu_help(pifgc c)
{
    const ifxc *run = c->current_run;
    if (run && run->item && run->item->hint && c->hint_state == 0) ifzsys_show_item_hint(c, run->item);
}

void iftmnu_print(pifgc c) { c->common->icgc_flg |= 0x40; }

int32_t iftmnu_cursor_mode_open(pifgc, ifxc *run) { return run->cursor_mode = IFXC_OPEN_AT_COMMIT, 0; }
int32_t iftmnu_cursor_mode_close(pifgc, ifxc *run) { return run->cursor_mode = IFXC_CLOSE_AT_COMMIT, 0; }
const char *iftmnu_cursor_mode(pifgc, const ifxc *run)
{
    return run->cursor_mode == IFXC_CLOSE_AT_COMMIT ? "CLOSE_AT_COMMIT" : "OPEN_AT_COMMIT";
}
int32_t iftmnu_form_switch_on(pifgc, ifxc *run) { return run->savepoint_mode = IFXC_SAVEPOINTS_ON, 0; }
int32_t iftmnu_form_switch_off(pifgc, ifxc *run) { return run->savepoint_mode = IFXC_SAVEPOINTS_OFF, 0; }
const char *iftmnu_form_switch(pifgc, const ifxc *run)
{
    return run->savepoint_mode == IFXC_SAVEPOINTS_OFF ? "PROPERTY_OFF" : "PROPERTY_ON";
}

int32_t iftmnu_set_mode_property(pifgc c, ifxc *run, int32_t value)
{
    switch (value) {
    case IFZGCH_FORM_OPEN_AT_COMMIT: return iftmnu_cursor_mode_open(c, run);
    case IFZGCH_FORM_CLOSE_AT_COMMIT: return iftmnu_cursor_mode_close(c, run);
    case IFZGCH_FORM_PROPERTY_ON: return iftmnu_form_switch_on(c, run);
    case IFZGCH_FORM_PROPERTY_OFF: return iftmnu_form_switch_off(c, run);
    default: return ifzmsg_issue(c, 28);
    }
}

int32_t iftmnu_key_map_has(const int32_t *, int32_t count, int32_t code) { return code >= 0 && code < count; }

int32_t iftmnu_key_map_kind(const int32_t *map, int32_t code) { return map[code]; }
