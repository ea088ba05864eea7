// Name services of the design-time code: objects found by name, the check of a new object
// name against its list, the reserved names and the command-line keywords, text objects
// stored from a dialog's text, the reference text of an external source file, an object's
// name shown in a dialog item and the object a list's choice stands for.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "bridge.h"
#include "converter.h"
#include "definition.h"
#include "dep.h"
#include "dialog_items.h"
#include "runctl.h"
#include "k25_messages.h"

namespace {

// The reserved names an object can never take.
bool is_reserved(run_context *rc, const char *name)
{
    for (int32_t number = 10380; number <= 10382; ++number)
        if (conv_text_compare(rc, name, msg_text(rc, number)) == 0)
            return true;
    return false;
}

// The command-line keywords (messages 10200 to 10249) of the report programs: a user
// parameter of that name could never be given on a command line.
bool is_keyword(run_context *rc, const char *name)
{
    for (int32_t type : {RUN_TYPE_DESIGN, RUN_TYPE_RUNTIME, RUN_TYPE_CONVERT}) {
        int32_t count = 0;
        const int32_t *table = cmdl_keyword_table(type, &count);
        for (int32_t i = 0; i < count; ++i)
            if (table[i] >= 10200 && table[i] <= 10249 && conv_text_compare(rc, name, msg_text(rc, table[i])) == 0)
                return true;
    }
    return false;
}

// A failure of the language environment: the run's pending error of kind 3, its code that
// of the error on top of the common area's stack.
void language_failure(run_context *rc, uint32_t code)
{
    err_set_pending(rc, ERR_KIND_COMMON_CODED, code ? code : caxercode(rc->ca));
}

// The text of a unit's field given by the request's mask (its source, its name), as a
// run-memory copy; null on a failure (pending).
char *unit_text(run_context *rc, dep_progunit *unit, uint32_t mask)
{
    deppu_request r{};
    r.mask1 = mask;
    if (uint32_t e = deppuget(rc->ca, unit, &r)) {
        language_failure(rc, e);
        return nullptr;
    }
    char *&field = mask == 0x4000 ? r.name : r.main_text;
    char *copy = rmem_strdup(rc, field ? field : "");
    depcxtfree(rc->ca, 0, field);
    return copy;
}

} // namespace

uint32_t dmd_object_item_id(run_context *rc, defhandle *module, int32_t kind, const char *name)
{
    defhandle *object = defobj_find_by_name(rc, module, kind, name);
    if (!object)
        return 0;
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, object));
    const uint32_t id = o ? o->item_id : 0;
    defmem_unlock(rc, object);
    return id;
}

void dmd_free_handle_list(run_context *rc, ca_list *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, list); ++i)
        defmem_free(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    calpdestroy(rc->ca, list);
}

defhandle *dmd_find_by_name(run_context *rc, ca_list *sorted, const char *name)
{
    int32_t low = 0, high = sorted ? calpnitems(rc->ca, sorted) - 1 : -1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        auto *entry = reinterpret_cast<defhandle *>(calpitem(rc->ca, sorted, middle));
        bool present = false;
        const std::string text = defmem_text(rc, deflist_entry_handle(rc, entry), &present);
        const int c = defobj_compare_texts(rc, name, present ? text.c_str() : nullptr);
        if (c == 0)
            return entry;
        if (c < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

int32_t conv_search_object_list(run_context *rc, ca_list *sorted, defhandle *object, const char *name,
                                int32_t message)
{
    int32_t answer = 1;
    if (defhandle *entry = dmd_find_by_name(rc, sorted, name)) {
        auto *e = static_cast<deflist_entry *>(defmem_lock(rc, entry));
        const bool other = e && e->object != object;
        defmem_unlock(rc, entry);
        if (other) {
            if (message) {
                err_set_message_arg(rc, 0, msg_text(rc, message), 1);
                err_report_message(rc, K25_OBJECT_OF_THIS_NAME_EXISTS_ALREADY, nullptr);
                return 0;
            }
            answer = 0;
        }
    }
    if (is_reserved(rc, name)) {
        if (message)
            err_report_message(rc, K25_THIS_NAME_IS_RESERVED_AND_CANNOT, nullptr);
        return 0;
    }
    if (object) {
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, object));
        const bool parameter_like = o && o->kind == DEFK_COLUMN && o->item_id >= 100;
        defmem_unlock(rc, object);
        if (parameter_like && is_keyword(rc, name)) {
            err_report_message(rc, K25_THIS_NAME_IS_RESERVED_AND_CANNOT, nullptr);
            return 0;
        }
    }
    return answer;
}

defhandle *conv_set_text_object(run_context *rc, const char *text, defhandle *object, uint32_t value)
{
    defhandle *module = rc->current_module;
    if (!text || !*text) {
        if (object && module)
            defobj_attach(rc, module, object, 1);
        return nullptr;
    }
    if (!object && (!module || defobj_create(rc, module, DEFK_COMMENT, &object) == 0 || !object))
        return nullptr;
    auto *t = static_cast<defobj_text *>(defmem_lock(rc, object));
    if (!t)
        return nullptr;
    t->object_id = value;
    defmem_free_clear(rc, &t->text);
    t->text = defmem_strdup(rc, text);
    t->h.marks |= 2;
    defmem_unlock(rc, object);
    if (module)
        defobj_mark_modified(rc, object);
    return object;
}

defhandle *dmd_external_source_ref(run_context *rc, const char *file_name)
{
    if (!file_name || !*file_name)
        return nullptr;
    return defmem_strdup(rc, file_name);
}

defhandle *conv_handle_second_word(run_context *rc, defhandle *entry)
{
    if (!entry)
        return nullptr;
    auto *e = static_cast<deflist_entry *>(defmem_lock(rc, entry));
    defhandle *object = e ? e->object : nullptr;
    defmem_unlock(rc, entry);
    return object;
}

void conv_show_object_name(run_context *rc, ui_view *item, defhandle *object)
{
    if (!object) {
        item_text_set(rc, item, nullptr);
        return;
    }
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, object));
    item_text_set(rc, item, o && o->name ? defmem_text(rc, o->name).c_str() : nullptr);
    defmem_unlock(rc, object);
}

defhandle *conv_text_object_from_item(run_context *rc, ui_view *item, defhandle *object, uint32_t value)
{
    char *text = item_text_get(rc, item);
    if (text)
        util_trim_blanks(rc, text);
    defhandle *stored = conv_set_text_object(rc, text, object, value);
    fe_free_string(rc, &text);
    return stored;
}

defhandle *conv_object_of_list_choice(run_context *rc, ui_view *item, defhandle *const *array, int32_t length,
                                      ca_list *list)
{
    const int32_t index = std::max(item_poplist_get_index(rc, item), 0);
    if (index < length)
        return array[index];
    if (!list || index - length >= calpnitems(rc->ca, list))
        return nullptr;
    return conv_handle_second_word(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, list, index - length)));
}

defhandle *dmd_list_selection_object(run_context *rc, ui_view *item, defhandle *const *array, int32_t length,
                                     ca_list *list)
{
    const int32_t index = item_textlist_get_index(rc, item);
    if (index < 0)
        return nullptr;
    const int32_t listed = list ? calpnitems(rc->ca, list) : 0;
    if (index < listed)
        return conv_handle_second_word(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, list, index)));
    return index - listed < length ? array[index - listed] : nullptr;
}

char *conv_program_unit_source(run_context *rc, dep_progunit *unit)
{
    return unit ? unit_text(rc, deppulast(rc->ca, unit), 0x1) : nullptr;
}

char *conv_program_unit_qualified_name(run_context *rc, const char *path, const char *name)
{
    // The path's owner and simple name, read as a unit header's name.
    const std::string header = std::string("PROCEDURE ") + (path ? path : "");
    char owner[64], simple[32];
    uint32_t owner_capacity = sizeof owner, simple_capacity = sizeof simple;
    if (uint32_t e = depspownername(rc->ca, header.c_str(), owner, &owner_capacity, simple, &simple_capacity)) {
        language_failure(rc, e);
        return nullptr;
    }
    std::string unit_name;
    if (name) {
        unit_name = name;
    } else {
        char made[64];
        unit_name = qrounit_make_unit_name(rc, made, simple);
    }
    return rmem_strdup(rc, (*owner ? std::string(owner) + "." + unit_name : unit_name).c_str());
}

char *conv_program_unit_new_name(run_context *rc, dep_progunit *unit, const char *base, int32_t kind)
{
    if (!unit || !rc->bridge || !rc->bridge->session)
        return nullptr;
    char *existing = unit_text(rc, deppulast(rc->ca, unit), 0x4000);
    if (!existing)
        return nullptr;
    std::string candidate;
    if (base && kind >= 1 && kind <= 13) {
        candidate = (std::string(base) + msg_text(rc, 10364 + kind)).substr(0, 30);
        std::string upper = candidate, current = existing;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char &c : current)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        int32_t found = upper == current;
        for (int guard = 0; guard < 10000; ++guard) {
            if (!found) {
                ca_list *clashes = nullptr;
                if (uint32_t e = deppugclashes(rc->ca, rc->bridge->session, unit, candidate.c_str(), 0, nullptr, &found,
                                               &clashes)) {
                    rmem_free(rc, existing);
                    language_failure(rc, e);
                    return nullptr;
                }
                if (clashes)
                    calpdestroy(rc->ca, clashes);
                if (!found)
                    break;
            }
            char made[64];
            candidate = qrounit_make_unit_name(rc, made, candidate.c_str());
            found = 0;
        }
    }
    char *qualified = conv_program_unit_qualified_name(rc, existing, candidate.empty() ? nullptr : candidate.c_str());
    rmem_free(rc, existing);
    return qualified;
}
