// The session context: the root object of the program model. A host creates one session
// per language environment; namespaces, program units, bind variables and built-in units
// live inside it and reach the common-area context and the host's callbacks through it.
//
// Entry points: depcxcreate, depcccreate, depcxset, depcxget, depcxdestroy, depcxidgen,
// depcxconfirm, depcxperrors, depcxmessage, depcxnotify, depcxsuspend, depcxrsume.
//
// States: a session is made by depcxcreate (every step either completes or the teardown
// depcxfree takes back what the steps before it made), changes by depcxset and ends in
// depcxfree. Flags 0x20 (run-only) and 0x80 are only ever switched on.
#include "model_internal.h"

#include "ca_element.h"
#ifdef ELVERASH_STANDARD_IMAGE
#include "coldrave.h"
#endif
#include "db.h"
#include "lurvick.h"
#include "sde.h"
#include "sulvane.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

// ---- Small helpers shared by the model's sources

void *dep_alloc(ca_context *context, size_t size)
{
    return context->allocate(context, size);
}

void dep_free(ca_context *context, void *block)
{
    if (block)
        context->free(context, block);
}

char *dep_strdup(ca_context *context, const char *text, int64_t length)
{
    if (!text)
        return nullptr;
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    auto *copy = static_cast<char *>(dep_alloc(context, n + 1));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

ca_property_list *dep_plist_create(ca_context *context, int32_t size)
{
    // The common area reads any error on the current level as a failure of its own while it
    // makes the buckets; a caller's earlier error waits on a level of its own meanwhile.
    if (caxersavestack(context))
        return nullptr;
    ca_property_list *list = cauplcreate(context, size, nullptr);
    caxerrestorestack(context);
    if (!list)
        caxer0push(context, CAXNM_ERR_ALLOC);
    return list;
}

int dep_casecmp(dep_session_context *cx, const char *a, const char *b)
{
    const ls_handle *h = cx && cx->language_env ? ls_env_default_handle(cx->language_env) : nullptr;
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        int d = h ? ls_compare_nocase(x, y, h, cx->language_env)
                  : (x >= 'a' && x <= 'z' ? x - 32 : x) - (y >= 'a' && y <= 'z' ? y - 32 : y);
        if (d || !x || !y)
            return d ? d : x - y;
    }
}

void dep_message_key(uint32_t code, char *module, uint32_t *number)
{
    char letters[5];
    *number = caxiddecode(code, letters);
    for (int i = 0; i < 5; ++i)
        module[i] = letters[i] >= 'A' && letters[i] <= 'Z' ? static_cast<char>(letters[i] - 'A' + 'a') : letters[i];
    module[5] = '\0';
}

namespace {

// The session's text resources: one message file per module word, under product QDE, opened
// on first use and kept open for the session's life.
struct text_cache {
    std::map<std::string, ls_msgfile *> files;
    ~text_cache()
    {
        for (auto &f : files)
            if (f.second)
                ls_msg_close(f.second);
    }
};

text_cache *cache_of(dep_session_context *cx)
{
    return reinterpret_cast<text_cache *>(cx->texts);
}

} // namespace

namespace {

// The text numbered `number` in the session's message file `name` (opened on first use).
const char *text_in(dep_session_context *cx, const std::string &name, uint32_t number)
{
    if (!cx || !cx->texts)
        return nullptr;
    auto &files = cache_of(cx)->files;
    auto it = files.find(name);
    if (it == files.end()) {
        int status = 0;
        ls_msgfile *file = ls_msg_open("QDE", name.c_str(), ls_env_default_handle(cx->language_env),
                                       cx->language_env, &status, nullptr);
        if (file && ls_msg_load(file) != 0) {
            ls_msg_close(file);
            file = nullptr;
        }
        it = files.emplace(name, file).first;
    }
    return it->second ? ls_msg_text(it->second, number, nullptr) : nullptr;
}

} // namespace

const char *dep_text(dep_session_context *cx, uint32_t code)
{
    char module[6];
    uint32_t number = 0;
    dep_message_key(code, module, &number);
    return text_in(cx, module, number);
}

std::string dep_text_file(dep_session_context *cx, uint32_t code, bool *readable)
{
    char module[6];
    uint32_t number = 0;
    dep_message_key(code, module, &number);
    text_in(cx, module, number);
    *readable = cx && cx->texts && cache_of(cx)->files[module] != nullptr;
    char path[4096];
    const size_t n = ls_msg_file_path("QDE", module, path, sizeof path);
    return n < sizeof path ? std::string(path) : std::string("QDE/") + module + ".msg";
}

const char *dep_plain_message(dep_session_context *cx, uint32_t code)
{
    // Messages whose numbers also name errors have a file of their own beside the errors.
    char module[6];
    uint32_t number = 0;
    dep_message_key(code, module, &number);
    const char *text = text_in(cx, std::string(module) + "s", number);
    return text ? text : text_in(cx, module, number);
}

const char *dep_prompt(dep_session_context *cx, uint32_t code)
{
    // A code may name an error and a question at once (a unit that is running, and a unit of
    // the same name outside); the questions have a file of their own beside the messages.
    char module[6];
    uint32_t number = 0;
    dep_message_key(code, module, &number);
    return text_in(cx, std::string(module) + "c", number);
}

const char *dep_help(dep_session_context *cx, uint32_t code)
{
    char module[6];
    uint32_t number = 0;
    dep_message_key(code, module, &number);
    return text_in(cx, std::string(module) + "h", number);
}

const char *dep_resource(dep_session_context *cx, uint32_t code)
{
    return text_in(cx, "resources", code);
}

// ---- The system-operations table the session hands to the engine

namespace {

void *op_allocate(runtime_session *, void *host, uint32_t length, int32_t, int32_t)
{
    auto *cx = static_cast<dep_session_context *>(host);
    return dep_alloc(cx->context, length ? length : 1);
}

int32_t op_free(runtime_session *, void *host, void *p, uint32_t, int32_t, int32_t)
{
    dep_free(static_cast<dep_session_context *>(host)->context, p);
    return 0;
}

void *op_reallocate(runtime_session *, void *host, void *p, uint32_t, uint32_t length, int32_t, int32_t)
{
    ca_context *c = static_cast<dep_session_context *>(host)->context;
    return c->reallocate(c, p, length);
}

// While the session starts, "S" tells the runtime that the host supplies STANDARD itself: it
// comes from the session's built-in units when code first needs it, not at start-up.
// While a unit compiles, "[" lets a subprogram body be a unit of its own.
const char *op_option(runtime_session *, void *host)
{
    auto *cx = static_cast<dep_session_context *>(host);
    return cx->starting ? "S" : cx->compile_source ? "[" : "";
}

int32_t op_source_reader(runtime_session *, void *host)
{
    return dep_compile_read(static_cast<dep_session_context *>(host));
}

// The session's database connection: the logon area the host gave the session, one
// connection word for the engine (0 without one: the engine then answers "not connected").
upi_logon_area *lda_of(void *host) { return static_cast<upi_logon_area *>(static_cast<dep_session_context *>(host)->connection); }

uint32_t op_connection(runtime_session *, void *host) { return lda_of(host) ? 1 : 0; }

int32_t op_cursor_cache_size(runtime_session *, void *) { return 10; }

// Cursor numbers of the database call interface count from 0; the engine's 0 means none.
// Without a connection every database entry answers "not connected".
constexpr int32_t NOT_CONNECTED = 3114;

int32_t op_open_cursor(runtime_session *, void *host, uint32_t, uint32_t *cursor)
{
    // A compile that asks the database (a sequence's or a table's unit) depends on its schema.
    if (auto *cx = static_cast<dep_session_context *>(host); cx->recording)
        cx->recording->outside = true;
    if (!lda_of(host))
        return NOT_CONNECTED;
    int c = 0;
    if (int r = upiopn(lda_of(host), &c, 0))
        return r;
    *cursor = static_cast<uint32_t>(c) + 1;
    return 0;
}

int32_t op_close_cursor(runtime_session *, void *host, uint32_t, uint32_t cursor)
{
    return lda_of(host) && cursor ? upicls(lda_of(host), static_cast<int>(cursor) - 1) : 0;
}

int32_t op_parse(runtime_session *, void *host, uint32_t, uint32_t cursor, const char *text, int32_t length)
{
    if (!lda_of(host))
        return NOT_CONNECTED;
    return upiosq(lda_of(host), static_cast<int>(cursor) - 1, text, length);
}

// The bind and define items are read back by position through the runtime's item queries:
// a program variable's item holds its own room, a host variable's (kind 1) names the host's
// bind number, whose room the session's host callbacks give. The statement itself runs
// through the session's execute and fetch callbacks, which a host may replace (a report run
// makes them cancellable); without them nothing runs.
constexpr int32_t HOST_CALL_FAILED = 1745;

dep_session *session_of(dep_session_context *cx);

template <typename F> F host_entry_of(void *host, int slot)
{
    return reinterpret_cast<F>(static_cast<dep_session_context *>(host)->callbacks.entries[slot]);
}

int32_t op_execute(runtime_session *s, void *host, uint32_t, uint32_t cursor, void *statement, int32_t binds)
{
    upi_logon_area *lda = lda_of(host);
    if (!lda)
        return NOT_CONNECTED;
    auto *cx = static_cast<dep_session_context *>(host);
    int c = static_cast<int>(cursor) - 1;
    auto *sc = static_cast<statement_cursor *>(statement);
    for (int32_t p = 1; p <= binds; ++p) {
        int32_t datatype = 0, kind = 0, word = 0, length = 0;
        void *buffer = nullptr;
        int16_t *indicator = nullptr;
        pssbig(s, nullptr, sc, p, &datatype, &kind, &word, &buffer, &length, &indicator);
        if (kind == 1) {
            auto get = host_entry_of<int32_t (*)(ca_context *, dep_session *, uintptr_t, int32_t, uint8_t **,
                                                 uint32_t *, int16_t **)>(host, 4);
            uint8_t *bytes = nullptr;
            uint32_t n = 0;
            if (!get || get(cx->context, session_of(cx), cx->host_data, word, &bytes, &n, &indicator) != 0)
                return HOST_CALL_FAILED;
            buffer = bytes;
            length = static_cast<int32_t>(n);
        }
        // A row identifier (WHERE CURRENT OF) names the row the interface gave it for.
        int r = datatype == UPI_ROWID ? upibnd_rowid(lda, c, p, static_cast<const uint8_t *>(buffer))
                                      : upibnd(lda, c, p, buffer, length, datatype, indicator);
        if (r)
            return r;
    }
    auto execute = host_entry_of<int32_t (*)(ca_context *, dep_session *, uintptr_t, void *, uintptr_t)>(host, 9);
    if (!execute)
        return HOST_CALL_FAILED;
    return execute(cx->context, session_of(cx), cx->host_data, &c, 1);
}

int32_t op_fetch(runtime_session *s, void *host, uint32_t, uint32_t cursor, int32_t count, void *statement,
                 int32_t defines)
{
    upi_logon_area *lda = lda_of(host);
    if (!lda)
        return NOT_CONNECTED;
    auto *cx = static_cast<dep_session_context *>(host);
    int c = static_cast<int>(cursor) - 1;
    auto *sc = static_cast<statement_cursor *>(statement);
    bool hosted = false;
    for (int32_t p = 1; p <= defines; ++p) {
        int32_t datatype = 0, kind = 0, word = 0, length = 0, zero1 = 0, zero2 = 0;
        void *buffer = nullptr;
        int16_t *indicator = nullptr;
        uint16_t *returned = nullptr;
        pssdig(s, nullptr, sc, p, &datatype, &kind, &word, &buffer, &length, &indicator, &returned, &zero1, &zero2);
        if (kind == 1) {
            auto define = host_entry_of<int32_t (*)(ca_context *, dep_session *, uintptr_t, int32_t, uint8_t **,
                                                    uint32_t *, uint16_t **, int16_t **)>(host, 6);
            uint8_t *bytes = nullptr;
            uint32_t capacity = 0;
            if (!define ||
                define(cx->context, session_of(cx), cx->host_data, word, &bytes, &capacity, &returned, &indicator) != 0)
                return HOST_CALL_FAILED;
            buffer = bytes;
            length = static_cast<int32_t>(capacity);
            hosted = true;
        }
        if (int r = upidfn(lda, c, p, buffer, length, datatype, indicator, nullptr, -1, returned))
            return r;
    }
    auto fetch = host_entry_of<int32_t (*)(ca_context *, dep_session *, uintptr_t, void *, uintptr_t, int32_t)>(host, 10);
    if (!fetch)
        return HOST_CALL_FAILED;
    const int32_t fetched = fetch(cx->context, session_of(cx), cx->host_data, &c, 0, count);
    upi_fetched_rowid(lda, c, cx->row_id);
    if (fetched)
        return fetched;
    auto after = host_entry_of<int32_t (*)(ca_context *, dep_session *, uintptr_t, int32_t)>(host, 7);
    for (int32_t p = 1; hosted && after && p <= defines; ++p) {
        int32_t datatype = 0, kind = 0, word = 0, length = 0, zero1 = 0, zero2 = 0;
        void *buffer = nullptr;
        int16_t *indicator = nullptr;
        uint16_t *returned = nullptr;
        pssdig(s, nullptr, sc, p, &datatype, &kind, &word, &buffer, &length, &indicator, &returned, &zero1, &zero2);
        if (kind == 1 && after(cx->context, session_of(cx), cx->host_data, word) != 0)
            return HOST_CALL_FAILED;
    }
    return 0;
}

// A host that installed its own entries giving a define item's room and storing it back
// after the fetch gets the INTO targets among its bind variables compiled as define items of
// their own. The default pair serves the session's own variables only: a host that replaced
// the reading and writing entries but kept that pair (a form's items) would fetch into the
// wrong objects, so it keeps the frame slots, and so do the language environment's tools.
int32_t op_fetches_into_variables(runtime_session *, void *host)
{
    const depcb_table &t = static_cast<dep_session_context *>(host)->callbacks;
    return t.entries[6] && t.entries[7] && t.entries[6] != reinterpret_cast<void *>(&depcb5bvfdefine) &&
                   t.entries[7] != reinterpret_cast<void *>(&depcb6bvafterf)
               ? 1
               : 0;
}

// Interface calls of Quarro code reach the rows the session's packages registered; a code
// without a row answers nothing, and the runtime raises PROGRAM_ERROR without a call.
void *op_builtin(runtime_session *, void *host, execution_record *, int32_t number)
{
    auto *cx = static_cast<dep_session_context *>(host);
    return const_cast<depcd_row *>(depcdfind(nullptr, cx->directory, static_cast<uint32_t>(number)));
}

// The status area: rows processed, then the return code of the last call.
void *op_status(runtime_session *, void *host, uint32_t)
{
    auto *cx = static_cast<dep_session_context *>(host);
    std::memset(cx->status, 0, sizeof cx->status);
    if (upi_logon_area *lda = lda_of(host)) {
        std::memcpy(cx->status, &lda->rows_processed, 4);
        auto code = static_cast<int16_t>(lda->return_code);
        std::memcpy(cx->status + 4, &code, 2);
    } else {
        auto code = static_cast<int16_t>(NOT_CONNECTED);
        std::memcpy(cx->status + 4, &code, 2);
    }
    std::memcpy(cx->status + 20, cx->row_id, sizeof cx->row_id);
    std::memcpy(&cx->status_code, cx->status + 4, 2);
    return cx->status;
}

int32_t op_error_text(runtime_session *, void *host, uint32_t, char *buffer, int32_t size)
{
    upi_logon_area *lda = lda_of(host);
    if (!lda) {
        if (size > 0)
            buffer[0] = '\0';
        return 0;
    }
    // A code the runtime put into the status area since it was last read (SQLERRM of a code)
    // is the one whose text is wanted; else the text of the connection's last call.
    auto *cx = static_cast<dep_session_context *>(host);
    int16_t code;
    std::memcpy(&code, cx->status + 4, 2);
    if (code == cx->status_code)
        return upigem(lda, buffer, size) + 1;
    int32_t kept = lda->return_code;
    lda->return_code = code;
    int32_t n = upigem(lda, buffer, size) + 1;
    lda->return_code = kept;
    return n;
}

// The engine's messages reach the host through the error stack; the names of units that
// cannot be found while an image loads are what the decoder asks its host about.
int32_t op_message(runtime_session *, void *host, int32_t number, int32_t kind, int32_t line, int32_t column,
                   const char *text)
{
    auto *cx = static_cast<dep_session_context *>(host);
    if (dep_compile_message(cx, number, kind, line, column, text))
        return 0;
    // Outside a compile the engine's text (a run's backtrace, an internal check) is the message.
    caxer1push(cx->context, DEPSD_ENGINE_MESSAGE, text ? text : "");
    return 0;
}

// ---- Host bind variables: the session's engine callbacks with the host's data

dep_session *session_of(dep_session_context *cx) { return cx->handle; }

// The compiler names each bind variable of the unit; the host's reference entry gives it the
// host's number. A name the host does not know becomes a message of the unit under compile.
int32_t op_bind_reference(runtime_session *s, void *host, int32_t *number, const char *name, const char *indicator)
{
    auto *cx = static_cast<dep_session_context *>(host);
    auto entry = reinterpret_cast<int32_t (*)(ca_context *, dep_session *, uintptr_t, const char *, uintptr_t,
                                              int32_t *)>(cx->callbacks.entries[0]);
    int32_t found = 0;
    if (entry && entry(cx->context, session_of(cx), cx->host_data, name, reinterpret_cast<uintptr_t>(indicator),
                       &found) == 0) {
        *number = found;
        if (cx->recording)
            cx->recording->references.push_back({name ? name : "", indicator ? indicator : "", indicator != nullptr,
                                                 found});
        return 0;
    }
    if (caxernerrors(cx->context) > 0)
        caxerpop(cx->context);
    ++cx->unknown_binds;
    char text[QRO_MSG_MAX + 1];
    pcmfmt(s, text, sizeof text, 49, 0, name ? name : "", "", "", "");
    dep_compile_message(cx, 49, 0, 0, 0, text);
    return 0;
}

// After a clean analysis the compiler tells how the unit uses each bind variable; the unit
// under compile keeps it as the mode of its bind reference of that number (0 read, 1 written,
// 2 both or neither), so that a host can tell which of its objects a unit reads.
int32_t op_bind_usage(runtime_session *, void *host, int32_t number, int32_t usage)
{
    auto *cx = static_cast<dep_session_context *>(host);
    dep_progunit *u = cx->compiling;
    if (cx->recording)
        cx->recording->usages.emplace_back(number, usage);
    const uint32_t mode = (usage & 3) == 2 ? 0 : (usage & 3) == 1 ? 1 : 2;
    ca_context *c = cx->context;
    // The host hears of the direction first; what it answers changes nothing here.
    if (auto direction = reinterpret_cast<int32_t (*)(ca_context *, dep_session *, uintptr_t, int32_t, int32_t)>(
            cx->callbacks.entries[1]))
        direction(c, session_of(cx), cx->host_data, number, static_cast<int32_t>(mode));
    if (!u || !u->fields.bind_refs || number < 1)
        return 0;
    depbr_request r{0x3, static_cast<uint32_t>(number), mode};
    if (dep_bindref *ref = depbrfind(c, u->fields.bind_refs, static_cast<uint32_t>(number)))
        return static_cast<int32_t>(depbrset(c, ref, &r));
    dep_bindref *ref = depbrcreate(c, &r);
    if (!ref)
        return 1;
    if (calpinsert(c, u->fields.bind_refs, -2, reinterpret_cast<uintptr_t>(ref))) {
        depbrdestroy(c, ref);
        return 1;
    }
    return 0;
}

// Type, size and the not-writable mark (2) of a bind variable, from the host's information
// entry; one the host cannot describe is type 69 with nothing else.
int32_t op_describe_bind(runtime_session *, void *host, int32_t number, int32_t *type, int32_t *size, int32_t *flags,
                         int32_t *fourth)
{
    auto *cx = static_cast<dep_session_context *>(host);
    auto entry = reinterpret_cast<int32_t (*)(ca_context *, dep_session *, uintptr_t, int32_t, int32_t *, uint32_t *,
                                              uint32_t *, int32_t *)>(cx->callbacks.entries[2]);
    int32_t t = 0, spare = 0;
    uint32_t capacity = 0, attribute = 0;
    if (entry && entry(cx->context, session_of(cx), cx->host_data, number, &t, &capacity, &attribute, &spare) == 0) {
        *type = t;
        *size = static_cast<int32_t>(capacity);
        *flags = attribute == 0 ? 2 : 0;
        *fourth = spare;
    } else {
        if (caxernerrors(cx->context) > 0)
            caxerpop(cx->context);
        *type = 69;
        *size = *flags = *fourth = 0;
    }
    if (cx->recording)
        cx->recording->descriptions.push_back({number, *type, *size, *flags, *fourth});
    return 0;
}

int32_t op_read_bind(runtime_session *, void *host, int32_t number, void **value, int32_t *length, int16_t **indicator)
{
    auto *cx = static_cast<dep_session_context *>(host);
    auto entry = reinterpret_cast<int32_t (*)(ca_context *, dep_session *, uintptr_t, int32_t, uint8_t **, uint32_t *,
                                              int16_t **)>(cx->callbacks.entries[4]);
    uint8_t *bytes = nullptr;
    uint32_t n = 0;
    if (!entry || entry(cx->context, session_of(cx), cx->host_data, number, &bytes, &n, indicator) != 0) {
        *value = nullptr;
        *length = 0;
        return 1745;
    }
    *value = bytes;
    *length = static_cast<int32_t>(n);
    return 0;
}

// A reader of the host's own, while no compile records what it asks of the host (a read
// through the reader would describe nothing to the recording).
int32_t op_number_reader(runtime_session *, void *host, int32_t number, qro_number_reader *reader)
{
    auto *cx = static_cast<dep_session_context *>(host);
    reader->generation = &cx->reader_generation;
    reader->generation_value = cx->reader_generation;
    if (!cx->number_readers || cx->recording)
        return 1;
    return cx->number_readers(cx->host_data, number, reader);
}

int32_t op_write_bind(runtime_session *, void *host, int32_t number, const void *value, int32_t length,
                      int16_t *indicator)
{
    auto *cx = static_cast<dep_session_context *>(host);
    auto entry = reinterpret_cast<int32_t (*)(ca_context *, dep_session *, uintptr_t, int32_t, const uint8_t *,
                                              uint32_t, const int16_t *)>(cx->callbacks.entries[5]);
    if (!entry)
        return 0;
    return entry(cx->context, session_of(cx), cx->host_data, number, static_cast<const uint8_t *>(value),
                 static_cast<uint32_t>(length), indicator);
}

// The runtime's report of a call into another unit, handed to the host's unit-call callback with
// the program unit whose code is called.
int32_t depcxunitcall(runtime_session *s, void *host, library_unit *code)
{
    auto *cx = static_cast<dep_session_context *>(host);
    if (!cx->unit_call || !code)
        return 0;
    if (dep_progunit *unit = depluid2progunit(cx->context, code->slot, s))
        cx->unit_call(session_of(cx), unit, cx->unit_call_word);
    return 0;
}

// The host's line hook, called at each line instruction of a run under an execution context
// of the session, with the program unit whose code runs there and the line.
int32_t depcxlinehook(runtime_session *s, void *host, execution_record *frame)
{
    auto *cx = static_cast<dep_session_context *>(host);
    if (!cx->line_hook || !cx->current_execution || !frame)
        return 0;
    int32_t number = 0;
    int32_t line = peilin(s, frame, &number);
    if (!number || !line)
        return 0;
    // A run stays in one unit for many lines: the last unit found is tried first.
    dep_progunit *unit = cx->hook_unit;
    if (!unit || number != cx->hook_number || !unit->fields.compiled || unit->fields.compiled->slot != number) {
        unit = depluid2progunit(cx->context, number, s);
        cx->hook_unit = unit;
        cx->hook_number = number;
    }
    if (!unit || !unit->fields.compiled)
        return 0;
    auto *e = static_cast<dep_execution *>(cx->current_execution);
    e->flags |= 0x40;
    cx->line_hook(cx->context, s, unit, line);
    e->flags &= static_cast<uint8_t>(~0x40);
    return 0;
}

bool logged_on(const void *connection)
{
    return connection && (upilgn(static_cast<const upi_logon_area *>(connection)) & 0xFF) != 0;
}

// The server identification of a logged-on connection: the version number the server
// reports and its major version; zeros when it cannot be read. The open-database package is
// not part of this environment, so its connection word is 0.
void read_server(dep_session_context *cx, uint32_t m1)
{
    if (!(m1 & (1u << 14))) {
        cx->server_id[0] = cx->server_id[1] = 0;
        if (logged_on(cx->connection)) {
            char banner[128];
            auto version = static_cast<uint32_t>(upivsn(static_cast<upi_logon_area *>(cx->connection), banner,
                                                        sizeof banner));
            cx->server_id[0] = version;
            cx->server_id[1] = version >> 24;
        }
    }
    if (!(m1 & (1u << 13)))
        cx->open_connection_word = 0;
}

// The stub table must be absent or empty on a connection that compiles and runs units; an
// absent one (any step failing before a count was read) is noted in flag 0x02. The dictionary
// is asked first whether the table is there, so that a database without it logs no failed
// statement for each connection.
bool depcxstubcheck(dep_session_context *cx)
{
    auto *lda = static_cast<upi_logon_area *>(cx->connection);
    int cursor = 0;
    int32_t count = 0;
    int16_t indicator = 0;
    bool counted = false;
    if (upiopn(lda, &cursor, 0) == 0) {
        static const char listed[] = "select count(*) from ALL_OBJECTS where OBJECT_NAME = 'PSTUBTBL'";
        int32_t present = 1;
        const bool absent = upiosq(lda, cursor, listed, -1) == 0 &&
                            upidfn(lda, cursor, 1, &present, 4, UPI_INTEGER, &indicator) == 0 &&
                            upiexe(lda, cursor) == 0 && upifch(lda, cursor) == 0 && present == 0;
        static const char query[] = "select count(*) from sys.pstubtbl";
        counted = !absent && upiosq(lda, cursor, query, -1) == 0 &&
                  upidfn(lda, cursor, 1, &count, 4, UPI_INTEGER, &indicator) == 0 && upiexe(lda, cursor) == 0 &&
                  upifch(lda, cursor) == 0;
        upicls(lda, cursor);
    }
    if (!counted) {
        cx->flags |= DEPCX_NO_STUBS;
        return false;
    }
    if (count != 0) {
        caxer0push(cx->context, DEPCX_ERR_STUB_ROWS);
        return false;
    }
    return true;
}

#ifdef ELVERASH_STANDARD_IMAGE
// STANDARD's body, whose functions the session's units call, is the data library's too; the
// runtime builds it from this row at the first call into it.
const qro_builtin_row standard_body_row[] = {
    {"STANDARD", "DEFAULT_DATABASE", nullptr, 3, reinterpret_cast<const unit_descriptor *>(STANDA_B)},
};

// STANDARD with the tree its analysis made comes from the data library, as the session's first
// analysis would otherwise make it from the source, so no session reads STANDARD's source. It
// is a unit of its own that the session's STANDARD record leads to; its tables stay read-only.
// What analysing that tree leaves comes from the library too, so no compile analyses STANDARD
// (a process that cannot take it analyses STANDARD as before).
bool take_standard(runtime_session *s)
{
    bool taken = qro_guarded(s, false, [&] {
        library_unit *standard = plpgcd(s, reinterpret_cast<const unit_descriptor *>(STANDA_S), 7);
        library_unit *record = plproo(s);
        if (!standard->root || !record)
            return false;
        record->root = standard->root;
        s->units->standard = standard->symbols;
        return true;
    });
    if (taken)
        pci_take_standard_records(s, coldrave_standard_records, coldrave_standard_records_size);
    return taken;
}
#endif

system_operations_table *depsdcreate(ca_context *context)
{
    auto *t = static_cast<system_operations_table *>(dep_alloc(context, sizeof(system_operations_table)));
    if (!t)
        return nullptr;
    t->allocate = op_allocate;
    t->free = op_free;
    t->reallocate = op_reallocate;
    t->option = op_option;
    t->message = op_message;
    t->source_reader = op_source_reader;
    t->current_connection = op_connection;
    t->cursor_cache_size = op_cursor_cache_size;
    t->open_cursor = op_open_cursor;
    t->close_cursor = op_close_cursor;
    t->parse = op_parse;
    t->execute = op_execute;
    t->fetch = op_fetch;
    t->fetches_into_variables = op_fetches_into_variables;
    t->status = op_status;
    t->error_text = op_error_text;
    t->builtin = op_builtin;
    t->place20 = reinterpret_cast<void *>(&op_bind_reference);
    t->bind_usage = op_bind_usage;
    t->extended_describe_variable = op_describe_bind;
    t->read_variable = op_read_bind;
    t->checked_write_variable = op_write_bind;
    t->number_reader = op_number_reader;
    return t;
}

void destroy_list(ca_context *c, ca_list *&list)
{
    if (list)
        calpdestroy(c, list);
    list = nullptr;
}

bool make_list(ca_context *c, ca_list *&list)
{
    list = calpcreate(c, 0, nullptr);
    if (!list)
        caxer0push(c, DEPCX_ERR_LIST);
    return list != nullptr;
}

uint32_t top(ca_context *c) { return caxercode(c); }

// Expands the %NAME% references of a path text from the environment; false when a name is
// not set or the result would not fit in `room` characters.
bool expand_references(const char *text, std::string &out, size_t room)
{
    for (const char *p = text; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char *end = std::strchr(p + 1, '%');
        if (!end)
            return false;
        std::string name(p + 1, static_cast<size_t>(end - p - 1));
        const char *value = std::getenv(name.c_str());
        if (!value)
            return false;
        out += value;
        p = end;
    }
    return out.size() <= room;
}

// The library search path: store elements of the directories of a ";" list; both slash
// forms separate the parts of a name and "/" is written.
ca_list *parse_search_path(ca_context *c, const char *text)
{
    ca_list *list = calpcreate(c, 0, nullptr);
    if (!list)
        return nullptr;
    std::string expanded;
    if (!expand_references(text, expanded, 1013))
        expanded.clear();
    size_t start = 0;
    do {
        size_t end = expanded.find(';', start);
        std::string part = expanded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (char &ch : part)
            if (ch == '\\')
                ch = '/';
        cael_attributes a{};
        a.mask = CAEL_ATTR_KIND | CAEL_ATTR_TEXT;
        a.kind = CAELD_DIRECTORY;
        a.text = part.data();
        ca_element *e = caelcreate(c, &a);
        if (!e || calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(e))) {
            if (e)
                caeldestroy(c, e);
            caelldestroy(c, list);
            return nullptr;
        }
        start = end == std::string::npos ? end : end + 1;
    } while (start != std::string::npos);
    return list;
}

// Teardown: takes back whatever the create steps made, in the order of their dependence.
void depcxfree(dep_session_context *cx)
{
    ca_context *c = cx->context;
    if (cx->connection)
        depcxnotify(c, cx->handle, reinterpret_cast<uintptr_t>(cx->handle), 0x400);
    dep_stproc_free(cx);
    if (cx->loading_names) {
        for (int32_t i = 0; i < calpnitems(c, cx->loading_names); ++i)
            dep_free(c, reinterpret_cast<void *>(calpitem(c, cx->loading_names, i)));
        destroy_list(c, cx->loading_names);
    }
    if (cx->handler_observers)
        dephdshutdown(c, cx->handle);
    dep_host_objects_free(cx);
    dep_host_packages_free(cx);
    dep_header_cache_free(cx);
    // Contexts the host left go before the units they run.
    while (cx->executions && calpnitems(c, cx->executions) > 0)
        depxcdestroy(c, reinterpret_cast<dep_execution *>(calpitem(c, cx->executions, 0)));
    destroy_list(c, cx->executions);
    depmsdestroy(c, cx->stack_scope);
    cx->stack_scope = nullptr;
    if (cx->root)
        depnsdestroy(c, cx->root);
    destroy_list(c, cx->namespaces);
    if (cx->search_path)
        caelldestroy(c, cx->search_path);
    cx->search_path = nullptr;
    if (cx->bind_variables) {
        dep_bindvars_free(c, cx->bind_variables);
        destroy_list(c, cx->bind_variables);
    }
    if (cx->interpreter)
        dep_interpreter_destroy(c, cx->interpreter);
    if (cx->debugger)
        deacxdestroy(c, cx->debugger);
    destroy_list(c, cx->suspended);
    dep_ff_libraries_free(cx);
    sdeddterminate(cx->handle);
    sdeoleterminate(cx->handle);
    destroy_list(c, cx->ff_libraries);
    destroy_list(c, cx->all_units);
    destroy_list(c, cx->all_attached);
    destroy_list(c, cx->all_open);
    if (cx->observers)
        caobldestroy(c, cx->observers);
    if (cx->properties)
        caupldestroy(c, cx->properties);
    for (int32_t i = 0; cx->suppressed && i < calpnitems(c, cx->suppressed); ++i)
        depsudestroy(c, reinterpret_cast<dep_suppression *>(calpitem(c, cx->suppressed, i)));
    destroy_list(c, cx->suppressed);
    if (cx->handle && cx->globals) {
        ppitrm(cx->handle);
        psitrm(cx->handle);
        psitrp(cx->handle);
    }
    depbucleanup(c, cx);
    if (cx->directory)
        depcddestroy(c, cx->directory);
    dep_free(c, cx->language_tag);
    if (cx->own_sysops)
        dep_free(c, cx->sysops);
    dep_free(c, cx->handle);
    dep_free(c, cx->globals);
    dep_free(c, cx->units_block);
    delete cache_of(cx);
    deprfdestroy(c, cx->resource_file);
    if (cx->language_env) {
        ls_env_end(cx->language_env);
        std::free(cx->language_env);
    }
    destroy_list(c, cx->private_properties);
    dep_free(c, cx);
}

// Steps 1 to 20 of making a session; false leaves the partly built record to depcxfree.
bool build_session(dep_session_context *cx, const depcx_request *r)
{
    ca_context *c = cx->context;
    const uint32_t m0 = r ? r->mask0 : 0;
    const uint32_t m1 = (m0 & DEPCX_MASK1_PRESENT) ? r->mask1 : 0;

    cx->flags = DEPCX_HOST_UNITS | DEPCX_FLAG10;
    std::memset(cx->status, 0, sizeof cx->status);
    std::memset(cx->row_id, 0, sizeof cx->row_id);
    cx->status_code = 0;
    if ((m0 & (1u << 26)) && r->host_lookup)
        cx->flags |= DEPCX_HOST_LOOKUP;
    if (!(m0 & (1u << 29)) || r->convert_texts)
        cx->flags |= DEPCX_CONVERT;
    if ((m0 & (1u << 30)) && r->flag08)
        cx->flags |= DEPCX_CLASH_CHECK;

    char setting[128];
    if (ls_default_setting(setting, sizeof setting) != 0)
        std::strcpy(setting, "AMERICAN_AMERICA.US7ASCII");
    cx->language_env = static_cast<ls_env *>(std::calloc(1, ls_env_size()));
    if (!cx->language_env || ls_env_init(cx->language_env, setting) != 0) {
        std::free(cx->language_env);
        cx->language_env = nullptr;
        caxer0push(c, DEPCX_ERR_RESOURCES);
        return false;
    }
    cx->texts = reinterpret_cast<ls_msgfile *>(new text_cache);
    // The resource file needs the common area's resource manager; a host without one (no
    // toolkit) reads the texts from the message files.
    if (dep_has_resource_manager(c) && !(cx->resource_file = deprfcreate(c, nullptr)))
        return false;
    if (!make_list(c, cx->loading_names) || !make_list(c, cx->all_units) || !make_list(c, cx->all_attached) ||
        !make_list(c, cx->all_open) || !make_list(c, cx->observers))
        return false;
    cx->properties = dep_plist_create(c, 0);
    if (!cx->properties)
        return false;

    if ((m0 & (1u << 1)) && r->sysops) {
        cx->sysops = r->sysops;
    } else {
        cx->sysops = depsdcreate(c);
        cx->own_sysops = true;
        if (!cx->sysops)
            return false;
    }
    depcbinit(&cx->callbacks, cx->flags & DEPCX_HOST_LOOKUP);
    if (m0 & (1u << 16)) {
        depcb_request copy{};
        copy.mask = 0x7FF;
        std::memcpy(copy.entries, r->callbacks->entries, sizeof copy.entries);
        if (depcbset(c, &cx->callbacks, &copy))
            return false;
    }
    if (m0 & 1u)
        cx->host_data = r->host_data;
    if (m0 & (1u << 18))
        cx->confirm = r->confirm;
    if (m0 & (1u << 19))
        cx->confirm_data = r->confirm_data;
    if (m0 & (1u << 20)) {
        cx->encoding_options[0] = r->encoding_options[0];
        cx->encoding_options[1] = r->encoding_options[1];
    } else {
        cx->encoding_options[0] = 0x40000000u;
    }
    if (m1 & (1u << 14)) {
        cx->server_id[0] = r->server_id[0];
        cx->server_id[1] = r->server_id[1];
    }
    if (m1 & (1u << 13))
        cx->open_connection_word = r->open_connection_word;
    if (m0 & (1u << 10)) {
        cx->connection = r->connection;
        cx->connection_flag = 0;
        read_server(cx, m1);
        cx->odbc = sdeodconnection(static_cast<upi_logon_area *>(cx->connection), nullptr);
    }

    cx->directory = depcdcreate(c);
    if (!cx->directory)
        return false;
    if (m0 & (1u << 27))
        cx->language_tag = dep_strdup(c, r->language_tag, (m0 & (1u << 28)) ? r->language_tag_length : -1);
    else
        cx->language_tag = dep_strdup(c, "quarro12");
    if (!cx->language_tag)
        return false;

    if (!(m0 & (1u << 2))) {
        caxer0push(c, DEPCX_ERR_NO_BUILTINS);
        return false;
    }
    bool standard = false;
    for (int32_t i = 0; i < r->builtin_count; ++i) {
        const depbu_descriptor &d = r->builtins[i];
        if (depbuiregister(c, cx, &d))
            return false;
        if (d.kind == DEP_KIND_PACKAGE_SPEC && d.name && dep_casecmp(cx, d.name, "STANDARD") == 0)
            standard = true;
    }
    if (!standard) {
        caxer0push(c, DEPCX_ERR_NO_STANDARD);
        return false;
    }

    cx->handle = static_cast<runtime_session *>(dep_alloc(c, sizeof(runtime_session)));
    cx->globals = static_cast<session_globals *>(dep_alloc(c, sizeof(session_globals)));
    cx->units_block = static_cast<unit_table *>(dep_alloc(c, sizeof(unit_table)));
    if (!cx->handle || !cx->globals || !cx->units_block)
        return false;
#ifdef ELVERASH_STANDARD_IMAGE
    psi_extras extras{standard_body_row, 1, ls_env_default_handle(cx->language_env), nullptr};
#else
    psi_extras extras{nullptr, 0, ls_env_default_handle(cx->language_env), nullptr};
#endif
    uint32_t version = (m0 & (1u << 3)) ? r->runtime_version : PSI_VERSION_DEFAULT;
    cx->starting = true;
    psiinv(cx->handle, cx->globals, cx->units_block, cx->sysops, cx, version, &extras);
    cx->starting = false;
    if (cx->handle->failure) {
        caxer0push(c, DEPCX_ERR_RESOURCES);
        return false;
    }

    if (!(cx->stack_scope = depmscreate(c, cx->handle, 0)) || !make_list(c, cx->namespaces))
        return false;
    depns_request root{};
    if (!depnscreate(c, cx->handle, &root))
        return false;

    for (int32_t i = 0; i < r->builtin_count; ++i) {
        const depbu_descriptor &d = r->builtins[i];
        if ((d.flags & 0x10) && d.extension && deplustdextension(c, cx->handle, dep_extension_name(&d).c_str()))
            return false;
    }

    cx->id_counter = 1;
    if (!make_list(c, cx->ff_libraries))
        return false;
    // The data-exchange client; a session whose client cannot be made raises DDE_INIT_FAILED on
    // every DDE call instead.
    sdeddinit(cx->handle);
    sdeoleinit(cx->handle);

    std::string path;
    if (m1 & (1u << 10)) {
        path = reinterpret_cast<const char *>(r->mode_value);
    } else if (const char *text = dep_text(cx, DEPCX_ERR_LIST)) {
        path.assign(text, std::min<size_t>(std::strlen(text), 31));
    }
    cx->search_path = parse_search_path(c, path.c_str());
    if (!cx->search_path) {
        caxer0push(c, DEPCX_ERR_LIST);
        return false;
    }
    if (!make_list(c, cx->bind_variables) || !make_list(c, cx->suppressed) || !make_list(c, cx->suspended))
        return false;
    cx->current_execution = nullptr;
    cx->interpreter = dep_interpreter_create(c, cx->handle);
    cx->debugger = deacxcreate(c, 4, cx->handle);
    if (!cx->interpreter || !cx->debugger)
        return false;

    for (int32_t i = 0; i < r->builtin_count; ++i) {
        const depbu_descriptor &d = r->builtins[i];
        if (!(d.flags & 0x20) || !d.program_unit)
            continue;
        deppu_request u{};
        u.mask1 = 0x80014000u;
        u.mask2 = 0x200;
        u.kind = d.kind;
        u.name = const_cast<char *>(d.name);
        u.name_length = (d.flags & 0x2) ? static_cast<uint32_t>(d.name_length) : 0;
        if (d.flags & 0x2)
            u.mask1 |= 0x8000;
        u.builtin = 1;
        if (!deppucreate(c, cx->handle, &u))
            return false;
    }
    std::memcpy(cx->unit_name_pattern, "PU_%03u", 8);
#ifdef ELVERASH_STANDARD_IMAGE
    if (!take_standard(cx->handle)) {
        caxer0push(c, DEPCX_ERR_RESOURCES);
        return false;
    }
#endif
    return true;
}

} // namespace

dep_session *depcxcreate(ca_context *context, depcx_request *request)
{
    if (!context)
        return nullptr;
    auto *cx = static_cast<dep_session_context *>(dep_alloc(context, sizeof(dep_session_context)));
    if (!cx)
        return nullptr;
    cx->context = context;
    if (!build_session(cx, request)) {
        depcxfree(cx);
        return nullptr;
    }
    return cx->handle;
}

void depcxusenumberreaders(dep_session *session, depcx_number_reader_fn resolve)
{
    if (!session)
        return;
    dep_session_context *cx = dep_cx(session);
    cx->number_readers = resolve;
    dep_drop_number_readers(cx);
}

void depcxdropnumberreaders(dep_session *session)
{
    if (session)
        dep_drop_number_readers(dep_cx(session));
}

dep_session *depcccreate(ca_context *context, depcx_request *request)
{
    dep_session *s = depcxcreate(context, request);
    if (s) {
        // The compiler's entry marks the session as one that compiles program units.
        dep_cx(s)->compiler_entry = reinterpret_cast<void *>(&depcccreate);
    }
    return s;
}

uint32_t depcxdestroy(dep_session *session)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx)
        return 0;
    depcxfree(cx);
    return 0;
}

uint32_t depcxreset(dep_session *session)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx)
        return 0;
    ca_context *c = cx->context;
    while (cx->executions && calpnitems(c, cx->executions) > 0)
        if (uint32_t status = depxcdestroy(c, reinterpret_cast<dep_execution *>(calpitem(c, cx->executions, 0))))
            return status;
    while (cx->suspended && calpnitems(c, cx->suspended) > 0)
        calpdelete(c, cx->suspended, calpnitems(c, cx->suspended) - 1);
    cx->current_execution = nullptr;
    // STPROC's cursors and the units' own go before the state whose heaps hold them.
    dep_stproc_free(cx);
    if (psirst(session)) {
        caxer0push(c, DEPCX_ERR_RESOURCES);
        return DEPCX_ERR_RESOURCES;
    }
    // What the root took since the session began: units (the built-in ones stay), attached
    // and opened libraries; every other namespace goes with all it holds.
    if (uint32_t status = depnscurrent(c, cx->root))
        return status;
    for (int32_t i = 0; i < calpnitems(c, cx->namespaces);) {
        auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, i));
        if (ns == cx->root) {
            ++i;
            continue;
        }
        if (uint32_t status = depnsdestroy(c, ns))
            return status;
        i = 0;
    }
    for (int32_t i = calpnitems(c, cx->root->units) - 1; i >= 0; --i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, cx->root->units, i));
        if (!u->fields.builtin)
            if (uint32_t status = deppudestroy(c, u))
                return status;
    }
    std::vector<dep_open_library *> open;
    for (int32_t k = 0; cx->root->open_libraries && k < calpnitems(c, cx->root->open_libraries); ++k)
        open.push_back(reinterpret_cast<dep_open_library *>(calpitem(c, cx->root->open_libraries, k)));
    for (dep_open_library *o : open)
        if (uint32_t status = depoldestroy(c, o, 2))
            return status;
    std::vector<dep_attached *> attached;
    for (int32_t k = 0; cx->root->attached && k < calpnitems(c, cx->root->attached); ++k)
        attached.push_back(reinterpret_cast<dep_attached *>(calpitem(c, cx->root->attached, k)));
    for (dep_attached *a : attached)
        if (uint32_t status = depaldestroy(c, a))
            return status;
    dep_host_objects_free(cx);
    dep_ff_libraries_free(cx);
    if (cx->bind_variables) {
        dep_bindvars_free(c, cx->bind_variables);
        while (calpnitems(c, cx->bind_variables) > 0)
            calpdelete(c, cx->bind_variables, calpnitems(c, cx->bind_variables) - 1);
    }
    sdeddterminate(session);
    sdeddinit(session);
    std::memset(cx->status, 0, sizeof cx->status);
    std::memset(cx->row_id, 0, sizeof cx->row_id);
    cx->status_code = 0;
    cx->hook_unit = nullptr;
    cx->hook_number = 0;
    cx->current_unit = nullptr;
    cx->interpreter_switch = 0;
    cx->id_counter = 1;
    cx->generated_ns_counter = 0;
    return 0;
}

void depcxusecontext(dep_session *session, ca_context *context)
{
    if (dep_session_context *cx = dep_cx(session))
        cx->context = context;
}

ca_context *depcxsyscontext(dep_session *session)
{
    dep_session_context *cx = dep_cx(session);
    return cx ? cx->context : nullptr;
}

uint16_t depcxidgen(dep_session *session)
{
    dep_session_context *cx = dep_cx(session);
    if (cx->id_counter > 999)
        cx->id_counter = 0;
    return ++cx->id_counter;
}

uint32_t depcxnotify(ca_context *context, dep_session *session, uintptr_t subject, uint32_t event)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx || !cx->observers)
        return 0;
    return dep_watched(cx->observers, event) ? caoblnotify(context, cx->observers, subject, event) : 0;
}

uint32_t depcxtfree(ca_context *context, uintptr_t, void *block)
{
    dep_free(context, block);
    return 0;
}

uint32_t depcxsuspend(dep_session *session, uintptr_t argument)
{
    dep_session_context *cx = dep_cx(session);
    auto *e = static_cast<dep_execution *>(cx->current_execution);
    if (!e) {
        caxer0push(cx->context, DEPCX_ERR_NO_EXECUTION);
        return DEPCX_ERR_NO_EXECUTION;
    }
    // The interpreter watches the run, so that it keeps it stopped; the run waits on the stack
    // of suspended runs until it is resumed, reset or destroyed.
    if (cx->interpreter)
        if (const uint32_t status = deiinxcxinit(cx->context, cx->interpreter, e))
            return status;
    if (!calpismember(cx->context, cx->suspended, reinterpret_cast<uintptr_t>(e)) &&
        calpinsert(cx->context, cx->suspended, -2, reinterpret_cast<uintptr_t>(e)))
        return top(cx->context);
    const uint32_t status = depxcsuspend(cx->context, e, uint32_t(argument));
    if (status)  // a run that cannot be stopped does not wait
        calpfdelete(cx->context, cx->suspended, reinterpret_cast<uintptr_t>(e));
    return status;
}

uint32_t depcxrsume(dep_session *session)
{
    dep_session_context *cx = dep_cx(session);
    int32_t n = calpnitems(cx->context, cx->suspended);
    if (n == 0) {
        caxer0push(cx->context, DEPCX_ERR_NO_EXECUTION);
        return 2;
    }
    auto *e = reinterpret_cast<dep_execution *>(calpitem(cx->context, cx->suspended, n - 1));
    calpdelete(cx->context, cx->suspended, n - 1);
    return depxcrun(cx->context, e);
}

uint32_t depcxregistericds(dep_session *session, int32_t index, const void *table, int32_t count)
{
    dep_session_context *cx = dep_cx(session);
    return depcdregister(cx->context, cx->directory, index, table, count);
}

uint32_t depcxconfirm(ca_context *context, dep_session *session, uint32_t message, int32_t count,
                      const char *const *arguments, int32_t *answer)
{
    dep_session_context *cx = dep_cx(session);
    if (depsuissuppressed(session, 0, message)) {
        *answer = 1;
        return 0;
    }
    if (cx->confirm)
        return cx->confirm(context, session, cx->confirm_data, message, count, arguments, answer);
    const char *text = dep_prompt(cx, message);
    std::string line = dep_format(text ? text : "", arguments, count, nullptr, 0);
    if (line.size() > 255)
        line.resize(255);
    *answer = caxioconfirm(context, line.c_str()) ? 1 : 0;
    return 0;
}

uint32_t depcxperrors(ca_context *context, dep_session *session, int clear)
{
    dep_session_context *cx = dep_cx(session);
    if (cx->perrors)
        return cx->perrors(context, session, cx->perrors_data, clear);
    return deperperrors(context, session, clear);
}

uint32_t depcxmessage(ca_context *context, dep_session *session, const char *text)
{
    dep_session_context *cx = dep_cx(session);
    if (cx->message)
        return cx->message(context, session, cx->message_data, text);
    return caxiomessage(context, text);
}

dep_attached *depcx00allfind(dep_session *session, const char *name)
{
    dep_session_context *cx = dep_cx(session);
    for (int32_t i = calpnitems(cx->context, cx->namespaces) - 1; i >= 0; --i)
        if (dep_attached *a =
                depns00allfind(cx->context, reinterpret_cast<dep_namespace *>(calpitem(cx->context, cx->namespaces, i)), name))
            return a;
    return nullptr;
}

dep_open_library *depcx04ollfind(dep_session *session, const char *name)
{
    dep_session_context *cx = dep_cx(session);
    for (int32_t i = calpnitems(cx->context, cx->namespaces) - 1; i >= 0; --i)
        if (dep_open_library *o =
                depns04ollfind(cx->context, reinterpret_cast<dep_namespace *>(calpitem(cx->context, cx->namespaces, i)), name))
            return o;
    return nullptr;
}

ca_list *depcxalfind(dep_session *session, const char *name)
{
    dep_session_context *cx = dep_cx(session);
    ca_context *c = cx->context;
    ca_list *out = nullptr;
    for (int32_t i = calpnitems(c, cx->namespaces) - 1; i >= 0; --i) {
        dep_attached *a = depns00allfind(c, reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, i)), name);
        // A namespace's search reaches its parents' attachments: each is listed once.
        if (!a || (out && calpfind(c, out, reinterpret_cast<uintptr_t>(a)) >= 0))
            continue;
        if ((!out && !(out = calpcreate(c, 0, nullptr))) || calpinsert(c, out, -2, reinterpret_cast<uintptr_t>(a))) {
            if (out)
                calpdestroy(c, out);
            return nullptr;
        }
    }
    return out;
}

namespace {

// Leaves the session's connection: true when the walk must stop with `remembered` (a
// suspended run that would not go); otherwise failures along the way are remembered, the
// last one winning, and the walk goes on. Run-only sessions keep their units as they are.
bool disconnect(dep_session_context *cx, uint32_t &remembered)
{
    ca_context *c = cx->context;
    dep_session *session = cx->handle;
    if (!(cx->flags & DEPCX_RUN_ONLY)) {
        if (!cx->current_execution) {
            for (int32_t n = calpnitems(c, cx->suspended); n > 0; n = calpnitems(c, cx->suspended)) {
                auto *e = reinterpret_cast<dep_execution *>(calpitem(c, cx->suspended, n - 1));
                calpdelete(c, cx->suspended, n - 1);
                if (uint32_t status = depxcdestroy(c, e)) {
                    remembered = status;
                    return true;
                }
            }
        }
        // Libraries kept in the database leave with its connection: attached ones are
        // detached, then open ones closed (a close takes the library's own namespace along, so
        // each list is made before anything goes).
        std::vector<dep_attached *> attached;
        for (int32_t i = 0; i < calpnitems(c, cx->namespaces); ++i) {
            auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, i));
            for (int32_t k = 0; ns->attached && k < calpnitems(c, ns->attached); ++k) {
                auto *a = reinterpret_cast<dep_attached *>(calpitem(c, ns->attached, k));
                if (a->library && dep_element_kind(c, a->library->location) == CAELD_DATABASE)
                    attached.push_back(a);
            }
        }
        for (dep_attached *a : attached)
            if (depaldestroy(c, a))
                remembered = top(c);
        std::vector<dep_open_library *> open;
        for (int32_t i = 0; i < calpnitems(c, cx->namespaces); ++i) {
            auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, i));
            for (int32_t k = 0; ns->open_libraries && k < calpnitems(c, ns->open_libraries); ++k) {
                auto *o = reinterpret_cast<dep_open_library *>(calpitem(c, ns->open_libraries, k));
                if (o->library && dep_element_kind(c, o->library->location) == CAELD_DATABASE &&
                    std::find(open.begin(), open.end(), o) == open.end())
                    open.push_back(o);
            }
        }
        for (dep_open_library *o : open)
            if (depoldestroy(c, o, 2))
                remembered = top(c);
        // Units that depend on others were made against the old connection's objects.
        for (int32_t i = 0; i < calpnitems(c, cx->namespaces); ++i) {
            auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, i));
            for (int32_t k = 0; ns->units && k < calpnitems(c, ns->units); ++k) {
                auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, ns->units, k));
                ca_list *dependencies = (u->fields.mask2 & 0x10000) ? u->fields.dependencies : nullptr;
                if (dependencies && calpnitems(c, dependencies) > 0 && deppuinvalidate(c, u, 1, 1))
                    remembered = top(c);
            }
        }
    }
    // The units' statements keep cursors of the connection that goes.
    if (deplupurgedblus(c, session))
        remembered = top(c);
    depcxnotify(c, session, reinterpret_cast<uintptr_t>(session), 0x400);
    depdbdestroy(c, static_cast<dep_connection_object *>(cx->connection_object));
    const int32_t before = caxernerrors(c);
    dephdinvalidate(c, session, reinterpret_cast<uintptr_t>(cx->connection));
    if (caxernerrors(c) > before)
        remembered = top(c);
    return false;
}

} // namespace

uint32_t depcxset(dep_session *session, depcx_request *r)
{
    dep_session_context *cx = dep_cx(session);
    ca_context *c = cx->context;
    const uint32_t m0 = r->mask0;
    const uint32_t m1 = (m0 & DEPCX_MASK1_PRESENT) ? r->mask1 : 0;

    if ((m1 & (1u << 11)) && (m1 & ((1u << 12) | (1u << 15)))) {
        caxer0push(c, DEPCX_ERR_MODES);
        return DEPCX_ERR_MODES;
    }
    if ((m1 & (1u << 12)) && (m1 & (1u << 15))) {
        caxer0push(c, DEPCX_ERR_MODES);
        return DEPCX_ERR_MODES;
    }
    if (m0 & (1u << 1)) {
        if (cx->own_sysops)
            dep_free(c, cx->sysops);
        cx->sysops = r->sysops;
        cx->own_sysops = false;
        // The runtime reads the operations through its own pointer: it must not keep the old one.
        cx->globals->ops = cx->sysops;
    }
    // Readers came from the host and its callbacks as they were.
    if (m0 & ((1u << 1) | (1u << 16) | 1u))
        dep_drop_number_readers(cx);
    if (m0 & (1u << 16)) {
        depcb_request copy{};
        copy.mask = 0x7FF;
        std::memcpy(copy.entries, r->callbacks->entries, sizeof copy.entries);
        if (depcbset(c, &cx->callbacks, &copy))
            return top(c);
    }
    if (m0 & 1u)
        cx->host_data = r->host_data;
    if (m0 & (1u << 5))
        cx->host_word2 = r->host_word2;
    if (m0 & (1u << 18))
        cx->confirm = r->confirm;
    if (m0 & (1u << 19))
        cx->confirm_data = r->confirm_data;
    if (m0 & (1u << 24)) {
        cx->perrors = r->perrors;
        cx->perrors_data = r->perrors_data;
    }
    if (m0 & (1u << 25)) {
        cx->message = r->message;
        cx->message_data = r->message_data;
    }
    if (m0 & (1u << 20)) {
        cx->encoding_options[0] = r->encoding_options[0];
        cx->encoding_options[1] = r->encoding_options[1];
    }
    if (m1 & (1u << 14)) {
        cx->server_id[0] = r->server_id[0];
        cx->server_id[1] = r->server_id[1];
    }
    if (m1 & (1u << 13))
        cx->open_connection_word = r->open_connection_word;
    if ((m0 & (1u << 10)) && r->connection != cx->connection) {
        uint32_t remembered = 0;
        if (cx->connection && disconnect(cx, remembered))
            return remembered;
        cx->connection = r->connection;
        cx->connection_flag = 0;
        read_server(cx, m1);
        cx->odbc = sdeodconnection(static_cast<upi_logon_area *>(cx->connection), nullptr);
        if (cx->connection) {
            cx->connection_object = depdbcreate(c, session, nullptr);
            cx->flags &= static_cast<uint8_t>(~DEPCX_NO_STUBS);
            depcxnotify(c, session, reinterpret_cast<uintptr_t>(session), 0x200);
            if (!(cx->flags & DEPCX_RUN_ONLY) && !depcxstubcheck(cx))
                depcxperrors(c, session, 1);
        }
        if (remembered)
            return remembered;
    }
    if (m0 & (1u << 22)) {
        cx->line_hook = r->line_hook;
        cx->sysops->statement_hook = r->line_hook ? depcxlinehook : nullptr;
    }
    if (m1 & (1u << 22)) {
        cx->unit_call = r->unit_call;
        cx->unit_call_word = r->unit_call_word;
        cx->sysops->unit_call = r->unit_call ? depcxunitcall : nullptr;
    }
    if (m0 & (1u << 29))
        cx->flags = r->convert_texts ? (cx->flags | DEPCX_CONVERT) : (cx->flags & ~DEPCX_CONVERT);
    if (m0 & (1u << 30))
        cx->flags = r->flag08 ? (cx->flags | DEPCX_CLASH_CHECK) : (cx->flags & ~DEPCX_CLASH_CHECK);
    if (m1 & (1u << 9))
        cx->flags = r->flag10 ? (cx->flags | DEPCX_FLAG10) : (cx->flags & ~DEPCX_FLAG10);
    if (m1 & 1u) {
        cx->properties = r->properties;
        cx->property_word = r->property_word;
    }
    if (m1 & (1u << 1))
        cx->current = r->current_namespace;
    if (m1 & (1u << 3))
        cx->root = r->root_namespace;
    if (m1 & (1u << 2))
        cx->namespaces = r->namespaces;
    if (m1 & (1u << 7)) {
        cx->current_unit = r->current_unit;
        uintptr_t subject = reinterpret_cast<uintptr_t>(r->current_unit);
        depcxnotify(c, session, subject, 0x80000);
        if (r->current_unit && r->current_unit->fields.observers)
            caoblnotify(c, r->current_unit->fields.observers, subject, 0x4000);
    }
    if (m1 & (1u << 4))
        cx->ff_libraries = r->ff_libraries;
    if (m1 & (1u << 11)) {
        if (r->mode_value == 0) {
            cx->flags |= DEPCX_RUN_ONLY;
        } else if (r->mode_value == 1) {
            if (cx->flags & DEPCX_RUN_ONLY) {
                caxer0push(c, DEPCX_ERR_RUN_ONLY);
                return DEPCX_ERR_RUN_ONLY;
            }
        } else {
            caxer0push(c, DEPCX_ERR_MODE11);
            return DEPCX_ERR_MODE11;
        }
    }
    if (m1 & (1u << 12)) {
        if (r->mode_value == 0) {
            cx->flags |= DEPCX_HOST_UNITS;
        } else if (r->mode_value == 1) {
            cx->flags &= static_cast<uint8_t>(~DEPCX_HOST_UNITS);
        } else {
            caxer0push(c, DEPCX_ERR_MODE12);
            return DEPCX_ERR_MODE12;
        }
    }
    if ((m1 & (1u << 15)) && r->mode_value == 1)
        cx->flags |= DEPCX_SIZE_GUARD;
    return 0;
}

namespace {

// The fields of a depcxget request that are copied as they are, by bit of mask0 and mask1.
using plain_copy = void (*)(const dep_session_context &, depcx_request &);
constexpr plain_copy plain0[32] = {
    [](const dep_session_context &cx, depcx_request &r) { r.host_data = cx.host_data; },          // 0
    [](const dep_session_context &cx, depcx_request &r) { r.sysops = cx.sysops; },                // 1
    nullptr, nullptr, nullptr,                                                                     // 2-4
    [](const dep_session_context &cx, depcx_request &r) { r.host_word2 = cx.host_word2; },        // 5
    [](const dep_session_context &cx, depcx_request &r) { r.suspended = cx.suspended; },          // 6
    [](const dep_session_context &cx, depcx_request &r) { r.current_execution = cx.current_execution; },
    nullptr, nullptr,                                                                              // 8-9
    [](const dep_session_context &cx, depcx_request &r) { r.connection = cx.connection; },        // 10
    [](const dep_session_context &cx, depcx_request &r) { r.debugger = cx.debugger; },            // 11
    [](const dep_session_context &cx, depcx_request &r) { r.interpreter = cx.interpreter; },      // 12
    [](const dep_session_context &cx, depcx_request &r) { r.observers = cx.observers; },          // 13
    nullptr,                                                                                       // 14
    [](const dep_session_context &cx, depcx_request &r) { r.search_path = cx.search_path; },      // 15
    [](const dep_session_context &cx, depcx_request &r) {                                         // 16
        std::memcpy(r.callbacks->entries, cx.callbacks.entries, sizeof cx.callbacks.entries);
    },
    [](const dep_session_context &cx, depcx_request &r) { r.bind_variables = cx.bind_variables; }, // 17
    [](const dep_session_context &cx, depcx_request &r) { r.confirm = cx.confirm; },              // 18
    [](const dep_session_context &cx, depcx_request &r) { r.confirm_data = cx.confirm_data; },    // 19
    [](const dep_session_context &cx, depcx_request &r) {                                         // 20
        r.encoding_options[0] = cx.encoding_options[0];
        r.encoding_options[1] = cx.encoding_options[1];
    },
    [](const dep_session_context &cx, depcx_request &r) { r.suppressed = cx.suppressed; },        // 21
    [](const dep_session_context &cx, depcx_request &r) { r.line_hook = cx.line_hook; },          // 22
    nullptr,                                                                                       // 23
    [](const dep_session_context &cx, depcx_request &r) {                                         // 24
        r.perrors = cx.perrors;
        r.perrors_data = cx.perrors_data;
    },
    [](const dep_session_context &cx, depcx_request &r) {                                         // 25
        r.message = cx.message;
        r.message_data = cx.message_data;
    },
    [](const dep_session_context &cx, depcx_request &r) { r.host_lookup = (cx.flags & DEPCX_HOST_LOOKUP) != 0; },
    nullptr, nullptr,                                                                              // 27-28
    [](const dep_session_context &cx, depcx_request &r) { r.convert_texts = (cx.flags & DEPCX_CONVERT) != 0; },
    [](const dep_session_context &cx, depcx_request &r) { r.flag08 = (cx.flags & DEPCX_CLASH_CHECK) != 0; },
    nullptr,                                                                                       // 31
};
constexpr plain_copy plain1[32] = {
    [](const dep_session_context &cx, depcx_request &r) {                                         // 0
        r.properties = cx.properties;
        r.property_word = cx.property_word;
    },
    [](const dep_session_context &cx, depcx_request &r) { r.current_namespace = cx.current; },    // 1
    [](const dep_session_context &cx, depcx_request &r) { r.namespaces = cx.namespaces; },        // 2
    [](const dep_session_context &cx, depcx_request &r) { r.root_namespace = cx.root; },          // 3
    [](const dep_session_context &cx, depcx_request &r) { r.ff_libraries = cx.ff_libraries; },    // 4
    nullptr,                                                                                       // 5
    [](const dep_session_context &cx, depcx_request &r) { r.stack_scope = cx.stack_scope; },      // 6
    [](const dep_session_context &cx, depcx_request &r) { r.current_unit = cx.current_unit; },    // 7
    [](const dep_session_context &cx, depcx_request &r) { r.connection_object = cx.connection_object; },
    [](const dep_session_context &cx, depcx_request &r) { r.flag10 = (cx.flags & DEPCX_FLAG10) != 0; }, // 9
    nullptr,                                                                                       // 10
    [](const dep_session_context &cx, depcx_request &r) { r.mode_value = (cx.flags & DEPCX_RUN_ONLY) == 0; },
    [](const dep_session_context &cx, depcx_request &r) { r.mode_value = (cx.flags & DEPCX_HOST_UNITS) == 0; },
    [](const dep_session_context &cx, depcx_request &r) { r.open_connection_word = cx.open_connection_word; },
    [](const dep_session_context &cx, depcx_request &r) {                                         // 14
        r.server_id[0] = cx.server_id[0];
        r.server_id[1] = cx.server_id[1];
    },
    [](const dep_session_context &cx, depcx_request &r) { r.mode_value = (cx.flags & DEPCX_SIZE_GUARD) != 0; },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                                          // 16-21
    [](const dep_session_context &cx, depcx_request &r) {                                         // 22
        r.unit_call = cx.unit_call;
        r.unit_call_word = cx.unit_call_word;
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,               // 23-31
};

constexpr uint32_t bits_of(const plain_copy (&table)[32])
{
    uint32_t bits = 0;
    for (uint32_t b = 0; b < 32; ++b)
        if (table[b])
            bits |= 1u << b;
    return bits;
}
constexpr uint32_t plain0_bits = bits_of(plain0);
constexpr uint32_t plain1_bits = bits_of(plain1);
static_assert(plain0_bits == 0x677FBCE3u && plain1_bits == 0x0040FBDFu);

} // namespace

namespace {

// Every request but the built-in calls' (see depcxget).
[[gnu::noinline]] uint32_t get_fields(dep_session_context *cx, depcx_request *r)
{
    const uint32_t m0 = r->mask0;
    ca_context *c = cx->context;
    const uint32_t m1 = (m0 & DEPCX_MASK1_PRESENT) ? r->mask1 : 0;
    if (((m1 & (1u << 11)) && (m1 & ((1u << 12) | (1u << 15)))) || ((m1 & (1u << 12)) && (m1 & (1u << 15)))) {
        caxer0push(c, DEPCX_ERR_MODES);
        return DEPCX_ERR_MODES;
    }
    // The fields that are only copied come from the table, one step per requested bit; the
    // interface calls of every built-in ask for two of them, and walking all the bits cost
    // more than the rest of the request.
    for (uint32_t bits = m0 & plain0_bits; bits; bits &= bits - 1)
        plain0[__builtin_ctz(bits)](*cx, *r);
    for (uint32_t bits = m1 & plain1_bits; bits; bits &= bits - 1)
        plain1[__builtin_ctz(bits)](*cx, *r);
    if (!(m0 & ~(plain0_bits | DEPCX_MASK1_PRESENT)) && !(m1 & ~plain1_bits))
        return 0;
    auto refill = [&](ca_list *all, uint32_t ns_mask, ca_list *depns_request::*field) {
        calpclear(c, all);
        for (int32_t i = 0; i < calpnitems(c, cx->namespaces); ++i) {
            auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, i));
            depns_request q{};
            q.mask = ns_mask;
            if (depnsget(c, ns, &q) || calpconcat(c, all, q.*field))
                return false;
        }
        return true;
    };
    if (m0 & (1u << 4)) {
        if (!refill(cx->all_units, 0x20, &depns_request::units))
            return top(c);
        r->units = cx->all_units;
    }
    if (m0 & ((1u << 8) | (1u << 9))) {
        uint32_t v = 0, second = 0;
        const char *text = psivsn(nullptr, &v, &second);
        if (!text)
            text = "";
        uint32_t n = static_cast<uint32_t>(std::strlen(text));
        if (m0 & (1u << 8)) {
            if (cau_copytext(c, &r->version_text, &r->version_length, (m0 & (1u << 9)) != 0, text))
                return top(c);
        } else {
            r->version_length = n;
        }
    }
    if (m0 & (1u << 14)) {
        if (!refill(cx->all_attached, 0x40, &depns_request::attached))
            return top(c);
        r->attached = cx->all_attached;
    }
    if (m1 & (1u << 5)) {
        if (!refill(cx->all_open, 0x400, &depns_request::open_libraries))
            return top(c);
        r->open_libraries = cx->all_open;
    }
    if (m0 & (1u << 23)) {
        if (!cx->private_properties && !make_list(c, cx->private_properties))
            return top(c);
        r->private_properties = cx->private_properties;
    }
    if (m0 & (1u << 27)) {
        if (cau_copytext(c, &r->language_tag, &r->language_tag_length, (m0 & (1u << 28)) != 0, cx->language_tag))
            return top(c);
    } else if (m0 & (1u << 28)) {
        r->language_tag_length = static_cast<uint32_t>(std::strlen(cx->language_tag));
    }
    return 0;
}

}  // namespace

uint32_t depcxget(dep_session *session, depcx_request *r)
{
    dep_session_context *cx = dep_cx(session);
    // Every built-in call asks for the host data and the running execution and nothing else
    // (mask1 absent): answered here, before the general walk, whose set-up alone costs
    // several times the two copies.
    if (r->mask0 == 0x81u) {
        r->host_data = cx->host_data;
        r->current_execution = cx->current_execution;
        return 0;
    }
    return get_fields(cx, r);
}

