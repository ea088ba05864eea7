// The layout instance tree of a run built from the ordered layout: instance types by object,
// contents of frames and repeating frames, field sources and page numbers, text lines, and
// the instances of character output.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "runmodel_fixture.h"
#include "temporary_folder.h"
#include "k25_messages.h"

namespace {

// Departments broken out of the employee query, with a repeating frame per group.
struct Report {
    // Owns the definition that the pointers below refer to, so they are good only as long as this
    // Report lives.
    DefBuilder d;
    rtm_defobj *g_dept, *g_emp, *deptno, *ename, *sal;
    Report()
    {
        // Both groups belong to one query. G_DEPT is made first and G_EMP ends up inside it; the
        // graphics document test relies on this when it finds G_DEPT as the outer group of G_EMP's
        // cursor.
        rtm_defobj &q = d.query("Q_EMP", "select deptno, ename, sal from emp", {"deptno", "ename", "sal"});
        g_dept = &d.group(q, "G_DEPT");
        deptno = &d.db_column(*g_dept, "deptno", 1, 10, true);
        g_emp = &d.group(q, "G_EMP");
        ename = &d.db_column(*g_emp, "ename", 0, 10);
        sal = &d.db_column(*g_emp, "sal");
    }
    rtm_defobj &repeating(const std::string &name, const rtm_defobj &group, int32_t x, int32_t y, int32_t wd, int32_t ht)
    {
        rtm_defobj &f = d.layout(DEFK_FRAME, name, x, y, wd, ht);
        // DIRECTION and GROUP_ID are what turn a frame into a repeating one: M_BODY, made of the
        // same kind without them, is built as RTI_FRAME.
        f.num["DIRECTION"] = 1;
        f.num["GROUP_ID"] = group.item_id;
        return f;
    }
    rtm_defobj &field(const std::string &name, int64_t source, int32_t x, int32_t y)
    {
        rtm_defobj &f = d.layout(DEFK_FIELD, name, x, y, 100, 20);
        // The source is either a column's item_id or a small number for a built-in value, such as
        // the page numbers 10, 11 and 13 used below.
        f.num["SOURCE_ID"] = source;
        return f;
    }
    rtm_defobj &text(const std::string &name, std::vector<std::string> segments, int32_t x, int32_t y)
    {
        rtm_defobj &b = d.layout(DEFK_BOILERPLATE, name, x, y, 100, 20);
        b.num["TYPE"] = 0;
        for (const std::string &s : segments) {
            rtm_defobj &seg = d.obj(DEFK_TEXT_SEGMENT, "");
            seg.text["SEG_TEXT"] = s;
            // Each segment is tagged with its own number, so runs that come from different
            // segments can be told apart by their tags.
            seg.num["TAG"] = seg.item_id;
            // The boilerplate is looked up by number here and at the return, so neither step
            // relies on b after further objects have been added.
            d.def.find(b.item_id)->parts.push_back(seg.item_id);
        }
        return *d.def.find(b.item_id);
    }
    int32_t build(ModelRun &run, std::unique_ptr<rtm_model> &model, rtm_build_settings s = rtm_build_settings{})
    {
        run.rc->connect_string = "report/report@sqlite:unused.db";
        // Reads d.def as it stands at the call, so a test may change an object and build the same
        // Report again. The settings are a copy, and their defaults serve tests that don't care
        // about the output kind.
        return rtm_build_runtime_model(run.rc, d.def, s, model);
    }
};

// The reference points into the model, so it must not be used after the model is reset or built
// anew.
const rti_instance &named(const rtm_model &m, const std::string &name) { return *m.layout.named.at(name); }

// The named-instance table holds one name per layout object: a name entered again keeps its
// slot and takes the new instance; a new name in a full table is refused with 250. Names are
// cut to 99 bytes, never inside a character.
TEST(LayoutInstances, NamedInstanceTableReusesNamesAndRefusesANewOneWhenFull)
{
    ModelRun run;
    rti_layout table;
    // Two names fill the table. Entering F_A again needs no new slot and succeeds, while F_C would
    // be a third name and is refused without being entered.
    table.named_capacity = 2;
    rti_instance a, b, again, c;
    rti_instance **slot = nullptr, **first = nullptr;
    ASSERT_EQ(kwtab_insert_instance(run.rc, table, "F_A", &a, &first), 0);
    ASSERT_EQ(kwtab_insert_instance(run.rc, table, "F_B", &b, &slot), 0);
    ASSERT_EQ(kwtab_insert_instance(run.rc, table, "F_A", &again, &slot), 0);
    // The slot handed back is the address of the table's entry, not of an instance, which is why
    // it stays the same while what it points to changes.
    EXPECT_EQ(slot, first);
    EXPECT_EQ(*slot, &again);
    EXPECT_EQ(kwtab_insert_instance(run.rc, table, "F_C", &c, &slot), K25_KEYWORD_TABLE_IS_FULL);
    EXPECT_EQ(run.shown(), "KVX-0250: The keyword table is full.");
    EXPECT_EQ(table.named.count("F_C"), 0u);

    const std::string accented = std::string(98, 'N') + "\xc3\xa9X";  // 'é' straddles byte 99
    const struct {
        std::string name, key;
    } cuts[] = {
        {std::string(120, 'L'), std::string(99, 'L')},
        {std::string(99, 'E'), std::string(99, 'E')},
        {accented, std::string(98, 'N')},
    };
    for (const auto &cut : cuts) {
        // Each cut gets a table of its own with room for one name. The slot argument may be null
        // when the caller has no use for it.
        rti_layout names;
        names.named_capacity = 1;
        ASSERT_EQ(kwtab_insert_instance(run.rc, names, cut.name, &a, nullptr), 0);
        EXPECT_EQ(names.named.count(cut.key), 1u) << cut.name.size();
    }
}

TEST(LayoutInstances, FramesAndRepeatingFramesHoldTheirContents)
{
    ModelRun run;
    Report r;
    // No object is told its parent; nesting follows from position. R_EMP covers 200 to 2200 across
    // and 400 to 700 down, so it holds F_ENAME at (300, 450) but not F_DEPTNO at (200, 200), which
    // stays directly in R_DEPT.
    r.d.layout(DEFK_FRAME, "M_BODY", 0, 0, 4000, 4000);
    r.repeating("R_DEPT", *r.g_dept, 100, 100, 3000, 1000);
    r.field("F_DEPTNO", r.deptno->item_id, 200, 200);
    r.repeating("R_EMP", *r.g_emp, 200, 400, 2000, 300);
    r.field("F_ENAME", r.ename->item_id, 300, 450);
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(r.build(run, model), 0) << run.shown();
    const rti_instance &root = *model->layout.regions[0];
    ASSERT_EQ(root.contents.size(), 1u);
    const rti_instance &body = *root.contents[0];
    EXPECT_EQ(body.type, RTI_FRAME);
    ASSERT_EQ(body.contents.size(), 1u);
    const rti_instance &dept = *body.contents[0];
    EXPECT_EQ(dept.type, RTI_REPEATING_FRAME);
    // An object directly in a plain frame has role 3 here, while F_DEPTNO, directly in a repeating
    // frame, has role 4.
    EXPECT_EQ(dept.role, 3);
    EXPECT_EQ(dept.group->name, "G_DEPT");
    // Frames are placed before fields.
    ASSERT_EQ(dept.contents.size(), 2u);
    EXPECT_EQ(dept.contents[0]->name, "R_EMP");
    EXPECT_EQ(dept.contents[1]->name, "F_DEPTNO");
    EXPECT_EQ(dept.contents[1]->role, 4);
    const rti_instance &emp = named(*model, "R_EMP");
    ASSERT_EQ(emp.contents.size(), 1u);
    EXPECT_EQ(emp.contents[0]->source->display_name, "ename");
    EXPECT_EQ(emp.contents[0]->source_flags, 1);
}

TEST(LayoutInstances, FieldOfADetailColumnOutsideItsRepeatingFrameIsRefused)
{
    ModelRun run;
    Report r;
    r.repeating("R_DEPT", *r.g_dept, 100, 100, 3000, 1000);
    // R_DEPT prints one record per department, while sal belongs to the group inside it, so there
    // is no single value to show and the build is refused.
    r.field("F_SAL", r.sal->item_id, 200, 200);
    std::unique_ptr<rtm_model> model;
    EXPECT_EQ(r.build(run, model), K25_FIELD_SHOWS_COLUMN_OF_GROUP_THAT);
    EXPECT_EQ(run.shown(), "KVX-1213: Field F_SAL shows column sal of a group that none of its repeating frames shows.");
}

TEST(LayoutInstances, PageNumberSourcesAndFileColumns)
{
    ModelRun run;
    Report r;
    rtm_defobj &doc = r.d.db_column(*r.g_emp, "sal", 0, 100);
    doc.name = "DOC";
    // It takes both the flag and the file type to make this column's field an embedded object,
    // although the field itself is defined like any other.
    doc.num["FLAGS"] = 0x40;
    doc.num["FILE_TYPE"] = 13;
    r.repeating("R_EMP", *r.g_emp, 0, 0, 3000, 1000);
    r.field("F_DOC", doc.item_id, 100, 100);
    rtm_defobj &page = r.field("F_PAGE", 13, 0, 2000);
    page.num["PGN_START"] = 5;
    page.num["PGN_RESET"] = 1;
    // F_PHYS asks for a reset as F_PAGE does, yet only F_PAGE gets an entry in page_numbers, with
    // its start value 5. The two sources differ in their flags as well: 13 gives 16 and 11 gives
    // 8.
    r.field("F_PHYS", 11, 0, 2100).num["PGN_RESET"] = 1;
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(r.build(run, model), 0) << run.shown();
    EXPECT_EQ(named(*model, "F_DOC").type, RTI_EMBEDDED);
    EXPECT_EQ(named(*model, "F_PAGE").source_flags, 16);
    EXPECT_EQ(named(*model, "F_PHYS").source_flags, 8);
    ASSERT_EQ(model->layout.page_numbers.size(), 1u);
    EXPECT_EQ(model->layout.page_numbers[0].field, "F_PAGE");
    EXPECT_EQ(model->layout.page_numbers[0].value, 5);
}

TEST(LayoutInstances, TextLinesRotationAndLineLimits)
{
    ModelRun run;
    Report r;
    // The newline, not the end of a segment, breaks the line. "AB\nC" followed by "D" gives the
    // lines "AB" and "CD", the second made of two segments.
    rtm_defobj &t = r.text("B_TWO", {"AB\nC", "D"}, 0, 0);
    // A limit of 0 means no limit: the instance gets max_lines -1 and is marked unlimited.
    t.num["MAX_LINES"] = 0;
    // Angles are brought into the range below a full turn of 23040: -100 becomes 23040 - 100 =
    // 22940, and 23040 itself, on B_FULL, becomes 0.
    r.text("B_TURNED", {"x"}, 0, 500).num["ROTANGLE"] = -100;
    r.text("B_FULL", {"y"}, 0, 1000).num["ROTANGLE"] = 23040;
    // Right to left by the layout, a start-edge text ends at the right; its spacing is kept.
    r.d.def.layout.bidi_dir = 2;
    t.num["ALIGNMENT"] = 0x08 | 0x04;
    t.num["SPACING"] = -2;
    // Assigning num replaces all stored columns, so position, size and TYPE must be given again.
    // BIDI_DIR 1 overrides the layout's 2: without ALIGNMENT bits, direction 1 gives code 1 where
    // direction 2 would give 4.
    r.text("B_SPACED", {"z"}, 0, 1500).num = {{"TYPE", 0}, {"X", 0},         {"Y", 1500},    {"WD", 100},
                                              {"HT", 20},  {"SPACING", 300}, {"BIDI_DIR", 1}};
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(r.build(run, model), 0) << run.shown();
    const rti_instance &two = named(*model, "B_TWO");
    EXPECT_EQ(two.alignment, 1);
    EXPECT_EQ(two.vertical_alignment, 2);
    EXPECT_EQ(two.spacing_kind, 1);
    const rti_instance &spaced = named(*model, "B_SPACED");
    EXPECT_EQ(spaced.alignment, 1);
    EXPECT_EQ(spaced.spacing_kind, 3);
    EXPECT_EQ(spaced.spacing, 300);
    EXPECT_EQ(two.type, RTI_TEXT);
    EXPECT_EQ(two.max_lines, -1);
    EXPECT_TRUE(two.unlimited);
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_EQ(two.lines[0].text, "AB");
    ASSERT_EQ(two.lines[0].runs.size(), 2u);  // one run of two characters and the closing empty run
    EXPECT_EQ(two.lines[0].runs[0].count, 2);
    EXPECT_EQ(two.lines[1].text, "CD");
    // One run for C, one for D and the closing empty one. Code that walks the runs must expect
    // that last run with a count of 0.
    ASSERT_EQ(two.lines[1].runs.size(), 3u);
    EXPECT_EQ(two.lines[1].runs[0].count, 1);
    EXPECT_EQ(two.lines[1].runs[1].count, 1);
    EXPECT_NE(two.lines[1].runs[0].tag, two.lines[1].runs[1].tag);
    EXPECT_EQ(named(*model, "B_TURNED").rotation, 22940);
    EXPECT_EQ(named(*model, "B_FULL").rotation, 0);
}

// The toolkit's font search as the formatter installs it: a face of 12 points, bold.
int32_t helvetica(run_context *, const rtm_font_request *request, char *face, size_t size, int32_t *)
{
    // Returning 1 means no such face. Only this exact request is answered, so a font name in the
    // model proves that face, size and weight all reached the search; size is in hundredths of a
    // point, 1200 for 12 points.
    if (std::string(request->face) != "Helvetica" || request->size != 1200 || request->weight != 7)
        return 1;
    std::snprintf(face, size, "Helvetica-Bold");
    return 0;
}

TEST(LayoutInstances, DisplayTagsGiveLinesFillsAndFonts)
{
    // The same definition is built for bitmap and for character output, because one tag leads to
    // different results in the two.
    for (int32_t bitmap : {1, 0}) {
        ModelRun run;
        Report r;
        rtm_defobj &drawn = r.d.def.tags[900];
        drawn.text["CM_TEXT"] = "bitmap";
        drawn.text["CM_BORD"] = "Helvetica";
        // Most of these values differ from one another, so an attribute copied into the wrong slot
        // would show in the comparison below.
        drawn.num = {{"PENWID", 113}, {"LINEFORE", 3}, {"LINEBACK", 4}, {"LINEPAT", 5}, {"FILLFORE", 6},
                     {"FILLBACK", 7}, {"FILLPAT", 8}, {"DASHSTYLE", 1}, {"CAPSTYLE", 2}, {"JOINSTYLE", 16},
                     {"ADD_FLAGS", 0xFF}, {"FONTSIZE", 1200}, {"FONTWEIGHT", 7}};
        // A tag of character kind: its own attribute, border and fill.
        rtm_defobj &cells = r.d.def.tags[901];
        // The blanks before "border" and after "fill" are deliberate input: both words must still
        // be recognised.
        cells.text = {{"CM_TEXT", "bold"}, {"CM_BORD", " border"}, {"CM_FILL", "fill "}};
        // Inside the body with their lines, and a cell or more in the character grid.
        const auto add_box = [&](const char *name, int32_t y, int64_t tag) {
            r.d.layout(DEFK_BOILERPLATE, name, 1000, y, 2000, 2000).num = {{"TYPE", 3}, {"TAG", tag}, {"X", 1000}, {"Y", y},
                                                                        {"WD", 2000}, {"HT", 2000}};
        };
        add_box("B_BOX", 1500, 900);
        add_box("B_CELLS", 4000, 901);
        rtm_defobj &t = r.text("B_TEXT", {"a", "b"}, 1000, 6000);
        t.num["WD"] = t.num["HT"] = 2000;
        // The tags given by text() are replaced, so a single line holds a run with a bitmap tag
        // followed by one with a character-kind tag.
        r.d.def.find(t.parts[0])->num["TAG"] = 900;
        r.d.def.find(t.parts[1])->num["TAG"] = 901;
        rtm_defobj &page = r.field("F_SAL", 11, 1000, 9000);
        page.num["WD"] = page.num["HT"] = 2000;
        page.num["TAG"] = 901;
        page.num["PGN_RESET"] = 1;
        rtm_build_settings s;
        s.bitmap = bitmap;
        s.run_flags = 0x400;
        // The search is installed for the bitmap round alone and is global to the process, so it
        // is taken out again after the build. The character round has to find its attribute
        // without it.
        if (bitmap)
            rtm_set_font_lookup(helvetica);
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(r.build(run, model, s), 0) << run.shown();
        rtm_set_font_lookup(nullptr);
        const rti_instance &box = named(*model, "B_BOX"), &chars = named(*model, "B_CELLS");
        const rti_instance &text = named(*model, "B_TEXT"), &field = named(*model, "F_SAL");
        // Copies the ten attribute values into ints, so that a failed comparison prints numbers
        // rather than characters.
        const auto attributes = [](const rti_instance &i) { return std::vector<int>(i.attributes, i.attributes + 10); };
        if (bitmap) {
            EXPECT_EQ(box.line_width, 113);
            // The first nine slots follow the tag in the order line, fill, dash, cap and join. The
            // last keeps only part of ADD_FLAGS: 0xFF comes out as 0x38.
            EXPECT_EQ(attributes(box), (std::vector<int>{3, 4, 5, 6, 7, 8, 1, 2, 16, 0x38}));
            EXPECT_EQ(chars.line_width, 0);
            // A character-kind tag brings no pen or colours into bitmap output, so the box has
            // line width 0 and default attributes.
            EXPECT_EQ(attributes(chars), (std::vector<int>{0, 1, 1, 0, 1, 0, 0, 0, 32, 0}));
            EXPECT_EQ(text.lines[0].runs[0].font.name, "Helvetica-Bold");
            // A character-kind tag picks a character-cell font by its attribute: "bold" is 1.
            EXPECT_EQ(text.lines[0].runs[1].font.name, "");
            EXPECT_EQ(text.lines[0].runs[1].font.attribute, 1);
        } else {
            // Character output keeps flags: a border where the pen draws, a fill where the
            // pattern is not empty, or what a character-kind tag names.
            EXPECT_EQ(box.line_width, 1);
            // Width 113 and pattern 8 are reduced to flags of 1, the same result as the words in
            // the character-kind tag give.
            EXPECT_EQ(box.fill, 1);
            EXPECT_EQ(chars.line_width, 1);
            EXPECT_EQ(chars.fill, 1);
            // Without a font search a bold tag is given its attribute name, which is the
            // attribute the text shows.
            EXPECT_EQ(text.lines[0].runs[0].font.attribute, 1);
            EXPECT_EQ(text.lines[0].runs[1].font.attribute, 1);
        }
        EXPECT_EQ(field.font.attribute, 1);
        EXPECT_EQ(text.lines[0].runs.back().count, 0);
    }
}

TEST(LayoutInstances, SizingPlacementAndAnchorsComeFromTheObject)
{
    ModelRun run;
    Report r;
    rtm_defobj &frame = r.d.layout(DEFK_FRAME, "M_BODY", 1000, 2000, 4000, 4000);
    frame.num["FORMATFLAG"] = 0x20000;
    rtm_defobj &box = r.d.layout(DEFK_BOILERPLATE, "B_BOX", 1500, 2500, 400, 300);
    box.num["TYPE"] = 3;
    // Several independent settings share this one number. The two lowest bits are set together
    // here and the vertical code is 3; the mapping test below gives 0 for 0x1 alone and 1 for 0x2
    // alone.
    box.num["FORMATFLAG"] = 0x1 | 0x2 | 0x8 | 0x200 | 0x2000 | 0x4000;
    box.text = {{"PRE_CODE", "begin null; end;"}, {"POST_CODE", ""}};
    // Tied from 50% down the frame's right edge to 25% across the box's top.
    rtm_defobj &tie = r.d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0);
    // The frame runs from (1000, 2000) to (5000, 6000), so half way down its right edge is (5000,
    // 4000). The box is 400 wide from 1500, so a quarter along its top is (1600, 2500).
    tie.num = {{"HEAD_ID", frame.item_id}, {"HEAD_EDGE", 2}, {"HEAD_PCT", 50},
               {"TAIL_ID", box.item_id},   {"TAIL_EDGE", 3}, {"TAIL_PCT", 25}, {"COLLAPSE", 2}};
    r.d.layout(DEFK_BOILERPLATE, "B_FREE", 1200, 5000, 100, 100).num["TYPE"] = 3;
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(r.build(run, model), 0) << run.shown();
    const rti_instance &b = named(*model, "B_BOX");
    EXPECT_EQ(b.vertical_sizing, 3);
    EXPECT_EQ(b.horizontal_sizing, 1);
    EXPECT_EQ(b.page_placement, 1);
    EXPECT_EQ(b.keep, 1);
    EXPECT_EQ(b.expand, 1);
    // The layout ordering numbers the objects again; the instance keeps the number it gave.
    EXPECT_EQ(b.display_order, box.n("DISP_ORDER"));
    EXPECT_EQ(b.region, 1);
    EXPECT_EQ(b.before_format, "begin null; end;");
    EXPECT_EQ(b.after_format, "");
    // Head (5000, 4000) on the frame, tail (1600, 2500) on the box.
    EXPECT_EQ(std::vector<int32_t>(b.anchor_across, b.anchor_across + 6), (std::vector<int32_t>{1, 100, 2, 25, -3400, 0}));
    // Offsets are tail minus head: 1600 - 5000 = -3400 across and 2500 - 4000 = -1500 down. Stored
    // edges are one less than the definition's, and COLLAPSE 2 marks only the last slot of the
    // down array.
    EXPECT_EQ(std::vector<int32_t>(b.anchor_down, b.anchor_down + 6), (std::vector<int32_t>{1, 50, 2, 0, -1500, 1}));
    // Without an anchor the offsets run from the origin of the frame around it.
    const rti_instance &free = named(*model, "B_FREE");
    // The frame's origin is (1000, 2000), so B_FREE at (1200, 5000) gets 200 across and 3000 down.
    EXPECT_EQ(std::vector<int32_t>(free.anchor_across, free.anchor_across + 6), (std::vector<int32_t>{0, 0, 0, 0, 200, 0}));
    EXPECT_EQ(std::vector<int32_t>(free.anchor_down, free.anchor_down + 6), (std::vector<int32_t>{0, 0, 0, 0, 3000, 0}));
    EXPECT_EQ(named(*model, "M_BODY").page_placement, 0);

    // Placement on the last page is refused directly inside a frame.
    box.num["FORMATFLAG"] = 0x800;
    // A fresh run keeps the messages of the first build out of this one, while the Report is built
    // again with the changed flag.
    ModelRun again;
    EXPECT_EQ(r.build(again, model), 1216);
}

TEST(LayoutInstances, CodeMappingsAndAnchorPointsByEdge)
{
    struct Sizing {
        uint32_t flags;
        uint16_t down, across, placement;
    };
    // The codes are not the bits themselves: with no bit set both sizing codes are 2. Where two
    // placement bits meet, 0x800 wins: 0x1000 alone gives 4, both together give 3.
    for (const Sizing &c : {Sizing{0, 2, 2, 0}, Sizing{0x1, 0, 2, 0}, Sizing{0x2, 1, 2, 0}, Sizing{0x4 | 0x8, 2, 3, 0},
                            Sizing{0x8 | 0x400, 2, 1, 2}, Sizing{0x1000, 2, 2, 4}, Sizing{0x800 | 0x1000, 2, 2, 3}}) {
        EXPECT_EQ(rtinst_vertical_sizing_code(c.flags), c.down) << c.flags;
        EXPECT_EQ(rtinst_horizontal_sizing_code(c.flags), c.across) << c.flags;
        EXPECT_EQ(rtinst_page_placement_code(c.flags), c.placement) << c.flags;
    }
    // ALIGNMENT: 0x08 is the reading direction's start edge, none its end; 0x80 adds 8.
    struct Alignment {
        uint8_t byte;
        int32_t direction;
        uint16_t across, down;
    };
    // The same byte can give different codes by direction: 0x08 is 4 for direction 1 and 1 for
    // direction 2. With 0x80 added, 0x20 goes from 4 to 4 + 8 = 12, while the vertical code stays
    // 1.
    for (const Alignment &a :
         {Alignment{0x20, 1, 4, 1}, Alignment{0x40 | 0x10, 2, 2, 1}, Alignment{0x10 | 0x02, 1, 1, 4},
          Alignment{0x08, 1, 4, 1}, Alignment{0x08 | 0x04, 2, 1, 2}, Alignment{0, 1, 1, 1}, Alignment{0, 2, 4, 1},
          Alignment{0x80 | 0x20, 1, 12, 1}}) {
        EXPECT_EQ(rtinst_alignment_code(a.byte, a.direction), a.across) << int(a.byte) << " " << a.direction;
        EXPECT_EQ(rtinst_vertical_alignment_code(a.byte), a.down) << int(a.byte);
    }
    // Both rectangles are x, y, width, height. The tail's edge 1 at 0% is its corner (300, 400),
    // so the offsets in the table vary with the head's edge alone.
    const int64_t head[4] = {0, 0, 200, 100}, tail[4] = {300, 400, 100, 50};
    struct Edge {
        int64_t edge;
        int32_t code, across, down, dx, dy;  // tail on edge 1 at 0%
    };
    // Half way along the head's edges lie (0, 50), (200, 50), (100, 0) and (100, 100). Taking
    // these from (300, 400) gives the offsets, for edge 2 300 - 200 = 100 and 400 - 50 = 350.
    for (const Edge &e : {Edge{1, 0, 0, 50, 300, 350}, Edge{2, 1, 100, 50, 100, 350}, Edge{3, 2, 50, 0, 200, 400},
                          Edge{4, 3, 50, 100, 200, 300}}) {
        rti_instance i;
        rtinst_anchor_offsets(head, 50, e.edge, tail, 0, 1, i, false);
        EXPECT_EQ(i.anchor_across[0], e.code) << e.edge;
        EXPECT_EQ(i.anchor_across[1], e.across) << e.edge;
        EXPECT_EQ(i.anchor_down[1], e.down) << e.edge;
        EXPECT_EQ(i.anchor_across[4], e.dx) << e.edge;
        EXPECT_EQ(i.anchor_down[4], e.dy) << e.edge;
    }
    // A character-cell layout keeps percentages in ten-thousandths: 500000 is 50%.
    rti_instance cells;
    // The flag at the end selects the finer percentages. 500000 / 10000 = 50, so the head point on
    // edge 3 is (100, 0) and the offset across is again 300 - 100 = 200.
    rtinst_anchor_offsets(head, 500000, 3, tail, 0, 1, cells, true);
    EXPECT_EQ(cells.anchor_across[1], 50);
    EXPECT_EQ(cells.anchor_across[4], 200);

    rti_instance lined;
    lined.x = 100, lined.y = 200, lined.width = 50, lined.height = 40, lined.line_width = 5;
    int64_t inner[4];
    rtinst_inner_rect(lined, true, inner);
    // A pen of 5 takes 5 off the width and height, and the origin moves by half of it rounded up:
    // 100 + 3 = 103, 50 - 5 = 45. Without the line counted, the outer rectangle comes back
    // unchanged.
    EXPECT_EQ(std::vector<int64_t>(inner, inner + 4), (std::vector<int64_t>{103, 203, 45, 35}));
    rtinst_inner_rect(lined, false, inner);
    EXPECT_EQ(std::vector<int64_t>(inner, inner + 4), (std::vector<int64_t>{100, 200, 50, 40}));
}

TEST(LayoutInstances, ALinkedTextFileIsReadIntoTheTextsLines)
{
    TemporaryFolder folder{"linked-text"};
    const std::string file = folder.str() + "/note.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // build reads it. Binary mode keeps the newline a single byte on every platform.
    std::ofstream(file, std::ios::binary) << "one\ntwo";
    for (bool present : {true, false}) {
        ModelRun run;
        Report r;
        rtm_defobj &b = r.d.layout(DEFK_BOILERPLATE, "B_NOTE", 0, 0, 1000, 200);
        // This kind of boilerplate has no text segments; its text comes from LINKEDFILE, and it is
        // still built as RTI_TEXT.
        b.num["TYPE"] = 52;
        b.num["GRAPH_TYPE"] = 1;
        b.num["TAG"] = 77;
        b.text["LINKEDFILE"] = present ? file : folder.str() + "/gone.txt";
        std::unique_ptr<rtm_model> model;
        if (!present) {
            // A file that cannot be read stops the build. The message must name both the object
            // and the file, whatever its other words are.
            EXPECT_EQ(r.build(run, model), 119);
            const std::string shown = run.shown();
            EXPECT_NE(shown.find("B_NOTE"), std::string::npos) << shown;
            EXPECT_NE(shown.find("gone.txt"), std::string::npos) << shown;
            continue;
        }
        ASSERT_EQ(r.build(run, model), 0) << run.shown();
        const rti_instance &note = named(*model, "B_NOTE");
        EXPECT_EQ(note.type, RTI_TEXT);
        ASSERT_EQ(note.lines.size(), 2u);
        EXPECT_EQ(note.lines[0].text, "one");
        EXPECT_EQ(note.lines[1].text, "two");
        // With no segments to bring tags, the runs take the TAG of the boilerplate itself. The
        // count of 3 is the length of "two".
        EXPECT_EQ(note.lines[1].runs[0].tag, 77u);
        EXPECT_EQ(note.lines[1].runs[0].count, 3);
    }
}

TEST(LayoutInstances, CharacterOutputShowsGraphicsAsBoxesWhenTheLayoutAsks)
{
    for (int32_t run_flags : {0, 0x200}) {
        ModelRun run;
        Report r;
        // Large enough to keep a cell when scaled into the character grid.
        r.d.layout(DEFK_BOILERPLATE, "B_POLY", 0, 0, 2000, 2000).num["TYPE"] = 1;
        r.d.layout(DEFK_BOILERPLATE, "B_LINE", 0, 3000, 2000, 0).num["TYPE"] = 2;
        rtm_defobj &text = r.text("B_TEXT", {"t"}, 0, 6000);
        text.num["WD"] = text.num["HT"] = 2000;
        rtm_build_settings s;
        s.bitmap = 0;
        s.run_flags = run_flags;
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(r.build(run, model, s), 0) << run.shown();
        // The flag changes the polygon alone; the line and the text keep their types in both
        // rounds.
        EXPECT_EQ(named(*model, "B_POLY").type, run_flags ? RTI_RECTANGLE : RTI_POLYGON);
        EXPECT_EQ(named(*model, "B_LINE").type, RTI_LINE);
        EXPECT_EQ(named(*model, "B_TEXT").type, RTI_TEXT);
    }
}

TEST(LayoutInstances, ButtonShowingANumberColumnIsRefused)
{
    ModelRun run;
    Report r;
    r.repeating("R_EMP", *r.g_emp, 0, 0, 3000, 1000);
    rtm_defobj &b = r.d.layout(DEFK_BUTTON, "U_PLAY", 100, 100, 100, 20);
    b.num["TYPE"] = 2;
    // The column sal holds numbers, so it can give neither a file name nor long data, and the
    // build stops with a message naming the button.
    b.num["SOURCE"] = r.sal->item_id;
    std::unique_ptr<rtm_model> model;
    EXPECT_EQ(r.build(run, model), K25_SOURCE_COLUMN_OF_BUTTON_MUST_HOLD);
    EXPECT_EQ(run.shown(), "KVX-1345: The source column of button U_PLAY must hold a file name or long data.");
}

// Where an instance is put is checked with its line: inside the frame around it, no larger
// than the object that encloses it, and with a cell or more when scaled into characters.
TEST(LayoutInstances, InstancesMustFitWhereTheyArePut)
{
    struct Case {
        const char *what;
        int32_t bitmap;
        int32_t x, y, wd, ht;
        int64_t type, flags, cap;
        int32_t result;
        const char *shown;
    } cases[] = {
        {"inside", 1, 1000, 1000, 2000, 2000, 3, 0, 0, 0, ""},
        // The body is 57344 wide; the region stands for the enclosing object.
        {"past the body's right edge", 1, 56000, 1000, 2000, 2000, 3, 0, 0, K25_OBJECT_MUST_LIE_INSIDE_OBJECT,
         "KVX-1212: Object B_OBJ must lie inside object Body."},
        {"free to grow across", 1, 56000, 1000, 2000, 2000, 3, 0x2, 0, 0, ""},
        {"fixed in its frame", 1, 56000, 1000, 2000, 2000, 3, 0x2000, 0, 0, ""},
        // The line's pen reaches above the body unless a capless line keeps its length.
        {"capless upright line at the top", 1, 1000, 0, 0, 2000, 2, 0, 0, 0, ""},
        {"capped upright line at the top", 1, 1000, 0, 0, 2000, 2, 0, 1, K25_OBJECT_MUST_LIE_INSIDE_OBJECT,
         "KVX-1212: Object B_OBJ must lie inside object Body."},
        {"shrunk to nothing in cells", 0, 10000, 10000, 100, 100, 3, 0, 0, K25_OBJECT_MUST_BE_WIDER_AND_TALLER,
         "KVX-1219: Object B_OBJ must be wider and taller than zero."},
        {"a line shrunk to nothing", 0, 10000, 10000, 100, 0, 2, 0, 0, 0, ""},
        // From 11.39 to 11.62 cells across: cells 11 to 12 when each edge goes to the nearest.
        {"a cell wide once rounded", 0, 9950, 10000, 200, 2000, 3, 0, 0, 0, ""},
    };
    // Each case builds a Report holding just this one layout object, so the result and the message
    // can come from nothing else.
    for (const Case &c : cases) {
        ModelRun run;
        Report r;
        rtm_defobj &tag = r.d.def.tags[900];
        // All cases draw with a pen of 200, since the line counts towards the space an object
        // needs. The cap style is the only part of the tag that varies, for the two upright lines
        // at the top.
        tag.num = {{"PENWID", 200}, {"CAPSTYLE", c.cap}, {"FILLPAT", 255}};
        // The body's right edge is at 57344. An object at 56000 that is 2000 wide would end at
        // 58000, so it is refused unless one of its format flags exempts it.
        rtm_defobj &o = r.d.layout(DEFK_BOILERPLATE, "B_OBJ", c.x, c.y, c.wd, c.ht);
        o.num["TYPE"] = c.type;
        o.num["TAG"] = 900;
        o.num["FORMATFLAG"] = c.flags;
        rtm_build_settings s;
        s.bitmap = c.bitmap;
        std::unique_ptr<rtm_model> model;
        EXPECT_EQ(r.build(run, model, s), c.result) << c.what;
        // Compared in full, so the accepted cases must also leave no message at all.
        EXPECT_EQ(run.shown(), c.shown) << c.what;
    }
}

TEST(LayoutInstances, AnObjectMustNotOutgrowTheObjectItIsAnchoredTo)
{
    // The same layout is built twice; the flag alone decides whether the wider object is accepted.
    for (int64_t flags : {0, 0x2}) {
        ModelRun run;
        Report r;
        rtm_defobj &box = r.d.layout(DEFK_BOILERPLATE, "B_HEAD", 1000, 1000, 500, 500);
        box.num["TYPE"] = 3;
        rtm_defobj &wide = r.d.layout(DEFK_BOILERPLATE, "B_WIDE", 1000, 2000, 3000, 500);
        wide.num["TYPE"] = 3;
        wide.num["FORMATFLAG"] = flags;
        rtm_defobj &tie = r.d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0);
        // Hung from the bottom of B_HEAD, the box counts as enclosed by it although it lies
        // outside its rectangle. It is 3000 wide against 500, so the size check fails unless 0x2
        // is set.
        tie.num = {{"HEAD_ID", box.item_id}, {"HEAD_EDGE", 4}, {"TAIL_ID", wide.item_id}, {"TAIL_EDGE", 3}};
        std::unique_ptr<rtm_model> model;
        if (flags) {
            ASSERT_EQ(r.build(run, model), 0) << run.shown();
            const rti_instance &w = named(*model, "B_WIDE");
            EXPECT_EQ(w.role, 1);
            // The parent of an anchored object is the object it hangs from, not the frame or
            // region that surrounds it.
            EXPECT_EQ(w.parent, &named(*model, "B_HEAD"));
            continue;
        }
        EXPECT_EQ(r.build(run, model), K25_OBJECT_IS_LARGER_THAN_OBJECT_THAT);
        EXPECT_EQ(run.shown(), "KVX-1211: Object B_WIDE is larger than object B_HEAD that encloses it.");
    }
}

// The lists the formatter follows: newest first, fixed objects apart, forced ones marked on
// the instance and on the list's owner; a frame printing all its contents forces them.
TEST(LayoutInstances, InstancesAreLinkedIntoTheListsTheFormatterFollows)
{
    ModelRun run;
    Report r;
    rtm_defobj &outer = r.d.layout(DEFK_FRAME, "M_ALL", 0, 0, 6000, 8000);
    // The highest of 32 bits is written as unsigned and then widened, so the stored number is
    // positive and has no other bits set.
    outer.num["FORMATFLAG"] = static_cast<int64_t>(0x80000000u);
    rtm_defobj &emp = r.repeating("R_EMP", *r.g_emp, 100, 100, 5000, 4000);
    emp.num["FORMATFLAG"] = 0;
    r.field("F_FIXED", r.ename->item_id, 200, 200).num["FORMATFLAG"] = 0x2000;
    r.field("F_FORCED", r.ename->item_id, 200, 400).num["FORMATFLAG"] = 0x40000;
    r.field("F_PLAIN", r.ename->item_id, 200, 600);
    rtm_defobj &head = r.d.layout(DEFK_BOILERPLATE, "B_HEAD", 200, 1000, 3000, 1000);
    head.num["TYPE"] = 3;
    // Makes a small box hung by its top from the bottom of B_HEAD. The four calls differ in their
    // flags, which decide the list of B_HEAD each box ends up in.
    const auto anchored = [&](const char *name, int32_t y, int64_t flags) {
        rtm_defobj &b = r.d.layout(DEFK_BOILERPLATE, name, 200, y, 100, 100);
        b.num["TYPE"] = 3;
        b.num["FORMATFLAG"] = flags;
        rtm_defobj &tie = r.d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0);
        tie.num = {{"HEAD_ID", head.item_id}, {"HEAD_EDGE", 4}, {"TAIL_ID", b.item_id}, {"TAIL_EDGE", 3}};
    };
    anchored("B_FIXED", 2100, 0x2000);
    anchored("B_FORCED", 2300, 0x40000);
    anchored("B_PLAIN", 2500, 0);
    anchored("B_WITH_FRAME", 2700, 0x20000000);
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(r.build(run, model), 0) << run.shown();
    const rtm_model &m = *model;
    const auto names = [](const std::vector<rti_instance *> &list) {
        std::vector<std::string> out;
        for (const rti_instance *i : list)
            out.push_back(i->name);
        return out;
    };
    const rti_instance &rf = named(m, "R_EMP");
    // Inside a frame that prints all it holds: forced, and a repeating frame keeps its first record.
    EXPECT_EQ(rf.forced, 1);
    EXPECT_EQ(rf.keep_first, 1);
    EXPECT_EQ(rf.last_record_status, 0);
    EXPECT_EQ(named(m, "M_ALL").contents_forced, 1);
    EXPECT_EQ(names(rf.fixed_contents), (std::vector<std::string>{"F_FIXED"}));
    // Fixed contents have their own list, but forced ones stay among the others and are known by
    // their mark. The order is the reverse of placing: F_FORCED, F_PLAIN, then B_HEAD.
    EXPECT_EQ(names(rf.frame_contents), (std::vector<std::string>{"B_HEAD", "F_PLAIN", "F_FORCED"}));
    EXPECT_EQ(rf.contents_forced, 1);
    EXPECT_EQ(named(m, "F_FORCED").forced, 1);
    EXPECT_EQ(named(m, "F_PLAIN").forced, 0);
    const rti_instance &h = named(m, "B_HEAD");
    EXPECT_EQ(names(h.fixed_children), (std::vector<std::string>{"B_FIXED"}));
    // Unlike the contents of a frame, forced children of an anchor do have a list of their own.
    EXPECT_EQ(names(h.forced_children), (std::vector<std::string>{"B_FORCED"}));
    // B_WITH_FRAME is linked here, under the object it hangs from, even though its parent is the
    // repeating frame, as checked below. Code that follows this list must not take the owner for
    // the parent.
    EXPECT_EQ(names(h.ordinary_children), (std::vector<std::string>{"B_WITH_FRAME", "B_PLAIN"}));
    EXPECT_EQ(h.has_forced_children, 1);
    // Kept with its frame: it takes the place of the object it hangs from in that frame.
    const rti_instance &with = named(m, "B_WITH_FRAME");
    EXPECT_EQ(with.parent, &rf);
    EXPECT_EQ(with.role, 4);
    // Each record's instances read their group through the cursor of the frame around them.
    const rti_instance &plain = named(m, "F_PLAIN");
    ASSERT_NE(plain.cursor, nullptr);
    EXPECT_EQ(plain.cursor->group->name, "G_EMP");
    EXPECT_EQ(plain.cursor->ready, 1);
    // The frame and its contents share one cursor, so moving it to the next record changes what
    // all of them read. M_ALL lies outside any group and has none.
    EXPECT_EQ(rf.cursor, plain.cursor);
    EXPECT_EQ(named(m, "M_ALL").cursor, nullptr);
}

// An object made for the run that hangs from a down-printing frame of a cross-tab's grid (its
// flags byte has 0x10) stays at the frame's first or last record, without an offset along the
// way it is pinned; a frame marked replaced (state 0x10) pins nothing.
TEST(LayoutInstances, ObjectsMadeForTheRunArePinnedInTheirDownPrintingFrame)
{
    for (int64_t placement : {0x100, 0x800}) {
        ModelRun run;
        Report r;
        std::unique_ptr<rtm_model> model;
        // The build supplies a complete model; the objects are added afterwards and put in by
        // calling the tree builder directly, which allows states and flags that the ordinary
        // layout doesn't set.
        ASSERT_EQ(r.build(run, model), 0) << run.shown();
        // Made after the build, the two objects were not counted when the named-instance table
        // was sized.
        model->layout.named_capacity += 2;
        rtm_defobj &replaced = r.d.def.add(DEFK_FRAME, 902, "R_REPLACED");
        replaced.state = 0x10;
        replaced.num = {{"DIRECTION", 1}};
        // A bare instance stands in for the surrounding object. It needs a size, because what is
        // placed in it must fit.
        rti_instance outside;
        outside.width = outside.height = 10000;
        rtm_defobj &kept = r.d.def.add(DEFK_BOILERPLATE, 903, "B_KEPT");
        kept.state = 0x08;
        kept.num = {{"TYPE", 3}, {"X", 300}, {"Y", 400}, {"WD", 100}, {"HT", 100}, {"FORMATFLAG", placement}};
        // The frame passed here decides on pinning. This one is marked replaced, so the object
        // keeps role 1 and the placement code its own flags give, 0 or 3.
        ASSERT_EQ(rtinst_build_tree(*model, {903}, outside, 1, &replaced, false, model->layout), 0) << run.shown();
        ASSERT_EQ(outside.ordinary_children.size(), 1u);
        EXPECT_EQ(outside.ordinary_children[0]->role, 1);
        EXPECT_EQ(outside.ordinary_children[0]->page_placement, placement == 0x100 ? 0 : 3);
        rtm_defobj &frame = r.d.def.add(DEFK_FRAME, 900, "R_GRID");
        // This flag, with the frame's down direction and no replaced state, is what causes the
        // pinning. The cell has the same definition as B_KEPT apart from its number and name, so
        // any difference comes from the frame.
        frame.flags = 0x10;
        frame.num = {{"DIRECTION", 1}};
        rtm_defobj &cell = r.d.def.add(DEFK_BOILERPLATE, 901, "B_CELL");
        cell.state = 0x08;
        cell.num = {{"TYPE", 3}, {"X", 300}, {"Y", 400}, {"WD", 100}, {"HT", 100}, {"FORMATFLAG", placement}};
        rti_instance parent;
        parent.width = parent.height = 10000;
        ASSERT_EQ(rtinst_build_tree(*model, {901}, parent, 1, &frame, false, model->layout), 0) << run.shown();
        ASSERT_EQ(parent.ordinary_children.size(), 1u);
        const rti_instance &i = *parent.ordinary_children[0];
        EXPECT_EQ(i.role, 2);
        // The pinned codes 5 and 6 take the place of the codes 0 and 3 seen for the object that
        // was not pinned.
        EXPECT_EQ(i.page_placement, placement == 0x100 ? 5 : 6);
        // With 0x100 the object keeps its offsets 400 down and 300 across; with 0x800 both become
        // 0.
        EXPECT_EQ(i.anchor_down[4], placement == 0x100 ? 400 : 0);
        EXPECT_EQ(i.anchor_across[4], placement == 0x100 ? 300 : 0);
    }
}

// A repeating frame made for the run keeps its state bit 0x08: it reports the page of its
// last record to the objects printed on its record status.
TEST(LayoutInstances, RepeatingFramesMadeForTheRunReportTheirLastRecord)
{
    for (uint8_t state : {0x00, 0x08}) {
        ModelRun run;
        Report r;
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(r.build(run, model), 0) << run.shown();
        rtm_defobj &frame = r.d.def.add(DEFK_FRAME, 900, "R_MADE");
        frame.state = state;
        frame.num = {{"DIRECTION", 1}, {"GROUP_ID", r.g_emp->item_id}, {"WD", 1000}, {"HT", 1000}};
        rti_instance parent;
        parent.width = parent.height = 10000;
        // The named-instance table was sized by the build, before R_MADE existed, so it needs room
        // for one more name.
        ++model->layout.named_capacity;
        ASSERT_EQ(rtinst_build_tree(*model, {900}, parent, 1, nullptr, false, model->layout), 0) << run.shown();
        ASSERT_EQ(parent.ordinary_children.size(), 1u);
        EXPECT_EQ(parent.ordinary_children[0]->type, RTI_REPEATING_FRAME);
        // The status is the bit's own value, 0 or 8, not a plain 0 or 1.
        EXPECT_EQ(parent.ordinary_children[0]->last_record_status, state);
    }
}

TEST(LayoutInstances, FormatTriggersAndButtonActionsAreFoundByTheirObject)
{
    ModelRun run;
    Report r;
    rtm_defobj &trigger = r.d.unit("B_BOX_FORMAT", 5);
    rtm_defobj &action = r.d.unit("U_GO_ACTION", 6);
    rtm_defobj &box = r.d.layout(DEFK_BOILERPLATE, "B_BOX", 1000, 1000, 500, 500);
    box.num["TYPE"] = 3;
    // Triggers and actions are tied to their objects by the unit's number, and the instance
    // carries that number on. An object without one has 0, as B_PLAIN shows.
    box.format_trigger = trigger.item_id;
    rtm_defobj &button = r.d.layout(DEFK_BUTTON, "U_GO", 1000, 2000, 500, 200);
    button.num["TYPE"] = 4;
    button.action_unit = action.item_id;
    r.d.layout(DEFK_BOILERPLATE, "B_PLAIN", 1000, 3000, 500, 500).num["TYPE"] = 3;
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(r.build(run, model), 0) << run.shown();
    EXPECT_EQ(named(*model, "B_BOX").format_trigger, trigger.item_id);
    EXPECT_EQ(named(*model, "U_GO").action, 4);
    EXPECT_EQ(named(*model, "U_GO").action_unit, action.item_id);
    EXPECT_EQ(named(*model, "B_PLAIN").format_trigger, 0u);
}

// The hooks are plain functions without a user argument, so what they record has to live at file
// level. Tests that use these must reset them first.
int g_made, g_destroyed;
std::vector<std::string> g_destroyed_names;
// Counts every request, then fails for one chosen name before storing an object. A nonzero return
// means there is nothing to destroy.
uint32_t make_graphic(run_context *, const rti_instance &i, void **object)
{
    ++g_made;
    if (i.name == "B_UNMADE")
        return 1800;
    *object = new std::string(i.name);
    return 0;
}
void destroy_graphic(void *graphic)
{
    ++g_destroyed;
    // The name is copied before the object is deleted. The graphic must be a std::string made with
    // new, as make_graphic and the tree test make it.
    g_destroyed_names.push_back(*static_cast<std::string *>(graphic));
    delete static_cast<std::string *>(graphic);
}

// The formatter's side makes the graphics object of each drawn instance of bitmap output;
// it goes with the model.
TEST(LayoutInstances, DrawnInstancesGetTheirGraphicsObjectFromTheFormattersHook)
{
    rtinst_set_graphics_hooks({make_graphic, destroy_graphic});
    for (int32_t bitmap : {1, 0}) {
        g_made = g_destroyed = 0;
        ModelRun run;
        Report r;
        r.d.layout(DEFK_BOILERPLATE, "B_BOX", 1000, 1000, 2000, 2000).num["TYPE"] = 3;
        // A page number field in the same layout shows that not every instance gets a graphic: the
        // count must stay at one for B_BOX.
        rtm_defobj &page = r.field("F_PAGE", 10, 1000, 4000);
        page.num["PGN_RESET"] = 1;
        page.num["WD"] = page.num["HT"] = 2000;
        std::unique_ptr<rtm_model> model;
        rtm_build_settings s;
        s.bitmap = bitmap;
        ASSERT_EQ(r.build(run, model, s), 0) << run.shown();
        const rti_instance &box = named(*model, "B_BOX");
        // One call for bitmap output and none for character output, so the loop variable serves as
        // the expected count.
        EXPECT_EQ(g_made, bitmap);
        EXPECT_EQ(box.graphic != nullptr, bitmap == 1);
        if (bitmap) {
            EXPECT_EQ(*static_cast<std::string *>(box.graphic), "B_BOX");
        }
        EXPECT_EQ(named(*model, "F_PAGE").graphic, nullptr);
        // The model must go before the count is read, since releasing it is what destroys the
        // graphics.
        model.reset();
        EXPECT_EQ(g_destroyed, bitmap);
    }
    // One the formatter cannot make ends the build with its code, and what was made goes.
    g_made = g_destroyed = 0;
    ModelRun run;
    Report r;
    r.d.layout(DEFK_BOILERPLATE, "B_BOX", 1000, 1000, 2000, 2000).num["TYPE"] = 3;
    r.d.layout(DEFK_BOILERPLATE, "B_UNMADE", 4000, 1000, 2000, 2000).num["TYPE"] = 3;
    std::unique_ptr<rtm_model> model;
    rtm_build_settings s;
    s.bitmap = 1;
    // B_BOX gets its graphic, then B_UNMADE fails. The hook's own code 1800 is the build's result,
    // and of two requests only the one object that was made is destroyed.
    EXPECT_EQ(r.build(run, model, s), 1800);
    model.reset();
    EXPECT_EQ(g_made, 2);
    EXPECT_EQ(g_destroyed, 1);
    // The hooks are global to the process, so they are cleared for the tests that follow.
    rtinst_set_graphics_hooks({});
}

// A released tree frees what each instance holds before the instance, the last placed first.
TEST(LayoutInstances, ReleasedTreesFreeTheirInstancesLastPlacedFirst)
{
    // Earlier tests destroy graphics too and leave their names in this list.
    g_destroyed_names.clear();
    auto tree = rtinst_alloc(RTI_FRAME);
    for (const char *name : {"B_FIRST", "B_SECOND"}) {
        tree->contents.push_back(rtinst_alloc(RTI_RECTANGLE));
        tree->contents.back()->graphic = new std::string(name);
        // Each instance carries the function that frees its graphic, so releasing a tree doesn't
        // depend on the hooks being installed.
        tree->contents.back()->destroy_graphic = destroy_graphic;
    }
    tree->contents[0]->contents.push_back(rtinst_alloc(RTI_RECTANGLE));
    tree->contents[0]->contents.back()->graphic = new std::string("B_INSIDE");
    tree->contents[0]->contents.back()->destroy_graphic = destroy_graphic;
    tree->graphic = new std::string("F_OUTER");
    tree->destroy_graphic = destroy_graphic;
    ModelRun run;
    // Takes the owning pointer by reference and leaves it null. An empty pointer is accepted and
    // also gives 0.
    EXPECT_EQ(rtinst_free_tree(run.rc, tree), 0);
    EXPECT_EQ(tree, nullptr);
    // Contents are freed from the back: B_SECOND goes first, then B_FIRST, whose own content
    // B_INSIDE goes just before it. The outer frame comes last, so an instance still exists while
    // its contents are freed.
    EXPECT_EQ(g_destroyed_names, (std::vector<std::string>{"B_SECOND", "B_INSIDE", "B_FIRST", "F_OUTER"}));
    std::unique_ptr<rti_instance> none;
    EXPECT_EQ(rtinst_free_tree(run.rc, none), 0);
}

// The formatter's warning call as a test sees it: each warning shown as the run shows it;
// the user cancels at the warning numbered `g_cancel_at`.
std::vector<std::string> g_warned;
// Zero matches no warning, so the user never cancels.
int32_t g_cancel_at = 0;
int32_t collect_warning(run_context *rc, int32_t number, const char *text)
{
    err_set_message_arg(rc, 0, text, 1);
    char shown[512];
    // The size goes in as the room available and is passed by address, so it is set anew for every
    // message.
    int32_t size = sizeof shown;
    err_format_message(rc, number, nullptr, 1, shown, &size);
    g_warned.push_back(shown);
    // A nonzero return asks to stop, and the build then ends with that code.
    return number == g_cancel_at ? 99 : 0;
}

// With RUNDEBUG the build warns through the formatter of an object printed with what it
// encloses that encloses nothing, and of a page number that may not grow; cancelling at a
// warning ends the build.
TEST(LayoutInstances, RunDebugWarnsOfObjectsThatCannotDoWhatTheyAsk)
{
    // Three rounds: warnings on, warnings off, and on with a cancel at 1311.
    for (auto [rundebug, cancel_at] : {std::pair{1, 0}, {0, 0}, {1, 1311}}) {
        ModelRun run;
        run_options options{};
        options.rundebug = rundebug;
        run.rc->options = &options;
        run.rc->warn_or_ask_cancel = collect_warning;
        g_warned.clear();
        g_cancel_at = cancel_at;
        Report r;
        r.d.layout(DEFK_BOILERPLATE, "B_ALONE", 1000, 1000, 500, 500).num = {
            {"TYPE", 3}, {"X", 1000}, {"Y", 1000}, {"WD", 500}, {"HT", 500}, {"FORMATFLAG", 0x20000}};
        rtm_defobj &page = r.field("F_PAGE", 10, 1000, 3000);
        page.num["PGN_RESET"] = 1;
        // The page number asks for a sizing that the warning says it cannot have. Its vertical
        // code ends as 2, which the mapping test gives for no sizing bits, whereas 0x1 would give
        // 0.
        page.num["FORMATFLAG"] = 0x1;
        std::unique_ptr<rtm_model> model;
        // The build makes the run's debug list first, under RUNDEBUG only.
        auto debug_list_made = [&] { return run.rc->debug_list != nullptr; };
        if (cancel_at) {
            EXPECT_EQ(r.build(run, model), 99);
            EXPECT_TRUE(debug_list_made());
            EXPECT_EQ(model, nullptr);
            // The cancel at 1311 comes first, so the 1322 warning about B_ALONE isn't reached, and
            // no model is handed out.
            EXPECT_EQ(g_warned.size(), 1u);
            EXPECT_EQ(run.shown(), "KVX-0099: The run was cancelled.");
            continue;
        }
        ASSERT_EQ(r.build(run, model), 0) << run.shown();
        EXPECT_EQ(debug_list_made(), rundebug != 0);
        run.rc->options = nullptr;
        // The two warnings come in this order although B_ALONE was added to the layout first.
        EXPECT_EQ(g_warned,
                  rundebug ? (std::vector<std::string>{
                                 "KVX-1311: Boilerplate F_PAGE references a value known only after layout; it was made "
                                 "fixed in size.",
                                 "KVX-1322: Object B_ALONE prints with the objects it encloses, but encloses none."})
                           : std::vector<std::string>{});
        // The page number keeps its size with or without the warning.
        EXPECT_EQ(named(*model, "F_PAGE").vertical_sizing, 2);
    }
}

// On screen and in files a button showing an icon the toolkit cannot find is warned of.
TEST(LayoutInstances, RunDebugWarnsOfAButtonsMissingIcon)
{
    // Looking for an icon needs a working toolkit, so one is started here and shared by both
    // rounds. It is shut down at the end in the reverse order, the application before its context.
    ut_context *toolkit = utcnc();
    ASSERT_NE(toolkit, nullptr);
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(toolkit, nullptr), 0);
    // Both rounds build the same button; only the first destination gives the warning.
    for (int32_t destination : {22051, 22052}) {
        ModelRun run;
        run_options options{};
        options.rundebug = 1;
        options.destype = destination;
        run.rc->options = &options;
        run.rc->store_context = toolkit;
        run.rc->warn_or_ask_cancel = collect_warning;
        g_warned.clear();
        g_cancel_at = 0;
        Report r;
        rtm_defobj &b = r.d.layout(DEFK_BUTTON, "U_ICON", 1000, 1000, 500, 200);
        b.num = {{"X", 1000}, {"Y", 1000}, {"WD", 500}, {"HT", 200}, {"TYPE", 1}, {"ICONIC", 1}};
        b.text = {{"SRCFILE", "clip.wav"}, {"LOOKSTR", "no_such_icon"}};
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(r.build(run, model), 0) << run.shown();
        // The options go out of scope before the run does, and the toolkit is shut down
        // separately, so the run must let go of both pointers here.
        run.rc->options = nullptr;
        run.rc->store_context = nullptr;
        EXPECT_EQ(
            g_warned,
            destination == 22051
                ? std::vector<
                      std::string>{"KVX-1351: Button U_ICON cannot show icon no_such_icon; it is shown without it."}
                : std::vector<std::string>{});
        EXPECT_EQ(named(*model, "U_ICON").source_file, "clip.wav");
    }
    EXPECT_EQ(uiapsh(toolkit), 0);
    EXPECT_EQ(utcnd(toolkit), 0);
}

// A graphics document reads its group's rows through a data pass holding the columns it is
// given by name; parameters come from around it. Each fault of its sources stops the build.
TEST(LayoutInstances, GraphicsDocumentsGetTheirFileAndDataPasses)
{
    TemporaryFolder folder{"graphics-document"};
    const std::string file = folder.str() + "/chart.ogd";
    // The content is no real graphics document, yet the good case builds, so the build needs the
    // file to be there but doesn't read it as a document.
    std::ofstream(file, std::ios::binary) << "chart";
    struct Case {
        const char *what;
        int32_t result;
        const char *shown;
    } cases[] = {
        {"good", 0, ""},
        {"no file named", K25_GRAPHICS_DOCUMENT_CANNOT_BE_FOUND,
         "KVX-1246: Graphics document D_CHART cannot be found."},
        {"file missing", 1246, "cannot be found"},
        {"name twice", K25_NAME_IS_GIVEN_TWICE_IN_GRAPHICS,
         "KVX-1271: Name SALARY is given twice in graphics document D_CHART."},
        {"page summary", K25_GRAPHICS_DOCUMENT_CANNOT_SHOW_PAGE_LEVEL,
         "KVX-1312: Graphics document D_CHART cannot show page-level or cross-product summary column PAGE_SAL."},
        {"no data columns", K25_GRAPHICS_DOCUMENT_READS_GROUP_BUT_IS,
         "KVX-1339: Graphics document D_CHART reads a group but is given none of its columns."},
        {"parameter of its own group", K25_COLUMN_OF_GRAPHICS_DOCUMENT_BELONGS_TO,
         "KVX-1268: Column ename of graphics document D_CHART belongs to a group that none of its frames shows."},
    };
    for (const Case &c : cases) {
        const std::string what = c.what;
        ModelRun run;
        Report r;
        // Added in every case but mapped in only one, which shows that the column's mere presence
        // does no harm.
        rtm_defobj &page_sal = r.d.summary(nullptr, "PAGE_SAL", r.sal->item_id, 1, 2);
        r.repeating("R_DEPT", *r.g_dept, 100, 100, 6000, 6000);
        rtm_defobj &doc = r.d.layout(DEFK_GRAPHICS, "D_CHART", 200, 200, 3000, 3000);
        // The document reads G_EMP but lies in R_DEPT, so it has a set of employee rows for each
        // department, and its parameters must come from G_DEPT or further out.
        doc.num["GROUP_ID"] = r.g_emp->item_id;
        doc.num["ZB_SLOC"] = 1;
        doc.text = {{"ZB_QNAME", "Q_SAL"}};
        // Leaving the name out and naming a file that doesn't exist are separate paths, and both
        // end in 1246.
        if (what != "no file named")
            doc.text["ZB_DNAME"] = what == "file missing" ? folder.str() + "/gone.ogd" : file;
        // Type 1 hands the column over as data and type 2 as a parameter. The names are a
        // comma-separated list and each becomes an entry: "SALARY,PAY" gives two entries that read
        // the same column sal. Without names the column's own name is used.
        const auto map = [&](const rtm_defobj &column, int64_t type, const char *names) {
            rtm_defobj &m = r.d.obj(DEFK_COLUMN_MAP, "");
            m.num = {{"ITEMID", doc.item_id}, {"GUQ_COLID", column.item_id}, {"ZB_COLTYPE", type}};
            if (names)
                m.text["ZB_COLNAME"] = names;
            r.d.def.find(doc.item_id)->parts.push_back(m.item_id);
        };
        if (what != "no data columns")
            map(*r.sal, 1, what == "name twice" ? "SALARY,SALARY" : "SALARY,PAY");
        // The column ename belongs to the group the document itself reads, so it has no single
        // value outside the document's rows and can't be a parameter. The column deptno has one
        // per department.
        map(what == "parameter of its own group" ? *r.ename : *r.deptno, 2, nullptr);
        if (what == "page summary")
            map(page_sal, 1, nullptr);
        std::unique_ptr<rtm_model> model;
        EXPECT_EQ(r.build(run, model), c.result) << c.what;
        const std::string shown = run.shown();
        // A search rather than a comparison, since the message for the missing file is known only
        // in part. The empty text of the good case is found in anything, so that case rests on its
        // result of 0.
        EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what << ": " << shown;
        if (c.result)
            continue;
        const rti_instance &d = named(*model, "D_CHART");
        EXPECT_EQ(d.type, RTI_DOCUMENT);
        EXPECT_EQ(d.document_file, file);
        EXPECT_EQ(d.search_kind, 0);
        ASSERT_EQ(d.data_passes.size(), 1u);
        const rti_data_pass &pass = *d.data_passes[0];
        EXPECT_EQ(pass.query, "Q_SAL");
        EXPECT_EQ(pass.document, "D_CHART");
        ASSERT_NE(pass.cursor, nullptr);
        // The pass has a cursor on the employee group whose outer cursor is on the department
        // group, so its rows are those of the current department.
        EXPECT_EQ(pass.cursor->group->name, "G_EMP");
        EXPECT_EQ(pass.cursor->outer->group->name, "G_DEPT");
        ASSERT_EQ(pass.entries.size(), 2u);
        EXPECT_EQ(pass.entries[0].name, "SALARY");
        EXPECT_EQ(pass.entries[1].name, "PAY");
        EXPECT_EQ(pass.entries[1].column->display_name, "sal");
        ASSERT_EQ(d.parameter_maps.size(), 1u);
        EXPECT_EQ(d.parameter_maps[0].name, "deptno");
        ASSERT_EQ(model->layout.documents.size(), 1u);
        // The layout's list of documents points at the same pass the instance holds, not at a
        // copy, so it is good only while the instance lives.
        EXPECT_EQ(model->layout.documents[0].second, &pass);
    }
}

}  // namespace
