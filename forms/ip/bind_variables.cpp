// Bind variables of form code: the names a trigger binds (":EMP.ENAME") are numbered in the
// form's run-time bind table as the compiler meets them, and the language reads and assigns
// them by number through the session's callbacks while the code runs. Items are reached
// through the engine's reference resolver, so a value is the current record's.
//
// Entry points: ipfbv_find_bind_row, ipfbv_describe_bind, ipfbv_read_bind,
// ipfsba_assign_bind, ipfbv_bind_callbacks.
#include <cctype>
#include <cstring>
#include <string>

#include "dep.h"
#include "ict.h"
#include "ifgc.h"
#include "ifz.h"
#include "ifzgch.h"
#include "ip.h"
#include "sif.h"

namespace {

enum : int32_t { kNoSuchBind = int32_t(DEPCB_ERR_NUMBER), kNoSuchName = int32_t(DEPCB_ERR_NAME) };
enum : int32_t { kRunTimeRows = IPFBV_BLOCK_ROWS, kCharacter = 1 };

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
    code->runtime_table = b;
    return b;
}

int32_t find_name(ca_context *ca, dep_session *, uintptr_t data, const char *name, uintptr_t, int32_t *number)
{
    *number = 0;
    ipgch c = context_of(data);
    auto *engine = c ? static_cast<pifgc>(c->form) : nullptr;
    ipfbv_form_code *code = c ? c->form_code : nullptr;
    const std::string wanted = upper(name);
    iffih item = nullptr;
    int32_t position = 0;
    if (!engine || !code || !engine->ifgc_cfm ||
        iffi_find_item(engine, engine->ifgc_cfm, wanted.c_str(), wanted.size(), &item, &position, 0) != 0) {
        caxer0push(ca, DEPCB_ERR_NAME);
        return kNoSuchName;
    }
    ipfbv_bind_block *table = runtime_table(code);
    if (!table) return kNoSuchName;
    for (int32_t i = 0; i < table->cumulative; ++i)
        if (table->rows[i].target == item) {
            *number = table->rows[i].number;
            return 0;
        }
    if (table->cumulative >= kRunTimeRows) {
        caxer0push(ca, DEPCB_ERR_NAME);
        return kNoSuchName;
    }
    // The name goes with the row: the resolver reads the item by it.
    auto *copy = static_cast<char *>(sif_alloc(wanted.size() + 1));
    if (!copy) return kNoSuchName;
    std::memcpy(copy, wanted.c_str(), wanted.size());
    ipfbv_bind_row &row = table->rows[table->cumulative++];
    row.target = item;
    row.kind = IPFBV_BIND_ITEM;
    row.datatype = kCharacter;
    // Values travel as text: a character item's own length, a number's or date's text in 23.
    row.maximum = item->datatype == ICT_CHAR && item->width ? int32_t(item->width) : 23;
    row.access = 0;
    row.number = ++table->highest;
    row.value.buffer = copy;  // the name until the first read; reads keep their own buffer
    row.value.length = uint16_t(wanted.size());
    row.value.indicator = 1;
    *number = row.number;
    return 0;
}

ipfbv_bind_row *row_of(ipgch c, int32_t number)
{
    ipfbv_form_code *code = c ? c->form_code : nullptr;
    return code ? ifzgch_find_bind_row(nullptr, code->runtime_table, number) : nullptr;
}

// The row's name is kept beside its value: the buffer holds "name\0value".
const char *name_of(const ipfbv_bind_row *row) { return row->value.buffer; }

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
    char *text = nullptr;
    size_t text_length = 0;
    auto *engine = static_cast<pifgc>(c->form);
    const bool found = engine && ifzprs_resolve_reference(engine, name, name_length, &text, &text_length) == 0;
    if (!found) text_length = 0;
    if (text_length > size_t(row->maximum)) text_length = size_t(row->maximum);
    // The value follows the name in the row's buffer, made once at its largest.
    if (!row->value.indicator || row->value.indicator == 1) {
        auto *buffer = static_cast<char *>(sif_alloc(name_length + 1 + size_t(row->maximum) + 1));
        if (!buffer) {
            caxer0push(ca, DEPCB_ERR_NUMBER);
            return kNoSuchBind;
        }
        std::memcpy(buffer, name, name_length);
        sif_free(row->value.buffer);
        row->value.buffer = buffer;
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
    const char *name = name_of(row);
    const int32_t status = ifzprs_assign_reference(engine, name, std::strlen(name),
                                                   null ? "" : reinterpret_cast<const char *>(value),
                                                   null ? 0 : length, 0);
    return status;
}

void ipfbv_bind_callbacks(depcb_table *table)
{
    table->entries[0] = reinterpret_cast<void *>(&find_name);
    table->entries[2] = reinterpret_cast<void *>(&ipfbv_describe_bind);
    table->entries[4] = reinterpret_cast<void *>(&ipfbv_read_bind);
    table->entries[5] = reinterpret_cast<void *>(&ipfsba_assign_bind);
}
