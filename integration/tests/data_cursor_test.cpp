// The data transfer cursor over a provider that answers from a real query on SQLite and
// PostgreSQL: its rows equal what sqlite3 and psql print; description steps, batches, the row
// limit, kept rows and column matching; and providers that answer more than was asked.
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "ca_context.h"
#include "db_fixture.h"
#include "jorvane.h"
#include "run_command.h"

namespace {

// A provider over the call interface: describes and fetches the rows of one query, every
// column as text of at most 4000 bytes.
struct QueryProvider {
    upi_logon_area lda{};
    int cursor = 0;
    std::string sql;
    bool running = false;
    int columns = 0;
    std::vector<std::vector<char>> buffers;
    std::vector<int16_t> indicators;
    std::vector<uint16_t> lengths;
    std::vector<uint16_t> asked;  // the row counts of each batch fetch
    int describes = 0;
    uint32_t last_describe = 0;

    bool start() {
        if (running) return true;
        if (upiopn(&lda, &cursor, -1) != 0 || upiosq(&lda, cursor, sql.c_str(), -1) != 0) return false;
        upisct(&lda, cursor, &columns, nullptr);
        buffers.assign(static_cast<size_t>(columns), std::vector<char>(4001));
        indicators.assign(static_cast<size_t>(columns), 0);
        lengths.assign(static_cast<size_t>(columns), 0);
        for (int i = 0; i < columns; ++i)
            upidfn(&lda, cursor, i + 1, buffers[size_t(i)].data(), 4001, UPI_STRING, &indicators[size_t(i)], nullptr, -1,
                   &lengths[size_t(i)]);
        running = upiexe(&lda, cursor) == 0;
        return running;
    }

    static int32_t describe(void *user, const char *, uint16_t position, uint16_t *count, uint32_t *sizes,
                            uint8_t *types, char **names, uint32_t *name_lengths, uint8_t *a1, uint8_t *a2) {
        auto *p = static_cast<QueryProvider *>(user);
        ++p->describes;
        if (!p->start()) return 1;
        if (position > p->columns) return static_cast<int32_t>(p->last_describe = NNIP_NO_MORE_COLUMNS);
        uint16_t n = static_cast<uint16_t>(std::min<int>(*count, p->columns - position + 1));
        for (uint16_t i = 0; i < n; ++i) {
            int size = 0, name_length = static_cast<int>(name_lengths[i]), display = 0;
            int16_t type = 0, precision = 0, scale = 0, nulls = 0;
            char name[64];
            name_length = sizeof name;
            upidsc(&p->lda, p->cursor, position + i, &size, &type, name, &name_length, &display, &precision, &scale,
                   &nulls);
            name_length = std::min<int>(name_length, static_cast<int>(name_lengths[i]));
            std::memcpy(names[i], name, static_cast<size_t>(name_length));
            names[i][name_length] = 0;
            name_lengths[i] = static_cast<uint32_t>(name_length);
            sizes[i] = 4000;
            types[i] = 1;
            a1[i] = 0;
            a2[i] = static_cast<uint8_t>(nulls);
        }
        *count = n;
        return static_cast<int32_t>(p->last_describe = 0);
    }

    int32_t one_row(const uint32_t *sizes, void **buffers_out, uint32_t *lengths_out, int8_t *ind_out) {
        int r = upifch(&lda, cursor);
        if (r == UPI_NO_DATA) return static_cast<int32_t>(NNIP_NO_MORE_ROWS);
        if (r != 0) return r;
        for (int i = 0; i < columns; ++i) {
            ind_out[i] = indicators[size_t(i)] < 0 ? -1 : 0;
            uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(std::strlen(buffers[size_t(i)].data())), sizes[i]);
            std::memcpy(buffers_out[i], buffers[size_t(i)].data(), n);
            lengths_out[i] = n;
        }
        return 0;
    }

    static int32_t fetch_one(void *user, const char *, uint32_t, uint16_t, const uint32_t *sizes, const uint8_t *,
                             void **buffers, uint32_t *lengths, int8_t *indicators) {
        return static_cast<QueryProvider *>(user)->one_row(sizes, buffers, lengths, indicators);
    }

    static int32_t fetch_rows(void *user, const char *, uint32_t, uint16_t columns, uint16_t *rows, const uint32_t *sizes,
                              const uint8_t *, void **buffers, uint32_t *lengths, int8_t *indicators) {
        auto *p = static_cast<QueryProvider *>(user);
        p->asked.push_back(*rows);
        uint16_t got = 0;
        for (; got < *rows; ++got) {
            size_t at = size_t(got) * columns;
            int32_t r = p->one_row(sizes, buffers + at, lengths + at, indicators + at);
            if (uint32_t(r) == NNIP_NO_MORE_ROWS) break;
            if (r != 0) return r;
        }
        *rows = got;
        return got ? 0 : static_cast<int32_t>(NNIP_NO_MORE_ROWS);
    }

    nnip_provider record() {
        nnip_provider r;
        r.user = this;
        r.describe = &describe;
        r.fetch_one = &fetch_one;
        r.fetch_rows = &fetch_rows;
        return r;
    }
};

class Cursor : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_EQ(session_.logon(connect()), 0) << session_.error();
        session_.exec("CREATE TABLE staff (id INTEGER, name VARCHAR(40), note VARCHAR(40))");
        for (int i = 1; i <= 32; ++i)
            session_.exec("INSERT INTO staff VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) + "', " +
                          (i % 4 == 0 ? std::string("NULL") : "'n|" + std::to_string(i * 7) + "'") + ")");
        ASSERT_EQ(upicom(&session_.lda), 0);
        context_ = caxcreate(nullptr);
        ASSERT_EQ(upilon(&provider_.lda, connect().c_str(), -1, "", 0, 0), 0);
    }
    void TearDown() override {
        if (context_) caxdestroy(context_);
        if (upilgn(&provider_.lda)) upilof(&provider_.lda);
        DbTest::TearDown();
    }
    // Every row the cursor delivers, columns joined by '|' and null as nothing.
    std::string drain(nndt_cursor *cursor) {
        uint16_t n = 0;
        nndt_column **columns = nullptr;
        nndtget(cursor, &n, &columns);
        std::string out;
        int32_t row = 0;
        while (nndtnxt(cursor, &row) == 0 && row > 0) {
            for (uint16_t i = 0; i < n; ++i) {
                if (i) out += '|';
                if (columns[i]->indicator == 0) out.append(reinterpret_cast<char *>(columns[i]->value), columns[i]->length - 1);
            }
            out += '\n';
        }
        return out;
    }
    std::string theirs(const std::string &sql) {
        if (GetParam() == Kind::sqlite)
            return run_command("sqlite3 '" + (dir_ / "test.db").string() + "' \"" + sql + "\"");
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -At -c \"" + sql + "\"");
    }
    Session session_;
    QueryProvider provider_;
    ca_context *context_ = nullptr;
};

TEST_P(Cursor, RowsEqualWhatTheDatabasesOwnToolPrints) {
    const std::string sql = "SELECT id, name, note FROM staff ORDER BY id";
    for (uint16_t batch : {1, 10}) {
        provider_.sql = sql;
        provider_.running = false;
        nnip_provider record = provider_.record();
        nndt_cursor *cursor = nullptr;
        ASSERT_EQ(nndtnew(context_, context_, "q1", 0, &record, batch, 0, nullptr, &cursor), 0u);
        std::string ours = drain(cursor);
        EXPECT_EQ(ours, theirs(sql)) << "batch " << batch;
        EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 32);
        EXPECT_EQ(nndtfre(cursor, 1), 0u);
        upicls(&provider_.lda, provider_.cursor);
    }
}

TEST_P(Cursor, ALimitOfTwentyFiveInBatchesOfTenFetchesTenTenAndFive) {
    provider_.sql = "SELECT id, name FROM staff ORDER BY id";
    nnip_provider record = provider_.record();
    nndt_cursor *cursor = nullptr;
    ASSERT_EQ(nndtnew(context_, context_, "q1", 0, &record, 10, 0, nullptr, &cursor), 0u);
    ASSERT_EQ(nndtsmr(cursor, 25), 0u);
    int32_t row = 0, rows = 0;
    while (nndtnxt(cursor, &row) == 0 && row > 0) {
        ++rows;
        if (rows == 1) {
            // Keeping the first row delivers it again without a fetch.
            EXPECT_EQ(nndtkep(cursor), 0u);
            ASSERT_EQ(nndtnxt(cursor, &row), 0u);
            EXPECT_EQ(row, 1);
        }
    }
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(provider_.asked, (std::vector<uint16_t>{10, 10, 5}));
    EXPECT_EQ(nndtsmr(cursor, 3), NNDT_LIMIT_LATE);
    EXPECT_EQ(nndtfre(cursor, 1), 0u);
}

TEST_P(Cursor, ThirtyColumnsAskForASecondDescriptionThatEndsTheColumns) {
    std::string list;
    for (int i = 1; i <= 30; ++i) list += (i > 1 ? ", " : "") + std::string("id + ") + std::to_string(i) + " AS c" + std::to_string(i);
    provider_.sql = "SELECT " + list + " FROM staff WHERE id = 1";
    nnip_provider record = provider_.record();
    nndt_cursor *cursor = nullptr;
    ASSERT_EQ(nndtnew(context_, context_, "q1", 0, &record, 1, 0, nullptr, &cursor), 0u);
    EXPECT_EQ(provider_.describes, 2);
    EXPECT_EQ(provider_.last_describe, NNIP_NO_MORE_COLUMNS);
    uint16_t n = 0;
    nndt_column **columns = nullptr;
    nndtget(cursor, &n, &columns);
    EXPECT_EQ(n, 30);
    EXPECT_STREQ(columns[29]->name, "C30");  // the call interface names columns in upper case
    EXPECT_EQ(nndtfre(cursor, 1), 0u);
}

TEST_P(Cursor, ExpectedColumnsAreMatchedByNameInAnyOrder) {
    provider_.sql = "SELECT id, name FROM staff ORDER BY id";
    nnip_provider record = provider_.record();
    nndt_column name_column, id_column;
    char name_text[] = "NAME", id_text[] = "ID";
    uint8_t name_value[4001], id_value[4001];
    name_column.name = name_text;
    name_column.type = 1;
    name_column.value = name_value;
    id_column.name = id_text;
    id_column.type = 1;
    id_column.value = id_value;
    nndt_column *expected[] = {&name_column, &id_column};
    nndt_cursor *cursor = nullptr;
    ASSERT_EQ(nndtnew(context_, context_, "q1", 0, &record, 4, 2, expected, &cursor), 0u);
    EXPECT_EQ(id_column.position, 1);
    EXPECT_EQ(name_column.position, 2);
    int32_t row = 0;
    ASSERT_EQ(nndtnxt(cursor, &row), 0u);
    EXPECT_STREQ(reinterpret_cast<char *>(name_value), "name 1");
    EXPECT_STREQ(reinterpret_cast<char *>(id_value), "1");
    EXPECT_EQ(nndtfre(cursor, 0), 0u);
    provider_.running = false;
    upicls(&provider_.lda, provider_.cursor);
    nndt_column *one[] = {&name_column};
    EXPECT_EQ(nndtnew(context_, context_, "q1", 0, &record, 4, 1, one, &cursor), NNDT_COLUMN_COUNT);
    provider_.running = false;
    upicls(&provider_.lda, provider_.cursor);
    char other[] = "other";
    name_column.name = other;
    EXPECT_EQ(nndtnew(context_, context_, "q1", 0, &record, 4, 2, expected, &cursor), NNDT_NO_MATCH);
}

// A named list (provider message 5) built from a real query by the calling program and read by
// the service it runs through its remote data source: "name|note" per entry, the flag set
// where the note is null.
QueryProvider *list_query = nullptr;
int32_t list_from_query(void *, const char *name, uint16_t *count, const nnip_list_entry **entries) {
    static std::vector<std::string> texts;
    static std::vector<nnip_list_entry> list;
    texts.clear();
    list.clear();
    if (std::strcmp(name, "staff") != 0) {
        *count = 0;
        return 0;
    }
    if (!list_query->start()) return 1;
    while (upifch(&list_query->lda, list_query->cursor) == 0) {
        texts.emplace_back(list_query->buffers[0].data());
        texts.emplace_back(list_query->indicators[1] < 0 ? "" : list_query->buffers[1].data());
        list.push_back({nullptr, 0, nullptr, 0, static_cast<uint8_t>(list_query->indicators[1] < 0 ? 1 : 0)});
    }
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].first = texts[2 * i].c_str();
        list[i].first_length = static_cast<uint32_t>(texts[2 * i].size());
        list[i].second = texts[2 * i + 1].c_str();
        list[i].second_length = static_cast<uint32_t>(texts[2 * i + 1].size());
    }
    *count = static_cast<uint16_t>(list.size());
    *entries = list.data();
    return 0;
}

std::string listed;
int32_t list_reader(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    const snnl_function_table *ops = snnlpmldi(snnl_process_of(vector), "nnitini");
    auto open = reinterpret_cast<nnip_open_source_fn>(const_cast<void *>(ops->entries[1]));
    auto close = reinterpret_cast<nnip_close_source_fn>(const_cast<void *>(ops->entries[3]));
    const nnip_provider *source =
        open(static_cast<nnip_record *>(ops->owner), vector, snnlcmall(snnl_context_manager_of(vector), 64), 0);
    if (!source) return -1;
    uint16_t count = 0;
    const nnip_list_entry *entries = nullptr;
    int32_t r = source->get_list(source->user, "staff", &count, &entries);
    listed.clear();
    for (uint16_t i = 0; r == 0 && i < count; ++i) {
        listed += std::string(entries[i].first, entries[i].first_length) + "|" +
                  std::string(entries[i].second, entries[i].second_length) + "\n";
        if (entries[i].flag != (entries[i].second_length == 0 ? 1 : 0)) r = -2;
    }
    close(static_cast<nnip_record *>(ops->owner), 0, &source);
    return r;
}

TEST_P(Cursor, AListMadeFromAQueryCrossesTheConversationAsTheDatabasesToolPrintsIt) {
    const std::string sql = "SELECT name, note FROM staff WHERE id <= 9 ORDER BY id";
    static const snnl_service_row table[] = {
        {"nnitini", reinterpret_cast<snnl_entry>(&nnitini), "", 1, 0},
        {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 1, 0},
        {"list_here", &list_reader, "", 1, 0},
        {nullptr, nullptr, nullptr, 0, 0},
    };
    setenv("QUENDAL_NET_DIR", (dir_ / "sockets").c_str(), 1);
    snnslp_set_program_name(("jorvane_list_" + std::to_string(getpid())).c_str());
    snnl_manager_vector *vector = nullptr;
    snnl_session_record *record = nullptr;
    ASSERT_NE(snnslsaiv(sizeof(snnl_manager_vector), &vector, &record), nullptr);
    record->table = table;
    snnl_interface_record interface;
    ASSERT_EQ(snnslsgif(record, &interface, 0), 0);
    snnslsini(record, vector, 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(interface.initialisers[i](vector, 0), 0);
    snnl_process *main = snnl_main_process(vector);
    const snnl_function_table *ops = snnlpmldi(main, "nnitini");
    ASSERT_NE(ops, nullptr);
    auto *integration = static_cast<nnip_record *>(ops->owner);
    nnip_provider provider;
    provider.get_list = &list_from_query;
    provider_.sql = sql;
    list_query = &provider_;
    ASSERT_EQ(reinterpret_cast<nnip_register_fn>(const_cast<void *>(ops->entries[2]))(integration, &provider, 0), 0);
    auto run = reinterpret_cast<nnip_run_fn>(const_cast<void *>(ops->entries[0]));
    EXPECT_EQ(run(integration, "list_here", 0, nullptr, 0, &provider, 0), 0);
    EXPECT_EQ(listed, theirs(sql));
    snnl_layer_free(vector);
    snnslsfiv(vector, record);
}

INSTANTIATE_TEST_SUITE_P(Databases, Cursor, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// A provider of fixed answers for the edges no query reaches.
struct FixedProvider {
    uint32_t size = 65535;
    uint8_t type = 1;
    uint16_t extra_rows = 0;  // rows claimed beyond what was asked
    uint32_t extra_length = 0;
    static int32_t describe(void *user, const char *, uint16_t position, uint16_t *count, uint32_t *sizes,
                            uint8_t *types, char **names, uint32_t *name_lengths, uint8_t *, uint8_t *) {
        auto *p = static_cast<FixedProvider *>(user);
        if (position > 1) return static_cast<int32_t>(NNIP_NO_MORE_COLUMNS);
        *count = 1;
        sizes[0] = p->size;
        types[0] = p->type;
        std::strcpy(names[0], "big");
        name_lengths[0] = 3;
        return 0;
    }
    static int32_t fetch_rows(void *user, const char *, uint32_t first, uint16_t, uint16_t *rows, const uint32_t *sizes,
                              const uint8_t *, void **buffers, uint32_t *lengths, int8_t *indicators) {
        auto *p = static_cast<FixedProvider *>(user);
        if (first > 1) return static_cast<int32_t>(NNIP_NO_MORE_ROWS);
        for (uint16_t r = 0; r < *rows; ++r) {
            std::memset(buffers[r], 'x', sizes[0]);
            lengths[r] = sizes[0] + p->extra_length;
            indicators[r] = 0;
        }
        *rows = static_cast<uint16_t>(*rows + p->extra_rows);
        return 0;
    }
};

TEST(CursorEdges, ATextOf65535BytesIsLongAndARawColumnOfThatSizeIsNot) {
    ca_context *c = caxcreate(nullptr);
    for (uint8_t type : {uint8_t(1), uint8_t(23)}) {
        FixedProvider fixed;
        fixed.type = type;
        nnip_provider record;
        record.user = &fixed;
        record.describe = &FixedProvider::describe;
        record.fetch_rows = &FixedProvider::fetch_rows;
        nndt_cursor *cursor = nullptr;
        ASSERT_EQ(nndtnew(c, c, "q", 0, &record, 2, 0, nullptr, &cursor), 0u);
        uint16_t n = 0;
        nndt_column **columns = nullptr;
        nndtget(cursor, &n, &columns);
        EXPECT_EQ(columns[0]->is_long, type == 1 ? 1 : 0);
        EXPECT_EQ(columns[0]->piece_size, type == 1 ? 0xFFFF : 0);
        int32_t row = 0;
        ASSERT_EQ(nndtnxt(cursor, &row), 0u);
        EXPECT_EQ(columns[0]->length, 65535u + (type == 1 ? 1 : 0));
        EXPECT_EQ(columns[0]->value[65534], 'x');
        EXPECT_EQ(nndtfre(cursor, 1), 0u);
    }
    caxdestroy(c);
}

TEST(CursorEdges, AProviderClaimingMoreRowsOrBytesThanAskedIsNotBelieved) {
    ca_context *c = caxcreate(nullptr);
    FixedProvider fixed;
    fixed.size = 100;
    fixed.extra_rows = 3;
    nnip_provider record;
    record.user = &fixed;
    record.describe = &FixedProvider::describe;
    record.fetch_rows = &FixedProvider::fetch_rows;
    nndt_cursor *cursor = nullptr;
    ASSERT_EQ(nndtnew(c, c, "q", 0, &record, 4, 0, nullptr, &cursor), 0u);
    int32_t row = 0;
    EXPECT_EQ(nndtnxt(cursor, &row), NNDT_SOURCE_FAILED);
    nndtfre(cursor, 1);
    fixed.extra_rows = 0;
    fixed.extra_length = 5000;  // a length past the value's buffer is cut to the column's size
    ASSERT_EQ(nndtnew(c, c, "q", 0, &record, 4, 0, nullptr, &cursor), 0u);
    ASSERT_EQ(nndtnxt(cursor, &row), 0u);
    uint16_t n = 0;
    nndt_column **columns = nullptr;
    nndtget(cursor, &n, &columns);
    EXPECT_EQ(columns[0]->length, 101u);
    nndtfre(cursor, 1);
    caxdestroy(c);
}

}  // namespace
