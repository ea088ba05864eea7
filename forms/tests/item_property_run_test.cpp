// Form code setting and reading the properties of a block's items as ambervik runs it from a
// play file over a table made by sqlite3: the message line says what the getter answers, and
// sqlite3 whether the operator's change was kept.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "ifkzqn.h"

namespace {

constexpr int32_t kKeyNextKey = 30;

// The block PARTS over table parts (CODE its primary key, NAME, PRICE); the form's Next_key
// trigger runs `code`.
std::string parts_form(forms_scratch &scratch, const std::string &code)
{
    form_code_compiler compiler;
    if (!compiler.ready())
        return {};
    compiler.block = "PARTS";
    std::string errors;
    const std::vector<unsigned char> trigger = compiler.compile(code, &errors);
    EXPECT_FALSE(trigger.empty()) << errors << "\n" << code;
    if (trigger.empty())
        return {};
    form_desc desc;
    desc.name = "PARTS";
    desc.binds = compiler.binds;
    desc.trigger_lists = {{"", "", {{kKeyNextKey, 0x02, "", {}, trigger}}}};
    form_block_desc parts;
    parts.name = "PARTS", parts.table = "parts", parts.records_displayed = 3, parts.key_mode = 1;
    form_item_desc id, name, price;
    id.name = "CODE", id.column = "code", id.datatype = ICT_CHAR, id.width = 8;
    name.name = "NAME", name.column = "name", name.datatype = ICT_CHAR, name.width = 20;
    price.name = "PRICE", price.column = "price", price.datatype = ICT_NUMBER, price.width = 8;
    for (form_item_desc *i : {&id, &name, &price})
        i->flags |= IFFI_BASE_TABLE;
    id.flags |= IFFI_PRIMARY_KEY;
    parts.items = {id, name, price};
    desc.blocks = {parts};
    return module_writer().form(desc).write(scratch.path("parts.fmx"));
}

// Each row sets properties of the first part's items while it stands as queried, says what the
// getter answers, and the operator's typing after it is kept or refused as the setting says.
TEST(ItemProperties, FormCodeSetsAndReadsAnItemsProperties)
{
    const auto get = [](const char *item, const char *property) {
        return std::string("MERROW40.GET_ITEM_PROPERTY(MERROW40.FIND_ITEM('PARTS.") + item + "'), MERROW40." +
               property + ")";
    };
    const auto set = [](const char *item, const char *property, const char *value) {
        return std::string("MERROW40.SET_ITEM_PROPERTY(MERROW40.FIND_ITEM('PARTS.") + item + "'), MERROW40." +
               property + ", " + value + ");\n";
    };
    const auto off = [&](const char *item, const char *property) {
        return set(item, property, "NULL, MERROW40.PROPERTY_OFF");
    };
    const auto on = [&](const char *item, const char *property) {
        return set(item, property, "NULL, MERROW40.PROPERTY_ON");
    };
    const std::string rivet = "VALUE PARTS PARTS NAME 1 rivet\n";
    const struct {
        std::string label, code, before, after, message, name;  // name: the first part's name afterwards
    } rows[] = {
        {"update permission off",
         off("NAME", "UPDATE_PERMISSION") + "MERROW40.MESSAGE('permission ' || " + get("NAME", "UPDATE_PERMISSION") +
             ");",
         "", rivet, "permission FALSE", "bolt"},
        // Without the permission the item cannot be made updateable; given back, it can.
        {"updateable without permission",
         off("NAME", "UPDATE_PERMISSION") + on("NAME", "UPDATEABLE") + "MERROW40.MESSAGE('updateable ' || " +
             get("NAME", "UPDATEABLE") + ");",
         "", rivet, "updateable FALSE", "bolt"},
        {"update permission given back",
         off("NAME", "UPDATE_PERMISSION") + on("NAME", "UPDATE_PERMISSION") + on("NAME", "UPDATEABLE") +
             "MERROW40.MESSAGE('permission ' || " + get("NAME", "UPDATE_PERMISSION") + ");",
         "", rivet, "permission TRUE", "rivet"},
        // A setting switched back on is on: only PROPERTY_OFF switches a property off.
        {"update allowed on again",
         off("NAME", "UPDATE_ALLOWED") + on("NAME", "UPDATE_ALLOWED") + "MERROW40.MESSAGE('allowed ' || " +
             get("NAME", "UPDATE_ALLOWED") + ");",
         "", rivet, "allowed TRUE", "rivet"},
        {"item is valid",
         off("NAME", "ITEM_IS_VALID") + "MERROW40.MESSAGE('valid ' || " + get("NAME", "ITEM_IS_VALID") + ");", "", "",
         "valid FALSE", "bolt"},
        {"navigation items",
         set("CODE", "NEXT_NAVIGATION_ITEM", "'PRICE'") + set("PRICE", "PREVIOUS_NAVIGATION_ITEM", "'CODE'") +
             "MERROW40.MESSAGE('next ' || " + get("CODE", "NEXT_NAVIGATION_ITEM") + " || ' previous ' || " +
             get("PRICE", "PREVIOUS_NAVIGATION_ITEM") + ");",
         "", "", "next PRICE previous CODE", "bolt"},
        {"database value",
         "MERROW40.MESSAGE('stored ' || " + get("NAME", "DATABASE_VALUE") + " || ' shown ' || :PARTS.NAME);", rivet, "",
         "stored bolt shown rivet", "rivet"},
        {"read only",
         "MERROW40.MESSAGE('shown ' || " + get("NAME", "RECORDS_DISPLAYED") + " || ' page ' || " + get("NAME", "PAGE") +
             " || ' direction ' || " + get("NAME", "DIRECTION") + " || ' alignment ' || " + get("NAME", "ALIGNMENT") +
             " || ' alterable ' || " + get("NAME", "ALTERABLE_PLUS") + " || ' enterable ' || " +
             get("NAME", "ENTERABLE_PLUS") + ");",
         "", "", "shown 3 page 0 direction DEFAULT alignment START alterable TRUE enterable TRUE", "bolt"},
        {"flags",
         on("NAME", "CASE_INSENSITIVE_QUERY") + on("NAME", "LOCK_RECORD_ON_CHANGE") + off("PRICE", "DISPLAYED_PLUS") +
             "MERROW40.MESSAGE('case ' || " + get("NAME", "CASE_INSENSITIVE_QUERY") + " || ' lock ' || " +
             get("NAME", "LOCK_RECORD_ON_CHANGE") + " || ' price shown ' || " + get("PRICE", "DISPLAYED") + ");",
         "", "", "case TRUE lock TRUE price shown FALSE", "bolt"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        forms_scratch scratch;
        const std::string db = scratch.path("parts.db");
        ASSERT_EQ(forms_shell("sqlite3 '" + db +
                              "' \"create table parts (code varchar(8), name varchar(20), "
                              "price numeric(8,2)); insert into parts values ('A1', 'bolt', 1.25), ('B2', 'nut', "
                              "0.5)\" && echo ok"),
                  "ok");
        const std::string module = parts_form(scratch, "BEGIN\n" + r.code + "\nEND;");
        ASSERT_FALSE(module.empty());
        std::ofstream(scratch.path("run.play")) << "KEY Execute_query\n"
                                                << r.before << "KEY Next_key\n"
                                                << r.after << "KEY Commit_form\nKEY Exit\n";
        const std::string output =
            forms_shell("cd '" + scratch.folder + "' && env -i PATH=/usr/bin:/bin HOME='" + scratch.folder +
                        "' WIN_DISPLAY=headless " + AMBERVIK_PATH + " " + module + " 'USERID=scott/tiger@" + db +
                        "' PLAY=" + scratch.path("run.play") + " LOG=" + scratch.path("state.log") + " 2>&1");
        EXPECT_NE(output.find(r.message), std::string::npos) << output;
        EXPECT_EQ(forms_shell("sqlite3 '" + db + "' \"select name from parts where code = 'A1'\""), r.name) << output;
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    }
}

}  // namespace
