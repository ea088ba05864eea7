// The command loop: function codes bound to routines per screen state, the queue drained
// command by command, a chosen entry carried out by its command kind (engine command, form
// run, host command, submenu, macro, menu code), the accept step of the application list and
// of a menu, and the logon loop. Host commands from a macro need the host-command privilege
// like those typed at the prompt, and the values substituted into them go in quoted.
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "ic.h"
#include "im.h"
#include "it.h"
#include "kolvane.h"
#include "sif.h"

namespace {

int32_t refuse(pimgc c, int32_t number)
{
    imad_set_message(c, number);
    imad_show_message(c, c->imgc_msg);
    return 0;
}

int32_t exit_menu(pimgc c)
{
    c->imgc_flg |= IMGC_LEAVE;
    return 1;
}

int32_t previous_menu(pimgc c)
{
    if (c->imgc_state == 3 && c->imgc_dep >= 2 && !(c->imgc_flg & IMGC_PULLDOWN)) {
        --c->imgc_dep;
        return imad_enter_menu(c, nullptr);
    }
    if (c->imgc_dep <= 1 && !(c->imgc_flg & IMGC_EMBEDDED)) return imad_back_to_application_list(c);
    return refuse(c, 200);
}

int32_t main_menu(pimgc c)
{
    if (c->imgc_state == 2 || c->imgc_dep <= 1) {
        c->imgc_dep = c->imgc_state == 2 ? 0 : 1;
        return refuse(c, 200);
    }
    c->imgc_dep = 1;
    return imad_enter_menu(c, nullptr);
}

int32_t application_menu(pimgc c) { return imad_back_to_application_list(c); }

int32_t toggle_where(pimgc c)
{
    c->imgc_flg ^= IMGC_WHERE;
    imma_where_line(c);
    return 1;
}

int32_t toggle_debug(pimgc c)
{
    if (!(c->imgc_flg & IMGC_DEBUG) && !c->imgc_cdn) {
        c->imgc_flg &= ~IMGC_SHOW_COMMANDS;
        return refuse(c, 200);
    }
    c->imgc_flg ^= IMGC_SHOW_COMMANDS;
    imad_set_message(c, (c->imgc_flg & IMGC_SHOW_COMMANDS) ? 111 : 112);
    imad_show_message(c, c->imgc_msg);
    return 1;
}

// Runs a host command whose "&XY" references are substituted as quoted shell words.
int32_t run_host_text(pimgc c, const char *text)
{
    char command[513];
    if (!imlc_substitute_params(c, text, command, sizeof command, 1)) return refuse(c, 263);
    // The command may take the terminal: the window system stops updating the display first.
    imad_suspend_window_system(c);
    const int32_t status = c->host.host_command ? c->host.host_command(c->host.data, command)
                                                : sif_run_and_wait(command, 1);
    return status == 0 ? 1 : 0;
}

int32_t os_command(pimgc c)
{
    if (!(c->imgc_flg & IMGC_OSCMD) || !c->imgc_otx) return refuse(c, 200);
    const int32_t ok = run_host_text(c, c->imgc_otx);
    delete[] c->imgc_otx;
    c->imgc_otx = nullptr;
    return ok;
}

int32_t background_menu(pimgc c)
{
    if (!(c->imgc_flg & IMGC_BGM) && !c->imgc_cdn) return refuse(c, 200);
    const int32_t n = c->imgc_code - 11010 + 1;
    imme *bgm = imad_find_menu_by_name(c, nullptr, "BGM", 0);
    if (!bgm) return refuse(c, 204);
    const bool secured = c->imgc_mdi && c->imgc_mdi->role_security;
    int32_t counted = 0;
    imen *node = bgm->first;
    for (; node && node->menu == bgm && node->name[0]; node = node->next) {
        if (!secured || (node->state.word & (IMEN_SHOWN_UNPRIVILEGED | IMEN_ALLOWED))) ++counted;
        if (counted == n) break;
    }
    if (counted != n || !node) return refuse(c, 204);
    if (secured && !(node->state.word & IMEN_ALLOWED)) return refuse(c, 257);
    if (node->kind() == 1) return refuse(c, 209);
    return node->command ? imma_execute_entry(c, node->command) : 1;
}

int32_t nothing(pimgc) { return 1; }

// CLRSTACK: the commands still queued, of this macro and of those before it, are dropped.
int32_t clear_queue(pimgc c)
{
    imad_free_command_lists(c, &c->imgc_que);
    return 1;
}

// DISP and NODISP: whether the screen is synchronised after each command of the loop.
int32_t display_on(pimgc c)
{
    c->imgc_flg |= IMGC_DISPLAY;
    return 1;
}

int32_t display_off(pimgc c)
{
    c->imgc_flg &= ~IMGC_DISPLAY;
    return 1;
}

// REDISP: the menus shown again as they stand.
int32_t redisplay(pimgc c)
{
    imad_update_display(c);
    return 1;
}

int32_t show_keys(pimgc c) { return imad_show_keys(c) == 0 ? 1 : 0; }

// The entry a shown number names in a menu (hidden entries and separators not counted), as
// the number of its command entry in the menu's command list; 0 when there is none.
int32_t command_number(imme *menu, long shown)
{
    int32_t k = 0;
    for (imen *node = menu ? menu->first : nullptr; node && node->menu == menu && node->name[0]; node = node->next) {
        if (node->hidden || node->kind() == 3 || ++k != shown) continue;
        int32_t i = 1;
        for (imce *e = menu->commands ? menu->commands->first : nullptr; e; e = e->next, ++i)
            if (e == node->command) return i;
        return 0;
    }
    return 0;
}

// ACCEPT: the full-screen choice field's text is the choice; elsewhere the choice as it stands.
int32_t accept(pimgc c)
{
    imme *menu = c->imgc_cmu;
    if ((c->imgc_flg & IMGC_FULLSCREEN) && c->choice_field && menu && menu->idy && menu->idy->mnu)
        return imtofs_accept_choice(c, menu->idy->mnu, c->choice_field, nullptr);
    return imma_accept(c);
}

// HELP: the hint of the current field in the dialog states, an entry's help in a menu.
int32_t help(pimgc c)
{
    if (c->imgc_state == 2) return refuse(c, 215);
    if (c->imgc_state != 3) {
        if (!c->imgc_cif || c->imgc_cif->hint.empty()) return refuse(c, 215);
        imad_show_hint(c, 0, c->imgc_cif->hint.c_str());
        return 1;
    }
    c->imgc_cif = c->imgc_prm[IMPRM_SO];
    imme *menu = c->imgc_cmu;
    long shown = 0;
    if ((c->imgc_flg & IMGC_FULLSCREEN) && menu && menu->idy && menu->idy->mnu) {
        shown = imtofs_current_number(c, menu->idy->mnu);
    } else {
        // "n" or "menu-n" as the choice field holds it.
        std::string text(c->imgc_so);
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        const size_t dash = text.rfind('-');
        if (dash != std::string::npos) {
            menu = imad_find_menu_by_name(c, nullptr, text.substr(0, dash).c_str(), 0);
            text = text.substr(dash + 1);
        }
        char *end = nullptr;
        shown = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end) shown = 0;
    }
    if (!menu || !menu->commands) return refuse(c, 220);
    return imlc_show_entry_help(c, menu->commands, command_number(menu, shown));
}

int32_t move_item(pimgc c)
{
    if (!(c->imgc_flg & IMGC_FULLSCREEN)) return refuse(c, 233);
    imme *menu = c->imgc_dep ? c->imgc_stk[c->imgc_dep] : nullptr;
    if (menu && menu->idy && menu->idy->mnu) imtofs_move(c, menu->idy->mnu, c->imgc_code == 21 ? 6 : 7);
    return 1;
}

const imsm_function kMenuTable[] = {
    {24, exit_menu},         {11005, previous_menu}, {11006, main_menu},      {11004, application_menu},
    {11002, toggle_where},   {11003, toggle_debug},  {11007, os_command},     {11008, os_command},
    {11010, background_menu}, {11011, background_menu}, {11012, background_menu}, {11013, background_menu},
    {11014, background_menu}, {11015, background_menu}, {11016, background_menu}, {11017, background_menu},
    {11018, background_menu}, {11019, background_menu}, {21, move_item},       {22, move_item},
    {-6, nothing},           {27, imlc_ask_queued_params}, {11021, imlc_ask_menu_params},
    {11020, imlc_ask_application_params}, {16, redisplay},  {25, display_on},
    {26, display_off},       {-4, nothing},          {-9, clear_queue},       {11001, nothing},
    {-8, nothing},           {18, exit_menu},        {14, show_keys},         {30, help},              {36, accept},
    {11009, imlc_show_background_menu},
    {-99, nullptr},
};

}  // namespace

const imsm_function *imsm_find_function(pimgc, int32_t, int32_t code)
{
    for (const imsm_function *f = kMenuTable; f->code != -99; ++f)
        if (f->code == code) return f;
    return nullptr;
}

int32_t imsm_call_function(pimgc c, const imsm_function *f) { return f && f->routine ? f->routine(c) : 0; }

int32_t imma_dialog_key_event(pimgc c, const ui_event *event, int32_t *code, int32_t group, int32_t *used)
{
    *code = 0;
    *used = 0;
    const hicgc services = c->imgc_icc;
    if (!services || !event || !ittb_keymap_search(services, group)) return 0;
    // A window's key event carries the key's values one word earlier than a view's.
    const ut_key key = event->word[0] == 8203
                           ? ut_key{{uint32_t(event->word[2]), uint32_t(event->word[3]), uint32_t(event->word[4]), 0}}
                           : ittb_event_key(event->word);
    int32_t bound = 0;
    switch (ittb_keymap_lookup(services, group, &key, &bound)) {
    case ITTB_KEY_BOUND: break;
    case ITTB_KEY_PREFIX: *used = 1; return 0;  // the key starts a sequence: the next one ends it
    default: return 0;
    }
    if (bound == ITTB_FN_KEY_LIST) {
        ittb_key_list_window(services, group, 0, imad_filter_key_list, c, c->imgc_vst ? 1 : 0);
        *used = 1;
        return 0;
    }
    if (bound == IMSM_APLMENU && (c->imgc_flg & IMGC_NO_BAR)) {
        // Without a menu bar the application-menu key shows the menus as the bar menu.
        imlc_run_bar_menu(c);
        *used = 1;
        return 0;
    }
    *code = bound;
    return bound;
}

int32_t imte_run_window_code(pimgc c, int32_t code, ui_event *)
{
    // Engine key functions typed in a menu window stand for the menu's own commands.
    if (code < 11000 || code > 11049 || (code == IMSM_APLMENU && (c->imgc_flg & IMGC_NO_BAR))) {
        if (code == ITTB_FN_ACCEPT) code = 36;
        else if (code == ITTB_FN_EXIT) code = 24;
        else if (code == ITTB_FN_HELP) code = 30;
        else return 0;
    }
    // EXIT and ACCEPT end the menu's own window first: the dialog is cancelled or accepted,
    // the help and background windows close.
    if (c->imgc_vst && (code == 24 || code == 36)) {
        if (c->imgc_vst == 2) {
            code == 24 ? imlc_cancel_param_dialog(c) : (void)imlc_accept_param_dialog(c);
        } else {
            imma_close_help_window(c);
        }
        c->imgc_vst = 0;
        return 1;
    }
    const int32_t kept = c->imgc_code;
    c->imgc_code = code;
    const imsm_function *f = imsm_find_function(c, c->imgc_state, code);
    if (!f) {
        c->imgc_code = kept;
        return 0;
    }
    return imsm_call_function(c, f);
}

int32_t imlc_run_command(pimgc c)
{
    for (;;) {
        if (!c->imgc_que) return 1;
        if (!imad_run_next_command(c, c->imgc_que)) {
            if (c->imgc_flg & IMGC_FROZEN) return 1;
            imad_drop_command_list(c, &c->imgc_que);
            continue;
        }
        if (c->imgc_code == IMAD_REFUSED) {
            imad_free_command_lists(c, &c->imgc_que);
            return 0;
        }
        const imsm_function *f = imsm_find_function(c, c->imgc_state, c->imgc_code);
        if (!f || !imsm_call_function(c, f)) {
            imad_free_command_lists(c, &c->imgc_que);
            return 0;
        }
        // With DISP on, each command's effect is on the screen before the next one runs.
        if (c->imgc_flg & IMGC_DISPLAY) imad_sync_display(c);
        if (c->imgc_flg & IMGC_LEAVE) return 1;
    }
}

int32_t imlc_run_menu_with_params(pimgc c, const char *text, imce *)
{
    if (!imad_parse_macro_text(c, text)) return 0;
    // The macro's commands run as a loop of their own inside the one that chose the entry, with
    // the screen synchronised only at its end.
    const uint32_t display = c->imgc_flg & IMGC_DISPLAY;
    c->imgc_flg &= ~IMGC_DISPLAY;
    const int32_t ok = imlc_run_command(c);
    c->imgc_flg |= display;
    if (!ok) imad_free_command_lists(c, &c->imgc_que);
    return ok;
}

int32_t imsm_run_menu_loop(pimgc c)
{
    int32_t ok = 1;
    while (ok && !(c->imgc_flg & IMGC_LEAVE) && c->imgc_que) ok = imlc_run_command(c);
    return ok;
}

int32_t imsl_start_session(pimgc c)
{
    c->imgc_state = 2;
    c->imgc_dep = 0;
    c->imgc_cmu = nullptr;
    c->imgc_cif = c->imgc_prm[IMPRM_SO];
    return imad_build_application_display(c);
}

int32_t imma_execute_entry(pimgc c, imce *entry)
{
    if (!entry) return 0;
    // A code entry's stored code is its command, whatever text it keeps beside it.
    if (entry->kind == IMCK_CODE && entry->encoded && c->host.run_entry_code)
        return c->host.run_entry_code(c->host.data, entry) == 0 ? 1 : 0;
    if (entry->command.empty()) {
        c->imgc_flg |= IMGC_NO_COMMAND;
        return 1;
    }
    c->imgc_flg &= ~IMGC_NO_COMMAND;
    char text[513];
    switch (entry->kind) {
    case IMCK_ENGINE: {
        char *end = nullptr;
        const long code = std::strtol(entry->command.c_str(), &end, 10);
        if (!c->host.engine_command || end == entry->command.c_str()) return 0;
        return c->host.engine_command(c->host.data, int32_t(code)) == 0 ? 1 : 0;
    }
    case IMCK_FORM:
        imlc_substitute_params(c, entry->command.c_str(), text, sizeof text);
        if (!c->host.run_form) return 0;
        c->imgc_flg |= IMGC_FORM_RUNS | IMGC_READING;
        {
            const int32_t status = c->host.run_form(c->host.data, text);
            c->imgc_flg &= ~(IMGC_FORM_RUNS | IMGC_READING);
            return status == 0 ? 1 : 0;
        }
    case IMCK_HOST:
        return run_host_text(c, entry->command.c_str());
    case IMCK_MENU: {
        imme *menu = imad_find_menu_by_name(c, nullptr, entry->command.c_str(), 0);
        if (!menu) {
            imad_set_message(c, 260, entry->command.c_str());
            imad_show_message(c, c->imgc_msg);
            return 0;
        }
        return imad_enter_menu(c, menu);
    }
    case IMCK_MACRO:
        return imlc_run_menu_with_params(c, entry->command.c_str(), entry);
    case IMCK_CODE:
        imlc_substitute_params(c, entry->command.c_str(), text, sizeof text);
        return c->host.run_code && c->host.run_code(c->host.data, text) == 0 ? 1 : 0;
    default:
        return 0;
    }
}

int32_t imad_enter_menu(pimgc c, imme *menu)
{
    if (menu) {
        if (c->imgc_dep + 1 > IMAD_MAX_DEPTH) return refuse(c, 202);
        c->imgc_stk[++c->imgc_dep] = menu;
    }
    if (c->imgc_dep < 1 || !c->imgc_stk[c->imgc_dep]) return 0;
    c->imgc_cmu = c->imgc_stk[c->imgc_dep];
    c->imgc_state = 3;
    return imad_show_menu(c, c->imgc_cmu, 1);
}

int32_t imad_back_to_application_list(pimgc c)
{
    c->imgc_dep = 0;
    c->imgc_cmu = nullptr;
    c->imgc_state = 2;
    return 1;
}

namespace {

// Opens the chosen application: its privileges become the context's, its module is loaded
// and its starting menu entered.
int32_t open_application(pimgc c, imapl_entry *e)
{
    imapp *app = e->module;
    c->imgc_cap = app;
    c->imgc_flg &= ~0x7u;
    for (uint32_t i = 0; i < 3; ++i)
        if (app->privilege[i]) c->imgc_flg |= 1u << i;
    c->imgc_prm[IMPRM_AD]->value = app->directory;
    imin *previous = nullptr;
    imad_shared_module *shared = nullptr;
    bool candidate = false;
    const char *file = app->file[0] ? app->file : app->name;
    const bool opened = !(c->imgc_flg & IMGC_HANDED_OVER) || !c->imgc_mdi;
    if (opened) {
        if (imlc_open_module_keeping(c, file, app->directory[0] ? app->directory : nullptr, &previous) != 0) return 0;
        const hicgc services = c->imgc_icc;
        if ((c->imgc_flg & IMGC_PULLDOWN) && (!services || services->platform_kind != ICPL_MOTIF)) {
            shared = imad_find_shared_by_name(c, file);
            // Only an image of the same shape can show another's menus.
            if (shared && (shared->owner->menu_count != c->imgc_mdi->menu_count ||
                           shared->owner->node_count != c->imgc_mdi->node_count))
                shared = nullptr;
            candidate = !shared;
        }
    }
    imin *m = c->imgc_mdi;
    if (shared) {
        if (!imad_new_menu_view(c, shared)) {
            imad_release_instance(c, previous);
            return 0;
        }
        m->sharing = IMIN_BORROWS;
        m->module->menus = shared->owner->module->menus;
        m->module->nodes = shared->owner->module->nodes;
        imme *start = c->imgc_smn[0] ? imad_find_menu_by_name(c, nullptr, c->imgc_smn, 0) : nullptr;
        if (!start) start = imad_find_menu_by_name(c, nullptr, m->name.c_str(), 0);
        c->imgc_tmu = start ? start : m->module->menus;
        c->imgc_bgm = imad_find_menu_by_name(c, nullptr, "BGM", 0);
    } else if (!imad_build_menus(c)) {
        imad_release_instance(c, previous);
        return 0;
    }
    if (candidate && m->sharing == IMIN_SHAREABLE) {
        imad_shared_module *record = imad_all_menus_built(c, m) ? imad_new_shared_module(c, m) : nullptr;
        if (record)
            std::snprintf(record->name, sizeof record->name, "%.512s", file);
        else
            m->sharing &= ~IMIN_SHAREABLE;
    } else if (!candidate && !shared && opened) {
        m->sharing &= ~IMIN_SHAREABLE;
    }
    imad_release_instance(c, previous);
    // The roles that allowed entries granted their privileges to the application.
    for (uint32_t i = 0; i < 3; ++i)
        if (app->privilege[i]) c->imgc_flg |= 1u << i;
    imad_update_display(c);
    imme *start = c->imgc_tmu;
    if (!start) return refuse(c, 247);
    c->imgc_dep = 0;
    c->imgc_pmu = start;
    return imad_enter_menu(c, start);
}

}  // namespace

int32_t imma_accept(pimgc c)
{
    // The parameter dialog answered: the menu goes on from its choice state.
    if (c->imgc_state == 7) {
        c->imgc_state = 3;
        return 1;
    }
    if (c->imgc_state == 4 || c->imgc_state == 5) {
        c->imgc_pr1 = 1;
        c->imgc_state = 3;
        c->imgc_cif = c->imgc_prm[IMPRM_SO];
        imad_thaw_queue(c);
        return 1;
    }
    const std::string choice(c->imgc_so);
    const size_t first = choice.find_first_not_of(' ');
    const std::string text = first == std::string::npos ? "" : choice.substr(first, choice.find_last_not_of(' ') - first + 1);
    if (c->imgc_state == 2) {
        char *end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end) {
            imad_set_message(c, 205, text.c_str());
            imad_show_message(c, c->imgc_msg);
            return 0;
        }
        imapl_entry *e = c->imgc_apr->first;
        for (long i = 1; e && i < n; ++i) e = e->next;
        if (n < 1 || !e) {
            c->imgc_chn = -1;
            return refuse(c, 203);
        }
        c->imgc_chn = int32_t(n);
        if (e->kind == 6) {
            if (!imad_parse_macro_text(c, e->command.c_str())) return 0;
            return imlc_run_command(c);
        }
        return open_application(c, e);
    }
    // In a menu: "n" or "menu-n" chooses an entry of the current menu or of the named one; a
    // menu's name alone enters that menu.
    imme *menu = c->imgc_cmu;
    std::string number = text;
    const size_t dash = text.rfind('-');
    const bool numeric = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!numeric) {
        if (c->imgc_smn[0] && !(c->imgc_flg & IMGC_START_FROM_MODULE)) return refuse(c, 248);
        c->imgc_cif = c->imgc_prm[IMPRM_SO];
        if (dash == std::string::npos) {
            imme *named = imad_find_menu_by_name(c, nullptr, text.c_str(), 0);
            return named ? imad_enter_menu(c, named) : refuse(c, 203);
        }
        menu = imad_find_menu_by_name(c, nullptr, text.substr(0, dash).c_str(), 0);
        number = text.substr(dash + 1);
    }
    char *end = nullptr;
    const long n = std::strtol(number.c_str(), &end, 10);
    if (!menu || number.empty() || *end) return refuse(c, 203);
    int32_t k = 0;
    for (imen *node = menu->first; node && node->menu == menu && node->name[0]; node = node->next) {
        if (node->hidden || node->kind() == 3) continue;
        if (++k != n) continue;
        if (!(node->state.word & IMEN_ALLOWED) || !node->enabled) return refuse(c, 257);
        c->imgc_chn = int32_t(n);
        if (c->choice_typed && c->host.typed_choice && c->imgc_mdi && c->imgc_mdi->module) {
            const ptrdiff_t index = node - c->imgc_mdi->module->nodes;
            if (index >= 0 && index < c->imgc_mdi->node_count)
                c->host.typed_choice(c->host.data, IMAD_ENTRY_BASE + int32_t(index));
        }
        return imma_execute_entry(c, node->command);
    }
    return refuse(c, 203);
}

void imad_dispatch_code(pimgc c, int32_t code)
{
    if (c->imgc_mdi && c->imgc_mdi->module) {
        if (code == 32784 && c->imgc_mdi->module->special4) code = c->imgc_mdi->module->special4;
        if (code == 32770 && c->imgc_mdi->module->special6) code = c->imgc_mdi->module->special6;
    }
    if (code < IMAD_ENTRY_BASE) {
        if (code < 11000 || code > 11049) return;
        c->imgc_code = code;
        imsm_call_function(c, imsm_find_function(c, c->imgc_state, code));
        return;
    }
    // A menu choice ends the parameter dialog still open beside the menu.
    if (c->imgc_vst == 2) imlc_cancel_param_dialog(c);
    c->imgc_cif = c->imgc_prm[IMPRM_SO];
    const int32_t index = code - IMAD_ENTRY_BASE;
    if (c->imgc_state == 2) {
        std::snprintf(c->imgc_so, sizeof c->imgc_so, "%d", index + 1);
    } else {
        if (!c->imgc_mdi || index >= c->imgc_mdi->node_count) return;
        imen *nodes = c->imgc_mdi->module->nodes;
        imen *node = &nodes[index];
        imad_menu_view *view = imad_find_menu_view(c, c->imgc_mdi);
        // Check and radio entries change their marks in the bar's items too; an instance
        // that shows shared menus keeps the change as its view's own.
        auto redraw = [&](imen &n) {
            if (!n.state.item) return;
            n.state.item->state = n.checked;
            imad_set_menu_item(c, n.state.item->id, n.state.item);
            if (!view) return;
            imsm_override *o = imsm_get_override(c, view, n.state.item->id);
            if (!o) return;
            if (o->flags & IMSM_CHECKED) {
                o->flags &= uint16_t(~(IMSM_CHECKED | IMSM_CHECKED_ON));
                if (!(o->flags & (IMSM_CHECKED | IMSM_VISIBLE | IMSM_ENABLED | IMSM_LABEL)))
                    imsm_remove_override(c, view, o);
            } else {
                o->flags |= uint16_t(IMSM_CHECKED | (n.checked ? IMSM_CHECKED_ON : 0));
            }
        };
        if (node->kind() == 1 && !(c->imgc_flg & IMGC_FULLSCREEN)) {
            node->checked = !node->checked;
            redraw(*node);
        }
        if (node->kind() == 2 && !(c->imgc_flg & IMGC_FULLSCREEN) && !node->checked) {
            for (int32_t i = 0; i < c->imgc_mdi->node_count; ++i)
                if (imen &other = nodes[i]; other.menu == node->menu && other.kind() == 2 && other.group == node->group && other.checked) {
                    other.checked = 0;
                    redraw(other);
                }
            node->checked = 1;
            redraw(*node);
        }
        int32_t visible = 0;
        for (imen *n = node->menu ? node->menu->first : nullptr; n && n != node; n = n->next)
            if (!n->hidden && n->kind() != 3) ++visible;
        std::snprintf(c->imgc_so, sizeof c->imgc_so, "%.28s-%d", node->menu ? node->menu->name : "", visible % 1000 + 1);
    }
    imma_accept(c);
}

int32_t imzlts_logon_loop(pimgc c, int32_t (*logon)(void *, const char *, const char *), void *data)
{
    for (c->imgc_lgn = 1; c->imgc_lgn <= 3; ++c->imgc_lgn) {
        if (logon && logon(data, c->imgc_un, c->imgc_pw) == 0) {
            imad_wipe(c->imgc_pw, sizeof c->imgc_pw);
            return 1;
        }
        imad_wipe(c->imgc_pw, sizeof c->imgc_pw);
        c->imgc_cif = c->imgc_prm[IMPRM_UN];
    }
    const char *text = imad_message_text(c, 213);
    imsm_exit_argument(c, text, int32_t(std::strlen(text)));
    imad_show_message(c, text);
    c->imgc_code = 24;
    c->imgc_flg |= IMGC_LEAVE;
    return 0;
}
