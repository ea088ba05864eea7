// The formatting run in character mode (80 x 66 pages) over a small fixture: records from a
// list stand in for the engine's group walk. Pages on demand, the page limit with panels,
// held pages for the total page count, progress checks and the unfit object, false triggers,
// repeating-frame limits and directions, the widow rule and the shared virtual-memory file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
            if (p->page == number)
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
    Report r(70);
    fmt_lobj title{}, header{}, empty_trailer{};
    title.kind = LOBJ_TEXT;
    title.name = "B_TITLE";
    title.horizontal = title.vertical = SIZE_VARIABLE;
    title.segments = static_cast<txt_segment *>(r.rc->ca->allocate(r.rc->ca, sizeof(txt_segment)));
    title.segment_count = 1;
    txt_segment_make(r.rc, &title.segments[0], "Staff list", 10, nullptr);
    fmt_lobj page_field{};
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

int32_t refuse(run_context *, void *) { return 0; }
int32_t count_then_refuse(run_context *, void *user)
{
    auto *r = static_cast<Report *>(user);
    return ++r->between_calls < 2;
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
    Report r(0, 64);
    rtm_column lines;
    lines.name = "LINES";
    lines.value_type = 1;
    const char text[] = "a\nb\nc\nd\ne";
    lines.value.assign(text, text + sizeof text);
    lines.value_length = sizeof text;
    lines.null_indicator = 0;
    fmt_lobj poem{};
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

// Groups of inner records under outer records, with a look-ahead the formatter can undo: the
// inner position is kept per outer record.
struct NestedRows {
    std::vector<std::vector<std::string>> inner;
    size_t outer_next = 0, current = SIZE_MAX, inner_for = SIZE_MAX, inner_next = 0;
    rtm_column outer_column, inner_column;

    static void set(rtm_column &c, const std::string &v)
    {
        c.value.assign(v.c_str(), v.c_str() + v.size() + 1);
        c.value_length = static_cast<uint32_t>(v.size() + 1);
        c.null_indicator = 0;
        c.value_type = 1;
    }
    static int32_t next_outer(run_context *, void *user)
    {
        auto *self = static_cast<NestedRows *>(user);
        if (self->outer_next >= self->inner.size())
            return 0;
        self->current = self->outer_next++;
        set(self->outer_column, "group " + std::to_string(self->current + 1));
        return 1;
    }
    static int32_t next_inner(run_context *, void *user)
    {
        auto *self = static_cast<NestedRows *>(user);
        if (self->inner_for != self->current) {
            self->inner_for = self->current;
            self->inner_next = 0;
        }
        if (self->current >= self->inner.size() || self->inner_next >= self->inner[self->current].size())
            return 0;
        set(self->inner_column, self->inner[self->current][self->inner_next++]);
        return 1;
    }
    static int64_t save_inner(run_context *, void *user)
    {
        auto *self = static_cast<NestedRows *>(user);
        return static_cast<int64_t>(self->inner_for << 20 | self->inner_next);
    }
    static void restore_inner(run_context *, void *user, int64_t state)
    {
        auto *self = static_cast<NestedRows *>(user);
        self->inner_for = static_cast<size_t>(state) >> 20;
        self->inner_next = static_cast<size_t>(state) & 0xFFFFF;
    }
};

// An outer frame whose record is its name's field with an inner frame of one field per record,
// the outer name and the inner field side by side on the record's first line.
TEST(FormattingRun, RecordsMovingToTheNextPageKeepTheirInnerRecordsAndTallOnesGoOn)
{
    Report r(0);
    NestedRows rows;
    rows.inner = {std::vector<std::string>(40), std::vector<std::string>(30), std::vector<std::string>(100)};
    for (size_t g = 0; g < rows.inner.size(); ++g)
        for (size_t i = 0; i < rows.inner[g].size(); ++i)
            rows.inner[g][i] = "item " + std::to_string(g + 1) + "." + std::to_string(i + 1);
    fmt_records outer_records{NestedRows::next_outer, nullptr, nullptr, &rows};
    fmt_records inner_records{NestedRows::next_inner, NestedRows::save_inner, NestedRows::restore_inner, &rows};
    fmt_lobj outer{}, inner{}, outer_name{}, inner_name{};
    Report::text_field(outer_name, "F_GROUP", &rows.outer_column, 10);
    Report::text_field(inner_name, "F_ITEM", &rows.inner_column, 12);
    inner.kind = outer.kind = LOBJ_REPEATING_FRAME;
    inner.name = "R_ITEM";
    outer.name = "R_GROUP";
    inner.horizontal = inner.vertical = outer.horizontal = outer.vertical = SIZE_VARIABLE;
    inner.records = &inner_records;
    outer.records = &outer_records;
    fmt_lobj *inner_children[] = {&inner_name};
    inner.children = inner_children;
    inner.child_count = 1;
    inner.x = 12;
    inner.beside_previous = 1;
    fmt_lobj *outer_children[] = {&outer_name, &inner};
    outer.children = outer_children;
    outer.child_count = 2;
    r.body_children = {&outer};
    r.body.children = r.body_children.data();
    r.body.child_count = 1;
    ASSERT_EQ(r.start(), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(r.rc, -1, &got), 0u);
    EXPECT_EQ(fmt_phase(r.rc), FMT_COMPLETE);

    // Group 1 fills page 1; group 2 does not fit below it and moves whole to page 2, with
    // all its items; group 3 does not fit below that either and moves to page 3, where,
    // taller than a page, it keeps what fits and goes on at page 4's top.
    std::vector<std::string> items, groups;
    for (uint32_t i = 0; i < fmt_placed_count(r.rc); ++i) {
        const fmt_placed *p = fmt_placed_at(r.rc, i);
        const std::string at = std::to_string(p->page) + ":" + std::to_string(p->y) + " " + p->text;
        (std::string(p->object) == "F_ITEM" ? items : groups).push_back(at);
    }
    EXPECT_EQ(groups, (texts{"1:0 group 1", "2:0 group 2", "3:0 group 3"}));
    ASSERT_EQ(items.size(), 170u);
    EXPECT_EQ(items[0], "1:0 item 1.1");
    EXPECT_EQ(items[40], "2:0 item 2.1");
    EXPECT_EQ(items[69], "2:29 item 2.30");
    EXPECT_EQ(items[70], "3:0 item 3.1");
    EXPECT_EQ(items[70 + 66], "4:0 item 3.67");
    EXPECT_EQ(items.back(), "4:33 item 3.100");
}
