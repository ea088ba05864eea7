// Layout objects ordered for formatting (enclosure, explicit and implicit anchors, page
// regions), and matrix layouts expanded into their generated grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "runmodel_fixture.h"
#include "k25_messages.h"

namespace {

// Builds small layout definitions by hand, runs the ordering or the matrix expansion over them and
// checks what the pass wrote back. Both passes return 0 or a message number and leave their
// results in the definition itself: child and enclosed lists in placement, the objects that hang
// from no other in regions, and generated objects marked RTM_STATE_TEMPORARY. Helpers turn ids
// into names so that expectations read as text. Generated objects stay until
// defmod_purge_marked_objects takes them out, so checks on them come before the purge. With mode
// left at 0, ordering also makes implicit anchors.
int32_t order(ModelRun &run, DefBuilder &d, int32_t mode = 0)
{
    return layout_order_objects(run.rc, d.def, mode, 1);
}

// Keeps the order of the ids, so comparing the result checks sequence as well as membership. Each
// id must exist in the definition, because the result of find is dereferenced at once.
std::vector<std::string> names_of(DefBuilder &d, const std::vector<uint32_t> &ids)
{
    std::vector<std::string> out;
    for (uint32_t id : ids)
        out.push_back(d.def.find(id)->name);
    return out;
}

// The anchors made for the run: head name, tail name and head edge.
std::vector<std::string> implicit_anchors(DefBuilder &d)
{
    std::vector<std::string> out;
    for (uint32_t a : d.def.anchors) {
        // Anchors that a test adds itself lack the temporary bit and are skipped. The rest come
        // out in the order of def.anchors, so the expected lists also pin the order in which
        // anchors were made.
        const rtm_defobj &o = *d.def.find(a);
        if (o.state & RTM_STATE_TEMPORARY)
            out.push_back(d.def.find(static_cast<uint32_t>(o.n("HEAD_ID")))->name + ">" +
                          d.def.find(static_cast<uint32_t>(o.n("TAIL_ID")))->name + "@" + std::to_string(o.n("HEAD_EDGE")));
    }
    return out;
}

TEST(LayoutOrder, ObjectsBelowAGrowingFrameArePushedNearestFirst)
{
    ModelRun run;
    DefBuilder d;
    // The bottom edge is at 0 + 100 = 100. F_FAR at 130 is 30 below it, F_NEAR at 100 is 0 below
    // it, and F_OVER at 99 overlaps it by one unit. F_FAR is added before F_NEAR, so list order
    // alone could not give the expected result.
    d.layout(DEFK_FRAME, "M_TOP", 0, 0, 1000, 100).num["FORMATFLAG"] = 0x04;
    d.layout(DEFK_FIELD, "F_FAR", 0, 130, 100, 10);
    d.layout(DEFK_FIELD, "F_NEAR", 200, 100, 100, 10);  // touching: distance 0
    d.layout(DEFK_FIELD, "F_OVER", 400, 99, 100, 10);   // starts one unit above the bottom
    ASSERT_EQ(order(run, d), 0) << run.shown();
    // layout_objects follows the order of the layout calls, so index 0 is M_TOP.
    const uint32_t top = d.def.layout_objects[0];
    EXPECT_EQ(names_of(d, d.def.placement[top].children), (std::vector<std::string>{"F_NEAR", "F_FAR"}));
    EXPECT_EQ(implicit_anchors(d), (std::vector<std::string>{"M_TOP>F_NEAR@4", "M_TOP>F_FAR@4"}));
    // A pushed object hangs from its pusher and leaves the region's list. F_OVER is not pushed, so
    // it stays there beside M_TOP.
    EXPECT_EQ(names_of(d, d.def.regions[0]), (std::vector<std::string>{"M_TOP", "F_OVER"}));
    // Mode 2 orders without making anchors.
    DefBuilder again;
    again.layout(DEFK_FRAME, "M_TOP", 0, 0, 1000, 100).num["FORMATFLAG"] = 0x04;
    again.layout(DEFK_FIELD, "F_FAR", 0, 130, 100, 10);
    ASSERT_EQ(order(run, again, 2), 0);
    EXPECT_TRUE(implicit_anchors(again).empty());
    // The child link is still recorded in mode 2; what is missing is the anchor object that mode 0
    // would add for it.
    EXPECT_EQ(again.def.placement[again.def.layout_objects[0]].children.size(), 1u);
}

TEST(LayoutOrder, EqualGapsGoInListOrder)
{
    ModelRun run;
    DefBuilder d;
    // Both fields start 120 - 100 = 20 below the frame, so distance cannot separate them and the
    // one added first has to come first.
    d.layout(DEFK_FRAME, "M_TOP", 0, 0, 1000, 100).num["FORMATFLAG"] = 0x04;
    d.layout(DEFK_FIELD, "F_A", 0, 120, 100, 10);
    d.layout(DEFK_FIELD, "F_B", 300, 120, 100, 10);
    ASSERT_EQ(order(run, d), 0);
    EXPECT_EQ(implicit_anchors(d), (std::vector<std::string>{"M_TOP>F_A@4", "M_TOP>F_B@4"}));
}

TEST(LayoutOrder, QuarterTurnedTextWithHorizontalElasticityPushesDown)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &b = d.layout(DEFK_BOILERPLATE, "B_ROT", 0, 0, 100, 100);
    // Both fields lie 50 units away, F_BELOW under the bottom edge and F_RIGHT beyond the right
    // edge. The turn makes the horizontal flag act downwards, so F_BELOW gets an anchor and
    // F_RIGHT gets none.
    b.num["ROTANGLE"] = 5760;
    b.num["FORMATFLAG"] = 0x01;
    d.layout(DEFK_FIELD, "F_BELOW", 0, 150, 100, 10);
    d.layout(DEFK_FIELD, "F_RIGHT", 150, 0, 100, 10);
    ASSERT_EQ(order(run, d), 0);
    EXPECT_EQ(implicit_anchors(d), (std::vector<std::string>{"B_ROT>F_BELOW@4"}));
}

TEST(LayoutOrder, TheFrameDrawnLastAmongThoseEnclosingAnObjectEnclosesIt)
{
    ModelRun run;
    DefBuilder d;
    d.layout(DEFK_FRAME, "M_OUTER", 0, 0, 1000, 1000);
    d.layout(DEFK_FRAME, "M_INNER", 100, 100, 500, 500);
    // The field covers 200 to 250 on both axes, which lies inside M_OUTER (0 to 1000) and also
    // inside M_INNER (100 to 600). M_INNER was added later, so it wins.
    d.layout(DEFK_FIELD, "F_IN", 200, 200, 50, 50);
    ASSERT_EQ(order(run, d), 0);
    EXPECT_EQ(names_of(d, d.def.placement[d.def.layout_objects[1]].enclosed), (std::vector<std::string>{"F_IN"}));
    // The enclosed list holds direct contents: F_IN is reached through M_INNER and must not be
    // repeated here.
    EXPECT_EQ(names_of(d, d.def.placement[d.def.layout_objects[0]].enclosed), (std::vector<std::string>{"M_INNER"}));
    EXPECT_EQ(names_of(d, d.def.regions[0]), (std::vector<std::string>{"M_OUTER"}));
}

TEST(LayoutOrder, ExplicitAnchorFaults)
{
    {
        ModelRun run;
        DefBuilder d;
        // These references are read after further objects have been added, so the definition's
        // object store must keep its elements in place as it grows.
        rtm_defobj &a = d.layout(DEFK_FIELD, "F_A", 0, 0, 10, 10);
        rtm_defobj &b = d.layout(DEFK_FIELD, "F_B", 0, 50, 10, 10);
        rtm_defobj &c = d.layout(DEFK_FIELD, "F_C", 0, 90, 10, 10);
        d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0).num = {{"HEAD_ID", a.item_id}, {"TAIL_ID", c.item_id}};
        // F_C is now the tail of two anchors with different heads. An object takes its position
        // from one anchor, so ordering stops with an error rather than choosing between F_A and
        // F_B.
        d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0).num = {{"HEAD_ID", b.item_id}, {"TAIL_ID", c.item_id}};
        EXPECT_EQ(order(run, d), K25_OBJECT_CANNOT_BE_END_OF_TWO);
        EXPECT_EQ(run.shown(), "KVX-1206: An object cannot be the end of two anchors.");
    }
    {
        ModelRun run;
        DefBuilder d;
        rtm_defobj &f = d.layout(DEFK_FRAME, "M_BOX", 0, 0, 100, 100);
        rtm_defobj &in = d.layout(DEFK_FIELD, "F_IN", 10, 10, 10, 10);
        d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0).num = {{"HEAD_ID", f.item_id}, {"TAIL_ID", in.item_id}};
        // The second anchor reverses the first. Each object is a tail just once, so the two-anchor
        // fault cannot arise and the loop is what gets reported.
        d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0).num = {{"HEAD_ID", in.item_id}, {"TAIL_ID", f.item_id}};
        EXPECT_EQ(order(run, d), K25_ANCHOR_WOULD_MAKE_LOOP_OBJECT_CANNOT);
        EXPECT_EQ(run.shown(), "KVX-1205: Anchor would make a loop: an object cannot be anchored below itself.");
    }
}

TEST(LayoutOrder, OverlappingFramesAreReportedOnlyWithWarningsOn)
{
    // The loop value serves as the setting and as the expected number of warnings, 0 or 1.
    for (int warnings : {0, 1}) {
        ModelRun run;
        DefBuilder d;
        d.def.warnings = warnings;
        d.layout(DEFK_FRAME, "M_A", 0, 0, 100, 100);
        // The frames share the square from 50 to 100 on both axes and neither encloses the other.
        // That is a warning and not an error, so ordering returns 0 with either setting.
        d.layout(DEFK_FRAME, "M_B", 50, 50, 100, 100);
        ASSERT_EQ(order(run, d), 0);
        // This has to be an ASSERT, because the checks below index element 0.
        ASSERT_EQ(d.def.layout_warnings.size(), static_cast<size_t>(warnings));
        if (warnings) {
            // The arguments follow list order: the frame added first is arg0.
            EXPECT_EQ(d.def.layout_warnings[0].number, 1305);
            EXPECT_EQ(d.def.layout_warnings[0].arg0, "M_A");
            EXPECT_EQ(d.def.layout_warnings[0].arg1, "M_B");
        }
    }
}

// A server's jobs each order a copy of the definition it keeps for the report file: what one
// job's ordering writes into its objects' columns (FORMATFLAG, DISP_ORDER, the anchors made)
// stays in that copy, and the next copy orders as the first did.
TEST(LayoutOrder, OrderingACopyLeavesTheKeptDefinitionAsItWas)
{
    ModelRun run;
    DefBuilder kept;
    kept.layout(DEFK_FRAME, "M_TOP", 0, 0, 1000, 100).num["FORMATFLAG"] = 0x04;
    kept.layout(DEFK_FIELD, "F_FAR", 0, 130, 100, 10);
    kept.layout(DEFK_FIELD, "F_NEAR", 200, 100, 100, 10);
    // Takes a snapshot by value of the number and text columns of every object. State bits,
    // placement and the anchor list are not part of it, so the comparisons below speak for columns
    // and for the set of objects.
    auto columns = [](const rtm_definition &def) {
        std::vector<std::pair<std::map<std::string, int64_t, std::less<>>, std::map<std::string, std::string, std::less<>>>>
            out;
        for (const auto &[id, o] : def.objects)
            out.emplace_back(o.num.get(), o.text.get());
        return out;
    };
    const auto before = columns(kept.def);
    std::vector<std::string> anchors[2];
    // The reference fills one array slot per pass. Both jobs start from kept, so anything the
    // first job leaked into it would show up in the second job's anchors.
    for (auto &made : anchors) {
        DefBuilder job;
        job.def = kept.def;
        ASSERT_EQ(order(run, job), 0) << run.shown();
        made = implicit_anchors(job);
        // Guards against an empty proof: the ordering must really have changed the copy, or
        // finding kept unchanged would mean nothing.
        EXPECT_NE(columns(job.def), before);
    }
    EXPECT_EQ(columns(kept.def), before);
    EXPECT_EQ(anchors[0], anchors[1]);
    EXPECT_EQ(anchors[0], (std::vector<std::string>{"M_TOP>F_NEAR@4", "M_TOP>F_FAR@4"}));
    // Each way of changing a copy's columns leaves the original's.
    rtm_defobj original;
    original.num = {{"X", 1}, {"Y", 2}};
    original.text = {{"NAME", "A"}};
    // Covers overwriting a key, adding one, erasing one, clearing a map and assigning a whole map.
    // If columns are shared between copies, each of these routes has to detach the copy before it
    // writes.
    const std::vector<std::function<void(rtm_defobj &)>> changes = {
        [](rtm_defobj &o) { o.num["X"] = 9; },
        [](rtm_defobj &o) { o.num["Z"] = 3; },
        [](rtm_defobj &o) { o.num.erase("Y"); },
        [](rtm_defobj &o) { o.text.clear(); },
        [](rtm_defobj &o) { o.text = {{"NAME", "B"}}; },
    };
    for (const auto &change : changes) {
        // A new copy for each change keeps the effects from adding up, so a failure belongs to one
        // kind of change.
        rtm_defobj copy = original;
        change(copy);
        // Each change touches either num or text, so it is enough that one of the two differs.
        EXPECT_FALSE(copy.num == original.num && copy.text == original.text);
        EXPECT_EQ(original.n("X"), 1);
        EXPECT_EQ(original.n("Y"), 2);
        // The size check catches a leaked "Z", which reading X and Y alone would miss.
        EXPECT_EQ(original.num.size(), 2u);
        EXPECT_STREQ(original.t("NAME"), "A");
    }
}

TEST(LayoutOrder, PurgeTakesTheRunsAnchorsOutAgain)
{
    ModelRun run;
    DefBuilder d;
    d.layout(DEFK_FRAME, "M_TOP", 0, 0, 1000, 100).num["FORMATFLAG"] = 0x04;
    d.layout(DEFK_FIELD, "F_A", 0, 120, 100, 10);
    const size_t before = d.def.objects.size();
    ASSERT_EQ(order(run, d), 0);
    // The one extra object is the anchor M_TOP>F_A, made for the gap of 20.
    EXPECT_EQ(d.def.objects.size(), before + 1);
    defmod_purge_marked_objects(d.def);
    EXPECT_EQ(d.def.objects.size(), before);
    EXPECT_TRUE(d.def.anchors.empty());
    // Purging removes the anchor object and its entry in def.anchors, but the child link in
    // placement survives.
    EXPECT_TRUE(d.def.placement[d.def.layout_objects[0]].children.size() == 1);
}

// ---- Matrix expansion ------------------------------------------------------------------------------

// Down and across frames over the groups of two queries, and matrices crossing them.
struct Grid {
    DefBuilder d;
    // Both pointers lead into d, so a Grid must not be copied: the copy's pointers would still
    // name the first Grid's objects.
    rtm_defobj *q1, *q2;
    std::vector<uint32_t> down_groups, across_groups;
    Grid()
    {
        // Two separate queries keep down and across groups in different hierarchies; a matrix
        // whose frames share one hierarchy is refused.
        q1 = &d.query("Q_ROWS", "select a from t", {"a"});
        q2 = &d.query("Q_COLS", "select b from u", {"b"});
    }
    // Makes the group first, under q1 for a down frame or q2 for an across frame, and then a frame
    // that repeats over it. Call order matters, since it sets the order of the frames in the
    // layout list.
    rtm_defobj &repeating(const std::string &name, bool down, int32_t x, int32_t y, int32_t wd, int32_t ht)
    {
        rtm_defobj &g = d.group(down ? *q1 : *q2, "G_" + name);
        rtm_defobj &f = d.layout(DEFK_FRAME, name, x, y, wd, ht);
        f.num["DIRECTION"] = down ? 1 : 4;
        f.num["GROUP_ID"] = g.item_id;
        return f;
    }
    // Places the matrix where the frames cross: x and width from the across frame, y and height
    // from the down frame. Down 0,100 1000x200 with across 200,100 500x200 gives 200,100 500x200.
    rtm_defobj &matrix(const std::string &name, const rtm_defobj &down, const rtm_defobj &across)
    {
        rtm_defobj &m = d.layout(DEFK_MATRIX, name, across.n("X"), down.n("Y"), across.n("WD"), down.n("HT"));
        m.num["DOWN_ID"] = down.item_id;
        m.num["ACROSS_ID"] = across.item_id;
        return m;
    }
    // Selects by the temporary bit because a copy keeps its source's name. The pointers lead into
    // the definition, so use them before a purge.
    std::vector<const rtm_defobj *> generated(int32_t kind)
    {
        std::vector<const rtm_defobj *> out;
        for (const auto &[id, o] : d.def.objects)
            if (o.kind == kind && (o.state & RTM_STATE_TEMPORARY))
                out.push_back(&o);
        return out;
    }
};

TEST(MatrixExpansion, OneDownAndANarrowerAcrossFrameGiveACopyACellAndAFiller)
{
    ModelRun run;
    Grid g;
    rtm_defobj &down = g.repeating("R_DOWN", true, 0, 100, 1000, 200);
    rtm_defobj &across = g.repeating("R_ACROSS", false, 200, 100, 500, 200);
    g.matrix("X_1", down, across);
    ASSERT_EQ(matrix_expand_layout(run.rc, g.d.def), 0) << run.shown();
    std::vector<std::string> frames;
    for (const rtm_defobj *f : g.generated(DEFK_FRAME))
        frames.push_back(f->name + " " + std::to_string(f->n("X")) + "," + std::to_string(f->n("Y")) + " " +
                         std::to_string(f->n("WD")) + "x" + std::to_string(f->n("HT")) + " dir " +
                         std::to_string(f->n("DIRECTION")));
    // The across frame ends at 200 + 500 = 700 and the down frame at 1000, which leaves a filler
    // 300 wide starting at 700. Copies carry 4096 on top of their source's DIRECTION: 1 becomes
    // 4097 and 4 becomes 4100.
    EXPECT_EQ(frames, (std::vector<std::string>{"R_DOWN 0,100 1000x200 dir 4097", "R_ACROSS 200,100 500x200 dir 4100",
                                                "CR_frame 700,100 300x200 dir 0"}));
    // The grid's frames carry flags byte 0x10; the innermost down copy measures its records.
    const auto made = g.generated(DEFK_FRAME);
    EXPECT_EQ(made[0]->flags, 0x10);
    EXPECT_TRUE(made[0]->state & 0x40);
    EXPECT_EQ(made[1]->flags, 0x10);
    EXPECT_FALSE(made[1]->state & 0x40);
    EXPECT_EQ(made[2]->flags, 0);
    // Three generated frames need two anchors: the down copy is the root, and the cell and the
    // filler each hang from an anchor.
    EXPECT_EQ(g.generated(DEFK_ANCHOR).size(), 2u);
    EXPECT_TRUE(down.state & 0x10);
    EXPECT_TRUE(across.state & 0x10);
    // The copies stand before their sources in display order, the filler after its cell's.
    std::vector<std::string> order = names_of(g.d, g.d.def.layout_objects);
    EXPECT_EQ(order, (std::vector<std::string>{"R_DOWN", "R_DOWN", "R_ACROSS", "R_ACROSS", "CR_frame", "X_1"}));
}

// A cell takes its matrix's look; a part the matrix leaves empty comes from the across frame.
// A filler shows no line or fill. The tags made for those looks leave with the run's other
// objects.
TEST(MatrixExpansion, CellsTakeTheLookOfTheirMatrixFilledInFromTheAcrossFrame)
{
    ModelRun run;
    Grid g;
    rtm_defobj &down = g.repeating("R_DOWN", true, 0, 100, 1000, 200);
    rtm_defobj &across = g.repeating("R_ACROSS", false, 200, 100, 500, 200);
    rtm_defobj &m = g.matrix("X_1", down, across);
    rtm_defobj &matrix_tag = g.d.def.tags[900];
    // LINEPAT 255 marks the line part as empty while the fill part is set, so the cell should take
    // its line from the across frame and keep this fill.
    matrix_tag.num = {{"ITEMID", 900}, {"LINEPAT", 255}, {"LINEFORE", 0}, {"LINEBACK", 0},
                      {"FILLPAT", 3},  {"FILLFORE", 7},  {"FILLBACK", 1}};
    matrix_tag.text = {{"CM_TEXT", "plain"}};
    rtm_defobj &across_tag = g.d.def.tags[901];
    across_tag.num = {{"ITEMID", 901},  {"LINEPAT", 1},  {"LINEFORE", 4}, {"LINEBACK", 5},
                      {"FILLPAT", 255}, {"FILLFORE", 0}, {"FILLBACK", 0}};
    rtm_defobj &down_tag = g.d.def.tags[902];
    down_tag.num = {{"ITEMID", 902}, {"LINEPAT", 2}, {"LINEFORE", 1}, {"FILLPAT", 4}, {"FILLFORE", 3}};
    m.num["TAG"] = 900;
    across.num["TAG"] = 901;
    down.num["TAG"] = 902;
    ASSERT_EQ(matrix_expand_layout(run.rc, g.d.def), 0) << run.shown();
    const rtm_defobj *cell = nullptr, *filler = nullptr;
    for (const rtm_defobj *f : g.generated(DEFK_FRAME)) {
        // The search covers generated frames alone; the source frame is also called R_ACROSS and
        // carries the across tag unchanged.
        if (f->name == "R_ACROSS")
            cell = f;
        if (f->name == "CR_frame")
            filler = f;
    }
    ASSERT_NE(cell, nullptr);
    // The filler beside the cell has the down frame's look without its line and fill.
    ASSERT_NE(filler, nullptr);
    const rtm_defobj &blank = g.d.def.tags.at(static_cast<uint32_t>(filler->n("TAG")));
    EXPECT_EQ(blank.n("LINEPAT"), 255);
    EXPECT_EQ(blank.n("FILLPAT"), 255);
    // The fill colour of the down frame's tag is still there, which shows that the filler's tag
    // started from that tag and had just its patterns blanked.
    EXPECT_EQ(blank.n("FILLFORE"), 3);
    const uint32_t tag = static_cast<uint32_t>(cell->n("TAG"));
    ASSERT_EQ(g.d.def.tags.count(tag), 1u);
    const rtm_defobj &look = g.d.def.tags.at(tag);
    // The line part moves as a whole: pattern and both colours are the across frame's 1, 4 and 5,
    // not its pattern joined to the matrix's zero colours.
    EXPECT_EQ(look.n("LINEPAT"), 1);
    EXPECT_EQ(look.n("LINEFORE"), 4);
    EXPECT_EQ(look.n("LINEBACK"), 5);
    EXPECT_EQ(look.n("FILLPAT"), 3);
    EXPECT_EQ(look.n("FILLFORE"), 7);
    EXPECT_STREQ(look.t("CM_TEXT"), "plain");
    defmod_purge_marked_objects(g.d.def);
    // The three left are the tags set up above, 900 to 902.
    EXPECT_EQ(g.d.def.tags.size(), 3u);
}

TEST(MatrixExpansion, MatricesSharingFramesFormOneCrossTab)
{
    ModelRun run;
    Grid g;
    rtm_defobj &d1 = g.repeating("R_D1", true, 0, 200, 1000, 800);
    rtm_defobj &d2 = g.repeating("R_D2", true, 0, 400, 1000, 400);
    rtm_defobj &a1 = g.repeating("R_A1", false, 200, 0, 800, 1000);
    rtm_defobj &a2 = g.repeating("R_A2", false, 400, 0, 400, 1000);
    // X_1 and X_2 share R_D1, and X_2 and X_3 share R_A2, so the three are linked even though X_1
    // and X_3 have no frame in common. R_D2 lies inside R_D1 and R_A2 inside R_A1, as the
    // expansion demands.
    rtm_defobj &m1 = g.matrix("X_1", d1, a1);
    rtm_defobj &m2 = g.matrix("X_2", d1, a2);
    rtm_defobj &m3 = g.matrix("X_3", d2, a2);
    ASSERT_EQ(matrix_expand_layout(run.rc, g.d.def), 0) << run.shown();
    // The matrix of the two outermost frames stays without the bit that the other two receive.
    EXPECT_FALSE(m1.state & 0x10);
    EXPECT_TRUE(m2.state & 0x10);
    EXPECT_TRUE(m3.state & 0x10);
    // Two down copies; cells in the bands above each down frame, below the inner one and in
    // the innermost band, two across frames each; fillers left and right of the across frames.
    size_t copies = 0, cells = 0, fillers = 0;
    for (const rtm_defobj *f : g.generated(DEFK_FRAME)) {
        if (f->name == "R_D1" || f->name == "R_D2")
            ++copies;
        else if (f->name == "R_A1" || f->name == "R_A2")
            ++cells;
        else if (f->name.rfind("CR_frame", 0) == 0)
            ++fillers;
    }
    EXPECT_EQ(copies, 2u);
    // The bands run from 0 to 200, 200 to 400, 400 to 800 and 800 to 1000; four bands with two
    // across frames each give 8.
    EXPECT_EQ(cells, 8u);
    EXPECT_EQ(fillers, 7u);
    // One anchor for each generated frame except the outermost down copy: 1 + 8 + 7 = 16.
    EXPECT_EQ(g.generated(DEFK_ANCHOR).size(), copies - 1 + cells + fillers);
}

TEST(MatrixExpansion, RefusalsNameTheirObjects)
{
    struct Case {
        const char *what;
        std::function<void(Grid &)> build;
        int32_t expected;
        const char *text;
    } cases[] = {
        {"across frames not nested",
         [](Grid &g) {
             rtm_defobj &d = g.repeating("R_D", true, 0, 200, 1000, 400);
             rtm_defobj &a1 = g.repeating("R_A1", false, 200, 0, 300, 1000);
             // R_A1 covers 200 to 500 and R_A2 covers 600 to 900, so neither holds the other.
             // Sharing R_D puts both in one cross tab, where the across frames have to nest.
             rtm_defobj &a2 = g.repeating("R_A2", false, 600, 0, 300, 1000);
             g.matrix("X_1", d, a1);
             g.matrix("X_2", d, a2);
         },
         K25_OBJECT_MUST_LIE_INSIDE_OBJECT, "KVX-1212: Object R_A2 must lie inside object R_A1."},
        {"matrix used by an anchor",
         [](Grid &g) {
             rtm_defobj &d = g.repeating("R_D", true, 0, 200, 1000, 400);
             rtm_defobj &a = g.repeating("R_A", false, 200, 0, 300, 1000);
             rtm_defobj &m = g.matrix("X_1", d, a);
             rtm_defobj &f = g.d.layout(DEFK_FIELD, "F_1", 0, 0, 10, 10);
             g.d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0).num = {{"HEAD_ID", m.item_id}, {"TAIL_ID", f.item_id}};
         },
         K25_MATRIX_CANNOT_BE_END_OF_ANCHOR, "KVX-1209: Matrix X_1 cannot be the end of an anchor."},
        {"down frame after the across frame",
         [](Grid &g) {
             // The across frame is deliberately made first here; the geometry matches the other
             // cases, so the order of the calls is what triggers the refusal.
             rtm_defobj &a = g.repeating("R_A", false, 200, 0, 300, 1000);
             rtm_defobj &d = g.repeating("R_D", true, 0, 200, 1000, 400);
             g.matrix("X_1", d, a);
         },
         K25_VERTICAL_FRAMES_OF_MATRIX_MUST_COME,
         "KVX-1242: The vertical frames of a matrix must come before its horizontal frames."},
        {"both frames of one query",
         [](Grid &g) {
             rtm_defobj &d = g.repeating("R_D", true, 0, 200, 1000, 400);
             rtm_defobj &a = g.repeating("R_A", false, 200, 0, 300, 1000);
             // Moves the across group to the down frame's query and makes it a child of the down
             // group, undoing the separation that Grid sets up.
             g.d.def.find(static_cast<uint32_t>(a.n("GROUP_ID")))->num["QUERY_ID"] = g.q1->item_id;
             g.d.def.find(static_cast<uint32_t>(a.n("GROUP_ID")))->num["PARENT_ID"] =
                 static_cast<uint32_t>(d.n("GROUP_ID"));
             g.matrix("X_1", d, a);
         },
         K25_FRAMES_OF_MATRIX_SHOW_GROUPS_OF, "KVX-1274: The frames of matrix X_1 show groups of one hierarchy."},
    };
    for (const Case &c : cases) {
        ModelRun run;
        Grid g;
        c.build(g);
        // EXPECT lets the remaining cases run after a failure, and the case label tells which one
        // failed.
        EXPECT_EQ(matrix_expand_layout(run.rc, g.d.def), c.expected) << c.what;
        EXPECT_EQ(run.shown(), c.text) << c.what;
    }
}

TEST(MatrixExpansion, LayoutWithoutMatricesIsLeftAlone)
{
    ModelRun run;
    DefBuilder d;
    d.layout(DEFK_FRAME, "M_1", 0, 0, 100, 100);
    const size_t before = d.def.objects.size();
    EXPECT_EQ(matrix_expand_layout(run.rc, d.def), 0);
    EXPECT_EQ(d.def.objects.size(), before);
}

}  // namespace
