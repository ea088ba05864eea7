// Database kinds: the kind record of the common-services context, the kind table with its
// capability bytes, recognising the kind from the server's banner, and the savepoint and
// rollback statements (a kind without savepoints rolls the whole transaction back).
#include "iccd.h"

#include <cctype>
#include <cstring>
#include <string>

#include "ca_check.h"
#include "sif.h"

namespace {

// A row's index is its kind number, the value kept in the kind record, so moving a row changes
// what a stored kind means. Detection also searches the rows in this order.
struct kind_row {
    const char *name;
    uint8_t capabilities;
};
const kind_row kKinds[] = {{"SQL SERVER", 0xE8}, {"INFORMIX", 0xC8}, {"INGRES", 0xC9},
                           {"DB2", 0x88},        {"NONSTOP", 0xC8},  {"SQLDS", 0x88},
                           {"TERRADATA", 0x88},  {"QUENDAL", 0x00},  {"ODBC", 0xAC}};
// Bounds the indexing and the search below; it is written by hand and has to grow with the table.
constexpr int32_t kKindCount = 9;

ic_dbkind *record(hicgc c) { return static_cast<ic_dbkind *>(c->database_kind); }

} // namespace

// Fails with 1 when the record itself cannot be allocated and then leaves *out alone. Without the
// text buffer it still succeeds, with buffer_size 0.
int32_t ic_dbkind_create(hicgc, ic_dbkind **out)
{
    auto *r = static_cast<ic_dbkind *>(sif_alloc(sizeof(ic_dbkind)));
    if (!r)
        return 1;
    std::memset(r, 0, sizeof *r);
    r->kind = IC_DBKIND_NONE;
    r->buffer = static_cast<char *>(sif_alloc(1024));
    r->buffer_size = r->buffer ? 1024 : 0;
    *out = r;
    return 0;
}

void ic_dbkind_free(hicgc, ic_dbkind *r)
{
    if (!r)
        return;
    // The sizes double as ownership marks: they start at 0 and become non-zero together with an
    // allocation.
    if (r->name_size) sif_free(r->name);
    if (r->buffer_size) sif_free(r->buffer);
    sif_free(r);
}

// A non-zero name_size stores the name and ignores the kind argument; 0 stores the number and
// keeps the name buffer for reuse. The result is 0 even without a record or memory, and the old
// name and kind then stay.
int32_t ic_dbkind_set(hicgc c, const char *name, size_t name_size, int32_t kind)
{
    ic_dbkind *r = record(c);
    if (!r)
        return 0;
    if (name_size > 0) {
        if (r->name_size < name_size) {
            char *grown = static_cast<char *>(sif_alloc(name_size));
            if (!grown)
                return 0;
            if (r->name_size) sif_free(r->name);
            r->name = grown;
            r->name_size = name_size;
        }
        // Clearing the whole buffer keeps the tail of a longer earlier name from following a
        // shorter one.
        std::memset(r->name, 0, r->name_size);
        std::memcpy(r->name, name, strnlen(name, name_size));
        r->kind = IC_DBKIND_NAMED;
    } else {
        r->kind = kind;
    }
    return 0;
}

// The text is cut to size and not terminated, so the caller needs the length. The kind is handed
// out before the size test, so it can be asked for with size 0.
size_t icts_db_type_name(hicgc c, char *destination, size_t size, size_t *length, int32_t *kind)
{
    ic_dbkind *r = record(c);
    const int32_t k = r ? r->kind : IC_DBKIND_NONE;
    if (kind) *kind = k;
    if (size == 0)
        return 0;
    size_t n;
    if (k >= 3 && k < kKindCount) {
        n = std::min(std::strlen(kKinds[k].name), size);
        std::memcpy(destination, kKinds[k].name, n);
    } else if ((k == 98 || k == 99) && r->name) {
        // The name arrives in the client's character set, which is the runtime's here.
        n = std::min(std::strlen(r->name), size);
        std::memcpy(destination, r->name, n);
    } else {
        destination[0] = ' ';
        n = 1;
    }
    if (length) *length = n;
    return n;
}

// Gives 0 for a missing record or a kind outside the table, which makes the savepoint code below
// send its statements.
uint8_t ickds_db_capabilities(hicgc c)
{
    ic_dbkind *r = record(c);
    return r && r->kind >= 0 && r->kind < kKindCount ? kKinds[r->kind].capabilities : 0;
}

const char *ickds_transaction_text(hicgc, int32_t with_savepoint, int32_t kind)
{
    if (kind == 1)
        return with_savepoint ? "ROLLBACK TO " : "ROLLBACK";
    IFZ_CHECK(kind == 2, "ic/ickds");
    return "SAVEPOINT ";
}

int32_t ickds_detect_db_kind(hicgc c, const char *banner, int32_t *out)
{
    int32_t kind = IC_DBKIND_NONE;
    if (banner && *banner) {
        std::string text(banner, strnlen(banner, 256));
        for (char &ch : text)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const char *adapter = "QUENDAL OPEN CLIENT ADAPTER";
        // The adapter phrase contains the name in row 7, so it is cut away with all before it. A
        // banner ending in "ADAPTER FOR ODBC" then gives kind 8; uncut, row 7 would match first.
        const size_t at = text.find(adapter);
        if (at != std::string::npos)
            text.erase(0, at + std::strlen(adapter));
        for (int32_t k = 0; k < kKindCount; ++k)
            if (text.find(kKinds[k].name) != std::string::npos) {
                kind = k;
                break;
            }
    }
    // Name size 0 selects the numeric branch. The kind is recorded even when nothing matched, so
    // an earlier one does not linger.
    ic_dbkind_set(c, nullptr, 0, kind);
    if (out) *out = kind;
    return 0;
}

namespace {

// "SAVEPOINT NAME" or "ROLLBACK TO NAME" in the 52 bytes the statement has; a name is one
// identifier, never more text.
int32_t run_transaction_text(hicgc c, const char *text, const char *name, int32_t *result)
{
    char statement[52];
    std::strcpy(statement, text);
    if (name) {
        // One byte is kept for the terminator: after "ROLLBACK TO " (12 bytes) a name may have 51
        // - 12 = 39 characters.
        const size_t room = sizeof statement - 1 - std::strlen(statement);
        const size_t n = std::strlen(name);
        for (size_t i = 0; i < n; ++i)
            if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '_' && name[i] != '$' &&
                name[i] != '#') {
                if (result) *result = 0;
                return 5;
            }
        if (n > room) {
            if (result) *result = 0;
            return 5;
        }
        std::strcat(statement, name);
    }
    return iccd_execute_text(c, statement, result);
}

} // namespace

int32_t ickds_savepoint(hicgc c, const char *name, int32_t *result)
{
    // Reports success without sending anything; the matching rollback then undoes the whole
    // transaction.
    if (ickds_db_capabilities(c) & ICKDS_NO_SAVEPOINTS) {
        if (result) *result = 0;
        return 0;
    }
    return run_transaction_text(c, ickds_transaction_text(c, 1, 2), name, result);
}

int32_t ickds_rollback(hicgc c, const char *name, int32_t *result)
{
    if (ickds_db_capabilities(c) & ICKDS_NO_SAVEPOINTS) {
        if (!c->connection) {
            if (result) *result = 0;
            return 1;
        }
        const int raw = upirol(c->connection);
        if (result) *result = raw;
        return iccd_map_db_error(c, raw);
    }
    // A null name selects the plain "ROLLBACK"; with a name the text ends in a blank, ready for
    // the name to be appended.
    return run_transaction_text(c, ickds_transaction_text(c, name != nullptr, 1), name, result);
}
