// The store handle and its lifecycle (rosopn, roscre, roscls, commit, rollback, force),
// library start and end, allocator callbacks, the handle's error state, result-code texts,
// version calls, the record layer's open and create, and the small OS-layer helpers.
#include <cstddef>
#include <cstdio>
#include <unistd.h>

#include "db/db_backend.h"
#include "record_layer.h"
#include "store_memory.h"
#include "ut_charset.h"

using namespace ros;

namespace {

struct CodeText {
    int32_t code;
    const char *text;
};

// Every result code with its text, from the one list that also makes the codes.
const CodeText code_texts[] = {
#define ROS_CODE(name, value, text) {name, text},
#include "ros_codes.def"
#undef ROS_CODE
};

// String-table records: three words the store does not describe, then the described fields.
struct UiString {
    uint32_t reserved[3];
    uint32_t groupid;
    uint32_t stringid;
    uint32_t lfid;
    char *str;
    uint16_t len;
    uint16_t cs;
};

// The order of the entries matters: rosuisgbdx and rosuisqbdx use this same array with counts of 1
// and 2, so groupid and then stringid must stay in front. Putting another field before them would
// change what both query keys match on.
rosFldD uis_fields[] = {
    {"groupid", offsetof(UiString, groupid), rosTYPE_UB4, 0, 4, 0, 0},
    {"stringid", offsetof(UiString, stringid), rosTYPE_UB4, 0, 4, 0, 0},
    {"lfid", offsetof(UiString, lfid), rosTYPE_UB4, 0, 4, 0, 0},
    {"cs", offsetof(UiString, cs), rosTYPE_UB2, 0, 2, 0, 0},
    {"len", offsetof(UiString, len), rosTYPE_UB2, 0, 2, 0, 0},
    {"str", offsetof(UiString, str), rosTYPE_LBINARYP, 0, 4, 0, 0},
};
// The database back end's form: the text as binP, its count still the record's "len".
rosFldD uis_sql_fields[] = {
    {"groupid", offsetof(UiString, groupid), rosTYPE_UB4, 0, 4, 0, 0},
    {"stringid", offsetof(UiString, stringid), rosTYPE_UB4, 0, 4, 0, 0},
    {"lfid", offsetof(UiString, lfid), rosTYPE_UB4, 0, 4, 0, 0},
    {"cs", offsetof(UiString, cs), rosTYPE_UB2, 0, 2, 0, 0},
    {"len", offsetof(UiString, len), rosTYPE_UB2, 0, 2, 0, 0},
    {"str", offsetof(UiString, str), rosTYPE_BINARYP, 0, 4, 0, 0},
};
// This layout has no groupid, and its len comes before cs. It still describes the same UiString
// through offsetof, so a change to the struct reaches both layouts.
rosFldD uis_old_fields[] = {
    {"stringid", offsetof(UiString, stringid), rosTYPE_UB4, 0, 4, 0, 0},
    {"lfid", offsetof(UiString, lfid), rosTYPE_UB4, 0, 4, 0, 0},
    {"len", offsetof(UiString, len), rosTYPE_UB2, 0, 2, 0, 0},
    {"cs", offsetof(UiString, cs), rosTYPE_UB2, 0, 2, 0, 0},
    {"str", offsetof(UiString, str), rosTYPE_LBINARYP, 0, 2, 0, 0},
};
// The count of 5 must match the entries of uis_old_fields. rosopn enters this descriptor in the
// handle's cache under a different key from rosuisBind.
rosStrcD uis_2004 = {"ROSSTRINGS", 5, sizeof(UiString), uis_old_fields};

// Searches the table from the front, so where two names share a code the first text wins. An
// unknown code gives null, which rosetx reports as 0.
const char *text_of(int32_t code)
{
    for (const CodeText &c : code_texts)
        if (c.code == code) return c.text;
    return nullptr;
}

// A value counts when its mask bit is set and its pointer is not null. A set bit with a null
// pointer therefore gives the default, while an empty string is kept as given.
const char *opt_text(const ros_options *o, uint32_t bit, const char *value, const char *dflt)
{
    return (o->mask & bit) && value ? value : dflt;
}

// Serves both roscls and the failure paths of rosopn, so the handle may be half built. The block
// itself goes last because the steps before it still read its fields.
void release_handle(ut_context *ctx, ros_store *st)
{
    // Kind 110 points at built-in descriptors and kind 1 holds no block; the database back end
    // frees its own kinds (statements, sequence blocks, keys) and its connection.
    if ((st->flags & 3) == rosBE_DATABASE) db::release(ctx, st);
    table_free(ctx, st->cache, nullptr);
    table_free(ctx, st->named, nullptr);
    // A null pfs is normal here: the handle may have another back end, or its file may have failed
    // to open.
    if (st->pfs) rorcls(ctx, st->pfs);
    sys_free(ctx, st);
}

}  // namespace

// The string table's descriptors: records of the current layout, their database form, and
// the query keys of a group and of one string (leading fields of the record's key).
rosStrcD rosuisBind = {"ROSSTRINGS", 6, sizeof(UiString), uis_fields};
// Same struct and same count as rosuisBind; the two differ in the type of str, which is
// rosTYPE_BINARYP here and rosTYPE_LBINARYP there.
rosStrcD rosuisSBind = {"ROSSTRINGS", 6, sizeof(UiString), uis_sql_fields};
rosStrcD rosuisgbdx = {"ROSSTRINGS", 1, sizeof(UiString), uis_fields};
rosStrcD rosuisqbdx = {"ROSSTRINGS", 2, sizeof(UiString), uis_fields};

extern "C" {

// ---------------------------------------------------------------------------------------
// Library

int32_t rorini(ut_context *ctx, int pool) { return roiini(ctx, pool); }
int32_t rortrm(ut_context *ctx) { return roitrm(ctx); }

// Needs the library record of the context and returns rosNULL without one. A null dir stores an
// empty string, and a path longer than the field is cut to fit.
int32_t rorstp(ut_context *ctx, const char *dir)
{
    Library *lib = library(ctx);
    if (!lib) return rosNULL;
    std::snprintf(lib->tempdir, sizeof lib->tempdir, "%s", dir ? dir : "");
    return 1;
}

// The mask decides which steps run. Starting the library comes before setting the directory
// because rorstp writes into the library record. With neither bit set nothing happens and the
// result is 1.
int32_t rosini(ut_context *ctx, ros_options *opt)
{
    if (!opt) return rosNULL;
    int32_t r = 1;
    if (opt->mask & rosOPT_FLAGS) r = rorini(ctx, (opt->flags & rosBE_FILE) ? 1 : 0);
    if (opt->mask & rosOPT_TEMPDIR) return rorstp(ctx, opt->tempdir);
    return r;
}

int32_t rostrm(ut_context *ctx) { return rortrm(ctx); }

// ---------------------------------------------------------------------------------------
// Allocators

void *srosmal(void *ctx, size_t bytes)
{
    void *p = sys_alloc(static_cast<ut_context *>(ctx), bytes);
    // The limit is inclusive: a block of 4096 bytes comes back cleared, one of 4097 bytes is
    // passed on just as sys_alloc gave it. Code that decodes into larger blocks has to clear them
    // itself.
    if (p && bytes <= kClearedBlockBytes) std::memset(p, 0, bytes);
    return p;
}
// Unlike srosmal this clears nothing, so bytes gained by growing a block must not be taken for
// zero.
void *srosmra(void *ctx, void *block, size_t bytes) { return sys_realloc(static_cast<ut_context *>(ctx), block, bytes); }
void srosmfr(void *ctx, void *block) { sys_free(static_cast<ut_context *>(ctx), block); }
// The default lock and unlock callbacks do nothing; a caller that needs locking passes its own
// pair through the allocator options.
void srosmlk(void *) {}
void srosmul(void *) {}

// The callbacks and their user pointer form one set and are replaced together. The allocate,
// resize and free callbacks must be callable, since rosmal, rosmrl and rosmfr call them without a
// check. Blocks taken through one set have to go back through the same set.
int32_t rosmst(ut_context *, ros_store *st, void *user, ros_alloc_fn a, ros_realloc_fn r, ros_free_fn f,
               ros_lock_fn lk, ros_lock_fn ul)
{
    if (!st) return 0;
    st->alloc_user = user;
    st->alloc = a;
    st->realloc = r;
    st->free = f;
    st->lock = lk;
    st->unlock = ul;
    return 1;
}

void *rosmal(ut_context *, ros_store *st, size_t bytes) { return st ? st->alloc(st->alloc_user, bytes) : nullptr; }
void *rosmrl(ut_context *, ros_store *st, void *block, size_t bytes)
{
    return st ? st->realloc(st->alloc_user, block, bytes) : nullptr;
}
// A null handle or block is a no-op that still returns 1, so callers need no test of their own
// before freeing.
int32_t rosmfr(ut_context *, ros_store *st, void *block)
{
    if (st && block) st->free(st->alloc_user, block);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Record layer open, create, close

int32_t rorfin(ut_context *, roi_store *ps)
{
    if (!ps) return rosNULL;
    // These hooks give the lower layer its knowledge of the record format: how two records
    // compare, how a key is cut and how a record is printed. The open functions below install them
    // before they return the store.
    ps->compare = record_compare;
    ps->split = record_keycut;
    ps->dump = [](ut_context *c, const uint8_t *b) { routxr(c, b); };
    return 1;
}

// The variant that lets the caller choose the shadow argument. It passes no storage object,
// whereas roropn3 takes one and fixes the shadow argument to "d".
roi_store *roropn2(ut_context *ctx, const char *path, const char *kind, const char *creator, uint16_t attr,
                   const char *mode, const char *shadow, void *user, ros_alloc_fn a, ros_realloc_fn r, ros_free_fn f)
{
    roi_store *ps = roiopn(ctx, nullptr, path, kind, creator, attr, mode, shadow, user, a, r, f);
    if (ps) rorfin(ctx, ps);
    return ps;
}

roi_store *roropn3(ut_context *ctx, void *storage, const char *path, const char *kind, const char *creator,
                   uint16_t attr, const char *mode, void *user, ros_alloc_fn a, ros_realloc_fn r, ros_free_fn f)
{
    roi_store *ps = roiopn(ctx, storage, path, kind, creator, attr, mode, "d", user, a, r, f);
    if (ps) rorfin(ctx, ps);
    return ps;
}

roi_store *roropn(ut_context *ctx, const char *path, const char *kind, const char *creator, uint16_t attr,
                  const char *mode, void *user, ros_alloc_fn a, ros_realloc_fn r, ros_free_fn f)
{
    return roropn3(ctx, nullptr, path, kind, creator, attr, mode, user, a, r, f);
}

int32_t rorcls(ut_context *ctx, roi_store *ps) { return roicls(ctx, ps); }
int32_t rorcmt(ut_context *ctx, roi_store *ps) { return roicmt(ctx, ps); }
int32_t rorrll(ut_context *ctx, roi_store *ps) { return roirll(ctx, ps); }
// A null store gives 0 here, as in rorsmg; the neighbouring close, commit and rollback calls hand
// the pointer on unchecked.
int32_t rorid(ut_context *ctx, roi_store *ps) { return ps ? roinid(ctx, ps) : 0; }
int32_t rorpks(ut_context *ctx, roi_store *ps) { return roipks(ctx, ps); }
int32_t rorsmg(ut_context *, roi_store *ps) { return ps ? ps->shadowing : 0; }
int32_t rordst(ut_context *ctx, const char *path)
{
    // Memory files are tried first. If one is deleted under this path, a disk file of the same
    // name stays untouched.
    if (memory_file_delete(library(ctx) ? library(ctx)->memory : nullptr, path)) return 1;
    return path && ::unlink(path) == 0 ? 1 : 0;
}

// Creates the file, opens it again through the record layer, registers the built-in structures,
// commits and closes. The result is 1 or the first failure met. The last parameter is not used.
int32_t rorcre3(ut_context *ctx, void *storage, const char *path, const char *kind, const char *creator,
                uint16_t attr, int nodup, int shadow, int logging, int32_t number, void *)
{
    int32_t r = roicre3(ctx, storage, path, kind, creator, attr, 1, nodup, shadow, logging, number);
    // A failed create returns its own code at once, as there is no store yet to commit or close.
    if (r != 1) return r;
    roi_store *ps = roropn3(ctx, storage, path, kind, creator, attr, "wxn", nullptr, nullptr, nullptr, nullptr);
    if (!ps) return 0;
    static const char *const builtins[6][2] = {
        {"ROSSTRUCTS", "struct types"}, {"ROSATTRIBS", "class attributes"}, {"ROSZM2RESV", "zm2 reserved"},
        {"ROSSTRINGS", "zm2 uiStrings"}, {"ROSLFDESC", "ros lf descrip"}, {"ROSOBJMAP", "ros name->id"},
    };
    int32_t result = 1;
    for (auto &b : builtins) {
        int32_t c = rorssc(ctx, ps, b[0], b[1], nullptr);
        // Any positive value from rorssc is success. The loop goes on after a failure but keeps
        // the first one: if one call gives 0 and a later one -5, result stays 0.
        if (c <= 0 && result == 1) result = c ? c : 0;
    }
    // Commit and close run even if a registration failed, so the store opened above is not left
    // open. For these two calls only 1 counts as success, and an earlier failure is not
    // overwritten.
    int32_t c = rorcmt(ctx, ps);
    if (result == 1 && c != 1) result = c;
    c = rorcls(ctx, ps);
    if (result == 1 && c != 1) result = c;
    return result;
}

int32_t rorcre(ut_context *ctx, const char *path, const char *kind, const char *creator, uint16_t attr, int nodup,
               int shadow, int logging, int32_t number, void *a)
{
    return rorcre3(ctx, nullptr, path, kind, creator, attr, nodup, shadow, logging, number, a);
}

// ---------------------------------------------------------------------------------------
// Handle lifecycle

ros_store *rosopn(ut_context *ctx, ros_options *opt)
{
    if (!opt) return nullptr;
    // opt carries results as well as input. Success is assumed here, and the failure branches
    // below overwrite it.
    opt->status = 1;
    opt->detail = 0;
    // The handle comes from the context's memory and not from the caller's allocator, which is not
    // installed yet. release_handle must therefore free it with sys_free.
    ros_store *st = static_cast<ros_store *>(sys_alloc(ctx, sizeof(ros_store)));
    if (!st) {
        opt->status = 0;
        opt->detail = rosNOMEM;
        return nullptr;
    }
    // The failure paths depend on this clearing: release_handle reads flags, pfs and the tables,
    // some of which may not have been set by then.
    std::memset(static_cast<void *>(st), 0, sizeof *st);
    st->self = st;
    std::strcpy(st->name, "NONE");
    if (opt->mask & rosOPT_ALLOCATOR)
        rosmst(ctx, st, opt->alloc_user, opt->alloc, opt->realloc, opt->free, opt->lock, opt->unlock);
    else
        rosmst(ctx, st, ctx, srosmal, srosmra, srosmfr, srosmlk, srosmul);
    st->cache = table_make(ctx);
    if (st->cache) {
        // The two entries pair one structure name with two different numbers, so that string
        // records of either layout find their own descriptor. Both descriptors are static and must
        // not be freed with the table.
        table_add(ctx, st->cache, 110, "ROSSTRINGS.33570816", 0, &uis_2004);
        table_add(ctx, st->cache, 110, "ROSSTRINGS.33574912", 0, &rosuisBind);
    }
    // Without the flags option the value is 0, so neither back end is opened. Such a handle is
    // still returned, and roscmt, rosrol and rosfrc answer 0 on it.
    st->flags = (opt->mask & rosOPT_FLAGS) ? opt->flags : 0;
    if (st->flags & rosBE_NAMED) st->named = table_make(ctx);
    int32_t detail = 0;
    if ((st->flags & 3) == rosBE_FILE) {
        const char *path = opt_text(opt, rosOPT_FILENAME, opt->filename, "ROSFILE");
        // A storage object overrides the storagekind option: the kind is then OLE2STG whatever the
        // caller named.
        const char *kind = (opt->mask & rosOPT_STORAGE) && opt->storage ? "OLE2STG"
                                                                          : opt_text(opt, rosOPT_STORAGEKIND, opt->storagekind, "TS");
        const char *creator = opt_text(opt, rosOPT_CREATOR, opt->creator, "TV");
        const char *mode = opt_text(opt, rosOPT_OPENMODE, opt->openmode, "w");
        uint16_t attr = (opt->mask & rosOPT_FILEATTR) ? opt->fileattr : 0;
        void *storage = (opt->mask & rosOPT_STORAGE) ? opt->storage : nullptr;
        // The file gets the handle's own callbacks, so rosmst has to come before this call.
        st->pfs = roropn3(ctx, storage, path, kind, creator, attr, mode, st->alloc_user, st->alloc, st->realloc, st->free);
        if (st->pfs) {
            st->file_vsn = (uint32_t)rorvsn(ctx, st->pfs, 1);
            st->code_vsn = (uint32_t)rorvsn(ctx, st->pfs, 2);
            st->lf_threshold = 0x2300000;
        }
        // Copied after success and failure alike, so the caller sees the library's status for this
        // open. The local detail keeps the code for the shared failure branch below, which writes
        // it back to opt.
        if (Library *lib = library(ctx)) {
            opt->status = lib->status;
            opt->detail = lib->detail;
            detail = lib->detail;
        }
    } else if ((st->flags & 3) == rosBE_DATABASE && !db::open(ctx, st, opt)) {
        release_handle(ctx, st);
        opt->status = 0;
        return nullptr;
    }
    if (((st->flags & 3) == rosBE_FILE && !st->pfs) || ((st->flags & rosBE_NAMED) && !st->named)) {
        release_handle(ctx, st);
        // A status still at 1 would read as success although no handle is returned. Any other
        // value came from the library and is kept.
        if (opt->status == 1) opt->status = 0;
        opt->detail = detail;
        return nullptr;
    }
    if (opt->mask & rosOPT_USER1) st->user1 = opt->user1;
    if (opt->mask & rosOPT_NUMBER) st->number = opt->number;
    if ((opt->mask & rosOPT_NAME) && opt->name) std::snprintf(st->name, sizeof st->name, "%s", opt->name);
    if (opt->mask & rosOPT_USER2) st->user2 = opt->user2;
    // Fetched string-table texts are converted to the session's character set (rosfetc).
    ut_charset_start cs{UTCS_START_ALLOCATOR, st->alloc_user, st->alloc, st->realloc, st->free};
    // Reached only when the open has succeeded, so the failure returns above have no character-set
    // shutdown to do. roscls makes the matching utcssh call.
    utcssu(ctx, &cs);
    return st;
}

// Works without a handle. With neither back-end bit set nothing is made and the result is 1. The
// file defaults for path, kind and creator equal those of rosopn, so creating and then opening
// with the same options reaches the same file.
int32_t roscre(ut_context *ctx, ros_options *opt)
{
    if (!opt) return rosNULL;
    uint32_t flags = (opt->mask & rosOPT_FLAGS) ? opt->flags : 0;
    int32_t made = (flags & rosBE_DATABASE) ? robscr(ctx, opt) : 1;
    if (!(flags & rosBE_FILE)) return made;
    const char *path = opt_text(opt, rosOPT_FILENAME, opt->filename, "ROSFILE");
    const char *kind = (opt->mask & rosOPT_STORAGE) && opt->storage ? "OLE2STG"
                                                                      : opt_text(opt, rosOPT_STORAGEKIND, opt->storagekind, "TS");
    const char *creator = opt_text(opt, rosOPT_CREATOR, opt->creator, "TV");
    uint16_t attr = (opt->mask & rosOPT_FILEATTR) ? opt->fileattr : 0;
    // Left out of the mask, nodup and shadowing are on and logging is off. Given values are
    // reduced to 0 or 1.
    int nodup = (opt->mask & rosOPT_NODUP) ? opt->nodup != 0 : 1;
    int shadow = (opt->mask & rosOPT_SHADOW) ? opt->shadowing != 0 : 1;
    int logging = (opt->mask & rosOPT_LOGGING) ? opt->logging != 0 : 0;
    int32_t number = (opt->mask & rosOPT_NUMBER) ? opt->number : 999;
    void *storage = (opt->mask & rosOPT_STORAGE) ? opt->storage : nullptr;
    int32_t r = rorcre3(ctx, storage, path, kind, creator, attr, nodup, shadow, logging, number, nullptr);
    if (Library *lib = library(ctx)) {
        opt->status = lib->status;
        opt->detail = lib->detail;
    }
    return r;
}

// Closing a null handle succeeds. Neither roscmt nor rosrol is called from here, so a caller that
// wants its changes kept commits first.
int32_t roscls(ut_context *ctx, ros_store *st)
{
    if (!st) return 1;
    // Comes before the release because the character-set layer was started with this handle's
    // allocator callbacks.
    utcssh(ctx);
    release_handle(ctx, st);
    return 1;
}

int32_t roscmt(ut_context *ctx, ros_store *st)
{
    if (!st) return rosNULL;
    if ((st->flags & 3) == rosBE_DATABASE) return robcom(ctx, st);
    // Reached by a handle without a back end; it answers 0, which is distinct from the rosNULL of
    // a null handle.
    if ((st->flags & 3) != rosBE_FILE || !st->pfs) return 0;
    return rorcmt(ctx, st->pfs);
}

int32_t rosrol(ut_context *ctx, ros_store *st)
{
    if (!st) return rosNULL;
    if ((st->flags & 3) == rosBE_DATABASE) return robrol(ctx, st);
    if ((st->flags & 3) != rosBE_FILE || !st->pfs) return 0;
    return rorrll(ctx, st->pfs);
}

// On the database back end a force is the same call as a commit; the file back end has its own
// operation, roifrc.
int32_t rosfrc(ut_context *ctx, ros_store *st)
{
    if (!st) return rosNULL;
    if ((st->flags & 3) == rosBE_DATABASE) return robcom(ctx, st);
    if ((st->flags & 3) != rosBE_FILE || !st->pfs) return 0;
    return roifrc(ctx, st->pfs);
}

int32_t rosid(ut_context *ctx, ros_store *st)
{
    if (!st) return rosNULL;
    if ((st->flags & 3) == rosBE_DATABASE) return rosUNSUPP;
    if ((st->flags & 3) != rosBE_FILE || !st->pfs) return 0;
    return rorid(ctx, st->pfs);
}

// The mask picks which fields of opt are filled; the others keep what the caller had in them.
int32_t rosgta(ut_context *, ros_store *st, ros_options *opt)
{
    if (!opt) return rosNULL;
    // Answered before the handle is checked, so a caller can ask for the code version with a null
    // st. The fields are then filled although the result is rosNULL. The numbers must be kept in
    // step with rorqv.
    if (opt->mask & rosOPT_VERSION) {
        std::snprintf(opt->version_tag, sizeof opt->version_tag, "%s", CODE_TAG);
        const uint16_t v[6] = {2, 2, 5, 0, 0, 0};
        std::memcpy(opt->version, v, sizeof v);
    }
    if (!st) return rosNULL;
    if (opt->mask & rosOPT_FLAGS) opt->flags = st->flags;
    if (opt->mask & rosOPT_FILEVERSION) {
        // Emptied first, so a handle without a file yields an empty tag. Otherwise the tag is at
        // most the first 11 characters of the file header.
        opt->file_version_tag[0] = 0;
        if (st->pfs) std::snprintf(opt->file_version_tag, sizeof opt->file_version_tag, "%.11s",
                                   reinterpret_cast<const char *>(st->pfs->header));
    }
    // Here name is an output buffer of the caller and must have room for 32 bytes, while rosopn
    // and rossta read the same field as input.
    if ((opt->mask & rosOPT_NAME) && opt->name) std::snprintf(opt->name, 32, "%s", st->name);
    if (opt->mask & rosOPT_USER1) opt->user1 = st->user1;
    if (opt->mask & rosOPT_NUMBER) opt->number = st->number;
    if (opt->mask & rosOPT_USER2) opt->user2 = st->user2;
    if (opt->mask & rosOPT_ALLOCATOR) {
        opt->alloc_user = st->alloc_user;
        opt->alloc = st->alloc;
        opt->realloc = st->realloc;
        opt->free = st->free;
        opt->lock = st->lock;
        opt->unlock = st->unlock;
    }
    if (opt->mask & rosOPT_ARRAYSIZE) opt->arraysize = (uint16_t)st->arraysize;
    if (opt->mask & rosOPT_FETCHCACHE) opt->fetchcache = st->fetchsize;
    return 1;
}

int32_t rossta(ut_context *, ros_store *st, ros_options *opt)
{
    if (!st || !opt) return rosNULL;
    if (opt->mask & rosOPT_USER1) st->user1 = opt->user1;
    if ((opt->mask & rosOPT_NAME) && opt->name) std::snprintf(st->name, sizeof st->name, "%s", opt->name);
    if (opt->mask & rosOPT_USER2) st->user2 = opt->user2;
    // The allocator cannot be changed through this call. Asking for it gives 0, but the other
    // options of the same call have already been applied.
    return (opt->mask & rosOPT_ALLOCATOR) ? 0 : 1;
}

// ---------------------------------------------------------------------------------------
// Error state and texts

int32_t roserr(ut_context *, ros_store *st, int32_t *status, int32_t *detail, char *text, size_t size)
{
    if (!st) return rosNULL;
    // A null pointer means that the value is not wanted. Reading leaves the stored state as it is,
    // so a second call returns the same error.
    if (status) *status = st->status;
    if (detail) *detail = st->detail;
    if (text && size) std::strncpy(text, st->text, size);
    return 1;
}

// Replaces the previous error completely. A null text stores an empty one, and a long text is cut
// at 256 characters or at the size of the field.
int32_t rosers(ut_context *, ros_store *st, int32_t status, int32_t detail, const char *text)
{
    if (!st) return rosNULL;
    st->status = status;
    st->detail = detail;
    std::snprintf(st->text, sizeof st->text, "%.256s", text ? text : "");
    return 1;
}

int32_t rosetx(ut_context *, int32_t code, char *buf, size_t size)
{
    const char *t = text_of(code);
    // The terminator has to fit too: a text of 10 characters needs a size of at least 11. A size
    // of 0 switches the length check off, and the caller then answers for the room. On failure buf
    // is left unchanged.
    if (!buf || !t || (size && std::strlen(t) >= size)) return 0;
    std::strcpy(buf, t);
    return 1;
}

void rorqv(ut_context *, uint16_t *major, uint16_t *minor, uint16_t *release, uint16_t *patch, uint16_t *port,
           uint16_t *portrel)
{
    if (major) *major = 2;
    if (minor) *minor = 2;
    if (release) *release = 5;
    if (patch) *patch = 0;
    if (port) *port = 0;
    if (portrel) *portrel = 0;
}

void rosqv(ut_context *ctx, uint16_t *major, uint16_t *minor, uint16_t *release, uint16_t *patch, uint16_t *port,
           uint16_t *portrel)
{
    rorqv(ctx, major, minor, release, patch, port, portrel);
}

// Selectors 1 and 2 give version numbers, which rosopn narrows to 32 bits. Any other selector
// returns the store pointer itself as an integer, hence the uintptr_t result.
uintptr_t rorvsn(ut_context *, roi_store *ps, int which)
{
    if (!ps) return 0;
    if (which == 1) return ps->file_vsn;
    if (which == 2) return ps->code_vsn;
    return reinterpret_cast<uintptr_t>(ps);
}

int32_t rorcpr(ut_context *ctx, char *buf, size_t size, const char *product)
{
    if (!buf || !size) return rosNULL;
    uint16_t v[6];
    rorqv(ctx, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    static const char *const rel[] = {"Production", "Beta", "Alpha", "Development", "Limited", "DevelopersR"};
    // The last version number selects the word, and the bound keeps the index inside the table.
    // With rorqv's numbers the line reads "Version 2.2.5.0.0 - Production".
    const char *r = v[5] < 6 ? rel[v[5]] : "Unknown Ver.";
    char line[512];
    std::snprintf(line, sizeof line, "\n%s Version %d.%d.%d.%d.%d - %s\n%s\n", product ? product : "", v[0], v[1],
                  v[2], v[3], v[4], r, "Resource object store of the Quendal report tools.");
    std::snprintf(buf, size, "%s", line);
    return 1;
}

// ---------------------------------------------------------------------------------------
// OS-layer helpers

static void write_out(FILE *f, const std::string &s)
{
    // Without a file the text goes to routlp, which is how both dump functions treat a null file
    // argument.
    if (f) std::fputs(s.c_str(), f);
    else routlp(s.c_str());
}

// Prints 16 bytes a line with their offset, in hexadecimal and as characters. A block of 18 bytes
// gives two lines, at offsets 0 and 16, the second with two bytes and fourteen "xx" fillers that
// keep the columns aligned.
void srosmsh(ut_context *, const void *block, long length, void *file)
{
    FILE *f = static_cast<FILE *>(file);
    if (!block) { write_out(f, "NULL\n"); return; }
    const uint8_t *p = static_cast<const uint8_t *>(block);
    std::string out;
    char tmp[64];
    for (long line = 0; line < length; line += 16) {
        std::snprintf(tmp, sizeof tmp, "        (%3ld): ", line);
        out += tmp;
        // Seventeen zeroed places for at most sixteen characters, so the string is terminated
        // without further work.
        char chars[17] = {};
        for (int i = 0; i < 16; i++) {
            if (line + i < length) {
                uint8_t b = p[line + i];
                // Both formats yield two digits: 10 prints as "0A" and 255 as "FF".
                std::snprintf(tmp, sizeof tmp, b < 16 ? "0%1X" : "%2X", b);
                out += tmp;
                chars[i] = (b < ' ' || b > '~') ? '.' : (char)b;
            } else {
                out += "xx";
                chars[i] = '.';
            }
            if (i % 2) out += ' ';
        }
        std::snprintf(tmp, sizeof tmp, " : %-17s\n", chars);
        out += tmp;
    }
    write_out(f, out);
}

void srosmdm(ut_context *, const void *block, long length, void *file)
{
    FILE *f = static_cast<FILE *>(file);
    if (!block) { write_out(f, "NULL\n"); return; }
    const uint8_t *p = static_cast<const uint8_t *>(block);
    std::string out;
    char tmp[4];
    for (long i = 0; i < length; i++) {
        std::snprintf(tmp, sizeof tmp, "%02X", p[i]);
        out += tmp;
        // The line ends after 32 bytes or at the last byte, and a full last line gets just one
        // newline. Forty bytes give lines of 32 and 8.
        if (i % 32 == 31 || i == length - 1) out += '\n';
    }
    write_out(f, out);
}

// Replaces what follows the last dot, dot included, so ext must bring its own; without a dot ext
// is appended. With ".ros", "a.rpt" becomes "a.ros" and returns 5, while "a" becomes "a.ros" and
// returns 0. The result buffer must hold name, ext and a terminator.
int32_t sroscfn(ut_context *, const char *name, int, char *result, const char *ext)
{
    std::strcpy(result, name);
    char *dot = std::strrchr(result, '.');
    if (dot) {
        std::strcpy(dot, ext);
        return (int32_t)std::strlen(ext) + 1;
    }
    std::strcat(result, ext);
    return 0;
}

}  // extern "C"
