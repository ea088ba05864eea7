// Printing the current window: a form's window goes to the built-in PDF printer as one image
// on one page, read back with poppler's tools (pdfinfo, pdfimages, pdftoppm) and ImageMagick;
// without a window on the screen the fixed text shows and no printer dialog runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "iffix.h"
#include "ifz.h"
#include "ifkzqn.h"
#include "ifzmac.h"
#include "iw.h"
#include "kolvane.h"
#include "win.h"
#include "win_dialogs.h"

namespace {

struct PrintWindow : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        setenv("WIN_SPOOL_DIR", scratch.folder.c_str(), 1);
        // The operator says yes to printing; without a display the question would answer no.
        ifz_operator_answers.ask = [](pifgc, const char *, int32_t, void *) -> int32_t { return 9001; };
        ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Print", nullptr, nullptr, 1), 0);
    }
    void TearDown() override
    {
        // The window events the activation queued, which these tests do not run.
        while (ifztma_event *e = run.pending_events) {
            run.pending_events = e->next;
            ifzmsg_free(f.engine, e);
        }
        f.engine->current_run = nullptr;
        if (form) iffix_close_form(f.engine, form);
        icvbaf_shutdown_ui(f.common);
        ifz_operator_answers.ask = nullptr;
        unsetenv("WIN_SPOOL_DIR");
    }
    // Loads a form of one window of the size (form units are pixels here) and shows it.
    void show(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
    {
        form_desc desc;
        desc.windows = {{"ROOT_WINDOW", "Orders", 0x800 | 0x1000 | 0x2000, x, y, width, height}};
        desc.canvases = {{"MAIN", 0x2, width, height, 1}, {"COVER", 0x4 | 0x10, 0, 0, 1, 20, 20, 120, 60}};
        const std::string path = module_writer().form(desc).write(scratch.path("print.fmx"));
        ASSERT_EQ(iffix_load_form(f.engine, &form, &image, path.c_str(), &run), 0);
        f.engine->ifgc_cfm = form;
        f.engine->current_run = &run;
        iwwnx_show_pending_windows(f.engine);
        int quit = 0;
        uiwsrnb(f.common->application, &quit);
        window = &form->screen->windows[0];
        form->screen->current_window = window;
    }
    std::vector<std::string> jobs() const
    {
        std::vector<std::string> out;
        if (DIR *d = opendir(scratch.folder.c_str())) {
            while (dirent *e = readdir(d))
                if (std::string(e->d_name).rfind("job-", 0) == 0) out.push_back(scratch.path(e->d_name));
            closedir(d);
        }
        return out;
    }
    // The size of what is drawn on the page (the white paper trimmed off), at 72 pixels an inch:
    // the frame of the bevelled stacked canvas, the only thing of the empty form not white.
    std::string drawn_size(const std::string &pdf)
    {
        forms_shell("pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + scratch.path("page") + "'");
        return forms_shell("convert '" + scratch.path("page.png") + "' -trim -format '%w %h' info:");
    }
    // The window's rectangle on the screen as the window system keeps it.
    void screen_rect(int *x, int *y, int *width, int *height)
    {
        win_get_rect(uiwnzSystemWindow(window->window), x, y, width, height);
    }
    forms_contexts f;
    forms_scratch scratch;
    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
    iwwn *window = nullptr;
};

TEST_F(PrintWindow, TheWindowPrintsAsOneImageOnOnePage)
{
    show(10, 10, 400, 300);
    int x = 0, y = 0, width = 0, height = 0;
    screen_rect(&x, &y, &width, &height);
    ASSERT_EQ(icvba_print_window(f.engine, nullptr, 1, 0), 0);
    const std::vector<std::string> written = jobs();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(forms_shell("pdfinfo '" + written[0] + "' | grep '^Pages:'").find(" 1"), std::string::npos);
    const std::string images = forms_shell("pdfimages -list '" + written[0] + "' | tail -n +3 | wc -l");
    EXPECT_EQ(images, "1");
    // The screen's 96 pixels an inch become the printer's 72: the window at three quarters,
    // its aspect ratio kept (the 120 by 60 canvas prints 90 by 45).
    int drawn_width = 0, drawn_height = 0;
    ASSERT_EQ(std::sscanf(drawn_size(written[0]).c_str(), "%d %d", &drawn_width, &drawn_height), 2);
    EXPECT_NEAR(drawn_width, 120 * 0.75, 2.0);
    EXPECT_NEAR(drawn_height, 60 * 0.75, 2.0);
}

TEST_F(PrintWindow, ARegionLargerThanThePageIsScaledByOneFactor)
{
    // The frame made as large as the screen, so that the window fits in it.
    ui_window_attrs frame{};
    frame.mask = 0x20;
    frame.width = 1020;
    frame.height = 700;
    ASSERT_EQ(uiwns(f.common->application, static_cast<ui_window *>(f.common->main_window), &frame), 0);
    show(0, 0, 1000, 400);
    int x = 0, y = 0, width = 0, height = 0;
    screen_rect(&x, &y, &width, &height);
    ASSERT_GT(width * 0.75, 612);  // wider than a letter page at the printer's resolution
    ASSERT_EQ(icvba_print_window(f.engine, nullptr, 1, 0), 0);
    const std::vector<std::string> written = jobs();
    ASSERT_EQ(written.size(), 1u);
    const std::string page = forms_shell("pdfinfo '" + written[0] + "' | grep '^Page size:'");
    double page_width = 0, page_height = 0;
    ASSERT_EQ(std::sscanf(page.c_str(), "Page size: %lf x %lf", &page_width, &page_height), 2) << page;
    int drawn_width = 0, drawn_height = 0;
    ASSERT_EQ(std::sscanf(drawn_size(written[0]).c_str(), "%d %d", &drawn_width, &drawn_height), 2);
    // One factor, the page's width over the region's right edge, for both sides.
    const double factor = page_width / (x + width);
    ASSERT_LT(factor, 0.75);
    EXPECT_NEAR(drawn_width, 120 * factor, 2.0);
    EXPECT_NEAR(drawn_height, 60 * factor, 2.0);
}

TEST_F(PrintWindow, WithoutAWindowTheTextShowsAndNoDialogFollows)
{
    show(10, 10, 200, 100);
    form->screen->current_window = nullptr;
    // A Cancel queued for a print dialog stays queued: no dialog ran.
    win_script_dialog_text("");
    EXPECT_EQ(icvba_print_window(f.engine, nullptr, 0, 0), 1);
    EXPECT_STREQ(f.common->console.message, "No document window open to print !");
    win_print_request request{};
    EXPECT_EQ(win_print_dialog(&request), 0);
    EXPECT_TRUE(jobs().empty());
}

TEST_F(PrintWindow, ACancelledPrintDialogPrintsNothing)
{
    show(10, 10, 200, 100);
    win_script_dialog_text("");
    EXPECT_EQ(icvba_print_window(f.engine, nullptr, 0, 0), 1);
    EXPECT_TRUE(jobs().empty());
}

}  // namespace
