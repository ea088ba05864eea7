// The graphics batch service of a display run: started in this process for a run without a
// host, it reads the display's rows through the run's data callbacks, whose answers follow
// the data parameters of the display being run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics_batch.h"
#include "run_fixture.h"

namespace {

// Rows of a query with a name column and an amount column, read one after the other.
struct Rows {
    std::vector<std::vector<std::string>> rows;
    size_t next_row = 0;
    static int32_t next(void *user)
    {
        auto *r = static_cast<Rows *>(user);
        if (r->next_row >= r->rows.size())
            return 0;
        ++r->next_row;
        return 1;
    }
    static int32_t value(void *user, uint16_t column, const void **bytes, uint32_t *length, int32_t *is_null)
    {
        auto *r = static_cast<Rows *>(user);
        const std::string &v = r->rows[r->next_row - 1][column];
        *bytes = v.data();
        *length = uint32_t(v.size());
        *is_null = v.empty();
        return 0;
    }
};

const svc_data_column kColumns[] = {{"REGION", 20, 1, 0, 0}, {"TOTAL", 22, 2, 0, 0}};

struct Display {
    Rows rows{{{"North", "12"}, {"South", "7"}, {"", "3"}}};
    svc_data_parameter parameter{"Q_SALES", kColumns, 2, &Rows::next, &Rows::value, &rows};
    svc_display_state state;
    Display()
    {
        state.parameters = &parameter;
        state.parameter_count = 1;
    }
};

std::vector<char *> vector_of(std::vector<std::string> &texts)
{
    std::vector<char *> out;
    for (std::string &t : texts)
        out.push_back(t.data());
    return out;
}

TEST(DisplayService, ARunWithoutAHostStartsTheGraphicsBatchInThisProcess)
{
    InitRun run({"report=a"});
    Display d;
    std::vector<std::string> args{"OPENFILE=sales", "QUERIES=(q_sales,Q_1)", "P_NAME='x'' DESNAME=''y'"};
    std::vector<char *> argv = vector_of(args);
    EXPECT_EQ(svc_run_service(run.rc, 1, int32_t(argv.size()), argv.data(), &d.state), 0u);
    EXPECT_EQ(run.rc->services, nullptr);  // the block of the start is gone with it
    const zb20_call &call = zb20_last_call();
    // The query is found whatever its case; a null value arrives as null.
    EXPECT_EQ(call.rows, (std::vector<std::vector<std::string>>{{"North", "12"}, {"South", "7"}, {"", "3"}}));
    // Describing went on to column 3, which is out of range; fetching ended after the last.
    EXPECT_EQ(call.answers, (std::vector<uint32_t>{0, 0, SVC_OUT_OF_RANGE, SVC_NO_MORE_RECORDS}));
    // A quoted value holding a quote and a keyword stays the value of its own parameter.
    ASSERT_EQ(call.arguments.size(), 3u);
    EXPECT_EQ(call.arguments[2], (std::pair<std::string, std::string>{"P_NAME", "x' DESNAME='y"}));
    // Index 0 is no service a run starts in this process; 2 is none at all.
    EXPECT_EQ(svc_run_service(run.rc, 0, int32_t(argv.size()), argv.data(), &d.state), 74u);
    EXPECT_EQ(svc_run_service(run.rc, 2, int32_t(argv.size()), argv.data(), &d.state), 73u);
    EXPECT_EQ(caxerget(run.rc->ca, -1)->code, 73u);
}

TEST(DisplayService, TheDataCallbacksAnswerByTheDisplaysParameters)
{
    InitRun run({"report=a"});
    Display d;
    svc_service_block block;
    svc_block_init(run.rc, &block);
    block.display = &d.state;

    uint32_t length = 0;
    uint8_t type = 0, first = 9, second = 9;
    char name[4] = {};
    uint16_t name_length = 4;
    struct Case {
        const char *parameter;
        uint16_t column;
        uint32_t answer;
    };
    for (const Case &c : {Case{"Q_SALES", 0, SVC_OUT_OF_RANGE}, Case{"Q_SALES", 3, SVC_OUT_OF_RANGE},
                          Case{"Q_OTHER", 1, SVC_NO_PARAMETER}, Case{"q_sales", 1, 0u}})
        EXPECT_EQ(svc_describe_data_column(&block, c.parameter, c.column, &length, &type, name, &name_length, &second,
                                           &first),
                  c.answer)
            << c.parameter << " " << c.column;
    // The name is cut to the room given, and its length follows it.
    EXPECT_EQ(std::string(name, name_length), "REGI");
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(type, 1);

    // Several columns from the second: only one is left.
    uint16_t count = 5;
    uint32_t lengths[5] = {}, name_lengths[5] = {8, 8, 8, 8, 8};
    uint8_t types[5] = {}, firsts[5] = {}, seconds[5] = {};
    char n0[8], n1[8];
    char *names[5] = {n0, n1};
    EXPECT_EQ(svc_describe_data_columns(&block, "Q_SALES", 2, &count, lengths, types, names, name_lengths, seconds,
                                        firsts),
              0u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(std::string(n0, name_lengths[0]), "TOTAL");

    // A block whose magic differs touches nothing: the rows are still all there.
    svc_service_block stranger = block;
    stranger.magic = 344;
    char a[8], b[8];
    void *buffers[6] = {a, b};
    uint32_t sizes[2] = {3, 8}, got[6] = {};
    int8_t nulls[6] = {};
    EXPECT_EQ(svc_fetch_data_row(&stranger, "Q_SALES", 2, sizes, buffers, got, nulls), SVC_BAD_BLOCK);
    EXPECT_EQ(d.rows.next_row, 0u);
    EXPECT_EQ(svc_fetch_data_row(&block, "Q_SALES", 3, sizes, buffers, got, nulls), SVC_OUT_OF_RANGE);
    ASSERT_EQ(svc_fetch_data_row(&block, "Q_SALES", 2, sizes, buffers, got, nulls), 0u);
    EXPECT_EQ(std::string(a, got[0]), "Nor");  // cut to the buffer's size
    EXPECT_EQ(std::string(b, got[1]), "12");

    // The rest in one call: two rows of the three asked for, then nothing more.
    char c[4][8];
    void *rows_buffers[6] = {c[0], c[1], c[2], c[3]};
    uint16_t rows = 3;
    uint32_t wide[2] = {8, 8};
    EXPECT_EQ(svc_fetch_data_rows(&block, "Q_SALES", 2, &rows, wide, rows_buffers, got, nulls), 0u);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(std::string(c[0], got[0]), "South");
    EXPECT_EQ(nulls[2], 1);
    EXPECT_EQ(std::string(c[3], got[3]), "3");
    EXPECT_EQ(svc_fetch_data_rows(&block, "Q_SALES", 2, &rows, wide, rows_buffers, got, nulls), SVC_NO_MORE_RECORDS);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(svc_fetch_data_row(&block, "Q_SALES", 2, sizes, buffers, got, nulls), SVC_NO_MORE_RECORDS);

    // Replies "a", then "b" and "c": three lines, the first call's status kept.
    const svc_text one[] = {{"a", 1}}, two[] = {{"b", 1}, {"c", 1}};
    EXPECT_EQ(svc_host_append_message(&block, 5, 1, one), 0u);
    EXPECT_EQ(svc_host_append_message(&block, 6, 2, two), 0u);
    EXPECT_STREQ(block.reply_text, "a\nb\nc");
    EXPECT_EQ(block.reply_status, 5);
    svc_block_free(&block);
}

}  // namespace
