// Debug printing: the labelled blocks of each class, the group printers' member ranges, and a
// missing object.
#include <cstdio>
#include <cstdlib>

#include "object_fixture.h"

// Runs the printers on small objects and compares the text they write, either whole or by telling
// lines. The helpers build rectangles and groups from records, and printed() turns a printer's
// FILE output into a string beside its status. Coordinates serve as identity: the group tests give
// each rectangle a different x and look for it in the text. Members handed to a group are not
// destroyed one by one; the tests destroy the outermost group.
class DebugPrint : public ObjectModel {
protected:
    vg_object *rect(vg_rect box, const char *name = nullptr) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        // A record applies the fields its mask bits cover, here the line width and the edge
        // colour. Fill and pattern fields keep the defaults, which is why the block test reads
        // them back from the object.
        r.header.mask = 0x1 | 0x4;
        r.header.line_width = 16;
        r.header.edge_colour = 3;
        r.mask = 0x1;
        r.box = box;
        if (name) {
            // Without a name this bit stays clear and the object prints its name as NULL. The
            // length -1 leaves the end of the text to its terminator.
            r.header.base.mask |= 0x1;
            r.header.base.name = {const_cast<char *>(name), -1, 0};
        }
        return make(&r);
    }
    vg_object *group(uint8_t clip) {
        auto r = record_of<vgog_record>(VG_CLASS_GROUP);
        r.mask = 0x4;
        r.clip = clip;
        return make(&r);
    }
    template <typename Print> std::string printed(Print print, vg_status *status) {
        char *buffer = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&buffer, &size);
        *status = print(f);
        // open_memstream brings buffer and size up to date on a flush or close, so the close has
        // to come before the string is built. The buffer is malloc memory that the caller must
        // free.
        std::fclose(f);
        std::string s(buffer, size);
        std::free(buffer);
        return s;
    }
};

TEST_F(DebugPrint, RectangleBlockNestsTheHeaderAndBaseBlocks) {
    vg_object *o = rect({100, 200, 300, 400}, "frame");
    ASSERT_NE(o, nullptr);
    // The expected text quotes the drawn box, so the boxes have to be computed before it is read.
    ASSERT_EQ(vg_boxes(&ctx, o, 3), 0u);
    vg_status status = 1;
    const std::string out = printed([&](FILE *f) { return vgpor(&ctx, o, f); }, &status);
    EXPECT_EQ(status, 0u);
    // The user number -1 prints as the unsigned 32-bit word it is stored as.
    const vg_rect d = o->drawn;
    char drawn[96];
    std::snprintf(drawn, sizeof drawn, "obb- (%d, %d, %d, %d)\n", d.x, d.y, d.width, d.height);
    // Three blocks open at once: rectangle, header and base. The base block closes after aid, the
    // header after tm, and the r line belongs to the rectangle itself. Values the record set are
    // literals; defaults are read from the object or the context, so other defaults would not
    // break the comparison.
    EXPECT_EQ(out, "{\n{\n{\n** P o **\non- frame\ncm- 4294967295\nibb- (100, 200, 300, 400)\n" + std::string(drawn) +
                       "cID- 8\ndf- 0\nsf- 0\nrf- 0\nibbdf- 0\nobbdf- 0\npID- " + std::to_string(o->tag) +
                       "\naid- 8\n}\nbw- 16\naor- 0\nfec- 3\nbec- " +
                       std::to_string(reinterpret_cast<vg_shape *>(o)->edge_background) +
                       "\nep- " + std::to_string(reinterpret_cast<vg_shape *>(o)->edge_pattern) +
                       "\nffc- " + std::to_string(reinterpret_cast<vg_shape *>(o)->fill_colour) +
                       "\nbfc- " + std::to_string(reinterpret_cast<vg_shape *>(o)->fill_background) +
                       "\nfp- " + std::to_string(reinterpret_cast<vg_shape *>(o)->fill_pattern) +
                       "\ndt- " + std::to_string(ctx.default_attributes[6]) + "\nct- " +
                       std::to_string(ctx.default_cap) + "\njs- " + std::to_string(ctx.default_join) + "\ntm- " +
                       std::to_string(ctx.default_transfer) + "\n}\nr- (100, 200, 300, 400)\n}\n");
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(DebugPrint, MissingObjectsAndNamelessObjects) {
    vg_status status = 0;
    using fn = vg_status (*)(vg_context *, vg_object *, FILE *);
    // The printers share one signature, so a function pointer can walk them. A null object must
    // give no text at all, not even an opening brace.
    for (fn p : {vgpob, vgpoh, vgpoa, vgpoi, vgpol, vgpoo, vgpop, vgpor, vgpot, vgpos, vgpog, vgpomg, vgpobg}) {
        EXPECT_EQ(printed([&](FILE *f) { return p(&ctx, nullptr, f); }, &status), "");
        EXPECT_EQ(status, VG_NULL_OBJECT);
    }
    vg_object *o = rect({0, 0, 1, 1});
    const std::string out = printed([&](FILE *f) { return vgpob(&ctx, o, f); }, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_NE(out.find("\non- NULL\n"), std::string::npos) << out;
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(DebugPrint, GroupPrintersChooseTheirMembers) {
    vg_object *g = group(1);
    // x is 1, 2 and 3, so a match on "r- (" tells which member was printed. The ibb and obb lines
    // hold coordinates too, but do not contain that text.
    vg_object *three[3] = {rect({1, 0, 1, 1}), rect({2, 0, 1, 1}), rect({3, 0, 1, 1})};
    ASSERT_EQ(vgogsa(&ctx, g, three, 3, 0), 0u);
    vg_status status = 1;
    std::string out = printed([&](FILE *f) { return vgpomg(&ctx, g, f); }, &status);
    EXPECT_EQ(status, 0u);
    // rfind from position 0 can match at the start alone, which makes this a prefix check. The
    // count is 1 although the group holds three members, because it counts those this printer
    // lists. The two braces after it open the member list and the rectangle.
    EXPECT_EQ(out.rfind("{\n** P a g o **\ncr?- 1\nc- 1\n{\n{\n", 0), 0u) << out;
    EXPECT_EQ(out.find("r- (1, 0"), std::string::npos);
    EXPECT_NE(out.find("r- (2, 0, 1, 1)"), std::string::npos);
    EXPECT_EQ(out.find("r- (3, 0"), std::string::npos);
    // These braces close the rectangle, the member list and the group.
    EXPECT_EQ(out.substr(out.size() - 6), "}\n}\n}\n");

    out = printed([&](FILE *f) { return vgpog(&ctx, g, f); }, &status);
    EXPECT_NE(out.find("c- 3\n"), std::string::npos);
    EXPECT_NE(out.find("r- (1, 0, 1, 1)"), std::string::npos);
    EXPECT_NE(out.find("r- (3, 0, 1, 1)"), std::string::npos);

    // The last member's own members, the background left out.
    vg_object *inner = group(1);
    vg_object *two[2] = {rect({7, 0, 1, 1}), rect({8, 0, 1, 1})};
    ASSERT_EQ(vgogsa(&ctx, inner, two, 2, 0), 0u);
    // inner becomes the sole member of g and so its last one. vgpobg goes down into it, passes
    // over the member at x 7 and prints the one at x 8, hence a count of 1.
    ASSERT_EQ(vgogsa(&ctx, g, &inner, 1, 0), 0u);
    out = printed([&](FILE *f) { return vgpobg(&ctx, g, f); }, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_NE(out.find("c- 1\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("r- (7, 0"), std::string::npos);
    EXPECT_NE(out.find("r- (8, 0, 1, 1)"), std::string::npos);
    EXPECT_EQ(vg_destroy(&ctx, g), 0u);
}

TEST_F(DebugPrint, MemberOfAHostClassLeavesNoLines) {
    vg_object *g = group(0);
    vg_object *one = rect({5, 0, 1, 1});
    ASSERT_EQ(vgogsa(&ctx, g, &one, 1, 0), 0u);
    // Kept so that the member is destroyed under the class it was created with. While the number
    // is changed, the group still counts the member but its list stays empty.
    const uint8_t cls = one->cls;
    one->cls = 11;   // a host-defined class past the library's own
    vg_status status = 1;
    const std::string out = printed([&](FILE *f) { return vgpog(&ctx, g, f); }, &status);
    one->cls = cls;
    EXPECT_EQ(out, "{\n** P a g o **\ncr?- 0\nc- 1\n{\n}\n}\n");
    EXPECT_EQ(vg_destroy(&ctx, g), 0u);
}

TEST_F(DebugPrint, TextSegmentsWithTheirFonts) {
    ui_font_request fr{};
    fr.mask = 0x2 | 0x4;
    fr.face = {const_cast<char *>("Arial"), -1, 0};
    fr.size = 1200;
    ui_font *arial = uifnlk(toolkit, &fr);
    ASSERT_NE(arial, nullptr);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    // The text is split at its line break, so two lines come back and print as ct 0 and ct 1.
    ASSERT_EQ(vgottc(&ctx, "first\nsecond", arial, nullptr, 5, &lines, &count), 0u);
    auto r = record_of<vgot_record>(VG_CLASS_TEXT);
    r.mask = 0x1 | 0x8 | 0x2;
    r.lines = lines;
    r.line_count = count;
    r.colour = -1;
    r.anchor = {40, 50};
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    vgotcf(&ctx, &r);
    vg_status status = 1;
    const std::string out = printed([&](FILE *f) { return vgpot(&ctx, o, f); }, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_NE(out.find("\no- (40, 50)\n"), std::string::npos) << out;
    // The first segment keeps its line break, which puts the closing quote on a line of its own.
    // The font is asked for as Arial but prints as the face the toolkit matched, so this check
    // depends on the installed fonts.
    EXPECT_NE(out.find("\nctc- 2\nct 0 :\n stc- 1\n t 0 - \"first\n\"\n t 0's c - 5\n t 0's f\n  ff- Liberation Sans\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("\nct 1 :\n stc- 1\n t 0 - \"second\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  fs- 1200\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("dr- "), std::string::npos);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(DebugPrint, EveryClassPrintsItsOwnLines) {
    const symbol_icons icons({"<hasquel>hfk02l"}, 32);
    auto arc = record_of<vgoa_record>(VG_CLASS_ARC);
    // One bit covers the rectangle and both angles. Angles count 64 to the degree, so the end at
    // 2880 is 45 degrees.
    arc.mask = 0x1;
    arc.rect = {0, 0, 100, 50};
    arc.start = 0;
    arc.end = 2880;
    auto line = record_of<vgol_record>(VG_CLASS_LINE);
    line.mask = 0x3;
    line.p1 = {1, 2};
    line.p2 = {3, 4};
    auto oval = record_of<vgoo_record>(VG_CLASS_OVAL);
    oval.mask = 0x3;
    oval.box = {0, 0, 10, 20};
    oval.rx = 2;
    oval.ry = 3;
    vg_point points[3] = {{0, 0}, {10, 0}, {0, 10}};
    auto polygon = record_of<vgop_record>(VG_CLASS_POLYGON);
    polygon.mask = 0x3;
    polygon.points = points;
    polygon.count = 3;
    auto symbol = record_of<vgos_record>(VG_CLASS_SYMBOL);
    symbol.mask = 0x1 | 0x2 | 0x4;
    symbol.anchor = {7, 8};
    symbol.index = 2;
    symbol.size_code = 1;
    auto image = record_of<vgoi_record>(VG_CLASS_IMAGE);
    image.mask = 0x2;
    image.window = {1, 2, 3, 4};
    using fn = vg_status (*)(vg_context *, vg_object *, FILE *);
    // Each fragment starts at the brace that closes the nested block, so what follows are the
    // class's own lines. Fragments that stop after a label leave a default value open. The image
    // goes from aid straight to its own lines, without the header's fields between.
    const struct { void *record; fn print; const char *lines; } cases[] = {
        {&arc, vgpoa, "}\nar- (0, 0, 100, 50, 0, 2880)\nacm- "},
        {&line, vgpol, "}\nsp- (1, 2)\nep- (3, 4)\nas- "},
        {&oval, vgpoo, "}\nbr- (0, 0, 10, 20)\ncr- (2,3)\n}\n"},
        {&polygon, vgpop, "}\np 0 - (0, 0)\np 1 - (10, 0)\np 2 - (0, 10)\npc- 3\ncf- "},
        {&symbol, vgpos, "}\nc- (7, 8)\ni- 2\nt- 1\n}\n"},
        {&image, vgpoi, "aid- 4\n}\ncr- (1, 2, 3, 4)\np- "},
    };
    for (const auto &c : cases) {
        vg_object *o = make(c.record);
        ASSERT_NE(o, nullptr);
        vg_status status = 1;
        const std::string out = printed([&](FILE *f) { return c.print(&ctx, o, f); }, &status);
        EXPECT_EQ(status, 0u) << std::hex << status << " " << c.lines;
        EXPECT_NE(out.find(c.lines), std::string::npos) << out;
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
}
