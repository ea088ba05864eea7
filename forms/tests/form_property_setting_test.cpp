// Form code setting properties of a running form and reading those of the other open forms, as
// ambervik runs it from a play file over a database made by sqlite3: the message line and the
// state log the run writes say what happened.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ifkzqn.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<unsigned char> compiled(const std::string &source)
{
    form_code_compiler compiler;
    if (!compiler.ready()) return {};
    compiler.block = "CONTROL";
    std::string errors;
    std::vector<unsigned char> code = compiler.compile(source, &errors);
    EXPECT_FALSE(code.empty()) << errors << "\n" << source;
    return code;
}

constexpr int32_t kKeyNextKey = 30;

// A form of a queried block ORDERS (column order_id of table orders) and a control block, whose
// KEY-NXTKEY trigger runs `code`.
std::string orders_form(forms_scratch &scratch, const std::string &name, const std::string &code)
{
    form_desc desc;
    desc.name = name;
    form_block_desc orders, control;
    orders.name = "ORDERS", orders.table = "orders", orders.records_displayed = 4;
    form_item_desc id;
    id.name = "ORDER_ID", id.column = "order_id", id.datatype = 2, id.width = 6;
    id.flags |= IFFI_BASE_TABLE | IFFI_PRIMARY_KEY;
    orders.items = {id};
    control.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE";
    control.items = {note};
    desc.blocks = {orders, control};
    const std::vector<unsigned char> trigger = compiled(code);
    if (trigger.empty()) return {};
    desc.trigger_lists = {{"", "", {{kKeyNextKey, 0x02, "", {}, trigger}}}};
    return module_writer().form(desc).write(scratch.path(name + ".fmx"));
}

std::string orders_database(forms_scratch &scratch)
{
    const std::string db = scratch.path("shop.db");
    if (forms_shell("sqlite3 '" + db + "' 'create table orders (order_id integer primary key); "
                    "insert into orders values (11), (12), (13)' && echo ok") != "ok")
        return {};
    return db;
}

// ambervik on `module` over `db` with the play file; what it wrote (message line and errors).
std::string play(forms_scratch &scratch, const std::string &module, const std::string &db, const std::string &script)
{
    std::ofstream(scratch.path("run.play")) << script;
    return forms_shell("cd '" + scratch.folder + "' && " + std::string(AMBERVIK_PATH) + " " + module +
                       " 'USERID=scott/tiger@" + db + "' PLAY=" + scratch.path("run.play") +
                       " LOG=" + scratch.path("state.log") + " 2>&1");
}

// What the state log last says of block ORDERS: its record count and the current ORDER_ID
// ("records 3, 11"; "records 1, " for a fresh record only).
std::string orders_state(const std::string &log)
{
    std::istringstream in(log);
    std::string line, block, field, count, value;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        const std::string word = line.substr(start);
        const std::string rest = word.find(' ') == std::string::npos ? "" : word.substr(word.find_first_not_of(' ', word.find(' ')));
        if (word.rfind("BLOCK ", 0) == 0) block = rest, field.clear();
        if (word.rfind("FIELD ", 0) == 0) field = rest;
        if (block != "ORDERS") continue;
        if (word.rfind("RECCOUNT ", 0) == 0) count = rest;
        if (field == "ORDER_ID" && word.rfind("VALUE ", 0) == 0) value = rest;
    }
    return "records " + count + ", " + value;
}

const char kRefusal[] = "This block does not allow queries.";

// A block whose queries form code has switched off refuses Execute_query and Enter_query with
// the engine's message, fetches nothing and does not enter query mode; switched on again it
// queries as before.
TEST(QueryAllowed, ABlockThatDoesNotAllowQueriesRefusesThem)
{
    struct row {
        const char *label, *setting, *keys;
        bool refused;
        const char *shown;  // what the block shows afterwards
    } rows[] = {
        {"allowed, execute", "PROPERTY_ON", "KEY Execute_query\n", false, "records 3, 11"},
        {"refused, execute", "PROPERTY_OFF", "KEY Execute_query\n", true, "records 1, "},
        {"refused, enter", "PROPERTY_OFF", "KEY Enter_query\nKEY Execute_query\n", true, "records 1, "},
    };
    for (const row &r : rows) {
        forms_scratch scratch;
        const std::string db = orders_database(scratch);
        ASSERT_FALSE(db.empty());
        const std::string module = orders_form(
            scratch, "SHOP",
            std::string("BEGIN MERROW40.SET_BLOCK_PROPERTY(MERROW40.FIND_BLOCK('ORDERS'), MERROW40.QUERY_ALLOWED, "
                        "MERROW40.") +
                r.setting + "); MERROW40.MESSAGE('queries ' || "
                            "MERROW40.GET_BLOCK_PROPERTY(MERROW40.FIND_BLOCK('ORDERS'), MERROW40.QUERY_ALLOWED)); END;");
        ASSERT_FALSE(module.empty());
        const std::string output = play(scratch, module, db, std::string("KEY Next_key\n") + r.keys + "KEY Exit\n");
        const std::string log = read_file(scratch.path("state.log"));
        EXPECT_NE(output.find(r.refused ? "queries FALSE" : "queries TRUE"), std::string::npos) << r.label << output;
        EXPECT_EQ(output.find(kRefusal) != std::string::npos, r.refused) << r.label << output;
        EXPECT_EQ(orders_state(log), r.shown) << r.label << log;
        EXPECT_EQ(log.find("ENTQUERY   TRUE"), std::string::npos) << r.label << log;
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    }
}

}  // namespace
