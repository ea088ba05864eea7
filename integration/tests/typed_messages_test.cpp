// Typed messages: the wire form of values and headers, refused chunks, and conversations
// inside one program and between two programs.
#include <cstring>
#include <string>
#include <vector>

#include "message_sides.h"
#include "session_fixture.h"

namespace {

std::vector<uint8_t> encode(const nnms_header &h, std::vector<nnms_value> values) {
    uint8_t *bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(nnms_encode(h, values.data(), static_cast<uint32_t>(values.size()), &bytes, &size), 0);
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

std::vector<uint8_t> body(const std::vector<uint8_t> &chunk) { return {chunk.begin() + 32, chunk.end()}; }

TEST(TypedValues, SignedNumbersTravelAsMagnitudeWithTheSignTag) {
    nnms_header h;
    EXPECT_EQ(body(encode(h, {{static_cast<uintptr_t>(-5), 0, NNMS_SHORT | NNMS_SIGNED}})),
              (std::vector<uint8_t>{0x22, 0x00, 0x05}));
    EXPECT_EQ(body(encode(h, {{static_cast<uintptr_t>(-32768), 0, NNMS_SHORT | NNMS_SIGNED}})),
              (std::vector<uint8_t>{0x02, 0x80, 0x00}));
    EXPECT_EQ(body(encode(h, {{static_cast<uintptr_t>(-2), 0, NNMS_LONG | NNMS_SIGNED}})),
              (std::vector<uint8_t>{0x23, 0, 0, 0, 2}));
    EXPECT_EQ(body(encode(h, {{0x1234, 0, NNMS_SHORT2}})), (std::vector<uint8_t>{0x04, 0x12, 0x34}));
    auto chunk = encode(h, {{static_cast<uintptr_t>(-5), 0, NNMS_SHORT | NNMS_SIGNED}});
    nnms_header got;
    std::vector<nnms_item> items;
    ASSERT_EQ(nnms_decode(chunk.data(), chunk.size(), &got, &items), 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].number, -5);
}

TEST(TypedValues, HeaderCarriesFormatCountsAndLengths) {
    nnms_header h;
    h.message = 5;
    h.request_count = 5;
    h.second_count = 2;
    h.last = 1;
    const char *text = "abc";
    auto chunk = encode(h, {{1, 0, NNMS_BYTE}, {reinterpret_cast<uintptr_t>(text), 3, NNMS_STRING},
                            {reinterpret_cast<uintptr_t>(text), 3, NNMS_TEXT}});
    const std::vector<uint8_t> head = {7, 0, 0, 0, 27, 0, 0, 0, 5};
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 9), head);
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin() + 17, chunk.begin() + 25), (std::vector<uint8_t>{0, 0, 0, 5, 0, 0, 0, 2}));
    EXPECT_EQ(chunk[12], chunk.size());        // chunk length
    EXPECT_EQ(chunk[16], chunk.size() - 32);   // encoded length
    EXPECT_EQ(chunk[28], 3);                   // values in the chunk
    EXPECT_EQ(chunk[30], 1);                   // last chunk
    std::string long_text(300, 'x');
    nnms_value too_long{reinterpret_cast<uintptr_t>(long_text.data()), 300, NNMS_STRING};
    uint8_t *bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(nnms_encode(h, &too_long, 1, &bytes, &size), int32_t(NNMS_TOO_LONG));
    too_long.type = NNMS_TEXT;
    ASSERT_EQ(nnms_encode(h, &too_long, 1, &bytes, &size), 0);
    EXPECT_EQ(bytes[32], NNMS_TEXT);
    EXPECT_EQ(bytes[35], 300 >> 8);
    EXPECT_EQ(bytes[36], 300 & 0xFF);
    std::free(bytes);
    nnms_value unknown{0, 0, 9};
    EXPECT_EQ(nnms_encode(h, &unknown, 1, &bytes, &size), int32_t(NNMS_BAD_KIND));
}

TEST(TypedValues, ChunksThatBreakTheRulesAreRefused) {
    nnms_header h;
    h.last = 1;
    auto good = encode(h, {{7, 0, NNMS_LONG}});
    struct Case {
        const char *what;
        size_t at;
        uint8_t byte;
    } cases[] = {
        {"tag 9", 32, 9},
        {"format", 4, 28},
        {"first byte", 0, 8},
        {"chunk length", 12, 99},
        {"value count", 28, 2},
    };
    for (const Case &c : cases) {
        auto bad = good;
        bad[c.at] = c.byte;
        nnms_header got;
        std::vector<nnms_item> items;
        EXPECT_EQ(nnms_decode(bad.data(), bad.size(), &got, &items), int32_t(NNMS_PROTOCOL)) << c.what;
    }
    // A text whose length runs past the chunk.
    const char *t = "abcd";
    auto text = encode(h, {{reinterpret_cast<uintptr_t>(t), 4, NNMS_TEXT}});
    text[36] = 200;
    nnms_header got;
    std::vector<nnms_item> items;
    EXPECT_EQ(nnms_decode(text.data(), text.size(), &got, &items), int32_t(NNMS_PROTOCOL));
}

// ---- conversations ----

int32_t self_replying(void *record, snnl_manager_vector *vector, uint32_t, uint32_t *, nnms_value *,
                      const nnms_handler *entry) {
    // Replies itself, with three values where the request asked for two.
    auto send = reinterpret_cast<nnms_send_fn>(entry->argument);
    nnms_value reply[3] = {{1, 0, NNMS_LONG}, {0, 0, NNMS_TEXT}, {2, 0, NNMS_LONG}};
    uint32_t n = 3;
    return send(static_cast<nnms_record *>(record), record, vector, 5, &n, reply, 0);
}

int32_t self_replying_once(void *record, snnl_manager_vector *vector, uint32_t, uint32_t *, nnms_value *,
                           const nnms_handler *entry) {
    // A handler that replies itself: no second, automatic reply follows.
    auto send = reinterpret_cast<nnms_send_fn>(entry->argument);
    static char text[] = "own";
    nnms_value reply[2] = {{1000, 0, NNMS_LONG | NNMS_SIGNED}, {reinterpret_cast<uintptr_t>(text), 3, NNMS_TEXT}};
    uint32_t n = 2;
    return send(static_cast<nnms_record *>(record), record, vector, 5, &n, reply, 0);
}

// What the requester service saw: the service's own result (the answer's number plus its
// text's length, or the failure of its send).
int32_t seen = 0;
int32_t record_result(snnl_manager_vector *vector, void *, int32_t mode, int32_t argc, char **argv) {
    seen = ask_service(vector, nullptr, mode, argc, argv);
    return 0;
}

int32_t reported = 0;
std::string asked_text;
int32_t report_handler(void *, snnl_manager_vector *, uint32_t, uint32_t *count, nnms_value *values,
                       const nnms_handler *) {
    if (*count != 1) return 77;
    reported = static_cast<int32_t>(values[0].value);
    return 0;
}
int32_t noting_answer(void *record, snnl_manager_vector *vector, uint32_t offset, uint32_t *count, nnms_value *values,
                      const nnms_handler *entry) {
    asked_text.assign(reinterpret_cast<const char *>(values[1].value), values[1].length);
    return answer_handler(record, vector, offset, count, values, entry);
}

const snnl_service_row table[] = {
    {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 1, 0},
    {"ask", &record_result, "", 1, 0},
    {"ask_peer", nullptr, "jorvane_peer", 2, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

class Conversation : public SessionTest {
protected:
    void SetUp() override {
        start(table);
        ops_ = snnlpmldi(main_, "nnmsini");
        ASSERT_NE(ops_, nullptr);
        open_ = reinterpret_cast<nnms_open_fn>(const_cast<void *>(ops_->entries[0]));
        send_ = const_cast<void *>(ops_->entries[1]);
        seen = reported = 0;
    }
    int32_t run(const char *service, const nnms_handler *handlers, const char *text = "abc") {
        char message[] = "5";
        char *args[] = {const_cast<char *>(text), message};
        return open_(static_cast<nnms_record *>(ops_->owner), service, 2, args, handlers, 0, 0);
    }
    int32_t run_async(const char *service, const nnms_handler *handlers, const char *text) {
        char message[] = "5";
        char *args[] = {const_cast<char *>(text), message};
        return open_(static_cast<nnms_record *>(ops_->owner), service, 2, args, handlers, 0, 1);
    }
    const snnl_function_table *ops_ = nullptr;
    nnms_open_fn open_ = nullptr;
    void *send_ = nullptr;
};

// A request of three inputs and two output slots, as the caller's reply hook receives it.
std::vector<uint8_t> captured;
int32_t capture(void *, const snnl_identity *, int32_t, const void *data, uint32_t length, void *) {
    captured.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + length);
    return 0;
}
int32_t three_and_two(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    const snnl_function_table *ops = snnlpmldi(snnl_process_of(vector), "nnmsini");
    auto send = reinterpret_cast<nnms_send_fn>(const_cast<void *>(ops->entries[1]));
    nnms_value values[5] = {{1, 0, NNMS_BYTE}, {2, 0, NNMS_SHORT}, {3, 0, NNMS_LONG},
                            {0, 0, NNMS_LONG | NNMS_OUTPUT}, {0, 0, NNMS_TEXT | NNMS_OUTPUT}};
    uint32_t count = 5;
    return send(static_cast<nnms_record *>(ops->owner), snnlcmall(snnl_context_manager_of(vector), 64), vector, 9,
                &count, values, 0);
}

TEST_F(Conversation, ARequestCountsItsInputsAndOutputSlotsInTheHeader) {
    static const snnl_service_row own[] = {
        {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 1, 0},
        {"three_and_two", &three_and_two, "", 1, 0},
        {nullptr, nullptr, nullptr, 0, 0},
    };
    TearDown();
    start(own);
    captured.clear();
    EXPECT_EQ(snnlpmcal(main_, "three_and_two", 0, 0, nullptr, &capture, 0, nullptr), 0);
    ASSERT_EQ(captured.size(), 32u + 2 + 3 + 5);  // only the inputs travel
    EXPECT_EQ(std::vector<uint8_t>(captured.begin(), captured.begin() + 9), (std::vector<uint8_t>{7, 0, 0, 0, 27, 0, 0, 0, 9}));
    EXPECT_EQ(std::vector<uint8_t>(captured.begin() + 17, captured.begin() + 25),
              (std::vector<uint8_t>{0, 0, 0, 5, 0, 0, 0, 2}));
    EXPECT_EQ(captured[28], 3);
}

TEST_F(Conversation, TheCallersHandlerAnswersTheServicesRequest) {
    const nnms_handler handlers[] = {{5, nullptr, &answer_handler}, {-1, nullptr, nullptr}};
    EXPECT_EQ(run("ask", handlers, "hello"), 0);
    EXPECT_EQ(seen, -500 + 10);
    EXPECT_EQ(snnlpmldi(main_, "nnmsini"), ops_);  // the interface table is cached
}

TEST_F(Conversation, AHandlersOwnReplyReplacesTheAutomaticOne) {
    const nnms_handler handlers[] = {{5, send_, &self_replying_once}, {-1, nullptr, nullptr}};
    EXPECT_EQ(run("ask", handlers), 0);
    EXPECT_EQ(seen, 1000 + 3);
}

TEST_F(Conversation, AReplyLongerThanAskedAndAnUnhandledMessageFailTheRequest) {
    const nnms_handler too_long[] = {{5, send_, &self_replying}, {-1, nullptr, nullptr}};
    EXPECT_EQ(run("ask", too_long), 0);
    EXPECT_EQ(uint32_t(seen), NNMS_TOO_MANY);
    const nnms_handler none[] = {{6, nullptr, &answer_handler}, {-1, nullptr, nullptr}};
    EXPECT_EQ(run("ask", none), 0);
    EXPECT_EQ(uint32_t(seen), NNMS_NO_HANDLER);
}

TEST_F(Conversation, RequestAndAnswerCrossTwoProgramsInsideCallbacks) {
    const nnms_handler handlers[] = {
        {5, nullptr, &noting_answer}, {6, nullptr, &report_handler}, {-1, nullptr, nullptr}};
    EXPECT_EQ(run("ask_peer", handlers, "hello"), 0);
    EXPECT_EQ(asked_text, "hello");
    EXPECT_EQ(reported, -500 + 10);  // the peer saw the answer and reported it back
}

// The completion entry of an asynchronous conversation: the service's result as one status.
int completions = 0;
int32_t completion_code = -1;
int32_t note_completion(void *, snnl_manager_vector *, uint32_t, uint32_t *count, nnms_value *values,
                        const nnms_handler *) {
    ++completions;
    completion_code = *count == 1 && (values[0].type & 0xF) == NNMS_STATUS ? static_cast<int32_t>(values[0].value) : -9;
    return 0;
}

TEST_F(Conversation, AnAsynchronousConversationReturnsAtOnceAndItsHandlersAndCompletionRunAsThePeerAsks) {
    completions = 0;
    completion_code = -1;
    asked_text.clear();
    const nnms_handler handlers[] = {{5, nullptr, &noting_answer},
                                     {6, nullptr, &report_handler},
                                     {-2, nullptr, &note_completion},
                                     {-1, nullptr, nullptr}};
    char text[] = "later", message[] = "5";
    char *args[] = {text, message};
    auto *record = static_cast<nnms_record *>(ops_->owner);
    ASSERT_EQ(open_(record, "ask_peer", 2, args, handlers, 0, 1), 0);
    // The peer has not been answered yet: the caller goes on and its own loop serves it.
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(asked_text, "");
    EXPECT_NE(record->chain, nullptr);
    snnl_os_record *os = snnlpmgsc(main_);
    while (completions == 0) snnslp_pump(os, -1);
    EXPECT_EQ(asked_text, "later");
    EXPECT_EQ(reported, -500 + 10);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completion_code, 0);  // the peer's service result
    EXPECT_EQ(record->chain, nullptr);
}

TEST_F(Conversation, AnAsynchronousConversationWithoutACompletionEntryFailsAtItsEnd) {
    completions = 0;
    const nnms_handler with[] = {{5, nullptr, &answer_handler}, {-2, nullptr, &note_completion}, {-1, nullptr, nullptr}};
    EXPECT_EQ(run_async("ask", with, "here"), 0);  // a local service runs to its end at once
    EXPECT_EQ(seen, -500 + 8);  // "here" answered twice
    EXPECT_EQ(completions, 1);
    const nnms_handler without[] = {{5, nullptr, &answer_handler}, {-1, nullptr, nullptr}};
    EXPECT_EQ(run_async("ask", without, "here"), 0);
    EXPECT_EQ(seen, -500 + 8);  // "here" answered twice
    snnl_status st;
    auto status = reinterpret_cast<nnms_status_fn>(const_cast<void *>(ops_->entries[2]));
    EXPECT_EQ(status(static_cast<nnms_record *>(ops_->owner), &st), NNMS_NO_HANDLER);
    // A request numbered like the table's own entries finds no handler.
    const nnms_handler minus[] = {{5, nullptr, &answer_handler}, {-2, nullptr, &note_completion}, {-1, nullptr, nullptr}};
    char text[] = "x", number[] = "-2";
    char *args[] = {text, number};
    completions = 0;
    EXPECT_EQ(open_(static_cast<nnms_record *>(ops_->owner), "ask", 2, args, minus, 0, 0), 0);
    EXPECT_EQ(uint32_t(seen), NNMS_NO_HANDLER);
    EXPECT_EQ(completions, 0);
}

}  // namespace
