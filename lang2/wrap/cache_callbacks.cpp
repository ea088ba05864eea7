// The wrapper's answers to the kernel's library cache: loading an object (swrlod), each step
// of a name's resolution (swrnrs), the lookup of a database link's name (swrdlk), and the
// SQL text of a unit's access to a database object (pssgpr), the unit load or edit request
// that hands a handle's unit to the engine (pkilod, pkiedt), the revalidation of an invalid
// object (kglrvl) and the requests for a unit's tree and m-code (pcidia, pcimpr). Units
// the script compiled are stored here as they are wrapped, so later units find them through
// the cache as they would find stored units of a database.
//
// Entries: swrlod, swrnrs, swrdlk, swrsqt, swr_unit_request, swr_revalidate, swr_tree_request,
// swr_mcode_request, swr_dependency, swr_reload, swr_store_unit, swr_end_unit_locks.
#include "orvesk.h"
#include "internal_errors.h"

#include "library_cache.h"
#include "sql_texts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

swr_program &of(kg_context *ctx) { return *reinterpret_cast<swr_program *>(ctx); }

// The resolution's own flag in the request's spare byte: the name was qualified by the
// resolution or goes through a database link. The kernel's remote flag stays the caller's.
constexpr uint8_t kThroughLink = 2;

uint32_t low32(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The texts of a handle's name record: name, owner and link follow the record.
struct handle_name {
    std::string name, owner, link;
};
handle_name name_of(const kgl_handle *h)
{
    handle_name n;
    if (const kgl_name_record *r = h ? h->name : nullptr) {
        const char *t = reinterpret_cast<const char *>(r + 1);
        n.name.assign(t, r->name_length);
        n.owner.assign(t + r->name_length, r->owner_length);
        n.link.assign(t + r->name_length + r->owner_length, r->link_length);
    }
    return n;
}

bool is_standard(const char *owner, size_t owner_length, const char *name, size_t name_length)
{
    return owner_length == 3 && name_length == 8 && std::memcmp(owner, "SYS", 3) == 0 &&
           std::memcmp(name, "STANDARD", 8) == 0;
}

std::string key_of(uint8_t name_space, const std::string &owner, const std::string &name)
{
    return std::to_string(name_space) + "/" + owner + "." + name;
}

// A temporary engine context for one compile-side request, over the program's language data;
// internal error `failure` when it cannot be set up.
struct temporary_context {
    psi_engine_context ectx{};
    temporary_context(swr_program &p, int32_t failure)
    {
        if (!psiini(&ectx, &p.kctx, 0, 0, nullptr, p.env))
            kgeasi(&p.kctx, nullptr, failure, 2, 0);
    }
};

// Raises an error of a callback with its message text, which the program keeps to print
// with the failed unit: the compile that the error ends leaves the kernel's error stack empty.
[[noreturn]] void raise_kept(swr_program &p, int32_t code, const std::string &text)
{
    p.callback_error = text;
    kgesem(&p.kctx, p.errors, code, text.data(), static_cast<int>(text.size()));
    std::abort();
}

// The text of the kernel's message `code` with one text argument.
std::string message_text(swr_program &p, int32_t code, const char *argument, uint32_t length)
{
    kge_protected(&p.kctx, [&] { kgesec1(&p.kctx, p.errors, code, 1, static_cast<int>(length), argument); },
                  [](int) {});
    std::string text = swr_kernel_text(p);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The columns of owner.name, a table or view of the database behind the logon, each with the
// Quarro type that stands for its own; none when the database has no such object. The
// dictionary is read through the kernel block's database calls, so a failure of the database
// fails the unit with the database's own message. The names travel as bound values, so no
// name can change what the dictionary query does, and the statement only reads. PostgreSQL
// keeps unquoted names in lower case, SQLite names its schemas "main" and so on; a query the
// database cannot parse is the other one's.
std::vector<std::pair<std::string, std::string>> stored_columns(swr_program &p, std::string owner, std::string name)
{
    for (std::string *text : {&owner, &name})
        for (char &c : *text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char *const queries[2] = {
        "SELECT column_name, data_type, coalesce(character_maximum_length, 0) FROM information_schema.columns "
        "WHERE table_schema = :1 AND table_name = :2 ORDER BY ordinal_position",
        "SELECT name, type, 0 FROM pragma_table_info(:2, :1) ORDER BY cid"};
    std::vector<std::pair<std::string, std::string>> out;
    const kg_service_vector *v = p.kctx.vector;
    const int32_t c = v->db_open(&p.kctx);
    for (const char *query : queries) {
        char column[129] = {}, type[129] = {};
        int length = 0;
        if (v->db_parse(&p.kctx, c, query, -1, 0) != 0)
            continue;
        v->db_bind(&p.kctx, c, 1, owner.c_str(), static_cast<int32_t>(owner.size()), UPI_VARCHAR2, nullptr);
        v->db_bind(&p.kctx, c, 2, name.c_str(), static_cast<int32_t>(name.size()), UPI_VARCHAR2, nullptr);
        v->db_define(&p.kctx, c, 1, column, sizeof column, UPI_STRING, nullptr, nullptr);
        v->db_define(&p.kctx, c, 2, type, sizeof type, UPI_STRING, nullptr, nullptr);
        v->db_define(&p.kctx, c, 3, &length, sizeof length, UPI_INTEGER, nullptr, nullptr);
        if (v->db_execute(&p.kctx, c, 1) != 0)
            break;
        while (v->db_fetch(&p.kctx, c, 1, 0, nullptr)) {
            std::string declared = type;
            for (char &ch : declared)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // SQLite writes a column's length into its declared type: "varchar(20)".
            const size_t open = declared.find('(');
            const int width = open != std::string::npos ? std::atoi(declared.c_str() + open + 1) : length;
            std::string quarro = "number";
            if (declared.find("char") != std::string::npos || declared.find("text") != std::string::npos)
                quarro = "varchar2(" + std::to_string(width > 0 && width <= 32767 ? width : 2000) + ")";
            else if (declared.find("date") != std::string::npos || declared.find("time") != std::string::npos)
                quarro = "date";
            std::string quoted = "\"";
            for (const char *ch = column; *ch; ++ch)
                if (*ch != '"')
                    quoted += static_cast<char>(std::toupper(static_cast<unsigned char>(*ch)));
            out.push_back({quoted + "\"", quarro});
        }
        break;
    }
    v->db_close(&p.kctx, c, 1);
    return out;
}

} // namespace

bool swr_describe_stored_object(swr_program &p, kgl_handle *handle, const std::string &owner,
                                const std::string &name)
{
    const auto columns = stored_columns(p, owner, name);
    if (columns.empty())
        return false;
    std::string source = "create table t (";
    for (size_t i = 0; i < columns.size(); ++i)
        source += (i ? ", " : "") + columns[i].first + " " + columns[i].second;
    source += ");";
    // The table compiles on an engine context of its own, as the unit that refers to it is
    // still compiling on the program's.
    temporary_context t(p, 414);
    pl_library_unit *unit = nullptr;
    pkilod(&t.ectx, handle, 2, 0, nullptr, &unit);
    if (pci_analyse(&t.ectx, unit, source.data(), static_cast<uint32_t>(source.size())) != 0) {
        pkiedt(&t.ectx, handle);
        return false;
    }
    kglini(&p.kctx, handle, 5, 1, 2, nullptr, 0);
    return true;
}

namespace {

// A timestamp of its own for each store (7 bytes: century and year + 100, month, day, hour,
// minute and second + 1): the clock's second, moved on by the stores before it, so that a
// unit compiled again never carries the timestamp its dependents were built against.
void next_timestamp(swr_program &p, uint8_t out[7])
{
    const time_t now = std::time(nullptr) + static_cast<time_t>(p.stores++);
    std::tm t{};
    gmtime_r(&now, &t);
    const int year = t.tm_year + 1900;
    out[0] = static_cast<uint8_t>(year / 100 + 100);
    out[1] = static_cast<uint8_t>(year % 100 + 100);
    out[2] = static_cast<uint8_t>(t.tm_mon + 1);
    out[3] = static_cast<uint8_t>(t.tm_mday);
    out[4] = static_cast<uint8_t>(t.tm_hour + 1);
    out[5] = static_cast<uint8_t>(t.tm_min + 1);
    out[6] = static_cast<uint8_t>(t.tm_sec + 1);
}

std::string key_of_unit(const pl_library_unit *u)
{
    return key_of(u->kind == 11 ? 2 : 1, u->owner ? u->owner : "", u->name);
}

// The timestamps of the units a compile used that this run stored, as they were when it
// compiled: what the unit was built against.
void keep_dependency_timestamps(swr_program &p, const pl_library_unit *unit)
{
    auto &kept = p.built_against[unit];
    kept.clear();
    for (uint16_t i = 0; i < unit->dependency_count; ++i) {
        const pl_library_unit *d = unit->dependencies[i];
        if (!d || d == unit || !d->name)
            continue;
        const std::string key = key_of_unit(d);
        const auto stored = p.stored.find(key);
        if (stored != p.stored.end())
            kept[key] = p.timestamps[stored->second];
    }
}

// Whether every stored unit the unit was built against is still the version it compiled with,
// and is itself built against current versions, through the whole chain. The answers hold
// until a unit is next stored in another's place: each unit's is worked out once (one being worked out counts as
// current, so that units that stand on each other end).
bool built_against_current(swr_program &p, const pl_library_unit *unit)
{
    auto &known = p.current[unit];
    if (known.first == p.replacements + 1)
        return known.second;
    known = {p.replacements + 1, true};
    bool current = true;
    for (const auto &[key, stamp] : p.built_against[unit]) {
        const auto stored = p.stored.find(key);
        if (stored == p.stored.end() || p.timestamps[stored->second] != stamp ||
            !built_against_current(p, stored->second)) {
            current = false;
            break;
        }
    }
    p.current[unit] = {p.replacements + 1, current};
    return current;
}

// The units a stored unit's compile used, recorded in its object through the kernel block's
// dependency word, each with the timestamp of the version it was built against: that of the
// stored unit, or the one the handle of a built-in unit holds.
void record_dependencies(swr_program &p, pl_library_unit *unit, kgl_object *object)
{
    kg_context *ctx = &p.kctx;
    const auto &kept = p.built_against[unit];
    for (uint16_t i = 0; i < unit->dependency_count; ++i) {
        const pl_library_unit *d = unit->dependencies[i];
        if (!d || d == unit || !d->name)
            continue;
        kgl_name name{};
        name.name = d->name;
        name.name_length = static_cast<uint32_t>(std::strlen(d->name));
        name.owner = d->owner ? d->owner : "";
        name.owner_length = static_cast<uint8_t>(std::strlen(name.owner));
        const auto stored = kept.find(key_of_unit(d));
        if (stored != kept.end()) {
            name.timestamp = stored->second.data();
        } else {
            // A unit the cache does not hold (the session's own) has no version to depend on.
            const kgl_handle *dh = d->object ? d->object->handle : nullptr;
            const kgl_name_record *r = dh ? dh->name : nullptr;
            if (!r)
                continue;
            name.timestamp = (r->flags & 1) ? r->timestamp : nullptr;
        }
        ctx->vector->lc_dependency(ctx, object, &name, d->kind == 11 ? 2 : 1);
    }
}

} // namespace

void swr_store_unit(swr_program &p, pl_library_unit *unit, bool valid, const char *source, uint32_t length)
{
    if (!unit || !unit->name)
        return;
    const uint8_t name_space = unit->kind == 11 ? 2 : 1;
    const std::string key = key_of(name_space, unit->owner ? unit->owner : "", unit->name);
    unit->flags |= PK_UNIT_STORED;
    p.invalid[unit] = !valid;
    if (source)
        p.sources[key].assign(source, length);
    pl_library_unit *&slot = p.stored[key];
    pl_library_unit *earlier = slot;
    slot = unit;
    if (earlier && earlier != unit)
        ++p.replacements;
    next_timestamp(p, p.timestamps[unit].data());
    keep_dependency_timestamps(p, unit);
    if (!earlier || earlier == unit || !earlier->object)
        return;
    // The cache holds the unit this one replaces: under an exclusive lock and pin of its
    // handle (the transaction's, as an exclusive pin must be) the object lets it go and takes
    // the new one. A cache that does not hold it loads the new one when it is next asked for.
    kg_context *ctx = &p.kctx;
    kgl_name name{};
    kgl_request r{};
    pkmds(&p.ectx, &r, unit->name, &name, unit->owner, nullptr, nullptr, KGL_BY_NAME, name_space);
    r.heaps = 1;
    kgl_lock *lock = nullptr;
    kgl_pin *pin = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &lock);
    kglpin(ctx, &r, lock, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &pin);
    if (pk_cache_unit(&p.ectx, h) == earlier) {
        ctx->vector->unit_request(ctx, h, 0, 0, nullptr, 0);
        ctx->vector->unit_request(ctx, h, unit->kind, 0, unit, 1);
    }
    swr_initialise_stored(p, h, unit);
    kglunp(ctx, &pin);
    kglrls(ctx, &lock);
}

void swr_initialise_stored(swr_program &p, kgl_handle *h, pl_library_unit *unit)
{
    // The object's timestamp is its unit's: a new one marks the dependency entries of the
    // units built against the earlier unit broken. A unit that did not compile is a compile
    // error, which no use of it compiles again until one of its dependencies changes. The
    // new unit's dependencies take the place of the earlier one's.
    // One built against a unit stored again since is invalid: its first use compiles it again.
    kg_context *ctx = &p.kctx;
    const bool valid = !p.invalid[unit];
    const bool current = built_against_current(p, unit);
    kglini(ctx, h, 5, !current ? KGL_INVL : valid ? KGL_VALD : KGL_CERR, unit->kind, p.timestamps[unit].data(), 0);
    if (!h->object)
        return;
    kglobcl(ctx, h->object, 0, 0);
    if (current && ctx->vector->lc_dependency)
        record_dependencies(p, unit, h->object);
}

void swr_end_unit_locks(swr_program &p)
{
    // What the compile of a unit locked and pinned belongs to the call; pins go before the
    // locks they stand under.
    kglupa(&p.kctx, KGL_OWNER_CALL);
    kglrla(&p.kctx, KGL_OWNER_CALL);
}

extern "C" {

int32_t swrsqt(kg_context *ctx, kgl_handle *, kgl_handle *referenced, const uint8_t *columns, uint16_t code,
               uint16_t)
{
    swr_program &p = of(ctx);
    pl_library_unit *unit = referenced ? pk_cache_unit(&p.ectx, referenced) : nullptr;
    return unit ? pssgpr(&p.ectx, 0, unit, columns, code) : 0;
}

intptr_t swr_unit_request(kg_context *ctx, kgl_handle *handle, uint8_t kind, uint8_t lock_flags,
                          pl_library_unit *unit, uintptr_t load)
{
    // The unit table is the session's, so what the temporary context enters stays with the
    // program's units.
    temporary_context t(of(ctx), 414);
    if (load)
        return pkilod(&t.ectx, handle, kind, lock_flags, unit, nullptr);
    return pkiedt(&t.ectx, handle);
}

uint8_t swr_revalidate(kg_context *ctx, kgl_handle *handle, const uint8_t *timestamp)
{
    return kglrvl(ctx, handle, timestamp);
}

void swr_tree_request(kg_context *ctx, kgl_handle *handle)
{
    swr_program &p = of(ctx);
    temporary_context t(p, 415);
    const int32_t r = pcidia(&t.ectx, pk_cache_unit(&p.ectx, handle));
    if (r != 0)
        kgeasi(ctx, nullptr, 416, 2, 1, 0, r);
}

void swr_mcode_request(kg_context *ctx, kgl_handle *handle)
{
    swr_program &p = of(ctx);
    temporary_context t(p, 419);
    const int32_t r = pcimpr(&t.ectx, pk_cache_unit(&p.ectx, handle));
    if (r != 0)
        kgeasi(ctx, nullptr, 420, 2, 1, 0, r);
}

int32_t swrlod(kg_context *ctx, kgl_handle *h, const swr_lock_request *request)
{
    swr_program &p = of(ctx);
    psi_engine_context *ectx = &p.ectx;
    const handle_name n = name_of(h);
    const bool standard = is_standard(n.owner.data(), n.owner.size(), n.name.data(), n.name.size());
    if (request->mode == 1 || request->mode == 2 || !h->name) {
        if (!h->name) {
            kglini(ctx, h, 6, 1, 0, nullptr, 0);
            return 0;
        }
        if (!n.owner.empty() && !standard)
            pppjmp(ectx, INTERNAL_WRAP_NOT_STANDARD, 0, 0);
        kglini(ctx, h, 5, 1, 0, nullptr, 0);
        return 0;
    }
    const uint8_t kind = h->name_space == 2 ? 11 : 9;
    if (n.owner.empty() || standard) {
        // The built-in package images first.
        // The object's name, owner and link as the engine names them.
        pl_library_unit probe{};
        std::string name = n.name;
        probe.name = name.data();
        probe.owner = pkownm(ectx, h);
        probe.link = pkndnm(ectx, h);
        const bool builtin = psifxplookup(ectx, &probe, kind) != nullptr;
        for (char *copy : {probe.owner, probe.link})
            if (copy)
                kghfrf(&p.kctx, ectx->session_heap, copy, "PK: name part");
        if (builtin) {
            kglini(ctx, h, 5, 1, kind, nullptr, 0);
            h->flags &= ~(1u << 17);
            pl_library_unit *unit = nullptr;
            pkilod(ectx, h, kind, request->flags, nullptr, &unit);
            pkgcl(ectx, unit, kind, request->flags);
            // The image gives the unit its own flags; it stays the cache's.
            unit->flags |= PK_UNIT_STORED;
            if (request->flags == 8)
                unit->decoded_code = nullptr;
            return 1;
        }
        // Then the units this run stored, as the database keeps the units it was given.
        auto stored = p.stored.find(key_of(h->name_space, n.owner, n.name));
        if (stored != p.stored.end()) {
            pl_library_unit *unit = stored->second;
            kglini(ctx, h, 5, p.invalid[unit] ? KGL_CERR : KGL_VALD, unit->kind, nullptr, 0);
            ctx->vector->unit_request(ctx, h, unit->kind, request->flags, unit, 1);
            swr_initialise_stored(p, h, unit);
            return 1;
        }
        // Then the engine's own loader, from the unit files of the unit directory.
        if (p.sql_interface[12] && (h->name_space == 1 || h->name_space == 2)) {
            pl_library_unit *unit = nullptr;
            pkilod(ectx, h, kind, request->flags, nullptr, &unit);
            const psu_load_request load{h->name_space, 1u << PK_SET_DIANA};
            pl_library_unit *compiling = ectx->unit;
            ectx->unit = unit;
            const intptr_t loaded = p.sql_interface[12](ectx, 0, unit, &load);
            ectx->unit = compiling;
            if (loaded) {
                unit->flags |= PK_UNIT_STORED;
                return static_cast<int32_t>(loaded);
            }
            pkiedt(ectx, h);
        }
    } else {
        // Another owner's object is offered for a reload, which this program never wants;
        // with a logon the database describes its tables and views.
        p.sql_interface[3](ectx, 0);
        if (p.logged_on && h->name_space == 1 && swr_describe_stored_object(p, h, n.owner, n.name))
            return 1;
    }
    if (h->name_space == 1)
        kglini(ctx, h, 5, 1, 10, nullptr, 0);
    else
        kglini(ctx, h, 6, 1, 0, nullptr, 0);
    return 0;
}

void swr_dependency(kg_context *ctx, kgl_object *object, const kgl_name *reference, uint8_t kind)
{
    if (kind == 1 && is_standard(reference->owner, reference->owner_length, reference->name, reference->name_length)) {
        // STANDARD is the cache's own: found there directly, not through a database link.
        kgl_name n = *reference;
        n.link_length = 0;
        kgl_request r{};
        r.kind = KGL_BY_NAME;
        r.name_space = kind;
        r.name = &n;
        r.heaps = 1;
        kgl_lock *lock = nullptr;
        kgl_pin *pin = nullptr;
        kgl_handle *h = kglgob(ctx, &r, 2, 2, 2, 2, &lock, &pin);
        if (!h)
            return;
        const kgl_name_record *found = h->name;
        const bool same = found && (found->flags & 1) && reference->timestamp &&
                          std::memcmp(found->timestamp, reference->timestamp, 7) == 0;
        kgldte(ctx, object, h, reference->timestamp, same ? 0 : 3);
        kglunp(ctx, &pin);
        kglrls(ctx, &lock);
        return;
    }
    kgldtl(ctx, object, reference, kind, 131072);
}

void swr_reload(kg_context *ctx, const kgl_name *name, uint8_t name_space, int, int reason)
{
    swr_program &p = of(ctx);
    if (reason != 2)
        return;
    const std::string key = key_of(name_space, std::string(name->owner ? name->owner : "", name->owner_length),
                                   std::string(name->name, name->name_length));
    const auto source = p.sources.find(key);
    const auto stored = p.stored.find(key);
    if (source == p.sources.end() || stored == p.stored.end())
        return;
    // The unit compiles again on an engine context of its own, as the unit that uses it is
    // still compiling on the program's; it takes the place of the one it was compiled from.
    const std::string text = source->second;
    pl_library_unit *earlier = stored->second;
    temporary_context t(p, 414);
    pl_library_unit *unit = pkalu(&t.ectx, nullptr);
    unit->name = earlier->name;
    unit->owner = earlier->owner;
    swrprp(&t.ectx, unit);
    const bool compiled = pci_analyse(&t.ectx, unit, text.data(), static_cast<uint32_t>(text.size())) == 0;
    swr_store_unit(p, unit, compiled, text.data(), static_cast<uint32_t>(text.size()));
}

uint32_t swrdlk(kg_context *ctx, const char *name, uint32_t length, char *out, uint32_t size, uint16_t *value)
{
    swr_program &p = of(ctx);
    if (out && size)
        out[0] = '\0';
    (void)name;
    (void)length;
    // The database's link names: this system's databases keep none, so a logon answers that
    // the name is not known; without one the request fails as every database call does.
    if (!p.logged_on)
        raise_kept(p, 1012, "not logged on");
    if (value)
        *value = 0;
    return 0;
}

int swrnrs(kg_context *ctx, kgl_request *reference, kgl_handle *found, kgl_handle *referencing, uint32_t *state)
{
    swr_program &p = of(ctx);
    auto *name = const_cast<kgl_name *>(reference->name);
    // The kernel resolves over its own copy of the name, whose texts have room for a part of
    // KGL_NAME_PART_MAX bytes each.
    char *owner = const_cast<char *>(name->owner), *link = const_cast<char *>(name->link);
    const kgl_object *object = found ? found->object : nullptr;
    int result = 0;
    if (object && object->type == 5) {
        if (!(reference->flags & 4))
            kgeasi(ctx, nullptr, 423, 2, 3, 0, low32(found), 0, low32(referencing), 0, reference->flags & 0xFF);
        temporary_context t(p, 421);
        pl_library_unit *synonym = pk_cache_unit(&p.ectx, found);
        char text[64], user[64], remote[128];
        pci_name_record record{text, 64, 0, user, 64, 0, remote, 128, 0};
        if (!synonym || pcisnm(&t.ectx, synonym, &record) != 0)
            kgeasi(ctx, nullptr, 422, 2, 0);
        if (!record.link_length && found->name && found->name->link_length) {
            const handle_name own = name_of(found);
            record.link_length = static_cast<uint8_t>(own.link.size());
            std::memcpy(remote, own.link.data(), own.link.size());
        }
        std::memcpy(const_cast<char *>(name->name), text, record.name_length);
        name->name_length = record.name_length;
        std::memcpy(owner, user, record.owner_length);
        name->owner_length = record.owner_length;
        std::memcpy(link, remote, record.link_length);
        name->link_length = record.link_length;
        if (record.link_length)
            reference->spare |= kThroughLink;
        *state = 0;
        return 0;
    }
    if (referencing && referencing->name && referencing->name->owner_length) {
        const handle_name r = name_of(referencing);
        if (!is_standard(r.owner.data(), r.owner.size(), r.name.data(), r.name.size()))
            pppjmp(&p.ectx, INTERNAL_WRAP_REFERENCE_NOT_STANDARD, 0, 0);
    }
    const bool standard = is_standard(name->owner, name->owner_length, name->name, name->name_length);
    const bool owner_given = name->owner_length && !standard &&
                             (!(reference->spare & kThroughLink) || !name->link_length);
    if ((object && ((reference->flags & KGL_REQ_NO_TRANSLATION) || owner_given)) || *state != 0) {
        const bool usable = object && (object->flags & KGL_OBJ_EXS) && !(object->flags & KGL_OBJ_NEX) &&
                            object->type != KGL_TYPE_NEXS;
        if (usable) {
            result = 1;
            *state = 0;
        } else if (*state == 1) {
            const swr_session &s = p.session;
            if (s.user_name_length) {
                std::memcpy(owner, s.user_name, s.user_name_length);
                name->owner_length = s.user_name_length;
                *state = 2;
            } else {
                result = 1;
                *state = 0;
            }
        } else if (*state == 2) {
            std::memcpy(owner, "PUBLIC", 6);
            name->owner_length = 6;
            *state = 3;
        } else {
            result = 1;
            *state = 0;
        }
    } else if (name->link_length) {
        // The canonical form may add the local site's domain to the link's 255 bytes; the
        // name record keeps a link of at most 255.
        char parsed[2 * KGL_NAME_PART_MAX + 1];
        uint32_t parsed_length = 0, consumed = 0;
        // A link name the kernel refuses fails the unit with the kernel's message, kept to be
        // printed with the unit as a callback's own error is.
        if (const int refused = kge_protected(
                &p.kctx, [&] { kglpdn(ctx, name->link, name->link_length, parsed, &parsed_length, &consumed); },
                [](int) {})) {
            std::string text = swr_kernel_text(p);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            raise_kept(p, refused, text);
        }
        if (parsed_length > 255)
            parsed_length = 255;
        if (parsed_length) {
            char looked_up[64];
            uint16_t value = 0;
            const uint32_t answer = swrdlk(ctx, parsed, parsed_length, looked_up, sizeof looked_up, &value);
            if (answer == 1 || answer == 2) {
                reference->spare |= kThroughLink;
            } else {
                if (found)
                    kgldmp(ctx, found, 0, 1);
                raise_kept(p, p.unknown_link_message, message_text(p, p.unknown_link_message, parsed, parsed_length));
            }
            std::memcpy(link, parsed, parsed_length);
            name->link_length = static_cast<uint8_t>(parsed_length);
            if (name->owner_length) {
                *state = 4;
            } else {
                const size_t l = std::strlen(looked_up);
                const char *text = l ? looked_up : p.session.user_name;
                const size_t length = l ? l : p.session.user_name_length;
                std::memcpy(owner, text, length);
                name->owner_length = static_cast<uint8_t>(length);
                *state = 2;
            }
        } else {
            name->link_length = 0;
            reference->spare &= static_cast<uint8_t>(~kThroughLink);
            *state = name->owner_length ? 4 : 1;
        }
    } else {
        reference->spare &= static_cast<uint8_t>(~kThroughLink);
        *state = standard ? 5 : name->owner_length ? 4 : 1;
    }
    if (*state == 2 || *state == 3 || *state == 4)
        reference->spare |= kThroughLink;
    return result;
}

} // extern "C"
