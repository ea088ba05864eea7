// The row pipeline's loop and its conversion, scaling and dithering stages, driven directly
// over rows held in memory.
#include "image_internal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Rows = std::vector<std::vector<uint8_t>>;

// Drives a pipeline from rows in memory and collects what comes out. The pipeline keeps the
// address of the Pump as callback data, so a Pump must not be copied or moved once built.
struct Pump {
    Rows in;
    // Index of the next row to hand out, and so also the number of rows read, which tests use to
    // see where reading stopped.
    size_t next = 0;
    Rows out;
    size_t out_bytes = 0;
    ui_pipeline pipeline{};

    static int read(uint8_t *row, void *c)
    {
        auto *p = static_cast<Pump *>(c);
        // Running past the last row gives 99, a status a test can recognise when run returns it.
        if (p->next >= p->in.size())
            return 99;
        const auto &r = p->in[p->next++];
        // Copies the whole stored row, so a test row must not be longer than a row of the source
        // format.
        std::copy(r.begin(), r.end(), row);
        return 0;
    }
    static int write(uint8_t *row, void *c)
    {
        auto *p = static_cast<Pump *>(c);
        // The length comes from the pipeline's format at the time of writing, which the stages
        // have updated. After a stage from RGB to indexed, four pixels are copied as 4 bytes, not
        // 12.
        p->out.emplace_back(row, row + kind_row_bytes(p->pipeline.format.kind, p->pipeline.format.width));
        return 0;
    }
    Pump(Rows rows, int kind, int width, ui_colour_table *table = nullptr, int d1 = 8)
        : in(std::move(rows))
    {
        // The height is taken from in, because rows has already been moved from. The second and
        // third depths are set for RGB only; other kinds carry just d1.
        ui_pipe_format f{int16_t(width), int16_t(in.size()), kind, d1, kind == UI_IM_RGB ? 8 : 0,
                         kind == UI_IM_RGB ? 8 : 0, table};
        uiimcpzInitPipeline(nullptr, &pipeline, read, this, write, this, &f);
    }
    ~Pump() { uiimcpzFreePipeline(nullptr, &pipeline); }
    int run() { return uiimcpzRunPipeline(&pipeline); }
};

// Entry 0 is black and entry 1 white, so expected index rows read like bits. The caller owns the
// table.
ui_colour_table *blackWhite()
{
    uint16_t c[] = {0, 0, 0, 65535, 65535, 65535};
    ui_colour_desc d{UI_CD_COLOURS, 2, c};
    return uictc(nullptr, &d);
}

} // namespace

TEST(Pipeline, WithoutStagesWritesEachRowAsRead)
{
    Pump p({{1, 2}, {3, 4}, {5, 6}}, UI_IM_GREY, 2);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{1, 2}, {3, 4}, {5, 6}}));
}

TEST(Pipeline, CropSwallowsRowsAndStopsReadingAtFinalHeight)
{
    Pump p({{1}, {2}, {3}, {4}, {5}}, UI_IM_GREY, 1);
    // The arguments are x, y, width, height: rows 0 and 1 are read and dropped, row 2 is written.
    // With the one output row done, reading ends at three rows and the last two are never fetched.
    add_crop_stage(nullptr, &p.pipeline, 0, 2, 1, 1);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{3}}));
    EXPECT_EQ(p.next, 3u);
}

TEST(Pipeline, CropsBilevelBitsAcrossBytes)
{
    Pump p({{0b10110011, 0b01000000}}, UI_IM_BILEVEL, 16);
    // Bits count from the top of the byte. Columns 3 to 7 of 10110011 are 10011, moved up to the
    // top and padded with zeros.
    add_crop_stage(nullptr, &p.pipeline, 3, 0, 5, 1);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{0b10011000}}));

    Pump q({{0b10110011, 0b01000000}}, UI_IM_BILEVEL, 16);
    // Nine columns from 6 take the last two bits of the first byte and seven of the second: 11,
    // then 0100000. The result needs two bytes itself, and the ninth bit lands at the top of the
    // second.
    add_crop_stage(nullptr, &q.pipeline, 6, 0, 9, 1);
    ASSERT_EQ(q.run(), 0);
    EXPECT_EQ(q.out, (Rows{{0b11010000, 0b00000000}}));
}

TEST(Pipeline, CropsRgbColumns)
{
    Pump p({{1, 2, 3, 4, 5, 6, 7, 8, 9}}, UI_IM_RGB, 3);
    // The offset counts pixels, so column 1 starts at byte 3.
    add_crop_stage(nullptr, &p.pipeline, 1, 0, 2, 1);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{4, 5, 6, 7, 8, 9}}));
}

TEST(Pipeline, FailingReadStopsTheLoopWithItsStatus)
{
    Pump p({{1}, {2}}, UI_IM_GREY, 1);
    p.pipeline.format.height = 3; // one row more than the source has
    EXPECT_EQ(p.run(), 99);
    // The two rows written before the failure stay written; the loop stops but undoes nothing.
    EXPECT_EQ(p.out.size(), 2u);
}

TEST(ConversionStages, ThresholdGreyAndRgb)
{
    // 127 and 128 sit on either side of the limit: 128 is the lowest value that turns white.
    Pump g({{127, 128, 0, 255}}, UI_IM_GREY, 4);
    add_threshold_stage(nullptr, &g.pipeline);
    ASSERT_EQ(g.run(), 0);
    EXPECT_EQ(g.out, (Rows{{0b01010000}}));

    // RGB is judged by luminance: full red gives 76 and stays black, full green gives 150 and
    // turns white.
    Pump c({{255, 0, 0, 0, 255, 0}}, UI_IM_RGB, 2);
    add_threshold_stage(nullptr, &c.pipeline);
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.out, (Rows{{0b01000000}}));
}

TEST(ConversionStages, ToGreyUsesRoundedLuminanceTerms)
{
    // Each weighted term is rounded before adding. White is 76 + 150 + 29 = 255, so nothing is
    // lost at the top; for 1, 1, 1 the terms 0.299, 0.587 and 0.114 round to 0, 1 and 0, giving 1.
    Pump p({{255, 255, 255, 1, 1, 1, 255, 0, 0, 0, 255, 0}}, UI_IM_RGB, 4);
    add_grey_stage(nullptr, &p.pipeline);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{255, 1, 76, 150}}));
    EXPECT_EQ(p.pipeline.format.kind, UI_IM_GREY);
}

TEST(ConversionStages, IndexBeyondTableGivesBlack)
{
    // Every slot gets the same colour, so the black expected for index 200 cannot have come from
    // one of the 16 entries; index 3 shows the normal lookup beside it.
    std::vector<uint8_t> r(16, 200), g(16, 100), b(16, 50), slots(16);
    for (int i = 0; i < 16; ++i)
        slots[size_t(i)] = uint8_t(i);
    ui_colour_table *t = uzimLutCreate8(nullptr, r.data(), g.data(), b.data(), slots.data(), 16, 16, 1);
    ASSERT_NE(t, nullptr);
    Pump rgb({{200, 3}}, UI_IM_INDEXED, 2, t);
    add_rgb_stage(nullptr, &rgb.pipeline);
    ASSERT_EQ(rgb.run(), 0);
    EXPECT_EQ(rgb.out, (Rows{{0, 0, 0, 200, 100, 50}}));

    Pump grey({{200, 3}}, UI_IM_INDEXED, 2, t);
    add_grey_stage(nullptr, &grey.pipeline);
    ASSERT_EQ(grey.run(), 0);
    EXPECT_EQ(grey.out, (Rows{{0, uint8_t(luminance_of(200, 100, 50))}}));
    // The table is destroyed while both pumps still exist, so freeing a pipeline later must
    // neither read nor release it. The table belongs to the test.
    uictd(nullptr, t);
}

TEST(ConversionStages, BilevelToRgbAndPaletteMap)
{
    ui_colour_table *t = blackWhite();
    Pump rgb({{0b10000000}}, UI_IM_BILEVEL, 2);
    add_rgb_stage(nullptr, &rgb.pipeline);
    ASSERT_EQ(rgb.run(), 0);
    EXPECT_EQ(rgb.out, (Rows{{255, 255, 255, 0, 0, 0}}));

    // Nine pixels force the stage into a second byte, whose top bit is the last pixel. The output
    // has one byte per pixel, holding the index of the black or white entry.
    Pump pal({{0b10100000, 0b10000000}}, UI_IM_BILEVEL, 9);
    add_palette_map_stage(nullptr, &pal.pipeline, t);
    ASSERT_EQ(pal.run(), 0);
    EXPECT_EQ(pal.out, (Rows{{1, 0, 1, 0, 0, 0, 0, 0, 1}}));
    uictd(nullptr, t);
}

TEST(ConversionStages, RemapGreyOntoPalette)
{
    ui_colour_table *t = blackWhite();
    Pump p({{0, 119, 136, 255}}, UI_IM_GREY, 4);
    add_remap_stage(nullptr, &p.pipeline, t);
    ASSERT_EQ(p.run(), 0);
    // Cells take the top four bits: 119 is grid 102 (black side), 136 is grid 136 (white).
    EXPECT_EQ(p.out, (Rows{{0, 0, 1, 1}}));
    uictd(nullptr, t);
}

TEST(ConversionStages, BitReductionTables)
{
    Pump one({{0, 127, 128, 255}}, UI_IM_GREY, 4);
    // One bit leaves only the levels 0 and 255, chosen by the top bit of the value.
    add_bits_stage(nullptr, &one.pipeline, 1, 0, 0);
    ASSERT_EQ(one.run(), 0);
    EXPECT_EQ(one.out, (Rows{{0, 0, 255, 255}}));

    // 37 has 1 in its top three bits, and level 1 of 7 is 255 / 7 = 36.4, cut to 36.
    Pump three({{37}}, UI_IM_GREY, 1);
    add_bits_stage(nullptr, &three.pipeline, 3, 0, 0);
    ASSERT_EQ(three.run(), 0);
    EXPECT_EQ(three.out, (Rows{{36}}));

    uint8_t table[256];
    quant_table(5, table);
    // With 5 bits, input k * 8 falls on level k, whose value is k * 255 / 31 cut to a whole
    // number: level 3 is 24.7 and gives 24. The top level must still reach 255, and 8 bits must
    // change nothing.
    const int expected[] = {0, 8, 16, 24, 32, 41};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(table[k * 8], expected[k]);
    EXPECT_EQ(table[255], 255);
    quant_table(8, table);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(table[v], v);
}

struct RefusalCase {
    const char *name;
    int kind;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*add)(ui_pipeline *);
};

TEST(ConversionStages, RefuseKindsTheyDoNotTake)
{
    // Static so that the captureless lambdas below can name it.
    static ui_colour_table *bw = blackWhite();
    // Besides wrong kinds, the list holds bad numbers: bit depths of 0 and 9, a zero width, and a
    // crop of 4 columns from column 2 in a row of 4. In the scale calls the last argument is 0 for
    // averaging and 1 for sampling.
    const RefusalCase cases[] = {
        {"grey stage on grey", UI_IM_GREY, [](ui_pipeline *p) { add_grey_stage(nullptr, p); }},
        {"rgb stage on rgb", UI_IM_RGB, [](ui_pipeline *p) { add_rgb_stage(nullptr, p); }},
        {"threshold on bilevel", UI_IM_BILEVEL, [](ui_pipeline *p) { add_threshold_stage(nullptr, p); }},
        {"palette map on grey", UI_IM_GREY, [](ui_pipeline *p) { add_palette_map_stage(nullptr, p, bw); }},
        {"remap on rgb", UI_IM_RGB, [](ui_pipeline *p) { add_remap_stage(nullptr, p, bw); }},
        {"bits 0", UI_IM_GREY, [](ui_pipeline *p) { add_bits_stage(nullptr, p, 0, 0, 0); }},
        {"bits 9", UI_IM_RGB, [](ui_pipeline *p) { add_bits_stage(nullptr, p, 8, 9, 8); }},
        {"bits on indexed", UI_IM_INDEXED, [](ui_pipeline *p) { add_bits_stage(nullptr, p, 4, 4, 4); }},
        {"averaging indexed", UI_IM_INDEXED, [](ui_pipeline *p) { uiimcpzAddScaleStage(nullptr, p, 1, 1, 0); }},
        {"sampling indexed grey", UI_IM_INDEXED_GREY, [](ui_pipeline *p) { uiimcpzAddScaleStage(nullptr, p, 1, 1, 1); }},
        {"scale to zero", UI_IM_GREY, [](ui_pipeline *p) { uiimcpzAddScaleStage(nullptr, p, 0, 1, 1); }},
        {"diffuse bilevel on rgb", UI_IM_RGB, [](ui_pipeline *p) { uiimcpzAddDiffuseBilevelStage(nullptr, p); }},
        {"ordered bilevel on rgb", UI_IM_RGB, [](ui_pipeline *p) { uiimcpzAddOrderedBilevelStage(nullptr, p); }},
        {"palette dither grey onto colour", UI_IM_GREY, [](ui_pipeline *p) { uiimcpzAddDiffusePaletteStage(nullptr, p, bw, 2); }},
        {"ordered palette without table", UI_IM_RGB, [](ui_pipeline *p) { uiimcpzAddOrderedPaletteStage(nullptr, p, nullptr); }},
        {"crop beyond the row", UI_IM_GREY, [](ui_pipeline *p) { add_crop_stage(nullptr, p, 2, 0, 4, 1); }},
    };
    for (const RefusalCase &k : cases) {
        // Twelve bytes would fill four RGB pixels, the widest kind used here. No row is read in
        // any case, as the refusal happens while the stage is being added.
        Pump p({{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, k.kind, 4, nullptr);
        k.add(&p.pipeline);
        // Adding a stage returns nothing to check; the refusal is recorded in the pipeline's
        // status, and run hands that status back.
        EXPECT_EQ(p.pipeline.status, UI_IM_FAILURE) << k.name;
        // Nothing runs once the pipeline has failed, and later stages add nothing.
        add_copy_stage(nullptr, &p.pipeline);
        EXPECT_EQ(p.run(), UI_IM_FAILURE) << k.name;
        EXPECT_TRUE(p.out.empty()) << k.name;
    }
}

// ---- scaling ----

TEST(ScaleStage, PowerOfTwoAveragingShifts)
{
    // Means are truncated: 1 + 2 + 3 + 4 = 10 gives 2, and 255 + 255 + 255 + 254 = 1019 gives 254,
    // not 255.
    Pump p({{1, 2, 9, 9}, {3, 4, 9, 9}, {0, 0, 255, 255}, {0, 1, 255, 254}}, UI_IM_GREY, 4);
    uiimcpzAddScaleStage(nullptr, &p.pipeline, 2, 2, 0);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{2, 9}, {0, 254}}));
}

TEST(ScaleStage, ThreeColumnsAveragedToTwo)
{
    // Output column i starts at floor(i * 3 / 2), so the boxes are column 0 alone and columns 1 to
    // 2: (20 + 31) / 2 = 25.5, cut to 25.
    Pump p({{10, 20, 31}}, UI_IM_GREY, 3);
    uiimcpzAddScaleStage(nullptr, &p.pipeline, 2, 1, 0);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{10, 25}}));
}

TEST(ScaleStage, LastColumnOf101To50CoversThree)
{
    // Output column 49 starts at floor(49 * 101 / 50) = 98 and runs to the end, three columns
    // wide. Column 48 covers 96 and 97 only, so it must stay 0; a box one column too wide would
    // pick up the 30.
    Rows rows(100, std::vector<uint8_t>(101, 0));
    for (auto &r : rows) {
        r[98] = 30;
        r[99] = 60;
        r[100] = 90;
    }
    Pump p(rows, UI_IM_GREY, 101);
    uiimcpzAddScaleStage(nullptr, &p.pipeline, 50, 50, 0);
    ASSERT_EQ(p.run(), 0);
    ASSERT_EQ(p.out.size(), 50u);
    EXPECT_EQ(p.out[0][49], 60); // (30 + 60 + 90) / 3
    EXPECT_EQ(p.out[0][48], 0);
}

TEST(ScaleStage, SamplingRepeatsAndSkips)
{
    // Column i is taken from floor(i * 2 / 5), which gives 0, 0, 0, 1, 1.
    Pump p({{7, 9}}, UI_IM_GREY, 2);
    uiimcpzAddScaleStage(nullptr, &p.pipeline, 5, 1, 1);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{7, 7, 7, 9, 9}}));

    // Both directions at once: columns floor(i * 3 / 2) are 0 and 1, so the third pixel is
    // skipped, and rows floor(j * 2 / 3) are 0, 0 and 1, so the first row appears twice.
    Pump rgb({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}, UI_IM_RGB, 3);
    uiimcpzAddScaleStage(nullptr, &rgb.pipeline, 2, 3, 1);
    ASSERT_EQ(rgb.run(), 0);
    EXPECT_EQ(rgb.out, (Rows{{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {10, 11, 12, 13, 14, 15}}));
}

TEST(ScaleStage, BilevelSamplingPacksFromTheTop)
{
    // Columns 0 and 2 of 1011 are picked, both set. They are packed next to each other from the
    // top bit and the rest of the byte is zero.
    Pump p({{0b10110000}}, UI_IM_BILEVEL, 4);
    uiimcpzAddScaleStage(nullptr, &p.pipeline, 2, 1, 1);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{0b11000000}}));
}

TEST(ScaleStage, NarrowerAndTallerSetsKeepAndGuardsRepeatedRows)
{
    Rows rows(4, std::vector<uint8_t>(10));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            rows[size_t(y)][size_t(x)] = uint8_t(y * 40 + x * 2);
    Pump p(rows, UI_IM_GREY, 10);
    uiimcpzAddScaleStage(nullptr, &p.pipeline, 5, 8, 0);
    // Doubling the height hands the same scaled row out twice, so later stages must leave it
    // intact. An in-place stage working directly on it would have its changes applied again to the
    // second copy.
    EXPECT_EQ(p.pipeline.keep, 1);
    // An in-place stage after it gets a copy stage in front.
    add_bits_stage(nullptr, &p.pipeline, 8, 0, 0);
    int stages = 0;
    for (ui_stage *s = p.pipeline.first; s; s = s->next)
        ++stages;
    // Scale, the inserted copy, and the bits stage. That last one reduces to 8 bits, which changes
    // no value, so the output check still sees pure scaling.
    EXPECT_EQ(stages, 3);
    ASSERT_EQ(p.run(), 0);
    ASSERT_EQ(p.out.size(), 8u);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(p.out[size_t(j)][size_t(i)], (j / 2) * 40 + i * 4 + 1);
}

TEST(ScaleStage, RowsReadStopAtWhatTheOutputNeeds)
{
    Rows rows(9, std::vector<uint8_t>(3, 5));
    Pump p(rows, UI_IM_GREY, 3);
    uiimcpzAddScaleStage(nullptr, &p.pipeline, 3, 2, 1);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out.size(), 2u);
    // The second output row comes from floor(1 * 9 / 2) = 4, so five reads are enough and the last
    // four rows need not be fetched.
    EXPECT_LE(p.next, 5u); // rows 0 and 4
}

// ---- dithering ----

TEST(DitherStages, DiffusedBitsCarryErrors)
{
    // The first 128 becomes 255, which is 127 too bright; the share taken off its right neighbour
    // pushes that one below the limit and it becomes 0. Its own error then lifts the third pixel
    // again. With a single row, only what is carried to the right can show.
    Pump p({{128, 128, 128, 128}}, UI_IM_GREY, 4);
    uiimcpzAddDiffuseBitsStage(nullptr, &p.pipeline, 1, 0, 0);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{255, 0, 255, 0}}));
}

TEST(DitherStages, DiffusedBitsKeepExactLevelsAndSpreadErrorDownwards)
{
    // A level that the table holds exactly passes unchanged: no error to spread.
    Pump exact({{0, 255, 0, 255}, {255, 0, 255, 0}}, UI_IM_GREY, 4);
    uiimcpzAddDiffuseBitsStage(nullptr, &exact.pipeline, 1, 0, 0);
    ASSERT_EQ(exact.run(), 0);
    EXPECT_EQ(exact.out, (Rows{{0, 255, 0, 255}, {255, 0, 255, 0}}));

    // Mean grey over a block is kept within a level step.
    Rows rows(16, std::vector<uint8_t>(16, 100));
    Pump p(rows, UI_IM_GREY, 16);
    uiimcpzAddDiffuseBitsStage(nullptr, &p.pipeline, 1, 0, 0);
    ASSERT_EQ(p.run(), 0);
    int sum = 0;
    for (const auto &r : p.out)
        for (uint8_t v : r)
            sum += v;
    EXPECT_NEAR(sum / 256.0, 100.0, 8.0);
}

TEST(DitherStages, DiffusedBilevel)
{
    // Sums are in sixteenths of a level: 128 is 2048 and white is 4080. The first pixel turns
    // white and leaves -2032, or -127 levels; seven sixteenths of that go right, and 2048 - 889 =
    // 1159 comes out black. Nine pixels make the row run into a second byte.
    Pump p({{128, 128, 128, 128, 0, 255, 255, 0, 64}}, UI_IM_GREY, 9);
    uiimcpzAddDiffuseBilevelStage(nullptr, &p.pipeline);
    ASSERT_EQ(p.run(), 0);
    // Sums 2048 (white), 1159 (black), 2552 (white), 1376 (black).
    ASSERT_EQ(p.out.size(), 1u);
    // Only the first four pixels are compared, which the shift brings down from the top half of
    // the byte.
    EXPECT_EQ(p.out[0][0] >> 4, 0b1010);
}

TEST(DitherStages, OrderedBilevelThresholds)
{
    // A pixel turns white where its value is above the threshold at its place in the pattern. The
    // flat 100 therefore passes 15 and 60 in the first row and only 75 in the second.
    Pump p({{100, 100, 100, 100}, {100, 100, 100, 100}}, UI_IM_GREY, 4);
    uiimcpzAddOrderedBilevelStage(nullptr, &p.pipeline);
    ASSERT_EQ(p.run(), 0);
    // Row 0 thresholds 15, 196, 60, 241; row 1: 136, 75, 181, 120.
    EXPECT_EQ(p.out, (Rows{{0b10100000}, {0b01000000}}));
}

TEST(DitherStages, OrderedBitsUseOneTableForEveryPixel)
{
    // Width 7 = 4 + 3: the last three pixels use the same tables as the first.
    std::vector<uint8_t> row;
    for (int x = 0; x < 7; ++x)
        row.insert(row.end(), {90, 90, 90});
    Pump p({row}, UI_IM_RGB, 7);
    uiimcpzAddOrderedBitsStage(nullptr, &p.pipeline, 2, 2, 2);
    ASSERT_EQ(p.run(), 0);
    // Pixel x + 4 has the same place in the four-wide pattern as pixel x, so equal input must give
    // equal output in all three channels. Pixels 4 to 6 are the part left over after the one full
    // group of four.
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(p.out[0][size_t(x * 3 + c)], p.out[0][size_t((x + 4) * 3 + c)]);
}

TEST(DitherStages, OrderedBitsKeepWhiteWhite)
{
    for (int bits : {2, 5, 7, 8}) {
        // A 4 x 4 block meets every position of the pattern. White is the top level at every
        // depth, so no offset may push it down a level or past the end of the range.
        Rows rows(4, std::vector<uint8_t>(4, 255));
        Pump p(rows, UI_IM_GREY, 4);
        uiimcpzAddOrderedBitsStage(nullptr, &p.pipeline, bits, 0, 0);
        ASSERT_EQ(p.run(), 0);
        for (const auto &r : p.out)
            for (uint8_t v : r)
                EXPECT_EQ(v, 255) << bits << " bits";
    }
}

TEST(DitherStages, PaletteDiffusionToTheRight)
{
    ui_colour_table *t = blackWhite();
    Pump p({{128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}}, UI_IM_RGB, 4);
    // Mode 2 carries the error to the right only. White for the first 128 is 127 too bright in all
    // three channels, which makes the next pixel nearly black, and so the row alternates.
    uiimcpzAddDiffusePaletteStage(nullptr, &p.pipeline, t, 2);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.out, (Rows{{1, 0, 1, 0}}));
    EXPECT_EQ(p.pipeline.format.kind, UI_IM_INDEXED);
    uictd(nullptr, t);
}

TEST(DitherStages, PaletteDiffusionOntoGreyTableUsesOneChannel)
{
    uint8_t levels[] = {0, 85, 170, 255}, slots[] = {0, 1, 2, 3};
    // Only one channel array is given, which makes this a grey table; the dithered output is then
    // of the indexed grey kind rather than plain indexed.
    ui_colour_table *t = uzimLutCreate8(nullptr, levels, nullptr, nullptr, slots, 4, 4, 0);
    ASSERT_NE(t, nullptr);
    Rows rows(8, std::vector<uint8_t>(8, 120));
    Pump p(rows, UI_IM_GREY, 8);
    // Mode 3 spreads the error to the rows below as well, hence the eight rows.
    uiimcpzAddDiffusePaletteStage(nullptr, &p.pipeline, t, 3);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.pipeline.format.kind, UI_IM_INDEXED_GREY);
    double sum = 0;
    for (const auto &r : p.out)
        for (uint8_t i : r) {
            // Must come before the lookup, as levels has just four entries.
            ASSERT_LT(i, 4);
            sum += levels[i];
        }
    // 120 lies between the levels 85 and 170. Moving one pixel of the 64 by a level shifts the
    // mean by 85 / 64, about 1.3, so the tolerance is worth about four pixels.
    EXPECT_NEAR(sum / 64, 120, 6);
    uictd(nullptr, t);
}

TEST(DitherStages, OrderedPalettePreparesTablesOnce)
{
    ui_colour_table *t = blackWhite();
    Pump p({{128, 128, 128, 128, 128, 128}}, UI_IM_RGB, 2);
    uiimcpzAddOrderedPaletteStage(nullptr, &p.pipeline, t);
    ASSERT_EQ(p.run(), 0);
    EXPECT_TRUE(t->flags & UI_CT_DITHER_READY);
    // The dither tables are stored in the colour table, not in the pipeline, so they outlast this
    // one. The null check keeps the later comparison from passing on two null pointers.
    uint8_t *prepared = t->colour_dither;
    ASSERT_NE(prepared, nullptr);
    // Grey 128 (cell 8,8,8 = grid 136) alternates black and white in a 2 x 2 pattern.
    EXPECT_NE(p.out[0][0], p.out[0][1]);

    Pump again({{0, 0, 0}}, UI_IM_RGB, 1);
    uiimcpzAddOrderedPaletteStage(nullptr, &again.pipeline, t);
    // A second pipeline on the same colour table must find the ready flag and reuse the tables. A
    // new pointer here would mean they were built again, leaving the first pipeline's stage with
    // an old address.
    EXPECT_EQ(t->colour_dither, prepared);
    ASSERT_EQ(again.run(), 0);
    // Black is an entry of the table itself, so the pattern has nothing to mix and the index stays
    // 0.
    EXPECT_EQ(again.out, (Rows{{0}}));
    uictd(nullptr, t);
}
