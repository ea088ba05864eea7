// The data model's last command taken back and given again through the designer's windows, the
// outcome read in the saved report's text: a new query, a group's new column, a data link and a
// cross product, each made in the designer started as a person starts it on a private X server.
// Save lets go of the command (it can no longer be undone), so what the report holds with the
// command made is read from a second designer that only makes it and saves.
#include <gtest/gtest.h>

#include <string>

#include "designer_model_session.h"

namespace {

// For each command, two designers on the demo report: the first makes it and takes it back with
// Control+Z, the second with Edit > Undo, and the report saved then is the one saved before. Both
// make it again; the first saves it so, the second takes it back with Control+Z, gives it again
// with Control+Y, takes it back and gives it again with Edit > Undo (the item then saying Redo)
// and saves: the two saved reports are the same, and hold the command's mark once more than the
// report before. A link or a cross product made, and given again, opens its dialog.
TEST(DesignerDataModelUndo, EachCommandUndoneAndRedoneLeavesTheSavedReportItsCommandGives)
{
    ASSERT_EQ(test_display().error, "");
    const struct {
        const char *name;
        bool (Session::*make)() const;
        const char *mark;  // a line the saved report holds once more with the command made
        bool (Session::*redone)() const;  // what follows the command given again
    } commands[] = {
        {"new query", &Session::query, "select name dname, location from dept", &Session::idle},
        {"new column", &Session::summary_column, "<<\"CS_1\">>", &Session::idle},
        {"data link", &Session::link, "DEFINE  GUQ2_LINK", &Session::close_link_dialog},
        {"cross product", &Session::cross_product, "CROSS_PROD       = 1", &Session::close_group_dialog},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.name);
        std::string before, with;
        {
            Session made;
            ASSERT_TRUE(made.open()) << "the data model did not open: " << slurp(made.dir.str() + "/said.txt");
            before = made.save();
            ASSERT_FALSE(before.empty()) << "Save wrote nothing";
            ASSERT_TRUE((made.*command.make)()) << slurp(made.dir.str() + "/said.txt");
            ASSERT_TRUE(made.keys("ctrl+z"));
            EXPECT_EQ(differences(made.dir, before, made.save()), "") << "Control+Z left the command's mark";
            ASSERT_TRUE((made.*command.make)());
            with = made.save();
            EXPECT_EQ(occurrences(with, command.mark), occurrences(before, command.mark) + 1) << "the command made nothing";
            EXPECT_EQ(exited_cleanly(made.main, made.pid, made.dir), "");
        }
        Session redone;
        ASSERT_TRUE(redone.open()) << "the data model did not open: " << slurp(redone.dir.str() + "/said.txt");
        ASSERT_EQ(differences(redone.dir, before, redone.save()), "");
        ASSERT_TRUE((redone.*command.make)()) << slurp(redone.dir.str() + "/said.txt");
        ASSERT_TRUE(redone.edit_undo_item());
        EXPECT_EQ(differences(redone.dir, before, redone.save()), "") << "Edit > Undo left the command's mark";
        ASSERT_TRUE((redone.*command.make)());
        ASSERT_TRUE(redone.keys("ctrl+z"));
        ASSERT_TRUE(redone.keys("ctrl+y"));
        ASSERT_TRUE((redone.*command.redone)()) << "Control+Y: the object's dialog did not open again";
        ASSERT_TRUE(redone.edit_undo_item());
        ASSERT_TRUE(redone.edit_undo_item());
        ASSERT_TRUE((redone.*command.redone)()) << "the Redo item: the object's dialog did not open again";
        EXPECT_EQ(differences(redone.dir, with, redone.save()), "")
            << "what was undone and redone is not what the command made";
        EXPECT_EQ(exited_cleanly(redone.main, redone.pid, redone.dir), "");
    }
}

}  // namespace
