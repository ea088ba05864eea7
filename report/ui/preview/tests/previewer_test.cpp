// The previewers over a run of a known number of pages: the bar's controls after each page,
// the typed page (0 and negatives are 509, past the end the last page with 590), a second
// previewer on the same run without formatting again, the display handed on and the run
// finished by the last one to close, zoom limits and sizes, and the split panes.
#include "preview_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "definition.h"
#include "graphics_classes.h"
#include "kolvane_controls.h"
#include "mail.h"
#include "page.h"
#include "preview_internal.h"
#include "run_command.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "win_dc.h"
#include "ymbsh.h"

namespace {

// A run of `total` pages, each one rectangle on a letter page, formatted as asked.
struct FakeRun {
    int32_t total = 3;
    int32_t stop = 0;          // the page after which formatting stops with 1812 (0: never)
    int32_t formatted = 0;
    int32_t format_calls = 0;  // calls that formatted a page not formatted before
    int32_t finishes = 0;
    std::vector<page_record *> pages;
    run_context *rc = nullptr;
    fmt_page_context page{};
};
FakeRun *g_run = nullptr;
// The number of the last message the run reported, as its message hook hears it.
int32_t g_last_message = 0;
void hear(run_context *, const char *text)
{
    int number = 0;
    if (std::sscanf(text, "KVX-%d", &number) == 1)
        g_last_message = number;
}

uint32_t fake_format(run_context *, int32_t asked, int32_t *reached)
{
    int32_t target = asked < 0 ? g_run->total : std::min(asked, g_run->total);
    const bool stopped = g_run->stop > 0 && target > g_run->stop;
    if (stopped)
        target = g_run->stop;
    if (target > g_run->formatted) {
        ++g_run->format_calls;
        g_run->formatted = target;
    }
    *reached = target;
    return stopped ? 1812 : 0;
}
uint32_t fake_state(run_context *, int32_t page, int32_t *formatted)
{
    *formatted = page < 0 ? g_run->formatted == g_run->total : page <= g_run->formatted;
    return 0;
}
uint32_t fake_last(run_context *, int32_t page, int32_t *may_come)
{
    *may_come = page <= g_run->total;
    return 0;
}
const prev_page_source kFakeSource{fake_format, fake_state, fake_last};

uint32_t fake_start(run_context *, void *) { return 0; }
void fake_finish(run_context *, void *) { ++g_run->finishes; }
uint32_t fake_page(run_context *rc, void *, int32_t n, page_record **out)
{
    *out = nullptr;
    if (n < 1 || n > g_run->formatted)
        return 0;
    if (size_t(n) > g_run->pages.size())
        g_run->pages.resize(size_t(n), nullptr);
    page_record *&p = g_run->pages[size_t(n - 1)];
    if (!p && page_create(rc, &g_run->page.graphics, nullptr, 2, 1, 1, 8192 * 17 / 2, 8192 * 11, &p) != 0)
        return 1800;
    *out = p;
    return 0;
}

class Previewer : public RunWindows {
protected:
    void SetUp() override
    {
        RunWindows::SetUp();
        if (HasFatalFailure())
            return;
        run.rc = rc;
        g_run = &run;
        vg_context_over_toolkit(&run.page.graphics, tk);
        disp_get_method_table(nullptr, &run.page.graphics.util.classes, &run.page.graphics.class_count);
        pages.start = fake_start;
        pages.finish = fake_finish;
        pages.bitmap_page = fake_page;
        pages.page = &run.page;
        shared.pages = &pages;
        shared.source = &kFakeSource;
        rc->previewers = &shared;
        rc->message_hook = hear;
        rc->hook_active = 1;
    }
    void TearDown() override
    {
        while (!shared.open.empty())
            prev_close(rc, shared.open.back());
        for (page_record *p : run.pages)
            if (p)
                page_free_objects(rc, &run.page.graphics, nullptr, p);
        vgagde(&run.page.graphics);
        vgfnde(&run.page.graphics);
        if (rc)
            rc->previewers = nullptr;
        g_run = nullptr;
        RunWindows::TearDown();
    }
    prev_record *open()
    {
        prev_record *p = prev_create(rc, nullptr, nullptr, PREV_DEST_SCREEN, PREV_MODE_BITMAP, 0);
        settle();
        return p;
    }
    bool view_enabled(ui_view *view)
    {
        ui_view_attrs a{};
        a.mask = 0x1000;
        uivwg(tk, view, &a);
        return a.enabled != 0;
    }
    std::string field(prev_record *p)
    {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
        uifig(tk, p->page_field, &a);
        std::string text(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uifif(tk, &a);
        return text;
    }
    void type(prev_record *p, const char *text)
    {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
        a.value = ui_string{const_cast<char *>(text), -1, 0};
        uifis(tk, p->page_field, &a);
        prev_go_to_typed_page(rc, p);
    }

    FakeRun run;
    out_formatter pages{};
    prev_shared shared{};
};

TEST_F(Previewer, AOnePageReportGreysTheNavigationAndThePageField)
{
    run.total = 1;
    prev_record *p = open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->current_page_number, 1);
    for (int32_t control : {1, 2, 3, 4, 5, 6}) {
        EXPECT_EQ(p->enabled[control - 1], 0) << control;
        EXPECT_FALSE(view_enabled(p->controls[control - 1])) << control;
    }
    for (int32_t control : {7, 8, 9, 10})
        EXPECT_TRUE(view_enabled(p->controls[control - 1])) << control;
}

TEST_F(Previewer, TheBarFollowsThePageShown)
{
    run.total = 3;
    prev_record *p = open();
    ASSERT_NE(p, nullptr);
    struct Case {
        int32_t request;
        int32_t page;
        bool back, forward;
    } cases[] = {{-3, 2, true, true}, {-1, 3, true, false}, {-4, 2, true, true}, {-2, 1, false, true}};
    for (const Case &c : cases) {
        prev_navigate(rc, p, c.request);
        EXPECT_EQ(p->current_page_number, c.page) << c.request;
        EXPECT_EQ(field(p), std::to_string(c.page));
        EXPECT_EQ(p->enabled[0] != 0, c.back);
        EXPECT_EQ(p->enabled[2] != 0, c.back);
        EXPECT_EQ(p->enabled[1] != 0, c.forward);
        EXPECT_EQ(p->enabled[3] != 0, c.forward);
        EXPECT_EQ(p->enabled[4], 1);
    }
    // On page 1 the first and previous pages only beep.
    const int beeps = win_beep_count();
    const int32_t calls = run.format_calls;
    prev_navigate(rc, p, -4);
    prev_navigate(rc, p, -2);
    EXPECT_EQ(win_beep_count(), beeps + 2);
    EXPECT_EQ(run.format_calls, calls);
}

TEST_F(Previewer, TypedPagesZeroAndNegativeAre509AndPastTheEndShowsTheLastWith590)
{
    run.total = 3;
    prev_record *p = open();
    ASSERT_NE(p, nullptr);
    struct Case {
        const char *typed;
        int32_t message;
        int32_t page;
        const char *field;
    } cases[] = {
        {"2", 0, 2, "2"}, {"0", 509, 2, ""}, {"-1", 509, 2, ""}, {"-4", 509, 2, ""},
        {"7", 590, 3, "3"}, {" 1 ", 0, 1, "1"}, {"abc", -1, 1, ""}, {"99999999999", -1, 1, ""},
    };
    for (const Case &c : cases) {
        g_last_message = 0;
        type(p, c.typed);
        if (c.message >= 0)
            EXPECT_EQ(g_last_message, c.message) << c.typed;
        else
            EXPECT_NE(g_last_message, 0) << c.typed;
        EXPECT_EQ(p->current_page_number, c.page) << c.typed;
        EXPECT_EQ(field(p), c.field) << c.typed;
    }
}

TEST_F(Previewer, ASecondPreviewerSharesTheRunAndTheLastToCloseFinishesIt)
{
    run.total = 3;
    prev_record *first = open();
    ASSERT_NE(first, nullptr);
    prev_navigate(rc, first, -1);
    const int32_t calls = run.format_calls;
    ui_event press{};
    press.word[0] = UIEV_BUTTON_PRESSED;
    press.word[1] = reinterpret_cast<uintptr_t>(first->controls[9]);
    prev_view_event(tk, &press, first);
    ASSERT_EQ(prev_open_count(rc), 2);
    prev_record *second = prev_open_previewer(rc, 1);
    EXPECT_EQ(second->current_page_number, 1);
    EXPECT_EQ(run.format_calls, calls);
    EXPECT_EQ(shared.owner, first);
    prev_close(rc, first);
    EXPECT_EQ(shared.owner, second);
    EXPECT_EQ(run.finishes, 0);
    prev_close(rc, second);
    EXPECT_EQ(run.finishes, 1);
    EXPECT_EQ(prev_open_count(rc), 0);
}

// In the shell a previewer is a window of the current document: found by its kind, titled
// after the module, and closed with the document, which ends the run when it was the last.
TEST_F(Previewer, InTheShellEveryPreviewerIsTheDocumentsWindowAndClosesWithIt)
{
    ASSERT_NE(shell_record_create(rc), nullptr);
    shell_document_record *doc = shell_document_create(rc, nullptr, "demo");
    ASSERT_NE(doc, nullptr);
    shell_set_current_document(rc, doc);
    prev_record *first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shell_find_window_by_number(rc, 104), first->window);
    ui_window_attrs attrs{};
    attrs.mask = 0x200;
    ASSERT_EQ(uiwng(tk, first->window, &attrs), 0);
    EXPECT_EQ(std::string(attrs.title.text, size_t(attrs.title.length)), "Tarvex - demo: Previewer ");
    uiwnf(tk, &attrs);
    ui_event press{};
    press.word[0] = UIEV_BUTTON_PRESSED;
    press.word[1] = reinterpret_cast<uintptr_t>(first->controls[9]);
    prev_view_event(tk, &press, first);
    ASSERT_EQ(prev_open_count(rc), 2);
    EXPECT_EQ(calpnitems(rc->ca, doc->windows), 2);
    // The second one closed by its own button leaves the first listed alone.
    prev_close(rc, prev_open_previewer(rc, 1));
    EXPECT_EQ(calpnitems(rc->ca, doc->windows), 1);
    EXPECT_EQ(run.finishes, 0);
    shell_document_close(rc, doc);
    EXPECT_EQ(prev_open_count(rc), 0);
    EXPECT_EQ(run.finishes, 1);
    EXPECT_EQ(shell_find_window_by_number(rc, 104), nullptr);
    shell_record_destroy(rc);
}

TEST_F(Previewer, ZoomStopsAtItsLimitsAndScalesThePage)
{
    prev_record *p = open();
    ASSERT_NE(p, nullptr);
    const int32_t natural = p->page_width;
    EXPECT_EQ(natural, (8192 * 17 / 2 + 1) * 96 / 8192);
    for (int i = 0; i < 5; ++i)
        prev_zoom(rc, p, -1);
    EXPECT_EQ(p->zoom, -3);
    EXPECT_NEAR(p->page_width, natural / 8.0, 1.0);
    for (int i = 0; i < 3; ++i)
        prev_zoom(rc, p, 1);
    EXPECT_EQ(p->zoom, 0);
    EXPECT_EQ(p->page_width, natural);
    prev_zoom(rc, p, 1);
    prev_zoom(rc, p, 1);
    EXPECT_EQ(p->zoom, 1);
    EXPECT_NEAR(p->page_width, natural * 2.0, 1.0);
}

TEST_F(Previewer, SplitsFollowTheDragAndKeepTheirProportion)
{
    prev_record *p = open();
    ASSERT_NE(p, nullptr);
    const int32_t s = p->scroll_thickness;
    const int32_t width = p->area[2];
    ASSERT_GT(width, 4 * s);
    prev_end_drag(rc, p, 1, width / 4);
    EXPECT_EQ(p->split_state, 1);
    ASSERT_NE(p->page_views[1], nullptr);
    EXPECT_EQ(p->view_rects[0][2], width / 4);
    // A wider window keeps the first pane at a quarter of the area.
    const int32_t height = p->area[1] + p->area[3] + s;
    prev_relayout(rc, p, 2 * width + s, height);
    EXPECT_NEAR(p->view_rects[0][2], 2 * width / 4, 1);
    // A release within s/2 of the edge takes the split away; a stacked split is then possible.
    prev_end_drag(rc, p, 1, s / 2);
    EXPECT_EQ(p->split_state, 0);
    EXPECT_EQ(p->page_views[1], nullptr);
    prev_end_drag(rc, p, 2, p->area[1] + p->area[3] / 2);
    EXPECT_EQ(p->split_state, 2);
    prev_end_drag(rc, p, 2, p->area[1] + p->area[3]);
    EXPECT_EQ(p->split_state, 0);
}

}  // namespace

namespace {

TEST_F(Previewer, ThePageIsDrawnOnPaperAtItsZoom)
{
    prev_record *p = open();
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; ++i)
        prev_zoom(rc, p, -1);
    settle();
    win_dc *raster = win_window_raster(static_cast<win_window *>(ui0mgwh(tk, p->window)));
    ASSERT_NE(raster, nullptr);
    const int32_t x = p->view_rects[0][0], y = p->view_rects[0][1];
    // Inside the paper white, its edges black where an eighth of the page ends.
    EXPECT_EQ(win_dc_get_pixel(raster, x + p->page_width / 2, y + p->page_height / 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(win_dc_get_pixel(raster, x, y + p->page_height / 2) & 0xFFFFFF, 0u);
    // The outline leaves out its right and bottom pixel rows, as the platform's boxes do.
    auto black = [&](int32_t px, int32_t py) { return (win_dc_get_pixel(raster, px, py) & 0xFFFFFF) == 0; };
    EXPECT_TRUE(black(x + p->page_width - 1, y + p->page_height / 2) || black(x + p->page_width - 2, y + p->page_height / 2));
    EXPECT_TRUE(black(x + p->page_width / 2, y + p->page_height - 1) || black(x + p->page_width / 2, y + p->page_height - 2));
    EXPECT_FALSE(black(x + p->page_width + 2, y + p->page_height / 2));
}

int32_t answer_print(run_context *, int32_t, const char *, const int32_t[3], int32_t) { return 1; }

// Printing from the previewer formats the pages not yet made; when that stops early (1812,
// the run's page limit) the pages it reached go to the printer, without the dialog that
// PRINTJOB no leaves out. The spooled PostScript job is counted by ghostscript's bbox device.
TEST_F(Previewer, PrintingAfterTheFormattingStoppedEarlyPrintsThePagesItReached)
{
    TemporaryFolder spool{"preview-print-spool"};
    setenv("WIN_SPOOL_DIR", spool.str().c_str(), 1);
    run.total = 5;
    run.stop = 2;
    run_dialog_services dialogs{};
    dialogs.alert = answer_print;
    rc->dialogs = &dialogs;
    prev_record *p = open();
    ASSERT_NE(p, nullptr);
    prev_print_or_mail(rc, p, PREV_DEST_PRINTER);
    rc->dialogs = nullptr;
    EXPECT_EQ(run.formatted, 2);
    std::string job;
    for (const auto &entry : std::filesystem::directory_iterator(spool.str()))
        job = entry.path().string();
    ASSERT_FALSE(job.empty()) << "nothing was printed";
    // The pages are counted, not measured: at 72 dpi the bbox device takes a tenth of a second,
    // at its own 4000 dpi most of a minute.
    const std::string boxes =
        run_command("gs -q -r72 -dNOPAUSE -dBATCH -sDEVICE=bbox '" + job + "' 2>&1 | grep -c '^%%BoundingBox'");
    EXPECT_EQ(std::atoi(boxes.c_str()), 2) << job;
}

// Mailing from a previewer outside batch sends the pages to the addressees DESNAME names: the
// message lands in the mail library's outbox, and munpack takes out the attachment. A format
// written through the printer reserves its file name first, which must not make the printer
// ask whether to replace it.
TEST_F(Previewer, MailingSendsThePagesToTheDestinationNames)
{
    ASSERT_NE(reinterpret_cast<void *>(&mail_send), nullptr) << "the mail library is loaded by name";
    TemporaryFolder folder{"preview-mail"};
    const std::string outbox = folder.file("outbox");
    setenv("QUENDAL_MAIL_OUTBOX", outbox.c_str(), 1);
    const std::string work = std::filesystem::current_path().string();
    std::filesystem::current_path(folder.str());
    defhandle *module = defmod_new_record(rc, "EMP", 1);
    for (const char *name : {"DESNAME", "DESFORMAT"}) {
        defhandle *h = nullptr;
        defobj_create(rc, module, DEFK_COLUMN, &h);
        auto *c = static_cast<defobj_column *>(defmem_lock(rc, h));
        c->h.name = defmem_strdup(rc, name);
        c->source = 2;
        defmem_unlock(rc, h);
    }
    run_param_build_list(rc, module);
    rc->current_module = module;
    run_param_set(rc, module, "DESNAME", "reader@example.org");
    struct Case {
        const char *format;
        const char *attachment;  // the name the receiver sees
    } cases[] = {{"PDF", "report.pdf"}, {"dflt", "report.lis"}};
    prev_record *p = open();
    ASSERT_NE(p, nullptr);
    for (const Case &c : cases) {
        std::filesystem::remove_all(outbox);
        run_param_set(rc, module, "DESFORMAT", c.format);
        g_last_message = 0;
        win_message_box_clear();
        ASSERT_EQ(mail_open_session(rc), 0);
        prev_print_or_mail(rc, p, PREV_DEST_MAIL);
        EXPECT_EQ(g_last_message, 0) << c.format;
        if (win_message_box_count() != 0)
            ADD_FAILURE() << c.format << " asked: " << win_message_box_text(0, nullptr);
        std::string message;
        if (std::filesystem::exists(outbox))
            for (const auto &entry : std::filesystem::directory_iterator(outbox))
                message = entry.path().string();
        ASSERT_FALSE(message.empty()) << c.format << ": no mail was sent";
        EXPECT_NE(run_command("grep -i '^To:' '" + message + "'").find("reader@example.org"), std::string::npos);
        const std::string parts = folder.file(std::string("parts-") + c.format);
        std::filesystem::create_directories(parts);
        run_command("cd '" + parts + "' && munpack -q '" + message + "' >/dev/null 2>&1");
        std::string attachment;
        for (const auto &entry : std::filesystem::directory_iterator(parts))
            if (entry.path().extension() != ".desc")
                attachment = entry.path().string();
        ASSERT_FALSE(attachment.empty()) << c.format << ": munpack found no attachment";
        EXPECT_EQ(std::filesystem::path(attachment).filename(), c.attachment);
        EXPECT_GT(std::filesystem::file_size(attachment), 0u) << attachment;
    }
    mail_close_session(rc);
    rc->current_module = nullptr;
    run_param_free_lists(rc);
    defmod_free(rc, module);
    std::filesystem::current_path(work);
    unsetenv("QUENDAL_MAIL_OUTBOX");
    // Only the reserved names' files were left by the runs, and munpack's parts.
    for (const auto &entry : std::filesystem::directory_iterator(folder.str()))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

}  // namespace
