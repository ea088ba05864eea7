// Queries and record operations of the store: query descriptors, fetching, inserting and
// deleting through the record layer, cursors, struct classes, the object map and the
// handle's named-entry table.
//
// Store-level calls (ros...) find the class of the table name and pass to the record layer
// (ror...), which works on a page-file store through the encoding of record_encoding.cpp.
#include <algorithm>
#include <cstddef>
#include <strings.h>

#include "db/db_backend.h"
#include "record_layer.h"
#include "store_memory.h"
#include "ut_charset.h"

using namespace ros;

namespace ros {

// An array holds room for 32 records, then for twice its count whenever the count reaches a
// power of two: a resize moves the whole array, so a batch of n records is moved about 2n
// times in all rather than n*n/64.
rosRArr *array_add(roi_store *ps, rosRArr *arr, void *rec)
{
    long n = arr ? arr->count : 0;
    // The room is not stored but follows from the count: 32 slots at first, 64 once 32 are filled,
    // 128 once 64 are. For a count of 33 to 63 nothing is resized, so an array passed in must have
    // been grown by this same rule.
    if (n == 0 || (n >= 32 && (n & (n - 1)) == 0)) {
        size_t bytes = sizeof(rosRArr) + (n ? 2 * n : 32) * sizeof(void *);
        rosRArr *grown = static_cast<rosRArr *>(ps->realloc ? ps->realloc(ps->alloc_user, arr, bytes) : nullptr);
        // The old array still belongs to the caller here, who can go on to free the records
        // gathered so far.
        if (!grown) return nullptr;
        arr = grown;
    }
    arr->count = n + 1;
    arr->recP[n] = rec;
    return arr;
}

// Three results of the compare callback count as a match; any other value means the entry lies
// outside the key.
static bool matches(int32_t r) { return r == 0 || r == CMP_INTERIOR || r == CMP_PATTERN; }

// Decodes one entry into a new record and appends it. On any result but 1 the new record has been
// released and *arr still holds what it held before.
static int32_t decode_new(ut_context *ctx, roi_store *ps, const uint8_t *e, const rosStrcD *bd, rosRArr **arr)
{
    // A descriptor of size 0 still asks for one byte, so a null result can be read as lack of
    // memory.
    void *rec = store_alloc(ps, bd->sdnbytes ? bd->sdnbytes : 1);
    if (!rec) return rosNOMEM;
    // The store's own allocator has cleared a block of this size already; a caller's need not.
    if (ps->alloc != srosmal || bd->sdnbytes > 4096) std::memset(rec, 0, bd->sdnbytes);
    // The child address and the length take the first 6 bytes of an entry, so its body starts at e
    // + 6.
    int32_t r = rorr2c(ctx, ps, e + 6, rec, bd);
    if (r != 1) {
        rormof(ctx, ps, rec, bd);
        return r;
    }
    // Growing may move the array, so *arr is replaced only after success.
    rosRArr *grown = array_add(ps, *arr, rec);
    if (!grown) {
        rormof(ctx, ps, rec, bd);
        return rosNOMEM;
    }
    *arr = grown;
    return 1;
}

// Tells whether the key is a prefix pattern. Only the last predicate is examined, and it must be
// text ending in '%': "AB%" qualifies, while "A%B", an empty string and a null value do not.
static bool pattern_key(const rosQDesc *qd)
{
    if (!qd || qd->qdnpreds == 0) return false;
    const rosQPred &p = qd->qdpredsP[qd->qdnpreds - 1];
    uint32_t t = p.qdtype & 0xF800;
    if ((t != rosTYPE_TEXTP && t != rosTYPE_TEXTARR) || !p.qdvalueP) return false;
    const char *s = static_cast<const char *>(p.qdvalueP);
    size_t n = std::strlen(s);
    return n && s[n - 1] == '%';
}

// The first entry that matches the key, leaving the path on it.
static uint8_t *first_match(ut_context *ctx, roi_store *ps, const uint8_t *key, bool pattern)
{
    // An exact key is searched for directly. A pattern has no entry equal to it, so the search
    // goes to the first entry at or after the key, which may already lie past the matching range
    // and therefore has to be compared.
    if (!pattern) return find_equal(ctx, ps, key);
    uint8_t *e = find_at_or_after(ctx, ps, key);
    return (e && matches(ps->compare(ctx, key, e))) ? e : nullptr;
}

// What an entry that is not there means: the answer given when the walk of the tree ended
// normally, or rosINCONSIST when it stopped at a page of the file that cannot be read, so that
// a damaged file is never taken for one with fewer records.
static int32_t ended(const roi_store *ps, int32_t normal)
{
    // walk_status describes the latest walk, so this must be asked before anything else moves
    // through the tree.
    return ps->walk_status == rosPAGEFREE ? rosINCONSIST : normal;
}

static void free_array(ut_context *ctx, roi_store *ps, rosRArr *arr, const rosStrcD *bd)
{
    if (arr) rormaf(ctx, ps, arr, bd);
}

// A small query descriptor for the stack, with room for two predicates. Its qd points into its own
// preds, so a copy would still refer to the original's predicates.
struct QDescBuf {
    rosQPred preds[2];
    rosQDesc qd;
};

}  // namespace ros

// Brings the text of one fetched string-table record into the session's character set; an
// old text replaced by a converted one is freed with the given free callback.
static int32_t convert_string(ut_context *ctx, void *record, const rosStrcD *bd, void *user, ros_free_fn release)
{
    // The fields are found by name because the descriptor decides their order and offsets; -1
    // marks one not seen.
    int str = -1, len = -1, cs = -1;
    for (int i = 0; i < bd->sdnflds; i++) {
        const char *n = bd->sdfldsP[i].fdnameP;
        if (!n) continue;
        if (!std::strcmp(n, "str")) str = i;
        else if (!std::strcmp(n, "len")) len = i;
        else if (!std::strcmp(n, "cs")) cs = i;
    }
    // A record lacking any of the three fields is not a string record and passes through
    // unchanged, which lets rorcnxc call this for whatever class it reads.
    if (str < 0 || len < 0 || cs < 0) return 1;
    uint8_t *rec = static_cast<uint8_t *>(record);
    uint16_t n = gu16(rec + bd->sdfldsP[len].fdoffs), set = gu16(rec + bd->sdfldsP[cs].fdoffs);
    ut_tkstring text{static_cast<char *>(get_ptr(rec, bd->sdfldsP[str].fdoffs)), n, set};
    char *out = nullptr;
    int32_t outlen = 0;
    int r = utcscv(ctx, &text, &out, &outlen);
    // The converted text lies in a new block, so the old one is released before the pointer is
    // overwritten, and the record takes over the new block. Length and character set must change
    // with it, or the three fields would no longer describe the same text.
    if (r == UTCS_NEW_MEMORY) {
        if (text.text) release(user, text.text);
        set_ptr(rec, bd->sdfldsP[str].fdoffs, out);
        su16(rec + bd->sdfldsP[len].fdoffs, (uint16_t)outlen);
        su16(rec + bd->sdfldsP[cs].fdoffs, 0);
        return 1;
    }
    // The text stays where it is; only the character set left in text by the conversion is written
    // back.
    if (r == UTCS_NO_CONVERSION || r == UTCS_IN_PLACE) {
        su16(rec + bd->sdfldsP[cs].fdoffs, (uint16_t)text.charset);
        return 1;
    }
    return rosINVALID;
}

// Converts each record even after one has failed, then reports rosINVALID if any did. The array
// stays with the caller in both cases, and a null array gives 1.
static int32_t convert_strings(ut_context *ctx, rosRArr *arr, const rosStrcD *bd, void *user, ros_free_fn release)
{
    int32_t result = 1;
    for (long i = 0; arr && i < arr->count; i++)
        if (convert_string(ctx, arr->recP[i], bd, user, release) != 1) result = rosINVALID;
    return result;
}

extern "C" {

// Fills one predicate; index counts from 1 and qdnpreds must be set beforehand, since a larger
// index is refused with 0. The column name and the value are kept as pointers, so both must
// outlive the use of the descriptor.
int32_t rorqds(ut_context *, rosQDesc *qd, int index, const char *col, int cmp, const void *value, uint32_t type,
               int boolop)
{
    if (!qd || index < 1 || index > qd->qdnpreds) return 0;
    rosQPred &p = qd->qdpredsP[index - 1];
    p.qdcolnmP = col;
    p.qdcompop = (uint8_t)cmp;
    p.qdboolop = (uint8_t)boolop;
    p.qdtype = (uint16_t)type;
    p.qdvalueP = value;
    p.qdzero = 0;
    switch (type & 0xF800) {
    case rosTYPE_TEXTARR: case rosTYPE_TEXTP:
        // The length counts the closing zero and is capped at 2000: "ABC" gives 4, a null value 0.
        p.qdvallen = value ? (int16_t)std::min<size_t>(std::strlen(static_cast<const char *>(value)) + 1, 2000) : 0;
        break;
    case rosTYPE_VARCHARP: case rosTYPE_VARCBIN:
        // The value starts with its own two-byte length, which is counted too: 10 bytes of data
        // give 12.
        p.qdvallen = value ? (int16_t)std::min<int>(gu16(static_cast<const uint8_t *>(value)) + 2, 2000) : 0;
        break;
    default:
        // Other types take their size from a table indexed by the top five bits of the 16-bit type
        // word, so 0x0800 selects element 1.
        p.qdvallen = rorsizemap[type_index(type)];
        break;
    }
    return 1;
}

int32_t rosqds(ut_context *ctx, rosQDesc *qd, int index, const char *col, int cmp, const void *value, uint32_t type,
               int boolop)
{
    return rorqds(ctx, qd, index, col, cmp, value, type, boolop);
}

int32_t rosqos(ut_context *, rosQDesc *qd, int column)
{
    if (!qd) return rosNULL;
    // The column is kept in one byte, so it must lie between 0 and 255.
    qd->qdordrco = (uint8_t)column;
    return 1;
}

// Reads the one record equal to the key into the caller's buffer. The search leaves the tree path
// on that entry, which is where rorcnxc goes on from.
int32_t rorcld(ut_context *ctx, roi_store *ps, int, void *rec, const rosStrcD *bd, void *, const uint8_t *key)
{
    uint8_t *e = first_match(ctx, ps, key, false);
    if (!e) return ended(ps, rosNOTFOUND);
    return rorr2c(ctx, ps, e + 6, rec, bd);
}

// Steps on from the path left by the previous read, so no other search on the same store may come
// between. rosEND means the tree has run out, rosNOTFOUND that the next entry no longer matches
// the key.
int32_t rorcnxc(ut_context *ctx, roi_store *ps, int, void *rec, const rosStrcD *bd, void *, const uint8_t *key)
{
    uint8_t *e = next_leaf_entry(ctx, ps);
    if (!e) return ended(ps, rosEND);
    if (!matches(ps->compare(ctx, key, e))) return rosNOTFOUND;
    int32_t r = rorr2c(ctx, ps, e + 6, rec, bd);
    return r == 1 ? convert_string(ctx, rec, bd, ps->alloc_user, ps->free) : r;
}

// Collects every record that matches the key: it finds the first and walks along the leaves until
// an entry fails the comparison. The caller gets either the complete array or none.
int32_t roraft(ut_context *ctx, roi_store *ps, int cls, rosRArr **out, const rosStrcD *bd, const rosQDesc *qd)
{
    if (!ps || !out || !bd || !qd) return 0;
    *out = nullptr;
    EntryBuf key;
    rorqcr(ctx, ps, qd, cls, key.b);
    uint8_t *e = first_match(ctx, ps, key.b, pattern_key(qd));
    if (!e) return ended(ps, rosNOTFOUND);
    rosRArr *arr = nullptr;
    while (e) {
        int32_t r = decode_new(ctx, ps, e, bd, &arr);
        if (r != 1) {
            free_array(ctx, ps, arr, bd);
            return r;
        }
        e = next_leaf_entry(ctx, ps);
        // Stopping at an unreadable page looks like the end of the tree, so it is checked here and
        // the partial result is dropped.
        if (!e && ended(ps, 1) != 1) {
            free_array(ctx, ps, arr, bd);
            return rosINCONSIST;
        }
        if (e && !matches(ps->compare(ctx, key.b, e))) e = nullptr;
    }
    *out = arr;
    return 1;
}

// Uses the key only to find the starting point; from there it takes up to rows following records
// of the same class, whether or not they match the key.
int32_t roruft(ut_context *ctx, roi_store *ps, int cls, rosRArr **out, const rosStrcD *bd, const rosQDesc *qd,
               int rows)
{
    if (!ps || !out || !bd || !qd) return 0;
    *out = nullptr;
    EntryBuf key;
    rorqcr(ctx, ps, qd, cls, key.b);
    uint8_t *e = first_match(ctx, ps, key.b, pattern_key(qd));
    rosRArr *arr = nullptr;
    int32_t result = 1;
    while (e && (arr ? arr->count : 0) < rows) {
        // The first byte of the body is the class number, so a different value means the walk has
        // left this table.
        if (e[6] != cls) { result = rosEND; break; }
        int32_t r = decode_new(ctx, ps, e, bd, &arr);
        if (r != 1) {
            free_array(ctx, ps, arr, bd);
            return r;
        }
        e = next_leaf_entry(ctx, ps);
        if (!e) result = ended(ps, rosEND);
    }
    // Covers both a walk that broke off after some records and a first search that could not
    // finish.
    if (result == rosINCONSIST || (!arr && ended(ps, 1) != 1)) {
        free_array(ctx, ps, arr, bd);
        return rosINCONSIST;
    }
    if (!arr) return rosNOTFOUND;
    *out = arr;
    // Reaching the end with some records in hand is a success: asking for 10 when 4 remain gives 1
    // and an array of 4.
    return result == rosEND ? 1 : result;
}

// Inserts or deletes the records one by one and stops at the first failure; the records handled
// before it are not undone here. An empty array gives 1.
int32_t roraid(ut_context *ctx, roi_store *ps, int cls, rosRArr *arr, const rosStrcD *bd, void *, int op)
{
    // rostid answers 0 for a table it cannot find, which becomes rosBADTABLE here.
    if (cls <= 0) return rosBADTABLE;
    if (!ps || !arr || !bd) return 0;
    for (long i = 0; i < arr->count; i++) {
        EntryBuf eb;
        int32_t r;
        if (op == rorACT_INSERT)
            r = rorc2r(ctx, ps, cls, arr->recP[i], bd, eb.b, 2008, rorACT_INSERT);
        else {
            // A single record is deleted with the action whose result 0 means that nothing was
            // removed, so it can be reported as rosNOTFOUND.
            int action = arr->count == 1 ? rorACT_DELETEALL : rorACT_DELETE;
            r = rorc2r(ctx, ps, cls, arr->recP[i], bd, eb.b, 2010, action);
            if (action == rorACT_DELETEALL && r == 0) r = rosNOTFOUND;
        }
        if (r != 1) return r;
    }
    return 1;
}

// Looks up a class number by name among the records of class 1. The answer 0 covers a missing name
// as well as a failed read; rosfet tells them apart afterwards through the walk status.
int32_t rorssf(ut_context *ctx, roi_store *ps, const char *name)
{
    if (!ps || !name) return 0;
    QDescBuf q{};
    q.qd = {1, 0, q.preds};
    rorqds(ctx, &q.qd, 1, "clname", 1, name, rosTYPE_TEXTARR, 0);
    EntryBuf key;
    rorqcr(ctx, ps, &q.qd, 1, key.b);
    uint8_t *e = find_equal(ctx, ps, key.b);
    if (!e) return 0;
    // The decoder writes through the offsets in rorCBind, so this layout must agree with that
    // descriptor; the same holds for the struct in rorssc.
    struct { char clname[80]; uint16_t clssid; uint16_t cnflds; char commnt[80]; } rec{};
    if (rorr2c(ctx, ps, e + 6, &rec, &rorCBind) != 1) return 0;
    return rec.clssid;
}

// Creates a class unless the name already has one, in which case the existing number is returned
// and the comment is ignored.
int32_t rorssc(ut_context *ctx, roi_store *ps, const char *name, const char *comment, const rosStrcD *)
{
    if (!ps || !name) return rosNULL;
    int32_t found = rorssf(ctx, ps, name);
    if (found) return found;
    int32_t cls = roipid(ctx, ps);
    struct { char clname[80]; uint16_t clssid; uint16_t cnflds; char commnt[80]; } rec{};
    // The record starts zeroed, so copying at most 79 characters leaves a closing zero in the
    // 80-byte field.
    std::strncpy(rec.clname, name, 79);
    if (comment) std::strncpy(rec.commnt, comment, 79);
    rec.clssid = (uint16_t)cls;
    EntryBuf eb;
    int32_t r = rorc2r(ctx, ps, 1, &rec, &rorCBind, eb.b, 100, rorACT_INSERT);
    return r == 1 ? cls : r;
}

}  // extern "C"

// ---------------------------------------------------------------------------------------
// Store level

namespace ros {

// Passes the result through and notes any value but 1 on the handle, ordinary answers such as
// rosNOTFOUND included. A success does not clear an earlier status.
static int32_t file_status(ros_store *st, int32_t r)
{
    if (r != 1) {
        st->status = rosFILEERR;
        st->detail = r;
    }
    return r;
}

// The low two bits of the flags choose the back end. The file back end also needs an open page
// file; without one the answer is rosBADTYPE, which is noted in the status too.
static int32_t backend(ros_store *st)
{
    int b = st->flags & 3;
    if (b == rosBE_FILE && st->pfs) return rosBE_FILE;
    if (b == rosBE_DATABASE) return rosBE_DATABASE;
    st->status = rosBADTYPE;
    return rosBADTYPE;
}

}  // namespace ros

extern "C" {

// Keeps the last name and class for repeated calls on one table. Class 0 is not kept, so a table
// created later is still found; a name of 79 characters is the longest that fits with its closing
// zero.
static int32_t remember(ros_store *st, const char *table, int32_t cls)
{
    if (cls && std::strlen(table) < sizeof st->last_table) {
        std::strcpy(st->last_table, table);
        st->last_class = cls;
    }
    return cls;
}

// Tries the last lookup, then the descriptor cache, then the file, from cheapest to dearest. A
// handle without a page file gets 0.
int32_t rostid(ut_context *ctx, ros_store *st, const char *table)
{
    if (!st || !table || !st->pfs) return 0;
    if (st->last_class && std::strcmp(st->last_table, table) == 0) return st->last_class;
    if (TableEntry *e = table_find(ctx, st->cache, 1, table)) return remember(st, table, e->value);
    int32_t cls = rorssf(ctx, st->pfs, table);
    // The result of adding is not needed: if it fails, a later call just searches the file again.
    if (cls) table_add(ctx, st->cache, 1, table, cls, nullptr);
    return remember(st, table, cls);
}

int32_t rosfet(ut_context *ctx, ros_store *st, const char *table, rosRArr **out, const rosStrcD *bd,
               const rosQDesc *qd)
{
    if (!st || !out) return rosNULL;
    *out = nullptr;
    int32_t b = backend(st);
    if (b == rosBE_DATABASE) return robfet(ctx, st, table, out, bd, qd);
    if (b != rosBE_FILE) return b;
    int cls = rostid(ctx, st, table);
    // Class 0 may come from a missing table or from a search cut short by an unreadable page; the
    // walk status of that search decides which is reported.
    if (!cls) return file_status(st, ended(st->pfs, rosNOTFOUND));
    return file_status(st, roraft(ctx, st->pfs, cls, out, bd, qd));
}

// Fetches as rosfet does and converts the text only for the string table, whose name is compared
// without regard to case. If a conversion fails, the array is still handed over in *out and must
// be freed by the caller.
int32_t rosfetc(ut_context *ctx, ros_store *st, const char *table, rosRArr **out, const rosStrcD *bd,
                const rosQDesc *qd)
{
    int32_t r = rosfet(ctx, st, table, out, bd, qd);
    if (r != 1 || !*out || !table || strcasecmp(table, "ROSSTRINGS") != 0) return r;
    return convert_strings(ctx, *out, bd, st->alloc_user, st->free);
}

int32_t rorcldc(ut_context *ctx, roi_store *ps, int cls, void *rec, const rosStrcD *bd, void *unused,
                const uint8_t *key)
{
    int32_t r = rorcld(ctx, ps, cls, rec, bd, unused, key);
    return r == 1 ? convert_string(ctx, rec, bd, ps->alloc_user, ps->free) : r;
}

int32_t roruftc(ut_context *ctx, roi_store *ps, int cls, rosRArr **out, const rosStrcD *bd, const rosQDesc *qd,
                int rows)
{
    int32_t r = roruft(ctx, ps, cls, out, bd, qd, rows);
    return r == 1 ? convert_strings(ctx, *out, bd, ps->alloc_user, ps->free) : r;
}

// The row limit reaches only the database; on a page file all matching records are fetched at
// once.
int32_t rosaft(ut_context *ctx, ros_store *st, const char *table, rosRArr **out, const rosStrcD *bd,
               const rosQDesc *qd, int rows, void *)
{
    if (st && out && (st->flags & 3) == rosBE_DATABASE) {
        *out = nullptr;
        return robaft(ctx, st, table, out, bd, qd, rows, 0, 0);
    }
    return rosfet(ctx, st, table, out, bd, qd);
}

// The page-file half of the insert and delete calls. With record_status false, as rosinf asks, the
// result is returned without being noted on the handle.
static int32_t insert_or_delete(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd,
                                int op, bool record_status)
{
    if (!st) return rosNULL;
    int32_t b = backend(st);
    if (b != rosBE_FILE) return b;
    int32_t r = roraid(ctx, st->pfs, rostid(ctx, st, table), arr, bd, nullptr, op);
    return record_status ? file_status(st, r) : r;
}

// A null handle gives false, so the callers fall through to insert_or_delete, which answers
// rosNULL.
static bool on_database(ros_store *st) { return st && (st->flags & 3) == rosBE_DATABASE; }

int32_t rosins(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd)
{
    if (on_database(st)) return robins(ctx, st, table, arr, bd, nullptr);
    return insert_or_delete(ctx, st, table, arr, bd, rorACT_INSERT, true);
}

int32_t rosinf(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, const rosQDesc *qd)
{
    if (on_database(st)) return robins(ctx, st, table, arr, bd, qd);
    return insert_or_delete(ctx, st, table, arr, bd, rorACT_INSERT, false);
}

int32_t rosain(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, int rows, void *)
{
    if (on_database(st)) return robaif(ctx, st, table, arr, bd, nullptr, rows);
    return insert_or_delete(ctx, st, table, arr, bd, rorACT_INSERT, true);
}

int32_t rosaif(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, const rosQDesc *qd,
               int rows, void *)
{
    if (on_database(st)) return robaif(ctx, st, table, arr, bd, qd, rows);
    return insert_or_delete(ctx, st, table, arr, bd, rorACT_INSERT, true);
}

// On a page file the query descriptor plays no part: the records in the array themselves say what
// to delete.
int32_t rosdel(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, const rosQDesc *qd)
{
    if (on_database(st)) return robdel(ctx, st, table, arr, bd, qd);
    return insert_or_delete(ctx, st, table, arr, bd, rorACT_DELETE, true);
}

int32_t rosadl(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, const rosQDesc *qd,
               int rows)
{
    if (on_database(st)) return robadl(ctx, st, table, arr, bd, qd, rows);
    return insert_or_delete(ctx, st, table, arr, bd, rorACT_DELETE, true);
}

// Only the database can update in place; a page file answers rosUNSUPP.
int32_t rosupd(ut_context *ctx, ros_store *st, const char *table, void *list, const rosStrcD *bd, const rosQDesc *qd)
{
    if (!st) return rosNULL;
    int32_t b = backend(st);
    if (b == rosBE_DATABASE) return robupd(ctx, st, table, static_cast<rosRArr *>(list), bd, qd);
    return b == rosBE_FILE ? rosUNSUPP : b;
}

// Opens a cursor and fetches the first batch. On a page file, once *cursor holds a slot, it stays
// open whatever is returned, even rosNOTFOUND, until rosuasc closes it.
int32_t rosuaso(ut_context *ctx, ros_store *st, int32_t *cursor, const char *table, rosRArr **out,
                const rosStrcD *bd, const rosQDesc *qd, int rows)
{
    if (!st || !out || !cursor || !bd || !qd) return rosNULL;
    *out = nullptr;
    int32_t b = backend(st);
    if (b == rosBE_DATABASE) {
        *cursor = 0;
        return robaft(ctx, st, table, out, bd, qd, rows, 0, 0);
    }
    if (b != rosBE_FILE) return b;
    roi_store *ps = st->pfs;
    int cls = rostid(ctx, st, table);
    // The key is allocated rather than kept on the stack because the cursor refers to it after
    // this call: rosuasn compares with it and rosuasc frees it.
    EntryBuf *key = static_cast<EntryBuf *>(store_alloc(ps, sizeof(EntryBuf)));
    if (!key) { *cursor = -2; return 0; }
    rorqcr(ctx, ps, qd, cls, key->b);
    int32_t slot = roicopn(ctx, ps, key);
    // No slot was given out, so the key has no other owner and is freed here. The negative code
    // reaches the caller through *cursor, with 0 as the result.
    if (slot < 0) {
        store_free(ps, key);
        *cursor = slot;
        return 0;
    }
    *cursor = slot;
    uint8_t *e = first_match(ctx, ps, key->b, pattern_key(qd));
    if (!e) return ended(ps, rosNOTFOUND);
    rosRArr *arr = nullptr;
    int32_t r = decode_new(ctx, ps, e, bd, &arr);
    // The count is tested before stepping on, so with rows at 10 the path rests on the tenth
    // record when the position is saved, and rosuasn starts with the eleventh.
    while (r == 1 && arr->count < rows) {
        e = next_leaf_entry(ctx, ps);
        if (!e)
            r = ended(ps, 1);
        if (!e || e[6] != cls) break;
        r = decode_new(ctx, ps, e, bd, &arr);
    }
    roicssv(ctx, ps, slot);
    if (r != 1) {
        free_array(ctx, ps, arr, bd);
        return r;
    }
    *out = arr;
    return 1;
}

// Fetches a further batch from an open cursor. The saved path has to be restored first, since
// other calls may have moved the store's current path in the meantime.
int32_t rosuasn(ut_context *ctx, ros_store *st, int32_t cursor, const char *, rosRArr **out, const rosStrcD *bd,
                int rows)
{
    if (!st || !out || !bd) return rosNULL;
    *out = nullptr;
    int32_t b = backend(st);
    if (b == rosBE_DATABASE) return rosUNSUPP;
    if (b != rosBE_FILE) return b;
    roi_store *ps = st->pfs;
    // There are four slots, 0 to 3, and an empty one means the cursor was never opened or is
    // already closed.
    if (cursor < 0 || cursor > 3 || !ps->cursors[cursor]) return rosBADARG;
    const uint8_t *key = static_cast<EntryBuf *>(ps->cursors[cursor]->ptr)->b;
    roicrst(ctx, ps, cursor);
    rosRArr *arr = nullptr;
    for (int i = 0; i < rows; i++) {
        uint8_t *e = next_leaf_entry(ctx, ps);
        if (!e && ended(ps, 1) != 1) {
            free_array(ctx, ps, arr, bd);
            return rosINCONSIST;
        }
        if (!e) break;
        if (!matches(ps->compare(ctx, key, e))) continue;
        int32_t r = decode_new(ctx, ps, e, bd, &arr);
        if (r != 1) {
            free_array(ctx, ps, arr, bd);
            return r;
        }
    }
    // The position is saved even when no record was gathered, so the next call does not go over
    // the same entries again.
    roicssv(ctx, ps, cursor);
    if (!arr) return rosNOTFOUND;
    *out = arr;
    return 1;
}

int32_t rosuasc(ut_context *ctx, ros_store *st, int32_t cursor)
{
    if (!st) return rosNULL;
    int32_t b = backend(st);
    if (b == rosBE_DATABASE) return rosUNSUPP;
    if (b != rosBE_FILE) return b;
    roi_store *ps = st->pfs;
    // Closing a cursor that is not open counts as done, so a second close does no harm.
    if (cursor < 0 || cursor > 3 || !ps->cursors[cursor]) return 1;
    // The key must be freed while the slot still exists, because it is reached through the slot.
    store_free(ps, ps->cursors[cursor]->ptr);
    return roicdst(ctx, ps, cursor);
}

int32_t rospks(ut_context *ctx, ros_store *st)
{
    if (!st || !st->pfs) return rosNULL;
    return roipks(ctx, st->pfs);
}

int32_t rospkc(ut_context *ctx, ros_store *st)
{
    if (!st || !st->pfs) return rosNULL;
    return roipkc(ctx, st->pfs);
}

// ---------------------------------------------------------------------------------------
// Object map (class 6)

static rosFldD objmap_fields[] = {
    {"APPID", offsetof(rosObjMap, appid), rosTYPE_UB4, 0, 4, 0, 0},
    {"MAPKEY", offsetof(rosObjMap, mapkey), rosTYPE_TEXTARR, 0, 256, 0, 0},
    {"DOCID", offsetof(rosObjMap, docid), rosTYPE_UB4, 0, 4, 0, 0},
    {"OBJID", offsetof(rosObjMap, objid), rosTYPE_UB4, 0, 4, 0, 0},
    {"MAPCMT", offsetof(rosObjMap, mapcmt), rosTYPE_TEXTARR, 0, 256, 0, 0},
};
static rosStrcD objmap_bind = {"ROSOBJMAP", 5, sizeof(rosObjMap), objmap_fields};
// Shares the field table but counts only its first two fields, so a record encoded with it
// consists of application and key alone. rorkdl relies on this to delete without knowing the other
// values.
static rosStrcD objmap_key_bind = {"ROSOBJMAP", 2, sizeof(rosObjMap), objmap_fields};

int32_t rorkfd(ut_context *ctx, roi_store *ps, uint32_t app, const char *key, rosObjMap *out)
{
    if (!ps || !key || !out) return rosNULL;
    QDescBuf q{};
    q.qd = {2, 0, q.preds};
    // The descriptor holds the address of the parameter, which is good here because the key is
    // built before the function returns.
    rorqds(ctx, &q.qd, 1, "APPID", 1, &app, rosTYPE_UB4, 9);
    rorqds(ctx, &q.qd, 2, "KEY", 1, key, rosTYPE_TEXTARR, 0);
    EntryBuf kb;
    rorqcr(ctx, ps, &q.qd, 6, kb.b);
    uint8_t *e = find_equal(ctx, ps, kb.b);
    if (!e) return ended(ps, rosNOTFOUND);
    return rorr2c(ctx, ps, e + 6, out, &objmap_bind);
}

// Adds a mapping only if the pair of application and key is not there yet; an existing one is left
// alone and answered with rosFOUND. Application 0 is refused.
int32_t rorkin(ut_context *ctx, roi_store *ps, uint32_t app, const char *key, uint32_t doc, uint32_t obj,
               const char *comment)
{
    if (!ps || !key) return rosNULL;
    if (app == 0) return rosINVALID;
    rosObjMap rec{};
    if (rorkfd(ctx, ps, app, key, &rec) == 1) return rosFOUND;
    // The lookup used the same record as its output, so it is cleared again before being filled.
    rec = rosObjMap{};
    rec.appid = app;
    std::strncpy(rec.mapkey, key, 255);
    rec.docid = doc;
    rec.objid = obj;
    if (comment) std::strncpy(rec.mapcmt, comment, 255);
    EntryBuf eb;
    // The five fields take at most 4 + 256 + 4 + 4 + 256 = 524 bytes in memory, below the limit of
    // 600 given here.
    return rorc2r(ctx, ps, 6, &rec, &objmap_bind, eb.b, 600, rorACT_INSERT);
}

int32_t rorkdl(ut_context *ctx, roi_store *ps, uint32_t app, const char *key)
{
    if (!ps || !key) return rosNULL;
    rosObjMap rec{};
    rec.appid = app;
    std::strncpy(rec.mapkey, key, 255);
    EntryBuf eb;
    return rorc2r(ctx, ps, 6, &rec, &objmap_key_bind, eb.b, 600, rorACT_DELETE);
}

int32_t roskin(ut_context *ctx, ros_store *st, uint32_t app, const char *key, uint32_t doc, uint32_t obj,
               const char *comment)
{
    if (!st) return rosNULL;
    int32_t b = backend(st);
    if (b == rosBE_DATABASE) return rosUNSUPP;
    if (b != rosBE_FILE) return b;
    return file_status(st, rorkin(ctx, st->pfs, app, key, doc, obj, comment));
}

int32_t roskfd(ut_context *ctx, ros_store *st, uint32_t app, const char *key, rosObjMap *out)
{
    if (!st) return rosNULL;
    int32_t b = backend(st);
    if (b == rosBE_DATABASE) return rosUNSUPP;
    if (b != rosBE_FILE) return b;
    return file_status(st, rorkfd(ctx, st->pfs, app, key, out));
}

int32_t roskdl(ut_context *ctx, ros_store *st, uint32_t app, const char *key)
{
    if (!st) return rosNULL;
    int32_t b = backend(st);
    if (b == rosBE_DATABASE) return rosUNSUPP;
    if (b != rosBE_FILE) return b;
    return file_status(st, rorkdl(ctx, st->pfs, app, key));
}

// ---------------------------------------------------------------------------------------
// Named-entry table

int32_t roshfd(ut_context *ctx, ros_store *st, int kind, const char *name, int32_t *value, void **ptr)
{
    // A miss leaves both outputs untouched; either pointer may be null if the caller does not want
    // that part.
    TableEntry *e = st ? table_find(ctx, st->named, kind, name) : nullptr;
    if (!e) return 0;
    if (value) *value = e->value;
    if (ptr) *ptr = e->ptr;
    return 1;
}

int32_t roshin(ut_context *ctx, ros_store *st, int kind, const char *name, int32_t value, void *ptr)
{
    return st && table_add(ctx, st->named, kind, name, value, ptr) ? 1 : 0;
}

// Returns the value already stored under the name, or stores the given one and returns it. Since 0
// also reports failure, a stored value of 0 cannot be told from it.
int32_t roshfa(ut_context *ctx, ros_store *st, int kind, const char *name, int32_t value, void *ptr)
{
    int32_t v;
    if (roshfd(ctx, st, kind, name, &v, nullptr)) return v;
    return roshin(ctx, st, kind, name, value, ptr) ? value : 0;
}

int32_t roshrm(ut_context *ctx, ros_store *st, int kind, const char *name)
{
    return st && table_remove(ctx, st->named, kind, name) ? 1 : rosNOTFOUND;
}

// Changes an existing entry in place and never adds one. The old pointer is overwritten without
// being released, so whoever still needs it must fetch it with roshfd first.
int32_t roshup(ut_context *ctx, ros_store *st, int kind, const char *name, int32_t value, void *ptr)
{
    TableEntry *e = st ? table_find(ctx, st->named, kind, name) : nullptr;
    if (!e) return rosNOTFOUND;
    e->value = value;
    e->ptr = ptr;
    return 1;
}

}  // extern "C"
