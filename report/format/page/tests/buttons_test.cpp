// Buttons: the file-name source kept in the output, and the button's graphic object with its
// label lines, look, hidden text when iconic and the button part it carries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "buttons.h"
#include "counted_toolkit.h"
#include "graphics_classes.h"
#include "page_fixture.h"

namespace {

// Each test gets its own run, graphics context and label font. SetUp builds them on the base's
// toolkit, and TearDown gives things back in the opposite order: the context, the run, then the
// base.
class Buttons : public CountedToolkit {
protected:
    PageRun *run = nullptr;
    fmt_page_context page{};
    vg_context *ctx = nullptr;
    ui_font *font = nullptr;

    void SetUp() override
    {
        CountedToolkit::SetUp();
        // A fatal failure in the base's SetUp returns from that function alone, so it is asked for
        // here before the toolkit is used.
        if (HasFatalFailure())
            return;
        run = new PageRun;
        ctx = &page.graphics;
        vg_context_over_toolkit(ctx, toolkit);
        disp_get_method_table(nullptr, &ctx->util.classes, &ctx->class_count);
        ui_font_request r{};
        r.mask = 0x2 | 0x4;
        r.face = ui_string{const_cast<char *>("Arial"), 5, 0};
        r.size = 1000;
        font = uifnlk(toolkit, &r);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        vgfnde(ctx);
        delete run;
        CountedToolkit::TearDown();
    }
};

}  // namespace

TEST_F(Buttons, AFileNameOf512BytesIsKeptAnd513Give1819)
{
    button_output out{};
    std::string name(512, 'n');
    ASSERT_EQ(button_store_file_name(run->rc, &out, 1, name.data(), 512), 0u);
    uint16_t action = 0, form = 9;
    // The part starts with two 16-bit values, the action at byte 0 and the source form at byte 2,
    // and the name follows at byte 4. Copying the values out avoids reading them through a pointer
    // that may be unaligned.
    std::memcpy(&action, out.part, 2);
    std::memcpy(&form, out.part + 2, 2);
    EXPECT_EQ(action, 1);
    EXPECT_EQ(form, BUTTON_SOURCE_FILE_NAME);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.part + 4), 512), name);

    name += 'x';
    // One byte over the limit is refused, and the error entry carries the full name and the limit
    // as text.
    EXPECT_EQ(button_store_file_name(run->rc, &out, 1, name.data(), 513), 1819u);
    ca_error_entry *top = caxerget(run->rc->ca, -1);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->code, 1819u);
    EXPECT_EQ(std::string(top->params[0]), name);
    EXPECT_EQ(std::string(top->params[1]), "512");
    caxerclear(run->rc->ca);
}

TEST_F(Buttons, TheButtonObjectCarriesItsLabelLookAndPart)
{
    button_output out{};
    ASSERT_EQ(button_store_file_name(run->rc, &out, 1, "movie.avi", 9), 0u);
    out.label = "Play\nagain";
    out.label_font = font;
    gob_look look{};
    look.pen_width = 12;
    look.fill_pattern = 1;
    look.line_pattern = 255;
    const vg_rect box{1000, 2000, 3000, 800};
    vg_object *o = nullptr;
    ASSERT_EQ(button_build_object(run->rc, &out, &look, &box, &o, ctx), 0u);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->cls, FMT_CLASS_YMBLY);
    auto *y = reinterpret_cast<ymbly_object *>(o);
    // The object holds the stored part itself, byte for byte, rather than a pointer to it.
    EXPECT_EQ(std::memcmp(y->block, out.part, sizeof y->block), 0);
    EXPECT_EQ(y->flag, 0);
    // The newline in the label splits it into two lines.
    EXPECT_EQ(y->text.line_count, 2u);
    EXPECT_EQ(y->text.anchor.x, 1000);
    EXPECT_EQ(y->text.anchor.y, 2000);
    EXPECT_EQ(y->text.wrap_width, 3000);
    EXPECT_EQ(y->text.wrap_height, 800);
    EXPECT_EQ(y->text.flags & VG_TEXT_HIDDEN, 0);
    EXPECT_EQ(y->text.shape.line_width, 12);
    EXPECT_EQ(y->text.shape.fill_pattern, 1);
    // Drawn in its box, whatever the size of its label.
    ASSERT_EQ(vg_boxes(ctx, o, 3) & 0xC0000000u, 0u);
    EXPECT_EQ(y->text.box.x, box.x);
    EXPECT_EQ(y->text.box.y, box.y);
    EXPECT_EQ(y->text.box.width, box.width);
    EXPECT_EQ(y->text.box.height, box.height);
    EXPECT_EQ(o->geometric.y, box.y);
    EXPECT_EQ(o->geometric.height, box.height);
    // The test owns the object and destroys it here, before the second build overwrites o.
    vg_destroy(ctx, o);

    // An iconic button hides its label text.
    out.iconic = 1;
    out.label = "camera";
    ASSERT_EQ(button_build_object(run->rc, &out, &look, &box, &o, ctx), 0u);
    // The first object is gone, so y has to be taken again from the new one.
    y = reinterpret_cast<ymbly_object *>(o);
    EXPECT_EQ(y->flag, 1);
    EXPECT_NE(y->text.flags & VG_TEXT_HIDDEN, 0);
    vg_destroy(ctx, o);
}
