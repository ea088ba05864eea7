// Calling stubs for stored subprograms: when a compile names a procedure, function or package
// that only the database holds, the database's stub generator is asked for Quarro calling
// stubs of it, the generated text is read back from its table, and read-only units are made
// of it in the session so that the caller compiles against them. An ODBC session asks its
// adapter library for the unit's text first.
//
// Entry points: dedst19pufind, sdeodpufind; dep_stub_append (the walk over the rows of one
// fetch of a stub text).
//
// Invariants: (1) once the savepoint is set the work ends with "ROLLBACK TO PSTUBTBL", so the
// generated rows never stay and the caller's transaction is otherwise untouched; (2) a server
// without the generator sets the session's flag and is not asked again on that login.
#include "model_internal.h"

#include "db.h"
#include "sde.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    STUB_ERR_ROWS = 0x19072982u,     // the stub table's rows of a text do not fit together (name)
    STUB_ERR_NO_NAME = 0x19072984u,  // the generated text declares no unit name
    STUB_ERR_EXISTS = 0x19072985u,   // a unit of the generated name is already in the session (name)
};

constexpr int32_t kRows = 10;
constexpr uint32_t kAnySpecification = 84, kAnyBody = 170, kAnyNamed = 252;


using stub_site = dep_stub_site;

// Parses and runs one statement without binds on the cursor: 0 or the database's code.
int32_t run_plain(const stub_site &s, int cursor, const char *text)
{
    if (int32_t code = upiosq(s.lda, cursor, text, -1))
        return code;
    return s.execute(s.c, s.session, s.cx->host_data, &cursor, 1);
}

} // namespace

// The text of one stub type, read in batches of ten rows; false (nothing kept) on failure.
bool dep_stub_read(const dep_stub_site &s, const char *owner, const char *name, const char *type, std::string *out)
{
    if (!s.execute || !s.fetch)
        return false;
    std::string query = "Select line, lineno from sys.pstubtbl where ";
    query += *owner ? " username = :n" : " username  = USER";
    query += *name ? " and lun = :l" : " and lun is null";
    query += " and lutype = :t order by lineno";
    std::vector<char> area(static_cast<size_t>(kRows) * DEP_STUB_PIECE);
    uint16_t lengths[kRows];
    for (uint16_t &l : lengths)
        l = DEP_STUB_PIECE;
    int cursor = 0;
    if (upiopn(s.lda, &cursor, -1) != 0)
        return false;
    int32_t code = upiosq(s.lda, cursor, query.c_str(), -1);
    int position = 0;
    for (const char *value : {owner, name, type})
        if (code == 0 && *value)
            code = upibnd(s.lda, cursor, ++position, value, static_cast<int>(std::strlen(value)), UPI_VARCHAR2);
    if (code == 0)
        code = upidfn(s.lda, cursor, 1, area.data(), DEP_STUB_PIECE, UPI_VARCHAR2, nullptr, nullptr, -1, lengths);
    if (code == 0)
        code = s.execute(s.c, s.session, s.cx->host_data, &cursor, 1);
    std::string text;
    bool ended = false, consistent = true;
    while (code == 0 && !ended && consistent) {
        const int32_t before = s.lda->rows_processed;
        code = s.fetch(s.c, s.session, s.cx->host_data, &cursor, 0, kRows);
        const int32_t got = s.lda->rows_processed - before;
        if (got > 0)
            consistent = dep_stub_append(&text, area.data(), lengths, got, &ended);
    }
    upicls(s.lda, cursor);
    if (!consistent) {
        caxer1push(s.c, STUB_ERR_ROWS, name);
        return false;
    }
    if (code != 0 && code != 1403)
        return false;
    *out = std::move(text);
    return true;
}

namespace {

// A read-only, protected unit of the text, after checking its declared name: null when the
// text names nothing or a unit of that name is there already (each pushed).
dep_progunit *make_unit(const stub_site &s, const std::string &text, bool check)
{
    if (check) {
        char *declared = depspname(s.c, text.c_str(), nullptr, nullptr);
        if (!declared || !*declared) {
            dep_free(s.c, declared);
            caxer0push(s.c, STUB_ERR_NO_NAME);
            return nullptr;
        }
        const bool clash = deppufind(s.session, declared, kAnyNamed) != nullptr;
        if (clash)
            caxer1push(s.c, STUB_ERR_EXISTS, declared);
        dep_free(s.c, declared);
        if (clash)
            return nullptr;
    }
    deppu_request r{};
    r.mask1 = 0x1 | 0x2 | 0x80000000u;
    r.mask2 = 0x400 | 0x80000;
    r.main_text = const_cast<char *>(text.c_str());
    r.main_length = static_cast<uint32_t>(text.size());
    r.host_flag = 1;
    r.host_flag2 = 1;
    return deppucreate(s.c, s.session, &r);
}

// Asks the generator and makes the units; the caller sets and undoes the savepoint.
dep_progunit *generate(const stub_site &s, int cursor, const char *owner, const char *name)
{
    const bool owned = *owner;
    const char *call = owned ? "BEGIN SYS.PSTUBT(:PNM,:UNM, NULL, :FLGS,:RC); END;"
                             : "BEGIN SYS.PSTUBT(:PNM,USER, NULL, :FLGS,:RC); END;";
    int32_t code = upiosq(s.lda, cursor, call, -1);
    if (code == 904 || code == 900 || code == 604) {
        s.cx->flags |= DEPCX_NO_STUBS;
        return nullptr;
    }
    char result[40] = {};
    static const char flags[] = "6";
    int position = 0;
    if (code == 0)
        code = upibnd(s.lda, cursor, ++position, name, static_cast<int>(std::strlen(name)), UPI_VARCHAR2);
    if (code == 0 && owned)
        code = upibnd(s.lda, cursor, ++position, owner, static_cast<int>(std::strlen(owner)), UPI_VARCHAR2);
    if (code == 0)
        code = upibnd(s.lda, cursor, ++position, flags, 1, UPI_VARCHAR2);
    if (code == 0)
        code = upibnd(s.lda, cursor, ++position, result, 39, UPI_VARCHAR2);
    if (code == 0)
        code = s.execute(s.c, s.session, s.cx->host_data, &cursor, 1);
    if (code == 6550) {
        s.cx->flags |= DEPCX_NO_STUBS;
        return nullptr;
    }
    if (code != 0) {
        depupierpush(s.c, s.lda);
        return nullptr;
    }
    result[39] = '\0';
    if (result[0] == '$')
        return nullptr;
    std::string text;
    if (result[0] == 'P') {
        if (!dep_stub_read(s, owner, name, "PKS", &text))
            return nullptr;
        dep_progunit *spec = make_unit(s, text, true);
        if (!spec)
            return nullptr;
        s.cx->generated_spec = spec;
        if (dep_stub_read(s, owner, name, "PKB", &text))
            s.cx->generated_body = make_unit(s, text, false);
        return spec;
    }
    if (!dep_stub_read(s, owner, name, "SUB", &text))
        return nullptr;
    dep_progunit *unit = make_unit(s, text, true);
    s.cx->generated_body = unit;
    return unit;
}

} // namespace

dep_stub_site dep_stub_site_of(ca_context *c, dep_session *session)
{
    dep_session_context *cx = dep_cx(session);
    return {c, session, cx, static_cast<upi_logon_area *>(cx->connection),
            reinterpret_cast<dep_stub_execute_fn>(cx->callbacks.entries[9]),
            reinterpret_cast<dep_stub_fetch_fn>(cx->callbacks.entries[10])};
}

bool dep_stub_append(std::string *text, const char *rows, const uint16_t *lengths, int32_t count, bool *ended)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t length = lengths[i] < DEP_STUB_PIECE ? lengths[i] : DEP_STUB_PIECE;
        text->append(rows + static_cast<size_t>(i) * DEP_STUB_PIECE, length);
        if (length < DEP_STUB_PIECE) {
            // A short piece ends the text; a second short one after it means the table holds
            // pieces of texts that do not belong together.
            if (i + 1 < count && lengths[i + 1] < DEP_STUB_PIECE)
                return false;
            *ended = true;
            return true;
        }
    }
    return true;
}

dep_progunit *dedst19pufind(ca_context *c, dep_session *session, uintptr_t word, const char *owner, const char *name,
                            uint32_t kinds)
{
    if (!session)
        return nullptr;
    if (dep_progunit *u = sdeodpufind(c, session, word, owner, name, kinds))
        return u;
    dep_session_context *cx = dep_cx(session);
    owner = owner ? owner : "";
    name = name ? name : "";
    const stub_site s = dep_stub_site_of(c, session);
    if (!s.execute || (cx->flags & DEPCX_NO_STUBS) || !s.lda || !(upilgn(s.lda) & 0xFF))
        return nullptr;
    if (kinds == kAnyBody && *name && deppufind(session, name, kAnySpecification))
        return nullptr;
    int cursor = 0;
    if (upiopn(s.lda, &cursor, -1) != 0) {
        depupierpush(c, s.lda);
        return nullptr;
    }
    dep_progunit *found = nullptr;
    const bool savepoint = run_plain(s, cursor, "SAVEPOINT PSTUBTBL") == 0;
    if (!savepoint)
        depupierpush(c, s.lda);
    else
        found = generate(s, cursor, owner, name);
    if (savepoint && run_plain(s, cursor, "ROLLBACK TO PSTUBTBL") != 0)
        depupierpush(c, s.lda);
    upicls(s.lda, cursor);
    return found;
}

dep_progunit *sdeodpufind(ca_context *c, dep_session *session, uintptr_t, const char *, const char *name, uint32_t)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx->odbc || !name)
        return nullptr;
    sdeod_find_fn find = sdeodadapter();
    if (!find)
        return nullptr;
    char *text = nullptr;
    uint32_t length = 0;
    dep_progunit *u = nullptr;
    if (find(c, static_cast<upi_logon_area *>(cx->connection), name, &text, &length) == 0 && text) {
        deppu_request r{};
        r.mask1 = 0x1 | 0x2 | 0x80000000u;
        r.mask2 = 0x400;
        r.main_text = text;
        r.main_length = length > 0 ? length : static_cast<uint32_t>(std::strlen(text));
        r.host_flag = 1;
        u = deppucreate(c, session, &r);
    }
    std::free(text);
    return u;
}
