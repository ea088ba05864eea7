// Opening a drawing store and finding a module's TOOL_MODULE header row in it.
//
//   vgitos   opens the store of a location (store file or database)
//   vgitop   opens a database store
//   vgitcs   creates and opens a store
//   vgitgm   finds, creates, restamps or removes a module's header row
//   vgitgid  the same for an owner.name text, with the library's own stamps
//   vgitfi   frees a header-row copy
#include <cstring>
#include <string>

#include "core.h"
#include "hasquel.h"
#include "vgit.h"

namespace {

enum { AND = 9, LAST = 0 };
enum { DB_NOT_OPENED = 0x5FFF01F9, DB_MODULE_NOT_FOUND = 0x5FFF01FC };
// Stamped into tcs_ver and ros_ver of each header written here. ros_version is also the string
// format chosen at the end of vgitgm for such a header.
constexpr uint32_t tcs_version = 0x1000000, ros_version = 0x2005000;

const char copyright_notice[] = "Drawing of the graphics library";

// A counted text of its own (258 bytes), at most 255 characters of the source; null gives an
// empty text.
uint8_t *copy_text(graphics_context *ctx, const uint8_t *source)
{
    // Two bytes of count, up to 255 characters and a closing zero make 258. A source of 300
    // characters is stored with count 255.
    void *block = nullptr;
    if (ctx->allocate(ctx->user_data, &block, 258) != 0 || !block)
        return nullptr;
    auto *p = static_cast<uint8_t *>(block);
    uint16_t n = vgit_counted_length(source);
    if (n > 255)
        n = 255;
    std::memcpy(p, &n, 2);
    if (n)
        std::memcpy(p + 2, source + 2, n);
    p[2 + n] = 0;
    return p;
}

// Null is accepted, so cleanup code can pass texts that were not allocated.
void release(graphics_context *ctx, void *block)
{
    if (block)
        ctx->release(ctx->user_data, block);
}

// Fills the seven-byte date of a header row. It returns false when the clock cannot be read or the
// converted date does not pass the check, for which 0 is the good result.
bool current_date(uint8_t date[7])
{
    core_date_record now{};
    if (core_current_date(&now) != 0)
        return false;
    core_date_from_record(&now, date);
    return core_date_is_valid(date) == 0;
}

// Records in the location what the module was stored with. The long-field functions choose their
// table by stored_graphics_version, so this has to be set before drawings are read or removed.
void set_stored_versions(vgit_location *location, uint32_t creation, uint32_t graphics, uint32_t de)
{
    location->stored_creation_version = (int32_t)creation;
    location->stored_graphics_version = (int32_t)graphics;
    location->stored_de_version = (int32_t)de;
}

// A row list for exactly one row, laid out like rosRArr: the count, then the row pointer. The
// order and types of the two fields must stay as they are, since as_list just casts the address.
struct one_row {
    long count = 1;
    void *row;
};

// The result points to the caller's local variable and is good only while that variable lives.
rosRArr *as_list(one_row &list) { return reinterpret_cast<rosRArr *>(&list); }

}  // namespace

extern "C" {

uint16_t vgit_counted_length(const uint8_t *counted)
{
    // The count is copied bytewise because a counted text need not be aligned for a 16-bit read.
    // Null counts as empty.
    uint16_t n = 0;
    if (counted)
        std::memcpy(&n, counted, 2);
    return n;
}

// The owner in upper case, in place: the store compares owners as the database keeps them.
vg_status vgit_upper_owner(graphics_context *ctx, uint8_t *owner)
{
    const uint16_t n = vgit_counted_length(owner);
    if (n == 0)
        return 0;
    vg_string upper{nullptr, 0, 0};
    // The characters are copied into a std::string first, since the conversion takes
    // zero-terminated text while the owner is delimited by its count.
    vg_status status = vgust2u(ctx, std::string(reinterpret_cast<char *>(owner) + 2, n).c_str(), &upper);
    if (status == 0)
        status = vgus2up(ctx, &upper);
    // The count is left alone, so the result is copied back only if it has exactly as many bytes
    // as before. Otherwise the owner keeps its old spelling and the status is still 0.
    if (status == 0 && upper.text && std::strlen(upper.text) == n)
        std::memcpy(owner + 2, upper.text, n);
    release(ctx, upper.text);
    return status;
}

// The mask tells which request fields are filled in, so flags and logon must be named there. Other
// fields of the request are not cleared here.
vg_status vgitop(graphics_context *ctx, vgit_location *location, ros_options *request)
{
    request->flags = rosBE_DATABASE;
    request->mask = rosOPT_FLAGS | rosOPT_LOGON;
    request->logon = location->connect_words[0];
    request->password = location->connect_words[1];
    location->store = rosopn(ctx->toolkit, request);
    return location->store ? 0 : DB_NOT_OPENED;
}

// The mode reaches only the store file; a database is opened the same way for every mode. Any
// other kind is refused.
vg_status vgitos(graphics_context *ctx, vgit_location *location, ros_options *request, uint8_t mode)
{
    if (location->kind == VGIT_FILE_STORE)
        return vgprto(ctx, location->file_name, &location->store, request, mode);
    if (location->kind == VGIT_DATABASE_STORE)
        return vgitop(ctx, location, request);
    return (vg_status)VGIT_STORE_FAILED;
}

// Clears the request, so nothing the caller put there survives. A database is not created but
// simply opened; a store file is created and then opened with the same request.
vg_status vgitcs(graphics_context *ctx, vgit_location *location, ros_options *request)
{
    std::memset(request, 0, sizeof *request);
    if (location->kind == VGIT_DATABASE_STORE)
        return vgitop(ctx, location, request);
    if (location->kind != VGIT_FILE_STORE)
        return (vg_status)VGIT_STORE_FAILED;
    request->mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE | rosOPT_NODUP | rosOPT_SHADOW | rosOPT_LOGGING;
    // vgitgm resets script_flag before it calls this, so from there the flags are rosBE_FILE.
    request->flags = location->script_flag ? 6 : rosBE_FILE;
    request->filename = location->file_name;
    request->openmode = "w";
    request->nodup = 1;
    if (roscre(ctx->toolkit, request) == 1)
        location->store = rosopn(ctx->toolkit, request);
    // When roscre fails, store is not assigned at all. The caller must have set it to null
    // beforehand, as vgitgm does, or an old handle would pass for success.
    return location->store ? 0 : (vg_status)VG_STORE_NOT_OPENED_1;
}

// Frees the four texts that a copy from vgitgm owns, then the row itself. The product, modtype,
// owner and req_role pointers are null in such a copy and need no release. Null is accepted.
void vgitfi(graphics_context *ctx, vgit_module_row *copy)
{
    if (!copy)
        return;
    for (uint8_t *text : {copy->modname, copy->creator, copy->modifier, copy->copyright})
        release(ctx, text);
    release(ctx, copy);
}

// Mode 1 restamps the header or creates it when there is none, mode 2 removes it from a database,
// and every other case just reads it. The store stays open in location, on most failures too, and
// there is no commit call here: both are left to the caller. The owner is changed to upper case in
// place for a database.
vg_status vgitgm(graphics_context *ctx, vgit_location *location, ros_options *request, const uint8_t *product,
                 const uint8_t *modtype, const uint8_t *modname, uint8_t *owner, uint32_t next_itemid,
                 int32_t *modid, const uint8_t *creator, uint32_t create_ver, uint32_t graphics_ver, uint32_t de_ver,
                 const uint8_t *modifier, uint32_t mod_ver, const uint8_t *copyright, const uint8_t *req_role,
                 uint8_t mode, int32_t *, vgit_module_row **copy)
{
    ut_context *tk = ctx->toolkit;
    const vg_status failed = (vg_status)VGIT_STORE_FAILED;
    const bool database = location->kind == VGIT_DATABASE_STORE;
    if (copy)
        *copy = nullptr;
    location->script_flag = 0;
    location->script_output = nullptr;
    location->store = nullptr;
    // Only a store file in mode 1 is created; a database in mode 1 must exist and is just opened.
    if (vg_status status = mode == 1 && !database ? vgitcs(ctx, location, request)
                                                  : vgitos(ctx, location, request, mode))
        return status;
    if (!location->store)
        return failed;
    // Provisional value until a header is found or written, when set_stored_versions replaces it.
    location->stored_graphics_version = (int32_t)graphics_ver;
    // A missing header table is created in mode 1 and is an error in every other mode. Mind the
    // different results: vgittfd needs at least 1, vgittcr gives 0 for success.
    if (vgittfd(tk, location, location->store, vgittmtb, vgitidx) < 1) {
        if (mode != 1 || vgittcr(tk, location, location->store, vgittmtb, vgittmtb[0], vgitmbd, vgitmbf) != 0)
            return failed;
    }

    rosQPred preds[4];
    rosQDesc query{0, 0, preds};
    if (database) {
        if (vgit_upper_owner(ctx, owner) != 0)
            return failed;
        ros_options name{};
        name.mask = rosOPT_NAME;
        // name.name points into this string, so it has to live until rossta has returned.
        std::string owner_name(reinterpret_cast<char *>(owner) + 2, vgit_counted_length(owner));
        name.name = owner_name.data();
        rossta(tk, location->store, &name);
    }
    // A store file is searched by product and type alone, a database by module name and owner as
    // well. That is why MODTYPE ends the query in one case and continues it in the other.
    query.qdnpreds = database ? 4 : 2;
    if (rosqds(tk, &query, 1, "PRODUCT", 1, product, rosTYPE_VARCHARP, AND) != 1 ||
        rosqds(tk, &query, 2, "MODTYPE", 1, modtype, rosTYPE_VARCHARP, database ? AND : LAST) != 1 ||
        (database && (rosqds(tk, &query, 3, "MODNAME", 1, modname, rosTYPE_VARCHARP, AND) != 1 ||
                      rosqds(tk, &query, 4, "OWNER", 1, owner, rosTYPE_VARCHARP, LAST) != 1)))
        return failed;
    rosRArr *rows = nullptr;
    const int32_t found = vgitfet(tk, location, location->store, vgittmtb, &rows, vgitmbd, vgitmbf, &query, vgitidx);
    // No row (-101) is a normal outcome handled further down. More than one row is refused,
    // because the header to change or remove would be ambiguous.
    if ((found != 1 && found != -101) || (found == 1 && rows && rows->count > 1)) {
        if (rows)
            vgitfr(tk, location, location->store, rows, vgitmbd, vgitmbf, vgitidx);
        return failed;
    }

    vg_status status = 0;
    uint32_t string_format = 0;
    bool set_format = true;
    if (found == 1 && rows && rows->count == 1) {
        auto *row = static_cast<vgit_module_row *>(rows->recP[0]);
        *modid = (int32_t)row->modid;
        uint8_t *const read_copyright = row->copyright, *const read_modifier = row->modifier;
        if (mode == 1) {
            set_stored_versions(location, create_ver, graphics_ver, de_ver);
            const uint32_t read_next = row->next_itemid;
            // Overwrites only the modification date. The creation date, creator and creation
            // version stay as fetched.
            if (!current_date(row->mod_date))
                status = failed;
            row->tcs_ver = tcs_version;
            row->ros_ver = ros_version;
            row->copyright = const_cast<uint8_t *>(copyright);
            row->mod_ver = mod_ver;
            row->hfk_ver = graphics_ver;
            row->de_ver = de_ver;
            row->modifier = const_cast<uint8_t *>(modifier);
            if (status == 0 && database) {
                // The update finds the row by its id and by the NEXT_ITEMID just read, so a row
                // whose counter has changed since the fetch no longer matches.
                rosQPred by_id[2];
                rosQDesc update{2, 0, by_id};
                const int32_t id = (int32_t)row->modid;
                const int32_t next = (int32_t)read_next;
                one_row list{1, row};
                if (rosqds(tk, &update, 1, "MODID", 1, &id, rosTYPE_SB4, AND) != 1 ||
                    rosqds(tk, &update, 2, "NEXT_ITEMID", 1, &next, rosTYPE_SB4, LAST) != 1 ||
                    rosupd(tk, location->store, vgittmtb[0], &list, vgitmbd[vgitidx(location)], &update) != 1)
                    status = failed;
            } else if (status == 0) {
                // A store file cannot update a row: the new header replaces the old one.
                one_row list{1, row};
                // The delete must come first: it uses the query of the fetch, product and type,
                // which the new row matches as well. Success is 1 for vgitdel but 0 for vgitins.
                if (vgitdel(tk, location, location->store, vgittmtb, as_list(list), vgitmbd, vgitmbf, &query,
                            vgitidx) != 1 ||
                    vgitins(tk, location, location->store, vgittmtb, as_list(list), vgitmbd, vgitmbf) != 0)
                    status = failed;
            }
        } else if (mode == 2 && database) {
            one_row list{1, row};
            if (vgitdel(tk, location, location->store, vgittmtb, as_list(list), vgitmbd, vgitmbf, &query, vgitidx) !=
                1)
                status = failed;
            // The row is still in memory after the delete, so its versions can be handed on.
            set_stored_versions(location, row->create_ver, row->hfk_ver, row->de_ver);
        } else {
            // A store file reports the version of the last modification as its creation version; a
            // database reports the real creation version.
            set_stored_versions(location, database ? row->create_ver : row->mod_ver, row->hfk_ver, row->de_ver);
        }
        // In mode 1 ros_ver has just been set to ros_version; otherwise it is the format the
        // module was stored with.
        string_format = row->ros_ver;
        if (status == 0 && copy) {
            void *block = nullptr;
            if (ctx->allocate(ctx->user_data, &block, sizeof(vgit_module_row)) != 0 || !block) {
                status = failed;
            } else {
                auto *c = static_cast<vgit_module_row *>(block);
                *c = *row;
                // The structure copy shares its pointers with the row, which vgitfr is about to
                // release. These four are dropped and the other four replaced by texts of the
                // copy's own.
                c->product = c->modtype = c->owner = c->req_role = nullptr;
                const uint8_t empty[3] = {0, 0, 0};
                // A database copy has no module name, while a store-file copy has empty creator
                // and modifier texts.
                c->modname = database ? nullptr : copy_text(ctx, row->modname);
                c->creator = copy_text(ctx, database ? row->creator : empty);
                c->modifier = copy_text(ctx, database ? row->modifier : empty);
                c->copyright = copy_text(ctx, row->copyright);
                *copy = c;
            }
        }
        // The caller's texts placed in the row are not the store's to free.
        row->copyright = read_copyright;
        row->modifier = read_modifier;
        vgitfr(tk, location, location->store, rows, vgitmbd, vgitmbf, vgitidx);
    } else {
        if (rows)
            vgitfr(tk, location, location->store, rows, vgitmbd, vgitmbf, vgitidx);
        // Without a header to read or remove, a store file gives up at once. A database reports
        // DB_MODULE_NOT_FOUND and skips the string format, as there is no row to take it from.
        if (mode != 1) {
            if (!database)
                return VG_STORE_NOT_OPENED;
            status = DB_MODULE_NOT_FOUND;
            set_format = false;
        } else {
            vgit_module_row row{};
            row.tcs_ver = tcs_version;
            row.ros_ver = ros_version;
            row.product = const_cast<uint8_t *>(product);
            row.modtype = const_cast<uint8_t *>(modtype);
            row.owner = owner;
            row.req_role = const_cast<uint8_t *>(req_role);
            row.next_itemid = next_itemid;
            // A store file holds a single module, so its id is fixed at 1; a database needs a
            // fresh number.
            row.modid = database ? (uint32_t)vgitnm(tk, location) : 1;
            if (!current_date(row.create_date))
                return failed;
            // A new module starts with equal creation and modification dates.
            std::memcpy(row.mod_date, row.create_date, 7);
            const uint8_t empty[3] = {0, 0, 0};
            row.modname = copy_text(ctx, modname);
            row.create_ver = create_ver;
            row.hfk_ver = graphics_ver;
            row.de_ver = de_ver;
            row.mod_ver = mod_ver;
            row.creator = copy_text(ctx, database ? creator : empty);
            row.modifier = copy_text(ctx, database ? modifier : empty);
            row.copyright = copy_text(ctx, copyright);
            one_row list{1, &row};
            // The texts are checked before the insert, so a header with a missing text is not
            // written.
            if (!row.modname || !row.creator || !row.modifier || !row.copyright ||
                vgitins(tk, location, location->store, vgittmtb, as_list(list), vgitmbd, vgitmbf) != 0)
                status = failed;
            *modid = (int32_t)row.modid;
            set_stored_versions(location, create_ver, graphics_ver, de_ver);
            string_format = ros_version;
            void *block = nullptr;
            // The copy takes over the four texts, so they are released only when no copy was made.
            // If its block cannot be allocated, *copy stays null while the status is still 0,
            // because the header has already been written.
            if (status == 0 && copy && ctx->allocate(ctx->user_data, &block, sizeof row) == 0 && block) {
                auto *c = static_cast<vgit_module_row *>(block);
                *c = row;
                c->product = c->modtype = c->owner = c->req_role = nullptr;
                *copy = c;
            } else {
                for (uint8_t *text : {row.modname, row.creator, row.modifier, row.copyright})
                    release(ctx, text);
            }
            if (status)
                return status;
        }
    }
    // Only statuses with both top bits set end here. DB_MODULE_NOT_FOUND, 0x5FFF01FC, leaves
    // 0x40000000 under the mask and goes on to the final return.
    if (status != 0 && (status & 0xC0000000u) == 0xC0000000u)
        return status;
    if (set_format) {
        // Tells the open store which string format the module uses and looks up the matching
        // string table for later readers of the location.
        ros_options format{};
        format.mask = rosOPT_USER2;
        format.user2 = string_format;
        rossta(tk, location->store, &format);
        location->string_table = rosbdg(tk, location->store, "ROSSTRINGS", (long)string_format);
    }
    return status;
}

// The owner buffer is an output: it receives the owner part of the qualified name as a counted
// text, which vgitgm may then put in upper case. It must have room for that text, like the
// 260-byte buffers here.
vg_status vgitgid(graphics_context *ctx, vgit_location *location, uint8_t mode, const char *qualified,
                  const char *product, const char *modtype, int32_t *modid, uint8_t *owner)
{
    char *name = nullptr, *split_owner = nullptr;
    if (vg_status status = vgusex(ctx, &name, &split_owner, qualified))
        return status;
    uint8_t product_text[260], type_text[260], name_text[260], notice[260];
    vg_status status = (vg_status)vgitt2v(ctx->toolkit, owner, split_owner);
    if (status == 0)
        status = (vg_status)(vgitt2v(ctx->toolkit, product_text, product) |
                             vgitt2v(ctx->toolkit, type_text, modtype) | vgitt2v(ctx->toolkit, name_text, name) |
                             vgitt2v(ctx->toolkit, notice, copyright_notice));
    release(ctx, name);
    release(ctx, split_owner);
    if (status)
        return (vg_status)VGIT_STORE_FAILED;
    const uint32_t version = (uint32_t)vgitgver();
    // The owner also serves as creator, modifier and role. One library version is used for
    // creation, graphics and modification, the de version and next item id are 0, and no header
    // copy is requested.
    ros_options request{};
    return vgitgm(ctx, location, &request, product_text, type_text, name_text, owner, 0, modid, owner, version,
                  version, 0, owner, version, notice, owner, mode, nullptr, nullptr);
}

}  // extern "C"
