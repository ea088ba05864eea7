// Fetches 1,000,000 rows of 10 columns by array fetch through the call interface and, in the
// same run, the same rows through the databases' own interfaces: SQLite's C API stepping the
// same query into the same buffers, libpq's COPY ... TO STDOUT of the same query (each row's
// text received, nothing read from it), and libpq's COPY in binary form read into the same
// buffers.
// Ends with "ratio sqlite-fetch: X", "ratio pg-fetch: X" and "ratio pg-fetch-typed: X" (the
// peer's time over ours).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "db.h"
#include "bench_ratio.h"
#include "pg_session_end.h"

namespace {

constexpr int kRows = 1000000;
// Also the length of each Buffers array. kRows is an exact multiple (1000 full batches), so the
// direct loops, which sample a value whenever a batch fills, end with no partial batch.
constexpr int kBatch = 1000;
// Bytes per text slot. The longest text made here, "row 999999 column 8", has 19 characters, so
// the clamps to this width cut nothing from this table.
constexpr int kText = 40;
const char *const kQuery = "SELECT c1, c2, c3, c4, c5, c6, c7, c8, c9, c10 FROM bench_rows";
// Column kinds: i integer, r real, t text.
const char kKinds[] = "iirtirtitr";

std::string g_sqlite_path;
std::string g_pg;

// Batch buffers shaped like a caller's define arrays.
struct Buffers {
    // A column fills only the array that its letter in kKinds calls for. The other two are
    // allocated as well, so that c indexes all of them directly.
    std::vector<int64_t> ints[10];
    std::vector<double> reals[10];
    // Fixed-width slots: row k of a column starts at byte k * kText, so row 3 at 120. The direct
    // readers write no terminator; len[c][k] holds the number of bytes that count.
    std::vector<char> texts[10];
    // The direct readers set 0 for a value and -1 for a null, and a null leaves the value slot as
    // the previous batch left it.
    std::vector<int16_t> ind[10];
    std::vector<uint16_t> len[10];
    Buffers() {
        for (int c = 0; c < 10; ++c) {
            ints[c].resize(kBatch);
            reals[c].resize(kBatch);
            texts[c].resize(static_cast<size_t>(kBatch) * kText);
            ind[c].resize(kBatch);
            len[c].resize(kBatch);
        }
    }
};

// Leaves a closed file for both SQLite fetches to open. Its values follow from the row and column
// numbers alone, which is how make_pg can produce the same rows.
void make_sqlite() {
    g_sqlite_path = (std::filesystem::temp_directory_path() / ("bench_db_" + std::to_string(getpid()) + ".db")).string();
    sqlite3 *db;
    sqlite3_open(g_sqlite_path.c_str(), &db);
    // The trailing BEGIN puts all the inserts into one transaction, ended by the COMMIT below.
    // Without it SQLite would commit every row separately.
    sqlite3_exec(db, "CREATE TABLE bench_rows (c1 INTEGER, c2 INTEGER, c3 REAL, c4 TEXT, c5 INTEGER, c6 REAL, "
                     "c7 TEXT, c8 INTEGER, c9 TEXT, c10 REAL); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *s;
    sqlite3_prepare_v2(db, "INSERT INTO bench_rows VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)", -1, &s, nullptr);
    char text[64];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < 10; ++c) {
            // Parameters count from 1 while c counts from 0. Row 4 gets 4 in c1, 8 in c2 and 4 *
            // 0.25 + 2 = 3.0 in c3.
            if (kKinds[c] == 'i') sqlite3_bind_int64(s, c + 1, static_cast<int64_t>(r) * (c + 1));
            else if (kKinds[c] == 'r') sqlite3_bind_double(s, c + 1, r * 0.25 + c);
            else {
                std::snprintf(text, sizeof text, "row %d column %d", r, c);
                // SQLITE_TRANSIENT makes SQLite copy the text at once. The next text column
                // overwrites the buffer before sqlite3_step runs, so with SQLITE_STATIC all three
                // would store the last text.
                sqlite3_bind_text(s, c + 1, text, -1, SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void make_pg() {
    PGconn *c = PQconnectdb(g_pg.c_str());
    // The table name is fixed, so one left by a run that ended before the cleanup in main has to
    // go first.
    PQclear(PQexec(c, "DROP TABLE IF EXISTS bench_rows"));
    // g runs over the same 0 to 999999 as r in make_sqlite. The casts make the numeric columns
    // eight bytes wide in binary COPY, which fetch_pg_copy_typed relies on when it reads them with
    // be64.
    PQclear(PQexec(c, "CREATE TABLE bench_rows AS SELECT g::bigint AS c1, g * 2::bigint AS c2, g * 0.25 + 2::float8 AS c3, "
                      "'row ' || g || ' column 3' AS c4, g * 5::bigint AS c5, g * 0.25 + 5::float8 AS c6, "
                      "'row ' || g || ' column 6' AS c7, g * 8::bigint AS c8, 'row ' || g || ' column 8' AS c9, "
                      "g * 0.25 + 9::float8 AS c10 FROM generate_series(0, 999999) g"));
    // Vacuuming marks the new rows as visible to all now, work that would otherwise fall to the
    // first timed scan.
    PQclear(PQexec(c, "VACUUM ANALYZE bench_rows"));
    PQfinish(c);
}

// Our fetch: define arrays, execute, array fetch until 1403. Answers the rows fetched.
long fetch_ours(const std::string &connect) {
    upi_logon_area lda{};
    if (upilon(&lda, connect.c_str(), -1, "", 0, 0) != 0) {
        char buf[512];
        upigem(&lda, buf, sizeof buf);
        std::fprintf(stderr, "logon failed: %s\n", buf);
        std::exit(1);
    }
    int cur;
    upiopn(&lda, &cur, -1);
    upiosq(&lda, cur, kQuery, -1);
    Buffers b;
    for (int c = 0; c < 10; ++c) {
        // These calls hand over raw addresses inside b, so its vectors must not be resized or
        // destroyed while the cursor is still fetching.
        if (kKinds[c] == 'i') upidfn(&lda, cur, c + 1, b.ints[c].data(), 8, UPI_INTEGER, b.ind[c].data());
        else if (kKinds[c] == 'r') upidfn(&lda, cur, c + 1, b.reals[c].data(), 8, UPI_FLOAT, b.ind[c].data());
        else upidfn(&lda, cur, c + 1, b.texts[c].data(), kText, UPI_VARCHAR2, b.ind[c].data(), nullptr, -1, b.len[c].data());
    }
    upiexe(&lda, cur);
    int r;
    long sum = 0;
    do {
        // Any nonzero code ends the loop, an error as well as the end of the data. A fetch cut
        // short shows up as a row count other than kRows, which run reports.
        r = upifcn(&lda, cur, kBatch);
        sum += b.ints[0][0];
    } while (r == 0);
    // Read before the cursor is closed and the session logged off, since both calls are given the
    // same lda.
    long rows = lda.rows_processed;
    benchmark::DoNotOptimize(sum);
    upicls(&lda, cur);
    upilof(&lda);
    return rows;
}

long fetch_sqlite_direct() {
    sqlite3 *db;
    sqlite3_open_v2(g_sqlite_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s;
    sqlite3_prepare_v2(db, kQuery, -1, &s, nullptr);
    Buffers b;
    long rows = 0, sum = 0;
    int k = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < 10; ++c) {
            if (sqlite3_column_type(s, c) == SQLITE_NULL) {
                b.ind[c][k] = -1;
                continue;
            }
            b.ind[c][k] = 0;
            if (kKinds[c] == 'i') b.ints[c][k] = sqlite3_column_int64(s, c);
            else if (kKinds[c] == 'r') b.reals[c][k] = sqlite3_column_double(s, c);
            else {
                // Asking for the text first makes sqlite3_column_bytes report the length of that
                // text form. The pointer holds only until the next step, hence the copy.
                const unsigned char *t = sqlite3_column_text(s, c);
                int n = sqlite3_column_bytes(s, c);
                if (n > kText) n = kText;
                std::memcpy(&b.texts[c][static_cast<size_t>(k) * kText], t, static_cast<size_t>(n));
                b.len[c][k] = static_cast<uint16_t>(n);
            }
        }
        ++rows;
        if (++k == kBatch) {
            sum += b.ints[0][0];
            k = 0;
        }
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

long fetch_pg_copy() {
    PGconn *c = PQconnectdb(g_pg.c_str());
    std::string copy = std::string("COPY (") + kQuery + ") TO STDOUT";
    // PQexec returns once the server has entered COPY mode. This result carries no rows; they come
    // through PQgetCopyData.
    PGresult *r = PQexec(c, copy.c_str());
    PQclear(r);
    long rows = 0, bytes = 0;
    char *line;
    int n;
    // With 0 as its last argument the call blocks until a row arrives. It returns -1 at the end
    // and -2 on failure, so both stop the loop.
    while ((n = PQgetCopyData(c, &line, 0)) > 0) {
        ++rows;
        bytes += n;
        PQfreemem(line);
    }
    while ((r = PQgetResult(c)) != nullptr) PQclear(r);
    benchmark::DoNotOptimize(bytes);
    PQfinish(c);
    return rows;
}

// Reads an eight-byte big-endian value on a little-endian host: bytes 00 to 00 05 load as
// 0x0500000000000000 and swap to 5. memcpy is used because p may be unaligned.
uint64_t be64(const unsigned char *p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return __builtin_bswap64(x);
}

// libpq filling the same buffers as ours: the same query by COPY in binary form, each row's
// fields read into the batch buffers by the columns' known types, as a caller of libpq who
// wants the values (not their text) would write it.
long fetch_pg_copy_typed() {
    PGconn *c = PQconnectdb(g_pg.c_str());
    std::string copy = std::string("COPY (") + kQuery + ") TO STDOUT (FORMAT binary)";
    PGresult *r = PQexec(c, copy.c_str());
    PQclear(r);
    Buffers b;
    long rows = 0, sum = 0;
    int k = 0;
    bool first = true;
    char *line;
    int n;
    while ((n = PQgetCopyData(c, &line, 0)) > 0) {
        const auto *p = reinterpret_cast<const unsigned char *>(line);
        const unsigned char *end = p + n;
        if (first) {
            // The signature, the flags and the header extension come before the first row.
            p += 15;
            // These four bytes give the length of the header extension. With an empty extension
            // the skip comes to 15 + 4 = 19 bytes.
            p += 4 + (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
            first = false;
            // The header can fill a message by itself; parsing on would then read past its end.
            if (p >= end) {
                PQfreemem(line);
                continue;
            }
        }
        // Each row opens with its field count. The end mark has FF FF there, which becomes -1 as
        // int16_t and so differs from 10.
        if (int16_t(p[0] << 8 | p[1]) != 10) {  // the end mark
            PQfreemem(line);
            continue;
        }
        p += 2;
        for (int col = 0; col < 10; ++col) {
            const auto length = int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
            p += 4;
            // A null has length -1 and no data bytes, so p already stands at the next field's
            // length.
            if (length < 0) {
                b.ind[col][k] = -1;
                continue;
            }
            b.ind[col][k] = 0;
            if (kKinds[col] == 'i') {
                b.ints[col][k] = int64_t(be64(p));
            } else if (kKinds[col] == 'r') {
                // The bits are copied into the double; assigning x would convert its integer value
                // instead.
                const uint64_t x = be64(p);
                std::memcpy(&b.reals[col][k], &x, 8);
            } else {
                const int m = length > kText ? kText : length;
                std::memcpy(&b.texts[col][static_cast<size_t>(k) * kText], p, static_cast<size_t>(m));
                b.len[col][k] = static_cast<uint16_t>(m);
            }
            // Steps by the full length and not by m, or a clipped text would leave p in the middle
            // of the field.
            p += length;
        }
        ++rows;
        if (++k == kBatch) {
            sum += b.ints[0][0];
            k = 0;
        }
        PQfreemem(line);
    }
    while ((r = PQgetResult(c)) != nullptr) PQclear(r);
    benchmark::DoNotOptimize(sum);
    PQfinish(c);
    return rows;
}

// Each side starts once the server's processes of the sessions before it (the set-up's, the last
// side's) have ended.
void run(benchmark::State &state, long (*fn)()) {
    wait_for_pg_sessions(g_pg.c_str());
    long rows = 0;
    // The whole of fn is timed, so connecting, sending the query and disconnecting count along
    // with the rows.
    for (auto _ : state) rows = fn();
    if (rows != kRows) state.SkipWithError("wrong row count");
    state.counters["rows"] = static_cast<double>(rows);
}

long ours_sqlite() { return fetch_ours("bench/x@sqlite:" + g_sqlite_path); }
long ours_pg() { return fetch_ours("quendal/x@pg:" + g_pg); }

}  // namespace

int main(int argc, char **argv) {
    const char *pg = std::getenv("QUENDAL_PG");
    if (pg == nullptr) {
        std::fprintf(stderr, "bench_db: QUENDAL_PG is not set (scripts/bench starts a server)\n");
        return 1;
    }
    g_pg = pg;
    make_sqlite();
    make_pg();
    // These names are looked up again in the ratio calls below, so both places must change
    // together.
    benchmark::RegisterBenchmark("sqlite_ours", [](benchmark::State &s) { run(s, ours_sqlite); })->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("sqlite_direct", [](benchmark::State &s) { run(s, fetch_sqlite_direct); })->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("pg_ours", [](benchmark::State &s) { run(s, ours_pg); })->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("pg_copy", [](benchmark::State &s) { run(s, fetch_pg_copy); })->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("pg_copy_typed", [](benchmark::State &s) { run(s, fetch_pg_copy_typed); })->Unit(benchmark::kMillisecond)->Iterations(1);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The file and the table can go only now, after the last benchmark that reads them.
    std::remove(g_sqlite_path.c_str());
    PGconn *c = PQconnectdb(g_pg.c_str());
    PQclear(PQexec(c, "DROP TABLE IF EXISTS bench_rows"));
    PQfinish(c);
    reporter.ratio("sqlite-fetch", "sqlite_direct", "sqlite_ours", 3);
    reporter.ratio("pg-fetch", "pg_copy", "pg_ours", 3);
    reporter.ratio("pg-fetch-typed", "pg_copy_typed", "pg_ours", 3);
    return 0;
}
