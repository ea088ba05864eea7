// Record encoding: in-memory records described by bind descriptors to internal record bodies
// and back (rorc2r, rorr2c), search keys from query descriptors (rorqcr), the key comparison
// and key-cut callbacks that the record layer installs in its page-file stores, and the
// transfer of fields between two in-memory records (roscpyn).
//
// Body layout: class byte, directory count d, d + 1 directory words (type in the top five
// bits, offset from the class byte in the low eleven; the last word is the end), field bytes.
#include <algorithm>
#include <cmath>

#include "record_layer.h"

using namespace ros;

namespace {

// The first field's fdflag gives the number of leading key fields; zero, or a number above the
// field count, makes the whole record the key.
int key_fields(const rosStrcD *bd)
{
    int n = bd->sdnflds;
    int k = n ? (int)bd->sdfldsP[0].fdflag : 0;
    return (k == 0 || k > n) ? n : k;
}

bool is_bin(uint32_t t) { t &= 0xF800; return t == rosTYPE_BINARYP || t == rosTYPE_LTEXTP || t == rosTYPE_LBINARYP; }
bool is_text(uint32_t t) { t &= 0xF800; return t == rosTYPE_TEXTARR || t == rosTYPE_TEXTP || t == rosTYPE_DATEP; }

// Integers past the key share one group and have no directory words of their own. An integer right
// before a binary field is left out of the group and keeps its word. The writer and the reader
// both ask this function, so changing it makes stored records unreadable.
bool packed(const rosStrcD *bd, int i, int k)
{
    if (i < k) return false;
    if ((bd->sdfldsP[i].fdtype & 0xF800) > rosTYPE_SB4) return false;
    return !(i + 1 < bd->sdnflds && is_bin(bd->sdfldsP[i + 1].fdtype));
}

int int_size(uint32_t t)
{
    switch (t & 0xF800) {
    case rosTYPE_BOOL1: case rosTYPE_UB1: case rosTYPE_SB1: case rosTYPE_TEXTCHAR: return 1;
    case rosTYPE_BOOL2: case rosTYPE_UB2: case rosTYPE_SB2: return 2;
    default: return 4;
    }
}

// Reads a numeric value of a stored or in-memory field as its type says.
bool read_num(uint32_t t, const uint8_t *p, double &d, int64_t &i, bool &is_float)
{
    is_float = false;
    switch (t & 0xF800) {
    case rosTYPE_BOOL1: case rosTYPE_SB1: i = (int8_t)p[0]; return true;
    case rosTYPE_UB1: case rosTYPE_TEXTCHAR: i = p[0]; return true;
    case rosTYPE_BOOL2: case rosTYPE_SB2: i = g16(p); return true;
    case rosTYPE_UB2: i = gu16(p); return true;
    case rosTYPE_BOOL4: case rosTYPE_SB4: case rosTYPE_UB4: case rosTYPE_LFID: case rosTYPE_TFID: i = g32(p); return true;
    case rosTYPE_FLOAT: { float f; std::memcpy(&f, p, 4); d = f; is_float = true; return true; }
    case rosTYPE_DOUBLE: std::memcpy(&d, p, 8); is_float = true; return true;
    default: return false;
    }
}

// Writes an integer into a field of an integer type; false for any other type.
bool write_int(uint32_t t, uint8_t *p, int64_t i)
{
    // Higher bits are dropped without a check: 300 written to a one-byte field becomes 44.
    switch (t & 0xF800) {
    case rosTYPE_BOOL1: case rosTYPE_UB1: case rosTYPE_SB1: case rosTYPE_TEXTCHAR: p[0] = (uint8_t)i; return true;
    case rosTYPE_BOOL2: case rosTYPE_UB2: case rosTYPE_SB2: su16(p, (uint16_t)i); return true;
    case rosTYPE_BOOL4: case rosTYPE_UB4: case rosTYPE_SB4: case rosTYPE_LFID: case rosTYPE_TFID:
        s32(p, (int32_t)(uint32_t)i); return true;
    default: return false;
    }
}

bool write_num(uint32_t t, uint8_t *p, double d, int64_t i, bool is_float)
{
    // An integer target takes a floating value cut toward zero, so -2.7 becomes -2. NaN and sizes
    // of 9.3e18 or more become 0 before the cast.
    if (is_float && (t & 0xF800) != rosTYPE_FLOAT && (t & 0xF800) != rosTYPE_DOUBLE) {
        if (!(d > -9.3e18 && d < 9.3e18)) d = 0;
        i = (int64_t)std::trunc(d);
    }
    switch (t & 0xF800) {
    case rosTYPE_FLOAT: { float f = is_float ? (float)d : (float)i; std::memcpy(p, &f, 4); return true; }
    case rosTYPE_DOUBLE: { double v = is_float ? d : (double)i; std::memcpy(p, &v, 8); return true; }
    default: return write_int(t, p, i);
    }
}

// Integers travel as 64-bit integers, not as doubles, so a pair of integer types loses nothing to
// rounding. False means that one of the types is not handled as a number.
bool convert_value(uint32_t from, const uint8_t *src, uint32_t to, uint8_t *dst)
{
    double d = 0;
    int64_t i = 0;
    bool f;
    return read_num(from, src, d, i, f) && write_num(to, dst, d, i, f);
}

// Wide fields start at body offsets that are 2 modulo 4, because the body lies 6 bytes into its
// entry: offset 18 is byte 24 of the entry. The step is not always the shortest: 15 and 16 go to
// 18, while 17 goes to 22.
int align(uint32_t t, int v)
{
    switch (t & 0xF800) {
    case rosTYPE_BOOL1: case rosTYPE_UB1: case rosTYPE_SB1: case rosTYPE_TEXTCHAR: case rosTYPE_TEXTARR:
    case rosTYPE_TEXTP: case rosTYPE_DATEP: case rosTYPE_OBJARRP: case rosTYPE_ZQNDATE:
        return v;
    case rosTYPE_BOOL2: case rosTYPE_UB2: case rosTYPE_SB2:
        return (v + 1) & ~1;
    default:
        return ((v + 2) % 4) ? (((v + 3) & ~3) + 2) : v;
    }
}

// data points into the caller's record or, for a narrowed number, at num in this same struct, so a
// copied Field would still point into the original. empty marks a field that gets a directory word
// but no bytes.
struct Field {
    uint32_t type;  // stored type
    const uint8_t *data;
    int len;
    bool empty;
    uint8_t num[8];
};

// Works out how a directory field of the record is stored: its type after narrowing and
// the bytes to write.
bool stored_field(ut_context *ctx, const rosStrcD *bd, const void *rec, int i, Field &out)
{
    const rosFldD &f = bd->sdfldsP[i];
    const uint8_t *p = static_cast<const uint8_t *>(rec) + f.fdoffs;
    uint32_t t = f.fdtype & 0xF800;
    out.type = t;
    out.empty = false;
    out.data = p;
    switch (t) {
    // Integers are stored in the narrowest type of the same sign that holds the value: in a ub4,
    // 200 takes one byte as ub1 and 300 two bytes as ub2; in an sb4, -200 takes two bytes as sb2.
    // The directory word records the narrowed type, and rorr2c and compare_field go by it.
    case rosTYPE_UB2: {
        uint16_t v = gu16(p);
        if (v < 256) { out.type = rosTYPE_UB1; out.num[0] = (uint8_t)v; out.data = out.num; out.len = 1; }
        else out.len = 2;
        return true;
    }
    case rosTYPE_UB4: {
        uint32_t v = (uint32_t)g32(p);
        if (v < 256) { out.type = rosTYPE_UB1; out.num[0] = (uint8_t)v; out.data = out.num; out.len = 1; }
        else if (v < 65536) { out.type = rosTYPE_UB2; su16(out.num, (uint16_t)v); out.data = out.num; out.len = 2; }
        else out.len = 4;
        return true;
    }
    case rosTYPE_SB2: {
        int16_t v = g16(p);
        if (v >= -128 && v <= 127) { out.type = rosTYPE_SB1; out.num[0] = (uint8_t)v; out.data = out.num; out.len = 1; }
        else out.len = 2;
        return true;
    }
    case rosTYPE_SB4: {
        int32_t v = g32(p);
        if (v >= -128 && v <= 127) { out.type = rosTYPE_SB1; out.num[0] = (uint8_t)v; out.data = out.num; out.len = 1; }
        else if (v >= -32768 && v <= 32767) { out.type = rosTYPE_SB2; s16(out.num, (int16_t)v); out.data = out.num; out.len = 2; }
        else out.len = 4;
        return true;
    }
    case rosTYPE_TEXTARR: {
        size_t room = f.fdmaxl ? f.fdmaxl : 2010;
        // The length counts the terminating zero. An array without one is stored at its full size,
        // and rorr2c ends it with a zero when reading.
        out.len = (int)strnlen(reinterpret_cast<const char *>(p), room - 1) + 1;
        return true;
    }
    case rosTYPE_TEXTP: case rosTYPE_DATEP: {
        const char *s = static_cast<const char *>(get_ptr(rec, f.fdoffs));
        if (!s) { out.empty = true; out.len = 0; return true; }
        out.data = reinterpret_cast<const uint8_t *>(s);
        // The cap of 4096 lies above what a body can hold, so a longer text makes rorc2r fail and
        // is not cut. An empty text still has its zero byte, which keeps it apart from null.
        out.len = (int)strnlen(s, 4096) + 1;
        return true;
    }
    case rosTYPE_BINARYP: case rosTYPE_LTEXTP: case rosTYPE_LBINARYP: {
        const uint8_t *s = static_cast<const uint8_t *>(get_ptr(rec, f.fdoffs));
        long n = rorbfl(ctx, bd, rec, i);
        if (!s || n <= 0) { out.empty = !s; out.len = 0; out.data = s; return true; }
        out.data = s;
        out.len = (int)std::min<long>(n, 65536);
        return true;
    }
    case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: {
        const uint8_t *s = static_cast<const uint8_t *>(get_ptr(rec, f.fdoffs));
        if (!s) { out.empty = true; out.len = 0; return true; }
        out.data = s;
        out.len = gu16(s) + 2;
        return true;
    }
    case rosTYPE_OBJP:
        // An object pointer leaves just an empty word, and an object array leaves 1 or 0 for
        // whether its pointer was set. rorr2c sets both kinds of pointer to null.
        out.empty = true;
        out.len = 0;
        return true;
    case rosTYPE_OBJARRP:
        s32(out.num, get_ptr(rec, f.fdoffs) ? 1 : 0);
        out.data = out.num;
        out.len = 4;
        return true;
    case rosTYPE_OBJECT: case rosTYPE_OBJKEY:
        out.len = (int)f.fdmaxl;
        return true;
    default:
        out.len = rorsizemap[type_index(t)];
        return true;
    }
}

// Most fields are numbers of one to eight bytes: those are copied without a call, and so is
// this function itself, which the compiler would otherwise leave out of line.
[[gnu::always_inline]] inline void copy_field(uint8_t *to, const uint8_t *from, int n)
{
    switch (n) {
    case 0: return;
    case 1: to[0] = from[0]; return;
    case 2: std::memcpy(to, from, 2); return;
    case 4: std::memcpy(to, from, 4); return;
    case 8: std::memcpy(to, from, 8); return;
    default: std::memcpy(to, from, n); return;
    }
}

}  // namespace

extern "C" {

// For a binary field fdmaxl is not a size but the index of the field holding its byte count. A
// signed count may come back negative, and callers treat that like no bytes.
long rorbfl(ut_context *, const rosStrcD *bd, const void *rec, int field)
{
    uint32_t idx = bd->sdfldsP[field].fdmaxl;
    if (idx >= bd->sdnflds) return 0;
    const rosFldD &c = bd->sdfldsP[idx];
    const uint8_t *p = static_cast<const uint8_t *>(rec) + c.fdoffs;
    switch (c.fdtype & 0xF800) {
    case rosTYPE_UB1: return p[0];
    case rosTYPE_UB2: return gu16(p);
    case rosTYPE_UB4: return (long)(uint32_t)g32(p);
    case rosTYPE_SB1: return (int8_t)p[0];
    case rosTYPE_SB2: return g16(p);
    case rosTYPE_SB4: return g32(p);
    default: return 0;
    }
}

// Goes by directory position and by the stored, perhaps narrowed, type. A position past the
// directory and a type not listed both give 0. Packed fields cannot be reached, since their group
// has one word of type varcbin.
long rorgrf(ut_context *, const uint8_t *body, int index)
{
    int d = body[1];
    if (index < 0 || index >= d) return 0;
    uint16_t w = gu16(body + 2 + 2 * index);
    const uint8_t *p = body + (w & 0x7FF);
    switch (w & 0xF800) {
    case rosTYPE_UB1: return p[0];
    case rosTYPE_UB2: return gu16(p);
    case rosTYPE_UB4: return (long)(uint32_t)g32(p);
    case rosTYPE_SB1: return (int8_t)p[0];
    case rosTYPE_SB2: return g16(p);
    case rosTYPE_SB4: return g32(p);
    default: return 0;
    }
}

// Builds the entry in the caller's buffer, which needs 6 bytes more than maxbody: a four-byte
// child, a two-byte length, then the body. When a record cannot be encoded the result is 0 and the
// buffer may be half written. The store is touched just for an insert or a delete.
int32_t rorc2r(ut_context *ctx, roi_store *ps, int cls, const void *rec, const rosStrcD *bd, uint8_t *entry,
               int maxbody, int action)
{
    if (!bd || !rec || !entry) return 0;
    // Directory offsets have eleven bits and reach 2047; a limit of 2010 keeps the fields within
    // them.
    maxbody = std::min(maxbody, 2010);
    int n = bd->sdnflds, k = key_fields(bd);
    int npacked = 0, G = 0;
    if (n > 256) return 0;  // more directory words than a body can hold
    bool pk[256];
    for (int i = 0; i < n; i++)
        if ((pk[i] = packed(bd, i, k))) { npacked++; G += int_size(bd->sdfldsP[i].fdtype); }
    G = (G + 3) & ~3;
    bool group = npacked > 0;
    // The whole group costs one directory word. The number of words has to fit in the body's
    // second byte, hence the limit of 255.
    int d = n - npacked + (group ? 1 : 0);
    if (d > 255) return 0;
    uint8_t *body = entry + 6;
    int hdr = 2 + 2 * (d + 1);
    // The first field must start at 2 modulo 4, as align() expects: with two fields the header
    // takes 8 bytes and the first field starts at 10.
    int off = hdr;
    while (off % 4 != 2) off++;
    if (off > maxbody) return 0;
    // Gaps left by alignment must not carry stray memory into the file.
    std::memset(body, 0, off);
    body[0] = (uint8_t)cls;
    body[1] = (uint8_t)d;
    int w = 0, gpos = 0;
    int pending[256], npending = 0;
    // A field's length is the next word's offset less its own. Words of empty fields therefore
    // wait in pending until the next offset is known and then share it: a null before a field at
    // 20 also gets 20 and reads as length 0. By the same rule, alignment padding counts towards
    // the field before it.
    auto place = [&](uint32_t type, int at) {
        for (int j = 0; j < npending; j++) su16(body + 2 + 2 * pending[j], (uint16_t)(gu16(body + 2 + 2 * pending[j]) | at));
        npending = 0;
        su16(body + 2 + 2 * w++, (uint16_t)(type | at));
    };
    for (int i = 0; i <= n; i++) {
        // The group follows the key fields directly, so the first k words of the body remain the
        // key. rorr2c looks for it at the same place.
        if (i == k && group) {
            if (off & 1) body[off++] = 0;
            if (off + 2 + G > maxbody) return 0;
            place(rosTYPE_VARCBIN, off);
            su16(body + off, (uint16_t)G);
            std::memset(body + off + 2, 0, G);
            gpos = off + 2;
            off += 2 + G;
        }
        if (i == n) break;
        if (pk[i]) {
            const rosFldD &f = bd->sdfldsP[i];
            const uint8_t *p = static_cast<const uint8_t *>(rec) + f.fdoffs;
            int sz = int_size(f.fdtype);
            uint32_t v = sz == 1 ? p[0] : sz == 2 ? gu16(p) : (uint32_t)g32(p);
            for (int b = sz - 1; b >= 0; b--) body[gpos++] = (uint8_t)(v >> (8 * b));
            continue;
        }
        Field fd;
        stored_field(ctx, bd, rec, i, fd);
        if (fd.empty) {
            pending[npending++] = w;
            su16(body + 2 + 2 * w++, (uint16_t)fd.type);
            continue;
        }
        int aligned = align(fd.type, off);
        if (aligned > off && aligned <= maxbody) std::memset(body + off, 0, aligned - off);
        off = aligned;
        if (off + fd.len > maxbody || off > 0x7FF) {
            uint32_t t = bd->sdfldsP[i].fdtype & 0xF800;
            if (t == rosTYPE_VARCHARP || t == rosTYPE_VARCBIN) {
                tracef("%14s: ", "rorc2r");
                tracef("(2):NO ROOM.recoffs=%d fldlen=%d maxlen=%d\n", off, fd.len, maxbody);
                routxc(ctx, rec, bd);
            }
            return 0;
        }
        place(fd.type, off);
        copy_field(body + off, fd.data, fd.len);
        off += fd.len;
    }
    if (off > 0x7FF) return 0;
    // Empty fields at the end of the record take the end offset, which the last directory word
    // also holds, so they too read as length 0.
    for (int j = 0; j < npending; j++) su16(body + 2 + 2 * pending[j], (uint16_t)(gu16(body + 2 + 2 * pending[j]) | off));
    su16(body + 2 + 2 * d, (uint16_t)off);
    // A child of -1 is what record_compare takes as the sign of a record and not of an entry
    // leading to another page. The length counts its own two bytes.
    s32(entry, -1);
    s16(entry + 4, (int16_t)(off + 2));
    switch (action) {
    case rorACT_INSERT: return roiins(ctx, ps, entry);
    case rorACT_DELETE: return delete_one(ctx, ps, entry);
    case rorACT_DELETEALL: return delete_all(ctx, ps, entry);
    default: return 1;
    }
}

// Decodes into a record the caller has prepared. A body with fewer words than bd has fields ends
// the work early with 1, and the remaining fields keep their values. Text and binary pointers get
// new blocks that the caller must free, also after an error, when the blocks made so far stay in
// the record.
int32_t rorr2c(ut_context *, roi_store *ps, const uint8_t *body, void *rec, const rosStrcD *bd)
{
    if (!bd || bd->sdnflds == 0) return rosBADARG;
    int n = bd->sdnflds, k = key_fields(bd);
    bool group = false;
    // Which fields are packed, worked out once per record (wide descriptors ask each time).
    // Only fields past the key can be, and most descriptors key every field.
    bool pk[256];
    for (int i = k; i < n && i < 256; i++) group |= (pk[i] = packed(bd, i, k));
    for (int i = std::max(k, 256); i < n; i++) group |= packed(bd, i, k);
    auto is_packed = [&](int i) { return i >= k && (i < 256 ? pk[i] : packed(bd, i, k)); };
    int d = body[1];
    int hdr = 2 + 2 * (d + 1);
    // Every body is read from its entry, whose length word (end offset + 2) the page's check
    // has bounded by the page: the directory and every field must end within it.
    const int room = g16(body - 2) - 2;
    if (hdr > room) return rosINVALID;
    int end = d ? (gu16(body + 2 + 2 * d) & 0x7FF) : hdr;
    if (end > room) return rosINVALID;
    auto word = [&](int j) { return gu16(body + 2 + 2 * j); };
    // j counts directory words while i counts fields. They drift apart because the packed fields
    // share a single word.
    int j = 0;
    uint8_t *out = static_cast<uint8_t *>(rec);
    for (int i = 0; i < n; i++) {
        if (i == k && group) {
            if (j >= d) return 1;
            int a = word(j) & 0x7FF, b = word(j + 1) & 0x7FF;
            j++;
            int gp = a + 2, gend = std::min(b, end);
            for (int m = k; m < n; m++) {
                if (!is_packed(m)) continue;
                const rosFldD &f = bd->sdfldsP[m];
                int sz = int_size(f.fdtype);
                if (gp + sz > gend) return rosINVALID;
                // Big-endian in the group whatever the page's order, read at once by its width.
                const uint8_t *g = body + gp;
                const uint32_t v = sz == 1 ? g[0] : sz == 2 ? uint32_t(g[0] << 8 | g[1]) : __builtin_bswap32(uint32_t(g32(g)));
                // The position moves on before the mask test; otherwise the values after a skipped
                // field would be read from the wrong place.
                gp += sz;
                if (f.fdmask & 0x8) continue;
                uint8_t *p = out + f.fdoffs;
                if (sz == 1) p[0] = (uint8_t)v; else if (sz == 2) su16(p, (uint16_t)v); else s32(p, (int32_t)v);
            }
        }
        if (is_packed(i)) continue;
        if (j >= d) return 1;
        int a = word(j) & 0x7FF, b = word(j + 1) & 0x7FF;
        uint32_t st = word(j) & 0xF800;
        j++;
        // A field that starts inside the directory, runs backwards or passes the end is refused
        // before its bytes are touched.
        if (a < hdr || b < a || b > end) return rosINVALID;
        const rosFldD &f = bd->sdfldsP[i];
        if (f.fdmask & 0x8) continue;
        int len = b - a;
        const uint8_t *src = body + a;
        uint8_t *p = out + f.fdoffs;
        uint32_t t = f.fdtype & 0xF800;
        switch (t) {
        case rosTYPE_TEXTP: case rosTYPE_DATEP: {
            if (len == 0) { set_ptr(rec, f.fdoffs, nullptr); break; }
            char *s = static_cast<char *>(store_alloc(ps, len + 1));
            if (!s) return rosNOMEM;
            std::memcpy(s, src, len);
            s[len] = 0;
            set_ptr(rec, f.fdoffs, s);
            break;
        }
        case rosTYPE_BINARYP: case rosTYPE_LTEXTP: case rosTYPE_LBINARYP: {
            // The count comes from the record being filled, so its field must stand before this
            // one in the descriptor. len cannot replace it, as it may include padding.
            long cnt = rorbfl(nullptr, bd, rec, i);
            if (cnt <= 0) { set_ptr(rec, f.fdoffs, nullptr); break; }
            // The writer stores every byte its count names: a count past the stored bytes is
            // a damaged record, and its readers would take the count for the block's size.
            if (cnt > len) { set_ptr(rec, f.fdoffs, nullptr); return rosINVALID; }
            uint8_t *s = static_cast<uint8_t *>(store_alloc(ps, cnt + 1));
            if (!s) return rosNOMEM;
            std::memcpy(s, src, cnt);
            s[cnt] = 0;
            set_ptr(rec, f.fdoffs, s);
            break;
        }
        case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: {
            if (len < 2) { set_ptr(rec, f.fdoffs, nullptr); break; }
            // The stored count is held to the bytes present. The new block keeps its count word
            // and has no terminating zero.
            int cnt = std::min<int>(gu16(src), len - 2);
            uint8_t *s = static_cast<uint8_t *>(store_alloc(ps, cnt + 2));
            if (!s) return rosNOMEM;
            su16(s, (uint16_t)cnt);
            std::memcpy(s + 2, src + 2, cnt);
            set_ptr(rec, f.fdoffs, s);
            break;
        }
        case rosTYPE_ZQNDATE:
            if (len >= 7) std::memcpy(p, src, 7);
            break;
        case rosTYPE_OBJP: case rosTYPE_OBJARRP:
            set_ptr(rec, f.fdoffs, nullptr);
            break;
        case rosTYPE_TEXTARR: case rosTYPE_OBJECT: case rosTYPE_OBJKEY: {
            int room = (int)f.fdmaxl;
            // Without a declared size the field reaches to the next one or, for the last field, to
            // the end of the record.
            if (room <= 0) room = (i + 1 < n ? bd->sdfldsP[i + 1].fdoffs : (int)bd->sdnbytes) - f.fdoffs;
            if (room <= 0) break;
            int c = std::min(len, room);
            std::memcpy(p, src, c);
            // A text that fills the array gives up its last byte to the zero: with room for 10 and
            // 10 bytes stored, p[9] is cleared.
            if (t == rosTYPE_TEXTARR) p[std::min(c, room - 1)] = 0;
            if (t == rosTYPE_TEXTARR && c > 0 && c < room && p[c - 1] != 0) p[c] = 0;
            break;
        }
        default: {
            int sz = rorsizemap[type_index(t)];
            if (st == t) {
                // Padding may make len larger than sz. With too few bytes the field keeps what it
                // held.
                if (len >= sz) copy_field(p, src, sz);
            } else if (st <= rosTYPE_SB4 && t <= rosTYPE_SB4) {
                // A number the writer stored narrower than its field: widened without going
                // through the general conversion, as most stored numbers are.
                if (len < int_size(st)) return rosBADTYPE;
                double as_float;
                int64_t v;
                bool is_float;
                read_num(st, src, as_float, v, is_float);
                write_int(t, p, v);
            } else {
                uint8_t tmp[8] = {};
                // The zero-filled copy lets the conversion read up to eight bytes without passing
                // the end of the field.
                std::memcpy(tmp, src, std::min(len, 8));
                if (len < int_size(st) && st <= rosTYPE_SB4) return rosBADTYPE;
                if (!convert_value(st, tmp, t, p)) return rosBADTYPE;
            }
            break;
        }
        }
    }
    return 1;
}

// Builds a search key from typed values. They are not narrowed, because compare_field can match
// numbers of different widths. A query without predicates gives a body of zero fields, which
// compare_bodies answers with CMP_INTERIOR for entries of the same class.
int32_t rorqcr(ut_context *, roi_store *, const rosQDesc *qd, int cls, uint8_t *entry)
{
    uint8_t *body = entry + 6;
    int d = qd ? qd->qdnpreds : 0;
    std::memset(body, 0, 8);
    body[0] = (uint8_t)cls;
    body[1] = (uint8_t)d;
    // The header size rounded up to 2 modulo 4: up to one predicate gives 6, two or three give 10.
    int off = (d / 2) * 4 + 6;
    for (int i = 0; i < d; i++) {
        const rosQPred &p = qd->qdpredsP[i];
        int len = std::max<int>(p.qdvallen, 0);
        if (off + len > 2010) len = std::max(0, 2010 - off);
        su16(body + 2 + 2 * i, (uint16_t)((p.qdtype & 0xF800) | off));
        if (len && p.qdvalueP) std::memcpy(body + off, p.qdvalueP, len);
        int padded = (len + 3) & ~3;
        std::memset(body + off + len, 0, padded - len);
        off += padded;
    }
    su16(body + 2 + 2 * d, (uint16_t)(d ? off : 6));
    int end = d ? off : 6;
    s32(entry, -1);
    s16(entry + 4, (int16_t)(end + 2));
    return 1;
}

int32_t rorcst(ut_context *ctx, roi_store *ps, int cls, const void *rec, const rosStrcD *bd)
{
    // The temporary EntryBuf lives until the end of the full expression, so it outlasts the
    // insert.
    return rorc2r(ctx, ps, cls, rec, bd, EntryBuf().b, 2008, rorACT_INSERT);
}

}  // extern "C"

namespace ros {

// Cutting a 64-bit difference down to the 32-bit result could change its sign, so it is reduced to
// -1, 0 or 1.
static int32_t sign(int64_t v) { return (v > 0) - (v < 0); }

static int32_t compare_bodies(const uint8_t *kb, int klen, const uint8_t *eb, int elen);

// Integer types up to sb4, read with their width and sign.
static bool small_int(uint32_t t) { return t <= rosTYPE_SB4; }
static int int_width(uint32_t t)
{
    switch (t) {
    case rosTYPE_BOOL1: case rosTYPE_UB1: case rosTYPE_SB1: return 1;
    case rosTYPE_BOOL2: case rosTYPE_UB2: case rosTYPE_SB2: return 2;
    default: return 4;
    }
}
static bool int_signed(uint32_t t) { return t != rosTYPE_UB1 && t != rosTYPE_UB2 && t != rosTYPE_UB4; }
static int64_t read_int(uint32_t t, const uint8_t *p)
{
    switch (int_width(t)) {
    case 1: return int_signed(t) ? (int64_t)(int8_t)p[0] : (int64_t)p[0];
    case 2: return int_signed(t) ? (int64_t)g16(p) : (int64_t)gu16(p);
    default: return t == rosTYPE_UB4 ? (int64_t)(uint32_t)g32(p) : (int64_t)g32(p);
    }
}
// The value as the given type holds it (the lower type of a pair is converted to the higher).
static int64_t as_type(int64_t v, uint32_t t)
{
    switch (int_width(t)) {
    case 1: return int_signed(t) ? (int64_t)(int8_t)v : (int64_t)(uint8_t)v;
    case 2: return int_signed(t) ? (int64_t)(int16_t)v : (int64_t)(uint16_t)v;
    default: return t == rosTYPE_UB4 ? (int64_t)(uint32_t)v : (int64_t)(int32_t)v;
    }
}

// Negative, zero or positive as the key's field sorts before, with or after the entry's;
// CMP_PATTERN when a % is reached in the key's text. Key and entry may hold the same column in
// different widths, because stored_field narrows by value, so the types are reconciled before the
// bytes are compared.
static int32_t compare_field(uint32_t kt, const uint8_t *k, int kl, uint32_t et, const uint8_t *e, int el,
                             const uint8_t *kprev, const uint8_t *eprev)
{
    if (small_int(kt) && small_int(et) && kl >= int_width(kt) && el >= int_width(et)) {
        uint32_t hi = std::max(kt, et);
        int64_t a = as_type(read_int(kt, k), hi), b = as_type(read_int(et, e), hi);
        return (a > b) - (a < b);
    }
    if (kt != et) {
        if (is_text(kt) && is_text(et) && kt != rosTYPE_DATEP && et != rosTYPE_DATEP) {
            kt = et = rosTYPE_TEXTP;
        } else {
            // The type with the higher code wins and the other value is converted to it. A pair
            // that cannot be converted is ordered by type alone.
            uint32_t hi = std::max(kt, et);
            uint8_t a[8] = {}, b[8] = {};
            // Missing bytes count as zero here, so an empty number compared with one of another
            // type is taken as 0.
            std::memcpy(a, k, std::min(kl, 8));
            std::memcpy(b, e, std::min(el, 8));
            uint8_t ca[8] = {}, cb[8] = {};
            bool ok = kt == hi ? (std::memcpy(ca, a, 8), convert_value(et, b, hi, cb))
                               : (std::memcpy(cb, b, 8), convert_value(kt, a, hi, ca));
            if (!ok) return type_index(kt) - type_index(et);
            return compare_field(hi, ca, 8, hi, cb, 8, kprev, eprev);
        }
    }
    // When either side lacks the bytes, the lengths decide: an empty field against a four-byte one
    // of the same type gives -4 and sorts first.
    auto fixed = [&](int n) { return kl >= n && el >= n; };
    switch (kt) {
    case rosTYPE_BOOL1: case rosTYPE_SB1: return fixed(1) ? (int8_t)k[0] - (int8_t)e[0] : kl - el;
    case rosTYPE_BOOL2: case rosTYPE_SB2: return fixed(2) ? g16(k) - g16(e) : kl - el;
    case rosTYPE_BOOL4: case rosTYPE_SB4: case rosTYPE_LFID: case rosTYPE_TFID:
        // 2000000000 less -2000000000 does not fit in 32 bits, so the difference is taken in 64.
        return fixed(4) ? sign((int64_t)g32(k) - g32(e)) : kl - el;
    case rosTYPE_UB1: case rosTYPE_TEXTCHAR: return fixed(1) ? k[0] - e[0] : kl - el;
    case rosTYPE_UB2: return fixed(2) ? gu16(k) - gu16(e) : kl - el;
    case rosTYPE_UB4: case rosTYPE_OBJID:
        return fixed(4) ? sign((int64_t)(uint32_t)g32(k) - (uint32_t)g32(e)) : kl - el;
    case rosTYPE_FLOAT: {
        if (!fixed(4)) return kl - el;
        float a, b; std::memcpy(&a, k, 4); std::memcpy(&b, e, 4);
        return (a > b) - (a < b);
    }
    case rosTYPE_DOUBLE: {
        if (!fixed(8)) return kl - el;
        double a, b; std::memcpy(&a, k, 8); std::memcpy(&b, e, 8);
        return (a > b) - (a < b);
    }
    case rosTYPE_TEXTARR: case rosTYPE_TEXTP: case rosTYPE_DATEP: {
        if (kl == 0 && el == 0) return 0;
        // The bytes both fields hold are compared without the test for either's end.
        const int common = std::min(kl, el);
        // Key text AB% against ABC gives CMP_PATTERN at the third byte; against AAC the second
        // byte decides before the % is reached. A % in the entry is an ordinary character.
        int i = 0;
        for (; i < common; i++) {
            const int a = k[i], b = e[i];
            if (a == '%') return CMP_PATTERN;
            if (a != b) return a - b;
            if (a == 0) return 0;
        }
        // Past its end a side reads as zeros, so a missing terminator makes no difference and null
        // compares equal to an empty text.
        for (;; i++) {
            int a = i < kl ? k[i] : 0, b = i < el ? e[i] : 0;
            if (a == '%') return CMP_PATTERN;
            if (a != b) return a - b;
            if (a == 0) return 0;
        }
    }
    case rosTYPE_BINARYP: case rosTYPE_LTEXTP: case rosTYPE_LBINARYP: {
        (void)kprev; (void)eprev;
        // The lengths, which may include padding, do not count: a value compares equal to its own
        // prefix.
        int n = std::min(kl, el);
        for (int i = 0; i < n; i++)
            if (k[i] != e[i]) return k[i] - e[i];
        return 0;
    }
    case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: {
        if (kl < 2 || el < 2) return (kl >= 2) - (el >= 2);
        // The count words give the true lengths here, so padding is ignored and a prefix sorts
        // before the longer value.
        int ka = std::min<int>(gu16(k), kl - 2), ea = std::min<int>(gu16(e), el - 2);
        int n = std::min(ka, ea);
        for (int i = 0; i < n; i++)
            if (k[2 + i] != e[2 + i]) return k[2 + i] - e[2 + i];
        return ka - ea;
    }
    case rosTYPE_ZQNDATE:
        for (int i = 0; i < 7 && i < kl && i < el; i++)
            if (k[i] != e[i]) return k[i] - e[i];
        return 0;
    case rosTYPE_OBJECT:
        if (kl >= 2 && el >= 2) return compare_bodies(k, kl, e, el);
        return 1;
    default:
        // A type with no comparison of its own answers 1, so it is not taken for a match.
        return 1;
    }
}

static int32_t compare_bodies(const uint8_t *kb, int klen, const uint8_t *eb, int elen)
{
    // Class decides first, then the fields in directory order up to the first difference. A
    // directory or field range that passes the body's end answers 1 and is not read.
    if (klen < 2 || elen < 2) return klen - elen;
    if (kb[0] != eb[0]) return kb[0] - eb[0];
    int kd = kb[1], ed = eb[1];
    if (kd == 0) return CMP_INTERIOR;
    if (2 + 2 * (kd + 1) > klen || 2 + 2 * (ed + 1) > elen) return 1;
    int n = std::min(kd, ed);
    for (int j = 0; j < n; j++) {
        uint16_t kw = gu16(kb + 2 + 2 * j), kw2 = gu16(kb + 4 + 2 * j);
        uint16_t ew = gu16(eb + 2 + 2 * j), ew2 = gu16(eb + 4 + 2 * j);
        int ka = kw & 0x7FF, kz = kw2 & 0x7FF, ea = ew & 0x7FF, ez = ew2 & 0x7FF;
        if (kz < ka || kz > klen || ez < ea || ez > elen) return 1;
        int32_t r = compare_field(kw & 0xF800, kb + ka, kz - ka, ew & 0xF800, eb + ea, ez - ea, nullptr, nullptr);
        if (r) return r;
    }
    // A key may name fewer fields than the entry has, which is how an id alone finds a whole
    // long-field descriptor. An entry with fewer fields than the key, such as a cut separator,
    // sorts before it.
    return ed >= kd ? 0 : 1;
}

// The record layer's key comparison of a search entry against a page entry.
int32_t record_compare(ut_context *, const uint8_t *key, const uint8_t *entry)
{
    int32_t r = compare_bodies(key + 6, entry_len(key) - 2, entry + 6, entry_len(entry) - 2);
    // An entry with a child leads to another page and is not the record itself, so being equal to
    // it must not count as a match.
    if (entry_child(entry) != -1 && (r == 0 || r == CMP_PATTERN)) r = CMP_INTERIOR;
    return r;
}

// Separators keep the first five directory fields (one for long-field descriptors).
void record_keycut(ut_context *, uint8_t *entry)
{
    uint8_t *body = entry + 6;
    int d = body[1];
    int keep = std::min(d, body[0] == 5 ? 1 : 5);
    if (keep == d) return;
    // Dropping the word count turns the word after the last kept field into the end word: it loses
    // its type bits and keeps its offset. No field bytes move, since offsets count from the class
    // byte, and the shorter length leaves the rest outside the entry.
    body[1] = (uint8_t)keep;
    int end = gu16(body + 2 + 2 * keep) & 0x7FF;
    su16(body + 2 + 2 * keep, (uint16_t)end);
    s16(entry + 4, (int16_t)(end + 2));
}

}  // namespace ros

namespace {

// Count word of a varchr or varcbin block (host order, as the record holds it) plus its bytes.
size_t counted_size(const void *block)
{
    uint16_t n;
    // Copied out because the block need not be aligned for a 16-bit read.
    std::memcpy(&n, block, 2);
    return size_t(n) + 2;
}

// A new block of the store's allocator holding n bytes, then a terminating zero.
void *copy_block(ut_context *ctx, ros_store *st, const void *from, size_t n)
{
    auto *b = static_cast<uint8_t *>(rosmal(ctx, st, n + 1));
    if (!b) return nullptr;
    if (n) std::memcpy(b, from, n);
    b[n] = 0;
    return b;
}

// An inline field given as null: cleared by the width of its type; text arrays, dates and
// the other types keep what they hold.
void clear_inline_field(uint8_t *p, uint32_t t)
{
    switch (t) {
    case rosTYPE_BOOL1: case rosTYPE_UB1: case rosTYPE_SB1: case rosTYPE_TEXTCHAR: std::memset(p, 0, 1); break;
    case rosTYPE_BOOL2: case rosTYPE_UB2: case rosTYPE_SB2: std::memset(p, 0, 2); break;
    case rosTYPE_BOOL4: case rosTYPE_UB4: case rosTYPE_SB4: case rosTYPE_FLOAT: case rosTYPE_NUMBER:
    case rosTYPE_LFID: case rosTYPE_TFID: std::memset(p, 0, 4); break;
    case rosTYPE_DOUBLE: std::memset(p, 0, 8); break;
    default: break;
    }
}

}  // namespace

// With direction 1 the target's pointers are overwritten with new blocks from rosmal. Otherwise
// they must already lead to buffers that are large enough, and a null one is passed over. ind
// works both ways: for inline fields the caller's -1 asks for clearing, while for pointer fields
// -1 or 0 is set here to tell null from present.
int32_t roscpyn(ut_context *ctx, ros_store *st, const void *src, int nfields, const rosStrcD *bd, void *dst,
                int16_t *ind, int direction)
{
    const auto *s = static_cast<const uint8_t *>(src);
    auto *d = static_cast<uint8_t *>(dst);
    int n = 0;
    for (int i = 0; i < nfields && i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (f.fdmask & 0x8) continue;
        const uint32_t t = f.fdtype & 0xF800;
        // Indicators are counted apart from fields. A field masked by 0x8 uses none, so with the
        // second of three fields masked the third has ind[1]. An object pointer uses one although
        // it is not copied.
        int16_t &indicator = ind[n++];
        if (t == rosTYPE_OBJP || t == rosTYPE_OBJARRP) continue;
        if (!is_pointer_type(t)) {
            if (indicator == -1) clear_inline_field(d + f.fdoffs, t);
            else
                std::memcpy(d + f.fdoffs, s + f.fdoffs,
                            size_t(t == rosTYPE_TEXTARR ? textarr_room(bd, f) : rorsizemap[type_index(t)]));
            continue;
        }
        const void *from = get_ptr(s, f.fdoffs);
        if (!from) {
            indicator = -1;
            // In the other direction the target's buffer keeps its old content, and the indicator
            // alone tells of the null.
            if (direction == 1) set_ptr(d, f.fdoffs, nullptr);
            continue;
        }
        indicator = 0;
        const bool counted = t == rosTYPE_BINARYP || t == rosTYPE_LTEXTP || t == rosTYPE_LBINARYP;
        const long count = counted ? rorbfl(ctx, bd, src, i) : 0;
        if (direction == 1) {
            size_t bytes;
            if (t == rosTYPE_VARCHARP || t == rosTYPE_VARCBIN) bytes = counted_size(from);
            else if (t == rosTYPE_TEXTP || t == rosTYPE_DATEP) bytes = std::strlen(static_cast<const char *>(from));
            else if (count <= 0) {
                // The indicator stays 0 here: a binary value without bytes counts as present
                // although the target's pointer is null.
                set_ptr(d, f.fdoffs, nullptr);
                continue;
            } else bytes = size_t(count);
            void *block = copy_block(ctx, st, from, bytes);
            // Fields copied so far keep their new blocks, which are left to the caller.
            if (!block) return rosNOMEM;
            set_ptr(d, f.fdoffs, block);
            continue;
        }
        auto *to = static_cast<uint8_t *>(get_ptr(d, f.fdoffs));
        if (!to) continue;
        switch (t) {
        case rosTYPE_BINARYP: {
            // The buffer gets a count word before the bytes, so it needs two more than the value
            // itself; an lbinary buffer below gets the bare bytes.
            const uint16_t c = uint16_t(count > 0 ? count : 0);
            std::memcpy(to, &c, 2);
            std::memcpy(to + 2, from, c);
            break;
        }
        case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: std::memcpy(to, from, counted_size(from)); break;
        case rosTYPE_LBINARYP: if (count > 0) std::memcpy(to, from, size_t(count)); break;
        // Reached by text, dates and long text. They are copied up to their zero, so a long text
        // must have one whatever its count says.
        default: std::memcpy(to, from, std::strlen(static_cast<const char *>(from)) + 1); break;
        }
    }
    return 1;
}
