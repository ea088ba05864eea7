// Record types and bind descriptors: the type tables, the built-in descriptors, descriptors
// built from the store's dictionary (roscbd), single-field access (roscfs, roscfg) and the
// freeing of records and record arrays that the store handed out.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <new>

#include <cctype>

#include "db/db_backend.h"
#include "record_layer.h"
#include "store_memory.h"

using namespace ros;

namespace {

struct PrsStrcDesc {
    char *owner;  // database form only
    char *name;
    uint16_t ssid;
    uint16_t nflds;
    char *comment;
};

struct PrsDefn {
    char *owner;  // database form only
    char *sname;
    uint16_t relpos;
    char *fname;
    uint16_t type;
    uint16_t maxlen;
    uint16_t maskw;
    uint32_t flagw;
};

struct CBind {
    char clname[80];
    uint16_t clssid;
    uint16_t cnflds;
    char commnt[80];
};

rosFldD cbind_fields[] = {
    {"clname", offsetof(CBind, clname), rosTYPE_TEXTARR, 0, 80, 0, 0},
    {"clssID", offsetof(CBind, clssid), rosTYPE_UB2, 0, 2, 0, 0},
    {"cnflds", offsetof(CBind, cnflds), rosTYPE_UB2, 0, 2, 0, 0},
    {"commnt", offsetof(CBind, commnt), rosTYPE_TEXTARR, 0, 80, 0, 0},
};

rosFldD fsd_fields[] = {
    {"PSSTRCNAMEP", offsetof(PrsStrcDesc, name), rosTYPE_TEXTP, 0, 80, 0, 0},
    {"PSSSID", offsetof(PrsStrcDesc, ssid), rosTYPE_UB2, 0, 2, 0, 0},
    {"PSNFLDS", offsetof(PrsStrcDesc, nflds), rosTYPE_UB2, 0, 2, 0, 0},
    {"PSCMNT", offsetof(PrsStrcDesc, comment), rosTYPE_TEXTP, 0, 80, 0, 0},
};

rosFldD defn_fields[] = {
    {"PDSTRCNAMEP", offsetof(PrsDefn, sname), rosTYPE_TEXTP, 0, 80, 0, 0},
    {"PDRELPOS", offsetof(PrsDefn, relpos), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDFNAMEP", offsetof(PrsDefn, fname), rosTYPE_TEXTP, 0, 80, 0, 0},
    {"PDTYPE", offsetof(PrsDefn, type), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDMAXLEN", offsetof(PrsDefn, maxlen), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDMASKW", offsetof(PrsDefn, maskw), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDFLAGW", offsetof(PrsDefn, flagw), rosTYPE_UB4, 0, 4, 0, 0},
};
rosStrcD defn_bind = {"rosPrsDefn", 7, sizeof(PrsDefn), defn_fields};

// The database forms lead with the owner column of the dictionary views.
rosFldD fsd_db_fields[] = {
    {"PSSTRCOWNERP", offsetof(PrsStrcDesc, owner), rosTYPE_TEXTP, 0, 31, 0, 0},
    {"PSSTRCNAMEP", offsetof(PrsStrcDesc, name), rosTYPE_TEXTP, 0, 80, 0, 0},
    {"PSSSID", offsetof(PrsStrcDesc, ssid), rosTYPE_UB2, 0, 2, 0, 0},
    {"PSNFLDS", offsetof(PrsStrcDesc, nflds), rosTYPE_UB2, 0, 2, 0, 0},
    {"PSCMNT", offsetof(PrsStrcDesc, comment), rosTYPE_TEXTP, 0, 80, 0, 0},
};
rosStrcD fsd_db_bind = {"rosPrsStrcDesc", 5, sizeof(PrsStrcDesc), fsd_db_fields};
rosFldD defn_db_fields[] = {
    {"PDSTRCOWNERP", offsetof(PrsDefn, owner), rosTYPE_TEXTP, 0, 31, 0, 0},
    {"PDSTRCNAMEP", offsetof(PrsDefn, sname), rosTYPE_TEXTP, 0, 80, 0, 0},
    {"PDRELPOS", offsetof(PrsDefn, relpos), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDFNAMEP", offsetof(PrsDefn, fname), rosTYPE_TEXTP, 0, 80, 0, 0},
    {"PDTYPE", offsetof(PrsDefn, type), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDMAXLEN", offsetof(PrsDefn, maxlen), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDMASKW", offsetof(PrsDefn, maskw), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDFLAGW", offsetof(PrsDefn, flagw), rosTYPE_UB4, 0, 4, 0, 0},
};
rosStrcD defn_db_bind = {"rosPrsDefn", 8, sizeof(PrsDefn), defn_db_fields};

bool on_database(const ros_store *st) { return (st->flags & 3) == rosBE_DATABASE; }
const rosStrcD *struct_bind(const ros_store *st) { return on_database(st) ? &fsd_db_bind : &rosfsd; }
const rosStrcD *attrib_bind(const ros_store *st) { return on_database(st) ? &defn_db_bind : &defn_bind; }

// The database keeps unquoted names in capitals; its dictionary is searched the same way, and
// for the handle's own user when no owner is named.
struct DbNames {
    char name[128];
    const char *owner;
    DbNames(const ros_store *st, const char *n, const char *o) : owner(o ? o : st->user)
    {
        size_t i = 0;
        for (; n && n[i] && i + 1 < sizeof name; i++) name[i] = (char)std::toupper((unsigned char)n[i]);
        name[i] = 0;
    }
};

// The two tables above stand by position: the list must hold all 29 types in index order.
constexpr int type_indices[] = {
#define ROS_TYPE(name, index, text, size) index,
#include "ros_types.def"
#undef ROS_TYPE
};
constexpr bool in_index_order()
{
    for (int i = 0; i < int(std::size(type_indices)); i++)
        if (type_indices[i] != i) return false;
    return std::size(type_indices) == 29;
}
static_assert(in_index_order(), "ros_types.def lists every type once, in index order");

}  // namespace

extern "C" {

// Names and in-memory sizes by type index, from the list that makes the type codes.
const char *const rortypenames[29] = {
#define ROS_TYPE(name, index, text, size) text,
#include "ros_types.def"
#undef ROS_TYPE
};
const uint8_t rorsizemap[29] = {
#define ROS_TYPE(name, index, text, size) size,
#include "ros_types.def"
#undef ROS_TYPE
};

rosStrcD rorCBind = {"rorcdesc", 4, sizeof(CBind), cbind_fields};
rosStrcD rosfsd = {"rosPrsStrcDesc", 4, sizeof(PrsStrcDesc), fsd_fields};

const char *rortnm(ut_context *, uint32_t type) { return rortypenames[type_index(type) % 29]; }

static int find_field(int index, const char *name, const rosStrcD *bd)
{
    if (index != -256) return (index >= 0 && index < bd->sdnflds) ? index : -1;
    for (int i = 0; i < bd->sdnflds; i++)
        if (name && bd->sdfldsP[i].fdnameP && std::strcmp(name, bd->sdfldsP[i].fdnameP) == 0) return i;
    return -1;
}

int32_t roscfs(ut_context *ctx, int index, const char *name, const void *value, void *rec, const rosStrcD *bd)
{
    int i = find_field(index, name, bd);
    if (i < 0) {
        tracef("roscfs: field '%s' not in binddesc '%s' ind=%d\n", name ? name : "", bd->sdnameP ? bd->sdnameP : "",
               index == -256 ? bd->sdnflds : index);
        routxd(ctx, bd, 0);
        return 0;
    }
    const rosFldD &f = bd->sdfldsP[i];
    uint8_t *p = static_cast<uint8_t *>(rec) + f.fdoffs;
    uint32_t t = f.fdtype & 0xF800;
    if (value) {
        if (t == rosTYPE_TEXTARR || t == rosTYPE_OBJECT) {
            int room = (i + 1 < bd->sdnflds ? bd->sdfldsP[i + 1].fdoffs : (int)bd->sdnbytes) - f.fdoffs;
            if (room <= 0) return 1;
            std::strncpy(reinterpret_cast<char *>(p), static_cast<const char *>(value), room);
            p[room - 1] = 0;
        } else
            std::memcpy(p, value, rorsizemap[type_index(t)]);
        return 1;
    }
    switch (t) {
    case rosTYPE_BOOL1: case rosTYPE_UB1: case rosTYPE_SB1: case rosTYPE_TEXTCHAR: std::memset(p, 0, 1); break;
    case rosTYPE_BOOL2: case rosTYPE_UB2: case rosTYPE_SB2: std::memset(p, 0, 2); break;
    case rosTYPE_BOOL4: case rosTYPE_UB4: case rosTYPE_SB4: case rosTYPE_FLOAT: case rosTYPE_TEXTARR:
        std::memset(p, 0, 4); break;
    case rosTYPE_TEXTP: case rosTYPE_BINARYP: case rosTYPE_VARCHARP: case rosTYPE_DATEP: case rosTYPE_OBJARRP:
    case rosTYPE_VARCBIN:
        set_ptr(rec, f.fdoffs, nullptr); break;
    case rosTYPE_DOUBLE: std::memset(p, 0, 8); break;
    default: break;
    }
    return 1;
}

int32_t roscfg(ut_context *, int index, const char *name, void *dest, const void *rec, const rosStrcD *bd)
{
    int i = find_field(index, name, bd);
    if (i < 0) return 0;
    const rosFldD &f = bd->sdfldsP[i];
    const uint8_t *p = static_cast<const uint8_t *>(rec) + f.fdoffs;
    uint32_t t = f.fdtype & 0xF800;
    if (t == rosTYPE_TEXTARR || t == rosTYPE_OBJECT)
        std::strcpy(static_cast<char *>(dest), reinterpret_cast<const char *>(p));
    else
        std::memcpy(dest, p, rorsizemap[type_index(t)]);
    return 1;
}

long roscsiz(ut_context *, const rosStrcD *bd)
{
    long sum = 0;
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        long room;
        switch (f.fdtype & 0xF800) {
        case rosTYPE_TEXTARR: case rosTYPE_TEXTP: case rosTYPE_BINARYP: case rosTYPE_VARCHARP: case rosTYPE_VARCBIN:
            room = f.fdmaxl ? f.fdmaxl : 2002; break;
        case rosTYPE_DATEP: room = 18; break;
        case rosTYPE_LTEXTP: case rosTYPE_LBINARYP: room = 16384; break;
        default: room = rorsizemap[type_index(f.fdtype)]; break;
        }
        sum += (room + 3) & ~3L;
    }
    return sum;
}

int32_t roscpd(ut_context *, ros_store *, const void *value, const rosFldD *field, int32_t index, rosFldR *out)
{
    if (!field || !out) return rosNULL;
    out->valueP = value;
    out->index = index;
    out->nameP = field->fdnameP;
    out->type = field->fdtype;
    out->maxlen = field->fdmaxl;
    out->mask = field->fdmask;
    out->flag = field->fdflag;
    return 1;
}

static void free_fields(void *rec, const rosStrcD *bd, void *user, ros_free_fn fr)
{
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        switch (f.fdtype & 0xF800) {
        case rosTYPE_TEXTP: case rosTYPE_BINARYP: case rosTYPE_VARCHARP: case rosTYPE_DATEP: case rosTYPE_LTEXTP:
        case rosTYPE_LBINARYP: case rosTYPE_VARCBIN:
            if (void *p = get_ptr(rec, f.fdoffs)) fr(user, p);
            break;
        default: break;
        }
    }
    fr(user, rec);
}

int32_t rosmof(ut_context *, ros_store *st, void *rec, const rosStrcD *bd)
{
    if (!rec || !st || !bd) return rosNULL;
    free_fields(rec, bd, st->alloc_user, st->free);
    return 1;
}

int32_t rosmaf(ut_context *ctx, ros_store *st, rosRArr *arr, const rosStrcD *bd)
{
    if (!arr || !st) return rosNULL;
    for (long i = 0; i < arr->count; i++) rosmof(ctx, st, arr->recP[i], bd);
    return rosmfr(ctx, st, arr);
}

int32_t rormof(ut_context *, roi_store *ps, void *rec, const rosStrcD *bd)
{
    if (!rec || !ps || !bd) return rosNULL;
    free_fields(rec, bd, ps->alloc_user, ps->free);
    return 1;
}

int32_t rormaf(ut_context *ctx, roi_store *ps, rosRArr *arr, const rosStrcD *bd)
{
    if (!arr || !ps) return rosNULL;
    int32_t r = 1;
    for (long i = 0; i < arr->count; i++) r = rormof(ctx, ps, arr->recP[i], bd);
    store_free(ps, arr);
    return r;
}

int32_t roscps(ut_context *ctx, ros_store *st, const char *name, const char *owner, void **out)
{
    if (!st || !out) return rosNULL;
    *out = nullptr;
    if ((st->flags & 3) != rosBE_FILE && !on_database(st)) return rosBADTYPE;
    rosQPred p[2]{};
    rosQDesc qd{1, 0, p};
    DbNames n(st, name, owner);
    if (on_database(st)) {
        qd.qdnpreds = 2;
        rosqds(ctx, &qd, 1, "psstrcownerP", 1, n.owner, rosTYPE_TEXTP, 9);
        rosqds(ctx, &qd, 2, "psstrcnameP", 1, n.name, rosTYPE_TEXTP, 0);
    } else {
        rosqds(ctx, &qd, 1, "psstrcnameP", 1, name, rosTYPE_TEXTP, 0);
    }
    rosRArr *arr = nullptr;
    int32_t r = rosfet(ctx, st, "ROSSTRUCTS", &arr, struct_bind(st), &qd);
    if (r == 1 && arr && arr->count > 0) {
        *out = arr->recP[0];
        for (long i = 1; i < arr->count; i++) rosmof(ctx, st, arr->recP[i], struct_bind(st));
        rosmfr(ctx, st, arr);
    }
    return r;
}

int32_t roscpf(ut_context *ctx, ros_store *st, const char *name, const char *owner, rosRArr **out)
{
    if (!st || !out) return rosNULL;
    *out = nullptr;
    if ((st->flags & 3) != rosBE_FILE && !on_database(st)) return rosBADTYPE;
    rosQPred p[2]{};
    rosQDesc qd{1, 0, p};
    DbNames n(st, name, owner);
    if (on_database(st)) {
        qd = rosQDesc{2, 3, p};
        rosqds(ctx, &qd, 1, "pdstrcownerP", 1, n.owner, rosTYPE_TEXTP, 9);
        rosqds(ctx, &qd, 2, "pdstrcnameP", 1, n.name, rosTYPE_TEXTP, 0);
    } else {
        rosqds(ctx, &qd, 1, "pdstrcnameP", 1, name, rosTYPE_TEXTP, 0);
    }
    return rosfet(ctx, st, "ROSATTRIBS", out, attrib_bind(st), &qd);
}

int32_t roscbd(ut_context *ctx, ros_store *st, const char *name, const char *owner, rosStrcD **out)
{
    if (!st || !out) return rosNULL;
    *out = nullptr;
    void *srec = nullptr;
    int32_t r = roscps(ctx, st, name, owner, &srec);
    if (r != 1) return r;
    rosRArr *attrs = nullptr;
    r = roscpf(ctx, st, name, owner, &attrs);
    if (r != 1 && r != rosNOTFOUND) {
        if (srec) rosmof(ctx, st, srec, struct_bind(st));
        return r;
    }
    PrsStrcDesc *s = static_cast<PrsStrcDesc *>(srec);
    long fetched = attrs ? attrs->count : 0;
    long want = s ? s->nflds : 0;
    if (!s || want != fetched) {
        tracef("roscbd: structure should contain %ld fields - fetched %ld\n", want, fetched);
        if (s) rosmof(ctx, st, s, struct_bind(st));
        if (attrs) rosmaf(ctx, st, attrs, attrib_bind(st));
        return 0;
    }
    size_t bytes = sizeof(rosStrcD) + std::max<long>(fetched, 1) * sizeof(rosFldD);
    rosStrcD *bd = static_cast<rosStrcD *>(rosmal(ctx, st, bytes));
    if (!bd) return rosNOMEM;
    bd->sdfldsP = reinterpret_cast<rosFldD *>(bd + 1);
    bd->sdnameP = s->name;
    s->name = nullptr;
    bd->sdnflds = (uint16_t)want;
    int32_t off = 0;
    for (long i = 0; i < fetched; i++) {
        PrsDefn *a = static_cast<PrsDefn *>(attrs->recP[i]);
        rosFldD &f = bd->sdfldsP[i];
        f.fdnameP = a->fname;
        a->fname = nullptr;
        f.fdoffs = off;
        f.fdtype = a->type;
        f.fdzero = 0;
        switch (a->type & 0xF800) {
        case rosTYPE_TEXTARR: case rosTYPE_TEXTP: f.fdmaxl = a->maxlen + 1u; break;
        case rosTYPE_BINARYP: case rosTYPE_LTEXTP: case rosTYPE_LBINARYP: f.fdmaxl = (uint32_t)(i - 1); break;
        case rosTYPE_DATEP: f.fdmaxl = 18; break;
        default: f.fdmaxl = a->maxlen; break;
        }
        f.fdmask = a->maskw;
        f.fdflag = a->flagw;
        int sz = rorsizemap[type_index(f.fdtype) % 29];
        off += ((sz ? sz : (int)f.fdmaxl) + 3) & ~3;
    }
    bd->sdnbytes = off;
    int32_t r1 = rosmof(ctx, st, s, struct_bind(st));
    int32_t r2 = attrs ? rosmaf(ctx, st, attrs, attrib_bind(st)) : 1;
    *out = bd;
    return (r1 == 1 && r2 == 1) ? 1 : 0;
}

int32_t roscbf(ut_context *ctx, ros_store *st, rosStrcD *bd)
{
    if (!st || !bd) return rosNULL;
    rosmfr(ctx, st, const_cast<char *>(bd->sdnameP));
    for (int i = 0; i < bd->sdnflds; i++) rosmfr(ctx, st, const_cast<char *>(bd->sdfldsP[i].fdnameP));
    return rosmfr(ctx, st, bd);
}

}  // extern "C"

namespace {

// Everything a registration writes besides what the store's state decides (the class number):
// two registrations with the same text make the same records.
std::string registration_text(const char *name, const char *comment, const rosStrcD *bd)
{
    std::string text = name;
    text += '\0';
    text += comment ? comment : "";
    text += '\0';
    auto word = [&](uint32_t v) { text.append(reinterpret_cast<const char *>(&v), sizeof v); };
    word(bd->sdnflds);
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        text += f.fdnameP ? f.fdnameP : "";
        text += '\0';
        word(f.fdtype);
        word(f.fdmaxl);
        word(f.fdmask);
        word(f.fdflag);
    }
    return text;
}

int32_t register_struct(ut_context *ctx, ros_store *st, const char *name, const char *comment, const rosStrcD *bd)
{
    void *found = nullptr;
    if (roscps(ctx, st, name, "FILE", &found) == 1 && found) {
        rosmof(ctx, st, found, &rosfsd);
        return 0;
    }
    PrsStrcDesc s{};
    s.name = const_cast<char *>(name);
    s.ssid = (uint16_t)roipid(ctx, st->pfs);
    s.nflds = bd->sdnflds;
    s.comment = const_cast<char *>(comment ? comment : "");
    struct { long count; void *rec; } one{1, &s};
    int32_t r = rosins(ctx, st, "ROSSTRUCTS", reinterpret_cast<rosRArr *>(&one), &rosfsd);
    // The field rows go in batches, one table look-up each rather than one a field; a batch
    // stops at its first failed row as the single inserts did.
    constexpr int kBatch = 32;
    PrsDefn rows[kBatch];
    struct { long count; void *rec[kBatch]; } batch{0, {}};
    bool refused = false;
    for (int i = 0; r == 1 && !refused && i < bd->sdnflds;) {
        batch.count = 0;
        for (; i < bd->sdnflds && batch.count < kBatch; i++) {
            const rosFldD &f = bd->sdfldsP[i];
            if ((f.fdtype & 0xF800) == rosTYPE_TEXTARR && f.fdmaxl == 0) {
                refused = true;
                break;
            }
            PrsDefn &a = rows[batch.count];
            a = PrsDefn{};
            a.sname = const_cast<char *>(name);
            a.relpos = (uint16_t)i;
            a.fname = const_cast<char *>(f.fdnameP);
            a.type = (uint16_t)f.fdtype;
            a.maxlen = (uint16_t)f.fdmaxl;
            a.maskw = (uint16_t)f.fdmask;
            a.flagw = f.fdflag;
            batch.rec[batch.count++] = &a;
        }
        if (batch.count > 0) r = rosins(ctx, st, "ROSATTRIBS", reinterpret_cast<rosRArr *>(&batch), &defn_bind);
    }
    if (refused) return 0;
    if (r != 1) return 0;
    return roscmt(ctx, st) == 1 ? 1 : 0;
}

}  // namespace

extern "C" {

// Registers a struct of a page file: its ROSSTRUCTS row under the next class number and one
// ROSATTRIBS row per field; without a descriptor only the page file's struct registry. In a
// temporary store a registration seen before from the same state is a copy of the state it
// made (struct_catalogue.cpp).
int32_t rostcr(ut_context *ctx, ros_store *st, const char *name, const char *comment, const rosStrcD *bd)
{
    if (!st || !name) return rosNULL;
    if (on_database(st)) return bd ? robtcr(ctx, st, name, bd) : rosBADARG;
    if ((st->flags & 3) != rosBE_FILE) return rosINVALID;
    if (!st->pfs) return 0;
    if (!bd) return rorssc(ctx, st->pfs, name, comment, nullptr) & 0xFF;
    if (!file_in_memory(st->pfs->file)) return register_struct(ctx, st, name, comment, bd);
    std::string text;
    try {
        text = registration_text(name, comment, bd);
    } catch (const std::bad_alloc &) {
        return register_struct(ctx, st, name, comment, bd);
    }
    if (catalogue_take(ctx, st->pfs, text)) return 1;
    int32_t r = register_struct(ctx, st, name, comment, bd);
    catalogue_note(ctx, st->pfs, text, r == 1);
    return r;
}

int32_t rostfd(ut_context *ctx, ros_store *st, const char *name)
{
    if (!st || !name) return rosNULL;
    if (on_database(st)) {
        void *found = nullptr;
        int32_t r = roscps(ctx, st, name, nullptr, &found);
        if (found) rosmof(ctx, st, found, &fsd_db_bind);
        return r == 1 && !found ? rosNOTFOUND : r;
    }
    if ((st->flags & 3) != rosBE_FILE || !st->pfs) return 0;
    return rorssf(ctx, st->pfs, name) & 0xFF;
}

const rosStrcD *rosbdg(ut_context *ctx, ros_store *st, const char *table, long version)
{
    if (!st || !st->cache || !table) return nullptr;
    if (version >= 0x2005001) version = 0x2005000;
    char name[200];
    std::snprintf(name, sizeof name, "%s.%ld", table, version);
    TableEntry *e = table_find(ctx, st->cache, 110, name);
    return e ? static_cast<const rosStrcD *>(e->ptr) : nullptr;
}

}  // extern "C"
