// Every call given a null, out-of-range or unrecognised argument answers with its status
// (or none, or nothing) and touches no memory it should not; the sanitizer build checks it.
#include "image_internal.h"
#include "memory_image.h"

#include <gtest/gtest.h>

// Calls such as uicts and uiimsg get a real record beside the null context and object, so their
// status answers the null handle and not a missing record. The records are zeroed first, which
// leaves every mask empty.
TEST(BadInput, NullArgumentsGiveTheirStatus)
{
    ui_image_format f{};
    ui_image_rect r{0, 0, 1, 1};
    ui_image_point o{0, 0};
    ui_image_tags tags{};
    ui_colour_desc cd{};
    ui_quantiser_desc qd{};
    ui_image_source_desc sd{};
    ui_image_sink_desc kd{};
    uint8_t row[4];

    EXPECT_EQ(uiimlst(nullptr, nullptr), UI_IM_FAILURE);
    uiimlsh(nullptr);

    EXPECT_EQ(uictc(nullptr, nullptr), nullptr);
    EXPECT_EQ(uicts(nullptr, nullptr, &cd), UI_IM_FAILURE);
    // Destroying a null table counts as done and answers UI_IM_OK, unlike the set and get calls
    // around it.
    EXPECT_EQ(uictd(nullptr, nullptr), UI_IM_OK);
    EXPECT_EQ(uictg(nullptr, nullptr, &cd), UI_IM_FAILURE);
    uictf(nullptr, nullptr);
    uictu(nullptr, nullptr);
    EXPECT_EQ(uictcp(nullptr, nullptr), nullptr);
    EXPECT_EQ(uzimLutCreate8(nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 1), nullptr);
    EXPECT_EQ(uzimLutPrepareDither(nullptr, nullptr), UI_IM_FAILURE);

    EXPECT_EQ(uiimsc(nullptr, nullptr), nullptr);
    uiimsd(nullptr, nullptr);
    // Describing a null source has a status of its own; the same request on a null sink, uiimkg
    // below, answers with the general UI_IM_FAILURE.
    EXPECT_EQ(uiimsg(nullptr, nullptr, &sd), UI_IM_NO_SOURCE);
    EXPECT_EQ(uiimss(nullptr, nullptr, &sd), UI_IM_FAILURE);
    EXPECT_EQ(uiimsu(nullptr, nullptr, &f), UI_IM_FAILURE);
    EXPECT_EQ(uiimst(nullptr, nullptr, &f), UI_IM_FAILURE);
    EXPECT_EQ(uiimsin(nullptr, nullptr, &f, &f), UI_IM_FAILURE);
    EXPECT_EQ(uiimsi(nullptr, nullptr, &tags), UI_IM_FAILURE);
    EXPECT_EQ(uiimsgn(nullptr, nullptr, nullptr), UI_IM_FAILURE);
    EXPECT_EQ(uiimsl(nullptr, nullptr, &r), UI_IM_FAILURE);
    EXPECT_EQ(uiimssi(nullptr, nullptr), UI_IM_FAILURE);
    EXPECT_EQ(uiimsb(nullptr, nullptr, row), UI_IM_FAILURE);
    EXPECT_EQ(uiimsr(nullptr, nullptr, &tags), UI_IM_FAILURE);
    EXPECT_EQ(uiimsn(nullptr, nullptr), UI_IM_FAILURE);

    EXPECT_EQ(uiimkc(nullptr, nullptr), nullptr);
    uiimkd(nullptr, nullptr);
    EXPECT_EQ(uiimkg(nullptr, nullptr, &kd), UI_IM_FAILURE);
    EXPECT_EQ(uiimks(nullptr, nullptr, &kd), UI_IM_FAILURE);
    EXPECT_EQ(uiimku(nullptr, nullptr, &f), UI_IM_FAILURE);
    EXPECT_EQ(uiimkl(nullptr, nullptr, &r), UI_IM_FAILURE);
    EXPECT_EQ(uiimkt(nullptr, nullptr, &o, &f), UI_IM_FAILURE);
    EXPECT_EQ(uiimkin(nullptr, nullptr, &f, &f), UI_IM_FAILURE);
    EXPECT_EQ(uiimki(nullptr, nullptr, &tags), UI_IM_FAILURE);
    EXPECT_EQ(uiimkgn(nullptr, nullptr, nullptr), UI_IM_FAILURE);
    EXPECT_EQ(uiimksi(nullptr, nullptr), UI_IM_FAILURE);
    EXPECT_EQ(uiimko(nullptr, nullptr, row), UI_IM_FAILURE);
    EXPECT_EQ(uiimkn(nullptr, nullptr), UI_IM_FAILURE);

    // Starts at 5 so that the 0 checked below must have been written by the call: the flag is
    // reset even when the copy is refused.
    int32_t nothing = 5;
    EXPECT_EQ(uiimcpz_Copy(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nothing, 0), UI_IM_FAILURE);
    EXPECT_EQ(nothing, 0);
    EXPECT_EQ(uiimcp(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), UI_IM_FAILURE);

    uiimqd(nullptr, nullptr);
    EXPECT_EQ(uiimqs(nullptr, nullptr, &qd), UI_IM_FAILURE);
    EXPECT_EQ(uiimqg(nullptr, nullptr, &qd), UI_IM_FAILURE);
    uiimqf(nullptr, nullptr);
    uiimqu(nullptr, nullptr);
}

// A quantiser is handled through the same ui_image_sink pointer as any other sink, so the uiimq
// calls have to tell the two apart at run time. A plain sink gets UI_IM_FAILURE and the caller's
// record keeps its null palette.
TEST(BadInput, QuantiserCallsRefuseOtherSinks)
{
    ut_context *cx = utcnc();
    ui_image_layer_start start{};
    ASSERT_EQ(uiimlst(cx, &start), 0);
    memimg::Sink plain;
    plain.make(cx);
    ui_quantiser_desc qd{};
    qd.mask = UI_IMQ_PALETTE;
    EXPECT_EQ(uiimqg(cx, plain.sink, &qd), UI_IM_FAILURE);
    EXPECT_EQ(qd.palette, nullptr);
    qd.mask = UI_IMQ_METHOD;
    EXPECT_EQ(uiimqs(cx, plain.sink, &qd), UI_IM_FAILURE);
    uiimqd(cx, plain.sink); // not a quantiser: left alone
    // The plain sink still has to be released here, because the quantiser's destroy call above
    // left it whole.
    uiimkd(cx, plain.sink);

    // The palette is handed out through the layer's allocator: no layer, no palette.
    ut_context *bare = utcnc();
    // A quantiser can be created on a context that has no image layer; the lack shows when its
    // palette is asked for, as UI_IM_NO_MEMORY.
    ui_image_sink *q = uiimqc(bare, nullptr);
    qd.mask = UI_IMQ_PALETTE;
    EXPECT_EQ(uiimqg(bare, q, &qd), UI_IM_NO_MEMORY);
    uiimqd(bare, q);
    EXPECT_EQ(utcnd(bare), 0);
    // The layer is shut before its context is destroyed, and the 0 from utcnd is part of the test.
    uiimlsh(cx);
    EXPECT_EQ(utcnd(cx), 0);
}

// Each case pairs a source and a sink that cannot be joined. Known kinds with no way between them
// give UI_IM_FAILURE, while kind numbers the copy does not recognise (9 and 77) give
// UI_IM_BAD_VALUE.
TEST(BadInput, CopyRefusesWhatNoStageTakes)
{
    ut_context *cx = utcnc();
    ui_image_layer_start start{};
    ASSERT_EQ(uiimlst(cx, &start), 0);
    struct Case {
        const char *name;
        int source_kind;
        int sink_kind;
        int expected;
    };
    const Case cases[] = {
        {"indexed grey source", UI_IM_INDEXED_GREY, 0, UI_IM_FAILURE},
        {"indexed source without a table into RGB", UI_IM_INDEXED, UI_IM_RGB, UI_IM_FAILURE},
        {"unknown source kind", 9, 0, UI_IM_BAD_VALUE},
        {"unknown sink kind", UI_IM_GREY, 77, UI_IM_BAD_VALUE},
    };
    for (const Case &k : cases) {
        memimg::Source src;
        // Built as a grey 4 x 4 image and relabelled afterwards, so there is real pixel storage
        // behind every kind, the unknown one included.
        src.image = memimg::Image(UI_IM_GREY, 4, 4);
        if (k.source_kind != UI_IM_GREY) {
            src.image.kind = k.source_kind;
            src.image.red_bits = src.image.green_bits = src.image.blue_bits = 8;
            src.image.pixel_bits = 0;
        }
        src.make(cx);
        memimg::Sink sink;
        sink.kind = k.sink_kind;
        sink.make(cx);
        // Halving 4 x 4 to 2 x 2 makes the copy scale as well as convert.
        const ui_image_rect shrink{0, 0, 2, 2};
        EXPECT_EQ(uiimcp(cx, sink.sink, src.source, nullptr, nullptr, &shrink), k.expected) << k.name;
        // A refusal has to come before the first row is delivered, so the sink never holds part of
        // an image.
        EXPECT_TRUE(sink.rows.empty()) << k.name;
        // Whatever happened, both ends are idle again.
        EXPECT_EQ(uiimkn(cx, sink.sink), UI_IM_FAILURE) << k.name;
        uiimsd(cx, src.source);
        uiimkd(cx, sink.sink);
    }
    uiimlsh(cx);
    EXPECT_EQ(utcnd(cx), 0);
}
