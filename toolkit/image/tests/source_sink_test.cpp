// Image sources and sinks: descriptions, queries and changes, and the state rules of the
// handshake steps.
#include "image_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives image sources and sinks through creation, queries, changes and the handshake steps, using
// tiny callbacks and a null context. Some callbacks append their name to this shared string, which
// shows both whether the layer called them and in what order. Because it lives across tests, it is
// cleared just before each sequence that is compared. The remaining checks rest on status codes
// and on fields that must be filled in or left untouched.
std::string trace;

int describeGrey(void *, ui_image_format *f)
{
    trace += "describe;";
    f->width = 12;
    f->height = 7;
    f->kind = UI_IM_GREY;
    // Narrows the requested groups to those answered here, so depths are never claimed.
    f->mask &= UI_IMF_SIZE | UI_IMF_KIND;
    return 0;
}

// Reports success, yet describes an indexed image whose table group is present but null. The layer
// has to detect that mismatch after the callback returns.
int startIndexedNoTable(void *, ui_image_format *f)
{
    f->kind = UI_IM_INDEXED;
    f->width = f->height = 4;
    f->colour_table = nullptr;
    f->mask = UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_TABLE;
    return 0;
}

// As a restrict callback it leaves the request mask whole, where the default one would clear
// groups such as the depths.
int keepAll(void *, ui_image_format *) { return 0; }
int okEnd(void *)
{
    trace += "end;";
    return 0;
}
void destroyed(void *) { trace += "destroy;"; }
// Overrides the requested kind, so a caller can see that the sink's choice is written back into
// its format.
int sinkStart(const ui_image_point *, ui_image_format *f, void *)
{
    f->kind = UI_IM_RGB;
    return 0;
}

} // namespace

TEST(ImageSource, AnswerOnlyGroupsCannotBeGivenOrSet)
{
    ui_image_source_desc d{};
    d.mask = UI_IMS_KIND;
    EXPECT_EQ(uiimsc(nullptr, &d), nullptr);
    d.mask = UI_IMS_DEPTHS | UI_IMS_TABLE; // ignored by creation
    ui_image_source *s = uiimsc(nullptr, &d);
    ASSERT_NE(s, nullptr);
    // Size is also an answer-only group: creation refuses kind, and changing an existing source
    // refuses size.
    ui_image_source_desc set{};
    set.mask = UI_IMS_SIZE;
    EXPECT_EQ(uiimss(nullptr, s, &set), UI_IM_CANNOT_SET);
    uiimsd(nullptr, s);
}

TEST(ImageSource, DescribeAnswersThroughRestrictAndDefaults)
{
    ui_image_source_desc d{};
    d.mask = UI_IMS_DESCRIBE | UI_IMS_END;
    d.describe = describeGrey;
    d.end = okEnd;
    ui_image_source *s = uiimsc(nullptr, &d);
    ui_image_source_desc q{};
    // Mixes groups that need the describe callback with stored callbacks. The trace below shows
    // that a single describe call serves size, kind and depths together.
    q.mask = UI_IMS_SIZE | UI_IMS_KIND | UI_IMS_DEPTHS | UI_IMS_END | UI_IMS_RESTRICT;
    trace.clear();
    ASSERT_EQ(uiimsg(nullptr, s, &q), 0);
    EXPECT_EQ(trace, "describe;");
    EXPECT_EQ(q.width, 12);
    EXPECT_EQ(q.height, 7);
    EXPECT_EQ(q.kind, UI_IM_GREY);
    EXPECT_EQ(q.pixel_bits, 8); // depths were restricted away, so defaulted
    EXPECT_EQ(q.end, okEnd);
    EXPECT_NE(q.restrict_request, nullptr); // the default restrict

    // Without a describe callback the query fails and leaves the description alone.
    ui_image_source_desc bare{};
    ui_image_source *b = uiimsc(nullptr, &bare);
    ui_image_source_desc q2{};
    q2.mask = UI_IMS_SIZE;
    // A marker value: it must still be 99 after the failed query.
    q2.width = 99;
    EXPECT_EQ(uiimsg(nullptr, b, &q2), UI_IM_FAILURE);
    EXPECT_EQ(q2.width, 99);
    // A null source has its own status, distinct from a source that lacks the callback.
    EXPECT_EQ(uiimsg(nullptr, nullptr, &q2), UI_IM_NO_SOURCE);
    uiimsd(nullptr, b);
    uiimsd(nullptr, s);
}

TEST(ImageSource, TagsDefaultOnlyWhenStarted)
{
    ui_image_source_desc d{};
    d.mask = UI_IMS_START | UI_IMS_RESTRICT;
    d.start = [](void *, ui_image_format *f) {
        f->kind = UI_IM_GREY;
        f->width = f->height = 1;
        return 0;
    };
    // Stops the default restrict from narrowing the request passed to start.
    d.restrict_request = keepAll;
    ui_image_source *s = uiimsc(nullptr, &d);
    // The nines are markers. Before the start the call fails and leaves them alone; afterwards,
    // with no tags callback, it fills in format 2 and count 0.
    ui_image_tags tags{9, 9, nullptr};
    EXPECT_EQ(uiimsi(nullptr, s, &tags), UI_IM_FAILURE);
    EXPECT_EQ(tags.format, 9u);
    ui_image_format f{};
    f.mask = UI_IMF_SIZE | UI_IMF_KIND;
    ASSERT_EQ(uiimst(nullptr, s, &f), 0);
    EXPECT_EQ(uiimsi(nullptr, s, &tags), 0);
    EXPECT_EQ(tags.format, 2u);
    EXPECT_EQ(tags.count, 0);
    // State rules: no region yet, so no rows.
    uint8_t row[1];
    // Starting rows requires a begun region and reading a row requires started rows, so both fail
    // on a source that has only been started.
    EXPECT_EQ(uiimssi(nullptr, s), UI_IM_FAILURE);
    EXPECT_EQ(uiimsb(nullptr, s, row), UI_IM_FAILURE);
    ui_image_rect r{0, 0, 1, 1};
    EXPECT_EQ(uiimsl(nullptr, s, &r), UI_IM_FAILURE); // no begin-region callback
    // Ending succeeds without an end callback, and the failed steps before it have not undone the
    // start.
    EXPECT_EQ(uiimsn(nullptr, s), 0);
    uiimsd(nullptr, s);
}

TEST(ImageSource, StartWithIndexedKindAndNoTableEndsAgain)
{
    ui_image_source_desc d{};
    d.mask = UI_IMS_START | UI_IMS_END | UI_IMS_RESTRICT | UI_IMS_DESTROY;
    d.start = startIndexedNoTable;
    d.end = okEnd;
    d.destroy = destroyed;
    d.restrict_request = keepAll;
    ui_image_source *s = uiimsc(nullptr, &d);
    trace.clear();
    ui_image_format f{};
    // 0x17 is size, kind, depths and table together (0x1 + 0x2 + 0x4 + 0x10).
    f.mask = 0x17;
    EXPECT_EQ(uiimst(nullptr, s, &f), UI_IM_BAD_FORMAT);
    // The start callback itself succeeded, so the layer balances it with end before returning the
    // bad format status. The source is then idle again.
    EXPECT_EQ(trace, "end;");
    trace.clear();
    uiimsd(nullptr, s); // idle: destroy only
    EXPECT_EQ(trace, "destroy;");
}

TEST(ImageSink, BoundsDefaultAndDestroyOrder)
{
    ui_image_sink_desc d{};
    d.mask = UI_IMK_START | UI_IMK_END | UI_IMK_DESTROY;
    d.start = sinkStart;
    d.end = okEnd;
    d.destroy = destroyed;
    ui_image_sink *k = uiimkc(nullptr, &d);
    // Without a bounds callback the origin is kept and only the size changes, to -1 by -1, which
    // means unbounded.
    ui_image_rect r{5, 6, 7, 8};
    EXPECT_EQ(uiimkl(nullptr, k, &r), 0);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.y, 6);
    EXPECT_EQ(r.width, -1);
    EXPECT_EQ(r.height, -1);
    // A null rectangle is accepted by the default as well.
    EXPECT_EQ(uiimkl(nullptr, k, nullptr), 0);

    ui_image_point o{0, 0};
    ui_image_format f{};
    f.mask = UI_IMF_KIND | UI_IMF_DEPTHS;
    f.kind = UI_IM_GREY;
    ASSERT_EQ(uiimkt(nullptr, k, &o, &f), 0);
    EXPECT_EQ(f.kind, UI_IM_RGB);
    // Eight bits is the default filled in for RGB, the kind the callback chose rather than the
    // grey that was requested.
    EXPECT_EQ(f.red_bits, 8); // default restrict cleared the depths
    // No write-row callback: rows cannot start.
    EXPECT_EQ(uiimksi(nullptr, k), UI_IM_FAILURE);
    trace.clear();
    // The sink is still started, as the refused row start did not end it. Destroying it therefore
    // calls end first and destroy second.
    uiimkd(nullptr, k);
    EXPECT_EQ(trace, "end;destroy;");
}

TEST(ImageSink, NegotiateIsFixedAtCreation)
{
    auto negotiate = [](const ui_image_format *, void *, ui_image_format *) { return 0; };
    ui_image_sink_desc d{};
    d.mask = UI_IMK_NEGOTIATE | UI_IMK_CLIENT;
    d.negotiate = negotiate;
    // Any recognisable address would do here; the test only checks that the same pointer comes
    // back.
    d.client_data = &trace;
    ui_image_sink *k = uiimkc(nullptr, &d);
    ui_image_sink_desc change{};
    change.mask = UI_IMK_NEGOTIATE;
    change.negotiate = nullptr;
    // The change is accepted with status 0 although the negotiate group cannot be altered, so
    // success does not mean that it took effect.
    EXPECT_EQ(uiimks(nullptr, k, &change), 0);
    ui_image_sink_desc got{};
    got.mask = UI_IMK_NEGOTIATE | UI_IMK_CLIENT;
    EXPECT_EQ(uiimkg(nullptr, k, &got), 0);
    EXPECT_EQ(got.negotiate, nullptr); // not reported
    EXPECT_EQ(got.client_data, &trace);
    // Still there: negotiating a started sink calls it (state 0 refuses first).
    ui_image_format a{}, b{};
    // The callback would return 0, so a failure status shows that the state check comes before it
    // is called.
    EXPECT_EQ(uiimkin(nullptr, k, &a, &b), UI_IM_FAILURE);
    uiimkd(nullptr, k);
}

TEST(ImageSink, OpenFailureRefusesCreation)
{
    ui_image_sink_desc d{};
    d.mask = UI_IMK_OPEN;
    // Any nonzero result from open makes creation return null. The code 3 itself does not reach
    // the caller, and there is no object to destroy.
    d.open = [](void *) { return 3; };
    EXPECT_EQ(uiimkc(nullptr, &d), nullptr);
    // Sources follow the same rule as sinks.
    ui_image_source_desc s{};
    s.mask = UI_IMS_OPEN;
    s.open = [](void *) { return 3; };
    EXPECT_EQ(uiimsc(nullptr, &s), nullptr);
}
