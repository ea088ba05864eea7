// Name services: the check of a new name against its sorted list, the reserved names and
// the command-line keywords; objects found by name; text objects stored and detached; the
// text services' comparison, case conversion and number scan.
#include <gtest/gtest.h>

#include "dunmarr_fixture.h"

namespace {

class NameServices : public testing::Test {
protected:
    ConverterRun run;
    defhandle *module = defmod_new(run.rc, "NAMES", 1);
    ca_list *names = calpcreate(run.rc->ca, 0, nullptr);

    void TearDown() override
    {
        for (int32_t i = 0; i < calpnitems(run.rc->ca, names); ++i)
            defmem_free(run.rc, reinterpret_cast<defhandle *>(calpitem(run.rc->ca, names, i)));
        calpdestroy(run.rc->ca, names);
        run_set_current_module_parts(run.rc, nullptr);
        defmod_free(run.rc, module);
    }
    defhandle *object(int32_t kind, const char *name, uint32_t item_id = 0)
    {
        defhandle *h = nullptr;
        defobj_create(run.rc, module, kind, &h);
        auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, h));
        o->name = defmem_strdup(run.rc, name);
        if (item_id) o->item_id = item_id;
        defmem_unlock(run.rc, h);
        deflist_insert_sorted(run.rc, names, deflist_new_entry(run.rc, h, nullptr));
        return h;
    }
};

TEST_F(NameServices, NewNamesAreCheckedAgainstTheListReservedNamesAndKeywords)
{
    defhandle *sal = object(DEFK_COLUMN, "SAL", 5);
    defhandle *param = object(DEFK_COLUMN, "P_DEPT", 120);
    defhandle *low = object(DEFK_COLUMN, "C_LOW", 50);
    defhandle *frame = object(DEFK_FRAME, "R_EMP");
    const std::string taken = "KVX-1012: An object of this name exists already (Filter).";
    const std::string reserved = "KVX-1013: This name is reserved and cannot be given to the object.";
    struct Case {
        defhandle *object;
        const char *name;
        int32_t accepted;
        std::string message;  // "" none
    } cases[] = {
        {sal, "SAL", 1, ""},                      // its own name again
        {nullptr, "SAL", 0, taken},
        {nullptr, "R_EMP", 0, taken},
        {nullptr, "SYSDATE", 0, reserved},
        {param, "DESTYPE", 0, reserved},
        {param, "USERID", 0, reserved},
        {low, "DESTYPE", 1, ""},                  // item id below 100
        {frame, "DESTYPE", 1, ""},                // not a column or parameter
        {nullptr, "F_NEW", 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run.clear_messages();
        EXPECT_EQ(conv_search_object_list(run.rc, names, c.object, c.name, 10366), c.accepted);
        EXPECT_EQ(run.messages().empty() ? std::string() : run.messages().back(), c.message);
    }
    // Without a message number a taken name is refused quietly.
    run.clear_messages();
    EXPECT_EQ(conv_search_object_list(run.rc, names, nullptr, "SAL", 0), 0);
    EXPECT_TRUE(run.messages().empty());
    EXPECT_EQ(dmd_find_by_name(run.rc, names, "P_DEPT") != nullptr, true);
    EXPECT_EQ(dmd_find_by_name(run.rc, names, "P_NONE"), nullptr);
    EXPECT_EQ(dmd_object_item_id(run.rc, module, DEFK_COLUMN, "p_dept"), 120u);
    EXPECT_EQ(dmd_object_item_id(run.rc, module, DEFK_COLUMN, "R_EMP"), 0u);
}

TEST_F(NameServices, TextObjectsAreStoredAndAnEmptyTextDetachesThem)
{
    run_set_current_module_parts(run.rc, module);
    defhandle *t = conv_set_text_object(run.rc, "where deptno = 10", nullptr, 77);
    ASSERT_NE(t, nullptr) << run.all();
    auto *o = static_cast<defobj_text *>(defmem_lock(run.rc, t));
    EXPECT_STREQ(static_cast<const char *>(defmem_lock(run.rc, o->text)), "where deptno = 10");
    defmem_unlock(run.rc, o->text);
    EXPECT_EQ(o->object_id, 77u);
    EXPECT_NE(o->h.marks & 2, 0);
    defmem_unlock(run.rc, t);
    EXPECT_EQ(conv_set_text_object(run.rc, "where deptno = 20", t, 77), t);
    EXPECT_EQ(conv_set_text_object(run.rc, "", t, 77), nullptr);
    o = static_cast<defobj_text *>(defmem_lock(run.rc, t));
    EXPECT_NE(o->h.state & DEFS_DETACHED, 0);
    defmem_unlock(run.rc, t);
}

TEST(TextServices, CompareCaseAndNumbers)
{
    ConverterRun run;
    EXPECT_EQ(conv_text_compare(run.rc, "Abc", "Abc"), 0);
    EXPECT_NE(conv_text_compare(run.rc, "Abc", "ABC"), 0);
    EXPECT_NE(conv_text_compare(run.rc, "Abc", "Abcd"), 0);
    char text[32] = "sal_2 und Ende";
    conv_text_upper_copy(run.rc, text, text);
    EXPECT_STREQ(text, "SAL_2 UND ENDE");
    char copy[32];
    conv_text_copy(run.rc, copy, "F_");
    conv_text_append(run.rc, copy, "TOTAL");
    EXPECT_STREQ(copy, "F_TOTAL");
    int32_t value = 0;
    EXPECT_EQ(conv_text_scan_number(run.rc, "120 rows", &value), 1);
    EXPECT_EQ(value, 120);
    EXPECT_EQ(conv_text_scan_number(run.rc, "rows", &value), 0);
    EXPECT_EQ(conv_text_scan_number(run.rc, "99999999999", &value), 0);
    EXPECT_EQ(conv_char_length(run.rc, "x"), 1u);
    EXPECT_EQ(conv_char_is_letter(run.rc, "x"), 1);
    EXPECT_EQ(conv_char_is_letter(run.rc, "_"), 0);
    EXPECT_EQ(conv_char_is_digit(run.rc, "7"), 1);
    EXPECT_EQ(conv_char_is_blank(run.rc, " "), 1);
}

} // namespace
