// istrond_host: the least host the engine's callers need, as a command-line program. It reads
// Quarro units from files (units apart by a line holding "/" alone), compiles each into one
// session of the engine, runs each anonymous block, and prints what the block stored into its
// binds; messages and unhandled errors go to standard error.
//
//   istrond_host [-d sqlite:FILE | -d pg:CONNINFO] FILE...
//
// The session is the program's run: every file given is compiled and run into it, in order,
// so that a package's state outlives the block that set it until the program ends.
//
// What each unit is given to:
//  1. CREATE [OR REPLACE] PROCEDURE, FUNCTION, PACKAGE [BODY]: compiled into the session; a
//     unit compiled under a name the session holds takes the earlier one's place (a package
//     body that of the package's earlier body) as a new version of the cache's object, which
//     breaks the locks the session's instantiations hold on the earlier one: a package with
//     state refuses its next binding (6508). The
//     units compiled against the earlier one (and theirs in turn) are invalid: each is
//     compiled again from its source when a later unit's text names it, and a unit naming
//     one that no longer compiles fails with 905.
//  2. CREATE TABLE and CREATE VIEW: compiled (the analysis checks embedded SQL against it)
//     and, with a database, sent to the database as written; one the database refuses is
//     reported with the database's message and leaves the session as it was.
//  3. DECLARE, BEGIN or a label: compiled and run; its binds are VARCHAR2(4000), null until
//     it writes them, and each value it stores is printed as ":NAME = value" (":NAME is null").
// Each message, and each failure of a unit, goes to standard error after "FILE:LINE: ", the
// file and the line its unit starts on; an unhandled error with its text and the reasons the
// kernel recorded under it, from the kernel's message file.
//  4. Anything else (INSERT, UPDATE, DELETE, COMMIT, DROP ...) goes to the database unchanged;
//     after an ALTER TABLE of a table of the session's, the table is compiled again from the
//     database's catalogue (take_table), and the units compiled against it are invalid as in 1;
//     after a DROP TABLE or DROP VIEW it leaves the session (drop_table).
// A table or view a unit names that the session does not know is loaded from the catalogue
// first, so that a run on a database earlier runs made knows its tables and views.
// A call over a database link is served by the session itself (remote_call_slot): the program
// is its own remote database.
// The program's end logs off, which rolls back what no COMMIT made lasting.
// The session's units are objects of a library cache of the program's own (each block an
// anonymous one while it runs), each recording the units its code numbers as dependencies, on
// which the engine instantiates the block and, by those numbers, the session's packages; the
// session's end checks that every instantiation went with it (else the status
// is 1, with the kernel's leak report).
// The exit status is 0 when every unit compiled and ran, 1 when one failed, 2 on bad usage.
#include "cursor_host.h"
#include "semantic.h"
#include "host_slots.h"
#include "front.h"
#include "builtins.h"
#include "istrond.h"
#include "mcode.h"
#include "remote.h"

#include "kg_test_host.h"
#include "library_cache.h"
#include "langsupport.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <array>
#include <fstream>
#include <list>
#include <map>
#include <set>
#include <utility>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct host_state {
    std::vector<std::string> bind_names;   // the running block's binds, by position from 1
    std::string bind_values[64];
    std::string where;                      // "FILE:LINE: " of the unit being handled
};
host_state *state;

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Messages reach slot 1 as number, kind, line, column and text. Number 0 is a plain text of
// no number of its own ("SQL Statement ignored" after the message that caused it).
intptr_t message_slot(psi_engine_context *, uint32_t slot, ...)
{
    va_list ap;
    va_start(ap, slot);
    const int32_t number = va_arg(ap, int32_t);
    const int32_t kind = va_arg(ap, int32_t);
    const int32_t line = va_arg(ap, int32_t);
    const int32_t column = va_arg(ap, int32_t);
    const char *text = va_arg(ap, const char *);
    va_end(ap);
    if (number == 0)
        std::fprintf(stderr, "%s(%d) at line %d, column %d: %s\n", state->where.c_str(), kind, line, column,
                     text ? text : "");
    else
        std::fprintf(stderr, "%sPCM-%05d (%d) at line %d, column %d: %s\n", state->where.c_str(), number, kind, line,
                     column, text ? text : "");
    return 0;
}

intptr_t describe_bind(psi_engine_context *, uint32_t, uint32_t, uint32_t *type, uint32_t *length, uint8_t *flags,
                       uint32_t *, int32_t *precision, int32_t *scale)
{
    *type = 1;
    *length = 4000;
    *flags = 0;
    *precision = 0;
    *scale = 0;
    return 0;
}

uint16_t bind_lengths[64];
int16_t bind_indicators[64];
intptr_t fetch_bind(psi_engine_context *, uint32_t, uint32_t w, void **data, void **length, void **indicator, void *,
                    void *, uint32_t *word)
{
    if (w < 1 || w > 64)
        return 1007;
    std::string &v = state->bind_values[w - 1];
    *data = v.data();
    bind_lengths[w - 1] = static_cast<uint16_t>(v.size());
    *length = &bind_lengths[w - 1];
    *indicator = &bind_indicators[w - 1];
    *word = 0;
    return 0;
}

intptr_t store_bind(psi_engine_context *, uint32_t, uint32_t w, const uint8_t *data, uint32_t length,
                    const int16_t *indicator)
{
    const std::string name = w >= 1 && w <= state->bind_names.size() ? state->bind_names[w - 1] : std::to_string(w);
    if (*indicator != 0) {
        std::printf(":%s is null\n", name.c_str());
        if (w >= 1 && w <= 64)
            bind_indicators[w - 1] = -1;
    } else {
        const std::string value(reinterpret_cast<const char *>(data), length);
        std::printf(":%s = %s\n", name.c_str(), value.c_str());
        if (w >= 1 && w <= 64) {
            state->bind_values[w - 1] = value;
            bind_indicators[w - 1] = 0;
        }
    }
    std::fflush(stdout);
    return 0;
}

// A unit's call over a database link (slot 23). The program is its own remote database: every
// link leads back to its session, which serves the call through the remote entry by name (the
// kernel instantiating the called unit as for any caller of the session), the IN values
// handed over in the request stream the transfer callback writes and the OUT values read back
// from it. The remote name comes encoded (unit, owner, a fourth text, the qualifier, each closed
// by a double quote) with the called subprogram's name behind it; the served entry is named
// owner"unit"subprogram".
struct remote_exchange {
    psi_engine_context *ectx;
    std::string name;
    const uint32_t *signature;
    std::vector<uint8_t> answer;
    bool exchanged = false;
    int32_t failed = 0;
};

int32_t serve_remote(kptr_stream *stream, void *user)
{
    auto *x = static_cast<remote_exchange *>(user);
    if (x->exchanged)
        return x->failed ? x->failed : KPTR_ERR_END;
    x->exchanged = true;
    x->answer.assign(stream->data, stream->data + stream->length);
    x->answer.resize(stream->capacity);
    kptr_stream in{x->answer.data(), x->answer.size(), stream->length, 0, 0, 0, nullptr, nullptr};
    per_request request{};
    request.stream = &in;
    request.signature = x->signature;
    const uint32_t call_record[16] = {x->signature[0]};
    uint32_t status = 0;
    const uint32_t answer = prient(x->ectx, 0, x->name.data(), static_cast<uint32_t>(x->name.size()), nullptr, 0,
                                   call_record, 0, 2, &status, &request);
    std::memcpy(stream->data, in.data, in.length);
    stream->length = in.length;
    stream->position = 0;
    stream->piece_left = 0;
    if (request.error)
        return x->failed = static_cast<int32_t>(request.error);
    // A run no handler ended with error 0 left a user-defined exception: the kernel's 6510.
    if (answer == PEI_UNHANDLED)
        return x->failed = 6510;
    if (answer)
        return x->failed = static_cast<int32_t>(answer);
    return 0;
}

intptr_t remote_call_slot(psi_engine_context *ectx, uint32_t zero, ...)
{
    va_list ap;
    va_start(ap, zero);
    const uint32_t handle = va_arg(ap, uint32_t);
    const char *names = va_arg(ap, const char *);
    va_arg(ap, uint32_t);
    const uint32_t third_length = va_arg(ap, uint32_t);
    const uint32_t third_position = va_arg(ap, uint32_t);
    const uint32_t *signature = va_arg(ap, const uint32_t *);
    va_arg(ap, uint32_t);
    auto transfer = va_arg(ap, int32_t (*)(uint32_t, per_remote_state *));
    auto *state = va_arg(ap, per_remote_state *);
    va_arg(ap, uint32_t *);
    char *error_text = va_arg(ap, char *);
    uint32_t *error_length = va_arg(ap, uint32_t *);
    va_arg(ap, uint32_t);
    va_arg(ap, uint32_t);
    va_arg(ap, uint32_t *);
    uint32_t *carried_out = va_arg(ap, uint32_t *);
    va_end(ap);
    std::vector<std::string> parts;
    std::string part;
    for (uint32_t i = 0; i < third_position; ++i) {
        if (names[i] == '\'' && i + 1 < third_position) {
            part += names[++i];
        } else if (names[i] == '"') {
            parts.push_back(part);
            part.clear();
        } else {
            part += names[i];
        }
    }
    if (parts.size() < 2)
        return 6514;
    remote_exchange x{ectx, parts[1] + "\"" + parts[0] + "\"" + std::string(names + third_position, third_length) + "\"",
                      signature, {}};
    std::vector<uint8_t> buffer(1 << 16);
    kptr_stream stream{buffer.data(), buffer.size(), 0, 0, 0, 0, serve_remote, &x};
    state->stream = &stream;
    // The serving side is this engine at its own protocol level, which carries cursor variables.
    state->protocol_level = 2;
    int32_t r = transfer(handle, state);
    if (!r && !x.exchanged) {
        r = serve_remote(&stream, &x);
        if (!r)
            r = transfer(handle, state);
    }
    *carried_out = x.exchanged;
    const int32_t answer = x.failed ? x.failed : r;
    // The served run's error goes back as its text; this session's stack forgets it.
    if (answer && error_text && error_length) {
        const size_t n = kgebem(ectx->kctx, 0, error_text, *error_length);
        *error_length = static_cast<uint32_t>(std::min<size_t>(n, *error_length));
    }
    kgeres(ectx->kctx);
    return answer;
}

// The program serves the calls its own units make: a unit's signature decides whether it is the
// one the caller compiled against.
intptr_t signatures_decide(psi_engine_context *, uint32_t, ...) { return 2; }

// The words of a unit's text with its comments and strings left out, upper-cased; binds
// (":name") are collected in the order they first stand, as the analysis numbers them.
std::vector<std::string> words_of(const std::string &text, std::vector<std::string> *binds)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            i = text.find('\n', i);
            i = i == std::string::npos ? text.size() : i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            i = i == std::string::npos ? text.size() : i + 2;
        } else if (c == '\'' || c == '"') {
            size_t end = text.find(c, i + 1);
            while (c == '\'' && end != std::string::npos && end + 1 < text.size() && text[end + 1] == '\'')
                end = text.find(c, end + 2);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (c == ':' && i + 1 < text.size() &&
                   (std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '"')) {
            size_t end = i + 1;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                         text[end] == '$' || text[end] == '#'))
                ++end;
            const std::string name = text.substr(i + 1, end - i - 1);
            if (binds) {
                bool seen = false;
                for (const std::string &b : *binds)
                    seen = seen || upper(b) == upper(name);
                if (!seen)
                    binds->push_back(name);
            }
            i = end;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '<') {
            size_t end = i + 1;
            if (c == '<') {
                words.push_back("<");
                i = end;
                continue;
            }
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                         text[end] == '$' || text[end] == '#'))
                ++end;
            words.push_back(upper(text.substr(i, end - i)));
            i = end;
        } else {
            ++i;
        }
    }
    return words;
}

// The units of a file: its text cut at each line that holds "/" alone, each with the line it
// starts on.
std::vector<std::pair<int, std::string>> units_of(const std::string &text)
{
    std::vector<std::pair<int, std::string>> units;
    std::istringstream in(text);
    std::string line, unit;
    int number = 0, first = 1;
    while (std::getline(in, line)) {
        ++number;
        std::string bare = line;
        while (!bare.empty() && std::isspace(static_cast<unsigned char>(bare.back())))
            bare.pop_back();
        while (!bare.empty() && std::isspace(static_cast<unsigned char>(bare.front())))
            bare.erase(bare.begin());
        if (bare == "/") {
            units.push_back({first, unit});
            unit.clear();
            first = number + 1;
        } else {
            unit += line + "\n";
        }
    }
    if (!words_of(unit, nullptr).empty())
        units.push_back({first, unit});
    return units;
}

bool read_file(const std::string &path, std::string *text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// The engine as a host sets it up: instance, session and process over the kernel's host, one
// engine context with its call heap, STANDARD and PLITBLM compiled into the session and their
// built-in routine vectors registered.
struct engine {
    kg_test_host host;
    alignas(kg_heap) unsigned char instance_storage[KGH_HEAP_SIZE(4)];
    alignas(kg_heap) unsigned char session_storage[KGH_HEAP_SIZE(4)];
    psi_kernel_instance kinst{};
    psi_kernel_session ksess{};
    std::unique_ptr<unsigned char[]> env_storage{new unsigned char[ls_env_size() + 16]};
    ls_env *env = nullptr;
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    psi_interface_routine interfaces[4] = {};
    psi_registration reg{};
    psi_engine_context ectx{};
    std::list<std::string> names;   // units keep their names' addresses
    bool started = false;
    kg_lru_area lru{};

    // The session's units as library-cache objects: a handle's object is loaded from the unit
    // of its name that the session compiled last (a package body in the body namespace), so
    // that the kernel's instantiations of the session's packages stand on the cache.
    pl_library_unit *unit_of(const kgl_handle *h)
    {
        const kgl_name_record *r = h->name;
        const psi_session_record *s = ectx.session;
        if (!r || !s)
            return nullptr;
        const char *texts = reinterpret_cast<const char *>(r + 1);
        const std::string name(texts, r->name_length), owner(texts + r->name_length, r->owner_length);
        for (uint32_t i = s->unit_count; i-- > 0;) {
            pl_library_unit *u = s->units[i];
            if (u && u->name && !failed_units.count(u) && name == u->name && owner == (u->owner ? u->owner : "") &&
                (u->kind == 11) == (h->name_space == 2) &&
                (u->kind == 7 || u->kind == 8 || u->kind == 9 || u->kind == 11))
                return u;
        }
        return nullptr;
    }
    // The package bodies given that did not compile, which no object is loaded from, and the
    // names (with " BODY") of those whose only version did not compile.
    std::set<const pl_library_unit *> failed_units;
    std::set<std::string> failed;
    static std::string handle_key(const kgl_handle *h)
    {
        const char *texts = reinterpret_cast<const char *>(h->name + 1);
        return upper(std::string(texts, h->name->name_length)) + (h->name_space == 2 ? " BODY" : "");
    }
    // Each unit compiled into the session has a timestamp of its own, so that the cache tells
    // one version of a name from the next.
    std::map<const pl_library_unit *, std::array<uint8_t, 7>> stamps;
    const uint8_t *stamp_of(const pl_library_unit *u)
    {
        auto [at, made] = stamps.try_emplace(u);
        if (made) {
            const size_t n = stamps.size();
            at->second = {127, 127, 1, 1, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                          static_cast<uint8_t>(n)};
        }
        return at->second.data();
    }
    // Whether a unit's code declares package variables.
    bool has_variables(psi_engine_context *c, pl_library_unit *u)
    {
        const pl_part_ref *d = u ? pmc_part(c, u, PMC_PART_DESCRIPTOR) : nullptr;
        const auto *b = d && d->size >= 30 ? static_cast<const uint8_t *>(d->data) : nullptr;
        return b && (b[28] | b[29] << 8) != 0;
    }
    // The units a unit's code names by dependency number, in that order, recorded in its
    // object with the timestamp of the version it was compiled against: the kernel
    // instantiates dependency n of a running unit through entry n. A dependency without a name
    // keeps its number with an entry that names none.
    void record_dependencies(kgl_object *o, pl_library_unit *u)
    {
        for (uint16_t i = 0; i < u->dependency_count; ++i) {
            const pl_library_unit *d = u->dependencies[i];
            if (!d || !d->name || !*d->name) {
                kgldtl(&host.ctx, o, nullptr, 1, 131072);
                continue;
            }
            kgl_name name{};
            name.name = d->name;
            name.name_length = static_cast<uint32_t>(std::strlen(d->name));
            name.owner = d->owner ? d->owner : "";
            name.owner_length = static_cast<uint8_t>(std::strlen(name.owner));
            name.timestamp = stamp_of(d);
            kgldtl(&host.ctx, o, &name, d->kind == 11 ? 2 : 1, 131072);
        }
    }
    pl_library_unit *running_block = nullptr;   // what the anonymous object being loaded holds
    void load(kgl_handle *h, kgl_object *o, uint8_t heaps)
    {
        if (!h->name && running_block) {
            kglini(&host.ctx, h, KGL_OBJ_EXS, KGL_VALD, 0, nullptr, 0);
            if (heaps & 1)
                record_dependencies(o, running_block);
            return;
        }
        pl_library_unit *u = unit_of(h);
        if (!u) {
            // A unit whose only version did not compile is there, with errors, as a database
            // keeps it: a caller is told so rather than run without it.
            const bool errors = h->name && failed.count(handle_key(h));
            kglini(&host.ctx, h, errors ? KGL_OBJ_EXS : KGL_OBJ_NEX, errors ? KGL_CERR : KGL_VALD, 0, nullptr, 0);
            return;
        }
        for (int i = 0; i < 8; ++i)
            if (heaps & (1u << i)) {
                kglhin(&host.ctx, o->blocks[i], 1024, "object heap");
                o->blocks[i]->data = kghalp(&host.ctx, o->blocks[i]->heap, 16, 1, nullptr, "object data");
            }
        kglini(&host.ctx, h, KGL_OBJ_EXS, KGL_VALD, u->kind, stamp_of(u), 0);
        if (heaps & 1)
            record_dependencies(o, u);
        // A package that declares no variables, in its specification or its body, has no state
        // to lose: the kernel rebuilds its instantiation when a new version comes.
        if (u->kind == 9 || u->kind == 11) {
            pl_library_unit *spec = u->kind == 11 ? u->specification : u;
            pl_library_unit *body = nullptr;
            for (uint32_t i = 0; spec && ectx.session && i < ectx.session->unit_count; ++i)
                if (ectx.session->units[i] && ectx.session->units[i] != spec &&
                    ectx.session->units[i]->specification == spec)
                    body = ectx.session->units[i];
            if (!has_variables(&ectx, spec) && !has_variables(&ectx, body))
                o->pflags |= 1;
        }
    }
    // A unit compiled in the place of an earlier one of its name is the new version of the
    // cache's object: its new timestamp breaks the locks the session's instantiations hold on
    // the earlier one, so that a package's state is not run by the new code. A unit given with
    // `errors` (its only version did not compile) is the object of its name with errors.
    void stamp_new_version(pl_library_unit *unit, bool errors = false)
    {
        if (!unit->name || !(unit->kind == 7 || unit->kind == 8 || unit->kind == 9 || unit->kind == 11))
            return;
        kgl_name name{};
        name.name = unit->name;
        name.name_length = static_cast<uint32_t>(std::strlen(unit->name));
        name.owner = unit->owner ? unit->owner : "";
        name.owner_length = static_cast<uint8_t>(std::strlen(name.owner));
        kgl_request r{};
        r.kind = KGL_BY_NAME;
        r.name = &name;
        r.name_space = unit->kind == 11 ? 2 : 1;
        r.heaps = 1;
        kgl_lock *lock = nullptr;
        kgl_pin *pin = nullptr;
        if (kge_protected(&host.ctx,
                          [&] {
                              kgl_handle *h = kglget(&host.ctx, &r, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &lock);
                              if (h && kglpin(&host.ctx, &r, lock, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &pin) &&
                                  h->object) {
                                  const uint16_t flags = errors ? uint16_t{KGL_OBJ_EXS} : h->object->flags;
                                  kglini(&host.ctx, h, flags, errors ? KGL_CERR : KGL_VALD, unit->kind, stamp_of(unit), 0);
                                  // The new version's dependencies take the place of the earlier one's.
                                  kglobcl(&host.ctx, h->object, 0, 0);
                                  if (!errors)
                                      record_dependencies(h->object, unit);
                              }
                          },
                          [](int) {}) != 0) {
            kgeres(&host.ctx);
            kgeces(&host.ctx);
        }
        if (pin)
            kglunp(&host.ctx, &pin);
        if (lock)
            kglrls(&host.ctx, &lock);
    }
    bool start_library_cache()
    {
        kghlru(&host.ctx, host.top(), &lru);
        host.global.shared_heap = host.top();
        host.table[2].routine = reinterpret_cast<kg_routine>(kglhpd);
        host.table[3].routine = reinterpret_cast<kg_routine>(kglhdd);
        host.table[4].name = "KGL handles";
        host.table[5].routine = reinterpret_cast<kg_routine>(kghxcb);
        host.table[6].name = "fixed allocation";
        host.loader = [this](kgl_handle *h, kgl_object *o, uint8_t heaps) { load(h, o, heaps); };
        kghxrsvfl(&host.ctx, 8);
        if (kge_protected(&host.ctx, [&] { kglsgi(&host.ctx, 1, 1); }, [](int) {}) != 0)
            return false;
        kglpgi(&host.ctx);
        kgisin(&host.ctx, 0, &host.session.instantiations);
        return true;
    }

    bool start()
    {
        host.make_top(65536);
        if (!start_library_cache())
            return false;
        static const uint32_t sizes[4] = {0, 64, 256, 1024};
        static const uint32_t kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};
        kinst.heap = reinterpret_cast<kg_heap *>(instance_storage);
        ksess.heap = reinterpret_cast<kg_heap *>(session_storage);
        kghini(&host.ctx, kinst.heap, 4096, host.ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
               sizes, kinds, 0, "kernel instance");
        kghini(&host.ctx, ksess.heap, 4096, host.ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
               sizes, kinds, 0, "kernel session");
        env = reinterpret_cast<ls_env *>(env_storage.get());
        if (ls_env_init(env, "AMERICAN_AMERICA.US7ASCII") != 0)
            return false;
        reg.version = 2;
        callbacks[1] = message_slot;
        callbacks[23] = remote_call_slot;
        callbacks[49] = signatures_decide;
        callbacks[40] = reinterpret_cast<psi_host_callback>(ph2_describe_bind_fn{&describe_bind});
        callbacks[41] = psi_slot_of<&fetch_bind>();
        callbacks[42] = psi_slot_of<&store_bind>();
        reg.callbacks = callbacks;
        if (psiins(&kinst, &host.ctx, env) != 1 || psiinu(&ksess, &host.ctx) != 1 || psiinp(&host.ctx, &reg) != 1 ||
            psiini(&ectx, &host.ctx, 0, 7, nullptr, env) != 1)
            return false;
        if (kge_protected(&host.ctx, [&] { hepcas(&ectx); }, [](int) {}) != 0)
            return false;
        started = true;
        hepcac(&ectx, 0);
        ectx.process->interfaces1 = interfaces;
        ectx.process->interface_count1 = 4;
        return compile_file("STANDARD", "standard.qro") && compile_file("PLITBLM", "plitblm.qro") &&
               psiscp(&ectx, 1, 0, "STANDARD", "SYS", pes_standard_vector()) == 0 &&
               psiscp(&ectx, 1, 0, "PLITBLM", "SYS", pet_plitblm_vector()) == 1;
    }
    ~engine() { finish(); }
    // The session's end, true when the engine released every instantiation the kernel made for
    // it: once the engine's session is gone no chunk of an instantiation object, its dependency
    // table, cursors or memory may stay in the kernel's heap, and a non-shared object left in
    // the list is the kernel's leak.
    bool finish()
    {
        if (!started)
            return true;
        started = false;
        ectx.process->interfaces1 = nullptr;
        ectx.process->interface_count1 = 0;
        if (ectx.call_heap)
            hepcac(&ectx, 0);
        psitrp(&host.ctx);
        psitru(&host.ctx, &ksess);
        psitrs(&host.ctx, &kinst);
        ls_env_end(env);
        // The session's end: the engine has deleted its instantiations; one left is a leak,
        // which the kernel reports.
        uint32_t left = 0;
        kghscn(
            &host.ctx, host.top(),
            [](kg_context *, kg_heap *, void *argument, void *, uint32_t, const char *type, const char *description,
               uint16_t, kg_heap *) {
                static const char *const tags[] = {"kgiob", "kgiobdtb", "kgich", "kgict", "kgicttab", "kgicu"};
                if (std::strcmp(type, "free") != 0 && std::strcmp(type, "R-free") != 0)
                    for (const char *t : tags)
                        if (std::strcmp(description, t) == 0)
                            ++*static_cast<uint32_t *>(argument);
            },
            &left);
        bool released = true;
        if (kge_protected(&host.ctx, [&] { kgisdl(&host.ctx, &host.session.instantiations); }, [](int) {}) != 0) {
            std::fprintf(stderr, "%s", host.printed.c_str());
            kgeres(&host.ctx);
            released = false;
        }
        if (!released || left) {
            std::fprintf(stderr, "istrond_host: the session's instantiations were not released (%u chunks left)\n",
                         left);
            return false;
        }
        return true;
    }
    bool compile_file(const char *name, const char *file)
    {
        std::string text;
        if (!read_file(std::string(ISTROND_STDPKG_DIR) + "/" + file, &text)) {
            std::fprintf(stderr, "istrond_host: cannot read %s/%s\n", ISTROND_STDPKG_DIR, file);
            return false;
        }
        pl_library_unit *unit = new_unit(name, 9);
        if (!unit)
            return false;
        unit->owner = const_cast<char *>("SYS");
        return pcicmp(&ectx, unit, text.data(), static_cast<uint32_t>(text.size())) == 0;
    }
    // The session keeps every unit it was given (a unit's slot is part of its nodes' ids): an
    // earlier unit of the new one's name and side (a package body, or anything else) is made
    // nameless, so that lookups and the package's body find the new one only. Every unit
    // compiled against the earlier one is invalid from then on.
    void replace_earlier(pl_library_unit *unit)
    {
        psi_session_record *s = ectx.session;
        const bool body = unit->kind == 11;
        for (uint32_t i = 0; s && unit->name && i < s->unit_count; ++i) {
            pl_library_unit *u = s->units[i];
            if (u == unit || !u || !u->name || strcasecmp(u->name, unit->name) != 0 || (u->kind == 11) != body)
                continue;
            u->name = const_cast<char *>("");
            u->specification = nullptr;
            u->flags |= PK_UNIT_INVALID;
        }
        stamp_new_version(unit);
        invalidate_dependents(unit);
    }
    // The units compiled against an invalid unit are invalid, and in turn theirs; `made` is the
    // version just compiled, which is valid whatever it names.
    void invalidate_dependents(const pl_library_unit *made = nullptr)
    {
        psi_session_record *s = ectx.session;
        for (bool more = true; more;) {
            more = false;
            for (uint32_t j = 0; s && j < s->unit_count; ++j) {
                pl_library_unit *d = s->units[j];
                if (!d || d == made || !d->name || !*d->name || (d->flags & PK_UNIT_INVALID))
                    continue;
                for (uint16_t k = 0; k < d->dependency_count; ++k)
                    if (d->dependencies[k] && d->dependencies[k] != d && (d->dependencies[k]->flags & PK_UNIT_INVALID)) {
                        d->flags |= PK_UNIT_INVALID;
                        more = true;
                        break;
                    }
            }
        }
    }
    // The units the session was given by name: each with its source and where it stood, so
    // that one made invalid is compiled again from it when a later unit names it.
    struct named_unit {
        pl_library_unit *unit;
        std::string source, where;
        bool compiling = false;
    };
    std::map<std::string, named_unit> named;   // by name, a package body's apart
    void keep(pl_library_unit *unit, const std::string &source, const std::string &where)
    {
        named[upper(unit->name) + (unit->kind == 11 ? " BODY" : "")] = {unit, source, where};
    }
    // Compiles again, from their sources, the invalid units the words name (and first the
    // invalid units each of those names): one that compiles takes its earlier version's
    // place; one that does not prints its messages where it stood and stays invalid.
    void revalidate(const std::vector<std::string> &words)
    {
        for (const std::string &w : words)
            for (const char *side : {"", " BODY"}) {
                const auto found = named.find(w + side);
                if (found == named.end())
                    continue;
                named_unit &n = found->second;
                pl_library_unit *old = n.unit;
                if (n.compiling || !(old->flags & PK_UNIT_INVALID) || !old->name)
                    continue;
                n.compiling = true;
                revalidate(words_of(n.source, nullptr));
                const std::string where = state->where;
                state->where = n.where;
                pl_library_unit *again = new_unit(old->name, 0);
                if (again && pcicmp(&ectx, again, n.source.data(), static_cast<uint32_t>(n.source.size())) == 0) {
                    replace_earlier(again);
                    n.unit = again;
                } else {
                    std::fprintf(stderr, "%s%s did not compile\n", state->where.c_str(), old->name);
                    if (again)
                        again->name = const_cast<char *>("");
                }
                state->where = where;
                n.compiling = false;
            }
    }
    // A table as the database's catalogue describes it, compiled into the session: the first
    // version of a table the session names and did not know, or a new version after ALTER
    // TABLE, which takes the earlier one's place as a CREATE does, so that the units compiled
    // against the earlier one are invalid and compiled again when next named. 1 when the text
    // does not compile.
    int take_table(const std::string &name, const std::string &definition)
    {
        pl_library_unit *unit = new_unit(name, 0);
        if (!unit || pcicmp(&ectx, unit, definition.data(), static_cast<uint32_t>(definition.size())) != 0) {
            std::fprintf(stderr, "%sthe table %s as the database describes it did not compile\n",
                         state->where.c_str(), name.c_str());
            return 1;
        }
        replace_earlier(unit);
        keep(unit, definition, state->where);
        return 0;
    }
    // A table or view the database dropped leaves the session: the units compiled against it are
    // invalid.
    void drop_table(const std::string &name)
    {
        const auto found = named.find(name);
        if (found == named.end() || (found->second.unit->kind != 2 && found->second.unit->kind != 4))
            return;
        pl_library_unit *unit = found->second.unit;
        unit->name = const_cast<char *>("");
        unit->flags |= PK_UNIT_INVALID;
        named.erase(found);
        invalidate_dependents();
    }
    pl_library_unit *new_unit(const std::string &name, uint8_t kind)
    {
        names.push_back(name);
        const char *kept = names.back().empty() ? nullptr : names.back().c_str();
        pl_library_unit *unit = nullptr;
        if (kge_protected(&host.ctx,
                          [&] {
                              unit = pkalu(&ectx, nullptr);
                              unit->kind = kind;
                              unit->has_state = 1;
                              unit->name = const_cast<char *>(kept);
                              pkamh2(&ectx, unit, 1u << PK_SET_DIANA, 0, 0);
                          },
                          [](int) {}) != 0) {
            kgeres(&host.ctx);
            return nullptr;
        }
        return unit;
    }
};

// The name a CREATE unit gives (the word after PROCEDURE, FUNCTION, PACKAGE [BODY], TABLE ...).
std::string created_name(const std::vector<std::string> &w)
{
    size_t at = 1;
    if (at + 1 < w.size() && w[at] == "OR" && w[at + 1] == "REPLACE")
        at += 2;
    if (at < w.size() && w[at] == "PACKAGE" && at + 1 < w.size() && w[at + 1] == "BODY")
        ++at;
    return at + 1 < w.size() ? w[at + 1] : "";
}

// The word that names what a CREATE makes (TABLE, VIEW, PROCEDURE ...).
std::string created_object(const std::vector<std::string> &w)
{
    const size_t at = w.size() > 3 && w[1] == "OR" && w[2] == "REPLACE" ? 3 : 1;
    return w[0] == "CREATE" && at < w.size() ? w[at] : "";
}

// The library-unit kind of what a CREATE makes: 7 a procedure, 8 a function, 9 a package
// specification, 11 a package body; 0 for anything else.
uint8_t created_kind(const std::vector<std::string> &w)
{
    size_t at = 1;
    if (at + 1 < w.size() && w[at] == "OR" && w[at + 1] == "REPLACE")
        at += 2;
    if (at >= w.size())
        return 0;
    if (w[at] == "PACKAGE")
        return at + 1 < w.size() && w[at + 1] == "BODY" ? 11 : 9;
    return w[at] == "PROCEDURE" ? 7 : w[at] == "FUNCTION" ? 8 : 0;
}

// The text of the innermost 6510 when it names no unit (the exception left an anonymous block,
// named as the kernel's call-stack lines name one); empty when it names one or came whole from a
// remote call.
std::string user_exception_text(kg_context *ctx)
{
    int is_text = 0;
    uint32_t length = 0;
    const char *name = nullptr;
    int32_t at = 1;
    while (kgegec(ctx, at) != 0 && kgegec(ctx, at) != 6510)
        ++at;
    if (kgegec(ctx, at) != 6510 || !kgegep(ctx, at, 1, &is_text, &length, &name) || !is_text || length)
        return std::string();
    name = "anonymous block";
    length = static_cast<uint32_t>(std::strlen(name));
    char text[512];
    const size_t n = kgemem1(ctx, text, sizeof text, ctx->default_facility, 6510, 1, static_cast<int>(length),
                             name ? name : "");
    // FACILITY-NNNNN: text, as the stack's lines read.
    const std::string line(text, std::min(n, sizeof text - 1));
    const size_t colon = line.find(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2);
}

// What the kernel's error stack says of an unhandled error: ": " and the error's own text, then
// "; " and each message recorded under it (why a unit could not be instantiated), the lines
// that only place the error in the code left out; empty when the stack holds no text for it.
std::string error_texts(kg_context *ctx, int32_t error)
{
    std::vector<char> rendered(8192);
    const size_t n = kgebem(ctx, 1, rendered.data(), rendered.size());
    std::istringstream lines(std::string(rendered.data(), std::min(n, rendered.size())));
    std::string own, recorded;
    for (std::string line; std::getline(lines, line);) {
        // Each line is FACILITY-NNNNN: text.
        const size_t dash = line.find('-'), colon = line.find(": ");
        if (dash == std::string::npos || colon == std::string::npos || dash > colon)
            continue;
        const long number = std::strtol(line.c_str() + dash + 1, nullptr, 10);
        const std::string text = line.substr(colon + 2);
        if (number == 6512 || text.find(" not found;") != std::string::npos)
            continue;
        if (number == error && own.empty())
            own = number == 6510 && !user_exception_text(ctx).empty() ? user_exception_text(ctx) : text;
        else
            recorded += "; " + text;
    }
    return own.empty() && recorded.empty() ? std::string() : ": " + (own.empty() ? recorded.substr(2) : own + recorded);
}

// The rows a query of the database gives, each column's value as its text (empty for a null).
std::vector<std::vector<std::string>> query_rows(mcasm::CursorHost &db, const std::string &query, int columns)
{
    std::vector<std::vector<std::string>> rows;
    int cursor = 0;
    if (upiopn(&db.lda, &cursor, 0) != 0)
        return rows;
    std::vector<std::array<char, 256>> values(static_cast<size_t>(columns));
    std::vector<int16_t> indicators(static_cast<size_t>(columns));
    std::vector<uint16_t> lengths(static_cast<size_t>(columns));
    bool ready = upiosq(&db.lda, cursor, query.c_str(), -1) == 0;
    for (int i = 0; ready && i < columns; ++i)
        ready = upidfn(&db.lda, cursor, i + 1, values[static_cast<size_t>(i)].data(), 256, 1,
                       &indicators[static_cast<size_t>(i)], nullptr, -1, &lengths[static_cast<size_t>(i)]) == 0;
    if (ready && upiexe(&db.lda, cursor) == 0)
        while (upifch(&db.lda, cursor) == 0) {
            std::vector<std::string> row;
            for (size_t i = 0; i < values.size(); ++i)
                row.push_back(indicators[i] ? std::string() : std::string(values[i].data(), lengths[i]));
            rows.push_back(row);
        }
    upicls(&db.lda, cursor);
    return rows;
}

// The CREATE TABLE texts of the tables and views among the names that the database's catalogue
// holds, by name: each column in order with its type, length or precision, and NOT NULL where
// the catalogue says its column must have a value. A view is described as a table is, by its
// columns: its query is the database's own, in the database's own words.
std::map<std::string, std::string> table_definitions(mcasm::CursorHost &db, const std::vector<std::string> &names)
{
    std::string list;
    for (const std::string &n : names)
        list += (list.empty() ? "'" : ", '") + n + "'";
    std::map<std::string, std::string> columns;
    if (list.empty())
        return columns;
    const auto rows = query_rows(db,
                                 "select table_name, column_name, data_type, data_length, data_precision, data_scale, "
                                 "nullable from all_tab_columns where table_name in (" + list +
                                     ") and table_name in (select table_name from all_tables union all "
                                     "select view_name from all_views) order by table_name, column_id",
                                 7);
    for (const auto &r : rows) {
        const std::string &type = r[2], &length = r[3], &precision = r[4], &scale = r[5];
        std::string t = type;
        if (type == "NUMBER")
            t = !precision.empty() ? "NUMBER(" + precision + ", " + (scale.empty() ? "0" : scale) + ")"
                : scale == "0"     ? "INTEGER"
                                   : "NUMBER";
        else if (type == "VARCHAR2" || type == "CHAR" || type == "RAW")
            t = type + "(" + length + ")";
        std::string &text = columns[r[0]];
        text += (text.empty() ? "" : ", ") + r[1] + " " + t + (r[6] == "N" ? " NOT NULL" : "");
    }
    std::map<std::string, std::string> definitions;
    for (const auto &[name, text] : columns)
        definitions[name] = "CREATE TABLE " + name + " (" + text + ")";
    return definitions;
}

int run_unit(engine &e, mcasm::CursorHost *db, const std::string &text)
{
    std::vector<std::string> binds;
    std::vector<std::string> w = words_of(text, &binds);
    if (w.empty())
        return 0;
    // A subprogram or package written without CREATE is the unit CREATE makes.
    if (w[0] == "PROCEDURE" || w[0] == "FUNCTION" || w[0] == "PACKAGE")
        w.insert(w.begin(), "CREATE");
    // A unit that opens with a context clause (WITH names;) or as a subunit (SEPARATE (parent))
    // is the first generation's way of writing a unit, not a query's WITH (WITH name AS (query)
    // ...): the engine says what it makes of it.
    const size_t clause_end = w[0] == "WITH" ? text.find(';') : std::string::npos;
    const std::vector<std::string> clause =
        clause_end == std::string::npos ? std::vector<std::string>{} : words_of(text.substr(0, clause_end), nullptr);
    const bool context_clause = clause.size() > 1 && text.find('(') > clause_end &&
                                std::find(clause.begin(), clause.end(), "AS") == clause.end();
    const bool block = w[0] == "DECLARE" || w[0] == "BEGIN" || w[0] == "<" || context_clause || w[0] == "SEPARATE";
    if (w[0] != "CREATE" && !block) {
        if (!db) {
            std::fprintf(stderr, "%sno database for: %s", state->where.c_str(), text.c_str());
            return 1;
        }
        std::string sql = text;
        while (!sql.empty() && (std::isspace(static_cast<unsigned char>(sql.back())) || sql.back() == ';'))
            sql.pop_back();
        if (const int r = db->run(sql)) {
            std::fprintf(stderr, "%sdatabase error %d: %s\n", state->where.c_str(), r, db->refusal.c_str());
            return 1;
        }
        // A table of the session's that ALTER TABLE changed is compiled again from what the
        // database's catalogue now says of it; one dropped is gone from the session.
        if (w.size() > 2 && w[0] == "ALTER" && w[1] == "TABLE" && e.named.count(w[2])) {
            const auto definitions = table_definitions(*db, {w[2]});
            if (!definitions.empty())
                return e.take_table(w[2], definitions.begin()->second);
            // Renamed: the table of that name is gone.
            e.drop_table(w[2]);
        }
        if (w.size() > 2 && w[0] == "DROP" && (w[1] == "TABLE" || w[1] == "VIEW"))
            e.drop_table(w.size() > 4 && w[2] == "IF" && w[3] == "EXISTS" ? w[4] : w[2]);
        return 0;
    }
    // A table the unit names that the session does not know is loaded from the database's
    // catalogue: a run on a database that earlier runs made knows its tables.
    if (db) {
        std::vector<std::string> unknown;
        for (const std::string &word : w)
            if (std::isalpha(static_cast<unsigned char>(word[0])) && !e.named.count(word) &&
                std::find(unknown.begin(), unknown.end(), word) == unknown.end())
                unknown.push_back(word);
        for (const auto &[table, definition] : table_definitions(*db, unknown))
            if (e.take_table(table, definition) != 0)
                return 1;
    }
    const std::string name = block ? "" : created_name(w);
    // A unit compiled in the place of an invalid one needs no compile of the one it replaces.
    std::vector<std::string> named_words;
    for (const std::string &word : w)
        if (word != name)
            named_words.push_back(word);
    e.revalidate(named_words);
    pl_library_unit *unit = e.new_unit(name, 0);
    if (!unit)
        return 1;
    const uint8_t kind = block ? 0 : created_kind(w);
    const std::string key = name + (kind == 11 ? " BODY" : "");
    if (pcicmp(&e.ectx, unit, text.data(), static_cast<uint32_t>(text.size())) != 0) {
        std::fprintf(stderr, "%s%s did not compile\n", state->where.c_str(), block ? "the block" : name.c_str());
        if (kind == 11) {
            e.failed_units.insert(unit);
            if (!e.named.count(key)) {
                e.failed.insert(key);
                const uint8_t compiled_as = std::exchange(unit->kind, kind);
                e.stamp_new_version(unit, true);
                unit->kind = compiled_as;
            }
        }
        return 1;
    }
    e.failed.erase(key);
    // A table or view the database refuses is not the session's: the one of that name the
    // database still has stays the one units are compiled against.
    if (db && !block &&
        (created_object(w) == "TABLE" || created_object(w) == "VIEW" || (w.size() > 2 && w[2] == "TABLE"))) {
        std::string sql = text;
        while (!sql.empty() && (std::isspace(static_cast<unsigned char>(sql.back())) || sql.back() == ';'))
            sql.pop_back();
        if (const int r = db->run(sql)) {
            std::fprintf(stderr, "%sdatabase error %d: %s\n", state->where.c_str(), r, db->refusal.c_str());
            unit->name = const_cast<char *>("");
            return 1;
        }
    }
    if (!block) {
        e.replace_earlier(unit);
        e.keep(unit, text, state->where);
        return 0;
    }
    state->bind_names = binds;
    for (int i = 0; i < 64; ++i) {
        state->bind_values[i].clear();
        bind_indicators[i] = -1;
    }
    // The block is an anonymous object of the cache, held by the session while it runs.
    kgl_request anonymous{};
    anonymous.kind = KGL_ANONYMOUS;
    anonymous.flags = KGL_REQ_RON;
    kgl_lock *block_lock = nullptr;
    kgl_handle *handle = nullptr;
    kgl_pin *block_pin = nullptr;
    e.running_block = unit;
    if (kge_protected(&e.host.ctx,
                      [&] {
                          handle = kglget(&e.host.ctx, &anonymous, KGL_MODE_NULL, KGL_OWNER_SESSION, &block_lock);
                          anonymous.heaps = 1;
                          kglpin(&e.host.ctx, &anonymous, block_lock, handle, KGL_MODE_SHARE, KGL_OWNER_SESSION,
                                 &block_pin);
                      },
                      [](int) {}) != 0) {
        kgeres(&e.host.ctx);
        kgeces(&e.host.ctx);
        handle = nullptr;
    }
    e.running_block = nullptr;
    pei_context *ictx = peicrc(&e.ectx, unit, handle, nullptr, 2, PEI_KIND_INDEPENDENT, 0);
    if (!ictx) {
        if (block_pin)
            kglunp(&e.host.ctx, &block_pin);
        if (block_lock)
            kglrls(&e.host.ctx, &block_lock);
        std::fprintf(stderr, "%sthe block could not be started\n", state->where.c_str());
        return 1;
    }
    const uint32_t status = peicnt(&e.ectx, ictx);
    // A user-defined exception is no error number of the run's: the kernel knows it as 6510,
    // raised in the unit that recorded it, and an anonymous block has no name to give.
    const bool user_defined = status == PEI_UNHANDLED && ictx->pending_error == 0 && ictx->exception_id;
    const int32_t pending = user_defined ? 6510 : static_cast<int32_t>(ictx->pending_error);
    const std::string why = status == PEI_UNHANDLED ? error_texts(&e.host.ctx, pending) : std::string();
    peidcs(&e.ectx, ictx);
    if (block_pin)
        kglunp(&e.host.ctx, &block_pin);
    if (block_lock)
        kglrls(&e.host.ctx, &block_lock);
    // The call's pins on the session's units end with the call.
    kglupa(&e.host.ctx, KGL_OWNER_CALL);
    if (status == PEI_UNHANDLED) {
        std::fprintf(stderr, "%sunhandled error %d%s\n", state->where.c_str(), pending, why.c_str());
        return 1;
    }
    if (status != PEI_FINISHED) {
        std::fprintf(stderr, "%sthe run ended in state %u (internal error %d)\n", state->where.c_str(), status,
                     e.ectx.internal_error);
        return 1;
    }
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: istrond_host [-d sqlite:FILE | -d pg:CONNINFO] FILE...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string connect;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-d" && i + 1 < argc)
            connect = argv[++i];
        else if (a.size() > 1 && a[0] == '-')
            return usage();
        else
            files.push_back(a);
    }
    if (files.empty())
        return usage();
    host_state hs;
    state = &hs;
    engine e;
    if (!e.start()) {
        std::fprintf(stderr, "istrond_host: the engine did not start\n");
        return 1;
    }
    std::unique_ptr<mcasm::CursorHost> db;
    if (!connect.empty()) {
        db = std::make_unique<mcasm::CursorHost>();
        if (!db->logon(connect)) {
            std::fprintf(stderr, "istrond_host: cannot connect to %s\n",
                         connect.substr(0, connect.find(':')).c_str());
            return 1;
        }
        db->install(e.callbacks);
    }
    int result = 0;
    for (const std::string &file : files) {
        std::string text;
        if (!read_file(file, &text)) {
            std::fprintf(stderr, "istrond_host: cannot read %s\n", file.c_str());
            return 1;
        }
        for (const auto &[line, unit] : units_of(text)) {
            hs.where = file + ":" + std::to_string(line) + ": ";
            if (run_unit(e, db.get(), unit) != 0)
                result = 1;
        }
    }
    db.reset();
    if (!e.finish())
        result = 1;
    std::fflush(stdout);
    return result;
}
