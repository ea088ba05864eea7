// Page setup of a character-cell report: default page sizes in each unit, the layout's page
// in layout units afterwards, and the choice of a destination printer.
#include <gtest/gtest.h>

#include "page_setup.h"

namespace {

TEST(PageSetup, EightyBySixtySixCellsGiveA4InCentimetres)
{
    run_context *rc = run_context_create(2);
    defobj_layout layout{};
    layout.page_wid = 80;
    layout.page_hgt = 66;
    layout.body_wid = 40;
    layout.body_hgt = 33;
    defobj_param_form form{};
    ASSERT_EQ(layout_apply_page_setup(rc, &layout, &form, DEFUNIT_CM, 80, 66, 0, 0, 0, 0), 0u);
    EXPECT_EQ(layout.units, DEFUNIT_CM);
    // Back in hundredths of a centimetre: 21.00 x 29.70.
    EXPECT_NEAR(defunit_from_internal(DEFUNIT_CM, layout.page_wid, 2), 2100, 1);
    EXPECT_NEAR(defunit_from_internal(DEFUNIT_CM, layout.page_hgt, 2), 2970, 1);
    EXPECT_EQ(layout.body_wid, layout.page_wid / 2);
    EXPECT_EQ(layout.maxheaders, 10);
    EXPECT_NEAR(defunit_from_internal(DEFUNIT_CM, form.form_wid, 2), 1000, 1);
    run_context_destroy(rc);
}

TEST(PageSetup, DefaultSizesByUnit)
{
    struct { int32_t unit, width, height; } cases[] = {
        {DEFUNIT_INCH, 85000, 110000}, {DEFUNIT_CM, 210000, 297000}, {DEFUNIT_POINT, 5200000, 6720000}};
    for (auto c : cases) {
        int32_t w, h;
        layout_default_page_size(c.unit, 80, 66, &w, &h);
        EXPECT_EQ(w, c.width) << c.unit;
        EXPECT_EQ(h, c.height) << c.unit;
    }
}

TEST(PageSetup, ScreenRunsPickNoPrinter)
{
    std::string printer;
    EXPECT_EQ(layout_destination_printer(2, 22051, "Office", &printer), 0);
    EXPECT_EQ(layout_destination_printer(3, 22053, "Office", &printer), 0);
    EXPECT_EQ(layout_destination_printer(2, 22053, "Office", &printer), 1);
    EXPECT_EQ(printer, "Office");
    EXPECT_EQ(layout_destination_printer(5, 22052, nullptr, &printer), 1);
    EXPECT_EQ(printer, "");
}

} // namespace
