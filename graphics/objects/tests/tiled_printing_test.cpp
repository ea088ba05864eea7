// Printing a drawing over several pages into a PDF printer, read back with pdfinfo and
// pdftotext: how many pages, which tile each page shows in either page order, the printer's
// page range, and a context left as it was.
#include <string>

#include "object_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

// A Letter page of the PDF printer at 72 per inch, in drawing units of 8192 per inch.
constexpr int32_t kPageWidth = 612 * 8192 / 72, kPageHeight = 792 * 8192 / 72;

std::string page_text(const std::string &path, int page) {
    int status = 0;
    const std::string n = std::to_string(page);
    std::string text = run_command("pdftotext -f " + n + " -l " + n + " '" + path + "' -", &status);
    EXPECT_EQ(status, 0) << "pdftotext is installed by scripts/setup";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' '))
        text.pop_back();
    return text;
}

int page_count(const std::string &path) {
    int status = 0;
    const std::string info = run_command("pdfinfo '" + path + "'", &status);
    EXPECT_EQ(status, 0) << "pdfinfo is installed by scripts/setup";
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

} // namespace

class TiledPrinting : public ObjectModel {
protected:
    TemporaryFolder folder{"hasquel-tiles"};
    vg_object *root = nullptr;

    // A label in the top-left corner of every tile of a drawing `columns` pages wide and
    // `rows` high: "C<column>R<row>".
    void SetUp() override {
        ObjectModel::SetUp();
        if (HasFatalFailure())
            return;
        auto g = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&g);
        ui_font_request fr{};
        fr.mask = 0x2 | 0x4;
        fr.face = {const_cast<char *>("Arial"), -1, 0};
        fr.size = 1400;
        ui_font *arial = uifnlk(toolkit, &fr);
        ASSERT_NE(arial, nullptr);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 2; ++r) {
                const std::string label = "C" + std::to_string(c) + "R" + std::to_string(r);
                vgot_attribute_line *lines = nullptr;
                uint32_t count = 0;
                ASSERT_EQ(vgottc(&ctx, label.c_str(), arial, nullptr, 0, &lines, &count), 0u);
                auto t = record_of<vgot_record>(VG_CLASS_TEXT);
                t.header.mask = 0x10 | 0x80;
                t.header.edge_pattern = 255;
                t.header.fill_pattern = 255;
                t.mask = 0x1 | 0x8 | 0x2;
                t.lines = lines;
                t.line_count = count;
                t.colour = -1;
                t.anchor = {c * kPageWidth + 8192, r * kPageHeight + 8192};
                vg_object *o = make(&t);
                vgotcf(&ctx, &t);
                ASSERT_NE(o, nullptr);
                ASSERT_EQ(vgogsa(&ctx, root, &o, 1, 0), 0u);
            }
    }
    void TearDown() override {
        if (root)
            vg_destroy(&ctx, root);
        ObjectModel::TearDown();
    }

    ui_surface *printer(const std::string &path, int32_t landscape, int32_t first = 0, int32_t last = 0) {
        ui_printer_attrs job{};
        job.mask = 0x0002 | 0x4000 | 0x80 | 0x100;
        job.printer = ui_string{const_cast<char *>("PDF Printer"), 11, 0};
        job.output = ui_string{const_cast<char *>(path.c_str()), int32_t(path.size()), 0};
        job.first_page = first;
        job.last_page = last;
        ui_surface *p = uiprc(toolkit, &job);
        EXPECT_NE(p, nullptr);
        // The order attribute is set apart: it would otherwise turn the page itself.
        if (p && landscape) {
            ui_printer_attrs order{};
            order.mask = 0x400;
            order.landscape = landscape;
            EXPECT_EQ(uiprs(toolkit, p, &order), 0);
        }
        return p;
    }
};

TEST_F(TiledPrinting, TilesComeOutInEitherPageOrder) {
    // 2.5 pages wide and 1.5 high: three columns of two rows.
    const int32_t width = kPageWidth * 5 / 2, height = kPageHeight * 3 / 2;
    vg_font_table *fonts = ctx.fonts;
    void *surface = ctx.current_surface;
    const int16_t dpi_x = ctx.dpi_x, dpi_y = ctx.dpi_y;

    const std::string down = folder.file("down.pdf");
    ui_surface *p = printer(down, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(vgptcb(&ctx, root, p, width, height) & 0x80000000u, 0u);
    uiprd(toolkit, p);
    ASSERT_EQ(page_count(down), 6);
    // Down, then across: page 4 (counting from 1) is the second tile of the second column.
    const char *down_order[] = {"C0R0", "C0R1", "C1R0", "C1R1", "C2R0", "C2R1"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(page_text(down, i + 1), down_order[i]) << i;
    EXPECT_EQ(ctx.fonts, fonts);
    EXPECT_EQ(ctx.current_surface, surface);
    EXPECT_EQ(ctx.dpi_x, dpi_x);
    EXPECT_EQ(ctx.dpi_y, dpi_y);

    // Across, then down, listed objects only, on the printer's pages 2 to 5.
    const std::string across = folder.file("across.pdf");
    p = printer(across, 0, 2, 5);
    ASSERT_NE(p, nullptr);
    vgpt_node second{nullptr, reinterpret_cast<vg_group *>(root)->members[4]};
    vgpt_node first{&second, reinterpret_cast<vg_group *>(root)->members[3]};
    ASSERT_EQ(vgptc(&ctx, p, 1, width, height, &first, 0) & 0x80000000u, 0u);
    uiprd(toolkit, p);
    ASSERT_EQ(page_count(across), 4);
    // members 3 and 4 are C1R1 and C2R0; page 5 is the second tile of the second row.
    const char *across_order[] = {"", "C2R0", "", "C1R1"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page_text(across, i + 1), across_order[i]) << i;
    EXPECT_EQ(ctx.fonts, fonts);
}

TEST_F(TiledPrinting, PageCountAndAnEmptyRange) {
    // One and a half pages wide, one page high: two pages.
    const std::string two = folder.file("two.pdf");
    ui_surface *p = printer(two, 0);
    ASSERT_NE(p, nullptr);
    vgpt_node only{nullptr, reinterpret_cast<vg_group *>(root)->members[0]};
    ASSERT_EQ(vgptc(&ctx, p, 1, kPageWidth * 3 / 2, kPageHeight, &only, 1), 0u);
    uiprd(toolkit, p);
    EXPECT_EQ(page_count(two), 2);
    EXPECT_EQ(page_text(two, 1), "C0R0");

    // Without the all-pages flag a printer whose last page is 0 prints nothing.
    const std::string none = folder.file("none.pdf");
    p = printer(none, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(vgptc(&ctx, p, 1, kPageWidth * 3 / 2, kPageHeight, &only, 0), 0u);
    uiprd(toolkit, p);
    // The printer's file keeps only the blank page every PDF surface has.
    EXPECT_LE(page_count(none), 1);
    EXPECT_EQ(page_text(none, 1), "");
    EXPECT_EQ(ctx.current_surface, nullptr);
}
