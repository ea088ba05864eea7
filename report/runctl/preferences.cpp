// Runtime preferences and format-mask lists: sorted unique mask lists, and the preferences
// (yes/no settings, unit, margins, saved mask lists) written back to the user's preferences
// file at the end of a run when they changed.
#include <algorithm>
#include <cstring>
#include <string>

#include "ca_prefs.h"
#include "definition.h"
#include "esv.h"
#include "runctl.h"
#include "k25_messages.h"

namespace {

// The flag bit of keys 11000 to 11014 (0: a key of its own kind).
const uint32_t kKeyBits[] = {0x1, 0x2, 0x4, 0x8, 0, 0x20, 0x40, 0x100, 0x200, 0, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000};

// The file takes the texts of the list it is given (and frees them), so it gets copies.
void pref_set_list(run_context *rc, run_preferences *p, int32_t key, ca_list *values)
{
    ca_list *copies = calpcreate(rc->ca, 2, nullptr);
    if (!copies)
        return;
    for (int32_t i = 0; values && i < calpnitems(rc->ca, values); ++i)
        if (char *copy = rmem_strdup(rc, reinterpret_cast<const char *>(calpitem(rc->ca, values, i))))
            calpinsert(rc->ca, copies, -2, reinterpret_cast<uintptr_t>(copy));
    const std::string name = msg_text(rc, key);
    capset(p->file, name.c_str(), copies, 0x8000);
    calpdestroy(rc->ca, copies);
}

void pref_set_text(run_context *rc, run_preferences *p, int32_t key, const std::string &text)
{
    ca_list *values = calpcreate(rc->ca, 1, nullptr);
    if (!values)
        return;
    if (!text.empty())
        calpinsert(rc->ca, values, -2, reinterpret_cast<uintptr_t>(text.c_str()));
    pref_set_list(rc, p, key, values);
    calpdestroy(rc->ca, values);
}

void pref_set_message_value(run_context *rc, run_preferences *p, int32_t key, int32_t value)
{
    pref_set_text(rc, p, key, value ? std::string(msg_text(rc, value)) : std::string());
}

void pref_set_decimal(run_context *rc, run_preferences *p, int32_t key, int32_t value)
{
    char text[32];
    util_format_fixed_decimal(text, static_cast<uint32_t>(value), 4);
    pref_set_text(rc, p, key, text);
}

void util_free_text_list(run_context *rc, ca_list **list)
{
    if (!*list)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, *list); ++i)
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, *list, i)));
    calpdestroy(rc->ca, *list);
    *list = nullptr;
}

} // namespace

int fe_nls_compare_callback(run_context *rc, const char *a, const char *b)
{
    const size_t n = std::strlen(a), m = std::strlen(b);
    const int order = esv_bytes_compare_nocase(a, b, std::min(n, m), rc->ca->langp, &rc->ca->global);
    if (order != 0)
        return order;
    return n < m ? -1 : n > m ? 1 : std::strcmp(a, b);
}

int32_t fe_add_unique_name(run_context *rc, ca_list *sorted, const char *text)
{
    if (!text || !*text)
        return 0;
    int32_t at = 0;
    const int32_t count = calpnitems(rc->ca, sorted);
    for (; at < count; ++at) {
        const int order = fe_nls_compare_callback(rc, reinterpret_cast<const char *>(calpitem(rc->ca, sorted, at)), text);
        if (order == 0)
            return 0;
        if (order > 0)
            break;
    }
    char *copy = rmem_strdup(rc, text);
    if (!copy)
        return 200;
    if (calpinsert(rc->ca, sorted, at, reinterpret_cast<uintptr_t>(copy)) != 0) {
        rmem_free(rc, copy);
        return 200;
    }
    return 0;
}

int32_t fe_add_format_mask(run_context *rc, run_mask_lists *lists, const char *mask, const char *type,
                           int32_t default_list)
{
    const int32_t chosen = !type                                                    ? default_list
                           : std::strcmp(type, msg_text(rc, K25_DATE_10404)) == 0   ? 2
                           : std::strcmp(type, msg_text(rc, K25_NUMBER_10402)) == 0 ? 1
                                                                                    : 0;
    ca_list **list = chosen == 1 ? &lists->number_masks : chosen == 2 ? &lists->date_masks : nullptr;
    if (!list || !mask || !*mask)
        return 0;
    if (!*list && !(*list = calpcreate(rc->ca, 0, nullptr)))
        return 200;
    return fe_add_unique_name(rc, *list, mask);
}

int32_t fe_collect_format_masks(run_context *rc, run_mask_lists *lists)
{
    defhandle *module = rc->current_module;
    if (!module)
        return 0;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    int32_t result = 0;
    // The list a mask of the given data type goes to: 1 numbers, 2 dates, 0 none.
    auto list_of_type = [](uint32_t type) { return type == 1 ? 1 : type == 2 ? 2 : 0; };
    ca_list *fields = m->kind_lists[DEFK_FIELD];
    for (int32_t i = 0; result == 0 && fields && i < calpnitems(rc->ca, fields); ++i) {
        auto *field = reinterpret_cast<defhandle *>(calpitem(rc->ca, fields, i));
        auto *f = static_cast<defobj_field *>(defobj_lock_parts(rc, field));
        const std::string mask = defmem_text(rc, f->mask);
        uint32_t source = 0;
        defobj_stored_int_get(rc, &f->h, "SOURCE_ID", &source);
        int32_t list = 0;
        defhandle *column = mask.empty() ? nullptr : defobj_find_by_id(rc, module, source);
        if (column) {
            auto *c = static_cast<defobj_header *>(defobj_lock_parts(rc, column));
            if (c->kind == DEFK_COLUMN)
                list = list_of_type(reinterpret_cast<defobj_column *>(c)->data_type);
            defobj_unlock_parts(rc, column);
        } else {
            // Sources that are no object of the module: the current date, and the page and
            // panel numbers and counts.
            list = source == 3 ? 2 : (source >= 10 && source <= 15) || source == 96 ? 1 : 0;
        }
        result = fe_add_format_mask(rc, lists, mask.c_str(), nullptr, list);
        defobj_unlock_parts(rc, field);
    }
    ca_list *columns = m->kind_lists[DEFK_COLUMN];
    for (int32_t i = 0; result == 0 && columns && i < calpnitems(rc->ca, columns); ++i) {
        auto *column = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, i));
        auto *c = static_cast<defobj_column *>(defobj_lock_parts(rc, column));
        if (c->source == 2 || c->source == 3)
            result = fe_add_format_mask(rc, lists, defmem_text(rc, c->input_mask).c_str(), nullptr,
                                        list_of_type(c->data_type));
        defobj_unlock_parts(rc, column);
    }
    defmem_unlock(rc, module);
    return result;
}

void fe_free_mask_lists(run_context *rc, run_mask_lists *lists)
{
    util_free_text_list(rc, &lists->number_masks);
    util_free_text_list(rc, &lists->date_masks);
}

int32_t pref_write_all(run_context *rc, run_preferences *p)
{
    if (!p->file)
        return 0;
    for (int32_t i = 0; i < 15; ++i)
        if (kKeyBits[i])
            pref_set_message_value(rc, p, 11000 + i, (p->flags & kKeyBits[i]) ? 20132 : 20133);
    pref_set_message_value(rc, p, 11009, (p->flags & 0x800) ? 0 : (p->flags & 0x400) ? 22192 : 22191);
    pref_set_message_value(rc, p, 11004, (p->flags & 0x10) ? 22195 : 22194);
    pref_set_message_value(rc, p, 11023, (p->flags & 0x20000) ? 21060 : (p->flags & 0x40000) ? 21061 : 21062);
    // A unit other than the three the runtime offers is kept as inches, the default unit.
    pref_set_message_value(rc, p, 11018, p->unit == 2 ? 21051 : p->unit == 4 ? 21054 : 21053);
    for (int32_t i = 0; i < 4; ++i)
        pref_set_decimal(rc, p, 11019 + i, p->margins[i]);
    pref_set_list(rc, p, 11015, p->number_masks);
    pref_set_list(rc, p, 11016, p->date_masks);
    pref_set_list(rc, p, 11024, p->third_list);
    int32_t result = 0;
    if (capwrite(p->file) & 0x20) {
        err_report_message(rc, K25_RUNTIME_PREFERENCES_COULD_NOT_BE_WRITTEN, nullptr);
        result = 7;
    }
    p->flags &= ~PREF_CHANGED;
    return result;
}

void pref_close(run_context *rc, run_preferences *p)
{
    if (!p->file)
        return;
    if (p->flags & PREF_CHANGED)
        pref_write_all(rc, p);
    util_free_text_list(rc, &p->number_masks);
    util_free_text_list(rc, &p->date_masks);
    capclose(p->file);
    p->file = nullptr;
}
