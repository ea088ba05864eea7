// Page setup of a character-cell report: default page sizes in each unit, the layout's page
// and objects in layout units afterwards, and the choice of a destination printer.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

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
    // Half the page, rounded.
    EXPECT_EQ(layout.body_wid, (layout.page_wid + 1) / 2);
    EXPECT_EQ(layout.maxheaders, 10);
    EXPECT_NEAR(defunit_from_internal(DEFUNIT_CM, form.form_wid, 2), 1000, 1);
    // The character page it came from is kept.
    uint32_t columns = 0;
    EXPECT_EQ(defobj_stored_int_get(rc, &layout.h, "CHAR_WID", &columns), 1);
    EXPECT_EQ(columns, 80u);
    defmem_free(rc, layout.h.stored_columns);
    run_context_destroy(rc);
}

// A page of 80 x 66 cells becomes 8.5 x 11 inches (69632 x 90112 units), a form of 80 x 24
// cells 4 x 4 inches: every object, point, panel origin and frame spacing moves with them.
TEST(PageSetup, ObjectsMoveWithTheirPageOntoTheNewUnit)
{
    run_context *rc = run_context_create(2);
    defhandle *module = defmod_new(rc, "CELLS", 1);
    ASSERT_NE(module, nullptr);
    auto make = [&](int32_t kind, int32_t x, int32_t y, int32_t wd, int32_t ht) {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        o->x = x;
        o->y = y;
        o->wd = wd;
        o->ht = ht;
        defmem_unlock(rc, h);
        return h;
    };
    defhandle *frame = make(DEFK_FRAME, 10, 4, 60, 3);
    defhandle *line = make(DEFK_BOILERPLATE, 10, 20, 60, 1);
    defhandle *field = make(DEFK_FIELD, 5, 2, 10, 1);
    {
        auto *f = static_cast<defobj_frame *>(defmem_lock(rc, frame));
        ASSERT_EQ(defobj_stored_int_set(rc, &f->h, "BETWEEN_Y", 1), 1);
        defmem_unlock(rc, frame);
        auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, line));
        b->type = 2;
        b->num_points = 2;
        b->points = defmem_alloc(rc, 4 * sizeof(int32_t));
        const int32_t ends[4] = {10, 20, 69, 20};
        std::memcpy(defmem_lock(rc, b->points), ends, sizeof ends);
        defmem_unlock(rc, b->points);
        defmem_unlock(rc, line);
    }
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *layout = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form));
    layout->page_wid = layout->body_wid = 80;
    layout->page_hgt = layout->body_hgt = 66;
    layout->x_panels = layout->y_panels = 1;
    const int32_t origin[2] = {5, 3};
    std::memcpy(defmem_lock(rc, layout->panel_origins), origin, sizeof origin);
    defmem_unlock(rc, layout->panel_origins);
    form->form_wid = 80;
    form->form_hgt = 24;
    for (auto [list, object] : {std::pair{&layout->lists[DEFLAYOUT_ALL], frame}, std::pair{&layout->lists[DEFLAYOUT_ALL], line},
                                std::pair{&form->lists[DEFFORM_ALL], field}}) {
        if (!*list)
            *list = calpcreate(rc->ca, 0, nullptr);
        ASSERT_EQ(calpinsert(rc->ca, *list, -2, reinterpret_cast<uintptr_t>(object)), 0);
    }
    ASSERT_EQ(layout_apply_page_setup(rc, layout, form, DEFUNIT_INCH, 80, 66, 0, 0, 0, 0), 0u);
    EXPECT_EQ(layout->page_wid, 69632);
    EXPECT_EQ(layout->page_hgt, 90112);
    const auto *o = static_cast<const int32_t *>(defmem_lock(rc, layout->panel_origins));
    EXPECT_EQ(o[0], 4352);
    EXPECT_EQ(o[1], 4096);
    defmem_unlock(rc, layout->panel_origins);
    defmem_unlock(rc, m->param_form);
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);

    struct { defhandle *object; int32_t x, y, wd, ht; } cases[] = {
        // Edges rounded where they fall: 70 columns end at 60928, 7 lines at 9557.
        {frame, 8704, 5461, 52224, 4096},
        {line, 8704, 27307, 52224, 1365},
        // Form cells of 4 / 80 inch across and 4 / 24 inch down.
        {field, 2048, 2731, 4096, 1365},
    };
    for (auto c : cases) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, c.object));
        EXPECT_EQ(h->x, c.x);
        EXPECT_EQ(h->y, c.y);
        EXPECT_EQ(h->wd, c.wd);
        EXPECT_EQ(h->ht, c.ht);
        EXPECT_TRUE(h->state & DEFS_CHANGED);
        defmem_unlock(rc, c.object);
    }
    auto *f = static_cast<defobj_frame *>(defmem_lock(rc, frame));
    uint32_t between = 0;
    EXPECT_EQ(defobj_stored_int_get(rc, &f->h, "BETWEEN_Y", &between), 1);
    // One line, a sixth of an inch, in ten-thousandths of an inch.
    EXPECT_EQ(between, 1666u);
    defmem_unlock(rc, frame);
    auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, line));
    const auto *p = static_cast<const int32_t *>(defmem_lock(rc, b->points));
    EXPECT_EQ(std::vector<int32_t>(p, p + 4), (std::vector<int32_t>{8704, 27307, 60058, 27307}));
    defmem_unlock(rc, b->points);
    defmem_unlock(rc, line);
    defmod_free(rc, module);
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
