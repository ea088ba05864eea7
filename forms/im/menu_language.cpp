// The language environment's work on a menu module: its program units and the stored code of
// its entries decoded into the menu's code namespace when that namespace is made, the built-in
// packages listed for the debugger's and the compiler's views, the interpreter's quiet setting,
// the execution records of the language integration and the memory callbacks handed to the
// language engine.
//
// Entry points: imzlts_decode_menu_code, imsl_decode_menu_entries, imsm_decode_entries,
// imzlts_list_builtin_packages, imzlts_library_descriptor, imzlts_set_session_value,
// imzlts_new_exec_record, imzlts_free_exec_record, imzlts_heap_alloc/_free/_realloc,
// imzlts_engine_alloc/_realloc/_free.
#include <cstring>

#include "ca_context.h"
#include "dei.h"
#include "dep.h"
#include "im.h"
#include "ip.h"
#include "sif.h"

namespace {

dep_session *session_of(ipgch c) { return c ? static_cast<dep_session *>(c->session_context) : nullptr; }

static_assert(IPDL_PACKAGE_ROWS == IMZLTS_PACKAGE_ROWS, "one row per built-in package row");

ca_context *session_area(void *session_context)
{
    return session_context ? depcxsyscontext(static_cast<dep_session *>(session_context)) : nullptr;
}

}  // namespace

int32_t imsm_decode_entries(ipgch language, imcm *menu)
{
    if (!language || !menu) return 0;
    for (imce *e = menu->first; e; e = e->next)
        if (e->kind == 7)
            if (int32_t failed = ipfbv_decode_menu_entry_code(language, e)) return failed;
    return 0;
}

int32_t imsl_decode_menu_entries(ipgch language, pimgc menu)
{
    if (!language || !menu || !menu->imgc_mdi) return 0;
    // The session is bound to the menu for the decoding unless it already is.
    const bool bound_here = !(language->flags & IPGC_MENU_CURRENT);
    if (bound_here && ipfbv_start_menu_session(language, menu, 0)) return 1;
    int32_t result = 0;
    for (imcm *m = menu->imgc_mdi->menus; m && !result; m = m->next) result = imsm_decode_entries(language, m);
    if (bound_here && ipfbv_start_form_session(language, language->form, 0)) return 1;
    return result;
}

int32_t imzlts_decode_menu_code(ipgch language, pimgc menu)
{
    if (!language || !menu || !menu->imgc_mdi) return 0;
    if (ipfbv_decode_menu_units(language, menu->imgc_mdi)) return 1;
    return imsl_decode_menu_entries(language, menu);
}

int32_t imzlts_list_builtin_packages(ipgch language, imzlts_package *out, int32_t capacity, int32_t debugging)
{
    (void)language;
    // The rows come from the built-in package table, its runtime-supplied images filled in.
    ipdl_builtin_package_table();
    const ipdl_package_row *rows = ipdl_builtin_packages();
    int32_t slot = 0;
    for (int32_t i = 0; i < IPDL_PACKAGE_ROWS; ++i) {
        const ipdl_package_row &row = rows[i];
        // The debugger's own package shows only while debugging.
        if (!debugging && std::strcmp(row.name, "DEBUG") == 0) continue;
        if (slot >= capacity || !out) return 1;
        imzlts_package &d = out[slot++];
        d.flags = debugging ? 63 : 31;
        d.name = row.name;
        d.name_length = int32_t(std::strlen(row.name));
        d.part = row.kind;
        d.image = row.image;
        d.flag = row.flag;
        d.one = 1;
    }
    return 0;
}

const char *imzlts_library_descriptor(ipgch language, dep_attached *library)
{
    if (!language || !library) return nullptr;
    depal_request r{};
    r.mask = 0x40;
    if (depalget(static_cast<ca_context *>(language->common_area), library, &r)) {
        caxerclear(static_cast<ca_context *>(language->common_area));
        return nullptr;
    }
    return r.name;
}

void imzlts_set_session_value(ipgch language, void *settings, int32_t value)
{
    (void)settings;
    dep_session *s = session_of(language);
    if (!s) return;
    depcx_request r{};
    r.mask0 = 1u << 12;
    if (depcxget(s, &r) || !r.interpreter) return;
    deiin_request set{};
    set.mask = 0x40000;
    set.quiet = value;
    deiinset(static_cast<ca_context *>(language->common_area), static_cast<dei_instance *>(r.interpreter), &set);
}

imzlts_exec_record *imzlts_new_exec_record(ipgch language)
{
    auto *record = static_cast<imzlts_exec_record *>(sif_alloc(sizeof(imzlts_exec_record)));
    if (!record) return nullptr;
    std::memset(record, 0, sizeof *record);
    record->session = language ? language->session_context : nullptr;
    return record;
}

void imzlts_free_exec_record(ipgch language, imzlts_exec_record *record)
{
    (void)language;
    sif_free(record);
}

void *imzlts_heap_alloc(ca_context *area, size_t size)
{
    if (!area) return nullptr;
    void *block = caxdnalloc(area, size);
    if (block) std::memset(block, 0, size);
    return block;
}

void imzlts_heap_free(ca_context *area, void *block)
{
    if (area && block) caxdnfree(area, block);
}

void *imzlts_heap_realloc(ca_context *area, void *block, size_t size)
{
    return area ? caxdnrealloc(area, block, size) : nullptr;
}

void *imzlts_engine_alloc(void *session_context, size_t size)
{
    return imzlts_heap_alloc(session_area(session_context), size);
}

void *imzlts_engine_realloc(void *session_context, void *block, size_t size)
{
    return imzlts_heap_realloc(session_area(session_context), block, size);
}

void imzlts_engine_free(void *session_context, void *block)
{
    imzlts_heap_free(session_area(session_context), block);
}
