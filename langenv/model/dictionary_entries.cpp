// The data-dictionary package's entries as the program model runs them: each entry's
// dictionary statement, run on the session's connection with its owner, name and type bound,
// and its rows handed over one by one, to a host callback for the list entries and to the
// stored unit or trigger that asked for the detail entries.
//
// Entry points: dedderun, dedde2run, dedde3run, dedde4run, dedde5run, deddegprogunit, deddegetpuattr,
// deddetggetattr; the value tables deddetypename, deddedbtype2kind, deddekind2dbtype,
// deddetconstant, deddegconstant, deddegstring.
#include "model_internal.h"

#include "db.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

enum : uint32_t { kNoConnection = 0x191E3081u, kToolError = 302000u, kUnknownEntry = 0x19063201u };

// The statements, by entry number; the texts are the dictionary's, bound as :b1, :b2, :b3.
const char *entry_statement(int32_t entry)
{
    switch (entry) {
    case 1:
        return "SELECT OWNER,OBJECT_NAME,OBJECT_TYPE,STATUS   FROM ALL_OBJECTS  WHERE OBJECT_TYPE IN ( "
               "'FUNCTION','PROCEDURE','PACKAGE','PACKAGE BODY'  )ORDER BY OWNER,OBJECT_NAME ";
    case 2:
        return "SELECT OWNER,OBJECT_NAME,OBJECT_TYPE,STATUS   FROM ALL_OBJECTS  WHERE OWNER = :b1  AND OBJECT_TYPE IN ( "
               "'PROCEDURE','FUNCTION','PACKAGE','PACKAGE BODY'  )ORDER BY OBJECT_NAME ";
    case 3:
        return "SELECT OWNER,OBJECT_NAME,OBJECT_TYPE,STATUS   FROM ALL_OBJECTS  WHERE OWNER = :b1  AND OBJECT_NAME = :b2  "
               "AND OBJECT_TYPE = :b3     ";
    case 4:
        return "SELECT STATUS   FROM ALL_OBJECTS  WHERE OWNER = :b1  AND OBJECT_NAME = :b2  AND OBJECT_TYPE = :b3  ";
    case 5:
        return "SELECT TEXT   FROM ALL_SOURCE  WHERE ALL_SOURCE.OWNER = :b1  AND ALL_SOURCE.NAME = :b2  AND "
               "ALL_SOURCE.TYPE = :b3 ORDER BY LINE ";
    case 6:
        return "SELECT LINE,POSITION,TEXT   FROM ALL_ERRORS  WHERE ALL_ERRORS.OWNER = :b1  AND ALL_ERRORS.NAME = :b2  "
               "AND ALL_ERRORS.TYPE = :b3 ORDER BY ALL_ERRORS.SEQUENCE ";
    case 9:
        return "SELECT OWNER,TRIGGER_NAME,TRIGGER_TYPE,TRIGGERING_EVENT,TABLE_OWNER,TABLE_NAME,STATUS   FROM "
               "ALL_TRIGGERS  WHERE TABLE_NAME = :b1  AND TABLE_OWNER = :b2 ORDER BY OWNER,TRIGGER_NAME ";
    case 10:
        return "SELECT DISTINCT OWNER   FROM ALL_TRIGGERS ORDER BY OWNER ";
    case 11:
        return "SELECT TABLE_NAME   FROM ALL_TABLES  WHERE OWNER = :b1 ORDER BY TABLE_NAME ";
    case 12:
        return "SELECT OWNER,TRIGGER_NAME,TRIGGER_TYPE,TRIGGERING_EVENT,TABLE_OWNER,TABLE_NAME,STATUS,REFERENCING_NAMES,"
               "WHEN_CLAUSE,TRIGGER_BODY   FROM ALL_TRIGGERS  WHERE OWNER = :b1  AND TABLE_NAME = :b2  AND "
               "TRIGGER_NAME = :b3           ";
    case 13:
        return "SELECT COLUMN_NAME,DATA_TYPE   FROM ALL_TAB_COLUMNS  WHERE OWNER = :b1  AND TABLE_NAME = :b2 ORDER BY "
               "COLUMN_NAME ";
    case 14:
        return "SELECT DISTINCT OWNER   FROM ALL_TABLES ORDER BY OWNER ";
    case 15:
        return "SELECT USERNAME   FROM ALL_USERS ORDER BY USERNAME ";
    case 16:
        return "SELECT DISTINCT OWNER   FROM ALL_OBJECTS  WHERE OBJECT_TYPE IN ( 'PROCEDURE','FUNCTION','PACKAGE',"
               "'PACKAGE BODY'  )ORDER BY OWNER ";
    case 17:
        return "SELECT STATUS   FROM ALL_TRIGGERS  WHERE OWNER = :b1  AND TABLE_NAME = :b2  AND TRIGGER_NAME = :b3  ";
    case 18:
        return "SELECT DISTINCT OWNER   FROM ALL_OBJECTS  WHERE OBJECT_TYPE IN ( 'FUNCTION','PROCEDURE','PACKAGE',"
               "'PACKAGE BODY','TRIGGER','TABLE','VIEW'  )ORDER BY OWNER ";
    case 19:
        return "SELECT DISTINCT GRANTEE   FROM ALL_TAB_PRIVS  WHERE TABLE_SCHEMA = :b1  AND TABLE_NAME = :b2 ORDER BY "
               "GRANTEE ";
    case 20:
        return "SELECT VIEW_NAME   FROM ALL_VIEWS  WHERE OWNER = :b1 ORDER BY VIEW_NAME ";
    case 21:
        return "SELECT DISTINCT TABLE_NAME   FROM ALL_TABLES  WHERE OWNER = :b1  AND TABLE_NAME = :b2 ";
    case 22:
        return "SELECT DISTINCT VIEW_NAME   FROM ALL_VIEWS  WHERE OWNER = :b1  AND VIEW_NAME = :b2 ";
    default:
        return nullptr;
    }
}

const char *kTriggerColumns = "SELECT COLUMN_NAME   FROM ALL_TRIGGER_COLS  WHERE TRIGGER_OWNER = :b1  AND TABLE_NAME = "
                              ":b2  AND TRIGGER_NAME = :b3  AND COLUMN_LIST = 'YES' ";

upi_logon_area *connection_of(dep_session *s)
{
    depcx_request q{};
    q.mask0 = 1u << 10;
    depcxget(s, &q);
    return static_cast<upi_logon_area *>(q.connection);
}

const char *word(const char *const *row, size_t i) { return row[i] ? row[i] : ""; }

int32_t dbtype(const char *text)
{
    static const struct {
        const char *text;
        int32_t type;
    } types[] = {{"PROCEDURE", 7}, {"FUNCTION", 8}, {"PACKAGE", 9}, {"PACKAGE BODY", 11},
                 {"TRIGGER", 12},  {"TABLE", 2},    {"VIEW", 4}};
    for (const auto &t : types)
        if (text && std::strcmp(text, t.text) == 0)
            return t.type;
    return 0;
}

bool text_is(const char *text, const char *word) { return text && std::strcmp(text, word) == 0; }

// The unit's owner name, name and dictionary type, as the detail entries bind them.
struct unit_key {
    char owner[31] = "";
    char name[31] = "";
    const char *type = nullptr;
};

unit_key key_of(ca_context *c, dep_stored_unit *unit)
{
    unit_key k;
    depso_request r{};
    r.mask = 0x1 | 0x2 | 0x4 | 0x8;
    r.name = k.name;
    r.name_length = sizeof k.name;
    if (depsoget(c, unit, &r) == 0) {
        depow_request o{};
        o.mask = 0x1 | 0x2;
        o.name = k.owner;
        o.name_length = sizeof k.owner;
        depowget(c, r.owner, &o);
        k.type = deddetypename(r.kind);
    }
    return k;
}

}  // namespace

const char *const dep_trigger_columns_statement = kTriggerColumns;

const char *dep_dictionary_statement(int32_t entry) { return entry_statement(entry); }

uint32_t dep_dictionary_rows(ca_context *c, dep_session *s, const char *text, const std::vector<const char *> &binds,
                             size_t columns, size_t width, const dep_row_fn &per_row)
{
    upi_logon_area *lda = connection_of(s);
    if (!lda)
        return dep_fail(c, kNoConnection);
    int cursor = 0;
    std::vector<std::vector<char>> buffers(columns, std::vector<char>(width + 1));
    std::vector<int16_t> indicators(columns, 0);
    std::vector<const char *> row(columns, nullptr);
    std::vector<int16_t> bind_indicators(binds.size(), 0);
    bool failed = upiopn(lda, &cursor, -1) || upiosq(lda, cursor, text, -1);
    for (size_t i = 0; !failed && i < binds.size(); ++i) {
        bind_indicators[i] = binds[i] ? 0 : -1;
        const char *value = binds[i] ? binds[i] : "";
        failed = upibnd(lda, cursor, static_cast<int>(i + 1), value, static_cast<int>(std::strlen(value)), UPI_VARCHAR2,
                        &bind_indicators[i]) != 0;
    }
    for (size_t i = 0; !failed && i < columns; ++i)
        failed = upidfn(lda, cursor, static_cast<int>(i + 1), buffers[i].data(), static_cast<int>(width + 1),
                        UPI_STRING, &indicators[i]) != 0;
    if (failed || upiexe(lda, cursor)) {
        depupierpush(c, lda);
        if (cursor)
            upicls(lda, cursor);
        return caxercode(c);
    }
    uint32_t result = 0;
    while (!result) {
        const int fetched = upifch(lda, cursor);
        if (fetched == 1403)
            break;
        if (fetched) {
            depupierpush(c, lda);
            result = caxercode(c);
            break;
        }
        for (size_t i = 0; i < columns; ++i)
            row[i] = indicators[i] >= 0 ? buffers[i].data() : nullptr;
        const int32_t before = caxernerrors(c);
        if (per_row(row.data())) {
            // A row that could not be taken fails the entry as its package would, with
            // TOOL_ERROR unless the row's own error is on the stack.
            if (caxernerrors(c) == before)
                caxer0push(c, kToolError);
            result = caxercode(c);
        }
    }
    upicls(lda, cursor);
    return result;
}

const char *deddetypename(uint32_t kind)
{
    switch (kind) {
    case 0xC0: return "PROCEDURE";
    case 0x30: return "FUNCTION";
    case 4: return "PACKAGE";
    case 8: return "PACKAGE BODY";
    default: return nullptr;
    }
}

uint32_t deddedbtype2kind(int32_t type)
{
    switch (type) {
    case 7: return 0xC0;
    case 8: return 0x30;
    case 9: return 4;
    case 11: return 8;
    default: return 1;
    }
}

int32_t deddekind2dbtype(uint32_t kind)
{
    switch (kind) {
    case 0xC0: return 7;
    case 0x30: return 8;
    case 4: return 9;
    case 8: return 11;
    default: return 0;
    }
}

int32_t deddetconstant(ca_context *, const char *text)
{
    return text_is(text, "BEFORE STATEMENT") ? 1
           : text_is(text, "AFTER STATEMENT") ? 2
           : text_is(text, "BEFORE EACH ROW") ? 5
           : text_is(text, "AFTER EACH ROW")  ? 6
                                              : 0;
}

int32_t deddegconstant(ca_context *, const char *text)
{
    static const char *const events[] = {"INSERT", "UPDATE", "INSERT OR UPDATE", "DELETE", "INSERT OR DELETE",
                                         "UPDATE OR DELETE", "INSERT OR UPDATE OR DELETE"};
    for (int32_t i = 0; i < 7; ++i)
        if (text_is(text, events[i]))
            return i + 1;
    return 0;
}

const char *deddegstring(int32_t code)
{
    static const char *const events[] = {"INSERT", "UPDATE", "INSERT OR UPDATE", "DELETE", "INSERT OR DELETE",
                                         "DELETE OR UPDATE", "INSERT OR DELETE OR UPDATE"};
    return code >= 1 && code <= 7 ? events[code - 1] : nullptr;
}

uint32_t dedderun(ca_context *c, dep_session *s, int32_t entry, dedde_callback callback, uintptr_t data)
{
    return dedde4run(c, s, entry, callback, data, nullptr, nullptr);
}

uint32_t dedde5run(ca_context *c, dep_session *s, int32_t entry, dedde_callback callback, uintptr_t data,
                   const char *text)
{
    return dedde4run(c, s, entry, callback, data, text, nullptr);
}

uint32_t dedde4run(ca_context *c, dep_session *s, int32_t entry, dedde_callback callback, uintptr_t data,
                   const char *first, const char *second)
{
    const char *text = entry_statement(entry);
    if (!text || !callback || entry == 3 || entry == 4 || entry == 5 || entry == 6 || entry == 12 || entry == 17 ||
        entry == 21 || entry == 22)
        return dep_fail(c, kUnknownEntry);
    std::vector<const char *> binds;
    if (first)
        binds.push_back(first);
    if (second)
        binds.push_back(second);
    switch (entry) {
    case 1:
    case 2: {
        auto fn = reinterpret_cast<dedde_unit_fn>(callback);
        return dep_dictionary_rows(c, s, text, binds, 4, 128, [&](const char *const *r) {
            return fn(c, s, data, word(r, 0), word(r, 1), deddedbtype2kind(dbtype(r[2])), text_is(r[3], "VALID"));
        });
    }
    case 9: {
        auto fn = reinterpret_cast<dedde_trigger_fn>(callback);
        return dep_dictionary_rows(c, s, text, binds, 7, 128, [&](const char *const *r) {
            return fn(c, s, data, word(r, 0), word(r, 1), deddetconstant(c, r[2]), deddegconstant(c, r[3]),
                      word(r, 4), word(r, 5), text_is(r[6], "ENABLED"));
        });
    }
    case 13: {
        auto fn = reinterpret_cast<dedde_names_fn>(callback);
        return dep_dictionary_rows(c, s, text, binds, 2, 128,
                             [&](const char *const *r) { return fn(c, s, data, word(r, 0), word(r, 1)); });
    }
    default: {
        auto fn = reinterpret_cast<dedde_name_fn>(callback);
        return dep_dictionary_rows(c, s, text, binds, 1, 128, [&](const char *const *r) { return fn(c, s, data, word(r, 0)); });
    }
    }
}

uint32_t dedde3run(ca_context *c, dep_session *s, int32_t entry, const char *owner, const char *name, int32_t *found)
{
    *found = 0;
    if (entry != 21 && entry != 22)
        return dep_fail(c, kUnknownEntry);
    return dep_dictionary_rows(c, s, entry_statement(entry), {owner, name}, 1, 128, [&](const char *const *) {
        *found = 1;
        return 0u;
    });
}

uint32_t deddegprogunit(ca_context *c, dep_session *s, const char *owner, const char *name, uint32_t kind,
                        dep_stored_unit **unit)
{
    return dedde2run(c, s, 3, owner, name, kind, unit);
}

uint32_t dedde2run(ca_context *c, dep_session *s, int32_t entry, const char *owner, const char *name, uint32_t kind,
                   dep_stored_unit **unit)
{
    *unit = nullptr;
    if (entry != 3)
        return dep_fail(c, kUnknownEntry);
    const char *type = deddetypename(kind);
    auto *objects = static_cast<dep_connection_object *>(dep_cx(s)->connection_object);
    return dep_dictionary_rows(c, s, entry_statement(3), {owner, name, type}, 4, 128, [&](const char *const *r) -> uint32_t {
        dep_owner *o = objects ? depowfind(c, objects, word(r, 0)) : nullptr;
        if (!o)
            return 1;
        depso_request q{};
        q.mask = 0x2 | 0x8 | 0x10;
        q.name = const_cast<char *>(word(r, 1));
        q.kind = deddedbtype2kind(dbtype(r[2]));
        q.status = text_is(r[3], "VALID") ? 1 : 2;
        *unit = depsofind(c, o, q.name, q.kind);
        if (!*unit)
            *unit = depsocreate(c, o, &q);
        return 0;
    });
}

uint32_t deddegetpuattr(ca_context *c, dep_session *s, dep_stored_unit *unit, uint32_t selector)
{
    const unit_key k = key_of(c, unit);
    const std::vector<const char *> binds{k.owner, k.name, k.type};
    if (selector & 0x10)
        if (uint32_t e = dep_dictionary_rows(c, s, entry_statement(4), binds, 1, 128, [&](const char *const *r) {
                depso_request q{};
                q.mask = 0x10;
                q.status = text_is(r[0], "VALID") ? 1 : 2;
                return depsoset(c, unit, &q);
            }))
            return e;
    if (selector & 0x20) {
        depso_request q{};
        q.mask = 0x20;
        if (depsoget(c, unit, &q))
            return caxercode(c);
        if (uint32_t e = dep_dictionary_rows(c, s, entry_statement(5), binds, 1, 4000, [&](const char *const *r) -> uint32_t {
                char *line = dep_strdup(c, word(r, 0));
                if (!line)
                    return caxercode(c);
                if (calpinsert(c, q.source, -2, reinterpret_cast<uintptr_t>(line))) {
                    dep_free(c, line);
                    return caxercode(c);
                }
                return 0;
            }))
            return e;
    }
    if (selector & 0x40) {
        depso_request q{};
        q.mask = 0x40;
        if (depsoget(c, unit, &q))
            return caxercode(c);
        if (uint32_t e = dep_dictionary_rows(c, s, entry_statement(6), binds, 3, 4000, [&](const char *const *r) -> uint32_t {
                depmg_request m{};
                m.mask = 0x4 | 0x8 | 0x10;
                m.line = std::atoi(word(r, 0));
                m.column = std::atoi(word(r, 1));
                m.text = const_cast<char *>(word(r, 2));
                dep_message *msg = depmgcreate(c, &m);
                if (!msg)
                    return caxercode(c);
                if (calpinsert(c, q.messages, -2, reinterpret_cast<uintptr_t>(msg))) {
                    depmgdestroy(c, msg);
                    return caxercode(c);
                }
                return 0;
            }))
            return e;
    }
    return 0;
}
