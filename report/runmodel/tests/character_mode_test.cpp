// Conversion of a report to character cells, and the parameter form's field check.
#include <gtest/gtest.h>

#include "runmodel_fixture.h"

namespace {

// A size passed as 0 selects a default, whatever the definition measured before: here a form of 6
// by 4 inches, at 8192 units to the inch, ends as 80 by 24 cells.
TEST(CharacterMode, WithoutSizesThePageIs80By66AndTheForm80By24)
{
    ModelRun run;
    DefBuilder d;
    d.def.form.form_wid = 6 * 8192;
    d.def.form.form_hgt = 4 * 8192;
    ASSERT_EQ(conv_rescale_report(run.rc, d.def, 0, 0, 0, 0), 0);
    EXPECT_EQ(d.def.layout.page_wid, 80);
    EXPECT_EQ(d.def.layout.page_hgt, 66);
    EXPECT_EQ(d.def.layout.print_wid, 80);
    EXPECT_EQ(d.def.layout.units, DEFUNIT_CHAR);
    EXPECT_EQ(d.def.form.form_wid, 80);
    EXPECT_EQ(d.def.form.form_hgt, 24);
    EXPECT_EQ(d.def.form.units, DEFUNIT_CHAR);
    // The body keeps its share of the page: 7 of 8 inches across, 10 of 11 down.
    EXPECT_EQ(d.def.layout.body_wid, 70);
    EXPECT_EQ(d.def.layout.body_hgt, 60);
    EXPECT_TRUE(d.def.changed);
}

// The builder's page of 8 by 11 inches on 80 by 66 cells gives 10 cells to the inch across and 6
// lines down, so F_WIDE, 2 by 1 inches, becomes 20 by 6. F_NARROW is 10 units wide and tall, about
// a hundredth of a cell, and is raised to 1 by 1.
TEST(CharacterMode, BoxesAreRescaledAndNeverVanish)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &f = d.layout(DEFK_FIELD, "F_NARROW", 4 * 8192, 8192, 10, 10);
    rtm_defobj &w = d.layout(DEFK_FIELD, "F_WIDE", 0, 0, 2 * 8192, 8192);
    // At 40.61 cells across, to 60.61: the nearest cells are 41 and 61.
    rtm_defobj &o = d.layout(DEFK_FIELD, "F_OFF", 4 * 8192 + 500, 0, 2 * 8192, 8192);
    ASSERT_EQ(conv_rescale_report(run.rc, d.def, 80, 66, 0, 0), 0);
    EXPECT_EQ(o.n("X"), 41);
    EXPECT_EQ(o.n("WD"), 20);
    EXPECT_EQ(f.n("X"), 40);
    EXPECT_EQ(f.n("WD"), 1);
    EXPECT_EQ(f.n("HT"), 1);
    EXPECT_EQ(w.n("WD"), 20);
    EXPECT_EQ(w.n("HT"), 6);
}

TEST(CharacterMode, GraphicsBecomeBoxesOnlyWhenTheLayoutAllowsIt)
{
    for (int32_t boxes : {0, 0x200}) {
        ModelRun run;
        DefBuilder d;
        d.def.run_flags = boxes;
        rtm_defobj &image = d.layout(DEFK_BOILERPLATE, "B_LOGO", 0, 0, 8192, 8192);
        image.num["TYPE"] = 51;
        image.text["LINKEDFILE"] = "logo.png";
        // The ids are copied out because the conversion may remove the objects, after which a
        // reference to one must not be used; a lookup by id then gives null.
        const uint32_t image_id = image.item_id;
        d.layout(DEFK_BOILERPLATE, "B_LINE", 0, 8192, 4 * 8192, 0).num["TYPE"] = 2;
        rtm_defobj &doc = d.layout(DEFK_GRAPHICS, "D_CHART", 8192, 8192, 2 * 8192, 2 * 8192);
        const uint32_t doc_id = doc.item_id;
        ASSERT_EQ(conv_rescale_report(run.rc, d.def, 80, 66, 0, 0), 0);
        EXPECT_TRUE(d.def.graphics.empty());
        if (!boxes) {
            EXPECT_EQ(d.def.find(image_id), nullptr);
            EXPECT_EQ(d.def.find(doc_id), nullptr);
            EXPECT_EQ(d.def.boilerplate.size(), 1u);
            // With the flag off the image is gone, so the checks below would dereference a null
            // lookup.
            continue;
        }
        EXPECT_EQ(d.def.find(image_id)->n("TYPE"), 3);
        EXPECT_EQ(d.def.find(image_id)->t("LINKEDFILE"), nullptr);
        // The line, the former image and a new box for the chart make three. The chart's box has
        // an id of its own and is appended last, which is why it is fetched through back().
        ASSERT_EQ(d.def.boilerplate.size(), 3u);
        const rtm_defobj &box = *d.def.find(d.def.boilerplate.back());
        EXPECT_EQ(box.name, "D_CHART");
        EXPECT_EQ(box.n("TYPE"), 3);
        EXPECT_EQ(box.n("X"), 10);
        EXPECT_EQ(box.n("WD"), 20);
        EXPECT_EQ(box.n("MAX_LINES"), -1);
        EXPECT_EQ(d.def.find(doc_id), nullptr);
        // A new box must be entered in the list of layout objects as well as in the boilerplate
        // list.
        EXPECT_NE(std::find(d.def.layout_objects.begin(), d.def.layout_objects.end(), box.item_id),
                  d.def.layout_objects.end());
    }
}

TEST(CharacterMode, FormObjectOnPageTwoMovesToPageOneAndUpByAFormHeight)
{
    ModelRun run;
    DefBuilder d;
    d.def.form.form_wid = 8 * 8192;
    d.def.form.form_hgt = 4 * 8192;
    rtm_defobj &f = d.obj(DEFK_FIELD, "PF_DEPT");
    f.num = {{"X", 0}, {"Y", 5 * 8192}, {"WD", 8192}, {"HT", 1024}, {"PAGE", 2}};
    d.def.form.fields.push_back(f.item_id);
    ASSERT_EQ(conv_rescale_report(run.rc, d.def, 0, 0, 80, 24), 0);
    EXPECT_EQ(f.n("PAGE"), 1);
    EXPECT_EQ(f.n("Y"), 6);  // one inch of a four-inch form on 24 lines
    EXPECT_TRUE(f.marks & 0x10);
}

// The percentage is scaled by 10000, so 50 becomes 500000. The end points are computed from the
// converted boxes: the head covers rows 0 to 5, so its bottom edge is row 5, and the tail starts 2
// inches down, at row 12.
TEST(CharacterMode, AnchorPercentagesBecomeMillionthsAndPointsFollowTheEnds)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &head = d.layout(DEFK_FIELD, "F_HEAD", 0, 0, 8 * 8192, 8192);
    rtm_defobj &tail = d.layout(DEFK_FIELD, "F_TAIL", 0, 2 * 8192, 8192, 8192);
    rtm_defobj &a = d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0);
    a.num = {{"HEAD_ID", head.item_id}, {"HEAD_EDGE", 4}, {"HEAD_PCT", 50},
             {"TAIL_ID", tail.item_id}, {"TAIL_EDGE", 3}, {"TAIL_PCT", 0}};
    ASSERT_EQ(conv_rescale_report(run.rc, d.def, 80, 66, 0, 0), 0);
    EXPECT_EQ(a.n("HEAD_PCT"), 500000);
    EXPECT_EQ(a.n("HEAD_X"), 40);  // halfway along the head's 80 cells
    EXPECT_EQ(a.n("HEAD_Y"), 5);   // its bottom row
    EXPECT_EQ(a.n("TAIL_Y"), 12);
}

TEST(ParameterForm, FieldsMustShowOneLiveParameterEach)
{
    ModelRun run;
    DefBuilder d;
    EXPECT_EQ(pform_validate_fields(run.rc, d.def), 0);
    rtm_defobj &param = d.obj(DEFK_COLUMN, "P_DEPT");
    d.next = 120;
    rtm_defobj &p120 = d.obj(DEFK_COLUMN, "P_JOB");
    auto field = [&](const char *name, int64_t source) -> rtm_defobj & {
        rtm_defobj &f = d.obj(DEFK_FIELD, name);
        f.num["SOURCE_ID"] = source;
        d.def.form.fields.push_back(f.item_id);
        return f;
    };
    // Source 95 is accepted although the test creates no column for it.
    field("PF_SYS", 95);
    field("PF_DEPT", param.item_id);
    EXPECT_EQ(pform_validate_fields(run.rc, d.def), 0);
    field("PF_JOB", p120.item_id);
    rtm_defobj &b = field("PF_JOB2", p120.item_id);
    EXPECT_EQ(pform_validate_fields(run.rc, d.def), 772);
    // Only the number is passed here, so the field names in the text come from what the check left
    // in the run context.
    err_set_pending(run.rc, ERR_KIND_REPORT, 772);
    EXPECT_EQ(run.shown(), "KVX-0772: Fields PF_JOB and PF_JOB2 of the parameter form show the same parameter.");
    // State 0x04 takes the second field out of the check, so the parameter is no longer shown
    // twice.
    b.state = 0x04;
    EXPECT_EQ(pform_validate_fields(run.rc, d.def), 0);
    // Now the parameter itself is marked, and the field left pointing at it counts as showing
    // none.
    p120.state = 0x04;
    EXPECT_EQ(pform_validate_fields(run.rc, d.def), 773);
    err_set_pending(run.rc, ERR_KIND_REPORT, 773);
    EXPECT_EQ(run.shown(), "KVX-0773: Field PF_JOB of the parameter form shows no parameter.");
}

}  // namespace
