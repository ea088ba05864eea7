// Built-in packages whose subprograms the host carries out: TOOL_ENV (the process environment)
// and TOOL_ERR (the session's error stack). A registration export compiles the package's
// Quarro source into the session's library once, under the package's name, and registers
// the package's interface table; compiled code then reaches the C functions below by their
// interface codes.
//
// Entry points: dedenregistericds, dedteregistericds; the interface functions dedenget,
// dedtecode, dedtemessage, dedteencode, dedtepop, dedteclear, dedtenerrors, dedtepusherr.
#include "model_internal.h"

#include "core.h"
#include "numdate.h"
#include "sulvane.h"

#include <cstring>
#include <string>

namespace {

enum : uint32_t { PACKAGE_TOOL_ENV = 0x1, PACKAGE_TOOL_ERR = 0x2 };
enum : uint32_t { DEP_ERR_PACKAGE_SOURCE = 0x191F2182u };

// Gives a compiled unit the package's name and puts it in the session's library, where the
// runtime finds a package that compiled code depends on.
void keep_in_library(runtime_session *s, library_unit *u, const char *name, uint8_t type)
{
    const auto length = static_cast<uint32_t>(std::strlen(name) + 1);
    auto *text = static_cast<char *>(hepgro(s, &u->heap, length));
    std::memcpy(text, name, length);
    u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
    *u->name = name_record{text, nullptr, nullptr, 0, type, 0};
    if (!u->parent)
        plpaia(s, plproo(s), u);
}

// Compiles the package `name` (its specification, then its body when it has one) into the
// session, once: 0, or the error code the compile left on the stack.
uint32_t load_package(dep_session *session, const char *name, uint32_t bit)
{
    dep_session_context *cx = dep_cx(session);
    if (cx->packages & bit)
        return 0;
    for (bool body : {false, true}) {
        const char *source = dep_package_source(name, body);
        if (!source)
            continue;
        library_unit *u = dep_compile_text(cx, nullptr, source);
        if (!u) {
            if (!caxernerrors(cx->context))
                caxer1push(cx->context, DEP_ERR_PACKAGE_SOURCE, name);
            return caxercode(cx->context);
        }
        keep_in_library(session, u, name, body ? 3 : 1);
    }
    cx->packages |= bit;
    return 0;
}

int32_t register_package(dep_session *session, const char *name, uint32_t bit, int32_t index, const depcd_row *table,
                         int32_t rows)
{
    if (uint32_t status = load_package(session, name, bit))
        return static_cast<int32_t>(status);
    return static_cast<int32_t>(depcxregistericds(session, index, table, rows));
}

ca_context *common_area(void *call)
{
    depcr_request r{};
    r.mask = 0x2;
    depcrget(call, &r);
    return r.context;
}

// A CHAR argument as a string; false when it is null.
bool text_argument(ca_context *c, dep_argword *w, uint32_t i, std::string *out)
{
    depch_request r{};
    r.mask = 0x1 | 0x2;
    if (depchget(c, w, i, DEP_MODE_IN, &r) != 0 || r.null_flag || !r.text)
        return false;
    out->assign(r.text, r.length);
    depcxtfree(c, 0, r.text);
    return true;
}

int32_t integer_argument(ca_context *c, dep_argword *w, uint32_t i, bool *null)
{
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    depbiget(c, w, i, DEP_MODE_IN, &r);
    if (null)
        *null = r.null_flag != 0;
    return r.null_flag ? 0 : r.value;
}

void set_text(ca_context *c, void *call, dep_argword *w, uint32_t i, const char *text, uint32_t length)
{
    depch_request r{};
    r.mask = 0x2 | 0x4 | 0x20;
    r.text = const_cast<char *>(text);
    r.length = length;
    r.frame = call;
    depchset(c, w, i, DEP_MODE_OUT, &r);
}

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
    const int32_t n = caxernerrors(c);
    if (n <= 0 || index < -1 || index >= n)
        return nullptr;
    return caxerget(c, index == -1 ? n - 1 : index);
}

// The code of a prefix's first five characters and an offset's low eight bits.
uint32_t encoded(const std::string &prefix, int32_t offset)
{
    return caxidencode(prefix.substr(0, 5).c_str(), static_cast<uint32_t>(offset) & 0xFF);
}

} // namespace

// ---- TOOL_ENV

void dedenget(void *call, uint32_t arguments)
{
    ca_context *c = common_area(call);
    const depcr_param params[2] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[3] = {};
    std::string name;
    if (!c || depcrload(call, arguments, params, 2, w, 3) != 0 || !text_argument(c, w, 0, &name))
        return;
    char value[1024];
    int status = 0;
    const int length = core_config_get(&status, name.data(), name.size(), value, sizeof value - 1);
    if (length >= 0)
        set_text(c, call, w, 1, value, static_cast<uint32_t>(length));
}

const depcd_row tool_env_table[1] = {{dedenget, 0}};

int32_t dedenregistericds(dep_session *session)
{
    return register_package(session, "TOOL_ENV", PACKAGE_TOOL_ENV, 23, tool_env_table, 1);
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
    set_unsigned(c, call, w, 2, e ? e->code : 0);
}

void dedtemessage(void *call, uint32_t arguments)
{
    depcr_request r{};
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
    if (!e) {
        set_text(c, call, w, 2, nullptr, 0);
        return;
    }
    char text[256];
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
    text_argument(c, w, 0, &prefix);
    set_unsigned(c, call, w, 3, encoded(prefix, integer_argument(c, w, 1, nullptr)));
}

void dedtepop(void *call, uint32_t)
{
    ca_context *c = common_area(call);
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
    text_argument(c, w, 0, &prefix);
    const int32_t offset = integer_argument(c, w, 1, nullptr);
    const int32_t count = integer_argument(c, w, 3, nullptr);
    if (count < 0 || count > 4)
        return;
    std::string texts[4];
    const char *pointers[4] = {};
    for (int32_t k = 0; k < count; ++k)
        if (text_argument(c, w, 5 + static_cast<uint32_t>(k), &texts[k]))
            pointers[k] = texts[k].c_str();
    caxerpush(c, encoded(prefix, offset), count, pointers);
}

const depcd_row tool_err_table[7] = {{dedtecode, 0},  {dedtemessage, 0}, {dedteencode, 0}, {dedtepop, 0},
                                     {dedteclear, 0}, {dedtenerrors, 0}, {dedtepusherr, 0}};

int32_t dedteregistericds(dep_session *session)
{
    return register_package(session, "TOOL_ERR", PACKAGE_TOOL_ERR, 3, tool_err_table, 7);
}
