// The menu runtime context: its creation with the application list root, the choice record
// and the six fixed parameters, its destruction (the password's bytes are zeroed before the
// record goes), the current context that creation and destruction hand on last in first out,
// messages of facility "FMM", hints, and the accessors by attribute code.
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ic.h"
#include "im.h"
#include "it.h"
#include "kolvane.h"
#include "sif.h"

namespace {

// Head of a chain of contexts linked through imgc_prv. It is one plain variable for the whole
// process, neither locked nor per thread, so creation and destruction of contexts must not run at
// the same time.
pimgc current = nullptr;

}  // namespace

pimgc imad_current_context() { return current; }

// Writes through a volatile pointer because a compiler may drop a plain memset on memory that is
// about to be deleted. With size 0 the loop does not run.
void imad_wipe(void *bytes, size_t size)
{
    volatile unsigned char *p = static_cast<volatile unsigned char *>(bytes);
    while (size--) *p++ = 0;
}

// Makes a context and puts it on top of the chain. The context passed as previous becomes current
// again when this one is destroyed, so callers normally pass the one that is current now. The
// result is nullptr when memory runs out, and the current context is then unchanged.
pimgc imad_create_context(pimgc previous, hicgc services, int32_t)
{
    auto *c = new (std::nothrow) imgc{};
    if (!c) return nullptr;
    c->imgc_apr = new (std::nothrow) imapl{};
    c->imgc_ent = new (std::nothrow) imapl_entry{};
    c->imgc_wrk = new (std::nothrow) char[68]{};
    // The three allocations are checked together. Deleting a null pointer does nothing, so one
    // clean-up serves whichever of them failed.
    if (!c->imgc_apr || !c->imgc_ent || !c->imgc_wrk) {
        delete c->imgc_apr;
        delete c->imgc_ent;
        delete[] c->imgc_wrk;
        delete c;
        return nullptr;
    }
    c->imgc_prv = previous;
    // Set only after every allocation has succeeded, so a failed creation does not leave a
    // dangling current context.
    current = c;
    // The services must be in place before the message file is opened below, because
    // imad_open_message_file gives up at once when imgc_icc is null.
    c->imgc_icc = services;
    c->imgc_typ = 3;
    c->imgc_state = 1;
    c->imgc_code = -1;
    std::snprintf(c->imgc_apl, sizeof c->imgc_apl, "%s", "$apl$");
    const char *terminal = std::getenv("TERM");
    // When TERM is not set the field becomes an empty string; a longer value is cut to the field's
    // size.
    std::snprintf(c->imgc_tt, sizeof c->imgc_tt, "%s", terminal ? terminal : "");
    // The result is not checked: a context without its message file still works, and
    // imad_message_text then answers with the bare message number.
    imad_open_message_file(c);
    imad_init_menu_params(c);
    return c;
}

// Frees what the context owns, then the context itself; the second parameter is ignored and the
// result is 0 in every case. The current context becomes this one's predecessor without a check
// that this one was current, so contexts must be destroyed in the reverse order of their creation.
int32_t imad_destroy_context(pimgc c, int32_t)
{
    if (!c) return 0;
    imad_free_command_lists(c, &c->imgc_que);
    imsc_free_menu_history(c);
    delete[] c->imgc_xtx;
    delete[] c->imgc_otx;
    delete[] c->imgc_ptx;
    // The loop variable is a reference to the array slot, so each slot is cleared as well as its
    // record freed.
    for (impr *&p : c->imgc_prm) {
        delete p;
        p = nullptr;
    }
    imad_free_role_list(c);
    imad_free_application_list(c);
    // Windows of the menu still open go with it.
    if (c->imgc_vw2) imlc_cancel_param_dialog(c);
    imma_close_help_window(c);
    imad_free_menu_views(c);
    imad_free_shared_modules(c);
    // Must come before the module is freed: imad_free_display reaches the menu items through the
    // nodes of imgc_mdi.
    imad_free_display(c);
    if (c->imgc_mdi) imzlts_free_module(c->imgc_mdi);
    if (c->imgc_hp) {
        sif_image *owner = nullptr;
        sif_unmap_file(c->imgc_icc, c->imgc_hp, &owner);
    }
    // Closed late, so the steps above can still fetch message texts, and while imgc_icc is still
    // there for the close call.
    imad_close_message_file(c);
    delete c->imgc_apr;
    delete c->imgc_ent;
    delete[] c->imgc_wrk;
    // The password and the logon text leave no copy behind in freed memory.
    imad_wipe(c->imgc_pw, sizeof c->imgc_pw);
    imad_wipe(c->imgc_un, sizeof c->imgc_un);
    // imgc_prv has to be read before the delete, since the link lives in the record that goes.
    current = c->imgc_prv;
    delete c;
    return 0;
}

int32_t imad_runs_alone(pimgc c) { return (c->imgc_flg & IMGC_EMBEDDED) ? 0 : 1; }
void imad_freeze_queue(pimgc c) { c->imgc_flg |= IMGC_FROZEN; }
void imad_thaw_queue(pimgc c) { c->imgc_flg &= ~IMGC_FROZEN; }

// Tests bit 1 of each menu's display flags, which imad_build_menus sets and
// imad_free_module_display clears. One menu without a display record makes the answer 0; a module
// with no menus gives 1, and a null module gives 0.
int32_t imad_all_menus_built(pimgc, imin *module)
{
    if (!module) return 0;
    for (int32_t i = 0; i < module->menu_count; ++i) {
        const imme &e = module->element_store[size_t(i)];
        if (!e.idy || !(e.idy->flags & 1)) return 0;
    }
    return 1;
}

// The text goes to the host's message callback if there is one. The status and where lines are
// refreshed in either case.
void imad_show_message(pimgc c, const char *text)
{
    if (c->host.message) c->host.message(c->host.data, text);
    imad_update_display(c);
}

// The number matters only as a switch: -1 clears the hint flag and shows nothing, any other value
// sets it. The flag is set even when the text is null or empty, in which case the host is not
// called.
void imad_show_hint(pimgc c, int32_t number, const char *text)
{
    if (number == -1) {
        c->imgc_flg &= ~IMGC_HINT;
        return;
    }
    c->imgc_flg |= IMGC_HINT;
    if (text && *text && c->host.message) c->host.message(c->host.data, text);
}

// Reports all three modes on each call, as state numbers 1 to 3 with a value of 0 or 1, so the
// host need not remember earlier reports. Without a state callback it does nothing.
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

// Reading the application list and running host commands can take a while: the console shows
// it at once, as the forms runtime does around its own long calls.
void imad_show_busy(pimgc c)
{
    // Both busy calls accept a null context or one without services, so they can be used before
    // the context is complete.
    if (c && c->imgc_icc) itcn_show_busy(c->imgc_icc, 1);
}

void imad_clear_busy(pimgc c)
{
    if (c && c->imgc_icc) itcn_clear_busy(c->imgc_icc);
}

// Returns 1 when the file is open afterwards and 0 when it is not. A file that is already open is
// kept, so repeated calls do not open it twice.
int32_t imad_open_message_file(pimgc c)
{
    if (c->imgc_mfl) return 1;
    if (!c->imgc_icc) return 0;
    return ic_msgfile_open(c->imgc_icc, "FMM", 4096, &c->imgc_mfl) == IC_OK ? 1 : 0;
}

int32_t imad_close_message_file(pimgc c)
{
    if (c->imgc_mfl) ic_msgfile_close(c->imgc_icc, c->imgc_mfl);
    // Clearing the pointer lets a second close pass without effect and sends later requests for a
    // text to the numbered fallback.
    c->imgc_mfl = nullptr;
    return 0;
}

// Gives the text from the message file, or a made-up one when the file is not open or has no text
// for the number: 247 becomes "FMM-00247". The fallback sits in one buffer per thread, so the next
// fallback on the same thread overwrites it. The caller must not free the result.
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

// The message text itself is the printf pattern, so the arguments a caller passes must match the
// conversions in that message in number, order and type. The fallback text has no conversions, and
// the arguments are then ignored. The pattern is cut at 511 characters and the result at size - 1.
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

// Returns the caller's own buffer, so the call can stand directly as an argument of another one.
const char *imad_format_message(pimgc c, int32_t number, char *buffer, size_t size, ...)
{
    va_list arguments;
    va_start(arguments, size);
    vformat(c, number, buffer, size, arguments);
    va_end(arguments);
    return buffer;
}

// Only formats into imgc_msg; nothing is shown until the caller hands that buffer to
// imad_show_message. Each call replaces the earlier message, and imgc_msg itself must not be among
// the arguments, because vsnprintf does not allow its output to overlap its input.
void imad_set_message(pimgc c, int32_t number, ...)
{
    va_list arguments;
    va_start(arguments, number);
    vformat(c, number, c->imgc_msg, sizeof c->imgc_msg, arguments);
    va_end(arguments);
}

// ---- the window system

int32_t imad_suspend_window_system(pimgc) { return uiwssu(); }
int32_t imad_window_system_suspend(pimgc c) { return imad_suspend_window_system(c); }

int32_t imad_window_system_request(pimgc c, const char *text)
{
    // A null context is allowed here and is passed on as null services.
    return itbt_window_system_text(c ? c->imgc_icc : nullptr, text, -1, 1);
}
int32_t imad_window_system_text(pimgc c, const char *text) { return imad_window_system_request(c, text); }
int32_t imad_window_system_text2(pimgc c, const char *text) { return imad_window_system_request(c, text); }

// ---- accessors by attribute code

int32_t imgc_get_int(pimgc c, int32_t code)
{
    switch (code) {
    case IMGC_ATTR_DST: return c->imgc_dst;
    case IMGC_ATTR_STATE: return c->imgc_state;
    case IMGC_ATTR_CODE: return c->imgc_code;
    case IMGC_ATTR_DEP: return c->imgc_dep;
    case IMGC_ATTR_FL2: return c->imgc_fl2;
    case IMGC_ATTR_PR1: return c->imgc_pr1;
    case IMGC_ATTR_PR2: return c->imgc_pr2;
    case IMGC_ATTR_PR3: return c->imgc_pr3;
    case IMGC_ATTR_CHN: return c->imgc_chn;
    case IMGC_ATTR_FLG: return int32_t(c->imgc_flg);
    case IMGC_ATTR_CDN: return c->imgc_cdn;
    case IMGC_ATTR_LGN: return c->imgc_lgn;
    case IMGC_ATTR_OTY: return c->imgc_oty;
    case IMGC_ATTR_PTY: return c->imgc_pty;
    case IMGC_ATTR_VST: return c->imgc_vst;
    case IMGC_ATTR_R75: return c->imgc_r75;
    case IMGC_ATTR_TYP: return c->imgc_typ;
    case IMGC_ATTR_FSP: return c->imgc_fsp;
    // An unknown code stops a build with assertions; with NDEBUG defined it reads as 0, which
    // looks the same as a real 0.
    default: assert(!"imgc: no such integer attribute"); return 0;
    }
}

void imgc_set_int(pimgc c, int32_t code, int32_t value)
{
    switch (code) {
    case IMGC_ATTR_DST: c->imgc_dst = value; break;
    case IMGC_ATTR_STATE: c->imgc_state = value; break;
    case IMGC_ATTR_CODE: c->imgc_code = value; break;
    case IMGC_ATTR_DEP: c->imgc_dep = value; break;
    case IMGC_ATTR_FL2: c->imgc_fl2 = value; break;
    case IMGC_ATTR_PR1: c->imgc_pr1 = value; break;
    case IMGC_ATTR_PR2: c->imgc_pr2 = value; break;
    case IMGC_ATTR_PR3: c->imgc_pr3 = value; break;
    case IMGC_ATTR_CHN: c->imgc_chn = value; break;
    // Replaces the whole flag word. To change one flag, read the word first and write it back with
    // the other bits kept.
    case IMGC_ATTR_FLG: c->imgc_flg = uint32_t(value); break;
    case IMGC_ATTR_CDN: c->imgc_cdn = value; break;
    case IMGC_ATTR_LGN: c->imgc_lgn = value; break;
    case IMGC_ATTR_OTY: c->imgc_oty = value; break;
    case IMGC_ATTR_PTY: c->imgc_pty = value; break;
    case IMGC_ATTR_VST: c->imgc_vst = value; break;
    case IMGC_ATTR_R75: c->imgc_r75 = value; break;
    case IMGC_ATTR_TYP: c->imgc_typ = value; break;
    case IMGC_ATTR_FSP: c->imgc_fsp = value; break;
    default: assert(!"imgc: no such integer attribute");
    }
}

// Hands out the address of storage inside the context, so writing through it changes the context
// directly. The address carries no size, and it is dead once the context is destroyed.
void *imgc_get_address(pimgc c, int32_t code)
{
    switch (code) {
    case IMGC_ATTR_APL: return c->imgc_apl;
    case IMGC_ATTR_MOD: return c->imgc_mod;
    case IMGC_ATTR_SMN: return c->imgc_smn;
    case IMGC_ATTR_STK: return c->imgc_stk;
    case IMGC_ATTR_LPA: return c->imgc_lpa;
    case IMGC_ATTR_SPA: return c->imgc_spa;
    case IMGC_ATTR_UN: return c->imgc_un;
    case IMGC_ATTR_PW: return c->imgc_pw;
    case IMGC_ATTR_SO: return c->imgc_so;
    case IMGC_ATTR_TT: return c->imgc_tt;
    case IMGC_ATTR_PRM: return c->imgc_prm;
    case IMGC_ATTR_MSG: return c->imgc_msg;
    case IMGC_ATTR_FTX: return c->imgc_ftx;
    case IMGC_ATTR_FST: return c->imgc_fst;
    default: assert(!"imgc: no such address attribute"); return nullptr;
    }
}

// The two special values live in the module record; an instance that has no such record yet reads
// as 0.
int32_t imad_get_module_int(imin *m, int32_t code)
{
    switch (code) {
    case IMAD_ATTR_ZERO: return 0;
    case IMAD_ATTR_SHARING: return int32_t(m->sharing);
    case IMAD_ATTR_ROLE_SECURITY: return int32_t(m->role_security);
    case IMAD_ATTR_SPECIAL4: return m->module ? m->module->special4 : 0;
    case IMAD_ATTR_SPECIAL6: return m->module ? m->module->special6 : 0;
    default: assert(!"imad: no such module attribute"); return 0;
    }
}

namespace {

// The instance's and the module record's words the runtime keeps without reading them, by
// attribute code: instance words are below 16, module record words are 16 and up.
uintptr_t *spare_word(imin *m, int32_t code)
{
    switch (code) {
    case IMAD_ATTR_TEXT_CHUNKS: return &m->words[3];
    case IMAD_ATTR_PROGRAM_UNITS: return &m->words[4];
    case IMAD_ATTR_INSTANCE_WORD7: return &m->words[7];
    case IMAD_ATTR_INSTANCE_WORD10: return &m->words[10];
    case IMAD_ATTR_INSTANCE_WORD9: return &m->words[9];
    case IMAD_ATTR_INSTANCE_WORD11: return &m->words[11];
    case IMAD_ATTR_INSTANCE_WORD12: return &m->words[12];
    case IMAD_ATTR_INSTANCE_WORD8: return &m->words[8];
    case IMAD_ATTR_INSTANCE_LAST_WORD: return &m->words[15];
    default: break;
    }
    if (!m->module) return nullptr;
    switch (code) {
    case IMAD_ATTR_SHARING: return &m->module->words[13];
    case IMAD_ATTR_MODULE_WORD6: return &m->module->words[6];
    case IMAD_ATTR_MODULE_WORD5: return &m->module->words[5];
    case IMAD_ATTR_MODULE_WORD7: return &m->module->words[7];
    case IMAD_ATTR_MODULE_WORD8: return &m->module->words[8];
    case IMAD_ATTR_MODULE_WORD9: return &m->module->words[9];
    case IMAD_ATTR_MODULE_WORD10: return &m->module->words[10];
    case IMAD_ATTR_MODULE_WORD11: return &m->module->words[11];
    case IMAD_ATTR_MODULE_WORD12: return &m->module->words[12];
    default: return nullptr;
    }
}

}  // namespace

// Looks for the code in three steps: real pointers first, then integer attributes returned as a
// pointer-sized number, then the spare words. A caller must know which sort it asked for, since
// only the first sort can be followed as a pointer.
void *imad_get_module_pointer(imin *m, int32_t code)
{
    switch (code) {
    case IMAD_ATTR_MENU_RECORDS: return m->menus;
    case IMAD_ATTR_USER_PARAMETERS: return m->params;
    case IMAD_ATTR_MENU_ELEMENTS: return m->module ? m->module->menus : nullptr;
    case IMAD_ATTR_ENTRY_NODES: return m->module ? m->module->nodes : nullptr;
    case IMAD_ATTR_ROLE_NAMES: return m->module ? &m->module->role_names : nullptr;
    // This gives the address of the count, not the count: the caller has to read an integer
    // through it.
    case IMAD_ATTR_MENU_COUNT: return &m->menu_count;
    case IMAD_ATTR_IMAGE_HANDLE: return m->module ? m->module->heap_cell : nullptr;
    case IMAD_ATTR_TEXT_CHUNK_FIELD: return &m->words[3];
    default: break;
    }
    if (code == IMAD_ATTR_SHARING || code == IMAD_ATTR_ROLE_SECURITY || code == IMAD_ATTR_SPECIAL4 || code == IMAD_ATTR_SPECIAL6 || code == IMAD_ATTR_ROLE_BYTE || code == IMAD_ATTR_ZERO)
        return reinterpret_cast<void *>(uintptr_t(imad_get_module_int(m, code)));
    uintptr_t *word = spare_word(m, code);
    assert(word && "imad: no such module attribute");
    return word ? reinterpret_cast<void *>(*word) : nullptr;
}

uintptr_t imad_get_module_word(imin *m, int32_t code) { return reinterpret_cast<uintptr_t>(imad_get_module_pointer(m, code)); }

// Stores the pointer without freeing the one it replaces. A value meant for the module record is
// dropped silently when the instance has no such record.
void imad_set_module_pointer(imin *m, int32_t code, void *value)
{
    switch (code) {
    case IMAD_ATTR_USER_PARAMETERS: m->params = static_cast<impr *>(value); return;
    case IMAD_ATTR_MENU_ELEMENTS: if (m->module) m->module->menus = static_cast<imme *>(value); return;
    case IMAD_ATTR_ENTRY_NODES: if (m->module) m->module->nodes = static_cast<imen *>(value); return;
    case IMAD_ATTR_IMAGE_HANDLE: if (m->module) m->module->heap_cell = value; return;
    case IMAD_ATTR_SHARING: case IMAD_ATTR_ROLE_BYTE: case IMAD_ATTR_ROLE_SECURITY:
    case IMAD_ATTR_SPECIAL4: case IMAD_ATTR_SPECIAL6:
        // Integer codes go to imad_set_module_int, which keeps only the low 32 bits of the value.
        imad_set_module_int(m, code, int32_t(reinterpret_cast<uintptr_t>(value))); return;
    default: break;
    }
    uintptr_t *word = spare_word(m, code);
    assert(word && code != 3 && code != 4 && code != 7 && code != 23 && "imad: no such settable module attribute");
    if (word) *word = reinterpret_cast<uintptr_t>(value);
}

void imad_set_module_word(imin *m, int32_t code, uintptr_t value) { imad_set_module_pointer(m, code, reinterpret_cast<void *>(value)); }

// This method and imad_set_module_pointer pass codes to each other. That ends because all five
// codes the other one sends here have a case of their own; an integer code added there but not
// here would recurse without end. Narrow fields keep only their low bits: 0x1FF stored in the role
// byte becomes 0xFF.
void imad_set_module_int(imin *m, int32_t code, int32_t value)
{
    switch (code) {
    case IMAD_ATTR_SHARING: m->sharing = uint32_t(value); return;
    case IMAD_ATTR_ROLE_BYTE: m->role_byte = uint8_t(value); return;
    case IMAD_ATTR_ROLE_SECURITY: m->role_security = uint32_t(value); return;
    case IMAD_ATTR_SPECIAL4: if (m->module) m->module->special4 = uint16_t(value); return;
    case IMAD_ATTR_SPECIAL6: if (m->module) m->module->special6 = uint16_t(value); return;
    // The step through uint32_t prevents sign extension, so -1 is stored as 0xFFFFFFFF even in a
    // 64-bit word.
    default: imad_set_module_pointer(m, code, reinterpret_cast<void *>(uintptr_t(uint32_t(value))));
    }
}

// Returns 1 on success and 0 for a null instance or when memory runs out, leaving the instance
// untouched. An existing module record is overwritten, not freed, so the instance must not have
// one when this is called.
int32_t imad_alloc_menu_state(pimgc, hicgc, imin *m)
{
    if (!m) return 0;
    auto *record = new (std::nothrow) immr{};
    void **cell = record ? new (std::nothrow) void *{} : nullptr;
    // A null cell covers both failures, the record's and the cell's own; deleting a null record
    // does nothing.
    if (!cell) {
        delete record;
        return 0;
    }
    record->heap_cell = cell;
    m->module = record;
    return 1;
}

void imad_free_menu_state(pimgc, imin *m)
{
    if (!m || !m->module) return;
    // The cast back to void ** is needed because deleting through a plain void * is undefined. It
    // also means heap_cell must still hold the cell that imad_alloc_menu_state made. What the cell
    // points to is not freed.
    delete static_cast<void **>(m->module->heap_cell);
    delete m->module;
    m->module = nullptr;
}

// A fixed number, not sizeof(immr), so it must not be used to allocate or copy a record of that
// type.
int32_t imad_menu_state_size() { return 64; }

void *imgc_get_pointer(pimgc c, int32_t code)
{
    switch (code) {
    case IMGC_ATTR_KFM: return c->imgc_kfm;
    case IMGC_ATTR_ALN: return c->imgc_aln;
    case IMGC_ATTR_ALM: return c->imgc_alm;
    case IMGC_ATTR_TMU: return c->imgc_tmu;
    case IMGC_ATTR_BGM: return c->imgc_bgm;
    case IMGC_ATTR_CMU: return c->imgc_cmu;
    case IMGC_ATTR_APR: return c->imgc_apr;
    case IMGC_ATTR_PMU: return c->imgc_pmu;
    case IMGC_ATTR_ENT: return c->imgc_ent;
    case IMGC_ATTR_CIF: return c->imgc_cif;
    case IMGC_ATTR_R66: return c->imgc_r66;
    case IMGC_ATTR_FRM: return c->imgc_frm;
    case IMGC_ATTR_ICC: return c->imgc_icc;
    case IMGC_ATTR_MDI: return c->imgc_mdi;
    case IMGC_ATTR_IPC: return c->imgc_ipc;
    default: assert(!"imgc: no such pointer attribute"); return nullptr;
    }
}

// Stores the pointer without freeing the old one. Ownership matters for some codes:
// imad_destroy_context deletes imgc_apr and imgc_ent and frees imgc_mdi, so what is stored there
// must come from the matching allocation.
void imgc_set_pointer(pimgc c, int32_t code, void *value)
{
    switch (code) {
    case IMGC_ATTR_KFM: c->imgc_kfm = static_cast<imin *>(value); break;
    case IMGC_ATTR_ALN: c->imgc_aln = static_cast<imen *>(value); break;
    case IMGC_ATTR_ALM: c->imgc_alm = static_cast<imme *>(value); break;
    case IMGC_ATTR_TMU: c->imgc_tmu = static_cast<imme *>(value); break;
    case IMGC_ATTR_BGM: c->imgc_bgm = static_cast<imme *>(value); break;
    case IMGC_ATTR_CMU: c->imgc_cmu = static_cast<imme *>(value); break;
    case IMGC_ATTR_APR: c->imgc_apr = static_cast<imapl *>(value); break;
    case IMGC_ATTR_PMU: c->imgc_pmu = static_cast<imme *>(value); break;
    case IMGC_ATTR_ENT: c->imgc_ent = static_cast<imapl_entry *>(value); break;
    case IMGC_ATTR_CIF: c->imgc_cif = static_cast<impr *>(value); break;
    case IMGC_ATTR_R66: c->imgc_r66 = static_cast<imen *>(value); break;
    case IMGC_ATTR_FRM: c->imgc_frm = value; break;
    case IMGC_ATTR_ICC: c->imgc_icc = static_cast<hicgc>(value); break;
    case IMGC_ATTR_MDI: c->imgc_mdi = static_cast<imin *>(value); break;
    case IMGC_ATTR_IPC: c->imgc_ipc = value; break;
    default: assert(!"imgc: no such pointer attribute");
    }
}

// Serves further codes; FRM, ICC and IPC are accepted by both setters. The WRK, XTX, OTX and PTX
// buffers are released with delete[] when the context goes, so they must come from new char[].
void imgc_set_pointer2(pimgc c, int32_t code, void *value)
{
    switch (code) {
    // This field is an integer: the pointer argument only carries its low 32 bits.
    case IMGC_ATTR_RSV: c->imgc_rsv = int32_t(reinterpret_cast<uintptr_t>(value)); break;
    case IMGC_ATTR_CAP: c->imgc_cap = static_cast<imapp *>(value); break;
    case IMGC_ATTR_RS2: c->imgc_rs2 = value; break;
    case IMGC_ATTR_ROL: c->imgc_rol = static_cast<imrole *>(value); break;
    case IMGC_ATTR_WRK: c->imgc_wrk = static_cast<char *>(value); break;
    case IMGC_ATTR_QUE: c->imgc_que = static_cast<imad_command_list *>(value); break;
    case IMGC_ATTR_XTX: c->imgc_xtx = static_cast<char *>(value); break;
    case IMGC_ATTR_OTX: c->imgc_otx = static_cast<char *>(value); break;
    case IMGC_ATTR_PTX: c->imgc_ptx = static_cast<char *>(value); break;
    case IMGC_ATTR_MFL: c->imgc_mfl = static_cast<ic_msgfile *>(value); break;
    case IMGC_ATTR_MST: c->imgc_mst = static_cast<imsc_stack *>(value); break;
    case IMGC_ATTR_NSP: c->imgc_nsp = value; break;
    case IMGC_ATTR_PRV: c->imgc_prv = static_cast<pimgc>(value); break;
    case IMGC_ATTR_WIN: c->imgc_win = static_cast<ui_window *>(value); break;
    case IMGC_ATTR_FRM: c->imgc_frm = value; break;
    case IMGC_ATTR_SAV: c->imgc_sav = static_cast<imad_saved_state *>(value); break;
    case IMGC_ATTR_IFC: c->imgc_ifc = value; break;
    case IMGC_ATTR_ICC: c->imgc_icc = static_cast<hicgc>(value); break;
    case IMGC_ATTR_VW2: c->imgc_vw2 = value; break;
    case IMGC_ATTR_HP: c->imgc_hp = static_cast<sif_image *>(value); break;
    case IMGC_ATTR_IPC: c->imgc_ipc = value; break;
    default: assert(!"imgc: no such pointer attribute");
    }
}

void *imme_get_field(imme *e, int32_t code)
{
    switch (code) {
    case IMME_ATTR_NAME: case IMME_ATTR_DISPLAY: return imme_get_name_or_display(e, code);
    case IMME_ATTR_COMMANDS: return e->commands;
    case IMME_ATTR_NEXT: return e->next;
    case IMME_ATTR_FIRST: return e->first;
    case IMME_ATTR_LAST: return imme_get_last(e, code);
    // No return is needed after this call, since imme_no_field ends the process.
    default: imme_no_field(e, code);
    }
}

// For the display code the result is one of two kinds: the full-screen record if the menu has one,
// otherwise the start of the array of toolkit item pointers. The caller must tell them apart by
// the menu style. It is null when nothing has been built.
void *imme_get_name_or_display(imme *e, int32_t code)
{
    if (code == IMME_ATTR_NAME) return e->name;
    if (code != IMME_ATTR_DISPLAY) imme_no_field(e, code);
    if (!e->idy) return nullptr;
    if (e->idy->mnu) return e->idy->mnu;
    return e->idy->items.empty() ? nullptr : e->idy->items.data();
}

void *imme_get_last(imme *e, int32_t code)
{
    if (code != IMME_ATTR_LAST) imme_no_field(e, code);
    return e->last;
}

// The name and the last entry can be read but not set: their codes end in the abort of the default
// case.
void imme_set_field(imme *e, int32_t code, void *value)
{
    switch (code) {
    case IMME_ATTR_DISPLAY: imme_set_display(e, code, value); break;
    case IMME_ATTR_COMMANDS: e->commands = static_cast<imcm *>(value); break;
    case IMME_ATTR_NEXT: e->next = static_cast<imme *>(value); break;
    case IMME_ATTR_FIRST: e->first = static_cast<imen *>(value); break;
    default: imme_no_field(e, code);
    }
}

void imme_set_display(imme *e, int32_t code, void *value)
{
    if (code != IMME_ATTR_DISPLAY) imme_no_field(e, code);
    // Without a display record the value is dropped. An earlier full-screen record is replaced,
    // not freed.
    if (e->idy) e->idy->mnu = static_cast<imfs *>(value);
}

// Ends the process in every build, unlike the asserts of the other accessors. The printed file and
// line are those of this function, not of the caller.
void imme_no_field(imme *, int32_t code)
{
    std::fprintf(stderr, "imme: no menu element attribute %d (%s:%d)\n", int(code), __FILE__, __LINE__);
    std::abort();
}

int32_t imme_element_size() { return 84; }

// Answers 1 when at least one of the given bits is set. A menu without a display record has no
// flags: tests give 0, and setting or clearing has no effect.
int32_t imme_test_flag(imme *e, uint16_t bits) { return e->idy && (e->idy->flags & bits) ? 1 : 0; }
void imme_set_flag(imme *e, uint16_t bits)
{
    if (e->idy) e->idy->flags |= bits;
}
void imme_clear_flag(imme *e, uint16_t bits)
{
    // The cast is needed because ~ works on an int and would otherwise give a value wider than the
    // 16-bit flags.
    if (e->idy) e->idy->flags &= uint16_t(~bits);
}
void imme_put_flag(imme *e, uint16_t bits, int32_t on) { on ? imme_set_flag(e, bits) : imme_clear_flag(e, bits); }

// The element must lie in the current module's menu array, since subtracting pointers from
// different arrays is undefined. The result is -1 when there is no such array.
int32_t imme_element_index(pimgc c, imme *e)
{
    if (!c->imgc_mdi || !c->imgc_mdi->module || !c->imgc_mdi->module->menus) return -1;
    return int32_t(e - c->imgc_mdi->module->menus);
}

uint8_t imad_next_role(pimgc, imin *, uint8_t reference) { return uint8_t(reference + 1); }

// Role references count from 1, so index 1 reads role_names[0]. Index 0, an index past the end and
// an instance without a module record all give an empty string. The text belongs to the module
// record and must not be freed.
const char *imad_role_name(pimgc, imin *m, uint8_t index)
{
    if (!m || !m->module || index == 0 || index > m->module->role_names.size()) return "";
    return m->module->role_names[index - 1u].c_str();
}
