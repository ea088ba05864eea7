// The DEBUG package: Quarro code run under the debugger suspends itself, hands command text to
// the session's interpreter, and reads or sets the variables visible where the suspended run
// stands, by name. The variables are the ones the interpreter's ".show items" lists: found by
// walking the stopped unit's scopes, their values read from and stored into the run's memory
// as the runtime's own stores do.
//
// Entry points: deddbregistericds; the interface functions deddbsuspend, deddbinterpret,
// deddbcget/deddbcset, deddbnget/deddbnset, deddbdget/deddbdset, deddbiget/deddbiset; the
// variable lookup deddbfindvar with its visitor deddbmatchvar.
#include "dea.h"
#include "dei.h"
#include "model_internal.h"

#include "sulvane.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {

enum : int32_t { TOOL_ERROR = 302000 };
enum : uint32_t { DEDDB_ERR_NO_VARIABLE = 0x19063081u, DEDDB_ERR_TYPE = 0x19063082u, DEDDB_ERR_IN_PARAMETER = 0x19063083u,
                  DEDDB_ERR_RECORD_FIELD = 0x19063084u, DEDDB_ERR_NUMBER = 0x191EDA04u };
enum : int32_t { TYPE_INTEGER = 0, TYPE_DATE = 2, TYPE_NUMBER = 3, TYPE_CHAR = 4 };

dep_session *session_of(void *call, ca_context **c)
{
    depcr_request r{};
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    *c = r.context;
    return r.session;
}


// What the walk looks for and, once found, the variable as the scope information gives it.
struct wanted {
    ca_list *parts;
    deplv_variable found;
    std::string found_name;
    bool matched;
};

} // namespace

// The walk's visitor: a variable matches when its depth (1 and the records round it) is the
// name's count of parts and, from the innermost outwards, each part names it or its record.
uint32_t deddbmatchvar(ca_context *c, dep_session *, deplv_variable *v, void *data)
{
    auto *w = static_cast<wanted *>(data);
    const int32_t parts = calpnitems(c, w->parts);
    int32_t depth = 0;
    for (const deplv_variable *k = v; k; k = k->record)
        ++depth;
    if (depth != parts)
        return 0;
    const deplv_variable *k = v;
    for (int32_t i = parts - 1; i >= 0; --i, k = k->record) {
        const char *part = reinterpret_cast<const char *>(calpitem(c, w->parts, i));
        if (!k->name || strcasecmp(k->name, part) != 0)
            return 0;
    }
    w->found = *v;
    w->found.record = nullptr;
    w->found_name = v->name ? v->name : "";
    w->matched = true;
    v->stop = 1;
    return 0;
}

// Finds the variable `name` where the session's suspended run stands: its descriptor, whether
// it is a field of a record value, and the machine address of its storage (its slot in the
// frame or in the frame's argument vector), with the run it lies in.
uint32_t deddbfindvar(ca_context *c, dep_session *session, const char *name, deplv_variable *descriptor,
                      int32_t *record_field, uint32_t *storage, dep_execution **exec)
{
    uint32_t tree = 0, line = 0;
    void *frame = nullptr;
    if (uint32_t status = deplvcurlocation(c, session, &tree, exec, &frame, &line))
        return status;
    wanted w{deplvparsename(c, name), {}, {}, false};
    if (!w.parts) {
        // The text names the variable asked for, whether or not its name could be read.
        caxer1push(c, DEDDB_ERR_NO_VARIABLE, name ? name : "");
        return DEDDB_ERR_NO_VARIABLE;
    }
    uint32_t status = deplvtraverse(c, session, tree, line, 1, deddbmatchvar, &w);
    const int32_t parts = calpnitems(c, w.parts);
    deplvfreename(c, w.parts);
    if (status)
        return status;
    if (!w.matched) {
        caxer1push(c, DEDDB_ERR_NO_VARIABLE, name);
        return DEDDB_ERR_NO_VARIABLE;
    }
    *descriptor = w.found;
    *record_field = parts > 1 ? 1 : 0;
    // A parameter lies in the frame's argument vector, anything else in the frame itself.
    uint32_t area = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame));
    if (w.found.parameter && !*record_field) {
        depfr_request f{};
        f.mask = 0x10;
        if ((status = depfrget(c, *exec, frame, &f)))
            return status;
        area = f.value;
    }
    *storage = area + static_cast<uint32_t>(w.found.offset) * 4;
    return 0;
}

namespace {

// The variable VARNAME names, which must be of `type`: false with the error pushed.
struct located {
    deplv_variable v;
    int32_t record_field = 0;
    uint32_t at = 0;
    dep_execution *exec = nullptr;
    execution_record *er = nullptr;
    // An IN parameter's word is the address of the caller's value, not a slot of its own.
    bool by_address() const { return v.parameter && !record_field && v.mode == DEP_MODE_IN; }
};

bool locate(ca_context *c, dep_session *session, const std::string &name, int32_t type, located *out)
{
    if (deddbfindvar(c, session, name.c_str(), &out->v, &out->record_field, &out->at, &out->exec))
        return false;
    if (out->v.type != type) {
        caxer1push(c, DEDDB_ERR_TYPE, name.c_str());
        return false;
    }
    depxc_request x{};
    x.mask = 0x004;
    if (depxcget(c, out->exec, &x) || !(out->er = static_cast<execution_record *>(x.runtime_state))) {
        caxer0push(c, DEPLV_ERR_VALUE);
        return false;
    }
    return true;
}

// A variable the SET functions cannot store into: an IN parameter's word is the caller's
// value, and a record's fields are kept by the record value, not in the slots the walk reports.
bool settable(ca_context *c, void *call, const located &l, const std::string &name)
{
    if (!l.by_address() && !l.record_field)
        return true;
    caxer1push(c, l.record_field ? DEDDB_ERR_RECORD_FIELD : DEDDB_ERR_IN_PARAMETER, name.c_str());
    depcrraise(call, TOOL_ERROR);
    return false;
}

// A value that lies outside the run's memory, or cannot be written there.
void value_lost(ca_context *c, void *call)
{
    caxer0push(c, DEPLV_ERR_VALUE);
    depcrraise(call, TOOL_ERROR);
}

bool cells(execution_record *er, uint32_t address, uint32_t count, uint32_t *out)
{
    return address && peiarg(er, address, count, out) == 0;
}

// The value block {indicator, length, bytes} of a CHAR or NUMBER variable.
const uint8_t *value_block(ca_context *c, const located &l, bool number)
{
    uint32_t w[2] = {};
    const uint8_t *block = nullptr;
    if (l.by_address()) {
        if (cells(l.er, l.at, 1, w))
            block = peiavb(l.er, w[0], number ? 1 : 0);
    } else if (cells(l.er, l.at, 2, w)) {
        // A local with no storage of its own keeps its value in the area behind the slot.
        const bool own_area = !l.v.parameter || l.record_field;
        const uint32_t storage = w[1] ? w[1] : own_area ? l.at + 8 : 0;
        block = storage ? peiavb(l.er, storage, number ? 1 : 0) : nullptr;
        if (!storage)
            return reinterpret_cast<const uint8_t *>("\xFF\xFF\0\0");   // an OUT parameter not yet set
    }
    if (!block)
        caxer0push(c, DEPLV_ERR_VALUE);
    return block;
}

uint16_t get16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The width in bytes of an integer variable's value (BOOLEAN and the short integer types
// take less than the word after the indicator).
int32_t integer_width(ca_context *c, dep_session *session, const deplv_variable &v)
{
    uint32_t words = 0;
    if (deplvsize(c, session, v.type_node, &words) || words < 2)
        return 4;
    return static_cast<int32_t>(words * 4) - 4 > 4 ? 4 : static_cast<int32_t>(words * 4) - 4;
}

// Loads the call's arguments; false (with TOOL_ERROR raised) when the session or the vector
// cannot be read.
template <size_t N>
bool load(void *call, uint32_t arguments, const depcr_param (&params)[N], dep_argword *w, uint32_t words,
          ca_context **c, dep_session **session)
{
    *session = session_of(call, c);
    if (!*session || depcrload(call, arguments, params, static_cast<int32_t>(N), w, words) != 0) {
        depcrraise(call, TOOL_ERROR);
        return false;
    }
    return true;
}

} // namespace

void deddbsuspend(void *call, uint32_t)
{
    ca_context *c = nullptr;
    dep_session_context *cx = dep_cx(session_of(call, &c));
    if (!cx) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    if (!cx->current_execution) {
        caxer0push(c, DEPCX_ERR_NO_EXECUTION);
        depcrraise(call, TOOL_ERROR);
        return;
    }
    // An empty hit list: the interpreter takes the stop as a breakpoint's with no action.
    ca_list *hits = calpcreate(c, 0, nullptr);
    if (!hits || deacxsuspend(c, static_cast<dea_context *>(cx->debugger), hits))
        depcrraise(call, TOOL_ERROR);
}

void deddbinterpret(void *call, uint32_t arguments)
{
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[1] = {};
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    if (!load(call, arguments, params, w, 1, &c, &session))
        return;
    dep_session_context *cx = dep_cx(session);
    std::string input;
    const bool given = dep_text_argument(c, w, 0, &input);
    if (given && !input.empty() && input.back() != '\n')
        input += '\n';
    auto *current = static_cast<dep_execution *>(cx->current_execution);
    // Commands may read the stack of the run that handed them over.
    if (current)
        current->flags |= 0x40;
    auto running = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < calpnitems(c, cx->executions); ++i)
            if (reinterpret_cast<dep_execution *>(calpitem(c, cx->executions, i))->flags & 0x20)
                ++n;
        return n;
    };
    const int32_t before = running();
    if (deiininterpret(c, cx->interpreter, given ? input.c_str() : nullptr, 1) == 1) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    // A run the commands started and left suspended keeps this one suspended behind it.
    if (current && running() > before && depxcsuspend(c, current, 0))
        depcrraise(call, TOOL_ERROR);
}

void deddbcget(void *call, uint32_t arguments)
{
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[3] = {};
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    if (!load(call, arguments, params, w, 3, &c, &session))
        return;
    std::string name;
    located l;
    const uint8_t *block = nullptr;
    if (!dep_text_argument(c, w, 0, &name) || !locate(c, session, name, TYPE_CHAR, &l) || !(block = value_block(c, l, false))) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    const bool null = get16(block) != 0 || get16(block + 2) == 0;
    depch_request r{};
    r.mask = 0x1 | 0x2 | 0x4 | 0x20;
    r.null_flag = null ? 1 : 0;
    r.text = const_cast<char *>(null ? "" : reinterpret_cast<const char *>(block + 4));
    r.length = null ? 0 : get16(block + 2);
    r.frame = call;
    if (depchset(c, w, 1, DEP_MODE_OUT, &r))
        depcrraise(call, TOOL_ERROR);
}

void deddbcset(void *call, uint32_t arguments)
{
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[2] = {};
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    if (!load(call, arguments, params, w, 2, &c, &session))
        return;
    std::string name, value;
    const bool null = !dep_text_argument(c, w, 1, &value);
    located l;
    if (!dep_text_argument(c, w, 0, &name) || !locate(c, session, name, TYPE_CHAR, &l)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    if (!settable(c, call, l, name))
        return;
    const int32_t raised = peisvc(l.er, l.at, null ? 1 : 0, static_cast<uint32_t>(value.size()),
                                  reinterpret_cast<const uint8_t *>(value.data()));
    if (raised == 1)
        caxer0push(c, DEPLV_ERR_VALUE);
    // A text longer than the variable's declared length fails as its own store would.
    if (raised)
        depcrraise(call, raised == 1 ? TOOL_ERROR : raised);
}

void deddbnget(void *call, uint32_t arguments)
{
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_OUT}};
    dep_argword w[3] = {};
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    if (!load(call, arguments, params, w, 3, &c, &session))
        return;
    std::string name;
    located l;
    const uint8_t *block = nullptr;
    if (!dep_text_argument(c, w, 0, &name) || !locate(c, session, name, TYPE_NUMBER, &l) || !(block = value_block(c, l, true))) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    const bool null = get16(block) != 0 || block[2] == 0;
    if (!null && block[2] > 21) {
        caxer0push(c, DEDDB_ERR_NUMBER);
        depcrraise(call, TOOL_ERROR);
        return;
    }
    depnu_request r{};
    r.mask = 0x1 | 0x2 | 0x20 | 0x40;
    r.null_flag = null ? 1 : 0;
    r.value = const_cast<uint8_t *>(block + 3);
    r.length = null ? 0 : block[2];
    r.frame = call;
    if (depnuset(c, w, 1, DEP_MODE_OUT, &r))
        depcrraise(call, TOOL_ERROR);
}

void deddbnset(void *call, uint32_t arguments)
{
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_IN}};
    dep_argword w[2] = {};
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    if (!load(call, arguments, params, w, 2, &c, &session))
        return;
    const uint8_t *bytes = nullptr;
    uint32_t length = 0;
    int32_t null = 0;
    std::string name;
    located l;
    if (depnuview(c, w, 1, DEP_MODE_IN, &bytes, &length, &null) || !dep_text_argument(c, w, 0, &name)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    if (!null && (length == 0 || length > 21)) {
        caxer0push(c, DEDDB_ERR_NUMBER);
        depcrraise(call, TOOL_ERROR);
        return;
    }
    if (!locate(c, session, name, TYPE_NUMBER, &l)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    if (!settable(c, call, l, name))
        return;
    uint8_t counted[22] = {};
    if (!null) {
        counted[0] = static_cast<uint8_t>(length);
        std::memcpy(counted + 1, bytes, length);
    }
    const int32_t raised = peisvn(l.er, l.at, null ? nullptr : counted);
    if (raised == 1)
        caxer0push(c, DEPLV_ERR_VALUE);
    if (raised)
        depcrraise(call, raised == 1 ? TOOL_ERROR : raised);
}

void deddbdget(void *call, uint32_t arguments)
{
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_DATE, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    if (!load(call, arguments, params, w, 4, &c, &session))
        return;
    std::string name;
    located l;
    uint32_t v[3] = {};
    if (!dep_text_argument(c, w, 0, &name) || !locate(c, session, name, TYPE_DATE, &l)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    if (!cells(l.er, l.at, 3, v)) {
        value_lost(c, call);
        return;
    }
    uint8_t date[8];
    std::memcpy(date, &v[1], 8);
    depda_request r{};
    r.mask = 0x2;
    r.date = static_cast<int16_t>(v[0] & 0xFFFF) != 0 ? nullptr : date;
    if (depdaset(c, w, 1, DEP_MODE_OUT, &r) || depcrstore(call, arguments, params, 2, w))
        depcrraise(call, TOOL_ERROR);
}

void deddbdset(void *call, uint32_t arguments)
{
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_DATE, DEP_MODE_IN}};
    dep_argword w[4] = {};
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    if (!load(call, arguments, params, w, 4, &c, &session))
        return;
    std::string name;
    located l;
    uint8_t date[8] = {};
    depda_request r{};
    r.mask = 0x1 | 0x2 | 0x4;
    r.date = date;
    uint32_t v[3] = {};
    if (depdaget(c, w, 1, DEP_MODE_IN, &r) || !dep_text_argument(c, w, 0, &name) || !locate(c, session, name, TYPE_DATE, &l)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    // A date lies in line in its slot, parameter or not: the indicator word and seven bytes.
    if (!cells(l.er, l.at, 3, v)) {
        value_lost(c, call);
        return;
    }
    if (!settable(c, call, l, name))
        return;
    v[0] = (v[0] & 0xFFFF0000u) | (r.null_flag ? 0xFFFFu : 0u);
    if (!r.null_flag)
        std::memcpy(&v[1], date, 8);
    if (peiapt(l.er, l.at, 3, v)) {
        value_lost(c, call);
    }
}

void deddbiget(void *call, uint32_t arguments)
{
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[3] = {};
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    if (!load(call, arguments, params, w, 3, &c, &session))
        return;
    std::string name;
    located l;
    uint32_t v[2] = {};
    if (!dep_text_argument(c, w, 0, &name) || !locate(c, session, name, TYPE_INTEGER, &l)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    if (!cells(l.er, l.at, 2, v)) {
        value_lost(c, call);
        return;
    }
    const int32_t width = integer_width(c, session, l.v);
    int32_t value = static_cast<int32_t>(v[1]);
    if (width == 1)
        value = static_cast<int8_t>(v[1] & 0xFF);
    else if (width == 2)
        value = static_cast<int16_t>(v[1] & 0xFFFF);
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    r.null_flag = static_cast<int16_t>(v[0] & 0xFFFF) != 0 ? 1 : 0;
    r.value = r.null_flag ? 0 : value;
    if (depbiset(c, w, 1, DEP_MODE_OUT, &r) || depcrstore(call, arguments, params, 2, w))
        depcrraise(call, TOOL_ERROR);
}

void deddbiset(void *call, uint32_t arguments)
{
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[3] = {};
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    if (!load(call, arguments, params, w, 3, &c, &session))
        return;
    std::string name;
    located l;
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    uint32_t v[2] = {};
    if (depbiget(c, w, 1, DEP_MODE_IN, &r) || !dep_text_argument(c, w, 0, &name) ||
        !locate(c, session, name, TYPE_INTEGER, &l)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    if (!settable(c, call, l, name))
        return;
    if (!cells(l.er, l.at, 2, v)) {
        value_lost(c, call);
        return;
    }
    // A narrower variable keeps the bytes of its word that are not its value; a value it
    // cannot hold fails as its own assignment would.
    const int32_t width = integer_width(c, session, l.v);
    const int64_t lowest = width == 1 ? INT8_MIN : width == 2 ? INT16_MIN : INT32_MIN;
    const int64_t highest = width == 1 ? INT8_MAX : width == 2 ? INT16_MAX : INT32_MAX;
    if (!r.null_flag && (r.value < lowest || r.value > highest)) {
        depcrraise(call, 6502);
        return;
    }
    const uint32_t mask = width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    v[0] = (v[0] & 0xFFFF0000u) | (r.null_flag ? 0xFFFFu : 0u);
    if (!r.null_flag)
        v[1] = (v[1] & ~mask) | (static_cast<uint32_t>(r.value) & mask);
    if (peiapt(l.er, l.at, 2, v)) {
        value_lost(c, call);
    }
}

namespace {

const depcd_row debug_table[10] = {{deddbsuspend, 0}, {deddbinterpret, 0}, {deddbcget, 0}, {deddbcset, 0},
                                   {deddbnget, 0},    {deddbnset, 0},      {deddbdget, 0}, {deddbdset, 0},
                                   {deddbiget, 0},    {deddbiset, 0}};

} // namespace

int32_t deddbregistericds(dep_session *session)
{
    return dep_register_builtin_package(session, DEP_PACKAGE_DEBUG, 2, debug_table, 10);
}
