// The service, process and self-registration built-ins: services created, deleted, started,
// stopped and queried through the back end's service manager, services recorded in the product's
// backup and made again or removed from it, programs started without waiting, and libraries and
// registration files registered. A service account's password is never written to the log.
// Entries: nt_create_service, nt_delete_service, nt_start_service, nt_stop_service,
// nt_query_service_status (each also as winnt_*), winnt_quendal_services,
// winnt_register_service, winnt_restore_services, winnt_remove_services,
// nt_asynchronous_spawn (also win32_asynchronous_spawn), win32_ocx_register,
// win32_ocx_unregister, win32_ole_register, win32_ole_unregister, win32_register_ocx_group,
// win32_register_ole_group.
#include "builtin_support.h"

namespace {

using vantrel::Call;

// The settings of a service as the two- or eight-argument form gives them.
struct Service {
    std::string program, name, account, password;
    uint32_t access = 0xF01FF, type = 0x10, start = 3, error = 1;
    bool custom = false;
};

// The argument checks shared by creating and recording; `base` is 1951 or 2701.
yvvl service_arguments(const Call &call, uint32_t base, Service &service)
{
    if (call.count != 2 && call.count != 8)
        return call.raise("ARGUMENT_MISMATCH", base);
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", base + 1);
    if (!call.is(1, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", base + 2);
    service.program = call.text(0);
    service.name = call.text(1);
    if (call.count == 2)
        return nullptr;
    for (int32_t index = 2; index < 6; ++index)
        if (!call.is(index, YVVL_NUMBER))
            return call.raise("TYPE_MISMATCH", base + uint32_t(index) + 1);
    for (int32_t index = 6; index < 8; ++index)
        if (!call.is(index, YVVL_STRING))
            return call.raise("TYPE_MISMATCH", base + uint32_t(index) + 1);
    service.custom = true;
    service.access = call.number(2);
    service.type = call.number(3);
    service.start = call.number(4);
    service.error = call.number(5);
    service.account = call.text(6);
    service.password = call.text(7);
    return nullptr;
}

VANTREL_ENTRY(nt_create_service)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    Service service;
    if (yvvl bad = service_arguments(call, 1951, service))
        return bad;
    int32_t status = yvsdtcs(service.program.c_str(), service.name.c_str(), service.custom ? 1 : 0, service.access,
                             service.type, service.start, service.error, nullptr,
                             service.custom ? service.account.c_str() : nullptr,
                             service.custom ? service.password.c_str() : nullptr);
    return call.fail(status, 1975, service.name);
}

yvvl control(const Call &call, int32_t (*operation)(const char *), uint32_t message)
{
    if (yvvl stop = call.stopped())
        return stop;
    std::string name = call.text(0);
    return call.fail(operation(name.c_str()), message, name);
}

VANTREL_ENTRY(nt_delete_service)
{
    VANTREL_CALL;
    return control(call, yvsdtds, 1976);
}

VANTREL_ENTRY(nt_start_service)
{
    VANTREL_CALL;
    return control(call, yvsdtss, 1977);
}

VANTREL_ENTRY(nt_stop_service)
{
    VANTREL_CALL;
    return control(call, yvsdtts, 1978);
}

VANTREL_ENTRY(nt_query_service_status)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string name = call.text(0);
    uint32_t state = 0;
    if (int32_t status = yvsdtqs(name.c_str(), &state))
        return call.fail(status, 1979, name);
    return call.number_value(state);
}

VANTREL_ENTRY(winnt_quendal_services)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    char **names = nullptr;
    uint16_t found = 0;
    if (int32_t status = yvsdtgos(&names, &found))
        return call.fail(status, 1986);
    std::vector<std::string> kept;
    for (uint16_t i = 0; i < found; ++i) {
        std::string upper = names[i] ? names[i] : "";
        for (char &c : upper)
            c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (upper.find("QUENDAL") != std::string::npos)
            kept.emplace_back(names[i]);
    }
    yvtxfsa(names, found);
    return call.strings(kept);
}

VANTREL_ENTRY(winnt_register_service)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    Service service;
    if (yvvl bad = service_arguments(call, 2701, service))
        return bad;
    int32_t status = yvbrrs(call.session(), space, service.program.c_str(), service.name.c_str(),
                            service.custom ? 1 : 0, service.custom ? service.access : 0,
                            service.custom ? service.type : 0, service.custom ? service.start : 0,
                            service.custom ? service.error : 0, 0, service.account.c_str(), service.password.c_str());
    return status ? call.raise("WRITE_ERROR", 2710) : nullptr;
}

VANTREL_ENTRY(winnt_restore_services)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string product = call.text(0);
    return call.fail(yvbrprs(call.session(), product.c_str()), 1887, product);
}

VANTREL_ENTRY(winnt_remove_services)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string product = call.text(0);
    return call.fail(yvbrpbs(call.session(), product.c_str(), 0), 1888, product);
}

VANTREL_ENTRY(nt_asynchronous_spawn)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string command = call.text(0);
    return call.fail(yvsdtas(command.c_str()), 1980, command);
}

yvvl library(const Call &call, int32_t (*operation)(const char *), uint32_t message)
{
    if (yvvl stop = call.stopped())
        return stop;
    std::string path = call.text(0);
    return call.fail(operation(path.c_str()), message, path);
}

int32_t register_library(const char *path) { return yvsdtrx(path, 1); }
int32_t unregister_library(const char *path) { return yvsdtrx(path, 0); }

VANTREL_ENTRY(win32_ocx_register)
{
    VANTREL_CALL;
    return library(call, register_library, 1990);
}

VANTREL_ENTRY(win32_ocx_unregister)
{
    VANTREL_CALL;
    return library(call, unregister_library, 1991);
}

VANTREL_ENTRY(win32_ole_register)
{
    VANTREL_CALL;
    return library(call, yvsdtrl, 1992);
}

VANTREL_ENTRY(win32_ole_unregister)
{
    VANTREL_CALL;
    return library(call, yvsdtul, 1993);
}

yvvl group_record(const Call &call, int32_t (*record)(yvinsession *, yvnsspace *, void *, const char *),
                  uint32_t message)
{
    if (yvvl stop = call.stopped())
        return stop;
    std::string text = call.text(1);
    int32_t status = record(call.session(), call.space, yvvlgd(call.context, call.argument(0)),
                            call.is(1, YVVL_STRING) ? text.c_str() : nullptr);
    return status ? call.raise("WRITE_ERROR", message) : nullptr;
}

VANTREL_ENTRY(win32_register_ocx_group)
{
    VANTREL_CALL;
    return group_record(call, yvbrrxg, 2715);
}

VANTREL_ENTRY(win32_register_ole_group)
{
    VANTREL_CALL;
    return group_record(call, yvbrrlg, 2716);
}

// The second names of shared entries: each name has its own function object, one entry.
constexpr yvfn_entry win32_asynchronous_spawn = nt_asynchronous_spawn;
constexpr yvfn_entry winnt_create_service = nt_create_service;
constexpr yvfn_entry winnt_delete_service = nt_delete_service;
constexpr yvfn_entry winnt_start_service = nt_start_service;
constexpr yvfn_entry winnt_stop_service = nt_stop_service;
constexpr yvfn_entry winnt_query_service_status = nt_query_service_status;

}  // namespace

namespace vantrel {

void add_service_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "nt_asynchronous_spawn", nt_asynchronous_spawn, {t.string});
    add(context, table, "win32_asynchronous_spawn", win32_asynchronous_spawn, {t.string});
    // The service manager is a Windows NT facility: on Windows 95 these names are not there.
    const char *system = yvsdgos();
    if (!(system && yvtxsm(system, "win95", 6))) {
        add(context, table, "nt_create_service", nt_create_service, {t.string, t.string, t.optional, t.any}, true);
        add(context, table, "winnt_create_service", winnt_create_service, {t.string, t.string, t.optional, t.any},
            true);
        add(context, table, "nt_delete_service", nt_delete_service, {t.string});
        add(context, table, "winnt_delete_service", winnt_delete_service, {t.string});
        add(context, table, "nt_start_service", nt_start_service, {t.string});
        add(context, table, "winnt_start_service", winnt_start_service, {t.string});
        add(context, table, "winnt_quendal_services", winnt_quendal_services, {});
        add(context, table, "nt_stop_service", nt_stop_service, {t.string});
        add(context, table, "winnt_stop_service", winnt_stop_service, {t.string});
        add(context, table, "nt_query_service_status", nt_query_service_status, {t.string});
        add(context, table, "winnt_query_service_status", winnt_query_service_status, {t.string});
        add(context, table, "winnt_register_service", winnt_register_service, {t.string, t.string, t.optional, t.any},
            true);
        add(context, table, "winnt_restore_services", winnt_restore_services, {t.string});
        add(context, table, "winnt_remove_services", winnt_remove_services, {t.string});
    }
    add(context, table, "win32_ocx_register", win32_ocx_register, {t.string});
    add(context, table, "win32_ocx_unregister", win32_ocx_unregister, {t.string});
    add(context, table, "win32_ole_register", win32_ole_register, {t.string});
    add(context, table, "win32_ole_unregister", win32_ole_unregister, {t.string});
    add(context, table, "win32_register_ocx_group", win32_register_ocx_group, {t.group, t.optional, t.any});
    add(context, table, "win32_register_ole_group", win32_register_ole_group, {t.group, t.optional, t.any});
}

}  // namespace vantrel
