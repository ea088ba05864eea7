// Name services: the check of a new name against its sorted list, the reserved names and
// the command-line keywords; objects found by name; text objects stored and detached; the
// text services' comparison, case conversion and number scan.
#include <gtest/gtest.h>

#include <regex>

#include "bridge.h"
#include "dep.h"
#include "dialog_items.h"
#include "dunmarr_fixture.h"
#include "kolvane.h"
#include "kolvane_controls.h"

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

// Names shown in and texts taken from the items of a headless dialog, and the objects a list's
// choice stands for.
TEST_F(NameServices, ItemsShowNamesGiveTextObjectsAndChoicesPickObjects)
{
    ut_context *tk = run.ctx;
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(tk, nullptr), 0);
    ASSERT_EQ(uiwsst(tk, nullptr), 0);
    ui_window *dialog = uiwnzCreateDialog(tk, "names", 400, 300);
    ASSERT_NE(dialog, nullptr);
    ui_view *content = uiwnzContentView(dialog);
    ui_view_attrs v{};
    v.mask = 0x4 | 0x10;
    v.x = 10;
    v.width = 200;
    v.height = 80;
    ui_view *edit = uitec(tk, content, &v, nullptr);
    v.y = 100;
    v.height = 24;
    ui_poplist_attrs pa{};
    pa.mask = UIPLA_STYLE;
    pa.style = 1;
    ui_view *pop = uiplc(tk, content, &v, &pa);
    v.y = 140;
    v.height = 100;
    ui_tlist_attrs ta{};
    ta.mask = UITLA_SELECTSTYLE;
    ta.selectstyle = 2;
    ui_view *list = uitlc(tk, content, &v, &ta);
    ASSERT_TRUE(edit && pop && list);

    defhandle *sal = object(DEFK_COLUMN, "SAL", 5);
    defhandle *frame = object(DEFK_FRAME, "R_EMP");
    EXPECT_EQ(conv_handle_second_word(run.rc, reinterpret_cast<defhandle *>(calpitem(run.rc->ca, names, 1))), sal);
    EXPECT_EQ(conv_handle_second_word(run.rc, nullptr), nullptr);
    conv_show_object_name(run.rc, edit, sal);
    char *shown = item_text_get(run.rc, edit);
    EXPECT_STREQ(shown, "SAL");
    fe_free_string(run.rc, &shown);
    conv_show_object_name(run.rc, edit, nullptr);
    shown = item_text_get(run.rc, edit);
    EXPECT_STREQ(shown ? shown : "", "");
    fe_free_string(run.rc, &shown);

    // A text object from the item's trimmed text; an empty item detaches it.
    run_set_current_module_parts(run.rc, module);
    item_text_set(run.rc, edit, "  where sal > 100  ");
    defhandle *t = conv_text_object_from_item(run.rc, edit, nullptr, 9);
    ASSERT_NE(t, nullptr) << run.all();
    auto *o = static_cast<defobj_text *>(defmem_lock(run.rc, t));
    EXPECT_STREQ(static_cast<const char *>(defmem_lock(run.rc, o->text)), "where sal > 100");
    defmem_unlock(run.rc, o->text);
    EXPECT_EQ(o->object_id, 9u);
    defmem_unlock(run.rc, t);
    item_text_set(run.rc, edit, "   ");
    EXPECT_EQ(conv_text_object_from_item(run.rc, edit, t, 9), nullptr);

    // Pop list: two array entries (the report, the page), then the name list's R_EMP and SAL;
    // text list: the name list's first, then the array's.
    defhandle *report = object(DEFK_GROUP, "G_A"), *page = object(DEFK_GROUP, "G_B");
    ca_list *sorted = calpcreate(run.rc->ca, 0, nullptr);
    calpinsert(run.rc->ca, sorted, 0, reinterpret_cast<uintptr_t>(deflist_new_entry(run.rc, frame, nullptr)));
    calpinsert(run.rc->ca, sorted, 1, reinterpret_cast<uintptr_t>(deflist_new_entry(run.rc, sal, nullptr)));
    defhandle *const array[2] = {report, page};
    const char *const texts[5] = {"report", "page", "R_EMP", "SAL", "past"};
    item_poplist_set_list(run.rc, pop, texts, 5);
    item_textlist_set_list(run.rc, list, texts, 5);
    struct {
        int32_t index;
        defhandle *pop, *list;
    } cases[] = {{0, report, frame}, {1, page, sal}, {2, frame, report}, {3, sal, page}, {4, nullptr, nullptr}};
    for (const auto &c : cases) {
        item_poplist_set_index(run.rc, pop, c.index);
        item_textlist_set_items(run.rc, list, texts, 5, c.index);
        EXPECT_EQ(conv_object_of_list_choice(run.rc, pop, array, 2, sorted), c.pop) << c.index;
        EXPECT_EQ(dmd_list_selection_object(run.rc, list, array, 2, sorted), c.list) << c.index;
    }
    item_textlist_set_items(run.rc, list, texts, 5, -1);
    EXPECT_EQ(dmd_list_selection_object(run.rc, list, array, 2, sorted), nullptr);
    dmd_free_handle_list(run.rc, sorted);

    uiwnzCloseWindow(tk, dialog);
    EXPECT_EQ(uiwssh(tk), 0);
    EXPECT_EQ(uiapsh(tk), 0);
}

// Program-unit names over the run's language session: the source of a unit's current
// version (an open copy's), a generated name from a base and the unit kind's suffix, cut to
// 30 characters and numbered apart when a unit of the session has it, qualified with the
// owner of the unit's own name.
TEST_F(NameServices, ProgramUnitSourcesAndGeneratedNames)
{
    run_set_current_module_parts(run.rc, module);
    qro_bridge_of(run.rc);
    ASSERT_EQ(qroenv_init_runtime(run.rc), 0u) << run.all();
    dep_session *session = run.rc->bridge->session;
    auto make = [&](const std::string &source, dep_progunit *original = nullptr) {
        deppu_request r{};
        r.mask1 = 0x1 | (original ? 0x2000000u : 0u);
        r.main_text = const_cast<char *>(source.c_str());
        r.main_length = static_cast<uint32_t>(source.size());
        r.original = original;
        return deppucreate(run.rc->ca, session, &r);
    };
    dep_progunit *unit = make("function r_emp_trigger return boolean is begin return true; end;");
    ASSERT_NE(unit, nullptr) << run.all();
    char *source = conv_program_unit_source(run.rc, unit);
    EXPECT_STREQ(source, "function r_emp_trigger return boolean is begin return true; end;");
    rmem_free(run.rc, source);
    EXPECT_EQ(conv_program_unit_source(run.rc, nullptr), nullptr);
    // An open copy is the unit's current version.
    dep_progunit *copy = make("function r_emp_trigger return boolean is begin return false; end;", unit);
    ASSERT_NE(copy, nullptr) << run.all();
    source = conv_program_unit_source(run.rc, unit);
    EXPECT_STREQ(source, "function r_emp_trigger return boolean is begin return false; end;");
    rmem_free(run.rc, source);
    deppudestroy(run.rc->ca, copy);

    const std::string suffix = msg_text(run.rc, 10369);
    char *name = conv_program_unit_new_name(run.rc, unit, "F_SAL", 5);
    EXPECT_STREQ(name, ("F_SAL" + suffix).c_str());
    rmem_free(run.rc, name);
    // A long base: the candidate is cut to 30 characters.
    name = conv_program_unit_new_name(run.rc, unit, "F_A_VERY_LONG_FIELD_NAME_INDEED", 5);
    EXPECT_STREQ(name, ("F_A_VERY_LONG_FIELD_NAME_INDEED" + suffix).substr(0, 30).c_str());
    rmem_free(run.rc, name);
    // A candidate equal to the unit's own name counts as taken: the numbered form, the name
    // cut to 26 characters and four digits.
    dep_progunit *formula = make("function f_salformula return number is begin return 1; end;");
    ASSERT_NE(formula, nullptr) << run.all();
    name = conv_program_unit_new_name(run.rc, formula, "F_SAL", 4);
    ASSERT_NE(name, nullptr) << run.all();
    EXPECT_TRUE(std::regex_match(std::string(name), std::regex("F_SALFormula[0-9]{4}"))) << name;
    rmem_free(run.rc, name);
    deppudestroy(run.rc->ca, formula);
    // Qualified with the path's owner; without a name, one is made from the path's.
    name = conv_program_unit_qualified_name(run.rc, "scott.r_emp_trigger", "F_SALFORMULA");
    EXPECT_STREQ(name, "SCOTT.F_SALFORMULA");
    rmem_free(run.rc, name);
    name = conv_program_unit_qualified_name(run.rc, "scott.r_emp_trigger", nullptr);
    ASSERT_NE(name, nullptr) << run.all();
    EXPECT_TRUE(std::regex_match(std::string(name), std::regex("SCOTT\\.R_EMP_TRIGGER[0-9]{4}"))) << name;
    rmem_free(run.rc, name);
    deppudestroy(run.rc->ca, unit);
    qro_bridge_destroy(run.rc);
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
