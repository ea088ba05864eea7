// Item properties read and set with their refusals, whether an item may change now, the
// location registers and block routines, and validation of items, records and blocks as
// scripted keys walk a form whose text items check their values through the datatype table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "forms/test_host.h"
#include "forms/text_item_type.h"
#include "ict.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "ifkcu_window.h"
#include "iftbf.h"
#include "ifmi.h"
#include "ifzmac.h"
#include "win.h"

namespace {

// Block EMP over the ring ROWID, EMPNO (number), ENAME (char), SAL (number), on canvas PAGE_3.
struct emp_form {
    // Each item is built with a name and no links. The constructor sets the ring order, the slot
    // numbers and the owner, so an item added here must also be added there, and the slot count of
    // 4 raised.
    iffi_item rowid{"ROWID", 0, nullptr}, empno{"EMPNO", 0, nullptr}, ename{"ENAME", 0, nullptr},
        sal{"SAL", 0, nullptr};
    ifbk_runtime rt;
    ifbk block{"EMP", 0, 0x100, &rowid, nullptr};
    iffm form{};
    emp_form()
    {
        // The ring closes from SAL back to ROWID, so no item has a null next. Code that walks it
        // has to stop on meeting the head again.
        rowid.next = &empno, empno.next = &ename, ename.next = &sal, sal.next = &rowid;
        // A plain assignment, so ROWID drops any default flags. The other three items keep theirs,
        // because flags are only ORed into them below.
        rowid.iffi_flg = IFFI_ROWID;
        int32_t slot = 0;
        for (iffi_item *i : {&rowid, &empno, &ename, &sal}) {
            // The slot number indexes a record's values: ROWID is 0, EMPNO 1, ENAME 2 and SAL 3.
            // The tests rely on this when they read values[2] for ENAME or values[3] for SAL.
            i->iffi_fdn = slot++;
            i->canvas = "PAGE_3";
            i->iffi_own = &block;
            // For ROWID the mask is 0, so nothing is added. For the other items it is all ones and
            // the whole base-table set goes in.
            i->iffi_flg |= IFFI_BASE_TABLE & (i == &rowid ? 0 : ~0u);
        }
        empno.datatype = sal.datatype = ICT_NUMBER;
        ename.datatype = ICT_CHAR;
        empno.iffi_flg |= IFFI_PRIMARY_KEY;
        // Has to agree with the four slots that add_record gives each record.
        rt.item_count = 4;
        block.runtime = &rt;
        // A ring of one block, which is why the block routines find neither a next nor a previous
        // block.
        block.next = &block;
        form.blocks = &block;
    }
    ~emp_form()
    {
        // Frees what the list holds at the end, so a record that a test or routine takes off the
        // list is no longer freed here.
        for (ifrc_record *r : rt.records) delete r;
    }
    // Appends a record and returns it, with the list keeping ownership. Values are given from
    // EMPNO on and at most three fit. With no values the record keeps its default flags.
    ifrc_record *add_record(std::vector<std::string> values = {})
    {
        auto *r = new ifrc_record;
        r->values.resize(4);
        // Shifted by one because slot 0 belongs to ROWID: {"7", "", "100"} puts 7 in slot 1 and
        // 100 in slot 3. The empty text leaves slot 2 marked as not present, which is how a null
        // is made.
        for (size_t k = 0; k < values.size(); ++k) r->values[k + 1] = {values[k], !values[k].empty(), 0};
        if (!values.empty()) r->flags = IFRC_CHANGED;
        rt.records.push_back(r);
        // The first record becomes current and later ones do not move it, so a test that wants
        // another position sets it itself.
        if (!rt.current) rt.current = r;
        return r;
    }
};

// Joins the EMP form to a host engine without running it, so that engine routines can be called
// directly. Each test gets a fresh form, but within one test the property changes add up and the
// order of the lines matters.
struct Items : ::testing::Test {
    forms_contexts f;
    pifgc c = nullptr;
    emp_form e;
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        // -1 stands for "no message", since 0 is a message number that can really be issued.
        c->last_issued = -1;
        f.run.form = &e.form;
        c->ifgc_cfm = &e.form;
        c->current_run = &f.run;
    }
    // Reads a property as text. The length goes in as the buffer's capacity and comes back as the
    // text's length without its terminator. A read that fails is reported with its code.
    std::string get(iffi_item &item, int32_t code)
    {
        char text[64] = "?";
        size_t length = sizeof text;
        EXPECT_EQ(iffix_get_item_property(c, &item, code, text, &length, nullptr, nullptr), 0) << code;
        EXPECT_EQ(length, std::strlen(text));
        return text;
    }
    // Sets a flag property: the message issued (-1 for none).
    int32_t set(iffi_item &item, int32_t code, int32_t flag, const char *text = nullptr)
    {
        // Cleared first, otherwise a message left by an earlier call would be taken for this
        // one's.
        c->last_issued = -1;
        iffix_set_item_property(c, &item, code, flag, text, text ? std::strlen(text) : 0, 0, 0);
        return c->last_issued;
    }
};

TEST_F(Items, TheCurrentItemCannotBeHiddenDisabledOrMadeNotEnterable)
{
    // The refusals below depend on ENAME being the run's current item. SAL is not, so the same
    // hide succeeds on it further down.
    f.run.item = &e.ename;
    for (auto [code, message] : {std::pair{8, 136}, {17, 171}, {7, 135}}) {
        EXPECT_EQ(set(e.ename, code, 0), message) << code;
        EXPECT_EQ(get(e.ename, code), "TRUE") << code;
    }
    // Hiding another item clears what it could do, and the target moves off it.
    e.sal.iffi_flg |= IFFI_REQUIRED;
    f.run.target_item = &e.sal;
    // SAL was made required just above, so the FALSE read for 15 shows that the hide cleared it.
    EXPECT_EQ(set(e.sal, 8, 0), -1);
    for (int32_t code : {8, 17, 26, 13, 15}) EXPECT_EQ(get(e.sal, code), "FALSE") << code;
    EXPECT_EQ(f.run.target_item, &e.empno) << "the next navigable item after SAL, past the ROWID head";
    // A hidden item cannot be enabled or made navigable.
    EXPECT_EQ(set(e.sal, 17, 1), 172);
    EXPECT_EQ(set(e.sal, 26, 1), 173);
}

TEST_F(Items, UpdateabilityFollowsPrivilegeAndUpdateNull)
{
    // The steps build on each other. Taking away 36 also turns 13 off, and 13 then cannot be
    // turned on again by itself: the set answers 143 and the reads stay FALSE.
    EXPECT_EQ(set(e.empno, 36, 0), -1);
    EXPECT_EQ(get(e.empno, 13), "FALSE") << "no update privilege makes the item not updateable";
    EXPECT_EQ(set(e.empno, 13, 1), 143);
    EXPECT_EQ(get(e.empno, 13), "FALSE");
    EXPECT_EQ(get(e.empno, 36), "FALSE");

    // 16 and 13 exclude each other: setting 16 turns 13 off, and setting 13 again turns 16 off.
    EXPECT_EQ(set(e.ename, 16, 1), -1);
    EXPECT_EQ(get(e.ename, 13), "FALSE");
    EXPECT_EQ(get(e.ename, 16), "TRUE");
    EXPECT_EQ(set(e.ename, 13, 1), -1);
    EXPECT_EQ(get(e.ename, 13), "TRUE");
    EXPECT_EQ(get(e.ename, 16), "FALSE");
    // Required needs an updateable, enabled item.
    EXPECT_EQ(set(e.ename, 13, 0), -1);
    EXPECT_EQ(set(e.ename, 15, 1), 142);
    // A disabled item is refused with its own messages, 139 for required and 137 for updateable.
    // ENAME above was enabled but not updateable and got 142.
    EXPECT_EQ(set(e.sal, 17, 0), -1);
    EXPECT_EQ(set(e.sal, 15, 1), 139);
    EXPECT_EQ(set(e.sal, 13, 1), 137);
}

TEST_F(Items, EnterQueryModeReadsAndSetsTheNormalSettings)
{
    // Both settings are changed before query mode starts, so they are the normal settings that the
    // reads inside the mode must still return.
    EXPECT_EQ(set(e.ename, 26, 0), -1);
    EXPECT_EQ(set(e.sal, 14, 0), -1);
    ifzenq_set_query_mode(c, &e.block, 1);
    EXPECT_EQ(get(e.ename, 26), "FALSE");
    EXPECT_EQ(get(e.ename, 14), "TRUE");
    EXPECT_EQ(get(e.sal, 26), "TRUE");
    EXPECT_EQ(get(e.sal, 14), "FALSE");
    // The property reads FALSE while the flag is on. In query mode the flag word therefore cannot
    // be used to learn an item's normal setting.
    EXPECT_EQ(e.ename.iffi_flg & IFFI_NAVIGABLE, IFFI_NAVIGABLE) << "the live bit is the query setting";
    // A set made during the mode goes to the normal setting. It has to outlive the switch back,
    // which the read of TRUE after leaving confirms.
    EXPECT_EQ(set(e.ename, 26, 1), -1);
    ifzenq_set_query_mode(c, &e.block, 0);
    EXPECT_EQ(get(e.ename, 26), "TRUE");
    EXPECT_EQ(get(e.sal, 14), "FALSE");
}

TEST_F(Items, KeysNamesAndTypesAreChecked)
{
    // In primary-key mode the block must keep a key item. EMPNO is the sole one at first and the
    // change is refused with 233. Once ENAME is a key too, EMPNO can give it up.
    e.rt.key_mode = IFBK_PRIMARY_KEY;
    EXPECT_EQ(set(e.empno, 12, 0), 233);
    EXPECT_EQ(get(e.empno, 12), "TRUE");
    EXPECT_EQ(set(e.ename, 12, 1), -1);
    EXPECT_EQ(set(e.empno, 12, 0), -1);
    EXPECT_EQ(get(e.empno, 12), "FALSE");

    EXPECT_EQ(get(e.empno, 40), "ENAME");
    // The name may be qualified by the block or bare, and its case does not matter.
    for (const char *name : {"emp.sal", "SAL"}) {
        // Cleared on each pass, or the second name would seem to work through the link left by the
        // first.
        e.empno.next_navigation = nullptr;
        EXPECT_EQ(set(e.empno, 40, 1, name), -1) << name;
        EXPECT_EQ(get(e.empno, 40), "SAL") << name;
    }
    // This call does issue a message, so the expected value is 0 and not the -1 of a quiet
    // success.
    EXPECT_EQ(set(e.empno, 41, 1, "DEPT.DNAME"), 0) << "message 0 (105): no such item in the block";
    EXPECT_EQ(get(e.empno, 41), "ROWID") << "the ring's previous item stays";

    EXPECT_EQ(set(e.sal, 305, 1), 266);
    EXPECT_EQ(get(e.sal, 305), "FALSE");
    EXPECT_EQ(set(e.ename, 305, 1), -1);
    EXPECT_EQ(get(e.ename, 305), "TRUE");
    e.sal.kind_word = IFFI_CHECKBOX;
    EXPECT_EQ(set(e.sal, 324, 1), 266);
    EXPECT_EQ(set(e.ename, 324, 1), -1);

    // The number comes from the canvas name: PAGE_3 gives 3, while MAIN carries no number and
    // gives 0.
    EXPECT_EQ(get(e.sal, 52), "3");
    e.sal.canvas = "MAIN";
    EXPECT_EQ(get(e.sal, 52), "0");
    // 28 leaves out the ROWID head, whereas 41 above returned it for the same item.
    EXPECT_EQ(get(e.empno, 28), "") << "the ROWID head is no previous item";
    EXPECT_EQ(get(e.sal, 27), "") << "nothing after the ring's last item";
    EXPECT_EQ(get(e.ename, 27), "SAL");
    EXPECT_EQ(get(e.sal, 21), "NUMBER");
    EXPECT_EQ(get(e.ename, 19), "EMP");
    EXPECT_EQ(get(e.ename, 2), "2");
    EXPECT_EQ(iffrf_first_visible_entry(c, &e.block), &e.empno);
    EXPECT_EQ(iffrf_next_visible_entry(c, &e.block), &e.sal);
    char text[8];
    size_t length = sizeof text;
    // Called directly because get() expects a status of 0, and this code is answered with 9005.
    EXPECT_EQ(iffix_get_item_property(c, &e.sal, 29, text, &length, nullptr, nullptr), 9005);
}

TEST_F(Items, ValuesGeometryAndTheSetEntry)
{
    // With no current record the answer is an empty text, which is different from the FALSE read
    // once a record exists.
    EXPECT_EQ(get(e.ename, 38), "") << "no current record";
    ifrc_record *r = e.add_record({"7", "KING", "100"});
    EXPECT_EQ(get(e.ename, 38), "FALSE");
    EXPECT_EQ(set(e.ename, 38, 1), -1);
    EXPECT_EQ(get(e.ename, 38), "TRUE");
    EXPECT_EQ(get(e.ename, 54), "KING");
    // The image starts as a copy and then gets another text. values[2] still holds KING, so
    // reading SCOTT shows that 54 prefers the image once the record is flagged as having one.
    r->image = r->values;
    r->image[2].text = "SCOTT";
    r->flags |= IFRC_HAS_IMAGE;
    EXPECT_EQ(get(e.ename, 54), "SCOTT") << "the value as it was fetched";

    // Positions are stored unscaled and divided when read: 15 at scale 2 reads as 7.500.
    e.form.instance.scale = 2;
    EXPECT_EQ(iffix_set_item_property(c, &e.ename, 3, 0, nullptr, 0, 15, 0), 0);
    EXPECT_EQ(get(e.ename, 3), "7.500");
    c->last_issued = -1;
    // The call brings -1 and 4. The -1 is refused, and the 4 is given up with it, so y returns to
    // 0.
    EXPECT_EQ(iffix_set_item_property(c, &e.ename, 31, 0, nullptr, 0, -1, 4), 1);
    EXPECT_EQ(c->last_issued, 211);
    EXPECT_EQ(e.ename.x_position, 15) << "both numbers are restored together";
    EXPECT_EQ(e.ename.y_position, 0);

    // The set entry: an item on no canvas, a code its type does not set, one it does.
    forms_text_item_type type(c);
    e.ename.canvas = nullptr;
    c->last_issued = -1;
    // Code 8 is one the type does set, as the last call shows, so the missing canvas is the reason
    // for this refusal.
    EXPECT_EQ(iffix_call_item_method2(c, &e.ename, 8, 0, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(c->last_issued, 134);
    e.ename.canvas = "PAGE_3";
    EXPECT_EQ(iffix_call_item_method2(c, &e.ename, 29, 0, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(c->last_issued, 213);
    // Hiding works here because no test line made ENAME the run's current item.
    EXPECT_EQ(iffix_call_item_method2(c, &e.ename, 8, 0, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(get(e.ename, 8), "FALSE");
}

TEST_F(Items, WhetherAnItemMayChangeNow)
{
    // The two records differ in IFRC_FROM_DATABASE. Without it the insert rules decide, with it
    // the update rules, so each row below expects two answers.
    ifrc_record fresh, fetched;
    fresh.values.resize(4);
    fetched.values.resize(4);
    fetched.flags = IFRC_FROM_DATABASE;
    struct row {
        const char *what;
        std::function<void()> change;
        int32_t fresh, fetched;
    };
    const row rows[] = {
        {"as defined", [] {}, 1, 1},
        {"not enabled", [&] { e.sal.iffi_flg &= ~IFFI_ENABLED; }, 0, 0},
        {"records may not change", [&] { e.rt.marks = 0; }, 0, 0},
        {"no inserts in the block", [&] { e.rt.permissions = 0x1; }, 0, 1},
        {"no updates in the block", [&] { e.rt.permissions = 0x2; }, 1, 0},
        {"update only when null", [&] { e.sal.iffi_flg |= IFFI_UPDATE_NULL; }, 1, 0},
        {"update when null, null when fetched",
         [&] {
             // The mark on the value decides, not what the slot holds now. The row before has the
             // same item flag without the mark, and its fetched record is refused.
             e.sal.iffi_flg |= IFFI_UPDATE_NULL;
             fetched.values[3].iffr_flg = IFFR_NULL_WHEN_FETCHED;
         },
         1, 1},
        {"no inserts in the item", [&] { e.sal.iffi_flg &= ~IFFI_INSERT_ALLOWED; }, 0, 1},
    };
    for (const row &k : rows) {
        // Saved so that a row's change to SAL can be undone. Together with the resets at the end
        // of the loop this keeps rows from building on one another, so a row that alters other
        // state needs its own reset there.
        const uint32_t flags = e.sal.iffi_flg;
        k.change();
        EXPECT_EQ(iffix_item_changeable(c, &fresh, &e.sal), k.fresh) << k.what;
        EXPECT_EQ(iffix_item_changeable(c, &fetched, &e.sal), k.fetched) << k.what;
        e.sal.iffi_flg = flags;
        e.rt.marks = 0x40;
        e.rt.permissions = 0;
        fetched.values[3].iffr_flg = 0;
    }
    EXPECT_EQ(iffix_item_changeable(c, nullptr, &e.sal), 0);
    // A fetched row being filled takes no value into a base-table item outside its trigger.
    fetched.flags |= IFRC_FILLING;
    EXPECT_EQ(iffix_value_settable(c, &e.block, &fetched, &e.sal), 0);
    // This bit in the block's persistent flags is what lifts the refusal. Record and item are the
    // same as in the call before.
    e.rt.persistent |= 0x4000;
    EXPECT_EQ(iffix_value_settable(c, &e.block, &fetched, &e.sal), 1);
}

// The "copy" and "default" steps store a value into an item of its block's current record
// through the reference that names it; "default" leaves a value that is there.
TEST_F(Items, CopyAndDefaultStoreThroughAReference)
{
    ifrc_record *r = e.add_record({"7", "", ""});
    e.rt.current = r;
    const auto copy = [&](const char *value, const char *reference, int32_t default_only) {
        // Set to a value that is no status, so the comparison below shows that the call really
        // wrote its result.
        c->result = -1;
        const int32_t status =
            ifrg_copy_to_reference(c, value, std::strlen(value), reference, std::strlen(reference), default_only);
        EXPECT_EQ(c->result, status) << "the status is the engine's result";
        return status;
    };
    EXPECT_EQ(copy("SMITH", "emp.ename", 1), 0);
    EXPECT_EQ(r->values[2].text, "SMITH") << "an empty item takes the default";
    EXPECT_EQ(copy("JONES", ":ENAME", 1), 0);
    EXPECT_EQ(r->values[2].text, "SMITH") << "a value that is there stays";
    // Trailing blanks are dropped before the value is stored: "JONES  " goes in as "JONES".
    EXPECT_EQ(copy("JONES  ", "ENAME", 0), 0);
    EXPECT_EQ(r->values[2].text, "JONES");
    EXPECT_TRUE(r->values[2].iffr_flg & 0x2) << "the record knows the item changed";
    char *value = nullptr;
    size_t length = 0;
    // A leading equals sign makes the rest a literal, so the 8 characters give the 7 of LITERAL.
    // Without it the text names an item and yields that item's value in the current record.
    ASSERT_EQ(ifzprs_resolve_reference(c, "=LITERAL", 8, &value, &length), 0);
    EXPECT_EQ(std::string(value, length), "LITERAL");
    ASSERT_EQ(ifzprs_resolve_reference(c, "emp.empno", 9, &value, &length), 0);
    EXPECT_EQ(std::string(value, length), "7");
    // A name that is no item, and a text too long for the item (stored cut, result still 0).
    c->last_issued = -1;
    EXPECT_EQ(copy("X", "NOSUCH", 0), 2);
    EXPECT_EQ(c->last_issued, 62);
    e.ename.width = 4;
    // A cut value still gives status 0, so a caller learns of it from message 121 alone.
    EXPECT_EQ(copy("ABCDEFG", "ENAME", 0), 0);
    EXPECT_EQ(c->last_issued, 121);
    EXPECT_EQ(r->values[2].text, "ABCD");
    // Without a current record nothing is stored.
    e.rt.current = nullptr;
    EXPECT_EQ(copy("Z", "ENAME", 0), 2);
    EXPECT_EQ(c->last_issued, 265);
}

// The lists commit posts from keep the block's record order, however the records got there.
TEST_F(Items, StatusListsKeepTheBlocksRecordOrder)
{
    ifrc_record *one = e.add_record(), *two = e.add_record(), *three = e.add_record();
    // Added as three, one, two and still listed as one, two, three: the place comes from the
    // block's record list, not from the order of the calls.
    for (ifrc_record *r : {three, one, two}) ASSERT_EQ(ifdff_set_record_status(c, r, &e.block, 0, IFDFF_INSERT), 0);
    EXPECT_EQ(e.rt.inserts, (std::vector<ifrc_record *>{one, two, three}));
    EXPECT_TRUE(ifrc_list_remove(e.rt.inserts, two));
    EXPECT_FALSE(ifrc_list_remove(e.rt.inserts, two));
    // Inserted twice on purpose. The second call finds the record already listed and must not add
    // it again.
    ifrc_list_insert(e.rt, e.rt.inserts, two);
    ifrc_list_insert(e.rt, e.rt.inserts, two);
    EXPECT_EQ(e.rt.inserts, (std::vector<ifrc_record *>{one, two, three})) << "in its place, once";
}

TEST_F(Items, LocationRegistersAndBlockRoutines)
{
    ifrc_record *one = e.add_record({"1", "A", ""});
    ifrc_record *two = e.add_record({"2", "B", ""});
    // add_record made the first record current, so this is undone to let iftbf_set_record
    // establish the position.
    e.rt.current = nullptr;
    iftbf_set_block(c, &e.block);
    EXPECT_EQ(iftbf_set_record(c, two, 2), two);
    EXPECT_TRUE(two->flags & 0x200) << "cached as the block's current record";
    // The number is taken as given and not compared with the record's place, which is 2. The save
    // and restore below must then bring back 7.
    EXPECT_EQ(iftbf_set_record(c, two, 7), two);
    EXPECT_EQ(e.rt.current_number, 7) << "the cached node keeps its image and takes the number";
    iftbf_set_item(c, &e.ename);
    iftbf_save_location(c);
    iftbf_set_record(c, one, 1);
    EXPECT_FALSE(two->flags & 0x200);
    // Restoring takes two steps. This one puts the block back on its record but leaves the run
    // without record and item; iftbf_restore_record then fills those in.
    iftbf_restore_location(c);
    EXPECT_EQ(e.rt.current, two) << "the block stands on the saved record";
    EXPECT_EQ(e.rt.current_number, 7);
    EXPECT_EQ(f.run.record, nullptr) << "while the form run has none";
    EXPECT_EQ(f.run.item, nullptr);
    iftbf_restore_record(c);
    EXPECT_EQ(f.run.record, two);
    EXPECT_EQ(f.run.item, &e.ename);
    EXPECT_EQ(iftbf_first_record(c), one);
    EXPECT_EQ(iftbf_next_record(c), two);
    EXPECT_EQ(f.run.record_number, 2);
    EXPECT_EQ(iftbf_next_record(c), nullptr);
    // A record outside the chain is numbered 0, and so is the one after it.
    ifrc_record *gone = new ifrc_record, *also = new ifrc_record;
    e.rt.deletes = {gone, also};
    EXPECT_EQ(iftbf_first_deleted_record(c), gone);
    EXPECT_EQ(iftbf_next_record(c), also);
    EXPECT_EQ(f.run.record_number, 0);

    for (const char *name : {"emp", "EMP"}) EXPECT_EQ(iftbf_find_block(c, name, 3), &e.block) << name;
    // One name is a prefix of EMP and the other is longer by a letter, so the match has to cover
    // the whole name and its length.
    for (const char *name : {"EM", "EMPS"}) {
        c->result = 0;
        EXPECT_EQ(iftbf_find_block(c, name, std::strlen(name)), nullptr) << name;
        EXPECT_EQ(c->result, 2);
        EXPECT_EQ(f.run.error_number, 104);
    }
    EXPECT_EQ(iftbf_next_block(c, &e.block), nullptr) << "the ring's one block has no next";
    EXPECT_EQ(iftbf_previous_block(c, &e.block), nullptr);

    // Clearing takes every record away; a block showing 5 rows is filled with 5 records.
    e.rt.persistent |= 0x1;
    EXPECT_EQ(iftbf_clear_block(c, &e.block, 0, 1), 0);
    EXPECT_TRUE(e.rt.records.empty());
    EXPECT_TRUE(e.rt.deletes.empty());
    EXPECT_EQ(e.rt.persistent & 0x1, 0u) << "the query is closed";
    e.block.window.count = 5;
    EXPECT_EQ(iftbf_fill_block(c, &e.block, 1, 0), 0);
    ASSERT_EQ(e.rt.records.size(), 5u);
    EXPECT_EQ(ifdff_record_status(c, e.rt.records[0], &e.block), IFDFF_NEW);
    EXPECT_EQ(f.run.record, e.rt.records[0]);
    EXPECT_EQ(f.run.record_number, 1);
    // Emptied again so that the next count shows what this fill alone creates.
    iftbf_clear_block(c, &e.block, 0, 1);
    EXPECT_EQ(iftbf_fill_block(c, &e.block, 0, 0), 0);
    EXPECT_EQ(e.rt.records.size(), 1u) << "without the all flag one record";
    ifrc_record *r = e.rt.records[0];
    EXPECT_EQ(ifmc_put_item_value(c, r, &e.ename, ICT_CHAR, "KING", 4, 0), 0);
    EXPECT_EQ(r->values[2].text, "KING");
    // An empty text is stored as a null: the value is marked not present.
    EXPECT_EQ(ifmc_put_item_value(c, r, &e.ename, ICT_CHAR, "", 0, 0), 0);
    EXPECT_FALSE(r->values[2].present);
    EXPECT_EQ(ifmc_put_item_value(c, nullptr, &e.ename, ICT_CHAR, "x", 1, 0), 1);
}

TEST_F(Items, ValuesAreStoredByTheirSourceForm)
{
    // b gets no value slots, so the first comparison below must treat a missing slot as null.
    ifrc_record a, b;
    a.values.resize(4);
    struct row {
        iffi_item *item;
        const char *text;
        int32_t form;
        uint8_t kind;
    };
    // On SAL, form 5 tries to read a number: 12.5 becomes internal, while 12x stays text. Form 3
    // keeps even 7 as text. The order matters, because SAL's last value, the two raw bytes, is
    // used further down.
    for (const row &k : {row{&e.sal, "12.5", 5, IFFR_KIND_INTERNAL}, row{&e.sal, "12x", 5, IFFR_KIND_TEXT},
                         row{&e.ename, "KING", 5, IFFR_KIND_TEXT_TYPE}, row{&e.sal, "7", 3, IFFR_KIND_TEXT},
                         row{&e.ename, "X", 2, IFFR_KIND_TEXT_TYPE}, row{&e.sal, "\x01\x02", 4, IFFR_KIND_RAW}}) {
        ASSERT_EQ(iffrf_assign_value(c, &a, 1, k.item, k.text, std::strlen(k.text), k.form), 0);
        EXPECT_EQ(a.values[size_t(k.item->iffi_fdn)].kind, k.kind) << k.text;
        EXPECT_EQ(a.values[size_t(k.item->iffi_fdn)].text, k.text);
    }
    // A clear keeps the value's marks; a value as text is cut to the item's length.
    a.values[2].iffr_flg = IFFR_VALID | 0x2;
    ASSERT_EQ(iffrf_clear_value(c, &a, 1, &e.ename, 1), 0);
    EXPECT_FALSE(a.values[2].present);
    EXPECT_EQ(a.values[2].iffr_flg, IFFR_VALID | 0x2);
    e.sal.width = 1;
    char *text = nullptr;
    size_t length = 0;
    ASSERT_EQ(iffrf_item_value_copy(c, &a, &e.sal, &text, &length), 0);
    EXPECT_EQ(std::string(text, length), "\x01");
    // The copy belongs to the caller and is released through the engine.
    ifzmsg_free(c, text);
    // Copies and comparisons: two nulls are equal, a null and a value differ.
    EXPECT_EQ(iffrf_values_differ(c, &a, &b, &e.ename), 0);
    EXPECT_NE(iffrf_values_differ(c, &a, &b, &e.sal), 0);
    ASSERT_EQ(iffrf_copy_record_values(c, &e.block, &b, &a), 0);
    EXPECT_EQ(iffrf_values_differ(c, &a, &b, &e.sal), 0);
    // A window's rows name their records and numbers.
    e.add_record({"1", "A", ""});
    ifrc_record *second = e.add_record({"2", "B", ""});
    ifkcu_window *w = ifkcu_new_window(&e.block, 2);
    ifkcu_show_window(c, w);
    // Rows count from 0 and record numbers from 1, so row 1 shows record 2.
    EXPECT_EQ(ifrc_record_at(w, 1), second);
    ifrc_record *node = nullptr, *record = second;
    int32_t number = 0;
    EXPECT_EQ(ifrwxg(c, w, 0, &record, &node, &number), 0);
    EXPECT_EQ(number, 2);
    // b is not one of the block's records, so the lookup fails with 1.
    record = &b;
    EXPECT_EQ(ifrwxg(c, w, 0, &record, &node, &number), 1);
    ifrc_clear_rows(w);
    EXPECT_EQ(ifrc_record_at(w, 0), nullptr);
    ifkcu_free_window(w);
}

// ---- validation as the keys walk the form

constexpr uint32_t kTab = 9, kF3 = 0x72, kF4 = 0x73, kReturn = 0x0D;

// Runs the form for real: keys are queued, trigger bodies write to the log, and the tests compare
// the log with the expected walk.
struct Validation : Items {
    std::vector<std::string> log;
    // What the operator types on entering an item: (item, text) in order.
    std::list<std::pair<std::string, std::string>> typing;
    std::function<void()> on_validate_record;
    // A list, because the engine is handed the address of each element and a growing list does not
    // move its elements. A vector could leave those pointers dangling.
    std::list<std::pair<Validation *, std::string>> names;
    std::vector<ifzmac_trigger_entry> triggers{{101, 0, "new item"}, {109, 0, "validate record"}};
    // A lambda with captures cannot be passed as a plain function pointer. The one registered here
    // captures nothing and finds the real function through the fixture and name in its data, so a
    // body is looked up at the moment it fires.
    void body(const std::string &name, std::function<void()> fn)
    {
        auto *entry = &names.emplace_back(this, name);
        bodies[name] = std::move(fn);
        ASSERT_EQ(ifzmac_register_body(
                      c, name.c_str(),
                      [](pifgc, ifmc *, void *data) {
                          auto *p = static_cast<std::pair<Validation *, std::string> *>(data);
                          p->first->bodies[p->second]();
                          return 0;
                      },
                      entry),
                  0);
    }
    std::map<std::string, std::function<void()>> bodies;
    // Each item entered is logged as ITEM@RECORD, with the message issued before it.
    void run(const std::vector<uint32_t> &keys, int32_t scope, bool validation = true)
    {
        body("new item", [this] {
            ifxc *run = c->current_run;
            int32_t number = 0;
            for (size_t n = 0; n < e.rt.records.size(); ++n)
                if (e.rt.records[n] == e.rt.current) number = int32_t(n + 1);
            std::string line = std::string(run->item->name) + "@" + std::to_string(number);
            if (c->last_issued >= 0) line += " " + std::to_string(c->last_issued);
            log.push_back(line);
            // Reset after logging, so a message appears on one line only. A message issued when no
            // item is entered afterwards stays in last_issued for the test to read.
            c->last_issued = -1;
            // Only the front entry is looked at. It waits until its item is entered, and the
            // entries behind it wait too, so typing must follow the order of the walk.
            if (!typing.empty() && typing.front().first == run->item->name) {
                EXPECT_EQ(forms_type_text(c, &e.block, run->item, typing.front().second), 0);
                typing.pop_front();
            }
        });
        body("validate record", [this] {
            log.push_back("WHEN-VALIDATE-RECORD");
            if (on_validate_record) on_validate_record();
        });
        // The form points into the vector's storage, so triggers must not grow or shrink once this
        // is set.
        e.form.triggers = triggers.data(), e.form.trigger_count = int32_t(triggers.size());
        forms_toolkit t(c);
        ASSERT_NE(t.view, nullptr);
        itbt_bind_key(c, kTab, 0, ITBT_FUNCTION, 1, "Tab");        // Next_item
        itbt_bind_key(c, kF3, 0, ITBT_FUNCTION, 2, "F3");          // Previous_item
        itbt_bind_key(c, kF4, 0, ITBT_FUNCTION, 67, "F4");         // Next_record
        itbt_bind_key(c, kReturn, 0, ITBT_FUNCTION, 75, "Return"); // Enter
        f.run.validation_unit = scope;
        if (validation) f.run.flags |= IFXC_VALIDATION;
        ASSERT_EQ(ifzmac_init_frames(c), 0);
        for (uint32_t k : keys) forms_toolkit::key(k);
        // Then the operator's input runs out: the form is left without validation.
        win_post_quit(0);
        ifzent_run_form(c, 1, 1, nullptr);
        c->common->application = nullptr;
    }
    // Has to bear being run more than once: the required-items test calls it after each scenario
    // and the framework calls it again at the end.
    void TearDown() override
    {
        c->current_run = &f.run;
        ifzmac_pop_all_frames(c);
        ifzmac_free_bodies(c);
        itbt_free_bindings(c);
    }
};

TEST_F(Validation, AValueThatPassedIsNotCheckedAgainUnlessItChanged)
{
    forms_text_item_type type(c);
    typing = {{"EMPNO", "7"}, {"ENAME", "KING"}};
    run({kTab, kTab, kTab, kTab, kTab, kTab}, 1);
    // Tab out of SAL, the last item, returns to EMPNO in the same record and passes over ROWID.
    EXPECT_EQ(log, (std::vector<std::string>{"EMPNO@1", "ENAME@1", "SAL@1", "EMPNO@1", "ENAME@1", "SAL@1",
                                             "EMPNO@1"}));
    // EMPNO and ENAME once each for the first walk; SAL (empty) each time it is left is
    // checked once and then stands as valid.
    EXPECT_EQ(type.checks, 3);
}

TEST_F(Validation, TextThatDoesNotReadAsANumberIsKeptAndReported)
{
    forms_text_item_type type(c);
    typing = {{"EMPNO", "7"}, {"SAL", "12x"}};
    run({kTab, kTab, kTab, kTab}, 1);
    // The cursor stays in SAL: each Tab checks its value again and fails.
    EXPECT_EQ(log, (std::vector<std::string>{"EMPNO@1", "ENAME@1", "SAL@1"}));
    ASSERT_EQ(e.rt.records.size(), 1u);
    const iffr_value &v = e.rt.records[0]->values[3];
    EXPECT_EQ(v.text, "12x");
    EXPECT_EQ(v.kind, IFFR_KIND_TEXT) << "kept as typed";
    EXPECT_EQ(e.rt.records[0]->values[1].kind, IFFR_KIND_INTERNAL) << "EMPNO read as a number";
    EXPECT_EQ(v.iffr_flg & IFFR_VALID, 0) << "leaving the form took away only the shown-invalid mark";
    // Still readable because no item was entered after the failure, and entering one is what
    // clears it.
    EXPECT_EQ(c->last_issued, 86) << "the datatype's format error";
    EXPECT_EQ(c->failing_item, &e.sal);
    EXPECT_EQ(type.last_checked, "SAL");
    // One check for EMPNO, one for ENAME and two for SAL, which fails on the third and the fourth
    // Tab.
    EXPECT_EQ(type.checks, 4);
}

TEST_F(Validation, ValidationDisabledLetsEveryValueStand)
{
    forms_text_item_type type(c);
    typing = {{"EMPNO", "x"}};
    run({kTab, kTab}, 1, false);
    // The x typed into the number item EMPNO would fail a check, yet the cursor moves on.
    EXPECT_EQ(log, (std::vector<std::string>{"EMPNO@1", "ENAME@1", "SAL@1"}));
    EXPECT_EQ(type.checks, 0);
}

TEST_F(Validation, RequiredItemsAndDeferredEnforcement)
{
    struct scenario {
        bool deferred;
        std::vector<uint32_t> keys;
        std::vector<std::string> expected;
    };
    const scenario scenarios[] = {
        // Enforced at once: Previous_item out of the empty ENAME does not validate it, Tab does.
        {false, {kTab, kF3, kTab, kTab, kTab},
         {"EMPNO@1", "ENAME@1", "EMPNO@1", "ENAME@1"}},
        // Deferred: ENAME is left empty, and the record's validation at Next_record reports it
        // and brings the cursor back to it.
        {true, {kTab, kTab, kF4}, {"EMPNO@1", "ENAME@1", "SAL@1", "ENAME@1 5"}},
    };
    for (const scenario &k : scenarios) {
        SCOPED_TRACE(k.deferred);
        emp_form fresh;
        // Hands the previous scenario's records to a form that deletes them when this pass ends,
        // and leaves this block empty.
        std::swap(e.rt.records, fresh.rt.records);
        e.rt.current = nullptr;
        e.ename.iffi_flg |= IFFI_REQUIRED;
        log.clear();
        c->last_issued = -1;
        typing = {{"EMPNO", "7"}};
        // Replaces the whole run state, so the form pointer and the deferral flag have to be set
        // after it. The validation flag is added later by run().
        f.run = ifxc{};
        f.run.form = &e.form;
        c->current_run = &f.run;
        if (k.deferred) f.run.flags |= IFXC_DEFER_REQUIRED;
        forms_text_item_type type(c);
        run(k.keys, 1);
        EXPECT_EQ(log, k.expected);
        if (!k.deferred) {
            EXPECT_EQ(c->last_issued, 5) << "the second Tab out of ENAME";
        }
        // Frees this scenario's bodies and key bindings before the next pass registers them again.
        TearDown();
    }
}

TEST_F(Validation, EnterInBlockScopeEndsAtTheFirstFailingRecordsFailingItem)
{
    forms_text_item_type type(c);
    e.add_record({"1", "A", "10"});
    e.add_record({"2", "B", "abc"});
    e.add_record({"3", "C", "zz"});
    // The third record's zz would fail as well, but the check ends at record 2 and the log shows
    // nothing of it.
    run({kF4, kF4, kReturn}, 3);
    // Records are left without validation; Enter validates the first record (its
    // WHEN-VALIDATE-RECORD runs) and stops at the second one's SAL.
    EXPECT_EQ(log, (std::vector<std::string>{"EMPNO@1", "EMPNO@2", "EMPNO@3", "WHEN-VALIDATE-RECORD", "SAL@2 86"}));
    EXPECT_TRUE(e.rt.records[0]->flags & IFRC_VALID);
    EXPECT_FALSE(e.rt.records[1]->flags & IFRC_VALID);
    EXPECT_EQ(type.last_checked, "SAL");
}

TEST_F(Validation, AWhenValidateRecordThatChangesAValueLeavesTheRecordValid)
{
    forms_text_item_type type(c);
    typing = {{"EMPNO", "7"}};
    // Changes SAL in the middle of the record's own validation. The new value must not send the
    // record round again, which is why the trigger is expected once.
    on_validate_record = [this] { EXPECT_EQ(forms_type_text(c, &e.block, &e.sal, "500"), 0); };
    run({kF4}, 2);
    ASSERT_EQ(e.rt.records.size(), 2u);
    const ifrc_record &first = *e.rt.records[0];
    EXPECT_TRUE(first.flags & IFRC_VALID);
    for (const iffr_value &v : first.values) EXPECT_TRUE(v.iffr_flg & IFFR_VALID);
    EXPECT_EQ(first.values[3].text, "500");
    EXPECT_EQ(std::count(log.begin(), log.end(), "WHEN-VALIDATE-RECORD"), 1)
        << "the record stands as valid after its POST-RECORD";
    EXPECT_EQ(log.back(), "EMPNO@2");
}

TEST_F(Validation, GoRecordAndTheOtherRecordCommands)
{
    e.add_record({"1", "A", "10"});
    e.add_record({"2", "B", "20"});
    e.add_record({"3", "C", "30"});
    // Overwrites the changed mark left by add_record, so the records count as fetched and valid
    // and moving off them calls for no validation.
    for (ifrc_record *r : e.rt.records) r->flags = IFRC_FROM_DATABASE | IFRC_VALID;
    // Each record entered queues the next command for the form and logs how the last ended.
    struct script {
        Validation *self;
        std::vector<std::pair<int32_t, int32_t>> commands;  // code, number argument (-1 none)
        size_t next = 0;
    } s{this, {{-36, 3}, {-36, 0}, {-39, -1}, {6, -1}, {-40, -1}}};
    // Replaces the fixture's entries, so the item trigger no longer fires and the log holds only
    // the script's lines.
    triggers = {{103, 0, "record entered"}};
    ASSERT_EQ(ifzmac_register_body(
                  c, "record entered",
                  [](pifgc c, ifmc *frame, void *data) {
                      auto *s = static_cast<script *>(data);
                      ifbk_runtime &rt = s->self->e.rt;
                      const auto at = std::find(rt.records.begin(), rt.records.end(), rt.current);
                      s->self->log.push_back("record " + std::to_string(at - rt.records.begin() + 1) + " result " +
                                             std::to_string(c->result));
                      // The index passes the size once the script has ended, which keeps a later
                      // firing from posting a second quit.
                      if (s->next > s->commands.size()) return 0;
                      if (s->next == s->commands.size()) {
                          // The script is done: the operator's input ends here.
                          ++s->next;
                          win_post_quit(0);
                          return 0;
                      }
                      const auto [code, number] = s->commands[s->next++];
                      ifmc *form = frame->below;
                      // Goes to the tail, so the new command is queued behind those already
                      // waiting.
                      ifmi *cursor = form->hifmi_head;
                      while (cursor->next) cursor = cursor->next;
                      iftm_push_entry(c, &cursor, code, number >= 0 ? ifma_new_number_arg(c, number) : nullptr);
                      // A form with no position would not reach the new entry, so it is pointed
                      // there. An existing position is left alone.
                      if (!form->position) form->position = cursor;
                      return 0;
                  },
                  &s),
              0);
    run({}, 2);
    // GO_RECORD 3 goes there; GO_RECORD 0 goes to the first record and fails; LAST_RECORD,
    // UP and FIRST_RECORD follow.
    EXPECT_EQ(log, (std::vector<std::string>{"record 1 result 0", "record 3 result 0", "record 1 result 1",
                                             "record 3 result 0", "record 2 result 0", "record 1 result 0"}));
    // A number beyond the records gives the last one and fails.
    f.run.block = &e.block;
    e.rt.current = e.rt.records[0];
    ifrc_record *node = nullptr;
    int32_t number = 0, walked = 0;
    c->result = 0;
    // The call itself returns 0 although the number is out of range. The failure shows in
    // c->result, which is why that was cleared beforehand.
    EXPECT_EQ(ifzent_record_by_number(c, 9, &node, &number, &walked), 0);
    EXPECT_EQ(node, e.rt.records[2]);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(c->result, 1);
    e.rt.current = e.rt.records[2];
    // From record 3 to record 2 the count starts again at record 1, and one step reaches the
    // target.
    EXPECT_EQ(ifzent_record_by_number(c, 2, &node, &number, &walked), 0);
    EXPECT_EQ(walked, 1) << "a move back walks from the first record";
}

} // namespace
