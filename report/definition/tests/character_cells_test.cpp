// A report converted to character cells: the default page and form, boxes rescaled to the
// nearest cells and never to nothing, graphics turned into boxes only when the layout allows
// it, form objects moved onto one page, and anchors' ends recomputed.
#include <gtest/gtest.h>

#include "def_fixture.h"

namespace {

constexpr int32_t kInch = 8192;

// The sizes keep the expected values easy to work out: at 80 by 66 the page has ten cells and six
// lines to the inch, and the form's 4 inches on 24 lines are six lines to the inch too. Changing a
// size here shifts the numbers the tests below expect.
struct Cells : DefRun {
    Cells()
    {
        layout()->page_wid = 8 * kInch;
        layout()->page_hgt = 11 * kInch;
        form()->form_wid = 6 * kInch;
        form()->form_hgt = 4 * kInch;
    }
    defobj_module *mod() { return at<defobj_module>(module); }
    defobj_layout *layout() { return at<defobj_layout>(mod()->layout); }
    defobj_param_form *form() { return at<defobj_param_form>(mod()->param_form); }
    // The list is taken by reference because a slot without objects may still be null, and the
    // list created for it has to land in the layout or form itself, not in a local copy.
    void add_to(ca_list *&list, defhandle *h)
    {
        if (!list)
            list = calpcreate(rc->ca, 0, nullptr);
        calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(h));
    }
    // An object of the layout in the list of its kind, at (x, y) of size wd x ht.
    defhandle *placed(int32_t kind, const char *name, int32_t list, int32_t x, int32_t y, int32_t wd, int32_t ht)
    {
        defhandle *h = create(kind, name);
        auto *o = at<defobj_header>(h);
        o->x = x, o->y = y, o->wd = wd, o->ht = ht;
        // The object goes into the list of its kind and into the list of all objects, so the
        // layout is consistent whichever of the two is walked.
        add_to(layout()->lists[list], h);
        add_to(layout()->lists[DEFLAYOUT_ALL], h);
        return h;
    }
    defobj_header *header(defhandle *h) { return at<defobj_header>(h); }
    uint32_t stored(defobj_header *o, const char *column)
    {
        uint32_t v = 0;
        defobj_stored_int_get(rc, o, column, &v);
        return v;
    }
    // Handles are compared, not names or contents, so an object replaced by another of the same
    // name does not count as present. A null list holds nothing.
    bool in(ca_list *list, defhandle *h)
    {
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
            if (reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)) == h)
                return true;
        return false;
    }
};

TEST(CharacterCells, WithoutSizesThePageIs80By66AndTheForm80By24)
{
    Cells d;
    // The four numbers are the page's columns and lines, then the form's; a zero asks for the
    // default.
    conv_rescale_report(d.rc, d.module, 0, 0, 0, 0);
    ASSERT_TRUE(d.messages().empty());
    EXPECT_EQ(d.layout()->page_wid, 80);
    EXPECT_EQ(d.layout()->page_hgt, 66);
    EXPECT_EQ(d.stored(&d.layout()->h, "PRINT_WID"), 80u);
    EXPECT_EQ(d.layout()->units, DEFUNIT_CHAR);
    EXPECT_EQ(d.form()->form_wid, 80);
    EXPECT_EQ(d.form()->form_hgt, 24);
    EXPECT_EQ(d.form()->units, DEFUNIT_CHAR);
}

TEST(CharacterCells, BoxesGoToTheNearestCellsAndNeverVanish)
{
    Cells d;
    defhandle *narrow = d.placed(DEFK_FIELD, "F_NARROW", DEFLAYOUT_FIELDS, 4 * kInch, kInch, 10, 10);
    defhandle *wide = d.placed(DEFK_FIELD, "F_WIDE", DEFLAYOUT_FIELDS, 0, 0, 2 * kInch, kInch);
    // From 40.61 cells across to 60.61: the nearest cells are 41 and 61.
    defhandle *off = d.placed(DEFK_FIELD, "F_OFF", DEFLAYOUT_FIELDS, 4 * kInch + 500, 0, 2 * kInch, kInch);
    conv_rescale_report(d.rc, d.module, 80, 66, 0, 0);
    ASSERT_TRUE(d.messages().empty());
    EXPECT_EQ(d.header(off)->x, 41);
    EXPECT_EQ(d.header(off)->wd, 20);
    EXPECT_EQ(d.header(narrow)->x, 40);
    // Ten units are about 0.012 of a cell across and 0.007 of a line down. Rounding alone would
    // give 0, so the size is held at 1.
    EXPECT_EQ(d.header(narrow)->wd, 1);
    EXPECT_EQ(d.header(narrow)->ht, 1);
    // Two inches are 16384 units, and 16384 / 819.2 is 20 cells; one inch down is 6 lines.
    EXPECT_EQ(d.header(wide)->wd, 20);
    EXPECT_EQ(d.header(wide)->ht, 6);
}

TEST(CharacterCells, GraphicsBecomeBoxesOnlyWhenTheLayoutAllowsIt)
{
    // The same report is converted with the flag clear and then set. Each pass builds its own run,
    // since conversion changes the objects in place.
    for (uint32_t boxes : {0u, 0x200u}) {
        SCOPED_TRACE(boxes);
        Cells d;
        defobj_stored_int_set(d.rc, &d.layout()->h, "RUN_FLAGS", boxes);
        defhandle *image = d.placed(DEFK_BOILERPLATE, "B_LOGO", DEFLAYOUT_BOILERPLATE, 0, 0, kInch, kInch);
        auto *b = d.at<defobj_boilerplate>(image);
        b->type = 51;
        b->linkedfile = defmem_strdup(d.rc, "logo.png");
        // The line has no height, so it also checks the minimum of one cell. Its type is not a
        // graphic one, and it stays in the layout on both passes.
        defhandle *line = d.placed(DEFK_BOILERPLATE, "B_LINE", DEFLAYOUT_BOILERPLATE, 0, kInch, 4 * kInch, 0);
        d.at<defobj_boilerplate>(line)->type = 2;
        defhandle *chart = d.placed(DEFK_GRAPHICS, "D_CHART", DEFLAYOUT_GRAPHICS, kInch, kInch, 2 * kInch, 2 * kInch);
        conv_rescale_report(d.rc, d.module, 80, 66, 0, 0);
        ASSERT_TRUE(d.messages().empty());
        ca_list *boilerplate = d.layout()->lists[DEFLAYOUT_BOILERPLATE];
        // The graphics list is emptied either way; the flag decides only whether a box takes the
        // chart's place.
        EXPECT_EQ(calpnitems(d.rc->ca, d.layout()->lists[DEFLAYOUT_GRAPHICS]), 0);
        EXPECT_TRUE(d.in(boilerplate, line));
        EXPECT_EQ(d.header(line)->ht, 1);
        if (!boxes) {
            EXPECT_FALSE(d.in(boilerplate, image));
            // Without the flag the image is dropped and just the line is left.
            EXPECT_EQ(calpnitems(d.rc->ca, boilerplate), 1);
            EXPECT_EQ(defobj_find_by_name(d.rc, d.module, DEFK_BOILERPLATE, "D_CHART"), nullptr);
            continue;
        }
        EXPECT_TRUE(d.in(boilerplate, image));
        // The image keeps its handle and is turned into a box in place, losing its linked file.
        // The chart instead gets a new boilerplate object, which takes over its name.
        EXPECT_EQ(d.at<defobj_boilerplate>(image)->type, 3);
        EXPECT_EQ(d.at<defobj_boilerplate>(image)->linkedfile, nullptr);
        // The three are the image, the line and the chart's new box, which is read below as the
        // last item. The count is asserted first so that the index is known to be valid.
        ASSERT_EQ(calpnitems(d.rc->ca, boilerplate), 3);
        auto *box = d.at<defobj_boilerplate>(
            reinterpret_cast<defhandle *>(calpitem(d.rc->ca, boilerplate, calpnitems(d.rc->ca, boilerplate) - 1)));
        EXPECT_EQ(defmem_text(d.rc, box->h.name), "D_CHART");
        EXPECT_EQ(box->type, 3);
        // The chart began one inch across and was two inches wide, which gives cell 10 and a width
        // of 20.
        EXPECT_EQ(box->h.x, 10);
        EXPECT_EQ(box->h.wd, 20);
        EXPECT_EQ(box->max_lines, -1);
        EXPECT_FALSE(d.in(d.mod()->kind_lists[DEFK_GRAPHICS], chart));
    }
}

TEST(CharacterCells, AFormObjectOnPageTwoMovesToPageOneAndUpByAFormHeight)
{
    Cells d;
    defhandle *f = d.create(DEFK_FIELD, "PF_DEPT");
    auto *o = d.header(f);
    // Five inches down is past the end of a 4 inch form, so the object's position runs on from the
    // first page: taking off one form height leaves one inch.
    o->x = 0, o->y = 5 * kInch, o->wd = kInch, o->ht = 1024, o->page = 2;
    d.add_to(d.form()->lists[DEFFORM_FIELDS], f);
    d.add_to(d.form()->lists[DEFFORM_ALL], f);
    conv_rescale_report(d.rc, d.module, 0, 0, 80, 24);
    ASSERT_TRUE(d.messages().empty());
    EXPECT_EQ(d.header(f)->page, 1);
    EXPECT_EQ(d.header(f)->y, 6);  // one inch of a four-inch form on 24 lines
    EXPECT_TRUE(d.header(f)->marks & 0x10);
}

TEST(CharacterCells, AnchorPercentagesBecomeMillionthsAndPointsFollowTheEnds)
{
    Cells d;
    defhandle *head = d.placed(DEFK_FIELD, "F_HEAD", DEFLAYOUT_FIELDS, 0, 0, 8 * kInch, kInch);
    defhandle *tail = d.placed(DEFK_FIELD, "F_TAIL", DEFLAYOUT_FIELDS, 0, 2 * kInch, kInch, kInch);
    defhandle *a = d.create(DEFK_ANCHOR);
    d.add_to(d.layout()->lists[DEFLAYOUT_ANCHORS], a);
    auto *anchor = d.at<defobj_anchor>(a);
    anchor->head_id = d.header(head)->item_id;
    // The anchor refers to its two ends by item id, so both fields must exist before it is filled
    // in.
    for (auto [column, value] : std::vector<std::pair<const char *, uint32_t>>{
             {"TAIL_ID", d.header(tail)->item_id}, {"HEAD_EDGE", 4}, {"HEAD_PCT", 50}, {"TAIL_EDGE", 3}, {"TAIL_PCT", 0}})
        defobj_stored_int_set(d.rc, &anchor->h, column, value);
    conv_rescale_report(d.rc, d.module, 80, 66, 0, 0);
    ASSERT_TRUE(d.messages().empty());
    // 50 percent is stored as 50 x 10000, so that 1000000 stands for the whole edge.
    EXPECT_EQ(d.stored(&anchor->h, "HEAD_PCT"), 500000u);
    // The points are pairs of x and y, so two points are four numbers. Reading p[3] below relies
    // on this count.
    ASSERT_EQ(anchor->num_points, 2);
    const auto *p = static_cast<const int32_t *>(defmem_lock(d.rc, anchor->points));
    EXPECT_EQ(p[0], 40);  // halfway along the head's 80 cells
    // The head is one inch high and starts at row 0, so it covers rows 0 to 5.
    EXPECT_EQ(p[1], 5);   // its bottom row
    EXPECT_EQ(p[3], 12);  // the tail's top row
    defmem_unlock(d.rc, anchor->points);
}

} // namespace
