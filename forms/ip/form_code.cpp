// A loaded form's own code in the language session: when the form starts, a module that holds
// code (program units, a bind table, triggers with compiled code) gets the session, a code
// namespace and a code record; its program units and trigger code are decoded there once, and
// the engine's trigger frames run a decoded trigger through the record. The code goes when the
// form closes.
//
// Entry points: ipfbv_start_form_code, ipfbv_decode_units, ipfbv_decode_trigger_entry,
// ipfbv_release_form_code. Read beside form_sessions.cpp (sessions, decoding and running a
// trigger) and bind_variables.cpp (how the stored table's rows are read and assigned).
#include <cstring>
#include <string>

#include "ca_context.h"
#include "dep.h"
#include "ifdb.h"
#include "ifgc.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ip.h"
#include "sif.h"

namespace {

// Keep mask of a form's program units outside debug mode.
constexpr uint32_t kUnitMask = 0x2001C010u;
enum : int32_t { kSessionFailed = 40 };

ca_context *area(ipgch c) { return static_cast<ca_context *>(c->common_area); }
dep_session *session_of(ipgch c) { return static_cast<dep_session *>(c->session_context); }

bool holds_code(const iffm *form)
{
    if (form->units || form->binds || form->libraries) return true;
    for (const ifzmac_trigger_list *list = form->trigger_lists; list; list = list->next)
        for (int32_t i = 0; i < list->count; ++i)
            if (list->entries[i].encoded) return true;
    return false;
}

char *copy_text(const std::string &text)
{
    auto *copy = static_cast<char *>(sif_alloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The item whose module record a stored row names.
iffi_item *item_of_record(iffm *form, const void *record)
{
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next)
        for (iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next)
            if (i->stored == record) return i;
    return nullptr;
}

// Stored rows are read and assigned by name, as rows made at run time are: each gets the
// name of what it binds in its buffer ("BLOCK.ITEM" for an item), and an item row names the
// engine's item as its target. A row whose item the form does not have binds nothing.
int32_t name_stored_rows(iffm *form)
{
    int32_t before = 0;
    for (ipfbv_bind_block *b = form->binds; b; before = b->cumulative, b = b->next)
        for (int32_t k = 0; k < b->cumulative - before; ++k) {
            ipfbv_bind_row &row = b->rows[k];
            std::string name;
            if (row.kind == IPFBV_BIND_ITEM) {
                iffi_item *item = item_of_record(form, row.target);
                if (!item) continue;
                const ifbk *block = item->iffi_own;
                name = std::string(block && block->name ? block->name : "") + "." + item->name;
                row.target = item;
            } else if (row.kind != IPFBV_BIND_SYSTEM) {
                name = row.target ? static_cast<const char *>(row.target) : "";
            }
            char *copy = copy_text(name);
            if (!copy) return 7;
            sif_free(row.value.buffer);
            row.value.buffer = copy;
            row.value.length = uint16_t(name.size());
            row.value.indicator = 1;  // the name alone: the value's room is made on first use
            if (row.kind == IPFBV_BIND_GLOBAL || row.kind == IPFBV_BIND_PARAMETER) row.target = copy;
        }
    return 0;
}

} // namespace

int32_t ipfbv_start_form_code(void *language, pifgc engine, iffm *form)
{
    auto *c = static_cast<ipgch>(language);
    if (!c || !form || form->code || !holds_code(form)) return 0;
    if (ipfbv_start_form_session(c, engine, (c->flags & IPGC_SESSION) ? 0 : 1)) return kSessionFailed;
    auto *code = static_cast<ipfbv_form_code *>(sif_alloc(sizeof(ipfbv_form_code)));
    if (!code) return 7;
    *code = {};
    code->module = form->runtime && form->runtime->module_name ? form->runtime->module_name : form->name;
    code->stored_table = form->binds;
    code->units = form->units;
    code->libraries = form->libraries;
    code->engine_form = form;
    form->code = code;
    c->form_code = code;
    if (const int32_t status = name_stored_rows(form)) return status;
    // A library that fails to attach fails the start with 35.
    char error[IPRL_ERROR_TEXT];
    if (const int32_t status = ipfbv_new_trigger_namespace(c, error)) return status;
    return iffix_decode_form_units(engine, form);
}

int32_t ipfbv_decode_units(void *language, ipfbv_program_unit *unit, void *ns, uint32_t)
{
    auto *c = static_cast<ipgch>(language);
    if (!c || !unit || unit->info.unit || !unit->info.encoded || !c->session_context) return 0;
    auto *target = static_cast<dep_namespace *>(ns);
    if (!target && c->form_code) target = c->form_code->ns;
    if (!target) return 0;
    // A unit that does not decode stays without code: its callers see none.
    unit->info.unit = unit->info.encoded_size
                          ? depepn00decode(area(c), session_of(c), target, unit->info.encoded,
                                           unit->info.encoded_size, kUnitMask, 0, nullptr)
                          : depepdecode(area(c), session_of(c), target, unit->info.encoded, kUnitMask, 0);
    caxerclear(area(c));
    return 0;
}

int32_t ipfbv_decode_trigger_entry(void *language, iffm *form, ifzmac_trigger_entry *entry)
{
    auto *c = static_cast<ipgch>(language);
    if (!c || !form || !form->code || !entry->encoded || entry->code) return 0;
    auto *t = static_cast<ipfbv_trigger *>(sif_alloc(sizeof(ipfbv_trigger)));
    if (!t) return 7;
    *t = {};
    auto *engine = static_cast<pifgc>(c->form);
    t->name = engine ? iffm_trigger_name(engine, form, entry->kind) : nullptr;
    t->encoded = entry->encoded;
    t->encoded_size = entry->encoded_size;
    t->owner = form->code;
    t->context = c;
    t->next = form->code->triggers;
    form->code->triggers = t;
    entry->code = t;
    ipfbv_decode_trigger_code(c, form, t);
    return 0;
}

void ipfbv_release_form_code(void *language, pifgc engine, iffm *form)
{
    auto *c = static_cast<ipgch>(language);
    if (!c || !form || !form->code) return;
    ipfbv_form_code *code = form->code;
    ipfbv_form_code *previous = c->form_code == code ? nullptr : c->form_code;
    c->form = engine;
    c->form_code = code;
    ipfbv_close_form_code(c);
    while (ipfbv_trigger *t = code->triggers) {
        code->triggers = t->next;
        // A unit decoded into the form's namespace outlives the record: its watcher goes first.
        if (t->unit) ifdb_unwatch_program_unit(c, t->unit, reinterpret_cast<void **>(&t->unit));
        sif_free(t);
    }
    for (ifzmac_trigger_list *list = form->trigger_lists; list; list = list->next)
        for (int32_t i = 0; i < list->count; ++i) list->entries[i].code = nullptr;
    sif_free(code);
    form->code = nullptr;
    c->form_code = previous;
    if (previous && c->session_context) ipfbv_set_current_namespace(c);
}
