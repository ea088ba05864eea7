// Libraries: named collections of encoded program units that live in a library file (a
// page-file store) or in the tables of the connected database, and their contents: one
// TOOL_QUARRO row and one TOOL_LRAW long value per unit.
//
// Entry points: depliopen, depliclose, deplifrc, depliget, depliset, deplinewer, deplilock,
// deplitmpnam; deplicmatch, deplicfind, deplicget, deplifind, depliinsert, depliremove,
// deplicopy, deplirsource, deplipuload; the stored libraries as a whole: deplilist,
// deplilxist, deplilremove, depligrant, deplirvoke, depliglist.
//
// A library file opened for writing is never written in place: the store works on a copy in
// the temporary directory, which replaces the file only when the library is closed keeping
// its changes. A database library opened for writing holds the row lock of its header row
// until the connection's transaction ends.
#include "model_internal.h"

#include "core.h"
#include "db.h"
#include "ros.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// These two are the values of an attachment row's LOCATION column. load_rows puts the file value
// into a row that comes back without a location, so code after it can count on the text being
// there.
const char dep_location_file[] = "FILESYSTEM";
const char dep_location_database[] = "DATABASE";

namespace {

// Every library file has this owner; a database library the connected user.
constexpr char kFileOwner[] = "QRLLIB";
// Goes into the PRODUCT column of header rows and of grant rows, and is part of the key by which
// both are found again.
constexpr char kProduct[] = "Quarro DE";
// The MODTYPE value that marks a TOOL_MODULE row as a library. The queries by name test it
// together with MODNAME, so a row of another type with the same name is not taken for a library.
constexpr char kLibraryType[] = "Quarro Library";
// Stands in for the environment's version when devget reports zero. It lies above kOldestWritable,
// so a library created with it can be opened for writing later.
constexpr uint32_t kEnvironmentVersion = 0x1508000u;
// open_steps refuses to write to a library whose stored de_ver is below this; opening it for
// reading is still allowed.
constexpr uint32_t kOldestWritable = 0x1006000u;
// The largest number of units one depliremove call takes: 200 matches go through, 201 are refused
// before anything is deleted.
constexpr int kMaxRemovals = 200;

// Ties a column name to the offset and store type of a struct member, so the store fills and reads
// the struct directly. A member whose C type changes needs its rosTYPE changed with it.
#define HF(name, field, type) {name, static_cast<int32_t>(offsetof(depli_header, field)), type, 0, 0, 0, 0}
// The order matters beyond this table. depliset and deplilremove build shorter key descriptors
// over the same array with a count of 3 or 4, so PRODUCT, MODTYPE, OWNER and MODNAME have to stay
// the first four entries, in this order.
rosFldD header_fields[] = {
    HF("PRODUCT", product, rosTYPE_VARCHARP),     HF("MODTYPE", modtype, rosTYPE_VARCHARP),
    HF("OWNER", owner, rosTYPE_VARCHARP),         HF("MODNAME", modname, rosTYPE_VARCHARP),
    HF("MODID", modid, rosTYPE_UB4),              HF("TCS_VER", tcs_ver, rosTYPE_UB4),
    HF("NEXT_ITEMID", next_itemid, rosTYPE_UB4),  HF("CREATOR", creator, rosTYPE_VARCHARP),
    HF("CREATE_DATE", create_date, rosTYPE_ZQNDATE), HF("CREATE_VER", create_ver, rosTYPE_UB4),
    HF("MODIFIER", modifier, rosTYPE_VARCHARP),   HF("MOD_DATE", mod_date, rosTYPE_ZQNDATE),
    HF("MOD_VER", mod_ver, rosTYPE_UB4),          HF("COPYRIGHT", copyright, rosTYPE_VARCHARP),
    HF("REQ_ROLE", req_role, rosTYPE_VARCHARP),   HF("HFK_VER", hfk_ver, rosTYPE_UB4),
    HF("DE_VER", de_ver, rosTYPE_UB4),            HF("ROS_VER", ros_ver, rosTYPE_UB4),
};
#undef HF
// The count has to equal the number of entries in header_fields; a column added there without
// raising 18 would be neither read nor written.
const rosStrcD header_bd{"TOOL_MODULE", 18, sizeof(depli_header), header_fields};

// Same scheme as HF, for the record of one unit in a library.
#define EF(name, field, type) {name, static_cast<int32_t>(offsetof(depli_entry, field)), type, 0, 0, 0, 0}
// EP and ST carry the ids of long values. QROLFID_EP leads to the encoded unit in TOOL_LRAW, read
// by deplifind and written by depliinsert; a new row gets -1 in QROLFID_ST.
rosFldD entry_fields[] = {
    EF("MODID", modid, rosTYPE_UB4),   EF("NAME", name, rosTYPE_TEXTP),         EF("TYPE", type, rosTYPE_UB2),
    EF("OWNER", owner, rosTYPE_TEXTP), EF("ITEMID", itemid, rosTYPE_SB4),       EF("QROLFID_EP", lfid_ep, rosTYPE_LFID),
    EF("QROLFID_ST", lfid_st, rosTYPE_SB4),
};
#undef EF
// Serves as the full record for fetches and inserts, and also as the descriptor for the delete in
// depliremove, whose predicates name four of its columns.
const rosStrcD entry_bd{"TOOL_QUARRO", 7, sizeof(depli_entry), entry_fields};

// Same scheme as HF, for the record of one attached library.
#define RF(name, field, type) {name, static_cast<int32_t>(offsetof(depli_row, field)), type, 0, 0, 0, 0}
// LOCATION has to stay last: the older layout is described by the same array with a count of 4,
// which simply leaves the fifth column off.
rosFldD row_fields[] = {
    RF("MODID", modid, rosTYPE_UB4),     RF("OWNER", owner, rosTYPE_TEXTP), RF("LIBNAME", libname, rosTYPE_TEXTP),
    RF("ITEMID", itemid, rosTYPE_UB4),   RF("LOCATION", location, rosTYPE_TEXTP),
};
#undef RF

}  // namespace

// The attachment rows' table: the five columns, and the older layout without LOCATION.
extern const rosStrcD dep_row_bd{"DE_ATTACHED_LIBS", 5, sizeof(depli_row), row_fields};
// load_rows falls back to this one when the fetch with five columns fails with anything other than
// "no rows".
extern const rosStrcD dep_old_row_bd{"DE_ATTACHED_LIBS", 4, sizeof(depli_row), row_fields};

namespace {

// Each long value here is addressed by the module id of its library and its own long id, so the
// same long id may occur in two libraries.
constexpr char kLongTable[] = "TOOL_LRAW";

// Null when there is no ca context or it carries no store context. Entry points test this before
// their first store call and report DEPLI_ERR_CONTEXT.
ut_context *store_context(ca_context *c) { return c ? static_cast<ut_context *>(c->rem_context) : nullptr; }

// Builds the store's counted text: a 16-bit length in the machine's byte order, then the
// characters. The caller owns the result and frees it with dep_free; null means the allocation
// failed.
uint8_t *counted(ca_context *c, const char *text, size_t length)
{
    // Two bytes for the count and one beyond the text. "abc" takes 6 bytes: the count 3, three
    // characters and the spare byte, which is not written here.
    auto *t = static_cast<uint8_t *>(dep_alloc(c, length + 3));
    if (!t)
        return nullptr;
    // The count is 16 bits wide, so 65535 characters is the most it can express.
    const uint16_t n = static_cast<uint16_t>(length);
    std::memcpy(t, &n, 2);
    std::memcpy(t + 2, text, length);
    return t;
}
uint8_t *counted(ca_context *c, const char *text) { return counted(c, text, std::strlen(text)); }

// Replaces a counted text of the header by a copy of `text`.
bool set_counted(ca_context *c, uint8_t *&slot, const char *text)
{
    // The copy is made before the old text is freed. If the allocation fails the slot keeps its
    // old value, and `text` may even point into the text being replaced.
    uint8_t *t = counted(c, text);
    if (!t)
        return false;
    dep_free(c, slot);
    slot = t;
    return true;
}

// A copy of a counted text the store fetched.
uint8_t *copy_counted(ca_context *c, const uint8_t *from)
{
    // A column the store returned as null becomes a counted text of length zero. A null result of
    // this function therefore means only that memory ran out, which is how open_header reads it.
    if (!from)
        return counted(c, "");
    uint16_t n;
    std::memcpy(&n, from, 2);
    return counted(c, reinterpret_cast<const char *>(from + 2), n);
}

// The seven-byte form is the one the header's ZQNDATE columns use and the one deplinewer compares
// byte by byte.
void now(uint8_t date[7])
{
    core_date_record r{};
    core_current_date(&r);
    core_date_from_record(&r, date);
}

// The unpacked form of a location element. The element has no members of its own for these, so the
// connection travels in its value, the store in client_a and the module id in client_b;
// read_location and make_location must agree on that. A store or module id that is not zero tells
// depliopen to use it instead of opening or looking up its own.
struct location_fields {
    uint32_t kind = 0, object = 0;
    std::string name;
    upi_logon_area *connection = nullptr;
    ros_store *store = nullptr;
    uint32_t modid = 0;
};

// Returns false for a null element or when caelget fails, and then leaves `out` untouched. The
// connection and store come back as plain pointers that this code does not own.
bool read_location(ca_context *c, ca_element *e, location_fields &out)
{
    if (!e)
        return false;
    // The length offered to caelget is one less than the buffer, so a location name is limited to
    // 1023 characters.
    char text[1024];
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH | CAEL_ATTR_VALUE |
             CAEL_ATTR_CLIENT_A | CAEL_ATTR_CLIENT_B;
    a.text = text;
    a.length = sizeof text - 1;
    if (caelget(c, e, &a))
        return false;
    out.kind = a.kind;
    out.object = a.element_class;
    out.name = std::string(text).substr(0, 1023);
    out.connection = reinterpret_cast<upi_logon_area *>(a.value);
    out.store = reinterpret_cast<ros_store *>(a.client_a);
    out.modid = static_cast<uint32_t>(a.client_b);
    return true;
}

// The reverse of read_location, with the same mask and the same mapping. The caller destroys the
// new element with caeldestroy; null means it could not be made.
ca_element *make_location(ca_context *c, const location_fields &f)
{
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH | CAEL_ATTR_VALUE |
             CAEL_ATTR_CLIENT_A | CAEL_ATTR_CLIENT_B;
    a.kind = f.kind;
    a.element_class = f.object;
    a.text = const_cast<char *>(f.name.c_str());
    a.length = static_cast<uint32_t>(f.name.size());
    a.value = reinterpret_cast<uintptr_t>(f.connection);
    a.client_a = reinterpret_cast<uintptr_t>(f.store);
    a.client_b = f.modid;
    return caelcreate(c, &a);
}

// A location that cannot be read counts as not being a database, so a caller that needs to tell
// the two apart has to use read_location itself.
bool is_database(ca_context *c, dep_library *l)
{
    location_fields f;
    return read_location(c, l->location, f) && f.kind == CAELD_DATABASE;
}

// An unreadable location gives an empty string, which file_exists in turn reports as no file.
std::string file_name_of(ca_context *c, ca_element *e)
{
    location_fields f;
    return read_location(c, e, f) ? f.name : std::string();
}

// Has the layout of a rosRArr with a single record: the count, then one record pointer. It lets an
// insert or a delete of one struct on the stack go through the store's array interface without an
// allocation.
struct one_row {
    long count = 1;
    void *record;
};
// Relies on the member order of one_row matching the start of rosRArr; reordering either would
// hand the store a pointer as its count.
rosRArr *as_array(one_row &r) { return reinterpret_cast<rosRArr *>(&r); }


}  // namespace

// Draws the next number of the tool_modid sequence. The sequence is selected from all_users
// limited to the connected user's own row, so one call consumes one number. depliinsert uses it
// for item ids too. Zero means failure, and callers treat it so.
uint32_t dep_next_module_id(ut_context *ctx, ros_store *st)
{
    // The store keeps prepared statements by descriptor, so the descriptor stays put.
    struct Next {
        uint32_t value;
    };
    static rosFldD field{"tool_modid.NEXTVAL", offsetof(Next, value), rosTYPE_UB4, 0, 0, 0, 0};
    static const rosStrcD bd{"all_users", 1, sizeof(Next), &field};
    rosQPred pred[1];
    rosQDesc qd{1, 0, pred};
    rosqds(ctx, &qd, 1, "username = user", 0, nullptr, 0, 0);
    rosRArr *arr = nullptr;
    uint32_t id = 0;
    if (rosfet(ctx, st, bd.sdnameP, &arr, &bd, &qd) == 1 && arr && arr->count > 0)
        id = static_cast<Next *>(arr->recP[0])->value;
    // The id has been copied out by now, so the array can go together with its records. It is
    // freed after a failed fetch as well, if the store left one.
    if (arr)
        rosmaf(ctx, st, arr, &bd);
    return id;
}

// Asks the database for the user of the store's connection. An empty string means failure;
// open_steps, grant_key and list_libraries all turn it into an error, since an empty owner would
// match nothing.
std::string dep_store_user(ut_context *ctx, ros_store *st)
{
    struct User {
        uint8_t *user;
    };
    static rosFldD field{"USER", offsetof(User, user), rosTYPE_VARCHARP, 0, 0, 0, 0};
    static const rosStrcD bd{"DUAL", 1, sizeof(User), &field};
    rosQDesc qd{0, 0, nullptr};
    rosRArr *arr = nullptr;
    std::string user;
    if (rosfet(ctx, st, bd.sdnameP, &arr, &bd, &qd) == 1 && arr && arr->count > 0)
        if (const uint8_t *u = static_cast<User *>(arr->recP[0])->user) {
            uint16_t n;
            std::memcpy(&n, u, 2);
            user.assign(reinterpret_cast<const char *>(u + 2), n);
        }
    if (arr)
        rosmaf(ctx, st, arr, &bd);
    return user;
}

namespace {

// Any failure of stat counts as absent, not only a name that does not exist. A directory counts as
// existing, which deplilxist depends on for directory locations.
bool file_exists(const std::string &name)
{
    struct stat s;
    return !name.empty() && ::stat(name.c_str(), &s) == 0;
}

// The copy is made only where no file is yet: another process that picked the same free name
// a moment earlier keeps its own working copy (taken says so, and nothing is written).
bool copy_file(const std::string &from, const std::string &to, bool &taken)
{
    taken = false;
    FILE *in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    // The x mode makes the open fail if the file exists, so testing and creating are one step.
    // Only EEXIST sets `taken`; a directory that cannot be written, for example, is a real failure
    // and must not make the caller try name after name.
    FILE *out = std::fopen(to.c_str(), "wbx");
    if (!out && errno == EEXIST) {
        taken = true;
        std::fclose(in);
        return false;
    }
    bool ok = out != nullptr;
    char buffer[8192];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = std::fwrite(buffer, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // Buffered data may reach the disk only now, so a full disk can show up first in fclose. Its
    // result counts like that of a write.
    if (out && std::fclose(out) != 0)
        ok = false;
    // A partial copy must not stay behind under a name that deplitmpnam would then skip as taken.
    if (!ok)
        std::remove(to.c_str());
    return ok;
}

// Frees the texts and clears the pointers, so a second call finds only nulls. The dates and
// version numbers lie inside the struct and need nothing.
void free_header(ca_context *c, depli_header &h)
{
    for (uint8_t **t : {&h.product, &h.modtype, &h.owner, &h.modname, &h.creator, &h.modifier, &h.copyright,
                        &h.req_role}) {
        dep_free(c, *t);
        *t = nullptr;
    }
}

// The owner is not freed here: load_contents and depliinsert point it at the text in the library's
// own header. Name and entry come from the store's allocator and go back to it, which requires the
// store to be still open.
void free_entry(ut_context *ctx, ros_store *st, depli_entry *e)
{
    rosmfr(ctx, st, e->name);
    rosmfr(ctx, st, e);
}

// Has to run before the store is closed, because the entries were allocated by it. A list that is
// null gives a start index of -1 and the loop is skipped. The rows list is destroyed even if the
// opener supplied it in the request.
void free_lists(ca_context *c, dep_library *l)
{
    ut_context *ctx = store_context(c);
    for (int32_t i = l->contents ? calpnitems(c, l->contents) - 1 : -1; i >= 0; --i)
        free_entry(ctx, l->store, reinterpret_cast<depli_entry *>(calpitem(c, l->contents, i)));
    if (l->contents)
        calpdestroy(c, l->contents);
    l->contents = nullptr;
    for (int32_t i = l->rows ? calpnitems(c, l->rows) - 1 : -1; i >= 0; --i)
        depliatfree(c, l, reinterpret_cast<depli_row *>(calpitem(c, l->rows, i)));
    if (l->rows)
        calpdestroy(c, l->rows);
    l->rows = nullptr;
}

// Closes the store only if this library opened it, and then ends the session that rosini began. A
// store that came with the location belongs to someone else and is merely forgotten.
void release_store(ca_context *c, dep_library *l)
{
    if (l->own_store && l->store) {
        roscls(store_context(c), l->store);
        rostrm(store_context(c));
    }
    l->store = nullptr;
}

// The last step of taking a library apart. It touches neither the lists nor the store, so
// free_lists and the closing of the store have to come first, and the name of the working copy has
// to be read before this call.
void free_record(ca_context *c, dep_library *l)
{
    free_header(c, l->header);
    if (l->location)
        caeldestroy(c, l->location);
    if (l->working_copy)
        caeldestroy(c, l->working_copy);
    dep_free(c, l);
}

// The store a library owns: a page file (its working copy when it has one) or a schema on
// the location's connection.
uint32_t open_store(ca_context *c, dep_library *l, const location_fields &where)
{
    // From a successful rosini on, every failure below calls rostrm before it returns, since no
    // store is recorded in the library that would make release_store do it.
    ut_context *ctx = store_context(c);
    ros_options init{};
    init.mask = rosOPT_FLAGS;
    ros_options o{};
    std::string file;
    if (where.kind == CAELD_DATABASE) {
        if (!where.connection)
            return dep_fail(c, DEPLI_ERR_NO_CONNECTION);
        init.flags = rosBE_DATABASE;
        o.mask = rosOPT_FLAGS | rosOPT_CONNECTION;
        o.flags = rosBE_DATABASE;
        o.connection = where.connection;
    } else {
        init.flags = rosBE_FILE;
        // Once a working copy exists, that is the file opened; where.name is then used only in the
        // message about a file that was not found.
        file = l->working_copy ? file_name_of(c, l->working_copy) : where.name;
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE;
        o.flags = rosBE_FILE;
        o.filename = file.c_str();
    }
    if (rosini(ctx, &init) != 1)
        return dep_fail(c, DEPLI_ERR_STORE);
    const bool create = (l->access & DEPLI_CREATE) != 0;
    if (where.kind != CAELD_DATABASE) {
        // A library created in a file that holds others joins them.
        if (create && !file_exists(file)) {
            // roscre only makes the file; the store is opened further down with rosopn, as for an
            // existing file.
            o.openmode = "w";
            if (roscre(ctx, &o) != 1) {
                rostrm(ctx);
                return dep_fail(c, DEPLI_ERR_CREATE_FILE, file.c_str());
            }
        } else if (!file_exists(file)) {
            rostrm(ctx);
            return dep_fail(c, DEPLI_ERR_NOT_FOUND, where.name.c_str());
        }
        o.openmode = (l->access & DEPLI_WRITE) ? "w" : "r";
    }
    l->store = rosopn(ctx, &o);
    // Settles a request to write if possible. If the first open works, READ is dropped and the
    // library is writable; if it fails, WRITE is dropped and the file is opened again for reading.
    // So READ|WRITE|WRITE_IF_POSSIBLE ends with just one of the first two, and later tests of
    // DEPLI_WRITE give the real state. There is no second try for a database.
    if (!l->store && (l->access & DEPLI_WRITE_IF_POSSIBLE) && where.kind != CAELD_DATABASE) {
        l->access &= ~DEPLI_WRITE;
        o.openmode = "r";
        l->store = rosopn(ctx, &o);
    } else if (l->store && (l->access & DEPLI_WRITE_IF_POSSIBLE)) {
        l->access &= ~DEPLI_READ;
    }
    if (!l->store) {
        rostrm(ctx);
        return dep_fail(c, DEPLI_ERR_OPEN);
    }
    return 0;
}

// A file library opened for writing works on a copy in the temporary directory.
uint32_t prepare_working_copy(ca_context *c, dep_library *l, const location_fields &where)
{
    // Tested before a temporary name is sought, so an absent library is reported as not found and
    // not as a failed copy.
    if (!file_exists(where.name))
        return dep_fail(c, DEPLI_ERR_NOT_FOUND, where.name.c_str());
    location_fields copy = where;
    // A name that was free when deplitmpnam looked may be taken before the copy is created.
    // copy_file then sets `taken` and another name is sought. Success clears it and ends the loop;
    // every other failure returns.
    for (bool taken = true; taken;) {
        char *temp = nullptr;
        if (uint32_t e = deplitmpnam(c, l->session, "qrl", &temp, 0))
            return e;
        copy.name = temp;
        dep_free(c, temp);
        if (!copy_file(where.name, copy.name, taken) && !taken)
            return dep_fail(c, DEPLI_ERR_READ_ONLY_FILE, where.name.c_str());
    }
    // The element is the only record of the copy's name. If it cannot be made, the file has to be
    // removed here, because no later cleanup could find it.
    l->working_copy = make_location(c, copy);
    if (!l->working_copy) {
        std::remove(copy.name.c_str());
        return dep_fail(c, DEPLI_ERR_NOMEM);
    }
    return 0;
}

// The header row fetched by name: 1 found, -101 none, else the store's failure.
int32_t fetch_header(ca_context *c, dep_library *l, bool database, const char *name, depli_header **row,
                     rosRArr **arr)
{
    // On return *arr belongs to the caller, who frees it with rosmaf even after a failure if it is
    // not null, and *row points into it. Texts needed longer must be copied before that, as
    // open_header does.
    ut_context *ctx = store_context(c);
    rosQPred preds[3];
    rosQDesc qd{0, 0, preds};
    // In the database the header is found by type and name. In a file it is found by product, type
    // and owner, so the name asked for plays no part. Raising qdnpreds inside the call numbers the
    // predicates from 1; preds has room for the three of the file case.
    if (database) {
        rosqds(ctx, &qd, ++qd.qdnpreds, "MODTYPE", 1, counted(c, kLibraryType), rosTYPE_VARCHARP, 9);
        rosqds(ctx, &qd, ++qd.qdnpreds, "MODNAME", 1, counted(c, name), rosTYPE_VARCHARP, 0);
    } else {
        rosqds(ctx, &qd, ++qd.qdnpreds, "PRODUCT", 1, counted(c, kProduct), rosTYPE_VARCHARP, 9);
        rosqds(ctx, &qd, ++qd.qdnpreds, "MODTYPE", 1, counted(c, kLibraryType), rosTYPE_VARCHARP, 9);
        rosqds(ctx, &qd, ++qd.qdnpreds, "OWNER", 1, counted(c, dep_counted_chars(l->header.owner)),
               rosTYPE_VARCHARP, 0);
    }
    *arr = nullptr;
    // The values bound above were allocated for this fetch alone and are released straight after
    // it, whatever its result.
    int32_t r = rosfet(ctx, l->store, header_bd.sdnameP, arr, &header_bd, &qd);
    for (int i = 0; i < qd.qdnpreds; ++i)
        dep_free(c, const_cast<void *>(preds[i].qdvalueP));
    *row = r == 1 && *arr && (*arr)->count > 0 ? static_cast<depli_header *>((*arr)->recP[0]) : nullptr;
    // A fetch that succeeds with an empty array is reported as -101, so a caller that sees 1 may
    // use *row without testing it.
    if (r == 1 && !*row)
        r = -101;
    return r;
}

// Inserts the header as it stands in memory and does not commit. open_steps commits for files,
// depliset for a rename, deplifrc for the rest.
uint32_t write_header(ca_context *c, dep_library *l)
{
    one_row row{1, &l->header};
    if (rosins(store_context(c), l->store, header_bd.sdnameP, as_array(row), &header_bd) != 1)
        return dep_fail(c, DEPLI_ERR_INSERT);
    return 0;
}

// Expects the product and owner to be in the header already; depliopen and open_steps put them
// there. It fills in the remaining texts, the dates, the id and the version, and then writes the
// row.
uint32_t create_header(ca_context *c, dep_library *l, bool database, const char *name)
{
    now(l->header.create_date);
    std::memcpy(l->header.mod_date, l->header.create_date, 7);
    if (!name || !*name)
        return dep_fail(c, DEPLI_ERR_NAMELESS);
    if (!set_counted(c, l->header.modname, name) || !set_counted(c, l->header.modtype, kLibraryType))
        return dep_fail(c, DEPLI_ERR_NOMEM);
    // A library file uses one fixed module id, while a database library takes a new number from
    // the sequence, because its table holds many libraries. Zero is how dep_next_module_id reports
    // failure.
    l->header.modid = database ? dep_next_module_id(store_context(c), l->store) : DEPLI_FILE_MODID;
    if (!l->header.modid)
        return dep_fail(c, DEPLI_ERR_STORE);
    dev_request v{};
    v.mask = 0x1;
    if (devget(c, &v))
        return dep_fail(c, DEPLI_ERR_VERSION);
    l->header.de_ver = v.version ? v.version : kEnvironmentVersion;
    for (uint8_t **t : {&l->header.creator, &l->header.modifier, &l->header.copyright, &l->header.req_role})
        if (!set_counted(c, *t, " "))
            return dep_fail(c, DEPLI_ERR_NOMEM);
    return write_header(c, l);
}

// Copies the fetched row into the library so that the caller can free the fetched array. For a
// file the name comes from the request and not from the row: opened without a name, the library
// has an empty one.
uint32_t open_header(ca_context *c, dep_library *l, depli_header *row, bool database, const char *name)
{
    uint8_t *texts[] = {copy_counted(c, row->product), copy_counted(c, row->modtype), copy_counted(c, row->owner),
                        database ? copy_counted(c, row->modname) : counted(c, name ? name : ""),
                        copy_counted(c, row->creator), copy_counted(c, row->modifier),
                        copy_counted(c, row->copyright), copy_counted(c, row->req_role)};
    uint8_t **slots[] = {&l->header.product, &l->header.modtype, &l->header.owner, &l->header.modname,
                         &l->header.creator, &l->header.modifier, &l->header.copyright, &l->header.req_role};
    // All eight texts are moved into the header even if one could not be allocated. The header
    // then owns whatever was made, and free_header releases it when the open is abandoned.
    bool ok = true;
    for (size_t i = 0; i < 8; ++i) {
        ok = ok && texts[i];
        dep_free(c, *slots[i]);
        *slots[i] = texts[i];
    }
    if (!ok)
        return dep_fail(c, DEPLI_ERR_NOMEM);
    l->header.modid = row->modid;
    l->header.tcs_ver = row->tcs_ver;
    l->header.next_itemid = row->next_itemid;
    l->header.create_ver = row->create_ver;
    l->header.mod_ver = row->mod_ver;
    l->header.hfk_ver = row->hfk_ver;
    l->header.ros_ver = row->ros_ver;
    std::memcpy(l->header.create_date, row->create_date, 7);
    std::memcpy(l->header.mod_date, row->mod_date, 7);
    l->header.de_ver = row->de_ver;
    return 0;
}

// An insertion sort that keeps rows with equal ids in their order. load_rows calls it after each
// row it adds, so only the newest has to move: ids 3, 7, 5 need one swap to become 3, 5, 7. It
// returns false if the list refuses a replacement.
bool by_itemid(ca_context *c, ca_list *rows)
{
    const int32_t n = calpnitems(c, rows);
    std::vector<depli_row *> v;
    for (int32_t i = 0; i < n; ++i)
        v.push_back(reinterpret_cast<depli_row *>(calpitem(c, rows, i)));
    for (size_t i = 1; i < v.size(); ++i)
        for (size_t j = i; j > 0 && v[j - 1]->itemid > v[j]->itemid; --j)
            std::swap(v[j - 1], v[j]);
    for (int32_t i = 0; i < n; ++i)
        if (calpreplace(c, rows, i, reinterpret_cast<uintptr_t>(v[static_cast<size_t>(i)])))
            return false;
    return true;
}

// Runs after the header is settled, since the query uses its module id and the entries borrow its
// owner text. A result of -101 means a library without units and is not an error.
uint32_t load_contents(ca_context *c, dep_library *l)
{
    ut_context *ctx = store_context(c);
    rosQPred pred[1];
    rosQDesc qd{1, 0, pred};
    rosqds(ctx, &qd, 1, "MODID", 1, &l->header.modid, rosTYPE_UB4, 0);
    rosRArr *arr = nullptr;
    int32_t r = rosfet(ctx, l->store, entry_bd.sdnameP, &arr, &entry_bd, &qd);
    if (r != 1 && r != -101) {
        if (arr)
            rosmaf(ctx, l->store, arr, &entry_bd);
        return dep_fail(c, DEPLI_ERR_READ_TABLE, "TOOL_QUARRO");
    }
    bool ok = true;
    for (long i = 0; r == 1 && arr && i < arr->count; ++i) {
        auto *e = static_cast<depli_entry *>(arr->recP[i]);
        // The fetched owner is given back and replaced by a pointer to the header's text. The
        // header's owner must therefore not be replaced while entries exist.
        rosmfr(ctx, l->store, e->owner);
        e->owner = const_cast<char *>(dep_counted_chars(l->header.owner));
        // After the first failure the loop still goes on, in order to free the remaining records:
        // the array alone is released below, so nothing else would.
        if (!ok || calpinsert(c, l->contents, 0, reinterpret_cast<uintptr_t>(e))) {
            ok = false;
            free_entry(ctx, l->store, e);
        }
    }
    // Only the array itself is freed here, unlike in the error path above, where rosmaf takes the
    // records with it. The records now belong to the contents list.
    if (arr)
        rosmfr(ctx, l->store, arr);
    return ok ? 0 : dep_fail(c, DEPLI_ERR_LIST);
}

// Reads the attachment rows of this module in ascending order of item id. As in load_contents,
// finding none is no error.
uint32_t load_rows(ca_context *c, dep_library *l)
{
    ut_context *ctx = store_context(c);
    rosQPred pred[1];
    rosQDesc qd{1, 0, pred};
    rosqds(ctx, &qd, 1, "MODID", 1, &l->header.modid, rosTYPE_UB4, 0);
    rosRArr *arr = nullptr;
    const rosStrcD *bd = &dep_row_bd;
    int32_t r = rosfet(ctx, l->store, bd->sdnameP, &arr, bd, &qd);
    // A failure other than "no rows" is taken to mean that the table may have the older layout.
    // The fetch is repeated with four columns, and only a second failure is reported.
    if (r != 1 && r != -101) {
        if (arr)
            rosmaf(ctx, l->store, arr, bd);
        arr = nullptr;
        bd = &dep_old_row_bd;
        r = rosfet(ctx, l->store, bd->sdnameP, &arr, bd, &qd);
    }
    if (r != 1 && r != -101) {
        if (arr)
            rosmaf(ctx, l->store, arr, bd);
        return dep_fail(c, DEPLI_ERR_READ_TABLE, "DE_ATTACHED_LIBS");
    }
    bool ok = true;
    for (long i = 0; r == 1 && arr && i < arr->count; ++i) {
        auto *row = static_cast<depli_row *>(arr->recP[i]);
        rosmfr(ctx, l->store, row->owner);
        row->owner = const_cast<char *>(dep_counted_chars(l->header.owner));
        // Such a row is taken to name a file. The text comes from the store's allocator like the
        // row's other texts; "FILESYSTEM" with its terminator takes 11 of the 30 bytes.
        if (!row->location) {
            row->location = static_cast<char *>(rosmal(ctx, l->store, 30));
            if (row->location)
                std::snprintf(row->location, 30, "%s", dep_location_file);
        }
        // Records that the row's memory came from the store. `attached` starts as null, as loading
        // the rows opens none of the libraries they name.
        row->store_allocated = 1;
        row->attached = nullptr;
        if (!ok || !row->location || calpinsert(c, l->rows, -2, reinterpret_cast<uintptr_t>(row)) ||
            !by_itemid(c, l->rows)) {
            ok = false;
            depliatfree(c, l, row);
        }
    }
    if (arr)
        rosmfr(ctx, l->store, arr);
    return ok ? 0 : dep_fail(c, DEPLI_ERR_LIST);
}

// The tables a library file needs; `by_name` a header looked up by name.
uint32_t file_tables(ca_context *c, dep_library *l)
{
    // A file without its unit table, or without the header table when the header is to be looked
    // up, can be opened only with DEPLI_CREATE, which makes them. The attachment table is added
    // for any writer, so an existing file that lacks it gains it on its first opening for writing.
    ut_context *ctx = store_context(c);
    const bool create = (l->access & DEPLI_CREATE) != 0;
    const bool has_module = rostfd(ctx, l->store, header_bd.sdnameP) > 0;
    const bool has_units = rostfd(ctx, l->store, entry_bd.sdnameP) > 0;
    if (((!has_module && l->by_name) || !has_units) && !create)
        return dep_fail(c, DEPLI_ERR_NO_TABLES);
    if (!has_module && l->by_name && rostcr(ctx, l->store, header_bd.sdnameP, "Tools Modules", &header_bd) <= 0)
        return dep_fail(c, DEPLI_ERR_TABLE);
    if (!has_units && rostcr(ctx, l->store, entry_bd.sdnameP, "Tools QUARRO", &entry_bd) <= 0)
        return dep_fail(c, DEPLI_ERR_TABLE);
    if ((create || (l->access & DEPLI_WRITE)) && rostfd(ctx, l->store, dep_row_bd.sdnameP) <= 0 &&
        rostcr(ctx, l->store, dep_row_bd.sdnameP, "DE Attached Libs", &dep_row_bd) <= 0)
        return dep_fail(c, DEPLI_ERR_TABLE);
    return 0;
}

// Takes a library record prepared by depliopen through the whole opening and stops at the first
// error. It undoes nothing itself: whatever has been stored in `l` by then is released by
// depliopen.
uint32_t open_steps(ca_context *c, dep_library *l, const location_fields &where, const char *name)
{
    const bool database = where.kind == CAELD_DATABASE;
    if (l->own_store) {
        // The working copy has to exist before open_store runs, because that picks the copy over
        // the library file. A library being created gets no copy; open_store makes or opens its
        // file directly.
        if (!database && (l->access & DEPLI_WRITE) && !(l->access & DEPLI_CREATE))
            if (uint32_t e = prepare_working_copy(c, l, where))
                return e;
        if (uint32_t e = open_store(c, l, where))
            return e;
    }
    ut_context *ctx = store_context(c);
    // Set before any header is fetched, because for a file the owner is one of the values
    // fetch_header looks for.
    const std::string owner = database ? dep_store_user(ctx, l->store) : std::string(kFileOwner);
    if (owner.empty())
        return dep_fail(c, DEPLI_ERR_OWNER);
    if (!set_counted(c, l->header.owner, owner.c_str()))
        return dep_fail(c, DEPLI_ERR_NOMEM);
    if (!database)
        if (uint32_t e = file_tables(c, l))
            return e;
    // With a module id given in the location the header row is not read at all. The id is used as
    // it came, and only the type and, if given, the name are filled in.
    if (!l->by_name) {
        if (!set_counted(c, l->header.modtype, kLibraryType) || (name && !set_counted(c, l->header.modname, name)))
            return dep_fail(c, DEPLI_ERR_NOMEM);
    } else {
        // A database holds many libraries, so a name is required. A file needs none, as its header
        // is found without it.
        if (database && (!name || !*name))
            return dep_fail(c, DEPLI_ERR_NOT_FOUND, "");
        depli_header *row = nullptr;
        rosRArr *arr = nullptr;
        int32_t r = fetch_header(c, l, database, name, &row, &arr);
        uint32_t e = 0;
        // Creating demands that no header be found. For a file that means none at all, whatever
        // its name, since the name is not part of the query there.
        if (l->access & DEPLI_CREATE) {
            if (r == 1)
                e = dep_fail(c, DEPLI_ERR_EXISTS);
            else
                e = create_header(c, l, database, name);
        } else if (r == -101) {
            e = dep_fail(c, DEPLI_ERR_NOT_FOUND, name ? name : where.name.c_str());
        } else if (r != 1) {
            e = dep_fail(c, DEPLI_ERR_STORE);
        } else {
            e = open_header(c, l, row, database, name);
        }
        // `row` points into this array, so it can be freed only after open_header has made its
        // copies.
        if (arr)
            rosmaf(ctx, l->store, arr, &header_bd);
        if (e)
            return e;
        // The lock needs the module id that open_header has just read. A library being created is
        // not locked here, as its row was inserted by this transaction.
        if (database && (l->access & DEPLI_WRITE) && !(l->access & DEPLI_CREATE))
            if (uint32_t e2 = deplilock(c, where.connection, l))
                return e2;
    }
    // The contents come first and the rows second, but both need the final header: its module id
    // selects them and its owner text is shared by them.
    if (uint32_t e = load_contents(c, l))
        return e;
    if (uint32_t e = load_rows(c, l))
        return e;
    if (l->by_name) {
        // All library files use the same fixed module id, so load_contents may have found units
        // left under it. A new database library has a fresh id, matches nothing, and depliremove
        // then returns 0 at once.
        if (l->access & DEPLI_CREATE) {
            // A new library file must not inherit the rows of an earlier one in the same file.
            if (depliremove(c, l, "*", DEP_KIND_ANY))
                return dep_fail(c, DEPLI_ERR_NOMEM);
        } else if ((l->access & DEPLI_WRITE) && l->header.de_ver < kOldestWritable) {
            return dep_fail(c, DEPLI_ERR_OLD);
        }
    }
    // Makes the tables and the header created so far permanent in a file. A database library is
    // left uncommitted on purpose of the lock: a commit would end the transaction and release the
    // header row.
    if ((l->access & DEPLI_WRITE) && l->own_store && !database && roscmt(ctx, l->store) != 1)
        return dep_fail(c, DEPLI_ERR_FORCE);
    return 0;
}

// The store's data of one long value, in a ca buffer; null with the error pushed.
uint8_t *read_long(ca_context *c, ros_store *st, uint32_t module, int32_t lfid, long *size)
{
    // The module id and the long id together address the value. The result belongs to the caller,
    // who releases it with dep_free.
    ut_context *ctx = store_context(c);
    long n = roslen(ctx, st, kLongTable, static_cast<int>(module), lfid);
    if (n < 0) {
        dep_fail(c, DEPLI_ERR_LONG_LENGTH);
        return nullptr;
    }
    // One byte more than the value, so that even a value of length zero gives a real buffer and
    // null is left to mean failure. The read itself is skipped for zero bytes.
    auto *bytes = static_cast<uint8_t *>(dep_alloc(c, static_cast<size_t>(n) + 1));
    if (!bytes)
        return nullptr;
    if (n > 0 && roslrd(ctx, st, kLongTable, static_cast<int>(module), lfid, 0, n, bytes, nullptr) != 1) {
        dep_free(c, bytes);
        dep_fail(c, DEPLI_ERR_LONG_READ);
        return nullptr;
    }
    *size = n;
    return bytes;
}

// "*" is the only wildcard. Any other pattern has to equal the whole name as defliequal compares
// them, so "A*" does not select the names that begin with A.
bool name_matches(ca_context *c, const char *pattern, const char *name)
{
    return defliequal(c, pattern, "*") || defliequal(c, pattern, name);
}

}  // namespace

// Builds the library record from the request, normalizes the access bits and leaves the rest to
// open_steps. The result belongs to the caller, who ends it with depliclose; null means that
// nothing was opened and that everything acquired on the way has been released.
dep_library *depliopen(dep_session *s, depli_request *r)
{
    dep_session_context *cx = dep_cx(s);
    ca_context *c = cx ? cx->context : nullptr;
    if (!store_context(c)) {
        if (c)
            dep_fail(c, DEPLI_ERR_CONTEXT);
        return nullptr;
    }
    // Access (0x1) and location (0x4) are mandatory. This return pushes no error, so a null result
    // does not always come with a code.
    if (!r || (r->mask & 0x5) != 0x5)
        return nullptr;
    auto *l = static_cast<dep_library *>(dep_alloc(c, sizeof(dep_library)));
    if (!l) {
        dep_fail(c, DEPLI_ERR_NOMEM);
        return nullptr;
    }
    l->session = s;
    location_fields where;
    if (!read_location(c, r->location, where)) {
        dep_free(c, l);
        dep_fail(c, DEPLI_ERR_LOCATION);
        return nullptr;
    }
    // Accepts only an element of class 1 with a definite kind; an unset or default kind does not
    // say where to look.
    if (where.object != 1 || where.kind == CAELD_DEFAULT || !where.kind) {
        dep_free(c, l);
        return nullptr;
    }
    l->location = make_location(c, where);
    // A store supplied with the location is shared and will not be closed with this library;
    // otherwise one is opened and owned. In the same way a supplied module id switches off the
    // look-up by name.
    l->store = where.store;
    l->own_store = where.store ? 0 : 1;
    l->header.modid = where.modid;
    l->by_name = where.modid ? 0 : 1;
    l->host_value = (r->mask & 0x8) ? r->host_value : 0;
    if (r->mask & 0x80) {
        l->options[0] = r->options[0];
        l->options[1] = r->options[1];
    }
    l->contents = calpcreate(c, 0, nullptr);
    // A rows list given in the request is taken over: free_lists destroys it when the library
    // closes and also when this open fails.
    l->rows = (r->mask & 0x1000) && r->rows ? r->rows : calpcreate(c, 0, nullptr);
    const bool made = l->location && set_counted(c, l->header.product, kProduct) && l->contents && l->rows;
    l->access = r->access;
    // Creating implies writing and excludes reading, whichever of the two the caller asked for.
    if (l->access & DEPLI_CREATE)
        l->access = (l->access & ~DEPLI_READ) | DEPLI_WRITE;
    // Asking for both READ and WRITE means "write if possible". READ|WRITE becomes
    // READ|WRITE|WRITE_IF_POSSIBLE here, and open_store later removes the bit that does not apply.
    if (((l->access & DEPLI_READ) && (l->access & DEPLI_WRITE) && !(l->access & DEPLI_CREATE)) ||
        (l->access & DEPLI_WRITE_IF_POSSIBLE))
        l->access = DEPLI_READ | DEPLI_WRITE | DEPLI_WRITE_IF_POSSIBLE;
    // No name and an empty name are kept apart: open_steps receives null for the first, and then
    // puts the file's name into a not-found message.
    const std::string name = (r->mask & 0x20) && r->name ? std::string(r->name) : std::string();
    uint32_t e = made ? open_steps(c, l, where, (r->mask & 0x20) && r->name ? name.c_str() : nullptr)
                      : dep_fail(c, DEPLI_ERR_LIST);
    // The order counts. The lists hold memory of the store, so they go first; then the store is
    // closed; then the copy is deleted, whose name still has to be read from the record; the
    // record goes last.
    if (e) {
        free_lists(c, l);
        release_store(c, l);
        if (l->working_copy)
            std::remove(file_name_of(c, l->working_copy).c_str());
        free_record(c, l);
        return nullptr;
    }
    return l;
}

// Ends a library opened by depliopen. With `keep` set, a file's working copy replaces the library
// file; without it, the copy is deleted and the file stays as it was. After a return of 0 the
// pointer is no longer valid.
uint32_t depliclose(ca_context *c, dep_library *l, int32_t keep)
{
    if (!l)
        return dep_fail(c, DEPLI_ERR_CONTEXT);
    location_fields where;
    read_location(c, l->location, where);
    // Tested before anything is released, so this failure leaves the library open and usable, and
    // the caller can still close it without keeping the changes.
    if (keep && l->working_copy && access(where.name.c_str(), W_OK) != 0)
        return dep_fail(c, DEPLI_ERR_READ_ONLY_FILE, where.name.c_str());
    free_lists(c, l);
    if (l->own_store && l->store) {
        ut_context *ctx = store_context(c);
        // Only a file is committed here. The changes to a database library belong to the
        // connection's transaction and are settled there.
        if (keep && (l->access & DEPLI_WRITE) && where.kind != CAELD_DATABASE)
            roscmt(ctx, l->store);
        const bool closed = roscls(ctx, l->store) == 1;
        rostrm(ctx);
        l->store = nullptr;
        if (!closed)
            return dep_fail(c, DEPLI_ERR_CLOSE);
    }
    if (l->working_copy) {
        const std::string copy = file_name_of(c, l->working_copy);
        if (keep) {
            // Attachments of the file under its name see the new file: detached around the rename.
            const std::string symbol = dep_library_symbol(where.name.c_str());
            ca_list *detached = deplidtach(c, l, symbol.c_str());
            const bool renamed = std::rename(copy.c_str(), where.name.c_str()) == 0;
            // The attachments are restored even if the rename failed, so the session does not lose
            // them. In that case the copy stays on disk, and the error names both it and the
            // library file.
            uint32_t e = detached ? depliattach(c, l, detached) : 0;
            if (!renamed)
                return dep_fail(c, DEPLI_ERR_REPLACE, copy.c_str(), where.name.c_str());
            if (e)
                return e;
        } else {
            std::remove(copy.c_str());
        }
    }
    free_record(c, l);
    return 0;
}

// Saves the state of an open library without closing it. For a library that is not writable, or
// whose store belongs to someone else, there is nothing to do and the result is 0.
uint32_t deplifrc(ca_context *c, dep_library *l)
{
    if (!l || !l->own_store || !(l->access & DEPLI_WRITE))
        return 0;
    ut_context *ctx = store_context(c);
    // The new date reaches the store through depliset: an empty request changes nothing, but still
    // rewrites the header row from memory. The session is null there, so nobody is notified.
    now(l->header.mod_date);
    depli_request none{};
    if (uint32_t e = depliset(c, nullptr, l, &none))
        return e;
    // A file is committed and then forced out; for a database only the force is done and the
    // transaction stays open. With a working copy all of this lands in the copy, and the library
    // file changes only in depliclose.
    if (!is_database(c, l) && roscmt(ctx, l->store) != 1)
        return dep_fail(c, DEPLI_ERR_FORCE);
    if (rosfrc(ctx, l->store) != 1)
        return dep_fail(c, DEPLI_ERR_FORCE);
    return 0;
}

// Each mask bit asks for one property. Location, contents and rows are handed out as the library's
// own objects, not copies, so the caller must not destroy them and they end with the library.
uint32_t depliget(ca_context *c, dep_library *l, depli_request *r)
{
    if (!l)
        return dep_fail(c, DEPLI_ERR_CONTEXT);
    if (r->mask & 0x1)
        r->access = l->access;
    if (r->mask & 0x4)
        r->location = l->location;
    if (r->mask & 0x8)
        r->host_value = l->host_value;
    if (r->mask & 0x10)
        r->contents = l->contents;
    const char *name = dep_counted_chars(l->header.modname);
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    // With both bits the name goes into the caller's buffer, cut to fit: "ORDERS" in a buffer of 4
    // gives "ORD". With 0x20 alone the caller receives a new copy to free, with its length; with
    // 0x40 alone only the length, 6 here.
    if ((r->mask & 0x60) == 0x60) {
        if (r->name && r->name_length) {
            std::snprintf(r->name, r->name_length, "%s", name);
        }
    } else if (r->mask & 0x20) {
        r->name = dep_strdup(c, name);
        if (!r->name)
            return dep_fail(c, DEPLI_ERR_NOMEM);
        r->name_length = length;
    } else if (r->mask & 0x40) {
        r->name_length = length;
    }
    if (r->mask & 0x80) {
        r->options[0] = l->options[0];
        r->options[1] = l->options[1];
    }
    if (r->mask & 0x100)
        std::memcpy(r->create_date, l->header.create_date, 7);
    if (r->mask & 0x200)
        std::memcpy(r->mod_date, l->header.mod_date, 7);
    if (r->mask & 0x1000)
        r->rows = l->rows;
    return 0;
}

// Changes properties of an open library and rewrites its header row. Apart from a rename nothing
// is committed here.
uint32_t depliset(ca_context *c, dep_session *s, dep_library *l, depli_request *r)
{
    if (!l)
        return dep_fail(c, DEPLI_ERR_CONTEXT);
    // Comes before the test for write access, so the rows can be exchanged in a library open for
    // reading too. The former list is not destroyed here.
    if (r->mask & 0x1000)
        l->rows = r->rows;
    if (!(l->access & DEPLI_WRITE))
        return dep_fail(c, DEPLI_ERR_NOT_WRITABLE);
    ut_context *ctx = store_context(c);
    if (!ctx)
        return dep_fail(c, DEPLI_ERR_CONTEXT);
    location_fields where;
    if (!read_location(c, l->location, where))
        return dep_fail(c, DEPLI_ERR_LOCATION);
    const bool database = where.kind == CAELD_DATABASE;
    const bool rename = (r->mask & 0x20) && r->name;
    if (rename && !database)
        return dep_fail(c, DEPLI_ERR_DATABASE_ONLY);
    if (rename) {
        depli_header *row = nullptr;
        rosRArr *arr = nullptr;
        // Looks the new name up in the whole table. The library's own row takes part, so a rename
        // to the name it already has is refused as existing.
        int32_t found = fetch_header(c, l, true, r->name, &row, &arr);
        if (arr)
            rosmaf(ctx, l->store, arr, &header_bd);
        if (found == 1)
            return dep_fail(c, DEPLI_ERR_RENAME_EXISTS, dep_counted_chars(l->header.modname), r->name);
        if (found != -101)
            return dep_fail(c, DEPLI_ERR_READ_TABLE, "TOOL_MODULE");
    }
    // The header row is rewritten whole: found by its leading columns and inserted again.
    rosStrcD key{header_bd.sdnameP, static_cast<uint16_t>(database ? 4 : 3), sizeof(depli_header), header_fields};
    // In the database the owner is part of the key: the table holds every user's libraries.
    rosQPred preds[4];
    // For a file two predicates are enough. The key descriptor then covers three columns, of which
    // the owner is described but not tested.
    rosQDesc qd{static_cast<uint8_t>(database ? 4 : 2), 0, preds};
    // The predicates carry no values of their own: for a delete they are taken from the record
    // passed to rosdel, column by column. MODTYPE is the last predicate for a file but not for a
    // database, hence the differing final argument.
    rosqds(ctx, &qd, 1, "PRODUCT", 1, nullptr, rosTYPE_VARCHARP, 9);
    rosqds(ctx, &qd, 2, "MODTYPE", 1, nullptr, rosTYPE_VARCHARP, database ? 9 : 0);
    if (database) {
        rosqds(ctx, &qd, 3, "OWNER", 1, nullptr, rosTYPE_VARCHARP, 9);
        rosqds(ctx, &qd, 4, "MODNAME", 1, nullptr, rosTYPE_VARCHARP, 0);
    }
    one_row row{1, &l->header};
    // Has to happen while the header in memory still has its old name, since in the database
    // MODNAME is part of the key. With the new name already set, the old row would not be found.
    if (rosdel(ctx, l->store, header_bd.sdnameP, as_array(row), &key, &qd) != 1)
        return dep_fail(c, DEPLI_ERR_DELETE);
    // The options are kept in memory only; no header column holds them.
    if (r->mask & 0x80) {
        l->options[0] = r->options[0];
        l->options[1] = r->options[1];
    }
    if (rename && !set_counted(c, l->header.modname, r->name))
        return dep_fail(c, DEPLI_ERR_NOMEM);
    if (uint32_t e = write_header(c, l))
        return e;
    // A library renamed in the database is renamed for every session from here on.
    if (rename && roscmt(ctx, l->store) != 1)
        return dep_fail(c, DEPLI_ERR_FORCE);
    // Sent only after the commit, so whoever is told about the new name finds it in the database.
    if (rename && s)
        depcxnotify(c, s, reinterpret_cast<uintptr_t>(l), 0x1000);
    return 0;
}

// Sets *out above zero if `a` was modified later, below zero if `b` was, and to zero if the dates
// are equal. Only the sign has a meaning. A nonzero result of core_date_is_valid for either date
// is reported as an error.
uint32_t deplinewer(ca_context *c, dep_library *a, dep_library *b, int32_t *out)
{
    if (!a || !b)
        return dep_fail(c, DEPLI_ERR_CONTEXT);
    if (core_date_is_valid(a->header.mod_date) || core_date_is_valid(b->header.mod_date))
        return dep_fail(c, DEPLI_ERR_DATE);
    // The seven bytes of a date of our era order as the dates do.
    *out = std::memcmp(a->header.mod_date, b->header.mod_date, 7);
    return 0;
}

// Locks the library's TOOL_MODULE row. With "nowait" a row held by another session fails at once
// instead of blocking. The lock belongs to the transaction, so it outlives the cursor closed
// below.
uint32_t deplilock(ca_context *c, upi_logon_area *connection, dep_library *l)
{
    int cursor = 0;
    if (!connection || upiopn(connection, &cursor, -1))
        return dep_fail(c, DEPLI_ERR_LOCKED);
    // The fetch is needed as well as the execution: it shows that the row exists. A row that is
    // gone, a refused lock and a failed call all come back as DEPLI_ERR_LOCKED.
    int32_t modid = static_cast<int32_t>(l->header.modid);
    int32_t found = 0;
    int16_t indicator = 0;
    // The store's tables are the connected user's: the lock addresses that schema's table.
    const bool ok = upiosq(connection, cursor, "select modid from tool_module where modid = :n for update nowait", -1) == 0 &&
                    upibrv(connection, cursor, ":n", -1, &modid, sizeof modid, UPI_INTEGER) == 0 &&
                    upidfn(connection, cursor, 1, &found, sizeof found, UPI_INTEGER, &indicator) == 0 &&
                    upiexe(connection, cursor) == 0 && upifch(connection, cursor) == 0;
    upicls(connection, cursor);
    return ok ? 0 : dep_fail(c, DEPLI_ERR_LOCKED);
}

// Finds a name that is free at this moment and does not create the file. Whoever uses it has to be
// ready for someone else to be faster, as prepare_working_copy is. The caller frees the name.
uint32_t deplitmpnam(ca_context *c, dep_session *s, const char *extension, char **name, int32_t check)
{
    *name = nullptr;
    std::string dir;
    // Without TMP the directory stays empty and the name is relative to the current directory.
    if (const char *tmp = std::getenv("TMP"); tmp && *tmp) {
        dir = tmp;
        if (dir.back() != '/')
            dir += '/';
    }
    for (int n = 0; n < 1000; ++n) {
        char candidate[256];
        // With TMP set to "/var/tmp" and the extension "qrl", the first candidate is
        // "/var/tmp/TMP0.qrl" and the last "/var/tmp/TMP999.qrl".
        std::snprintf(candidate, sizeof candidate, "%s%s%d.%s", dir.c_str(), "TMP", n, extension);
        if (file_exists(candidate))
            continue;
        // On request a name is also passed over if its library symbol, TMP0 for the first
        // candidate, is found by both session look-ups.
        if (check && s) {
            const std::string base = dep_library_symbol(candidate);
            if (depcx00allfind(s, base.c_str()) && depcx04ollfind(s, base.c_str()))
                continue;
        }
        *name = dep_strdup(c, candidate);
        return *name ? 0 : dep_fail(c, DEPLI_ERR_NOMEM);
    }
    return dep_fail(c, DEPLI_ERR_NO_NAME);
}

// Collects the entries that match a name and a kind. The caller destroys the list but not the
// entries, which still belong to the library. Null stands for no match as well as for failure;
// only the latter pushes an error.
ca_list *deplicmatch(ca_context *c, dep_library *l, const char *name, uint32_t kind)
{
    ca_list *out = calpcreate(c, 0, nullptr);
    if (!out) {
        dep_fail(c, DEPLI_ERR_LIST);
        return nullptr;
    }
    // Kinds 256 and 512 are not tested against the type. They accept every entry with the right
    // name and merely put the favoured types first. For 256 an entry of type 0x2 goes to the
    // front, as 0x2 & 0xAA is not zero, while one of type 0x4 goes to the back.
    const uint32_t favoured = kind == 256 ? 0xAA : kind == 512 ? 0x54 : 0;
    for (int32_t i = calpnitems(c, l->contents) - 1; i >= 0; --i) {
        auto *e = reinterpret_cast<depli_entry *>(calpitem(c, l->contents, i));
        if (!name_matches(c, name, e->name))
            continue;
        // -1 means "leave out" and is reached only with an ordinary kind: asked for 0x6, an entry
        // of type 0x4 is taken and one of type 0x8 is not.
        int32_t place = -1;
        if (favoured)
            place = (e->type & favoured) ? 0 : -2;
        else if (e->type & kind)
            place = -2;
        if (place != -1 && calpinsert(c, out, place, reinterpret_cast<uintptr_t>(e))) {
            calpdestroy(c, out);
            dep_fail(c, DEPLI_ERR_LIST);
            return nullptr;
        }
    }
    // An empty list is turned into null, so a caller that gets a list may take item 0 without
    // counting.
    if (calpnitems(c, out) == 0) {
        calpdestroy(c, out);
        return nullptr;
    }
    return out;
}

// Returns the first match, which for kinds 256 and 512 is a favoured type if there is one. The
// entry stays the library's own and is valid until it is removed or the library is closed.
depli_entry *deplicfind(ca_context *c, dep_library *l, const char *name, uint32_t kind)
{
    ca_list *match = deplicmatch(c, l, name, kind);
    if (!match)
        return nullptr;
    auto *e = reinterpret_cast<depli_entry *>(calpitem(c, match, 0));
    calpdestroy(c, match);
    return e;
}

// Answers in the same three ways as depliget does for a library's name, but with bits 0x1 for the
// name and 0x2 for its length. An entry without a name is treated as having an empty one.
uint32_t deplicget(ca_context *c, depli_entry *e, deplic_request *r)
{
    const uint32_t length = static_cast<uint32_t>(std::strlen(e->name ? e->name : ""));
    if ((r->mask & 0x3) == 0x3) {
        if (r->name && r->name_length)
            std::snprintf(r->name, r->name_length, "%s", e->name ? e->name : "");
    } else if (r->mask & 0x1) {
        r->name = dep_strdup(c, e->name ? e->name : "");
        if (!r->name)
            return dep_fail(c, DEPLI_ERR_CONTEXT);
        r->name_length = length;
    } else if (r->mask & 0x2) {
        r->name_length = length;
    }
    if (r->mask & 0x4)
        r->kind = e->type;
    return 0;
}

// Reads the encoded form of the first matching unit into a new buffer that the caller frees. If no
// entry matches it returns null without an error, so caxercode has to be consulted to tell that
// from a failed read.
uint8_t *deplifind(ca_context *c, dep_library *l, const char *name, uint32_t kind)
{
    depli_entry *e = deplicfind(c, l, name, kind);
    if (!e)
        return nullptr;
    if (!store_context(c)) {
        dep_fail(c, DEPLI_ERR_CONTEXT);
        return nullptr;
    }
    long size = 0;
    return read_long(c, l->store, l->header.modid, e->lfid_ep, &size);
}

// Stores an encoded unit, either as a new entry or over the existing one of the same name and
// kind. Here the kind has to be equal to the entry's type; it is not used as a mask as in
// deplicmatch.
uint32_t depliinsert(ca_context *c, dep_library *l, const char *name, uint32_t kind, const uint8_t *encoded)
{
    depli_entry *e = nullptr;
    for (int32_t i = calpnitems(c, l->contents) - 1; i >= 0 && !e; --i) {
        auto *x = reinterpret_cast<depli_entry *>(calpitem(c, l->contents, i));
        if (x->type == kind && defliequal(c, x->name, name))
            e = x;
    }
    if (!(l->access & DEPLI_WRITE))
        return dep_fail(c, DEPLI_ERR_NOT_WRITABLE);
    ut_context *ctx = store_context(c);
    if (!ctx)
        return dep_fail(c, DEPLI_ERR_CONTEXT);
    // There is no size parameter: the number of bytes to store is the total length recorded in the
    // encoded unit's own header.
    depep_header h{};
    h.mask = 0x8;
    if (depepget(c, encoded, &h))
        return dep_fail(c, DEPLI_ERR_ENCODED);
    const bool fresh = e == nullptr;
    if (fresh) {
        // Entry and name are taken from the store's allocator because free_entry returns them
        // there, just like the fetched ones.
        e = static_cast<depli_entry *>(rosmal(ctx, l->store, sizeof(depli_entry)));
        char *copy = static_cast<char *>(rosmal(ctx, l->store, std::strlen(name) + 1));
        if (!e || !copy) {
            rosmfr(ctx, l->store, e);
            rosmfr(ctx, l->store, copy);
            return dep_fail(c, DEPLI_ERR_NOMEM);
        }
        // Clears the fields that are not set below, before the record is written to the table.
        std::memset(e, 0, sizeof *e);
        std::memcpy(copy, name, std::strlen(name) + 1);
        e->name = copy;
        e->type = static_cast<uint16_t>(kind);
        e->owner = const_cast<char *>(dep_counted_chars(l->header.owner));
        // Reserves the id under which the unit's bytes are written further down; a value of zero
        // or less is a failure.
        e->lfid_ep = roslid(ctx, l->store, kLongTable, nullptr);
        e->lfid_st = -1;
        e->modid = l->header.modid;
        uint32_t err = 0;
        location_fields where;
        if (e->lfid_ep <= 0)
            err = dep_fail(c, DEPLI_ERR_LONG_ID);
        else if (!read_location(c, l->location, where))
            err = dep_fail(c, DEPLI_ERR_LOCATION);
        if (!err) {
            // In a database each row gets a number of its own from the sequence, where zero means
            // failure; in a file all rows share one constant.
            e->itemid = where.kind == CAELD_DATABASE ? dep_next_module_id(ctx, l->store) : DEPLI_FILE_ITEMID;
            one_row row{1, e};
            if (!e->itemid || rosins(ctx, l->store, entry_bd.sdnameP, as_array(row), &entry_bd) != 1) {
                rosrol(ctx, l->store);
                err = dep_fail(c, DEPLI_ERR_INSERT);
            }
        }
        // The entry joins the list only once its row is in the table. Up to here nothing else
        // refers to it, so the error path can simply free it.
        if (!err && calpinsert(c, l->contents, 0, reinterpret_cast<uintptr_t>(e)))
            err = dep_fail(c, DEPLI_ERR_LIST);
        if (err) {
            free_entry(ctx, l->store, e);
            return err;
        }
    }
    // For an existing unit this is the only change: its bytes are written from offset 0 under the
    // id it already has, and its row stays as it is.
    if (roslwr(ctx, l->store, kLongTable, static_cast<int>(l->header.modid), e->lfid_ep, 0, h.total_length, encoded,
               nullptr) != 1) {
        rosrol(ctx, l->store);
        // A new entry has to leave the list before it is freed, because its row has just been
        // rolled back. An existing entry stays.
        if (fresh) {
            calpfdelete(c, l->contents, reinterpret_cast<uintptr_t>(e));
            free_entry(ctx, l->store, e);
        }
        return dep_fail(c, DEPLI_ERR_LONG_WRITE);
    }
    return 0;
}

// Deletes the matching units: first their long values, then their rows in one statement, and last
// the entries in memory. Having nothing to remove is a success, even in a library that is not
// writable, since that test comes later.
uint32_t depliremove(ca_context *c, dep_library *l, const char *name, uint32_t kind)
{
    ca_list *match = deplicmatch(c, l, name, kind);
    if (!match)
        return 0;
    // Destroys the list of matches on every return below. The entries in it are not affected.
    struct guard {
        ca_context *c;
        ca_list *l;
        ~guard() { calpdestroy(c, l); }
    } g{c, match};
    if (!(l->access & DEPLI_WRITE))
        return dep_fail(c, DEPLI_ERR_NOT_WRITABLE);
    ut_context *ctx = store_context(c);
    if (!ctx)
        return dep_fail(c, DEPLI_ERR_CONTEXT);
    const int32_t n = calpnitems(c, match);
    if (n > kMaxRemovals)
        return dep_fail(c, DEPLI_ERR_QUERY);
    // A rosRArr of the needed size: the count followed by n record pointers. With 8-byte longs and
    // pointers, three units take 8 + 3 * 8 = 32 bytes.
    std::vector<uint8_t> array(sizeof(long) + sizeof(void *) * static_cast<size_t>(n));
    auto *arr = reinterpret_cast<rosRArr *>(array.data());
    arr->count = n;
    for (int32_t i = 0; i < n; ++i) {
        auto *e = reinterpret_cast<depli_entry *>(calpitem(c, match, i));
        // The id of the long value is known only from the entry, so the values are deleted while
        // the entries are still at hand.
        if (roslds(ctx, l->store, kLongTable, static_cast<int>(l->header.modid), e->lfid_ep) != 1)
            return dep_fail(c, DEPLI_ERR_LONG_DELETE);
        arr->recP[i] = e;
    }
    rosQPred preds[4];
    rosQDesc qd{4, 0, preds};
    rosqds(ctx, &qd, 1, "MODID", 1, nullptr, rosTYPE_UB4, 9);
    rosqds(ctx, &qd, 2, "NAME", 1, nullptr, rosTYPE_TEXTP, 9);
    rosqds(ctx, &qd, 3, "TYPE", 1, nullptr, rosTYPE_UB2, 9);
    rosqds(ctx, &qd, 4, "OWNER", 1, nullptr, rosTYPE_TEXTP, 0);
    // The four predicates take their values from each record in the array, so a single call
    // removes all n rows.
    if (rosdel(ctx, l->store, entry_bd.sdnameP, arr, &entry_bd, &qd) <= 0) {
        rosrol(ctx, l->store);
        return dep_fail(c, DEPLI_ERR_QUERY);
    }
    // Runs only after the rows are gone from the table, so an earlier failure leaves the list in
    // memory unchanged.
    for (int32_t i = 0; i < n; ++i) {
        auto *e = reinterpret_cast<depli_entry *>(calpitem(c, match, i));
        if (calpfdelete(c, l->contents, reinterpret_cast<uintptr_t>(e)) < 0)
            return dep_fail(c, DEPLI_ERR_LIST);
        free_entry(ctx, l->store, e);
    }
    return 0;
}

// Copies each unit as encoded bytes, without decoding it. It goes from the last entry to the first
// because depliinsert puts new ones at the front: into an empty target the units arrive in the
// order of the source. Units of the same name and type are overwritten. At the first failure it
// stops, and what was copied before remains.
uint32_t deplicopy(ca_context *c, dep_library *source, dep_library *target)
{
    for (int32_t i = calpnitems(c, source->contents) - 1; i >= 0; --i) {
        auto *e = reinterpret_cast<depli_entry *>(calpitem(c, source->contents, i));
        uint8_t *bytes = deplifind(c, source, e->name, e->type);
        if (!bytes)
            return dep_fail(c, DEPLI_ERR_COPY_READ, dep_counted_chars(source->header.modname));
        uint32_t r = depliinsert(c, target, e->name, e->type, bytes);
        dep_free(c, bytes);
        if (r)
            return dep_fail(c, DEPLI_ERR_COPY_WRITE, dep_counted_chars(target->header.modname));
    }
    return 0;
}

// Takes the source text out of one stored unit without loading the unit. *text and *length are
// passed on to depepnget as they come in and are replaced by its results; after a failure both are
// unchanged.
uint32_t deplirsource(ca_context *c, void *store, uint32_t module, int32_t lfid, char **text, uint32_t *length)
{
    if (!store_context(c))
        return dep_fail(c, DEPLI_ERR_CONTEXT);
    long size = 0;
    uint8_t *bytes = read_long(c, static_cast<ros_store *>(store), module, lfid, &size);
    if (!bytes)
        return caxercode(c);
    depep_header h{};
    h.mask = 0x20 | 0x40;
    h.main_text = *text;
    h.main_length = *length;
    uint32_t r = depepnget(c, bytes, static_cast<size_t>(size), &h);
    dep_free(c, bytes);
    if (r)
        return dep_fail(c, DEPLI_ERR_CONTEXT);
    *text = h.main_text;
    *length = h.main_length;
    return 0;
}

// Decodes every matching unit of a library into the namespace and returns them in a list that the
// caller destroys. Null means that nothing matched or that some unit failed; a failure ends the
// loading at that unit.
ca_list *deplipuload(dep_session *s, dep_namespace *ns, dep_library *l, const char *name, uint32_t kind,
                     uint32_t options, uint32_t options2, int32_t host_flag, dep_library *origin)
{
    dep_session_context *cx = dep_cx(s);
    ca_context *c = cx->context;
    ca_list *match = deplicmatch(c, l, name, kind);
    if (!match)
        return nullptr;
    uint32_t saved[3];
    // The session's loading state is saved and put back at the end, so a load that starts while
    // another is running does not disturb the outer one.
    std::memcpy(saved, cx->loading_state, sizeof saved);
    cx->loading_state[0] = 3;
    ca_list *out = calpcreate(c, 0, nullptr);
    bool ok = out != nullptr;
    if (!ok)
        dep_fail(c, DEPLI_ERR_LIST);
    for (int32_t i = 0; ok && i < calpnitems(c, match); ++i) {
        auto *e = reinterpret_cast<depli_entry *>(calpitem(c, match, i));
        // The name is limited to 32 characters, and that shortened form is used for the look-up
        // and for both depallck calls.
        const std::string unit_name = std::string(e->name ? e->name : "").substr(0, 32);
        const uint32_t unit_kind = e->type;
        // depallck is called with 0 before a unit is read and with 1 once it is done, whether or
        // not the decoding worked. If the first call fails, the second is left out.
        if (depallck(c, s, kind, unit_name.c_str(), 0)) {
            ok = false;
            break;
        }
        cx->loading_state[1] = unit_kind;
        uint8_t *bytes = deplifind(c, l, unit_name.c_str(), unit_kind);
        uint32_t o1 = options, o2 = options2;
        // The library's own options apply only if the caller gave none at all; one nonzero word is
        // enough to use both of the caller's.
        if (!o1 && !o2) {
            o1 = l->options[0];
            o2 = l->options[1];
        }
        // Decoding can push errors and still return a unit. Comparing the error count before and
        // after makes such a unit count as failed.
        const int32_t before = caxernerrors(c);
        dep_progunit *u = nullptr;
        if (bytes) {
            deppu_request over{};
            over.mask1 = 0x80000000u;
            over.mask2 = 0x8 | 0x2000000 | (host_flag ? 0x80000u : 0u);
            over.location = l->location;
            over.host_user_data = reinterpret_cast<uintptr_t>(origin);
            over.host_flag2 = host_flag;
            u = depep00decode(c, s, ns, bytes, o1, o2, &over);
        }
        dep_free(c, bytes);
        ok = u && caxernerrors(c) == before && calpinsert(c, out, -2, reinterpret_cast<uintptr_t>(u)) == 0;
        if (!ok) {
            depallck(c, s, kind, unit_name.c_str(), 1);
            break;
        }
        depallck(c, s, kind, unit_name.c_str(), 1);
    }
    calpdestroy(c, match);
    std::memcpy(cx->loading_state, saved, sizeof saved);
    if (!ok) {
        if (out)
            calpdestroy(c, out);
        return nullptr;
    }
    return out;
}

// Turns a file name into the symbol of its library: directory and extension removed, letters
// raised, cut to 128 characters. "/lib/util.v2.qrl" gives "UTIL.V2". Null gives an empty string.
std::string dep_library_symbol(const char *file)
{
    std::string base = file ? file : "";
    if (size_t slash = base.find_last_of("/\\"); slash != std::string::npos)
        base = base.substr(slash + 1);
    // Only the last extension is dropped, and a dot at the very start is kept, so ".qrl" does not
    // become empty. The directory has to be gone by now, or a dot in its name could be taken for
    // the extension.
    if (size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0)
        base = base.substr(0, dot);
    for (char &ch : base)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return base.substr(0, 128);
}

// Zero stands for an element that is null or cannot be read.
uint32_t dep_element_kind(ca_context *c, ca_element *e)
{
    location_fields f;
    return read_location(c, e, f) ? f.kind : 0;
}

std::string dep_element_text(ca_context *c, ca_element *e)
{
    location_fields f;
    return read_location(c, e, f) ? f.name : std::string();
}

namespace {

// One grant: the library, given by product, owner and module id, and the user who receives it. The
// texts are borrowed, either from a bound_values or from an open library's header.
struct access_row {
    uint8_t *product;
    uint8_t *owner;
    uint32_t modid;
    uint8_t *grantee;
};
#define AF(name, field, type) {name, static_cast<int32_t>(offsetof(access_row, field)), type, 0, 0, 0, 0}
// The first three columns identify the library and the fourth the grantee. deplilremove uses just
// the first three as its key, so GRANTEE has to stay last.
rosFldD access_fields[] = {AF("PRODUCT", product, rosTYPE_VARCHARP), AF("OWNER", owner, rosTYPE_VARCHARP),
                           AF("MODID", modid, rosTYPE_UB4), AF("GRANTEE", grantee, rosTYPE_VARCHARP)};
#undef AF
const rosStrcD access_bd{"TOOL_ACCESS", 4, sizeof(access_row), access_fields};

// A listed library: its name and owner.
struct listed_row {
    uint8_t *modname;
    uint8_t *owner;
};
rosFldD listed_fields[] = {
    {"MODNAME", static_cast<int32_t>(offsetof(listed_row, modname)), rosTYPE_VARCHARP, 0, 0, 0, 0},
    {"OWNER", static_cast<int32_t>(offsetof(listed_row, owner)), rosTYPE_VARCHARP, 0, 0, 0, 0}};
// A narrow view of the table that header_bd describes in full; listing the libraries then does not
// fetch the other sixteen columns.
const rosStrcD listed_bd{"TOOL_MODULE", 2, sizeof(listed_row), listed_fields};

// The same table again, reduced to the one column stored_library_id needs.
struct id_row {
    uint32_t modid;
};
rosFldD id_fields[] = {{"MODID", static_cast<int32_t>(offsetof(id_row, modid)), rosTYPE_UB4, 0, 0, 0, 0}};
const rosStrcD id_bd{"TOOL_MODULE", 1, sizeof(id_row), id_fields};

// The store of one call on the session's connection, closed and ended on every way out.
struct call_store {
    ca_context *c = nullptr;
    ut_context *ctx = nullptr;
    ros_store *st = nullptr;
    bool started = false;
    // The reverse of open: the store is closed before the session that rosini began is ended.
    // Since this runs on every return, a caller that wants its changes to last commits them before
    // leaving.
    ~call_store()
    {
        if (st)
            roscls(ctx, st);
        if (started)
            rostrm(ctx);
    }
    // Opens a database store on the session's connection. The codes for an absent context and an
    // absent connection are parameters because the callers report them differently.
    uint32_t open(ca_context *context, dep_session *s, uint32_t no_context, uint32_t no_connection)
    {
        c = context;
        ctx = store_context(c);
        if (!ctx)
            return dep_fail(c, no_context);
        auto *connection = static_cast<upi_logon_area *>(dep_cx(s)->connection);
        if (!connection)
            return dep_fail(c, no_connection);
        ros_options init{};
        init.mask = rosOPT_FLAGS;
        init.flags = rosBE_DATABASE;
        if (rosini(ctx, &init) != 1)
            return dep_fail(c, DEPLI_ERR_STORE);
        // Set before rosopn is tried, so that the destructor calls rostrm even if the open fails.
        started = true;
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_CONNECTION;
        o.flags = rosBE_DATABASE;
        o.connection = connection;
        st = rosopn(ctx, &o);
        return st ? 0 : dep_fail(c, DEPLI_ERR_OPEN);
    }
};

// The bound values of a query, freed with it.
struct bound_values {
    ca_context *c;
    std::vector<uint8_t *> values;
    ~bound_values()
    {
        for (uint8_t *v : values)
            dep_free(c, v);
    }
    // The text stays valid until the object is destroyed, even when the vector grows, because only
    // the pointers move. The query or row that uses it must not outlive the object.
    uint8_t *text(const char *t)
    {
        values.push_back(counted(c, t));
        return values.back();
    }
};

// A stored library's module id by its name.
uint32_t stored_library_id(call_store &cs, const char *name, uint32_t *modid)
{
    // The texts live until the return, and so outlast the fetch that reads them through the
    // predicates.
    bound_values b{cs.c, {}};
    rosQPred preds[2];
    rosQDesc qd{0, 0, preds};
    rosqds(cs.ctx, &qd, ++qd.qdnpreds, "MODTYPE", 1, b.text(kLibraryType), rosTYPE_VARCHARP, 9);
    rosqds(cs.ctx, &qd, ++qd.qdnpreds, "MODNAME", 1, b.text(name), rosTYPE_VARCHARP, 0);
    rosRArr *arr = nullptr;
    const int32_t r = rosfet(cs.ctx, cs.st, id_bd.sdnameP, &arr, &id_bd, &qd);
    const bool found = r == 1 && arr && arr->count > 0;
    if (found)
        *modid = static_cast<id_row *>(arr->recP[0])->modid;
    if (arr)
        rosmaf(cs.ctx, cs.st, arr, &id_bd);
    if (found)
        return 0;
    // A query that ran but found nothing means there is no such library; any other result means
    // the table could not be read.
    return r == 1 || r == -101 ? dep_fail(cs.c, DEPLI_ERR_NO_STORED, name) : dep_fail(cs.c, DEPLI_ERR_READ_TABLE, "TOOL_MODULE");
}

// The grant rows' key of a library: its product, the connected user as the granting owner
// and its module id.
uint32_t grant_key(call_store &cs, const char *library, bound_values &b, access_row *key)
{
    // Comes first, so a grant or revoke for a library that does not exist ends here with its name
    // in the error.
    if (uint32_t e = stored_library_id(cs, library, &key->modid))
        return e;
    const std::string user = dep_store_user(cs.ctx, cs.st);
    if (user.empty())
        return dep_fail(cs.c, DEPLI_ERR_CONTEXT);
    // These two texts belong to `b`, so the key can be used only as long as `b` exists.
    key->product = b.text(kProduct);
    key->owner = b.text(user.c_str());
    return 0;
}

// A grant or a revoke: the store opened for the call and the access row of the library's
// key and the grantee.
struct grantee_row {
    call_store cs;
    bound_values b;
    access_row row{};
    // Points at the member `row` of the same object, so a grantee_row must not be copied or moved:
    // the copy would still refer to the original's row.
    one_row one{1, &row};
    explicit grantee_row(ca_context *c) : b{c, {}} {}
    // Fills the row completely, including the grantee. depligrant inserts it as it is, and
    // deplirvoke uses it as the key of its delete.
    uint32_t open(ca_context *c, dep_session *s, const char *library, const char *grantee)
    {
        if (uint32_t e = cs.open(c, s, DEPLI_ERR_NO_STORE_CONTEXT, DEPLI_ERR_NO_CONNECTION))
            return e;
        if (uint32_t e = grant_key(cs, library, b, &row))
            return e;
        row.grantee = b.text(grantee);
        return 0;
    }
};

// Returns copies of the names that the caller frees with dep_free_texts. An empty list means that
// no library matched, null that something failed; deplilxist relies on the difference.
ca_list *list_libraries(call_store &cs, depli_request *r)
{
    bound_values b{cs.c, {}};
    rosQPred preds[3];
    rosQDesc qd{0, 0, preds};
    // The filters are optional and come before MODTYPE, which is always there and therefore always
    // the last predicate.
    if ((r->mask & 0x20) && r->name)
        rosqds(cs.ctx, &qd, ++qd.qdnpreds, "MODNAME", 1, b.text(r->name), rosTYPE_VARCHARP, 9);
    // With bit 0x400 but no owner text, the connected user's libraries are listed. Without the bit
    // the owner is not tested at all.
    if (r->mask & 0x400) {
        const std::string owner = r->owner ? std::string(r->owner) : dep_store_user(cs.ctx, cs.st);
        if (owner.empty()) {
            dep_fail(cs.c, DEPLI_ERR_CONTEXT);
            return nullptr;
        }
        rosqds(cs.ctx, &qd, ++qd.qdnpreds, "OWNER", 1, b.text(owner.c_str()), rosTYPE_VARCHARP, 9);
    }
    rosqds(cs.ctx, &qd, ++qd.qdnpreds, "MODTYPE", 1, b.text(kLibraryType), rosTYPE_VARCHARP, 0);
    rosqos(cs.ctx, &qd, 1);
    rosRArr *arr = nullptr;
    const int32_t fetched = rosfet(cs.ctx, cs.st, listed_bd.sdnameP, &arr, &listed_bd, &qd);
    if (fetched != 1 && fetched != -101) {
        if (arr)
            rosmaf(cs.ctx, cs.st, arr, &listed_bd);
        dep_fail(cs.c, DEPLI_ERR_READ_TABLE, "TOOL_MODULE");
        return nullptr;
    }
    ca_list *names = calpcreate(cs.c, 0, nullptr);
    for (long i = 0; names && arr && i < arr->count; ++i) {
        const uint8_t *name = static_cast<listed_row *>(arr->recP[i])->modname;
        char *copy = dep_strdup(cs.c, name ? dep_counted_chars(name) : "");
        // On failure the list is freed with the names it already has, and setting it to null ends
        // the loop. The fetched array is still released below.
        if (!copy || calpinsert(cs.c, names, -2, reinterpret_cast<uintptr_t>(copy))) {
            dep_free(cs.c, copy);
            dep_free_texts(cs.c, names);
            names = nullptr;
            dep_fail(cs.c, DEPLI_ERR_NOMEM);
        }
    }
    if (arr)
        rosmaf(cs.ctx, cs.st, arr, &listed_bd);
    return names;
}

}  // namespace

// A null request returns null without pushing an error; the other failures push theirs.
ca_list *deplilist(ca_context *c, dep_session *s, depli_request *r)
{
    call_store cs;
    if (!r || cs.open(c, s, DEPLI_ERR_CONTEXT, DEPLI_ERR_CONTEXT))
        return nullptr;
    return list_libraries(cs, r);
}

// Tells whether a directory or a stored library exists. For a database the request itself is the
// question: its name and owner bits decide what is looked for, so without a name any library that
// fits counts.
uint32_t deplilxist(ca_context *c, dep_session *s, depli_request *r, int32_t *exists)
{
    *exists = 0;
    location_fields where;
    // An error already pushed by the failed read is passed on; a new one is added only if there is
    // none.
    if (!r || !read_location(c, r->location, where))
        return caxercode(c) ? caxercode(c) : dep_fail(c, DEPLI_ERR_LOCATION);
    if (where.kind == CAELD_DIRECTORY) {
        *exists = file_exists(where.name.substr(0, 127)) ? 1 : 0;
        return 0;
    }
    if (where.kind != CAELD_DATABASE)
        return dep_fail(c, DEPLI_ERR_KIND);
    // Null is a failure here and not "no library", for which deplilist returns an empty list.
    ca_list *names = deplilist(c, s, r);
    if (!names)
        return caxercode(c);
    *exists = calpnitems(c, names) > 0 ? 1 : 0;
    dep_free_texts(c, names);
    return 0;
}

// Removes a stored library with its units and grants. It opens the library for writing, deletes
// from all the tables in one transaction, commits, closes and then notifies the session.
uint32_t deplilremove(dep_session *s, depli_request *r)
{
    dep_session_context *cx = dep_cx(s);
    ca_context *c = cx ? cx->context : nullptr;
    if (!store_context(c))
        return c ? dep_fail(c, DEPLI_ERR_CONTEXT) : DEPLI_ERR_CONTEXT;
    location_fields where;
    if (!r || !read_location(c, r->location, where))
        return dep_fail(c, DEPLI_ERR_LOCATION);
    if (where.kind != CAELD_DATABASE)
        return dep_fail(c, DEPLI_ERR_DATABASE_ONLY);
    // The caller's request is borrowed for the open: the access is forced to writing and both
    // fields are put back right after, whether or not the open worked.
    const uint32_t mask = r->mask, access = r->access;
    r->mask |= 0x1;
    r->access = DEPLI_WRITE;
    dep_library *l = depliopen(s, r);
    r->mask = mask;
    r->access = access;
    if (!l)
        return caxercode(c) ? caxercode(c) : dep_fail(c, DEPLI_ERR_OPEN);
    // The code is read before the library is closed, because closing could push errors of its own.
    // depliclose does not commit a database store, so the deletions so far stay in the
    // connection's transaction.
    auto fail = [&](uint32_t code, const char *argument = nullptr) {
        dep_fail(c, code, argument);
        const uint32_t top = caxercode(c);
        depliclose(c, l, 1);
        return top;
    };
    ut_context *ctx = store_context(c);
    if (depliremove(c, l, "*", DEP_KIND_ANY))
        return fail(DEPLI_ERR_CONTEXT);
    // The grantee is left out of the record and of the three-column key, so the grants to all
    // users are addressed at once.
    access_row grants{l->header.product, l->header.owner, l->header.modid, nullptr};
    one_row grant_row{1, &grants};
    rosQPred preds[4];
    rosQDesc qd{3, 0, preds};
    rosqds(ctx, &qd, 1, "PRODUCT", 1, nullptr, rosTYPE_VARCHARP, 9);
    rosqds(ctx, &qd, 2, "OWNER", 1, nullptr, rosTYPE_VARCHARP, 9);
    rosqds(ctx, &qd, 3, "MODID", 1, nullptr, rosTYPE_UB4, 0);
    rosStrcD grant_key{access_bd.sdnameP, 3, sizeof(access_row), access_fields};
    if (rosdel(ctx, l->store, access_bd.sdnameP, as_array(grant_row), &grant_key, &qd) <= 0)
        return fail(DEPLI_ERR_DELETE);
    // Uses the same predicate array again, which is possible because the delete of the grants is
    // finished. The key is the first four header columns, as in depliset.
    rosQDesc hq{4, 0, preds};
    rosqds(ctx, &hq, 1, "PRODUCT", 1, nullptr, rosTYPE_VARCHARP, 9);
    rosqds(ctx, &hq, 2, "MODTYPE", 1, nullptr, rosTYPE_VARCHARP, 9);
    rosqds(ctx, &hq, 3, "OWNER", 1, nullptr, rosTYPE_VARCHARP, 9);
    rosqds(ctx, &hq, 4, "MODNAME", 1, nullptr, rosTYPE_VARCHARP, 0);
    rosStrcD header_key{header_bd.sdnameP, 4, sizeof(depli_header), header_fields};
    one_row header_row{1, &l->header};
    if (rosdel(ctx, l->store, header_bd.sdnameP, as_array(header_row), &header_key, &hq) <= 0)
        return fail(DEPLI_ERR_DELETE);
    // The removal is done when it is reported: closing the library without saving would take
    // it back with the connection's transaction.
    if (roscmt(ctx, l->store) != 1)
        return fail(DEPLI_ERR_DELETE);
    // The pointer value is kept because depliclose frees the record. It then serves only to
    // identify the library to those notified and must not be followed.
    const auto removed = reinterpret_cast<uintptr_t>(l);
    if (uint32_t e = depliclose(c, l, 1))
        return e;
    return depcxnotify(c, s, removed, 0x400000);
}

// Lets another user have a stored library by inserting one TOOL_ACCESS row. No search is made here
// for a row that already exists.
uint32_t depligrant(ca_context *c, dep_session *s, const char *library, const char *grantee)
{
    grantee_row g{c};
    if (uint32_t e = g.open(c, s, library, grantee))
        return e;
    if (rosins(g.cs.ctx, g.cs.st, access_bd.sdnameP, as_array(g.one), &access_bd) <= 0)
        return dep_fail(c, DEPLI_ERR_INSERT);
    // The grant is done when it is reported: another session sees it at once, and a later
    // rollback of the connection cannot take it back.
    if (roscmt(g.cs.ctx, g.cs.st) != 1)
        return dep_fail(c, DEPLI_ERR_INSERT);
    return 0;
}

// The reverse of depligrant: with the grantee in the key, only that user's row is removed and the
// other grants of the library stay.
uint32_t deplirvoke(ca_context *c, dep_session *s, const char *library, const char *grantee)
{
    grantee_row g{c};
    if (uint32_t e = g.open(c, s, library, grantee))
        return e;
    rosQPred preds[4];
    rosQDesc qd{4, 0, preds};
    rosqds(g.cs.ctx, &qd, 1, "PRODUCT", 1, nullptr, rosTYPE_VARCHARP, 9);
    rosqds(g.cs.ctx, &qd, 2, "OWNER", 1, nullptr, rosTYPE_VARCHARP, 9);
    rosqds(g.cs.ctx, &qd, 3, "MODID", 1, nullptr, rosTYPE_UB4, 9);
    rosqds(g.cs.ctx, &qd, 4, "GRANTEE", 1, nullptr, rosTYPE_VARCHARP, 0);
    if (rosdel(g.cs.ctx, g.cs.st, access_bd.sdnameP, as_array(g.one), &access_bd, &qd) <= 0)
        return dep_fail(c, DEPLI_ERR_DELETE);
    // Committed for the same reason as a grant: once success is reported, a rollback of the
    // connection must not bring the row back.
    if (roscmt(g.cs.ctx, g.cs.st) != 1)
        return dep_fail(c, DEPLI_ERR_DELETE);
    return 0;
}

// Returns the users a library is granted to, as copies that the caller frees with dep_free_texts.
// As in list_libraries, an empty list means none and null means failure.
ca_list *depliglist(ca_context *c, dep_session *s, const char *library)
{
    call_store cs;
    if (cs.open(c, s, DEPLI_ERR_NO_STORE_CONTEXT, DEPLI_ERR_NO_CONNECTION))
        return nullptr;
    bound_values b{c, {}};
    access_row key{};
    if (grant_key(cs, library, b, &key))
        return nullptr;
    rosQPred preds[3];
    rosQDesc qd{0, 0, preds};
    // For a fetch the values have to be given with the predicates, as there is no record to take
    // them from as there is in the deletes.
    rosqds(cs.ctx, &qd, ++qd.qdnpreds, "PRODUCT", 1, key.product, rosTYPE_VARCHARP, 9);
    rosqds(cs.ctx, &qd, ++qd.qdnpreds, "OWNER", 1, key.owner, rosTYPE_VARCHARP, 9);
    rosqds(cs.ctx, &qd, ++qd.qdnpreds, "MODID", 1, &key.modid, rosTYPE_UB4, 0);
    rosRArr *arr = nullptr;
    const int32_t fetched = rosfet(cs.ctx, cs.st, access_bd.sdnameP, &arr, &access_bd, &qd);
    // The list is made for "no rows" as well, which is what gives a library without grants an
    // empty list and not null.
    ca_list *grantees = fetched == 1 || fetched == -101 ? calpcreate(c, 0, nullptr) : nullptr;
    if (fetched != 1 && fetched != -101)
        dep_fail(c, DEPLI_ERR_READ_TABLE, "TOOL_ACCESS");
    for (long i = 0; grantees && arr && i < arr->count; ++i) {
        const uint8_t *g = static_cast<access_row *>(arr->recP[i])->grantee;
        char *copy = dep_strdup(c, g ? dep_counted_chars(g) : "");
        if (!copy || calpinsert(c, grantees, -2, reinterpret_cast<uintptr_t>(copy))) {
            dep_free(c, copy);
            dep_free_texts(c, grantees);
            grantees = nullptr;
            dep_fail(c, DEPLI_ERR_NOMEM);
        }
    }
    if (arr)
        rosmaf(cs.ctx, cs.st, arr, &access_bd);
    return grantees;
}
