// Well-known name servers: fixed host, service or pipe names per network protocol, made into
// address tables for each protocol adapter the network services offer; the walk over a
// configured server list; and the joined address list of several tables.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netlayer.h"
#include "nng.h"
#include "nri.h"

namespace {

struct well_known {
    const char *protocol;
    const char *name;
    uint32_t count;
    const char *format;
};
constexpr well_known kWellKnown[] = {
    {"tcp", "zqnnamesrvr", 5, "(ADDRESS=(PROTOCOL=tcp)(HOST=%s)(PORT=1575))"},
    {"spx", "zqnnamesrvr", 1, "(ADDRESS=(PROTOCOL=spx)(SERVICE=%s))"},
    {"nmp", "ZQNNAMESRVR", 5, "(ADDRESS=(PROTOCOL=nmp)(SERVER=%s)(PIPE=qnames))"},
};
constexpr size_t kMaxTable = 10;

} // namespace

std::vector<std::string> nngwk_adapters()
{
    return {"tcp"};
}

int nngwkfpt_find_protocol(const char *protocol, int what, const char **text, uint32_t *count)
{
    for (const well_known &w : kWellKnown)
        if (strcasecmp(w.protocol, protocol) == 0) {
            if (what == 1)
                *text = w.name;
            else if (what == 2)
                *text = w.format;
            else
                *count = w.count;
            return 0;
        }
    return -1;
}

void nngwkaat_add_addr_to_table(nngwk_table *table, const std::string &text)
{
    if (table->addresses.size() < kMaxTable)
        table->addresses.push_back(text);
}

void nngwkatl_add_table_to_list(nngwk_list *list, const char *protocol, nngwk_table table)
{
    table.protocol = std::string(protocol).substr(0, 11);
    list->insert(list->begin(), std::move(table));
}

int nngwkmka_make_wk_addrs(nng_client *, const char *protocol, int, nngwk_table *table)
{
    const char *name = nullptr, *format = nullptr;
    uint32_t count = 0;
    if (nngwkfpt_find_protocol(protocol, 1, &name, nullptr) || nngwkfpt_find_protocol(protocol, 2, &format, nullptr) ||
        nngwkfpt_find_protocol(protocol, 3, nullptr, &count))
        return -1;
    for (uint32_t i = 0; i < count; ++i) {
        char host[64], address[256], text[320];
        if (count == 1)
            std::snprintf(host, sizeof host, "%s", name);
        else
            std::snprintf(host, sizeof host, "%s%u", name, i);
        std::snprintf(address, sizeof address, format, host);
        std::snprintf(text, sizeof text, "(DESCRIPTION=(CONNECT_DATA=(RPC=ON))%s)", address);
        nngwkaat_add_addr_to_table(table, text);
    }
    return table->addresses.empty() ? -1 : 0;
}

int nngwkmwktab(nng_client *client, const std::vector<std::string> &adapters, nngwk_list *list, int ping)
{
    nldtr1(client->global, "nngwkmwktab", NLDT_ENTRY, NLDT_WELL_KNOWN, nullptr);
    for (size_t i = 0; i < adapters.size(); ++i) {
        const char *protocol = adapters[i].c_str();
        nldtr1(client->global, "nngwkmwktab", NLDT_INFO, NLDT_WELL_KNOWN, "Protocol stack: %s\n", protocol);
        const char *name = nullptr;
        if (nngwkfpt_find_protocol(protocol, 1, &name, nullptr) != 0) {
            if (client->trace)
                std::fprintf(client->trace, "bad protocol stack i = %d\n", static_cast<int>(i + 1));
            nldtr1(client->global, "nngwkmwktab", NLDT_INFO, NLDT_WELL_KNOWN, "bad protocol stack i = %d\n",
                   static_cast<int>(i + 1));
            continue;
        }
        nngwk_table table;
        if (nngwkmka_make_wk_addrs(client, protocol, ping, &table) == 0) {
            nngwkatl_add_table_to_list(list, protocol, std::move(table));
        } else {
            if (client->trace)
                std::fprintf(client->trace, "No WKNS for protocol %s\n", protocol);
            nldtr1(client->global, "nngwkmwktab", NLDT_INFO, NLDT_WELL_KNOWN, "No WKNS for protocol %s\n", protocol);
        }
    }
    nldtr1(client->global, "nngwkmwktab", NLDT_EXIT, NLDT_WELL_KNOWN, nullptr);
    return list->empty() ? -1 : 0;
}

int nngwkmnswk(nng_client *client, const std::vector<std::string> &adapters, nngwk_list *list)
{
    nldtr1(client->global, "nngwkmnswk", NLDT_ENTRY, NLDT_WELL_KNOWN, nullptr);
    for (const std::string &protocol : adapters) {
        const char *name = nullptr, *format = nullptr;
        if (nngwkfpt_find_protocol(protocol.c_str(), 1, &name, nullptr) != 0 ||
            nngwkfpt_find_protocol(protocol.c_str(), 2, &format, nullptr) != 0)
            continue;
        std::string host;
        if (nsmhwk(protocol.c_str(), name, &host) != 0 || host.size() > 200) {
            nldtr1(client->global, "nngwkmnswk", NLDT_INFO, NLDT_WELL_KNOWN, "Unable to obtain WK address\n");
            continue;
        }
        char address[320];
        std::snprintf(address, sizeof address, format, host.c_str());
        nldtr1(client->global, "nngwkmnswk", NLDT_INFO, NLDT_WELL_KNOWN, "WK Addr: %s\n", address);
        nngwk_table table;
        nngwkaat_add_addr_to_table(&table, address);
        nngwkatl_add_table_to_list(list, protocol.c_str(), std::move(table));
    }
    nldtr1(client->global, "nngwkmnswk", NLDT_EXIT, NLDT_WELL_KNOWN, nullptr);
    return list->empty() ? -1 : 0;
}

int nngwkgpad(nng_client *client, const std::vector<std::string> &adapters, nngwk_list *list)
{
    for (const std::string &protocol : adapters) {
        if (protocol == "raw" || protocol == "beq" || protocol == "ipc")
            continue;
        nldtr1(client->global, "nngwkgpad", NLDT_INFO, NLDT_WELL_KNOWN, "Protocol stack = %s\n", protocol.c_str());
        nngwk_table table;
        nngwkaat_add_addr_to_table(&table, "(ADDRESS=(PARTIAL=yes)(PROTOCOL=" + protocol + "))");
        nngwkatl_add_table_to_list(list, protocol.c_str(), std::move(table));
    }
    return list->empty() ? -1 : 0;
}

std::string nngwkjal_join_address_list(const nngwk_list &list)
{
    if (list.size() == 1 && list[0].addresses.size() == 1)
        return list[0].addresses[0];
    std::string out = "(ADDRESS_LIST=";
    for (const nngwk_table &t : list)
        for (const std::string &a : t.addresses)
            out += a;
    return out + ")";
}

int nngwkfal_for_each_address(nng_client *client, const nl_nv *binding, const char *list_name,
                              const char *single_name, size_t maximum,
                              void (*fn)(void *argument, size_t i, const nl_nv *address), void *argument)
{
    const nl_nv *found = binding;
    if (strcasecmp(nlnvgtn(binding), "DESCRIPTION") == 0)
        for (size_t i = 1; i <= nlnvnnv(binding); ++i) {
            const nl_nv *child = nlnvgin(binding, i);
            if (strcasecmp(nlnvgtn(child), "ADDRESS") == 0 || strcasecmp(nlnvgtn(child), "ADDRESS_LIST") == 0) {
                found = child;
                break;
            }
        }
    if (strcasecmp(nlnvgtn(found), single_name) == 0) {
        fn(argument, 1, binding);
        return 1;
    }
    if (strcasecmp(nlnvgtn(found), list_name) != 0)
        return 0;
    size_t count = nlnvnnv(found);
    if (maximum && count > maximum) {
        nlershow(client->global, 5, 0, 2, static_cast<int32_t>(count), static_cast<int32_t>(maximum));
        count = maximum;
    }
    for (size_t i = 1; i <= count; ++i) {
        const nl_nv *child = nlnvgin(found, i);
        if (!child)
            return 0;
        fn(argument, i, child);
    }
    return 1;
}

void nngwkftl_free_table_list(nngwk_list *list)
{
    list->clear();
}

int32_t nngpper_raise_param_error(nl_global *global, const nl_param_error *record)
{
    if (record->count == 0)
        return 0;
    const nl_param_error::entry &top = record->entries[record->count - 1];
    return nlersec(global, top.facility, top.code, 0, 0, 0);
}

int32_t nngppop_pop_param_error(nl_param_error *record)
{
    if (record->count == 0)
        return 0;
    return record->entries[--record->count].code;
}

size_t nngpgsp_get_string_param(nl_global *global, const char *name, const char **value, int)
{
    *value = nullptr;
    const int32_t e = nlpagsp(nlstdgpt(global), name, std::strlen(name), value);
    if (e != 0) {
        *value = nullptr;
        if (e != 408) {
            nl_param_error record;
            record.entries[record.count++] = {e, NL_PARAMETER_FACILITY, 1};
            nngpper_raise_param_error(global, &record);
        }
        return 0;
    }
    return std::strlen(*value);
}

size_t nngpgds_get_domain_param(nl_global *global, const char *name, const char **value)
{
    return nngpgsp_get_string_param(global, name, value, 0);
}

size_t nngpgsl_get_list_param(nl_global *global, const char *name, const char **value)
{
    return nngpgsp_get_string_param(global, name, value, 1);
}

uint32_t nngpgnp_get_number_param(nl_global *global, const char *name, uint32_t fallback, uint32_t minimum,
                                  uint32_t maximum, int32_t facility, int32_t message)
{
    nl_param_error record;
    uint32_t value = 0;
    const int32_t e = nlpagup(&record, nlstdgpt(global), name, std::strlen(name), &value);
    if (e == 408)
        return fallback;
    // A text that is no number is out of range like any other; other failures are raised.
    if (e == NL_NOT_A_NUMBER) {
        nngppop_pop_param_error(&record);
    } else if (e != 0) {
        nngpper_raise_param_error(global, &record);
        return fallback;
    } else if (value == 0) {
        return fallback;
    } else if (value >= minimum && value <= maximum) {
        return value;
    }
    if (facility && message)
        nlershow(global, facility, message, 2, static_cast<int32_t>(minimum), static_cast<int32_t>(maximum));
    return fallback;
}

bool nngpg_boolean_param(nl_global *global, const char *name)
{
    nl_param_error record;
    bool value = false;
    const int32_t e = nlpagbp(&record, nlstdgpt(global), name, std::strlen(name), &value);
    if (e != 0 && e != 408)
        nngpper_raise_param_error(global, &record);
    return e == 0 && value;
}

std::vector<std::string> nngwk_default_addresses(nl_global *global)
{
    nng_client client;
    client.global = global;
    // The host database's own well-known hosts are asked first; the fixed names follow.
    nngwk_list list;
    nngwkmnswk(&client, nngwk_adapters(), &list);
    nngwk_list fixed;
    nngwkmwktab(&client, nngwk_adapters(), &fixed, 0);
    list.insert(list.end(), fixed.begin(), fixed.end());
    std::vector<std::string> out;
    for (const nngwk_table &t : list)
        out.insert(out.end(), t.addresses.begin(), t.addresses.end());
    return out;
}
