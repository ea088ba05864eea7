// The definition view's stored columns: lookups by name through the hash index a whole map
// gets, the map lookups after a change, and copies that share a map until one changes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "definition_view.h"

namespace {

// Names of the lengths and likenesses the definition tables use, so that some share hash
// slots and every lookup walks past others.
rtm_columns<int64_t>::map_type many_columns()
{
    rtm_columns<int64_t>::map_type m;
    const char *stems[] = {"ITEMID", "X", "Y", "WIDTH", "HEIGHT", "QUERY_ID", "CHILD_ID", "P_COLUMN", "C_COLUMN",
                           "CLAUSE", "OPERATOR", "MAX_ROWS", "DEREF_ID", "DISP_ORDER", "SOURCE_ID", "FLAGS"};
    int64_t value = 1;
    for (const char *stem : stems)
        for (const char *suffix : {"", "_1", "_2", "X"})
            m.emplace(std::string(stem) + suffix, value++);
    return m;
}

TEST(DefinitionView, EveryColumnIsFoundByNameAndNoOtherIs)
{
    const rtm_columns<int64_t>::map_type m = many_columns();
    rtm_defobj o;
    o.num = rtm_columns<int64_t>::map_type(m);
    o.text = {{"NAME", "F_ENAME"}, {"QUERY_TEXT", "select 1"}, {"EMPTY", ""}};
    for (const auto &[name, value] : m)
        EXPECT_EQ(o.n(name.c_str()), value) << name;
    for (const char *missing : {"", "I", "ITEMI", "ITEMID_", "itemid", "ITEMID_3", "WIDTHXX", "TEXT"})
        EXPECT_EQ(o.n(missing), 0) << missing;
    // A name written as a literal brings the hash made when compiled: it finds what the same
    // name held in a variable finds.
    EXPECT_EQ(o.n("DISP_ORDER_2"), m.at("DISP_ORDER_2"));
    EXPECT_EQ(o.n("ITEMIDX"), m.at("ITEMIDX"));
    EXPECT_EQ(o.n(""), 0);
    EXPECT_EQ(o.n("ITEMID_3"), 0);
    EXPECT_EQ(o.n("itemid"), 0);
    EXPECT_STREQ(o.t("NAME"), "F_ENAME");
    EXPECT_STREQ(o.t("EMPTY"), "");
    EXPECT_EQ(o.t("NAM"), nullptr);
    EXPECT_TRUE(o.has_text("QUERY_TEXT"));
    EXPECT_FALSE(o.has_text("EMPTY"));
}

TEST(DefinitionView, ChangedCopySeesItsChangesBeforeAndAfterItIsReadAgain)
{
    rtm_defobj kept;
    kept.num = many_columns();
    rtm_defobj run = kept;
    EXPECT_EQ(run.n("WIDTH"), kept.n("WIDTH"));
    run.num["WIDTH"] = 999;
    run.num["NEW_COLUMN"] = 7;
    run.num.erase("HEIGHT");
    // The first lookups search the changed map, the later ones an index made for it.
    for (int pass = 0; pass < 8; ++pass) {
        EXPECT_EQ(run.n("WIDTH"), 999) << pass;
        EXPECT_EQ(run.n("NEW_COLUMN"), 7) << pass;
        EXPECT_EQ(run.n("HEIGHT"), 0) << pass;
        EXPECT_EQ(run.n("X"), kept.n("X")) << pass;
    }
    run.num["WIDTH"] = 1000;
    EXPECT_EQ(run.n("WIDTH"), 1000);
    EXPECT_EQ(kept.n("WIDTH"), many_columns()["WIDTH"]);
    EXPECT_EQ(kept.n("HEIGHT"), many_columns()["HEIGHT"]);
    EXPECT_EQ(kept.n("NEW_COLUMN"), 0);
}

TEST(DefinitionView, ObjectBuiltColumnByColumnIsReadLikeOneReadWhole)
{
    rtm_defobj built;
    const rtm_columns<int64_t>::map_type m = many_columns();
    for (const auto &[name, value] : m) {
        built.num[name] = value;
        EXPECT_EQ(built.n(name.c_str()), value) << name;
        EXPECT_EQ(built.n(m.begin()->first.c_str()), m.begin()->second);
    }
    for (int pass = 0; pass < 8; ++pass)
        for (const auto &[name, value] : m)
            ASSERT_EQ(built.n(name.c_str()), value) << name;
    EXPECT_TRUE(built.num == rtm_columns<int64_t>(rtm_columns<int64_t>::map_type(m)));
    rtm_defobj none;
    EXPECT_EQ(none.n("ITEMID"), 0);
    EXPECT_EQ(none.t("NAME"), nullptr);
}

// A row read from a definition table: its values beside the table's names, shared by the
// table's rows, read and changed as a map made whole would be.
TEST(DefinitionView, RowOfATableIsReadAndChangedLikeItsMap)
{
    const rtm_columns<int64_t>::map_type m = many_columns();
    std::vector<std::string_view> names;
    std::vector<int64_t> values;
    for (const auto &[name, value] : m) {
        names.push_back(name);
        values.push_back(value);
    }
    const auto table = std::make_shared<const rtm_columns<int64_t>::row_names>(names);
    rtm_defobj row, other;
    row.num = rtm_columns<int64_t>(table, std::vector<int64_t>(values));
    other.num = rtm_columns<int64_t>(table, std::vector<int64_t>(values.size(), 5));
    for (const auto &[name, value] : m) {
        EXPECT_EQ(row.n(name.c_str()), value) << name;
        EXPECT_EQ(other.n(name.c_str()), 5) << name;
    }
    for (const char *missing : {"", "I", "ITEMID_", "itemid", "ITEMID_3"})
        EXPECT_EQ(row.n(missing), 0) << missing;
    EXPECT_TRUE(row.num == rtm_columns<int64_t>(rtm_columns<int64_t>::map_type(m)));
    EXPECT_EQ(row.num.size(), m.size());

    // A copy changed, by a column it has, one it has not and one erased, leaves the row as it was.
    rtm_defobj run = row;
    run.num["WIDTH"] = 999;
    EXPECT_EQ(run.n("WIDTH"), 999);
    EXPECT_EQ(row.n("WIDTH"), m.at("WIDTH"));
    run.num["NEW_COLUMN"] = 7;
    run.num.erase("HEIGHT");
    for (int pass = 0; pass < 8; ++pass) {
        EXPECT_EQ(run.n("NEW_COLUMN"), 7) << pass;
        EXPECT_EQ(run.n("HEIGHT"), 0) << pass;
        EXPECT_EQ(run.n("X"), m.at("X")) << pass;
    }
    EXPECT_EQ(row.n("HEIGHT"), m.at("HEIGHT"));
    EXPECT_EQ(row.n("NEW_COLUMN"), 0);

    // The row held alone takes a new value in place, and a new column after its map is made.
    row.num["X"] = -1;
    EXPECT_EQ(row.n("X"), -1);
    EXPECT_EQ(other.n("X"), 5);
    row.num["ADDED"] = 3;
    EXPECT_EQ(row.n("ADDED"), 3);
    EXPECT_EQ(row.n("X"), -1);
    rtm_columns<int64_t>::map_type walked(row.num.begin(), row.num.end());
    rtm_columns<int64_t>::map_type expected = m;
    expected["X"] = -1;
    expected["ADDED"] = 3;
    EXPECT_EQ(walked, expected);
}

// Names of one length whose hashes are the same: a lookup comes to the held name's entry and
// must tell the names apart by their bytes, at every length the compare takes in its own way
// (under a word, one word, words with a last one over the one before, two whole words).
TEST(DefinitionView, ANameOfTheSameHashAndLengthIsNotTakenForAnother)
{
    const struct {
        const char *held, *other;
    } pairs[] = {{"2X4KOH", "XBLVJ6"},
                 {"3207SHZS", "LSI9NPM8"},
                 {"3ZZKJA4WH", "E5XNAM5WD"},
                 {"LS9_720LIFOWX", "WO66HN6QRCS_U"},
                 {"DNW38H12H5FXOLRI", "V8AH8SV86Z2JEA1Q"}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair.held);
        ASSERT_EQ(rtm_column_name::hash_of(pair.held), rtm_column_name::hash_of(pair.other));
        rtm_columns<int64_t>::map_type m = many_columns();
        m.emplace(pair.held, 41);
        std::vector<std::string_view> names;
        std::vector<int64_t> values;
        for (const auto &[name, value] : m) {
            names.push_back(name);
            values.push_back(value);
        }
        rtm_defobj row, whole;
        row.num = rtm_columns<int64_t>(std::make_shared<const rtm_columns<int64_t>::row_names>(names),
                                       std::move(values));
        whole.num = rtm_columns<int64_t>::map_type(m);
        // The held name as the run would hold it: its bytes somewhere else.
        const std::string held = pair.held;
        for (const rtm_defobj *o : {&row, &whole}) {
            EXPECT_EQ(o->n(held.c_str()), 41);
            EXPECT_EQ(o->n(pair.other), 0);
            EXPECT_EQ(o->num.lookup(rtm_column_name(pair.other)), nullptr);
        }
    }
}

} // namespace
