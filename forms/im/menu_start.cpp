// Starting the menu runtime for a form, loading the menu module the form names (its starting
// menu, role and style), form events handed in, the pending commands run, and the stop.
// The form engine reaches the menu through these entries and the menu built-ins through the
// table imad_builtin_services.
#include <cstring>
#include <new>
#include <strings.h>

#include "ib.h"
#include "ifgc.h"
#include "ifz.h"
#include "iftmnu_menus.h"
#include "ifzmac.h"
#include "im.h"
#include "ip.h"
#include "iq.h"
#include "it.h"
#include "kolvane.h"

namespace {

void engine_message(void *data, const char *text)
{
    auto *c = static_cast<pifgc>(data);
    if (text && *text) itcn_set_message_text(c->common, text, std::strlen(text), 1);
}

int32_t engine_command(void *data, int32_t code) { return ifz_post_command(static_cast<pifgc>(data), code); }

// A choice typed in the menu's own window goes into the event file as the menu statement a
// bar choice makes (a replayed one is written by the replay).
void record_typed_choice(void *data, int32_t code)
{
    auto *form = static_cast<pifgc>(data);
    if ((form->ifgc_flg & IFGC_RECORDING) && !(form->ifgc_flg & IFGC_PLAYING)) iqmint_record_menu_event(form, code);
}

int32_t engine_run_form(void *data, const char *name)
{
    return ifzexe_run_named_form(static_cast<pifgc>(data), name, std::strlen(name), nullptr);
}

// The built-ins' side: a macro command run now or queued for the loop.
int32_t run_now(void *menu, const char *text)
{
    auto *c = static_cast<pimgc>(menu);
    if (!c || !imad_parse_macro_text(c, text)) return 0;
    return imlc_run_command(c);
}

int32_t queue(void *menu, const char *text)
{
    auto *c = static_cast<pimgc>(menu);
    return c && imad_parse_macro_text(c, text) ? 1 : 0;
}

void show(void *menu, const char *text)
{
    if (menu) imad_show_message(static_cast<pimgc>(menu), text);
}

int32_t entry_on(void *menu, const char *m, const char *e) { return imzlts_menu_entry_on(static_cast<pimgc>(menu), m, e); }
int32_t entry_off(void *menu, const char *m, const char *e)
{
    return imzlts_menu_entry_off(static_cast<pimgc>(menu), m, e);
}
int32_t entry_enabled(void *menu, const char *m, const char *e)
{
    return imzlts_entry_enabled_by_name(static_cast<pimgc>(menu), m, e);
}

uint32_t mode(const void *menu) { return menu ? static_cast<const imgc *>(menu)->imgc_flg : 0; }

int32_t find_entry(void *menu, const char *m, const char *e)
{
    return menu ? imzlts_find_menu_entry(static_cast<pimgc>(menu), m, e) : 0;
}

int32_t entry_state(void *menu, int32_t position, int32_t which, const char **label)
{
    auto *c = static_cast<pimgc>(menu);
    imen *node = nullptr;
    if (!c || !imzlts_menu_entry_at(c, position, &node, nullptr) || !node) return -1;
    switch (which) {
    case 0: return imzlts_entry_visible(c, node) ? 1 : 0;
    case 1: return imzlts_entry_enabled(c, node) ? 1 : 0;
    case 2: return (node->kind() == 1 || node->kind() == 2) && imzlts_entry_check_state(c, node) ? 1 : 0;
    default:
        if (label) *label = imzlts_entry_label(c, node);
        return 0;
    }
}

int32_t set_entry_state(void *menu, int32_t position, int32_t which, int32_t value, const char *text, int32_t length)
{
    auto *c = static_cast<pimgc>(menu);
    imen *node = nullptr;
    if (!c || !imzlts_menu_entry_at(c, position, &node, nullptr) || !node) return 0;
    switch (which) {
    case 0: return imzlts_set_entry_visible(c, node, value);
    case 1: return imzlts_set_entry_enabled(c, node, value);
    case 2: return imzlts_set_entry_checked(c, node, value);
    default: return imzlts_set_entry_label(c, node, text, length);
    }
}

const ibm_menu_runtime kServices = {run_now, queue, show, entry_on, entry_off, entry_enabled, mode, find_entry,
                                    entry_state, set_entry_state};

}  // namespace

const ibm_menu_runtime *imad_builtin_services() { return &kServices; }

int32_t imad_start_menu_runtime(pifgc form, imad_message_callback message, imad_state_callback state, char *login,
                                const char *)
{
    pimgc c = imad_create_context(nullptr, form->common, 0);
    if (!c) return 0;
    form->menu = c;
    c->imgc_flg |= IMGC_EMBEDDED;
    c->imgc_ifc = form;
    c->imgc_ipc = form->language;
    if (auto *language = static_cast<ipgch>(form->language)) {
        language->menu = c;
        language->menu_runtime = &kServices;
    }
    if (!imad_open_message_file(c)) {
        imad_destroy_context(c, 0);
        form->menu = imad_current_context();
        return 0;
    }
    if (login && *login) {
        char *slash = std::strchr(login, '/');
        if (slash) {
            std::snprintf(c->imgc_pw, sizeof c->imgc_pw, "%.100s", slash + 1);
            std::snprintf(c->imgc_un, sizeof c->imgc_un, "%.*s", int(std::min<size_t>(100, size_t(slash - login))), login);
            imad_wipe(slash + 1, std::strlen(slash + 1));
        } else {
            std::snprintf(c->imgc_un, sizeof c->imgc_un, "%.100s", login);
        }
    } else if (form->common) {
        std::snprintf(c->imgc_un, sizeof c->imgc_un, "%.100s", form->common->user_name ? form->common->user_name : "");
        std::snprintf(c->imgc_pw, sizeof c->imgc_pw, "%.100s", form->common->password ? form->common->password : "");
        if (form->common->connect_string && *form->common->connect_string) {
            const size_t used = std::strlen(c->imgc_pw);
            std::snprintf(c->imgc_pw + used, sizeof c->imgc_pw - used, "@%s", form->common->connect_string);
        }
    }
    c->imgc_mcb = message;
    c->imgc_scb = state;
    c->host.data = form;
    c->host.message = message ? message : engine_message;
    c->host.state = state;
    c->host.engine_command = engine_command;
    c->host.typed_choice = record_typed_choice;
    c->host.run_form = engine_run_form;
    c->host.run_entry_code = [](void *data, imce *entry) -> int32_t {
        auto *engine = static_cast<pifgc>(data);
        auto *language = static_cast<ipgch>(engine->language);
        if (!language) return 1;
        language->form = engine;
        // Code that waits for the engine has been carried out as far as it can go now.
        const int32_t result = ipfbv_exec_menu_code(language, entry);
        return result == IPFBV_WAITING ? 0 : result;
    };
    c->imgc_flg &= ~IMGC_READING;
    return 1;
}

int32_t imad_stop_menu_runtime(pimgc c)
{
    if (!c) return 1;
    auto *form = static_cast<pifgc>(c->imgc_ifc);
    if (auto *language = form ? static_cast<ipgch>(form->language) : nullptr)
        if (language->menu == c) {
            // The menu's code goes with its session.
            ipfbv_end_menu_session(language);
            language->menu = nullptr;
            language->menu_runtime = nullptr;
        }
    imad_free_display(c);
    imad_destroy_context(c, 0);
    if (form) form->menu = nullptr;
    return 1;
}

int32_t imad_load_menu_module(pimgc c, const char *module, const char *start, const char *role, int32_t style,
                              int32_t keep_stack)
{
    c->imgc_flg &= ~IMGC_READING;
    if (!module || !*module) return 0;
    c->imgc_dst = (c->imgc_flg & IMGC_FULLSCREEN) ? 2 : (c->imgc_flg & IMGC_BAR) ? 3 : 1;
    c->imgc_flg &= ~(IMGC_PULLDOWN | IMGC_BAR | IMGC_FULLSCREEN);
    c->imgc_flg |= style == 2 ? IMGC_FULLSCREEN : style == 3 ? IMGC_BAR : IMGC_PULLDOWN;
    std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%.512s", module);
    c->imgc_flg |= IMGC_NAMED;
    if (role && *role) {
        imad_free_role_list(c);
        auto *r = new (std::nothrow) imrole{};
        if (!r) return 0;
        std::snprintf(r->name, sizeof r->name, "%.30s", role);
        c->imgc_rol = r;
        if (!imad_load_application_by_role(c)) return 0;
    } else {
        imad_free_role_list(c);
        if (!imad_load_application_list(c, 1)) {
            imad_show_message(c, c->imgc_msg);
            return 0;
        }
        // Entries follow the roles the user has enabled.
        std::string kept(c->imgc_mod);
        imlc_load_roles(c);
        std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%s", kept.c_str());
    }
    std::snprintf(c->imgc_smn, sizeof c->imgc_smn, "%.60s", start ? start : "");
    c->imgc_cmu = nullptr;
    c->imgc_stk[0] = nullptr;
    c->imgc_state = 2;
    c->imgc_dep = 0;
    if (!keep_stack) {
        imsc_clear_menu_stack(c);
        c->imgc_flg &= ~IMGC_LEAVE;
        imad_free_command_lists(c, &c->imgc_que);
    }
    if (!imad_choose_application(c)) {
        imad_update_display(c);
        return 0;
    }
    imad_update_display(c);
    c->imgc_flg |= IMGC_LOADED;
    return 1;
}

int32_t imad_clear_menu_flag22(pimgc c)
{
    c->imgc_flg &= ~IMGC_LOADED;
    if (c->imgc_mdi) imad_free_display(c);
    return 1;
}

int32_t imad_form_event(pimgc c, pifgc form, int32_t code)
{
    if (!c || code == IMSM_NEWUSER || code == IMSM_APLMENU) return 0;
    if (code == 28 || code == 11032) {
        if (form && form->menu_mode == IFTMNU_MODULE) iftmnu_refresh_menu_title(form);
        return 1;
    }
    imad_dispatch_code(c, code);
    return 1;
}

int32_t imad_run_pending_menus(pimgc c)
{
    if (!c || !c->imgc_que) return 0;
    imsm_run_menu_loop(c);
    return 1;
}

int32_t imad_rebind_sessions(pimgc c, pifgc form)
{
    if (!c) return 1;
    // The menu's code that waited for the engine goes on in the menu's session (and the
    // form's is current again after), then the commands it left queued run.
    auto *language = form ? static_cast<ipgch>(form->language) : nullptr;
    if (language && language->menu == c) {
        language->form = form;
        ipfbv_exec_menu_code(language, nullptr);
    }
    imad_run_pending_menus(c);
    return 1;
}

int32_t imad_load_menu_module2(pimgc c, const char *module, const char *start, const char *role, int32_t style,
                               int32_t keep_stack)
{
    return imad_load_menu_module(c, module, start, role, style, keep_stack);
}

void imad_menu_help_key(pimgc c)
{
    // The help of the entry last chosen in the current menu.
    if (c->imgc_cmu && c->imgc_cmu->commands && c->imgc_chn > 0)
        imlc_show_entry_help(c, c->imgc_cmu->commands, c->imgc_chn);
    else {
        imad_set_message(c, 215);
        imad_show_message(c, c->imgc_msg);
    }
}

int32_t imad_menu_state_flags(pimgc c, int32_t *has_parameters, int32_t *entries, int32_t *full_screen,
                              int32_t *at_base, int32_t *host_commands)
{
    if (c->imgc_mdi && c->imgc_mdi->params) *has_parameters = 1;
    if (c->imgc_bgm) {
        int32_t n = 0;
        for (imen *e = c->imgc_bgm->first; e && e->menu == c->imgc_bgm && e->name[0]; e = e->next) ++n;
        *entries = std::min(n, 10);
    }
    *full_screen = (c->imgc_flg & IMGC_FULLSCREEN) ? 1 : 0;
    *at_base = c->imgc_cmu && c->imgc_cmu == c->imgc_pmu ? 1 : 0;
    *host_commands = (c->imgc_flg & IMGC_OSCMD) ? 1 : 0;
    return 0;
}

void imad_filter_key_list(void *context, icrg_group *group)
{
    // The menu runs inside its form, so the keys listed are those the form's engine offers where
    // its cursor is: the engine's own key list narrows the group.
    auto *c = static_cast<pimgc>(context);
    if (auto *form = c ? static_cast<pifgc>(c->imgc_ifc) : nullptr) iftsf_keys_list_refresh(form, group);
}

int32_t imad_show_keys(pimgc c)
{
    if (!c || !c->imgc_icc) return 1;
    return ittb_key_list_window(c->imgc_icc, 4, 0, imad_filter_key_list, c, c->imgc_vst ? 1 : 0);
}
