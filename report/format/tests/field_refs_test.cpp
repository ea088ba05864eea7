// Field references in boilerplate text: the reference forms, binding by name in any case,
// the failures for non-fields and for fields of another record level, values padded to their
// fields' widths and multi-line values opening further segments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ca_context.h"
#include "format.h"
#include "numdate.h"
#include "run_model.h"

namespace {

struct Refs {
    run_context *rc = run_context_create(2);
    fmt_state state;
    rtm_group outer, inner;
    rtm_column amount, city, notes;
    fmt_lobj amount_field{}, city_field{}, notes_field{}, frame{}, text{};
    std::vector<fmt_lobj *> all;
    fmt_name_table names{};
    txt_segment *built = nullptr;
    uint16_t built_count = 0;
    bpref_reference *copies = nullptr;

    Refs()
    {
        fmt_state_init(&state);
        state.character_mode = 1;
        state.single_byte = 1;
        rc->formatter_state = &state;
        outer.name = "G_OUTER";
        inner.name = "G_INNER";
        inner.parent = &outer;
        uint8_t n[numdate::EVN_VALUE_SIZE];
        numdate::evnchn("123", n, sizeof n);
        amount.name = "AMOUNT_COL";
        amount.value_type = 2;
        amount.value.assign(n + 1, n + 1 + n[0]);
        amount.value_length = n[0];
        amount.null_indicator = 0;
        amount.group = &outer;
        set_text(city, "CITY_COL", "Oslo", &outer);
        set_text(notes, "NOTES_COL", "one\ntwo\nthree", &inner);
        field(amount_field, "F_AMOUNT", &amount);
        field(city_field, "F_City", &city);
        field(notes_field, "F_NOTES", &notes);
        notes_field.horizontal = SIZE_VARIABLE;
        frame.kind = LOBJ_FRAME;
        frame.name = "M_FRAME";
        all = {&amount_field, &city_field, &notes_field, &frame};
        names = fmt_name_table{all.data(), static_cast<uint16_t>(all.size())};
        text.kind = LOBJ_TEXT;
        text.name = "B_TEXT";
        text.horizontal = text.vertical = SIZE_VARIABLE;
    }
    ~Refs()
    {
        text_free_segments(rc, built, built_count);
        bpref_free_states(rc, copies, text.reference_count);
        bpref_free_prepared(rc, &text);
        text_free_segments(rc, text.segments, text.segment_count);
        fmt_state_free(rc, &state);
        run_context_destroy(rc);
    }
    static void set_text(rtm_column &c, const char *name, const char *value, rtm_group *group)
    {
        c.name = name;
        c.value_type = 1;
        c.value.assign(value, value + std::strlen(value) + 1);
        c.value_length = static_cast<uint32_t>(c.value.size());
        c.null_indicator = 0;
        c.group = group;
    }
    static void field(fmt_lobj &f, const char *name, rtm_column *source)
    {
        f.kind = LOBJ_FIELD;
        f.name = name;
        f.source_kind = SRC_COLUMN;
        f.source = source;
        f.horizontal = SIZE_FIXED;
        f.width = 8;
        f.alignment = ALIGN_LEFT;
    }
    void boilerplate(std::vector<std::string> pieces)
    {
        text.segments = static_cast<txt_segment *>(rc->ca->allocate(rc->ca, pieces.size() * sizeof(txt_segment)));
        text.segment_count = static_cast<uint16_t>(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i)
            txt_segment_make(rc, &text.segments[i], pieces[i].data(), pieces[i].size(), nullptr);
    }
    // Prepares, formats and builds the shown text; the segments' texts.
    std::vector<std::string> shown(int32_t *bound = nullptr)
    {
        int32_t all_bound = 0, resolved = 0;
        EXPECT_EQ(bpref_prepare_references(rc, &text, &names, &inner, &all_bound), 0u);
        if (bound)
            *bound = all_bound;
        EXPECT_EQ(bpref_copy_states(rc, text.references, text.reference_count, &copies), 0u);
        EXPECT_EQ(bpref_fit_values(rc, copies, text.reference_count, &resolved), 0u);
        EXPECT_EQ(bpref_build_text(rc, text.segments, text.segment_count, copies,
                                   text.reference_count, &built, &built_count), 0u);
        std::vector<std::string> r;
        for (uint16_t i = 0; i < built_count; ++i)
            r.emplace_back(built[i].text);
        return r;
    }
};

using texts = std::vector<std::string>;

TEST(FieldRefs, ReferenceFormsFindTheirFieldInAnyCase)
{
    struct Row {
        const char *text;
        texts shown;
        int32_t bound;
    } rows[] = {
        {"Sum: &F_AMOUNT!", {"Sum: 123     !"}, 1},
        {"Sum: &f_amount!", {"Sum: 123     !"}, 1},
        {"&<F_AMOUNT>kr", {"123     kr"}, 1},
        {"a&&f_city b", {"a&Oslo     b"}, 1},
        {"x&<F_CITY ok", {"x&<F_CITY ok"}, 1},
        {"Tom&Jerry", {"Tom&Jerry"}, 0},
        {"& &. &", {"& &. &"}, 1},
    };
    for (const Row &r : rows) {
        Refs t;
        t.boilerplate({r.text});
        int32_t bound = -1;
        EXPECT_EQ(t.shown(&bound), r.shown) << r.text;
        EXPECT_EQ(bound, r.bound) << r.text;
    }
}

TEST(FieldRefs, ValuesArePaddedByAlignment)
{
    struct Row {
        uint16_t alignment;
        const char *shown;
    } rows[] = {{ALIGN_LEFT, "[123     ]"}, {ALIGN_RIGHT, "[     123]"}, {ALIGN_CENTRE, "[  123   ]"}};
    for (const Row &r : rows) {
        Refs t;
        t.amount_field.alignment = r.alignment;
        t.boilerplate({"[&F_AMOUNT]"});
        EXPECT_EQ(t.shown(), texts{r.shown});
    }
    // A text wider than its field loses characters at the end; a number shows asterisks.
    Refs cut;
    cut.city_field.width = 2;
    cut.amount_field.width = 2;
    cut.boilerplate({"[&F_CITY|&F_AMOUNT]"});
    EXPECT_EQ(cut.shown(), texts{"[Os|**]"});
}

TEST(FieldRefs, AMultiLineValueOpensSegments)
{
    Refs t;
    t.boilerplate({"Notes: &F_NOTES end", "next"});
    EXPECT_EQ(t.shown(), (texts{"Notes: one", "two", "three end", "next"}));
    EXPECT_EQ(t.copies[0].out_segment, 0);
    EXPECT_EQ(t.copies[0].out_run, 1);
}

TEST(FieldRefs, RunsAreSplitAroundTheReference)
{
    Refs t;
    t.boilerplate({"ab &F_CITY cd"});
    int32_t bound = 0;
    ASSERT_EQ(bpref_prepare_references(t.rc, &t.text, &t.names, &t.inner, &bound), 0u);
    const txt_run *runs = t.text.segments[0].runs;
    EXPECT_EQ(runs[0].count, 3);
    EXPECT_EQ(runs[1].count, 7);
    EXPECT_EQ(runs[2].count, 3);
    EXPECT_EQ(runs[3].count, 0);
    EXPECT_EQ(t.text.references[0].run, 1);
}

TEST(FieldRefs, AFrameNameFailsWith1310)
{
    Refs t;
    t.boilerplate({"see &M_FRAME"});
    int32_t bound = 0;
    EXPECT_EQ(bpref_prepare_references(t.rc, &t.text, &t.names, &t.inner, &bound), 1310u);
    EXPECT_EQ(caxercode(t.rc->ca), 1310u);
}

TEST(FieldRefs, AFieldOfAnotherRecordLevelFailsWith1337)
{
    Refs t;
    t.boilerplate({"&F_NOTES"});
    int32_t bound = 0;
    EXPECT_EQ(bpref_prepare_references(t.rc, &t.text, &t.names, &t.outer, &bound), 1337u);
    ca_error_entry *e = caxerget(t.rc->ca, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(caxercode(t.rc->ca), 1337u);
}

TEST(FieldRefs, ReportAndPageColumnsAreSuppliedForEveryGroupAndAGroupColumnWithoutOneFailsWith1317)
{
    struct Case {
        uint8_t owner_class;
        bool has_group;
        uint32_t expected;
    } cases[] = {
        {RTM_OWNER_REPORT, false, 0},
        {RTM_OWNER_PAGE, false, 0},
        {RTM_OWNER_GROUP, true, 0},
        {RTM_OWNER_GROUP, false, 1317},
    };
    for (const Case &c : cases) {
        Refs t;
        t.city.owner_class = c.owner_class;
        t.city.group = c.has_group ? &t.outer : nullptr;
        t.boilerplate({"total &F_CITY"});
        int32_t bound = 0;
        EXPECT_EQ(bpref_prepare_references(t.rc, &t.text, &t.names, &t.inner, &bound), c.expected) << int(c.owner_class);
        if (c.expected) {
            EXPECT_EQ(caxercode(t.rc->ca), 1317u);
        }
    }
}

TEST(FieldRefs, NumericReferencesArePrinterCodes)
{
    Refs chars;
    chars.boilerplate({"a&12b"});
    EXPECT_EQ(chars.shown(), texts{"ab"});
    ASSERT_NE(chars.text.codes, nullptr);
    ASSERT_EQ(chars.text.codes->count, 1);
    EXPECT_EQ(chars.text.codes->entries[0].number, 12);
    Refs bitmap;
    bitmap.state.character_mode = 0;
    bitmap.boilerplate({"a&<7>b"});
    EXPECT_EQ(bitmap.shown(), texts{"ab"});
    EXPECT_EQ(bitmap.text.codes, nullptr);
}

// A copy of a boilerplate's code list takes the numbers fields gave their codes, and each code
// moves with the last reference before it: by the runs after it in its segment, or by the
// segments after it when the reference is in an earlier one.
TEST(FieldRefs, CopiedCodeListsTakeFieldNumbersAndMoveWithTheReferencesBeforeThem)
{
    Refs refs;
    bpref_code_list *list = nullptr;
    ASSERT_EQ(bppc_list_create(refs.rc, &list), 0u);
    const uint16_t places[][2] = {{0, 0}, {0, 3}, {1, 0}, {1, 2}, {2, 5}};
    for (const auto &p : places)
        ASSERT_EQ(bppc_list_append(refs.rc, list, 12, p[0], p[1]), 0u);
    bpref_reference states[2]{};
    states[0].segment = 0, states[0].run = 1, states[0].out_segment = 0, states[0].out_run = 1;
    states[1].segment = 1, states[1].run = 1, states[1].out_segment = 2, states[1].out_run = 3;
    states[1].mode = 2, states[1].code_index = 3, states[1].code_number = 77;
    bpref_code_list *copy = nullptr;
    ASSERT_EQ(bppc_list_copy(refs.rc, list, &copy), 0u);
    ASSERT_EQ(bppc_list_take_numbers(refs.rc, copy, states, 2), 0u);
    ASSERT_EQ(bppc_list_map_positions(refs.rc, copy, states, 2), 0u);
    const uint16_t expected[][3] = {{12, 0, 0}, {12, 0, 3}, {12, 1, 0}, {77, 2, 4}, {12, 3, 5}};
    ASSERT_EQ(copy->count, 5);
    for (uint16_t i = 0; i < 5; ++i) {
        EXPECT_EQ(copy->entries[i].number, expected[i][0]) << i;
        EXPECT_EQ(copy->entries[i].out_segment, expected[i][1]) << i;
        EXPECT_EQ(copy->entries[i].out_run, expected[i][2]) << i;
    }
    EXPECT_EQ(list->entries[3].number, 12);
    bppc_list_free(refs.rc, &copy);
    bppc_list_free(refs.rc, &list);
    EXPECT_EQ(list, nullptr);
}

TEST(FieldRefs, LateValuesMakeTheBoilerplateFixed)
{
    Refs t;
    t.amount_field.source_kind = SRC_LATE;
    t.boilerplate({"total &F_AMOUNT"});
    int32_t bound = 0, resolved = 1;
    ASSERT_EQ(bpref_prepare_references(t.rc, &t.text, &t.names, &t.inner, &bound), 0u);
    EXPECT_EQ(t.text.horizontal, SIZE_FIXED);
    EXPECT_EQ(t.text.vertical, SIZE_FIXED);
    ASSERT_EQ(bpref_copy_states(t.rc, t.text.references, t.text.reference_count, &t.copies), 0u);
    ASSERT_EQ(bpref_fit_values(t.rc, t.copies, t.text.reference_count, &resolved), 0u);
    EXPECT_EQ(resolved, 0);
}

TEST(FieldRefs, ADebuggingRunWarnsWith1311WhenALateValueFixesTheBoilerplate)
{
    std::vector<std::string> shown;
    for (int32_t debug : {0, 1}) {
        run_options options{};
        options.rundebug = debug;
        Refs t;
        t.rc->options = &options;
        static std::vector<std::string> *messages;
        messages = &shown;
        shown.clear();
        t.rc->message_hook = [](run_context *, const char *m) { messages->emplace_back(m); };
        t.rc->hook_active = 1;
        t.amount_field.source_kind = SRC_LATE;
        t.text.name = "B_TOTAL";
        t.boilerplate({"total &F_AMOUNT"});
        int32_t bound = 0;
        ASSERT_EQ(bpref_prepare_references(t.rc, &t.text, &t.names, &t.inner, &bound), 0u);
        EXPECT_EQ(t.text.vertical, SIZE_FIXED);
        if (!debug) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].find("1311"), std::string::npos) << shown[0];
            EXPECT_NE(shown[0].find("Boilerplate B_TOTAL references a value known only after layout"), std::string::npos)
                << shown[0];
        }
    }
}

// A field's column value by lines: character values split at every line feed, long values read
// in pieces of at most 65535 bytes, where a piece without a line feed or a zero byte ends the
// value.
TEST(FieldValues, LongValuesEndAtALineLongerThanOnePiece)
{
    const std::string wide(70000, 'x');
    struct Case {
        uint8_t type;
        std::string value;
        texts lines;
    } cases[] = {
        {8, "a\nb", {"a", "b"}},
        {8, "a\n", {"a", ""}},
        {24, std::string("ab\0cd", 5), {"ab"}},
        {24, std::string(40000, 'y') + "\n" + std::string(40000, 'z'),
         {std::string(40000, 'y'), std::string(40000, 'z')}},
        {8, wide + "\nrest", {std::string(65535, 'x')}},
        {1, wide + "\nrest", {wide, "rest"}},
    };
    for (const Case &c : cases) {
        Refs t;
        rtm_column column;
        column.value_type = c.type;
        column.value.assign(c.value.begin(), c.value.end());
        if (c.type == 1 || c.type == 8)
            column.value.push_back(0);
        column.value_length = static_cast<uint32_t>(column.value.size());
        column.null_indicator = 0;
        fmt_lobj field{};
        Refs::field(field, "F_LONG", &column);
        txt_segment *segments = nullptr;
        uint32_t room = 0;
        uint16_t count = 0;
        int32_t has_value = 0;
        ASSERT_EQ(fldval_column_segments(t.rc, &field, 8, 8, &segments, &room, &count, &has_value), 0u);
        EXPECT_EQ(has_value, 1);
        texts got;
        for (uint16_t i = 0; i < count; ++i)
            got.emplace_back(segments[i].text);
        EXPECT_EQ(got, c.lines) << "type " << int(c.type) << ", " << c.value.size() << " bytes";
        text_free_segments(t.rc, segments, count);
    }
}

} // namespace
