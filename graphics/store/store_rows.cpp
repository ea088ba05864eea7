// The drawing store's table layouts, handed to the store as constant descriptors, and the row
// operations every module operation is built on. A database store keeps all modules of every
// owner in the same tables, so its item rows lead with OWNER and MODID; a file store holds one
// module and leaves those two columns out of the same record.
#include <cstddef>
#include <cstring>

#include "vgit.h"

namespace {

// One column's initialiser: the store finds the value by its byte offset in the record, so
// reordering struct members is harmless but changing a member's type means changing the column
// type here too. The fifth value, maxl, is 0 except for dates, where it is 7, and counted names,
// where it is a column position.
#define F(name, rec, member, type, maxl)                                                                               \
    {                                                                                                                  \
        name, (int32_t)offsetof(rec, member), type, 0, maxl, 0, 0                                                      \
    }

rosFldD module_fields[] = {
    F("PRODUCT", vgit_module_row, product, rosTYPE_VARCHARP, 0),
    F("MODTYPE", vgit_module_row, modtype, rosTYPE_VARCHARP, 0),
    F("OWNER", vgit_module_row, owner, rosTYPE_VARCHARP, 0),
    F("MODNAME", vgit_module_row, modname, rosTYPE_VARCHARP, 0),
    F("MODID", vgit_module_row, modid, rosTYPE_UB4, 0),
    F("TCS_VER", vgit_module_row, tcs_ver, rosTYPE_UB4, 0),
    F("NEXT_ITEMID", vgit_module_row, next_itemid, rosTYPE_UB4, 0),
    F("CREATOR", vgit_module_row, creator, rosTYPE_VARCHARP, 0),
    F("CREATE_DATE", vgit_module_row, create_date, rosTYPE_ZQNDATE, 7),
    F("CREATE_VER", vgit_module_row, create_ver, rosTYPE_UB4, 0),
    F("MODIFIER", vgit_module_row, modifier, rosTYPE_VARCHARP, 0),
    F("MOD_DATE", vgit_module_row, mod_date, rosTYPE_ZQNDATE, 7),
    F("MOD_VER", vgit_module_row, mod_ver, rosTYPE_UB4, 0),
    F("COPYRIGHT", vgit_module_row, copyright, rosTYPE_VARCHARP, 0),
    F("REQ_ROLE", vgit_module_row, req_role, rosTYPE_VARCHARP, 0),
    F("HFK_VER", vgit_module_row, hfk_ver, rosTYPE_UB4, 0),
    F("DE_VER", vgit_module_row, de_ver, rosTYPE_UB4, 0),
    F("ROS_VER", vgit_module_row, ros_ver, rosTYPE_UB4, 0),
};

// The record is a bare 32-bit integer at offset 0, filled by selecting the sequence's next value.
// Each fetch advances the sequence, so an id that is fetched and then not used leaves a gap.
rosFldD modid_fields[] = {{"tool_modid.nextval", 0, rosTYPE_SB4, 0, 0, 0, 0}};

// Goes first in the database layouts and is absent from the file ones, which shifts every later
// column by two positions. Sort columns and name-length positions therefore differ between the
// two.
#define KEYS(rec) F("OWNER", rec, owner, rosTYPE_VARCHARP, 0), F("MODID", rec, modid, rosTYPE_SB4, 0)

// VG_DRAWING: LONGID is a long-field id in the current layout, a plain integer in the old one.
#define DRAWING(longtype)                                                                                              \
    F("ITEMID", vgit_drawing_row, itemid, rosTYPE_SB4, 0), F("LONGID", vgit_drawing_row, longid, longtype, 0)
// All four layouts describe the same vgit_drawing_row. LONGID sits at one offset under either
// type, so code that handles the struct need not know which layout a row came from.
rosFldD drawing_old_db[] = {KEYS(vgit_drawing_row), DRAWING(rosTYPE_SB4)};
rosFldD drawing_old_file[] = {DRAWING(rosTYPE_SB4)};
rosFldD drawing_db[] = {KEYS(vgit_drawing_row), DRAWING(rosTYPE_LFID)};
rosFldD drawing_file[] = {DRAWING(rosTYPE_LFID)};

// VG_COLOR: the current layout holds the name as NAME_LENGTH bytes (maxl names that column),
// the old one as NUL-terminated text between CELLID and NAME_SET.
#define COLOR_HEAD                                                                                                     \
    F("ITEMID", vgit_color_row, itemid, rosTYPE_SB4, 0), F("CELLID", vgit_color_row, cellid, rosTYPE_SB4, 0)
// Kept apart from the name column because its place differs: after COLOR_NAME in the old layout,
// before it in the current one, where the length tells how many bytes the name has.
#define COLOR_SETLEN                                                                                                   \
    F("NAME_SET", vgit_color_row, name_set, rosTYPE_UB2, 0),                                                           \
        F("NAME_LENGTH", vgit_color_row, name_length, rosTYPE_UB2, 0)
#define COLOR_RGB                                                                                                      \
    F("RED", vgit_color_row, red, rosTYPE_UB2, 0), F("GREEN", vgit_color_row, green, rosTYPE_UB2, 0),                  \
        F("BLUE", vgit_color_row, blue, rosTYPE_UB2, 0)
// The name is plain text here, so its maxl stays 0 and refers to no length column, although
// NAME_LENGTH is still part of the row.
rosFldD color_old_db[] = {KEYS(vgit_color_row), COLOR_HEAD,
                          F("COLOR_NAME", vgit_color_row, color_name, rosTYPE_TEXTP, 0), COLOR_SETLEN, COLOR_RGB};
rosFldD color_old_file[] = {COLOR_HEAD, F("COLOR_NAME", vgit_color_row, color_name, rosTYPE_TEXTP, 0), COLOR_SETLEN,
                            COLOR_RGB};
// The 5 is the position of NAME_LENGTH counted from 0: OWNER 0, MODID 1, ITEMID 2, CELLID 3,
// NAME_SET 4, NAME_LENGTH 5. Adding or moving a column before it means changing this number.
rosFldD color_db[] = {KEYS(vgit_color_row), COLOR_HEAD, COLOR_SETLEN,
                      F("COLOR_NAME", vgit_color_row, color_name, rosTYPE_BINARYP, 5), COLOR_RGB};
// Without OWNER and MODID the same column moves from position 5 to 3.
rosFldD color_file[] = {COLOR_HEAD, COLOR_SETLEN, F("COLOR_NAME", vgit_color_row, color_name, rosTYPE_BINARYP, 3),
                        COLOR_RGB};

// VG_FONT: the face name the same way, by NAME_LEN.
#define FONT_HEAD                                                                                                      \
    F("ITEMID", vgit_font_row, itemid, rosTYPE_SB4, 0), F("FONTID", vgit_font_row, fontid, rosTYPE_SB4, 0),            \
        F("COUNT", vgit_font_row, count, rosTYPE_UB4, 0)
// Like the colour name's pair, these follow NAME in the old layout and precede it in the current
// one.
#define FONT_SETLEN                                                                                                    \
    F("NAME_SET", vgit_font_row, name_set, rosTYPE_UB2, 0), F("NAME_LEN", vgit_font_row, name_len, rosTYPE_UB2, 0)
#define FONT_TAIL                                                                                                      \
    F("FONT_SIZE", vgit_font_row, font_size, rosTYPE_UB2, 0), F("STYLE", vgit_font_row, style, rosTYPE_UB2, 0),        \
        F("WEIGHT", vgit_font_row, weight, rosTYPE_UB2, 0), F("WIDTH", vgit_font_row, width, rosTYPE_UB2, 0),          \
        F("IMAGETEXT", vgit_font_row, imagetext, rosTYPE_UB1, 0),                                                      \
        F("KERNING", vgit_font_row, kerning, rosTYPE_UB1, 0), F("CHAR_SET", vgit_font_row, char_set, rosTYPE_UB2, 0)
rosFldD font_old_db[] = {KEYS(vgit_font_row), FONT_HEAD, F("NAME", vgit_font_row, name, rosTYPE_TEXTP, 0), FONT_SETLEN,
                         FONT_TAIL};
rosFldD font_old_file[] = {FONT_HEAD, F("NAME", vgit_font_row, name, rosTYPE_TEXTP, 0), FONT_SETLEN, FONT_TAIL};
// NAME_LEN is at position 6 counted from 0, one further than in the colour table because COUNT
// comes before it.
rosFldD font_db[] = {KEYS(vgit_font_row), FONT_HEAD, FONT_SETLEN, F("NAME", vgit_font_row, name, rosTYPE_BINARYP, 6),
                     FONT_TAIL};
// Two key columns fewer bring NAME_LEN from position 6 to 4.
rosFldD font_file[] = {FONT_HEAD, FONT_SETLEN, F("NAME", vgit_font_row, name, rosTYPE_BINARYP, 4), FONT_TAIL};

// As with drawings, only the type of LONGID separates the old layout from the current one; the
// offsets are the same.
#define IMAGE(longtype)                                                                                                \
    F("ITEMID", vgit_image_row, itemid, rosTYPE_SB4, 0), F("IMAGEID", vgit_image_row, imageid, rosTYPE_SB4, 0),        \
        F("COUNT", vgit_image_row, count, rosTYPE_UB4, 0), F("LONGID", vgit_image_row, longid, longtype, 0)
rosFldD image_old_db[] = {KEYS(vgit_image_row), IMAGE(rosTYPE_SB4)};
rosFldD image_old_file[] = {IMAGE(rosTYPE_SB4)};
rosFldD image_db[] = {KEYS(vgit_image_row), IMAGE(rosTYPE_LFID)};
rosFldD image_file[] = {IMAGE(rosTYPE_LFID)};

// Grants have a database layout only: vgitgbnd lists this one and there is no file set beside it.
rosFldD grant_fields[] = {
    F("PRODUCT", vgit_grant_row, product, rosTYPE_VARCHARP, 0),
    F("OWNER", vgit_grant_row, owner, rosTYPE_VARCHARP, 0),
    F("MODID", vgit_grant_row, modid, rosTYPE_SB4, 0),
    F("GRANTEE", vgit_grant_row, grantee, rosTYPE_VARCHARP, 0),
};

#undef F

// Takes the array by reference, so the number of columns comes from the array itself and follows
// when a column is added. A plain pointer would not compile.
template <size_t N> constexpr uint16_t count(const rosFldD (&)[N]) { return (uint16_t)N; }

// One index serves both sets, so slot n of the database set and slot n of the file set must stand
// for the same generation of the layout.
const rosStrcD *set_of(const vgit_location *location, const rosStrcD *const *dbset, const rosStrcD *const *fileset,
                       int32_t index)
{
    return location->kind == VGIT_DATABASE_STORE ? dbset[index] : fileset[index];
}

}  // namespace

extern "C" {

// The record size is that of the whole struct in file layouts too, so a file row still has room
// for the owner and module id even though no column describes them.
#define D(name, table, rec, fields) const rosStrcD name = {table, count(fields), sizeof(rec), fields}
D(vgitm0db, "TOOL_MODULE", vgit_module_row, module_fields);
// The descriptor vgitnm fetches through to get the next module id; the row it yields is a single
// integer.
D(vgitmdid, "dual", int32_t, modid_fields);
D(vgitv0db, "VG_DRAWING", vgit_drawing_row, drawing_old_db);
D(vgitv1fb, "VG_DRAWING", vgit_drawing_row, drawing_old_file);
D(vgitvdbn, "VG_DRAWING", vgit_drawing_row, drawing_db);
D(vgitvfbn, "VG_DRAWING", vgit_drawing_row, drawing_file);
D(vgitc0db, "VG_COLOR", vgit_color_row, color_old_db);
D(vgitc1fb, "VG_COLOR", vgit_color_row, color_old_file);
D(vgitcdbn, "VG_COLOR", vgit_color_row, color_db);
D(vgitcfbn, "VG_COLOR", vgit_color_row, color_file);
D(vgitf0db, "VG_FONT", vgit_font_row, font_old_db);
D(vgitf1fb, "VG_FONT", vgit_font_row, font_old_file);
D(vgitfdbn, "VG_FONT", vgit_font_row, font_db);
D(vgitffbn, "VG_FONT", vgit_font_row, font_file);
D(vgiti0db, "VG_IMAGE", vgit_image_row, image_old_db);
D(vgiti1fb, "VG_IMAGE", vgit_image_row, image_old_file);
D(vgitidbn, "VG_IMAGE", vgit_image_row, image_db);
D(vgitifbn, "VG_IMAGE", vgit_image_row, image_file);
D(vgitg0db, "TOOL_ACCESS", vgit_grant_row, grant_fields);
#undef D

// The slots of a name table run parallel to the descriptor sets below: one index chooses both the
// table name and the layout. Slot 0 is the one vgitins writes to, and slot 1 differs in being
// lower case.
const char *const vgittmtb[4] = {"TOOL_MODULE", "tool_module", "TOOL_MODULE", "TOOL_MODULE"};
const char *const vgitvgtb[4] = {"VG_DRAWING", "vg_drawing", "VG_DRAWING", "VG_DRAWING"};
const char *const vgitcltb[4] = {"VG_COLOR", "vg_color", "VG_COLOR", "VG_COLOR"};
const char *const vgitfotb[4] = {"VG_FONT", "vg_font", "VG_FONT", "VG_FONT"};
const char *const vgitimtb[4] = {"VG_IMAGE", "vg_image", "VG_IMAGE", "VG_IMAGE"};
const char *const vgittatb[4] = {"TOOL_ACCESS", "tool_access", "TOOL_ACCESS", "TOOL_ACCESS"};
// This list and the next have 5 and 8 slots instead of 4, so an index function for one list must
// not be used with another unless its range fits.
const char *const vgitchtb[5] = {"GC_CHARTING", "gc_charting", "GC_CHARTING", "GC_CHARTING", "GC_CHARTING"};
const char *const vgitogtb[8] = {"GO_DOCUMENT", "go_document", "GO_DOCUMENT", "GO_DOCUMENT",
                                 "GO_DOCUMENT", "GO_DOCUMENT", "GO_DOCUMENT", "GO_DOCUMENT"};

// Module rows have one layout in every slot, for database and file alike, so a file store's module
// row does keep OWNER and MODID.
const rosStrcD *const vgitmbd[4] = {&vgitm0db, &vgitm0db, &vgitm0db, &vgitm0db};
const rosStrcD *const vgitmbf[4] = {&vgitm0db, &vgitm0db, &vgitm0db, &vgitm0db};
// Slots 0 and 3 hold the current layout, slots 1 and 2 the old one. The colour, font and image
// sets follow the same pattern, so a change to the order must be made in all of them and in the
// name tables.
const rosStrcD *const vgitvbd[4] = {&vgitvdbn, &vgitv0db, &vgitv0db, &vgitvdbn};
const rosStrcD *const vgitvbf[4] = {&vgitvfbn, &vgitv1fb, &vgitv1fb, &vgitvfbn};
const rosStrcD *const vgitcbd[4] = {&vgitcdbn, &vgitc0db, &vgitc0db, &vgitcdbn};
const rosStrcD *const vgitcbf[4] = {&vgitcfbn, &vgitc1fb, &vgitc1fb, &vgitcfbn};
const rosStrcD *const vgitfbd[4] = {&vgitfdbn, &vgitf0db, &vgitf0db, &vgitfdbn};
const rosStrcD *const vgitfbf[4] = {&vgitffbn, &vgitf1fb, &vgitf1fb, &vgitffbn};
const rosStrcD *const vgitibdn[4] = {&vgitidbn, &vgiti0db, &vgiti0db, &vgitidbn};
const rosStrcD *const vgitibfn[4] = {&vgitifbn, &vgiti1fb, &vgiti1fb, &vgitifbn};
// With a single slot, 0 is the only valid index here.
const rosStrcD *const vgitgbnd[1] = {&vgitg0db};

// Tells whether the table exists, under the name its index selects. A database is taken to have
// its tables and answers 1 unasked; for a file store the result is rostfd's own, which the palette
// code accepts from 1 upwards.
int32_t vgittfd(ut_context *ctx, const vgit_location *location, ros_store *store, const char *const *names,
                vgit_index_fn index)
{
    if (location->kind == VGIT_DATABASE_STORE)
        return 1;
    return rostfd(ctx, store, names[index(location)]);
}

// Creates the table in the newest layout, slot 0, whatever generation the location reports. When
// scripting, a failed description returns before the table is created. The result is 0 or
// VGIT_STORE_FAILED, not the store's own code.
int32_t vgittcr(ut_context *ctx, const vgit_location *location, ros_store *store, const char *const *names,
                const char *table, const rosStrcD *const *dbset, const rosStrcD *const *fileset)
{
    (void)names;
    // A script that makes the store describes the table first, in the file layout.
    if (vgit_scripting(location) &&
        rosgds(ctx, static_cast<ros_script *>(location->script_output), table, fileset[0], nullptr) != 1)
        return VGIT_STORE_FAILED;
    return rostcr(ctx, store, table, table, set_of(location, dbset, fileset, 0)) == 1 ? 0 : VGIT_STORE_FAILED;
}

// Asks the index function once and uses the answer for both name and layout, so the two can't
// disagree. The store's code comes back unchanged: callers take 1 as found and -101 as no rows.
// The rows are to be released through vgitfr with the same sets and index function.
int32_t vgitfet(ut_context *ctx, const vgit_location *location, ros_store *store, const char *const *names,
                rosRArr **result, const rosStrcD *const *dbset, const rosStrcD *const *fileset, const rosQDesc *query,
                vgit_index_fn index)
{
    const int32_t at = index(location);
    return rosfet(ctx, store, names[at], result, set_of(location, dbset, fileset, at), query);
}

// Returns the store's code unchanged, unlike vgitins and vgittcr, so that a caller can accept
// -101, nothing to delete, as success.
int32_t vgitdel(ut_context *ctx, const vgit_location *location, ros_store *store, const char *const *names,
                rosRArr *records, const rosStrcD *const *dbset, const rosStrcD *const *fileset, const rosQDesc *query,
                vgit_index_fn index)
{
    const int32_t at = index(location);
    return rosdel(ctx, store, names[at], records, set_of(location, dbset, fileset, at), query);
}

// Writes in slot 0, the current layout, so the records must be filled for it: names with their
// length set, not merely NUL-terminated. Script output uses the file layout even when the location
// is a database, which keeps owner and module id out of the script.
int32_t vgitins(ut_context *ctx, const vgit_location *location, ros_store *store, const char *const *names,
                rosRArr *records, const rosStrcD *const *dbset, const rosStrcD *const *fileset)
{
    if (vgit_scripting(location)) {
        // One definition block per record in place of the insert; none written is no failure.
        int32_t written = 1;
        // With an empty record list the loop does not run and the starting value 1 makes the call
        // succeed.
        for (long i = 0; i < records->count; ++i)
            written = rosgdf(ctx, static_cast<ros_script *>(location->script_output), records->recP[i], fileset[0],
                             names[0]);
        return written == 1 ? 0 : VGIT_STORE_FAILED;
    }
    return rosins(ctx, store, names[0], records, set_of(location, dbset, fileset, 0)) == 1 ? 0 : VGIT_STORE_FAILED;
}

// Releases a fetched row list. The descriptor must be the one used for the fetch, and texts that
// rows point to must be copied out beforehand. The result is 0 in every case, so callers have
// nothing to test.
int32_t vgitfe(ut_context *ctx, ros_store *store, rosRArr *result, const rosStrcD *descriptor)
{
    rosmaf(ctx, store, result, descriptor);
    return 0;
}

// Works out the layout again from the location instead of remembering it, so the location's kind
// and version must not change between the fetch and this call.
int32_t vgitfr(ut_context *ctx, const vgit_location *location, ros_store *store, rosRArr *result,
               const rosStrcD *const *dbset, const rosStrcD *const *fileset, vgit_index_fn index)
{
    return vgitfe(ctx, store, result, set_of(location, dbset, fileset, index(location)));
}

// Starts a query with the conditions that pick one module. The owner and module id are passed on
// by address and must stay valid until the query has run. A caller that sets more has to append
// its own condition, because the last one here then ends in AND.
int32_t vgitsom(ut_context *ctx, const vgit_location *location, rosQDesc *query, const uint8_t *owner,
                const int32_t *modid, int more)
{
    if (location->kind != VGIT_DATABASE_STORE) {
        // A file store holds a single module, so nothing needs to be selected. A caller's extra
        // condition then becomes number 1, whereas in a database it becomes number 3.
        query->qdnpreds = 0;
        return 0;
    }
    query->qdnpreds = 2;
    enum { AND = 9, LAST = 0 };
    // Conditions are numbered from 1, and each carries the operator that joins it to the next;
    // LAST closes the list.
    if (rosqds(ctx, query, 1, "OWNER", 1, owner, rosTYPE_VARCHARP, AND) != 1 ||
        rosqds(ctx, query, 2, "MODID", 1, modid, rosTYPE_SB4, more ? AND : LAST) != 1)
        return VGIT_STORE_FAILED;
    return 0;
}

// The owner and module conditions of the string table when strings are deleted. The module id,
// given by value, is kept in the second work buffer so that it outlives the call as a bound
// value; the owner is bound as given (the caller's text outlives the query), never copied into
// the 100-byte work buffer, which would cut a long owner name and delete another owner's rows.
int32_t vgitsol(ut_context *ctx, const vgit_location *location, rosQDesc *query, const uint8_t *owner,
                int32_t modid, uint8_t *work1, uint8_t *work2, int more)
{
    (void)work1;
    // The parameter itself ends with this call, so the buffer must hold at least 4 bytes and live
    // until the delete has run. For a file store the copy is made but no condition refers to it.
    std::memcpy(work2, &modid, sizeof modid);
    return vgitsom(ctx, location, query, owner, reinterpret_cast<const int32_t *>(work2), more);
}

}  // extern "C"
