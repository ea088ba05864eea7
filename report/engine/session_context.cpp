// The run's language environment: one session context per run with the built-in packages
// and the report package GUQ, a namespace per report module, the callback mode of the
// session, and the run of a program unit with a boolean result.
//
// Entry points: qro_bridge_of, qro_bridge_destroy, qroenv_init_runtime,
// qroenv_register_builtin_packages, qroenv_create_namespace, qroenv_make_namespace_name,
// qroenv_destroy_module_namespace,
// qroenv_bind_module, qroenv_clear_runtime_binding, qroenv_destroy_context,
// qroenv_switch_callbacks, qroenv_run_trigger, rtval_to_text. Read guq.cpp beside it: the
// outcome of every run goes through guq_report_unit_failure.
//
// Callback mode (the session's host property QRO_KEY_MODE): -1 in a new session, 0 after the
// first namespace, 2 while a run formats, back to what the switch reported afterwards.
#include "bridge.h"

#include "builtin_images.h"
#include "numdate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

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
    const uint8_t *image;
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
    {"GUQ", DEP_KIND_PACKAGE_SPEC, guq_specification_image},
    {"GUQ", DEP_KIND_PACKAGE_BODY, guq_body_image},
};

depbu_descriptor descriptor(const char *name, uint32_t kind, const uint8_t *image)
{
    return depbu_descriptor{0x2D, name, 0, kind, image, 0, 1, 0};
}

int32_t (*const kInterfaceTables[])(dep_session *) = {
    deddbregistericds, dedliregistericds, dedstregistericds, dedteregistericds, dedtrregistericds,
    dedenregistericds, dedtnregistericds, dedioregistericds, dedderegistericds, dedopregistericds,
    dedffregistericds, sdeddregistericds, sdeoleregistericds,
};

uint32_t top_or(run_context *rc, uint32_t fallback)
{
    uint32_t code = caxercode(rc->ca);
    return code ? code : fallback;
}

} // namespace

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
    for (upi_logon_area *area : b->logon_areas)
        if (area) {
            int32_t code;
            dbx_logoff(rc, area, nullptr, &code);
        }
    kwtab_destroy(rc, b->logons);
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
    auto fail = [&](uint32_t code) {
        depcxdestroy(session);
        return code;
    };
    if (b->logon) {
        depcx_request r{};
        r.mask0 = 1u << 10;
        r.connection = b->logon;
        if (depcxset(session, &r))
            return fail(top_or(rc, kNoMemory));
    }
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
    *out = session;
    return 0;
}

uint32_t qroenv_init_runtime(run_context *rc)
{
    dep_session *session;
    if (uint32_t e = qroenv_register_builtin_packages(rc, &session))
        return e;
    rc->bridge->session = session;
    return qroenv_bind_module(rc, session, nullptr, nullptr, nullptr);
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
    if (binding)
        h->binding = binding;
    return 0;
}

uint32_t qroenv_clear_runtime_binding(run_context *, dep_session *session)
{
    if (qro_host_record *h = qroenv_host_record(session))
        h->binding = nullptr;
    return 0;
}

uint32_t qroenv_destroy_context(run_context *rc)
{
    qro_bridge *b = rc->bridge;
    if (!b || !b->session)
        return 0;
    delete qroenv_host_record(b->session);
    depcxdestroy(b->session);
    b->session = nullptr;
    b->namespaces.clear();
    b->current_namespace = b->default_namespace = nullptr;
    return 0;
}

uint32_t qroenv_switch_callbacks(run_context *rc, dep_session *session, int32_t mode, int32_t *previous)
{
    int32_t *word = mode_word(rc, session);
    if (!word)
        return 0;
    *previous = *word;
    if (*word == mode)
        return 0;
    // Run-time column callbacks reach the report's columns through the host record's
    // binding; the design callbacks resolve names against the module's objects. Both stand
    // on the environment's own entries until its engine calls them for bind variables.
    depcb_table table;
    depcbinit(&table, 0);
    depcx_request r{};
    r.mask0 = 1u << 16;
    r.callbacks = &table;
    *word = mode;
    if (depcxset(session, &r))
        return top_or(rc, kNoMemory);
    return 0;
}

uint32_t qroenv_run_trigger(run_context *rc, dep_progunit *unit, const char *unit_name, uint8_t *result)
{
    *result = 0;
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || !b->session) {
        caxer0push(rc->ca, kNoMemory);
        return kNoMemory;
    }
    depas_request ar{};
    ar.mask = 0x20 | 0x2;
    ar.word_capacity = 2;
    ar.slot_capacity = 1;
    dep_argset *arguments = depascreate(rc->ca, &ar);
    depbi_request null_value{};
    null_value.mask = 0x1;
    null_value.null_flag = 1;
    if (!arguments || !depbocreate(rc->ca, arguments, DEP_MODE_OUT, &null_value)) {
        if (arguments)
            depasdestroy(rc->ca, arguments);
        if (caxernerrors(rc->ca) == 0)
            caxer0push(rc->ca, 1437);
        return caxercode(rc->ca);
    }
    depxc_request xr{};
    xr.mask = 0x8;
    xr.arguments = arguments;
    dep_execution *execution = depxccreate(rc->ca, b->session, &xr);
    if (!execution) {
        depasdestroy(rc->ca, arguments);
        return top_or(rc, kNoMemory);
    }
    uint32_t outcome = depxcinit(rc->ca, execution, unit) ? 2 : 0;
    b->temporary_values.clear();
    b->failing_procedure = 0;
    rt_program_unit traced{unit_name, 0};
    if (rc->trace.active && (rc->trace.options & TRC_OPT_QRO))
        trc_write_program_unit(rc, &traced, TRC_ENTER);
    dep_execution *outer = b->executing;
    b->executing = execution;
    if (outcome == 0)
        outcome = depxcrun(rc->ca, execution);
    b->executing = outer;
    if (rc->trace.active && (rc->trace.options & TRC_OPT_QRO))
        trc_write_program_unit(rc, &traced, TRC_LEAVE);
    b->temporary_values.clear();
    uint32_t reported = guq_report_unit_failure(rc, execution, unit_name, outcome);
    b->scratch.clear();
    if (reported == 0) {
        depbi_request value{};
        value.mask = 0x1 | 0x2;
        depboget(rc->ca, depasblock(arguments), 0, DEP_MODE_OUT, &value);
        if (value.null_flag) {
            // A unit that gives no answer lets the object through.
            *result = 1;
            if (rc->options && rc->options->rundebug) {
                err_set_message_arg(rc, 0, unit_name, 1);
                err_report_message(rc, 1412, nullptr);
            }
        } else {
            *result = value.value ? 1 : 0;
        }
    }
    depxcdestroy(rc->ca, execution);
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
        int error = 0;
        int n = numdate::evdtoc(out, width && width < sizeof out ? width : sizeof out - 1, value, nullptr, numdate::evd_english(),
                       &error);
        if (!error && n > 0)
            text->assign(out, static_cast<size_t>(n));
        return 0;
    }
    default:
        caxer0push(rc->ca, 308);
        return 308;
    }
}
