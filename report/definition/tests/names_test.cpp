// Object names: validity with its messages, normalisation, unique numbered names in a
// name list, renaming and binding entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "def_fixture.h"

namespace {

TEST(DefNames, ValidityTable)
{
    DefRun d;
    struct Case {
        const char *name;
        int32_t message;
    } cases[] = {
        {"A23456789012345678901234567890", 0}, {"A234567890123456789012345678901", DEFNAME_TOO_LONG},
        {"", DEFNAME_EMPTY}, {nullptr, DEFNAME_EMPTY}, {"1ABC", DEFNAME_BAD_CHAR}, {"A$1#_", 0},
        {"_A", DEFNAME_BAD_CHAR}, {"A-B", DEFNAME_BAD_CHAR}, {"A B", DEFNAME_BAD_CHAR},
    };
    for (const Case &c : cases) {
        int32_t message = 0;
        EXPECT_EQ(defname_is_valid(d.rc, c.name, 0, &message), c.message == 0 ? 1 : 0) << (c.name ? c.name : "null");
        EXPECT_EQ(message, c.message) << (c.name ? c.name : "null");
    }
    EXPECT_TRUE(d.messages().empty());
}

TEST(DefNames, KindMessageReportsAtOnceAndNamesTheKind)
{
    DefRun d;
    int32_t message = 0;
    EXPECT_EQ(defname_is_valid(d.rc, "", 13006, &message), 0);
    EXPECT_EQ(message, 0);
    ASSERT_EQ(d.messages().size(), 1u);
    EXPECT_EQ(d.messages()[0], "KVX-1011: A query name must not be empty.");
}

TEST(DefNames, NormalisationTable)
{
    DefRun d;
    struct Case {
        const char *text;
        const char *name;
    } cases[] = {{"9 a-b", "a_b"}, {"__x__", "x"}, {"123", "A23"}, {"", "A"}, {"emp$no#1", "emp$no#1"},
                 {"a  b", "a_b"}, {"x.y.z", "x_y_z"}};
    for (const Case &c : cases) {
        char buffer[64] = {};
        std::strcpy(buffer, c.text);
        defname_normalise(d.rc, buffer);
        EXPECT_STREQ(buffer, c.name) << c.text;
    }
}

std::string entry_text(DefRun &d, defhandle *entry)
{
    defhandle *t = deflist_entry_handle(d.rc, entry);
    std::string s = static_cast<char *>(defmem_lock(d.rc, t));
    defmem_unlock(d.rc, t);
    return s;
}

TEST(DefNames, NewNamesAreNumbered)
{
    DefRun d;
    ca_list *list = calpcreate(d.rc->ca, 0, nullptr);
    EXPECT_EQ(entry_text(d, defobj_add_list_name(d.rc, list, "F_NAME5")), "F_NAME1");
    EXPECT_EQ(entry_text(d, defobj_add_list_name(d.rc, list, "F_NAME")), "F_NAME2");
    EXPECT_EQ(entry_text(d, defobj_add_list_name(d.rc, list, "F_NAME")), "F_NAME3");
    EXPECT_EQ(entry_text(d, defobj_add_list_name(d.rc, list, "B")), "B1");
    // The list stays in text order.
    std::string order;
    for (int32_t i = 0; i < calpnitems(d.rc->ca, list); ++i)
        order += entry_text(d, reinterpret_cast<defhandle *>(calpitem(d.rc->ca, list, i))) + ",";
    EXPECT_EQ(order, "B1,F_NAME1,F_NAME2,F_NAME3,");
    for (int32_t i = 0; i < calpnitems(d.rc->ca, list); ++i)
        deflist_free_entry_text(d.rc, reinterpret_cast<defhandle *>(calpitem(d.rc->ca, list, i)));
    calpdestroy(d.rc->ca, list);
}

TEST(DefNames, RenamesKeepAFreeNameAndNumberATakenOne)
{
    DefRun d;
    ca_list *list = calpcreate(d.rc->ca, 0, nullptr);
    defhandle *taken = defobj_add_list_name(d.rc, list, "EMP");
    EXPECT_EQ(entry_text(d, taken), "EMP1");
    defhandle *free_name = defmem_strdup(d.rc, "dept no");
    free_name = defobj_rename_in_list(d.rc, list, free_name);
    EXPECT_STREQ(static_cast<char *>(defmem_lock(d.rc, free_name)), "dept_no");
    defmem_unlock(d.rc, free_name);
    defhandle *clash = defmem_strdup(d.rc, "EMP1");
    clash = defobj_rename_in_list(d.rc, list, clash);
    EXPECT_STREQ(static_cast<char *>(defmem_lock(d.rc, clash)), "EMP2");
    defmem_free(d.rc, clash);
    defmem_free(d.rc, free_name);
    deflist_free_entry_text(d.rc, taken);
    calpdestroy(d.rc->ca, list);
}

TEST(DefNames, LongStemsLoseCharactersToFitTheNumber)
{
    DefRun d;
    ca_list *list = calpcreate(d.rc->ca, 0, nullptr);
    const std::string stem(30, 'S');
    std::vector<defhandle *> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back(defobj_add_list_name(d.rc, list, stem.c_str()));
    EXPECT_EQ(entry_text(d, entries[0]), std::string(29, 'S') + "1");
    EXPECT_EQ(entry_text(d, entries[8]), std::string(29, 'S') + "9");
    EXPECT_EQ(entry_text(d, entries[9]), std::string(28, 'S') + "10");
    for (defhandle *e : entries)
        deflist_free_entry_text(d.rc, e);
    calpdestroy(d.rc->ca, list);
}

TEST(DefNames, BindingGivesTheEntryTextToTheObject)
{
    DefRun d;
    ca_list *list = calpcreate(d.rc->ca, 0, nullptr);
    defhandle *entry = defobj_add_list_name(d.rc, list, "F_");
    defhandle *field = d.create(DEFK_FIELD, "OLD");
    defobj_move_attachment(d.rc, entry, field);
    auto *f = d.at<defobj_header>(field);
    EXPECT_STREQ(static_cast<char *>(defmem_lock(d.rc, f->name)), "F_1");
    defmem_unlock(d.rc, f->name);
    EXPECT_EQ(f->name_entry, entry);
    EXPECT_EQ(d.at<deflist_entry>(entry)->text, nullptr);
    deflist_rename_entry(d.rc, list, entry, "F_Z");
    EXPECT_EQ(entry_text(d, entry), "F_Z");
    calpdestroy(d.rc->ca, list);
}

} // namespace
