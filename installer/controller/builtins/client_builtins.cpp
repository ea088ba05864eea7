// The client configuration built-ins: the clients and configurations that the administrator of a
// shared home describes in its initialization files, read for a script, and a new client recorded.
// Entries: add_new_client, get_new_clients, get_all_clients, get_client_configurations,
// get_all_configurations, get_current_role, get_current_exehome, get_client_products,
// get_configuration_products.
#include "builtin_support.h"

namespace {

using vantrel::Call;

// The shared home of this machine, "" when none is recorded.
std::string shared_home()
{
    char home[1024] = {};
    return yvsasoh("win32", home) == 0 ? home : "";
}

std::string clients_file(const std::string &home) { return home + "\\zqninst\\clients.INI"; }
std::string configurations_file(const std::string &home) { return home + "\\zqninst\\groups.INI"; }

// The texts of a back-end array, freed here; `reversed` puts each at the front as it is read.
std::vector<std::string> taken(char **names, uint16_t count, bool reversed)
{
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < count; ++i)
        texts.emplace_back(names[i] ? names[i] : "");
    yvtxfsa(names, count);
    if (reversed)
        return std::vector<std::string>(texts.rbegin(), texts.rend());
    return texts;
}

VANTREL_ENTRY(add_new_client)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvccanl(nullptr, call.text(1).c_str(), call.text(2).c_str(), call.text(3).c_str());
    return nullptr;
}

VANTREL_ENTRY(get_new_clients)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    char directory[1024] = {};
    if (yvsaghcd(shared_home().c_str(), directory))
        return call.raise("GET_ML_FAILURE", 2351);
    char **names = nullptr;
    uint16_t found = 0;
    if (yvsals((std::string(directory) + "\\newclnts.INI").c_str(), &names, &found))
        return call.raise("GET_ML_FAILURE", 2351);
    return call.strings(taken(names, found, false));
}

VANTREL_ENTRY(get_all_clients)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    char **names = nullptr;
    uint16_t found = 0;
    if (yvccac(shared_home().c_str(), &names, &found))
        return call.raise("ALL_CLIENTS_FAILURE", 2353);
    return call.strings(taken(names, found, false));
}

// The file that holds a client's section: the new clients file for a new client.
std::string client_file(const std::string &home, const std::string &client)
{
    if (yvccinl(home.c_str(), client.c_str())) {
        char directory[1024] = {};
        if (yvsaghcd(home.c_str(), directory) == 0)
            return std::string(directory) + "\\newclnts.INI";
    }
    return clients_file(home);
}

VANTREL_ENTRY(get_client_configurations)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string home = shared_home();
    if (home.empty())
        return call.raise("FILE_NOT_FOUND", 2358);
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2355);
    std::string client = call.text(0);
    char **names = nullptr;
    uint16_t found = 0;
    if (yvccglc(client.c_str(), &names, &found, client_file(home, client).c_str()))
        return call.raise("FILE_NOT_FOUND", 2354);
    return call.strings(taken(names, found, true));
}

VANTREL_ENTRY(get_all_configurations)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string home = shared_home();
    if (home.empty())
        return call.raise("FILE_NOT_FOUND", 2358);
    char **names = nullptr;
    uint16_t found = 0;
    if (yvccgac(&names, &found, configurations_file(home).c_str()))
        return call.raise("FILE_NOT_FOUND", 2354);
    return call.strings(taken(names, found, true));
}

// The shared home is looked for before the cancel check, so a missing one is reported first.
yvvl client_key(const Call &call, const char *key)
{
    std::string home = shared_home();
    if (home.empty())
        return call.raise("FILE_NOT_FOUND", 2358);
    if (yvvl stop = call.stopped())
        return stop;
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2355);
    char *value = nullptr;
    if (yvccglpr(call.text(0).c_str(), &value, key, clients_file(home).c_str()) || !value) {
        yvsdfm(value);
        return call.raise("GET_CLIENTS_FAILURE", 2356);
    }
    yvvl result = call.string(value);
    yvsdfm(value);
    return result;
}

VANTREL_ENTRY(get_current_role)
{
    VANTREL_CALL;
    return client_key(call, "ROLE");
}

VANTREL_ENTRY(get_current_exehome)
{
    VANTREL_CALL;
    return client_key(call, "EXE_HOME");
}

VANTREL_ENTRY(get_client_products)
{
    VANTREL_CALL;
    std::string home = shared_home();
    if (home.empty())
        return call.raise("FILE_NOT_FOUND", 2358);
    if (yvvl stop = call.stopped())
        return stop;
    std::string selection;
    if (count > 1) {
        if (!call.is(1, YVVL_ATOM))
            return call.raise("TYPE_MISMATCH", 1701);
        if (call.atom_is(1, "MANDATORY"))
            selection = "MANDATORY";
        else if (call.atom_is(1, "OPTIONAL"))
            selection = "OPTIONAL";
        else
            return call.raise("TYPE_MISMATCH", 1703);
    }
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2355);
    std::string client = call.text(0);
    char **names = nullptr;
    uint16_t found = 0;
    if (yvccglpd(client.c_str(), &names, &found, selection.empty() ? nullptr : selection.c_str(),
                 client_file(home, client).c_str(), configurations_file(home).c_str()))
        return call.raise("FILE_NOT_FOUND", 2357);
    return call.strings(taken(names, found, true));
}

VANTREL_ENTRY(get_configuration_products)
{
    VANTREL_CALL;
    std::string home = shared_home();
    if (home.empty())
        return call.raise("FILE_NOT_FOUND", 2358);
    if (yvvl stop = call.stopped())
        return stop;
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2355);
    char **names = nullptr;
    uint16_t found = 0;
    if (yvccgcpd(call.text(0).c_str(), &names, &found, configurations_file(home).c_str()))
        return call.raise("FILE_NOT_FOUND", 2357);
    return call.strings(taken(names, found, true));
}

}  // namespace

namespace vantrel {

void add_client_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "add_new_client", add_new_client, {t.string, t.string, t.string, t.string});
    add(context, table, "get_new_clients", get_new_clients, {});
    add(context, table, "get_all_clients", get_all_clients, {});
    add(context, table, "get_client_configurations", get_client_configurations, {t.string});
    add(context, table, "get_all_configurations", get_all_configurations, {});
    add(context, table, "get_current_role", get_current_role, {t.string});
    add(context, table, "get_current_exehome", get_current_exehome, {t.string});
    add(context, table, "get_client_products", get_client_products, {t.string, t.optional, t.atom});
    add(context, table, "get_configuration_products", get_configuration_products, {t.string});
}

}  // namespace vantrel
