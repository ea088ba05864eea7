// Record transfer of the database back end: fetch, insert, update and delete of record lists
// one statement execution per record, and the array forms that move many rows per round trip
// through column arrays taken from the handle's fetch cache.
//
// Design notes:
//  1. Array statements live in the descriptor cache (kinds 100 fetch, 101 insert, 103 delete)
//     under "table.descriptor", parsed and bound once. An entry is reused only for the same
//     descriptor (address and a signature of its fields, since a freed descriptor's address
//     may come back for another layout), the same query descriptor and predicates and the same
//     rows per round trip; a predicate whose value moved is bound again.
//  2. Column arrays come from the fetch cache, which every new entry resets: they hold data only
//     during one operation, which is all an operation needs.
//  3. The call interface's array bind has one element width per column, so a batch that holds
//     long values moves one record per round trip, each with its own width.
//
// Entry points: robfet, robaft, robins, robupd, robdel, robaif, robadl, robcfd, robcnw, robcrg,
// robcfr, robdfn and ros::db::column_transfer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db_backend.h"

using namespace ros;

namespace {

struct StmtEntry {
    char key[64];
    const rosStrcD *bd;
    uint32_t signature;
    int capacity;
    upi_column_descriptor *cols;
    int ncols;
    const rosQDesc *qd;
    uint8_t npreds;
    int nfields;
    int rows;
    const char *pcol[4];
    uint8_t pcmp[4], pbool[4];
    const void *pval[4];
    int16_t plen[4];
    int uses;
    int cursor;
    uint8_t *index;     // field number per column, ended by 255
    int position0;      // positional number of the first bound column, less one
};


bool is_long(uint32_t t) { return t == rosTYPE_LTEXTP || t == rosTYPE_LBINARYP; }

// Integer fields are fetched as 8-byte signed integers and cut to the field's size, so that
// unsigned values above the signed range and signed values in unsigned fields both arrive as
// their bits.
bool is_integer(uint32_t t)
{
    return t <= rosTYPE_SB4 || t == rosTYPE_LFID || t == rosTYPE_TFID;
}
int fetch_type(uint32_t t) { return is_integer(t) ? UPI_INTEGER : db::external_type(t); }

// Fetch buffers end in one 8-byte slot per field for the integers.
size_t scratch_at(const rosStrcD *bd, int i) { return ((bd->sdnbytes + 7) & ~7u) + 8 * (size_t)i; }
size_t fetch_buffer_size(const rosStrcD *bd) { return scratch_at(bd, bd->sdnflds); }

// A long value is fetched this many bytes at a time.
constexpr int long_piece = 16384;

// Width of a field's value buffer (single defines) or column element (array forms); the
// server's description of the column narrows text and raw widths.
int field_width(ut_context *ctx, ros_store *st, const rosStrcD *bd, const rosFldD &f, int cursor, int position,
                bool array)
{
    uint32_t t = db::type_of(f);
    int size = 0;
    int16_t stype = 0;
    auto describe = [&]() { return cursor && upidsc(db::area(st), cursor, position, &size, &stype, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr) == 0; };
    switch (t) {
    case rosTYPE_TEXTARR: return (int)textarr_room(bd, f);
    case rosTYPE_TEXTP: case rosTYPE_DATEP: {
        int w = t == rosTYPE_DATEP ? 18 : robtxs(ctx, st, f);
        if (describe() && (stype == 1 || stype == 5 || stype == 12 || stype == 96)) {
            int server = stype == 12 ? 18 : size + 1;
            if (server < w) w = server;
        }
        return w;
    }
    case rosTYPE_BINARYP: case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: {
        int w = 2000;
        if (describe() && (stype == 23 || stype == 8) && size > 0) w = array ? (size + 3) & ~3 : size;
        if (array && w >= 256) w = 252;
        return w + 2;
    }
    case rosTYPE_LTEXTP: case rosTYPE_LBINARYP: return long_piece;
    case rosTYPE_OBJARRP: case rosTYPE_OBJP: return 0;
    default: return is_integer(t) && cursor ? 8 : rorsizemap[type_index(t)];
    }
}

// A new block holding n bytes and a terminating zero.
void *block_of(ut_context *ctx, ros_store *st, const void *src, size_t n)
{
    char *b = static_cast<char *>(rosmal(ctx, st, n + 1));
    if (!b) return nullptr;
    std::memcpy(b, src, n);
    b[n] = 0;
    return b;
}

// A long value that did not fit its fetch buffer, read whole from the cursor's current row
// piece by piece (its length field may be missing or wrong, so the pieces decide).
void *whole_long_value(ut_context *ctx, ros_store *st, int cursor, int position, uint32_t t)
{
    std::vector<uint8_t> value;
    for (;;) {
        const size_t at = value.size();
        value.resize(at + long_piece);
        int got = 0;
        int r = upiflg(db::area(st), cursor, position, value.data() + at, long_piece, db::external_type(t), &got,
                       (int)at);
        if (r == UPI_NO_DATA) got = 0;
        else if (r) {
            roberr(ctx, st, "upiflg", "(hostP,cursor)", r);
            return nullptr;
        }
        value.resize(at + (size_t)got);
        if (got < long_piece) break;
    }
    return block_of(ctx, st, value.data(), value.size());
}

void clear_inline(uint8_t *p, uint32_t t, long width)
{
    switch (t) {
    case rosTYPE_TEXTARR: std::memset(p, 0, (size_t)width); break;
    case rosTYPE_ZQNDATE: std::memset(p, 0, 7); break;
    default: std::memset(p, 0, rorsizemap[type_index(t)]); break;
    }
}

// One fetched value (data of the external form, its indicator and returned length) into the
// field of a new record.
bool take_value(ut_context *ctx, ros_store *st, const rosFldD &f, const uint8_t *data, int16_t ind, long length,
                long width, uint8_t *rec)
{
    uint32_t t = db::type_of(f);
    uint8_t *at = rec + f.fdoffs;
    void *block = nullptr;
    switch (t) {
    case rosTYPE_TEXTP: case rosTYPE_DATEP:
        if (ind == -1 || !data[0]) return true;
        block = block_of(ctx, st, data, strnlen(reinterpret_cast<const char *>(data), (size_t)width));
        break;
    case rosTYPE_BINARYP: {
        long n = data[0] | (data[1] << 8);
        if (ind == -1 || n == 0) return true;
        block = block_of(ctx, st, data + 2, (size_t)n);
        break;
    }
    case rosTYPE_VARCHARP: case rosTYPE_VARCBIN:
        if (ind == -1) return true;
        block = block_of(ctx, st, data, (size_t)(data[0] | (data[1] << 8)) + 2);
        break;
    case rosTYPE_LTEXTP: case rosTYPE_LBINARYP:
        if (ind == -1 || length <= 0) return true;
        block = block_of(ctx, st, data, (size_t)(length < width ? length : width));
        break;
    case rosTYPE_OBJARRP: case rosTYPE_OBJP: return true;
    default:
        if (ind == -1) clear_inline(at, t, width);
        else if (is_integer(t)) std::memcpy(at, data, rorsizemap[type_index(t)]);
        else std::memcpy(at, data, (size_t)width);
        return true;
    }
    if (!block) return false;
    set_ptr(at, 0, block);
    return true;
}

StmtEntry *robcfd(ut_context *ctx, ros_store *st, int kind, const std::string &key, const rosStrcD *bd,
                      const rosQDesc *qd, int rows, const char *prefix)
{
    TableEntry *te = table_find(ctx, st->cache, kind, key.c_str());
    if (!te) return nullptr;
    StmtEntry *e = static_cast<StmtEntry *>(te->ptr);
    // A query descriptor of more than 4 predicates is not kept, so its entry is never reused.
    int np = qd ? qd->qdnpreds : 0;
    bool usable = np <= 4 && e->bd == bd && e->signature == db::signature(bd) && e->qd == qd && e->npreds == np &&
                  e->rows == rows;
    for (int i = 0; usable && i < np; i++) {
        const rosQPred &p = qd->qdpredsP[i];
        if (!p.qdcolnmP || !e->pcol[i] || std::strcmp(p.qdcolnmP, e->pcol[i]) != 0 || p.qdcompop != e->pcmp[i] ||
            p.qdboolop != e->pbool[i]) {
            usable = false;
        } else if (p.qdvalueP != e->pval[i] || p.qdvallen != e->plen[i]) {
            if (p.qdcompop != 0 && p.qdcompop != 8 && p.qdcompop != 9 &&
                robbq1(ctx, st, p, i + 1, e->cursor, prefix) != 1) {
                usable = false;
            } else {
                e->pval[i] = p.qdvalueP;
                e->plen[i] = p.qdvallen;
            }
        }
    }
    if (usable) {
        e->uses++;
        return e;
    }
    table_remove(ctx, st->cache, kind, key.c_str());
    robcfr(ctx, st, e);
    return nullptr;
}

StmtEntry *robcnw(ut_context *ctx, ros_store *st, const std::string &key, const rosStrcD *bd, const rosQDesc *qd,
                     int rows)
{
    StmtEntry *e = static_cast<StmtEntry *>(rosmal(ctx, st, sizeof(StmtEntry)));
    if (!e) return nullptr;
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    std::snprintf(e->key, sizeof e->key, "%s", key.c_str());
    e->bd = bd;
    e->signature = db::signature(bd);
    e->capacity = st->arraysize > 2 ? (int)st->arraysize : 2;
    if (qd && qd->qdnpreds <= 4) {
        e->qd = qd;
        e->npreds = qd->qdnpreds;
        for (int i = 0; i < qd->qdnpreds; i++) {
            const rosQPred &p = qd->qdpredsP[i];
            e->pcol[i] = p.qdcolnmP;
            e->pcmp[i] = p.qdcompop;
            e->pbool[i] = p.qdboolop;
            e->pval[i] = p.qdvalueP;
            e->plen[i] = p.qdvallen;
        }
    }
    e->rows = rows;
    e->cursor = -1;
    return e;
}

void robcrg(ut_context *ctx, ros_store *st, int kind, const std::string &key, StmtEntry *e)
{
    if (!table_add(ctx, st->cache, kind, key.c_str(), 0, e)) robcfr(ctx, st, e);
}


// Builds the column descriptors of an entry over its first nfields fields: kind 2 defines
// them for an array fetch, kind 1 binds them for an array insert or delete.
int32_t robcol(ut_context *ctx, ros_store *st, StmtEntry *e, int nfields, int rows, int kind)
{
    const rosStrcD *bd = e->bd;
    db::cache_reset(st);
    e->index = static_cast<uint8_t *>(rosmal(ctx, st, (size_t)bd->sdnflds + 1));
    e->cols = static_cast<upi_column_descriptor *>(rosmal(ctx, st, sizeof(upi_column_descriptor) * (bd->sdnflds + 1)));
    if (!e->index || !e->cols) return 0;
    std::memset(static_cast<void *>(e->cols), 0, sizeof(upi_column_descriptor) * (bd->sdnflds + 1));
    int n = 0;
    for (int i = 0; i < nfields && i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (db::skipped(f)) continue;
        upi_column_descriptor &c = e->cols[n];
        c.element_width = field_width(ctx, st, bd, f, kind == 2 ? e->cursor : 0, n + 1, true);
        c.type = (int16_t)(kind == 2 ? fetch_type(db::type_of(f)) : db::external_type(f.fdtype));
        c.data = db::cache_take(st, (uint32_t)(rows * (c.element_width ? c.element_width : 1)));
        c.indicators = static_cast<int16_t *>(rosmal(ctx, st, sizeof(int16_t) * rows));
        c.lengths = static_cast<uint16_t *>(rosmal(ctx, st, sizeof(uint16_t) * rows));
        c.return_codes = static_cast<uint16_t *>(rosmal(ctx, st, sizeof(uint16_t) * rows));
        e->index[n] = (uint8_t)i;
        e->ncols = ++n;
        if (!c.data || !c.indicators || !c.lengths || !c.return_codes) return 0;
        std::memset(c.indicators, 0, sizeof(int16_t) * rows);
        for (int r = 0; r < rows; r++) c.lengths[r] = (uint16_t)c.element_width;
    }
    e->index[n] = 255;
    int r = 0;
    if (kind == 2) {
        r = upiad1(db::area(st), e->cursor, n, e->cols);
    } else {
        for (int k = 0; k < n && !r; k++) {
            const upi_column_descriptor &c = e->cols[k];
            r = upibna(db::area(st), e->cursor, e->position0 + k + 1, c.data, c.element_width, c.type, c.indicators, 0,
                       nullptr);
        }
    }
    if (r) {
        roberr(ctx, st, kind == 2 ? "upiad1" : "upiab1", "(hostP,cursor)", r);
        return 0;
    }
    return 1;
}

// Packs one record into row r of the entry's column arrays; false when a long value's width
// changed and the columns had to be bound again, which failed.
bool pack(ut_context *ctx, ros_store *st, StmtEntry *e, const void *rec, int r)
{
    const rosStrcD *bd = e->bd;
    const uint8_t *base = static_cast<const uint8_t *>(rec);
    bool rebind = false;
    for (int k = 0; k < e->ncols; k++) {
        upi_column_descriptor &c = e->cols[k];
        const rosFldD &f = bd->sdfldsP[e->index[k]];
        uint32_t t = db::type_of(f);
        const uint8_t *at = base + f.fdoffs;
        uint8_t *slot = static_cast<uint8_t *>(c.data) + (size_t)r * c.element_width;
        c.indicators[r] = 0;
        switch (t) {
        case rosTYPE_TEXTP: case rosTYPE_DATEP: {
            const char *text = static_cast<const char *>(get_ptr(at, 0));
            if (!text) { c.indicators[r] = -1; break; }
            size_t n = strnlen(text, (size_t)c.element_width - 1);
            std::memcpy(slot, text, n);
            slot[n] = 0;
            break;
        }
        case rosTYPE_BINARYP: {
            const uint8_t *v = static_cast<const uint8_t *>(get_ptr(at, 0));
            long n = rorbfl(ctx, bd, rec, e->index[k]);
            if (!v) { c.indicators[r] = -1; break; }
            if (n > c.element_width - 2) n = c.element_width - 2;
            slot[0] = (uint8_t)n;
            slot[1] = (uint8_t)(n >> 8);
            std::memcpy(slot + 2, v, (size_t)n);
            break;
        }
        case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: {
            const uint8_t *v = static_cast<const uint8_t *>(get_ptr(at, 0));
            if (!v) { c.indicators[r] = -1; break; }
            long n = (v[0] | (v[1] << 8)) + 2;
            std::memcpy(slot, v, (size_t)(n < c.element_width ? n : c.element_width));
            break;
        }
        case rosTYPE_LTEXTP: case rosTYPE_LBINARYP: {
            const uint8_t *v = static_cast<const uint8_t *>(get_ptr(at, 0));
            long n = v ? rorbfl(ctx, bd, rec, e->index[k]) : 0;
            if (!v || n <= 0) { c.indicators[r] = -1; break; }
            if (n != c.element_width || c.data != v) {
                // The column follows the value: its data array is the value itself, its
                // width the value's length (batches with long values hold one record).
                c.element_width = (int32_t)n;
                c.lengths[r] = (uint16_t)(n > 65535 ? 65535 : n);
                c.data = const_cast<uint8_t *>(v);
                rebind = true;
            }
            break;
        }
        case rosTYPE_TEXTCHAR:
            if (!*at) c.indicators[r] = -1;
            else *slot = *at;
            break;
        case rosTYPE_TEXTARR:
            std::memcpy(slot, at, (size_t)c.element_width);
            slot[c.element_width - 1] = 0;
            break;
        case rosTYPE_ZQNDATE:
            if (db::no_date(at)) c.indicators[r] = -1;
            else std::memcpy(slot, at, (size_t)c.element_width);
            break;
        case rosTYPE_OBJARRP: case rosTYPE_OBJP: break;
        default: std::memcpy(slot, at, (size_t)c.element_width); break;
        }
    }
    if (!rebind) return true;
    for (int k = 0; k < e->ncols; k++) {
        const upi_column_descriptor &c = e->cols[k];
        if (int rc = upibna(db::area(st), e->cursor, e->position0 + k + 1, c.data, c.element_width, c.type,
                            c.indicators, 0, nullptr)) {
            roberr(ctx, st, "upiab1", "(hostP,cursor)", rc);
            return false;
        }
    }
    return true;
}

rosRArr *grow(ut_context *ctx, ros_store *st, rosRArr *list, long room)
{
    return static_cast<rosRArr *>(rosmrl(ctx, st, list, sizeof(rosRArr) + sizeof(void *) * (size_t)(room + 1)));
}

rosRArr *new_list(ut_context *ctx, ros_store *st, long room)
{
    rosRArr *l = static_cast<rosRArr *>(rosmal(ctx, st, sizeof(rosRArr) + sizeof(void *) * (size_t)(room + 1)));
    if (l) l->count = 0;
    return l;
}

int bound_predicates(const rosQDesc *qd)
{
    int k = 0;
    for (int i = 0; qd && i < qd->qdnpreds; i++)
        if (qd->qdpredsP[i].qdcompop != 0 && qd->qdpredsP[i].qdcompop != 8) k++;
    return k;
}

}  // namespace

namespace ros::db {

uint32_t signature(const rosStrcD *bd)
{
    uint32_t h = 2166136261u ^ bd->sdnflds ^ (bd->sdnbytes << 16);
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        for (uint32_t w : {(uint32_t)f.fdoffs, f.fdtype, f.fdmaxl, f.fdmask}) h = (h ^ w) * 16777619u;
        for (const char *p = f.fdnameP; p && *p; p++) h = (h ^ (uint8_t)*p) * 16777619u;
    }
    return h;
}

// The cache name of an array statement: the table and the descriptor's address, in full (a
// longer table name must not meet another one's statement).
std::string cache_key(const char *table, const rosStrcD *bd)
{
    char id[32];
    std::snprintf(id, sizeof id, ".%lX", (unsigned long)(uintptr_t)bd);
    return std::string(table ? table : "") + id;
}


int32_t column_transfer(ut_context *ctx, ros_store *st, const void *src, int nfields, const rosStrcD *bd, void *dst,
                        int16_t *ind, int cursor)
{
    const uint8_t *s = static_cast<const uint8_t *>(src);
    int n = 0;
    for (int i = 0; i < nfields && i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (skipped(f)) continue;
        uint32_t t = type_of(f);
        const uint8_t *data = s + f.fdoffs;
        long width = t == rosTYPE_TEXTARR ? textarr_room(bd, f) : rorsizemap[type_index(t)];
        long length = 0;
        if (is_integer(t)) data = s + scratch_at(bd, i);
        if (is_pointer_type(t)) {
            data = static_cast<const uint8_t *>(get_ptr(s, f.fdoffs));
            // A long value's length is the field its maxl names; an integer field was fetched
            // into its scratch slot, not into the record's place.
            if (is_long(t)) {
                const uint32_t at = f.fdmaxl;
                if (at < (uint32_t)bd->sdnflds && is_integer(type_of(bd->sdfldsP[at]))) {
                    int64_t fetched = 0;
                    std::memcpy(&fetched, s + scratch_at(bd, (int)at), sizeof fetched);
                    length = (long)fetched;
                } else {
                    length = rorbfl(ctx, bd, src, i);
                }
            }
            width = is_long(t) ? long_piece : 65535;
        }
        // The server cut a long value to its buffer (its indicator holds the whole length).
        if (is_long(t) && ind[n] != -1 && (ind[n] > 0 || length > long_piece)) {
            if (!cursor) {
                roberr(ctx, st, "upifch", "(hostP,cursor)", UPI_TRUNCATED);
                return 0;
            }
            void *whole = whole_long_value(ctx, st, cursor, n + 1, t);
            if (!whole) return 0;
            set_ptr(static_cast<uint8_t *>(dst), f.fdoffs, whole);
            n++;
            continue;
        }
        if (!take_value(ctx, st, f, data, ind[n], length, width, static_cast<uint8_t *>(dst))) return rosNOMEM;
        n++;
    }
    return 1;
}

}  // namespace ros::db

int32_t robdfn(ut_context *ctx, ros_store *st, void *buf, const rosStrcD *bd, int cursor, int16_t *ind)
{
    uint8_t *base = static_cast<uint8_t *>(buf);
    int n = 0;
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (db::skipped(f)) continue;
        n++;
        uint32_t t = db::type_of(f);
        if (t == rosTYPE_OBJARRP || t == rosTYPE_OBJP) continue;
        int size = field_width(ctx, st, bd, f, cursor, n, false);
        void *at = is_integer(t) ? base + scratch_at(bd, i) : base + f.fdoffs;
        if (is_pointer_type(t)) {
            at = rosmal(ctx, st, (size_t)size + 1);
            if (!at) return rosNOMEM;
            std::memset(at, 0, (size_t)size + 1);
            set_ptr(base, f.fdoffs, at);
        }
        int r = upidfn(db::area(st), cursor, n, at, size, fetch_type(t), &ind[n - 1]);
        if (r) {
            char col[16];
            std::snprintf(col, sizeof col, "COL=%.3d", n);
            roberr(ctx, st, "upidfn", col, r);
            return 0;
        }
    }
    return 1;
}

static int32_t robfch(ut_context *ctx, ros_store *st, int cursor, void **slot, const rosStrcD *bd, void *buf,
                      int16_t *ind)
{
    st->round_trips++;
    int r = upifch(db::area(st), cursor);
    if (r) {
        if (r != UPI_NO_DATA) roberr(ctx, st, "upifch", "(hostP,cursor)", r);
        return 0;
    }
    if (!*slot) {
        *slot = rosmal(ctx, st, bd->sdnbytes);
        if (!*slot) return rosNOMEM;
        std::memset(*slot, 0, bd->sdnbytes);
    }
    return db::column_transfer(ctx, st, buf, bd->sdnflds, bd, *slot, ind, cursor);
}

int32_t robfet(ut_context *ctx, ros_store *st, const char *table, rosRArr **out, const rosStrcD *bd, const rosQDesc *qd)
{
    *out = nullptr;
    if (!bd || !qd) return rosBADARG;
    db::clear_error(st);
    int cursor = robssel(ctx, st, qd, table, bd, 0, 0);
    if (!cursor) return 0;
    int32_t result = robbqv(ctx, st, qd, cursor, ":B");
    rosRArr *list = new_list(ctx, st, 32);
    long room = 32;
    int16_t *ind = static_cast<int16_t *>(rosmal(ctx, st, sizeof(int16_t) * (bd->sdnflds + 1)));
    void *buf = rosmal(ctx, st, fetch_buffer_size(bd));
    if (!list || !ind || !buf) result = rosNOMEM;
    if (buf) std::memset(buf, 0, fetch_buffer_size(bd));
    if (result == 1) result = robdfn(ctx, st, buf, bd, cursor, ind);
    if (result == 1) result = robexe(ctx, st, cursor) ? 1 : 0;
    while (result == 1) {
        if (list->count == room) {
            rosRArr *g = grow(ctx, st, list, room * 2);
            if (!g) break;
            list = g;
            room *= 2;
        }
        list->recP[list->count] = nullptr;
        int32_t r = robfch(ctx, st, cursor, &list->recP[list->count], bd, buf, ind);
        if (list->recP[list->count]) list->count++;
        if (r != 1) break;
    }
    robcls(ctx, st, cursor);
    if (buf) rosmof(ctx, st, buf, bd);
    rosmfr(ctx, st, ind);
    if (!list || list->count == 0) {
        rosmfr(ctx, st, list);
        return result == 1 ? rosNOTFOUND : result;
    }
    *out = list;
    return 1;
}

int32_t robaft(ut_context *ctx, ros_store *st, const char *table, rosRArr **out, const rosStrcD *bd,
               const rosQDesc *qd, int rows, int for_update, int wait)
{
    *out = nullptr;
    if (!bd || !qd || rows <= 0 || (uint32_t)rows > st->arraysize || st->fetchsize == 0) return rosBADARG;
    const std::string key = db::cache_key(table, bd);
    StmtEntry *e = robcfd(ctx, st, robKIND_AFETCH, key, bd, qd, rows, ":B");
    if (!e) {
        e = robcnw(ctx, st, key, bd, qd, rows);
        if (!e) return rosNOMEM;
        e->cursor = robssel(ctx, st, qd, table, bd, for_update, wait);
        if (!e->cursor) {
            robcfr(ctx, st, e);
            return 0;
        }
        if (robbqv(ctx, st, qd, e->cursor, ":B") != 1) {
            robcfr(ctx, st, e);
            return rosNOTFOUND;
        }
        if (robcol(ctx, st, e, bd->sdnflds, rows, 2) != 1) {
            robcfr(ctx, st, e);
            return 0;
        }
        e->nfields = bd->sdnflds;
        robcrg(ctx, st, robKIND_AFETCH, key, e);
    }
    db::clear_error(st);
    if (e->cursor <= 0) return rosINVALID;
    rosRArr *list = new_list(ctx, st, rows);
    long room = rows;
    if (!list) return rosNOMEM;
    if (!robexe(ctx, st, e->cursor)) {
        rosmfr(ctx, st, list);
        return rosNOTFOUND;
    }
    int32_t result = 1;
    while (true) {
        for (int k = 0; k < e->ncols; k++)
            for (int r = 0; r < rows; r++) e->cols[k].return_codes[r] = UPI_NO_DATA;
        int32_t number = 0;
        robafc(ctx, st, e->cursor, rows, &number);
        int got = 0;
        for (int r = 0; r < rows && e->ncols; r++) {
            if (e->cols[0].return_codes[r] == UPI_NO_DATA) break;
            if (list->count + got >= room) {
                // Doubling keeps a large fetch from copying the list once per round trip.
                rosRArr *g = grow(ctx, st, list, room * 2);
                if (!g) { result = rosNOREALLOC; break; }
                list = g;
                room *= 2;
            }
            void *rec = rosmal(ctx, st, bd->sdnbytes);
            if (!rec) { result = rosNOMEM; break; }
            std::memset(rec, 0, bd->sdnbytes);
            list->recP[list->count + got] = rec;
            got++;
            for (int k = 0; k < e->ncols; k++) {
                const upi_column_descriptor &c = e->cols[k];
                const rosFldD &f = bd->sdfldsP[e->index[k]];
                const uint8_t *data = static_cast<const uint8_t *>(c.data) + (size_t)r * c.element_width;
                // Only the last row of a round trip can be read again piece by piece, so a cut
                // long value here fails the fetch rather than coming back short.
                if (is_long(db::type_of(f)) && c.indicators[r] > 0) {
                    roberr(ctx, st, "upifcn", "(hostP,cursor)", UPI_TRUNCATED);
                    result = 0;
                    break;
                }
                if (!take_value(ctx, st, f, data, c.indicators[r], c.lengths[r], c.element_width,
                                static_cast<uint8_t *>(rec))) {
                    result = rosNOMEM;
                    break;
                }
            }
            if (result != 1) break;
        }
        list->count += got;
        if (result != 1 || number == UPI_NO_DATA) break;
        if (number != 0) {
            roberr(ctx, st, "upifcn", "(hostP,cursor)", number);
            break;
        }
    }
    if (list->count == 0 || result != 1) {
        rosmaf(ctx, st, list, bd);
        return result == 1 ? rosNOTFOUND : result;
    }
    *out = list;
    return 1;
}

int32_t robins(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, const rosQDesc *qd)
{
    if (!bd || !arr) return rosBADARG;
    db::clear_error(st);
    int cursor = robsins(ctx, st, qd, table, bd);
    if (!cursor) return 0;
    int16_t *ind = static_cast<int16_t *>(rosmal(ctx, st, sizeof(int16_t) * (bd->sdnflds + 1)));
    bool all = ind && (!qd || robbqv(ctx, st, qd, cursor, ":Q") == 1);
    for (long i = 0; all && i < arr->count; i++)
        all = robbnd(ctx, st, arr->recP[i], bd->sdnflds, bd, cursor, ind, ":B", 1) == 1 && robexe(ctx, st, cursor);
    rosmfr(ctx, st, ind);
    int32_t closed = robcls(ctx, st, cursor);
    return closed == 1 ? (all ? 1 : 0) : closed;
}

int32_t robupd(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, const rosQDesc *qd)
{
    if (!bd || !arr || !qd) return rosBADARG;
    db::clear_error(st);
    int cursor = robsupd(ctx, st, qd, table, bd);
    if (!cursor) return 0;
    int16_t *ind = static_cast<int16_t *>(rosmal(ctx, st, sizeof(int16_t) * (bd->sdnflds + 1)));
    int32_t r = ind ? robbqv(ctx, st, qd, cursor, ":Q") : rosNOMEM;
    if (r != 1) {
        rosmfr(ctx, st, ind);
        robcls(ctx, st, cursor);
        return r;
    }
    long done = 0;
    while (done < arr->count && robbnd(ctx, st, arr->recP[done], bd->sdnflds, bd, cursor, ind, ":B", 1) == 1 &&
           robexe(ctx, st, cursor))
        done++;
    arr->count = done;
    rosmfr(ctx, st, ind);
    return robcls(ctx, st, cursor);
}

int32_t robdel(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, const rosQDesc *qd)
{
    if (!bd || !arr) return rosBADARG;
    db::clear_error(st);
    int cursor = robsdel(ctx, st, qd, table, bd);
    if (!cursor) return 0;
    int k = bound_predicates(qd);
    int16_t *ind = static_cast<int16_t *>(rosmal(ctx, st, sizeof(int16_t) * (bd->sdnflds + 1)));
    void *zero = rosmal(ctx, st, bd->sdnbytes);
    bool all = ind && zero;
    if (all && arr->count == 0) {
        std::memset(zero, 0, bd->sdnbytes);
        robbnd(ctx, st, zero, k, bd, cursor, ind, ":B", 0);
        all = robexe(ctx, st, cursor);
    }
    for (long i = 0; all && i < arr->count; i++) {
        robbnd(ctx, st, arr->recP[i], k, bd, cursor, ind, ":B", 0);
        all = robexe(ctx, st, cursor);
    }
    rosmfr(ctx, st, zero);
    rosmfr(ctx, st, ind);
    int32_t closed = robcls(ctx, st, cursor);
    return closed == 1 ? (all ? 1 : 0) : closed;
}

// The array insert (kind 101) and array delete (kind 103).
static int32_t array_write(ut_context *ctx, ros_store *st, int kind, const char *table, rosRArr *arr,
                           const rosStrcD *bd, const rosQDesc *qd, int rows)
{
    if (!bd || rows < 1 || (uint32_t)rows > st->arraysize || st->fetchsize == 0) return rosBADARG;
    if (kind == robKIND_AINSERT && !arr) return rosBADARG;
    const char *prefix = kind == robKIND_AINSERT ? ":Q" : ":B";
    const std::string key = db::cache_key(table, bd);
    StmtEntry *e = robcfd(ctx, st, kind, key, bd, qd, rows, prefix);
    if (!e) {
        e = robcnw(ctx, st, key, bd, qd, rows);
        if (!e) return rosNOMEM;
        e->cursor = kind == robKIND_AINSERT ? robsins(ctx, st, qd, table, bd) : robsdel(ctx, st, qd, table, bd);
        if (!e->cursor || (kind == robKIND_AINSERT && qd && robbqv(ctx, st, qd, e->cursor, ":Q") != 1)) {
            robcfr(ctx, st, e);
            return 0;
        }
        // An insert's predicate placeholders come before the fields' in the statement.
        e->position0 = kind == robKIND_AINSERT ? bound_predicates(qd) : 0;
        e->nfields = kind == robKIND_AINSERT ? bd->sdnflds : bound_predicates(qd);
        robcrg(ctx, st, kind, key, e);
    }
    bool with_records = arr && arr->count > 0;
    if (with_records && !e->cols && robcol(ctx, st, e, e->nfields, rows, 1) != 1) return 0;
    db::clear_error(st);
    if (e->cursor <= 0) return rosINVALID;
    if (!with_records) {
        if (kind == robKIND_AINSERT) return 0;
        bool ok = robbqv(ctx, st, qd, e->cursor, ":B") == 1 && robexe(ctx, st, e->cursor);
        return ok ? 1 : 0;
    }
    bool longs = false;
    for (int k = 0; k < e->ncols; k++) longs = longs || is_long(db::type_of(bd->sdfldsP[e->index[k]]));
    int batch = longs ? 1 : rows;
    bool failed = false;
    for (long first = 0; first < arr->count; first += batch) {
        int n = (int)(arr->count - first < batch ? arr->count - first : batch);
        bool packed = true;
        for (int r = 0; r < n && packed; r++) packed = pack(ctx, st, e, arr->recP[first + r], r);
        if (!packed) {
            failed = true;
            continue;
        }
        if (robexn(ctx, st, e->cursor, n) != 1) {
            failed = true;
            if (kind == robKIND_AINSERT && st->detail == UPI_EXTENT_FAILED) return rosUPI;
        }
    }
    return failed ? rosUPI : 1;
}

int32_t robaif(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd,
               const rosQDesc *qd, int rows)
{
    return array_write(ctx, st, robKIND_AINSERT, table, arr, bd, qd, rows);
}

int32_t robadl(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd,
               const rosQDesc *qd, int rows)
{
    return array_write(ctx, st, robKIND_ADELETE, table, arr, bd, qd, rows);
}

void robcfr(ut_context *ctx, ros_store *st, void *entry)
{
    StmtEntry *e = static_cast<StmtEntry *>(entry);
    if (!e) return;
    if (e->cursor > 0) robcls(ctx, st, e->cursor);
    if (e->cols) {
        for (int k = 0; k < e->ncols; k++) {
            rosmfr(ctx, st, e->cols[k].lengths);
            rosmfr(ctx, st, e->cols[k].return_codes);
            rosmfr(ctx, st, e->cols[k].indicators);
        }
        rosmfr(ctx, st, e->cols);
    }
    rosmfr(ctx, st, e->index);
    rosmfr(ctx, st, e);
}
