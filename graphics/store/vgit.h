// The drawing store of hasquel (vgit): the store location through which every storage call
// reaches a store file or a database schema, and the choice of table layout by the graphics
// version a module was stored with.
#pragma once

#include <stdint.h>

#include "hasquel.h"
#include "hfk_objects.h"
#include "ros.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { VGIT_FILE_STORE = 1, VGIT_DATABASE_STORE = 2 };

// Filled by the caller (the report programs, the graphics editor); opening sets the store and
// the module lookup the stored versions.
typedef struct vgit_location {
    int32_t kind;  // VGIT_FILE_STORE or VGIT_DATABASE_STORE
    const char *file_name;
    const char *connect_words[2];  // a database store's logon text and password
    ros_store *store;
    int32_t stored_creation_version;
    int32_t stored_graphics_version;  // selects the version index
    int32_t stored_de_version;
    int32_t reserved;
    const rosStrcD *string_table;
    uint8_t script_flag;
    void *script_output;
} vgit_location;

// Script mode: definition blocks written to the script output in place of inserts.
static inline int vgit_scripting(const vgit_location *location)
{
    return location->script_flag && location->script_output;
}

// The graphics versions that pick the table layouts: 20008, 20006, 20007, 20008.
extern const int32_t vgitvers[4];

// The version index 0 to 3 of the location's stored graphics version: 20006 gives 1, 20007 2,
// 20008 3, every other version 0 (the current layouts).
int32_t vgitidx(const vgit_location *location);

// The status of every store failure of the drawing store.
#define VGIT_STORE_FAILED ((int32_t)0xDFFF06A8)

// In-memory records of the drawing-store tables. Text columns hold counted texts (a 16-bit
// length, the characters and a NUL the length does not count).
typedef struct vgit_module_row {
    uint8_t *product, *modtype, *modname, *owner;
    uint32_t next_itemid, modid;
    uint8_t create_date[7];
    uint8_t *creator;
    uint32_t create_ver, hfk_ver, de_ver;
    uint8_t *modifier;
    uint8_t mod_date[7];
    uint32_t mod_ver;
    uint8_t *copyright, *req_role;
    uint32_t tcs_ver, ros_ver;
} vgit_module_row;

typedef struct vgit_drawing_row {
    uint8_t *owner;
    int32_t modid, itemid, longid;
} vgit_drawing_row;

// COLOR_NAME is NAME_LENGTH bytes in the current layout, NUL-terminated in the old one.
typedef struct vgit_color_row {
    uint8_t *owner;
    int32_t modid, itemid, cellid;
    uint8_t *color_name;
    uint16_t name_set, name_length, red, green, blue;
} vgit_color_row;

typedef struct vgit_font_row {
    uint8_t *owner;
    int32_t modid, itemid, fontid;
    uint32_t count;
    uint8_t *name;
    uint16_t name_set, name_len, font_size, style, weight, width;
    uint8_t imagetext, kerning;
    uint16_t char_set;
} vgit_font_row;

typedef struct vgit_image_row {
    uint8_t *owner;
    int32_t modid, itemid, imageid;
    uint32_t count;
    int32_t longid;
} vgit_image_row;

typedef struct vgit_grant_row {
    uint8_t *product, *owner;
    int32_t modid;
    uint8_t *grantee;
} vgit_grant_row;

// Table-name lists (four names by version index), layouts and descriptor sets (four
// descriptors by version index: 0 and 3 the current layout, 1 and 2 the old one).
extern const char *const vgittmtb[4],
    *const vgitvgtb[4], *const vgitcltb[4], *const vgitfotb[4], *const vgitimtb[4], *const vgittatb[4],
                                                                                        *const vgitchtb[5],
                                                                                            *const vgitogtb[8];
extern const rosStrcD vgitm0db, vgitv0db, vgitv1fb, vgitvdbn, vgitvfbn, vgitc0db, vgitc1fb, vgitcdbn, vgitcfbn,
    vgitf0db, vgitf1fb, vgitfdbn, vgitffbn, vgiti0db, vgiti1fb, vgitidbn, vgitifbn, vgitg0db, vgitmdid;
extern const rosStrcD *const vgitmbd[4],
    *const vgitmbf[4], *const vgitvbd[4], *const vgitvbf[4], *const vgitcbd[4], *const vgitcbf[4],
                                                                                    *const vgitfbd[4],
                                                                                        *const vgitfbf[4],
                                                                                            *const vgitibdn[4],
                                                                                                *const vgitibfn[4],
                                                                                                    *const vgitgbnd[1];

typedef int32_t (*vgit_index_fn)(const vgit_location *location);

// 1 for a database store (its tables are made by the schema script); for a file store the
// store's lookup of the table named at the index.
int32_t vgittfd(ut_context *ctx, const vgit_location *location, ros_store *store, const char *const *names,
                vgit_index_fn index);
// Creates a table with entry 0 of the kind's set; 0 or VGIT_STORE_FAILED.
int32_t vgittcr(ut_context *ctx, const vgit_location *location, ros_store *store, const char *const *names,
                const char *table, const rosStrcD *const *dbset, const rosStrcD *const *fileset);
// Fetch and delete by the layout at the index; the store's code (1 done, -101 no rows).
int32_t vgitfet(ut_context *ctx, const vgit_location *location, ros_store *store, const char *const *names,
                rosRArr **result, const rosStrcD *const *dbset, const rosStrcD *const *fileset, const rosQDesc *query,
                vgit_index_fn index);
int32_t vgitdel(ut_context *ctx, const vgit_location *location, ros_store *store, const char *const *names,
                rosRArr *records, const rosStrcD *const *dbset, const rosStrcD *const *fileset, const rosQDesc *query,
                vgit_index_fn index);
// Inserts with the current layout; 0 or VGIT_STORE_FAILED.
int32_t vgitins(ut_context *ctx, const vgit_location *location, ros_store *store, const char *const *names,
                rosRArr *records, const rosStrcD *const *dbset, const rosStrcD *const *fileset);
int32_t vgitfr(ut_context *ctx, const vgit_location *location, ros_store *store, rosRArr *result,
               const rosStrcD *const *dbset, const rosStrcD *const *fileset, vgit_index_fn index);
int32_t vgitfe(ut_context *ctx, ros_store *store, rosRArr *result, const rosStrcD *descriptor);
// The owner and module conditions of a database store (none for a file store). The query
// must have room for two predicates.
int32_t vgitsom(ut_context *ctx, const vgit_location *location, rosQDesc *query, const uint8_t *owner,
                const int32_t *modid, int more);
// The same two conditions for deleting from the string table, the module id given by value and
// kept in the second of two 100-byte work buffers.
int32_t vgitsol(ut_context *ctx, const vgit_location *location, rosQDesc *query, const uint8_t *owner,
                int32_t modid, uint8_t *work1, uint8_t *work2, int more);

typedef struct graphics_context graphics_context;
typedef struct vg_string vg_string;

// Grants of a database module (product and owner counted texts, the owner used as given):
// adding writes one row per grantee, its name in upper case; listing gives a null list and 0
// when there are none; removing deletes the named grantees' rows. A store file has no grants:
// each gives VGIT_STORE_FAILED there.
uint32_t vgitsg(graphics_context *ctx, const vgit_location *location, const uint8_t *product, const uint8_t *owner,
                int32_t modid, const vg_string *grantees, int32_t count);
uint32_t vgitlg(graphics_context *ctx, const vgit_location *location, const uint8_t *product, const uint8_t *owner,
                int32_t modid, rosRArr **list);
uint32_t vgitdg(graphics_context *ctx, const vgit_location *location, const uint8_t *product, const uint8_t *owner,
                int32_t modid, const vg_string *grantees, int32_t count);

// The longest counted text made from a C text; longer texts are refused.
enum { VGIT_TEXT_MAX = 254 };

// The library's version as one number: (major * 100 + minor) * 100 + release up to 2.1 (20112
// for this build), bit-packed after it.
int32_t vgitgver(void);
int32_t vgit_version_number(int16_t major, int16_t minor, int16_t release, int16_t port, int16_t patch);
// The next value of the database's module-id sequence, or -1.
int32_t vgitnm(ut_context *ctx, const vgit_location *location);
// A counted text (260-byte buffer) from a C text, null giving the empty text; a text over
// VGIT_TEXT_MAX characters leaves the empty text and gives VGIT_STORE_FAILED.
int32_t vgitt2v(ut_context *ctx, uint8_t *counted, const char *text);

// Modes of the module lookup.
enum { VGIT_OPEN = 0, VGIT_SAVE = 1, VGIT_DELETE = 2 };

// Opening a location's store (the store stays open for the caller to close).
uint32_t vgitos(graphics_context *ctx, vgit_location *location, ros_options *request, uint8_t mode);
uint32_t vgitop(graphics_context *ctx, vgit_location *location, ros_options *request);
uint32_t vgitcs(graphics_context *ctx, vgit_location *location, ros_options *request);
// Finds a module's header row (counted texts; a database owner is put in upper case in place);
// save mode creates the row or restamps it, delete mode removes a database module's row. The
// location's store is left open, also on failure.
uint32_t vgitgm(graphics_context *ctx, vgit_location *location, ros_options *request, const uint8_t *product,
                 const uint8_t *modtype, const uint8_t *modname, uint8_t *owner, uint32_t next_itemid,
                 int32_t *modid, const uint8_t *creator, uint32_t create_ver, uint32_t graphics_ver, uint32_t de_ver,
                 const uint8_t *modifier, uint32_t mod_ver, const uint8_t *copyright, const uint8_t *req_role,
                 uint8_t mode, int32_t *reserved, vgit_module_row **copy);
// The lookup for an owner.name text with the library's stamps; owner receives the counted owner.
uint32_t vgitgid(graphics_context *ctx, vgit_location *location, uint8_t mode, const char *qualified,
                  const char *product, const char *modtype, int32_t *modid, uint8_t *owner);
void vgitfi(graphics_context *ctx, vgit_module_row *copy);
// The length of a counted text (0 for none).
uint16_t vgit_counted_length(const uint8_t *counted);
// A counted owner text put in upper case in place, as the store compares owners.
vg_status vgit_upper_owner(graphics_context *ctx, uint8_t *owner);

// The modules of a product and type in a store opened here in open mode (left open for the
// caller, who frees the list with vgitfe and vgitm0db): of one owner (put in upper case in
// place) or of all, sorted by owner, then name, in the runtime's collating order. A store
// without the module table gives 0 and no list.
uint32_t vgitgl(graphics_context *ctx, ros_options *request, vgit_location *location, rosRArr **list,
                const char *const *table_names, const uint8_t *product, const uint8_t *modtype, uint8_t *owner,
                int all_owners);
// Renames a database module found by product, type, name and owner (as given): committed and
// the store closed; a module not found or a failed update shows the store's text and gives
// VGIT_STORE_FAILED.
uint32_t vgitupn(vg_context *ctx, vgit_location *location, const uint8_t *product, const uint8_t *modtype,
                 const uint8_t *modname, const uint8_t *owner, const uint8_t *new_name);
// Shows the store's last error text in an alert when its status is not success.
void vgitsre(vg_context *ctx, ros_store *store);

// Trace hooks of the store's failures; release builds trace nothing.
void vgiterr(vg_context *ctx, const char *text, ros_store *store);
void vgiter1(void);
// The destination's text replaced by a copy of the counted text.
vg_status vgitv2u(graphics_context *ctx, const uint8_t *counted, vg_string *destination);

typedef struct vgu_block_node vgu_block_node;
// A drawing's long field: the pool's blocks from the first, each written whole but the last,
// which is written up to last_length; and read back, block by block, into the pool behind a
// derived context (its first block given, further blocks linked after it). Modules stored by
// version 20006 are read from the older long-field table.
uint32_t vgitpl(graphics_context *ctx, int32_t modid, const vgit_location *location, int32_t longid,
                const vgu_block_node *first, uint32_t block_size, uint32_t last_length);
uint32_t vgitrl(graphics_context *derived, int32_t modid, const vgit_location *location, int32_t longid,
                vgu_block_node *first, uint32_t block_size, uint32_t *length);
// Removes the module's drawing rows of the item (all items for -1) with their long fields; a
// store without the drawing table gives VGIT_STORE_FAILED.
uint32_t vgitdt(graphics_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid);
// The owner and module conditions and, unless the item is -1, ITEMID = item: the query must
// have room for three predicates, and the values must outlive it. 0 or VGIT_STORE_FAILED.
int32_t vgit_item_query(ut_context *ctx, const vgit_location *location, rosQDesc *query, const uint8_t *owner,
                        const int32_t *modid, const int32_t *itemid);
// The module's drawing rows of the item (all items for -1); the store's code (1 found, -101
// none), or VGIT_STORE_FAILED when the conditions cannot be made. The query must have room for
// three predicates.
int32_t vgit_fetch_drawings(ut_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                            int32_t itemid, rosQDesc *query, rosRArr **rows);

typedef struct vg_context vg_context;
typedef struct vg_object vg_object;
// A drawing's object tree, flattened into a block pool whose blocks make the long field of the
// module's VG_DRAWING row (byte 8 starts the root's record), and built back from it; the runs'
// texts go into the context's string table and are taken from it by place. A save into a
// database store first removes the item's earlier rows and long fields; a load needs exactly
// one row. The context's save hook is called after the tree is flattened, its load hook after
// the tree is built.
uint32_t vgitst(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, vg_object *root);
uint32_t vgitlt(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, vg_object **root);
// Builds the tree from a long field read into the pool behind `derived` (length bytes from the
// start of its first block): the root's record at byte 8, its runs' texts taken from the
// context's string table; a shorter field holds no tree.
uint32_t vgit_tree_from_field(vg_context *ctx, vg_context *derived, uint32_t length, vg_object **root);
typedef struct vg_font_table vg_font_table;
// A context's font table as the module's VG_FONT rows (FONTID = the entry's place, COUNT its
// uses), saved in place of the item's earlier rows in a database store, and read back in FONTID
// order into a new table: each entry with its face name copied and a toolkit font found for it
// (by alias, then by best match, then again in the context's character set); a stored font
// without uses gets neither. An empty set of rows gives an empty table.
uint32_t vgitsf(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid);
uint32_t vgitlf(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, vg_font_table *fonts);
uint32_t vgitdf(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid);
// Merges the fonts of stored rows into the context's font table and remaps the tree's runs; the
// rows' names are used in place.
uint32_t vgitpf(vg_context *ctx, const vgit_font_row *rows, uint16_t count, vg_object *root);
// The VG_COLOR rows of a palette's first `count` colours (CELLID 0 upward) and the VG_FONT rows
// of the context's font table (FONTID 0 upward), each set in one block of the context's memory
// (freed with vg_free); names and faces are used in place.
uint32_t vgittc(vg_context *ctx, const vg_named_palette *palette, vgit_color_row **rows, uint16_t count,
                const uint8_t *owner, int32_t modid, int32_t itemid);
uint32_t vgittf(vg_context *ctx, vgit_font_row **rows, const uint8_t *owner, int32_t modid, int32_t itemid);
// Remaps a tree whose colours index the stored rows onto the context's colour table.
uint32_t vgitpc(vg_context *ctx, const vgit_color_row *rows, uint16_t count, vg_object *root);
// Frees a table read by vgitlf: the face names and the entries.
void vgit_free_fonts(vg_context *ctx, vg_font_table *fonts);
// A palette as the store keeps it: the object model's palette with names (at most
// VGIT_PALETTE_MAX colours).
enum { VGIT_PALETTE_MAX = 256 };
typedef vg_named_palette vgit_palette;
// A palette as the module's VG_COLOR rows (CELLID = the colour's place), saved in place of the
// item's earlier rows in a database store; a palette over VGIT_PALETTE_MAX colours is refused.
// Loading reads the rows in CELLID order into new colours and names (converted into the
// context's character set; NUL-terminated for modules of version 20007), in place of the
// palette's own; no rows, or more than a palette can hold, give VGIT_STORE_FAILED. Palette
// modules have type "color"; a loaded one takes the module's name.
uint32_t vgitsc(vg_context *ctx, const vgit_location *location, const vgit_palette *palette, const uint8_t *owner,
                int32_t modid, int32_t itemid);
uint32_t vgitlc(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, vgit_palette *palette);
uint32_t vgitdc(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid);
// vgitlc that tells a module without palette rows (none set, VGIT_STORE_FAILED) from a failure.
uint32_t vgit_palette_rows(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                           int32_t itemid, vgit_palette *palette, int *none);
uint32_t vgitsco(vg_context *ctx, vgit_location *location, const vg_string *name, const vgit_palette *palette);
uint32_t vgitlco(vg_context *ctx, vgit_location *location, const vg_string *name, vgit_palette *palette);
uint32_t vgitdco(vg_context *ctx, vgit_location *location, const vg_string *name);
// Frees what a load put into a palette: names, colours and the palette's name.
void vgit_free_palette(vg_context *ctx, vgit_palette *palette);
// Ends a module operation: commits when the status is 0, else rolls back (also after a failed
// commit), then closes the store.
uint32_t vgit_finish(vg_context *ctx, vgit_location *location, uint32_t status);
// A context's used images as VG_IMAGE rows, each image's TIFF bytes (with the compression code
// when TIFF takes it) the long field the row names, written in pieces of at most 64,000 bytes; a
// save into a database store first removes the item's earlier images. Loading puts each image
// into the context's image table: the map gives the new table index of every stored image id
// (ids without a row map to 0), the count the number of rows. An image module holds one image.
uint32_t vgitsai(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, uint16_t compression);
uint32_t vgitsi(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, uint16_t index, uint16_t uses, uint16_t compression);
uint32_t vgitdai(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid);
uint32_t vgitdi(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, int32_t imageid);
uint32_t vgitiid(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t *imageid);
uint32_t vgitilf(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, int32_t imageid, int32_t *longid);
uint32_t vgitli(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, int32_t imageid, uint16_t *index);
uint32_t vgitlai(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, uint16_t **map, uint16_t *count);
uint32_t vgitsim(vg_context *ctx, vgit_location *location, const vg_string *name, uint16_t index, uint16_t uses,
                 uint16_t compression);
uint32_t vgitlim(vg_context *ctx, vgit_location *location, const vg_string *name, uint16_t *index);
uint32_t vgitdim(vg_context *ctx, vgit_location *location, const vg_string *name);
// A drawing module's strings: the context's string table (the texts flattening collected) as
// rows of the store's string table under the module and group, the module's earlier strings of
// every group removed first in a database store when asked; in script mode one definition block
// per row. Loading reads a group's rows in string-id order into the context's string table,
// from "ROSSTRINGS_" and the runtime's language abbreviation when that table has them, else
// from ROSSTRINGS; a module without strings leaves the table as it is. Removing takes a group's
// rows (every group's for -1).
uint32_t vgitse(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid, int32_t group,
                int delete_first);
uint32_t vgitle(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t group);
uint32_t vgitde(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t group);
// A drawing module's content by flags: the tree always, then its palette rows (the context's
// named palette, when it has one), fonts, images and strings. Saving flattens the tree with its
// run texts in the context's string table and writes them as the module's strings; loading
// reads the strings before the tree, the fonts into a table of their own merged afterwards, puts
// the stored images into the context's image table, builds the tree with its image objects
// naming their new indexes and counts their uses. A loaded palette with install set becomes the
// context's (names, name and colours) and `document` is remapped to it through the editor;
// with install clear the tree is remapped into the context's palette and the loaded colours are
// dropped. Deleting removes every kind of row the module has.
enum {
    VGIT_CONTENT_PALETTE = 1,
    VGIT_CONTENT_FONTS = 2,
    VGIT_CONTENT_IMAGES = 4,
    VGIT_CONTENT_STRINGS = 8,
    VGIT_CONTENT_ALL = 15
};
uint32_t vgitmst(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, vg_object *root, uint8_t flags, int delete_strings_first, uint16_t compression);
uint32_t vgitmlt(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, int install_palette, vg_object **root, vg_object *document, uint8_t flags,
                 const vg_string *module_name);
uint32_t vgitmdt(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, uint8_t flags);
// A drawing module by owner.name (product "vg ", type "drawing"): saved (a second save
// replaces it), loaded, deleted with its header row, drawing row and long field. Save and delete
// commit on success, else roll back; each closes the store, and a failed commit is rolled back
// before the close so that the store is never left with a half-written module.
uint32_t vgitsvg(vg_context *ctx, vgit_location *location, const vg_string *name, vg_object *root);
uint32_t vgitlvg(vg_context *ctx, vgit_location *location, const vg_string *name, int install_palette,
                 vg_object *document, vg_object **root);
uint32_t vgitdvg(vg_context *ctx, vgit_location *location, const vg_string *name);

#ifdef __cplusplus
}
#endif
