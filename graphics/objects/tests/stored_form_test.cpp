// The stored form of every class, byte for byte against the big-endian layouts (references
// shown as "rr" and followed separately), read back into equal objects, and the older
// versions a reader still takes.
#include <cstring>
#include <map>

#include "object_fixture.h"
#include "langsupport.h"
#include "objects_internal.h"
#include "run_command.h"

namespace {

// Compares a hex dump with an expectation in which "rr" matches any byte.
::testing::AssertionResult bytes_match(const std::string &expected, const uint8_t *p, size_t n) {
    const std::string got = hex(p, n);
    // Lengths must agree before the loop, which indexes both strings with one counter.
    if (expected.size() != got.size())
        return ::testing::AssertionFailure() << "\n got      " << got << "\n expected " << expected;
    // Works character by character. No hex digit is an 'r', so the wildcard cannot be confused
    // with a real value.
    for (size_t i = 0; i < got.size(); ++i)
        if (expected[i] != 'r' && expected[i] != got[i])
            return ::testing::AssertionFailure() << "\n got      " << got << "\n expected " << expected;
    return ::testing::AssertionSuccess();
}

// Header values every shape here carries: user number 0x01020304, selected, line width 113,
// colours and patterns 1..6, dash 1, cap 0x08, join 0x20, transfer 2, 3-D style 0x10.
void shape_header(vgoh_record *h) {
    // Added with OR because record_of has already set 0x80, the bit that makes the class count; a
    // plain assignment would lose it.
    h->base.mask |= 0x8 | 0x200;
    h->base.user_number = 0x01020304;
    h->base.flag[1] = 1;
    h->mask = 0x1FFF;
    h->line_width = 113;
    h->edge_colour = 1;
    h->edge_background = 2;
    h->edge_pattern = 3;
    h->fill_colour = 4;
    h->fill_background = 5;
    h->fill_pattern = 6;
    h->dash = 1;
    h->cap = 0x08;
    h->join = 0x20;
    h->transfer = 2;
    h->style_3d = 0x10;
}
// Bytes 3 to 29 of the 30-byte header. 0x71 is the line width 113; 0x29 packs dash 1, cap 0x08 and
// join 0x20; 0x12 packs transfer 2 and 3-D style 0x10. The two zero bytes after the width are the
// angle.
const char *const shape_bytes = "02 01 02 03 04 00 00 00 00 00 00 00 00 00 00 00 71 00 00 01 02 03 04 05 06 29 12";

// Builds the first three bytes, which are the class number, a zero tag and the class number again
// as portable id, and appends the shared header. Class 8 starts with "08 00 08".
std::string shape_prefix(int cls) {
    char b[16];
    std::snprintf(b, sizeof b, "%02x 00 %02x ", cls, cls);
    return std::string(b) + shape_bytes;
}

// A text pool as the editor keeps it, for the records of kinds 1 and 2.
struct pool_of_texts {
    std::vector<std::pair<std::string, uint32_t>> texts;
    static vg_status add(void *host, const char *text, int32_t length, uint32_t charset, int32_t *index) {
        auto *self = static_cast<pool_of_texts *>(host);
        // The index handed back is the position in this vector, so entries must stay where they
        // are. A null text with length 0 is kept as an empty entry.
        self->texts.emplace_back(std::string(text ? text : "", size_t(length)), charset);
        *index = int32_t(self->texts.size() - 1);
        return 0;
    }
    static vg_status get(void *host, int32_t index, char **copy, int32_t *length);
    static uint32_t charset(void *host, int32_t index) { return static_cast<pool_of_texts *>(host)->texts[size_t(index)].second; }
    vg_context *ctx = nullptr;
};
vg_status pool_of_texts::get(void *host, int32_t index, char **copy, int32_t *length) {
    auto *self = static_cast<pool_of_texts *>(host);
    const std::string &s = self->texts.at(size_t(index)).first;
    *length = int32_t(s.size());
    *copy = nullptr;
    // An empty text is reported as a null copy of length 0, without an allocation.
    if (s.empty())
        return 0;
    void *p = nullptr;
    // Allocated through the context because the object model takes the copy over. It has no
    // terminator; the length goes back separately.
    const vg_status st = vg_alloc(self->ctx, &p, s.size());
    std::memcpy(p, s.data(), s.size());
    *copy = static_cast<char *>(p);
    return st;
}

} // namespace

class StoredForm : public ObjectModel {
protected:
    // Stores, checks the record's bytes, reads it back, stores the copy again and checks that
    // both records agree: the read-back object equals the original in everything stored.
    vg_object *round_trip(vg_object *o, const std::string &expected, int32_t kind = 4, const uint8_t **record = nullptr,
                          pool *keep = nullptr) {
        // Without keep, the record lives in this local pool and is gone on return. A caller who
        // wants to look at the record or follow its references must therefore pass a pool of its
        // own.
        pool local(&ctx);
        pool &p = keep ? *keep : local;
        uint8_t *stored = nullptr;
        EXPECT_EQ(vg_store(&ctx, o, &p.ctx, &stored, kind), 0u);
        if (!stored)
            return nullptr;
        // Just the fixed part of the record is compared here. Blocks it refers to, such as points,
        // members or lines, are checked by the individual tests.
        const size_t size = hfkast[o->cls].stored_size;
        EXPECT_TRUE(bytes_match(expected, stored, size));
        vg_object *back = nullptr;
        // Kinds come in pairs, one for storing and the next for loading: 4 and 5 keep texts in the
        // pool blocks, 1 and 2 go through the context's text pool.
        EXPECT_EQ(vg_load(&p.ctx, stored, &ctx, &back, kind + 1), 0u);
        if (!back)
            return nullptr;
        EXPECT_EQ(back->cls, o->cls);
        EXPECT_EQ(back->user_number, o->user_number);
        EXPECT_EQ(back->flags & 0x07, o->flags & 0x07);
        // A second pool keeps the first record intact, since the caller may still read it.
        pool again(&ctx);
        uint8_t *restored = nullptr;
        EXPECT_EQ(vg_store(&ctx, back, &again.ctx, &restored, kind), 0u);
        EXPECT_TRUE(bytes_match(expected, restored, size));
        if (record)
            *record = stored;
        // The read-back object belongs to the caller, who must destroy it.
        return back;
    }
};

TEST_F(StoredForm, RectangleLineOvalArcSymbol) {
    struct shape_case {
        const char *name;
        // A builder rather than a ready object, so that creation happens inside the loop, under
        // the trace that names the case.
        std::function<vg_object *()> build;
        std::string part;
    };
    const std::vector<shape_case> cases = {
        {"rectangle",
         [&] {
             auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
             shape_header(&r.header);
             r.mask = 0x1;
             // Coordinates are stored as sign and magnitude, not in two's complement: -10 becomes
             // 80 00 00 0a, and 300 becomes 00 00 01 2c.
             r.box = {-10, 20, 300, 400};
             return make(&r);
         },
         shape_prefix(8) + " 80 00 00 0a 00 00 00 14 00 00 01 2c 00 00 01 90"},
        {"line",
         [&] {
             auto r = record_of<vgol_record>(VG_CLASS_LINE);
             shape_header(&r.header);
             r.mask = 0x7;
             r.p1 = {0, 0};
             r.p2 = {100, -50};
             r.arrowheads = 3;
             return make(&r);
         },
         shape_prefix(5) + " 00 00 00 00 00 00 00 00 00 00 00 64 80 00 00 32 03"},
        {"oval",
         [&] {
             auto r = record_of<vgoo_record>(VG_CLASS_OVAL);
             shape_header(&r.header);
             r.mask = 0x3;
             r.box = {10, 10, 100, 50};
             r.rx = 20;
             r.ry = -30;
             return make(&r);
         },
         shape_prefix(6) + " 00 00 00 0a 00 00 00 0a 00 00 00 64 00 00 00 32 00 00 00 14 80 00 00 1e"},
        {"arc",
         [&] {
             auto r = record_of<vgoa_record>(VG_CLASS_ARC);
             shape_header(&r.header);
             r.mask = 0x7;
             r.rect = {0, -1, 1000, 500};
             r.start = 5760;
             // Angles count 64 steps to the degree, so a full turn is 23040. The negative end is
             // stored as its positive equivalent: 23040 - 64 = 22976, which is 59 c0.
             r.end = -64;
             r.closed = 1;
             r.fill_shape = 1;
             return make(&r);
         },
         shape_prefix(3) + " 00 00 00 00 80 00 00 01 00 00 03 e8 00 00 01 f4 16 80 59 c0 01 01"},
        {"symbol",
         [&] {
             auto r = record_of<vgos_record>(VG_CLASS_SYMBOL);
             shape_header(&r.header);
             r.mask = 0x7;
             r.anchor = {100, -200};
             // Index and size code take one byte each, the closing 05 02 of the record.
             r.index = 5;
             r.size_code = 2;
             return make(&r);
         },
         shape_prefix(10) + " 00 00 00 64 80 00 00 c8 05 02"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vg_object *o = c.build();
        ASSERT_NE(o, nullptr);
        vg_object *back = round_trip(o, c.part);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(vg_destroy(&ctx, back), 0u);
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
}

TEST_F(StoredForm, ImageObject) {
    auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
    r.base.mask |= 0x8;
    // The user number is stored in two's complement, ff ff ff fe, unlike the origin's -5 below,
    // which becomes 80 00 00 05.
    r.base.user_number = -2;
    r.mask = 0x3F;
    r.index = 3;
    r.window = {0, 0, 800, 600};
    r.origin = {-5, 5};
    r.width = 800;
    r.height = 600;
    r.render_mode = 1;
    r.dither = 1;
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    vg_object *back = round_trip(o, "04 00 04 00 ff ff ff fe 00 00 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 00 00 00 03 20 "
                                    "00 00 02 58 80 00 00 05 00 00 00 05 00 00 03 20 00 00 02 58 00 01 01");
    ASSERT_NE(back, nullptr);
    // Compares the image's own fields in one go, starting behind the common vg_object part.
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t *>(back) + sizeof(vg_object),
                          reinterpret_cast<uint8_t *>(o) + sizeof(vg_object), sizeof(vg_image_object) - sizeof(vg_object)),
              0);
    EXPECT_EQ(vg_destroy(&ctx, back), 0u);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(StoredForm, PolygonPointsLiveInTheirOwnBlock) {
    const vg_point points[3] = {{1, 2}, {-3, 4}, {5, -6}};
    auto r = record_of<vgop_record>(VG_CLASS_POLYGON);
    shape_header(&r.header);
    r.mask = 0x7;
    r.points = const_cast<vg_point *>(points);
    r.count = 3;
    r.closed = 0;
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    // Must outlive the round trip, because the point block is reached through the stored record
    // afterwards.
    pool p(&ctx);
    const uint8_t *stored = nullptr;
    vg_object *back = round_trip(o, shape_prefix(7) + " 00 00 00 03 rr rr rr rr 00", 4, &stored, &p);
    ASSERT_NE(back, nullptr);
    // The reference follows the four-byte point count at offset 30. Three points of two four-byte
    // coordinates make the 24 bytes asked for.
    const uint8_t *block = hfk::resolve(&p.ctx, hfk::get32(stored + 34), 24);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(hex(block, 24), "00 00 00 01 00 00 00 02 80 00 00 03 00 00 00 04 00 00 00 05 80 00 00 06");
    auto *pb = reinterpret_cast<vg_polygon_object *>(back);
    ASSERT_EQ(pb->count, 3u);
    EXPECT_EQ(pb->points[1].x, -3);
    EXPECT_EQ(pb->closed, 0u);
    EXPECT_EQ(vg_destroy(&ctx, back), 0u);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);

    auto empty = record_of<vgop_record>(VG_CLASS_POLYGON);
    shape_header(&empty.header);
    vg_object *e = make(&empty);
    // With no points the reference is written as 01 00 00 00 rather than as zeros, and reading it
    // back must give a count of 0.
    back = round_trip(e, shape_prefix(7) + " 00 00 00 00 01 00 00 00 00");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(reinterpret_cast<vg_polygon_object *>(back)->count, 0u);
    EXPECT_EQ(vg_destroy(&ctx, back), 0u);
    EXPECT_EQ(vg_destroy(&ctx, e), 0u);
}

TEST_F(StoredForm, GroupListsMembersLastFirstAndKeepsNameAndOrder) {
    auto g = record_of<vgog_record>(VG_CLASS_GROUP);
    char name[] = "layer0";
    g.base.mask |= 0x1;
    // The length -1 leaves the measuring to the library; the name block then holds 00 06.
    g.base.name = {name, -1, 0};
    g.mask = 0x4;
    g.clip = 1;
    vg_object *group = make(&g);
    auto rr = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    rr.mask = 0x1;
    rr.box = {0, 0, 10, 10};
    auto lr = record_of<vgol_record>(VG_CLASS_LINE);
    lr.mask = 0x3;
    lr.p2 = {5, 5};
    vg_object *members[2] = {make(&rr), make(&lr)};
    // The order given here, rectangle then line, is the one the loaded group must show again.
    ASSERT_EQ(vgogsa(&ctx, group, members, 2, 0), 0u);

    pool p(&ctx);
    const uint8_t *stored = nullptr;
    vg_object *back = round_trip(group, "02 00 02 00 ff ff ff ff 00 00 00 00 rr rr rr rr rr rr rr rr 00 00 00 02 01", 4,
                                 &stored, &p);
    ASSERT_NE(back, nullptr);
    // The name block starts with a reference to the characters, followed by the two-byte length.
    // The characters have a block of their own, without a terminator.
    const uint8_t *nameblock = hfk::resolve(&p.ctx, hfk::get32(stored + 12), 8);
    ASSERT_NE(nameblock, nullptr);
    EXPECT_EQ(hex(nameblock + 4, 4), "00 06 00 00");
    EXPECT_EQ(std::memcmp(hfk::resolve(&p.ctx, hfk::get32(nameblock), 6), "layer0", 6), 0);
    const uint8_t *array = hfk::resolve(&p.ctx, hfk::get32(stored + 16), 8);
    ASSERT_NE(array, nullptr);
    // The stored array runs backwards, so its first reference leads to the line, added last. Byte
    // 0 of a member's record is its class.
    EXPECT_EQ(hfk::resolve(&p.ctx, hfk::get32(array), 1)[0], VG_CLASS_LINE);
    EXPECT_EQ(hfk::resolve(&p.ctx, hfk::get32(array + 4), 1)[0], VG_CLASS_RECTANGLE);

    auto *gb = reinterpret_cast<vg_group *>(back);
    ASSERT_EQ(gb->count, 2);
    // Loading turns the order round again. A reader that took the array as it stands would reverse
    // the members on each store and load.
    EXPECT_EQ(gb->members[0]->cls, VG_CLASS_RECTANGLE);
    EXPECT_EQ(gb->members[1]->cls, VG_CLASS_LINE);
    EXPECT_EQ(gb->members[1]->parent, back);
    ASSERT_NE(back->name, nullptr);
    EXPECT_STREQ(back->name->text, "layer0");
    EXPECT_EQ(vg_destroy(&ctx, back), 0u);
    EXPECT_EQ(vg_destroy(&ctx, group), 0u);
}

TEST_F(StoredForm, TextInlineAndThroughTheTextPool) {
    char first[] = "ab\n", second[] = "cd";
    vgot_attribute_run runs0[1] = {{first, nullptr, 3, 5, nullptr}};
    vgot_attribute_run runs1[2] = {{second, nullptr, 2, 7, nullptr}, {nullptr, nullptr, 0, 1, nullptr}};
    // The middle line has no runs and the last one ends in a run without text. Both must survive,
    // as zero counts and zero references.
    vgot_attribute_line lines[3] = {{runs0, 1}, {nullptr, 0}, {runs1, 2}};
    auto r = record_of<vgot_record>(VG_CLASS_TEXT);
    shape_header(&r.header);
    r.mask = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x200 | 0x2000;
    r.lines = lines;
    r.line_count = 3;
    r.colour = -1;
    r.anchor = {-7, 9};
    r.spacing_mode = 3;
    r.custom_spacing = 40;
    r.halign = 2;
    r.valign = 8;
    // Stored beside spacing mode 3 in the byte 0x13. The later byte 0x3a holds halign 2 and valign
    // 8, plus 0x30, which tells a reader to look for the justification in that earlier byte.
    r.justification = 0x10;
    r.wrap_width = 1000;
    r.wrap_height = -1;
    r.scale_fonts = 1;
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    const std::string fixed = shape_prefix(9) + " 80 00 00 07 00 00 00 09 13 00 00 00 28 00 00 03 e8 80 00 00 01 08 3a 00 00 00 03 rr rr rr rr";

    pool p(&ctx);
    const uint8_t *stored = nullptr;
    vg_object *back = round_trip(o, fixed, 4, &stored, &p);
    ASSERT_NE(back, nullptr);
    // Each line takes eight bytes, a run count and a reference to its runs; three lines make 24.
    const uint8_t *lb = hfk::resolve(&p.ctx, hfk::get32(stored + 57), 24);
    ASSERT_NE(lb, nullptr);
    EXPECT_TRUE(bytes_match("00 00 00 01 rr rr rr rr 00 00 00 00 00 00 00 00 00 00 00 02 rr rr rr rr", lb, 24));
    // Offset 20 is the reference of the third line: two entries of eight bytes plus its own count.
    // Each run takes 11 bytes, beginning with the text length and the text reference.
    const uint8_t *rb = hfk::resolve(&p.ctx, hfk::get32(lb + 20), 22);
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(bytes_match("00 00 00 02 rr rr rr rr 00 00 07 00 00 00 00 00 00 00 00 00 00 01", rb, 22));
    EXPECT_EQ(std::memcmp(hfk::resolve(&p.ctx, hfk::get32(rb + 4), 2), "cd", 2), 0);
    char *text = nullptr;
    int32_t length = 0;
    uint32_t charset = 9;
    // The runs are joined as they are. The line break comes from the first run's own "\n" and the
    // empty line adds nothing, so the length is 3 + 2 = 5.
    ASSERT_EQ(vgotet(&ctx, back, &text, &length, &charset), 0u);
    EXPECT_STREQ(text, "ab\ncd");
    EXPECT_EQ(length, 5);
    vg_free(&ctx, text);
    EXPECT_EQ(vg_destroy(&ctx, back), 0u);

    pool_of_texts texts;
    texts.ctx = &ctx;
    ctx.text_pool = {pool_of_texts::add, pool_of_texts::get, pool_of_texts::charset, &texts};
    // Set after the object was built, so the 871 checked on the read-back run was not in force at
    // its creation.
    ctx.charset = 871;
    pool q(&ctx);
    // The fixed part is the same for both kinds; the difference lies in the run blocks.
    back = round_trip(o, fixed, 1, &stored, &q);
    ASSERT_NE(back, nullptr);
    // Stored twice (the original, then the read-back copy): three runs each time.
    ASSERT_EQ(texts.texts.size(), 6u);
    EXPECT_EQ(texts.texts[1].first, "cd");
    EXPECT_EQ(texts.texts[2].first, "");
    lb = hfk::resolve(&q.ctx, hfk::get32(stored + 57), 24);
    // A run now takes 7 bytes, because a four-byte pool index replaces the length and the
    // reference. "cd" has index 1, and the empty run still uses up index 2.
    rb = hfk::resolve(&q.ctx, hfk::get32(lb + 20), 14);
    EXPECT_EQ(hex(rb, 14), "00 00 00 01 00 00 07 00 00 00 02 00 00 01");
    auto *tb = reinterpret_cast<vg_text_object *>(back);
    EXPECT_EQ(tb->lines[0].runs[0].charset, 871u);
    EXPECT_EQ(tb->lines[1].runs, nullptr);
    EXPECT_EQ(vg_destroy(&ctx, back), 0u);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

// A store that asks for normalised texts keeps each run in the universal set behind a 2-byte
// length: a Latin-1 run is converted as iconv converts it, a run already in that set is kept.
TEST_F(StoredForm, NormalisedTextsAreStoredInTheUniversalSet) {
    // The environment is built inside this buffer, so the buffer must outlive ls_env_end at the
    // bottom.
    std::vector<unsigned char> memory(ls_env_size() + 64);
    auto *env = reinterpret_cast<ls_env *>(memory.data());
    ASSERT_EQ(ls_env_init(env, "AMERICAN_AMERICA.WE8ISO8859P1"), 0);
    ctx.util.language = ls_env_default_handle(env);
    ctx.util.language_env = env;
    int status = 0;
    // The expected bytes come from a separate converter, so the library is not measured against
    // itself. The octal codes 351 and 350 are the Latin-1 bytes E9 and E8.
    const std::string expected = run_command("printf 'Caf\\351 cr\\350me' | iconv -f ISO-8859-1 -t UTF-8", &status);
    ASSERT_EQ(status, 0) << "iconv comes with the C library";
    ASSERT_EQ(expected, "Caf\xC3\xA9 cr\xC3\xA8me");

    const struct { uint32_t charset; std::string text, stored; } cases[] = {
        {31, "Caf\xE9 cr\xE8me", expected},
        {871, expected, expected},
    };
    for (const auto &c : cases) {
        // Set before the object is made, because the run carries no charset of its own.
        ctx.charset = c.charset;
        std::string text = c.text;
        vgot_attribute_run runs[1] = {{text.data(), nullptr, uint32_t(text.size()), 0, nullptr}};
        vgot_attribute_line lines[1] = {{runs, 1}};
        auto r = record_of<vgot_record>(VG_CLASS_TEXT);
        r.mask = 0x1 | 0x8;
        r.lines = lines;
        r.line_count = 1;
        r.colour = -1;
        vg_object *o = make(&r);
        ASSERT_NE(o, nullptr);
        pool p(&ctx);
        // The option belongs to the pool being written to, not to the context that owns the
        // object.
        p.ctx.text_options |= 0x4;
        uint8_t *stored = nullptr;
        ASSERT_EQ(vg_store(&ctx, o, &p.ctx, &stored, 4), 0u);
        ASSERT_NE(stored, nullptr);
        const uint8_t *lb = hfk::resolve(&p.ctx, hfk::get32(stored + 57), 8);
        ASSERT_NE(lb, nullptr);
        const uint8_t *rb = hfk::resolve(&p.ctx, hfk::get32(lb + 4), 11);
        ASSERT_NE(rb, nullptr);
        const uint32_t n = hfk::get32(rb);
        // The count includes the two length bytes. The ten Latin-1 characters become 12 bytes, two
        // for each accented letter, so n is 14.
        ASSERT_EQ(n, c.stored.size() + 2) << c.charset;
        const uint8_t *tb = hfk::resolve(&p.ctx, hfk::get32(rb + 4), n);
        ASSERT_NE(tb, nullptr);
        EXPECT_EQ(tb[0] << 8 | tb[1], int(c.stored.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(tb + 2), n - 2), c.stored) << c.charset;
        // The object's own text is left as it was.
        EXPECT_EQ(std::string(reinterpret_cast<vg_text_object *>(o)->lines[0].runs[0].text, text.size()), c.text);
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
    // Detached before the environment ends, since ctx stays in use until the fixture has torn
    // down.
    ctx.util.language = nullptr;
    ctx.util.language_env = nullptr;
    ls_env_end(env);
}

// Older records written by hand: version 20006 (no user number, a 13-byte attribute part),
// 20008 (a two's-complement angle), 20014 (an image without rendering mode and dither), and a
// text whose alignment byte carries an older writer's justification.
TEST_F(StoredForm, OlderVersionsAreRead) {
    {
        pool p(&ctx, 20006);
        uint8_t *rec = nullptr;
        uint32_t h = 0;
        // 41 bytes are 12 for the base, 13 for the attributes and 16 for the box. The fields this
        // version lacks must come out as defaults: user number -1 and drawing styles 0.
        ASSERT_EQ(hfk::stored_block(&p.ctx, 41, &rec, &h), 0u);
        const uint8_t bytes[41] = {8, 0, 8, 0x02, 0, 0, 0, 0, 0, 0, 0, 0,           // base, 12 bytes
                                   0, 0, 0, 5, 0, 0, 1, 2, 3, 4, 5, 6, 0x29,         // attributes, 13
                                   0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0x80, 0, 0, 4}; // box
        std::memcpy(rec, bytes, 41);
        vg_object *o = nullptr;
        ASSERT_EQ(vg_load(&p.ctx, rec, &ctx, &o, 5), 0u);
        auto *r = reinterpret_cast<vg_rectangle_object *>(o);
        EXPECT_EQ(o->user_number, -1);
        EXPECT_EQ(r->shape.line_width, 5);
        EXPECT_EQ(r->shape.line_styles, 0x29);
        EXPECT_EQ(r->shape.drawing_styles, 0);
        EXPECT_EQ(r->box.x, 1);
        EXPECT_EQ(r->box.height, -4);
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
    for (int32_t version : {20008, 20010}) {
        pool p(&ctx, version);
        uint8_t *rec = nullptr;
        uint32_t h = 0;
        ASSERT_EQ(hfk::stored_block(&p.ctx, 46, &rec, &h), 0u);
        rec[0] = rec[2] = VG_CLASS_RECTANGLE;
        // The same two bytes, FF C0, mean different angles. Version 20008 reads two's complement,
        // -64; version 20010 reads a sign bit and the magnitude 0x7FC0, -32704.
        rec[20] = 0xFF;
        rec[21] = 0xC0;
        rec[30 + 11] = 100;
        vg_object *o = nullptr;
        ASSERT_EQ(vg_load(&p.ctx, rec, &ctx, &o, 5), 0u);
        EXPECT_EQ(reinterpret_cast<vg_shape *>(o)->angle, version == 20008 ? -64 : -32704);
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
    {
        // Set before loading, because the record of 50 bytes ends three short of today's 53. The
        // reader has to fill in rendering mode and dither from the context.
        ctx.default_render_mode = 2;
        ctx.default_dither = 1;
        pool p(&ctx, 20014);
        uint8_t *rec = nullptr;
        uint32_t h = 0;
        ASSERT_EQ(hfk::stored_block(&p.ctx, 50, &rec, &h), 0u);
        rec[0] = rec[2] = VG_CLASS_IMAGE;
        rec[17] = 9;
        vg_object *o = nullptr;
        ASSERT_EQ(vg_load(&p.ctx, rec, &ctx, &o, 5), 0u);
        auto *i = reinterpret_cast<vg_image_object *>(o);
        EXPECT_EQ(i->index, 9);
        EXPECT_EQ(i->render_mode, 2);
        EXPECT_EQ(i->dither, 1);
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
    for (uint8_t marker : {0x10, 0x30}) {
        pool p(&ctx);
        uint8_t *rec = nullptr;
        uint32_t h = 0;
        ASSERT_EQ(hfk::stored_block(&p.ctx, 61, &rec, &h), 0u);
        rec[0] = rec[2] = VG_CLASS_TEXT;
        // Two places can hold the justification. Marker 0x10 is itself the older writer's value
        // and wins over the 0x40 here; marker 0x30 says that this byte counts.
        rec[30 + 8] = 0x40;
        rec[30 + 22] = marker;
        vg_object *o = nullptr;
        ASSERT_EQ(vg_load(&p.ctx, rec, &ctx, &o, 5), 0u);
        EXPECT_EQ(reinterpret_cast<vg_text_object *>(o)->style & 0x70, marker == 0x10 ? 0x10 : 0x40);
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
}

TEST_F(StoredForm, ForeignTagReadsTheClassFromThePortableId) {
    pool p(&ctx);
    uint8_t *rec = nullptr;
    uint32_t h = 0;
    ASSERT_EQ(hfk::stored_block(&p.ctx, 46, &rec, &h), 0u);
    rec[0] = 42;  // a host table's class number
    rec[1] = 3;   // the report runner's tag
    // With a nonzero tag, byte 0 is a number from another table and byte 2 decides the class. The
    // loaded object gets tag 0, so it no longer carries the foreign mark.
    rec[2] = VG_CLASS_RECTANGLE;
    vg_object *o = nullptr;
    ASSERT_EQ(vg_load(&p.ctx, rec, &ctx, &o, 5), 0u);
    EXPECT_EQ(o->cls, VG_CLASS_RECTANGLE);
    EXPECT_EQ(o->tag, 0);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(StoredForm, ReferencesOutsideTheirBlockAreRefused) {
    pool p(&ctx, VG_STORED_VERSION, 256);
    uint8_t *rec = nullptr;
    uint32_t h = 0;
    ASSERT_EQ(hfk::stored_block(&p.ctx, 39, &rec, &h), 0u);
    rec[0] = rec[2] = VG_CLASS_POLYGON;
    hfk::put32(rec + 30, 1000);   // a thousand points
    // The reference itself is valid, as it names the record just made. The refusal therefore has
    // to come from the extent: 1000 points need 8000 bytes.
    hfk::put32(rec + 34, h);      // in a block of 256 bytes
    vg_object *o = nullptr;
    EXPECT_EQ(vg_load(&p.ctx, rec, &ctx, &o, 5), VG_BAD_STORED_RECORD);
    EXPECT_EQ(o, nullptr);

    // A group whose member array names the group itself.
    uint8_t *g = nullptr, *array = nullptr;
    uint32_t hg = 0, ha = 0;
    ASSERT_EQ(hfk::stored_block(&p.ctx, 25, &g, &hg), 0u);
    ASSERT_EQ(hfk::stored_block(&p.ctx, 8, &array, &ha), 0u);
    g[0] = g[2] = VG_CLASS_GROUP;
    hfk::put32(g + 16, ha);
    hfk::put32(g + 20, 2);
    // Both entries lead back to the group, so following them would not end by itself. The test
    // asks for bit 31, an error or a fatal status, without fixing the message, and for no object.
    hfk::put32(array, hg);
    hfk::put32(array + 4, hg);
    EXPECT_NE(vg_load(&p.ctx, g, &ctx, &o, 5) & 0x80000000u, 0u);
    EXPECT_EQ(o, nullptr);
}
