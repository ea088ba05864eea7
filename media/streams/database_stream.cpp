// Streams over a long column of one database row, through the database call interface.
// Reading without update fetches pieces at the requested offset and keeps a 66000-byte
// cache ahead of (or, reading backwards, behind) the read; update and write modes work on a
// staged copy in a single-block segment that close writes back in one update. The streams
// never commit: that is the caller's business.
#include "stream_internal.h"

#include "db.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace mmstream {

namespace {

// Size of the single read cache, two kPiece lengths. It is allocated on the first uncached read
// and refilled as a whole, so the stream holds one contiguous cached range at a time.
constexpr uint32_t kCache = 66000;
constexpr uint32_t kPiece = 33000;
constexpr const char *kDataVariable = "mmrpzadata";

// Refers into the descriptor's union without copying. Only meaningful while the descriptor's kind
// is MMRP_DATABASE_COLUMN.
const auto &column(const mmrp_stream *s)
{
    return s->descriptor.u.column;
}

// The major number sits in the top byte of the packed version: 0x08100000 >> 24 gives 8.
int major_version(const mmrp_stream *s)
{
    char banner[256];
    return (upivsn(column(s).connection, banner, sizeof banner) >> 24) & 0xFF;
}

// One piece of the value at offset; the bytes delivered, or -1 when the call failed. A piece
// past the end of the value delivers nothing.
int64_t fetch_piece(mmrp_stream *s, void *buffer, uint32_t count, uint32_t offset)
{
    int got = 0;
    // Reads select-list item 1 of the row the cursor stands on, so select_row must have executed
    // and fetched on this cursor first.
    int r = upiflg(column(s).connection, column(s).cursor, 1, buffer, int(count), UPI_LONG_RAW, &got, int(offset));
    if (r == UPI_NO_DATA)
        return 0;
    return r == UPI_OK ? got : -1;
}

// Runs the select of the row and reads the value's indicator; 0 or a status.
int select_row(ut_context *context, mmrp_stream *s, int16_t *indicator, uint16_t *returned)
{
    const auto &c = column(s);
    std::string sql = std::string("select ") + c.column + " from " + c.table + " " + c.clause;
    // The define only serves the indicator and returned length of this one fetch.
    uint8_t first_byte[1];
    // The order matters: parsing makes the bind names available to mmrpdbb_databasebind, and both
    // the define and the binds must be in place before execute and fetch.
    if (upiosq(c.connection, c.cursor, sql.c_str(), -1) != UPI_OK)
        return MM_DATABASE;
    if (upidfn(c.connection, c.cursor, 1, first_byte, 1, UPI_LONG_RAW, indicator, nullptr, -1, returned) != UPI_OK)
        return MM_DATABASE;
    if (int status = mmrpdbb_databasebind(context, s, 0))
        return status;
    if (upiexe(c.connection, c.cursor) != UPI_OK || upifch(c.connection, c.cursor) != UPI_OK)
        return MM_DATABASE;
    s->select_done = true;
    return MM_OK;
}

// Makes sure the cursor stands on the row before a piece is fetched. The indicator and returned
// length are dropped here, because database_open has already derived the length from them.
bool reselect(ut_context *context, mmrp_stream *s)
{
    if (s->select_done)
        return true;
    int16_t indicator = 0;
    uint16_t returned = 0;
    return select_row(context, s, &indicator, &returned) == MM_OK;
}

// A single-block segment and a segment stream over it, with the stream's own mode.
bool make_staging(ut_context *context, mmrp_stream *s, uint32_t size)
{
    // One block keeps the whole value contiguous however it grows, which write_back relies on to
    // bind it through a single address.
    mmmm_segment_parameters single{};
    single.flags = MMMM_BLOCK_SIZE;
    single.block_size = MMMM_SINGLE_BLOCK;
    s->staging_segment = mmmmsa(context, size, &single);
    if (!s->staging_segment)
        return false;
    mmrp_descriptor d{};
    d.kind = MMRP_SEGMENT;
    d.u.segment = s->staging_segment;
    s->staging = mmrpo(context, &d, s->mode);
    return s->staging != nullptr;
}

void drop_staging(ut_context *context, mmrp_stream *s)
{
    // The stream goes before the segment it runs over.
    mmrpc(context, s->staging);
    s->staging = nullptr;
    if (s->staging_segment)
        mmmmsf(context, s->staging_segment);
    s->staging_segment = nullptr;
}

// Copies the whole value into the staging stream in pieces.
bool stage_value(ut_context *context, mmrp_stream *s)
{
    // With a known length the value arrives in one piece, and a second, empty fetch ends the loop.
    // With an unknown length of 70000 the pieces are 33000, 33000 and 4000, and the short one ends
    // it.
    uint32_t chunk = s->length_known && s->length > 0 ? s->length : kPiece;
    if (!make_staging(context, s, chunk))
        return false;
    std::vector<uint8_t> piece(chunk);
    uint32_t total = 0;
    for (;;) {
        int64_t got = fetch_piece(s, piece.data(), chunk, total);
        if (got < 0)
            return false;
        if (got > 0 && mmrpw(context, s->staging, uint32_t(got), piece.data()) != uint32_t(got))
            return false;
        total += uint32_t(got);
        if (uint32_t(got) < chunk)
            break;
    }
    if (!s->length_known) {
        s->length = total;
        s->length_known = true;
    }
    // Writing left the staging stream at the end of the value, so it is rewound to the start.
    return mmrps(context, s->staging, 0, 0) == 1;
}

void write_back(ut_context *context, mmrp_stream *s)
{
    const auto &c = column(s);
    // An empty value is stored as NULL, with no data variable in the statement. All binds then
    // belong to the caller's clause, hence skip_first 0.
    if (s->length == 0) {
        std::string sql = std::string("update ") + c.table + " set " + c.column + "=NULL " + c.clause;
        if (upiosq(c.connection, c.cursor, sql.c_str(), -1) != UPI_OK || mmrpdbb_databasebind(context, s, 0))
            return;
        upiexe(c.connection, c.cursor);
        return;
    }
    // The data variable comes before the clause and so is bind 1. It is bound here by position,
    // and skip_first 1 keeps it from the caller's bind callback.
    std::string sql = std::string("update ") + c.table + " set " + c.column + "=:" + kDataVariable + " " + c.clause;
    if (upiosq(c.connection, c.cursor, sql.c_str(), -1) != UPI_OK)
        return;
    void *at = nullptr;
    // The lock yields the address and the contiguous run behind it. It is held until the update
    // has executed, since the bound data is read then.
    uint32_t run = mmmmla(context, s->staging_segment, &at, 0);
    uint32_t n = s->length < run ? s->length : run;
    if (upibnd(c.connection, c.cursor, 1, at, int(n), UPI_LONG_RAW) == UPI_OK && mmrpdbb_databasebind(context, s, 1) == 0)
        upiexe(c.connection, c.cursor);
    if (run)
        mmmmua(context, s->staging_segment, 0);
}

} // namespace

bool database_open(ut_context *context, mmrp_stream *s)
{
    int version = major_version(s);
    // Without 'r' the old value is never selected. The stream starts empty, so closing a "w"
    // stream without a write stores NULL.
    if (!has(s, 'r')) {
        s->capacity = version <= 6 ? 65535 : kUnlimited;
        s->length = 0;
        s->length_known = true;
        return make_staging(context, s, 0);
    }
    int16_t indicator = 0;
    uint16_t returned = 0;
    if (select_row(context, s, &indicator, &returned) != MM_OK)
        return false;
    s->capacity = kUnlimited;
    // A null column reads as empty and gets no staging, even with '+'. With capacity 0 and no
    // staging, database_write returns 0.
    if (indicator == -1) {
        s->length = 0;
        s->length_known = true;
        s->capacity = 0;
        return true;
    }
    // The define takes one byte, so indicator 0 means the value fitted and the returned length is
    // exact. A longer value puts its full length in the indicator, such as 5000. Anything outside
    // 1 to 32766 leaves the length unknown until the value is staged or measured.
    if (indicator == 0) {
        s->length = returned;
        s->length_known = true;
    } else if (indicator >= 1 && indicator <= 32766) {
        s->length = uint32_t(indicator);
        s->length_known = true;
    } else {
        s->length = kUnknown;
        s->length_known = false;
    }
    if (!has(s, '+'))
        return true;
    if (version <= 6)
        s->capacity = 65535;
    return stage_value(context, s);
}

uint32_t database_read(ut_context *context, mmrp_stream *s, uint32_t n, void *buffer)
{
    // Reads and writes share the staging stream's position, so it is set from s->position before
    // each transfer.
    if (s->staging) {
        if (mmrps(context, s->staging, int32_t(s->position), 0) != 1)
            return 0;
        return mmrpr(context, s->staging, n, buffer);
    }
    if (n == 0)
        return 0;
    uint32_t p = s->position;
    // Only a read lying wholly inside the cached range is served from it; a partial overlap is
    // fetched afresh. The 64-bit sums keep position plus count from wrapping.
    if (s->cache && p >= s->cache_start && uint64_t(p) + n <= uint64_t(s->cache_start) + s->cache_length) {
        std::memcpy(buffer, s->cache + (p - s->cache_start), n);
        return n;
    }
    if (!reselect(context, s))
        return 0;
    int64_t got = fetch_piece(s, buffer, n, p);
    if (got < 0)
        return 0;
    if (!s->cache) {
        s->cache = static_cast<uint8_t *>(mmzapcal(context, kCache));
        if (!s->cache)
            return 0;
    }
    uint32_t start, count;
    // A position below the previous read counts as reading backwards, and the cache takes the
    // bytes just before it. At 100000 it covers 34000 to 99999; at 500 it covers 0 to 499.
    if (p < s->previous_read) {
        count = p < kCache ? p : kCache;
        start = p - count;
    } else {
        // Reading forwards, the cache starts right after this read and stops at the known end.
        // With length 5000, a read of 4096 at 0 caches the remaining 904 bytes.
        uint64_t after = uint64_t(p) + n;
        uint64_t left = s->length == kUnknown ? kCache : (s->length > after ? s->length - after : 0);
        count = uint32_t(left < kCache ? left : kCache);
        start = uint32_t(after);
    }
    int64_t cached = count ? fetch_piece(s, s->cache, count, start) : 0;
    if (cached < 0)
        return 0;
    s->cache_start = start;
    s->cache_length = uint32_t(cached);
    return uint32_t(got);
}

uint32_t database_write(ut_context *context, mmrp_stream *s, uint32_t count, const void *data)
{
    if (!s->staging || mmrps(context, s->staging, int32_t(s->position), 0) != 1)
        return 0;
    return mmrpw(context, s->staging, count, data);
}

// Finds the length by fetching the value through and counting. A value of exactly 66000 bytes
// takes a third, empty fetch to show its end. The length is set only on success.
bool database_measure(ut_context *context, mmrp_stream *s)
{
    if (!reselect(context, s))
        return false;
    std::vector<uint8_t> piece(kPiece);
    uint32_t total = 0;
    for (;;) {
        int64_t got = fetch_piece(s, piece.data(), kPiece, total);
        if (got < 0)
            return false;
        total += uint32_t(got);
        if (uint32_t(got) < kPiece)
            break;
    }
    s->length = total;
    s->length_known = true;
    return true;
}

// Without staging there is nothing to move, because database_read fetches at s->position directly.
bool database_seek(ut_context *context, mmrp_stream *s, uint32_t position)
{
    return !s->staging || mmrps(context, s->staging, int32_t(position), 0) == 1;
}

void database_close(ut_context *context, mmrp_stream *s)
{
    // Runs before drop_staging, as the update reads from the staging segment. The length test lets
    // a '+' stream on a null column, which has no staging, still write NULL.
    if ((has(s, 'w') || has(s, '+')) && (s->staging || s->length == 0))
        write_back(context, s);
    drop_staging(context, s);
    mmzapcfr(context, s->cache);
    s->cache = nullptr;
}

} // namespace mmstream

// Binds the variables of the statement already parsed on the cursor, and must run before it
// executes. The names are read from the statement, the caller's callback fills in values, then
// each is bound by name. Without a callback nothing is bound and the result is MM_OK.
extern "C" int mmrpdbb_databasebind(ut_context *, mmrp_stream *s, int skip_first)
{
    const auto &c = s->descriptor.u.column;
    if (!c.bind)
        return MM_OK;
    int selected = 0, binds = 0;
    if (upisct(c.connection, c.cursor, &selected, &binds) != UPI_OK)
        return MM_FAIL;
    if (binds == 0 || (skip_first && binds == 1))
        return MM_OK;
    std::vector<mmrp_bind_variable> records;
    std::vector<char> names;
    // Callers may be C code, so an allocation failure becomes a status rather than an exception
    // crossing the boundary.
    try {
        records.assign(size_t(binds), mmrp_bind_variable{});
        names.assign(size_t(binds) * 31, 0);
    } catch (const std::bad_alloc &) {
        return MM_NO_MEMORY;
    }
    for (int i = 0; i < binds; ++i) {
        mmrp_bind_variable &r = records[size_t(i)];
        // Each name has a 31-byte slot, 30 characters and a terminator. The records point into
        // names, so it must not be resized after this.
        r.name = names.data() + size_t(i) * 31;
        r.name_capacity = 30;
        int length = 0;
        if (upibvn(c.connection, c.cursor, i + 1, r.name, 31, &length) != UPI_OK)
            return MM_DATABASE;
        r.name_length = uint16_t(length);
    }
    int first = skip_first ? 1 : 0;
    // The callback sees only its own variables: with three binds and skip_first set, it gets two
    // records starting at the second. Its nonzero status is returned unchanged.
    if (int status = c.bind(c.bind_user, binds - first, records.data() + first))
        return status;
    // The interface reads values and indicators when the statement runs, after these records
    // are gone: the values are the caller's, and a null goes by a constant indicator.
    static const int16_t kNull = -1;
    for (int i = first; i < binds; ++i) {
        const mmrp_bind_variable &r = records[size_t(i)];
        if (upibrv(c.connection, c.cursor, r.name, r.name_length, r.value, r.value_length, r.type,
                   r.indicator == -1 ? &kNull : nullptr) != UPI_OK)
            return MM_DATABASE;
    }
    return MM_OK;
}
