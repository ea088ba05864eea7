// The log viewer's paged view on a 100,000-byte file of numbered lines: the window moves by
// 16383 bytes near its end and is the last 32766 bytes at the file's end, page up keeps the text
// in view a page lower, and the search finds the first, the second and a later window's
// occurrence, or leaves the view; the dialog over the log's three views.
#include "mervolt_internal.h"

#include "temporary_folder.h"
#include "win_dialog_manager.h"
#include "win_controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Drives a log viewer that shows a file through a window of at most 32767 bytes, and the dialog
// that feeds it a split log. The fixture writes 5000 equal lines, attaches the view to an edit
// control and loads the file; its tests place the control's top line, call the view's handlers
// directly and compare Offset and Buffer with the expected bytes. Buffer keeps bare line feeds
// while the control's text has CR LF, so positions in the two drift apart by one per line. The
// dialog test uses no fixture and builds its own session and logs.
class PagedView : public ::testing::Test {
protected:
    void SetUp() override
    {
        win_register_system_controls();
        // 5000 lines of 20 bytes; three markers: two in the first window, one in the third
        std::string text;
        for (int i = 1; i <= 5000; ++i) {
            char line[32];
            // Zero padding to five digits makes each line exactly 20 bytes, so zero-based line n
            // starts at byte 20 * n.
            std::snprintf(line, sizeof line, "line %05d of views\n", i);
            text += line;
        }
        // The offsets are line starts, so at + 5 lands on the digits; five letters replace five
        // digits and the size stays the same. The hits are then at 405, 20005 and 70005.
        for (size_t at : {size_t(400), size_t(20000), size_t(70000)})
            text.replace(at + 5, 5, "MARKS");
        ASSERT_EQ(text.size(), 100000u);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // SetViewFile reads it.
        std::ofstream(path, std::ios::binary) << text;
        contents = text;
        edit = win_create("edit", "", uint32_t(WIN_STYLE_VISIBLE) | WIN_ES_MULTILINE | WIN_ES_AUTOHSCROLL, 0, 0, 400, 300,
                          nullptr);
        ASSERT_NE(edit, nullptr);
        view.Attach(edit);
        ASSERT_EQ(view.SetViewFile(path), 1);
        ASSERT_GT(view.LinesPerPage(), 0);
    }
    void TearDown() override { win_destroy(edit); }
    void top_at_line(int line)
    {
        // The message scrolls by a relative count, so the current top line is subtracted: going
        // from 100 to 1600 sends 1500, and a negative count scrolls back.
        win_send(edit, WIN_EM_LINESCROLL, 0, line - int(win_send(edit, WIN_EM_GETFIRSTVISIBLELINE, 0, 0)));
    }
    std::string line_at(int character) const
    {
        std::string all = view.Buffer();
        // When no line feed follows, find gives npos and the rest of the buffer is returned; a
        // character beyond the buffer's length makes substr throw.
        return all.substr(size_t(character), all.find('\n', size_t(character)) - size_t(character));
    }

    // Must stay ahead of path, whose initializer calls folder.file.
    TemporaryFolder folder{"installer-log-view"};
    std::string path = folder.file("view.log"), contents;
    win_window *edit = nullptr;
    CLogViewEdit view{""};
};

TEST_F(PagedView, ScrollingMovesTheWindowByHalfAWindowAndEndsWithTheLastBytes)
{
    EXPECT_EQ(std::strlen(view.Buffer()), 32767u);
    top_at_line(100);
    view.OnVScroll(WIN_SB_LINEDOWN, 0);
    EXPECT_EQ(view.Offset(), 0u) << "two pages are still in the window";
    // 1600 lines take 32000 of the window's 32767 bytes, so only about 38 lines remain from here
    // and the next line down has to move the window, by 32767 / 2 = 16383.
    top_at_line(1600);
    view.OnVScroll(WIN_SB_LINEDOWN, 0);
    EXPECT_EQ(view.Offset(), 16383u);
    EXPECT_EQ(std::string(view.Buffer(), 100), contents.substr(16383, 100));
    // The bound of 10 makes a view that never reaches the end fail the check below instead of
    // looping for ever.
    for (int i = 0; i < 10 && !view.AtEnd(); ++i) {
        top_at_line(int(win_send(edit, WIN_EM_GETLINECOUNT, 0, 0)) - 2 * view.LinesPerPage());
        view.OnVScroll(WIN_SB_LINEDOWN, 0);
    }
    EXPECT_TRUE(view.AtEnd());
    // This is 67234, and 67234 + 32766 = 100000: the last window is measured back from the file's
    // end, not in steps of 16383.
    EXPECT_EQ(view.Offset(), 100000u - 32767u + 1u);
    EXPECT_EQ(std::strlen(view.Buffer()), 32766u) << "the last window";
    EXPECT_EQ(std::string(view.Buffer()), contents.substr(100000 - 32766));
}

TEST_F(PagedView, PageUpInTheSecondWindowKeepsTheTextAPageLower)
{
    top_at_line(1600);
    view.OnVScroll(WIN_SB_LINEDOWN, 0);
    ASSERT_EQ(view.Offset(), 16383u);
    top_at_line(view.LinesPerPage());
    // Read before the page up, which replaces the buffer. The window starts inside a line (16383 =
    // 819 * 20 + 3), but a page down the top line is whole.
    std::string top = line_at(view.TopCharacter());
    view.OnVScroll(WIN_SB_PAGEUP, 0);
    EXPECT_EQ(view.Offset(), 0u);
    int first = int(win_send(edit, WIN_EM_GETFIRSTVISIBLELINE, 0, 0));
    int below = int(win_send(edit, WIN_EM_LINEINDEX, uintptr_t(first + view.LinesPerPage()), 0));
    // For example, with 820 lines before it the control's index is 820 * 21 = 17220, and taking
    // off 820 gives 16400, the index in Buffer.
    int character = below - first - view.LinesPerPage();   // the CRs of the shown lines before it
    EXPECT_EQ(line_at(character), top.substr(top.find_first_not_of('\0')));
}

TEST_F(PagedView, SearchFindsTheNextOccurrenceAlsoInALaterWindow)
{
    view.FindText("MARKS");
    EXPECT_EQ(view.Offset(), 0u);
    EXPECT_EQ(view.FoundPosition(), 405);
    view.FindText("MARKS");
    EXPECT_EQ(view.FoundPosition(), 20005);
    view.FindText("MARKS");
    // The search advances by whole windows, unlike scrolling: the third starts at 65534, which
    // puts the hit at 4471 within it.
    EXPECT_EQ(view.Offset(), 2u * 32767u) << "the window that holds the third";
    EXPECT_EQ(view.FoundPosition(), 70005 - 2 * 32767);
    uint32_t offset = view.Offset();
    std::string shown = view.Buffer();
    view.FindText("not in the file");
    EXPECT_EQ(view.Offset(), offset) << "the view is left as it was";
    EXPECT_EQ(std::string(view.Buffer()), shown);
    EXPECT_EQ(view.FoundPosition(), 0);
}

TEST_F(PagedView, AShortFileIsShownWhole)
{
    std::string small = folder.file("small.log");
    std::ofstream(small) << "one\ntwo\n";
    ASSERT_EQ(view.SetViewFile(small), 1);
    EXPECT_TRUE(view.AtEnd());
    EXPECT_STREQ(win_get_text(edit), "one\r\ntwo\r\n");
    view.OnVScroll(WIN_SB_LINEDOWN, 0);
    EXPECT_EQ(view.Offset(), 0u);
}

} // namespace

namespace {

// The dialog over the run's installation log: its summary view shown first, the brief and
// detailed views chosen in the box, a picked file split in its place, and Find.
TEST(LogViewDialog, ShowsTheLogsViewsAndSearchesThem)
{
    TemporaryFolder folder{"installer-log-dialog"};
    setenv("QUENDAL_INSTALLER_RESOURCES", MERVOLT_RESOURCES, 1);
    yvui::ResourceFile resources;
    ASSERT_TRUE(resources.load(std::string(MERVOLT_RESOURCES) + "/yvmrsus", nullptr));
    yvui::AddResourceSource(&resources);
    std::string program = folder.file("setup"), log = folder.file("install.log");
    std::ofstream(program) << "";
    // The expected texts below show the marks at work: $s$ puts a line in the summary, $<<b ...>>$
    // holds text for the brief view only and $<<d ...>>$ text for the detailed one.
    std::ofstream(log) << "$s$   Installing product five\n    copying a -> b$<<b (done)>>$$<<d 4000 bytes>>$\n";
    yvsqrecord *sequencer = nullptr;
    char *error = nullptr;
    ASSERT_EQ(yvsqin(nullptr, program.c_str(), "AMERICAN_AMERICA.US7ASCII", &sequencer, &error), 0);
    sequencer->session.record->log_name = yvsgmk(sequencer->session.context, log.c_str());
    {
        // The inner block ends the dialog before the sequencer it was given and the resources are
        // released.
        CLogViewDialog dialog(sequencer, "", nullptr);
        ASSERT_TRUE(dialog.Create());
        ASSERT_NE(dialog.View(), nullptr) << "the log was split";
        EXPECT_STREQ(dialog.View()->Buffer(), "Installing product five\n");
        EXPECT_EQ(dialog.GetDlgItemText(1033), log);
        // Setting the selection by message does not notify the parent, so the change handler is
        // called by hand.
        win_send(dialog.GetDlgItem(1024), WIN_CB_SETCURSEL, 2, 0);
        dialog.OnViewChange();
        EXPECT_STREQ(dialog.View()->Buffer(), "   Installing product five\n    copying a -> b 4000 bytes\n")
            << "the detailed view";
        win_send(dialog.GetDlgItem(1024), WIN_CB_SETCURSEL, 1, 0);
        dialog.OnViewChange();
        EXPECT_STREQ(dialog.View()->Buffer(), "   Installing product five\n    copying a -> b (done)\n")
            << "the brief view";
        dialog.View()->FindText("copying");
        // The first line takes 27 bytes with its line feed, and four blanks precede the word: 27 +
        // 4 = 31.
        EXPECT_EQ(dialog.View()->FoundPosition(), 31);

        std::string other = folder.file("other.log");
        std::ofstream(other) << "$s$ picked\nnot in the summary\n";
        // The brief view is still chosen here, yet the picked file is expected to come up in its
        // summary.
        dialog.BrowseTo(other);
        EXPECT_EQ(dialog.GetDlgItemText(1033), other);
        EXPECT_STREQ(dialog.View()->Buffer(), "picked\n");
    }
    yvsqds(sequencer);
    yvui::RemoveResourceSource(&resources);
}

} // namespace
