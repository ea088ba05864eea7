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

// A form of a queried block ORDERS (column order_id of table orders; with `remark`, a second
// item REMARK of no column) and a control block, whose KEY-NXTKEY trigger runs `code`.
std::string orders_form(forms_scratch &scratch, const std::string &name, const std::string &code,
                        bool remark = false)
{
    form_desc desc;
    desc.name = name;
    form_block_desc orders, control;
    orders.name = "ORDERS", orders.table = "orders", orders.records_displayed = 4;
    form_item_desc id;
    id.name = "ORDER_ID", id.column = "order_id", id.datatype = 2, id.width = 6;
    id.flags |= IFFI_BASE_TABLE | IFFI_PRIMARY_KEY;
    orders.items = {id};
    if (remark) {
        form_item_desc other;
        other.name = "REMARK";
        orders.items.push_back(other);
    }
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
        const std::string log = forms_shell("cat '" + scratch.path("state.log") + "'");
        EXPECT_NE(output.find(r.refused ? "queries FALSE" : "queries TRUE"), std::string::npos) << r.label << output;
        EXPECT_EQ(output.find(kRefusal) != std::string::npos, r.refused) << r.label << output;
        EXPECT_EQ(orders_state(log), r.shown) << r.label << log;
        EXPECT_EQ(log.find("ENTQUERY   TRUE"), std::string::npos) << r.label << log;
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    }
}

// A block refuses a record it may not take and a query without its master's record, each with
// the engine's text: inserts switched off by form code, and a detail whose relation prevents
// masterless operation while the master holds only a new record.
TEST(BlockRefusals, ARecordOrQueryTheBlockCannotTakeIsRefusedWithItsText)
{
    struct row {
        const char *label, *keys, *text;
    } rows[] = {
        {"insert", "KEY Next_key\nKEY Create_record\n", "The block does not allow inserts."},
        {"masterless query", "KEY Next_block\nKEY Execute_query\n",
         "The block cannot be queried without a master record."},
        {"masterless record", "KEY Next_block\nKEY Create_record\n",
         "The block cannot take a new record without a master record."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        forms_scratch scratch;
        const std::string db = orders_database(scratch);
        ASSERT_FALSE(db.empty());
        ASSERT_EQ(forms_shell("sqlite3 '" + db + "' 'create table lines (order_id integer)' && echo ok"), "ok");
        form_desc desc;
        desc.name = "SHOP";
        form_block_desc orders, lines;
        orders.name = "ORDERS", orders.table = "orders", orders.records_displayed = 4;
        form_item_desc id;
        id.name = "ORDER_ID", id.column = "order_id", id.datatype = 2, id.width = 6;
        id.flags |= IFFI_BASE_TABLE | IFFI_PRIMARY_KEY;
        orders.items = {id};
        orders.relations = {{"ORDERS_LINES", "LINES", 2, 0x4}};
        lines.name = "LINES", lines.table = "lines", lines.records_displayed = 3;
        form_item_desc line_order = id;
        line_order.name = "LINE_ORDER";
        line_order.flags &= ~IFFI_PRIMARY_KEY;
        lines.items = {line_order};
        form_block_desc control;
        control.name = "CONTROL";
        control.items = {form_item_desc{}};
        control.items[0].name = "NOTE";
        desc.blocks = {orders, lines, control};
        const std::vector<unsigned char> trigger = compiled(
            "BEGIN MERROW40.SET_BLOCK_PROPERTY(MERROW40.FIND_BLOCK('ORDERS'), MERROW40.INSERT_ALLOWED, "
            "MERROW40.PROPERTY_OFF); END;");
        ASSERT_FALSE(trigger.empty());
        desc.trigger_lists = {{"", "", {{kKeyNextKey, 0x02, "", {}, trigger}}}};
        const std::string module = module_writer().form(desc).write(scratch.path("shop.fmx"));
        ASSERT_FALSE(module.empty());
        const std::string output = play(scratch, module, db, std::string(r.keys) + "KEY Exit\nALERT No\nKEY Exit\n");
        EXPECT_NE(output.find(r.text), std::string::npos) << output;
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    }
}

// SET_BLOCK_PROPERTY refuses a property the setter cannot set, whatever its value, with the
// engine's own text for it, and a value of the wrong form for a property it can set with another.
TEST(SetBlockProperty, APropertyItCannotSetOrAValueOfTheWrongFormIsRefused)
{
    const char kNotSettable[] = "That block property cannot be set.";
    const char kWrongValue[] = "That value cannot be given to the property.";
    struct row {
        const char *property, *value, *text;
    } rows[] = {
        {"BASE_TABLE", "'orders'", kNotSettable},   {"RECORDS_DISPLAYED", "3", kNotSettable},
        {"INSERT_ALLOWED", "7", kWrongValue},        {"OPTIMIZER_HINT", "3", kWrongValue},
        {"KEY_MODE", "'UNIQUE_KEY'", kWrongValue},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.property);
        forms_scratch scratch;
        const std::string db = orders_database(scratch);
        ASSERT_FALSE(db.empty());
        const std::string module =
            orders_form(scratch, "SHOP",
                        std::string("BEGIN MERROW40.SET_BLOCK_PROPERTY(MERROW40.FIND_BLOCK('ORDERS'), MERROW40.") +
                            r.property + ", " + r.value + "); END;");
        ASSERT_FALSE(module.empty());
        const std::string output = play(scratch, module, db, "KEY Next_key\nKEY Exit\n");
        EXPECT_NE(output.find(r.text), std::string::npos) << output;
        EXPECT_EQ(output.find("Unknown block property."), std::string::npos) << output;
    }
}

// Statements of form code and, after each, the label and value it writes on the message line,
// and the engine's message the statement showed before (none: nothing to look for).
struct setting_case {
    const char *label, *statement, *reading, *expected, *message = nullptr;
};

std::string setting_code(const std::string &declarations, const std::vector<setting_case> &cases)
{
    std::string code = "DECLARE " + declarations + "\n  t VARCHAR2(80);\nBEGIN\n";
    for (const setting_case &k : cases)
        code += std::string(k.statement) + "\nMERROW40.MESSAGE('" + k.label + "=' || " + k.reading + ");\n";
    return code + "END;";
}

// Each case's value as the run wrote it, in the cases' order.
void expect_settings(const std::string &output, const std::vector<setting_case> &cases)
{
    size_t from = 0;
    for (const setting_case &k : cases) {
        const std::string label = std::string(k.label) + "=";
        const size_t at = output.find(label, from);
        ASSERT_NE(at, std::string::npos) << k.label << "\n" << output;
        const size_t end = output.find('\n', at);
        EXPECT_EQ(output.substr(at + label.size(), end - at - label.size()), k.expected) << k.label << "\n" << output;
        if (k.message) {
            EXPECT_NE(output.substr(from, at - from).find(k.message), std::string::npos) << k.label << "\n"
                                                                                        << output;
        }
        from = end;
    }
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
}

// Form code sets the running form's properties by its id and reads them back; a value, a
// property or a form the setter does not take is refused with its message and changes nothing;
// with error notification on, a built-in that fails with an error raises FORM_TRIGGER_FAILURE.
TEST(SetFormProperty, FormCodeSetsTheRunningFormsProperties)
{
    const char *raise =
        "BEGIN t := MERROW40.GET_BLOCK_PROPERTY(0, MERROW40.BASE_TABLE); t := 'no';\n"
        "EXCEPTION WHEN MERROW40.FORM_TRIGGER_FAILURE THEN t := 'yes'; END;";
    const std::vector<setting_case> cases = {
        {"cursor", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.CURSOR_MODE, MERROW40.CLOSE_AT_COMMIT);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.CURSOR_MODE)", "CLOSE_AT_COMMIT"},
        {"cursor again", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.CURSOR_MODE, MERROW40.OPEN_AT_COMMIT);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.CURSOR_MODE)", "OPEN_AT_COMMIT"},
        {"savepoints", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.SAVEPOINT_MODE, MERROW40.PROPERTY_OFF);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.SAVEPOINT_MODE)", "PROPERTY_OFF"},
        {"savepoints by name", "MERROW40.SET_FORM_PROPERTY('shop', MERROW40.SAVEPOINT_MODE, MERROW40.PROPERTY_ON);",
         "MERROW40.GET_FORM_PROPERTY('SHOP', MERROW40.SAVEPOINT_MODE)", "PROPERTY_ON"},
        // A name after an ampersand is that of the global holding the form's name.
        {"savepoints by reference",
         "MERROW40.DEFAULT_VALUE('GLOBAL.which', 'shop');\n"
         "MERROW40.SET_FORM_PROPERTY('&GLOBAL.which', MERROW40.SAVEPOINT_MODE, MERROW40.PROPERTY_OFF);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.SAVEPOINT_MODE)", "PROPERTY_OFF"},
        {"unresolved reference",
         "MERROW40.SET_FORM_PROPERTY('&GLOBAL.nothing', MERROW40.SAVEPOINT_MODE, MERROW40.PROPERTY_ON);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.SAVEPOINT_MODE)", "PROPERTY_OFF",
         "Global variable NOTHING does not exist."},
        {"validation", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.VALIDATION, MERROW40.PROPERTY_OFF);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.VALIDATION)", "FALSE"},
        {"validation again", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.VALIDATION, MERROW40.PROPERTY_ON);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.VALIDATION)", "TRUE"},
        {"deferred", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.DEFER_REQUIRED_ENFORCEMENT, MERROW40.PROPERTY_ON);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.DEFER_REQUIRED_ENFORCEMENT)", "TRUE"},
        {"unit", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.VALIDATION_UNIT, MERROW40.BLOCK_SCOPE);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.VALIDATION_UNIT)", "BLOCK_SCOPE"},
        {"direction", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.DIRECTION, MERROW40.RIGHT_TO_LEFT);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.DIRECTION)", "RIGHT_TO_LEFT"},
        {"direction again", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.DIRECTION, MERROW40.LEFT_TO_RIGHT);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.DIRECTION)", "LEFT_TO_RIGHT"},
        {"attribute", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.CURRENT_RECORD_ATTRIBUTE, 'default');",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.CURRENT_RECORD_ATTRIBUTE)", "DEFAULT"},
        // The form defines no visual attribute of that name.
        {"unknown attribute", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.CURRENT_RECORD_ATTRIBUTE, 'HILITE');",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.CURRENT_RECORD_ATTRIBUTE)", "DEFAULT",
         "Visual attribute of SHOP.HILITE is not known."},
        {"bad value", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.CURSOR_MODE, MERROW40.PROPERTY_ON);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.CURSOR_MODE)", "OPEN_AT_COMMIT",
         "The value given is not one of those allowed."},
        {"not settable", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.FORM_NAME, 'OTHER');",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.FORM_NAME)", "SHOP", "That form property cannot be set."},
        {"no such form", "MERROW40.SET_FORM_PROPERTY(0, MERROW40.VALIDATION, MERROW40.PROPERTY_OFF);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.VALIDATION)", "TRUE", "There is no open form with that id."},
        {"no such form by name", "MERROW40.SET_FORM_PROPERTY('NOSUCH', MERROW40.SAVEPOINT_MODE, MERROW40.PROPERTY_OFF);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.SAVEPOINT_MODE)", "PROPERTY_OFF", "Form NOSUCH cannot be found."},
        {"quiet failure", raise, "t", "no", "There is no such block."},
        {"notification", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.ERROR_NOTIFICATION, MERROW40.GENERAL_EXCEPTION);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.ERROR_NOTIFICATION)", "GENERAL_EXCEPTION"},
        {"raised", raise, "t", "yes", "There is no such block."},
        {"specific", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.ERROR_NOTIFICATION, MERROW40.SPECIFIC_EXCEPTION);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.ERROR_NOTIFICATION)", "GENERAL_EXCEPTION"},
        {"raised again", raise, "t", "yes"},
        {"notification off", "MERROW40.SET_FORM_PROPERTY(f, MERROW40.ERROR_NOTIFICATION, MERROW40.NO_EXCEPTION);",
         "MERROW40.GET_FORM_PROPERTY(f, MERROW40.ERROR_NOTIFICATION)", "NO_EXCEPTION"},
        {"quiet again", raise, "t", "no"},
    };
    forms_scratch scratch;
    const std::string db = orders_database(scratch);
    ASSERT_FALSE(db.empty());
    const std::string module =
        orders_form(scratch, "SHOP", setting_code("f QRO_INTEGER := MERROW40.FIND_FORM('SHOP');", cases));
    ASSERT_FALSE(module.empty());
    expect_settings(play(scratch, module, db, "KEY Next_key\nKEY Exit\n"), cases);
}

// Two forms open at once: the called form reads and sets the calling form's properties by its
// name and by the id FIND_FORM gives, and its own stay as they were.
TEST(SetFormProperty, ACalledFormReachesTheFormThatCalledIt)
{
    const std::vector<setting_case> cases = {
        {"ids differ", "IF caller = called THEN t := 'no'; ELSE t := 'yes'; END IF;", "t", "yes"},
        {"caller by name", "NULL;", "MERROW40.GET_FORM_PROPERTY('caller', MERROW40.LAST_BLOCK)", "CONTROL"},
        {"caller by id", "NULL;", "MERROW40.GET_FORM_PROPERTY(caller, MERROW40.FORM_NAME)", "CALLER"},
        {"caller file", "NULL;", "SUBSTR(MERROW40.GET_FORM_PROPERTY(caller, MERROW40.FILE_NAME), -11)", "/CALLER.fmx"},
        {"caller first block", "NULL;", "MERROW40.GET_FORM_PROPERTY('CALLER', MERROW40.FIRST_BLOCK)", "ORDERS"},
        {"set by name", "MERROW40.SET_FORM_PROPERTY('CALLER', MERROW40.CURSOR_MODE, MERROW40.CLOSE_AT_COMMIT);",
         "MERROW40.GET_FORM_PROPERTY('CALLER', MERROW40.CURSOR_MODE) || ' ' || "
         "MERROW40.GET_FORM_PROPERTY('CALLED', MERROW40.CURSOR_MODE)",
         "CLOSE_AT_COMMIT OPEN_AT_COMMIT"},
        {"set by id", "MERROW40.SET_FORM_PROPERTY(caller, MERROW40.VALIDATION, MERROW40.PROPERTY_OFF);",
         "MERROW40.GET_FORM_PROPERTY(caller, MERROW40.VALIDATION) || ' ' || "
         "MERROW40.GET_FORM_PROPERTY(called, MERROW40.VALIDATION)",
         "FALSE TRUE"},
        {"no such form", "NULL;", "NVL(MERROW40.GET_FORM_PROPERTY('NOSUCH', MERROW40.FIRST_BLOCK), 'none')", "none"},
    };
    forms_scratch scratch;
    const std::string db = orders_database(scratch);
    ASSERT_FALSE(db.empty());
    const std::string called = orders_form(
        scratch, "CALLED",
        setting_code("caller QRO_INTEGER := MERROW40.FIND_FORM('CALLER');\n"
                     "  called QRO_INTEGER := MERROW40.FIND_FORM('CALLED');",
                     cases));
    ASSERT_FALSE(called.empty());
    const std::string caller =
        orders_form(scratch, "CALLER",
                    "BEGIN MERROW40.CALL_FORM('" + called +
                        "', MERROW40.NO_HIDE, MERROW40.NO_REPLACE, MERROW40.NO_QUERY_ONLY, NULL); END;");
    ASSERT_FALSE(caller.empty());
    expect_settings(play(scratch, caller, db, "KEY Next_key\nKEY Next_key\nKEY Exit\nKEY Exit\n"), cases);
}

// With validation switched off by form code the cursor leaves an item holding text that is no
// number; switched on, the item refuses it and keeps the cursor.
TEST(SetFormProperty, ValidationSwitchedOffLetsTheCursorLeaveAnUncheckedItem)
{
    struct row {
        const char *setting, *field;
    } rows[] = {{"PROPERTY_ON", "ORDER_ID"}, {"PROPERTY_OFF", "NOTE"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.setting);
        forms_scratch scratch;
        const std::string db = orders_database(scratch);
        ASSERT_FALSE(db.empty());
        const std::string module = orders_form(
            scratch, "SHOP",
            std::string("BEGIN MERROW40.SET_FORM_PROPERTY(MERROW40.FIND_FORM('SHOP'), MERROW40.VALIDATION, MERROW40.") +
                r.setting + "); END;");
        ASSERT_FALSE(module.empty());
        const std::string output = play(scratch, module, db,
                                        "KEY Next_key\nVALUE SHOP ORDERS ORDER_ID 1 \"abc\"\nKEY Next_block\n"
                                        "KEY Exit\nALERT No\nKEY Exit\nALERT No\n");
        const std::string log = forms_shell("cat '" + scratch.path("state.log") + "'");
        std::string field;
        // The item the cursor was in last before the run ended.
        for (size_t at = 0; (at = log.find("CURFIELD   ", at)) != std::string::npos; at += 11)
            if (const std::string f = log.substr(at + 11, log.find('\n', at) - at - 11); f != "<null>") field = f;
        EXPECT_EQ(field, r.field) << output << log;
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    }
}

// The validation unit form code sets is the one the run validates by: at item scope the cursor
// cannot leave an item holding a value it refuses for the next item of its record, at record
// scope it can (the record is checked when the cursor leaves it); the reader answers the
// unit, also the default one of a module that names none.
TEST(SetFormProperty, TheValidationUnitSetIsTheOneTheRunValidatesBy)
{
    struct row {
        const char *setting, *unit, *field;
    } rows[] = {{nullptr, "ITEM_SCOPE", "ORDER_ID"}, {"ITEM_SCOPE", "ITEM_SCOPE", "ORDER_ID"},
                {"RECORD_SCOPE", "RECORD_SCOPE", "REMARK"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.unit);
        forms_scratch scratch;
        const std::string db = orders_database(scratch);
        ASSERT_FALSE(db.empty());
        const std::string set = r.setting ? std::string("MERROW40.SET_FORM_PROPERTY(f, MERROW40.VALIDATION_UNIT, MERROW40.") +
                                                r.setting + ");"
                                          : std::string();
        const std::string module =
            orders_form(scratch, "SHOP",
                        "DECLARE f QRO_INTEGER := MERROW40.FIND_FORM('SHOP');\nBEGIN " + set +
                            " MERROW40.MESSAGE('unit=' || MERROW40.GET_FORM_PROPERTY(f, MERROW40.VALIDATION_UNIT)); END;",
                        true);
        ASSERT_FALSE(module.empty());
        const std::string output = play(scratch, module, db,
                                        "KEY Next_key\nVALUE SHOP ORDERS ORDER_ID 1 \"abc\"\nKEY Next_item\n"
                                        "KEY Exit\nALERT No\nKEY Exit\nALERT No\n");
        EXPECT_NE(output.find(std::string("unit=") + r.unit + "\n"), std::string::npos) << output;
        std::string log = forms_shell("cat '" + scratch.path("state.log") + "'");
        // The item the cursor was in when Exit asked its question (leaving the record checks it).
        log = log.substr(0, log.find("- ALERT"));
        std::string field;
        for (size_t at = 0; (at = log.find("CURFIELD   ", at)) != std::string::npos; at += 11)
            if (const std::string f = log.substr(at + 11, log.find('\n', at) - at - 11); f != "<null>") field = f;
        EXPECT_EQ(field, r.field) << output << log;
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    }
}

// A one-block control form with the given triggers.
std::string control_form(forms_scratch &scratch, const std::string &name, std::vector<form_trigger_desc> triggers)
{
    form_desc desc;
    desc.name = name;
    form_block_desc block;
    block.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE";
    block.items = {note};
    desc.blocks = {block};
    desc.trigger_lists = {{"", "", std::move(triggers)}};
    return module_writer().form(desc).write(scratch.path(name + ".fmx"));
}

// A caller whose savepoint mode form code switched off takes no savepoint when it calls a form:
// the called form clearing itself back to a savepoint finds none to go back to.
TEST(SetFormProperty, ACallerWithoutSavepointsTakesNoneForTheFormItCalls)
{
    struct row {
        const char *setting, *named;
    } rows[] = {{"PROPERTY_ON", "FM_1"}, {"PROPERTY_OFF", ""}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.setting);
        forms_scratch scratch;
        const std::string db = orders_database(scratch);
        ASSERT_FALSE(db.empty());
        const int32_t on_rollback = 57;
        const std::string called = control_form(
            scratch, "CALLED",
            {{kKeyNextKey, 0x02, "", {},
              compiled("BEGIN MERROW40.MESSAGE('clearing'); "
                       "MERROW40.CLEAR_FORM(MERROW40.NO_COMMIT, MERROW40.TO_SAVEPOINT); END;")},
             {on_rollback, 0x02, "", {},
              compiled("BEGIN MERROW40.MESSAGE('rolling back to [' || "
                       "MERROW40.GET_APPLICATION_PROPERTY(MERROW40.SAVEPOINT_NAME) || ']'); END;")}});
        ASSERT_FALSE(called.empty());
        const std::string caller = control_form(
            scratch, "CALLER",
            {{kKeyNextKey, 0x02, "", {},
              compiled(std::string("BEGIN MERROW40.SET_FORM_PROPERTY(MERROW40.FIND_FORM('CALLER'), "
                                   "MERROW40.SAVEPOINT_MODE, MERROW40.") +
                       r.setting + "); MERROW40.CALL_FORM('" + called +
                       "', MERROW40.NO_HIDE, MERROW40.NO_REPLACE, MERROW40.NO_QUERY_ONLY, NULL); END;")}});
        ASSERT_FALSE(caller.empty());
        const std::string output = play(scratch, caller, db, "KEY Next_key\nKEY Next_key\nKEY Exit\nKEY Exit\n");
        const size_t clearing = output.find("clearing");
        ASSERT_NE(clearing, std::string::npos) << output;
        const size_t shown = output.find("rolling back to [", clearing);
        ASSERT_NE(shown, std::string::npos) << output;
        EXPECT_EQ(output.substr(shown, output.find('\n', shown) - shown), std::string("rolling back to [") + r.named + "]")
            << output;
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    }
}

}  // namespace
