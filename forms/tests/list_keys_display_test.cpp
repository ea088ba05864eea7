// The list of values of the sample items form in an operator's hands on a private X server, with
// no key file set: the keys the hint line names while the list runs ("Press F8 to accept, F9 to
// cancel.") and Escape do what it says. ambervik is driven with xdotool; what the commit wrote is
// read with sqlite3.
#include "operator_run.h"

namespace {

// The category of the first product, where the first click after the query goes.
constexpr int kCategoryX = 340, kCategoryY = 40;

struct list_key {
    const char *key;
    const char *category;  // what the commit leaves in the first product's row
};

void PrintTo(const list_key &k, std::ostream *os) { *os << k.key; }

class ListOfValuesKeys : public ::testing::TestWithParam<list_key> {
protected:
    void SetUp() override { ASSERT_EQ(test_display().error, ""); }
    forms_scratch scratch;
};

std::string sql(const std::string &db, const std::string &query)
{
    return forms_shell("sqlite3 " + db + " " + quoted(query));
}

std::string list_window()
{
    return forms_shell("xdotool search --onlyvisible --name '^Categories$' 2>/dev/null | head -1");
}

}  // namespace

// F11 in the category opens the list over the categories; "KI" typed narrows it to KITCHEN; the
// key under test ends the list, and the commit writes what it left in the item.
TEST_P(ListOfValuesKeys, TheKeyTheHintNamesEndsTheList)
{
    const std::string db = scratch.path("items.db");
    ASSERT_EQ(forms_shell("sqlite3 " + db + " < " + kSamples + "/items.sql && echo ok"), "ok");
    operator_run run(scratch, "scott/tiger@" + db, kSamples + "/items.fmx", "Items", {"MERROW45_PATH=" + kSamples});
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    const int clicks = run.count("^CLICK ITEMS PRODUCTS CATEGORY ");
    run.click(kCategoryX, kCategoryY);
    ASSERT_TRUE(wait_until([&] { return run.count("^CLICK ITEMS PRODUCTS CATEGORY ") > clicks; }));
    ASSERT_TRUE(run.press("F11", "List_values"));
    std::string list;
    ASSERT_TRUE(wait_until([&] { return !(list = list_window()).empty(); })) << "the list of values";
    ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == list; }));
    ASSERT_TRUE(run.type("KI"));
    ASSERT_EQ(list_window(), list) << "typing closed the list";
    forms_shell(std::string("xdotool key ") + GetParam().key);
    ASSERT_TRUE(wait_until([&] { return list_window().empty(); })) << GetParam().key << " left the list open";
    ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == run.window; }));
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(sql(db, "select group_concat(category) from products order by product_id"),
              std::string(GetParam().category) + ",KITCHEN,TOOLS");
}

INSTANTIATE_TEST_SUITE_P(Keys, ListOfValuesKeys,
                         ::testing::Values(list_key{"F8", "KITCHEN"}, list_key{"F9", "GARDEN"},
                                           list_key{"Escape", "GARDEN"}),
                         [](const ::testing::TestParamInfo<list_key> &info) { return std::string(info.param.key); });
