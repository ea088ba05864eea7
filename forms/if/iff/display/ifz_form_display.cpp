// Switching the display and the menus between forms, and bringing the screen in line with the
// cursor. A form run that calls, chains to, opens or goes over to another form hands its
// windows, its console and its menus over through these routines:
//
//   ifz_enter_form            a form starts: its menu (its own, or its caller's kept) and console
//   ifz_leave_form            a form ends: its caller's menus back (or taken over), its console gone
//   ifz_return_to_form        a form is current again after the one over it closed
//   ifz_reenter_form          an open form is made current again (Go_Form, Next_Form)
//   ifz_suspend_form_display  a caller hidden while a called form runs over it
//   ifz_resume_form_display   and shown again when it ends
//   ifz_show_form_window      the form's root window at the start of its run
//   ifz_sync_after_navigation the current item's canvas and window shown after the cursor moved
//   ifz_refresh_after_menu    the default menu's entries after a menu command
//   ifz_window_system_text    a text for the window system's text request
//
// The menu runtime holds one menu module at a time: a form whose menu is the module already
// loaded keeps it as it stands (with its place in its menus), any other module is loaded again.
// The default menu and "no menu" are the engine's own and cost nothing to put back.
#include <strings.h>

#include "ifz.h"
#include "iffix.h"
#include "iftbf_status.h"
#include "iftmnu_menus.h"
#include "ifzmac.h"
#include "im.h"
#include "iw.h"

namespace {

// The run of a form: the one its module was loaded for, else the current run for the current
// form (a form the host put together itself).
ifxc *run_of(pifgc c, const iffm *form)
{
    if (form && form->runtime && form->runtime->run) return form->runtime->run;
    return form && form == c->ifgc_cfm ? c->current_run : nullptr;
}

// The form that waits for this run to end, none for a top-level form or a form opened beside
// others.
ifxc *caller_of(const ifxc *run) { return run && (run->flags & IFXC_FORM_CALL) ? run->parent : nullptr; }

bool names_module(const char *module) { return module && *module && strcasecmp(module, "default") != 0; }

// Makes the run's menus the ones shown: the default menu or none from its texts; its menu
// module kept when it is the one loaded, else loaded again.
int32_t make_menus_current(pifgc c, ifxc *run, ifxc *previous)
{
    const char *module = run->menu_texts[0];
    const auto *menu = static_cast<const imgc *>(c->menu);
    if (names_module(module) && menu && menu->imgc_mdi && (menu->imgc_flg & IMGC_LOADED) &&
        strcasecmp(menu->imgc_mod, module) == 0) {
        c->menu_mode = IFTMNU_MODULE;
        return 1;
    }
    return iftmnu_start_form_menu(c, run, previous, 0, 0, 1);
}

// The caller's menu state: the one it kept while the form over it ran comes back.
void take_back_menu_state(pifgc c, ifxc *caller)
{
    if (caller->menu_state) iftmnu_release_menu_state(c, caller);
}

// The form's root window (definition flag 0x800), none for a form without one.
iwwn *root_window(const iffm *form) { return iwwnx_find_window_view(form, 13); }

}  // namespace

// ---- a form starts and ends

int32_t ifz_enter_form_run(pifgc c, ifxc *run, int32_t own_menu)
{
    iffm *form = run ? run->form : nullptr;
    if (!form) return 0;
    ifxc *caller = run->parent;
    if (own_menu || !caller) {
        // The menu the form's definition names; the caller keeps the one it shows until the
        // form ends.
        const char *names[3] = {};
        if (form->record && run->image)
            for (uint32_t i = 0; i < 3; ++i)
                iffix_resolve_text(run->image, iffix_word(form->record + 0x14 + 8 * i), &names[i]);
        if (const int32_t status = ifz_set_form_menu_texts(c, form, names[0], names[1], names[2], form->menu_type))
            return status;
        if (caller) iftmnu_save_menu_state(c, caller);
    } else {
        // The form shows what its caller shows, and hands it back at its end.
        if (const int32_t status = ifz_set_form_menu_texts(c, form, caller->menu_texts[0], caller->menu_texts[1],
                                                           caller->menu_texts[2], caller->menu_type))
            return status;
        run->menu_type = caller->menu_type;
    }
    iftbf_attach_console(c, form);
    return 0;
}

int32_t ifz_enter_form(pifgc c, int32_t own_menu) { return ifz_enter_form_run(c, run_of(c, c->ifgc_cfm), own_menu); }

void ifz_leave_form(pifgc c, int32_t restore)
{
    ifxc *run = c->current_run;
    iffm *form = run ? run->form : nullptr;
    if (!form) return;
    auto *menu = static_cast<imgc *>(c->menu);
    // The menu runtime keeps the module it holds while the forms trade menus.
    if (menu) menu->imgc_flg |= IMGC_HANDED_OVER;
    ifxc *caller = caller_of(run);
    if (caller) {
        if (restore) {
            take_back_menu_state(c, caller);
            make_menus_current(c, caller, run);
        } else {
            // The caller goes on with the menu the called form showed last (its own, kept
            // or replaced there).
            if (ifz_set_form_menu_texts(c, caller->form, run->menu_texts[0], run->menu_texts[1], run->menu_texts[2],
                                        run->menu_type) == 0)
                caller->menu_type = run->menu_type;
            iftmnu_save_menu_state(c, caller);
            take_back_menu_state(c, caller);
        }
    } else if (restore && (c->menu_mode != IFTMNU_NONE || c->menu)) {
        iftmnu_stop_menus(c);
    }
    if ((menu = static_cast<imgc *>(c->menu))) menu->imgc_flg &= ~IMGC_HANDED_OVER;
    run->flags &= ~IFXC_MENU_REPLACED;
    ifz_free_form_menu_texts(c, form);
    // The form's level of the console goes; the caller's line shows again.
    iftbf_detach_console(c, form);
    if (caller) {
        caller->flags |= IFXC_REDISPLAY;
        iftbf_request_status_update(c, IFTBF_ALL);
        ifmc_clear_busy(c);
    }
}

void ifz_return_to_form(pifgc c, iffm *form)
{
    ifxc *run = run_of(c, form);
    if (!run) return;
    take_back_menu_state(c, run);
    make_menus_current(c, run, nullptr);
    ifz_show_form_window(c, form);
    iftbf_show_console_window(c, form, 1);
}

void ifz_reenter_form(pifgc c, iffm *form)
{
    ifxc *run = run_of(c, form);
    if (!run) return;
    auto *menu = static_cast<imgc *>(c->menu);
    if (menu) menu->imgc_flg |= IMGC_HANDED_OVER;
    take_back_menu_state(c, run);
    make_menus_current(c, run, nullptr);
    if ((menu = static_cast<imgc *>(c->menu))) menu->imgc_flg &= ~IMGC_HANDED_OVER;
    run->flags |= IFXC_REDISPLAY;
}

// ---- a form hidden while another runs over it

void ifz_suspend_form_display(pifgc c, int32_t with_menus, iffm *form)
{
    ifxc *run = run_of(c, form);
    if (!run) return;
    if (iffi_item *item = run->record ? run->item : nullptr) {
        // The keyboard leaves the item for its window before the window goes.
        if (const iffix_item_type *type = iffix_item_type_of(c, item)) {
            if (type->leave_focus) type->leave_focus(c, item, 0);
            if (type->redisplay) type->redisplay(c, item);
        }
    }
    iweil_hide_form_windows(c, form);
    if (with_menus) iftmnu_hide_menu(c);
}

void ifz_resume_form_display(pifgc c, int32_t with_menus, iffm *form)
{
    ifxc *run = run_of(c, form);
    if (!run) return;
    if (with_menus) iftmnu_show_menu(c);
    iweil_show_remembered_windows(c, form);
    if (iwwn *root = root_window(form); root && (root->flags & IWWN_ON_SCREEN)) iwwnx_show_window(c, root, 1);
    run->flags |= IFXC_REDISPLAY;
    ifmc_show_hint(c, 0);
    iftbf_request_status_update(c, IFTBF_ALL);
}

void ifz_show_form_window(pifgc c, iffm *form)
{
    ifxc *run = run_of(c, form);
    if (!run) return;
    // A root window already on the screen (the main window a form before this one had) comes
    // forward; one still waiting is shown with the form's first synchronisation.
    if (iwwn *root = root_window(form); root && (root->flags & IWWN_ON_SCREEN)) iwwnx_show_window(c, root, 1);
    run->flags |= IFXC_REDISPLAY;
}

// ---- the screen after the cursor moved

void ifz_sync_after_navigation(pifgc c)
{
    ifxc *run = c->current_run;
    iffm *form = c->ifgc_cfm;
    iw_screen *screen = form ? form->screen : nullptr;
    if (!run || !screen) return;
    iffi_item *item = run->item;
    if (item && run->record && (item != screen->shown_item || run->record != screen->shown_record)) {
        screen->shown_item = item;
        screen->shown_record = run->record;
        screen->shown_number = run->record_number;
    }
    iwvch *canvas = item ? iwwn_item_canvas(c, item) : nullptr;
    const bool redisplay = (run->flags & IFXC_REDISPLAY) != 0;
    run->flags &= ~IFXC_REDISPLAY;
    if (!canvas) return;
    iwwn *window = (canvas->flags & IWVC_IN_ROOT) ? nullptr : canvas->iwvc_wnd;
    // The same canvas, still on the screen: nothing to bring forward.
    if (canvas == screen->shown_canvas && (canvas->flags & (IWVC_DISPLAYED | IWVC_DEFERRED)) && !redisplay) return;
    iwvch *previous = screen->shown_canvas;
    screen->shown_canvas = canvas;
    iwwn *left = previous && !(previous->flags & IWVC_IN_ROOT) ? previous->iwvc_wnd : nullptr;
    // A window the form hides when the cursor leaves it goes when the cursor is elsewhere.
    if (previous && left && left != window && iwwn_hide_on_exit(left)) iwwnx_hide_window(c, left);
    if (window && !(window->flags & IWWN_SHOWN)) iwwnx_show_window(c, window, 0);
    if (window && (canvas->flags & IWVC_KIND) == IWVC_CONTENT) {
        // The window's content becomes the canvas the cursor is on.
        if (window->current != canvas) iweil_view_activate(c, window, canvas);
    } else {
        iwwn_show_view(c, canvas, !(canvas->flags & IWVC_NOT_RAISED));
    }
    // The window the cursor came into comes forward.
    if (window && (window != left || redisplay) && (window->flags & IWWN_ON_SCREEN)) iwwnx_show_window(c, window, 1);
}

// ---- menus and the window system

void ifz_refresh_after_menu(pifgc c)
{
    if (c->menu_mode == IFTMNU_DEFAULT) iftmnu_update_default_entries(c, c->current_run);
}

void ifz_window_system_text(pifgc c, const char *text)
{
    if (c && c->common) itbt_window_system_text(c->common, text, 0, 1);
}
