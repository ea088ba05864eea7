// ZQN_DE's interface subprograms: the package body runs each dictionary query in Quarro and
// hands every row to one of these, which calls the host's callback or fills the stored unit or
// trigger a handle names. Callbacks, units and triggers reach Quarro code as the session's
// handle numbers of host objects, checked on every use, so that a forged or stale handle names
// nothing and fails the row with TOOL_ERROR.
//
// Entry points: dedderegistericds, dep_de_callback_handle, dep_de_unit_handle,
// dep_de_trigger_handle, dep_de_unit_of, dep_de_trigger_of and the interface functions
// deddecallpucb, deddemakepu, deddesetpustat, deddeappsrc, deddeapperr, deddeapppu,
// deddecalltrgcb, deddecalltabcb, deddemaketrg, deddeappcol, deddecallcolcb, deddecallowncb,
// deddesettrgstat, deddecalloutcb, deddecallviewcb.
#include "model_internal.h"

#include "numdate.h"

#include <cstring>
#include <string>

namespace {

enum : int32_t { TOOL_ERROR = 302000, ZQN_DE_INDEX = 20 };

struct de_call {
    void *call = nullptr;
    uint32_t arguments = 0;
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    dep_session_context *cx = nullptr;
    dep_argword w[40] = {};
};

// Reads the call's arguments; false (TOOL_ERROR raised) when they cannot be read.
bool begin(void *call, uint32_t arguments, const depcr_param *params, int32_t count, de_call *d)
{
    d->call = call;
    d->arguments = arguments;
    depcr_request r{};
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    d->c = r.context;
    d->session = r.session;
    d->cx = r.session ? dep_cx(r.session) : nullptr;
    if (!d->cx || depcrload(call, arguments, params, count, d->w, 40) != 0) {
        depcrraise(call, TOOL_ERROR);
        return false;
    }
    return true;
}

void fail(de_call &d) { depcrraise(d.call, TOOL_ERROR); }

int32_t integer_at(de_call &d, uint32_t i, bool *null = nullptr)
{
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    depbiget(d.c, d.w, i, DEP_MODE_IN, &r);
    if (null)
        *null = r.null_flag != 0;
    return r.null_flag ? 0 : r.value;
}

// A NUMBER argument as a 32-bit integer; a null one is 0.
int32_t number_at(de_call &d, uint32_t i, bool *ok)
{
    uint8_t value[numdate::EVN_VALUE_SIZE] = {};
    depnu_request r{};
    r.mask = 0x1 | 0x2 | 0x4;
    r.value = value;
    r.length = sizeof value - 1;
    *ok = depnuget(d.c, d.w, i, DEP_MODE_IN, &r) == 0;
    if (!*ok || r.null_flag)
        return 0;
    int status = 0;
    const int32_t n = numdate::evnnb4(value, &status);
    *ok = status == 0;
    return n;
}

// A VARCHAR2 argument; a null one is the empty text.
std::string text_at(de_call &d, uint32_t i)
{
    std::string s;
    dep_text_argument(d.c, d.w, i, &s);
    return s;
}

bool is_enabled(const std::string &status) { return status == "ENABLED"; }

// The callback the CALLBACK argument at `i` names, or null.
dedde_callback callback_at(de_call &d, uint32_t i)
{
    bool null = false;
    const int32_t h = integer_at(d, i, &null);
    return null ? nullptr : reinterpret_cast<dedde_callback>(dep_host_handle_object(d.cx, DEP_HOST_DE_CALLBACK, h));
}

uintptr_t context_at(de_call &d, uint32_t i) { return static_cast<uint32_t>(integer_at(d, i)); }

void answer(de_call &d, uint32_t status)
{
    if (status)
        fail(d);
}

// The one-name callbacks: CALL_TABLES_CB, CALL_OWNERS_CB (and CGRANTEES_CB), CALL_VIEWS_CB.
void one_name(void *call, uint32_t arguments)
{
    const depcr_param p[3] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                              {DEP_ARG_CHAR, DEP_MODE_IN}};
    de_call d;
    if (!begin(call, arguments, p, 3, &d))
        return;
    auto fn = reinterpret_cast<dedde_name_fn>(callback_at(d, 0));
    if (!fn)
        return fail(d);
    answer(d, fn(d.c, d.session, context_at(d, 2), text_at(d, 4).c_str()));
}

} // namespace

int32_t dep_de_callback_handle(dep_session *session, dedde_callback fn)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx || !fn)
        return 0;
    // The function itself is the object: one handle per function for the session's life.
    void *object = reinterpret_cast<void *>(fn);
    if (const int32_t h = dep_host_handle_find(cx, DEP_HOST_DE_CALLBACK, object))
        return h;
    return dep_host_handle_new(cx, DEP_HOST_DE_CALLBACK, object);
}

int32_t dep_de_unit_handle(dep_session *session, dep_stored_unit *unit)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx || !unit)
        return 0;
    if (const int32_t h = dep_host_handle_find(cx, DEP_HOST_STORED_UNIT, unit))
        return h;
    return dep_host_handle_new(cx, DEP_HOST_STORED_UNIT, unit);
}

int32_t dep_de_trigger_handle(dep_session *session, dep_db_trigger *trigger)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx || !trigger)
        return 0;
    if (const int32_t h = dep_host_handle_find(cx, DEP_HOST_DB_TRIGGER, trigger))
        return h;
    return dep_host_handle_new(cx, DEP_HOST_DB_TRIGGER, trigger);
}

dep_stored_unit *dep_de_unit_of(dep_session *session, int32_t handle)
{
    dep_session_context *cx = dep_cx(session);
    return cx ? static_cast<dep_stored_unit *>(dep_host_handle_object(cx, DEP_HOST_STORED_UNIT, handle)) : nullptr;
}

dep_db_trigger *dep_de_trigger_of(dep_session *session, int32_t handle)
{
    dep_session_context *cx = dep_cx(session);
    return cx ? static_cast<dep_db_trigger *>(dep_host_handle_object(cx, DEP_HOST_DB_TRIGGER, handle)) : nullptr;
}

namespace {

dep_stored_unit *unit_at(de_call &d, uint32_t i)
{
    bool null = false;
    const int32_t h = integer_at(d, i, &null);
    return null ? nullptr : dep_de_unit_of(d.session, h);
}

dep_db_trigger *trigger_at(de_call &d, uint32_t i)
{
    bool null = false;
    const int32_t h = integer_at(d, i, &null);
    return null ? nullptr : dep_de_trigger_of(d.session, h);
}

} // namespace

void deddecallpucb(void *call, uint32_t arguments)
{
    const depcr_param p[6] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                              {DEP_ARG_CHAR, DEP_MODE_IN},           {DEP_ARG_CHAR, DEP_MODE_IN},
                              {DEP_ARG_NUMBER, DEP_MODE_IN},         {DEP_ARG_NUMBER, DEP_MODE_IN}};
    de_call d;
    if (!begin(call, arguments, p, 6, &d))
        return;
    auto fn = reinterpret_cast<dedde_unit_fn>(callback_at(d, 0));
    bool ok_type = false, ok_status = false;
    const int32_t type = number_at(d, 6, &ok_type), status = number_at(d, 7, &ok_status);
    if (!fn || !ok_type || !ok_status)
        return fail(d);
    answer(d, fn(d.c, d.session, context_at(d, 2), text_at(d, 4).c_str(), text_at(d, 5).c_str(),
                 deddedbtype2kind(type), status == 1));
}

void deddemakepu(void *call, uint32_t arguments)
{
    const depcr_param p[5] = {{DEP_ARG_CHAR, DEP_MODE_IN},   {DEP_ARG_CHAR, DEP_MODE_IN},
                              {DEP_ARG_NUMBER, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_IN},
                              {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    de_call d;
    if (!begin(call, arguments, p, 5, &d))
        return;
    bool ok_type = false, ok_status = false;
    const std::string owner = text_at(d, 0), name = text_at(d, 1);
    const int32_t type = number_at(d, 2, &ok_type), status = number_at(d, 3, &ok_status);
    auto *objects = static_cast<dep_connection_object *>(d.cx->connection_object);
    dep_owner *o = objects && ok_type && ok_status ? depowfind(d.c, objects, owner.c_str()) : nullptr;
    if (!o)
        return fail(d);
    const uint32_t kind = deddedbtype2kind(type);
    dep_stored_unit *unit = depsofind(d.c, o, name.c_str(), kind);
    if (!unit) {
        depso_request q{};
        q.mask = 0x2 | 0x8 | 0x10;
        q.name = const_cast<char *>(name.c_str());
        q.kind = kind;
        q.status = status == 1 ? 1 : 2;
        unit = depsocreate(d.c, o, &q);
    }
    // A failed creation answers a zero handle.
    const int32_t h = dep_de_unit_handle(d.session, unit);
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    r.value = h;
    depbiset(d.c, d.w, 4, DEP_MODE_OUT, &r);
    depcrstore(call, arguments, p, 5, d.w);
}

void deddesetpustat(void *call, uint32_t arguments)
{
    const depcr_param p[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_IN}};
    de_call d;
    if (!begin(call, arguments, p, 2, &d))
        return;
    bool ok = false;
    const int32_t status = number_at(d, 2, &ok);
    dep_stored_unit *unit = unit_at(d, 0);
    if (!unit || !ok)
        return fail(d);
    depso_request q{};
    q.mask = 0x10;
    q.status = status == 1 ? 1 : 2;
    answer(d, depsoset(d.c, unit, &q));
}

void deddeappsrc(void *call, uint32_t arguments)
{
    const depcr_param p[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    de_call d;
    if (!begin(call, arguments, p, 2, &d))
        return;
    dep_stored_unit *unit = unit_at(d, 0);
    depso_request q{};
    q.mask = 0x20;
    if (!unit || depsoget(d.c, unit, &q) != 0 || !q.source)
        return fail(d);
    char *line = dep_strdup(d.c, text_at(d, 2).c_str());
    if (!line)
        return fail(d);
    if (calpinsert(d.c, q.source, -2, reinterpret_cast<uintptr_t>(line))) {
        dep_free(d.c, line);
        fail(d);
    }
}

void deddeapperr(void *call, uint32_t arguments)
{
    const depcr_param p[4] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_IN},
                              {DEP_ARG_NUMBER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    de_call d;
    if (!begin(call, arguments, p, 4, &d))
        return;
    bool ok_line = false, ok_column = false;
    dep_stored_unit *unit = unit_at(d, 0);
    depso_request q{};
    q.mask = 0x40;
    const int32_t line = number_at(d, 2, &ok_line), column = number_at(d, 3, &ok_column);
    if (!unit || !ok_line || !ok_column || depsoget(d.c, unit, &q) != 0 || !q.messages)
        return fail(d);
    const std::string text = text_at(d, 4);
    depmg_request m{};
    m.mask = 0x4 | 0x8 | 0x10;
    m.line = line;
    m.column = column;
    m.text = const_cast<char *>(text.c_str());
    dep_message *msg = depmgcreate(d.c, &m);
    if (!msg)
        return fail(d);
    if (calpinsert(d.c, q.messages, -2, reinterpret_cast<uintptr_t>(msg))) {
        depmgdestroy(d.c, msg);
        fail(d);
    }
}

void deddeapppu(void *call, uint32_t arguments)
{
    // The unit and three strings are read and kept nowhere: the environment makes its
    // dependency lists elsewhere.
    const depcr_param p[4] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                              {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    de_call d;
    begin(call, arguments, p, 4, &d);
}

void deddecalltrgcb(void *call, uint32_t arguments)
{
    const depcr_param p[9] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                              {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                              {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                              {DEP_ARG_CHAR, DEP_MODE_IN}};
    de_call d;
    if (!begin(call, arguments, p, 9, &d))
        return;
    auto fn = reinterpret_cast<dedde_trigger_fn>(callback_at(d, 0));
    if (!fn)
        return fail(d);
    const std::string timing = text_at(d, 6), event = text_at(d, 7);
    answer(d, fn(d.c, d.session, context_at(d, 2), text_at(d, 4).c_str(), text_at(d, 5).c_str(),
                 deddetconstant(d.c, timing.c_str()), deddegconstant(d.c, event.c_str()), text_at(d, 8).c_str(),
                 text_at(d, 9).c_str(), is_enabled(text_at(d, 10))));
}

void deddecalltabcb(void *call, uint32_t arguments) { one_name(call, arguments); }
void deddecallowncb(void *call, uint32_t arguments) { one_name(call, arguments); }
void deddecallviewcb(void *call, uint32_t arguments) { one_name(call, arguments); }

void deddemaketrg(void *call, uint32_t arguments)
{
    depcr_param p[12];
    p[0] = {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN};
    for (int i = 1; i < 12; ++i)
        p[i] = {DEP_ARG_CHAR, DEP_MODE_IN};
    de_call d;
    if (!begin(call, arguments, p, 12, &d))
        return;
    dep_db_trigger *trigger = trigger_at(d, 0);
    if (!trigger)
        return fail(d);
    // Words: the handle (0, 1), then owner 2, name 3, timing 4, event 5, table owner 6, table
    // name 7, status 8, WHEN 9, old name 10, new name 11, body 12.
    const std::string timing = text_at(d, 4), event = text_at(d, 5), status = text_at(d, 8);
    const std::string when = text_at(d, 9), old_name = text_at(d, 10), new_name = text_at(d, 11), body = text_at(d, 12);
    deptr_request q{};
    q.mask = 0x08 | 0x40 | 0x10 | 0x1000 | 0x4000 | 0x10000 | 0x40000;
    q.timing = deddetconstant(d.c, timing.c_str());
    q.events = deddegconstant(d.c, event.c_str());
    q.status = is_enabled(status) ? 1 : 2;
    q.texts[0] = const_cast<char *>(when.c_str());
    q.texts[1] = const_cast<char *>(old_name.c_str());
    q.texts[2] = const_cast<char *>(new_name.c_str());
    q.texts[3] = const_cast<char *>(body.c_str());
    answer(d, deptrset(d.c, trigger, &q));
}

void deddeappcol(void *call, uint32_t arguments)
{
    const depcr_param p[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    de_call d;
    if (!begin(call, arguments, p, 2, &d))
        return;
    dep_db_trigger *trigger = trigger_at(d, 0);
    deptr_request q{};
    q.mask = 0x100000;
    if (!trigger || deptrget(d.c, trigger, &q) != 0 || !q.columns)
        return fail(d);
    char *column = dep_strdup(d.c, text_at(d, 2).c_str());
    if (!column)
        return fail(d);
    if (calpinsert(d.c, q.columns, -2, reinterpret_cast<uintptr_t>(column))) {
        dep_free(d.c, column);
        fail(d);
    }
}

void deddecallcolcb(void *call, uint32_t arguments)
{
    const depcr_param p[4] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                              {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    de_call d;
    if (!begin(call, arguments, p, 4, &d))
        return;
    auto fn = reinterpret_cast<dedde_names_fn>(callback_at(d, 0));
    if (!fn)
        return fail(d);
    answer(d, fn(d.c, d.session, context_at(d, 2), text_at(d, 4).c_str(), text_at(d, 5).c_str()));
}

void deddesettrgstat(void *call, uint32_t arguments)
{
    const depcr_param p[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    de_call d;
    if (!begin(call, arguments, p, 2, &d))
        return;
    dep_db_trigger *trigger = trigger_at(d, 0);
    if (!trigger)
        return fail(d);
    deptr_request q{};
    q.mask = 0x10;
    q.status = is_enabled(text_at(d, 2)) ? 1 : 2;
    answer(d, deptrset(d.c, trigger, &q));
}

void deddecalloutcb(void *call, uint32_t arguments)
{
    const depcr_param p[3] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                              {DEP_ARG_CHAR, DEP_MODE_IN}};
    de_call d;
    if (!begin(call, arguments, p, 3, &d))
        return;
    auto fn = reinterpret_cast<dedde_names_fn>(callback_at(d, 0));
    if (!fn)
        return fail(d);
    const std::string message = text_at(d, 4);
    answer(d, fn(d.c, d.session, context_at(d, 2), message.c_str(), message.c_str()));
}

namespace {

const depcd_row zqn_de_table[15] = {
    {deddecallpucb, 0},  {deddemakepu, 0},    {deddesetpustat, 0}, {deddeappsrc, 0},     {deddeapperr, 0},
    {deddeapppu, 0},     {deddecalltrgcb, 0}, {deddecalltabcb, 0}, {deddemaketrg, 0},    {deddeappcol, 0},
    {deddecallcolcb, 0}, {deddecallowncb, 0}, {deddesettrgstat, 0}, {deddecalloutcb, 0}, {deddecallviewcb, 0},
};

} // namespace

int32_t dedderegistericds(dep_session *session)
{
    return dep_register_builtin_package(session, DEP_PACKAGE_ZQN_DE, ZQN_DE_INDEX, zqn_de_table, 15);
}
