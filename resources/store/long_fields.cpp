// Long fields of the record layer: byte strings of any length kept apart from the records
// that name them. A long field is one descriptor record of class 5 holding either the bytes
// themselves (inline, up to 1920 bytes) or the addresses of raw data pages of 4080 bytes each,
// stored as a plain list or as ranges of consecutive pages. Files of the newer format keep a
// field F as two descriptors, 2F (whole pages) and 2F + 1 (a short tail): the split form.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <strings.h>

#include "db/db_backend.h"
#include "record_layer.h"

using namespace ros;

namespace {

// Payload bytes of one raw page, which start 16 bytes into it. Byte 5000 of a field is therefore
// byte 920 of its second page.
constexpr int PIECE = 4080;
constexpr long INLINE_MAX = 1920;

// The descriptor as held in memory. n picks the form of data: 0 means the field's own bytes, a
// positive n counts page addresses, and a negative n is minus the number of words in a list of
// first/last address pairs. After a read, data is a block of the store's allocator that drop()
// must free; for a write it is borrowed.
struct LfDesc {
    int32_t id;
    int32_t lflen;
    int16_t n;
    int32_t datalen;
    uint8_t *data;
};

// The 3 given for data is the index of datalen, where rorbfl finds the byte count, so datalen must
// keep that place, ahead of data.
rosFldD lf_fields[] = {
    {"id", offsetof(LfDesc, id), rosTYPE_SB4, 0, 4, 0, 0},
    {"lflen", offsetof(LfDesc, lflen), rosTYPE_SB4, 0, 4, 0, 0},
    {"n", offsetof(LfDesc, n), rosTYPE_SB2, 0, 2, 0, 0},
    {"datalen", offsetof(LfDesc, datalen), rosTYPE_SB4, 0, 4, 0, 0},
    {"data", offsetof(LfDesc, data), rosTYPE_LBINARYP, 0, 3, 0, 0},
};
rosStrcD lf_bind = {"ROSLFDESC", 5, sizeof(LfDesc), lf_fields};
// Encodes the id alone. The comparison ends with the key's last field, so this short key finds the
// whole descriptor.
rosStrcD lf_id_bind = {"ROSLFDESC", 1, sizeof(LfDesc), lf_fields};
// Stops before data, so asking for a length allocates no block.
rosStrcD lf_len_bind = {"ROSLFDESC", 3, sizeof(LfDesc), lf_fields};

// A descriptor read into memory, with its page list expanded.
struct Field {
    bool exists = false;
    LfDesc d{};
    std::vector<int32_t> pages;
};

// Finds a descriptor by id and decodes as much of it as bd names. A walk that met a free page is
// reported as an inconsistent file, not as a missing field, because rorlwr creates a field on
// rosNOTFOUND. out is zeroed since rorr2c leaves fields absent from a short body untouched.
int32_t find_desc(ut_context *ctx, roi_store *ps, int32_t number, const rosStrcD *bd, LfDesc &out)
{
    LfDesc key{};
    key.id = number;
    EntryBuf eb;
    if (rorc2r(ctx, ps, 5, &key, &lf_id_bind, eb.b, 128, rorACT_NONE) != 1) return rosINVALID;
    uint8_t *e = find_equal(ctx, ps, eb.b);
    if (!e) return ps->walk_status == rosPAGEFREE ? rosINCONSIST : rosNOTFOUND;
    out = LfDesc{};
    return rorr2c(ctx, ps, e + 6, &out, bd);
}

int32_t read_field(ut_context *ctx, roi_store *ps, int32_t number, Field &f)
{
    int32_t r = find_desc(ctx, ps, number, &lf_bind, f.d);
    if (r != 1) return r;
    f.exists = true;
    const uint8_t *data = f.d.data;
    // Caps both loops below, so an n larger than the stored data cannot lead the reads past the
    // block.
    int words = f.d.data ? f.d.datalen / 4 : 0;
    if (f.d.n > 0) {
        for (int i = 0; i < std::min<int>(f.d.n, words); i++) f.pages.push_back((int32_t)be32(data + 4 * i));
    } else if (f.d.n < 0) {
        // With n = -4 the words are first, last, first, last. A pair two PAGE steps apart yields
        // three pages; one that runs backwards, or whose gap is no multiple of PAGE, is refused.
        for (int i = 0; i + 1 < std::min<int>(-f.d.n, words); i += 2) {
            int32_t first = (int32_t)be32(data + 4 * i), last = (int32_t)be32(data + 4 * i + 4);
            if (first <= 0 || last < first || (last - first) % PAGE) return rosINCONSIST;
            // Adding PAGE to a last address near INT32_MAX would overflow 32 bits, hence the
            // 64-bit counter.
            for (int64_t a = first; a <= last; a += PAGE) f.pages.push_back((int32_t)a);
        }
    }
    return 1;
}

// Field has no destructor, so callers run this on their error paths too. The page list and the
// numbers in f.d stay usable afterwards, which rorlrd and rorlwr rely on.
void drop(roi_store *ps, Field &f)
{
    store_free(ps, f.d.data);
    f.d.data = nullptr;
}

int32_t delete_desc(ut_context *ctx, roi_store *ps, int32_t number)
{
    LfDesc key{};
    key.id = number;
    EntryBuf eb;
    return rorc2r(ctx, ps, 5, &key, &lf_id_bind, eb.b, 128, rorACT_DELETE);
}

// Inserts without replacing, so a caller changing a field deletes the old descriptor first. rorc2r
// answers 0 when the body outgrows 2010 bytes. A long list starts at byte 26, which leaves room
// for 496 words, or 2023680 bytes of field in scattered pages.
int32_t write_desc(ut_context *ctx, roi_store *ps, int32_t number, int32_t lflen, int16_t n, const uint8_t *data,
                   int32_t datalen)
{
    LfDesc d{number, lflen, n, datalen, const_cast<uint8_t *>(data)};
    EntryBuf eb;
    int32_t r = rorc2r(ctx, ps, 5, &d, &lf_bind, eb.b, 2016, rorACT_INSERT);
    return r == 0 ? rosTOOBIG : r;
}

// Stores the page list, as ranges of consecutive pages when that is shorter.
int32_t write_list(ut_context *ctx, roi_store *ps, int32_t number, int32_t lflen, const std::vector<int32_t> &pages)
{
    std::vector<int32_t> ranges;
    for (size_t i = 0; i < pages.size() && ranges.size() <= 512; i++) {
        // A page that follows the current last address moves it; otherwise a new pair starts with
        // both ends on that page. Three consecutive pages and a lone one take four words, no fewer
        // than the plain list; four consecutive and a lone one take four against five.
        if (!ranges.empty() && pages[i] == ranges.back() + PAGE) ranges.back() = pages[i];
        else { ranges.push_back(pages[i]); ranges.push_back(pages[i]); }
    }
    // The loop may have stopped early, and a list of more than 512 words may then cover just part
    // of the pages, so it must not be used.
    bool use_ranges = ranges.size() <= 512 && ranges.size() < pages.size();
    const std::vector<int32_t> &w = use_ranges ? ranges : pages;
    std::vector<uint8_t> data(4 * w.size());
    for (size_t i = 0; i < w.size(); i++) put_be32(&data[4 * i], (uint32_t)w[i]);
    int16_t n = use_ranges ? (int16_t)-(int)ranges.size() : (int16_t)pages.size();
    return write_desc(ctx, ps, number, lflen, n, data.data(), (int32_t)data.size());
}

int32_t take_page(ut_context *ctx, roi_store *ps, int32_t &addr)
{
    addr = page_alloc(ctx, ps);
    if (addr < 0 || !new_raw_page(ctx, ps, addr, 'w')) {
        if (ps->shadowing) roirll(ctx, ps);
        return rosNOSPACE;
    }
    return 1;
}

// Copies the part of [offset, offset + count) that falls into piece i into its page.
int32_t fill_piece(ut_context *ctx, roi_store *ps, int32_t addr, long i, long offset, long count,
                   const uint8_t *buf, bool fresh)
{
    // A write of 200 bytes at 4000 puts 80 bytes at the end of piece 0 and the other 120, from buf
    // + 80, at the start of piece 1. A piece that lies in a gap before the write has hi <= lo and
    // receives nothing.
    long lo = std::max(offset, i * PIECE), hi = std::min(offset + count, (i + 1) * PIECE);
    uint8_t *pg = fresh ? get_raw_page(ctx, ps, addr, 'w') : get_raw_page(ctx, ps, addr, 'w');
    if (!pg) return rosINVALID;
    if (hi > lo) std::memcpy(pg + 16 + (lo - i * PIECE), buf + (lo - offset), hi - lo);
    return 1;
}

}  // namespace

extern "C" {

int32_t rorltc(void) { return 1; }

int32_t rorlid(ut_context *ctx, roi_store *ps) { return ps ? roinid(ctx, ps) : 0; }

long rorlen(ut_context *ctx, roi_store *ps, int32_t number)
{
    if (!ps) return rosNULL;
    LfDesc d{};
    int32_t r = find_desc(ctx, ps, number, &lf_len_bind, d);
    return r == 1 ? d.lflen : r;
}

// Returns a status, not the number of bytes copied: a request past the end is cut without notice.
// A count of zero or less succeeds without looking the field up.
int32_t rorlrd(ut_context *ctx, roi_store *ps, int32_t number, long offset, long count, void *buffer)
{
    if (!ps) return rosNULL;
    if (count <= 0) return 1;
    Field f;
    int32_t r = read_field(ctx, ps, number, f);
    if (r != 1) { drop(ps, f); return r; }
    uint8_t *out = static_cast<uint8_t *>(buffer);
    if (f.d.n == 0) {
        if (offset < 0 || offset >= f.d.lflen) { drop(ps, f); return rosINVALID; }
        long c = std::min<long>(f.d.lflen - offset, count);
        c = std::min<long>(c, f.d.datalen - offset);
        if (c > 0 && f.d.data) std::memcpy(out, f.d.data + offset, c);
        drop(ps, f);
        return 1;
    }
    drop(ps, f);
    if (offset < 0 || offset > f.d.lflen) return rosTOOBIG;
    // The last page holds the field's end and whatever its slot held before: nothing past
    // the end is read.
    count = std::min<long>(count, f.d.lflen - offset);
    long done = 0;
    // Reading 4000 bytes at 5000 takes 3160 from byte 920 of page 1, then 840 from the start of
    // page 2.
    for (size_t i = offset / PIECE; i < f.pages.size() && done < count; i++) {
        uint8_t *pg = get_raw_page(ctx, ps, f.pages[i], 'r');
        if (!pg) return rosINVALID;
        long start = (offset + done) - (long)i * PIECE;
        long c = std::min<long>(PIECE - start, count - done);
        std::memcpy(out + done, pg + 16 + start, c);
        done += c;
    }
    return 1;
}

int32_t rorlwr(ut_context *ctx, roi_store *ps, int32_t number, long offset, long count, const void *buffer)
{
    if (!ps || number < 0 || offset < 0 || count < 0) return 0;
    const uint8_t *buf = static_cast<const uint8_t *>(buffer);
    long E = offset + count;
    // Keeps the end within the descriptor's int32 length, with room to round up to a whole page.
    if (E > INT32_MAX - PIECE) return rosTOOBIG;
    Field f;
    int32_t r = read_field(ctx, ps, number, f);
    if (r != 1 && r != rosNOTFOUND) { drop(ps, f); return r; }
    // A missing field has length -1, so it passes the inline test and max(E, L) gives E.
    long L = f.exists ? f.d.lflen : -1;
    bool inline_now = !f.exists || f.d.n == 0;
    // A field once kept in pages stays there however short the write, because its n is no longer
    // 0.
    if (E <= INLINE_MAX && L <= INLINE_MAX && inline_now) {
        long old = f.exists ? f.d.datalen : 0;
        long size = std::max(E, old);
        // Zeros fill a gap before offset: 100 old bytes and 50 new ones at 150 give 200 bytes,
        // with 100 to 149 zero.
        std::vector<uint8_t> data(size, 0);
        if (f.exists && f.d.data) std::memcpy(data.data(), f.d.data, std::min<long>(old, size));
        if (count) std::memcpy(data.data() + offset, buf, count);
        drop(ps, f);
        if (f.exists && (r = delete_desc(ctx, ps, number)) != 1) return r;
        return write_desc(ctx, ps, number, (int32_t)size, 0, data.data(), (int32_t)size);
    }
    // Pages needed to reach the end of the write, not of the field: E = 9000 needs 3. Pages past P
    // are kept as they are.
    long P = (E + PIECE - 1) / PIECE;
    std::vector<int32_t> pages = f.pages;
    if (f.exists && f.d.n == 0) {
        // An inline field moves into its first page.
        int32_t addr;
        if ((r = take_page(ctx, ps, addr)) != 1) { drop(ps, f); return r; }
        uint8_t *pg = get_raw_page(ctx, ps, addr, 'w');
        if (!pg) { drop(ps, f); return rosINVALID; }
        if (f.d.data) std::memcpy(pg + 16, f.d.data, std::min<long>(f.d.datalen, PIECE));
        pages.assign(1, addr);
    }
    drop(ps, f);
    for (long i = offset / PIECE; i < (long)pages.size() && i < P; i++)
        if ((r = fill_piece(ctx, ps, pages[i], i, offset, count, buf, false)) != 1) return r;
    // When offset lies beyond the last page, the pages in between are allocated as well, since the
    // list cannot mark a hole.
    while ((long)pages.size() < P) {
        int32_t addr;
        if ((r = take_page(ctx, ps, addr)) != 1) return r;
        pages.push_back(addr);
        if ((r = fill_piece(ctx, ps, addr, (long)pages.size() - 1, offset, count, buf, true)) != 1) return r;
    }
    // The descriptor is replaced after the page writes, so when one of those fails this function
    // has not yet deleted the old one.
    if (f.exists && (r = delete_desc(ctx, ps, number)) != 1) return r;
    return write_list(ctx, ps, number, (int32_t)std::max(E, L), pages);
}

int32_t rorlds(ut_context *ctx, roi_store *ps, int32_t number)
{
    if (!ps) return rosNULL;
    Field f;
    int32_t r = read_field(ctx, ps, number, f);
    drop(ps, f);
    if (r != 1) return r;
    for (size_t i = f.pages.size(); i-- > 0;) free_raw_page(ctx, ps, f.pages[i]);
    return delete_desc(ctx, ps, number);
}

// In the split form 8160 bytes under 2F and 100 under 2F + 1 make 8260. One missing half counts as
// zero, since a short field may have a tail alone.
long rorlen1(ut_context *ctx, roi_store *ps, int32_t number)
{
    long a = rorlen(ctx, ps, 2 * number), b = rorlen(ctx, ps, 2 * number + 1);
    if (a < 0 && b < 0) return rosNOTFOUND;
    return std::max(a, 0L) + std::max(b, 0L);
}

int32_t rorlr1(ut_context *ctx, roi_store *ps, int32_t number, long offset, long count, void *buffer)
{
    if (!ps) return rosNULL;
    long A = std::max(rorlen(ctx, ps, 2 * number), 0L), B = std::max(rorlen(ctx, ps, 2 * number + 1), 0L);
    if (offset > A + B) return 0;
    uint8_t *out = static_cast<uint8_t *>(buffer);
    // The read crosses from one half to the other: with 4080 bytes under 2F, 200 bytes at 4000
    // take 80 from it and 120 from the start of 2F + 1.
    if (offset < A) {
        long c = std::min(count, A - offset);
        int32_t r = rorlrd(ctx, ps, 2 * number, offset, c, out);
        if (r != 1 || c == count) return r;
        return rorlrd(ctx, ps, 2 * number + 1, 0, count - c, out + c);
    }
    return rorlrd(ctx, ps, 2 * number + 1, offset - A, count, out);
}

}  // extern "C"

namespace {

// Split form: places count bytes at offset O, the tail below 1920 bytes going to 2F + 1.
int32_t split_place(ut_context *ctx, roi_store *ps, int32_t number, long O, long count, const uint8_t *buf)
{
    // The field must end at O + count, and the caller must have removed an old tail, because
    // rorlwr would keep its bytes past T. 5000 bytes at 0 give T = 920: 4080 go to 2F and 920 to
    // 2F + 1.
    long T = (O + count) % PIECE;
    if (T == 0 || T >= INLINE_MAX) return rorlwr(ctx, ps, 2 * number, O, count, buf);
    // The new bytes start inside the tail. 50 bytes at 4100 give T = 70: an empty write at 4080
    // brings 2F up to the page boundary, and the tail gets 20 zeros before the 50 bytes.
    if (count < T) {
        int32_t r = rorlwr(ctx, ps, 2 * number, O + count - T, 0, buf);
        if (r != 1) return r;
        std::vector<uint8_t> tail(T, 0);
        std::memcpy(tail.data() + T - count, buf, count);
        return rorlwr(ctx, ps, 2 * number + 1, 0, T, tail.data());
    }
    int32_t r = count > T ? rorlwr(ctx, ps, 2 * number, O, count - T, buf) : 1;
    if (r != 1) return r;
    return rorlwr(ctx, ps, 2 * number + 1, 0, T, buf + count - T);
}

int32_t split_write(ut_context *ctx, roi_store *ps, int32_t number, long offset, long count, const uint8_t *buf)
{
    long A = std::max(rorlen(ctx, ps, 2 * number), 0L);
    // 2F ends in mid-page when its last page holds 1920 bytes or more. Rounding up counts that
    // whole page as its own, so a write into it goes to 2F.
    A = (A + PIECE - 1) / PIECE * PIECE;
    long B = std::max(rorlen(ctx, ps, 2 * number + 1), 0L);
    long end = offset + count;
    if (offset >= A) {
        // The tail is rebuilt in memory, because growth may move it from 2F + 1 into 2F. With A =
        // 4080 and a tail of 100, writing 50 bytes at 4200 makes a tail of 170: old bytes, 20
        // zeros, new bytes.
        std::vector<uint8_t> tail(PIECE, 0);
        if (B > 0) {
            int32_t r = rorlrd(ctx, ps, 2 * number + 1, 0, std::min<long>(B, PIECE), tail.data());
            if (r != 1) return r;
            rorlds(ctx, ps, 2 * number + 1);
        }
        // The write runs past the tail's page, so the old tail first becomes a whole page of 2F
        // and the new bytes are laid over it.
        if (end > A + PIECE) {
            int32_t r = rorlwr(ctx, ps, 2 * number, A, PIECE, tail.data());
            if (r != 1) return r;
            return split_place(ctx, ps, number, offset, count, buf);
        }
        std::memcpy(tail.data() + (offset - A), buf, count);
        return split_place(ctx, ps, number, A, std::max(B, end - A), tail.data());
    }
    if (end <= A) return rorlwr(ctx, ps, 2 * number, offset, count, buf);
    // The write ends inside the old tail. rorlwr keeps the bytes after it, so the tail must not be
    // deleted here.
    if (end <= A + B) {
        int32_t r = rorlwr(ctx, ps, 2 * number, offset, A - offset, buf);
        if (r != 1) return r;
        return rorlwr(ctx, ps, 2 * number + 1, 0, end - A, buf + (A - offset));
    }
    // The new bytes cover the old tail entirely. Left in place, it would still be counted by
    // rorlen1 when the new end needs no tail.
    if (B > 0) rorlds(ctx, ps, 2 * number + 1);
    return split_place(ctx, ps, number, offset, count, buf);
}

// Field F is descriptor F in the plain form but 2F and 2F + 1 in the split one, so the calls below
// must agree on this test to reach the same data.
bool split_form(const ros_store *st) { return st->file_vsn >= st->lf_threshold || st->file_vsn == 0x2100000; }

int32_t file_backend(ros_store *st)
{
    if ((st->flags & 3) == rosBE_FILE && st->pfs) return 1;
    st->status = rosBADTYPE;
    return rosBADTYPE;
}

// On the database the table name chooses the long-field table: the text values live in
// ROSTFDESC, every other name (and none) means the binary table ROSLFDESC.
const char *lf_table(const char *table) { return table && *table ? table : "ROSLFDESC"; }
int lf_binary(const char *table) { return table && strcasecmp(table, "ROSTFDESC") == 0 ? 0 : 1; }

// Puts the layer's own code into detail under one general status and hands r through. Anything but
// 1 counts as a failure, which is why roslen passes negative lengths alone.
int32_t record(ros_store *st, int32_t r)
{
    if (r != 1) {
        st->status = rosFILEERR;
        st->detail = r;
    }
    return r;
}

}  // namespace

extern "C" {

int32_t roslid(ut_context *ctx, ros_store *st, const char *table, void *)
{
    if (!st) return rosNULL;
    if (db::is_database(st)) return roblid(ctx, st, lf_table(table));
    if (int32_t b = file_backend(st); b != 1) return b;
    return rorlid(ctx, st->pfs);
}

int32_t roslds(ut_context *ctx, ros_store *st, const char *table, int module, int32_t number)
{
    if (!st) return rosNULL;
    if (db::is_database(st)) return roblds(ctx, st, lf_table(table), module, number);
    if (int32_t b = file_backend(st); b != 1) return b;
    if (!split_form(st)) return record(st, rorlds(ctx, st->pfs, number));
    // An absent half is skipped, so a field with neither half gives 1. A failure on the first half
    // does not stop the second from being deleted, and the first failure is the one reported.
    int32_t r = 1;
    if (rorlen(ctx, st->pfs, 2 * number) >= 0) r = rorlds(ctx, st->pfs, 2 * number);
    if (rorlen(ctx, st->pfs, 2 * number + 1) >= 0) {
        int32_t r2 = rorlds(ctx, st->pfs, 2 * number + 1);
        if (r == 1) r = r2;
    }
    return record(st, r);
}

int32_t roslrd(ut_context *ctx, ros_store *st, const char *table, int module, int32_t number, long offset, long count,
               void *buffer, void *)
{
    if (!st) return rosNULL;
    if (db::is_database(st))
        return roblrd(ctx, st, lf_table(table), module, number, offset, count, buffer, lf_binary(table));
    if (int32_t b = file_backend(st); b != 1) return b;
    return record(st, split_form(st) ? rorlr1(ctx, st->pfs, number, offset, count, buffer)
                                     : rorlrd(ctx, st->pfs, number, offset, count, buffer));
}

int32_t roslwr(ut_context *ctx, ros_store *st, const char *table, int module, int32_t number, long offset, long count,
               const void *buffer, void *)
{
    if (!st) return rosNULL;
    if (db::is_database(st))
        return roblwr(ctx, st, lf_table(table), module, number, offset, count, buffer, lf_binary(table));
    if (int32_t b = file_backend(st); b != 1) return b;
    const uint8_t *buf = static_cast<const uint8_t *>(buffer);
    return record(st, split_form(st) ? split_write(ctx, st->pfs, number, offset, count, buf)
                                     : rorlwr(ctx, st->pfs, number, offset, count, buf));
}

long roslen(ut_context *ctx, ros_store *st, const char *table, int module, int32_t number)
{
    if (!st) return rosNULL;
    if (db::is_database(st)) return roblen(ctx, st, lf_table(table), module, number);
    if (int32_t b = file_backend(st); b != 1) return b;
    long n = split_form(st) ? rorlen1(ctx, st->pfs, number) : rorlen(ctx, st->pfs, number);
    if (n < 0) record(st, (int32_t)n);
    return n;
}

// The most a fragment read appends: the script reader's long-value buffer.
constexpr long FRAGMENT_MAX = 16384;

// Copies a marked fragment of a file into *buffer, which must hold FRAGMENT_MAX + 1 bytes, the
// last for the zero. A reference that cannot be used or opened also returns 1, with the length
// left at 0.
int32_t roslur(ut_context *, ros_store *, const char *ref, long *length, char **buffer, void *)
{
    if (length) *length = 0;
    if (!ref || std::strlen(ref) < 6 || !buffer || !*buffer) return 1;
    // Skips the six characters of the prefix: "@FRAG=(a.txt) main" ends up as file a.txt and name
    // main.
    std::string rest(ref + 6);
    size_t eol = rest.find_first_of("\r\n");
    for (size_t i = 0; i < std::min(eol, rest.size()); i++)
        if (rest[i] == '(' || rest[i] == ')') rest[i] = ' ';
    if (eol != std::string::npos) rest.resize(eol);
    // A path in parentheses, as in "@FRAG=(file) name", leaves blanks before the path.
    rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));
    size_t blank = rest.find(' ');
    std::string file = rest.substr(0, blank), name = blank == std::string::npos ? "" : rest.substr(blank + 1);
    name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    FILE *in = std::fopen(file.c_str(), "r");
    if (!in) return 1;
    char marker[300];
    std::snprintf(marker, sizeof marker, "/*CBEG(\"%s\")*/", name.c_str());
    char line[258];
    bool inside = false;
    long total = 0;
    char *out = *buffer;
    // fgets hands over at most 257 characters, so a longer line comes in pieces, and the markers
    // are matched at the start of a piece.
    while (std::fgets(line, sizeof line, in)) {
        if (!inside) {
            inside = std::strncmp(line, marker, std::strlen(marker)) == 0;
            continue;
        }
        if (std::strncmp(line, "/*CEND*/", 8) == 0) break;
        // The script reader hands a buffer of one long value's worth; a longer fragment is cut.
        size_t n = std::min<size_t>(std::strlen(line), (size_t)(FRAGMENT_MAX - total));
        std::memcpy(out + total, line, n);
        total += n;
        out[total] = 0;
        tracef(":%s", line);
        if (total >= FRAGMENT_MAX) break;
    }
    std::fclose(in);
    if (length) *length = total;
    tracef("roslur: objname=%s\n", file.c_str());
    return 1;
}

}  // extern "C"
