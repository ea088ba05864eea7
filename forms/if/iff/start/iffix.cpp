// Loading a run-only form module: the file image from the operating-system layer, the stored
// form record read word by word into a form with real addresses, every reference checked
// against the piece it names before it is used, the set-up of the run state, and closing the
// form again. A module that fails a check is refused as a wrong file and unloaded.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ifpfu_groups.h"
#include "jorvane.h"
#include "ifkupd_records.h"
#include "ifkupd_relocate.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "ip.h"
#include "iw.h"
#include "iftbf.h"
#include "ifz.h"
#include "iftbf_status.h"
#include "ifzmac.h"

namespace {

// The item types' run-time data of every item of the form, made at load and freed at unload.
int32_t load_item_types(pifgc c, iffm *form)
{
    // The types resolve what they keep of the module first; a reference that names nothing
    // ends the load before any run-time data is made.
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next)
        for (iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next)
            if (const iffix_item_type *t = iffix_item_type_of(c, i); t && t->relocate)
                if (const int32_t status = t->relocate(c, i)) return status;
    // Both passes walk rings: the last element points back to the first, so the step turns a
    // return to the head into null. The first failing type stops this pass and leaves the types
    // before it loaded; iffix_load_form then releases the items of the whole form through
    // free_item_types.
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next)
        for (iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next)
            if (const iffix_item_type *t = iffix_item_type_of(c, i); t && t->load)
                if (const int32_t status = t->load(c, i)) return status;
    return 0;
}

// The enabled items of a form whose type makes its widgets insensitive and back.
template <typename F> void each_enabled_item(iffm *form, F f)
{
    // A null form is accepted here, so the enable and disable calls below need no check of their
    // own.
    if (!form) return;
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next)
        for (iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next)
            if (i->iffi_flg & IFFI_ENABLED) f(i);
}

// Serves both a failed load and iffix_close_form. It has to run before ifkupd_free_definitions,
// because it still walks the form's blocks and items.
void free_item_types(pifgc c, iffm *form)
{
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next) ifkupd_release_item_records(c, b->items);
}

constexpr uint32_t kFormRecordSize = 0xB0;
constexpr uint32_t kInstanceSize = 0x40;
// Bytes per trigger name in the file, terminator included, so a name has at most 30 characters.
constexpr uint32_t kTriggerSlot = 31;

// Byte offsets of the form record's reference words.
constexpr uint32_t kReferences[] = {0x00, 0x04, 0x0C, 0x14, 0x1C, 0x24, 0x2C, 0x34, 0x38,
                                    0x3C, 0x40, 0x44, 0x48, 0x4C, 0x50, 0x54, 0x68, 0x70,
                                    0x74, 0x7C, 0x80, 0x84, 0x94, 0x9C, 0xA0, 0xA4};

uint32_t le32(const unsigned char *p) { return iffix_word(p); }

// Fills the form from the stored record and returns 0 or the first failing status. Nothing is
// undone here: the caller releases whatever was already built. The parameters go out through their
// own pointer and not into the form, so on a failure the caller must free that list itself.
int32_t relocate(pifgc c, iffm *form, sif_image *image, ifpm **parameters)
{
    // Reference 1 is piece 1 at offset 0: the low byte picks the piece and the upper 24 bits are
    // the offset. Resolving all 0xB0 bytes at once is what allows the fixed offsets below to be
    // read without further checks.
    const unsigned char *record = iffix_resolve(image, 1, kFormRecordSize);
    if (!record) return SIF_WRONG_FILE;
    form->record = record;
    for (uint32_t offset : kReferences) {
        const uint32_t reference = le32(record + offset);
        if (iffix_names_nothing(image, reference)) continue;
        // The name, the menu names and the language setting are texts, checked as such below:
        // a short text at the end of its piece is no shorter than a word too few.
        const bool text = offset == 0x04 || offset == 0x14 || offset == 0x1C || offset == 0x24 || offset == 0x9C;
        const unsigned char *at = iffix_resolve(image, reference, text ? 1 : 4);
        if (!at) return SIF_WRONG_FILE;
        // Indexed by word, so the reference stored at 0x34 lands in slot 13.
        form->references[offset / 4] = at;
    }
    // The loop lets empty references pass, but the instance record is mandatory.
    if (!form->references[0]) return SIF_WRONG_FILE;
    // Resolved a second time because the loop only proved four bytes, while the instance is read
    // up to 0x3F.
    const unsigned char *instance = iffix_resolve(image, le32(record), kInstanceSize);
    if (!instance) return SIF_WRONG_FILE;
    form->instance.stored = instance;
    // These references are only checked for range; their addresses are not kept.
    for (uint32_t offset : {0x20u, 0x28u, 0x30u, 0x38u, 0x34u, 0x24u}) {
        const uint32_t reference = le32(instance + offset);
        if (!iffix_names_nothing(image, reference) && !iffix_resolve(image, reference, 4)) return SIF_WRONG_FILE;
    }
    form->instance.character_cells = int32_t(le32(instance + 0x04));
    form->instance.unit = int32_t(le32(instance + 0x08));
    form->instance.coordinate_system = int32_t(le32(instance + 0x3C));
    if (!iffix_resolve_text(image, le32(record + 0x04), &form->name)) return SIF_WRONG_FILE;
    if (!iffix_resolve_text(image, le32(record + 0x9C), &form->charset_setting)) return SIF_WRONG_FILE;
    // The menu names may be empty but must end inside their piece. The resolved pointer is
    // dropped, since the loop above has already stored the address in references.
    for (uint32_t offset : {0x14u, 0x1Cu, 0x24u}) {
        const char *menu_name = nullptr;
        if (!iffix_resolve_text(image, le32(record + offset), &menu_name)) return SIF_WRONG_FILE;
    }
    form->validation_unit = int32_t(le32(record + 0x5C));
    form->mouse_limit = int32_t(le32(record + 0x60));
    form->menu_type = int32_t(le32(record + 0x64));
    const uint32_t trigger_count = le32(record + 0x78);
    // Dividing first keeps the multiplication below from wrapping. A count of 138547333 times 31
    // would wrap to 27 in 32 bits and pass the range check with far too few bytes; the limit holds
    // the product to the file size.
    if (trigger_count) {
        // The count comes from the file: the slots must lie inside the piece.
        if (trigger_count > image->file_size / kTriggerSlot) return SIF_WRONG_FILE;
        const unsigned char *slots = iffix_resolve(image, le32(record + 0x74), trigger_count * kTriggerSlot);
        if (!slots) return SIF_WRONG_FILE;
        // Each slot needs a zero byte within its own 31 bytes, or reading one name would run on
        // into the next.
        for (uint32_t i = 0; i < trigger_count; ++i)
            if (!std::memchr(slots + i * kTriggerSlot, 0, kTriggerSlot)) return SIF_WRONG_FILE;
        form->user_triggers = reinterpret_cast<const char *>(slots);
        form->user_trigger_count = trigger_count;
    }
    // The owners of the chains relocate them.
    if (const int32_t status = ifzmac_relocate_trigger_lists(c, form, image, le32(record + 0xA4))) return status;
    if (const int32_t status = ipfbv_relocate_nested_chain(le32(record + 0x34), image, &form->units)) return status;
    if (const int32_t status = ipfbv_relocate_table_chain(le32(record + 0x54), image, &form->binds)) return status;
    if (const int32_t status = iprl_relocate_chain(le32(record + 0x94), image, &form->libraries)) return status;
    if (const int32_t status = ifkupd_relocate_block_records(c, form, image, le32(record + 0x38))) return status;
    if (const int32_t status = ifkupd_relocate_window_records(c, form, image, le32(record + 0x3C))) return status;
    if (const int32_t status = iwvcf_relocate_views(c, form, image, le32(record + 0x40))) return status;
    if (const int32_t status = iwvc_relocate_alerts(c, form, image, le32(record + 0x44))) return status;
    if (const int32_t status = iwwn_relocate_chain(c, form, image, le32(record + 0x48))) return status;
    if (const int32_t status = ifkupd_relocate_lov_records(c, form, image, le32(record + 0x4C))) return status;
    if (const int32_t status = iwwn_relocate_visual_attrs(c, form, image)) return status;
    return ifkprg_relocate_parameters(c, image, le32(record + 0x50), parameters);
}

// The module's program units and bind table as the loader read them.
void free_code_chains(iffm *form)
{
    ipfbv_free_unit_chain(form->units);
    form->units = nullptr;
    ipfbv_free_bind_tables(nullptr, form->binds, 1);
    form->binds = nullptr;
    iprl_free_chain(form->libraries);
    form->libraries = nullptr;
}

// This chain ends in null, unlike the rings of blocks and items. The next pointer is read before
// its node is freed.
void free_parameters(ifpm *first)
{
    while (first) {
        ifpm *next = first->next;
        sif_free(first);
        first = next;
    }
}

}  // namespace

// Reads a little-endian word byte by byte, so the address needs no alignment and the host's byte
// order does not matter. Bytes 01 02 00 00 give 0x201, which as a reference means piece 1, offset
// 2.
uint32_t iffix_word(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// True with a null text means the reference is empty, which is allowed; false means it is bad.
// Callers must therefore still test the text before using it, as the load does with
// charset_setting.
bool iffix_resolve_text(const sif_image *image, uint32_t reference, const char **text)
{
    *text = nullptr;
    if (iffix_names_nothing(image, reference)) return true;
    const unsigned char *at = iffix_resolve(image, reference, 1);
    if (!at) return false;
    const sif_piece &piece = image->pieces[reference & 0xff];
    // Cannot go below zero, because resolving one byte proved the offset lies inside the piece.
    // With a piece of 100 bytes and offset 98, the terminator must be one of the last 2 bytes.
    const size_t left = piece.size - (reference >> 8);
    if (!std::memchr(at, 0, left)) return false;
    *text = reinterpret_cast<const char *>(at);
    return true;
}

// An empty reference is offset 0 of a piece whose size is 0. A nonzero offset into such a piece,
// or a piece number past the table, does not count as empty and is then refused by iffix_resolve.
bool iffix_names_nothing(const sif_image *image, uint32_t reference)
{
    const uint32_t piece = reference & 0xff;
    return piece < image->piece_count && image->pieces[piece].size == 0 && (reference >> 8) == 0;
}

// Returns the address only if all size bytes lie inside the piece, otherwise null. Reference 0xA02
// with size 4 is piece 2, offset 10, and needs a piece of at least 14 bytes. The sum is taken in
// 64 bits so that a large size cannot wrap past the check.
const unsigned char *iffix_resolve(const sif_image *image, uint32_t reference, uint32_t size)
{
    const uint32_t piece = reference & 0xff, offset = reference >> 8;
    if (!image || piece >= image->piece_count) return nullptr;
    const sif_piece &p = image->pieces[piece];
    if (!p.base || uint64_t(offset) + size > p.size) return nullptr;
    return p.base + offset;
}

sif_image *ifz_current_image(hicgc c) { return c->current_image; }
void ifz_set_current_image(hicgc c, sif_image *image) { c->current_image = image; }

// On success returns 0, hands out the form and leaves it and its image current. After the image is
// mapped, any failure puts the previous image and form back, clears the run's two pointers and
// leaves the out pointers untouched.
int32_t iffix_load_form(pifgc c, iffm **out, sif_image **image_out, const char *module, ifxc *run)
{
    sif_image *remembered = ifz_current_image(c->common);
    sif_image *image = nullptr;
    char path[513];
    uint32_t version = 0;
    if (const int32_t status = sif_load_file_image(c->common, remembered, &image, SIF_FORM, module, nullptr, path,
                                                   uint32_t(ic_form_file_version()),
                                                   uint32_t(ic_form_file_min_version()), &version))
        return status;
    auto *form = static_cast<iffm *>(sif_alloc(sizeof(iffm)));
    if (!form) {
        sif_unmap_file(c->common, image, nullptr);
        return SIF_NO_MEMORY;
    }
    ifz_set_current_image(c->common, image);
    run->form = form;
    run->image = image;
    iffm *previous_form = c->ifgc_cfm;
    c->ifgc_cfm = form;
    ifpm *parameters = nullptr;
    int32_t status = relocate(c, form, image, &parameters);
    if (status == 0) {
        form->runtime = static_cast<iffm_runtime *>(sif_alloc(sizeof(iffm_runtime)));
        const size_t n = std::strlen(module);
        char *name = form->runtime ? static_cast<char *>(sif_alloc(n + 1)) : nullptr;
        // A null name covers both failed allocations, since the name is not attempted without the
        // run-time block.
        if (!name) {
            status = SIF_NO_MEMORY;
        } else {
            std::memcpy(name, module, n);
            form->runtime->module_name = name;
            form->runtime->version = version;
            form->runtime->caller_run = run->parent;
            form->runtime->run = run;
            const int32_t platform = c->common->platform_kind;
            form->instance.character_platform = platform == 5 || platform == 6;
            const int32_t default_unit = (c->ifgc_flg & IFGC_UNIT_3) ? IFFM_UNIT_BLOCK : IFFM_UNIT_ITEM;
            // A stored unit of 0 means the form sets none, and the default chosen from the session
            // flag applies.
            run->validation_unit = form->validation_unit ? form->validation_unit : default_unit;
            run->mouse_limit = form->mouse_limit;
            run->flags |= IFXC_VALIDATION;
            if (form->charset_setting && icgc_set_client_charset(c->common, form->charset_setting, 1, 1) != 0)
                status = 1;
        }
    }
    // Failure before any item type was loaded or any screen built, so only the relocated pieces
    // are released. The run-time block may not exist yet, and the parameters are still held by the
    // local list alone.
    if (status != 0) {
        ifzmac_release_trigger_lists(c, form);
        free_code_chains(form);
        ifkupd_free_definitions(c, form);
        iwwn_free_visual_attrs(form);
        if (form->runtime) {
            sif_free(form->runtime->module_name);
            sif_free(form->runtime);
        }
        free_parameters(parameters);
        sif_free(form);
        sif_unmap_file(c->common, image, nullptr);
        ifz_set_current_image(c->common, remembered);
        c->ifgc_cfm = previous_form;
        run->form = nullptr;
        run->image = nullptr;
        return status;
    }
    form->parameters = parameters;
    // Every item type makes its run-time data (rows, states) before the screen is built.
    int32_t loaded = load_item_types(c, form);
    // The form's colours and fonts come before its windows and canvases, which draw with them.
    if (!loaded && c->common->application) loaded = iwwn_load_form_visuals(c, form);
    // On a screen the form's windows and canvases are built at once; a window that cannot be
    // made ends the load like any other failure.
    if (!loaded && c->common->application && form->window_count) loaded = iw_build_form_screen(c, form);
    // Failure after loading began: the screen goes first, then the visuals, then the item data,
    // and the definitions they were built on after that. The image is unmapped last, because the
    // form keeps pointers into it, such as its name and trigger names.
    if (loaded) {
        // The local pointer keeps the list, which is freed once further down.
        form->parameters = nullptr;
        iw_free_form_screen(c, form);
        iwwn_free_form_visuals(c, form);
        free_item_types(c, form);
        ifzmac_release_trigger_lists(c, form);
        free_code_chains(form);
        ifkupd_free_definitions(c, form);
        iwwn_free_visual_attrs(form);
        sif_free(form->runtime->module_name);
        sif_free(form->runtime);
        free_parameters(parameters);
        sif_free(form);
        sif_unmap_file(c->common, image, nullptr);
        ifz_set_current_image(c->common, remembered);
        c->ifgc_cfm = previous_form;
        run->form = nullptr;
        run->image = nullptr;
        return loaded;
    }
    // Only reads the counter: with 2 forms opened this run gets 3, and the count itself is not
    // advanced here.
    run->ordinal = c->forms_opened + 1;
    *out = form;
    if (image_out) *image_out = image;
    return 0;
}

int32_t iffix_close_form(pifgc c, iffm *form)
{
    if (!form) return 0;
    ifz_free_form_menu_texts(c, form);
    ifrc_forget_position(c, form);
    if (form->blocks) ifkupd_release_block_records(c, form->blocks);
    if (c->first_form_ref == form) c->first_form_ref = nullptr;
    ipfbv_release_form_code(c->language, c, form);
    if (const int32_t status = ipfbv_end_form_session(c->language, 0)) return status;
    if (c->second_form_ref == form) c->second_form_ref = nullptr;
    // Fetched now because the run-time block that leads to it is freed below, while the image must
    // stay mapped until the form is gone.
    sif_image *image = form->runtime && form->runtime->run ? form->runtime->run->image : nullptr;
    // Control returns to the calling run's form, or to none when there is no caller. This must
    // come before the run-time block is freed.
    if (c->ifgc_cfm == form) c->ifgc_cfm = form->runtime && form->runtime->caller_run ? form->runtime->caller_run->form : nullptr;
    if (form->runtime) {
        sif_free(form->runtime->module_name);
        if (form->runtime->run) {
            // The run outlives the form, so its pointers are cleared to keep it from reaching
            // freed memory.
            form->runtime->run->form = nullptr;
            form->runtime->run->image = nullptr;
        }
        sif_free(form->runtime);
    }
    free_parameters(form->parameters);
    // The form's record groups and the parameter lists its code made go with it.
    ifpfu_delete_groups(c, form->groups);
    form->groups = nullptr;
    if (form->parameter_lists) nnpmlls(c->common->common_area, form->parameter_lists);
    form->parameter_lists = nullptr;
    ifkupd_release_trigger_code(c, form);
    free_code_chains(form);
    iwvc_free_alert_data(form->alerts);
    iwwn_free_chain_data(form->editors);
    iftbf_detach_console(c, form);
    iw_free_form_screen(c, form);
    iwwn_free_form_visuals(c, form);
    free_item_types(c, form);
    ifkupd_free_definitions(c, form);
    iwwn_free_visual_attrs(form);
    sif_free(form);
    ifzmsg_note(c, 0, nullptr, "form processing");
    sif_image *owner = nullptr;
    // Unmapping reports the image that becomes current again; if it fails, the current image is
    // left alone.
    if (image && sif_unmap_file(c->common, image, &owner) == 0) ifz_set_current_image(c->common, owner);
    return 0;
}

// The buffer must hold 257 bytes. The text stays empty when there is no current form or the stored
// size is 0.
int32_t iffix_cell_size_text(pifgc c, char *text, int32_t height)
{
    text[0] = '\0';
    const iffm *form = c->ifgc_cfm;
    if (!form) return 0;
    const uint32_t value = le32(form->instance.stored + (height ? 0x14 : 0x10));
    if (value == 0) return 0;
    // A character-cell form keeps the cell size itself; the others give it in their units,
    // which is what the module stores.
    std::snprintf(text, 257, "%u", value);
    return 0;
}

// Decodes the program units in chain order, then the trigger lists, and stops at the first
// failure.
int32_t iffix_decode_form_units(pifgc c, iffm *form)
{
    if (!form) return 0;
    for (ipfbv_program_unit *unit = form->units; unit; unit = unit->next)
        if (const int32_t status = ipfbv_decode_units(c->language, unit, nullptr, le32(form->record + 0xA8)))
            return status;
    return ifzmac_decode_trigger_lists(c, form);
}

int32_t iffix_clear_form(pifgc c, int32_t create_records, int32_t skip_rollback, int32_t clear_mode, int32_t full)
{
    iffm *form = c->ifgc_cfm;
    ifxc *run = c->current_run;
    if (!form || !run) return 0;
    // Rollback is skipped on request, and also for a query-only run unless a full clear is asked
    // for.
    if (!skip_rollback && !((run->flags & IFXC_QUERY_ONLY) && !full)) {
        // With savepoints open, a partial clear rolls back with 0 and keeps the inherited-call
        // flag. A full clear passes over this branch even with savepoints: it either rolls back
        // with 1 or, in a no-commit run, only issues message 129. The blocks are cleared in all
        // these cases.
        if (c->savepoints > 0 && !full) {
            run->flags &= ~IFXC_LEAVE;
            iftbf_rollback(c, form, 0);
        } else if (run->flags & IFXC_NO_COMMIT) {
            ifzmsg_issue(c, 129);
        } else {
            run->flags &= ~(IFXC_LEAVE | IFXC_INHERITED_CALL);
            iftbf_rollback(c, form, 1);
        }
    }
    int32_t status = 0;
    for (ifbk *b = form->blocks; b && status == 0; b = b->next == form->blocks ? nullptr : b->next) {
        iftbf_set_block(c, b);
        status = iftbf_clear_block(c, b, clear_mode, 1);
    }
    if (create_records && status == 0)
        status = iftbf_create_initial_records(
            c, run->validation_unit == IFFM_UNIT_FORM && c->common->platform_kind == ICPL_BLOCK);
    // Also reached after a failed clear, so no block stays current in either case.
    iftbf_set_block(c, nullptr);
    return status;
}

void iwwn_item_describe(pifgc c, iffih item, iffix_column *column)
{
    // Static, because the column keeps a pointer to it after the call returns.
    static const unsigned char kNoFormat[16] = {};
    column->format = kNoFormat;
    const iffix_item_type *t = item ? iffix_item_type_of(c, item) : nullptr;
    if (t && t->describe_column) {
        t->describe_column(c, item, column);
        return;
    }
    const size_t own = item ? size_t(item->width) + 1 : 1;
    // The length is only raised: an item of width 10 needs 11, and a column already at 20 stays at
    // 20.
    if (column->length < own) column->length = own;
    column->following = 0;
}

// The item must not be null here, although iwwn_item_describe accepts that. For width 10, a
// described length of 0 gives 11 and one of 40 gives 40.
size_t iffix_item_column_length(pifgc c, iffih item)
{
    iffix_column column;
    iwwn_item_describe(c, item, &column);
    // The fetch reads the value as text: never less room than the item's width and its end
    // (a long value, described with no length of its own, takes that too).
    const size_t own = size_t(item->width) + 1;
    return column.length > own ? column.length : own;
}

// Types without an update_row call are passed over, and a null block or record makes this do
// nothing.
void iffix_update_record_rows(pifgc c, ifbk *block, ifrc_record *record)
{
    if (!block || !record) return;
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (const iffix_item_type *t = iffix_item_type_of(c, i); t && t->update_row) t->update_row(c, record, i, -1, 0);
}

void iffix_disable_form_widgets(pifgc c, iffm *form)
{
    each_enabled_item(form, [c](iffi_item *i) {
        if (const iffix_item_type *t = iffix_item_type_of(c, i); t && t->disable_widgets) t->disable_widgets(c, i);
    });
}

// Counterpart of iffix_disable_form_widgets. Both choose items by IFFI_ENABLED at the time of the
// call, so an item whose flag changes in between is reached by only one of them.
void iffix_enable_form_widgets(pifgc c, iffm *form)
{
    each_enabled_item(form, [c](iffi_item *i) {
        if (const iffix_item_type *t = iffix_item_type_of(c, i); t && t->enable_widgets) t->enable_widgets(c, i);
    });
}
