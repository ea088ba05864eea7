// Compilation of program units: a unit's full source (prefix, text, suffix) goes through the
// compiler (lurvick) on the session's runtime session; the compiler reads it through the
// session's character reader and reports its messages to the unit being compiled.
// Entry points: deppucompile, deppumessages; the reader and message hooks the session's
// system operations table calls while a compile is under way.
#include "model_internal.h"

#include "lurvick.h"
#include "table_columns.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

void clear_messages(ca_context *c, dep_progunit *u)
{
    if (!u->messages)
        return;
    for (int32_t i = 0; i < calpnitems(c, u->messages); ++i)
        depmgdestroy(c, reinterpret_cast<dep_message *>(calpitem(c, u->messages, i)));
    calpdestroy(c, u->messages);
    u->messages = nullptr;
}

std::string full_source(ca_context *c, dep_progunit *u)
{
    int32_t owned = 0;
    char *text = deppugsource(c, u, &owned);
    std::string joined = text ? text : "";
    if (owned)
        dep_free(c, text);
    return joined;
}

// The semantic pass sees the tables of the session's connection; without one there are none.
int32_t describe_table(runtime_session *s, const char *schema, const char *table, pci_column *columns,
                       int32_t capacity)
{
    if (dep_cx(s)->recording)
        dep_cx(s)->recording->outside = true;
    auto *lda = static_cast<upi_logon_area *>(dep_cx(s)->connection);
    return lda ? describe_table_columns(lda, schema, table, columns, capacity) : -1;
}

// The compiler's host record with the texts it was given for the length of the compile.
struct compile_host : pci_host_record {
    std::deque<std::string> texts;
};

// A unit only the database holds: the units the calling-stub generator makes of it, asked by
// owner and name for "OWNER.NAME". The made units stay in the session, so later compiles find
// them among its own.
dep_progunit *stored_unit_stub(dep_session_context *cx, const char *asked)
{
    cx->generated_spec = cx->generated_body = nullptr;
    std::string owner, name = asked;
    if (size_t dot = name.find('.'); dot != std::string::npos) {
        owner = name.substr(0, dot);
        name.erase(0, dot + 1);
    }
    return dedst19pufind(cx->context, cx->handle, 0, owner.c_str(), name.c_str(), 252);
}

// A library unit's source by name: the specifications of the built-in packages and of the
// host's own, else a unit of the namespaces the compile sees.
const char *unit_source(runtime_session *s, const char *name)
{
    // The units read for a compile hang under its code, which then is the session's own.
    if (dep_cx(s)->recording)
        dep_cx(s)->recording->outside = true;
    if (const char *source = dep_package_source(name, false))
        return source;
    dep_session_context *cx = dep_cx(s);
    if (const char *source = dep_host_package_source(cx, name))
        return source;
    dep_progunit *u = dep_named_unit(cx, name);
    if (!u)
        u = stored_unit_stub(cx, name);
    if (!u)
        return nullptr;
    auto *host = static_cast<compile_host *>(const_cast<pci_host_record *>(pci_host(s)));
    return host->texts.emplace_back(full_source(cx->context, u)).c_str();
}

// A built-in package's specification the session loaded from its image, whose analysed tree
// the semantic pass reads in place of the package's source; null for any other name, or before
// the package is loaded.
library_unit *unit_tree(runtime_session *s, const char *name)
{
    library_unit *library = plproo(s);
    if (!library || !dep_package_image(name, false))
        return nullptr;
    for (library_unit *u = library->first_child; u; u = u->next_sibling)
        if (u->root && u->name && u->name->name && u->name->name_type == 1 && std::strcmp(u->name->name, name) == 0) {
            // The compile's code then names the session's own unit.
            if (dep_cx(s)->recording)
                dep_cx(s)->recording->outside = true;
            return u;
        }
    return nullptr;
}

} // namespace

// The kept code of clean compiles by source text: the host's answers that compile had, and
// its code as the engine flattens it (with its syntax tree). An entry is never changed once
// made; a full cache takes no more entries.
struct dep_code_cache {
    struct entry {
        dep_compile_record asked;
        std::vector<uint8_t> image;
        bool named = false;  // the code had its library name when it was kept
    };
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const entry>> entries;
    uint32_t hits = 0;
};

namespace {

constexpr size_t kCacheEntries = 256;
// Code as it is kept: the code, the syntax tree and the unit's further parts.
constexpr uint32_t kKeptParts = 0x30000000u;

std::string cache_key(const dep_session_context *cx, const std::string &source)
{
    return std::string(1, static_cast<char>(cx->flags)) + source;
}

// Gives the host the questions of the kept compile again, in the same order: true when every
// answer is the one that compile had, so its code stands for this one.
bool same_answers(dep_session_context *cx, const dep_compile_record &asked)
{
    const system_operations_table *ops = cx->sysops;
    auto reference = reinterpret_cast<int32_t (*)(runtime_session *, void *, int32_t *, const char *, const char *)>(
        ops ? ops->place20 : nullptr);
    if (!reference || !ops->extended_describe_variable)
        return false;
    const int32_t unknown = cx->unknown_binds;
    for (const auto &r : asked.references) {
        int32_t number = 0;
        if (reference(cx->handle, cx, &number, r.name.c_str(), r.has_indicator ? r.indicator.c_str() : nullptr) ||
            cx->unknown_binds != unknown || number != r.number)
            return false;
    }
    for (const auto &d : asked.descriptions) {
        int32_t type = 0, size = 0, flags = 0, fourth = 0;
        if (ops->extended_describe_variable(cx->handle, cx, d.number, &type, &size, &flags, &fourth) ||
            type != d.type || size != d.size || flags != d.flags || fourth != d.fourth)
            return false;
    }
    return true;
}

// The kept code of this source for the unit under compile, loaded into the session, or null.
library_unit *code_from_cache(dep_session_context *cx, const std::string &source)
{
    std::shared_ptr<const dep_code_cache::entry> kept;
    {
        std::lock_guard<std::mutex> hold(cx->code_cache->lock);
        auto found = cx->code_cache->entries.find(cache_key(cx, source));
        if (found == cx->code_cache->entries.end())
            return nullptr;
        kept = found->second;
    }
    ca_context *c = cx->context;
    const int32_t errors = caxernerrors(c);
    library_unit *code = nullptr;
    if (same_answers(cx, kept->asked))
        code = depludcode(c, cx->handle, kept->image.data(), static_cast<uint32_t>(kept->image.size()), nullptr,
                          kKeptParts);
    if (!code) {
        // The compile that follows asks again and reports for itself.
        while (caxernerrors(c) > errors)
            caxerpop(c);
        cx->unknown_binds = 0;
        dep_unit_forget(c, cx->compiling);
        return nullptr;
    }
    // Fresh code has no library name until its unit takes it (the image gives an empty one),
    // and the unit's name is what the library finds it by.
    if (!kept->named)
        code->name = nullptr;
    // What the compile would have told the unit of its bind variables.
    for (auto [number, usage] : kept->asked.usages)
        cx->sysops->bind_usage(cx->handle, cx, number, usage);
    std::lock_guard<std::mutex> hold(cx->code_cache->lock);
    ++cx->code_cache->hits;
    return code;
}

void keep_code(dep_session_context *cx, const std::string &source, library_unit *code, dep_compile_record &asked)
{
    dep_progunit *u = cx->compiling;
    if (asked.outside || cx->unknown_binds || (u->messages && calpnitems(cx->context, u->messages) > 0))
        return;
    ca_context *c = cx->context;
    uint8_t *image = nullptr;
    uint32_t length = 0;
    const int32_t errors = caxernerrors(c);
    if (depluencode(c, cx->handle, code, kKeptParts, &image, &length)) {
        while (caxernerrors(c) > errors)
            caxerpop(c);
        return;
    }
    auto made = std::make_shared<dep_code_cache::entry>();
    made->asked = std::move(asked);
    made->named = code->name != nullptr;
    made->image.assign(image, image + length);
    depluefree(c, cx->handle, image);
    std::lock_guard<std::mutex> hold(cx->code_cache->lock);
    if (cx->code_cache->entries.size() < kCacheEntries)
        cx->code_cache->entries.emplace(cache_key(cx, source), std::move(made));
}

} // namespace

dep_code_cache *depcodecachecreate(void) { return new (std::nothrow) dep_code_cache; }

void depcodecachedestroy(dep_code_cache *cache) { delete cache; }

uint32_t depcodecachehits(const dep_code_cache *cache)
{
    if (!cache)
        return 0;
    std::lock_guard<std::mutex> hold(const_cast<dep_code_cache *>(cache)->lock);
    return cache->hits;
}

void depcxusecodecache(dep_session *session, dep_code_cache *cache)
{
    if (session)
        dep_cx(session)->code_cache = cache;
}

library_unit *dep_compile_library(dep_session_context *cx, library_unit *runtime_library, int8_t flags)
{
    // The compiler's host record: where the source stands, the connection's tables and the
    // built-in packages' specifications.
    runtime_session *s = cx->handle;
    // The built-in packages the unit names join the session's library before it is compiled,
    // so that it is compiled and run against the same units.
    if ((cx->waiting_host_packages || (cx->waiting_packages && cx->compile_source)) &&
        dep_compile_named_packages(s, cx->compile_source))
        return nullptr;
    compile_host host{};
    host.source_position = cx->compile_source ? cx->compile_source->c_str() : "";
    host.describe_table = describe_table;
    host.unit_source = unit_source;
    host.unit_tree = unit_tree;
    // A unit's compile (a source of its own, no enclosing library) may come from the host's
    // kept code.
    const bool cached = cx->code_cache && cx->compiling && cx->compile_source && !runtime_library && !flags &&
                        !cx->recording;
    if (cached)
        if (library_unit *code = code_from_cache(cx, *cx->compile_source))
            return code;
    dep_compile_record asked;
    struct Recording {
        dep_session_context *cx;
        bool on;
        ~Recording()
        {
            if (on) {
                cx->recording = nullptr;
                dep_drop_number_readers(cx);
            }
        }
    } recording{cx, cached};
    if (cached) {
        // Reads while the compile records go the way that describes each variable.
        cx->recording = &asked;
        dep_drop_number_readers(cx);
    }
    const void *previous_host = s->host_record;
    s->host_record = &host;
    library_unit *code = pcicmp(s, runtime_library, flags);
    s->host_record = previous_host;
    if (cached) {
        cx->recording = nullptr;
        dep_drop_number_readers(cx);
        if (code)
            keep_code(cx, *cx->compile_source, code, asked);
    }
    return code;
}

library_unit *dep_compile_text(dep_session_context *cx, dep_progunit *u, const std::string &source)
{
    dep_progunit *previous_unit = cx->compiling;
    std::string *previous_source = cx->compile_source;
    size_t previous_at = cx->compile_at;
    cx->compiling = u;
    cx->compile_source = const_cast<std::string *>(&source);
    cx->compile_at = 0;
    // A unit's compile reads its pieces through the unit's own reader.
    if (u) {
        u->reader_piece = DEPPU_PIECE_PREFIX;
        u->reader_position = 0;
    }

    library_unit *code = dep_compile_library(cx, nullptr, 0);

    cx->compiling = previous_unit;
    cx->compile_source = previous_source;
    cx->compile_at = previous_at;
    return code;
}

int32_t dep_compile_read(dep_session_context *cx)
{
    if (cx->compiling)
        return deppunextchar(cx, cx->compiling);
    if (!cx->compile_source || cx->compile_at >= cx->compile_source->size())
        return -1;
    return static_cast<uint8_t>((*cx->compile_source)[cx->compile_at++]);
}

bool dep_compile_message(dep_session_context *cx, int32_t number, int32_t kind, int32_t line, int32_t column,
                         const char *text)
{
    dep_progunit *u = cx->compiling;
    if (!u)
        return false;
    // A message that cannot be kept leaves the unit with the ones it has.
    ca_context *c = cx->context;
    const int32_t before = caxernerrors(c);
    deppucmsg(c, u, number, kind, line, column, text ? text : "");
    while (caxernerrors(c) > before)
        caxerpop(c);
    return true;
}

std::string dep_message_line(ca_context *c, dep_message *m)
{
    depmg_request r{};
    r.mask = 0x1 | 0x10;
    depmgget(c, m, &r);
    std::string line = std::to_string(r.number) + ": " + (r.text ? r.text : "");
    dep_free(c, r.text);
    return line;
}

void dep_unit_clear_messages(ca_context *c, dep_progunit *u) { clear_messages(c, u); }

namespace {

// Asks the session about a limit passed: the unit's name, the amount and the limit in
// decimal; true when the user agreed (or the question failed: `status` then says so).
bool agreed(ca_context *c, dep_progunit *u, uint32_t message, size_t amount, uint32_t limit, uint32_t &status)
{
    char texts[2][24];
    std::snprintf(texts[0], sizeof texts[0], "%zu", amount);
    std::snprintf(texts[1], sizeof texts[1], "%u", limit);
    const char *arguments[3] = {dep_unit_name(c, u), texts[0], texts[1]};
    int32_t yes = 0;
    status = depcxconfirm(c, u->session, message, 3, arguments, &yes);
    return status == 0 && yes;
}

// The specification text of a function or procedure body: what its users were compiled
// against; empty for other kinds.
std::string subprogram_spec(ca_context *c, dep_progunit *u, const std::string &source)
{
    if (!(dep_unit_kind(u) & (DEP_KIND_FUNCTION_BODY | DEP_KIND_PROCEDURE_BODY)))
        return {};
    uint32_t capacity = 0;
    char *spec = dep_header_spec(dep_cx(u->session), c, source.c_str(), &capacity);
    std::string text = spec ? spec : "";
    dep_free(c, spec);
    return text;
}

constexpr size_t kSourceLimit = 90000;
constexpr uint32_t kCodeLimit = 200000;

} // namespace

uint32_t deppucompile(ca_context *c, dep_progunit *u)
{
    ++u->compile_requests;
    dep_session_context *cx = dep_cx(u->session);
    if (!cx->compiler_entry) {
        caxer0push(c, DEPPU_ERR_NO_COMPILER);
        return 2;
    }
    if (u->fields.builtin) {
        caxer0push(c, DEPPU_ERR_BUILTIN);
        return 2;
    }
    if (deppurunning(c, u->session, u))
        return 2;
    if (u->compiling) {
        caxer0push(c, DEPPU_ERR_COMPILING);
        return 2;
    }
    // The kind and the name come from the text as it stands now.
    u->name_known = false;
    if (u->fields.main_text || u->fields.head_text) {
        uint32_t kind = u->fields.head_text ? dep_header_type(cx, c, u->fields.head_text) : DEP_KIND_UNKNOWN;
        if (kind == DEP_KIND_UNKNOWN && u->fields.main_text)
            kind = dep_header_type(cx, c, u->fields.main_text);
        u->fields.kind = kind;
    }
    u->compiling = 1;
    dep_namespace *previous_ns = cx->current;
    if (u->ns)
        cx->current = u->ns;
    struct Restore {
        dep_progunit *u;
        dep_session_context *cx;
        dep_namespace *ns;
        ~Restore()
        {
            u->compiling = 0;
            cx->current = ns;
        }
    } restore{u, cx, previous_ns};

    if (depputvalidate(c, u->session, u))
        return 2;
    int32_t clash = 0;
    if (deppugclashes(c, u->session, u, nullptr, 0, nullptr, &clash, nullptr))
        return 2;
    if (clash) {
        const char *arguments[1] = {dep_unit_name(c, u)};
        int32_t yes = 0;
        if (depcxconfirm(c, u->session, DEPPU_ASK_CLASH, 1, arguments, &yes))
            return 2;
        if (!yes)
            return 3;
    }
    if (deppunotify(c, u, 16, 8192))
        return 2;
    // What used the unit's code is settled once the new code is in (deppuluapply).
    struct Dependants {
        ca_context *c;
        ca_list *list;
        ~Dependants()
        {
            if (list)
                calpdestroy(c, list);
        }
    } dependants{c, u->fields.compiled && !u->original ? deppurdon(c, u->session, u, u->fields.compiled, 1) : nullptr};
    if (dependants.list && calpnitems(c, dependants.list) == 0) {
        calpdestroy(c, dependants.list);
        dependants.list = nullptr;
    }
    if (deppuinvalidate(c, u, 0, 0))
        return 2;
    clear_messages(c, u);
    dep_release_code(u);

    const std::string source = full_source(c, u);
    uint32_t status = 0;
    if ((cx->flags & DEPCX_SIZE_GUARD) && source.size() > kSourceLimit &&
        !agreed(c, u, DEPPU_ASK_LONG_SOURCE, source.size(), kSourceLimit, status))
        return status ? 2 : 3;

    cx->unknown_binds = 0;
    library_unit *code = dep_compile_text(cx, u, source);

    uint32_t result = 1;
    // A bind variable the host does not know has its message; the unit has no code.
    if (code && cx->unknown_binds == 0) {
        if (cx->flags & DEPCX_SIZE_GUARD) {
            uint8_t *image = nullptr;
            uint32_t length = 0;
            if (depluencode(c, u->session, code, 0x30000000u, &image, &length))
                return 2;
            depluefree(c, u->session, image);
            if (length > kCodeLimit && !agreed(c, u, DEPPU_ASK_LARGE_CODE, length, kCodeLimit, status)) {
                u->compiled_mark = 1;
                return status ? 2 : 3;
            }
        }
        if (uint32_t kind = deplutype(u->session, code); kind != DEP_KIND_UNKNOWN)
            u->fields.kind = kind;
        // An open copy keeps its code encoded until it is applied; a failure to encode only
        // leaves it without code.
        if (u->original) {
            dep_take_code(c, u, code);
            const int32_t before = caxernerrors(c);
            deppuncode(c, u->session, u, code);
            while (caxernerrors(c) > before)
                caxerpop(c);
            dep_release_code(u);
        } else {
            std::string spec = subprogram_spec(c, u, source);
            if (deppuluapply(c, u, code, spec.empty() ? nullptr : spec.c_str(), u->spec_text, 0, dependants.list))
                result = 2;
            dep_set_spec_text(c, u, spec);
        }
        u->modified = 1;
        if (result == 1)
            result = 0;
    } else {
        if (u->compiled_mark)
            u->modified = 1;
        if (!u->original && deppuluapply(c, u, nullptr, nullptr, u->spec_text, 0, dependants.list))
            result = 2;
        dep_set_spec_text(c, u, "");
    }
    u->invalidated = 0;
    u->compiled_mark = 1;
    u->name_known = false;
    deppunotify(c, u, 64, 0);
    deppunotify(c, u, 4, 64);
    return result;
}

ca_list *deppumessages(dep_progunit *u) { return u->messages; }
