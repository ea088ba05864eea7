// The foreign-function registry of a session and the package ZQN_FFI over it: Quarro code
// registers a shared library, describes C functions in it by the C types of their parameters
// and result, and calls them with Quarro values.
//
// Entry points: depfgcreate, depfgdestroy, depfgfind, depfgget, depfgset, depffcreate,
// depffdestroy, depffclear, depfffind, depffget, depffset (the records); dedffregistericds and
// the package's interface functions dedffrlibrary, dedffflibrary, dedffunloadlibrary,
// dedffrfunction, dedffffunction, dedffrparameter, dedffrreturn, dedffcallforeign,
// dedffgenforeign.
//
// Quarro code holds libraries, functions and C pointers by handle numbers of the session's
// host-object table, never by address: a 32-bit value cannot hold an address here, and a
// number that names no live record of its kind (forged, or left from a destroyed record)
// raises FFI_ERROR instead of reaching freed memory.
#include "model_internal.h"

#include "numdate.h"
#include "sde.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// A library record owns its two texts and its function records. It sits in the session's
// ff_libraries list, and each function points back to it, so destroying either side has to unlink
// the other.
struct dep_ff_library {
    uint32_t spare;
    char *directory;
    char *file_name;
    // Can still hold the old address after the last unload, because dedffunloadlibrary lowers
    // open_count and leaves this field alone. Test open_count > 0 before using it.
    void *module;
    int32_t open_count;
    ca_list *functions;
    dep_session *session;  // whose list holds it, so that its handles can be forgotten with it
};

// A described C function. modes, types and sizes run in parallel: cell i of each belongs to
// parameter i, and each cell is a separately allocated int32_t owned by the record.
struct dep_ff_function {
    dep_ff_library *library;
    // Null after depffclear and after the library's last unload. dedffcallforeign refuses to call
    // while it is null, until dedffrfunction looks the name up again.
    void *entry;
    char *name;
    // Used by dedffgenforeign when it writes declarations. dedffcallforeign converts by
    // return_type and types and does not look at return_mode or modes.
    int32_t return_mode;  // the Quarro return type
    int32_t return_type;  // the C return type
    ca_list *modes;       // Quarro parameter types
    ca_list *types;       // C parameter types
    ca_list *sizes;
    // Running sum of the sizes list, kept by dedffrparameter so that the limit can be tested
    // without adding the list up again.
    int32_t argument_bytes;
    int32_t calling_option;
};

namespace {

enum : uint32_t {
    DEPFG_ERR_FIND = 0x191E5301u, DEPFF_ERR_FIND = 0x191E5281u,
    DEDFF_ERR_C_TYPE = 0x19065281u, DEDFF_ERR_RETURN_TYPE = 0x19065282u, DEDFF_ERR_LOAD = 0x19065283u,
    DEDFF_ERR_ENTRY = 0x19065284u, DEDFF_ERR_NO_LIBRARY = 0x19065285u, DEDFF_ERR_NO_FUNCTION = 0x19065286u,
    DEDFF_ERR_ARGUMENT_BYTES = 0x19065287u
};
// FFI_ERROR is the number every failure raises to Quarro code. A more exact DEDFF_ERR_ code, where
// there is one, is pushed on the error stack just before it.
enum : int32_t { FFI_ERROR = 304500, ZQN_FFI_INDEX = 22 };
// Counted with size_of, so 240 bytes hold 30 parameters of C type 5 or 6, or 60 of the other
// types.
constexpr int32_t kMaxArgumentBytes = 240;
// Names are compared on their first 30 characters; longer ones the platform's buffers never
// held are refused outright.
constexpr size_t kNameCompared = 30, kLongestName = 1024;

// ---- The records

char *copy_text(ca_context *c, const char *text, uint32_t length, bool length_given)
{
    // A null text gives a null copy, so a caller that needs to tell this from a failed allocation
    // must look at its own source pointer, as depfgset does.
    if (!text)
        return nullptr;
    return dep_strdup(c, text, length_given ? static_cast<int64_t>(length) : -1);
}

// Reads a record's text into a request: a caller's buffer when it gives one, else the length.
void get_text(const char *text, uint32_t mask, uint32_t text_bit, uint32_t length_bit, char **out, uint32_t *length)
{
    // A null text is reported as empty with length 0. The caller's buffer must have room for the
    // length plus the terminator; asking first with a null buffer yields the length needed.
    const uint32_t n = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    if ((mask & text_bit) && *out) {
        std::memcpy(*out, text ? text : "", n + 1);
        *length = n;
    } else if ((mask & length_bit) || (mask & text_bit)) {
        *length = n;
    }
}

// Compares without regard to case, and treats a null name and an empty one as equal, so a library
// registered without a file name can be found by either. A stored name of 35 characters is matched
// by its first 30 characters, but not by 29 of them nor by all 35.
bool names_equal(const char *stored, const char *name)
{
    if (!stored || !name)
        return (!stored || !*stored) && (!name || !*name);
    if (std::strlen(name) > kNameCompared)
        return false;
    return strncasecmp(stored, name, kNameCompared) == 0 && std::strlen(name) == std::min(std::strlen(stored), kNameCompared);
}

// Frees the cells but leaves their addresses in the list. The caller must drop the entries or the
// list at once, as depffclear and destroy_items do.
void free_items(ca_context *c, ca_list *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < calpnitems(c, list); ++i)
        dep_free(c, reinterpret_cast<void *>(calpitem(c, list, i)));
}

void destroy_items(ca_context *c, ca_list *list)
{
    if (!list)
        return;
    free_items(c, list);
    calpdestroy(c, list);
}

// The index must be within the list; the cell is read without a check.
int32_t item(ca_context *c, ca_list *list, int32_t i) { return *reinterpret_cast<int32_t *>(calpitem(c, list, i)); }

// Puts a value into a new cell that the list then owns. A nonzero result from calpinsert means the
// cell was not taken, so it is freed here.
bool append_item(ca_context *c, ca_list *list, int32_t value)
{
    auto *cell = static_cast<int32_t *>(dep_alloc(c, 4));
    if (!cell)
        return false;
    *cell = value;
    if (calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(cell))) {
        dep_free(c, cell);
        return false;
    }
    return true;
}

// Removes handles until the table finds none for the object. This has to happen before the record
// is freed: a later record could be given the same address, and an old number would then name the
// wrong one.
void forget_object(dep_session *session, int32_t kind, const void *object)
{
    if (!session)
        return;
    dep_session_context *cx = dep_cx(session);
    while (const int32_t h = dep_host_handle_find(cx, kind, object))
        dep_host_handle_forget(cx, h);
}

} // namespace

// Builds a library record from the request; mask bits 0x01 and 0x04 bring the directory and file
// name, 0x02 and 0x08 say that their lengths are given. Without a session the record stands in no
// list and the caller alone holds it.
dep_ff_library *depfgcreate(ca_context *c, dep_session *session, depfg_request *r)
{
    auto *lib = static_cast<dep_ff_library *>(dep_alloc(c, sizeof(dep_ff_library)));
    if (!lib)
        return nullptr;
    // The zeroed fields let depfgdestroy work on a record that is only partly built.
    std::memset(lib, 0, sizeof *lib);
    lib->session = session;
    if (!(lib->functions = calpcreate(c, 0, nullptr))) {
        dep_free(c, lib);
        return nullptr;
    }
    if (r && (r->mask & 0x01))
        lib->directory = copy_text(c, r->directory, r->directory_length, (r->mask & 0x02) != 0);
    if (r && (r->mask & 0x04))
        lib->file_name = copy_text(c, r->file_name, r->file_name_length, (r->mask & 0x08) != 0);
    // A nonzero result means the list did not take the record, so it is destroyed with a null
    // session, which skips the search in that list.
    if (session && calpinsert(c, dep_cx(session)->ff_libraries, -2, reinterpret_cast<uintptr_t>(lib))) {
        depfgdestroy(c, nullptr, lib);
        return nullptr;
    }
    return lib;
}

// Unlinks, closes, and frees the library with its functions. Pass a null session when the record
// is in no list or has already been taken out of it.
uint32_t depfgdestroy(ca_context *c, dep_session *session, dep_ff_library *lib)
{
    if (!lib)
        return 0;
    if (session) {
        ca_list *list = dep_cx(session)->ff_libraries;
        const int32_t at = calpfind(c, list, reinterpret_cast<uintptr_t>(lib));
        if (at >= 0)
            calpdelete(c, list, at);
    }
    dep_free(c, lib->directory);
    dep_free(c, lib->file_name);
    if (lib->module && lib->open_count != 0) {
        sdeffcloselibrary(lib->module);
        --lib->open_count;
    }
    // depffdestroy takes the function out of this very list, so item 0 is a new one each round and
    // the loop ends when the list is empty.
    while (lib->functions && calpnitems(c, lib->functions) > 0)
        depffdestroy(c, reinterpret_cast<dep_ff_function *>(calpitem(c, lib->functions, 0)));
    if (lib->functions)
        calpdestroy(c, lib->functions);
    // Uses the session stored in the record, not the parameter, so handles are forgotten even when
    // the caller passed a null session to skip the list.
    forget_object(lib->session, DEP_HOST_FF_LIBRARY, lib);
    dep_free(c, lib);
    return 0;
}

// Returns the first library whose file name matches; the directory plays no part. A missing list
// pushes an error, while an unknown name just gives null and leaves the reaction to the caller.
dep_ff_library *depfgfind(ca_context *c, dep_session *session, const char *file_name)
{
    ca_list *list = session ? dep_cx(session)->ff_libraries : nullptr;
    if (!list) {
        caxer0push(c, DEPFG_ERR_FIND);
        return nullptr;
    }
    for (int32_t i = 0; i < calpnitems(c, list); ++i) {
        auto *lib = reinterpret_cast<dep_ff_library *>(calpitem(c, list, i));
        if (names_equal(lib->file_name, file_name))
            return lib;
    }
    return nullptr;
}

uint32_t depfgget(ca_context *, dep_ff_library *lib, depfg_request *r)
{
    get_text(lib->directory, r->mask, 0x01, 0x02, &r->directory, &r->directory_length);
    get_text(lib->file_name, r->mask, 0x04, 0x08, &r->file_name, &r->file_name_length);
    // Hands out the record's own list, not a copy. It remains owned by the library and changes as
    // functions are registered or destroyed.
    if (r->mask & 0x10)
        r->functions = lib->functions;
    return 0;
}

// Replaces the directory only; the file name is what depfgfind searches by and stays fixed. A null
// directory in the request removes the stored one.
uint32_t depfgset(ca_context *c, dep_ff_library *lib, depfg_request *r)
{
    if (r->mask & 0x01) {
        char *copy = copy_text(c, r->directory, r->directory_length, (r->mask & 0x02) != 0);
        // The new copy is made before the old text is freed, so a failed allocation leaves the
        // record as it was. A null copy is a failure only when there was text to copy.
        if (r->directory && !copy)
            return caxercode(c);
        dep_free(c, lib->directory);
        lib->directory = copy;
    }
    return 0;
}

// Creates a function record and adds it to the library's list. The three parameter lists start
// empty and are filled later by dedffrparameter.
dep_ff_function *depffcreate(ca_context *c, dep_ff_library *lib, depff_request *r)
{
    auto *f = static_cast<dep_ff_function *>(dep_alloc(c, sizeof(dep_ff_function)));
    if (!f)
        return nullptr;
    std::memset(f, 0, sizeof *f);
    f->library = lib;
    f->modes = calpcreate(c, 0, nullptr);
    f->types = calpcreate(c, 0, nullptr);
    f->sizes = calpcreate(c, 0, nullptr);
    bool ok = f->modes && f->types && f->sizes;
    // Copying a null name gives null, so a request that sets the name bit without a name fails
    // just as a failed allocation does.
    if (ok && (r->mask & 0x001))
        ok = (f->name = copy_text(c, r->name, r->name_length, (r->mask & 0x002) != 0)) != nullptr;
    if (r->mask & 0x004)
        f->return_mode = r->return_mode;
    if (r->mask & 0x008)
        f->return_type = r->return_type;
    if (r->mask & 0x080)
        f->calling_option = r->calling_option;
    if (!ok || (lib && calpinsert(c, lib->functions, -2, reinterpret_cast<uintptr_t>(f)))) {
        // The function is not in the library's list at this point. Clearing the link keeps
        // depffdestroy from searching that list and the handle table for it.
        f->library = nullptr;
        depffdestroy(c, f);
        return nullptr;
    }
    return f;
}

// Frees the function's name and parameter lists, then removes it from its library and from the
// handle table before the record itself goes. A record without a library skips both removals.
uint32_t depffdestroy(ca_context *c, dep_ff_function *f)
{
    if (!f)
        return 0;
    dep_free(c, f->name);
    destroy_items(c, f->modes);
    destroy_items(c, f->types);
    destroy_items(c, f->sizes);
    if (dep_ff_library *lib = f->library) {
        const int32_t at = calpfind(c, lib->functions, reinterpret_cast<uintptr_t>(f));
        if (at >= 0)
            calpdelete(c, lib->functions, at);
        forget_object(lib->session, DEP_HOST_FF_FUNCTION, f);
    }
    dep_free(c, f);
    return 0;
}

// Empties the description but keeps the record, its place in the library and its handle, so a
// number that Quarro code already holds remains valid when the function is registered again.
uint32_t depffclear(ca_context *c, dep_ff_function *f)
{
    dep_free(c, f->name);
    f->name = nullptr;
    for (ca_list *list : {f->modes, f->types, f->sizes}) {
        // The cells are freed first and the entries, which now point to freed memory, are removed
        // right after. The lists themselves stay, ready for append_item.
        free_items(c, list);
        while (list && calpnitems(c, list) > 0)
            calpdelete(c, list, -1);
    }
    f->entry = nullptr;
    f->return_mode = f->return_type = f->argument_bytes = f->calling_option = 0;
    return 0;
}

dep_ff_function *depfffind(dep_session *session, dep_ff_library *lib, const char *name)
{
    if (!lib || !lib->functions) {
        if (session)
            caxer0push(dep_cx(session)->context, DEPFF_ERR_FIND);
        return nullptr;
    }
    // The library's own session is preferred for the context. When the library has none, the
    // session parameter must not be null.
    ca_context *c = dep_cx(lib->session ? lib->session : session)->context;
    for (int32_t i = 0; i < calpnitems(c, lib->functions); ++i) {
        auto *f = reinterpret_cast<dep_ff_function *>(calpitem(c, lib->functions, i));
        if (names_equal(f->name, name))
            return f;
    }
    return nullptr;
}

// Copies the scalars and the name into the request, but library, modes, types and sizes come back
// as the record's own pointers, which the caller must not free.
uint32_t depffget(ca_context *, dep_ff_function *f, depff_request *r)
{
    get_text(f->name, r->mask, 0x001, 0x002, &r->name, &r->name_length);
    if (r->mask & 0x004)
        r->return_mode = f->return_mode;
    if (r->mask & 0x008)
        r->return_type = f->return_type;
    if (r->mask & 0x040)
        r->library = f->library;
    if (r->mask & 0x010)
        r->modes = f->modes;
    if (r->mask & 0x020)
        r->types = f->types;
    if (r->mask & 0x100)
        r->sizes = f->sizes;
    if (r->mask & 0x080)
        r->calling_option = f->calling_option;
    return 0;
}

uint32_t depffset(ca_context *c, dep_ff_function *f, depff_request *r)
{
    if (r->mask & 0x001) {
        // The name must end in a zero here: name_length is not read, unlike in depffcreate.
        char *copy = copy_text(c, r->name, 0, false);
        if (r->name && !copy)
            return caxercode(c);
        dep_free(c, f->name);
        f->name = copy;
    }
    if (r->mask & 0x080)
        f->calling_option = r->calling_option;
    if (r->mask & 0x004)
        f->return_mode = r->return_mode;
    if (r->mask & 0x008)
        f->return_type = r->return_type;
    // The record takes over the lists passed in the request and destroys its old ones with their
    // cells. A list passed here must therefore not be the one the record already holds, and the
    // caller must not free it afterwards.
    if (r->mask & 0x010) {
        destroy_items(c, f->modes);
        f->modes = r->modes;
    }
    if (r->mask & 0x020) {
        destroy_items(c, f->types);
        f->types = r->types;
    }
    if (r->mask & 0x100) {
        destroy_items(c, f->sizes);
        f->sizes = r->sizes;
    }
    return 0;
}

void dep_ff_libraries_free(dep_session_context *cx)
{
    ca_context *c = cx->context;
    // Takes the first library out of the list each round until none is left. The empty list itself
    // is not destroyed here.
    while (cx->ff_libraries && calpnitems(c, cx->ff_libraries) > 0) {
        auto *lib = reinterpret_cast<dep_ff_library *>(calpitem(c, cx->ff_libraries, 0));
        // The host-object table is gone by now.
        lib->session = nullptr;
        // Unlinked here because the null session passed next makes depfgdestroy leave the list
        // alone. Without this step item 0 would be a freed record in the next round.
        calpdelete(c, cx->ff_libraries, 0);
        depfgdestroy(c, nullptr, lib);
    }
}

// ---- ZQN_FFI

double dep_number_to_double(const uint8_t *counted)
{
    // Turns a NUMBER into a double by writing its decimal digits as a fraction with an exponent
    // and parsing that text. Digits 125 with exponent 2 become 0.125e2, which reads as 12.5.
    char digits[48];
    int exponent = 0;
    bool negative = false;
    // A negative count stands for an infinite value, whose sign comes from the flag, and a count
    // of 0 stands for zero. Neither has digits to parse.
    const int n = numdate::evn_to_decimal(counted, digits, &exponent, &negative);
    if (n <= 0)
        return n < 0 ? (negative ? -HUGE_VAL : HUGE_VAL) : 0.0;
    digits[n] = '\0';
    char text[80];
    std::snprintf(text, sizeof text, "%s0.%se%d", negative ? "-" : "", digits, exponent);
    return std::strtod(text, nullptr);
}

// Goes through decimal text, so the precision decides what survives. Callers use 9 digits for a
// float and 17 for a double, enough to get the same binary value back; the float nearest 0.1 is
// written as 0.100000001.
bool dep_double_to_number(double value, int precision, uint8_t out[numdate::EVN_VALUE_SIZE])
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    size_t consumed = 0;
    return numdate::evn_from_text(text, std::strlen(text), out, &consumed) >= 0 && consumed > 0;
}

namespace {

// Codes 1 to 6 are values and 16 to 22 are pointers, so bit 0x10 tells them apart. Code 0 is void:
// not accepted for a parameter, and as a return type it means that there is no result.
bool is_c_type(int32_t t) { return (t >= 1 && t <= 6) || (t >= 16 && t <= 22); }
// Sizes in the argument count, not in memory: a float (5) counts 8 like a double, and a pointer
// counts 4. Parameters of types 3, 6 and 17 give 4 + 8 + 4 = 16 bytes, passed to sdeffcall as 4
// words.
int32_t size_of(int32_t t) { return t == 5 || t == 6 ? 8 : 4; }
// The Quarro type that stands for a C type unless the caller names one.
int32_t default_quarro_type(int32_t t)
{
    // Indexed by C type code: 17 (character pointer) gives 3, VARCHAR2; 5 (float) gives 2, NUMBER;
    // 16 (untyped pointer) gives 4, the package's pointer type.
    static const int32_t table[23] = {0, 3, 1, 1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 1, 1, 1, 2, 2};
    return t >= 0 && t <= 22 ? table[t] : 0;
}

struct ffi_call_state {
    void *call;
    ca_context *c = nullptr;
    dep_session_context *cx = nullptr;
    dep_session *session = nullptr;
};

// Fills the state that the helpers below share. It returns false when the call has no session, and
// the interface functions then return without raising, since handles and libraries hang on the
// session.
bool begin(void *call, ffi_call_state *s)
{
    s->call = call;
    depcr_request r{};
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    s->c = r.context;
    s->session = r.session;
    s->cx = r.session ? dep_cx(r.session) : nullptr;
    return s->cx != nullptr;
}

// Pushes the code if there is one, then raises FFI_ERROR. Control comes back to the interface
// function, which must itself return or go on to store a null result.
void raise(ffi_call_state &s, uint32_t code = 0, const char *text = nullptr)
{
    if (code)
        text ? caxer1push(s.c, code, text) : caxer0push(s.c, code);
    depcrraise(s.call, FFI_ERROR);
}

// A CHAR argument: false when null; refused (and false) past the longest name.
bool text_of(ffi_call_state &s, dep_argword *w, uint32_t i, std::string *out, int32_t mode = DEP_MODE_IN)
{
    // The text is copied into the string and the fetched one freed, so the caller has nothing to
    // release. Length is not limited here; callers that need a limit compare the size with
    // kLongestName.
    depch_request r{};
    r.mask = 0x1 | 0x2;
    if (depchget(s.c, w, i, mode, &r) != 0 || r.null_flag || !r.text)
        return false;
    out->assign(r.text, r.length);
    depcxtfree(s.c, 0, r.text);
    return true;
}

// A null argument reads as 0. Callers for which null and 0 differ pass a flag to tell them apart,
// the others pass nullptr.
int32_t integer_of(ffi_call_state &s, dep_argword *w, uint32_t i, bool *null)
{
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    depbiget(s.c, w, i, DEP_MODE_IN, &r);
    if (null)
        *null = r.null_flag != 0;
    return r.null_flag ? 0 : r.value;
}

void set_handle(ffi_call_state &s, dep_argword *w, uint32_t i, int32_t mode, int32_t handle)
{
    // Setting a value clears the null indicator, so a null handle sets the indicator alone.
    depbi_request r{};
    r.mask = handle == 0 ? 0x1 : 0x2;
    r.null_flag = handle == 0;
    r.value = handle;
    depbiset(s.c, w, i, mode, &r);
}

// The lookup names the kind, so a function's handle given where a library's is expected does not
// match. A null argument gives the same null result as an unknown number.
dep_ff_library *library_of(ffi_call_state &s, dep_argword *w, uint32_t i)
{
    bool null = false;
    const int32_t h = integer_of(s, w, i, &null);
    return null ? nullptr : static_cast<dep_ff_library *>(dep_host_handle_object(s.cx, DEP_HOST_FF_LIBRARY, h));
}

dep_ff_function *function_of(ffi_call_state &s, dep_argword *w, uint32_t i)
{
    bool null = false;
    const int32_t h = integer_of(s, w, i, &null);
    return null ? nullptr : static_cast<dep_ff_function *>(dep_host_handle_object(s.cx, DEP_HOST_FF_FUNCTION, h));
}

// An object that already has a handle gets the same number again, so repeated finds and calls do
// not fill the table. 0 means a null object or that no handle could be made.
int32_t handle_for(ffi_call_state &s, int32_t kind, void *object)
{
    if (!object)
        return 0;
    if (const int32_t h = dep_host_handle_find(s.cx, kind, object))
        return h;
    return dep_host_handle_new(s.cx, kind, object);
}

// NUMBER and the machine's floating point, through the decimal text of each.
// A NUMBER argument as a double; false when it is null.
bool real_of(ffi_call_state &s, dep_argword *w, uint32_t i, int32_t mode, double *out)
{
    // On a failed fetch the output is left untouched; on a null NUMBER it is set to 0. The fetched
    // value is freed after conversion.
    depnu_request r{};
    r.mask = 0x1 | 0x2;
    if (depnuget(s.c, w, i, mode, &r) != 0)
        return false;
    *out = 0;
    if (r.null_flag || !r.value)
        return false;
    *out = dep_number_to_double(r.value);
    dep_free(s.c, r.value);
    return true;
}

void set_real(ffi_call_state &s, dep_argword *w, uint32_t i, int32_t mode, double value, int precision)
{
    uint8_t number[numdate::EVN_VALUE_SIZE] = {};
    depnu_request r{};
    r.mask = 0x2 | 0x40;
    r.frame = s.call;
    // A value with no NUMBER form is stored as null instead of raising. The null bit is set only
    // in that case, so the normal path sets a value alone.
    if (dep_double_to_number(value, precision, number))
        r.value = number;
    else
        r.mask |= 0x1, r.null_flag = 1;
    depnuset(s.c, w, i, mode, &r);
}

void set_integer(ffi_call_state &s, dep_argword *w, uint32_t i, int32_t mode, int32_t value)
{
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    r.value = value;
    depbiset(s.c, w, i, mode, &r);
}

// A null pointer stores NULL. Otherwise the text must end in a zero, as no length is passed.
void set_chars(ffi_call_state &s, dep_argword *w, uint32_t i, int32_t mode, const char *text)
{
    depch_request r{};
    r.mask = 0x1 | 0x2 | 0x20;
    r.null_flag = text == nullptr;
    r.text = const_cast<char *>(text);
    r.frame = s.call;
    depchset(s.c, w, i, mode, &r);
}

// The argument kinds of a parameter of C type t, as the call's vector lays them out.
depcr_param param_of(int32_t t)
{
    // A C value is a plain IN parameter. A C pointer becomes IN OUT, because the callee may write
    // through it and dedffcallforeign copies the result back. Codes 21 and 22 take the default.
    switch (t) {
    case 1:
        return {DEP_ARG_CHAR, DEP_MODE_IN};
    case 2: case 3: case 4:
        return {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN};
    case 5: case 6:
        return {DEP_ARG_NUMBER, DEP_MODE_IN};
    case 16: case 18: case 19: case 20:
        return {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN_OUT};
    case 17:
        return {DEP_ARG_CHAR, DEP_MODE_IN_OUT};
    default:
        return {DEP_ARG_NUMBER, DEP_MODE_IN_OUT};
    }
}

depcr_param result_of(int32_t t)
{
    // A pointer result other than 16 is declared as the value it points to: 17 as CHAR, 21 and 22
    // as NUMBER, 18 to 20 as an integer. Code 16 is an integer because it comes back as a handle.
    if (t == 1 || t == 17)
        return {DEP_ARG_CHAR, DEP_MODE_OUT};
    if (t == 5 || t == 6 || t == 21 || t == 22)
        return {DEP_ARG_NUMBER, DEP_MODE_OUT};
    return {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT};
}

// An IN parameter of kind CHAR or NUMBER takes one word of the vector and the rest take two. This
// fixes the indexes used below: in dedffrfunction the kinds integer, CHAR, integer, integer OUT
// start at words 0, 2, 3 and 5, 7 words in all.
uint32_t words_of(const depcr_param &p) { return (p.type == DEP_ARG_CHAR || p.type == DEP_ARG_NUMBER) && p.mode == DEP_MODE_IN ? 1 : 2; }

// Reads the call's arguments into w, whose size in words is the capacity. On failure the error is
// already raised and the caller only has to return.
bool load(ffi_call_state &s, uint32_t arguments, const depcr_param *params, int32_t count, dep_argword *w,
          uint32_t capacity)
{
    if (depcrload(s.call, arguments, params, count, w, capacity) != 0) {
        raise(s);
        return false;
    }
    return true;
}

} // namespace

// Registers a library by file name or reuses the record of that name, loads it, and returns its
// handle. Each successful call adds one to open_count, which dedffunloadlibrary takes back one at
// a time.
void dedffrlibrary(void *call, uint32_t arguments)
{
    ffi_call_state s;
    if (!begin(call, &s))
        return;
    const depcr_param params[3] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    if (!load(s, arguments, params, 3, w, 4))
        return;
    std::string directory, name;
    const bool has_directory = text_of(s, w, 0, &directory), has_name = text_of(s, w, 1, &name);
    // The result is still set and stored on this path, so that the OUT parameter holds NULL after
    // the error.
    if (directory.size() > kLongestName || name.size() > kLongestName) {
        raise(s);
        set_handle(s, w, 2, DEP_MODE_OUT, 0);
        depcrstore(call, arguments, params, 3, w);
        return;
    }
    dep_ff_library *lib = depfgfind(s.c, s.session, has_name ? name.c_str() : nullptr);
    if (!lib) {
        depfg_request r{};
        r.mask = 0x01 | 0x04;
        r.directory = has_directory ? directory.data() : nullptr;
        r.file_name = has_name ? name.data() : nullptr;
        lib = depfgcreate(s.c, s.session, &r);
    } else if (has_directory != (lib->directory != nullptr) ||
               (has_directory && strcasecmp(directory.c_str(), lib->directory) != 0)) {
        depfg_request r{};
        r.mask = 0x01;
        r.directory = has_directory ? directory.data() : nullptr;
        depfgset(s.c, lib, &r);
        // The directory has changed, so the module opened from the former one is closed before the
        // load below puts another in its place.
        if (lib->module && lib->open_count > 0) {
            sdeffcloselibrary(lib->module);
            --lib->open_count;
        }
    }
    int32_t handle = 0;
    if (lib) {
        // The directory and the name run together, as the platform joins them: a directory
        // meant as one ends in its separator.
        std::string path = (lib->directory ? std::string(lib->directory) : std::string()) +
                           (lib->file_name ? lib->file_name : "");
        for (char &ch : path)
            if (ch == '\\')
                ch = '/';
        void *module = sdeffopenlibrary(path.empty() ? nullptr : path.c_str());
        if (!module) {
            // A library that cannot be loaded does not stay registered. This holds for a record
            // found above as well as for a new one, and its functions and handles go with it. The
            // path is a separate string, so it can still be named in the error.
            depfgdestroy(s.c, s.session, lib);
            raise(s, DEDFF_ERR_LOAD, path.c_str());
        } else {
            lib->module = module;
            ++lib->open_count;
            // If no handle can be made, the library remains registered and loaded; the caller gets
            // the error and a null handle.
            if (!(handle = handle_for(s, DEP_HOST_FF_LIBRARY, lib)))
                raise(s);
        }
    } else {
        raise(s);
    }
    set_handle(s, w, 2, DEP_MODE_OUT, handle);
    depcrstore(call, arguments, params, 3, w);
}

// Looks a library up by name without loading it. An unloaded library keeps its record, so it is
// still found here, but its functions cannot be called until it is loaded again.
void dedffflibrary(void *call, uint32_t arguments)
{
    ffi_call_state s;
    if (!begin(call, &s))
        return;
    const depcr_param params[2] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[3] = {};
    if (!load(s, arguments, params, 2, w, 3))
        return;
    std::string name;
    const bool has_name = text_of(s, w, 0, &name);
    dep_ff_library *lib = name.size() > kLongestName ? nullptr : depfgfind(s.c, s.session, has_name ? name.c_str() : nullptr);
    const int32_t handle = lib ? handle_for(s, DEP_HOST_FF_LIBRARY, lib) : 0;
    if (!handle)
        raise(s);
    set_handle(s, w, 1, DEP_MODE_OUT, handle);
    depcrstore(call, arguments, params, 2, w);
}

// Undoes one load. The record, its functions and the handles stay, and a further call on a library
// with no open load does nothing.
void dedffunloadlibrary(void *call, uint32_t arguments)
{
    ffi_call_state s;
    if (!begin(call, &s))
        return;
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[2] = {};
    if (!load(s, arguments, params, 1, w, 2))
        return;
    dep_ff_library *lib = library_of(s, w, 0);
    if (!lib) {
        raise(s, DEDFF_ERR_NO_LIBRARY);
        return;
    }
    if (lib->module && lib->open_count > 0) {
        sdeffcloselibrary(lib->module);
        // A library unloaded to the last load keeps no entry a call could reach.
        if (--lib->open_count == 0)
            for (int32_t i = 0; i < calpnitems(s.c, lib->functions); ++i)
                reinterpret_cast<dep_ff_function *>(calpitem(s.c, lib->functions, i))->entry = nullptr;
    }
}

// Describes a function and looks up its entry in the loaded module. Parameters and return type
// come afterwards, through dedffrparameter and dedffrreturn on the handle returned here.
void dedffrfunction(void *call, uint32_t arguments)
{
    ffi_call_state s;
    if (!begin(call, &s))
        return;
    const depcr_param params[4] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[7] = {};
    if (!load(s, arguments, params, 4, w, 7))
        return;
    int32_t handle = 0;
    dep_ff_library *lib = library_of(s, w, 0);
    std::string name;
    bool null_convention = false;
    const int32_t convention = integer_of(s, w, 3, &null_convention);
    if (!lib) {
        raise(s, DEDFF_ERR_NO_LIBRARY);
    } else if (!text_of(s, w, 2, &name) || name.size() > kLongestName) {
        raise(s);
    } else {
        dep_ff_function *f = depfffind(s.session, lib, name.c_str());
        if (f) {
            // Registered again: its description starts afresh.
            depffclear(s.c, f);
            depff_request r{};
            r.mask = 0x001;
            r.name = name.data();
            depffset(s.c, f, &r);
        } else {
            depff_request r{};
            r.mask = 0x001;
            r.name = name.data();
            f = depffcreate(s.c, lib, &r);
        }
        if (f) {
            f->calling_option = null_convention ? 0 : convention;
            // After the last unload lib->module may still hold the old address, so null is passed
            // in its place.
            void *module = lib->open_count > 0 ? lib->module : nullptr;
            f->entry = sdeffgetfunction(s.c, module, name.c_str(), f->calling_option);
            // A second try with an underscore in front, for modules that export their C names that
            // way: calc is then sought as _calc.
            if (!f->entry)
                f->entry = sdeffgetfunction(s.c, module, ("_" + name).c_str(), f->calling_option);
            // A function without an entry is not kept, even if it had been registered before; its
            // old handle stops being valid too. The name for the error comes from the local
            // string, not from the freed record.
            if (!f->entry) {
                depffdestroy(s.c, f);
                caxer3push(s.c, DEDFF_ERR_ENTRY, name.c_str(), lib->directory ? lib->directory : "",
                           lib->file_name ? lib->file_name : "");
                raise(s);
            } else if (!(handle = handle_for(s, DEP_HOST_FF_FUNCTION, f))) {
                raise(s);
            }
        } else {
            raise(s);
        }
    }
    set_handle(s, w, 5, DEP_MODE_OUT, handle);
    depcrstore(call, arguments, params, 4, w);
}

void dedffffunction(void *call, uint32_t arguments)
{
    ffi_call_state s;
    if (!begin(call, &s))
        return;
    const depcr_param params[4] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[6] = {};
    if (!load(s, arguments, params, 4, w, 6))
        return;
    dep_ff_library *lib = library_of(s, w, 0);
    std::string library_name, name;
    // The library name counts only when the handle argument is null or names no library; with a
    // valid handle it is not even read.
    if (!lib && text_of(s, w, 2, &library_name) && library_name.size() <= kLongestName)
        lib = depfgfind(s.c, s.session, library_name.c_str());
    dep_ff_function *f = nullptr;
    if (lib && text_of(s, w, 3, &name) && name.size() <= kLongestName)
        f = depfffind(s.session, lib, name.c_str());
    const int32_t handle = f ? handle_for(s, DEP_HOST_FF_FUNCTION, f) : 0;
    if (!handle)
        raise(s);
    set_handle(s, w, 4, DEP_MODE_OUT, handle);
    depcrstore(call, arguments, params, 4, w);
}

// Adds one parameter to the end of the function's description. The order of these calls is the
// order in which dedffcallforeign passes the arguments.
void dedffrparameter(void *call, uint32_t arguments)
{
    ffi_call_state s;
    if (!begin(call, &s))
        return;
    const depcr_param params[3] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[6] = {};
    if (!load(s, arguments, params, 3, w, 6))
        return;
    dep_ff_function *f = function_of(s, w, 0);
    if (!f) {
        raise(s, DEDFF_ERR_NO_FUNCTION);
        return;
    }
    bool null_type = false, null_quarro = false;
    const int32_t c_type = integer_of(s, w, 2, &null_type);
    int32_t quarro = integer_of(s, w, 4, &null_quarro);
    if (null_type || !is_c_type(c_type)) {
        raise(s, DEDFF_ERR_C_TYPE);
        return;
    }
    if (null_quarro)
        quarro = default_quarro_type(c_type);
    const int32_t size = size_of(c_type);
    // Tested before anything is appended, so a refused parameter leaves the description unchanged.
    // At 236 bytes a 4-byte parameter still fits, making exactly 240, while an 8-byte one is
    // refused.
    if (f->argument_bytes + size > kMaxArgumentBytes) {
        raise(s, DEDFF_ERR_ARGUMENT_BYTES);
        return;
    }
    if (!append_item(s.c, f->modes, quarro) || !append_item(s.c, f->types, c_type) || !append_item(s.c, f->sizes, size)) {
        raise(s);
        return;
    }
    f->argument_bytes += size;
}

void dedffrreturn(void *call, uint32_t arguments)
{
    ffi_call_state s;
    if (!begin(call, &s))
        return;
    const depcr_param params[3] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[6] = {};
    if (!load(s, arguments, params, 3, w, 6))
        return;
    dep_ff_function *f = function_of(s, w, 0);
    if (!f) {
        raise(s, DEDFF_ERR_NO_FUNCTION);
        return;
    }
    bool null_type = false, null_quarro = false;
    const int32_t c_type = integer_of(s, w, 2, &null_type);
    const int32_t quarro = integer_of(s, w, 4, &null_quarro);
    // A null type means no result, which makes the function a procedure. Another code is stored
    // unchecked; dedffcallforeign refuses a bad one with DEDFF_ERR_RETURN_TYPE.
    f->return_type = null_type ? 0 : c_type;
    f->return_mode = null_quarro ? default_quarro_type(f->return_type) : quarro;
}

// Calls a registered function: builds the parameter layout from its description, converts Quarro
// values to C, calls, then stores the result and what the callee changed. An error on the way
// returns before depcrstore, so the caller's variables are not written.
void dedffcallforeign(void *call, uint32_t arguments)
{
    ffi_call_state s;
    if (!begin(call, &s))
        return;
    // The handle first: it says how the rest of the vector is laid out.
    const depcr_param first[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword head[2] = {};
    if (!load(s, arguments, first, 1, head, 2))
        return;
    dep_ff_function *f = function_of(s, head, 0);
    // A known function may still be uncallable, because it has no entry or its library is
    // unloaded. That raises FFI_ERROR alone; an unknown handle adds its own code.
    if (!f || !f->entry || !f->library || f->library->open_count <= 0) {
        raise(s, f ? 0u : DEDFF_ERR_NO_FUNCTION);
        return;
    }
    const int32_t count = calpnitems(s.c, f->types);
    // Element 0 describes the handle, so parameter i of the C function is params[i + 1] from here
    // on.
    std::vector<depcr_param> params(1, first[0]);
    for (int32_t i = 0; i < count; ++i)
        params.push_back(param_of(item(s.c, f->types, i)));
    const bool has_result = f->return_type != 0;
    if (has_result)
        params.push_back(result_of(f->return_type));
    // The vector length depends on the kinds. For one double parameter and an int result it is 2 +
    // 1 + 2 = 5 words: handle at 0, parameter at 2, result at 3.
    uint32_t total = 0;
    for (const depcr_param &p : params)
        total += words_of(p);
    std::vector<dep_argword> w(total + 1);
    if (!load(s, arguments, params.data(), static_cast<int32_t>(params.size()), w.data(), total + 1))
        return;

    // Arguments, in registration order; the blocks of pointer parameters live to the copy-back.
    std::vector<sdeff_argument> args(static_cast<size_t>(count));
    std::vector<std::vector<char>> texts(static_cast<size_t>(count));
    std::vector<bool> null_text(static_cast<size_t>(count), false);
    union block { int16_t s; int32_t i; float f; double d; };
    // Sized in full before the loop, because the arguments keep addresses of these elements;
    // growing the vector later would leave those pointers dangling.
    std::vector<block> blocks(static_cast<size_t>(count));
    // The first two words belong to the function handle.
    uint32_t at = 2;
    int32_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t t = item(s.c, f->types, i);
        sdeff_argument &a = args[static_cast<size_t>(i)];
        a.type = t;
        a.pointer = nullptr;
        block &b = blocks[static_cast<size_t>(i)];
        switch (t) {
        case 1: {
            std::string text;
            // Only the first character is passed, sign-extended; a null or empty text passes 0.
            a.word = text_of(s, w.data(), at, &text) && !text.empty() ? static_cast<signed char>(text[0]) : 0;
            break;
        }
        case 2: case 3: case 4: {
            const int32_t v = integer_of(s, w.data(), at, nullptr);
            // A short keeps the low 16 bits, so 70000 is passed as 4464.
            a.word = t == 2 ? static_cast<int16_t>(v) : v;
            break;
        }
        case 5: case 6:
            real_of(s, w.data(), at, DEP_MODE_IN, &a.real);
            break;
        case 16: {
            bool null = false;
            const int32_t h = integer_of(s, w.data(), at, &null);
            // Null and 0 both pass a null pointer. Any other number must name a pointer the
            // session has handed out, otherwise the call is refused.
            a.pointer = null || h == 0 ? nullptr : dep_host_handle_object(s.cx, DEP_HOST_FF_POINTER, h);
            if (!null && h != 0 && !a.pointer) {
                raise(s);
                return;
            }
            break;
        }
        case 17: {
            depch_request r{};
            r.mask = 0x1 | 0x2 | 0x8;
            if (depchget(s.c, w.data(), at, DEP_MODE_IN_OUT, &r) != 0) {
                raise(s);
                return;
            }
            if (r.null_flag || !r.text) {
                // The callee gets a null pointer, and the flag makes the copy-back store NULL,
                // since this parameter has no buffer to read.
                null_text[static_cast<size_t>(i)] = true;
            } else {
                // Room for the longest value the variable takes, for a callee writing in place.
                std::vector<char> &copy = texts[static_cast<size_t>(i)];
                // A value of 5 characters in a variable that holds 100 gets 101 zeroed bytes, so
                // the text stays terminated if the callee extends it up to the variable's size.
                copy.assign(std::max<size_t>(r.length, r.maximum) + 1, '\0');
                std::memcpy(copy.data(), r.text, r.length);
                a.pointer = copy.data();
            }
            if (r.text)
                depcxtfree(s.c, 0, r.text);
            break;
        }
        case 18: case 19: case 20: {
            const int32_t v = integer_of(s, w.data(), at, nullptr);
            if (t == 18)
                b.s = static_cast<int16_t>(v);
            else
                b.i = v;
            a.pointer = &b;
            break;
        }
        case 21: case 22: {
            // Starts at 0 so that a null NUMBER reaches the callee as a pointer to 0.
            double v = 0;
            real_of(s, w.data(), at, DEP_MODE_IN_OUT, &v);
            if (t == 21)
                b.f = static_cast<float>(v);
            else
                b.d = v;
            a.pointer = &b;
            break;
        }
        default:
            raise(s, DEDFF_ERR_C_TYPE);
            return;
        }
        // Must advance by the same widths the vector was loaded with, or later arguments would be
        // read from the wrong words.
        at += words_of(params[static_cast<size_t>(i) + 1]);
        bytes += item(s.c, f->sizes, i);
    }
    // The result was added to params last, so its words follow those of the last parameter.
    const uint32_t result_at = at;
    // Refused before the call, so the callee does not run and cause its effects when its result
    // could not be converted.
    if (has_result && !is_c_type(f->return_type)) {
        raise(s, DEDFF_ERR_RETURN_TYPE);
        return;
    }
    uint8_t result[8] = {};
    if (sdeffcall(s.c, f->entry, args.data(), count, bytes / 4, f->return_type, 0, result) != 0) {
        raise(s);
        return;
    }
    if (has_result) {
        // The eight result bytes are read in the form the return type needs: the first four as a
        // word, or the whole as an address, float or double. Copying the bytes avoids reading the
        // array through a pointer of another type.
        int32_t word = 0;
        std::memcpy(&word, result, 4);
        void *address = nullptr;
        std::memcpy(&address, result, sizeof address);
        const int32_t t = f->return_type;
        switch (t) {
        case 1: {
            // The low byte becomes a one-character text; a zero byte is stored as NULL.
            const char one[2] = {static_cast<char>(word & 0xFF), 0};
            set_chars(s, w.data(), result_at, DEP_MODE_OUT, one[0] ? one : nullptr);
            break;
        }
        // Sign-extended from 16 bits: a result word of 0xFFFF gives -1.
        case 2: set_integer(s, w.data(), result_at, DEP_MODE_OUT, static_cast<int16_t>(word)); break;
        case 3: case 4: set_integer(s, w.data(), result_at, DEP_MODE_OUT, word); break;
        case 5: {
            float v = 0;
            std::memcpy(&v, result, 4);
            set_real(s, w.data(), result_at, DEP_MODE_OUT, v, 9);
            break;
        }
        case 6: {
            double v = 0;
            std::memcpy(&v, result, 8);
            set_real(s, w.data(), result_at, DEP_MODE_OUT, v, 17);
            break;
        }
        // The address gets a handle of its own kind, which can be passed back later as a parameter
        // of type 16. A null address has handle 0 and is stored as NULL.
        case 16: set_handle(s, w.data(), result_at, DEP_MODE_OUT, handle_for(s, DEP_HOST_FF_POINTER, address)); break;
        // A null address read through gives NULL, never a read of address 0.
        case 17: set_chars(s, w.data(), result_at, DEP_MODE_OUT, static_cast<const char *>(address)); break;
        // The value is read once, right after the call, and Quarro code receives the number, not
        // the address. A null address sets the null indicator.
        case 18: case 19: case 20:
            if (!address)
                set_handle(s, w.data(), result_at, DEP_MODE_OUT, 0);
            else
                set_integer(s, w.data(), result_at, DEP_MODE_OUT,
                            t == 18 ? *static_cast<const int16_t *>(address) : *static_cast<const int32_t *>(address));
            break;
        // Types 21 and 22, pointers to float and double. The request prepared here is used only
        // for a null address, to store NULL.
        default: {
            depnu_request r{};
            r.mask = 0x1 | 0x40;
            r.null_flag = 1;
            r.frame = call;
            if (!address)
                depnuset(s.c, w.data(), result_at, DEP_MODE_OUT, &r);
            else if (t == 21)
                set_real(s, w.data(), result_at, DEP_MODE_OUT, *static_cast<const float *>(address), 9);
            else
                set_real(s, w.data(), result_at, DEP_MODE_OUT, *static_cast<const double *>(address), 17);
        }
        }
    }
    // Copy back what the callee may have changed.
    at = 2;
    // Walks the same words as the loop that filled the arguments. Parameters passed by value match
    // no branch and are only stepped over.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t t = item(s.c, f->types, i);
        const sdeff_argument &a = args[static_cast<size_t>(i)];
        const block &b = blocks[static_cast<size_t>(i)];
        // The callee received the pointer by value, so the same handle goes back. A handle of 0
        // returns as NULL.
        if (t == 16)
            set_handle(s, w.data(), at, DEP_MODE_IN_OUT, handle_for(s, DEP_HOST_FF_POINTER, a.pointer));
        else if (t == 17)
            set_chars(s, w.data(), at, DEP_MODE_IN_OUT, null_text[static_cast<size_t>(i)] ? nullptr : texts[static_cast<size_t>(i)].data());
        else if (t == 18)
            set_integer(s, w.data(), at, DEP_MODE_IN_OUT, b.s);
        else if (t == 19 || t == 20)
            set_integer(s, w.data(), at, DEP_MODE_IN_OUT, b.i);
        else if (t == 21)
            set_real(s, w.data(), at, DEP_MODE_IN_OUT, b.f, 9);
        else if (t == 22)
            set_real(s, w.data(), at, DEP_MODE_IN_OUT, b.d, 17);
        at += words_of(params[static_cast<size_t>(i) + 1]);
    }
    // Writes the result and the IN OUT values back to the caller. It comes last, once the result
    // and the changed values are all in the vector.
    depcrstore(call, arguments, params.data(), static_cast<int32_t>(params.size()), w.data());
}

namespace {

// Texts the generator writes for the package's codes.
const char *c_type_text(int32_t t)
{
    static const char *const texts[23] = {
        "zqn_ffi.c_void", "zqn_ffi.c_char", "zqn_ffi.c_short", "zqn_ffi.c_int", "zqn_ffi.c_long",
        "zqn_ffi.c_float", "zqn_ffi.c_double", "", "", "", "", "", "", "", "", "",
        "zqn_ffi.c_dvoid_ptr", "zqn_ffi.c_char_ptr", "zqn_ffi.c_short_ptr", "zqn_ffi.c_int_ptr",
        "zqn_ffi.c_long_ptr", "zqn_ffi.c_float_ptr", "zqn_ffi.c_double_ptr"};
    // Codes outside the table are written as the number itself would be refused: void.
    return t >= 0 && t <= 22 && *texts[t] ? texts[t] : texts[0];
}
const char *quarro_type_text(int32_t t)
{
    static const char *const texts[5] = {"zqn_ffi.qro_null", "zqn_ffi.qro_qro_integer", "zqn_ffi.qro_number",
                                         "zqn_ffi.qro_varchar2", "zqn_ffi.qro_qro_pointer"};
    return t >= 0 && t <= 4 ? texts[t] : texts[0];
}
// The type as written in a declaration, whereas quarro_type_text gives the package constant passed
// in a registration call.
const char *quarro_type_word(int32_t t)
{
    static const char *const words[5] = {"NULL", "QRO_INTEGER", "NUMBER", "VARCHAR2", "zqn_ffi.pointerType"};
    return t >= 0 && t <= 4 ? words[t] : words[0];
}
const char *convention_text(int32_t c) { return c == 1 ? "zqn_ffi.pascal_std" : "zqn_ffi.c_std"; }

constexpr size_t kTemplateRoom = 2047, kPackageName = 31;

// A template of the session's string resources, at most 2047 characters.
bool template_text(ffi_call_state &s, uint32_t number, std::string *out)
{
    // The resource text is copied and then freed here. On failure the output string keeps its
    // former contents.
    char *text = nullptr;
    uint32_t length = 0;
    if (depstfind(s.c, s.session, 0, number, &text, &length) != 0 || !text)
        return false;
    out->assign(text, std::min<size_t>(length, kTemplateRoom));
    dep_free(s.c, text);
    return true;
}

// `format` with the texts and integers, cut at `room` characters.
bool formatted(ffi_call_state &s, const std::string &format, std::initializer_list<const char *> texts,
               std::initializer_list<int32_t> integers, size_t room, std::string *out)
{
    // The texts must not be null, as their lengths are taken. The output may be the same string as
    // the format, since it is assigned only after the formatting is done.
    std::vector<const char *> strings(texts);
    std::vector<int32_t> numbers(integers);
    size_t need = format.size() + 1;
    for (const char *t : strings)
        need += std::strlen(t);
    // An int32_t needs at most 11 characters, as in -2147483648. Each text is counted once, so one
    // that appears several times in a template is passed that many times.
    for (size_t i = 0; i < numbers.size(); ++i)
        need += 12;
    // Formatted whole, then cut to the room of the text it stands for.
    std::vector<char> buffer(need);
    if (dexstprintf(s.c, buffer.data(), static_cast<uint32_t>(buffer.size()), format.c_str(), strings.data(),
                    static_cast<int32_t>(strings.size()), numbers.data(), static_cast<int32_t>(numbers.size())) != 0)
        return false;
    out->assign(buffer.data(), std::min(std::strlen(buffer.data()), room));
    return true;
}

} // namespace

// Writes a Quarro package that wraps the library's functions, filling in templates to build a
// specification and a body side by side, then compiles both. The body holds the handles, the
// wrappers, and start-up code that repeats the registrations.
void dedffgenforeign(void *call, uint32_t arguments)
{
    ffi_call_state s;
    if (!begin(call, &s))
        return;
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[3] = {};
    if (!load(s, arguments, params, 2, w, 3))
        return;
    dep_ff_library *lib = library_of(s, w, 0);
    if (!lib) {
        raise(s, DEDFF_ERR_NO_LIBRARY);
        return;
    }
    // These numbers select string templates through template_text. Some equal DEDFF_ERR_ codes
    // above, but those go to the error stack, so the two sets do not mix.
    enum : uint32_t {
        SPEC_HEAD = 0x19065281u, SPEC_END = 0x19065282u, BODY_HEAD = 0x19065283u, BODY_END = 0x19065284u,
        SPEC_FUNCTION = 0x19065285u, SPEC_PROCEDURE = 0x19065286u, BODY_FUNCTION = 0x19065287u,
        BODY_PROCEDURE = 0x19065288u, HANDLE_PARAMETER = 0x19065289u, DECLARATION = 0x1906528au,
        DECLARATION_MORE = 0x1906528bu, POINTER_MODE = 0x1906528cu, ARGUMENT = 0x1906528du,
        FUNCTION_HANDLE = 0x1906528eu, PACKAGE_NAME = 0x1906528fu, NO_BASE_NAME = 0x19065290u,
        REGISTER_LIBRARY = 0x19065291u, REGISTER_FUNCTION = 0x19065292u, REGISTER_PARAMETER = 0x19065293u,
        INITIALISATION = 0x19065294u, LIBRARY_HANDLE = 0x19065295u, REGISTER_RETURN = 0x19065296u
    };
    std::string t;
    auto fail = [&] { raise(s); };
    // The base name: the library name's leading run of name characters.
    std::string base;
    if (lib->file_name && *lib->file_name) {
        // The file name libm.so gives the base name libm. The cast to unsigned char is needed
        // because isalnum must not be given a negative value, and bytes from 0x80 up are kept as
        // part of the name.
        for (const char *p = lib->file_name; *p && base.size() < kPackageName; ++p) {
            const auto ch = static_cast<unsigned char>(*p);
            if (!(std::isalnum(ch) || ch == '_' || ch == '$' || ch == '#' || ch >= 0x80))
                break;
            base += *p;
        }
    } else if (template_text(s, NO_BASE_NAME, &t)) {
        base = t.substr(0, kPackageName);
    } else {
        return fail();
    }
    std::string package;
    // Without a package name argument the name is made from the base name by a template. Either
    // way it is cut to 31 characters.
    if (!text_of(s, w, 2, &package)) {
        if (!template_text(s, PACKAGE_NAME, &t) || !formatted(s, t, {base.c_str()}, {}, kPackageName, &package))
            return fail();
    }
    package = package.substr(0, kPackageName);
    std::string spec, body, piece;
    if (!template_text(s, SPEC_HEAD, &t) || !formatted(s, t, {package.c_str()}, {}, SIZE_MAX, &spec) ||
        !template_text(s, BODY_HEAD, &t) || !formatted(s, t, {package.c_str()}, {}, SIZE_MAX, &body))
        return fail();
    // Fetched once, before the loops, because they are used again for each parameter. The other
    // templates pass through t, which the next fetch overwrites.
    std::string handle_parameter, declaration, declaration_more, pointer_mode, argument;
    if (!template_text(s, HANDLE_PARAMETER, &handle_parameter) || !template_text(s, DECLARATION, &declaration) ||
        !template_text(s, DECLARATION_MORE, &declaration_more) || !template_text(s, POINTER_MODE, &pointer_mode) ||
        !template_text(s, ARGUMENT, &argument))
        return fail();
    const int32_t n = calpnitems(s.c, lib->functions);
    auto function_at = [&](int32_t i) { return reinterpret_cast<dep_ff_function *>(calpitem(s.c, lib->functions, i)); };
    if (!template_text(s, LIBRARY_HANDLE, &t) || !formatted(s, t, {base.c_str()}, {}, SIZE_MAX, &piece))
        return fail();
    body += piece;
    for (int32_t i = 0; i < n; ++i) {
        if (!template_text(s, FUNCTION_HANDLE, &t) || !formatted(s, t, {function_at(i)->name}, {}, SIZE_MAX, &piece))
            return fail();
        body += piece;
    }
    for (int32_t i = 0; i < n; ++i) {
        dep_ff_function *f = function_at(i);
        const int32_t k = calpnitems(s.c, f->types);
        // Each step's list is the format of the next, its continuation the place of the next
        // parameter.
        std::string declarations = k > 0 ? declaration : std::string(), arguments_list = k > 0 ? argument : std::string();
        // Each round fills the open place in the list and inserts a template for the next
        // parameter, which the next round formats. With three parameters, rounds 0 and 1 insert a
        // continuation and round 2 an empty text, which ends the list.
        for (int32_t p = 0; p < k; ++p) {
            const bool pointer = (item(s.c, f->types, p) & 0x10) != 0, last = p == k - 1;
            if (!formatted(s, declarations, {pointer ? pointer_mode.c_str() : "", quarro_type_word(item(s.c, f->modes, p)),
                                             last ? "" : declaration_more.c_str()},
                           {p}, kTemplateRoom, &declarations) ||
                !formatted(s, arguments_list, {last ? "" : argument.c_str()}, {p}, kTemplateRoom, &arguments_list))
                return fail();
        }
        // Without parameters the brackets and the comma after the handle parameter are left out.
        const char *open = k > 0 ? "(" : "", *close = k > 0 ? ")" : "", *comma = k > 0 ? ", " : "";
        const char *returns = quarro_type_word(f->return_mode);
        const bool function = f->return_type != 0;
        // The order and number of the texts must match the places in the chosen template. The
        // function forms differ from the procedure forms by the added return type.
        if (!template_text(s, function ? SPEC_FUNCTION : SPEC_PROCEDURE, &t) ||
            !(function ? formatted(s, t, {f->name, open, declarations.c_str(), close, returns}, {}, SIZE_MAX, &piece)
                       : formatted(s, t, {f->name, open, declarations.c_str(), close}, {}, SIZE_MAX, &piece)))
            return fail();
        spec += piece;
        // These point into strings of this round, which must not change until the body piece has
        // been formatted.
        const char *d = declarations.c_str(), *a = arguments_list.c_str(), *h = handle_parameter.c_str();
        if (!template_text(s, function ? BODY_FUNCTION : BODY_PROCEDURE, &t) ||
            !(function ? formatted(s, t, {f->name, h, comma, d, returns, f->name, f->name, open, d, close, returns,
                                          f->name, f->name, a},
                                   {}, SIZE_MAX, &piece)
                       : formatted(s, t, {f->name, h, comma, d, f->name, f->name, open, d, close, f->name, f->name, a},
                                   {}, SIZE_MAX, &piece)))
            return fail();
        body += piece;
    }
    if (!template_text(s, INITIALISATION, &t))
        return fail();
    body += t;
    if (!template_text(s, REGISTER_LIBRARY, &t) ||
        !formatted(s, t, {base.c_str(), lib->directory ? lib->directory : "", lib->file_name ? lib->file_name : ""}, {},
                   SIZE_MAX, &piece))
        return fail();
    body += piece;
    // Writes, for each function, its registration, its return type and then its parameters in list
    // order, so that running the package rebuilds the description with the arguments in the same
    // order.
    for (int32_t i = 0; i < n; ++i) {
        dep_ff_function *f = function_at(i);
        if (!template_text(s, REGISTER_FUNCTION, &t) ||
            !formatted(s, t, {f->name, base.c_str(), f->name, convention_text(f->calling_option)}, {}, SIZE_MAX, &piece))
            return fail();
        body += piece;
        if (!template_text(s, REGISTER_RETURN, &t) ||
            !formatted(s, t, {f->name, c_type_text(f->return_type), quarro_type_text(f->return_mode)}, {}, SIZE_MAX, &piece))
            return fail();
        body += piece;
        for (int32_t p = 0; p < calpnitems(s.c, f->types); ++p) {
            if (!template_text(s, REGISTER_PARAMETER, &t) ||
                !formatted(s, t, {f->name, c_type_text(item(s.c, f->types, p)), quarro_type_text(item(s.c, f->modes, p))},
                           {}, SIZE_MAX, &piece))
                return fail();
            body += piece;
        }
    }
    if (!template_text(s, SPEC_END, &t))
        return fail();
    spec += t;
    if (!template_text(s, BODY_END, &t))
        return fail();
    body += t;
    // Compiled as they are made, so that the package is there for the next unit that names it;
    // a specification made stays when its body cannot be.
    for (const std::string *text : {&spec, &body}) {
        // The program unit gets the text of the local string with its length. If creating or
        // compiling the specification fails, the body is not attempted.
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(text->c_str());
        r.main_length = static_cast<uint32_t>(text->size());
        dep_progunit *unit = deppucreate(s.c, s.session, &r);
        if (!unit || deppucompile(s.c, unit) != 0)
            return fail();
    }
}

namespace {

const depcd_row zqn_ffi_table[9] = {{dedffcallforeign, 0}, {dedffgenforeign, 0}, {dedffrfunction, 0},
                                    {dedffrlibrary, 0},    {dedffflibrary, 0},   {dedffffunction, 0},
                                    {dedffrparameter, 0},  {dedffrreturn, 0},    {dedffunloadlibrary, 0}};

} // namespace

int32_t dedffregistericds(dep_session *session)
{
    // The last argument is the number of rows in zqn_ffi_table and must change together with the
    // table's size.
    return dep_register_builtin_package(session, DEP_PACKAGE_ZQN_FFI, ZQN_FFI_INDEX, zqn_ffi_table, 9);
}
