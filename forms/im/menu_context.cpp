// The menu runtime context: its creation with the application list root, the choice record
// and the six fixed parameters, its destruction (the password's bytes are zeroed before the
// record goes), the current context that creation and destruction hand on last in first out,
// messages of facility "FMM", hints, and the accessors by attribute code.
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "ic.h"
#include "im.h"
#include "sif.h"

namespace {

pimgc current = nullptr;

}  // namespace

pimgc imad_current_context() { return current; }

void imad_wipe(void *bytes, size_t size)
{
    volatile unsigned char *p = static_cast<volatile unsigned char *>(bytes);
    while (size--) *p++ = 0;
}

pimgc imad_create_context(pimgc previous, hicgc services, int32_t)
{
    auto *c = new (std::nothrow) imgc{};
    if (!c) return nullptr;
    c->imgc_apr = new (std::nothrow) imapl{};
    c->imgc_ent = new (std::nothrow) imapl_entry{};
    c->imgc_wrk = new (std::nothrow) char[68]{};
    if (!c->imgc_apr || !c->imgc_ent || !c->imgc_wrk) {
        delete c->imgc_apr;
        delete c->imgc_ent;
        delete[] c->imgc_wrk;
        delete c;
        return nullptr;
    }
    c->imgc_prv = previous;
    current = c;
    c->imgc_icc = services;
    c->imgc_typ = 3;
    c->imgc_state = 1;
    c->imgc_code = -1;
    std::snprintf(c->imgc_apl, sizeof c->imgc_apl, "%s", "$apl$");
    const char *terminal = std::getenv("TERM");
    std::snprintf(c->imgc_tt, sizeof c->imgc_tt, "%s", terminal ? terminal : "");
    imad_open_message_file(c);
    imad_init_menu_params(c);
    return c;
}

int32_t imad_destroy_context(pimgc c, int32_t)
{
    if (!c) return 0;
    imad_free_command_lists(c, &c->imgc_que);
    imsc_free_menu_history(c);
    delete[] c->imgc_xtx;
    delete[] c->imgc_otx;
    delete[] c->imgc_ptx;
    for (impr *&p : c->imgc_prm) {
        delete p;
        p = nullptr;
    }
    imad_free_role_list(c);
    imad_free_application_list(c);
    // Windows of the menu still open go with it.
    if (c->imgc_vw2) imlc_cancel_param_dialog(c);
    if (c->help_window) {
        ui_view *ok = c->help_ok;
        imad_drop_window(c, c->help_window, &ok, 1);
        c->help_window = nullptr;
    }
    imad_free_menu_views(c);
    imad_free_shared_modules(c);
    imad_free_display(c);
    if (c->imgc_mdi) imzlts_free_module(c->imgc_mdi);
    if (c->imgc_hp) {
        sif_image *owner = nullptr;
        sif_unmap_file(c->imgc_icc, c->imgc_hp, &owner);
    }
    imad_close_message_file(c);
    delete c->imgc_apr;
    delete c->imgc_ent;
    delete[] c->imgc_wrk;
    // The password and the logon text leave no copy behind in freed memory.
    imad_wipe(c->imgc_pw, sizeof c->imgc_pw);
    imad_wipe(c->imgc_un, sizeof c->imgc_un);
    current = c->imgc_prv;
    delete c;
    return 0;
}

int32_t imad_runs_alone(pimgc c) { return (c->imgc_flg & IMGC_EMBEDDED) ? 0 : 1; }
void imad_freeze_queue(pimgc c) { c->imgc_flg |= IMGC_FROZEN; }
void imad_thaw_queue(pimgc c) { c->imgc_flg &= ~IMGC_FROZEN; }

int32_t imad_all_menus_built(pimgc, imin *module)
{
    if (!module) return 0;
    for (int32_t i = 0; i < module->menu_count; ++i) {
        const imme &e = module->element_store[size_t(i)];
        if (!e.idy || !(e.idy->flags & 1)) return 0;
    }
    return 1;
}

void imad_show_message(pimgc c, const char *text)
{
    if (c->host.message) c->host.message(c->host.data, text);
    imad_update_display(c);
}

void imad_show_hint(pimgc c, int32_t number, const char *text)
{
    if (number == -1) {
        c->imgc_flg &= ~IMGC_HINT;
        return;
    }
    c->imgc_flg |= IMGC_HINT;
    if (text && *text && c->host.message) c->host.message(c->host.data, text);
}

int32_t imma_status_line(pimgc c)
{
    if (c->host.state) {
        c->host.state(c->host.data, 1, (c->imgc_flg & IMGC_BGM) ? 1 : 0);
        c->host.state(c->host.data, 2, (c->imgc_flg & IMGC_OSCMD) ? 1 : 0);
        c->host.state(c->host.data, 3, (c->imgc_flg & IMGC_DEBUG) ? 1 : 0);
    }
    return 0;
}

void imad_update_display(pimgc c)
{
    imma_status_line(c);
    imma_where_line(c);
}

void imad_show_busy(pimgc) {}
void imad_clear_busy(pimgc) {}

int32_t imad_open_message_file(pimgc c)
{
    if (c->imgc_mfl) return 1;
    if (!c->imgc_icc) return 0;
    return ic_msgfile_open(c->imgc_icc, "FMM", 4096, &c->imgc_mfl) == IC_OK ? 1 : 0;
}

int32_t imad_close_message_file(pimgc c)
{
    if (c->imgc_mfl) ic_msgfile_close(c->imgc_icc, c->imgc_mfl);
    c->imgc_mfl = nullptr;
    return 0;
}

const char *imad_message_text(pimgc c, int32_t number)
{
    const char *text = c->imgc_mfl ? ic_msgfile_text(c->imgc_icc, c->imgc_mfl, uint32_t(number), nullptr, 0, nullptr)
                                   : nullptr;
    if (text && *text) return text;
    static thread_local char fallback[32];
    std::snprintf(fallback, sizeof fallback, "FMM-%05d", number);
    return fallback;
}

namespace {

void vformat(pimgc c, int32_t number, char *buffer, size_t size, va_list arguments)
{
    char pattern[512];
    std::snprintf(pattern, sizeof pattern, "%s", imad_message_text(c, number));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(buffer, size, pattern, arguments);
#pragma GCC diagnostic pop
}

}  // namespace

const char *imad_format_message(pimgc c, int32_t number, char *buffer, size_t size, ...)
{
    va_list arguments;
    va_start(arguments, size);
    vformat(c, number, buffer, size, arguments);
    va_end(arguments);
    return buffer;
}

void imad_set_message(pimgc c, int32_t number, ...)
{
    va_list arguments;
    va_start(arguments, number);
    vformat(c, number, c->imgc_msg, sizeof c->imgc_msg, arguments);
    va_end(arguments);
}

// ---- accessors by attribute code

int32_t imgc_get_int(pimgc c, int32_t code)
{
    switch (code) {
    case 1: return c->imgc_dst;
    case 25: return c->imgc_state;
    case 26: return c->imgc_code;
    case 27: return c->imgc_dep;
    case 35: return c->imgc_fl2;
    case 44: return c->imgc_pr1;
    case 45: return c->imgc_pr2;
    case 46: return c->imgc_pr3;
    case 47: return c->imgc_chn;
    case 48: return int32_t(c->imgc_flg);
    case 51: return c->imgc_cdn;
    case 53: return c->imgc_lgn;
    case 56: return c->imgc_oty;
    case 58: return c->imgc_pty;
    case 72: return c->imgc_vst;
    case 75: return c->imgc_r75;
    case 79: return c->imgc_typ;
    case 86: return c->imgc_fsp;
    default: assert(!"imgc: no such integer attribute"); return 0;
    }
}

void imgc_set_int(pimgc c, int32_t code, int32_t value)
{
    switch (code) {
    case 1: c->imgc_dst = value; break;
    case 25: c->imgc_state = value; break;
    case 26: c->imgc_code = value; break;
    case 27: c->imgc_dep = value; break;
    case 35: c->imgc_fl2 = value; break;
    case 44: c->imgc_pr1 = value; break;
    case 45: c->imgc_pr2 = value; break;
    case 46: c->imgc_pr3 = value; break;
    case 47: c->imgc_chn = value; break;
    case 48: c->imgc_flg = uint32_t(value); break;
    case 51: c->imgc_cdn = value; break;
    case 53: c->imgc_lgn = value; break;
    case 56: c->imgc_oty = value; break;
    case 58: c->imgc_pty = value; break;
    case 72: c->imgc_vst = value; break;
    case 75: c->imgc_r75 = value; break;
    case 79: c->imgc_typ = value; break;
    case 86: c->imgc_fsp = value; break;
    default: assert(!"imgc: no such integer attribute");
    }
}

void *imgc_get_address(pimgc c, int32_t code)
{
    switch (code) {
    case 19: return c->imgc_apl;
    case 20: return c->imgc_mod;
    case 21: return c->imgc_smn;
    case 28: return c->imgc_stk;
    case 36: return c->imgc_lpa;
    case 37: return c->imgc_spa;
    case 38: return c->imgc_un;
    case 39: return c->imgc_pw;
    case 40: return c->imgc_so;
    case 41: return c->imgc_tt;
    case 43: return c->imgc_prm;
    case 52: return c->imgc_msg;
    case 59: return c->imgc_ftx;
    case 87: return c->imgc_fst;
    default: assert(!"imgc: no such address attribute"); return nullptr;
    }
}

int32_t imad_get_module_int(imin *m, int32_t code)
{
    switch (code) {
    case 10: return 0;
    case 12: return int32_t(m->sharing);
    case 22: return int32_t(m->role_security);
    case 30: return m->module ? m->module->special4 : 0;
    case 31: return m->module ? m->module->special6 : 0;
    default: assert(!"imad: no such module attribute"); return 0;
    }
}

int32_t imme_test_flag(imme *e, uint16_t bits) { return e->idy && (e->idy->flags & bits) ? 1 : 0; }
void imme_set_flag(imme *e, uint16_t bits)
{
    if (e->idy) e->idy->flags |= bits;
}
void imme_clear_flag(imme *e, uint16_t bits)
{
    if (e->idy) e->idy->flags &= uint16_t(~bits);
}
void imme_put_flag(imme *e, uint16_t bits, int32_t on) { on ? imme_set_flag(e, bits) : imme_clear_flag(e, bits); }

int32_t imme_element_index(pimgc c, imme *e)
{
    if (!c->imgc_mdi || !c->imgc_mdi->module || !c->imgc_mdi->module->menus) return -1;
    return int32_t(e - c->imgc_mdi->module->menus);
}

const char *imad_role_name(pimgc, imin *m, uint8_t index)
{
    if (!m || !m->module || index == 0 || index > m->module->role_names.size()) return "";
    return m->module->role_names[index - 1u].c_str();
}
