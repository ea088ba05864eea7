// The output runs: pages of a formatter drawn panel by panel into PDF (checked by qpdf and
// poppler) and HTML (checked by xmllint), written as character pages through a printer
// definition (PostScript read back by Ghostscript), the request checks, copies and page
// ranges, and a failed run that leaves DESNAME as it was.
#include "output_run.h"
#include "field_text.h"
#include "layout_graphics.h"
#include "run_context.h"

#include "counted_toolkit.h"
#include "mm_image.h"
#include "ui_image.h"
#include "win_dc.h"
#include "win_icon.h"
#include "win_printer.h"
#include "datacache/ca_vm.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kInch = 8192;

std::string run(const std::string &command, int *status = nullptr)
{
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer;
    size_t n;
    while (p && (n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        out.append(buffer.data(), n);
    const int rc = p ? pclose(p) : -1;
    if (status)
        *status = rc;
    else
        EXPECT_EQ(rc, 0) << command << "\n" << out;
    return out;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A text at a place of a page: layout units in bitmap mode, cells in character mode.
struct Placed {
    int32_t x, y;
    std::string text;
};

// The formatter of a test: its pages are lists of texts, each panel of a bitmap page holding
// the texts that fall in it.
class OutputRun : public CountedToolkit {
protected:
    void SetUp() override
    {
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        setenv("TARVEX25_TMP", work.str().c_str(), 1);
        rc = run_context_create(2);
        ASSERT_NE(rc, nullptr);
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        // A report run's printer, mail and graphics display calls, as the run installs them.
        rc->destinations = out_destination_calls();
        vm = tmp_create_virtual_file(rc, 16384, 2);
        ASSERT_NE(vm, nullptr);
        fmt_page_graphics_init(&page, toolkit, rc);
        ui_font_request wanted{};
        wanted.mask = UIFNR_FACE | UIFNR_SIZE;
        wanted.face = {const_cast<char *>("Courier New"), -1, 0};
        wanted.size = 1000;
        font = uifnlk(toolkit, &wanted);
        ASSERT_NE(font, nullptr);
        settings.destination = OUT_DEST_FILE;
        settings.report_direction = 1;

        f.start = [](run_context *, void *user) -> uint32_t {
            ++static_cast<OutputRun *>(user)->starts;
            return 0;
        };
        f.finish = [](run_context *, void *user) { ++static_cast<OutputRun *>(user)->finishes; };
        f.bitmap_page = bitmap_page;
        f.character_page = character_page;
        f.user = this;
        f.page = &page;
        f.view = vg_view_transform{72, kInch, 72, kInch, 0, 0, 0};
        request.destination = OUT_DEST_FILE;
        request.copies = 1;
        request.orientation = OUT_PORTRAIT;
    }
    void TearDown() override
    {
        if (current)
            page_free_objects(rc, &page.graphics, nullptr, current);
        vgfnde(&page.graphics);
        page_free_block_pools(rc);
        if (vm)
            cavdestroy(vm);
        if (rc)
            run_context_destroy(rc);
        CountedToolkit::TearDown();
    }

    static uint32_t bitmap_page(run_context *rc, void *user, int32_t n, page_record **out)
    {
        auto *self = static_cast<OutputRun *>(user);
        *out = nullptr;
        if (self->current) {
            page_free_objects(rc, &self->page.graphics, nullptr, self->current);
            self->current = nullptr;
        }
        if (n == self->fail_at)
            return 1800;
        if (n == self->cancel_at)
            win_cancel_print_jobs(self->request.desformat);
        if (n > int32_t(self->pages.size()))
            return 0;
        vg_context *ctx = &self->page.graphics;
        EXPECT_EQ(page_create(rc, ctx, nullptr, 2, self->across, self->down, self->panel_width, self->panel_height,
                                     &self->current),
                  0u);
        for (const Placed &p : self->pages[size_t(n - 1)]) {
            vg_object *o = self->text_object(p);
            const int32_t column = p.x / int32_t(self->panel_width), row = p.y / int32_t(self->panel_height);
            EXPECT_EQ(vgogsa(ctx, self->current->groups.panels[row * self->across + column], &o, 1, 0) & 0xC0000000u, 0u);
        }
        if (self->extra)
            self->extra(self->current);
        page_walk_graphics_objects(rc, ctx, self->current);
        self->image_ids += self->current->image_count;
        *out = self->current;
        return 0;
    }

    // Page n of the pages a test keeps itself.
    static uint32_t kept_page(run_context *, void *user, int32_t n, page_record **out)
    {
        const std::vector<page_record *> &kept = static_cast<OutputRun *>(user)->kept;
        *out = n <= int32_t(kept.size()) ? kept[size_t(n - 1)] : nullptr;
        return 0;
    }

    // A text object of the page's font at its place.
    vg_object *text_object(const Placed &p)
    {
        vg_context *ctx = &page.graphics;
        vgot_attribute_line *lines = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(vgottc(ctx, p.text.c_str(), font, nullptr, 1, &lines, &count), 0u);
        vgot_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = VG_CLASS_TEXT;
        r.header.mask = 0x10 | 0x80;
        r.header.edge_pattern = 255;
        r.header.fill_pattern = 255;
        r.mask = 0x1 | 0x8 | 0x2 | 0x10 | 0x20;
        r.lines = lines;
        r.line_count = count;
        r.colour = -1;
        r.anchor = {p.x, p.y};
        r.valign = 8;
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(ctx, &o, &r) & 0xC0000000u, 0u);
        vgotcf(ctx, &r);
        return o;
    }

    static uint32_t character_page(run_context *rc, void *user, int32_t n, page_buffer **out)
    {
        auto *self = static_cast<OutputRun *>(user);
        *out = nullptr;
        if (n == self->fail_at)
            return 1800;
        if (n > int32_t(self->pages.size()))
            return 0;
        const out_panel_layout &l = self->f.layout;
        page_buffer *p = nullptr;
        EXPECT_EQ(page_buffer_create(rc, l.panel_width * l.panels[1][0], l.panel_height * l.panels[1][1], 2, 0, self->vm,
                                     &self->settings, &p),
                  0u);
        EXPECT_EQ(page_set_current(rc, p), 0u);
        for (const Placed &t : self->pages[size_t(n - 1)])
            std::memcpy(page_text_row(p, t.y) + t.x, t.text.data(), t.text.size());
        *out = p;
        return 0;
    }

    void character_layout(int32_t across, int32_t width, int32_t height)
    {
        for (auto &kind : f.layout.panels)
            kind[0] = 1, kind[1] = 1;
        f.layout.panels[1][0] = uint16_t(across);
        f.layout.panel_width = width;
        f.layout.panel_height = height;
    }

    std::string pdf_text(const std::string &pdf, int page)
    {
        return run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' -");
    }

    // The toolkit's own drawing of a named icon of side pixels over the surface's background,
    // as a PPM file.
    std::string icon_reference(const char *icon, int16_t side)
    {
        ui_pixmap_request wanted{0x1, side, side, nullptr, nullptr};
        ui_surface *pixmap = uipmc(toolkit, &wanted);
        EXPECT_NE(pixmap, nullptr);
        EXPECT_EQ(uisfdb(toolkit, pixmap), 0);
        const int32_t ink = uigrgf(toolkit);
        uigrsf(toolkit, uigrgb(toolkit));
        const ui_rect all{0, 0, side, side};
        uiofrt(toolkit, &all);
        uigrsf(toolkit, ink);
        const ui_string name{const_cast<char *>(icon), -1, 0};
        uioic(toolkit, &name, 0, 0);
        EXPECT_EQ(uisfde(toolkit), 0);
        ui_image_source *source = uiimpsc(toolkit, pixmap);
        EXPECT_NE(source, nullptr);
        ui_image_format format{};
        EXPECT_EQ(uiimst(toolkit, source, &format), 0);
        EXPECT_EQ(format.kind, UI_IM_RGB);
        std::string ppm = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
        const size_t header = ppm.size();
        std::vector<uint8_t> line(size_t(side) * 3 + 8);
        ui_image_rect whole{0, 0, side, side};
        EXPECT_EQ(uiimsl(toolkit, source, &whole), 0);
        EXPECT_EQ(uiimssi(toolkit, source), 0);
        for (int y = 0; y < side; ++y) {
            EXPECT_EQ(uiimsb(toolkit, source, line.data()), 0);
            ppm.append(reinterpret_cast<const char *>(line.data()), size_t(side) * 3);
        }
        uiimsn(toolkit, source);
        uiimsd(toolkit, source);
        uipmd(toolkit, pixmap);
        EXPECT_NE(ppm.find_first_not_of(ppm[header], header), std::string::npos);  // the icon is not blank
        const std::string path = folder.file(std::string(icon) + ".ppm");
        std::ofstream(path, std::ios::binary) << ppm;
        return path;
    }

    // Adds to the page record's first panel two iconic buttons whose label is icon, at x.
    void add_icon_buttons(page_record *record, const char *icon, int32_t x = kInch)
    {
        vg_context *ctx = &page.graphics;
        for (int i = 0; i < 2; ++i) {
            vgot_attribute_line *label = nullptr;
            uint32_t count = 0;
            EXPECT_EQ(vgottc(ctx, icon, font, nullptr, 1, &label, &count), 0u);
            vgot_record b{};
            b.header.base.mask = 0x80;
            b.header.base.cls = FMT_CLASS_YMBLY;
            b.header.mask = 0x4 | 0x80;
            b.header.edge_pattern = 1;
            b.header.fill_pattern = 255;
            b.mask = 0x1 | 0x8 | 0x2 | 0x20;
            b.lines = label;
            b.line_count = count;
            b.colour = -1;
            b.anchor = {x, (2 + 3 * i) * kInch};
            b.valign = 8;
            vg_object *button = nullptr;
            EXPECT_EQ(vg_create(ctx, &button, &b) & 0xC0000000u, 0u);
            vgotcf(ctx, &b);
            reinterpret_cast<ymbly_object *>(button)->flag = 1;
            EXPECT_EQ(vgogsa(ctx, record->groups.panels[0], &button, 1, 0) & 0xC0000000u, 0u);
        }
    }

    TemporaryFolder work{"quendal-output-work"};  // the run's page file
    TemporaryFolder folder{"quendal-output-run"};
    run_context *rc = nullptr;
    ca_virtual_memory *vm = nullptr;
    fmt_page_context page{};
    ui_font *font = nullptr;
    chr_settings settings{};
    out_formatter f{};
    out_request request{};
    std::vector<std::vector<Placed>> pages;
    uint16_t across = 1, down = 1;
    uint32_t panel_width = 69632, panel_height = 90112;  // 8.5 x 11 inches
    page_record *current = nullptr;
    int32_t fail_at = 0;
    // The page on whose request the printer's queue cancels its jobs (0 never).
    int32_t cancel_at = 0;
    int starts = 0, finishes = 0;
    std::function<void(page_record *)> extra;  // objects a test adds to every bitmap page
    uint32_t image_ids = 0;                    // of the pages made
    std::vector<page_record *> kept;           // pages a test keeps in its own page cache
};

TEST_F(OutputRun, PagesBecomeAPdfOfLetterSizedPages)
{
    pages = {{{kInch, kInch, "First page (a\\b)"}}, {{kInch, 2 * kInch, "Second page"}}};
    const std::string pdf = folder.file("report.pdf");
    request.desname = pdf.c_str();
    request.desformat = "pdf";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(page.writers, nullptr);  // the writer slots are the run's only while it draws
    run("qpdf --check '" + pdf + "'");
    const std::string info = run("pdfinfo '" + pdf + "'");
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +612 x 792 pts"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("PDF version: +1\\.1"))) << info;
    // The document is named after DESNAME, though written elsewhere until the run succeeded.
    EXPECT_TRUE(std::regex_search(info, std::regex("Title: +report\\.pdf\\n"))) << info;
    EXPECT_NE(pdf_text(pdf, 1).find("First page (a\\b)"), std::string::npos);
    EXPECT_NE(pdf_text(pdf, 2).find("Second page"), std::string::npos);
    // Nothing of the run is left beside the document.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.str()), {}), 1);
}

TEST_F(OutputRun, PanelsBecomePagesInRowOrderEachDrawnFromTheOrigin)
{
    across = down = 2;
    panel_width = 4 * kInch;
    panel_height = 3 * kInch;
    pages = {{{kInch, kInch, "panel one"},
              {5 * kInch, kInch, "panel two"},
              {kInch, 4 * kInch, "panel three"},
              {5 * kInch, 4 * kInch, "panel four"}}};
    const std::string pdf = folder.file("panels.pdf");
    request.desname = pdf.c_str();
    request.desformat = "PDF";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    const char *names[] = {"one", "two", "three", "four"};
    for (int p = 1; p <= 4; ++p) {
        const std::string box = run("pdftotext -bbox -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf + "' -");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(box, m, std::regex("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>panel</word>")))
            << box;
        EXPECT_NEAR(std::stod(m[1]), 72, 1.5) << p;  // one inch from the panel's own corner
        EXPECT_NE(box.find(std::string(">") + names[p - 1] + "<"), std::string::npos) << p << box;
    }
    EXPECT_TRUE(std::regex_search(run("pdfinfo '" + pdf + "'"), std::regex("Page size: +288 x 216 pts")));
}

TEST_F(OutputRun, CopiesRepeatThePageRange)
{
    pages = {{{kInch, kInch, "page 1"}}, {{kInch, kInch, "page 2"}}, {{kInch, kInch, "page 3"}}, {{kInch, kInch, "page 4"}}};
    const std::string pdf = folder.file("copies.pdf");
    request.desname = pdf.c_str();
    request.desformat = "PDF";
    request.first_page = 2;
    request.last_page = 3;
    request.copies = 2;
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    const char *expected[] = {"page 2", "page 3", "page 2", "page 3"};
    for (int p = 1; p <= 4; ++p)
        EXPECT_NE(pdf_text(pdf, p).find(expected[p - 1]), std::string::npos) << p;
    EXPECT_TRUE(std::regex_search(run("pdfinfo '" + pdf + "'"), std::regex("Pages: +4\\n")));
}

// Pages kept in the page cache between copies, built as the report run builds a body page: a
// margin text in the panel group and the body texts in a group of their own, the panel's last
// member. The test build keeps one page resident, so every page of every copy is read back
// from the page file.
TEST_F(OutputRun, PagesReadBackFromThePageCacheDrawTheirNestedGroupsInEveryCopy)
{
    vg_context *ctx = &page.graphics;
    page_cache *cache = nullptr;
    ASSERT_EQ(page_cache_create(rc, ctx, 640, &cache), 0u);
    // Uses of the context's fonts: pages stored away hold theirs and give them back when freed.
    const auto font_uses = [ctx] {
        int32_t uses = 0;
        for (uint16_t i = 0; ctx->fonts && i < ctx->fonts->count; ++i)
            uses += ctx->fonts->entries[i].uses;
        return uses;
    };
    const int32_t uses_before = font_uses();
    for (int n = 1; n <= 3; ++n) {
        page_record *record = nullptr;
        ASSERT_EQ(page_create(rc, ctx, cache, 2, 1, 1, panel_width, panel_height, &record), 0u);
        kept.push_back(record);
        vg_object *panel = record->groups.panels[0];
        vg_object *margin = text_object({kInch, kInch / 2, "margin" + std::to_string(n)});
        ASSERT_EQ(vgogsa(ctx, panel, &margin, 1, 0) & 0xC0000000u, 0u);
        vgog_record g{};
        g.base.mask = 0x80 | 0x800 | 0x1000;
        g.base.cls = VG_CLASS_GROUP;
        g.base.flag[3] = g.base.flag[4] = 1;
        vg_object *body = nullptr;
        ASSERT_EQ(vg_create(ctx, &body, &g) & 0xC0000000u, 0u);
        ASSERT_EQ(vgogsa(ctx, panel, &body, 1, 0) & 0xC0000000u, 0u);
        for (int line = 0; line < 2; ++line) {
            vg_object *text = text_object({kInch, (2 + line) * kInch, "body" + std::to_string(n) + "line" + std::to_string(line)});
            ASSERT_EQ(vgogsa(ctx, body, &text, 1, 0) & 0xC0000000u, 0u);
        }
        ASSERT_EQ(page_walk_graphics_objects(rc, ctx, record), 0u);
    }
    f.cache = cache;
    f.bitmap_page = kept_page;
    const std::string pdf = folder.file("cached.pdf");
    request.desname = pdf.c_str();
    request.desformat = "PDF";
    request.copies = 2;
    const int32_t status = prt_output_run(rc, &request, &f);
    for (page_record *record : kept)
        page_free_objects(rc, ctx, cache, record);
    page_cache_destroy(cache);
    EXPECT_EQ(font_uses(), uses_before);
    ASSERT_EQ(status, 0);
    run("qpdf --check '" + pdf + "'");
    for (int p = 1; p <= 6; ++p) {
        const std::string n = std::to_string((p - 1) % 3 + 1);
        const std::string text = pdf_text(pdf, p);
        for (const std::string &word : {"margin" + n, "body" + n + "line0", "body" + n + "line1"})
            EXPECT_NE(text.find(word), std::string::npos) << "page " << p << " lacks " << word << ":\n" << text;
    }
}

TEST_F(OutputRun, RequestsThatCannotRunGiveTheirMessagesAndWriteNothing)
{
    pages = {{{kInch, kInch, "only page"}}};
    const std::string pdf = folder.file("refused.pdf");
    request.desname = pdf.c_str();
    request.desformat = "PDF";
    struct Case {
        int32_t destination, copies, first, last;
        const char *format;
        int32_t expected;
    } cases[] = {
        {22049, 1, 1, 0, "PDF", 1893},           // a local file is no device
        {OUT_DEST_FILE, 0, 1, 0, "PDF", 1816},   // no copies
        {OUT_DEST_FILE, 1, 5, 3, "PDF", 1817},   // pages 5 to 3
        {OUT_DEST_FILE, 1, 2, 0, "PDF", 594},    // the first page is beyond the report
        {OUT_DEST_FILE, 1, 1, 0, "No Such Printer", 826},  // DESFORMAT names no printer
        {OUT_DEST_PRINTER, 1, 1, 0, "PDF", 713},           // DESNAME names no printer
    };
    for (const Case &c : cases) {
        request.destination = c.destination;
        request.copies = c.copies;
        request.first_page = c.first;
        request.last_page = c.last;
        request.desformat = c.format;
        EXPECT_EQ(prt_output_run(rc, &request, &f), c.expected) << c.expected;
        EXPECT_EQ(caxercode(rc->ca), uint32_t(c.expected));
        caxerclear(rc->ca);
        EXPECT_FALSE(std::filesystem::exists(pdf)) << c.expected;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.str()), {}), 0);
}

// System output: the document goes to standard output, whole, once the run has succeeded, and
// nothing stays behind in the temporary directory or beside DESNAME.
TEST_F(OutputRun, SystemOutputGetsTheWholeDocument)
{
    pages = {{{kInch, kInch, "sent out"}}};
    const TemporaryFolder temporary("sysout-tmp");
    const char *before = std::getenv("TMPDIR");
    const std::string kept = before ? before : "";
    setenv("TMPDIR", temporary.str().c_str(), 1);
    request.destination = 22054;
    request.desname = nullptr;
    request.desformat = "PDF";
    testing::internal::CaptureStdout();
    const int32_t result = prt_output_run(rc, &request, &f);
    const std::string out = testing::internal::GetCapturedStdout();
    if (before)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out.rfind("%PDF-1.1\n", 0), 0u);
    EXPECT_NE(out.find("%%EOF"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary.str()), {}), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.str()), {}), 0);
    std::ofstream(folder.file("sysout.pdf"), std::ios::binary) << out;
    run("qpdf --check '" + folder.file("sysout.pdf") + "'");
}

// Printer output: the graphics system draws each panel onto the toolkit's printer surface,
// whose headless drivers write PDF or PostScript.
TEST_F(OutputRun, PrinterOutputIsDrawnOntoTheToolkitsPrinter)
{
    across = 2;
    panel_width = 4 * kInch;
    panel_height = 3 * kInch;
    pages = {{{kInch, kInch, "left of page one"}, {5 * kInch, kInch, "right of page one"}},
             {{kInch, 2 * kInch, "left of page two"}}};
    const std::string pdf = folder.file("printed.pdf");
    request.desname = pdf.c_str();
    request.desformat = "PDF Printer";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0) << caxercode(rc->ca);
    EXPECT_EQ(page.graphics.current_surface, nullptr);
    run("qpdf --check '" + pdf + "'");
    const std::string info = run("pdfinfo '" + pdf + "'");
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +4\\n"))) << info;
    EXPECT_EQ(info.find("Quendal PDF driver"), std::string::npos) << info;  // not the PDF writer's
    const char *expected[] = {"left of page one", "right of page one", "left of page two", ""};
    for (int p = 1; p <= 4; ++p) {
        const std::string text = pdf_text(pdf, p);
        if (*expected[p - 1])
            EXPECT_NE(text.find(expected[p - 1]), std::string::npos) << p << text;
        else
            EXPECT_EQ(text.find("page"), std::string::npos) << text;
    }
    // Each panel is drawn from the origin: its text one inch in from the sheet's edge.
    const std::string box = run("pdftotext -bbox -f 2 -l 2 '" + pdf + "' -");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(box, m, std::regex("<word xMin=\"([0-9.]+)\"[^>]*>right</word>"))) << box;
    EXPECT_NEAR(std::stod(m[1]), 72, 1.5);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.str()), {}), 1);
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +612 x 792 pts"))) << info;

    // The run's orientation is the job's.
    const std::string turned = folder.file("turned.pdf");
    request.desname = turned.c_str();
    request.orientation = OUT_LANDSCAPE;
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    const std::string landscape = run("pdfinfo '" + turned + "'");
    EXPECT_TRUE(std::regex_search(landscape, std::regex("Page size: +792 x 612 pts"))) << landscape;
    request.orientation = OUT_PORTRAIT;

    // The PostScript printer: Ghostscript reads the texts back, a page per panel.
    const std::string ps = folder.file("printed.ps");
    request.desname = ps.c_str();
    request.desformat = "PostScript Printer";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    const std::string text = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- '" + ps + "'");
    EXPECT_NE(text.find("left of page one"), std::string::npos) << text;
    EXPECT_NE(text.find("left of page two"), std::string::npos) << text;
    const std::string document = slurp(ps);
    int sheets = 0;
    for (size_t at = document.find("\n%%Page: "); at != std::string::npos; at = document.find("\n%%Page: ", at + 1))
        ++sheets;
    EXPECT_EQ(sheets, 4);

    // DESFORMAT's default value names no printer: the default printer draws the pages.
    const std::string dflt = folder.file("default.pdf");
    request.desname = dflt.c_str();
    request.desformat = "dflt";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0) << caxercode(rc->ca);
    run("qpdf --check '" + dflt + "'");
    EXPECT_NE(pdf_text(dflt, 1).find("left of page one"), std::string::npos);
}

// A job cancelled in the printer's queue while the run prints stops at the next page: the
// run's abort procedure answers the spooler's error, the run fails and leaves no file; the
// abort procedure lets printing go on only while the spooler reports no error.
TEST_F(OutputRun, AJobCancelledInThePrintersQueueEndsThroughTheAbortProcedure)
{
    EXPECT_EQ(prt_abort_proc(nullptr, 0), 1);
    EXPECT_EQ(prt_abort_proc(nullptr, WIN_SP_ERROR), 0);
    EXPECT_EQ(prt_abort_proc(nullptr, WIN_SP_OUTOFDISK), 0);
    pages = {{{kInch, kInch, "page one"}}, {{kInch, kInch, "page two"}}, {{kInch, kInch, "page three"}}};
    const std::string pdf = folder.file("cancelled.pdf");
    request.desname = pdf.c_str();
    request.desformat = "PDF Printer";
    cancel_at = 2;
    EXPECT_NE(prt_output_run(rc, &request, &f), 0);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(page.graphics.current_surface, nullptr);

    // The next job on that printer prints whole.
    cancel_at = 0;
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0) << caxercode(rc->ca);
    EXPECT_TRUE(std::regex_search(run("pdfinfo '" + pdf + "'"), std::regex("Pages: +3\\n")));
}

// The printer destination without DESNAME prints on the default printer, whose job goes to
// the spool folder; a printer DESFORMAT names goes unread there.
TEST_F(OutputRun, ThePrinterDestinationWithoutANameUsesTheDefaultPrinter)
{
    TemporaryFolder spool{"quendal-output-spool"};
    setenv("WIN_SPOOL_DIR", spool.str().c_str(), 1);
    pages = {{{kInch, kInch, "spooled page"}}};
    request.destination = OUT_DEST_PRINTER;
    request.desname = "";
    request.desformat = "No Such Printer";
    const int32_t result = prt_output_run(rc, &request, &f);
    unsetenv("WIN_SPOOL_DIR");
    ASSERT_EQ(result, 0) << caxercode(rc->ca);
    std::vector<std::string> jobs;
    for (const auto &entry : std::filesystem::directory_iterator(spool.str()))
        jobs.push_back(entry.path().string());
    ASSERT_EQ(jobs.size(), 1u);
    run("qpdf --check '" + jobs[0] + "'");
    EXPECT_NE(pdf_text(jobs[0], 1).find("spooled page"), std::string::npos);
}

// Character mode prints on the toolkit's default printer when DESNAME names none: the page's
// bytes go unchanged to the printer's port, here its spool.
TEST_F(OutputRun, CharacterPagesWithoutAPrinterNameGoToTheDefaultPrinter)
{
    character_layout(1, 40, 5);
    pages = {{{0, 0, "printed page"}}};
    request.destination = OUT_DEST_PRINTER;
    request.desname = "";
    const std::string dflt = std::string(QUENDAL_TEST_DIR) + "/printers/dflt";
    request.desformat = dflt.c_str();
    TemporaryFolder spool{"quendal-output-spool"};
    setenv("WIN_SPOOL_DIR", spool.str().c_str(), 1);
    const int32_t result = chr_output_run(rc, &request, &f);
    unsetenv("WIN_SPOOL_DIR");
    ASSERT_EQ(result, 0) << caxercode(rc->ca);
    std::vector<std::string> jobs;
    for (const auto &entry : std::filesystem::directory_iterator(spool.str()))
        jobs.push_back(entry.path().string());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(slurp(jobs[0]).find("printed page"), std::string::npos) << slurp(jobs[0]);
    // The run's temporary file went with the printing.
    for (const auto &entry : std::filesystem::directory_iterator(work.str()))
        EXPECT_NE(entry.path().filename().string().substr(0, 3), "guq") << entry.path();

    // Without a toolkit there is no printer to ask.
    f.page = nullptr;
    EXPECT_EQ(chr_output_run(rc, &request, &f), 3002);
}

// PostScript pages printed on the PostScript printer: two copies of the job, which
// Ghostscript reads back as four sheets with the pages' texts.
TEST_F(OutputRun, PostScriptPagesPrintedOnAPrinterAreReadBackByGhostscript)
{
    character_layout(1, 40, 5);
    pages = {{{0, 0, "first sheet"}}, {{0, 1, "second sheet"}}};
    TemporaryFolder printers("quendal-ps-printers");
    std::ofstream(printers.file("ps.prt")) << "printer \"ps\" postscript\n";
    setenv("TARVEX25_PATH", printers.str().c_str(), 1);
    setenv("YM25", QUENDAL_TEST_DIR, 1);  // the prologue in its printers folder
    ASSERT_EQ(path_init_search_paths(rc), 0u);
    request.destination = OUT_DEST_PRINTER;
    request.desname = "PostScript Printer";
    request.desformat = "ps";
    request.copies = 2;
    TemporaryFolder spool{"quendal-output-spool"};
    setenv("WIN_SPOOL_DIR", spool.str().c_str(), 1);
    const int32_t result = chr_output_run(rc, &request, &f);
    unsetenv("WIN_SPOOL_DIR");
    ASSERT_EQ(result, 0) << caxercode(rc->ca);
    std::vector<std::string> jobs;
    for (const auto &entry : std::filesystem::directory_iterator(spool.str()))
        jobs.push_back(entry.path().string());
    ASSERT_EQ(jobs.size(), 1u);
    const std::string text = run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=- '" + jobs[0] + "'");
    const size_t first = text.find("first sheet"), second = text.find("second sheet", first);
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_NE(text.find("first sheet", second), std::string::npos) << text;  // the second copy
}

TEST_F(OutputRun, AFailedRunLeavesTheEarlierOutputAndNoPartialFile)
{
    pages = {{{kInch, kInch, "page 1"}}, {{kInch, kInch, "page 2"}}};
    fail_at = 2;
    for (const char *format : {"PDF", "HTML", "PDF Printer"}) {
        const std::string out = folder.file("keep.out");
        std::ofstream(out) << "earlier output";
        request.desname = out.c_str();
        request.desformat = format;
        EXPECT_EQ(prt_output_run(rc, &request, &f), 1800) << format;
        caxerclear(rc->ca);
        EXPECT_EQ(slurp(out), "earlier output") << format;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.str()), {}), 1) << format;
        EXPECT_EQ(page.writers, nullptr);
    }
    character_layout(1, 40, 5);
    pages = {{{0, 0, "page 1"}}, {{0, 0, "page 2"}}};
    const std::string out = folder.file("keep.out");
    request.desname = out.c_str();
    const std::string dflt = std::string(QUENDAL_TEST_DIR) + "/printers/dflt";
    request.desformat = dflt.c_str();
    EXPECT_EQ(chr_output_run(rc, &request, &f), 1800);
    EXPECT_EQ(slurp(out), "earlier output");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.str()), {}), 1);
}

TEST_F(OutputRun, HtmlPagesMakeOneDocumentThatXmllintAccepts)
{
    pages = {{{kInch, kInch, "a<b&\"c\""}}, {{kInch, 2 * kInch, "Second page"}}};
    const std::string html = folder.file("sales.html");
    request.desname = html.c_str();
    request.desformat = "html";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    const std::string text = slurp(html);
    EXPECT_NE(text.find("a&lt;b&amp;&quot;c&quot;"), std::string::npos) << text;
    EXPECT_NE(text.find("Second page"), std::string::npos);
    EXPECT_LT(text.find("a&lt;b"), text.find("Second page"));
    run("xmllint --html --noout '" + html + "'");
}

// A page's own escapes stand before and after its table; a page without them gets the rule
// that ends a page.
TEST_F(OutputRun, HtmlPagesWriteTheirOwnEscapes)
{
    pages = {{{kInch, kInch, "First page"}}, {{kInch, kInch, "Second page"}}};
    int made = 0;
    extra = [&](page_record *record) {
        if (++made == 1) {
            EXPECT_EQ(page_record_set_escape(rc, record, 0, "<p>before one</p>", 1), 0u);
            EXPECT_EQ(page_record_set_escape(rc, record, 1, "<p>after one</p>", 1), 0u);
        }
        EXPECT_EQ(page_record_set_escape(rc, record, 1, "ignored", 0), 0u);  // kind 0: none
    };
    const std::string html = folder.file("escapes.html");
    request.desname = html.c_str();
    request.desformat = "HTML";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    const std::string text = slurp(html);
    const size_t before = text.find("<p>before one</p>"), first = text.find("First page"),
                 after = text.find("<p>after one</p>"), second = text.find("Second page");
    ASSERT_NE(before, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    EXPECT_LT(before, first);
    EXPECT_LT(first, after);
    EXPECT_LT(after, second);
    EXPECT_EQ(text.find("<p>before one</p>", before + 1), std::string::npos);
    EXPECT_NE(text.find("<hr size=5 noshade>", second), std::string::npos);
    EXPECT_EQ(text.find("ignored"), std::string::npos);
    run("xmllint --html --noout '" + html + "'");
}

// The engine's local file is measured into the run's output size once the writer has finished
// it; a plain file destination is not measured.
TEST_F(OutputRun, TheEnginesLocalFileSizeIsTheRunsOutputSize)
{
    pages = {{{kInch, kInch, "measured"}}, {{kInch, 2 * kInch, "Second page"}}};
    struct Case {
        const char *format;
        const char *file;
        bool local;
    };
    for (const Case &c : {Case{"pdf", "local.pdf", true}, Case{"html", "local.html", true}, Case{"pdf", "plain.pdf", false}}) {
        SCOPED_TRACE(c.file);
        const std::string file = folder.file(c.file);
        rc->output_size = 0;
        request.destination = c.local ? OUT_DEST_ENGINE_FILE : OUT_DEST_FILE;
        request.desname = file.c_str();
        request.local_file = c.local ? file.c_str() : nullptr;
        request.desformat = c.format;
        ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
        EXPECT_EQ(rc->output_size, c.local ? uint32_t(std::filesystem::file_size(file)) : 0u);
        EXPECT_GT(std::filesystem::file_size(file), 0u);
    }
}

TEST_F(OutputRun, CharacterPagesGoThroughThePrinterDefinition)
{
    setenv("TARVEX25_PATH", (std::string(QUENDAL_TEST_DIR) + "/printers").c_str(), 1);
    ASSERT_EQ(path_init_search_paths(rc), 0u);
    character_layout(1, 80, 66);
    pages = {{{0, 0, "Sales by region"}, {70, 65, "page 1"}}, {{0, 0, "Totals"}}};
    const std::string out = folder.file("report.txt");
    request.desname = out.c_str();
    request.desformat = "";  // no DESFORMAT: the definition named "dflt"
    ASSERT_EQ(chr_output_run(rc, &request, &f), 0);
    const std::string text = slurp(out);
    EXPECT_EQ(text.rfind("Sales by region", 0), 0u) << text;
    const size_t feed = text.find('\f');
    ASSERT_NE(feed, std::string::npos);
    EXPECT_LT(text.find("page 1"), feed);
    EXPECT_GT(text.find("Totals"), feed);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.str()), {}), 1);
}

// A printer that lays out and shapes right-to-left text itself gets the lines of a run in a
// right-to-left character set in their printing order, as fribidi orders them; in another
// set, or for a printer without those settings, the lines go as they are.
TEST_F(OutputRun, ABidirectionalPrinterTakesRightToLeftLinesInPrintingOrder)
{
    const std::string line = "Total: 1,234.50 \xe0\xe1\xe2 (12)";
    const std::string padded = line + std::string(30 - line.size(), ' ');
    std::ofstream(folder.file("line.txt"), std::ios::binary) << padded << "\n";
    int status = -1;
    std::string printing = run("fribidi --charset ISO8859-8 --nopad --nobreak --rtl '" + folder.file("line.txt") + "'", &status);
    ASSERT_EQ(status, 0) << "fribidi is installed by scripts/setup";
    printing.erase(printing.find_last_not_of(" \n") + 1);
    ASSERT_NE(printing, line);
    std::ofstream(folder.file("bidi.prt")) << "printer \"bidi\"\nreturn ^M\nlinefeed ^J\n"
                                              "nls locale \"hebrew\"\nnls contextuallayout \"yes\"\n"
                                              "nls contextualshaping \"yes\"\n";
    std::ofstream(folder.file("plain.prt")) << "printer \"plain\"\nreturn ^M\nlinefeed ^J\n";
    setenv("TARVEX25_PATH", folder.str().c_str(), 1);
    ASSERT_EQ(path_init_search_paths(rc), 0u);
    character_layout(1, 30, 1);
    pages = {{{0, 0, line}}};
    struct Case {
        uint32_t charset;
        const char *printer;
        std::string expected;
    } cases[] = {
        {38, "bidi", printing},
        {ESV_CHARSET_LATIN1, "bidi", line},
        {38, "plain", line},
    };
    for (const Case &c : cases) {
        ASSERT_NE(esv_lang_set(rc->ca->langp, c.charset, 0, 0, &rc->ca->global), 0);
        const std::string out = folder.file(std::string(c.printer) + std::to_string(c.charset) + ".txt");
        request.desname = out.c_str();
        request.desformat = c.printer;
        ASSERT_EQ(chr_output_run(rc, &request, &f), 0);
        EXPECT_EQ(slurp(out), c.expected + "\r\n") << c.printer << " " << c.charset;
    }
}

TEST_F(OutputRun, PostScriptPanelsAreSheetsReadBackByGhostscript)
{
    TemporaryFolder printers("quendal-ps-printers");
    std::ofstream(printers.file("ps.prt")) << "printer \"ps\" postscript\n";
    setenv("TARVEX25_PATH", printers.str().c_str(), 1);
    setenv("YM25", QUENDAL_TEST_DIR, 1);  // the prologue in its printers folder
    ASSERT_EQ(path_init_search_paths(rc), 0u);
    character_layout(2, 20, 6);
    pages = {{{0, 0, "Left (panel)"}, {20, 0, "Right panel"}}, {{0, 0, "Next page"}}};
    const std::string ps = folder.file("report.ps");
    request.desname = ps.c_str();
    request.desformat = "ps";
    ASSERT_EQ(chr_output_run(rc, &request, &f), 0);
    const std::string text = slurp(ps);
    EXPECT_NE(text.find("(Left \\(panel\\))S\n SHOWPAGE\n"), std::string::npos) << text;
    const std::string txt = folder.file("report.txt");
    run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile='" + txt + "' '" + ps + "'");
    const std::string back = slurp(txt);
    const size_t left = back.find("Left (panel)"), right = back.find("Right panel"), next = back.find("Next page");
    ASSERT_NE(left, std::string::npos) << back;
    ASSERT_NE(right, std::string::npos) << back;
    ASSERT_NE(next, std::string::npos) << back;
    EXPECT_LT(left, right);
    EXPECT_LT(right, next);
    const std::string sheets = run("gs -q -dSAFER -dNOPAUSE -dBATCH -r72 -sDEVICE=bbox '" + ps + "'");
    size_t count = 0;
    for (size_t at = sheets.find("%%BoundingBox"); at != std::string::npos; at = sheets.find("%%BoundingBox", at + 1))
        ++count;
    EXPECT_EQ(count, 4u) << sheets;  // the second page's right panel is an empty sheet
}

// Field texts and buttons of a page: a simple field aligned right in its box, a field of two
// lines, and a button with its label, in PDF (placed where the box says) and in HTML (a field
// cell with its lines apart, a button cell).
TEST_F(OutputRun, FieldTextsAndButtonsAreWrittenByBothWriters)
{
    vg_context *ctx = &page.graphics;
    ctx->text_options |= 1;  // the fields' widths as the formatter measured them
    uint16_t font_index = 0;
    ASSERT_EQ(vgfnae(ctx, font, nullptr, &font_index) & 0xC0000000u, 0u);
    extra = [&](page_record *record) {
        auto field = [&](const vg_rect &box, uint8_t alignment) {
            vgoh_record r{};
            r.base.mask = 0x80;
            r.base.cls = FMT_CLASS_YMFVT;
            vg_object *o = nullptr;
            EXPECT_EQ(vg_create(ctx, &o, &r) & 0xC0000000u, 0u);
            auto *f = reinterpret_cast<ymfvt_object *>(o);
            f->shape.fill_pattern = f->shape.edge_pattern = 255;
            f->text_rect = f->text_bounds = box;
            f->alignment = alignment;
            return f;
        };
        // 1,234.50 (eight characters of 6 points) right-aligned in a box from 1 to 4 inches.
        ymfvt_object *simple = field({kInch, kInch, 3 * kInch, kInch / 4}, 4);
        EXPECT_EQ(ymfvt_set_simple_text(ctx, simple, "1,234.50", font_index, 1000, 48 * kInch / 72), 0u);
        ymfvt_object *lines = field({kInch, 2 * kInch, 4 * kInch, kInch / 2}, 1);
        static const char text[] = "First line of <two>Second line";
        fvt_run runs[] = {{font_index, 30}};
        fvt_segment segment{const_cast<char *>(text), sizeof text, runs, 1};
        fvt_line two[] = {{0, 19, 0, 0, 19, 1000, 0, nullptr}, {0, 11, 19, 0, 11, 2400, 0, nullptr}};
        EXPECT_EQ(ymfvt_set_lines(ctx, lines, &segment, 1, two, 2), 0u);
        vgot_attribute_line *label = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(vgottc(ctx, "Press", font, nullptr, 1, &label, &count), 0u);
        vgot_record b{};
        b.header.base.mask = 0x80;
        b.header.base.cls = FMT_CLASS_YMBLY;
        b.header.mask = 0x4 | 0x80;
        b.header.edge_pattern = 1;
        b.header.fill_pattern = 255;
        b.mask = 0x1 | 0x8 | 0x2 | 0x20;
        b.lines = label;
        b.line_count = count;
        b.colour = -1;
        b.anchor = {kInch, 4 * kInch};
        b.valign = 8;
        vg_object *button = nullptr;
        EXPECT_EQ(vg_create(ctx, &button, &b) & 0xC0000000u, 0u);
        vgotcf(ctx, &b);
        vg_object *objects[] = {&simple->shape.base, &lines->shape.base, button};
        EXPECT_EQ(vgogsa(ctx, record->groups.panels[0], objects, 3, 0) & 0xC0000000u, 0u);
    };
    pages = {{}};

    const std::string pdf = folder.file("fields.pdf");
    request.desname = pdf.c_str();
    request.desformat = "PDF";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    run("qpdf --check '" + pdf + "'");
    const std::string words = run("pdftotext -bbox '" + pdf + "' -");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(words, m, std::regex("xMax=\"([0-9.]+)\"[^>]*>1,234.50<"))) << words;
    EXPECT_NEAR(std::stod(m[1]), 4 * 72, 2);  // right-aligned to the box's right edge
    const std::string text = run("pdftotext -layout '" + pdf + "' -");
    const size_t first = text.find("First line of <two>"), second = text.find("Second line");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_NE(text.substr(first, second - first).find('\n'), std::string::npos);  // a line of its own
    EXPECT_NE(text.find("Press"), std::string::npos) << text;

    const std::string html = folder.file("fields.html");
    request.desname = html.c_str();
    request.desformat = "HTML";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    const std::string page_html = slurp(html);
    EXPECT_NE(page_html.find("1,234.50"), std::string::npos) << page_html;
    EXPECT_NE(page_html.find("First line of &lt;two&gt;</tt><br><tt>Second line"), std::string::npos) << page_html;
    EXPECT_NE(page_html.find("<table border=2 cellspacing=0 cellpadding=0>"), std::string::npos) << page_html;
    EXPECT_NE(page_html.find("Press"), std::string::npos);
    run("xmllint --html --noout '" + html + "'");
}

// The pictures of an HTML document are written beside it under its name, and come with it
// into DESNAME's folder when the run has succeeded.
// An iconic button's label names a toolkit icon: the PDF shows the icon's pixels, as the
// toolkit draws them, in one image object however often it is placed.
TEST_F(OutputRun, AnIconicButtonShowsItsIconAsOneSharedImage)
{
    extra = [&](page_record *record) { add_icon_buttons(record, "note"); };
    pages = {{}, {}, {}};
    const std::string pdf = folder.file("icons.pdf");
    request.desname = pdf.c_str();
    request.desformat = "PDF";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    run("qpdf --check '" + pdf + "'");

    // pdfimages lists each placement: six, all of one object, 32 x 32 pixels.
    const std::string list = run("pdfimages -list '" + pdf + "'");
    const std::regex row("\\n +([0-9]+) +[0-9]+ +image +([0-9]+) +([0-9]+) .*? ([0-9]+) +0 +[0-9]+ +[0-9]+ +[0-9]+B");
    std::set<std::string> objects;
    int placed = 0;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it, ++placed) {
        EXPECT_EQ((*it)[2], "32");
        EXPECT_EQ((*it)[3], "32");
        objects.insert((*it)[4]);
    }
    EXPECT_EQ(placed, 6) << list;
    EXPECT_EQ(objects.size(), 1u) << list;

    // The toolkit's own drawing of the icon, compared pixel for pixel with the PDF's image.
    const std::string reference = icon_reference("note", 32);
    run("pdfimages -png -f 2 -l 2 '" + pdf + "' '" + folder.file("shown") + "'");
    EXPECT_EQ(run("compare -metric AE '" + reference + "' '" + folder.file("shown-000.png") + "' null: 2>&1 || true"), "0");
}

// Symbols show the library's icons ("<hasquel>" with the symbol's name and size letter): in PDF
// one image object per icon however often it is placed, a size code 2 icon of 32 pixels as 20
// by 20, drawn over the symbol's fill background; in HTML a GIF of the icon's size.
TEST_F(OutputRun, SymbolsShowTheLibrarysIconsInTheirFillColours)
{
    // The library's icons: a square with a transparent edge of one pixel.
    win_dc *raster = win_dc_create(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            win_dc_set_pixel(raster, x, y, x && y && x < 31 && y < 31 ? 0xFF0000 : 0xFFFFFF);
    win_icon *square = win_icon_from_raster(raster, 0xFFFFFF);
    win_dc_destroy(raster);
    const char *names[] = {"<hasquel>hfk03m", "<hasquel>hfk05l"};
    for (const char *name : names)
        ASSERT_EQ(win_add_icon_resource(7, name, square), 1);
    win_icon_destroy(square);

    vg_context *ctx = &page.graphics;
    int32_t colours[] = {uiwsfc(toolkit, 0xFFFF, 0xFFFF, 0xFFFF), uiwsfc(toolkit, 0, 0, 0),
                         uiwsfc(toolkit, 0, 0xFFFF, 0), uiwsfc(toolkit, 0, 0, 0xFFFF)};
    ctx->util.colour_values = colours;
    ctx->util.colour_count = 4;
    extra = [&](page_record *record) {
        // The third shows the first one's icon over white: a picture of its own.
        const struct { int32_t x; uint8_t index, size, background; } symbols[] = {
            {2 * kInch, 3, 2, 2}, {4 * kInch, 5, 1, 2}, {6 * kInch, 3, 2, 0}};
        for (const auto &c : symbols) {
            vgos_record r{};
            r.header.base.mask = 0x80;
            r.header.base.cls = VG_CLASS_SYMBOL;
            r.header.mask = 0x20 | 0x40 | 0x80;
            r.header.fill_colour = 3;
            r.header.fill_background = c.background;  // behind the icon's transparent edge
            r.header.fill_pattern = 1;
            r.mask = 0x1 | 0x2 | 0x4;
            r.anchor = {c.x, 2 * kInch};
            r.index = c.index;
            r.size_code = c.size;
            vg_object *o = nullptr;
            EXPECT_EQ(vg_create(ctx, &o, &r) & 0xC0000000u, 0u);
            EXPECT_EQ(vgogsa(ctx, record->groups.panels[0], &o, 1, 0) & 0xC0000000u, 0u);
        }
    };
    pages = {{}, {}};
    const std::string pdf = folder.file("symbols.pdf");
    request.desname = pdf.c_str();
    request.desformat = "PDF";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0) << caxercode(rc->ca);
    run("qpdf --check '" + pdf + "'");

    // Two placements of each icon and look, one object each: hfk03m at 20 x 20 over green and
    // over white, hfk05l at 32 x 32.
    const std::string list = run("pdfimages -list '" + pdf + "'");
    const std::regex row("\\n +([0-9]+) +[0-9]+ +image +([0-9]+) +([0-9]+) .*? ([0-9]+) +0 +[0-9]+ +[0-9]+ +[0-9]+B");
    std::map<std::string, std::set<std::string>> sizes;  // object -> sizes
    int placed = 0;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it, ++placed)
        sizes[(*it)[4]].insert((*it)[2].str() + "x" + (*it)[3].str());
    EXPECT_EQ(placed, 6) << list;
    std::multiset<std::string> all;
    for (const auto &entry : sizes) {
        EXPECT_EQ(entry.second.size(), 1u) << list;
        all.insert(entry.second.begin(), entry.second.end());
    }
    EXPECT_EQ(all, (std::multiset<std::string>{"20x20", "20x20", "32x32"})) << list;

    // The icon's edge shows the fill background, its inside the toolkit's drawing of it.
    run("pdfimages -png -f 1 -l 1 '" + pdf + "' '" + folder.file("shown") + "'");
    const std::string reference = icon_reference("<hasquel>hfk05l", 32);
    const auto pixel = [&](const std::string &file, int x, int y) {
        const std::string p = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
        return run("convert '" + file + "' -format '%[fx:int(255*" + p + ".r+.5)],%[fx:int(255*" + p +
                   ".g+.5)],%[fx:int(255*" + p + ".b+.5)]' info:");
    };
    EXPECT_EQ(pixel(folder.file("shown-002.png"), 0, 0), "255,255,255");
    for (const char *shown : {"shown-000.png", "shown-001.png"}) {
        const std::string file = folder.file(shown);
        EXPECT_EQ(pixel(file, 0, 0), "0,255,0") << shown;
        EXPECT_EQ(pixel(file, 5, 5), pixel(reference, 5, 5)) << shown;
        EXPECT_NE(pixel(file, 5, 5), "0,255,0") << shown;
    }

    const std::string html = folder.file("symbols.html");
    request.desname = html.c_str();
    request.desformat = "HTML";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0) << caxercode(rc->ca);
    const std::string text = slurp(html);
    for (int i = 0; i < 3; ++i) {
        const std::string gif = "symbols" + std::to_string(i) + ".gif";
        EXPECT_NE(text.find("<img src=" + gif + " width=32 height=32 border=0>"), std::string::npos) << text;
        EXPECT_EQ(run("identify -format '%w %h' '" + folder.file(gif) + "'"), "32 32");
        EXPECT_EQ(pixel(folder.file(gif), 0, 0), i < 2 ? "0,255,0" : "255,255,255") << gif;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("symbols3.gif")));  // each icon and look once
    run("xmllint --html --noout '" + html + "'");

    ctx->util.colour_values = nullptr;
    ctx->util.colour_count = 0;
    for (const char *name : names)
        win_add_icon_resource(7, name, nullptr);
}

// In HTML the icon is a GIF beside the document, one file for every button that names it,
// inside the button's table; an icon the toolkit does not know leaves the button empty.
TEST_F(OutputRun, AnIconicButtonShowsItsIconAsAGifInHtml)
{
    extra = [&](page_record *record) {
        add_icon_buttons(record, "note");
        add_icon_buttons(record, "no such icon", 5 * kInch);
    };
    pages = {{}, {}};
    const std::string html = folder.file("icons.html");
    request.desname = html.c_str();
    request.desformat = "HTML";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    const std::string text = slurp(html);
    const std::string tag = "<img src=icons0.gif width=32 height=32 border=0>";
    size_t shown = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1), ++shown)
        EXPECT_EQ(text.rfind("<table border=2 cellspacing=0 cellpadding=0>", at), text.rfind("<table", at));
    EXPECT_EQ(shown, 4u) << text;
    EXPECT_EQ(text.find("icons1.gif"), std::string::npos);
    EXPECT_EQ(text.find("no such icon"), std::string::npos);
    const std::string gif = folder.file("icons0.gif");
    EXPECT_EQ(run("identify -format '%m %w %h' '" + gif + "'"), "GIF 32 32");
    const std::string reference = icon_reference("note", 32);
    // The GIF's palette dithers the icon's blue between two neighbours; the shape is exact.
    EXPECT_EQ(run("compare -metric AE -fuzz 15% '" + reference + "' '" + gif + "' null: 2>&1 || true"), "0");
    run("xmllint --html --noout '" + html + "'");
}

TEST_F(OutputRun, HtmlPicturesComeBesideTheDocument)
{
    vg_context *ctx = &page.graphics;
    ui_image_layer_start layer{};
    ASSERT_EQ(uiimlst(toolkit, &layer), 0);
    ASSERT_EQ(mmoist(toolkit, nullptr), 0);
    TemporaryFolder pictures("quendal-output-pictures");
    const std::string tif = pictures.file("picture.tif");
    run("convert -size 40x30 gradient:red-blue -depth 8 -type TrueColor '" + tif + "'");
    mmoi_read_request read{};
    read.mask = MMOI_RQ_VALID;
    read.storage.kind = MMRP_FILE;
    read.storage.u.path.text = const_cast<char *>(tif.c_str());
    read.storage.u.path.length = -1;
    ui_image_source *source = mmoisc(toolkit, &read);
    ASSERT_NE(source, nullptr);
    uint16_t index = 999;
    void *back = nullptr;
    ASSERT_EQ(vgoicv(ctx, source, &back, &index, 1), 0u);
    extra = [&](page_record *record) {
        vgoi_record r{};
        r.base.mask = 0x80;
        r.base.cls = VG_CLASS_IMAGE;
        r.mask = 0x1 | 0x2 | 0x4 | 0x8;
        r.index = index;
        r.origin = {kInch / 2, kInch / 2};
        r.width = 2 * kInch;
        r.height = kInch * 3 / 2;
        r.window = {0, 0, 2 * kInch, kInch * 3 / 2};
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(ctx, &o, &r) & 0xC0000000u, 0u);
        EXPECT_EQ(vgogsa(ctx, record->groups.panels[0], &o, 1, 0) & 0xC0000000u, 0u);
    };
    pages = {{{kInch, 3 * kInch, "Sales"}}};
    const std::string html = folder.file("sales.html");
    request.desname = html.c_str();
    request.desformat = "HTML";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    EXPECT_EQ(image_ids, 1u);
    const std::string text = slurp(html);
    EXPECT_NE(text.find("<img src=sales0.gif width=200 height=150 border=0>"), std::string::npos) << text;
    EXPECT_EQ(run("identify -format '%w %h' '" + folder.file("sales0.gif") + "'"), "200 150");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.str()), {}), 2);

    vgagde(ctx);
    mmoisd(toolkit);
    uiimlsh(toolkit);
}

// A drawing (a group attached to a drawing record) is one GIF of its shown size that the
// graphics system draws: its red rectangle fills the picture's left half, white beside it;
// a plain group's text beside it is still visited and written as a cell. xmllint reads the
// page; ImageMagick reads the picture.
TEST_F(OutputRun, ADrawingIsOnePictureThatTheGraphicsSystemDraws)
{
    vg_context *ctx = &page.graphics;
    int32_t colours[] = {uiwsfc(toolkit, 0xFFFF, 0xFFFF, 0xFFFF), uiwsfc(toolkit, 0, 0, 0),
                         uiwsfc(toolkit, 0xFFFF, 0, 0)};
    ctx->util.colour_values = colours;
    ctx->util.colour_count = 3;
    auto rectangle = [&](int32_t x, int32_t y, int32_t width, int32_t height, uint8_t fill) {
        gob_layout_def def{};
        def.x = x, def.y = y, def.width = width, def.height = height;
        def.look.line_pattern = 255;
        def.look.fill_fore = def.look.fill_back = 2;
        def.look.fill_pattern = fill;
        vg_object *o = nullptr;
        EXPECT_EQ(rtobj_create_graphics_object(rc, 9, &def, 0, &o, ctx), 0u);
        return o;
    };
    extra = [&](page_record *record) {
        for (uint16_t kind : {uint16_t(11), uint16_t(0)}) {
            gob_layout_def def{};
            vg_object *group = nullptr;
            const uint32_t handle = kind ? fmt_attach_record(&page, kind) : 0;
            ASSERT_EQ(rtobj_create_graphics_object(rc, 11, &def, handle, &group, ctx), 0u);
            if (kind) {
                vg_object *members[] = {rectangle(kInch, kInch, 2 * kInch, kInch, 255),
                                        rectangle(kInch, kInch, kInch, kInch, 0)};
                EXPECT_EQ(vgogsa(ctx, group, members, 2, 0) & 0xC0000000u, 0u);
            } else {
                vg_object *text = text_object({kInch, 4 * kInch, "Beside"});
                EXPECT_EQ(vgogsa(ctx, group, &text, 1, 0) & 0xC0000000u, 0u);
            }
            EXPECT_EQ(vgogsa(ctx, record->groups.panels[0], &group, 1, 0) & 0xC0000000u, 0u);
        }
    };
    pages = {{{kInch, 6 * kInch, "Sales"}}};
    const std::string html = folder.file("drawn.html");
    request.desname = html.c_str();
    request.desformat = "HTML";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    const std::string text = slurp(html);
    EXPECT_NE(text.find("<img src=drawn0.gif width=200 height=100 border=0>"), std::string::npos) << text;
    EXPECT_NE(text.find("Beside"), std::string::npos) << text;
    EXPECT_NE(text.find("Sales"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(folder.file("drawn1.gif")));
    const std::string gif = folder.file("drawn0.gif");
    EXPECT_EQ(run("identify -format '%m %w %h' '" + gif + "'"), "GIF 200 100");
    const auto pixel = [&](int x, int y) {
        const std::string p = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
        return run("convert '" + gif + "' -format '%[fx:int(255*" + p + ".r+.5)],%[fx:int(255*" + p +
                   ".g+.5)],%[fx:int(255*" + p + ".b+.5)]' info:");
    };
    EXPECT_EQ(pixel(50, 50), "255,0,0");
    EXPECT_EQ(pixel(150, 50), "255,255,255");
    int status = 0;
    run("xmllint --html --noout '" + html + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    ctx->util.colour_values = nullptr;
    ctx->util.colour_count = 0;
}

// The object dump: a body page's margin objects (the panel group's members before its last)
// and body objects (those of the last member, a group), with field texts, a button and a
// nested group written by their classes, for every page of a file destination.
TEST_F(OutputRun, TheObjectDumpWritesEachPagesMarginAndBodyObjects)
{
    vg_context *ctx = &page.graphics;
    uint16_t font_index = 0;
    ASSERT_EQ(vgfnae(ctx, font, nullptr, &font_index) & 0xC0000000u, 0u);
    extra = [&](page_record *record) {
        auto field = [&](const vg_rect &box, uint8_t alignment) {
            vgoh_record r{};
            r.base.mask = 0x80;
            r.base.cls = FMT_CLASS_YMFVT;
            vg_object *o = nullptr;
            EXPECT_EQ(vg_create(ctx, &o, &r) & 0xC0000000u, 0u);
            auto *t = reinterpret_cast<ymfvt_object *>(o);
            t->shape.fill_pattern = t->shape.edge_pattern = 255;
            t->text_rect = t->text_bounds = box;
            t->alignment = alignment;
            return t;
        };
        ymfvt_object *simple = field({kInch, kInch, 3 * kInch, kInch / 4}, 4);
        EXPECT_EQ(ymfvt_set_simple_text(ctx, simple, "1,234.50", font_index, 1000, 5461), 0u);
        ymfvt_object *lines = field({kInch, 2 * kInch, 4 * kInch, kInch / 2}, 1);
        static const char text[] = "First line of <two>Second line";
        fvt_run runs[] = {{font_index, 6}, {font_index, 24}};
        fvt_segment segment{const_cast<char *>(text), sizeof text, runs, 2};
        fvt_line two[] = {{0, 19, 0, 0, 6, 1000, 700, nullptr}, {0, 11, 19, 1, 11, 2400, 500, nullptr}};
        EXPECT_EQ(ymfvt_set_lines(ctx, lines, &segment, 1, two, 2), 0u);
        vgor_record box{};
        box.header.base.mask = 0x80;
        box.header.base.cls = VG_CLASS_RECTANGLE;
        box.mask = 0x1;
        box.box = {kInch, 5 * kInch, kInch, kInch};
        vg_object *rectangle = nullptr, *inner = nullptr, *body = nullptr;
        EXPECT_EQ(vg_create(ctx, &rectangle, &box) & 0xC0000000u, 0u);
        vgog_record g{};
        g.base.mask = 0x80;
        g.base.cls = VG_CLASS_GROUP;
        EXPECT_EQ(vg_create(ctx, &inner, &g) & 0xC0000000u, 0u);
        EXPECT_EQ(vgogsa(ctx, inner, &rectangle, 1, 0) & 0xC0000000u, 0u);
        EXPECT_EQ(vg_create(ctx, &body, &g) & 0xC0000000u, 0u);
        vg_object *members[] = {&simple->shape.base, &lines->shape.base, inner};
        EXPECT_EQ(vgogsa(ctx, body, members, 3, 0) & 0xC0000000u, 0u);
        EXPECT_EQ(vgogsa(ctx, record->groups.panels[0], &body, 1, 0) & 0xC0000000u, 0u);
    };
    pages = {{{kInch, kInch / 2, "Heading"}}, {{kInch, kInch / 2, "Second heading"}}};
    const std::string dump = folder.file("objects.txt"), pdf = folder.file("dumped.pdf");
    run_options options{};
    options.hfkname = dump.c_str();
    rc->options = &options;
    request.desname = pdf.c_str();
    request.desformat = "PDF";
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    run("qpdf --check '" + pdf + "'");
    const std::string text = slurp(dump);

    for (int p = 1; p <= 2; ++p) {
        const std::string n = std::to_string(p);
        const size_t margin = text.find("******** Printing margin objects of page " + n + " ********\n");
        const size_t body = text.find("******** Printing body objects of page " + n + " ********\n");
        ASSERT_NE(margin, std::string::npos) << text;
        ASSERT_NE(body, std::string::npos) << text;
        ASSERT_LT(margin, body);
        // The margin: the panel's background rectangle and the heading, not the body group.
        const std::string margin_part = text.substr(margin, body - margin);
        EXPECT_NE(margin_part.find("** P a g o **\ncr?- 0\nc- 2\n{\n"), std::string::npos) << margin_part;
        EXPECT_NE(margin_part.find(p == 1 ? " t 0 - \"Heading\"\n" : " t 0 - \"Second heading\"\n"), std::string::npos);
        EXPECT_EQ(margin_part.find("st- "), std::string::npos);
        const size_t next = text.find("******** Printing margin objects of page", body);
        const std::string body_part = text.substr(body, next == std::string::npos ? std::string::npos : next - body);
        EXPECT_NE(body_part.find("** P a g o **\ncr?- 0\nc- 3\n{\n"), std::string::npos) << body_part;
        EXPECT_EQ(body_part.find("Heading"), std::string::npos);
        // The simple field text, then its font.
        EXPECT_NE(body_part.find("ps- (8192, 8192, 24576, 2048)\nbx- (8192, 8192, 24576, 2048)\n"
                                 "st- \"1,234.50\"\nbl- 1000\ndw- 5461\n  ff- "),
                  std::string::npos)
            << body_part;
        EXPECT_NE(body_part.find("co- 0\njm- 4\ncl- 0\n}\n"), std::string::npos);
        // The two lines, each with the runs that make it: the first six characters in the
        // first run and thirteen of the second, then eleven of the second.
        const std::regex lines("to- 1\\nnr- 2\\nr0 - \"First line of <two>\"\\nbl- 1000\\ndw- 700\\nat - \\(6\\)\\n"
                               "(  [a-z]+- [^\\n]*\\n)+at - \\(13\\)\\n(  [a-z]+- [^\\n]*\\n)+"
                               "r1 - \"Second line\"\\nbl- 2400\\ndw- 500\\nat - \\(11\\)\\n(  [a-z]+- [^\\n]*\\n)+"
                               "co- 0\\njm- 1\\ncl- 0\\n\\}\\n");
        EXPECT_TRUE(std::regex_search(body_part, lines)) << body_part;
        // The nested group with its rectangle.
        const size_t inner = body_part.find("** P a g o **\ncr?- 0\nc- 1\n{\n{\n");
        ASSERT_NE(inner, std::string::npos) << body_part;
        EXPECT_NE(body_part.find("\nr- (8192, 40960, 8192, 8192)\n", inner), std::string::npos) << body_part;
    }

    // A dump file that cannot be made stops the run before anything is formatted or written.
    const std::string unwritable = folder.file("missing/objects.txt"), second = folder.file("second.pdf");
    options.hfkname = unwritable.c_str();
    request.desname = second.c_str();
    starts = 0;
    EXPECT_EQ(prt_output_run(rc, &request, &f), 1800);
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(std::filesystem::exists(second));

    // Only a file destination dumps its objects.
    const std::string local = folder.file("local.pdf"), unused = folder.file("unused.txt");
    options.hfkname = unused.c_str();
    request.destination = OUT_DEST_ENGINE_FILE;
    request.local_file = local.c_str();
    ASSERT_EQ(prt_output_run(rc, &request, &f), 0);
    EXPECT_TRUE(std::filesystem::exists(local));
    EXPECT_FALSE(std::filesystem::exists(unused));
    rc->options = nullptr;
}

}  // namespace
