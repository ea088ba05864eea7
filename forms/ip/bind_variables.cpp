// Bind variables of form code: the names a trigger binds (":EMP.ENAME") are numbered in the
// form's run-time bind table as the compiler meets them, and the language reads and assigns
// them by number through the session's callbacks while the code runs. Items are reached
// through the engine's reference resolver, so a value is the current record's.
//
// Entry points: ipfbv_find_bind_row, ipfbv_describe_bind, ipfbv_read_bind,
// ipfsba_assign_bind, ipfbv_bind_callbacks.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "dep.h"
#include "ict.h"
#include "ifgc.h"
#include "ifz.h"
#include "ifzgch.h"
#include "ifzsys.h"
#include "im.h"
#include "ickds.h"
#include "jorvane.h"
#include "ip.h"
#include "sif.h"

namespace {

enum : int32_t { kNoSuchBind = int32_t(DEPCB_ERR_NUMBER), kNoSuchName = int32_t(DEPCB_ERR_NAME) };
enum : int32_t { kRunTimeRows = IPFBV_BLOCK_ROWS, kCharacter = 1 };
// Engine message rows: "Parameter %s is not a parameter of form %s." and "The value of item
// %s was truncated."
enum : int32_t { kNotAParameterRow = 255, kTruncatedRow = 121 };

ipgch context_of(uintptr_t data) { return reinterpret_cast<ipgch>(data); }

std::string upper(const char *name)
{
    std::string s(name ? name : "");
    if (!s.empty() && s[0] == ':') s.erase(0, 1);
    for (char &ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// The form's run-time table: one block, made on first use.
ipfbv_bind_block *runtime_table(ipfbv_form_code *code)
{
    if (code->runtime_table) return code->runtime_table;
    auto *b = static_cast<ipfbv_bind_block *>(sif_alloc(sizeof(ipfbv_bind_block)));
    if (!b) return nullptr;
    b->rows = static_cast<ipfbv_bind_row *>(sif_alloc(kRunTimeRows * sizeof(ipfbv_bind_row)));
    if (!b->rows) {
        sif_free(b);
        return nullptr;
    }
    // Numbers made at run time follow the module's own.
    for (const ipfbv_bind_block *stored = code->stored_table; stored; stored = stored->next)
        b->highest = stored->highest;
    code->runtime_table = b;
    return b;
}

// The row's name is kept beside its value: the buffer holds "name\0value".
const char *name_of(const ipfbv_bind_row *row) { return row->value.buffer; }

bool has_prefix(const std::string &s, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    return s.size() > n && s.compare(0, n, prefix) == 0;
}

// System variables the code may assign: MESSAGE_LEVEL, SUPPRESS_WORKING, EFFECTIVE_DATE,
// DATE_THRESHOLD and PROCEDURE_ERROR_RECORD; all others are read only.
bool system_assignable(int32_t number) { return number == 11 || number == 17 || number == 18 || number == 19 || number == 43; }
enum : int32_t { kLastQuery = 12, kLongText = 255, kLastQueryLength = 32767 };

// What a bind name names: its kind, the name the engine knows it by (the item's, or the text
// after "GLOBAL.", "SYSTEM.", "PARAMETER."), its target word, its length and access.
struct bind_target {
    int32_t kind = IPFBV_BIND_ITEM;
    std::string name;
    const void *target = nullptr;
    int32_t maximum = 0;
    int32_t access = 0;
};

bool parameter_in(ca_context *ca, nnpm_list *list, const std::string &name, nnpm_parameter **out)
{
    *out = nullptr;
    return list && nnpmfn(ca, nnpmlp(list), name.data(), uint32_t(name.size()), out) == 0 && *out;
}

// The form's own parameters first, then the list the run was started with (read only there).
nnpm_parameter *find_parameter(pifgc engine, const std::string &name, bool *own)
{
    ca_context *ca = engine->common ? engine->common->common_area : nullptr;
    nnpm_parameter *p = nullptr;
    *own = true;
    if (parameter_in(ca, engine->parameters, name, &p)) return p;
    *own = false;
    if (engine->current_run && parameter_in(ca, engine->current_run->parameter_list, name, &p)) return p;
    return nullptr;
}

bool resolve_target(pifgc engine, const std::string &wanted, bind_target *t)
{
    if (has_prefix(wanted, "GLOBAL.")) {
        t->kind = IPFBV_BIND_GLOBAL;
        t->name = wanted.substr(7);
        t->maximum = kLongText;
        return true;
    }
    if (has_prefix(wanted, "SYSTEM.")) {
        int32_t number = -1;
        t->name = wanted.substr(7);
        if (icgc_system_var_index(engine->common, t->name.data(), t->name.size(), &number) != 0 || number < 0 ||
            number > 43)
            return false;
        t->kind = IPFBV_BIND_SYSTEM;
        t->target = reinterpret_cast<const void *>(uintptr_t(number));
        t->maximum = number == kLastQuery ? kLastQueryLength : kLongText;
        t->access = system_assignable(number) ? 0 : 2;
        return true;
    }
    if (has_prefix(wanted, "PARAMETER.")) {
        t->kind = IPFBV_BIND_PARAMETER;
        t->name = wanted.substr(10);
        bool own = false;
        if (!find_parameter(engine, t->name, &own)) return false;
        t->maximum = kLongText;
        t->access = own ? 0 : 2;
        return true;
    }
    iffih item = nullptr;
    int32_t position = 0;
    if (!engine->ifgc_cfm ||
        iffi_find_item(engine, engine->ifgc_cfm, wanted.c_str(), wanted.size(), &item, &position, 0) != 0)
        return false;
    t->kind = IPFBV_BIND_ITEM;
    t->name = wanted;
    t->target = item;
    // Values travel as text: a character item's own length, a number's or date's text in 23.
    t->maximum = item->datatype == ICT_CHAR && item->width ? int32_t(item->width) : 23;
    return true;
}

bool same_target(const ipfbv_bind_row &row, const bind_target &t)
{
    if (row.kind != t.kind) return false;
    if (t.kind == IPFBV_BIND_ITEM || t.kind == IPFBV_BIND_SYSTEM) return row.target == t.target;
    return row.value.buffer && t.name == name_of(&row);
}

int32_t find_name(ca_context *ca, dep_session *, uintptr_t data, const char *name, uintptr_t, int32_t *number)
{
    *number = 0;
    ipgch c = context_of(data);
    auto *engine = c ? static_cast<pifgc>(c->form) : nullptr;
    ipfbv_form_code *code = c ? c->form_code : nullptr;
    bind_target t;
    if (!engine || !code || !resolve_target(engine, upper(name), &t)) {
        caxer0push(ca, DEPCB_ERR_NAME);
        return kNoSuchName;
    }
    // A name the module's table holds keeps the number the generator gave it.
    int32_t before = 0;
    for (const ipfbv_bind_block *stored = code->stored_table; stored; before = stored->cumulative, stored = stored->next)
        for (int32_t i = 0; i < stored->cumulative - before; ++i)
            if (same_target(stored->rows[i], t)) {
                *number = stored->rows[i].number;
                return 0;
            }
    ipfbv_bind_block *table = runtime_table(code);
    if (!table) return kNoSuchName;
    for (int32_t i = 0; i < table->cumulative; ++i)
        if (same_target(table->rows[i], t)) {
            *number = table->rows[i].number;
            return 0;
        }
    if (table->cumulative >= kRunTimeRows) {
        caxer0push(ca, DEPCB_ERR_NAME);
        return kNoSuchName;
    }
    // The name goes with the row: the engine reads the variable by it.
    auto *copy = static_cast<char *>(sif_alloc(t.name.size() + 1));
    if (!copy) return kNoSuchName;
    std::memcpy(copy, t.name.c_str(), t.name.size());
    copy[t.name.size()] = '\0';
    ipfbv_bind_row &row = table->rows[table->cumulative++];
    row.target = t.kind == IPFBV_BIND_ITEM || t.kind == IPFBV_BIND_SYSTEM ? t.target : copy;
    row.kind = t.kind;
    row.datatype = kCharacter;
    row.maximum = t.maximum;
    row.access = t.access;
    row.number = ++table->highest;
    row.value.buffer = copy;  // the name until the first read; reads keep their own buffer
    row.value.length = uint16_t(t.name.size());
    row.value.indicator = 1;
    *number = row.number;
    return 0;
}

ipfbv_bind_row *row_of(ipgch c, int32_t number)
{
    ipfbv_form_code *code = c ? c->form_code : nullptr;
    if (!code) return nullptr;
    ipfbv_bind_row *row = ifzgch_find_bind_row(nullptr, code->stored_table, number);
    row = row ? row : ifzgch_find_bind_row(nullptr, code->runtime_table, number);
    // A row is read and assigned by the name it keeps in its buffer.
    return row && row->value.buffer ? row : nullptr;
}

} // namespace

ipfbv_bind_row *ipfbv_find_bind_row(void *context, int32_t number) { return row_of(static_cast<ipgch>(context), number); }

int32_t ipfbv_describe_bind(ca_context *ca, dep_session *, uintptr_t data, int32_t number, int32_t *type,
                            uint32_t *maximum, uint32_t *mode, int32_t *zero)
{
    ipfbv_bind_row *row = row_of(context_of(data), number);
    if (!row) {
        caxer0push(ca, DEPCB_ERR_NUMBER);
        return kNoSuchBind;
    }
    *type = row->datatype;
    *maximum = uint32_t(row->maximum);
    *mode = row->access == 0 ? 2 : 0;
    *zero = 0;
    return 0;
}

namespace {

// The variable's current text by the row's kind; none (null) when there is no value.
void value_of(ipgch c, pifgc engine, const ipfbv_bind_row *row, const char *name, size_t name_length,
              const char **text, size_t *length)
{
    *text = nullptr;
    *length = 0;
    switch (row->kind) {
    case IPFBV_BIND_GLOBAL: {
        // No global, or an empty one, reads null: the code's test for null sees both.
        ickds_global *global = nullptr;
        if (ickds_find_global(engine, name, name_length, &global) != 0 || !global) return;
        *text = static_cast<const char *>(ifsy_global_part(engine, global, IFSY_GLOBAL_VALUE));
        *length = *text ? std::strlen(*text) : 0;
        return;
    }
    case IPFBV_BIND_SYSTEM:
        *text = ifzsys_system_variable(engine, nullptr, 0, length, int32_t(reinterpret_cast<uintptr_t>(row->target)),
                                       0);
        return;
    case IPFBV_BIND_PARAMETER: {
        bool own = false;
        const std::string key(name, name_length);
        if (nnpm_parameter *p = find_parameter(engine, key, &own)) {
            *text = p->value;
            *length = p->value_length;
            return;
        }
        const char *module = c->form_code && c->form_code->module ? c->form_code->module : "";
        ifzmsg_issue(engine, kNotAParameterRow, key.c_str(), module);
        return;
    }
    default: {
        char *value = nullptr;
        if (ifzprs_resolve_reference(engine, name, name_length, &value, length) == 0) *text = value;
        return;
    }
    }
}

} // namespace

int32_t ipfbv_read_bind(ca_context *ca, dep_session *, uintptr_t data, int32_t number, uint8_t **value,
                        uint32_t *length, int16_t **indicator)
{
    ipgch c = context_of(data);
    ipfbv_bind_row *row = row_of(c, number);
    if (!row) {
        caxer0push(ca, DEPCB_ERR_NUMBER);
        return kNoSuchBind;
    }
    const char *name = name_of(row);
    const size_t name_length = std::strlen(name);
    const char *text = nullptr;
    size_t text_length = 0;
    auto *engine = static_cast<pifgc>(c->form);
    if (engine) value_of(c, engine, row, name, name_length, &text, &text_length);
    if (!text) text_length = 0;
    if (text_length > size_t(row->maximum)) text_length = size_t(row->maximum);
    // The value follows the name in the row's buffer, made once at its largest.
    if (row->value.indicator == 1) {
        auto *buffer = static_cast<char *>(sif_alloc(name_length + 1 + size_t(row->maximum) + 1));
        if (!buffer) {
            caxer0push(ca, DEPCB_ERR_NUMBER);
            return kNoSuchBind;
        }
        std::memcpy(buffer, name, name_length);
        buffer[name_length] = '\0';
        sif_free(row->value.buffer);
        row->value.buffer = buffer;
        if (row->kind == IPFBV_BIND_GLOBAL || row->kind == IPFBV_BIND_PARAMETER) row->target = buffer;
    }
    char *slot = row->value.buffer + std::strlen(row->value.buffer) + 1;
    if (text_length) std::memcpy(slot, text, text_length);
    slot[text_length] = '\0';
    row->value.indicator = text_length ? 0 : -1;
    row->value.length = uint16_t(text_length);
    *value = reinterpret_cast<uint8_t *>(slot);
    *length = uint32_t(text_length);
    *indicator = &row->value.indicator;
    return 0;
}

int32_t ipfsba_assign_bind(ca_context *ca, dep_session *, uintptr_t data, int32_t number, const uint8_t *value,
                           uint32_t length, const int16_t *indicator)
{
    ipgch c = context_of(data);
    ipfbv_bind_row *row = row_of(c, number);
    auto *engine = c ? static_cast<pifgc>(c->form) : nullptr;
    if (!row || !engine || row->access != 0) {
        caxer0push(ca, DEPCB_ERR_NUMBER);
        return kNoSuchBind;
    }
    const bool null = indicator && *indicator == -1;
    const bool cut = indicator && *indicator > 0;
    const char *name = name_of(row);
    const size_t name_length = std::strlen(name);
    const char *text = null ? "" : reinterpret_cast<const char *>(value);
    const size_t text_length = null ? 0 : length;
    int32_t status = 0;
    switch (row->kind) {
    case IPFBV_BIND_GLOBAL: status = ickds_set_global(engine, name, name_length, text, text_length); break;
    case IPFBV_BIND_SYSTEM:
        status = ifzsys_set_system_variable(engine, int32_t(reinterpret_cast<uintptr_t>(row->target)), text,
                                            text_length);
        break;
    case IPFBV_BIND_PARAMETER: status = ifkprg_set_parameter_value(engine, name, name_length, text, text_length); break;
    default: status = ifzprs_assign_reference(engine, name, name_length, text, text_length, 0); break;
    }
    // The language cut the value to the variable's length: say so, naming the variable.
    if (cut && status == 0) ifzmsg_issue(engine, kTruncatedRow, name);
    return status;
}

int32_t ipfbv_bind_buffer(void *context, int32_t number, char **buffer, int32_t *maximum, int16_t **indicator,
                          uint16_t **length)
{
    ipfbv_bind_row *row = row_of(static_cast<ipgch>(context), number);
    if (!row || !row->value.buffer) return 1;
    // The value's room follows the name, made at its largest on first use.
    const size_t name_length = std::strlen(row->value.buffer);
    if (row->value.indicator == 1) {
        auto *made = static_cast<char *>(sif_alloc(name_length + 1 + size_t(row->maximum) + 1));
        if (!made) return 1;
        std::memcpy(made, row->value.buffer, name_length + 1);
        sif_free(row->value.buffer);
        row->value.buffer = made;
        if (row->kind == IPFBV_BIND_GLOBAL || row->kind == IPFBV_BIND_PARAMETER) row->target = made;
        row->value.indicator = -1;
        row->value.length = 0;
    }
    *buffer = row->value.buffer + name_length + 1;
    *maximum = row->maximum;
    *indicator = &row->value.indicator;
    *length = &row->value.length;
    return 0;
}

namespace {

// The debugger names a variable by its text: the scanner reads it a character at a time.
struct text_reader {
    const char *at;
};
int32_t next_of_text(void *word)
{
    auto *r = static_cast<text_reader *>(word);
    return *r->at ? static_cast<unsigned char>(*r->at++) : -1;
}

int32_t debug_find_name(ca_context *ca, dep_session *session, uintptr_t, const char *name, uintptr_t,
                        int32_t *number)
{
    const char *text = name && *name == ':' ? name + 1 : name ? name : "";
    text_reader reader{*text ? text + 1 : text};
    char scanned[61];
    if (ipfbv_debug_bind_lookup(session, next_of_text, &reader, static_cast<unsigned char>(*text), number, scanned,
                                nullptr) == 0)
        return 0;
    caxer0push(ca, DEPCB_ERR_NAME);
    return kNoSuchName;
}

} // namespace

void ipfbv_debug_bind_callbacks(depcb_table *table)
{
    ipfbv_bind_callbacks(table);
    table->entries[0] = reinterpret_cast<void *>(&debug_find_name);
}

void ipfbv_bind_callbacks(depcb_table *table)
{
    table->entries[0] = reinterpret_cast<void *>(&find_name);
    table->entries[2] = reinterpret_cast<void *>(&ipfbv_describe_bind);
    table->entries[4] = reinterpret_cast<void *>(&ipfbv_read_bind);
    table->entries[5] = reinterpret_cast<void *>(&ipfsba_assign_bind);
}

// ---- the debugger's names

namespace {

enum : int32_t { kDebugRows = 24, kUnresolved = -49, kNameBytes = 61, kTooManyRow = 440 };

bool name_character(int32_t ch)
{
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '#' || ch == '$' || ch == '@' || ch == '_';
}

// What the debugger's name binds: its prefix in any letter case, the rest as the engine
// resolves names (values travel as text, as the code's own rows do).
bool debug_target(pifgc engine, const std::string &scanned, bind_target *t)
{
    return resolve_target(engine, upper(scanned.c_str()), t);
}

} // namespace

int32_t ipfbv_debug_bind_lookup(dep_session *session, int32_t (*next)(void *word), void *word, int32_t first,
                                int32_t *number, char *name, const char **empty)
{
    static const char kEmpty[] = "";
    *number = 0;
    if (empty) *empty = kEmpty;
    // The name: letters, digits, '#', '$', '@', '_' and one '.', at most 60 characters.
    std::string scanned;
    bool dot = false;
    for (int32_t ch = first; ch > 0 && scanned.size() < size_t(kNameBytes - 1); ch = next ? next(word) : -1) {
        if (ch == '.') {
            if (dot) break;
            dot = true;
        } else if (!name_character(ch)) {
            break;
        }
        scanned += char(ch);
    }
    if (name) std::snprintf(name, kNameBytes, "%s", scanned.c_str());
    depcx_request got{};
    got.mask0 = 0x1;
    if (!session || depcxget(session, &got) != 0) return kUnresolved;
    ipgch c = context_of(got.host_data);
    auto *engine = c ? static_cast<pifgc>(c->form) : nullptr;
    ipfbv_form_code *code = c ? c->form_code : nullptr;
    if (!engine || !code || scanned.empty()) return kUnresolved;
    bind_target t;
    if (!debug_target(engine, scanned, &t)) return kUnresolved;
    // The module's own rows first, then those made for the debugger before.
    int32_t before = 0;
    for (const ipfbv_bind_block *b = code->stored_table; b; before = b->cumulative, b = b->next)
        for (int32_t i = 0; i < b->cumulative - before; ++i)
            if (same_target(b->rows[i], t)) return *number = b->rows[i].number, 0;
    ipfbv_bind_block *table = runtime_table(code);
    if (!table) return kUnresolved;
    for (int32_t i = 0; i < table->cumulative; ++i)
        if (same_target(table->rows[i], t)) return *number = table->rows[i].number, 0;
    if (table->cumulative >= kDebugRows) {
        // The table is full: the debugger is told which name found no room.
        ifzmsg_issue(engine, kTooManyRow, scanned.c_str());
        return kUnresolved;
    }
    char *copy = static_cast<char *>(sif_alloc(t.name.size() + 1));
    if (!copy) return kUnresolved;
    std::memcpy(copy, t.name.c_str(), t.name.size() + 1);
    ipfbv_bind_row &row = table->rows[table->cumulative++];
    row.target = t.kind == IPFBV_BIND_ITEM || t.kind == IPFBV_BIND_SYSTEM ? t.target : copy;
    row.kind = t.kind;
    row.datatype = kCharacter;
    row.maximum = t.maximum;
    row.access = t.access;
    row.number = ++table->highest;
    row.value.buffer = copy;
    row.value.length = uint16_t(t.name.size());
    row.value.indicator = 1;
    *number = row.number;
    return 0;
}

// ---- the menu's binds

int32_t ipfbv_own_row_names(ipfbv_bind_block *first)
{
    int32_t before = 0;
    for (ipfbv_bind_block *b = first; b; before = b->cumulative, b = b->next)
        for (int32_t i = 0; i < b->cumulative - before; ++i) {
            ipfbv_bind_row &row = b->rows[i];
            const char *name = row.kind == IPFBV_BIND_SYSTEM ? "" : static_cast<const char *>(row.target);
            const size_t n = name ? std::strlen(name) : 0;
            auto *copy = static_cast<char *>(sif_alloc(n + 1));
            if (!copy) return 7;
            if (n) std::memcpy(copy, name, n);
            copy[n] = '\0';
            row.value.buffer = copy;
            row.value.length = uint16_t(n);
            row.value.indicator = 1;
            if (row.kind != IPFBV_BIND_SYSTEM) row.target = copy;
        }
    return 0;
}

ipfbv_bind_row *ipfbv_find_menu_bind_row(void *menu, int32_t number)
{
    auto *m = static_cast<pimgc>(menu);
    imin *module = m ? m->imgc_mdi : nullptr;
    return module ? ifzgch_find_bind_row(nullptr, module->binds, number) : nullptr;
}

namespace {

ipfbv_bind_row *menu_row(uintptr_t data, int32_t number, ipgch *context)
{
    *context = context_of(data);
    return *context ? ipfbv_find_menu_bind_row((*context)->menu, number) : nullptr;
}

impr *menu_parameter(ipgch c, const char *name)
{
    auto *m = static_cast<pimgc>(c->menu);
    for (impr *p = m && m->imgc_mdi ? m->imgc_mdi->params : nullptr; p; p = p->next)
        if (upper(p->name.c_str()) == upper(name)) return p;
    return nullptr;
}

} // namespace

int32_t ipfbv_describe_menu_bind(ca_context *ca, dep_session *, uintptr_t data, int32_t number, int32_t *type,
                                 uint32_t *maximum, uint32_t *mode, int32_t *zero)
{
    ipgch c = nullptr;
    ipfbv_bind_row *row = menu_row(data, number, &c);
    if (!row) {
        caxer0push(ca, DEPCB_ERR_NUMBER);
        return kNoSuchBind;
    }
    *type = kCharacter;
    *maximum = uint32_t(row->maximum);
    *mode = row->access == 0 ? 2 : 0;
    *zero = 0;
    return 0;
}

int32_t ipmgba_read_bind(ca_context *ca, dep_session *, uintptr_t data, int32_t number, uint8_t **value,
                         uint32_t *length, int16_t **indicator)
{
    ipgch c = nullptr;
    ipfbv_bind_row *row = menu_row(data, number, &c);
    if (!row || !row->value.buffer) {
        caxer0push(ca, DEPCB_ERR_NUMBER);
        return kNoSuchBind;
    }
    const char *name = row->value.buffer;
    const size_t name_length = std::strlen(name);
    const char *text = nullptr;
    size_t text_length = 0;
    // Globals and system variables are the form's, when the menu runs with one.
    auto *engine = static_cast<pifgc>(c->form);
    if ((row->kind == IPFBV_BIND_GLOBAL || row->kind == IPFBV_BIND_SYSTEM) && engine)
        value_of(c, engine, row, name, name_length, &text, &text_length);
    if (row->kind == IPFBV_BIND_MENU_PARAMETER)
        if (impr *p = menu_parameter(c, name); p && p->value) text = p->value, text_length = std::strlen(p->value);
    if (!text) text_length = 0;
    if (text_length > size_t(row->maximum)) text_length = size_t(row->maximum);
    if (row->value.indicator == 1) {
        auto *buffer = static_cast<char *>(sif_alloc(name_length + 1 + size_t(row->maximum) + 1));
        if (!buffer) {
            caxer0push(ca, DEPCB_ERR_NUMBER);
            return kNoSuchBind;
        }
        std::memcpy(buffer, name, name_length + 1);
        sif_free(row->value.buffer);
        row->value.buffer = buffer;
        if (row->kind != IPFBV_BIND_SYSTEM) row->target = buffer;
    }
    char *slot = row->value.buffer + name_length + 1;
    if (text_length) std::memcpy(slot, text, text_length);
    slot[text_length] = '\0';
    row->value.indicator = text_length ? 0 : -1;
    row->value.length = uint16_t(text_length);
    *value = reinterpret_cast<uint8_t *>(slot);
    *length = uint32_t(text_length);
    *indicator = &row->value.indicator;
    return 0;
}

int32_t ipmsba_assign_bind(ca_context *ca, dep_session *, uintptr_t data, int32_t number, const uint8_t *value,
                           uint32_t length, const int16_t *indicator)
{
    ipgch c = nullptr;
    ipfbv_bind_row *row = menu_row(data, number, &c);
    if (!row || !row->value.buffer || row->access != 0) {
        caxer0push(ca, DEPCB_ERR_NUMBER);
        return kNoSuchBind;
    }
    const bool null = indicator && *indicator == -1;
    const char *name = row->value.buffer;
    const std::string text = null ? std::string() : std::string(reinterpret_cast<const char *>(value), length);
    const std::string cut = text.substr(0, size_t(row->maximum));
    auto *engine = static_cast<pifgc>(c->form);
    switch (row->kind) {
    case IPFBV_BIND_GLOBAL:
        if (engine) return ickds_set_global(engine, name, std::strlen(name), cut.c_str(), cut.size());
        return 0;
    case IPFBV_BIND_SYSTEM:
        if (engine)
            return ifzsys_set_system_variable(engine, int32_t(reinterpret_cast<uintptr_t>(row->target)), cut.c_str(),
                                              cut.size());
        return 0;
    case IPFBV_BIND_MENU_PARAMETER:
        if (impr *p = menu_parameter(c, name); p && p->value) {
            // The parameter keeps at most its own length.
            const size_t n = std::min(cut.size(), size_t(p->length > 0 ? p->length : 0));
            std::memcpy(p->value, cut.data(), n);
            p->value[n] = '\0';
        }
        return 0;
    default:
        caxer0push(ca, DEPCB_ERR_NUMBER);
        return kNoSuchBind;
    }
}

void ipfbv_menu_bind_callbacks(depcb_table *table)
{
    table->entries[2] = reinterpret_cast<void *>(&ipfbv_describe_menu_bind);
    table->entries[4] = reinterpret_cast<void *>(&ipmgba_read_bind);
    table->entries[5] = reinterpret_cast<void *>(&ipmsba_assign_bind);
}
