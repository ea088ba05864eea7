// Data providers: a service reads its caller's rows through a remote data source, inside one
// program and across two; refused requests.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "provider_sides.h"
#include "session_fixture.h"

namespace {

// Runs services under a session with a provider and checks that what they ask of a remote data
// source comes back as calls on that provider, with nothing changed on the way. A test picks a
// service by its name in the table; the service opens the source, and its results land in
// namespace-level variables (seen, exchanged, exchange, and remote_rows for the row reads). The
// test compares these after the run returns, so one that reads them needs a fresh value first. The
// last test uses no session: it hands hand-built value arrays straight to nnip_answer.
int32_t seen = 0;
// Keeps the reader's result in seen and returns 0, so a failed read does not fail the run. The
// test without a registered provider depends on this: the run gives 0 while seen holds -3.
int32_t recording_reader(snnl_manager_vector *vector, void *block, int32_t mode, int32_t argc, char **argv) {
    seen = read_remote(vector, block, mode, argc, argv);
    return 0;
}

// The caller's side of messages 5 to 8: a list of two entries under "jobs", none under any
// other name; two texts; numbers and texts put are kept.
struct Exchange {
    // Each entry is a text and its length, a second text and its length, and a flag. ANALYST has
    // an empty second text, so it must arrive as "ANALYST//0".
    std::vector<nnip_list_entry> jobs{{"CLERK", 5, "10", 2, 1}, {"ANALYST", 7, "", 0, 0}};
    uint32_t put_number = 0;
    std::vector<std::string> put;
    // An unknown name is a success with count 0 and no entries, not an error. For "jobs" the
    // pointer leads into the vector itself, so the vector must not change while the entries are in
    // use.
    static int32_t get_list(void *user, const char *name, uint16_t *count, const nnip_list_entry **entries) {
        auto *e = static_cast<Exchange *>(user);
        bool jobs = std::strcmp(name, "jobs") == 0;
        *count = jobs ? static_cast<uint16_t>(e->jobs.size()) : 0;
        *entries = jobs ? e->jobs.data() : nullptr;
        return 0;
    }
    // Both sizes go in as capacities and come back as lengths; a longer text is cut and no
    // terminator is written. With capacities 8 and 10, "scott" returns whole with 5 and the second
    // text is cut to "a longer s" with 10.
    static int32_t two_texts(void *, char *first, uint32_t *first_size, char *second, uint32_t *second_size) {
        const std::string a = "scott", b = "a longer second text";
        *first_size = std::min<uint32_t>(*first_size, static_cast<uint32_t>(a.size()));
        *second_size = std::min<uint32_t>(*second_size, static_cast<uint32_t>(b.size()));
        std::memcpy(first, a.data(), *first_size);
        std::memcpy(second, b.data(), *second_size);
        return 0;
    }
    // Copies each text by its length, so nothing points at the message's memory after the call.
    // Texts are appended to what earlier calls left, while the number is overwritten.
    static int32_t put_texts(void *user, uint32_t number, uint16_t count, const nnip_text *texts) {
        auto *e = static_cast<Exchange *>(user);
        e->put_number = number;
        for (uint16_t i = 0; i < count; ++i) e->put.emplace_back(texts[i].text, texts[i].length);
        return 0;
    }
    // What message 8 brought, written out: segments, columns, rows, long values.
    std::string buffer;
    // Flattens the whole structure into one string, so a single comparison covers every link,
    // count and field written here. The string starts afresh on each call, so nothing from an
    // earlier message remains in it.
    static int32_t put_buffer(void *user, const nnip_buffer_chain *chain, const nnip_put_column *columns,
                              uint16_t column_count, const nnip_put_row *rows, uint16_t row_count,
                              const nnip_long_value *longs, uint16_t long_count) {
        std::string &out = static_cast<Exchange *>(user)->buffer;
        out = "size " + std::to_string(chain->segment_size) + " free " + std::to_string(chain->free_bytes) + ":";
        uint32_t n = 0;
        for (const nnip_segment *g = chain->first; g; g = g->next, ++n) {
            // Every segment counts as full except the last, which lacks the chain's free bytes:
            // size 4 with 1 free gives 3 bytes, "ijk".
            uint32_t length = g == chain->last ? chain->segment_size - chain->free_bytes : chain->segment_size;
            out += " [" + std::string(reinterpret_cast<const char *>(g->bytes), length) + "]";
            // The word "broken" makes the expected string differ when a back link does not lead to
            // the segment before it.
            if (g->next && g->next->previous != g) out += " broken";
        }
        // Writes the segments found by walking the links next to the number announced, which is
        // stored less one: "n3/3" for a stored 2.
        out += " n" + std::to_string(n) + "/" + std::to_string(chain->segments_less_one + 1) + ";";
        for (uint16_t i = 0; i < column_count; ++i) {
            const nnip_put_column &c = columns[i];
            // Of the four halves the last one is written, which comes out right when the array has
            // kept its order.
            out += " c" + std::to_string(c.word1) + "," + std::to_string(c.half) + "," + std::to_string(c.halves[3]) + "," +
                   std::to_string(c.word2) + "," + std::to_string(c.byte);
        }
        for (uint16_t i = 0; i < row_count; ++i) {
            const nnip_put_row &r = rows[i];
            out += " r" + std::to_string(r.text_word) + "," + (r.text ? r.text : "<none>") + "," + std::to_string(r.halves[0]) +
                   "," + std::to_string(r.bytes[3]) + "," + std::to_string(r.half2) + "," + std::to_string(r.word2);
        }
        for (uint16_t i = 0; i < long_count; ++i) {
            out += " l" + std::to_string(longs[i].total_length) + ":";
            for (const nnip_long_piece *piece = longs[i].pieces; piece; piece = piece->next)
                out += "[" + std::string(reinterpret_cast<const char *>(piece->bytes), piece->length) + "]";
        }
        return 0;
    }
} exchange;

// What the called service saw of messages 5 to 8 through its remote data source.
std::vector<std::string> exchanged;
// Runs as the called service and uses each request of the source in turn. A distinct negative
// result, -1 to -4, tells which step failed; refusals that are expected go into exchanged instead,
// for the test to compare.
int32_t exchanging_service(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    exchanged.clear();
    const snnl_function_table *ops = snnlpmldi(snnl_process_of(vector), "nnitini");
    // The operations are reached by position: 0 runs a service, 1 opens a source, 2 registers a
    // provider, 3 closes a source and 4 unregisters a provider. The entries are const void
    // pointers, hence the two casts; a wrong index would still compile.
    auto open = reinterpret_cast<nnip_open_source_fn>(const_cast<void *>(ops->entries[1]));
    auto close = reinterpret_cast<nnip_close_source_fn>(const_cast<void *>(ops->entries[3]));
    void *base = snnlcmall(snnl_context_manager_of(vector), 64);
    const nnip_provider *source = open(static_cast<nnip_record *>(ops->owner), vector, base, 0);
    if (!source) return -1;
    for (const char *name : {"jobs", "nothing"}) {
        // 99 tells a count that was really set to 0 from one the call left alone, which would show
        // as "nothing:99".
        uint16_t count = 99;
        const nnip_list_entry *entries = nullptr;
        if (source->get_list(source->user, name, &count, &entries) != 0) return -2;
        exchanged.push_back(std::string(name) + ":" + std::to_string(count));
        for (uint16_t i = 0; i < count; ++i)
            exchanged.push_back(std::string(entries[i].first, entries[i].first_length) + "/" +
                                std::string(entries[i].second, entries[i].second_length) + "/" +
                                std::to_string(entries[i].flag));
    }
    char first[8], second[64];
    // The second capacity is 10 although the buffer holds 64, so the cut must come from the size
    // passed along and not from the buffer.
    uint32_t a = 8, b = 10;
    if (source->get_two_texts(source->user, first, &a, second, &b) != 0) return -3;
    exchanged.push_back(std::string(first, a) + "," + std::string(second, b));
    // The empty third text checks that a length of 0 travels as a text of its own and is not
    // dropped.
    const nnip_text texts[] = {{"DEPTNO", 6}, {"20", 2}, {"", 0}};
    if (source->put_texts(source->user, 4711, 3, texts) != 0) return -4;
    std::string long_text(256, 'x');
    const nnip_text too_long[] = {{long_text.c_str(), 256}};
    // A text of 256 characters must be refused with NNMS_TOO_LONG. The code is recorded rather
    // than returned, so the service goes on to the buffer.
    exchanged.push_back(std::to_string(source->put_texts(source->user, 1, 1, too_long)));
    // A buffer of three 4-byte segments, the last one 1 byte short; two columns, a row with a
    // text and one without; a long value in three pieces.
    nnip_segment segments[3];
    const char *bytes[3] = {"abcd", "efgh", "ijk"};
    for (int i = 0; i < 3; ++i) {
        segments[i].bytes = reinterpret_cast<const uint8_t *>(bytes[i]);
        // Links each segment both ways; the first has no previous and the last has no next, which
        // is where the walk in put_buffer ends.
        segments[i].next = i < 2 ? &segments[i + 1] : nullptr;
        segments[i].previous = i ? &segments[i - 1] : nullptr;
    }
    nnip_buffer_chain chain;
    chain.first = &segments[0];
    chain.last = &segments[2];
    chain.segment_size = 4;
    chain.segments_less_one = 2;
    chain.free_bytes = 1;
    nnip_put_column columns[2];
    // The values sit at the edges of their widths: 70000 needs more than 16 bits, 200 more than a
    // signed byte, and the second column holds the largest 16-bit and 32-bit numbers. A field
    // narrowed on the way would change the text.
    columns[0] = {70000, 3, {1, 2, 3, 4}, 9, 200};
    columns[1] = {1, 65535, {0, 0, 0, 7}, 0xFFFFFFFF, 0};
    nnip_put_row rows[2];
    rows[0].text_word = 5;
    rows[0].text = "DEPTNO";
    rows[0].halves[0] = 11;
    rows[0].bytes[3] = 4;
    rows[0].half2 = 12;
    rows[0].word2 = 100000;
    rows[1].word2 = 1;
    nnip_long_piece pieces[3];
    const char *parts[3] = {"long ", "value ", "end"};
    for (int i = 0; i < 3; ++i)
        pieces[i] = {i < 2 ? &pieces[i + 1] : nullptr, reinterpret_cast<const uint8_t *>(parts[i]),
                     static_cast<uint32_t>(std::strlen(parts[i]))};
    // Three pieces with a total length of 14, which is 5 + 6 + 3 for the parts above. Changing a
    // part means changing the total here and the expected text in the test.
    nnip_long_value long_value{3, 14, pieces};
    exchanged.push_back(std::to_string(source->put_buffer(source->user, &chain, columns, 2, rows, 2, &long_value, 1)));
    close(static_cast<nnip_record *>(ops->owner), 0, &source);
    return 0;
}

// The names are those the tests pass to run_. read_peer has no function here and names another
// program instead, so its call crosses into that program; a row of nulls closes the table.
const snnl_service_row table[] = {
    {"nnitini", reinterpret_cast<snnl_entry>(&nnitini), "", 1, 0},
    {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 1, 0},
    {"read_here", &recording_reader, "", 1, 0},
    {"exchange_here", &exchanging_service, "", 1, 0},
    {"read_peer", nullptr, "jorvane_peer", 2, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

class Providers : public SessionTest {
protected:
    // The session must start first, because the operations are looked up through main_. The
    // provider is registered by address, and the tests pass that same address when they run a
    // service or unregister.
    void SetUp() override {
        start(table);
        ops_ = snnlpmldi(main_, "nnitini");
        ASSERT_NE(ops_, nullptr);
        record_ = static_cast<nnip_record *>(ops_->owner);
        run_ = reinterpret_cast<nnip_run_fn>(const_cast<void *>(ops_->entries[0]));
        auto reg = reinterpret_cast<nnip_register_fn>(const_cast<void *>(ops_->entries[2]));
        ASSERT_EQ(reg(record_, &provider_, 0), 0);
    }
    const snnl_function_table *ops_ = nullptr;
    nnip_record *record_ = nullptr;
    nnip_run_fn run_ = nullptr;
    nnip_provider provider_ = TableProvider::record();
};

TEST_F(Providers, AServiceReadsTheCallersRowsThroughARemoteDataSource) {
    // The batch size must not show in the result: rows fetched by 1, 7 or 30 have to add up to the
    // same text.
    for (const char *batch : {"1", "7", "30"}) {
        char b[4];
        std::strcpy(b, batch);
        char *args[] = {b};
        // Both results are cleared on each turn, so the rows of the previous batch size cannot
        // satisfy the checks.
        seen = 0;
        remote_rows.clear();
        ASSERT_EQ(run_(record_, "read_here", 1, args, 0, &provider_, 0), 0);
        EXPECT_EQ(remote_rows, TableProvider::text()) << "batch " << batch;
        EXPECT_EQ(seen, int32_t(checksum(TableProvider::text())));
    }
}

TEST_F(Providers, ListsTextsAndBuffersTravelBetweenTheServiceAndItsCaller) {
    // The callbacks cast user back to Exchange, so user has to be set along with them. They are
    // put into the provider after SetUp registered it and before the run starts.
    provider_.user = &exchange;
    provider_.get_list = &Exchange::get_list;
    provider_.get_two_texts = &Exchange::two_texts;
    provider_.put_texts = &Exchange::put_texts;
    provider_.put_buffer = &Exchange::put_buffer;
    ASSERT_EQ(run_(record_, "exchange_here", 0, nullptr, 0, &provider_, 0), 0);
    // Entries follow the order of the service's steps. The accepted put_texts adds none, so the
    // refusal of the long text is followed directly by the buffer's result, "0".
    EXPECT_EQ(exchanged, (std::vector<std::string>{"jobs:2", "CLERK/10/1", "ANALYST//0", "nothing:0",
                                                   "scott,a longer s", std::to_string(int32_t(NNMS_TOO_LONG)), "0"}));
    EXPECT_EQ(exchange.buffer, "size 4 free 1: [abcd] [efgh] [ijk] n3/3; c70000,3,4,9,200 c1,65535,7,4294967295,0"
                               " r5,DEPTNO,11,4,12,100000 r0,<none>,0,0,0,1 l14:[long ][value ][end]");
    // Still 4711: the refused put_texts carried the number 1 and never reached the callback.
    EXPECT_EQ(exchange.put_number, 4711u);
    EXPECT_EQ(exchange.put, (std::vector<std::string>{"DEPTNO", "20", ""}));
}

TEST_F(Providers, WithoutARegisteredProviderTheRequestsFail) {
    auto unreg = reinterpret_cast<nnip_unregister_fn>(const_cast<void *>(ops_->entries[4]));
    EXPECT_EQ(unreg(record_, 0, &provider_), 0);
    EXPECT_EQ(unreg(record_, 0, &provider_), 0);  // never registered now: nothing changes
    char b[] = "5";
    char *args[] = {b};
    seen = 0;
    ASSERT_EQ(run_(record_, "read_here", 1, args, 0, &provider_, 0), 0);
    EXPECT_EQ(seen, -3);  // the cursor could not describe the query
}

TEST_F(Providers, TheRowsCrossTwoProgramsUnchanged) {
    char b[] = "10";
    char *args[] = {b};
    // The peer's service compares the rows it read from this program with the provider's
    // table; a difference ends its call with a nonzero result, which fails the run.
    EXPECT_EQ(run_(record_, "read_peer", 1, args, 0, &provider_, 0), 0);
    // With the provider gone the same call must fail. This also shows that the success above
    // depended on rows from this program and was not a result the peer gives regardless.
    auto unreg = reinterpret_cast<nnip_unregister_fn>(const_cast<void *>(ops_->entries[4]));
    unreg(record_, 0, &provider_);
    EXPECT_EQ(uint32_t(run_(record_, "read_peer", 1, args, 0, &provider_, 0)), NNIP_RUN_FAILED);
}

TEST(ProviderRequests, CountsThatDoNotFitTheMessageAreRefused) {
    nnip_provider provider = TableProvider::record();
    nnip_scratch *scratch = nnip_scratch_new();
    char q[] = "q1";
    // Message 2 for two columns needs 6 * 2 + 4 values.
    std::vector<nnms_value> v(16);
    // The first five values are inputs and the other eleven are marked as outputs for the answer
    // to fill.
    v[0] = {reinterpret_cast<uintptr_t>(q), 2, NNMS_STRING};
    v[1] = {1, 0, NNMS_SHORT2};
    v[2] = {2, 0, NNMS_SHORT2};
    v[3] = {41, 0, NNMS_SHORT};
    v[4] = {41, 0, NNMS_SHORT};
    for (size_t i = 5; i < v.size(); ++i) v[i].type = NNMS_OUTPUT;
    // One less than the 16 needed. The array itself has all 16, so the refusal rests on the
    // announced count alone.
    uint32_t count = 15;
    EXPECT_EQ(nnip_answer(&provider, scratch, 2, &count, v.data()), int32_t(NNIP_BAD_COUNT));
    // The count is passed by address, so it is set again before every call. The refused attempt
    // must leave the values fit for this second one.
    count = 16;
    ASSERT_EQ(nnip_answer(&provider, scratch, 2, &count, v.data()), 0);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(v[5].value, 2u);  // returned count
    EXPECT_EQ(std::string(reinterpret_cast<char *>(v[8].value), v[8].length), "ID");
    // Message 4 asking the answering side for more than it will allocate.
    std::vector<nnms_value> f(9);
    f[0] = {reinterpret_cast<uintptr_t>(q), 2, NNMS_STRING};
    f[1] = {1, 0, NNMS_LONG};
    f[2] = {1, 0, NNMS_SHORT2};
    f[3] = {1, 0, NNMS_SHORT2};
    // The value that makes this request too large. All nine values are announced, so the refusal
    // is not caused by a short message.
    f[4] = {0xFFFFFFF0u, 0, NNMS_LONG};
    f[5] = {1, 0, NNMS_BYTE};
    count = 9;
    EXPECT_EQ(nnip_answer(&provider, scratch, 4, &count, f.data()), int32_t(NNIP_BAD_COUNT));
    // Message 7 announcing three texts carries 3 + 2 values; message 5 always 5.
    provider.user = &exchange;
    provider.put_texts = &Exchange::put_texts;
    provider.get_list = &Exchange::get_list;
    std::vector<nnms_value> t(5);
    t[0] = {1, 0, NNMS_LONG};
    t[1] = {3, 0, NNMS_SHORT2};
    for (size_t i = 2; i < t.size(); ++i) t[i] = {reinterpret_cast<uintptr_t>(q), 2, NNMS_STRING};
    // Three texts need 5 values, so 4 is refused and 5 accepted, with the same array both times.
    count = 4;
    EXPECT_EQ(nnip_answer(&provider, scratch, 7, &count, t.data()), int32_t(NNIP_BAD_COUNT));
    count = 5;
    EXPECT_EQ(nnip_answer(&provider, scratch, 7, &count, t.data()), 0);
    std::vector<nnms_value> l(5);
    l[0] = {reinterpret_cast<uintptr_t>(q), 2, NNMS_STRING};
    count = 4;
    EXPECT_EQ(nnip_answer(&provider, scratch, 5, &count, l.data()), int32_t(NNIP_BAD_COUNT));
    // Message 8: one 2-byte segment, no columns or rows, then a long value count of 0 while a
    // value remains; then the same without it, and a segment longer than the segment size.
    provider.put_buffer = &Exchange::put_buffer;
    char seg[] = "xy";
    std::vector<nnms_value> b = {{1, 0, NNMS_SHORT},  {2, 0, NNMS_LONG},   {reinterpret_cast<uintptr_t>(seg), 2, NNMS_RAW},
                                 {0, 0, NNMS_SHORT2}, {0, 0, NNMS_SHORT},  {0, 0, NNMS_SHORT},
                                 {1, 0, NNMS_LONG}};
    count = 7;
    EXPECT_EQ(nnip_answer(&provider, scratch, 8, &count, b.data()), int32_t(NNIP_BAD_COUNT));
    // Leaves out the seventh value, so the message ends exactly at the long value count.
    count = 6;
    EXPECT_EQ(nnip_answer(&provider, scratch, 8, &count, b.data()), 0);
    // The one segment is full, 2 bytes of 2, hence no free bytes; without columns, rows or long
    // values nothing follows the semicolon.
    EXPECT_EQ(exchange.buffer, "size 2 free 0: [xy] n1/1;");
    // Lowers the segment size to 1 while the segment still brings 2 bytes; the count of 6 was
    // accepted just before, so the size is what gets refused.
    b[1].value = 1;
    EXPECT_EQ(nnip_answer(&provider, scratch, 8, &count, b.data()), int32_t(NNIP_BAD_COUNT));
    nnip_scratch_free(scratch);
}

}  // namespace
