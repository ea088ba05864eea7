// Layout units and page geometry: conversions between units, body origins after a page
// change, panel tables and the fit checks.
#include <gtest/gtest.h>

#include "def_fixture.h"

namespace {

// Both directions are pinned here. A value is a whole number with an implied decimal point: 15
// with one decimal is 1.5 inches, and 1.5 * 8192 = 12288. Character cells and the unknown code 9
// come back unchanged, whatever the decimals say.
TEST(DefUnits, ConversionTable)
{
    struct Case {
        int32_t unit;
        uint32_t value;
        int32_t decimals;
        int32_t internal;
    } cases[] = {
        {DEFUNIT_INCH, 15, 1, 12288}, {DEFUNIT_CM, 254, 2, 8192}, {DEFUNIT_POINT, 72, 0, 8192},
        {DEFUNIT_INCH, 1, 0, 8192},   {DEFUNIT_CHAR, 77, 3, 77},   {9, 5, 2, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(defunit_to_internal(c.unit, c.value, c.decimals), c.internal) << c.unit << " " << c.value;
    EXPECT_EQ(defunit_from_internal(DEFUNIT_INCH, 12288, 1), 15);
    EXPECT_EQ(defunit_from_internal(DEFUNIT_CM, 8192, 2), 254);
    EXPECT_EQ(defunit_from_internal(DEFUNIT_POINT, 8192, 0), 72);
    // 100 internal units are 100 * 72 / 8192 = 0.88 points, which truncation turns into 0, not 1.
    EXPECT_EQ(defunit_from_internal(DEFUNIT_POINT, 100, 0), 0);
    EXPECT_EQ(defunit_from_internal(DEFUNIT_CHAR, 100, 4), 100);
    EXPECT_EQ(defunit_from_internal(DEFUNIT_INCH, -12288, 1), -15);
}

// The calls share one layout, so each expected width depends on the page and body left by the call
// before it.
TEST(DefUnits, ShrinkingThePageResetsTheBody)
{
    DefRun d;
    defobj_layout layout{};
    layout.page_wid = 1000;
    layout.page_hgt = 1000;
    layout.body_wid = 300;
    layout.body_hgt = 900;
    layout.x_panels = 2;
    layout.y_panels = 1;
    // Two panels with two 32-bit coordinates each take 16 bytes.
    layout.panel_origins = defmem_alloc(d.rc, 16);
    // 300 + (400 - 1000) is -300, so the body is reset to 400 - 2 * 50 = 300. The result equals
    // the old width only by coincidence of the numbers.
    layout_shift_body_origin(d.rc, &layout, 400, 1000, 50);
    EXPECT_EQ(layout.page_wid, 400);
    EXPECT_EQ(layout.body_wid, 300);
    // 300 + (90 - 400) is -10, and two margins of 50 do not fit into 90, so the body takes the
    // whole page width.
    layout_shift_body_origin(d.rc, &layout, 90, 1000, 50);
    EXPECT_EQ(layout.body_wid, 90);
    // 90 + (100 - 90) stays positive, so there is no reset and the margin plays no part.
    layout_shift_body_origin(d.rc, &layout, 100, 1000, 10);
    EXPECT_EQ(layout.body_wid, 100);
    layout.body_wid = 10;
    // 10 + (50 - 100) is -40, so the reset gives 50 - 2 * 10 = 30 and moves both panels to x = 10.
    // The page height stays the same throughout, so the vertical entries are never written.
    layout_shift_body_origin(d.rc, &layout, 50, 1000, 10);
    EXPECT_EQ(layout.body_wid, 30);
    auto *origins = static_cast<int32_t *>(defmem_lock(d.rc, layout.panel_origins));
    EXPECT_EQ(origins[0], 10);
    EXPECT_EQ(origins[2], 10);
    defmem_unlock(d.rc, layout.panel_origins);
    defmem_free(d.rc, layout.panel_origins);
}

TEST(DefUnits, PanelTableGrowthKeepsOldOrigins)
{
    DefRun d;
    defobj_layout layout{};
    layout.x_panels = 2;
    layout.y_panels = 1;
    layout.panel_origins = defmem_alloc(d.rc, 16);
    auto *o = static_cast<int32_t *>(defmem_lock(d.rc, layout.panel_origins));
    o[0] = 1, o[1] = 2, o[2] = 3, o[3] = 4;
    defmem_unlock(d.rc, layout.panel_origins);
    layout_set_panel_counts(d.rc, &layout, 3, 2);
    EXPECT_EQ(layout.x_panels, 3);
    EXPECT_EQ(layout.y_panels, 2);
    o = static_cast<int32_t *>(defmem_lock(d.rc, layout.panel_origins));
    // The two old panels keep their places at the start of the first row; the four new ones take
    // the origin of the first panel, (1, 2).
    const int32_t expect[] = {1, 2, 3, 4, 1, 2, 1, 2, 1, 2, 1, 2};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(o[i], expect[i]) << i;
    defmem_unlock(d.rc, layout.panel_origins);
    defmem_free(d.rc, layout.panel_origins);
}

TEST(DefUnits, FieldBeyondTheBodyFailsTheLayoutCheck)
{
    DefRun d;
    defobj_layout proposed{};
    // The page sizes stay zero, so only the body area is large enough to hold the field.
    proposed.body_wid = 1000;
    proposed.body_hgt = 1000;
    proposed.maxbody_acr = 1;
    proposed.maxbody_dwn = 1;
    proposed.lists[DEFLAYOUT_ALL] = calpcreate(d.rc->ca, 0, nullptr);
    defhandle *field = d.create(DEFK_FIELD);
    auto *f = d.at<defobj_header>(field);
    f->x = 500;
    // 500 + 500 touches the right edge exactly, which still fits; one unit more does not.
    f->wd = 500;
    f->ht = 10;
    calpinsert(d.rc->ca, proposed.lists[DEFLAYOUT_ALL], -2, reinterpret_cast<uintptr_t>(field));
    EXPECT_EQ(layout_check_page_fit(d.rc, d.module, &proposed), 1);
    f->wd = 501;
    EXPECT_EQ(layout_check_page_fit(d.rc, d.module, &proposed), 0);
    ASSERT_EQ(d.messages().size(), 1u);
    EXPECT_EQ(d.messages()[0], "KVX-0801: An object of the layout does not fit on the page.");
    calpdestroy(d.rc->ca, proposed.lists[DEFLAYOUT_ALL]);
}

TEST(DefUnits, FormObjectsMustFitTheFormPages)
{
    DefRun d;
    defobj_param_form form{};
    form.form_wid = 100;
    form.form_hgt = 100;
    form.page_tot = 2;
    form.lists[DEFFORM_ALL] = calpcreate(d.rc->ca, 0, nullptr);
    defhandle *field = d.create(DEFK_FIELD);
    // Two pages of 100 give a height of 200, enough for y = 150; a single page does not reach that
    // far.
    d.at<defobj_header>(field)->y = 150;
    calpinsert(d.rc->ca, form.lists[DEFFORM_ALL], -2, reinterpret_cast<uintptr_t>(field));
    EXPECT_EQ(paramform_check_objects_fit(d.rc, d.module, &form), 1);
    form.page_tot = 1;
    EXPECT_EQ(paramform_check_objects_fit(d.rc, d.module, &form), 0);
    EXPECT_EQ(d.messages().back().substr(0, 10), "KVX-0802: ");
    calpdestroy(d.rc->ca, form.lists[DEFFORM_ALL]);
    // The field is listed in the form and not in the module's layout, so it does not count here.
    EXPECT_EQ(layout_has_objects(d.rc, d.module), 0);
}

TEST(DefUnits, FirstQueryAndGroupOfAnEmptyDiagram)
{
    DefRun d;
    defhandle *q = d.create(DEFK_QUERY, "Q_1");
    defhandle *g = d.create(DEFK_GROUP, "G_1");
    calpinsert(d.rc->ca, d.at<defobj_query>(q)->groups, -2, reinterpret_cast<uintptr_t>(g));
    defhandle *q2 = d.create(DEFK_QUERY, "Q_2");
    ca_list *queries = calpcreate(d.rc->ca, 0, nullptr);
    calpinsert(d.rc->ca, queries, -2, reinterpret_cast<uintptr_t>(q));
    calpinsert(d.rc->ca, queries, -2, reinterpret_cast<uintptr_t>(q2));
    ca_list *placed = calpcreate(d.rc->ca, 0, nullptr);
    int32_t bottoms[6] = {};
    dmdiag_place_queries(d.rc, queries, 0, bottoms, placed, 0);
    auto *qr = d.at<defobj_header>(q);
    EXPECT_EQ(qr->x, 16384);
    EXPECT_EQ(qr->y, 8192);
    EXPECT_EQ(qr->wd, 8192);
    EXPECT_EQ(qr->ht, 4096);
    auto *gr = d.at<defobj_header>(g);
    // The group starts 409 to the left of its query at 16384, and its top is 8192 + 4096 + 6144 =
    // 18432.
    EXPECT_EQ(gr->x, 15975);
    EXPECT_EQ(gr->y, 18432);
    EXPECT_EQ(gr->wd, 9011);
    EXPECT_EQ(gr->ht, 1882);
    EXPECT_EQ(bottoms[0], 18432 + 8026);
    // The second query takes the next slot, 20480 further right.
    EXPECT_EQ(d.at<defobj_header>(q2)->x, 36864);
    ASSERT_EQ(calpnitems(d.rc->ca, placed), 2);
    EXPECT_EQ(calpitem(d.rc->ca, placed, 1), reinterpret_cast<uintptr_t>(q2));
    calpdestroy(d.rc->ca, queries);
    calpdestroy(d.rc->ca, placed);
}

} // namespace
