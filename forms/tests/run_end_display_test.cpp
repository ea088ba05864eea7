// The end of a run on a private X server: the sample items form, whose image item starts the
// media widgets, ended by the operator's Exit leaves nothing behind it, so that the sanitized
// program ends with exit code 0 (a leak would make it fail).
#include "operator_run.h"

TEST(RunEndOnADisplay, TheItemsFormEndsWithNothingLeftBehind)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = scratch.path("items.db");
    forms_shell("rm -f " + db + " && sqlite3 " + db + " < " + kSamples + "/items.sql");
    operator_run run(scratch, "scott/tiger@" + db, kSamples + "/items.fmx", "Items", {"MERROW45_PATH=" + kSamples},
                     40, 40);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}
