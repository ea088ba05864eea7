// Long fields in database tables: a value addressed by (module id, long-field id) lives in rows
// of ROSLFDESC (binary) or ROSTFDESC (text). The header row (lpageid 0) holds the length, the
// page count and, for values up to 16384 bytes, the value itself; longer values are cut into
// page rows (lpageid 100 + k) of 16384 bytes. New ids come from the table's sequence.
//
// Invariants kept by the writes:
//  1. A value has one header row; rows are replaced (deleted, then inserted), never updated.
//  2. A paged value has page rows 0 to n - 1 without holes: a write past the end fills the pages
//     between with zero bytes, so every offset below the length can be read.
//  3. A new value that stays inline is written inline at once, so no page rows are left behind
//     that a later change to page form would meet again.
//
// Entry points: roblid, roblen, roblrd, roblwr, roblds; the row steps under them are robhdr,
// robpgr, robhwr, robpwr, robdlh and robdlp.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db_backend.h"

using namespace ros;

namespace {

constexpr long LF_PAGE = 16384;

struct LfRow {
    char owner[32];
    int32_t modid;
    int32_t id;
    int32_t lpageid;
    int32_t lflen;
    int16_t n;
    int32_t datalen;
    uint8_t *data;
};

#define LF(name, member, type, maxl) {name, (int32_t)offsetof(LfRow, member), type, 0, maxl, 0, 0}
rosFldD full_bin_fields[] = {
    LF("owner", owner, rosTYPE_TEXTARR, 32), LF("modid", modid, rosTYPE_SB4, 4), LF("id", id, rosTYPE_SB4, 4),
    LF("lpageid", lpageid, rosTYPE_SB4, 4), LF("lflen", lflen, rosTYPE_SB4, 4), LF("n", n, rosTYPE_SB2, 2),
    LF("datalen", datalen, rosTYPE_SB4, 4), LF("data", data, rosTYPE_LBINARYP, 6),
};
rosFldD full_text_fields[] = {
    LF("owner", owner, rosTYPE_TEXTARR, 32), LF("modid", modid, rosTYPE_SB4, 4), LF("id", id, rosTYPE_SB4, 4),
    LF("lpageid", lpageid, rosTYPE_SB4, 4), LF("lflen", lflen, rosTYPE_SB4, 4), LF("n", n, rosTYPE_SB2, 2),
    LF("datalen", datalen, rosTYPE_SB4, 4), LF("data", data, rosTYPE_LTEXTP, 6),
};
rosFldD page_bin_fields[] = {
    LF("owner", owner, rosTYPE_TEXTARR, 32), LF("modid", modid, rosTYPE_SB4, 4), LF("id", id, rosTYPE_SB4, 4),
    LF("lpageid", lpageid, rosTYPE_SB4, 4), LF("datalen", datalen, rosTYPE_SB4, 4), LF("data", data, rosTYPE_LBINARYP, 4),
};
rosFldD page_text_fields[] = {
    LF("owner", owner, rosTYPE_TEXTARR, 32), LF("modid", modid, rosTYPE_SB4, 4), LF("id", id, rosTYPE_SB4, 4),
    LF("lpageid", lpageid, rosTYPE_SB4, 4), LF("datalen", datalen, rosTYPE_SB4, 4), LF("data", data, rosTYPE_LTEXTP, 4),
};
rosFldD key_fields[] = {
    LF("modid", modid, rosTYPE_SB4, 4), LF("id", id, rosTYPE_SB4, 4), LF("lpageid", lpageid, rosTYPE_SB4, 4),
    LF("lflen", lflen, rosTYPE_SB4, 4), LF("n", n, rosTYPE_SB2, 2),
};
#undef LF

rosStrcD full_bin = {"ROSLFDESC", 8, sizeof(LfRow), full_bin_fields};
rosStrcD full_text = {"ROSTFDESC", 8, sizeof(LfRow), full_text_fields};
rosStrcD page_bin = {"ROSLFDESC /* P*/", 6, sizeof(LfRow), page_bin_fields};
rosStrcD page_text = {"ROSTFDESC /* P*/", 6, sizeof(LfRow), page_text_fields};
rosStrcD key_delete = {"ROSLFDESC /*QD*/", 3, sizeof(LfRow), key_fields};
rosStrcD key_pages = {"ROSLFDESC /*QP*/", 3, sizeof(LfRow), key_fields};
rosStrcD key_length = {"ROSLFDESC /*QL*/", 5, sizeof(LfRow), key_fields};

enum { READ = 0, DELETE = 1, DELETE_ALL = 2 };

// The handle's query descriptors over its three key values; their addresses stay the same, so
// the cached statements bound to them are reused.
rosQDesc *keys(ros_store *st, int which, int32_t modid, int32_t id, int32_t lpageid)
{
    st->lf_key[0] = modid;
    st->lf_key[1] = id;
    st->lf_key[2] = lpageid;
    rosQDesc *qd = &st->lf_qd[which];
    rosQPred *p = st->lf_preds[which];
    int n = which == DELETE_ALL ? 2 : 3;
    *qd = rosQDesc{(uint8_t)n, 0, p};
    static const char *const cols[] = {"modid", "id", "lpageid"};
    for (int i = 0; i < n; i++)
        p[i] = rosQPred{cols[i], 1, (uint8_t)(i + 1 < n ? 9 : 0), rosTYPE_SB4, 4, &st->lf_key[i], 0};
    return qd;
}

// Runs an operation with the array size it needs, restoring the handle's own.
template <typename F>
int32_t with_rows(ros_store *st, F f)
{
    uint32_t saved = st->arraysize;
    st->arraysize = 1;
    int32_t r = f();
    st->arraysize = saved;
    return r;
}

struct Value {
    ut_context *ctx;
    ros_store *st;
    const char *table;
    int32_t modid, id;
    bool binary;

    // The header row, or null with the fetch's result.
    LfRow *robhdr(int32_t *result)
    {
        rosRArr *list = nullptr;
        *result = with_rows(st, [&] {
            return robaft(ctx, st, table, &list, binary ? &full_bin : &full_text, keys(st, READ, modid, id, 0), 1, 0, 0);
        });
        if (*result != 1 || !list) return nullptr;
        LfRow *row = static_cast<LfRow *>(list->recP[0]);
        for (long i = 1; i < list->count; i++) rosmof(ctx, st, list->recP[i], &full_bin);
        rosmfr(ctx, st, list);
        return row;
    }
    void free_row(LfRow *row)
    {
        if (row) rosmof(ctx, st, row, &full_bin);
    }
    // Page k's bytes, or false when it is missing.
    bool robpgr(long k, std::vector<uint8_t> &out)
    {
        rosRArr *list = nullptr;
        int32_t r = with_rows(st, [&] {
            return robaft(ctx, st, table, &list, binary ? &page_bin : &page_text,
                          keys(st, READ, modid, id, (int32_t)(100 + k)), 1, 0, 0);
        });
        if (r != 1 || !list) return false;
        LfRow *row = static_cast<LfRow *>(list->recP[0]);
        out.assign(row->data, row->data + (row->data ? std::max<int32_t>(row->datalen, 0) : 0));
        rosmaf(ctx, st, list, &page_bin);
        return true;
    }
    // Inserts a header row (with its length and page count) or a page row (without).
    int32_t insert(LfRow &row, bool is_header)
    {
        std::snprintf(row.owner, sizeof row.owner, "%s", st->user);
        row.modid = modid;
        row.id = id;
        struct { long count; void *rec; } one{1, &row};
        const rosStrcD *bd = is_header ? (binary ? &full_bin : &full_text) : (binary ? &page_bin : &page_text);
        return with_rows(st, [&] { return robaif(ctx, st, table, reinterpret_cast<rosRArr *>(&one), bd, nullptr, 1); });
    }
    int32_t robhwr(long lflen, long n, const uint8_t *inline_data)
    {
        LfRow row{};
        row.lpageid = 0;
        row.lflen = (int32_t)lflen;
        row.n = (int16_t)n;
        row.datalen = inline_data ? (int32_t)lflen : 0;
        row.data = const_cast<uint8_t *>(inline_data);
        return insert(row, true);
    }
    int32_t robpwr(long k, const std::vector<uint8_t> &bytes)
    {
        LfRow row{};
        row.lpageid = (int32_t)(100 + k);
        row.datalen = (int32_t)bytes.size();
        row.data = const_cast<uint8_t *>(bytes.data());
        return insert(row, false);
    }
    int32_t robdlh()
    {
        return with_rows(st, [&] { return robadl(ctx, st, table, nullptr, &key_delete, keys(st, DELETE, modid, id, 0), 1); });
    }
    // Page k, or every row of the value when k is -1.
    int32_t robdlp(long k)
    {
        return with_rows(st, [&] {
            if (k < 0) return robadl(ctx, st, table, nullptr, &key_pages, keys(st, DELETE_ALL, modid, id, 0), 1);
            return robadl(ctx, st, table, nullptr, &key_delete, keys(st, DELETE, modid, id, (int32_t)(100 + k)), 1);
        });
    }
};

// The select-list descriptor of a sequence's next value, one per table (module-wide).
const rosStrcD *sequence_bind(const char *table)
{
    struct Entry {
        std::string name, field;
        rosFldD f;
        rosStrcD bd;
    };
    static std::map<std::string, std::unique_ptr<Entry>> made;
    std::unique_ptr<Entry> &e = made[table];
    if (!e) {
        e = std::make_unique<Entry>();
        e->name = table;
        e->field = std::string(table) + "_ID.NEXTVAL";
        e->f = rosFldD{e->field.c_str(), 36, rosTYPE_SB4, 0, 4, 0, 0};
        e->bd = rosStrcD{e->name.c_str(), 1, 60, &e->f};
    }
    return &e->bd;
}

}  // namespace

int32_t roblid(ut_context *ctx, ros_store *st, const char *table)
{
    static rosQPred user_pred = {"USERNAME = USER", 0, 0, 0, 0, nullptr, 0};
    static rosQDesc user_qd = {1, 0, &user_pred};
    rosRArr *list = nullptr;
    const rosStrcD *bd = sequence_bind(table);
    int32_t r = with_rows(st, [&] { return robaft(ctx, st, "ALL_USERS", &list, bd, &user_qd, 1, 0, 0); });
    if (r != 1 || !list) return 0;
    int32_t id;
    std::memcpy(&id, static_cast<uint8_t *>(list->recP[0]) + 36, 4);
    rosmaf(ctx, st, list, bd);
    return id;
}

long roblen(ut_context *ctx, ros_store *st, const char *table, int32_t modid, int32_t id)
{
    rosRArr *list = nullptr;
    int32_t r = with_rows(st, [&] {
        return robaft(ctx, st, table, &list, &key_length, keys(st, READ, modid, id, 0), 1, 0, 0);
    });
    if (r != 1 || !list) return -1;
    long n = static_cast<LfRow *>(list->recP[0])->lflen;
    rosmaf(ctx, st, list, &key_length);
    return n;
}

int32_t roblrd(ut_context *ctx, ros_store *st, const char *table, int32_t modid, int32_t id, long offset, long count,
               void *buffer, int binary)
{
    if (count == 0) return 1;
    if (count < 0 || offset < 0) return 0;
    Value v{ctx, st, table, modid, id, binary != 0};
    int32_t r;
    LfRow *h = v.robhdr(&r);
    if (!h) return r;
    uint8_t *out = static_cast<uint8_t *>(buffer);
    int32_t result = 1;
    if (h->lflen <= LF_PAGE) {
        long have = std::min<long>(h->lflen, h->data ? h->datalen : 0);
        if (offset >= h->lflen) result = 0;
        else if (offset < have) std::memcpy(out, h->data + offset, (size_t)std::min(have - offset, count));
    } else {
        long k = offset / LF_PAGE, s = offset % LF_PAGE, done = 0;
        if (k >= h->n) result = 0;
        std::vector<uint8_t> page;
        for (; result == 1 && k < h->n && done < count; k++, s = 0) {
            if (!v.robpgr(k, page)) {
                result = rosNOTFOUND;
                break;
            }
            long take = std::min<long>((long)page.size() - s, count - done);
            if (take > 0) std::memcpy(out + done, page.data() + s, (size_t)take);
            done += std::max<long>(take, 0);
        }
    }
    v.free_row(h);
    return result;
}

int32_t roblwr(ut_context *ctx, ros_store *st, const char *table, int32_t modid, int32_t id, long offset, long count,
               const void *source, int binary)
{
    if (id == 0) return rosINVALID;
    if (count < 0 || offset < 0) return 0;
    Value v{ctx, st, table, modid, id, binary != 0};
    const uint8_t *src = static_cast<const uint8_t *>(source);
    const long end = offset + count;
    int32_t r;
    LfRow *h = v.robhdr(&r);
    if (!h && r != rosNOTFOUND) return r;
    if (!h && offset > 0 && end > LF_PAGE) {
        // A new value that starts past its first page: zero pages up to the write's page.
        std::vector<uint8_t> zeros((size_t)LF_PAGE, 0);
        if ((r = v.robhwr(offset, offset / LF_PAGE + 1, nullptr)) != 1) return r;
        for (long k = 0; k <= offset / LF_PAGE; k++)
            if ((r = v.robpwr(k, zeros)) != 1) return r;
        if (!(h = v.robhdr(&r))) return r;
    }
    const long old_len = h ? h->lflen : 0;
    if (end <= LF_PAGE && old_len <= LF_PAGE) {
        std::vector<uint8_t> data;
        if (h && h->data) data.assign(h->data, h->data + std::max<int32_t>(h->datalen, 0));
        if (data.size() < (size_t)end) data.resize((size_t)end, 0);
        std::memcpy(data.data() + offset, src, (size_t)count);
        bool existed = h != nullptr;
        v.free_row(h);
        if (existed && (r = v.robdlh()) != 1) return r;
        return v.robhwr((long)data.size(), 0, data.data());
    }
    const long pages = (end + LF_PAGE - 1) / LF_PAGE;
    const long k0 = offset / LF_PAGE;
    long n = h ? h->n : 0;
    long used = 0;
    std::vector<uint8_t> page;
    auto fill = [&](long k) {
        // Copies the next source bytes into page k, which starts at byte k * LF_PAGE.
        long from = std::max(offset, k * LF_PAGE) - k * LF_PAGE;
        long take = std::min(count - used, LF_PAGE - from);
        if (k < k0 || take <= 0) return;
        if ((long)page.size() < from + take) page.resize((size_t)(from + take), 0);
        std::memcpy(page.data() + from, src + used, (size_t)take);
        used += take;
    };
    if (h && h->n == 0 && h->lflen > 0) {
        page.assign(h->data, h->data + (h->data ? std::max<int32_t>(h->datalen, 0) : 0));
        page.resize((size_t)h->lflen, 0);
        if ((r = v.robpwr(0, page)) != 1) { v.free_row(h); return r; }
        n = 1;
    }
    for (long k = k0; k < n; k++) {
        bool had = v.robpgr(k, page);
        if (!had) page.clear();
        page.resize((size_t)LF_PAGE, 0);
        fill(k);
        if (had && (r = v.robdlp(k)) != 1) { v.free_row(h); return r; }
        if ((r = v.robpwr(k, page)) != 1) { v.free_row(h); return r; }
    }
    for (long k = n; k < pages; k++) {
        page.clear();
        fill(k);
        if (k < k0 || k + 1 < pages) page.resize((size_t)LF_PAGE, 0);
        if ((r = v.robpwr(k, page)) != 1) { v.free_row(h); return r; }
    }
    bool existed = h != nullptr;
    long old_n = h ? h->n : 0;
    v.free_row(h);
    if (existed && (r = v.robdlh()) != 1) return r;
    return v.robhwr(std::max(old_len, end), std::max(pages, std::max(old_n, n)), nullptr);
}

int32_t roblds(ut_context *ctx, ros_store *st, const char *table, int32_t modid, int32_t id)
{
    Value v{ctx, st, table, modid, id, true};
    v.robdlh();
    return v.robdlp(-1);
}
