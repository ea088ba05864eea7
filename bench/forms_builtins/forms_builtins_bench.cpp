// Ten million calls of FIND_ITEM('ORDERS.AMOUNT') from a Quarro trigger of the sample form's
// items (CUSTOMERS and ORDERS), each through the entry table, the dispatcher's argument
// checks and the engine's item lookup; Lua 5.4 runs the same loop calling a C function that
// finds the name among the same items in a hash table. Ends with "ratio lua: X".
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "dep.h"
#include "forms/test_host.h"
#include "ict.h"
#include "ifgc.h"
#include "ip.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kCalls = 10000000;

// The sample form's two blocks and their items.
struct sample_form {
    iffi_item customer_id{"CUSTOMER_ID", 0, nullptr}, name{"NAME", 0, nullptr}, city{"CITY", 0, nullptr};
    iffi_item order_id{"ORDER_ID", 0, nullptr}, order_customer{"CUSTOMER_ID", 0, nullptr},
        order_date{"ORDER_DATE", 0, nullptr}, amount{"AMOUNT", 0, nullptr}, status{"STATUS", 0, nullptr};
    ifbk customers{"CUSTOMERS", 0, 0x100, &customer_id, nullptr};
    ifbk orders{"ORDERS", 0, 0x100, &order_id, nullptr};
    iffm form{};
    sample_form()
    {
        ring({&customer_id, &name, &city}, &customers);
        ring({&order_id, &order_customer, &order_date, &amount, &status}, &orders);
        customers.next = &orders;
        orders.next = &customers;
        form.blocks = &customers;
    }
    static void ring(std::vector<iffi_item *> items, ifbk *block)
    {
        for (size_t i = 0; i < items.size(); ++i) {
            items[i]->next = items[(i + 1) % items.size()];
            items[i]->iffi_own = block;
            items[i]->datatype = ICT_CHAR;
        }
    }
};

void Quarro_FindItem(benchmark::State &state)
{
    forms_contexts f;
    sample_form sample;
    void *out = nullptr;
    if (!f.ready() || ipgc_create(&out, f.common) != 0) {
        state.SkipWithError("no forms context");
        return;
    }
    auto *c = static_cast<ipgch>(out);
    ipfbv_form_code code{};
    code.module = "orders";
    code.engine_form = &sample.form;  // as starting a loaded form's code records it
    f.run.form = &sample.form;
    f.engine->ifgc_cfm = &sample.form;
    if (ipfbv_start_form_session(c, f.engine, 1) != 0) {
        state.SkipWithError("no session");
        ipgc_destroy(c);
        return;
    }
    c->form_code = &code;
    ipfbv_new_trigger_namespace(c, nullptr);
    auto *area = static_cast<ca_context *>(c->common_area);
    depnscurrent(area, static_cast<dep_namespace *>(c->form_namespace));
    char source[256];
    std::snprintf(source, sizeof source,
                  "DECLARE n QRO_INTEGER;\nBEGIN FOR i IN 1..%d LOOP n := MERROW40.FIND_ITEM('ORDERS.AMOUNT'); "
                  "END LOOP;\nIF n = 0 THEN MERROW40.MESSAGE('lost'); END IF; END;",
                  kCalls);
    deppu_request r{};
    r.mask1 = 0x1;
    r.main_text = source;
    r.main_length = uint32_t(std::string(source).size());
    dep_progunit *u = deppucreate(area, static_cast<dep_session *>(c->session_context), &r);
    uint32_t size = 0;
    uint8_t *bytes = u && deppucompile(area, u) == 0 ? depepencode(area, u, nullptr, &size, 0, 0) : nullptr;
    if (!bytes) {
        state.SkipWithError("trigger did not compile");
    } else {
        std::vector<uint8_t> image(bytes, bytes + size);
        depcxtfree(area, 0, bytes);
        caxerclear(area);
        ipfbv_set_current_namespace(c);
        for (auto _ : state) {
            // Each run decodes the stored code afresh, as a newly loaded form does.
            ipfbv_trigger t{"WHEN-BUTTON-PRESSED", 0, image.data(), nullptr, &code, nullptr, nullptr, 0, nullptr};
            f.engine->last_message[0] = '\0';
            if (ipfbv_run_trigger_code(c, nullptr, &t) != 0 || std::string(f.engine->last_message) == "lost")
                state.SkipWithError("trigger failed");
        }
    }
    ipfbv_close_form_code(c);
    ipfbv_end_form_session(c, 1);
    ipgc_destroy(c);
    f.engine->ifgc_cfm = nullptr;
    f.run.form = nullptr;
}

// The same items by "BLOCK.ITEM" in a hash table; the C function answers the item's number.
std::unordered_map<std::string, int> items;

int find_item(lua_State *L)
{
    size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    const auto at = items.find(std::string(name, length));
    lua_pushinteger(L, at == items.end() ? 0 : at->second);
    return 1;
}

void Lua_FindItem(benchmark::State &state)
{
    int number = 0;
    for (const char *name : {"CUSTOMERS.CUSTOMER_ID", "CUSTOMERS.NAME", "CUSTOMERS.CITY", "ORDERS.ORDER_ID",
                             "ORDERS.CUSTOMER_ID", "ORDERS.ORDER_DATE", "ORDERS.AMOUNT", "ORDERS.STATUS"})
        items[name] = ++number;
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "find_item", find_item);
    char chunk[256];
    std::snprintf(chunk, sizeof chunk,
                  "local n = 0 for i = 1, %d do n = find_item('ORDERS.AMOUNT') end return n", kCalls);
    luaL_loadstring(L, chunk);
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 1, 0);
        if (lua_tointeger(L, -1) != 7) state.SkipWithError("wrong item");
        lua_pop(L, 1);
    }
    lua_close(L);
}

BENCHMARK(Quarro_FindItem)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Lua_FindItem)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("lua", "Lua_FindItem", "Quarro_FindItem");
    return 0;
}
