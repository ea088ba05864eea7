// Built-in packages whose subprograms the host carries out: TOOL_ENV (the process environment),
// TOOL_ERR (the session's error stack), TEXT_IO (text files) and LIST (lists of strings). A registration export compiles the package's
// Quarro source into the session's library once, under the package's name, and registers
// the package's interface table; compiled code then reaches the C functions below by their
// interface codes.
//
// Entry points: dedenregistericds, dedteregistericds, dedioregistericds, dedliregistericds;
// the interface functions of each package's table. Files and lists are host objects of the
// session, which Quarro code holds by handle number (index in the session's table + 1): a
// 32-bit value cannot hold their addresses.
#include "model_internal.h"

#include "core.h"
#include "db.h"
#include "rem.h"
#include "numdate.h"
#include "sulvane.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

enum : uint32_t { PACKAGE_TOOL_ENV = 0x1, PACKAGE_TOOL_ERR = 0x2 };
enum : uint32_t { DEP_ERR_PACKAGE_SOURCE = 0x191F2182u };

// Compiles a package's specification, then its body when it has one, into the session: 0, or
// the error code the compile left on the stack.
uint32_t compile_package(dep_session *session, const char *name, const char *specification, const char *body_source)
{
    dep_session_context *cx = dep_cx(session);
    // Errors already on the stack belong to the caller. Only entries above this count are popped
    // after a successful compile.
    const int32_t kept = caxernerrors(cx->context);
    // The specification must be kept in the library before the body is compiled. A null source
    // skips its pass, so a package without a body compiles once.
    for (bool body : {false, true}) {
        const char *source = body ? body_source : specification;
        if (!source)
            continue;
        library_unit *u = dep_compile_text(cx, nullptr, source);
        if (!u) {
            // Makes sure the caller finds a code on the stack even when the compile failed without
            // pushing one.
            if (!caxernerrors(cx->context))
                caxer1push(cx->context, DEP_ERR_PACKAGE_SOURCE, name);
            return caxercode(cx->context);
        }
        dep_keep_in_library(session, u, name, body ? 3 : 1);
    }
    // The compiler's warnings on our own package sources are no concern of the unit that
    // happened to load them, and would be shown as that unit's failure texts.
    while (caxernerrors(cx->context) > kept)
        caxerpop(cx->context);
    return 0;
}

// A package's units from the images the library holds, into the session's library as its
// compile would have put them: the specification first, so that the body's dependency on it
// finds it. 0, or the error code of an image the runtime refused.
uint32_t load_images(dep_session *session, const char *name, const unit_descriptor *specification,
                     const unit_descriptor *body)
{
    dep_session_context *cx = dep_cx(session);
    // The body's dependencies are looked up in the library the specification joined, so that
    // its symbol table's references into the specification reach that unit's tree.
    const bool loaded = qro_guarded(session, false, [&] {
        library_unit *library = plproo(session);
        for (const unit_descriptor *d : {specification, body})
            if (d)
                plpaia(session, library, plpgcd(session, d, 7, library));
        return true;
    });
    if (loaded)
        return 0;
    caxer1push(cx->context, DEP_ERR_PACKAGE_SOURCE, name);
    return caxercode(cx->context);
}

// A built-in package, loaded into the session once: from its images, or compiled from its
// source where the library holds none.
uint32_t load_package(dep_session *session, const char *name, uint32_t bit)
{
    dep_session_context *cx = dep_cx(session);
    if (cx->packages & bit)
        return 0;
    const unit_descriptor *specification = dep_package_image(name, false);
    // An image of the specification decides the path: when there is one, the body also comes from
    // an image and the sources are not used.
    if (uint32_t status = specification ? load_images(session, name, specification, dep_package_image(name, true))
                                        : compile_package(session, name, dep_package_source(name, false),
                                                          dep_package_source(name, true)))
        return status;
    cx->packages |= bit;
    return 0;
}

int32_t register_package(dep_session *session, uint32_t bit, int32_t index, const depcd_row *table, int32_t rows)
{
    return dep_register_package(session, bit, index, table, rows);
}

// The call's common area, the route to the error stack and the argument functions. The functions
// below test it for null before using it.
ca_context *common_area(void *call)
{
    depcr_request r{};
    r.mask = 0x2;
    depcrget(call, &r);
    return r.context;
}


// Reads the integer argument that starts at word i. A null argument yields 0, so callers that must
// tell null from 0 pass the flag's address.
int32_t integer_argument(ca_context *c, dep_argword *w, uint32_t i, bool *null)
{
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    depbiget(c, w, i, DEP_MODE_IN, &r);
    // The flag is optional: callers that treat null like 0 pass a null pointer.
    if (null)
        *null = r.null_flag != 0;
    return r.null_flag ? 0 : r.value;
}

// Sets a text result with an explicit length, so the text needs no terminator. The call frame goes
// along in the request, and callers do not follow this with depcrstore as they do for integer
// results.
void set_text(ca_context *c, void *call, dep_argword *w, uint32_t i, const char *text, uint32_t length)
{
    depch_request r{};
    r.mask = 0x2 | 0x4 | 0x20;
    r.text = const_cast<char *>(text);
    r.length = length;
    r.frame = call;
    depchset(c, w, i, DEP_MODE_OUT, &r);
}

// Converts the value to the runtime's number format first, since the NUMBER results set this way
// are passed as encoded bytes. The value is widened from unsigned, so codes above 0x7FFFFFFF stay
// positive.
void set_unsigned(ca_context *c, void *call, dep_argword *w, uint32_t i, uint32_t value)
{
    uint8_t number[numdate::EVN_VALUE_SIZE] = {};
    numdate::evn_from_int64(value, number);
    depnu_request r{};
    r.mask = 0x2 | 0x40;
    r.value = number;
    r.frame = call;
    depnuset(c, w, i, DEP_MODE_OUT, &r);
}

// The entry of the current level that TOOL_ERR's index names: -1 the top, 0 the oldest.
const ca_error_entry *entry_at(ca_context *c, int32_t index)
{
    // With 3 entries, -1 and 2 both name the newest and 0 the oldest; 3 or -2 gives null, as does
    // any index on an empty stack.
    const int32_t n = caxernerrors(c);
    if (n <= 0 || index < -1 || index >= n)
        return nullptr;
    return caxerget(c, index == -1 ? n - 1 : index);
}

// The code of a prefix's first five characters and an offset's low eight bits.
uint32_t encoded(const std::string &prefix, int32_t offset)
{
    // Longer prefixes are cut to five characters. Offsets wrap at 256, so 258 encodes like 2 and
    // -1 like 255.
    return caxidencode(prefix.substr(0, 5).c_str(), static_cast<uint32_t>(offset) & 0xFF);
}

} // namespace

// Registers the interface table at once but only marks the package as waiting. Its source or image
// is loaded when dep_compile_named_packages meets a source that names it. A package already loaded
// is not marked again.
int32_t dep_register_package(dep_session *session, uint32_t bit, int32_t index, const depcd_row *table, int32_t rows)
{
    dep_session_context *cx = dep_cx(session);
    if (!(cx->packages & bit))
        cx->waiting_packages |= bit;
    return static_cast<int32_t>(depcxregistericds(session, index, table, rows));
}

// ---- A host's own packages
//
// The list holds three words a package: its name, its specification (kept for the compiles of
// units that use it) and, while the package waits for a compile that names it, its body (an
// empty text for a package without one); that word is 0 once the package is compiled.

namespace {

// Each package takes this many list slots, so loops over packages step by it and entry starts are
// multiples of it.
constexpr int32_t kHostWords = 3;

// The list stores plain words, so an empty slot comes back as a null pointer.
char *host_word(dep_session_context *cx, int32_t at)
{
    return reinterpret_cast<char *>(calpitem(cx->context, cx->host_packages, at));
}

// Compiles the waiting host package whose entry starts at `at`: 0 or the error code, the
// package waiting again after a failure.
uint32_t compile_waiting(dep_session *session, int32_t at)
{
    dep_session_context *cx = dep_cx(session);
    // Held here because the slot is about to be cleared; this pointer is what puts the package
    // back after a failure.
    char *body = host_word(cx, at + 2);
    // Cleared first: the package's own source names it again.
    calpreplace(cx->context, cx->host_packages, at + 2, 0);
    // The count must follow the slot: dep_compile_named_packages uses it to decide whether to look
    // through the host list at all.
    --cx->waiting_host_packages;
    // An empty body text stands for a package without a body, and compile_package expects null for
    // that.
    if (uint32_t status = compile_package(session, host_word(cx, at), host_word(cx, at + 1), *body ? body : nullptr)) {
        calpreplace(cx->context, cx->host_packages, at + 2, reinterpret_cast<uintptr_t>(body));
        ++cx->waiting_host_packages;
        return status;
    }
    // The body text is not needed after success, and the slot stays 0. The name and the
    // specification remain for later units.
    dep_free(cx->context, body);
    return 0;
}

// Records a host package and, unless it waits, compiles it at once. It refuses a missing name or
// specification and a name already used by a built-in or another host package.
int32_t keep_host_package(dep_session *session, const char *name, const char *specification, const char *body,
                          bool waits)
{
    dep_session_context *cx = dep_cx(session);
    ca_context *c = cx->context;
    if (!name || !specification || dep_package_source(name, false) || dep_host_package_source(cx, name)) {
        caxer1push(c, DEP_ERR_PACKAGE_SOURCE, name ? name : "");
        return static_cast<int32_t>(DEP_ERR_PACKAGE_SOURCE);
    }
    // The third word is non-null only for a waiting package. An absent body becomes an empty text
    // there, because a null word would read as already compiled.
    char *words[kHostWords] = {dep_strdup(c, name), dep_strdup(c, specification),
                               waits ? dep_strdup(c, body ? body : "") : nullptr};
    if (!cx->host_packages)
        cx->host_packages = calpcreate(c, 0, nullptr);
    int32_t inserted = 0;
    bool ok = words[0] && words[1] && (!waits || words[2]) && cx->host_packages;
    // Counts the words really inserted, so that the cleanup can take back exactly those.
    while (ok && inserted < kHostWords)
        if ((ok = calpinsert(c, cx->host_packages, -2, reinterpret_cast<uintptr_t>(words[inserted])) == 0))
            ++inserted;
    if (!ok) {
        // Removes the inserted words from the end, which leaves the list a whole number of
        // entries, and only then frees the copies.
        for (; inserted > 0; --inserted)
            calpdelete(c, cx->host_packages, calpnitems(c, cx->host_packages) - 1);
        for (char *word : words)
            dep_free(c, word);
        return static_cast<int32_t>(caxercode(c));
    }
    if (waits) {
        ++cx->waiting_host_packages;
        return 0;
    }
    // Uses the kept copy of the specification. The body is passed straight from the caller, since
    // a package compiled now never needs it again.
    return static_cast<int32_t>(compile_package(session, name, words[1], body));
}

} // namespace

// The specification a host gave for a package of its own, or null.
const char *dep_host_package_source(dep_session_context *cx, const char *name)
{
    // The name is compared exactly, case included, unlike the search for names in a source text.
    // The returned text belongs to the list.
    for (int32_t i = 0; cx->host_packages && i < calpnitems(cx->context, cx->host_packages); i += kHostWords)
        if (std::strcmp(host_word(cx, i), name) == 0)
            return host_word(cx, i + 1);
    return nullptr;
}

// Adds a host package and compiles it immediately; the result is the status of that compile.
int32_t depcxpackage(dep_session *session, const char *name, const char *specification, const char *body)
{
    return keep_host_package(session, name, specification, body, false);
}

// Adds a host package without compiling it, so errors in its source appear only when a unit that
// names it is compiled.
int32_t depcxpackagewhennamed(dep_session *session, const char *name, const char *specification, const char *body)
{
    return keep_host_package(session, name, specification, body, true);
}

void dep_host_packages_free(dep_session_context *cx)
{
    if (!cx->host_packages)
        return;
    // Walks word by word rather than by package, since every slot holds a text of its own or 0.
    for (int32_t i = 0; i < calpnitems(cx->context, cx->host_packages); ++i)
        dep_free(cx->context, host_word(cx, i));
    calpdestroy(cx->context, cx->host_packages);
    cx->host_packages = nullptr;
    cx->waiting_host_packages = 0;
}

// ---- TOOL_ENV

void dedenget(void *call, uint32_t arguments)
{
    ca_context *c = common_area(call);
    // Words are counted by argument type throughout these functions: an input text takes one word
    // and a binary integer two, so a later argument's index is not its parameter number. Here the
    // output text starts at word 1.
    const depcr_param params[2] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[3] = {};
    std::string name;
    if (!c || depcrload(call, arguments, params, 2, w, 3) != 0 || !dep_text_argument(c, w, 0, &name))
        return;
    char value[1024];
    int status = 0;
    // A negative length leaves the output argument unset. One byte of the buffer is kept back from
    // the size passed in.
    const int length = core_config_get(&status, name.data(), name.size(), value, sizeof value - 1);
    if (length >= 0)
        set_text(c, call, w, 1, value, static_cast<uint32_t>(length));
}

const depcd_row tool_env_table[1] = {{dedenget, 0}};

// The arguments are the package's bit, its table index and the row count, which must match the
// array above.
int32_t dedenregistericds(dep_session *session)
{
    return register_package(session, PACKAGE_TOOL_ENV, 23, tool_env_table, 1);
}

// ---- TOOL_ERR

void dedtecode(void *call, uint32_t arguments)
{
    ca_context *c = common_area(call);
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    if (!c || depcrload(call, arguments, params, 2, w, 4) != 0)
        return;
    bool null = false;
    const int32_t index = integer_argument(c, w, 0, &null);
    const ca_error_entry *e = null ? nullptr : entry_at(c, index);
    // The result starts at word 2, behind the two words of the integer. A null index or one that
    // names no entry gives 0, not an exception.
    set_unsigned(c, call, w, 2, e ? e->code : 0);
}

void dedtemessage(void *call, uint32_t arguments)
{
    depcr_request r{};
    // Asks for the session as well as the common area, because formatting the message needs both.
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    ca_context *c = r.context;
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    if (!c || depcrload(call, arguments, params, 2, w, 4) != 0)
        return;
    bool null = false;
    const int32_t index = integer_argument(c, w, 0, &null);
    const ca_error_entry *e = null ? nullptr : entry_at(c, index);
    // No such entry gives a null text of length 0, matching the code 0 that dedtecode returns for
    // it.
    if (!e) {
        set_text(c, call, w, 2, nullptr, 0);
        return;
    }
    char text[256];
    // 255 leaves room for a terminator in the buffer, and the reported length is clamped to 0..255
    // again before use.
    int32_t length = 255, truncated = 0;
    if (deperformat(c, r.session, e, text, &length, &truncated) != 0)
        return;
    set_text(c, call, w, 2, text, static_cast<uint32_t>(length < 0 ? 0 : length > 255 ? 255 : length));
}

void dedteencode(void *call, uint32_t arguments)
{
    ca_context *c = common_area(call);
    const depcr_param params[3] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                                   {DEP_ARG_NUMBER, DEP_MODE_OUT}};
    dep_argword w[5] = {};
    if (!c || depcrload(call, arguments, params, 3, w, 5) != 0)
        return;
    std::string prefix;
    dep_text_argument(c, w, 0, &prefix);
    // A null prefix leaves the string empty and a null offset counts as 0; neither is refused. The
    // prefix is word 0, the offset words 1 and 2, so the result starts at word 3.
    set_unsigned(c, call, w, 3, encoded(prefix, integer_argument(c, w, 1, nullptr)));
}

void dedtepop(void *call, uint32_t)
{
    ca_context *c = common_area(call);
    // Popping an empty stack does nothing. The call takes no arguments, so none are loaded.
    if (c && caxernerrors(c) > 0)
        caxerpop(c);
}

void dedteclear(void *call, uint32_t)
{
    if (ca_context *c = common_area(call))
        caxerclear(c);
}

void dedtenerrors(void *call, uint32_t arguments)
{
    ca_context *c = common_area(call);
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[2] = {};
    if (!c || depcrload(call, arguments, params, 1, w, 2) != 0)
        return;
    depbi_request r{};
    r.mask = 0x2;
    r.value = caxernerrors(c);
    depbiset(c, w, 0, DEP_MODE_OUT, &r);
    // An integer result is first set in the argument words and has to be written back to the
    // caller with this call.
    depcrstore(call, arguments, params, 1, w);
}

void dedtepusherr(void *call, uint32_t arguments)
{
    ca_context *c = common_area(call);
    const depcr_param params[7] = {{DEP_ARG_CHAR, DEP_MODE_IN},           {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_CHAR, DEP_MODE_IN},           {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[9] = {};
    if (!c || depcrload(call, arguments, params, 7, w, 9) != 0)
        return;
    std::string prefix;
    dep_text_argument(c, w, 0, &prefix);
    const int32_t offset = integer_argument(c, w, 1, nullptr);
    // Words 1 and 3 are the two integers, and the four texts follow at words 5 to 8. A count
    // outside 0 to 4 pushes nothing.
    const int32_t count = integer_argument(c, w, 3, nullptr);
    if (count < 0 || count > 4)
        return;
    std::string texts[4];
    const char *pointers[4] = {};
    // Texts beyond count are not read. A null text stays a null pointer, and the strings have to
    // live until the push because the pointers lead into them.
    for (int32_t k = 0; k < count; ++k)
        if (dep_text_argument(c, w, 5 + static_cast<uint32_t>(k), &texts[k]))
            pointers[k] = texts[k].c_str();
    caxerpush(c, encoded(prefix, offset), count, pointers);
}

const depcd_row tool_err_table[7] = {{dedtecode, 0},  {dedtemessage, 0}, {dedteencode, 0}, {dedtepop, 0},
                                     {dedteclear, 0}, {dedtenerrors, 0}, {dedtepusherr, 0}};

int32_t dedteregistericds(dep_session *session)
{
    return register_package(session, PACKAGE_TOOL_ERR, 3, tool_err_table, 7);
}

// ---- Host objects: the files of TEXT_IO and the lists of LIST, by handle

namespace {

enum : uint32_t { PACKAGE_TEXT_IO = 0x4, PACKAGE_LIST = 0x8, PACKAGE_ZQN_NLS = 0x10 };
enum : int32_t { TOOL_ERROR = 302000, LIST_FAIL = 300500, NO_DATA_FOUND = 1403, VALUE_ERROR = 6502 };
enum : uint32_t { DEDIO_ERR_MODE = 0x19068701u, DEDIO_ERR_NO_FILE = 0x19068702u, DEDIO_ERR_OPEN = 0x19068703u,
                  DEDLI_ERR_NO_ITEM = 0x1906B401u };

// One entry of the session's handle table. The kind guards against using a handle of one sort as
// another and selects how dep_host_objects_free releases the object.
struct host_object {
    int32_t kind;
    void *object;
};

} // namespace

// A new handle for `object`; 0 when the table cannot grow.
int32_t dep_host_handle_new(dep_session_context *cx, int32_t kind, void *object)
{
    ca_context *c = cx->context;
    if (!cx->host_objects && !(cx->host_objects = calpcreate(c, 0, nullptr)))
        return 0;
    auto *h = static_cast<host_object *>(dep_alloc(c, sizeof(host_object)));
    if (!h)
        return 0;
    *h = host_object{kind, object};
    if (calpinsert(c, cx->host_objects, -2, reinterpret_cast<uintptr_t>(h))) {
        dep_free(c, h);
        return 0;
    }
    // The entry was added at the end, so the new size is its index plus 1: the first object gets
    // handle 1 and 0 stays free for failure.
    return calpnitems(c, cx->host_objects);
}

// The object of a handle of the given kind; null for 0, a stale handle or another kind.
void *dep_host_handle_object(dep_session_context *cx, int32_t kind, int32_t handle)
{
    ca_context *c = cx->context;
    if (!cx->host_objects || handle <= 0 || handle > calpnitems(c, cx->host_objects))
        return nullptr;
    auto *h = reinterpret_cast<host_object *>(calpitem(c, cx->host_objects, handle - 1));
    // The kind must match as well, so a list's handle passed to a file function is treated like no
    // handle.
    return h && h->kind == kind ? h->object : nullptr;
}

// Forgets a handle; its slot stays, empty, so that other handles keep their numbers.
void dep_host_handle_forget(dep_session_context *cx, int32_t handle)
{
    ca_context *c = cx->context;
    if (!cx->host_objects || handle <= 0 || handle > calpnitems(c, cx->host_objects))
        return;
    auto *h = reinterpret_cast<host_object *>(calpitem(c, cx->host_objects, handle - 1));
    dep_free(c, h);
    calpreplace(c, cx->host_objects, handle - 1, 0);
}

// The handle of an object already given one, or 0.
int32_t dep_host_handle_find(dep_session_context *cx, int32_t kind, const void *object)
{
    ca_context *c = cx->context;
    // Searches by address and kind. Emptied slots are passed over, so a forgotten object is no
    // longer found.
    for (int32_t i = 0; cx->host_objects && i < calpnitems(c, cx->host_objects); ++i) {
        auto *h = reinterpret_cast<host_object *>(calpitem(c, cx->host_objects, i));
        if (h && h->kind == kind && h->object == object)
            return i + 1;
    }
    return 0;
}

namespace {

enum host_kind : int32_t { HOST_FILE = DEP_HOST_FILE, HOST_LIST = DEP_HOST_LIST, HOST_RESOURCE_FILE = DEP_HOST_RESOURCE_FILE };

int32_t new_handle(dep_session_context *cx, host_kind kind, void *object) { return dep_host_handle_new(cx, kind, object); }
void *object_of(dep_session_context *cx, host_kind kind, int32_t handle)
{
    return dep_host_handle_object(cx, kind, handle);
}
void forget_handle(dep_session_context *cx, int32_t handle) { dep_host_handle_forget(cx, handle); }

// Gives the session's context and, through c, the common area. c is set even when there is no
// session and null is returned.
dep_session_context *session_of(void *call, ca_context **c)
{
    depcr_request r{};
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    *c = r.context;
    return r.session ? dep_cx(r.session) : nullptr;
}

// Raises `exception` in the calling Quarro code after pushing `code` (with a text when given).
void fail_with(ca_context *c, void *call, int32_t exception, uint32_t code, const char *text = nullptr)
{
    if (code)
        text ? caxer1push(c, code, text) : caxer0push(c, code);
    depcrraise(call, exception);
}

// Prints text through the session's interpreter instance: nothing when it is quiet,
// otherwise shown and logged. 0 or the failing call's code.
int32_t dediowriteinterp(dep_session_context *cx, const char *text)
{
    return deiinmessage(cx->context, cx->interpreter, text);
}

// Writes text to a file, or to the interpreter's output when there is no file.
bool write_text(dep_session_context *cx, std::FILE *file, const std::string &text)
{
    if (!file)
        return dediowriteinterp(cx, text.c_str()) == 0;
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// The file a handle argument names: null for the interpreter (a null or zero handle); false
// when the handle names no open file.
bool file_argument(dep_session_context *cx, ca_context *c, dep_argword *w, uint32_t i, std::FILE **file)
{
    bool null = false;
    int32_t handle = integer_argument(c, w, i, &null);
    *file = nullptr;
    if (null || handle == 0)
        return true;
    *file = static_cast<std::FILE *>(object_of(cx, HOST_FILE, handle));
    return *file != nullptr;
}

} // namespace

// Releases whatever Quarro code left open, by kind, then the entries and the table itself. Handles
// from before this call name nothing afterwards, because the table is gone.
void dep_host_objects_free(dep_session_context *cx)
{
    ca_context *c = cx->context;
    if (!cx->host_objects)
        return;
    for (int32_t i = 0; i < calpnitems(c, cx->host_objects); ++i) {
        auto *h = reinterpret_cast<host_object *>(calpitem(c, cx->host_objects, i));
        if (!h)
            continue;
        // The foreign-function records a handle names belong to the session's registry.
        if (h->kind == HOST_FILE)
            std::fclose(static_cast<std::FILE *>(h->object));
        else if (h->kind == HOST_LIST)
            dep_free_texts(c, static_cast<ca_list *>(h->object));
        else if (h->kind == DEP_HOST_OLE_OBJECT || h->kind == DEP_HOST_OLE_LIST)
            dep_ole_host_free(c, h->kind, h->object);
        else if (h->kind == HOST_RESOURCE_FILE && c->rem_context)
            remfcl(static_cast<ut_context *>(c->rem_context), static_cast<rem_resource_file *>(h->object));
        dep_free(c, h);
    }
    calpdestroy(c, cx->host_objects);
    cx->host_objects = nullptr;
}

// ---- TEXT_IO

void dedioopen(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_session_context *cx = session_of(call, &c);
    const depcr_param params[3] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    if (!cx || depcrload(call, arguments, params, 3, w, 4) != 0) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    std::string path, mode;
    if (!dep_text_argument(c, w, 0, &path)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    dep_text_argument(c, w, 1, &mode);
    const char first = mode.empty() ? '\0' : mode[0];
    // Only the first letter counts, in either case: "append" opens with "a" and "Rb" with "r". A
    // null or empty mode matches none and raises an error.
    const char *open_mode = first == 'A' || first == 'a' ? "a" : first == 'R' || first == 'r' ? "r"
                            : first == 'W' || first == 'w' ? "w" : nullptr;
    if (!open_mode) {
        fail_with(c, call, TOOL_ERROR, DEDIO_ERR_MODE, std::string(1, first).c_str());
        return;
    }
    std::FILE *file = std::fopen(path.c_str(), open_mode);
    if (!file) {
        fail_with(c, call, TOOL_ERROR, DEDIO_ERR_OPEN, path.c_str());
        return;
    }
    depbi_request r{};
    r.mask = 0x2;
    r.value = new_handle(cx, HOST_FILE, file);
    // Without a handle nothing could ever close the file, so it is closed here before raising.
    if (!r.value) {
        std::fclose(file);
        depcrraise(call, TOOL_ERROR);
        return;
    }
    depbiset(c, w, 2, DEP_MODE_OUT, &r);
    depcrstore(call, arguments, params, 3, w);
}

void dedioclose(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_session_context *cx = session_of(call, &c);
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN_OUT}};
    dep_argword w[2] = {};
    if (!cx || depcrload(call, arguments, params, 1, w, 2) != 0)
        return;
    bool null = false;
    const int32_t handle = integer_argument(c, w, 0, &null);
    // A null or zero handle stands for the interpreter, which is not closed, so the call has no
    // effect.
    if (null || handle == 0)
        return;
    // The handle is forgotten right after the close, so neither a second close nor the final
    // cleanup can reach the same file again.
    if (auto *file = static_cast<std::FILE *>(object_of(cx, HOST_FILE, handle))) {
        std::fclose(file);
        forget_handle(cx, handle);
    }
    // The caller's variable becomes null even when the handle named no open file.
    depbi_request r{};
    r.mask = 0x1;
    r.null_flag = 1;
    depbiset(c, w, 0, DEP_MODE_IN_OUT, &r);
    depcrstore(call, arguments, params, 1, w);
}

void dediosget(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_session_context *cx = session_of(call, &c);
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    if (!cx || depcrload(call, arguments, params, 2, w, 4) != 0) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    std::FILE *file = nullptr;
    // The interpreter can be written to but not read from, so a null or zero handle fails here
    // like an unknown one.
    if (!file_argument(cx, c, w, 0, &file) || !file) {
        fail_with(c, call, TOOL_ERROR, DEDIO_ERR_NO_FILE);
        return;
    }
    // The output argument's maximum length is asked for before reading, since it sets how long a
    // line may be.
    depch_request m{};
    m.mask = 0x8;
    depchget(c, w, 2, DEP_MODE_OUT, &m);
    // The line may hold 255 characters, or the item's maximum length when that is larger.
    const uint32_t room = m.maximum >= 256 ? m.maximum : 255;
    std::string line;
    // Reads byte by byte up to the line feed, which is consumed but not returned. An empty line
    // gives an empty text, not an end of file.
    for (;;) {
        const int ch = std::fgetc(file);
        if (ch == '\n')
            break;
        if (ch == EOF) {
            if (std::ferror(file)) {
                fail_with(c, call, TOOL_ERROR, 0);
                return;
            }
            // A last line without a line feed is still returned; the next call then finds nothing
            // and raises NO_DATA_FOUND.
            if (line.empty()) {
                depcrraise(call, NO_DATA_FOUND);
                return;
            }
            break;
        }
        // Tested before adding, so a line of exactly room characters passes. One more raises
        // VALUE_ERROR with the characters already read gone from the stream.
        if (line.size() == room) {
            depcrraise(call, VALUE_ERROR);
            return;
        }
        line += static_cast<char>(ch);
    }
    set_text(c, call, w, 2, line.data(), static_cast<uint32_t>(line.size()));
}

void dediosput(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_session_context *cx = session_of(call, &c);
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[3] = {};
    std::FILE *file = nullptr;
    // The handle is resolved last, once the arguments are loaded. A null file after this means the
    // interpreter.
    if (!cx || depcrload(call, arguments, params, 2, w, 3) != 0 || !file_argument(cx, c, w, 0, &file)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    std::string text;
    // The handle fills words 0 and 1, so the text is word 2. A null text leaves the string empty
    // and nothing is written.
    dep_text_argument(c, w, 2, &text);
    if (!write_text(cx, file, text))
        depcrraise(call, TOOL_ERROR);
}

void dedionewline(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_session_context *cx = session_of(call, &c);
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[4] = {};
    std::FILE *file = nullptr;
    if (!cx || depcrload(call, arguments, params, 2, w, 4) != 0 || !file_argument(cx, c, w, 0, &file)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    bool null = false;
    const int32_t count = integer_argument(c, w, 2, &null);
    // A null, zero or negative count writes nothing and is not an error.
    for (int32_t k = 0; !null && k < count; ++k)
        if (!write_text(cx, file, "\n")) {
            depcrraise(call, TOOL_ERROR);
            return;
        }
}

void dediofput(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_session_context *cx = session_of(call, &c);
    const depcr_param params[8] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_CHAR, DEP_MODE_IN},           {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_CHAR, DEP_MODE_IN},           {DEP_ARG_CHAR, DEP_MODE_IN}};
    // Ten words: two for the handle, one for the format, two for the count and one for each of the
    // five texts, at words 5 to 9.
    dep_argword w[10] = {};
    std::FILE *file = nullptr;
    if (!cx || depcrload(call, arguments, params, 8, w, 10) != 0 || !file_argument(cx, c, w, 0, &file)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    std::string format;
    dep_text_argument(c, w, 2, &format);
    const int32_t count = integer_argument(c, w, 3, nullptr);
    // The bound keeps the text loop within both texts and the argument words.
    if (count < 0 || count > 5) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    std::string texts[5];
    for (int32_t k = 0; k < count; ++k)
        dep_text_argument(c, w, 5 + static_cast<uint32_t>(k), &texts[k]);
    // %s takes the next text (nothing once they are used up) and \n is a line feed; a byte of
    // a multi-byte character is never one of those, so the bytes are scanned as they are.
    std::string out;
    int32_t next = 0;
    // Builds the whole output before writing. With the format "%s=%s\n" and the single text "a"
    // the result is "a=" and a line feed. Inserted texts are not scanned again, and other
    // sequences such as "%d" pass through unchanged.
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < count)
                out += texts[next++];
            // Steps over the "s" even when no text is left, so a surplus %s disappears from the
            // output.
            ++i;
        } else if (format[i] == '\\' && i + 1 < format.size() && format[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += format[i];
        }
    }
    if (!write_text(cx, file, out))
        depcrraise(call, TOOL_ERROR);
}

// Six rows, the count given at registration; a new function needs both changed.
const depcd_row text_io_table[6] = {{dedioopen, 0},  {dedioclose, 0},   {dediosget, 0},
                                    {dediosput, 0},  {dedionewline, 0}, {dediofput, 0}};

int32_t dedioregistericds(dep_session *session)
{
    return register_package(session, PACKAGE_TEXT_IO, 5, text_io_table, 6);
}

// ---- TOOL_SQL

void dedtsdosql(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_session_context *cx = session_of(call, &c);
    const depcr_param params[1] = {{DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[1] = {};
    std::string statement;
    auto *lda = cx ? static_cast<upi_logon_area *>(cx->connection) : nullptr;
    // The low byte of upilgn must be non-zero, so a logon area that exists but fails this test is
    // refused like a missing one.
    if (!cx || depcrload(call, arguments, params, 1, w, 1) != 0 || !dep_text_argument(c, w, 0, &statement) || !lda ||
        !(upilgn(lda) & 0xFF)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    // On the connection itself, not through the host's execute callback: nothing is bound and
    // nothing fetched.
    int cursor = 0;
    // The steps stop at the first failure: a statement that does not parse is not executed.
    const bool failed = upiopn(lda, &cursor, -1) != 0 ||
                        upiosq(lda, cursor, statement.c_str(), static_cast<int>(statement.size())) != 0 ||
                        upiexe(lda, cursor) != 0;
    if (failed) {
        // The connection's error is taken over before the cursor is closed, because the close uses
        // the same connection.
        depupierpush(c, lda);
        depcrraise(call, TOOL_ERROR);
    }
    // A cursor still at 0 was never opened and is not closed.
    if (cursor)
        upicls(lda, cursor);
}

namespace {

const depcd_row tool_sql_table[1] = {{dedtsdosql, 0}};

} // namespace

int32_t dedtsregistericds(dep_session *session)
{
    return register_package(session, DEP_PACKAGE_TOOL_SQL, 13, tool_sql_table, 1);
}

// ---- TOOL_RES

namespace {

enum : int32_t { RES_FILE_NOT_FOUND = 105001, RES_BAD_FILE_HANDLE = 105002, RES_NO_RESOURCE = 105003,
                 RES_BUFFER_OVERFLOW = 105004 };

// Accepts a null common area, because dedtrfread calls it before checking that the session was
// found.
ut_context *resource_manager(ca_context *c) { return c ? static_cast<ut_context *>(c->rem_context) : nullptr; }

} // namespace

void dedtropen(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_session_context *cx = session_of(call, &c);
    const depcr_param params[2] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[3] = {};
    if (!cx || depcrload(call, arguments, params, 2, w, 3) != 0) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    std::string spec;
    ut_context *rm = resource_manager(c);
    // Without a path or a resource manager no file can be opened, so both are reported as a file
    // that was not found.
    if (!dep_text_argument(c, w, 0, &spec) || !rm) {
        depcrraise(call, RES_FILE_NOT_FOUND);
        return;
    }
    rem_file_request r{};
    r.mask = 0x1 | 0x2;
    r.path = spec.c_str();
    rem_resource_file *file = remfop(rm, &r);
    if (!file) {
        depcrraise(call, RES_FILE_NOT_FOUND);
        return;
    }
    // The file is held by a handle number of the session: a 32-bit value cannot hold its
    // address, and a closed file's number names nothing any more.
    depbi_request out{};
    out.mask = 0x2;
    // When no handle can be made the file is closed again, as nothing else would refer to it.
    if (!(out.value = new_handle(cx, HOST_RESOURCE_FILE, file))) {
        remfcl(rm, file);
        depcrraise(call, TOOL_ERROR);
        return;
    }
    depbiset(c, w, 1, DEP_MODE_OUT, &out);
    depcrstore(call, arguments, params, 2, w);
}

void dedtrclose(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_session_context *cx = session_of(call, &c);
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN_OUT}};
    dep_argword w[2] = {};
    if (!cx || depcrload(call, arguments, params, 1, w, 2) != 0) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    bool null = false;
    const int32_t handle = integer_argument(c, w, 0, &null);
    auto *file = null ? nullptr : static_cast<rem_resource_file *>(object_of(cx, HOST_RESOURCE_FILE, handle));
    // Unlike dedioclose, a null, zero or stale handle raises an exception here, so closing the
    // same handle twice is reported.
    if (!file) {
        depcrraise(call, RES_BAD_FILE_HANDLE);
        return;
    }
    // Close first, then forget: the table must not keep a pointer to a closed file, or
    // dep_host_objects_free would close it again.
    remfcl(resource_manager(c), file);
    forget_handle(cx, handle);
    depbi_request out{};
    out.mask = 0x1;
    out.null_flag = 1;
    depbiset(c, w, 0, DEP_MODE_IN_OUT, &out);
    depcrstore(call, arguments, params, 1, w);
}

// Reads a resource's text by name and type. The resource is loaded under a temporary root node,
// found there, measured and copied out, and the root is destroyed before any result or exception
// is given.
void dedtrfread(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_session_context *cx = session_of(call, &c);
    const depcr_param params[4] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[6] = {};
    ut_context *rm = resource_manager(c);
    if (!cx || !rm || depcrload(call, arguments, params, 4, w, 6) != 0) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    bool null = false;
    const int32_t handle = integer_argument(c, w, 0, &null);
    std::string name, type;
    if (!dep_text_argument(c, w, 2, &name) || !dep_text_argument(c, w, 3, &type)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    rem_resource_file *file = nullptr;
    // Without a handle the file is looked up through remrff by the resource's name and type; with
    // one, the handle must name an open resource file.
    if (null || handle == 0) {
        file = remrff(rm, name.c_str(), type.c_str());
    } else if (!(file = static_cast<rem_resource_file *>(object_of(cx, HOST_RESOURCE_FILE, handle)))) {
        depcrraise(call, RES_BAD_FILE_HANDLE);
        return;
    }
    if (!file) {
        depcrraise(call, RES_NO_RESOURCE);
        return;
    }
    rem_node *root = remncr(rm);
    if (!root) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    int32_t length = 0;
    rem_node *node = nullptr;
    // Failures are noted here instead of raised at once, so that every path after the root's
    // creation reaches remndy.
    int32_t raised = 0;
    // The assignment inside the condition runs only after a successful load, so node is set
    // whenever the next branch is reached.
    if (remrgc(rm, file, name.c_str(), type.c_str(), root, "DEDTR_ROOT") != 0 || !(node = remnfd(rm, root, "DEDTR_ROOT")))
        raised = RES_NO_RESOURCE;
    else if (remngsl(rm, node, type.c_str(), &length) != 0 || length <= 0)
        raised = TOOL_ERROR;
    std::string text;
    if (!raised) {
        // Short strings need no allocation of their own.
        char small[5];
        // Up to 4 bytes fit in small with a terminator. A length of 5 gives a vector of 6 bytes,
        // and the vector stays empty for short texts.
        std::vector<char> large(length > 4 ? static_cast<size_t>(length) + 1 : 0);
        ut_tkstring t{length > 4 ? large.data() : small, 0, 0};
        if (remnls(rm, node, type.c_str(), length, &t) != 0)
            raised = TOOL_ERROR;
        else
            text.assign(t.text, static_cast<size_t>(std::min(t.length, length)));
    }
    // Destroys the root on success and failure alike. The text has been copied out by now and does
    // not depend on the nodes.
    remndy(rm, root, nullptr);
    if (raised) {
        depcrraise(call, raised);
        return;
    }
    depch_request r{};
    r.mask = 0x2 | 0x4 | 0x20;
    r.text = text.data();
    r.length = static_cast<uint32_t>(text.size());
    r.frame = call;
    // Sets the text directly rather than through set_text, because here a refused result must
    // raise its own exception.
    if (depchset(c, w, 4, DEP_MODE_OUT, &r) != 0)
        depcrraise(call, RES_BUFFER_OVERFLOW);
}

namespace {

const depcd_row tool_res_table[3] = {{dedtrfread, 0}, {dedtropen, 0}, {dedtrclose, 0}};

} // namespace

int32_t dedtrregistericds(dep_session *session)
{
    return register_package(session, DEP_PACKAGE_TOOL_RES, 7, tool_res_table, 3);
}

// ---- LIST

namespace {

// The list a LISTOFCHAR argument names, or null (a null or zero handle, or no list).
ca_list *list_argument(dep_session_context *cx, ca_context *c, dep_argword *w)
{
    bool null = false;
    const int32_t handle = integer_argument(c, w, 0, &null);
    return null ? nullptr : static_cast<ca_list *>(object_of(cx, HOST_LIST, handle));
}

// The position an item index names: -1 the last; -1 when there is no such item.
int32_t item_position(ca_context *c, ca_list *list, int32_t pos)
{
    const int32_t n = calpnitems(c, list);
    // In a list of 3, -1 names position 2, while 3 and -2 name nothing. In an empty list -1 gives
    // -1. A slot filled with null also counts as no item, though it adds to the list's size.
    const int32_t at = pos == -1 ? n - 1 : pos;
    return at >= 0 && at < n && calpitem(c, list, at) ? at : -1;
}

// Loads a LIST call's arguments: the list handle first, then `rest`.
dep_session_context *load_list_call(void *call, uint32_t arguments, const depcr_param *params, int32_t count,
                                    dep_argword *w, uint32_t capacity, ca_context **c)
{
    dep_session_context *cx = session_of(call, c);
    if (!cx || depcrload(call, arguments, params, count, w, capacity) != 0) {
        // The exception is raised here, so callers that get null back must not raise another.
        depcrraise(call, LIST_FAIL);
        return nullptr;
    }
    return cx;
}

// Inserts a copy of the ITEM argument at `pos` (-2 the end); null stays an empty slot.
void insert_item(void *call, ca_context *c, ca_list *list, dep_argword *w, uint32_t item, int32_t pos)
{
    std::string text;
    char *copy = nullptr;
    // A null argument skips the copy and stores 0, so a null copy is a failure only when there was
    // a text.
    if (dep_text_argument(c, w, item, &text) && !(copy = dep_strdup(c, text.c_str()))) {
        depcrraise(call, LIST_FAIL);
        return;
    }
    const int32_t n = calpnitems(c, list);
    // Positions run from 0 to n, with n adding behind the last item. The copy belongs to the list
    // only after a successful insert and is freed otherwise.
    if (pos < -2 || pos > n || calpinsert(c, list, pos, reinterpret_cast<uintptr_t>(copy))) {
        dep_free(c, copy);
        depcrraise(call, LIST_FAIL);
    }
}

const depcr_param list_only[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};

} // namespace

void dedlicreate(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[2] = {};
    dep_session_context *cx = load_list_call(call, arguments, params, 1, w, 2, &c);
    if (!cx)
        return;
    // The list is created first and then given a handle. If the handle fails the empty list is
    // destroyed, so no list exists without a way to reach it.
    ca_list *list = calpcreate(c, 0, nullptr);
    depbi_request r{};
    r.mask = 0x2;
    r.value = list ? new_handle(cx, HOST_LIST, list) : 0;
    if (!r.value) {
        if (list)
            calpdestroy(c, list);
        depcrraise(call, LIST_FAIL);
        return;
    }
    depbiset(c, w, 0, DEP_MODE_OUT, &r);
    depcrstore(call, arguments, params, 1, w);
}

void dedlidestroy(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    dep_argword w[2] = {};
    dep_session_context *cx = load_list_call(call, arguments, list_only, 1, w, 2, &c);
    if (!cx)
        return;
    // A null, zero or already destroyed handle is ignored without an exception, unlike in the
    // other list functions. The texts go before the handle, which is read again here from word 0.
    if (ca_list *list = list_argument(cx, c, w)) {
        dep_free_texts(c, list);
        forget_handle(cx, integer_argument(c, w, 0, nullptr));
    }
}

void dedlinitems(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    dep_session_context *cx = load_list_call(call, arguments, params, 2, w, 4, &c);
    ca_list *list = cx ? list_argument(cx, c, w) : nullptr;
    if (!list) {
        // A null cx means load_list_call has already raised; only a handle that names no list is
        // raised here.
        if (cx)
            depcrraise(call, LIST_FAIL);
        return;
    }
    depbi_request r{};
    r.mask = 0x2;
    // Slots that hold null are counted too.
    r.value = calpnitems(c, list);
    depbiset(c, w, 2, DEP_MODE_OUT, &r);
    depcrstore(call, arguments, params, 2, w);
}

void dedliitem(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    const depcr_param params[3] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                                   {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[6] = {};
    dep_session_context *cx = load_list_call(call, arguments, params, 3, w, 6, &c);
    ca_list *list = cx ? list_argument(cx, c, w) : nullptr;
    if (!list) {
        if (cx)
            depcrraise(call, LIST_FAIL);
        return;
    }
    // The handle takes words 0 and 1, so the index starts at word 2 and the output text at word 4.
    // A null index is read as 0, the first item.
    const int32_t at = item_position(c, list, integer_argument(c, w, 2, nullptr));
    if (at < 0) {
        fail_with(c, call, LIST_FAIL, DEDLI_ERR_NO_ITEM);
        return;
    }
    // item_position has refused empty slots, so the pointer is not null and strlen may be used.
    const char *item = reinterpret_cast<const char *>(calpitem(c, list, at));
    set_text(c, call, w, 4, item, static_cast<uint32_t>(std::strlen(item)));
}

void dedliinsert(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    const depcr_param params[3] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                                   {DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[5] = {};
    dep_session_context *cx = load_list_call(call, arguments, params, 3, w, 5, &c);
    ca_list *list = cx ? list_argument(cx, c, w) : nullptr;
    if (!list) {
        if (cx)
            depcrraise(call, LIST_FAIL);
        return;
    }
    // The position goes on unchanged: 0 puts the text first, and -2 is accepted as the end. A null
    // position counts as 0.
    insert_item(call, c, list, w, 4, integer_argument(c, w, 2, nullptr));
}

namespace {

// Shared by append and prepend, which take no position argument; the text is therefore word 2, not
// word 4 as in dedliinsert.
void add_at_end(void *call, uint32_t arguments, int32_t pos)
{
    ca_context *c = nullptr;
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[3] = {};
    dep_session_context *cx = load_list_call(call, arguments, params, 2, w, 3, &c);
    ca_list *list = cx ? list_argument(cx, c, w) : nullptr;
    if (!list) {
        if (cx)
            depcrraise(call, LIST_FAIL);
        return;
    }
    insert_item(call, c, list, w, 2, pos);
}

} // namespace

void dedliappend(void *call, uint32_t arguments) { add_at_end(call, arguments, -2); }
void dedliprepend(void *call, uint32_t arguments) { add_at_end(call, arguments, 0); }

void dedlidlete(void *call, uint32_t arguments)
{
    ca_context *c = nullptr;
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[4] = {};
    dep_session_context *cx = load_list_call(call, arguments, params, 2, w, 4, &c);
    ca_list *list = cx ? list_argument(cx, c, w) : nullptr;
    if (!list) {
        if (cx)
            depcrraise(call, LIST_FAIL);
        return;
    }
    const int32_t at = item_position(c, list, integer_argument(c, w, 2, nullptr));
    if (at < 0) {
        fail_with(c, call, LIST_FAIL, DEDLI_ERR_NO_ITEM);
        return;
    }
    // The text is freed before its slot is deleted, since the pointer is known only from the slot.
    // Later items move down by one, unlike in the handle table, where slots stay.
    dep_free(c, reinterpret_cast<void *>(calpitem(c, list, at)));
    calpdelete(c, list, at);
}

const depcd_row list_table[8] = {{dedlicreate, 0}, {dedlidestroy, 0}, {dedlinitems, 0},  {dedliitem, 0},
                                 {dedliinsert, 0}, {dedliappend, 0},  {dedliprepend, 0}, {dedlidlete, 0}};

int32_t dedliregistericds(dep_session *session)
{
    return register_package(session, PACKAGE_LIST, 15, list_table, 8);
}

namespace {

struct package_name {
    const char *name;
    uint32_t bit;
};
// Ties the names that may appear in a source to the package bits. dep_compile_named_packages loads
// in this order, and a package missing here would keep waiting, because only listed names are
// looked for.
constexpr package_name kPackages[] = {
    {"TOOL_ENV", PACKAGE_TOOL_ENV}, {"TOOL_ERR", PACKAGE_TOOL_ERR}, {"TEXT_IO", PACKAGE_TEXT_IO}, {"LIST", PACKAGE_LIST},
    {"ZQN_NLS", PACKAGE_ZQN_NLS}, {"ZQN_FFI", DEP_PACKAGE_ZQN_FFI}, {"DDE", DEP_PACKAGE_DDE}, {"TOOL_SQL", DEP_PACKAGE_TOOL_SQL}, {"TOOL_RES", DEP_PACKAGE_TOOL_RES}, {"ZQN_PROF", DEP_PACKAGE_ZQN_PROF},
    {"DEBUG", DEP_PACKAGE_DEBUG}, {"STPROC", DEP_PACKAGE_STPROC}, {"ZQN_DE", DEP_PACKAGE_ZQN_DE},
    {"OLE2", DEP_PACKAGE_OLE2}};

// Whether the source names the package: its name as a whole word, in any case. A name in a
// comment or a string also counts, which costs only a compile the unit did not need.
bool names_package(const std::string &source, const char *name)
{
    auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; };
    const size_t n = std::strlen(name);
    const int first = std::tolower(static_cast<unsigned char>(name[0]));
    // Adding n on the left avoids subtracting from the size, which would wrap for a source shorter
    // than the name.
    for (size_t at = 0; at + n <= source.size(); ++at) {
        // The first letter is compared alone as a cheap filter before the full comparison.
        if (std::tolower(static_cast<unsigned char>(source[at])) != first || strncasecmp(source.c_str() + at, name, n) != 0)
            continue;
        // Both neighbours must be something other than a word character, or the edge of the text.
        // A failed match moves on by one character, so a later occurrence is still found.
        if ((at == 0 || !word_char(source[at - 1])) && (at + n == source.size() || !word_char(source[at + n])))
            return true;
    }
    return false;
}

// The bits of the built-in packages the source names, as names_package tells them, from one
// reading of the source: each whole word is held against the names of its length.
uint32_t named_packages(const std::string &source)
{
    auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; };
    uint32_t named = 0;
    // Cuts the source into the longest runs of word characters: "TEXT_IO.PUT" gives TEXT_IO and
    // PUT. This agrees with names_package because the built-in names consist of word characters
    // only.
    for (size_t at = 0; at < source.size();) {
        if (!word_char(source[at])) {
            ++at;
            continue;
        }
        const size_t start = at;
        while (at < source.size() && word_char(source[at]))
            ++at;
        for (const package_name &p : kPackages)
            if (std::strlen(p.name) == at - start && strncasecmp(source.c_str() + start, p.name, at - start) == 0)
                named |= p.bit;
    }
    return named;
}

} // namespace

// Runs before a unit is compiled and loads the waiting packages its source names, built-in ones
// first, then the host's. The first failure is returned, with that package waiting again.
uint32_t dep_compile_named_packages(dep_session *session, const std::string *source)
{
    dep_session_context *cx = dep_cx(session);
    // The source stays as it is while the packages it names load, so it is read once for all.
    const uint32_t named = cx->waiting_packages && source ? named_packages(*source) : 0;
    for (const package_name &p : kPackages) {
        // The waiting bits are read afresh for each package, since loading one package may already
        // have loaded another further down the table.
        if (!(cx->waiting_packages & p.bit) || !(named & p.bit))
            continue;
        // Cleared first: the package's own source names it again.
        cx->waiting_packages &= ~p.bit;
        if (uint32_t status = load_package(session, p.name, p.bit)) {
            // Puts the package back among the waiting, so that the next source that names it tries
            // again.
            cx->waiting_packages |= p.bit;
            return status;
        }
    }
    // A host's waiting packages: those the source names, or all of them for a compile whose
    // source the session does not hold.
    for (int32_t at = 0; cx->waiting_host_packages > 0 && at < calpnitems(cx->context, cx->host_packages);
         at += kHostWords)
        if (host_word(cx, at + 2) && (!source || names_package(*source, host_word(cx, at))))
            if (uint32_t status = compile_waiting(session, at))
                return status;
    return 0;
}

// ---- ZQN_NLS

namespace {

enum : int32_t { BAD_ATTRIBUTE = 105501, NO_ITEM = 105502, NOT_FOUND = 105503, CURRENT_LANGUAGE_ITEM = 85 };

// The settings' item of a package attribute (its low 16 bits), or -1 for none.
int32_t nls_item(int32_t attribute)
{
    const int32_t a = attribute & 0xFFFF;
    // Examples: 1 gives item 0, 46 gives 45, 47 gives 53, 49 gives 56 and 57 gives 65.
    if (a >= 1 && a <= 46)
        return a - 1;
    if (a == 47 || a == 48)
        return a + 6;
    if (a >= 49 && a <= 56)
        return a + 7;
    if (a == 57 || a == 58)
        return a + 8;
    // Twelve entries for attributes 59 to 70, so 59 gives item 69 and 70 gives the current
    // language. Bounds and table have to change together.
    static const int32_t rest[] = {69, 76, 78, 79, 87, 88, 91, 92, 97, 98, 103, CURRENT_LANGUAGE_ITEM};
    return a >= 59 && a <= 70 ? rest[a - 59] : -1;
}

// Gives the environment through env and its default handle as the result; both are null when the
// session has no language environment.
const ls_handle *nls_handle(void *call, ls_env **env)
{
    depcr_request r{};
    r.mask = 0x1;
    depcrget(call, &r);
    dep_session_context *cx = dep_cx(r.session);
    *env = cx ? cx->language_env : nullptr;
    return *env ? ls_env_default_handle(*env) : nullptr;
}

// Reads the attribute argument: the settings' item, or -1 with the package's exception raised.
int32_t nls_attribute(void *call, uint32_t arguments, const depcr_param *params, int32_t count, dep_argword *w,
                      int32_t words)
{
    ca_context *c = common_area(call);
    if (!c || depcrload(call, arguments, params, count, w, words) != 0) {
        depcrraise(call, TOOL_ERROR);
        return -1;
    }
    bool null = false;
    const int32_t attribute = integer_argument(c, w, 0, &null);
    const int32_t item = null ? -1 : nls_item(attribute);
    if (item < 0)
        depcrraise(call, null ? BAD_ATTRIBUTE : NO_ITEM);
    return item;
}

void dedtngc(void *call, uint32_t arguments)
{
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    const int32_t item = nls_attribute(call, arguments, params, 2, w, 4);
    if (item < 0)
        return;
    ls_env *env = nullptr;
    const ls_handle *h = nls_handle(call, &env);
    char text[32] = {};
    // The current language is not read as an ordinary item: its name comes from a function of its
    // own.
    const size_t length = item == CURRENT_LANGUAGE_ITEM ? ls_language_name(h, text, sizeof text, env)
                                                        : ls_item_text(h, static_cast<uint32_t>(item), text, sizeof text, env);
    // A length of 0 is the sign that there is no text for the item, so an empty setting is also
    // reported as NOT_FOUND.
    if (length == 0) {
        depcrraise(call, NOT_FOUND);
        return;
    }
    set_text(common_area(call), call, w, 2, text, static_cast<uint32_t>(length));
}

void dedtngn(void *call, uint32_t arguments)
{
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    const int32_t item = nls_attribute(call, arguments, params, 2, w, 4);
    if (item < 0)
        return;
    ls_env *env = nullptr;
    const ls_handle *h = nls_handle(call, &env);
    // The current language has only a name, so asking for it as a number takes the same NOT_FOUND
    // path as an item without one.
    const long value = item == CURRENT_LANGUAGE_ITEM ? -1 : ls_item_number(h, static_cast<uint32_t>(item), env);
    if (value < 0) {
        depcrraise(call, NOT_FOUND);
        return;
    }
    set_unsigned(common_area(call), call, w, 2, static_cast<uint32_t>(value));
}

// The eight properties: TRUE or FALSE, never null.
template <int Bit>
void nls_property(void *call, uint32_t arguments)
{
    ca_context *c = common_area(call);
    const depcr_param params[1] = {{DEP_ARG_BOOLEAN, DEP_MODE_OUT}};
    dep_argword w[2] = {};
    if (!c || depcrload(call, arguments, params, 1, w, 2) != 0) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    ls_env *env = nullptr;
    const ls_handle *h = nls_handle(call, &env);
    // Both branches are compiled for every Bit, and the mask keeps the shift count valid for -1,
    // where the result is not used.
    const bool value = Bit < 0 ? ls_sort_id(h, env) != 0 : (ls_properties(h, env) >> (Bit & 31)) & 1;
    depbi_request r{};
    r.mask = 0x2;
    r.value = value ? 1 : 0;
    // A boolean has its own setter but, like an integer, must be written back with depcrstore.
    depboset(c, w, 0, DEP_MODE_OUT, &r);
    depcrstore(call, arguments, params, 1, w);
}

// LINGUISTIC_COLLATE: a linguistic sort is named when the sort identifier is not 0.
void dedtnlcl(void *call, uint32_t arguments) { nls_property<-1>(call, arguments); }
void dedtnsb(void *call, uint32_t arguments) { nls_property<4>(call, arguments); }
void dedtnltr(void *call, uint32_t arguments) { nls_property<0>(call, arguments); }
void dedtnam(void *call, uint32_t arguments) { nls_property<6>(call, arguments); }
void dedtndam(void *call, uint32_t arguments) { nls_property<17>(call, arguments); }
void dedtnmd(void *call, uint32_t arguments) { nls_property<5>(call, arguments); }
void dedtnsim(void *call, uint32_t arguments) { nls_property<9>(call, arguments); }
void dedtnlsp(void *call, uint32_t arguments) { nls_property<8>(call, arguments); }

// The text function comes first and the number function last, with the properties between them;
// the ten rows must match the count at registration.
const depcd_row zqn_nls_table[10] = {
    {dedtngc, 0},  {dedtnlcl, 0}, {dedtnsb, 0},  {dedtnltr, 0}, {dedtnam, 0},
    {dedtndam, 0}, {dedtnmd, 0},  {dedtnsim, 0}, {dedtnlsp, 0}, {dedtngn, 0},
};

} // namespace

int32_t dedtnregistericds(dep_session *session)
{
    return register_package(session, PACKAGE_ZQN_NLS, 9, zqn_nls_table, 10);
}

// Gives code outside this namespace the same registration as the packages here. A package
// registered this way is loaded by name only if kPackages lists its bit.
int32_t dep_register_builtin_package(dep_session *session, uint32_t bit, int32_t index, const depcd_row *table,
                                     int32_t rows)
{
    return register_package(session, bit, index, table, rows);
}
