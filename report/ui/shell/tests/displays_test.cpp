// Drawing displays of a document: the default font from the resource file, one palette shared
// by the document's displays, the geometry rules, and the font chosen for a zoom.
#include <string>

#include "graphics_context.h"
#include "run_command.h"
#include "shell_fixture.h"

namespace {

class Displays : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        setenv("QUENDAL_YMB_RESOURCES", QUENDAL_TEST_HOME "/ym.res", 1);
    }
    void TearDown() override
    {
        unsetenv("QUENDAL_YMB_RESOURCES");
        ShellRun::TearDown();
    }
    disp_context *make()
    {
        return disp_create(rc, tk, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr);
    }
};

TEST_F(Displays, ADocumentsDisplaysShareOnePaletteAndTheResourceFont)
{
    shell_document_record *doc = shell_document_create(rc, nullptr, "demo");
    shell_set_current_document(rc, doc);
    disp_context *a = make();
    disp_context *b = make();
    ASSERT_TRUE(a && b);
    ASSERT_NE(doc->palette, nullptr);
    EXPECT_EQ(a->palette, doc->palette);
    EXPECT_EQ(b->palette, doc->palette);
    EXPECT_EQ(a->graphics.util.units_per_inch_x, 8192);
    auto *font = static_cast<ui_font *>(a->graphics.default_font);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::string(uifnzFontFile(font)), run_command("fc-match -f '%{file}' 'Liberation Sans'"));
    disp_destroy(rc, a);
    EXPECT_NE(doc->palette->colour_list, nullptr) << "the palette outlives a display";
    EXPECT_EQ(disp_load_palette(rc, b), 0);
    disp_destroy(rc, b);
    shell_set_current_document(rc, nullptr);
    EXPECT_FALSE(pending());
}

TEST_F(Displays, DefaultGeometryIsCappedWhenStartedWithAReport)
{
    ui_surface_info screen{};
    screen.mask = 0x2;
    ASSERT_EQ(uisfg(tk, nullptr, &screen), 0);
    rc->ui_shell->started_with_report = 1;
    ui_window_attrs attrs{};
    disp_default_geometry(rc, &attrs);
    EXPECT_EQ(attrs.x, 0);
    EXPECT_EQ(attrs.width, std::min(screen.width * 19 / 20, 700));
    EXPECT_EQ(attrs.height, std::min(screen.height * 9 / 10, 700));
}

TEST_F(Displays, AZoomChoosesTheClosestFontNoWiderThanTheCharacters)
{
    disp_context *d = make();
    ASSERT_NE(d, nullptr);
    ui_font_request ten{};
    ten.mask = 0x2 | 0x4;
    ten.face = ui_string{const_cast<char *>("Liberation Sans"), -1, 0};
    ten.size = 1000;
    ui_font_metrics m{};
    m.mask = 0xFFFF;
    ASSERT_EQ(uifngm(tk, uifnlk(tk, &ten), &m), 0);
    // The characters of that font in drawing units, at scale 2 on both axes.
    const int32_t size[2] = {m.average_width * 8192 / d->graphics.dpi_x * 2 + 1,
                             m.height * 8192 / d->graphics.dpi_y * 2 + 1};
    const int32_t scale[2] = {2, 2}, same[2] = {1, 1};
    ui_font *font = nullptr;
    disp_choose_zoom_font(rc, d, nullptr, size, scale, 0, size, scale, 0x100, 1, &font);
    EXPECT_EQ(font, nullptr) << "forced: nothing is chosen";
    disp_choose_zoom_font(rc, d, nullptr, size, scale, 0, size, scale, 0x000, 0, &font);
    EXPECT_EQ(font, nullptr) << "without bit 0x100 nothing is chosen";
    disp_choose_zoom_font(rc, d, nullptr, size, same, 0, size, scale, 0x100, 0, &font);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(d->graphics.default_font, font);
    ui_font_metrics got{};
    got.mask = 0xFFFF;
    ASSERT_EQ(uifngm(tk, font, &got), 0);
    EXPECT_LE(got.average_width, m.average_width);
    disp_destroy(rc, d);
}

}  // namespace
