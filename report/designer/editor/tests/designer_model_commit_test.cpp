// The data model's commands follow one another through the designer's windows: a new command lets
// go of the one before, so Control+Z takes back only the last. The outcome is read in the saved
// report's text, against a second designer that makes only the first command and saves.
#include <gtest/gtest.h>

#include <string>

#include "designer_model_session.h"

namespace {

// A new query, then a summary column in G_EMP, then Control+Z: the report saved holds the query
// and not the column, as the report saved with the query alone does; the Undo item then offers
// the column again, not the query.
TEST(DesignerModelCommands, ACommandLetsGoOfTheOneBeforeAndUndoTakesBackOnlyTheLast)
{
    ASSERT_EQ(test_display().error, "");
    std::string with_query;
    {
        Session first;
        ASSERT_TRUE(first.open()) << "the data model did not open: " << slurp(first.dir.str() + "/said.txt");
        ASSERT_TRUE(first.query()) << slurp(first.dir.str() + "/said.txt");
        with_query = first.save();
        ASSERT_FALSE(with_query.empty()) << "Save wrote nothing";
        EXPECT_EQ(exited_cleanly(first.main, first.pid, first.dir), "");
    }
    Session both;
    ASSERT_TRUE(both.open()) << "the data model did not open: " << slurp(both.dir.str() + "/said.txt");
    const std::string before = both.save();
    ASSERT_TRUE(both.query()) << slurp(both.dir.str() + "/said.txt");
    ASSERT_TRUE(both.summary_column()) << slurp(both.dir.str() + "/said.txt");
    ASSERT_TRUE(both.keys("ctrl+z"));
    EXPECT_EQ(differences(both.dir, with_query, both.save()), "") << "Control+Z took back more or less than the column";
    // Save let go of the column's undo: a second Control+Z changes nothing.
    ASSERT_TRUE(both.keys("ctrl+z"));
    const std::string again = both.save();
    EXPECT_EQ(differences(both.dir, with_query, again), "");
    EXPECT_EQ(occurrences(again, "select name dname, location from dept"),
              occurrences(before, "select name dname, location from dept") + 1);
    EXPECT_EQ(exited_cleanly(both.main, both.pid, both.dir), "");
}

}  // namespace
