// The run's language environment: one session context per run with the built-in packages
// and the report package GUQ, a namespace per report module, the callback mode of the
// session, and the run of a program unit with a boolean result.
//
// Entry points: qro_bridge_of, qro_bridge_destroy, qroenv_forget_logon, qroenv_init_runtime,
// qroenv_register_builtin_packages, qroenv_create_namespace, qroenv_make_namespace_name,
// qroenv_destroy_module_namespace,
// qroenv_bind_module, qroenv_clear_runtime_binding, qroenv_destroy_context, qroenv_lend_session,
// qroenv_switch_callbacks, qroenv_run_trigger, rtval_to_text. Read guq.cpp beside it: every
// run that fails is reported through guq_report_unit_failure.
//
// Callback mode (the session's host property QRO_KEY_MODE): -1 in a new session, 0 after the
// first namespace, 2 while a run formats, back to what the switch reported afterwards.
#include "bridge.h"

#include "libraries.h"
#include "core.h"
#include "deu.h"
#include "numdate.h"
#include "quarro_engine.h"
#include "zelbrod.h"
#include "k25_messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <strings.h>

namespace {

constexpr uint32_t kNoMemory = 0x102ED601u;

// Host properties of sessions and namespaces are named by their 32-bit key in hex.
std::string key_name(uint32_t key)
{
    char name[12];
    std::snprintf(name, sizeof name, "%08X", key);
    return name;
}

ca_property_list *session_properties(dep_session *session)
{
    depcx_request r{};
    r.mask0 = DEPCX_MASK1_PRESENT;
    r.mask1 = 0x1;
    return depcxget(session, &r) ? nullptr : r.properties;
}

int32_t *mode_word(run_context *rc, dep_session *session)
{
    ca_property_list *p = session_properties(session);
    if (!p)
        return nullptr;
    std::string name = key_name(QRO_KEY_MODE);
    if (!cauplsexists(rc->ca, p, name.c_str()))
        return nullptr;
    return reinterpret_cast<int32_t *>(cauplsget(rc->ca, p, name.c_str()));
}

void qroenv_free_mode_word(ca_context *, const char *, uintptr_t value, uintptr_t) { delete reinterpret_cast<int32_t *>(value); }

struct registration {
    const char *name;
    uint32_t kind;
    const void *image;
};

// Registrations 2 to 23; STANDARD's specification (registration 1) comes with the session.
const registration kRegistrations[] = {
    {"STANDARD", DEP_KIND_PACKAGE_BODY, sdebsdb},   {"DEBUG", DEP_KIND_PACKAGE_SPEC, sdebdbs},
    {"LIST", DEP_KIND_PACKAGE_SPEC, sdeblis},       {"STPROC", DEP_KIND_PACKAGE_SPEC, sdebsts},
    {"STPROC", DEP_KIND_PACKAGE_BODY, sdebstb},     {"TOOL_ERR", DEP_KIND_PACKAGE_SPEC, sdebtes},
    {"TOOL_RES", DEP_KIND_PACKAGE_SPEC, sdebtrs},   {"TOOL_RES", DEP_KIND_PACKAGE_BODY, sdebtrb},
    {"TOOL_ENV", DEP_KIND_PACKAGE_SPEC, sdebens},   {"TEXT_IO", DEP_KIND_PACKAGE_SPEC, sdebios},
    {"TEXT_IO", DEP_KIND_PACKAGE_BODY, sdebiob},    {"ZQN_NLS", DEP_KIND_PACKAGE_SPEC, sdebtns},
    {"ZQN_PROF", DEP_KIND_PACKAGE_SPEC, sdebops},   {"ZQN_PROF", DEP_KIND_PACKAGE_BODY, sdebopb},
    {"ZQN_DE", DEP_KIND_PACKAGE_SPEC, sdebdes},     {"ZQN_DE", DEP_KIND_PACKAGE_BODY, sdebdeb},
    {"ZQN_FFI", DEP_KIND_PACKAGE_SPEC, sdebffs},    {"ZQN_FFI", DEP_KIND_PACKAGE_BODY, sdebffb},
    {"DDE", DEP_KIND_PACKAGE_SPEC, sdebdds},        {"OLE2", DEP_KIND_PACKAGE_SPEC, sdebols},
    {"GUQ", DEP_KIND_PACKAGE_SPEC, guq_specification_text},
    {"GUQ", DEP_KIND_PACKAGE_BODY, guq_body_text},
};

depbu_descriptor descriptor(const char *name, uint32_t kind, const void *image)
{
    return depbu_descriptor{0x2D, name, 0, kind, image, 0, 1, 0};
}

int32_t (*const kInterfaceTables[])(dep_session *) = {
    deddbregistericds, dedliregistericds, dedstregistericds, dedteregistericds, dedtrregistericds,
    dedenregistericds, dedtnregistericds, dedioregistericds, dedderegistericds, dedopregistericds,
    dedffregistericds, sdeddregistericds, sdeoleregistericds,
};

// ---- The report's objects as bind variables of its units
//
// A unit names report columns and parameters as bind variables (:salary). The callbacks
// number each name once per session, describe it by the kind of value its object holds and
// read and write it through the binding of the host record. Design and run sets use the same
// entries: until the definition model's own callbacks exist, the module's objects are reached
// through the binding too, so a unit is compiled once the binding is in place.

constexpr uint32_t kNoSuchName = 0x191E2082u, kNoSuchNumber = 0x191E2081u;

uint32_t top_or(run_context *rc, uint32_t fallback);

qro_host_record *host_of(uintptr_t data) { return reinterpret_cast<qro_host_record *>(data); }

const char *bind_name(qro_host_record *h, int32_t number)
{
    qro_bridge *b = h && h->rc ? h->rc->bridge : nullptr;
    if (!b || !h->binding || number < 1 || static_cast<size_t>(number) > b->bind_names.size())
        return nullptr;
    return b->bind_names[static_cast<size_t>(number) - 1].c_str();
}

// The handle a bind number resolved to earlier in the binding the host record holds; null
// when it has not resolved yet.
void *resolved(qro_host_record *h, int32_t number)
{
    const qro_bridge *b = h && h->binding && h->rc ? h->rc->bridge : nullptr;
    const size_t i = static_cast<size_t>(number) - 1;
    return b && b->bind_handles_of == h->binding && i < b->bind_handles.size() ? b->bind_handles[i] : nullptr;
}

// The binding's own handle of a bind number, resolved at its first use; null when the
// binding reaches its objects by name only (or does not know the name).
void *bound(qro_host_record *h, int32_t number, const char *name)
{
    const qro_binding *binding = h->binding;
    qro_bridge *b = h->rc->bridge;
    const size_t i = static_cast<size_t>(number) - 1;
    if (b->bind_handles_of == binding && i < b->bind_handles.size() && b->bind_handles[i])
        return b->bind_handles[i];
    if (!binding->resolve || !binding->get_at || !binding->set_at || !binding->kind_at)
        return nullptr;
    if (b->bind_handles_of != binding) {
        b->bind_handles.clear();
        b->bind_kinds.clear();
        b->bind_handles_of = binding;
    }
    if (b->bind_handles.size() < b->bind_names.size()) {
        b->bind_handles.resize(b->bind_names.size());
        b->bind_kinds.resize(b->bind_names.size());
    }
    if (b->bind_indicators.size() < b->bind_names.size())
        b->bind_indicators.resize(b->bind_names.size());
    void *&handle = b->bind_handles[i];
    if (!handle && (handle = binding->resolve(binding->data, name)))
        b->bind_kinds[i] = binding->kind_at(binding->data, handle);
    return handle;
}

int32_t guq_column_find(ca_context *, dep_session *, uintptr_t data, const char *name, uintptr_t, int32_t *number)
{
    qro_host_record *h = host_of(data);
    *number = 0;
    if (!h || !h->binding || !name || h->binding->kind(h->binding->data, name) == 0)
        return static_cast<int32_t>(kNoSuchName);
    qro_bridge *b = h->rc->bridge;
    for (size_t i = 0; i < b->bind_names.size(); ++i)
        if (strcasecmp(b->bind_names[i].c_str(), name) == 0) {
            *number = static_cast<int32_t>(i + 1);
            return 0;
        }
    b->bind_names.emplace_back(name);
    *number = static_cast<int32_t>(b->bind_names.size());
    return 0;
}

// The kind of a bind number's object that has not resolved yet: resolved now, or asked of
// the binding by name; 0 for a number the session never gave.
[[gnu::noinline]] int32_t unresolved_kind(qro_host_record *h, int32_t number)
{
    const char *name = bind_name(h, number);
    if (!name)
        return 0;
    if (bound(h, number, name))
        return h->rc->bridge->bind_kinds[static_cast<size_t>(number) - 1];
    return h->binding->kind(h->binding->data, name);
}

int32_t guq_column_describe(ca_context *c, dep_session *, uintptr_t data, int32_t number, int32_t *type,
                            uint32_t *capacity, uint32_t *attribute, int32_t *zero)
{
    qro_host_record *h = host_of(data);
    // A resolved number keeps the kind its object had then: the binding's objects keep theirs.
    // Every unit reads its variables this way on every run, so the resolved case stays short.
    const int32_t kind = resolved(h, number) ? h->rc->bridge->bind_kinds[static_cast<size_t>(number) - 1]
                                             : unresolved_kind(h, number);
    if (!kind) {
        caxer0push(c, kNoSuchNumber);
        return static_cast<int32_t>(kNoSuchNumber);
    }
    // Numbers and dates as the database gives them; every other value as a character value.
    *type = kind == 2 || kind == 12 ? kind : 1;
    *capacity = kind == 2 ? 22 : kind == 12 ? 7 : 32767;
    *attribute = 2;
    *zero = 0;
    return 0;
}

// A value read the first time through its bind number, or from a binding without views: the
// number resolved (then read where it lies), else the value copied from the binding.
[[gnu::noinline]] int32_t first_value(ca_context *c, uintptr_t data, int32_t number, uint8_t **value,
                                      uint32_t *length, int16_t **indicator);

int32_t guq_column_value(ca_context *c, dep_session *, uintptr_t data, int32_t number, uint8_t **value,
                         uint32_t *length, int16_t **indicator)
{
    qro_host_record *h = host_of(data);
    void *handle = resolved(h, number);
    if (!handle || !h->binding->view_at)
        return first_value(c, data, number, value, length, indicator);
    // The value where the object keeps it: the unit copies it into its own variable. A
    // resolved number has its indicator (bound() sized both lists).
    int16_t &shown = h->rc->bridge->bind_indicators[static_cast<size_t>(number) - 1];
    const uint8_t *bytes = nullptr;
    uint32_t n = 0;
    bool null = false;
    if (int32_t e = h->binding->view_at(h->binding->data, handle, &bytes, &n, &null)) {
        caxer0push(c, static_cast<uint32_t>(e));
        return e;
    }
    shown = null ? -1 : 0;
    *value = const_cast<uint8_t *>(bytes);
    *length = null ? 0 : n;
    *indicator = &shown;
    return 0;
}

int32_t first_value(ca_context *c, uintptr_t data, int32_t number, uint8_t **value, uint32_t *length,
                    int16_t **indicator)
{
    qro_host_record *h = host_of(data);
    const char *name = bind_name(h, number);
    qro_bridge *b = name ? h->rc->bridge : nullptr;
    if (!b) {
        caxer0push(c, kNoSuchNumber);
        return static_cast<int32_t>(kNoSuchNumber);
    }
    const size_t i = static_cast<size_t>(number) - 1;
    if (b->bind_indicators.size() < b->bind_names.size())
        b->bind_indicators.resize(b->bind_names.size());
    void *handle = bound(h, number, name);
    if (handle && h->binding->view_at)
        return guq_column_value(c, nullptr, data, number, value, length, indicator);
    if (b->bind_values.size() < b->bind_names.size())
        b->bind_values.resize(b->bind_names.size());
    // The last read's value is overwritten in place: its bytes keep their room for the next.
    qro_value &v = b->bind_values[i];
    v.kind = 0;
    v.null = false;
    v.bytes.clear();
    if (int32_t e = handle ? h->binding->get_at(h->binding->data, handle, &v) : h->binding->get(h->binding->data, name, &v)) {
        caxer0push(c, static_cast<uint32_t>(e));
        return e;
    }
    b->bind_indicators[i] = v.null ? -1 : 0;
    *value = reinterpret_cast<uint8_t *>(v.bytes.data());
    *length = v.null ? 0 : static_cast<uint32_t>(v.bytes.size());
    *indicator = &b->bind_indicators[i];
    return 0;
}

int32_t guq_column_assign(ca_context *c, dep_session *, uintptr_t data, int32_t number, const uint8_t *value,
                          uint32_t length, const int16_t *indicator)
{
    qro_host_record *h = host_of(data);
    const char *name = bind_name(h, number);
    if (!name) {
        caxer0push(c, kNoSuchNumber);
        return static_cast<int32_t>(kNoSuchNumber);
    }
    void *handle = bound(h, number, name);
    qro_value v;
    v.kind = handle ? h->binding->kind_at(h->binding->data, handle) : h->binding->kind(h->binding->data, name);
    v.null = indicator && *indicator == -1;
    if (!v.null && value)
        v.bytes.assign(reinterpret_cast<const char *>(value), length);
    int32_t e = handle ? h->binding->set_at(h->binding->data, handle, v) : h->binding->set(h->binding->data, name, v);
    if (e)
        caxer0push(c, static_cast<uint32_t>(e));
    return e;
}

// What a statement's fetch puts straight into a report object: room of the object's width
// (the description's capacity, at most 32767 bytes) with a 2-byte indicator and length, made
// once per bind number and kept with the binding; after the fetch the room is stored into the
// object (guq_column_store_bound). A failure raises PROGRAM_ERROR in the unit.
int32_t guq_column_bind(ca_context *c, dep_session *s, uintptr_t data, int32_t number, uint8_t **value,
                        uint32_t *capacity, uint16_t **returned, int16_t **indicator)
{
    qro_host_record *h = host_of(data);
    int32_t type = 0, spare = 0;
    uint32_t width = 0, attribute = 0;
    if (!bind_name(h, number) || guq_column_describe(c, s, data, number, &type, &width, &attribute, &spare)) {
        if (h && h->rc)
            qroenv_set_result_value(h->rc, GUQ_PROGRAM_ERROR);
        if (!caxernerrors(c))
            caxer0push(c, kNoSuchNumber);
        return static_cast<int32_t>(kNoSuchNumber);
    }
    qro_bridge::design_value &room = h->rc->bridge->bound_values[number];
    if (room.bytes.empty())
        room.bytes.assign(width > 32767 ? 32767 : width, 0);
    room.returned = 0;
    room.indicator = 0;
    *value = room.bytes.data();
    *capacity = static_cast<uint32_t>(room.bytes.size());
    *returned = &room.returned;
    *indicator = &room.indicator;
    return 0;
}

// The room a fetch filled goes into its object: null for indicator -1; a value the room cut
// (a positive indicator) is 1435 with the object's name. An object the run no longer has is
// 1418 (NULL_ARGUMENTS), a number never bound 1420 (PROGRAM_ERROR).
int32_t guq_column_store_bound(ca_context *c, dep_session *s, uintptr_t data, int32_t number)
{
    qro_host_record *h = host_of(data);
    run_context *rc = h ? h->rc : nullptr;
    if (!rc || !rc->bridge) {
        caxer0push(c, kNoSuchNumber);
        return static_cast<int32_t>(kNoSuchNumber);
    }
    auto fail = [&](int32_t message, int32_t exception, const char *name) {
        if (name)
            err_set_message_arg(rc, 0, name, 1);
        caxer0push(c, static_cast<uint32_t>(message));
        qroenv_set_result_value(rc, exception);
        return message;
    };
    auto room = rc->bridge->bound_values.find(number);
    if (room == rc->bridge->bound_values.end())
        return fail(1420, GUQ_PROGRAM_ERROR, nullptr);
    const char *name = bind_name(h, number);
    if (!name || !h->binding || unresolved_kind(h, number) == 0)
        return fail(1418, GUQ_NULL_ARGUMENTS, name);
    qro_bridge::design_value &v = room->second;
    if (v.indicator > 0)
        return fail(1435, GUQ_TRUNCATED_VALUE, name);
    const uint32_t n = v.returned < v.bytes.size() ? v.returned : static_cast<uint32_t>(v.bytes.size());
    if (int32_t e = guq_column_assign(c, s, data, number, v.bytes.data(), n, &v.indicator)) {
        qroenv_set_result_value(rc, GUQ_PROGRAM_ERROR);
        return e;
    }
    return 0;
}

// The direction entry of the run set answers what is on top of the error stack: the run set
// keeps no directions of its own.
int32_t guq_current_error(ca_context *c, dep_session *, uintptr_t, int32_t, int32_t)
{
    return static_cast<int32_t>(caxercode(c));
}

// The units' statements run through the query manager's dispatcher on the session's
// connection, so that the run's busy display and cancel check follow them: 1013 when the user
// cancelled the call.
int32_t statement_call(run_context *rc, dep_session *s, uint32_t operation, int cursor, int32_t rows)
{
    depcx_request r{};
    r.mask0 = 1u << 10;
    if (depcxget(s, &r) || !r.connection)
        return 3114;
    qro_bridge *b = rc->bridge;
    if (!b->statement_session && qm_session_create_for_run(rc->ca, nullptr, rc, &b->statement_session))
        return static_cast<int32_t>(top_or(rc, kNoMemory));
    // Whether the connection can run a call without blocking is asked again of another one.
    if (b->statement_logon != r.connection) {
        b->statement_session->flags &= ~static_cast<uint32_t>(ROS_SESSION_NB_TESTED);
        b->statement_logon = r.connection;
    }
    ros_call_request request{};
    request.operation = operation;
    request.logon = static_cast<upi_logon_area *>(r.connection);
    request.cursor = cursor;
    request.args[0] = static_cast<uintptr_t>(rows < 1 ? 1 : rows);
    int32_t code = 0, cancel = 0;
    if (uint32_t e = rosnbupi(b->statement_session, rc->ca, nullptr, &request, &code, &cancel))
        return static_cast<int32_t>(e);
    return cancel == 2 ? 1013 : code;
}

// Execute (one argument: the cursor) and fetch (the cursor and a row count) of a unit's
// statement.
int32_t guq_database_call(ca_context *, dep_session *s, uintptr_t data, void *cursor, uintptr_t)
{
    qro_host_record *h = host_of(data);
    if (!h || !h->rc || !h->rc->bridge)
        return depcb9execute(nullptr, s, data, cursor, 1);
    return statement_call(h->rc, s, ROS_OP_EXECUTE, *static_cast<const int *>(cursor), 1);
}

int32_t guq_database_call(ca_context *, dep_session *s, uintptr_t data, void *cursor, uintptr_t, int32_t count)
{
    qro_host_record *h = host_of(data);
    if (!h || !h->rc || !h->rc->bridge)
        return depcb10fetch(nullptr, s, data, cursor, 0, count);
    return statement_call(h->rc, s, ROS_OP_FETCH_ARRAY, *static_cast<const int *>(cursor), count);
}

// The runtime's reader of a bind number whose object is a NUMBER the binding keeps ready:
// only in the run's callbacks (the design set reaches the module, not the binding), and only
// for a number resolved as a NUMBER, which it is described as for as long as its handle holds.
int32_t guq_number_reader(uintptr_t data, int32_t number, qro_number_reader *reader)
{
    qro_host_record *h = host_of(data);
    const char *name = bind_name(h, number);
    if (!name || !h->binding->number_reader_at)
        return 1;
    const int32_t *mode = mode_word(h->rc, h->rc->bridge->session);
    if (!mode || *mode != QRO_MODE_RUN)
        return 1;
    void *handle = bound(h, number, name);
    if (!handle || h->rc->bridge->bind_kinds[static_cast<size_t>(number) - 1] != 2)
        return 1;
    return h->binding->number_reader_at(h->binding->data, handle, reader);
}

// The connection the session's units run their SQL on: the bridge's own logon when one was
// given, else the run's database logon, which the bridge then keeps. A session started before
// the run logged on (a parameter's validation trigger) takes it when the report starts.
uint32_t adopt_run_logon(run_context *rc, dep_session *session)
{
    qro_bridge *b = rc->bridge;
    if (!b->logon)
        b->logon = static_cast<upi_logon_area *>(rc->database);
    if (!b->logon)
        return 0;
    depcx_request r{};
    r.mask0 = 1u << 10;
    r.connection = b->logon;
    return depcxset(session, &r);
}

uint32_t top_or(run_context *rc, uint32_t fallback)
{
    uint32_t code = caxercode(rc->ca);
    return code ? code : fallback;
}

} // namespace

void qroenv_forget_logon(run_context *rc, upi_logon_area *logon)
{
    qro_bridge *b = rc->bridge;
    if (!b || !logon || b->logon != logon)
        return;
    b->logon = nullptr;
    if (!b->session)
        return;
    // The session lets go of it while it is still logged on: its units' cursors close on it.
    depcx_request r{};
    r.mask0 = 1u << 10;
    r.connection = nullptr;
    if (depcxset(b->session, &r))
        caxerclear(rc->ca);
}

qro_bridge *qro_bridge_of(run_context *rc)
{
    if (!rc->bridge) {
        rc->bridge = new (std::nothrow) qro_bridge{};
        if (rc->bridge)
            rc->bridge->rc = rc;
    }
    return rc->bridge;
}

void qro_bridge_destroy(run_context *rc)
{
    qro_bridge *b = rc->bridge;
    if (!b)
        return;
    uexit_unload_all(rc);
    qroenv_destroy_context(rc);
    if (b->statement_session)
        rossesfr(b->statement_session, nullptr, rc->ca);
    delete b;
    rc->bridge = nullptr;
}

uint32_t qroenv_register_builtin_packages(run_context *rc, dep_session **out)
{
    *out = nullptr;
    qro_bridge *b = qro_bridge_of(rc);
    if (!b) {
        caxer0push(rc->ca, kNoMemory);
        return kNoMemory;
    }
    // The run's search-path service joins and expands the two variables.
    char *expanded = nullptr;
    path_free_list(rc, path_build_search_list(rc, "TARVEX25_PATH", "QUENDAL_PATH", nullptr, "", &expanded));
    std::string path = expanded ? expanded : "";
    rmem_free(rc, expanded);

    depbu_descriptor standard = descriptor("STANDARD", DEP_KIND_PACKAGE_SPEC, sdebsds);
    depcx_request create{};
    create.mask0 = 0x4;
    create.builtins = &standard;
    create.builtin_count = 1;
    if (!path.empty()) {
        create.mask0 |= DEPCX_MASK1_PRESENT;
        create.mask1 = 0x400;
        create.mode_value = reinterpret_cast<uintptr_t>(path.c_str());
    }
    dep_session *session = depcccreate(rc->ca, &create);
    if (caxernerrors(rc->ca) > 0) {
        if (session)
            depcxdestroy(session);
        uint32_t code = caxercode(rc->ca);
        err_pending_from_common_area(rc);
        return code;
    }
    if (!session) {
        caxer0push(rc->ca, kNoMemory);
        return kNoMemory;
    }
    depcxusecodecache(session, rc->compiled_code);
    auto fail = [&](uint32_t code) {
        depcxdestroy(session);
        return code;
    };
    if (adopt_run_logon(rc, session))
        return fail(top_or(rc, kNoMemory));
    depcx_request root{};
    root.mask0 = DEPCX_MASK1_PRESENT;
    root.mask1 = 1u << 3;
    if (depcxget(session, &root))
        return fail(top_or(rc, kNoMemory));
    b->default_namespace = root.root_namespace;

    auto *mode = new (std::nothrow) int32_t(QRO_MODE_NONE);
    ca_property_list *properties = session_properties(session);
    if (!mode || !properties ||
        cauplsput(rc->ca, properties, qroenv_free_mode_word, 0, key_name(QRO_KEY_MODE).c_str(),
                  reinterpret_cast<uintptr_t>(mode))) {
        delete mode;
        return fail(top_or(rc, kNoMemory));
    }
    for (const registration &r : kRegistrations) {
        depbu_descriptor d = descriptor(r.name, r.kind, r.image);
        if (depburegister(session, &d))
            return fail(top_or(rc, kNoMemory));
    }
    for (auto table : kInterfaceTables)
        if (table(session))
            return fail(top_or(rc, kNoMemory));
    if (uint32_t e = depcxregistericds(session, GUQ_INTERFACE_GROUP, guq_interface_table, GUQ_INTERFACE_COUNT))
        return fail(e);
    // GUQ is compiled from its source into the session when a unit first names it, so that the
    // report's units compile against it and the runtime finds its code; a run whose units never
    // name it does not compile it.
    if (depcxpackagewhennamed(session, "GUQ", guq_specification_text, guq_body_text))
        return fail(top_or(rc, kNoMemory));
    *out = session;
    return 0;
}

namespace {

// The editor's observer goes by its own key, so that removing it leaves the run's others.
uint32_t register_unit_editor_observer(run_context *rc, ca_list *observers)
{
    caob_attributes observer{};
    observer.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    observer.event_mask = 0x2071;
    observer.callback = rc->bridge->unit_editor_observer;
    observer.key = reinterpret_cast<uintptr_t>(rc->bridge->unit_editor_observer);
    observer.client = reinterpret_cast<uintptr_t>(rc);
    return caobappend(rc->ca, observers, &observer);
}

}  // namespace

uint32_t qroenv_set_unit_editor_observer(run_context *rc, caob_callback_fn callback)
{
    qro_bridge *b = qro_bridge_of(rc);
    if (!b)
        return kNoMemory;
    if (b->unit_editor_observer == callback)
        return 0;
    b->unit_editor_observer = callback;
    if (!b->session || !callback)
        return 0;
    depcx_request r{};
    r.mask0 = 1u << 13;
    if (depcxget(b->session, &r) || !r.observers)
        return top_or(rc, kNoMemory);
    return register_unit_editor_observer(rc, r.observers) ? top_or(rc, kNoMemory) : 0;
}

namespace {

ca_list *session_observers(dep_session *session)
{
    depcx_request r{};
    r.mask0 = 1u << 13;
    return depcxget(session, &r) ? nullptr : r.observers;
}

// The run's observers of its session: while the session lives, program-unit objects attached
// to a module have live units in it, and follow units made and destroyed in its namespaces.
uint32_t attach_run(run_context *rc, dep_session *session)
{
    if (!rc->libraries)
        rc->libraries = qrounit_object_hooks();
    ca_list *observers = session_observers(session);
    if (!observers)
        return top_or(rc, kNoMemory);
    caob_attributes observer{};
    observer.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    observer.event_mask = 1 | 16;
    observer.callback = qrounit_sync_objects;
    observer.key = reinterpret_cast<uintptr_t>(rc);
    observer.client = reinterpret_cast<uintptr_t>(rc);
    if (rc->bridge->unit_editor_observer && register_unit_editor_observer(rc, observers))
        return top_or(rc, kNoMemory);
    if (caobappend(rc->ca, observers, &observer))
        return top_or(rc, kNoMemory);
    // Library objects opened, renamed, saved and closed in the session have library modules.
    observer.event_mask = 0x10000 | 0x20000 | 0x1000 | 0x800000;
    observer.callback = qroenv_on_object_event;
    if (caobappend(rc->ca, observers, &observer))
        return top_or(rc, kNoMemory);
    return qroenv_bind_module(rc, session, nullptr, nullptr, nullptr);
}

// The session in the hands of another run context: its common area, its host record naming
// that run with no module, binding or objects of the one before.
void hand_session(dep_session *session, run_context *to)
{
    depcxusecontext(session, to->ca);
    if (qro_host_record *h = qroenv_host_record(session))
        *h = qro_host_record{to, nullptr, nullptr, nullptr};
}

// The borrowed session back to its logon, reset, as the run lets go of it: false when it
// cannot be reset (the caller ends it).
bool give_back(run_context *rc)
{
    qro_bridge *b = rc->bridge;
    dep_session *session = b->session;
    qro_bridge *kept = qro_bridge_of(b->lender);
    if (!kept || kept->session)
        return false;
    ca_list *observers = session_observers(session);
    if (!observers || caobremove(rc->ca, observers, reinterpret_cast<uintptr_t>(rc)) ||
        (b->unit_editor_observer &&
         caobremove(rc->ca, observers, reinterpret_cast<uintptr_t>(b->unit_editor_observer))))
        return false;
    qroenv_clear_runtime_binding(rc, session);
    if (depcxreset(session))
        return false;
    if (int32_t *mode = mode_word(rc, session))
        *mode = QRO_MODE_NONE;
    hand_session(session, b->lender);
    kept->session = session;
    kept->default_namespace = b->default_namespace;
    return true;
}

// The session the run's logon keeps, taken when the run first needs one: until then the run
// goes as one without a session (its definition's program units get no live units).
uint32_t borrow(run_context *rc)
{
    qro_bridge *b = rc->bridge;
    qro_bridge *kept = b->lender->bridge;
    if (!kept || !kept->session)
        return 0;
    b->session = kept->session;
    b->default_namespace = kept->default_namespace;
    kept->session = nullptr;
    kept->default_namespace = nullptr;
    hand_session(b->session, rc);
    return attach_run(rc, b->session);
}

}  // namespace

uint32_t qroenv_lend_session(run_context *logon, run_context *rc)
{
    qro_bridge *b = qro_bridge_of(rc);
    if (!b) {
        caxer0push(rc->ca, kNoMemory);
        return kNoMemory;
    }
    b->lender = logon;
    return 0;
}

uint32_t qroenv_init_runtime(run_context *rc)
{
    if (rc->bridge && !rc->bridge->session && rc->bridge->lender)
        if (uint32_t e = borrow(rc))
            return e;
    // A parameter's validation trigger may have started the run's session already, or the
    // run borrowed its logon's.
    if (rc->bridge && rc->bridge->session) {
        qroenv_clear_runtime_binding(rc, rc->bridge->session);
        return adopt_run_logon(rc, rc->bridge->session) ? top_or(rc, kNoMemory) : 0;
    }
    dep_session *session;
    if (uint32_t e = qroenv_register_builtin_packages(rc, &session))
        return e;
    rc->bridge->session = session;
    return attach_run(rc, session);
}

char *qroenv_make_namespace_name(run_context *rc, const char *prefix)
{
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || !b->session)
        return nullptr;
    uint16_t id = depcxidgen(b->session);
    std::string name = prefix ? prefix : "NS_";
    if (name.size() > 26)
        name.resize(26);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(id & 0xFFFF));
    name += digits;
    char *copy = static_cast<char *>(std::malloc(name.size() + 1));
    if (copy)
        std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

uint32_t qroenv_create_namespace(run_context *rc, int32_t module_type, dep_namespace **out, defhandle *module)
{
    qro_bridge *b = qro_bridge_of(rc);
    *out = nullptr;
    if (!b || !b->session) {
        caxer0push(rc->ca, kNoMemory);
        return kNoMemory;
    }
    if (b->logon) {
        depcx_request r{};
        r.mask0 = 1u << 10;
        r.connection = b->logon;
        if (depcxset(b->session, &r))
            return top_or(rc, kNoMemory);
    }
    int32_t previous;
    if (uint32_t e = qroenv_switch_callbacks(rc, b->session, QRO_MODE_DESIGN, &previous))
        return e;
    if (module_type == 4) {
        // A library shares the namespace of the report it serves; its handle tags it.
        dep_namespace *current = b->current_namespace ? b->current_namespace : b->default_namespace;
        depns_request tag{};
        tag.mask = 0x100;
        tag.host_word = reinterpret_cast<uintptr_t>(module);
        if (depnsset(rc->ca, current, &tag))
            return top_or(rc, kNoMemory);
    } else {
        char *name = qroenv_make_namespace_name(rc, "Namespace");
        if (!name) {
            caxer0push(rc->ca, kNoMemory);
            return kNoMemory;
        }
        depns_request r{};
        r.mask = 0x1 | 0x4 | 0x100;
        r.name = name;
        r.parent = b->default_namespace;
        r.host_word = reinterpret_cast<uintptr_t>(module);
        dep_namespace *ns = depnscreate(rc->ca, b->session, &r);
        std::free(name);
        if (!ns)
            return top_or(rc, kNoMemory);
        b->namespaces.push_back(ns);
        b->current_namespace = ns;
        *out = ns;
    }
    if (depnscurrent(rc->ca, b->current_namespace ? b->current_namespace : b->default_namespace))
        return top_or(rc, kNoMemory);
    return 0;
}

void qroenv_destroy_module_namespace(run_context *rc, int32_t module_type, dep_namespace *ns)
{
    qro_bridge *b = rc->bridge;
    if (module_type == 4 || !ns || !b || !b->session)
        return;
    depnsdestroy(rc->ca, ns);
    std::erase(b->namespaces, ns);
    if (b->current_namespace == ns)
        b->current_namespace = nullptr;
}

qro_host_record *qroenv_host_record(dep_session *session)
{
    depcx_request r{};
    r.mask0 = 0x1;
    if (depcxget(session, &r))
        return nullptr;
    return reinterpret_cast<qro_host_record *>(r.host_data);
}

uint32_t qroenv_bind_module(run_context *rc, dep_session *session, ca_list *objects, qro_binding *binding,
                            defhandle *module)
{
    qro_host_record *h = qroenv_host_record(session);
    if (!h) {
        if (!(h = new (std::nothrow) qro_host_record{})) {
            caxer0push(rc->ca, kNoMemory);
            return kNoMemory;
        }
        depcx_request r{};
        r.mask0 = 0x1;
        r.host_data = reinterpret_cast<uintptr_t>(h);
        if (depcxset(session, &r)) {
            delete h;
            return top_or(rc, kNoMemory);
        }
    }
    h->rc = rc;
    h->module = module;
    if (objects)
        h->module_objects = objects;
    if (binding) {
        h->binding = binding;
        // A binding given anew may be one at a freed one's address: its handles resolve again,
        // and the runtime's readers of the old ones go.
        if (qro_bridge *b = rc->bridge)
            b->bind_handles_of = nullptr;
        depcxusenumberreaders(session, guq_number_reader);
    }
    return 0;
}

uint32_t qroenv_clear_runtime_binding(run_context *rc, dep_session *session)
{
    if (qro_host_record *h = qroenv_host_record(session))
        h->binding = nullptr;
    if (qro_bridge *b = rc->bridge) {
        b->bind_handles_of = nullptr;
        b->bound_values.clear();
    }
    depcxdropnumberreaders(session);
    return 0;
}

uint32_t qroenv_destroy_context(run_context *rc)
{
    qro_bridge *b = rc->bridge;
    if (!b || !b->session)
        return 0;
    qroenv_destroy_interpreter(rc);
    // The session's units go without their objects hearing of it.
    b->object_units.clear();
    if (!b->lender || !give_back(rc)) {
        delete qroenv_host_record(b->session);
        depcxdestroy(b->session);
    }
    b->session = nullptr;
    b->namespaces.clear();
    b->current_namespace = b->default_namespace = nullptr;
    // The validation triggers' units and the objects' live units went with the session.
    b->validation_units.clear();
    b->adopting_modules.clear();
    b->unit_lists.clear();
    if (rc->libraries == qrounit_object_hooks())
        rc->libraries = nullptr;
    return 0;
}

void qroenv_binding_callbacks(depcb_table *table)
{
    table->entries[0] = reinterpret_cast<void *>(&guq_column_find);
    table->entries[2] = reinterpret_cast<void *>(&guq_column_describe);
    table->entries[4] = reinterpret_cast<void *>(&guq_column_value);
    table->entries[5] = reinterpret_cast<void *>(&guq_column_assign);
    table->entries[6] = reinterpret_cast<void *>(&guq_column_bind);
    table->entries[7] = reinterpret_cast<void *>(&guq_column_store_bound);
}

namespace {

// The run set's own entries beyond the binding's: the direction answer; the run set finds
// no units.
void qroenv_run_callbacks(depcb_table *table)
{
    table->entries[1] = reinterpret_cast<void *>(&guq_current_error);
    table->entries[8] = nullptr;
}

// Both sets run the units' statements through the query manager.
void qroenv_statement_callbacks(depcb_table *table)
{
    using execute_form = int32_t (*)(ca_context *, dep_session *, uintptr_t, void *, uintptr_t);
    using fetch_form = int32_t (*)(ca_context *, dep_session *, uintptr_t, void *, uintptr_t, int32_t);
    table->entries[9] = reinterpret_cast<void *>(static_cast<execute_form>(&guq_database_call));
    table->entries[10] = reinterpret_cast<void *>(static_cast<fetch_form>(&guq_database_call));
}

} // namespace

uint32_t qroenv_switch_callbacks(run_context *rc, dep_session *session, int32_t mode, int32_t *previous)
{
    int32_t *word = mode_word(rc, session);
    if (!word)
        return 0;
    *previous = *word;
    if (*word == mode)
        return 0;
    // The run set reaches the report's objects through the host record's binding, the design
    // set through its module; both run statements through the query manager.
    depcb_table table;
    depcbinit(&table, 0);
    qroenv_binding_callbacks(&table);
    if (mode == QRO_MODE_RUN)
        qroenv_run_callbacks(&table);
    else
        qroenv_design_callbacks(&table, mode);
    qroenv_statement_callbacks(&table);
    depcx_request r{};
    r.mask0 = 1u << 16;
    r.callbacks = &table;
    *word = mode;
    if (depcxset(session, &r))
        return top_or(rc, kNoMemory);
    return 0;
}

namespace {

// Runs a unit in an execution context that holds its argument set: 0, or the message that
// reported the unit's failure. The unit reads its columns through the bind callbacks while it
// runs, so no value is copied in before.
bool traces_units(const run_context *rc) { return trc_active(rc) && (rc->trace->options & TRC_OPT_QRO); }

[[gnu::noinline, gnu::cold]] void trace_unit(run_context *rc, const char *unit_name, int32_t enter_leave)
{
    const rt_program_unit traced{unit_name, 0};
    trc_write_program_unit(rc, &traced, enter_leave);
}

// Values the callbacks kept for a run: most runs keep none, and the clearing stays out of
// the way of those.
[[gnu::noinline, gnu::cold]] void drop_temporary_values(qro_bridge *b) { b->temporary_values.clear(); }

// A designer's run (program type 1) with the interpreter's window for runs loaded runs its
// units under that window, which stands at a breakpoint until the user goes on: 2 when the
// window reports a failure, 0 otherwise.
[[gnu::noinline, gnu::cold]] uint32_t run_under_interpreter(run_context *rc, qro_bridge *b, dep_execution *execution,
                                                          dep_progunit *unit)
{
    if (depxcinit(rc->ca, execution, unit) != 0)
        return 2;
    return deuiwrun(static_cast<ut_context *>(rc->store_context), b->interpreter_windows[1], execution) != 0 ? 2 : 0;
}

[[gnu::always_inline]] inline uint32_t qroenv_push_column_values(run_context *rc, dep_execution *execution, dep_progunit *unit,
                                   const char *unit_name)
{
    qro_bridge *b = rc->bridge;
    if (!b->temporary_values.empty()) [[unlikely]]
        drop_temporary_values(b);
    b->failing_procedure = 0;
    if (traces_units(rc)) [[unlikely]]
        trace_unit(rc, unit_name, TRC_ENTER);
    dep_execution *outer = b->executing;
    b->executing = execution;
    // The context is prepared inside the run's bracket: a formula run per record re-arms the
    // context its last run left (depxcrerun).
    uint32_t outcome = rc->program_type == 1 && b->interpreter_windows[1] && rc->store_context
                           ? run_under_interpreter(rc, b, execution, unit)
                           : depxcrerun(rc->ca, execution, unit);
    b->executing = outer;
    if (traces_units(rc)) [[unlikely]]
        trace_unit(rc, unit_name, TRC_LEAVE);
    if (!b->temporary_values.empty()) [[unlikely]]
        drop_temporary_values(b);
    uint32_t reported = outcome ? guq_report_unit_failure(rc, execution, unit_name, outcome) : 0;
    b->scratch.clear();
    return reported;
}

// An execution context that owns the argument set from here on; null with the error pushed.
dep_execution *context_with(run_context *rc, dep_argset *arguments)
{
    depxc_request xr{};
    xr.mask = 0x8;
    xr.arguments = arguments;
    dep_execution *execution = depxccreate(rc->ca, rc->bridge->session, &xr);
    if (!execution)
        depasdestroy(rc->ca, arguments);
    return execution;
}

// An argument set with room for one result; null with the error on the stack (1437 when
// the environment left none).
dep_argset *result_set(run_context *rc)
{
    depas_request ar{};
    ar.mask = 0x20 | 0x2;
    ar.word_capacity = 3;
    ar.slot_capacity = 1;
    return depascreate(rc->ca, &ar);
}

uint32_t no_result(run_context *rc, dep_argset *arguments)
{
    if (arguments)
        depasdestroy(rc->ca, arguments);
    if (caxernerrors(rc->ca) == 0)
        caxer0push(rc->ca, 1437);
    return caxercode(rc->ca);
}

// A run keeps its argument set and the execution context made over it; the set goes with
// a context that could not be made.
uint32_t open_run(run_context *rc, qro_formula_run *run, dep_argset *arguments)
{
    run->arguments = arguments;
    run->execution = context_with(rc, arguments);
    if (!run->execution) {
        run->arguments = nullptr;
        return top_or(rc, kNoMemory);
    }
    return 0;
}

} // namespace

uint32_t qroenv_trigger_open(run_context *rc, qro_formula_run *run)
{
    *run = qro_formula_run{};
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || !b->session) {
        caxer0push(rc->ca, kNoMemory);
        return kNoMemory;
    }
    dep_argset *arguments = result_set(rc);
    depbi_request null_value{};
    null_value.mask = 0x1;
    null_value.null_flag = 1;
    if (!arguments || !depbocreate(rc->ca, arguments, DEP_MODE_OUT, &null_value))
        return no_result(rc, arguments);
    return open_run(rc, run, arguments);
}

uint32_t qroenv_trigger_evaluate(run_context *rc, qro_formula_run *run, dep_progunit *unit, const char *unit_name,
                                 uint8_t *result)
{
    *result = 0;
    dep_argword *words = depasblock(run->arguments);
    // The answer starts null on every run: a unit that ends without RETURN gives none.
    depbi_request null_value{};
    null_value.mask = 0x1;
    null_value.null_flag = 1;
    depboset(rc->ca, words, 0, DEP_MODE_OUT, &null_value);
    if (uint32_t reported = qroenv_push_column_values(rc, run->execution, unit, unit_name))
        return reported;
    depbi_request value{};
    value.mask = 0x1 | 0x2;
    depboget(rc->ca, words, 0, DEP_MODE_OUT, &value);
    if (value.null_flag) {
        // A unit that gives no answer lets the object through.
        *result = 1;
        if (rc->options && rc->options->rundebug) {
            err_set_message_arg(rc, 0, unit_name, 1);
            err_report_message(rc, K25_PROGRAM_UNIT_RETURNED_NULL_IT_COUNTS, nullptr);
        }
    } else {
        *result = value.value ? 1 : 0;
    }
    return 0;
}

uint32_t qroenv_run_trigger(run_context *rc, dep_progunit *unit, const char *unit_name, uint8_t *result)
{
    *result = 0;
    qro_formula_run run;
    if (uint32_t e = qroenv_trigger_open(rc, &run))
        return e;
    uint32_t reported = qroenv_trigger_evaluate(rc, &run, unit, unit_name, result);
    qexec_free_trigger_record(rc, &run);
    return reported;
}

uint32_t qroenv_formula_open(run_context *rc, int32_t kind, uint32_t width, qro_formula_run *run)
{
    *run = qro_formula_run{};
    run->kind = kind;
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || !b->session) {
        caxer0push(rc->ca, kNoMemory);
        return kNoMemory;
    }
    dep_argset *arguments = result_set(rc);
    dep_arg_slot *slot = nullptr;
    if (arguments && kind == 2) {
        depnu_request r{};
        r.mask = 0x8;
        r.maximum = 22;
        slot = depnucreate(rc->ca, arguments, DEP_MODE_OUT, &r);
    } else if (arguments && kind == 12) {
        depda_request r{};
        r.mask = 0x1;
        r.null_flag = 1;
        slot = depdacreate(rc->ca, arguments, DEP_MODE_OUT, &r);
    } else if (arguments) {
        depch_request r{};
        r.mask = 0x8;
        r.maximum = width ? (width > 32767 ? 32767 : width) : 2000;
        slot = depchcreate(rc->ca, arguments, DEP_MODE_OUT, &r);
    }
    if (!slot)
        return no_result(rc, arguments);
    return open_run(rc, run, arguments);
}

namespace {

// A date's or a character value's result, copied out of the run's set into the run's room.
[[gnu::noinline]] void copy_result(run_context *rc, qro_formula_run *run, const uint8_t **bytes, uint32_t *length,
                                   bool *null)
{
    dep_argword *words = depasblock(run->arguments);
    if (run->kind == 12) {
        uint8_t *date = run->result;
        depda_request r{};
        r.mask = 0x1 | 0x2 | 0x4;
        r.date = date;
        if (depdaget(rc->ca, words, 0, DEP_MODE_OUT, &r) == 0 && !r.null_flag) {
            *bytes = date;
            *length = 7;
            *null = false;
        }
        return;
    }
    std::string &text = run->text;
    text.resize(32768);
    depch_request r{};
    r.mask = 0x1 | 0x2 | 0x4;
    r.text = text.data();
    r.length = 32767;
    if (depchget(rc->ca, words, 0, DEP_MODE_OUT, &r) == 0 && !r.null_flag) {
        *bytes = reinterpret_cast<const uint8_t *>(text.data());
        *length = r.length;
        *null = false;
    }
}

} // namespace

uint32_t qroenv_formula_result(run_context *rc, qro_formula_run *run, dep_progunit *unit, const char *unit_name,
                               const uint8_t **bytes, uint32_t *length, bool *null)
{
    *bytes = nullptr;
    *length = 0;
    *null = true;
    // The result starts null on every run (the run hands its OUT slot over null): a unit that
    // ends without RETURN gives nothing.
    if (uint32_t reported = qroenv_push_column_values(rc, run->execution, unit, unit_name))
        return reported;
    if (run->kind != 2) {
        copy_result(rc, run, bytes, length, null);
        return 0;
    }
    // The number is read where the run left it: the caller copies it out before the next
    // evaluation hands the set over again.
    qroenv_formula_number(rc, run, bytes, length, null);
    return 0;
}

uint32_t qroenv_formula_run_unit(run_context *rc, qro_formula_run *run, dep_progunit *unit, const char *unit_name)
{
    return qroenv_push_column_values(rc, run->execution, unit, unit_name);
}

uint32_t qroenv_formula_evaluate(run_context *rc, qro_formula_run *run, dep_progunit *unit, const char *unit_name,
                                 qro_value *out)
{
    out->kind = run->kind;
    out->null = true;
    out->bytes.clear();
    const uint8_t *bytes;
    uint32_t length;
    bool null;
    if (uint32_t reported = qroenv_formula_result(rc, run, unit, unit_name, &bytes, &length, &null))
        return reported;
    if (!null) {
        out->bytes.assign(reinterpret_cast<const char *>(bytes), length);
        out->null = false;
    }
    return 0;
}

void qexec_free_trigger_record(run_context *rc, qro_formula_run *run)
{
    if (run->execution)
        depxcdestroy(rc->ca, run->execution);
    *run = qro_formula_run{};
}

uint32_t qroenv_run_formula(run_context *rc, dep_progunit *unit, const char *unit_name, int32_t kind,
                            uint32_t width, qro_value *out)
{
    *out = qro_value{};
    out->kind = kind;
    out->null = true;
    qro_formula_run run;
    if (uint32_t e = qroenv_formula_open(rc, kind, width, &run))
        return e;
    uint32_t reported = qroenv_formula_evaluate(rc, &run, unit, unit_name, out);
    qexec_free_trigger_record(rc, &run);
    return reported;
}

uint32_t rtval_to_text(run_context *rc, const uint8_t *value, uint32_t length, int32_t kind, int32_t null_flag,
                       uint32_t limit, uint32_t width, std::string *text)
{
    text->clear();
    if (null_flag) {
        *text = "NULL";
        return 0;
    }
    switch (kind) {
    case 1:
    case 8:
        text->assign(reinterpret_cast<const char *>(value), length < limit ? length : limit);
        return 0;
    case 2: {
        // The value's own bytes, counted as the number library reads them.
        uint8_t number[numdate::EVN_VALUE_SIZE] = {};
        number[0] = static_cast<uint8_t>(length < sizeof number - 1 ? length : sizeof number - 1);
        std::memcpy(number + 1, value, number[0]);
        std::string field(width ? width : 40, ' ');
        numdate::evnnuc(number, field.data(), static_cast<int>(field.size()));
        size_t first = field.find_first_not_of(' ');
        *text = first == std::string::npos ? "" : field.substr(first);
        return 0;
    }
    case 12: {
        if (length < 7)
            return 0;
        char out[256];
        int n = core_date_to_text(value, nullptr, out, width && width < sizeof out ? width : sizeof out - 1);
        if (n > 0)
            text->assign(out, static_cast<size_t>(n));
        return 0;
    }
    default:
        caxer0push(rc->ca, 308);
        return 308;
    }
}
