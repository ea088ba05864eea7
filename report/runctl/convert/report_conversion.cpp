// One report moved from its source store to its destination store, with the change of
// unit and page and form sizes, the mirroring of its layout and the compile of its program
// units that a destination needs.
//
// Entry points: conv_convert_report, conv_units_context, conv_keeps_compiled_code.
#include <cstring>
#include <string>
#include <vector>

#include "bridge.h"
#include "conv.h"
#include "conv_internal.h"
#include "db.h"
#include "definition.h"
#include "definition_store.h"
#include "libraries.h"
#include "page_setup.h"
#include "k25_messages.h"

namespace {

// Default page and form sizes of a unit (units x 10000).
struct unit_defaults {
    int32_t page_wid, page_hgt, form_wid, form_hgt;
};
unit_defaults defaults_of(int32_t unit)
{
    switch (unit) {
    case DEFUNIT_INCH: return {85000, 110000, 40000, 40000};
    case DEFUNIT_CM: return {210000, 297000, 100000, 100000};
    default: return {5200000, 6720000, 3000000, 3000000};
    }
}

int32_t store_kind_of(int32_t kind)
{
    return kind == CONV_REPORT_DB ? DEFDB_DATABASE : kind == CONV_REPORT_TEXT ? DEFDB_TEXT_FILE : DEFDB_BINARY_FILE;
}

void close_module(run_context *rc, defhandle *module)
{
    run_set_current_module_parts(rc, nullptr);
    defmod_close(rc, module);
}

// The report's program units compiled, by the caller's compile service when it has one:
// false when a unit did not compile or the language environment failed.
bool units_compile(run_context *rc, defhandle *module)
{
    if (rc->dialogs && rc->dialogs->compile_units) return rc->dialogs->compile_units(rc, module) == 0;
    std::vector<dep_progunit *> failed;
    return qrounit_compile_report(rc, &failed) == 0 && failed.empty();
}

// The page and form sizes of the new unit written into the layout and the parameter form;
// object positions stay, as they are kept in internal units.
bool set_sizes(run_context *rc, defobj_module *m, int32_t unit, int32_t page_wid, int32_t page_hgt, int32_t form_wid,
               int32_t form_hgt)
{
    auto *layout = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form));
    bool ok = layout && form;
    if (ok) {
        const int32_t wid = defunit_to_internal(unit, (uint32_t)page_wid, 4);
        const int32_t hgt = defunit_to_internal(unit, (uint32_t)page_hgt, 4);
        layout->units = (uint8_t)unit;
        layout->page_wid = wid;
        layout->page_hgt = hgt;
        form->form_wid = defunit_to_internal(unit, (uint32_t)form_wid, 4);
        form->form_hgt = defunit_to_internal(unit, (uint32_t)form_hgt, 4);
        ok = defobj_stored_int_set(rc, &layout->h, "UNITS_WID", (uint32_t)page_wid) &&
             defobj_stored_int_set(rc, &layout->h, "UNITS_HGT", (uint32_t)page_hgt) &&
             defobj_stored_int_set(rc, &layout->h, "PRINT_WID", (uint32_t)wid) &&
             defobj_stored_int_set(rc, &layout->h, "PRINT_HGT", (uint32_t)hgt) &&
             defobj_stored_int_set(rc, &form->h, "UNITS_WID", (uint32_t)form_wid) &&
             defobj_stored_int_set(rc, &form->h, "UNITS_HGT", (uint32_t)form_hgt);
        layout->h.state |= DEFS_CHANGED;
        form->h.state |= DEFS_CHANGED;
    }
    if (layout) defmem_unlock(rc, m->layout);
    if (form) defmem_unlock(rc, m->param_form);
    return ok;
}

// A report kept in character cells takes the page setup of the new unit: the sizes given,
// else those its character page has in that unit, and its body rescaled with the page. The
// stored unit sizes follow, so that the saved report reads back the page it was given.
bool leave_character_cells(run_context *rc, defobj_module *m, int32_t unit, int32_t page_wid, int32_t page_hgt,
                           int32_t form_wid, int32_t form_hgt)
{
    auto *layout = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form));
    bool ok = layout && form;
    if (ok) {
        if (page_wid <= 0 || page_hgt <= 0)
            layout_default_page_size(unit, layout->page_wid, layout->page_hgt, &page_wid, &page_hgt);
        if (form_wid <= 0 || form_hgt <= 0) layout_default_form_size(unit, &form_wid, &form_hgt);
        ok = layout_apply_page_setup(rc, layout, form, unit, layout->page_wid, layout->page_hgt, page_wid, page_hgt,
                                     form_wid, form_hgt, m) == 0;
    }
    if (layout) defmem_unlock(rc, m->layout);
    if (form) defmem_unlock(rc, m->param_form);
    return ok && set_sizes(rc, m, unit, page_wid, page_hgt, form_wid, form_hgt);
}

}  // namespace

conv_units_context::conv_units_context(run_context *run, bool needed) : rc(run)
{
    if (!needed || (rc->bridge && rc->bridge->session)) return;
    made_bridge = rc->bridge == nullptr;
    made_context = true;
    if (qroenv_init_runtime(rc) != 0) {
        failed = true;
        err_report_message(rc, K25_LANGUAGE_CONTEXT_COULD_NOT_BE_CREATED, nullptr);
    }
}

conv_units_context::~conv_units_context()
{
    if (made_bridge)
        qro_bridge_destroy(rc);
    else if (made_context)
        qroenv_destroy_context(rc);
}

bool conv_keeps_compiled_code(int32_t destination_kind) { return destination_kind != CONV_REPORT_TEXT; }

int32_t conv_convert_report(run_context *rc, int32_t source_kind, const char *source, int32_t destination_kind,
                            char **destination, int32_t unit, int32_t page_width, int32_t page_height,
                            int32_t form_width, int32_t form_height, int32_t overwrite, conv_question_fn question)
{
    if (unit == DEFUNIT_CHAR) {
        page_width /= 10000;
        page_height /= 10000;
        form_width /= 10000;
        form_height /= 10000;
        if ((form_width > 0 && form_width != 80) || (form_height > 0 && form_height != 24)) {
            err_report_message(rc, K25_FORM_SIZE_MUST_BE_80_X, nullptr);
            return CONV_NOT_CONVERTED;
        }
    }
    auto *ctx = static_cast<ut_context *>(rc->store_context);
    auto *st = static_cast<ros_store *>(rc->store);
    uint32_t modid = 0;
    if (source_kind == CONV_REPORT_DB) {
        std::string user = defdb_connect_user(rc), name = source;
        int32_t found = 0, own = 0;
        uint32_t mask = 0;
        if (!ctx || !st || !defdb_lookup_module(rc, ctx, st, user, name, &modid, &found, &own, &mask))
            return CONV_NOT_CONVERTED;
        if (!found) {
            err_set_message_arg(rc, 0, source, 1);
            err_report_message(rc, K25_MODULE_IS_NOT_FOUND, nullptr);
            return CONV_NOT_CONVERTED;
        }
        if (mask != 1) {
            err_set_message_arg(rc, 0, source, 1);
            err_report_message(rc, K25_MODULE_IS_NOT_REPORT, nullptr);
            return CONV_NOT_CONVERTED;
        }
    } else if (!conv_file_exists(rc, source)) {
        err_set_message_arg(rc, 0, source, 1);
        err_report_message(rc, K25_SOURCE_MODULE_DOES_NOT_EXIST, nullptr);
        return CONV_NOT_CONVERTED;
    }
    // A destination that keeps compiled code gets the report's units compiled, so they live in
    // the run's language context from the load on; a text destination keeps their source only.
    const conv_units_context language(rc, conv_keeps_compiled_code(destination_kind));
    if (language.failed) return CONV_NOT_CONVERTED;
    defhandle *module = defmod_open(rc, store_kind_of(source_kind), source, modid, 1);
    if (!module) return CONV_NOT_CONVERTED;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    const int32_t opened_type = m->module_type;
    defmem_unlock(rc, module);
    if (opened_type == 5) {
        defmod_close(rc, module);
        err_set_message_arg(rc, 0, source, 1);
        err_report_message(rc, K25_MODULE_IS_RUN_ONLY_REPORT_AND, nullptr);
        return CONV_NOT_CONVERTED;
    }
    run_set_current_module_parts(rc, module);

    // Does the destination exist? A database report of the user's is locked first.
    bool exists = false;
    uint32_t target_id = 0;
    std::string user;
    if (destination_kind == CONV_REPORT_DB) {
        std::string name = *destination;
        int32_t found = 0, own = 0;
        uint32_t mask = 0;
        user = defdb_connect_user(rc);
        if (!defdb_lookup_module(rc, ctx, st, user, name, &target_id, &found, &own, &mask)) {
            close_module(rc, module);
            return CONV_NOT_CONVERTED;
        }
        if (found && own) {
            if (!defdb_lock_module_version(rc, target_id, 1, 1)) {
                close_module(rc, module);
                return CONV_NOT_CONVERTED;
            }
            // Nobody else has it open. The lock is the run connection's and would hold up
            // the store's own session that replaces the module, so it ends here; the other
            // open modules lock their rows again.
            if (auto *lda = static_cast<upi_logon_area *>(rc->database)) upirol(lda);
            defdb_relock_modules(rc);
            exists = true;
        }
    } else {
        exists = conv_file_exists(rc, *destination);
    }
    if (exists) {
        int32_t answer = conv_apply_overwrite(rc, destination, destination_kind, overwrite, question);
        if (answer != CONV_CONVERTED) {
            close_module(rc, module);
            return answer;
        }
    }
    // The report saved into the database takes a module id of its own, so the old module
    // goes whole, its module row too: a kept row would name a second module of that name.
    if (destination_kind == CONV_REPORT_DB && exists && !defdb_delete_module_rows(rc, user.c_str(), target_id, 1)) {
        close_module(rc, module);
        return CONV_NOT_CONVERTED;
    }
    if ((rc->program_type == 3) && rc->conv_mirror) conv_mirror_layout(rc);
    m = static_cast<defobj_module *>(defmem_lock(rc, module));
    bool ok = !(rc->pending_flags & ERR_PENDING_SET);
    auto *layout = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    const int32_t own_unit = layout ? layout->units : 0;
    if (layout) defmem_unlock(rc, m->layout);
    if (ok && unit != 0 && unit != own_unit) {
        if (unit == DEFUNIT_CHAR) {
            // Character cells: the sizes are counts of characters (the layout's and form's own
            // unless given); every object moves onto the page of cells, and the stored unit
            // sizes follow the page and form it got.
            defmem_unlock(rc, module);
            conv_rescale_report(rc, module, page_width, page_height, form_width, form_height);
            m = static_cast<defobj_module *>(defmem_lock(rc, module));
            ok = !(rc->pending_flags & ERR_PENDING_SET);
            if (ok) {
                auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
                auto *f = static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form));
                const int32_t sizes[4] = {l->page_wid, l->page_hgt, f->form_wid, f->form_hgt};
                defmem_unlock(rc, m->layout);
                defmem_unlock(rc, m->param_form);
                ok = set_sizes(rc, m, DEFUNIT_CHAR, sizes[0], sizes[1], sizes[2], sizes[3]);
            }
        } else if (own_unit == DEFUNIT_CHAR) {
            ok = leave_character_cells(rc, m, unit, page_width, page_height, form_width, form_height);
            // With a display, its tags' character attributes become the fonts it shows there;
            // a batch conversion has no device to resolve them on and keeps the attributes.
            if (ok && rc->display) {
                defmem_unlock(rc, module);
                ok = deftag_resolve_fonts(rc, module, nullptr) == 0;
                m = static_cast<defobj_module *>(defmem_lock(rc, module));
            }
        } else {
            unit_defaults d = defaults_of(unit);
            if (page_width <= 0 || page_height <= 0) {
                page_width = d.page_wid;
                page_height = d.page_hgt;
            }
            if (form_width <= 0 || form_height <= 0) {
                form_width = d.form_wid;
                form_height = d.form_hgt;
            }
            ok = set_sizes(rc, m, unit, page_width, page_height, form_width, form_height);
        }
    }
    const bool needs_compile = (m->stale_state & 0x02) != 0;
    defmem_unlock(rc, module);
    if (ok && conv_keeps_compiled_code(destination_kind) &&
        (needs_compile || destination_kind == CONV_REPORT_RUNONLY || source_kind == CONV_REPORT_TEXT) &&
        !units_compile(rc, module)) {
        if (destination_kind == CONV_REPORT_RUNONLY) {
            err_set_message_arg(rc, 0, source, 1);
            err_report_message(rc, K25_RUN_ONLY_FILE_OF_WAS_NOT, nullptr);
            close_module(rc, module);
            return CONV_NOT_CONVERTED;
        }
        err_report_message(rc, K25_PROGRAM_UNITS_OF_REPORT_HAVE_COMPILATION, nullptr);
    }
    if (ok && destination_kind == CONV_REPORT_RUNONLY) {
        static_cast<defobj_module *>(defmem_lock(rc, module))->module_type = 5;
        defmem_unlock(rc, module);
    }
    if (ok) ok = defmod_save(rc, module, store_kind_of(destination_kind), *destination) != 0;
    close_module(rc, module);
    return ok ? CONV_CONVERTED : CONV_NOT_CONVERTED;
}
