// Colour tables: identities, the inverse colour map, grey maps, the colour cube, and the
// description calls that hand colours to the caller.
#include "image_internal.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Gives a test a context with the image layer started. Locals are destroyed in reverse order, so a
// Layer declared first outlives what follows it, but tables are plain pointers and must be passed
// to uictd before the test ends.
struct Layer {
    ut_context *cx = utcnc();
    Layer()
    {
        ui_image_layer_start start{};
        uiimlst(cx, &start);
    }
    ~Layer()
    {
        uiimlsh(cx);
        utcnd(cx);
    }
};

// Builds a table from 8-bit colours. The description takes 16-bit channels, and v * 257 repeats
// the byte in both halves: 128 becomes 32896 (0x8080) and 255 becomes 65535, so the high byte
// gives v back. The vector dies on return, while tests go on reading the table's entries.
ui_colour_table *table8(ut_context *cx, std::vector<std::array<uint8_t, 3>> colours)
{
    std::vector<uint16_t> c;
    for (auto &e : colours)
        for (uint8_t v : e)
            c.push_back(uint16_t(v * 257));
    ui_colour_desc d{UI_CD_COLOURS, int32_t(colours.size()), c.data()};
    return uictc(cx, &d);
}

// Brute-force reference for the inverse map, by squared distance. The strict comparison keeps the
// earlier of two equally near entries, and bestD of -1 means nothing has been measured yet. Colour
// entries are four bytes apart with red, green and blue first.
int nearest(const ui_colour_table *t, int r, int g, int b)
{
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < t->count; ++i) {
        const uint8_t *e = t->entries + i * 4;
        const long d = long(e[0] - r) * (e[0] - r) + long(e[1] - g) * (e[1] - g) + long(e[2] - b) * (e[2] - b);
        if (bestD < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

} // namespace

// A cell stands for the grid colour 17 * (i, j, k). In units of 17, the squared distance to white
// less that to black is 675 - 30 * (i + j + k), so black is nearer up to a sum of 22 and white
// from 23 on; no cell is a tie.
TEST(InverseMap, BlackAndWhiteSplitAtTheDiagonal)
{
    Layer l;
    ui_colour_table *t = table8(l.cx, {{0, 0, 0}, {255, 255, 255}});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->map_built, 1);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(t->inverse_map[256 * i + 16 * j + k], i + j + k <= 22 ? 0 : 1) << i << j << k;
    // 119 is 7 * 17, a sum of 21, and falls to black; 136 is 8 * 17, a sum of 24, and falls to
    // white.
    EXPECT_EQ(t->inverse_map[colour_cell(119, 119, 119)], 0);
    EXPECT_EQ(t->inverse_map[colour_cell(136, 136, 136)], 1);
    uictd(l.cx, t);
}

// With two identical entries every cell is a tie, so index 1 must not appear anywhere in the map.
TEST(InverseMap, EqualEntriesMapToTheFirst)
{
    Layer l;
    ui_colour_table *t = table8(l.cx, {{40, 80, 120}, {40, 80, 120}});
    for (int c = 0; c < 4096; ++c)
        ASSERT_EQ(t->inverse_map[c], 0);
    uictd(l.cx, t);
}

TEST(InverseMap, CellOfAColour)
{
    // The top four bits of each channel form the index: 12, 0 and 15 give 12 * 256 + 0 * 16 + 15 =
    // 3087.
    EXPECT_EQ(colour_cell(200, 10, 255), 3087);
}

TEST(InverseMap, CubePaletteMapsGridColoursToTheirNearestEntry)
{
    Layer l;
    ui_colour_table *cube = uictzMakeCube(l.cx, 256);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->count, 216);
    for (int c = 0; c < 4096; ++c) {
        // Turns a cell back into its grid colour: cell 3087 (0xC0F) becomes 204, 0, 255.
        const int r = 17 * (c >> 8), g = 17 * ((c >> 4) & 15), b = 17 * (c & 15);
        const int got = cube->inverse_map[c], want = nearest(cube, r, g, b);
        const uint8_t *e = cube->entries + got * 4, *w = cube->entries + want * 4;
        const long dg = long(e[0] - r) * (e[0] - r) + long(e[1] - g) * (e[1] - g) + long(e[2] - b) * (e[2] - b);
        const long dw = long(w[0] - r) * (w[0] - r) + long(w[1] - g) * (w[1] - g) + long(w[2] - b) * (w[2] - b);
        // Distances are compared rather than indices, so an equally near entry would pass too.
        ASSERT_EQ(dg, dw) << "cell " << c;
    }
    uictd(l.cx, cube);
}

// The cube takes the largest m whose cube fits the request, up to 6: 256 gives 6 (216 entries) and
// 27 gives 3. A request for 1000 still gives 6, although 10 levels would fit. Levels are 255 * i /
// (m - 1) rounded down, hence 127 in the middle of three.
TEST(ColourCube, LevelsAndOrder)
{
    Layer l;
    struct Case {
        int n, m;
        std::vector<uint8_t> levels;
    };
    const Case cases[] = {
        {256, 6, {0, 51, 102, 153, 204, 255}},
        {8, 2, {0, 255}},
        {27, 3, {0, 127, 255}},
        {1000, 6, {0, 51, 102, 153, 204, 255}},
    };
    for (const Case &k : cases) {
        ui_colour_table *cube = uictzMakeCube(l.cx, k.n);
        ASSERT_NE(cube, nullptr) << k.n;
        ASSERT_EQ(cube->count, k.m * k.m * k.m);
        for (int a = 0; a < k.m; ++a)
            for (int b = 0; b < k.m; ++b)
                for (int c = 0; c < k.m; ++c) {
                    // Red changes slowest and blue fastest: with m = 6, levels 3, 3, 3 land at (3
                    // * 6 + 3) * 6 + 3 = 129.
                    const uint8_t *e = cube->entries + ((a * k.m + b) * k.m + c) * 4;
                    ASSERT_EQ(e[0], k.levels[size_t(a)]);
                    ASSERT_EQ(e[1], k.levels[size_t(b)]);
                    ASSERT_EQ(e[2], k.levels[size_t(c)]);
                }
        uictd(l.cx, cube);
    }
    // Even two levels per channel need 8 entries, so a request for 7 gives no table.
    EXPECT_EQ(uictzMakeCube(l.cx, 7), nullptr);
}

TEST(ColourTable, CopyKeepsIdentityAndUsesNoNumber)
{
    Layer l;
    ui_colour_table *t = table8(l.cx, {{1, 2, 3}, {4, 5, 6}});
    ui_colour_table *copy = uictcp(l.cx, t);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->identity, t->identity);
    EXPECT_EQ(copy->count, 2);
    EXPECT_EQ(copy->entries[4], 4);
    // Read after the copy and before the next creation: this is the number the next table will
    // take. It being just one above t's shows that the copy used none.
    const int32_t before = peek_table_identity();
    ui_colour_table *next = table8(l.cx, {{9, 9, 9}});
    EXPECT_EQ(next->identity, before);
    EXPECT_EQ(t->identity + 1, before);
    uictd(l.cx, next);
    uictd(l.cx, copy);
    uictd(l.cx, t);
}

TEST(ColourTable, SetReplacesEntriesOrRefusesWithoutChange)
{
    Layer l;
    ui_colour_table *t = table8(l.cx, {{10, 20, 30}});
    const int32_t identity = t->identity;
    std::vector<uint16_t> many(257 * 3, 0);
    // One entry more than the 256 a byte index can reach.
    ui_colour_desc tooMany{UI_CD_COLOURS, 257, many.data()};
    EXPECT_EQ(uicts(l.cx, t, &tooMany), UI_IM_BAD_VALUE);
    ui_colour_desc none{UI_CD_COLOURS, 0, nullptr};
    EXPECT_EQ(uicts(l.cx, t, &none), UI_IM_NO_MEMORY);
    // With the mask empty, the count of 5 and the null colours are ignored and the call succeeds
    // without a change.
    ui_colour_desc notGiven{0, 5, nullptr};
    EXPECT_EQ(uicts(l.cx, t, &notGiven), 0);
    // The identity stands for the table's contents, so neither a refused set nor one that gives no
    // colours may change it.
    EXPECT_EQ(t->identity, identity);
    EXPECT_EQ(t->count, 1);
    EXPECT_EQ(t->entries[1], 20);

    // Prepares the dither table first, so that the set below has something outdated to drop.
    ASSERT_EQ(uzimLutPrepareDither(l.cx, t), 0);
    // Channels are reduced to their high byte: 0xFF00 gives 255, where scaling by 257 would give
    // 254, and 0x80FF gives 128. The latter is the green of the second entry, at byte 4 + 1.
    uint16_t two[] = {0xFF00, 0, 0, 0, 0x80FF, 0};
    ui_colour_desc d{UI_CD_COLOURS, 2, two};
    EXPECT_EQ(uicts(l.cx, t, &d), 0);
    EXPECT_NE(t->identity, identity);
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(t->entries[0], 255);
    EXPECT_EQ(t->entries[5], 128);
    // The dither table was made for the old entries and has to go along with its ready flag. The
    // inverse map is marked as built again.
    EXPECT_EQ(t->colour_dither, nullptr);
    EXPECT_FALSE(t->flags & UI_CT_DITHER_READY);
    EXPECT_EQ(t->map_built, 1);
    uictd(l.cx, t);
}

TEST(ColourTable, GetHandsOutChannelsTimes257)
{
    Layer l;
    ui_colour_table *t = table8(l.cx, {{1, 128, 255}});
    // The unrecognised bit 0x40 does not make the get fail, and uictu below leaves UI_CD_COLOURS
    // as the whole mask.
    ui_colour_desc out{UI_CD_COLOURS | 0x40, 0, nullptr};
    ASSERT_EQ(uictg(l.cx, t, &out), 0);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.colours[0], 257);
    EXPECT_EQ(out.colours[1], 128 * 257);
    EXPECT_EQ(out.colours[2], 65535);
    uictu(l.cx, &out);
    EXPECT_EQ(out.mask, uint32_t(UI_CD_COLOURS));
    uictf(l.cx, &out);

    // An empty mask still creates a table, with no entries; such a table can be described but not
    // copied.
    ui_colour_desc empty{0, 0, nullptr};
    ui_colour_table *bare = uictc(l.cx, &empty);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->count, 0);
    // The count of 7 and the non-null pointer are there to be overwritten: an empty table must
    // hand out 0 and null.
    ui_colour_desc got{UI_CD_COLOURS, 7, reinterpret_cast<uint16_t *>(&got)};
    EXPECT_EQ(uictg(l.cx, bare, &got), 0);
    EXPECT_EQ(got.count, 0);
    EXPECT_EQ(got.colours, nullptr);
    EXPECT_EQ(uictcp(l.cx, bare), nullptr);
    uictd(l.cx, bare);
    uictd(l.cx, t);
}

TEST(ColourTable, GetFailsWith13WhenTheAllocatorFails)
{
    ut_context *cx = utcnc();
    // This allocator fails every request, yet table8 below still gets its table; the get is the
    // call that meets the failure. The count is reported all the same, with a null pointer, so the
    // status has to be checked before colours are read.
    ui_image_layer_start start{UI_IMLST_ALLOCATOR, nullptr, [](void *, size_t) -> void * { return nullptr; },
                               nullptr, [](void *, void *) {}};
    ASSERT_EQ(uiimlst(cx, &start), 0);
    ui_colour_table *t = table8(cx, {{1, 2, 3}, {3, 4, 5}});
    ui_colour_desc out{UI_CD_COLOURS, 0, nullptr};
    EXPECT_EQ(uictg(cx, t, &out), UI_IM_ALLOC_FAILED);
    EXPECT_EQ(out.count, 2);
    EXPECT_EQ(out.colours, nullptr);
    uictd(cx, t);
    uiimlsh(cx);
    EXPECT_EQ(utcnd(cx), 0);
}

// Entry i goes to position slots[i]: 200 to 3, 10 to 0, 110 to 1. The inverse map returns slots,
// but ties follow the order of the input list, so at level 155 slot 3 beats slot 1. Grey entries
// take one byte each, unlike colour entries.
TEST(LookupTable, SlotsPlaceEntriesAndGreyMapPrefersEarlier)
{
    uint8_t levels[] = {200, 10, 110}, slots[] = {3, 0, 1};
    ui_colour_table *g = uzimLutCreate8(nullptr, levels, nullptr, nullptr, slots, 3, 4, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->flags & UI_CT_COLOUR);
    EXPECT_EQ(g->entries[3], 200);
    EXPECT_EQ(g->entries[0], 10);
    EXPECT_EQ(g->inverse_map[0], 0);   // level 10 in slot 0
    EXPECT_EQ(g->inverse_map[60], 0);  // 50 from both 10 and 110: the earlier entry (10) wins
    // One level past the tie the distances are 51 and 49, so 110 wins.
    EXPECT_EQ(g->inverse_map[61], 1);
    EXPECT_EQ(g->inverse_map[155], 3); // 45 from both 110 and 200: entry 0 (200) is earlier
    EXPECT_EQ(g->inverse_map[255], 3);
    uzimLutDestroy(nullptr, g);
    uzimLutDestroy(nullptr, nullptr);

    uint8_t r[] = {1}, s[] = {5};
    EXPECT_EQ(uzimLutCreate8(nullptr, r, r, r, s, 1, 4, 1), nullptr); // slot outside the array
    EXPECT_EQ(uzimLutCreate8(nullptr, r, r, r, s, 0, 8, 1), nullptr);
    // The arrays hold a single element, so the count has to be refused before they are walked.
    EXPECT_EQ(uzimLutCreate8(nullptr, r, r, r, s, 300, 300, 1), nullptr);
    EXPECT_EQ(uzimLut8CreateILookup(nullptr), UI_IM_FAILURE);
}

TEST(LookupTable, PreparedDitherTablesAreKept)
{
    uint8_t levels[] = {0, 255}, slots[] = {0, 1};
    ui_colour_table *g = uzimLutCreate8(nullptr, levels, nullptr, nullptr, slots, 2, 2, 0);
    ASSERT_EQ(uzimLutPrepareDither(nullptr, g), 0);
    ASSERT_NE(g->grey_dither, nullptr);
    // Mid grey alternates in the 2 x 2 pattern; black and white stay solid.
    const uint8_t *dt = g->grey_dither;
    // The table is indexed (row phase * 256 + level) * 2 + column phase. Its values are slots 0
    // (black) and 1 (white), so the sum counts the white pixels in a 2 x 2 block: 2 of 4 for level
    // 128.
    EXPECT_EQ(dt[128 * 2] + dt[128 * 2 + 1] + dt[(256 + 128) * 2] + dt[(256 + 128) * 2 + 1], 2);
    EXPECT_EQ(dt[0] + dt[1] + dt[512] + dt[513], 0);
    EXPECT_EQ(dt[255 * 2] + dt[255 * 2 + 1] + dt[(256 + 255) * 2] + dt[(256 + 255) * 2 + 1], 4);
    uint8_t *kept = g->grey_dither;
    // A second call keeps the table already there, so a pointer taken earlier stays good.
    EXPECT_EQ(uzimLutPrepareDither(nullptr, g), 0);
    EXPECT_EQ(g->grey_dither, kept);
    uzimLutDestroy(nullptr, g);
}

TEST(LookupTable, ColourDitherPatternsFollowTheTarget)
{
    Layer l;
    ui_colour_table *cube = uictzMakeCube(l.cx, 256);
    ASSERT_EQ(uzimLutPrepareDither(l.cx, cube), 0);
    const uint8_t *dt = cube->colour_dither;
    // Collects a cell's 2 x 2 pattern, row phase 0 first. The second row phase starts 4096 cells
    // further on.
    auto pattern = [dt](int cell) {
        return std::array<int, 4>{dt[cell * 2], dt[cell * 2 + 1], dt[(4096 + cell) * 2],
                                  dt[(4096 + cell) * 2 + 1]};
    };
    // A grid colour that is an entry (cube levels are multiples of 17) is that entry alone.
    const int white = 215, grey153 = 129, grey102 = 86;
    EXPECT_EQ(pattern(4095), (std::array<int, 4>{white, white, white, white}));
    EXPECT_EQ(pattern(0x999), (std::array<int, 4>{grey153, grey153, grey153, grey153}));
    // Grey 136 lies between 102 and 153: three of 153 and one of 102 (mean 140), the darkest
    // first in row phase 0.
    EXPECT_EQ(pattern(0x888), (std::array<int, 4>{grey102, grey153, grey153, grey153}));
    uictd(l.cx, cube);
}
