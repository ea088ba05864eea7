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
#include "iffix.h"
#include "ifkzqn.h"

namespace {

// The play file asks for this key by name, as Next_key, while the form's trigger carries the
// number. The two have to mean the same key, or a row's code never runs and its message never
// appears.
constexpr int32_t kKeyNextKey = 30;

// The block PARTS over table parts (CODE its primary key, NAME, PRICE, the check box PAID) on
// the canvas MAIN, and NOTE, an item of no table on no canvas; the form's Next_key trigger
// runs `code`.
std::string parts_form(forms_scratch &scratch, const std::string &code)
{
    // The same compiler object has to last until its binds are copied into the form further down.
    form_code_compiler compiler;
    // An empty path stands for failure here and below. The test asserts that the path is not empty
    // before it starts ambervik.
    if (!compiler.ready())
        return {};
    compiler.block = "PARTS";
    std::string errors;
    const std::vector<unsigned char> trigger = compiler.compile(code, &errors);
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and so
    // cannot stand in a function that returns a string. The early return that an ASSERT would give
    // is therefore written out after it.
    EXPECT_FALSE(trigger.empty()) << errors << "\n" << code;
    if (trigger.empty())
        return {};
    form_desc desc;
    desc.name = "PARTS";
    // Taken after compile() and from the compiler that made the trigger, so that the binds belong
    // to the code they are stored with. The row "database value" names an item in this way, as
    // :PARTS.NAME.
    desc.binds = compiler.binds;
    desc.trigger_lists = {{"", "", {{kKeyNextKey, 0x02, "", {}, trigger}}}};
    // Window and canvas have the same size, 400 by 200, so the whole canvas fits; the rightmost
    // item, PAID, ends at 320 + 60 = 380.
    desc.windows = {{"ROOT_WINDOW", "Parts", 0x800 | 0x2000, 0, 0, 400, 200}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 400, 200, 1}};
    form_block_desc parts;
    // The "read only" row expects these three displayed records back as "shown 3", although the
    // table holds only two rows.
    parts.name = "PARTS", parts.table = "parts", parts.records_displayed = 3, parts.key_mode = 1;
    form_item_desc id, name, price, paid, note;
    id.name = "CODE", id.column = "code", id.datatype = ICT_CHAR, id.width = 8, id.x = 10;
    // The width of 20 is what two rows rely on: "query length 20", and the 26 letters typed of
    // which only a to t are stored.
    name.name = "NAME", name.column = "name", name.datatype = ICT_CHAR, name.width = 20, name.x = 80;
    price.name = "PRICE", price.column = "price", price.datatype = ICT_NUMBER, price.width = 8, price.x = 240;
    paid.name = "PAID", paid.column = "paid", paid.kind = IFFI_CHECKBOX, paid.width = 1, paid.x = 320;
    // The first part is stored with paid 'Y', and the "check box" row gives its message only if
    // that value counts as checked.
    paid.label = "Paid", paid.elements = {{"", "", "Y"}, {"", "", "N"}};
    // Goes through pointers so that the items themselves are changed, which must happen before
    // they are copied into the block. NOTE is left out on purpose: with no canvas it gives the
    // last row its error. NAME alone is 150 wide and ends at 80 + 150 = 230, short of PRICE at
    // 240.
    for (form_item_desc *i : {&id, &name, &price, &paid}) {
        i->flags |= IFFI_BASE_TABLE;
        i->canvas = "MAIN", i->y = 10, i->display_width = i == &name ? 150 : 60, i->display_height = 20;
    }
    // Added with |= so that the base table flag set in the loop stays.
    id.flags |= IFFI_PRIMARY_KEY;
    note.name = "NOTE", note.datatype = ICT_CHAR, note.width = 10;
    parts.items = {id, name, price, paid, note};
    desc.blocks = {parts};
    return module_writer().form(desc).write(scratch.path("parts.fmx"));
}

// Each row sets properties of the first part's items while it stands as queried, says what the
// getter answers, and the operator's typing after it is kept or refused as the setting says.
TEST(ItemProperties, FormCodeSetsAndReadsAnItemsProperties)
{
    // Gives an expression without a semicolon, so that rows can join it into a message with ||.
    const auto get = [](const char *item, const char *property) {
        return std::string("MERROW40.GET_ITEM_PROPERTY(MERROW40.FIND_ITEM('PARTS.") + item + "'), MERROW40." +
               property + ")";
    };
    // Gives a whole statement with its line end, so that calls can be strung together. The value
    // goes in as it stands: text needs its own quotes, as in "'PRICE'", and "NULL,
    // MERROW40.UPPERCASE" fills two arguments at once.
    const auto set = [](const char *item, const char *property, const char *value) {
        return std::string("MERROW40.SET_ITEM_PROPERTY(MERROW40.FIND_ITEM('PARTS.") + item + "'), MERROW40." +
               property + ", " + value + ");\n";
    };
    // A switch is passed as the fourth argument with NULL in the third. For NAME and SECURE the
    // end of the statement reads MERROW40.SECURE, NULL, MERROW40.PROPERTY_OFF);
    const auto off = [&](const char *item, const char *property) {
        return set(item, property, "NULL, MERROW40.PROPERTY_OFF");
    };
    const auto on = [&](const char *item, const char *property) {
        return set(item, property, "NULL, MERROW40.PROPERTY_ON");
    };
    // Ends in a line end because it is spliced between other lines of the play file.
    const std::string rivet = "VALUE PARTS PARTS NAME 1 rivet\n";
    // `before` is typed ahead of the trigger and `after` behind it. In "database value" rivet
    // comes before, so the code sees bolt stored and rivet shown, and the commit then stores
    // rivet. Where both are empty nothing is typed, and bolt shows that the setting left the data
    // alone. A refused setting expects the error text in `message` in place of the code's own.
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
        // The item's type takes the direction and alignment, each value mapped from its constant.
        {"direction and alignment",
         set("NAME", "DIRECTION", "NULL, MERROW40.RIGHT_TO_LEFT") + set("NAME", "ALIGNMENT", "NULL, MERROW40.ALIGNMENT_END") +
             set("PRICE", "ALIGNMENT", "NULL, MERROW40.ALIGNMENT_CENTER") + "MERROW40.MESSAGE('direction ' || " +
             get("NAME", "DIRECTION") + " || ' alignment ' || " + get("NAME", "ALIGNMENT") + " || ' price ' || " +
             get("PRICE", "ALIGNMENT") + ");",
         "", rivet, "direction RIGHT_TO_LEFT alignment END price CENTER", "rivet"},
        {"direction back to the default",
         set("NAME", "DIRECTION", "NULL, MERROW40.LEFT_TO_RIGHT") + "MERROW40.MESSAGE('was ' || " +
             get("NAME", "DIRECTION") + ");\n" + set("NAME", "DIRECTION", "NULL, MERROW40.DIRECTION_DEFAULT") +
             "MERROW40.MESSAGE('direction ' || " + get("NAME", "DIRECTION") + ");",
         "", "", "was LEFT_TO_RIGHT\ndirection DEFAULT", "bolt"},
        {"a direction the property does not take",
         set("NAME", "DIRECTION", "NULL, 3") + "MERROW40.MESSAGE('direction ' || " + get("NAME", "DIRECTION") + ");",
         "", "", "That value cannot be given to the item property.", "bolt"},
        {"case restriction",
         set("NAME", "CASE_RESTRICTION", "NULL, MERROW40.UPPERCASE") + "MERROW40.MESSAGE('case ' || " +
             get("NAME", "CASE_RESTRICTION") + " || ' upper ' || " + get("NAME", "UPPER_CASE") + ");",
         "", "", "case UPPERCASE upper TRUE", "bolt"},
        // The operator's typing then comes in upper case.
        {"case restriction, typed",
         set("NAME", "CASE_RESTRICTION", "NULL, MERROW40.UPPERCASE") + "MERROW40.MESSAGE('case ' || " +
             get("NAME", "CASE_RESTRICTION") + ");",
         "", rivet, "case UPPERCASE", "RIVET"},
        // Typing stops at the item's twenty characters.
        {"a value longer than the item", "NULL;", "", "VALUE PARTS PARTS NAME 1 abcdefghijklmnopqrstuvwxyz\n",
         "Transaction complete", "abcdefghijklmnopqrst"},
        // A fixed-length item refuses a value shorter than its length, so the commit keeps the row.
        {"fixed length",
         on("NAME", "FIXED_LENGTH") + "MERROW40.MESSAGE('fixed ' || " + get("NAME", "FIXED_LENGTH") + ");", "", rivet,
         "fixed TRUE", "bolt"},
        {"text item flags",
         on("NAME", "SECURE") + on("NAME", "AUTO_SKIP") + on("NAME", "KEEP_POSITION") + on("NAME", "LOV_VALIDATION") +
             "MERROW40.MESSAGE('secure ' || " + get("NAME", "SECURE") + " || ' echo ' || " + get("NAME", "ECHO") +
             " || ' skip ' || " + get("NAME", "AUTO_SKIP") + " || ' keep ' || " + get("NAME", "KEEP_POSITION") +
             " || ' lov ' || " + get("NAME", "LOV_VALIDATION") + ");",
         "", "", "secure TRUE echo FALSE skip TRUE keep TRUE lov TRUE", "bolt"},
        {"text item readings",
         set("PRICE", "FORMAT_MASK", "'990.00'") + "MERROW40.MESSAGE('mask ' || " + get("PRICE", "FORMAT_MASK") +
             " || ' query length ' || " + get("NAME", "QUERY_LENGTH") + " || ' multi ' || " +
             get("NAME", "MULTI_LINE") + " || ' wrap ' || " + get("NAME", "WRAP_STYLE") + " || ' bar ' || " +
             get("NAME", "SCROLLBAR") + " || ' list ' || " + get("NAME", "LIST") + " || ' lov [' || " +
             get("NAME", "LOV_NAME") + " || '] editor [' || " + get("NAME", "EDITOR_NAME") + " || '] key [' || " +
             get("NAME", "ENFORCE_KEY") + " || ']');",
         "", "", "mask 990.00 query length 20 multi FALSE wrap NONE bar FALSE list FALSE lov [] editor [] key []",
         "bolt"},
        // A text item has no mnemonic: neither read nor set.
        {"no mnemonic on a text item", "MERROW40.MESSAGE('mnemonic ' || " + get("NAME", "MNEMONIC") + ");", "", "",
         "That item property cannot be read.", "bolt"},
        {"no mnemonic set on a text item", set("NAME", "MNEMONIC", "'N'"), "", "",
         "This property cannot be set for an item of this type.", "bolt"},
        {"check box",
         set("PAID", "MNEMONIC", "'Paid'") + "IF MERROW40.CHECKBOX_CHECKED(MERROW40.FIND_ITEM('PARTS.PAID')) THEN "
             "MERROW40.MESSAGE('checked mnemonic ' || " + get("PAID", "MNEMONIC") + "); END IF;",
         "", "", "checked mnemonic P", "bolt"},
        {"an item on no canvas", off("NOTE", "DISPLAYED"), "", "", "Item PARTS.NOTE is on no canvas", "bolt"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        // Made anew for each row, since a row may commit rivet over bolt and the next one counts
        // on finding bolt.
        forms_scratch scratch;
        const std::string db = scratch.path("parts.db");
        // The echo turns sqlite3's success into text that can be compared. A failure here ends the
        // whole test, not just this row.
        ASSERT_EQ(forms_shell("sqlite3 '" + db +
                              "' \"create table parts (code varchar(8), name varchar(20), "
                              "price numeric(8,2), paid varchar(1)); insert into parts values ('A1', 'bolt', 1.25, "
                              "'Y'), ('B2', 'nut', 0.5, 'N')\" && echo ok"),
                  "ok");
        // The line end before END is needed by rows whose code stops at a semicolon; a row with
        // nothing to set passes "NULL;", as a block needs a statement.
        const std::string module = parts_form(scratch, "BEGIN\n" + r.code + "\nEND;");
        ASSERT_FALSE(module.empty());
        // The query comes first so that there is a record to act on, and the commit after the
        // typing so that sqlite3 can see its result. The stream is a temporary, closed at the end
        // of this statement, so the file is complete before ambervik reads it.
        std::ofstream(scratch.path("run.play")) << "KEY Execute_query\n"
                                                << r.before << "KEY Next_key\n"
                                                << r.after << "KEY Commit_form\nKEY Exit\n";
        // env -i keeps the caller's environment from affecting the run, and 2>&1 brings error
        // output into the text searched below.
        const std::string output =
            forms_shell("cd '" + scratch.folder + "' && env -i PATH=/usr/bin:/bin HOME='" + scratch.folder +
                        "' WIN_DISPLAY=headless " + AMBERVIK_PATH + " " + module + " 'USERID=scott/tiger@" + db +
                        "' PLAY=" + scratch.path("run.play") + " LOG=" + scratch.path("state.log") + " 2>&1");
        // Looked for anywhere in the output, as other lines surround it. "was
        // LEFT_TO_RIGHT\ndirection DEFAULT" also requires the two messages to come on successive
        // lines.
        EXPECT_NE(output.find(r.message), std::string::npos) << output;
        // Read from the database after ambervik has ended, so only a committed change counts. The
        // comparison is exact: RIVET and rivet are different results.
        EXPECT_EQ(forms_shell("sqlite3 '" + db + "' \"select name from parts where code = 'A1'\""), r.name) << output;
        // A memory error may be reported even when message and stored name are both right, so it
        // is checked separately.
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    }
}

}  // namespace
