// The image copy from a source to a sink: clipping, trimming, the choice of stages, the
// colour cube, tags and the ending order.
#include "image_internal.h"
#include "memory_image.h"

#include <gtest/gtest.h>

using memimg::Image;
using memimg::Sink;
using memimg::Source;

namespace {

// Declared first in each test, so it is destroyed last. Sources and sinks are released by hand
// before that, while the context still exists.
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

// Repeatable content in which neighbouring bytes differ by 37 or 38 modulo 256, so a row shifted
// by a byte does not compare equal. It fills bytes, not pixels, so the channels of an RGB pixel
// differ too.
Image gradient(int kind, int w, int h)
{
    Image im(kind, w, h);
    for (size_t i = 0; i < im.pixels.size(); ++i)
        im.pixels[i] = uint8_t((i * 37 + i / 7) & 0xFF);
    return im;
}

// Runs rows through a pipeline with one stage builder, for comparison with a copy.
std::vector<std::vector<uint8_t>> throughStage(const Image &im, void (*add)(ui_pipeline *))
{
    // State shared by both callbacks: y is the next row to hand in, out collects the finished
    // rows. One byte count serves input and output, so this helper suits stages that leave the row
    // size unchanged.
    struct Feed {
        const Image *im;
        int y = 0;
        std::vector<std::vector<uint8_t>> out;
        size_t bytes;
    } feed{&im, 0, {}, im.stride()};
    ui_pipe_format f{int16_t(im.width), int16_t(im.height), im.kind, 8, 8, 8, im.table};
    ui_pipeline p{};
    uiimcpzInitPipeline(nullptr, &p,
        [](uint8_t *row, void *c) {
            // The callbacks capture nothing, as they are passed as plain function pointers; what
            // they need comes through the context argument.
            auto *fd = static_cast<Feed *>(c);
            std::memcpy(row, fd->im->row(fd->y++), fd->bytes);
            return 0;
        },
        &feed,
        [](uint8_t *row, void *c) {
            auto *fd = static_cast<Feed *>(c);
            // Copies the row, since the buffer is the pipeline's and is not kept for the caller.
            fd->out.emplace_back(row, row + fd->bytes);
            return 0;
        },
        &feed, &f);
    // The stage goes in after the pipeline is initialised and before it runs. The run is checked
    // with EXPECT, so a failure still reaches the call that frees the pipeline.
    add(&p);
    EXPECT_EQ(uiimcpzRunPipeline(&p), 0);
    uiimcpzFreePipeline(nullptr, &p);
    return feed.out;
}

} // namespace

// The 100 x 100 image is placed at 50, 50 without scaling and the bounds end at 60, so 10 x 10
// pixels show. The copy asks the source for just that region and reads 10 rows, not 100.
TEST(ImageCopy, ClipsToBoundsAndReadsOnlyWhatIsShown)
{
    Layer l;
    Source src;
    src.image = gradient(UI_IM_GREY, 100, 100);
    src.make(l.cx);
    Sink sink;
    sink.bounded = true;
    sink.bounds = {0, 0, 60, 60};
    sink.make(l.cx);
    const ui_image_rect dst{50, 50, 100, 100};
    // Starts at 7 so that the 0 checked below must come from the copy.
    int32_t nothing = 7;
    ASSERT_EQ(uiimcpz_Copy(l.cx, sink.sink, src.source, nullptr, nullptr, &dst, &nothing, 0), 0);
    EXPECT_EQ(nothing, 0);
    EXPECT_EQ(src.region.x, 0);
    EXPECT_EQ(src.region.y, 0);
    EXPECT_EQ(src.region.width, 10);
    EXPECT_EQ(src.region.height, 10);
    EXPECT_EQ(src.rows_read, 10);
    EXPECT_EQ(sink.origin.x, 50);
    EXPECT_EQ(sink.origin.y, 50);
    ASSERT_EQ(sink.rows.size(), 10u);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(0, std::memcmp(sink.rows[size_t(y)].data(), src.image.row(y), 10));
    EXPECT_EQ(src.log, "start;region;end;");
    // Bounds are asked for before the sink is started, and the format is negotiated after that.
    EXPECT_EQ(sink.log, "bounds;start;negotiate;end;");
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
}

// An empty intersection is a success, reported through the flag and not the status. The source has
// been started by then and must be ended; the sink is asked for its bounds and not started.
TEST(ImageCopy, DestinationOutsideBoundsCopiesNothing)
{
    Layer l;
    Source src;
    src.image = gradient(UI_IM_RGB, 8, 8);
    src.make(l.cx);
    Sink sink;
    sink.bounded = true;
    sink.bounds = {0, 0, 10, 10};
    sink.make(l.cx);
    const ui_image_rect dst{20, 0, 8, 8};
    int32_t nothing = 0;
    ASSERT_EQ(uiimcpz_Copy(l.cx, sink.sink, src.source, nullptr, nullptr, &dst, &nothing, 0), 0);
    EXPECT_EQ(nothing, 1);
    EXPECT_EQ(sink.log, "bounds;");
    EXPECT_EQ(src.log, "start;end;");
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
}

// Diffusion carries errors from pixel to pixel, so cropping the input too early would change the
// visible pixels. How much can be dropped depends on the mode.
TEST(ImageCopy, CropsWhenDitheringKeepsColumnsOnTheLeft)
{
    Layer l;
    Source src;
    src.image = gradient(UI_IM_GREY, 20, 20);
    src.make(l.cx);
    Sink sink;
    sink.pixel_bits = 2;
    sink.bounded = true;
    sink.bounds = {5, 5, 10, 10};
    sink.make(l.cx);
    // The mask says which fields count. The dither field is 0 here, but its bit is not set, so it
    // does not switch dithering off.
    const ui_image_copy_options diffuse{UI_CPO_MODE, 2, 0, 0};
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, &diffuse, nullptr, nullptr), 0);
    // Rows above and below are dropped, the columns on the left are read for the errors.
    EXPECT_EQ(src.region.x, 0);
    EXPECT_EQ(src.region.y, 5);
    // Five hidden columns on the left plus the ten visible ones; the five on the right are
    // dropped. The sink still gets rows of 10.
    EXPECT_EQ(src.region.width, 15);
    EXPECT_EQ(src.region.height, 10);
    ASSERT_EQ(sink.rows.size(), 10u);
    EXPECT_EQ(sink.rows[0].size(), 10u);

    // The sink appends rows from copy to copy, so they are cleared before the next one.
    sink.rows.clear();
    // Mode 3 also needs the rows above and the full width: 5 hidden rows plus 10 visible give 15,
    // and only the rows below are dropped.
    const ui_image_copy_options twoD{UI_CPO_MODE, 3, 0, 0};
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, &twoD, nullptr, nullptr), 0);
    EXPECT_EQ(src.region.y, 0);
    EXPECT_EQ(src.region.width, 20);
    EXPECT_EQ(src.region.height, 15);
    EXPECT_EQ(sink.rows.size(), 10u);
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
}

// With dithering on, mode 2 must give exactly what the diffusing stage gives alone, and mode 1
// what the ordered stage gives. With it off, the bytes pass unchanged although the sink asks for 5
// bits per channel.
TEST(ImageCopy, RgbToFiveBitsChoosesTheReductionByModeAndFlag)
{
    Layer l;
    Source src;
    src.image = gradient(UI_IM_RGB, 13, 6);
    src.make(l.cx);
    Sink sink;
    sink.red_bits = sink.green_bits = sink.blue_bits = 5;
    sink.make(l.cx);

    const ui_image_copy_options diffused{UI_CPO_MODE | UI_CPO_DITHER, 2, 0, 1};
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, &diffused, nullptr, nullptr), 0);
    EXPECT_EQ(sink.rows, throughStage(src.image, [](ui_pipeline *p) {
                  uiimcpzAddDiffuseBitsStage(nullptr, p, 5, 5, 5);
              }));

    sink.rows.clear();
    const ui_image_copy_options ordered{UI_CPO_MODE | UI_CPO_DITHER, 1, 0, 1};
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, &ordered, nullptr, nullptr), 0);
    EXPECT_EQ(sink.rows, throughStage(src.image, [](ui_pipeline *p) {
                  uiimcpzAddOrderedBitsStage(nullptr, p, 5, 5, 5);
              }));

    sink.rows.clear();
    const ui_image_copy_options plain{UI_CPO_DITHER, 0, 0, 0};
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, &plain, nullptr, nullptr), 0);
    // 39 bytes are 13 pixels of three channels.
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(0, std::memcmp(sink.rows[size_t(y)].data(), src.image.row(y), 39));
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
}

// An average of black and white pixels has no bilevel value, so the copy offers the sink grey
// although the source is bilevel.
TEST(ImageCopy, ShrinkingBilevelByAveragingAsksForGrey)
{
    Layer l;
    Source src;
    src.image = Image(UI_IM_BILEVEL, 8, 2);
    // The highest bit is the leftmost pixel. The first block takes 11 from this row and 10 from
    // the next, three white of four: 255 * 3 / 4 is 191 rounded down, and one of four gives 63.
    src.image.row(0)[0] = 0b11001100;
    src.image.row(1)[0] = 0b10101010;
    src.make(l.cx);
    Sink sink;
    sink.make(l.cx);
    const ui_image_rect dst{0, 0, 4, 1};
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, nullptr, nullptr, &dst), 0);
    EXPECT_EQ(sink.request.kind, UI_IM_GREY);
    ASSERT_EQ(sink.rows.size(), 1u);
    // Each output averages a 2 x 2 block: 3, 1, 3, 1 white pixels of 4.
    EXPECT_EQ(sink.rows[0], (std::vector<uint8_t>{191, 63, 191, 63}));
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
}

// A palette sink that brings no table is offered a cube sized by its colour_count: 256 gives 216
// entries.
TEST(ImageCopy, PaletteSinkWithoutTableGetsACube)
{
    Layer l;
    Source src;
    src.image = gradient(UI_IM_RGB, 6, 3);
    src.make(l.cx);
    Sink sink;
    sink.kind = UI_IM_INDEXED;
    sink.colour_count = 256;
    sink.take_source_table = true;
    sink.make(l.cx);
    const ui_image_copy_options noDither{UI_CPO_DITHER, 0, 0, 0};
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, &noDither, nullptr, nullptr), 0);
    EXPECT_EQ(sink.table_count, 216);
    ASSERT_EQ(sink.rows.size(), 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t *p = src.image.row(y) + x * 3;
            // Cube levels are 51 apart: the chosen entry is within half a step per channel
            // (more where the 4-bit cell decides, so one step).
            const int i = sink.rows[size_t(y)][size_t(x)];
            // Undoes the cube's index order: 129 gives 3, 3, 3 and so the levels 153, 153, 153.
            const int r = (i / 36) * 51, g = (i / 6 % 6) * 51, b = (i % 6) * 51;
            EXPECT_LE(std::abs(r - p[0]), 51);
            EXPECT_LE(std::abs(g - p[1]), 51);
            EXPECT_LE(std::abs(b - p[2]), 51);
        }

    // The smallest cube has 8 entries, so a sink of 4 colours cannot be served. The failure comes
    // after both ends were started, so both must be ended.
    Sink small;
    small.kind = UI_IM_INDEXED;
    small.colour_count = 4;
    small.take_source_table = true;
    small.make(l.cx);
    EXPECT_EQ(uiimcp(l.cx, small.sink, src.source, nullptr, nullptr, nullptr), UI_IM_FAILURE);
    EXPECT_EQ(small.log, "start;end;");
    // The source's log also holds the first copy, so just its tail is compared.
    EXPECT_EQ(src.log.substr(src.log.size() - 4), "end;");
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
    uiimkd(l.cx, small.sink);
}

// uictcp keeps the identity, which lets two separate tables count as the same one, and the indices
// go through as they are.
TEST(ImageCopy, IndexedOntoACopyOfItsTablePassesIndicesUnchanged)
{
    Layer l;
    ui_colour_table *cube = uictzMakeCube(l.cx, 27);
    ui_colour_table *copy = uictcp(l.cx, cube);
    Source src;
    src.image = Image(UI_IM_INDEXED, 9, 3);
    // Keeps each index inside the 27 entries of the cube.
    for (size_t i = 0; i < src.image.pixels.size(); ++i)
        src.image.pixels[i] = uint8_t(i % 27);
    src.image.table = cube;
    src.make(l.cx);
    Sink sink;
    sink.kind = UI_IM_INDEXED;
    sink.table = copy;
    sink.make(l.cx);
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, nullptr, nullptr, nullptr), 0);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(sink.rows[size_t(y)].data(), src.image.row(y), 9));
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
    // The tables go after the source and sink that point at them.
    uictd(l.cx, copy);
    uictd(l.cx, cube);
}

TEST(ImageCopy, GreyFlagAndGreySinkTurnColourIntoLuminance)
{
    Layer l;
    Source src;
    src.image = Image(UI_IM_RGB, 2, 1);
    const uint8_t px[] = {255, 0, 0, 0, 255, 0};
    std::memcpy(src.image.row(0), px, 6);
    src.make(l.cx);
    Sink sink;
    sink.make(l.cx);
    const ui_image_copy_options grey{UI_CPO_GREY, 0, 1, 0};
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, &grey, nullptr, nullptr), 0);
    EXPECT_EQ(sink.request.kind, UI_IM_GREY);
    // Pure red and pure green with the usual luminance weights: 0.299 * 255 = 76.2 and 0.587 * 255
    // = 149.7, rounded to the nearest.
    EXPECT_EQ(sink.rows[0], (std::vector<uint8_t>{76, 150}));
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
}

namespace {
// Kept outside the tests because the callbacks have no access to a test's locals; the test resets
// it before the copy.
int tagsGiven = 0;
int getTags(ui_image_tags *t, void *)
{
    t->format = 2;
    t->count = 0;
    t->tags = nullptr;
    ++tagsGiven;
    return 0;
}
// The 41 is a number easily recognised when it comes back as the status of the copy.
int failFreeTags(ui_image_tags *, void *) { return 41; }
int putTags(ui_image_tags *, void *) { return 0; }
} // namespace

// Even when freeing the tags fails, all three rows have been delivered. A failing status therefore
// does not mean that the sink received nothing.
TEST(ImageCopy, FailingFreeTagsIsTheCopysStatus)
{
    Layer l;
    Source src;
    src.image = gradient(UI_IM_GREY, 3, 3);
    ui_image_source_desc extra{};
    extra.get_tags = getTags;
    extra.free_tags = failFreeTags;
    src.make(l.cx, UI_IMS_TAGS, &extra);
    Sink sink;
    sink.make(l.cx);
    ui_image_sink_desc put{};
    put.mask = UI_IMK_PUT_TAGS;
    put.put_tags = putTags;
    // Adds the tag callback to a sink that already exists; the mask limits the set to that one
    // field.
    uiimks(l.cx, sink.sink, &put);
    tagsGiven = 0;
    EXPECT_EQ(uiimcp(l.cx, sink.sink, src.source, nullptr, nullptr, nullptr), 41);
    EXPECT_EQ(tagsGiven, 1);
    EXPECT_EQ(sink.rows.size(), 3u);
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
}

TEST(ImageCopy, SourceRectangleOutsideTheImageIsRefused)
{
    Layer l;
    Source src;
    src.image = gradient(UI_IM_GREY, 4, 4);
    src.make(l.cx);
    Sink sink;
    sink.make(l.cx);
    // In a 4 x 4 image: a negative start, a width of 5, a right edge at 3 + 2 = 5, and an empty
    // width. Each is refused before a row is read or the sink is touched.
    const ui_image_rect bad[] = {{-1, 0, 2, 2}, {0, 0, 5, 1}, {3, 3, 2, 1}, {0, 0, 0, 1}};
    for (const ui_image_rect &r : bad) {
        EXPECT_EQ(uiimcp(l.cx, sink.sink, src.source, nullptr, &r, nullptr), UI_IM_FAILURE);
        EXPECT_EQ(src.rows_read, 0);
    }
    EXPECT_TRUE(sink.log.empty());
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
}

// An indexed grey sink gets its rows through dithering; without it the copy has no stage from grey
// to the table and fails.
TEST(ImageCopy, IndexedGreySinkCannotTakeUndiffusedGrey)
{
    Layer l;
    uint8_t levels[] = {0, 128, 255}, slots[] = {0, 1, 2};
    ui_colour_table *g = uzimLutCreate8(l.cx, levels, nullptr, nullptr, slots, 3, 3, 0);
    Source src;
    src.image = gradient(UI_IM_GREY, 4, 2);
    src.make(l.cx);
    Sink sink;
    sink.kind = UI_IM_INDEXED_GREY;
    sink.table = g;
    sink.make(l.cx);
    const ui_image_copy_options plain{UI_CPO_DITHER, 0, 0, 0};
    EXPECT_EQ(uiimcp(l.cx, sink.sink, src.source, &plain, nullptr, nullptr), UI_IM_FAILURE);
    // With dithering the grey table takes the rows.
    const ui_image_copy_options diffuse{UI_CPO_DITHER, 0, 0, 1};
    EXPECT_EQ(uiimcp(l.cx, sink.sink, src.source, &diffuse, nullptr, nullptr), 0);
    // Source and sink are used again after the failure. The 2 rows all come from the second copy,
    // so the refused one delivered none.
    EXPECT_EQ(sink.rows.size(), 2u);
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
    uzimLutDestroy(l.cx, g);
}

namespace {
// Both callbacks write to this one log, so it also shows who was asked first. They report success
// but leave the record as it came, and the pixels then travel as ordinary rows.
std::string deviceLog;
int sourceDevice(void *, ui_image_source_device *d)
{
    deviceLog += "source:" + std::to_string(d->mask) + ";";
    return 0;
}
int sinkDevice(void *, ui_image_sink_device *d)
{
    deviceLog += "sink:" + std::to_string(d->mask) + ";";
    return 0;
}
} // namespace

TEST(ImageCopy, DeviceRecordsAreAskedAndRowsStillArrive)
{
    Layer l;
    Source src;
    src.image = gradient(UI_IM_RGB, 5, 4);
    ui_image_source_desc extra{};
    extra.device = sourceDevice;
    src.make(l.cx, UI_IMS_DEVICE, &extra);
    Sink sink;
    sink.make(l.cx);
    ui_image_sink_desc dev{};
    dev.mask = UI_IMK_DEVICE;
    dev.device = sinkDevice;
    uiimks(l.cx, sink.sink, &dev);
    deviceLog.clear();
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, nullptr, nullptr, nullptr), 0);
    // The source is asked before the sink, once each.
    EXPECT_EQ(deviceLog, "source:7;sink:1;");
    ASSERT_EQ(sink.rows.size(), 4u);
    // Checks the last of the four rows, 5 pixels of three bytes, so the rows before it must have
    // kept their order.
    EXPECT_EQ(0, std::memcmp(sink.rows[3].data(), src.image.row(3), 15));

    // Turning colour into grey on both sides rules the device path out: nobody is asked.
    deviceLog.clear();
    sink.rows.clear();
    const ui_image_copy_options grey{UI_CPO_GREY, 0, 1, 0};
    sink.kind = UI_IM_RGB;
    ASSERT_EQ(uiimcp(l.cx, sink.sink, src.source, &grey, nullptr, nullptr), 0);
    EXPECT_EQ(deviceLog, "");
    uiimsd(l.cx, src.source);
    uiimkd(l.cx, sink.sink);
}
