// The formatting run in character mode (80 x 66 pages) over a small fixture: records from a
// list stand in for the engine's group walk. Pages on demand, the page limit with panels,
// held pages for the total page count, progress checks and the unfit object, false triggers,
// repeating-frame limits and directions, the widow rule and the shared virtual-memory file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bridge.h"
#include "ca_context.h"
#include "format.h"
#include "run_model.h"

namespace {

struct Rows {
    std::vector<std::string> values;
    size_t next_index = 0;
    rtm_column *column = nullptr;

    static int32_t next(run_context *, void *user)
    {
        auto *self = static_cast<Rows *>(user);
        if (self->next_index >= self->values.size())
            return 0;
        const std::string &v = self->values[self->next_index++];
        self->column->value.assign(v.c_str(), v.c_str() + v.size() + 1);
        self->column->value_length = static_cast<uint32_t>(v.size() + 1);
        self->column->null_indicator = 0;
        self->column->value_type = 1;
        return 1;
    }
    static int64_t save(run_context *, void *user) { return static_cast<int64_t>(static_cast<Rows *>(user)->next_index); }
    static void restore(run_context *, void *user, int64_t state)
    {
        static_cast<Rows *>(user)->next_index = static_cast<size_t>(state);
    }
};

// The run messages shown, as the message hook receives them.
std::vector<std::string> shown_messages;
void keep_message(run_context *, const char *text) { shown_messages.emplace_back(text); }

bool shown(const char *part)
{
    for (const std::string &m : shown_messages)
        if (m.find(part) != std::string::npos)
            return true;
    return false;
}

// A body frame with an optional filler field above a repeating frame of one field per record.
struct Report {
    run_context *rc = run_context_create(2);
    rtm_column column;
    Rows rows;
    fmt_records records{Rows::next, Rows::save, Rows::restore, &rows};
    fmt_lobj body{}, repeating{}, field{}, filler{}, margin{}, total{}, page_field{};
    std::vector<fmt_lobj *> body_children, rep_children, margin_children;
    fmt_report report{};
    rtm_column filler_column;
    int32_t between_result = 1;
    int between_calls = 0;

    explicit Report(size_t record_count, int32_t filler_height = 0)
    {
        for (size_t i = 0; i < record_count; ++i)
            rows.values.push_back("row " + std::to_string(i + 1));
        rows.column = &column;
        column.name = "NAME";
        text_field(field, "F_NAME", &column, 10);
        repeating.kind = LOBJ_REPEATING_FRAME;
        repeating.name = "R_ROWS";
        repeating.horizontal = repeating.vertical = SIZE_VARIABLE;
        repeating.records = &records;
        rep_children = {&field};
        repeating.children = rep_children.data();
        repeating.child_count = 1;
        body.kind = LOBJ_FRAME;
        body.name = "M_BODY";
        body.horizontal = body.vertical = SIZE_VARIABLE;
        if (filler_height) {
            filler_column.name = "FILL";
            filler_column.value_type = 1;
            filler_column.value = {'x', 0};
            filler_column.value_length = 2;
            filler_column.null_indicator = 0;
            text_field(filler, "F_FILL", &filler_column, 10);
            filler.vertical = SIZE_FIXED;
            filler.height = filler_height;
            body_children.push_back(&filler);
        }
        body_children.push_back(&repeating);
        body.children = body_children.data();
        body.child_count = static_cast<uint16_t>(body_children.size());
        report.body = &body;
        report.width = 80;
        report.height = 66;
        report.panels_across = report.panels_down = 1;
        shown_messages.clear();
        rc->message_hook = keep_message;
        rc->hook_active = 1;
    }
    ~Report()
    {
        fmt_finish_run(rc, 1);
        qro_bridge_destroy(rc);
        run_context_destroy(rc);
    }
    static void text_field(fmt_lobj &f, const char *name, rtm_column *source, int32_t width)
    {
        f.kind = LOBJ_FIELD;
        f.name = name;
        f.source_kind = source ? SRC_COLUMN : 0;
        f.source = source;
        f.horizontal = SIZE_FIXED;
        f.vertical = SIZE_VARIABLE;
        f.width = width;
        f.height = 1;
        f.alignment = ALIGN_LEFT;
    }
    void with_margin_counters()
    {
        text_field(page_field, "F_PAGE", nullptr, 4);
        page_field.source_kind = SRC_PAGE_NUMBER;
        text_field(total, "F_TOTAL", nullptr, 4);
        total.source_kind = SRC_TOTAL_PAGES;
        margin_children = {&page_field, &total};
        margin.kind = LOBJ_FRAME;
        margin.name = "M_MARGIN";
        margin.horizontal = margin.vertical = SIZE_VARIABLE;
        margin.children = margin_children.data();
        margin.child_count = 2;
        report.margin = &margin;
        // The body starts below the margin's two lines.
        body.y = 2;
    }
    uint32_t start(int32_t destination = DEST_FILE)
    {
        fmt_state *state = nullptr;
        return fmt_start_run(rc, 0, &report, destination, &state);
    }
    // The placed texts of a page, "object@x,y=text".
    std::vector<std::string> page(int32_t number)
    {
        std::vector<std::string> r;
        for (uint32_t i = 0; i < fmt_placed_count(rc); ++i) {
            const fmt_placed *p = fmt_placed_at(rc, i);
            if (p && p->page == number)
                r.push_back(std::string(p->object) + "@" + std::to_string(p->x) + "," +
                            std::to_string(p->y) + "=" + p->text);
        }
        return r;
    }
};

using texts = std::vector<std::string>;

TEST(FormattingRun, PagesAreFormattedOnDemand)
{
    Report r(150);
    ASSERT_EQ(r.start(), 0u);
    int32_t got = -1;
    ASSERT_EQ(fmt_format_next_page(r.rc, 0, &got), 0u);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(fmt_placed_count(r.rc), 0u);
    ASSERT_EQ(fmt_format_next_page(r.rc, 1, &got), 0u);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(r.page(1).size(), 66u);
    EXPECT_EQ(r.page(1)[65], "F_NAME@0,65=row 66");
    int32_t flag = 1;
    fmt_query_page_state(r.rc, -1, &flag);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(fmt_format_next_page(r.rc, 5, &got), 0u);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(r.page(3).size(), 150u - 132u);
    EXPECT_EQ(fmt_phase(r.rc), FMT_COMPLETE);
    fmt_query_page_state(r.rc, -1, &flag);
    EXPECT_EQ(flag, 1);
    fmt_query_last_page(r.rc, 4, &flag);
    EXPECT_EQ(flag, 0);
    fmt_query_last_page(r.rc, 3, &flag);
    EXPECT_EQ(flag, 1);
}

// Pages held for the total page count go to the virtual-memory file and come back with the
// value filled in; pages the output run has drawn are given up, their entries still counted.
TEST(FormattingRun, HeldPagesComeBackWholeAndDrawnPagesAreGivenUp)
{
    Report r(150);
    r.with_margin_counters();
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, 1, &got), 0u);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(fmt_phase(r.rc), FMT_COMPLETE);
    const uint32_t count = fmt_placed_count(r.rc);
    for (int32_t page = 1; page <= 3; ++page) {
        const texts placed = r.page(page);
        ASSERT_GE(placed.size(), 3u) << page;
        EXPECT_EQ(placed[0], "F_PAGE@0,0=" + std::to_string(page));
        EXPECT_EQ(placed[1], "F_TOTAL@0,1=3") << page;
        const lout_instance *margin = nullptr, *body = nullptr;
        ASSERT_EQ(fmt_page_outputs(r.rc, page, &margin, &body), 0u);
        EXPECT_NE(margin, nullptr);
        EXPECT_NE(body, nullptr);
    }
    EXPECT_EQ(r.page(1)[2], "F_NAME@0,2=row 1");
    fmt_release_pages(r.rc, 2);
    EXPECT_EQ(fmt_placed_count(r.rc), count);
    EXPECT_TRUE(r.page(1).empty());
    EXPECT_TRUE(r.page(2).empty());
    EXPECT_EQ(r.page(3)[1], "F_TOTAL@0,1=3");
    const lout_instance *margin = nullptr, *body = nullptr;
    ASSERT_EQ(fmt_page_outputs(r.rc, 2, &margin, &body), 0u);
    EXPECT_EQ(margin, nullptr);
    EXPECT_EQ(body, nullptr);
    fmt_release_pages(r.rc, 9);
    EXPECT_TRUE(r.page(3).empty());
}

// A button or a graphics display takes its design size whole: the record after it comes below
// it; one too tall for the room left goes to the next page, one taller than a page never fits.
TEST(FormattingRun, ButtonsAndDisplaysTakeTheirDesignSizeWhole)
{
    struct Case {
        uint16_t kind;
        int32_t height;
        uint32_t status;
        texts page1, page2;
    } cases[] = {
        {LOBJ_DISPLAY, 4, 0, {"F_FILL@0,0=x", "F_NAME@0,64=row 1"}, {}},
        {LOBJ_DISPLAY, 10, 0, {"F_FILL@0,0=x"}, {"F_NAME@0,10=row 1"}},
        {LOBJ_BUTTON, 3, 0, {"F_FILL@0,0=x", "F_NAME@0,63=row 1"}, {}},
        {LOBJ_BUTTON, 70, 1814, {"F_FILL@0,0=x"}, {}},
    };
    for (const Case &c : cases) {
        fmt_lobj box{};
        Report r(1, 60);
        box.kind = c.kind;
        box.name = "D_BOX";
        box.horizontal = box.vertical = SIZE_FIXED;
        box.width = 20;
        box.height = c.height;
        r.body_children.insert(r.body_children.begin() + 1, &box);
        r.body.children = r.body_children.data();
        r.body.child_count = static_cast<uint16_t>(r.body_children.size());
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        EXPECT_EQ(fmt_format_next_page(r.rc, -1, &got), c.status) << c.kind << " " << c.height;
        EXPECT_EQ(r.page(1), c.page1) << c.kind << " " << c.height;
        EXPECT_EQ(r.page(2), c.page2) << c.kind << " " << c.height;
        if (c.status) {
            EXPECT_TRUE(shown("KVX-1814: Object D_BOX will never fit on the page"))
                << (shown_messages.empty() ? "" : shown_messages.back());
        }
    }
}

TEST(FormattingRun, PageLimitCountsPanels)
{
    Report r(1000);
    r.report.panels_across = 2;
    r.rc->page_limit = 10;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    EXPECT_EQ(fmt_format_next_page(r.rc, -1, &got), 1812u);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(fmt_phase(r.rc), FMT_STOPPED_LIMIT);
    EXPECT_TRUE(shown("KVX-1812"));
    EXPECT_EQ(fmt_format_next_page(r.rc, 6, &got), 1812u);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(fmt_format_next_page(r.rc, 3, &got), 0u);
    EXPECT_EQ(got, 3);
}

TEST(FormattingRun, TotalPagesHoldPagesUntilTheEnd)
{
    Report r(150);
    r.with_margin_counters();
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0, flag = 1;
    ASSERT_EQ(fmt_format_next_page(r.rc, 1, &got), 0u);
    EXPECT_EQ(got, 1);
    // Page 1 could only come out once the last page was known.
    EXPECT_EQ(fmt_phase(r.rc), FMT_COMPLETE);
    texts first = r.page(1);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0], "F_PAGE@0,0=1");
    EXPECT_EQ(first[1], "F_TOTAL@0,1=3");
    EXPECT_EQ(first[2], "F_NAME@0,2=row 1");
    EXPECT_EQ(r.page(3)[0], "F_PAGE@0,0=3");
    EXPECT_EQ(r.page(3)[1], "F_TOTAL@0,1=3");
    fmt_query_page_state(r.rc, -1, &flag);
    EXPECT_EQ(flag, 1);
}

TEST(FormattingRun, HeldPagesKeepTheReportIncomplete)
{
    Report r(150);
    r.with_margin_counters();
    ASSERT_EQ(r.start(), 0u);
    int32_t flag = 1;
    fmt_query_page_state(r.rc, -1, &flag);
    EXPECT_EQ(flag, 0);
    fmt_query_last_page(r.rc, 9, &flag);
    EXPECT_EQ(flag, 1);
}

TEST(FormattingRun, HeaderAndTrailerSectionsCountPagesAndEmptyOnesMakeNone)
{
    fmt_lobj title{}, header{}, empty_trailer{};
    fmt_lobj page_field{};
    Report r(70);
    title.kind = LOBJ_TEXT;
    title.name = "B_TITLE";
    title.horizontal = title.vertical = SIZE_VARIABLE;
    title.segments = static_cast<txt_segment *>(r.rc->ca->allocate(r.rc->ca, sizeof(txt_segment)));
    title.segment_count = 1;
    txt_segment_make(r.rc, &title.segments[0], "Staff list", 10, nullptr);
    Report::text_field(page_field, "F_PAGE", nullptr, 4);
    page_field.source_kind = SRC_PAGE_NUMBER;
    std::vector<fmt_lobj *> header_children = {&title, &page_field};
    header.kind = LOBJ_FRAME;
    header.name = "M_HEADER";
    header.horizontal = header.vertical = SIZE_VARIABLE;
    header.children = header_children.data();
    header.child_count = 2;
    empty_trailer.kind = LOBJ_FRAME;
    empty_trailer.name = "M_TRAILER";
    r.report.header = &header;
    r.report.trailer = &empty_trailer;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(r.page(1), (texts{"B_TITLE@0,0=Staff list", "F_PAGE@0,1=1"}));
    EXPECT_EQ(r.page(2)[0], "F_NAME@0,0=row 1");
    EXPECT_EQ(r.page(3).size(), 4u);
    EXPECT_EQ(fmt_phase(r.rc), FMT_COMPLETE);
    // The run reads its objects until it finishes.
    fmt_finish_run(r.rc, 1);
    text_free_segments(r.rc, title.segments, 1);
}

// What a RUNDEBUG run noted in the run context's debug list goes when formatting finishes; the
// list stays for the run's next report, and a run without the option leaves its list alone.
TEST(FormattingRun, FinishingFreesTheDebugListsItemsUnderRunDebug)
{
    for (int32_t rundebug : {1, 0}) {
        Report r(3);
        run_options options{};
        options.rundebug = rundebug;
        r.rc->options = &options;
        r.rc->debug_list = calpcreate(r.rc->ca, 0, nullptr);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(calpinsert(r.rc->ca, r.rc->debug_list, -2, reinterpret_cast<uintptr_t>(rmem_alloc(r.rc, 24))), 0u);
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
        fmt_finish_run(r.rc, 1);
        ASSERT_NE(r.rc->debug_list, nullptr);
        EXPECT_EQ(calpnitems(r.rc->ca, r.rc->debug_list), rundebug ? 0 : 3) << rundebug;
        r.rc->options = nullptr;
    }
}

TEST(FormattingRun, ProgressIsCheckedEveryPageOnScreenElseEveryFifth)
{
    struct Row {
        int32_t destination;
        int32_t pages;
    } rows[] = {{DEST_SCREEN, 2}, {DEST_PREVIEW, 2}, {DEST_FILE, 10}, {DEST_PRINTER, 10}};
    for (const Row &row : rows) {
        Report r(3);
        r.field.width = 100;  // wider than the page: it never fits
        r.field.name = "F_WIDE";
        ASSERT_EQ(r.start(row.destination), 0u);
        int32_t got = 0;
        EXPECT_EQ(fmt_format_next_page(r.rc, -1, &got), 1814u) << row.destination;
        EXPECT_EQ(got, row.pages) << row.destination;
        EXPECT_EQ(fmt_phase(r.rc), FMT_STOPPED_UNFIT);
        EXPECT_TRUE(shown("KVX-1814: Object F_WIDE will never fit on the page: its width is too large."))
            << (shown_messages.empty() ? "" : shown_messages.back());
    }
}

TEST(FormattingRun, ATextGoingOnOverPagesIsProgressEvenWhenNothingElseMoves)
{
    // One record whose value has 200 lines: between the checks only the text's place moves.
    Report r(1);
    std::string lines;
    for (int i = 1; i <= 200; ++i)
        lines += "line " + std::to_string(i) + (i < 200 ? "\n" : "");
    r.rows.values = {lines};
    ASSERT_EQ(r.start(DEST_SCREEN), 0u);
    int32_t got = 0;
    EXPECT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(r.page(4).back(), "F_NAME@0,1=line 200");
}

int32_t refuse(run_context *, void *, uint8_t *answer)
{
    *answer = 0;
    return 0;
}
int32_t count_then_refuse(run_context *, void *user, uint8_t *answer)
{
    auto *r = static_cast<Report *>(user);
    *answer = ++r->between_calls < 2;
    return 0;
}

TEST(FormattingRun, FalseTriggersStopTheRun)
{
    Report before(10);
    before.report.before_report = refuse;
    EXPECT_EQ(before.start(), 1825u);
    EXPECT_EQ(fmt_current_state(before.rc), nullptr);

    Report between(500);
    between.report.between_pages = count_then_refuse;
    between.report.user = &between;
    ASSERT_EQ(between.start(), 0u);
    int32_t got = 0;
    EXPECT_EQ(fmt_format_next_page(between.rc, -1, &got), 1826u);
    EXPECT_EQ(got, 2);
}

TEST(FormattingRun, AtMostThreeRecordsAPage)
{
    Report r(7);
    r.repeating.max_records = 3;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(r.page(1), (texts{"F_NAME@0,0=row 1", "F_NAME@0,1=row 2", "F_NAME@0,2=row 3"}));
    EXPECT_EQ(r.page(2)[0], "F_NAME@0,0=row 4");
    EXPECT_EQ(r.page(3), (texts{"F_NAME@0,0=row 7"}));
}

// The page's maximum reached with the last record: the frame is complete there, and no
// empty page follows.
TEST(FormattingRun, AFrameThatEndsAtItsMaximumEndsThePage)
{
    Report r(6);
    r.repeating.max_records = 3;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(r.page(2), (texts{"F_NAME@0,0=row 4", "F_NAME@0,1=row 5", "F_NAME@0,2=row 6"}));
}

TEST(FormattingRun, TooFewRecordsForTheMinimumMoveTheFrame)
{
    Report r(3, 64);
    r.field.vertical = SIZE_FIXED;
    r.field.height = 2;
    r.repeating.min_records = 2;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, 1, &got), 0u);
    EXPECT_EQ(r.page(1), (texts{"F_FILL@0,0=x"}));
    EXPECT_EQ(fmt_object_status(r.rc, &r.repeating), 18);
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(r.page(2), (texts{"F_NAME@0,0=row 1", "F_NAME@0,2=row 2", "F_NAME@0,4=row 3"}));
}

TEST(FormattingRun, DownThenAcrossFillsColumns)
{
    Report r(6);
    r.report.height = 3;
    r.repeating.direction = 2;
    r.repeating.spacing_across = 2;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(r.page(1), (texts{"F_NAME@0,0=row 1", "F_NAME@0,1=row 2", "F_NAME@0,2=row 3",
                                "F_NAME@12,0=row 4", "F_NAME@12,1=row 5", "F_NAME@12,2=row 6"}));
}

TEST(FormattingRun, WidowLinesStayTogether)
{
    fmt_lobj poem{};
    Report r(0, 64);
    rtm_column lines;
    lines.name = "LINES";
    lines.value_type = 1;
    const char text[] = "a\nb\nc\nd\ne";
    lines.value.assign(text, text + sizeof text);
    lines.value_length = sizeof text;
    lines.null_indicator = 0;
    Report::text_field(poem, "F_POEM", &lines, 10);
    poem.min_widows = 3;
    r.body_children.push_back(&poem);
    r.body.children = r.body_children.data();
    r.body.child_count = static_cast<uint16_t>(r.body_children.size());
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(r.page(1), (texts{"F_FILL@0,0=x"}));
    EXPECT_EQ(r.page(2).size(), 5u);
    fmt_finish_run(r.rc, 1);
}

// A turned text takes the room of its turned text box and the page the box's bounding box:
// the object after it starts below that box, and its line keeps the angle and the centre of
// its text rectangle, which is centred in the box. A box that can never fit stops the run.
TEST(FormattingRun, ATurnedTextTakesItsBoundingBoxAndKeepsItsAngle)
{
    const struct {
        int16_t angle;
        int32_t width, height;  // the box on the page; the text box is 8 by 1
        std::string after;      // where the object after it goes
        int16_t recorded;
        int32_t centre_x, centre_y;
    } cases[] = {
        {5760, 1, 8, "F_AFTER@0,8=x", 5760, 1, 3},     // a quarter turn: the box stands upright
        {-5760, 1, 8, "F_AFTER@0,8=x", 17280, 1, 3},   // the same turn the other way
        {11520, 8, 1, "F_AFTER@0,1=x", 11520, 4, 0},   // a half turn keeps the text box's shape
        {5760, 1, 80, "", 0, 0, 0},                    // taller than any page: never fits
    };
    for (const auto &c : cases) {
        fmt_lobj turned{}, after{};
        Report r(0);
        turned.kind = LOBJ_TEXT;
        turned.name = "B_TURN";
        turned.horizontal = turned.vertical = SIZE_FIXED;
        turned.angle = c.angle;
        turned.width = c.width;
        turned.height = c.height;
        turned.unrotated_width = 8;
        turned.unrotated_height = 1;
        turned.segments = static_cast<txt_segment *>(r.rc->ca->allocate(r.rc->ca, sizeof(txt_segment)));
        turned.segment_count = 1;
        txt_segment_make(r.rc, &turned.segments[0], "turn me", 7, nullptr);
        Report::text_field(after, "F_AFTER", &r.filler_column, 4);
        r.filler_column.value_type = 1;
        r.filler_column.value = {'x', 0};
        r.filler_column.value_length = 2;
        r.filler_column.null_indicator = 0;
        r.body_children.insert(r.body_children.begin(), {&turned, &after});
        r.body.children = r.body_children.data();
        r.body.child_count = static_cast<uint16_t>(r.body_children.size());
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        fmt_format_next_page(r.rc, -1, &got);
        if (c.after.empty()) {
            EXPECT_EQ(fmt_phase(r.rc), FMT_STOPPED_UNFIT) << c.angle;
            EXPECT_TRUE(shown("B_TURN")) << c.angle;
        } else {
            ASSERT_EQ(fmt_phase(r.rc), FMT_COMPLETE) << c.angle;
            const texts page = r.page(1);
            ASSERT_EQ(page.size(), 2u) << c.angle;
            EXPECT_EQ(page[1], c.after) << c.angle;
            const fmt_placed *line = fmt_placed_at(r.rc, 0);
            EXPECT_STREQ(line->text, "turn me");
            EXPECT_EQ(line->angle, c.recorded);
            EXPECT_EQ(line->centre_x, c.centre_x) << c.angle;
            EXPECT_EQ(line->centre_y, c.centre_y) << c.angle;
        }
        fmt_finish_run(r.rc, 1);
        text_free_segments(r.rc, turned.segments, 1);
    }
}

// The report's number-format characters replace the defaults for the run; unset ones stay.
TEST(FormattingRun, ReportNumberCharactersReplaceTheDefaults)
{
    Report r(5);
    r.report.currency = "EUR";
    r.report.decimal = ',';
    fmt_state *state = nullptr;
    ASSERT_EQ(fmt_start_run(r.rc, 0, &r.report, DEST_FILE, &state), 0u);
    EXPECT_STREQ(state->currency, "EUR");
    EXPECT_STREQ(state->thousands, ",");
    EXPECT_STREQ(state->decimal, ",");
    EXPECT_EQ(fmt_finish_run(r.rc, 1), 0u);
}

TEST(FormattingRun, TwoRunsShareOneVirtualMemoryFileInEitherFinishOrder)
{
    for (bool first_finishes_first : {true, false}) {
        Report r(5);
        fmt_state *a = nullptr, *b = nullptr;
        ASSERT_EQ(fmt_start_run(r.rc, 0, &r.report, DEST_FILE, &a), 0u);
        int32_t uses = 0;
        ca_virtual_memory *file = fmt_vm_file(r.rc, &uses);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(uses, 1);
        ASSERT_EQ(fmt_start_run(r.rc, 0, &r.report, DEST_FILE, &b), 0u);
        EXPECT_EQ(fmt_vm_file(r.rc, &uses), file);
        EXPECT_EQ(uses, 2);
        fmt_state *order[2] = {first_finishes_first ? a : b, first_finishes_first ? b : a};
        r.rc->formatter_state = order[0];
        EXPECT_EQ(fmt_finish_run(r.rc, 1), 0u);
        r.rc->formatter_state = order[1];
        EXPECT_EQ(fmt_vm_file(r.rc, &uses), file);
        EXPECT_EQ(uses, 1);
        EXPECT_EQ(fmt_finish_run(r.rc, 1), 0u);
        EXPECT_EQ(fmt_current_state(r.rc), nullptr);
    }
}

} // namespace

namespace {

// Groups of rows for nested frames: the inner rows start again for each new outer record, and
// a running sum of the rows read stands in for a page total (restored with the look-ahead).
struct NestedRows {
    Rows *outer;
    size_t per_group;
    size_t group = 0, index = 0;
    int32_t sum = 0;
    rtm_column *column, *sum_column;

    void show_sum()
    {
        const std::string v = std::to_string(sum);
        sum_column->value.assign(v.c_str(), v.c_str() + v.size() + 1);
        sum_column->value_length = static_cast<uint32_t>(v.size() + 1);
        sum_column->null_indicator = 0;
        sum_column->value_type = 1;
    }
    static int32_t next(run_context *, void *user)
    {
        auto *self = static_cast<NestedRows *>(user);
        if (self->group != self->outer->next_index) {
            self->group = self->outer->next_index;
            self->index = 0;
        }
        if (self->index >= self->per_group)
            return 0;
        const int32_t n = static_cast<int32_t>(++self->index);
        const std::string v = "g" + std::to_string(self->group) + " r" + std::to_string(n);
        self->column->value.assign(v.c_str(), v.c_str() + v.size() + 1);
        self->column->value_length = static_cast<uint32_t>(v.size() + 1);
        self->column->null_indicator = 0;
        self->column->value_type = 1;
        self->sum += n;
        self->show_sum();
        return 1;
    }
    static int64_t save(run_context *, void *user)
    {
        auto *self = static_cast<NestedRows *>(user);
        return static_cast<int64_t>(self->index) | static_cast<int64_t>(self->group) << 16 |
               static_cast<int64_t>(self->sum) << 32;
    }
    static void restore(run_context *, void *user, int64_t state)
    {
        auto *self = static_cast<NestedRows *>(user);
        self->index = static_cast<size_t>(state & 0xFFFF);
        self->group = static_cast<size_t>((state >> 16) & 0xFFFF);
        self->sum = static_cast<int32_t>(state >> 32);
        self->show_sum();
    }
    static int32_t page_end(run_context *, void *user, int32_t)
    {
        auto *self = static_cast<NestedRows *>(user);
        self->sum = 0;
        return 0;
    }
};

// Outer records with a one-line label, each holding `per_group` inner rows of `row_height`
// lines; in the margin, the running sum of the rows read as a field filled at the page's end.
struct NestedReport : Report {
    rtm_column row_column, sum_column;
    NestedRows inner;
    fmt_records inner_records{NestedRows::next, NestedRows::save, NestedRows::restore, &inner};
    fmt_lobj inner_frame{}, row_field{}, sum_field{};
    std::vector<fmt_lobj *> inner_children, outer_children, sum_children;

    NestedReport(size_t groups, size_t per_group, int32_t row_height) : Report(groups)
    {
        inner = NestedRows{&rows, per_group, 0, 0, 0, &row_column, &sum_column};
        text_field(row_field, "F_ROW", &row_column, 10);
        row_field.x = 2;
        row_field.vertical = SIZE_FIXED;
        row_field.height = row_height;
        inner_children = {&row_field};
        inner_frame.kind = LOBJ_REPEATING_FRAME;
        inner_frame.name = "R_INNER";
        inner_frame.horizontal = inner_frame.vertical = SIZE_VARIABLE;
        inner_frame.records = &inner_records;
        inner_frame.children = inner_children.data();
        inner_frame.child_count = 1;
        outer_children = {&field, &inner_frame};
        repeating.children = outer_children.data();
        repeating.child_count = 2;
        text_field(sum_field, "F_SUM", &sum_column, 6);
        sum_field.source_kind = SRC_COLUMN | SRC_LATE;
        sum_field.x = 70;
        sum_children = {&sum_field};
        margin.kind = LOBJ_FRAME;
        margin.name = "M_MARGIN";
        margin.horizontal = margin.vertical = SIZE_VARIABLE;
        margin.children = sum_children.data();
        margin.child_count = 1;
        report.margin = &margin;
        report.page_end = NestedRows::page_end;
        report.user = &inner;
    }
    // The texts of one object over the whole run, by page.
    std::vector<std::string> texts_of(const char *object)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < fmt_placed_count(rc); ++i) {
            const fmt_placed *p = fmt_placed_at(rc, i);
            if (std::string(p->object) == object)
                out.push_back(std::to_string(p->page) + ":" + p->text);
        }
        return out;
    }
};

} // namespace

TEST(FormattingRun, AnOuterRecordThatDoesNotFitGoesOnOnTheNextPageWithNoInnerRecordLost)
{
    // Three groups of 30 rows: the third group's label and first three rows end page 1.
    NestedReport r(3, 30, 1);
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 2);
    std::vector<std::string> expected;
    for (int g = 1; g <= 3; ++g)
        for (int n = 1; n <= 30; ++n)
            expected.push_back(std::string(g == 3 && n > 3 ? "2" : "1") + ":g" + std::to_string(g) + " r" + std::to_string(n));
    EXPECT_EQ(r.texts_of("F_ROW"), expected);
    EXPECT_EQ(r.texts_of("F_NAME"), (texts{"1:row 1", "1:row 2", "1:row 3"}));
    // The third group's rows go on at the top of page 2.
    EXPECT_EQ(r.page(2)[0], "F_ROW@2,0=g3 r4");
}

TEST(FormattingRun, ARecordReadButNotPlacedIsGivenBackSoThePageTotalCountsOnlyItsRows)
{
    // One group of 40 rows two lines high: page 1 has the label and 32 rows (65 lines); row 33
    // is read, finds one line and goes back, so page 1's sum is 1 + ... + 32.
    NestedReport r(1, 40, 2);
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(r.texts_of("F_SUM"), (texts{"1:528", "2:292"}));
    const std::vector<std::string> rows = r.texts_of("F_ROW");
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(rows[31], "1:g1 r32");
    EXPECT_EQ(rows[32], "2:g1 r33");
}

TEST(FormattingRun, AFixedSizeBodyKeepsToItsArea)
{
    Report r(100);
    r.body.vertical = SIZE_FIXED;
    r.body.height = 60;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(r.page(1).size(), 60u);
    EXPECT_EQ(r.page(1).back(), "F_NAME@0,59=row 60");
}

namespace {

// A format trigger that answers FALSE for the records (or calls) listed, counting its calls,
// and checks that it runs as format-trigger code with its object as the current one.
struct Trigger {
    std::vector<int> hide;       // 1-based calls that answer FALSE
    int calls = 0;
    uint32_t fail_on = 0;        // the call that fails with 1412, 0 none
    bool saw_context = true;
    static uint32_t run(run_context *rc, const fmt_lobj *object, void *user, uint8_t *prints)
    {
        auto *self = static_cast<Trigger *>(user);
        ++self->calls;
        const fmt_state *state = fmt_current_state(rc);
        self->saw_context = self->saw_context && state->current_object == object &&
                            qro_bridge_of(rc)->trigger_kind == QRO_TRIGGERS_FORMAT;
        if (self->fail_on && self->calls == static_cast<int>(self->fail_on)) {
            caxer0push(rc->ca, 1412);
            return 1412;
        }
        *prints = std::find(self->hide.begin(), self->hide.end(), self->calls) == self->hide.end();
        return 0;
    }
};

} // namespace

TEST(FormattingRun, AFalseFormatTriggerKeepsAFrameAndItsBodyOffThePage)
{
    fmt_lobj frame{};
    Report r(2, 1);
    ASSERT_NE(qro_bridge_of(r.rc), nullptr);  // the run's language bridge
    // The filler sits in a frame of its own, whose trigger says no on the first page.
    frame.kind = LOBJ_FRAME;
    frame.name = "M_FILL";
    frame.horizontal = frame.vertical = SIZE_VARIABLE;
    std::vector<fmt_lobj *> inside{&r.filler};
    frame.children = inside.data();
    frame.child_count = 1;
    r.body_children[0] = &frame;
    Trigger trigger{{1}};
    frame.format_trigger = Trigger::run;
    frame.trigger_user = &trigger;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 1);
    // Nothing of the frame, and the records take its place at the top.
    EXPECT_EQ(r.page(1), (texts{"F_NAME@0,0=row 1", "F_NAME@0,1=row 2"}));
    EXPECT_EQ(trigger.calls, 1);
    EXPECT_TRUE(trigger.saw_context);
    EXPECT_EQ(fmt_current_state(r.rc)->current_object, nullptr);
    EXPECT_EQ(qro_bridge_of(r.rc)->trigger_kind, 0);
}

TEST(FormattingRun, ARepeatingFramesTriggerDecidesRecordByRecord)
{
    Report r(5);
    ASSERT_NE(qro_bridge_of(r.rc), nullptr);  // the run's language bridge
    r.repeating.max_records = 2;
    Trigger trigger{{2, 3}};
    r.repeating.format_trigger = Trigger::run;
    r.repeating.trigger_user = &trigger;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    // Rows 2 and 3 have no repetition and count nothing against the page's maximum of 2.
    EXPECT_EQ(got, 2);
    EXPECT_EQ(r.page(1), (texts{"F_NAME@0,0=row 1", "F_NAME@0,1=row 4"}));
    EXPECT_EQ(r.page(2), (texts{"F_NAME@0,0=row 5"}));
    EXPECT_EQ(trigger.calls, 5);
    EXPECT_TRUE(trigger.saw_context);
}

TEST(FormattingRun, AFailingFormatTriggerStopsTheRunWithItsMessage)
{
    Report r(200);
    ASSERT_NE(qro_bridge_of(r.rc), nullptr);  // the run's language bridge
    Trigger trigger;
    trigger.fail_on = 70;
    r.field.format_trigger = Trigger::run;
    r.field.trigger_user = &trigger;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    EXPECT_EQ(fmt_format_next_page(r.rc, -1, &got), 1412u);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(fmt_phase(r.rc), FMT_STOPPED);
    EXPECT_TRUE(shown("KVX-1412"));
}

TEST(EnclosingObjects, ConditionWordsMerge)
{
    struct Case {
        uint16_t a, b, parent, siblings;
    } cases[] = {
        {12, 9, 9, 9},        // low 4 takes the other's low bits; high 8 when neither has 0x10
        {9, 12, 9, 9},
        {20, 33, 17, 17},     // low 4 / 1 -> 1; high 0x10 wins over 0x20
        {34, 36, 34, 34},     // low 2 wins both ways; high 0x20 / 0x20 -> the other's 0x20
        {36, 36, 36, 36},
        {12, 34, 10, 10},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(condword_merge_parent(nullptr, c.a, c.b), c.parent) << c.a << " " << c.b;
        EXPECT_EQ(condword_merge_siblings(nullptr, c.a, c.b), c.siblings) << c.a << " " << c.b;
    }
}

TEST(EnclosingObjects, AGroupStateHolderPutsTheRecordsBackAndGoesWithItsLastUser)
{
    run_context *rc = run_context_create(2);
    struct Source {
        int64_t position = 0;
        std::vector<int64_t> released;
    } source;
    fmt_records records{
        [](run_context *, void *u) { return static_cast<int32_t>(++static_cast<Source *>(u)->position < 100); },
        [](run_context *, void *u) { return static_cast<Source *>(u)->position; },
        [](run_context *, void *u, int64_t s) { static_cast<Source *>(u)->position = s; },
        &source,
        [](run_context *, void *u, int64_t s) { static_cast<Source *>(u)->released.push_back(s); }};
    source.position = 4;
    fmt_group_state *holder = nullptr;
    ASSERT_EQ(grpstate_hold(rc, &records, &holder), 0u);
    records.next(rc, &source);
    records.next(rc, &source);
    // Kept: restored and still held, so it can be restored again.
    ASSERT_EQ(grpstate_restore(rc, holder, 1), 0u);
    EXPECT_EQ(source.position, 4);
    records.next(rc, &source);
    fmt_group_state *shared = grpstate_share(rc, holder);
    EXPECT_EQ(shared->count, 2);
    grpstate_release(rc, &shared);
    EXPECT_EQ(shared, nullptr);
    EXPECT_TRUE(source.released.empty());
    // Dropped: restored once and given up at once.
    ASSERT_EQ(grpstate_restore(rc, holder, 0), 0u);
    EXPECT_EQ(source.position, 4);
    EXPECT_EQ(source.released, (std::vector<int64_t>{4}));
    grpstate_release(rc, &holder);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(source.released.size(), 1u);
    // A holder released without a restore gives its saved state up once.
    records.next(rc, &source);
    ASSERT_EQ(grpstate_hold(rc, &records, &holder), 0u);
    grpstate_release(rc, &holder);
    EXPECT_EQ(source.released, (std::vector<int64_t>{4, 5}));
    run_context_destroy(rc);
}

namespace {

// Departments of numbered rows: the outer source makes a department current and starts its
// running sum again; the inner source reads the department's rows and adds each to the sum.
struct Departments {
    std::vector<int> sizes;
    size_t department = 0, row = 0;
    rtm_column name, value, sum;
    long total = 0;
    static void set(rtm_column &c, const std::string &v)
    {
        c.value.assign(v.c_str(), v.c_str() + v.size() + 1);
        c.value_length = static_cast<uint32_t>(v.size() + 1);
        c.null_indicator = 0;
        c.value_type = 1;
    }
    static int32_t next_department(run_context *, void *user)
    {
        auto *self = static_cast<Departments *>(user);
        if (self->department >= self->sizes.size())
            return 0;
        set(self->name, "dept " + std::to_string(++self->department));
        self->row = 0;
        self->total = 0;
        set(self->sum, "0");
        return 1;
    }
    static int32_t next_row(run_context *, void *user)
    {
        auto *self = static_cast<Departments *>(user);
        if (static_cast<int>(self->row) >= self->sizes[self->department - 1])
            return 0;
        ++self->row;
        self->total += static_cast<long>(self->row);
        set(self->value, std::to_string(self->row));
        set(self->sum, std::to_string(self->total));
        return 1;
    }
};

} // namespace

TEST(FormattingRun, AGroupTotalAboveItsRecordsShowsTheWholeGroupEvenAcrossPages)
{
    Departments d;
    d.sizes = {3, 70, 2};
    rtm_group group;
    fmt_records outer{Departments::next_department, nullptr, nullptr, &d};
    fmt_records inner{Departments::next_row, nullptr, nullptr, &d};
    fmt_lobj body{}, departments{}, rows{}, total{}, value{};
    Report::text_field(total, "F_DEPT_SUM", &d.sum, 10);
    total.source_kind = SRC_LATE;   // a summary: its value is the group's once its records are read
    total.group = &group;
    Report::text_field(value, "F_VALUE", &d.value, 10);
    rows.kind = departments.kind = LOBJ_REPEATING_FRAME;
    rows.name = "R_ROWS";
    departments.name = "R_DEPT";
    rows.horizontal = rows.vertical = departments.horizontal = departments.vertical = SIZE_VARIABLE;
    rows.records = &inner;
    departments.records = &outer;
    std::vector<fmt_lobj *> in_rows{&value}, in_departments{&total, &rows}, in_body{&departments};
    rows.children = in_rows.data();
    rows.child_count = 1;
    departments.children = in_departments.data();
    departments.child_count = 2;
    body.kind = LOBJ_FRAME;
    body.name = "M_BODY";
    body.horizontal = body.vertical = SIZE_VARIABLE;
    body.children = in_body.data();
    body.child_count = 1;
    Report r(0);
    r.report.body = &body;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    // The first page is held for the second department's total until its last row is placed:
    // delivering it takes formatting the second page.
    ASSERT_EQ(fmt_format_next_page(r.rc, 1, &got), 0u);
    EXPECT_EQ(got, 1);
    EXPECT_FALSE(r.page(2).empty());
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 2);
    const texts first = r.page(1), second = r.page(2);
    EXPECT_EQ(first[0], "F_DEPT_SUM@0,0=6");
    EXPECT_EQ(first[4], "F_DEPT_SUM@0,4=2485");   // 1 + ... + 70, on the page before its last rows
    EXPECT_EQ(second[9], "F_DEPT_SUM@0,9=3");
    EXPECT_EQ(second.back(), "F_VALUE@0,11=2");
}

TEST(FormattingRun, PrintConditionsFollowThePartOfTheEnclosingFrameOnThePage)
{
    // A frame of a text of n lines, then a field printed only with the frame's first part and
    // one printed only with a later part.
    struct Case {
        int lines;
        texts last_page;
    } cases[] = {
        {10, {"F_FIRST@0,10=first"}},
        {100, {"F_TEXT@0,33=line 100", "F_LATER@0,34=later"}},
    };
    for (const Case &c : cases) {
        fmt_lobj on_first{}, on_later{}, frame{};
        Report r(0);
        rtm_column text, first, later;
        std::string lines;
        for (int i = 1; i <= c.lines; ++i)
            lines += "line " + std::to_string(i) + (i < c.lines ? "\n" : "");
        Report::text_field(r.field, "F_TEXT", &text, 10);
        Report::text_field(on_first, "F_FIRST", &first, 10);
        Report::text_field(on_later, "F_LATER", &later, 10);
        for (auto [column, value] : {std::pair{&text, lines}, {&first, std::string("first")}, {&later, std::string("later")}}) {
            column->value.assign(value.c_str(), value.c_str() + value.size() + 1);
            column->value_length = static_cast<uint32_t>(value.size() + 1);
            column->null_indicator = 0;
            column->value_type = 1;
        }
        on_first.relation = on_later.relation = 1;
        on_first.print_on = 0;
        on_later.print_on = 1;
        std::vector<fmt_lobj *> inside{&r.field, &on_first, &on_later};
        frame.kind = LOBJ_FRAME;
        frame.name = "M_FRAME";
        frame.horizontal = frame.vertical = SIZE_VARIABLE;
        frame.children = inside.data();
        frame.child_count = 3;
        r.body_children = {&frame};
        r.body.children = r.body_children.data();
        r.body.child_count = 1;
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
        const texts page = r.page(got);
        ASSERT_GE(page.size(), c.last_page.size());
        EXPECT_EQ(texts(page.end() - static_cast<long>(c.last_page.size()), page.end()), c.last_page) << c.lines;
        for (int p = 1; p <= got; ++p)
            for (const std::string &t : r.page(p))
                EXPECT_EQ(t.find(c.lines == 10 ? "later" : "first"), std::string::npos) << c.lines << " " << t;
    }
}

namespace {

void set_text(rtm_column &column, const std::string &value)
{
    column.value.assign(value.c_str(), value.c_str() + value.size() + 1);
    column.value_length = static_cast<uint32_t>(value.size() + 1);
    column.null_indicator = 0;
    column.value_type = 1;
}

std::string numbered_lines(int count)
{
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += "line " + std::to_string(i) + (i < count ? "\n" : "");
    return lines;
}

// A body frame holding a text that wraps to as many lines as it has (F_TEXT) and what the
// case adds after it.
struct FramedText {
    fmt_lobj frame{};
    Report r{0};
    rtm_column text;
    std::vector<fmt_lobj *> inside;

    explicit FramedText(int lines)
    {
        set_text(text, numbered_lines(lines));
        Report::text_field(r.field, "F_TEXT", &text, 10);
        r.field.horizontal = SIZE_CONTRACT;
        inside = {&r.field};
        frame.kind = LOBJ_FRAME;
        frame.name = "M_FRAME";
        frame.horizontal = frame.vertical = SIZE_VARIABLE;
        r.body_children = {&frame};
        r.body.children = r.body_children.data();
        r.body.child_count = 1;
    }
    void add(fmt_lobj *object)
    {
        inside.push_back(object);
        frame.children = inside.data();
        frame.child_count = static_cast<uint16_t>(inside.size());
    }
    // Formats every page; the number of pages.
    int32_t run(uint32_t expected = 0)
    {
        frame.children = inside.data();
        frame.child_count = static_cast<uint16_t>(inside.size());
        EXPECT_EQ(r.start(), 0u);
        int32_t got = 0;
        EXPECT_EQ(fmt_format_next_page(r.rc, -1, &got), expected);
        return got;
    }
    // Where an object's first line went: "page:x,y", or "" when it was not placed.
    std::string at(const char *name)
    {
        for (uint32_t i = 0; i < fmt_placed_count(r.rc); ++i) {
            const fmt_placed *p = fmt_placed_at(r.rc, i);
            if (std::strcmp(p->object, name) == 0)
                return std::to_string(p->page) + ":" + std::to_string(p->x) + "," + std::to_string(p->y);
        }
        return "";
    }
};

// Between pages the margin's first field takes three lines instead of one.
int32_t grow_margin(run_context *, void *user, uint8_t *answer)
{
    set_text(*static_cast<rtm_column *>(user), "a\nb\nc");
    *answer = 1;
    return 0;
}

} // namespace

TEST(FormattingRun, AnchoredObjectsFollowTheEdgeOfTheObjectTheyHangOn)
{
    // Below: top edge on the text's bottom edge, 2 lines lower and 3 columns in. Beside: left
    // edge on the text's right edge (the text takes only the width of its longest line) plus
    // one column, top edges level. Middle: one line high, at half the text's height, 20 columns
    // to the right.
    struct Case {
        int lines;
        const char *below, *beside, *middle;
    } cases[] = {
        {3, "1:3,5", "1:7,0", "1:20,1"},
        {12, "1:3,14", "1:8,0", "1:20,6"},
        // The text fills the page and goes on: what hangs on its bottom edge finds no room
        // below it and follows it to the page where it ends; the rest stays with its first part.
        {70, "2:3,6", "1:8,0", "1:20,33"},
    };
    for (const Case &c : cases) {
        fmt_lobj below{}, beside{}, middle{};
        FramedText f(c.lines);
        rtm_column value;
        set_text(value, "x");
        Report::text_field(below, "F_BELOW", &value, 4);
        Report::text_field(beside, "F_BESIDE", &value, 4);
        Report::text_field(middle, "F_MIDDLE", &value, 4);
        below.anchor_parent = beside.anchor_parent = middle.anchor_parent = &f.r.field;
        below.parent_anchor[1] = 3;   // the text's bottom edge
        below.parent_offset[0] = 3;
        below.parent_offset[1] = 2;
        beside.parent_anchor[0] = 1;  // its right edge
        beside.parent_anchor[1] = 2;  // and its top
        beside.parent_offset[0] = 1;
        middle.parent_anchor[1] = 0;  // at a percentage of its height
        middle.parent_percent[1] = 50;
        middle.parent_offset[0] = 20;
        middle.vertical = SIZE_FIXED;
        f.add(&below);
        f.add(&beside);
        f.add(&middle);
        f.run();
        EXPECT_EQ(f.at("F_BELOW"), c.below) << c.lines;
        EXPECT_EQ(f.at("F_BESIDE"), c.beside) << c.lines;
        EXPECT_EQ(f.at("F_MIDDLE"), c.middle) << c.lines;
    }
}

TEST(FormattingRun, ObjectsOnTheLastPartOfTheirFrameWaitForIt)
{
    // Print condition 3: only with the frame's last part; 4: with a part that is not its last.
    struct Case {
        int lines;
        const char *last, *not_last;
        bool last_first;
    } cases[] = {
        {10, "1:0,11", "", false},
        {100, "2:0,35", "1:0,0", false},
        // Above the text, the field on the last part keeps its line at the top of every part
        // until the last, where it prints.
        {100, "2:0,0", "1:0,0", true},
    };
    for (const Case &c : cases) {
        fmt_lobj last{}, not_last{};
        FramedText f(c.lines);
        rtm_column last_value, not_last_value;
        set_text(last_value, "last");
        set_text(not_last_value, "not last");
        Report::text_field(last, "F_LAST", &last_value, 10);
        Report::text_field(not_last, "F_NOT_LAST", &not_last_value, 10);
        last.relation = not_last.relation = 1;
        last.print_on = 3;
        not_last.print_on = 4;
        // The field on other parts keeps its line above the text until the walk knows which
        // part the page holds; the field on the last part comes after the text.
        if (c.last_first)
            f.inside = {&not_last, &last, &f.r.field};
        else
            f.inside = {&not_last, &f.r.field, &last};
        f.run();
        EXPECT_EQ(f.at("F_LAST"), c.last) << c.lines;
        EXPECT_EQ(f.at("F_NOT_LAST"), c.not_last) << c.lines;
    }
}

// Print conditions 5 and 6 on the record status of the repeating frame an object hangs on.
// A frame that reports it: down, its last record's page has bits 1 and 8 (9) and the pages
// its records go on from neither (20); across, the page of its first record also has bit 1
// (33); without records it is finished at once (9). A frame that does not report it never
// lets them print.
TEST(FormattingRun, ObjectsOnTheRecordStatusOfTheirFramePrintOnThePagesItNames)
{
    struct Case {
        uint16_t direction;
        size_t records;
        int32_t filler;
        int32_t reports;
        uint16_t print_on;
        std::vector<int32_t> pages;
    } cases[] = {
        {0, 8, 61, 1, 5, {2}},  {0, 8, 61, 1, 6, {2}}, {0, 8, 61, 0, 5, {}},
        {0, 0, 0, 1, 5, {1}},   {0, 0, 0, 1, 6, {1}},  {6, 12, 0, 1, 5, {1}},
        {6, 12, 0, 1, 6, {2}},  {6, 4, 0, 1, 6, {1}},  {6, 12, 0, 0, 6, {}},
    };
    for (const Case &c : cases) {
        fmt_lobj marked{};
        Report r(c.records, c.filler);
        r.repeating.direction = c.direction;
        r.repeating.last_record_status = c.reports;
        rtm_column value;
        set_text(value, "end");
        Report::text_field(marked, "F_MARKED", &value, 6);
        marked.anchor_parent = &r.repeating;
        marked.parent_anchor[1] = EDGE_BOTTOM;
        marked.relation = 2;
        marked.print_on = c.print_on;
        r.body_children.push_back(&marked);
        r.body.children = r.body_children.data();
        r.body.child_count = static_cast<uint16_t>(r.body_children.size());
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
        std::vector<int32_t> pages;
        std::string where;
        for (uint32_t i = 0; i < fmt_placed_count(r.rc); ++i) {
            const fmt_placed *p = fmt_placed_at(r.rc, i);
            if (std::string(p->object) == "F_MARKED") {
                pages.push_back(p->page);
                where = std::to_string(p->x) + "," + std::to_string(p->y);
            }
        }
        const std::string label = std::to_string(c.direction) + "/" + std::to_string(c.records) + "/" +
                                  std::to_string(c.reports) + "/" + std::to_string(c.print_on);
        EXPECT_EQ(pages, c.pages) << label;
        // Below the frame's records on that page.
        if (c.direction == 0 && c.records == 8 && !pages.empty()) {
            EXPECT_EQ(where, "0,3") << label;
        }
        if (c.direction == 6 && !pages.empty()) {
            EXPECT_EQ(where, "0,1") << label;
        }
    }
}

TEST(FormattingRun, AnObjectThatMustBeWholeStopsTheRunWhenItIsSplit)
{
    FramedText f(100);
    f.r.field.keep_whole = 1;
    EXPECT_EQ(f.run(1813), 0);
    EXPECT_EQ(fmt_phase(f.r.rc), FMT_STOPPED);
    EXPECT_TRUE(shown("F_TEXT"));

    FramedText fits(30);
    fits.r.field.keep_whole = 1;
    EXPECT_EQ(fits.run(), 1);
}

TEST(FormattingRun, AFixedPositionObjectKeepsWhereItWasFirstPlaced)
{
    for (int32_t fixed : {0, 1}) {
        fmt_lobj top{}, kept{};
        Report r(100);
        rtm_column top_value, fixed_value;
        set_text(top_value, "a");
        set_text(fixed_value, "fixed");
        Report::text_field(top, "F_TOP", &top_value, 4);
        Report::text_field(kept, "F_KEPT", &fixed_value, 6);
        kept.fixed_position = fixed;
        r.margin_children = {&top, &kept};
        r.margin.kind = LOBJ_FRAME;
        r.margin.name = "M_MARGIN";
        r.margin.horizontal = r.margin.vertical = SIZE_VARIABLE;
        r.margin.children = r.margin_children.data();
        r.margin.child_count = 2;
        r.report.margin = &r.margin;
        r.body.y = 4;
        r.report.between_pages = grow_margin;
        r.report.user = &top_value;
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(r.rc, 2, &got), 0u);
        EXPECT_EQ(r.page(1)[1], "F_KEPT@0,1=fixed");
        EXPECT_EQ(r.page(2)[3], fixed ? "F_KEPT@0,1=fixed" : "F_KEPT@0,3=fixed");
    }
}

TEST(FormattingRun, AnObjectKeptWithItsFrameTakesTheFrameToTheNextPage)
{
    // Five records start 5 lines above the page's end; the two-line total hanging below them
    // finds no room there.
    for (int32_t keep_with : {0, 1}) {
        fmt_lobj total{};
        Report r(5, 61);
        rtm_column value;
        set_text(value, "total");
        Report::text_field(total, "F_SUM", &value, 6);
        total.vertical = SIZE_FIXED;
        total.height = 2;
        total.anchor_parent = &r.repeating;
        total.parent_anchor[1] = 3;
        total.keep_with = keep_with;
        r.body_children.push_back(&total);
        r.body.children = r.body_children.data();
        r.body.child_count = static_cast<uint16_t>(r.body_children.size());
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
        ASSERT_EQ(got, 2);
        if (keep_with) {
            // The records were given back: page 2 shows them all, from the first, above the total.
            EXPECT_EQ(r.page(1), texts{"F_FILL@0,0=x"});
            EXPECT_EQ(r.page(2), (texts{"F_NAME@0,0=row 1", "F_NAME@0,1=row 2", "F_NAME@0,2=row 3",
                                        "F_NAME@0,3=row 4", "F_NAME@0,4=row 5", "F_SUM@0,5=total"}));
        } else {
            EXPECT_EQ(r.page(1).back(), "F_NAME@0,65=row 5");
            EXPECT_EQ(r.page(2), texts{"F_SUM@0,0=total"});
        }
    }
}

// Records of 10, 60 and 4 lines on bodies of 66 lines. Split, the second record fills page 1
// and ends on page 2; measured first, it is not split but starts page 2. A record taller than
// any page can never be placed whole: the run stops naming the frame.
TEST(FormattingRun, AMeasuredRecordTallerThanTheRoomLeftStartsOnTheNextPage)
{
    const struct {
        int32_t measure_first;
        std::vector<int> records;
        std::string page_one_last;  // empty: the run stops on an unfit object
        std::string page_two_first;
    } cases[] = {
        {0, {10, 60, 4}, "F_NAME@0,65=line 56", "F_NAME@0,0=line 57"},
        {1, {10, 60, 4}, "F_NAME@0,9=line 10", "F_NAME@0,0=line 1"},
        {1, {10, 70}, "", ""},
    };
    for (const auto &c : cases) {
        Report r(0);
        for (int lines : c.records)
            r.rows.values.push_back(numbered_lines(lines));
        r.repeating.measure_first = c.measure_first;
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        fmt_format_next_page(r.rc, -1, &got);
        if (c.page_one_last.empty()) {
            EXPECT_EQ(fmt_phase(r.rc), FMT_STOPPED_UNFIT);
            EXPECT_TRUE(shown("R_ROWS"));
            continue;
        }
        ASSERT_EQ(fmt_phase(r.rc), FMT_COMPLETE) << c.measure_first;
        EXPECT_EQ(r.page(1).back(), c.page_one_last) << c.measure_first;
        EXPECT_EQ(r.page(2).front(), c.page_two_first) << c.measure_first;
        EXPECT_EQ(r.page(2).back(), "F_NAME@0," + std::to_string(c.measure_first ? 63 : 7) + "=line 4");
        EXPECT_EQ(r.page(1).size() + r.page(2).size(), 74u) << c.measure_first;
    }
}

TEST(FormattingRun, PageNumbersResetByAFrameCountTheRecordsPages)
{
    // Records of 100, 10 and 200 lines on bodies of 64 lines: the first ends on page 2, the
    // third starts there too and ends on page 5. Without the reset the pages count 1 to 5 of 5.
    for (bool reset : {true, false}) {
        Report r(0);
        r.rows.values = {numbered_lines(100), numbered_lines(10), numbered_lines(200)};
        r.with_margin_counters();
        if (reset)
            r.page_field.page_reset = r.total.page_reset = &r.repeating;
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
        ASSERT_EQ(got, 5);
        std::vector<std::string> margins;
        for (int32_t p = 1; p <= got; ++p) {
            const texts page = r.page(p);
            margins.push_back(page[0].substr(page[0].find('=') + 1) + " of " + page[1].substr(page[1].find('=') + 1));
        }
        const texts expected = reset ? texts{"1 of 2", "2 of 2", "1 of 3", "2 of 3", "3 of 3"}
                                     : texts{"1 of 5", "2 of 5", "3 of 5", "4 of 5", "5 of 5"};
        EXPECT_EQ(margins, expected);
    }
}

TEST(FormattingRun, APlacedObjectsPageEscapesGoToTheNextPageCreated)
{
    // The filler is placed on page 1 only; its escapes are the next page's.
    Report r(150, 1);
    fmt_instance *inst = nullptr;
    ASSERT_EQ(inst_create(r.rc, &r.filler, LOBJ_FIELD, &inst), 0u);
    ASSERT_EQ(inst_set_escape(r.rc, inst, 4, "before", 1), 0u);
    ASSERT_EQ(inst_set_escape(r.rc, inst, 5, "after", 2), 0u);
    r.filler.instance = inst;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    ASSERT_EQ(got, 3);
    std::vector<std::string> taken;
    for (int32_t page = 1; page <= got; ++page)
        for (int32_t which : {0, 1}) {
            const char *text = nullptr;
            uint8_t type = 0;
            if (fmt_page_escape(r.rc, page, which, &text, &type))
                taken.push_back(std::to_string(page) + ":" + text + ":" + std::to_string(type));
        }
    EXPECT_EQ(taken, (texts{"2:before:1", "2:after:2"}));
    fmt_finish_run(r.rc, 1);
    inst_release_one(r.rc, inst);
}

TEST(FormattingRun, ContinuationModesWalkThePagesRecordsAgain)
{
    // Three records across, of 100, 10 and 70 lines: page 1 holds 66 lines of each.
    struct Case {
        uint16_t mode;
        texts first_lines;  // each page's first placed line of each cell
    } cases[] = {
        // The first record ends the line: it goes on on page 2, the others follow it there.
        {0, {"1:F_NAME@0,0=line 1", "2:F_NAME@0,0=line 67", "2:F_NAME@10,0=line 1", "2:F_NAME@20,0=line 1",
             "3:F_NAME@0,0=line 67"}},
        // Every record of page 1 on page 1; on page 2 the ended second one keeps its empty
        // cell, the third goes on in its own.
        {1, {"1:F_NAME@0,0=line 1", "1:F_NAME@10,0=line 1", "1:F_NAME@20,0=line 1", "2:F_NAME@0,0=line 67",
             "2:F_NAME@20,0=line 67"}},
        // Likewise, but the ended record leaves no cell.
        {2, {"1:F_NAME@0,0=line 1", "1:F_NAME@10,0=line 1", "1:F_NAME@20,0=line 1", "2:F_NAME@0,0=line 67",
             "2:F_NAME@10,0=line 67"}},
    };
    for (const Case &c : cases) {
        Report r(0);
        r.rows.values = {numbered_lines(100), numbered_lines(10), numbered_lines(70)};
        r.repeating.direction = 6;
        r.repeating.width = 10;
        r.repeating.height = 1;
        r.repeating.continuation = c.mode;
        // Only a frame that goes on with its records marks the page's summaries, once on
        // each page it starts on.
        static int marks;
        marks = 0;
        r.records.mark_page = [](run_context *, void *) -> int32_t { return ++marks, 0; };
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
        EXPECT_EQ(marks, c.mode == 2 ? got : 0) << c.mode;
        texts first;
        for (int32_t p = 1; p <= got; ++p)
            for (const std::string &t : r.page(p))
                if (t.find(",0=") != std::string::npos)
                    first.push_back(std::to_string(p) + ":" + t);
        EXPECT_EQ(first, c.first_lines) << c.mode;
        // Every line of every record once.
        size_t count = 0;
        for (int32_t p = 1; p <= got; ++p)
            count += r.page(p).size();
        EXPECT_EQ(count, 180u) << c.mode;
    }
    // A page whose summaries cannot be marked stops the run.
    Report r(0);
    r.rows.values = {numbered_lines(3)};
    r.repeating.continuation = 2;
    r.records.mark_page = [](run_context *, void *) -> int32_t { return -1; };
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    EXPECT_NE(fmt_format_next_page(r.rc, -1, &got), 0u);
}

namespace {

// A format trigger that hands the run's SET_ATTR receiver attributes as the report package
// does, once per call, and keeps what it answered.
struct Attributes {
    std::vector<guq_attributes> given;
    std::vector<int32_t> answers;
    static uint32_t run(run_context *rc, const fmt_lobj *, void *user, uint8_t *prints)
    {
        auto *self = static_cast<Attributes *>(user);
        qro_bridge *b = qro_bridge_of(rc);
        for (const guq_attributes &a : self->given)
            self->answers.push_back(b->set_attributes ? b->set_attributes(rc, a, b->set_attributes_data) : -1);
        *prints = 1;
        return 0;
    }
};

} // namespace

// A format trigger's SET_ATTR changes the look of the texts its object places: colours by
// their names in the report's table (any case, whole names only; an unknown one drops its
// attribute), fonts for fields in bitmap output only, text colours for fields and text; the
// report level's escapes go to the next page. The receiver is the run's only while it runs.
TEST(FormattingRun, AFormatTriggersAttributesChangeTheLookOfWhatItsObjectPlaces)
{
    const char *const colours[] = {"black", "white", "red", "green", nullptr};
    guq_attributes look{};
    look.mask = LOOK_TEXT_COLOUR | LOOK_EDGE_COLOUR | LOOK_FILL_COLOUR | LOOK_FACE | LOOK_WEIGHT | LOOK_SIZE;
    look.g_colour = "RED";
    look.fb_colour = "re";            // only part of a name
    look.ff_colour = "Green";
    look.face = "Times New Roman";
    look.weight = 7;
    look.size = 1200;
    guq_attributes escape{};
    escape.report_level = true;
    escape.mask = 0x10;
    escape.escapes[4] = {1, "before page"};
    struct Case {
        int32_t bitmap_output;
        uint16_t kind;
        uint32_t mask;
    } cases[] = {
        {1, LOBJ_FIELD, LOOK_TEXT_COLOUR | LOOK_FILL_COLOUR | LOOK_FACE | LOOK_WEIGHT | LOOK_SIZE},
        {0, LOBJ_FIELD, LOOK_TEXT_COLOUR | LOOK_FILL_COLOUR},
        {1, LOBJ_TEXT, LOOK_TEXT_COLOUR | LOOK_FILL_COLOUR},
    };
    for (const Case &c : cases) {
        Report r(100, 1);
        qro_bridge *b = qro_bridge_of(r.rc);
        ASSERT_NE(b, nullptr);
        r.report.colour_names = colours;
        r.report.colour_count = 4;
        r.report.bitmap_output = c.bitmap_output;
        if (c.kind == LOBJ_TEXT) {
            auto *segment = static_cast<txt_segment *>(r.rc->ca->allocate(r.rc->ca, sizeof(txt_segment)));
            ASSERT_EQ(txt_segment_make(r.rc, segment, "x", 1, nullptr), 0u);
            r.filler = fmt_lobj{};
            r.filler.kind = LOBJ_TEXT;
            r.filler.name = "B_FILL";
            r.filler.horizontal = SIZE_FIXED;
            r.filler.vertical = SIZE_VARIABLE;
            r.filler.width = 10;
            r.filler.height = 1;
            r.filler.segments = segment;
            r.filler.segment_count = 1;
        }
        Attributes trigger{{look, escape}, {}};
        r.filler.format_trigger = Attributes::run;
        r.filler.trigger_user = &trigger;
        ASSERT_EQ(r.start(), 0u);
        EXPECT_EQ(b->set_attributes, fmt_set_attributes);
        EXPECT_EQ(b->character_mode, !c.bitmap_output);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
        EXPECT_EQ(trigger.answers, (std::vector<int32_t>{0, 0}));
        const fmt_placed *filler = nullptr, *row = nullptr;
        for (uint32_t i = 0; i < fmt_placed_count(r.rc); ++i) {
            const fmt_placed *p = fmt_placed_at(r.rc, i);
            (std::strcmp(p->object, "F_NAME") ? filler : row) = p;
        }
        ASSERT_NE(filler, nullptr);
        ASSERT_NE(filler->look, nullptr);
        EXPECT_EQ(filler->look->mask, c.mask) << std::hex << filler->look->mask;
        EXPECT_EQ(filler->look->text_colour, 2);
        EXPECT_EQ(filler->look->fill_colour, 3);
        if (c.mask & LOOK_FACE) {
            EXPECT_STREQ(filler->look->face, "Times New Roman");
            EXPECT_EQ(filler->look->weight, 7);
            EXPECT_EQ(filler->look->size, 1200);
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->look, nullptr);  // the other objects keep theirs
        const char *text = nullptr;
        uint8_t type = 0;
        ASSERT_TRUE(fmt_page_escape(r.rc, 2, 0, &text, &type));
        EXPECT_STREQ(text, "before page");
        EXPECT_EQ(type, 1);
        fmt_finish_run(r.rc, 1);
        EXPECT_EQ(b->set_attributes, nullptr);
        if (c.kind == LOBJ_TEXT)
            text_free_segments(r.rc, r.filler.segments, 1);
    }
}

// A record given back whole (measured, it does not end in the room left) takes back the
// group value it left waiting. Held pages come out only once nothing waits, so a value left
// behind would hold page 2 (which waits for its department's total until page 3) to the end.
TEST(FormattingRun, ARecordGivenBackTakesItsWaitingValuesWithIt)
{
    fmt_lobj total{}, tall{};
    fmt_lobj departments{}, rows{}, dept_total{}, row{};
    fmt_lobj plain_frame{}, plain_field{};
    Report r(1, 60);
    rtm_group group;
    rtm_column value;
    Departments::set(value, "v");
    Report::text_field(total, "F_GROUP", &value, 6);
    total.source_kind = SRC_LATE;
    total.group = &group;
    Report::text_field(tall, "F_TALL", &value, 6);
    tall.vertical = SIZE_FIXED;
    tall.height = 10;
    r.rep_children = {&r.field, &total, &tall};
    r.repeating.children = r.rep_children.data();
    r.repeating.child_count = 3;
    r.repeating.measure_first = 1;
    // Then departments with their totals above their rows, and 150 plain rows.
    Departments d;
    d.sizes = {3, 70};
    fmt_records outer{Departments::next_department, nullptr, nullptr, &d};
    fmt_records inner{Departments::next_row, nullptr, nullptr, &d};
    Report::text_field(dept_total, "F_DEPT_SUM", &d.sum, 10);
    dept_total.source_kind = SRC_LATE;
    dept_total.group = &group;
    Report::text_field(row, "F_VALUE", &d.value, 10);
    rows.kind = departments.kind = LOBJ_REPEATING_FRAME;
    rows.name = "R_ROWS";
    departments.name = "R_DEPT";
    rows.horizontal = rows.vertical = departments.horizontal = departments.vertical = SIZE_VARIABLE;
    rows.records = &inner;
    departments.records = &outer;
    std::vector<fmt_lobj *> in_rows{&row}, in_departments{&dept_total, &rows};
    rows.children = in_rows.data();
    rows.child_count = 1;
    departments.children = in_departments.data();
    departments.child_count = 2;
    Rows plain;
    rtm_column plain_column;
    for (int i = 0; i < 150; ++i)
        plain.values.push_back("p" + std::to_string(i + 1));
    plain.column = &plain_column;
    fmt_records plain_records{Rows::next, Rows::save, Rows::restore, &plain};
    Report::text_field(plain_field, "F_PLAIN", &plain_column, 6);
    std::vector<fmt_lobj *> in_plain{&plain_field};
    plain_frame.kind = LOBJ_REPEATING_FRAME;
    plain_frame.name = "R_PLAIN";
    plain_frame.horizontal = plain_frame.vertical = SIZE_VARIABLE;
    plain_frame.records = &plain_records;
    plain_frame.children = in_plain.data();
    plain_frame.child_count = 1;
    r.body_children.push_back(&departments);
    r.body_children.push_back(&plain_frame);
    r.body.children = r.body_children.data();
    r.body.child_count = static_cast<uint16_t>(r.body_children.size());
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, 2, &got), 0u);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(r.page(1), (texts{"F_FILL@0,0=x"}));
    EXPECT_EQ(r.page(2)[1], "F_GROUP@0,1=v");
    EXPECT_FALSE(r.page(3).empty());
    EXPECT_TRUE(r.page(4).empty());
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(got, 5);
}

// Records with a frame inside them go on in continuation modes 1 and 2 too: three records
// across, each a label and 100 rows, show 64 rows each on page 1 (below the margin's line);
// on page 2 each goes on in its own cell from its 65th row, its record and its inner rows put
// back where they stopped.
TEST(FormattingRun, RecordsWithFramesInsideGoOnWhereTheirInnerRecordsStopped)
{
    for (uint16_t mode : {1, 2}) {
        NestedReport r(3, 100, 1);
        r.repeating.direction = 6;
        r.repeating.width = 12;
        r.repeating.continuation = mode;
        r.body.y = 1;
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
        EXPECT_EQ(got, 2) << mode;
        std::map<std::string, std::vector<std::string>> by_group;
        for (uint32_t i = 0; i < fmt_placed_count(r.rc); ++i) {
            const fmt_placed *p = fmt_placed_at(r.rc, i);
            if (std::string(p->object) != "F_ROW")
                continue;
            const std::string text = p->text;
            by_group[text.substr(0, text.find(' '))].push_back(std::to_string(p->page) + "@" + std::to_string(p->x) +
                                                                 ":" + text);
        }
        ASSERT_EQ(by_group.size(), 3u) << mode;
        int k = 0;
        for (auto &[group, rows] : by_group) {
            ASSERT_EQ(rows.size(), 100u) << mode << " " << group;
            const std::string x = std::to_string(2 + 12 * k++);
            EXPECT_EQ(rows[0], "1@" + x + ":" + group + " r1") << mode;
            EXPECT_EQ(rows[63], "1@" + x + ":" + group + " r64") << mode;
            EXPECT_EQ(rows[64], "2@" + x + ":" + group + " r65") << mode;
            EXPECT_EQ(rows[99], "2@" + x + ":" + group + " r100") << mode;
        }
    }
}

// Records of a frame inside a kept record that go on themselves stay with their own record:
// each group's row split by the page goes on with that group on the next page.
TEST(FormattingRun, InnerRecordsThatGoOnStayWithTheirOwnOuterRecord)
{
    for (uint16_t mode : {1, 2}) {
        NestedReport r(3, 40, 1);
        r.repeating.direction = 6;
        r.repeating.width = 12;
        r.repeating.continuation = 1;
        r.inner_frame.continuation = mode;
        r.row_field.vertical = SIZE_VARIABLE;
        r.row_field.width = 3;
        r.body.y = 2;
        ASSERT_EQ(r.start(), 0u);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
        // Each page's rows by their column, left to right: group 1, 2, 3.
        std::map<int32_t, std::map<int32_t, std::string>> columns;
        for (uint32_t i = 0; i < fmt_placed_count(r.rc); ++i) {
            const fmt_placed *p = fmt_placed_at(r.rc, i);
            if (std::string(p->object) == "F_ROW")
                columns[p->page][p->x] += std::to_string(p->page) + ":" + p->text + " ";
        }
        ASSERT_EQ(columns.size(), 2u) << mode;
        for (auto &[page, by_x] : columns) {
            ASSERT_EQ(by_x.size(), 3u) << mode << " page " << page;
            int g = 1;
            for (auto &[x, rows] : by_x) {
                const std::string name = "g" + std::to_string(g++);
                if (page == 1)
                    EXPECT_NE(rows.find("1:" + name + " 1:r31 1:" + name + " "), std::string::npos) << mode << " " << rows;
                else
                    EXPECT_EQ(rows.substr(0, 16), "2:r32 2:" + name + " 2:r33") << mode << " " << rows;
            }
        }
    }
}

namespace {

// An output tree as "name@x,y" (positions in the parent's), a repeating frame's rows as
// "row@x,y", each output's children in brackets and a text's recorded lines after '='.
std::string tree_of(run_context *rc, const lout_instance *o)
{
    std::string r;
    for (; o; o = o->next) {
        if (!r.empty())
            r += " ";
        r += o->kind == LOBJ_REPETITION ? "row" : static_cast<const fmt_lobj *>(o->object)->name;
        r += "@" + std::to_string(o->x) + "," + std::to_string(o->y);
        for (uint16_t i = 0; i < o->recorded_count; ++i)
            r += std::string("=") + fmt_placed_at(rc, o->recorded[i])->text;
        // The report run draws a text from the entry its node holds.
        if (o->recorded_count && o->instance != fmt_placed_at(rc, o->recorded[0]))
            r += "(its first entry not held)";
        const std::string inner = tree_of(rc, o->body) + tree_of(rc, o->rows[0]);
        if (!inner.empty())
            r += "[" + inner + "]";
    }
    return r;
}

} // namespace

// Each page's outputs mirror what placed its texts: the region's frame, a row per record of
// a repeating frame, a text output naming its recorded lines (a late value as filled in) and
// holding the first of them, each position taken in its parent's.
TEST(FormattingRun, PagesKeepOutputTreesOfWhatTheirObjectsPlaced)
{
    Report r(4);
    r.repeating.max_records = 3;
    r.with_margin_counters();
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    ASSERT_EQ(got, 2);
    const lout_instance *margin = nullptr, *body = nullptr;
    ASSERT_EQ(fmt_page_outputs(r.rc, 1, &margin, &body), 0u);
    EXPECT_EQ(tree_of(r.rc, margin), "M_MARGIN@0,0[F_PAGE@0,0=1 F_TOTAL@0,1=2]");
    EXPECT_EQ(tree_of(r.rc, body),
              "M_BODY@0,2[R_ROWS@0,0[row@0,0[F_NAME@0,0=row 1] row@0,1[F_NAME@0,0=row 2] row@0,2[F_NAME@0,0=row 3]]]");
    ASSERT_EQ(fmt_page_outputs(r.rc, 2, &margin, &body), 0u);
    EXPECT_EQ(tree_of(r.rc, body), "M_BODY@0,2[R_ROWS@0,0[row@0,0[F_NAME@0,0=row 4]]]");
    ASSERT_EQ(fmt_page_outputs(r.rc, 3, &margin, &body), 0u);
    EXPECT_EQ(margin, nullptr);
    EXPECT_EQ(body, nullptr);
}

// A held page long enough to be packed comes back with the same outputs: a row per record, each
// naming its own record's text, in every page.
TEST(FormattingRun, PackedHeldPagesKeepARowPerRecord)
{
    Report r(150);
    r.with_margin_counters();
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    ASSERT_EQ(got, 3);
    for (int32_t page = 1; page <= 3; ++page) {
        std::string rows;
        int32_t row = 0;
        for (const std::string &placed : r.page(page))
            if (placed.rfind("F_NAME@", 0) == 0) {
                rows += (row ? " row@0," : "row@0,") + std::to_string(row) + "[F_NAME@0,0=" +
                        placed.substr(placed.find('=') + 1) + "]";
                ++row;
            }
        ASSERT_GT(row, 10) << page;
        const lout_instance *margin = nullptr, *body = nullptr;
        ASSERT_EQ(fmt_page_outputs(r.rc, page, &margin, &body), 0u);
        EXPECT_EQ(tree_of(r.rc, body), "M_BODY@0,2[R_ROWS@0,0[" + rows + "]]") << page;
    }
}

// An output that draws each page once takes the page's trees: they are the same trees, the
// run keeps none of them any longer, and the page's recorder entries stay until the page is
// given up.
TEST(FormattingRun, TakenPageTreesAreTheCallersWhileTheirEntriesStay)
{
    Report r(4);
    r.repeating.max_records = 3;
    r.with_margin_counters();
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    ASSERT_EQ(got, 2);
    lout_instance *margin = nullptr, *body = nullptr;
    ASSERT_EQ(fmt_take_page_outputs(r.rc, 1, &margin, &body), 0u);
    EXPECT_EQ(tree_of(r.rc, margin), "M_MARGIN@0,0[F_PAGE@0,0=1 F_TOTAL@0,1=2]");
    EXPECT_EQ(tree_of(r.rc, body),
              "M_BODY@0,2[R_ROWS@0,0[row@0,0[F_NAME@0,0=row 1] row@0,1[F_NAME@0,0=row 2] row@0,2[F_NAME@0,0=row 3]]]");
    const lout_instance *kept_margin = margin, *kept_body = body;
    ASSERT_EQ(fmt_page_outputs(r.rc, 1, &kept_margin, &kept_body), 0u);
    EXPECT_EQ(kept_margin, nullptr);
    EXPECT_EQ(kept_body, nullptr);
    EXPECT_EQ(r.page(1).size(), 5u);
    lout_release_all(r.rc, margin);
    lout_release_all(r.rc, body);
    // A page past the last has nothing to hand over.
    ASSERT_EQ(fmt_take_page_outputs(r.rc, 3, &margin, &body), 0u);
    EXPECT_EQ(margin, nullptr);
    EXPECT_EQ(body, nullptr);
}

// The link texts a format trigger sets go with its object's output: the link tag and the
// bookmark with the first part only, the action and the hyperlink on every page it reaches.
TEST(FormattingRun, LinkTagsAndBookmarksGoWithTheFirstPartActionsAndHyperlinksWithEvery)
{
    Report r(0, 1);
    std::string lines;
    for (int32_t i = 1; i <= 100; ++i)
        lines += (i > 1 ? "\n" : "") + std::to_string(i);
    r.filler_column.value.assign(lines.c_str(), lines.c_str() + lines.size() + 1);
    r.filler_column.value_length = static_cast<uint32_t>(lines.size() + 1);
    r.filler.vertical = SIZE_VARIABLE;
    guq_attributes links{};
    links.mask = LOOK_LINKS;
    links.link_tag = "tag";
    links.bookmark = "1#Mark";
    links.action = "act";
    links.hyperlink = "#tag";
    Attributes trigger{{links}, {}};
    r.filler.format_trigger = Attributes::run;
    r.filler.trigger_user = &trigger;
    ASSERT_NE(qro_bridge_of(r.rc), nullptr);
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    ASSERT_EQ(got, 2);
    EXPECT_EQ(trigger.answers, (std::vector<int32_t>{0, 0}));
    const char *const expected[2][4] = {{"tag", "1#Mark", "act", "#tag"}, {nullptr, nullptr, "act", "#tag"}};
    for (int32_t page = 1; page <= 2; ++page) {
        const lout_instance *margin = nullptr, *body = nullptr;
        ASSERT_EQ(fmt_page_outputs(r.rc, page, &margin, &body), 0u);
        ASSERT_NE(body, nullptr);
        const lout_instance *fill = body->body;
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(tree_of(r.rc, fill).substr(0, 14), page == 1 ? "F_FILL@0,0=1=2" : "F_FILL@0,0=67=");
        for (int32_t k = 0; k < 4; ++k) {
            const char *want = expected[page - 1][k];
            if (want)
                EXPECT_STREQ(fill->links[k], want) << page << " " << k;
            else
                EXPECT_EQ(fill->links[k], nullptr) << page << " " << k;
        }
    }
    // The recorder, which the writers read, holds them once per page: with the first line.
    int32_t carrying[3] = {};
    for (uint32_t i = 0; i < fmt_placed_count(r.rc); ++i) {
        const fmt_placed *p = fmt_placed_at(r.rc, i);
        ASSERT_NE(p, nullptr);
        if (!p->links[3])
            continue;
        ++carrying[p->page];
        for (int32_t k = 0; k < 4; ++k) {
            const char *want = expected[p->page - 1][k];
            if (want)
                EXPECT_STREQ(p->links[k], want) << p->page << " " << k;
            else
                EXPECT_EQ(p->links[k], nullptr) << p->page << " " << k;
        }
    }
    EXPECT_EQ(carrying[1], 1);
    EXPECT_EQ(carrying[2], 1);
}

// Records taken back off a page (their total kept with them finds no room) leave no outputs
// there; the next page's tree has them.
TEST(FormattingRun, OutputsOfAPlacementTakenBackLeaveThePage)
{
    fmt_lobj total{};
    Report r(2, 64);
    rtm_column value;
    set_text(value, "total");
    Report::text_field(total, "F_SUM", &value, 6);
    total.vertical = SIZE_FIXED;
    total.height = 2;
    total.anchor_parent = &r.repeating;
    total.parent_anchor[1] = 3;
    total.keep_with = 1;
    r.body_children.push_back(&total);
    r.body.children = r.body_children.data();
    r.body.child_count = static_cast<uint16_t>(r.body_children.size());
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    ASSERT_EQ(got, 2);
    const lout_instance *margin = nullptr, *body = nullptr;
    ASSERT_EQ(fmt_page_outputs(r.rc, 1, &margin, &body), 0u);
    EXPECT_EQ(tree_of(r.rc, body), "M_BODY@0,0[F_FILL@0,0=x]");
    ASSERT_EQ(fmt_page_outputs(r.rc, 2, &margin, &body), 0u);
    EXPECT_EQ(tree_of(r.rc, body),
              "M_BODY@0,0[R_ROWS@0,0[row@0,0[F_NAME@0,0=row 1] row@0,1[F_NAME@0,0=row 2]] F_SUM@0,2=total]");
}
