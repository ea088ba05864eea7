// The layout's Edit > Export Text... writes the text of the one selected text object into the
// file a person names, and Import Text... makes a text object of a file's text, which Save keeps
// in the report. The designer runs on a private X server as a person starts it, the sample
// report's layout open; the files and the saved report are read outside the designer.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "designer_sample_report.h"

namespace {

struct DesignerLayoutTextFiles : DesignerOnTheSampleReport {
    void SetUp() override
    {
        DesignerOnTheSampleReport::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(choose_from_menu(main, 20, 40, 172));  // File > Layout
        ASSERT_TRUE(layout_drawn(main, dir.str() + "/layout.png")) << "the layout did not draw";
    }

    // The layout's Edit item at `item_y` (Import Text... 127, Export Text... 145), then `name`
    // typed into the file dialog titled `title`; whether the dialog took the name.
    bool through_file_dialog(int item_y, const std::string &title, const std::string &name)
    {
        if (!choose_from_menu(main, 54, 90, item_y) || window_named(title, 20).empty())
            return false;
        run_command("xdotool key ctrl+a type '" + name + "'; xdotool key Return");
        return none_shown(title);
    }
};

// "report total" clicked (340, 288) and exported: the file holds its text. A file imported
// then: File > Save keeps a text object of its words, and the designer ends clean.
TEST_F(DesignerLayoutTextFiles, ExportWritesTheSelectedTextAndAnImportedFileIsSavedAsAText)
{
    run_command("xdotool mousemove --window " + main + " 340 288 click 1; " + kIdle);
    ASSERT_TRUE(through_file_dialog(145, "^Export Query$", "exported.txt")) << "Export Text... named no file";
    const std::string exported = dir.str() + "/exported.txt";
    EXPECT_TRUE(wait_until([&] { return slurp(exported) == "report total"; }, 20)) << "the file holds \""
                                                                                     << slurp(exported) << "\"";

    std::ofstream(dir.str() + "/imported.txt") << "Imported words\n";
    ASSERT_TRUE(through_file_dialog(127, "^Import Query$", "imported.txt")) << "Import Text... named no file";
    const std::string saved = saved_by_file_save(main, report);
    ASSERT_FALSE(saved.empty()) << "File > Save wrote nothing";
    // The file's last line ends with its line feed, which the text keeps.
    EXPECT_NE(saved.find("SEG_TEXT         = <<\"Imported words\n\">>"), std::string::npos)
        << "the saved report holds no imported text";
    EXPECT_NE(saved.find("SEG_TEXT         = <<\"report total\">>"), std::string::npos);
    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
}

}  // namespace
