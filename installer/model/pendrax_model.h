// The installation model of the installer's script language: the product record with its
// accessors, comparisons and the product table row, and the product-row reader that turns the
// tokens of a product file back into products. Values are the cell handles of pendrax.
#pragma once

#include "pendrax.h"

#include <cstdint>

extern "C" {

// ---- Products (cell "product"); every field is owned by the product ----
void *yvpdmk(yvmmctx *context, void *name, void *id, void *parent, void *file_name, void *version,
             void *interface_label, void *location, void *size, uint32_t visible, uint32_t selected,
             uint32_t open, void *description, void *system_product);
void *yvpdcp(yvmmctx *context, yvnsspace *name_space, void *product);  // no selection record
void yvpdds(yvmmctx *context, void *product);
void *yvpdgn(yvmmctx *context, void *product);
void *yvpdid(yvmmctx *context, void *product);
void *yvpdgp(yvmmctx *context, void *product);
void *yvpdgf(yvmmctx *context, void *product);
void *yvpdgv(yvmmctx *context, void *product);
void *yvpdgi(yvmmctx *context, void *product);
void *yvpdgl(yvmmctx *context, void *product);
void *yvpdgz(yvmmctx *context, void *product);
void *yvpdgc(yvmmctx *context, void *product);
void *yvpdgx(yvmmctx *context, void *product);
void *yvpdgu(yvmmctx *context, void *product);
void yvpdsv(yvmmctx *context, void *product, void *version);
void yvpdsz(yvmmctx *context, void *product, void *size);
void yvpdsf(yvmmctx *context, void *product, void *file_name);
// These store the new value and leave the old one to the caller.
void yvpdsi(yvmmctx *context, void *product, void *id);
void yvpdsp(yvmmctx *context, void *product, void *parent);
void yvpdsb(yvmmctx *context, void *product, void *interface_label);
void yvpdsl(yvmmctx *context, void *product, void *location);
void yvpdsc(yvmmctx *context, void *product, void *description);
void yvpdsx(yvmmctx *context, void *product, void *system_product);
void yvpdsvs(yvmmctx *context, void *product, uint32_t flag);
void yvpdssl(yvmmctx *context, void *product, uint32_t flag);
void yvpdsst(yvmmctx *context, void *product, uint32_t flag);
uint32_t yvpdgvs(yvmmctx *context, void *product);
uint32_t yvpdgsl(yvmmctx *context, void *product);
uint32_t yvpdgst(yvmmctx *context, void *product);
int32_t yvpdsm(yvmmctx *context, void *first, void *second);
int32_t yvpdle(yvmmctx *context, void *first, void *second);
int32_t yvpdgr(yvmmctx *context, void *first, void *second);

// ---- The product table: 13 columns, flags bit 0 quotes texts, bit 1 two-digit numbers ----
enum { YVPD_COLUMNS = 13 };
void yvpdcl(yvmmctx *context, uint16_t *widths);
void yvpdclv(yvmmctx *context, uint16_t *width);  // the "Volume" header alone
int32_t yvpdcwv(yvmmctx *context, yvflstream *stream, uint16_t width);
void yvpdwl(yvmmctx *context, void *product, uint16_t *widths, uint32_t flags, int32_t blank_location);
int32_t yvpdcw(yvmmctx *context, yvflstream *stream, const uint16_t *widths);
int32_t yvpdwr(yvmmctx *context, yvflstream *stream, void *product, const uint16_t *widths, uint32_t flags,
               int32_t blank_location);

// ---- Selection record: the three flags and copies of the texts a selection list shows ----
yvvl yvupgo(void *selection);
uint32_t yvupgv(void *selection);
uint32_t yvupgl(void *selection);
uint32_t yvupgt(void *selection);
void *yvupsv(void *selection, uint32_t flag);
void *yvupsl(void *selection, uint32_t flag);
void *yvupst(void *selection, uint32_t flag);
void *yvupgs(void *selection);  // next sibling
void *yvupgc(void *selection);  // first child
void *yvuprs(void *selection);  // clears both links
// The tree: `order` answers nonzero when the first owner sorts before the second (yvpdle,
// yvrdle); entries that compare equal keep their order of arrival.
void yvupcr(yvmmctx *context, void *parent, void *child, int32_t (*order)(yvmmctx *, void *, void *));
void *yvupcs(yvmmctx *context, void *first, void *second, int32_t (*order)(yvmmctx *, void *, void *));
// The products (registrations) bound in the namespace as a tree, the head of the top level
// returned; without `all` only visible entries, and never a name ending in "instver".
void *yvuppl(yvinsession *session, yvnsspace *name_space, int32_t all);
void *yvuprl(yvinsession *session, yvnsspace *name_space, int32_t all);

// ---- Registrations (cell "registry"): one installed product; references are REGISTRY values,
// or the name variables of the dependencies while a file is read ----
void *yvrdmk(yvmmctx *context, void *name, void *number, void *parent, void *file_name, void *version,
             void *interface_label, void *size, void *date, void *references, yvvl visible, yvvl open,
             void *comment, uint32_t extra, void *mode_number);
void *yvrdcp(yvmmctx *context, yvnsspace *name_space, void *registration);  // no dependency record
void yvrdds(yvmmctx *context, void *registration);
void *yvrdgn(yvmmctx *context, void *registration);
void *yvrdgid(yvmmctx *context, void *registration);
void *yvrdgp(yvmmctx *context, void *registration);
void *yvrdgf(yvmmctx *context, void *registration);
void *yvrdgv(yvmmctx *context, void *registration);
void *yvrdgi(yvmmctx *context, void *registration);
void *yvrdgz(yvmmctx *context, void *registration);
void *yvrdgd(yvmmctx *context, void *registration);
void *yvrdge(yvmmctx *context, void *registration);
void *yvrdgu(yvmmctx *context, void *registration);
void *yvrdgc(yvmmctx *context, void *registration);
uint32_t yvrdgx(yvmmctx *context, void *registration);
void *yvrdgim(yvmmctx *context, void *registration);
yvvl yvrdgvs(yvmmctx *context, void *registration);  // visible flag as a BOOLEAN
yvvl yvrdgst(yvmmctx *context, void *registration);  // open flag as a BOOLEAN
// Setters store the value without destroying the old one.
void yvrdsid(yvmmctx *context, void *registration, void *number);
void yvrdsp(yvmmctx *context, void *registration, void *parent);
void yvrdsf(yvmmctx *context, void *registration, void *file_name);
void yvrdsv(yvmmctx *context, void *registration, void *version);
void yvrdsb(yvmmctx *context, void *registration, void *interface_label);
void yvrdss(yvmmctx *context, void *registration, void *size);
void yvrdsc(yvmmctx *context, void *registration, void *comment);
void yvrdsmd(yvmmctx *context, void *registration, void *mode);
void yvrdsvs(yvmmctx *context, void *registration, yvvl flag);
void yvrdsst(yvmmctx *context, void *registration, yvvl flag);
void yvrdse(yvmmctx *context, void *registration, void *references);  // the old list is the caller's
int32_t yvrdsm(yvmmctx *context, void *first, void *second);
int32_t yvrdle(yvmmctx *context, void *first, void *second);
int32_t yvrdgr(yvmmctx *context, void *first, void *second);
enum { YVRD_COLUMNS = 12 };
uint32_t yvrdwl(yvmmctx *context, void *registration, uint16_t *widths, uint32_t flags);
int32_t yvrdwr(yvmmctx *context, yvflstream *stream, void *registration, const uint16_t *widths, uint32_t flags);

// ---- Reading: one product row from the lexer, none at the end or at a malformed row ----
void *yvpspd(yvmmctx *context, yvlxlexer *lexer);
void yvpsip(void);
// One registration row, none at the end or at a row that does not match.
void *yvpsrd(yvmmctx *context, yvlxlexer *lexer, void *mode);
uint32_t yvpsrv(yvmmctx *context, yvlxlexer *lexer);  // a read registration's reserved value: 0
// Every row of the file, each bound under its name in the lexer's namespace, then the
// dependencies linked to the registrations bound there: 1, or 0 at a row that does not match.
int32_t yvpsre(yvmmctx *context, yvlxlexer *lexer, void *mode);

// ---- Bidirectional list (cell "bidirectional list"): a doubly linked chain with a cursor and
// a walking direction; the list owns its nodes, not their elements ----
// Bidirectional nodes: a value with links both ways; linking sets the other node's back link.
void *yvbnmk(yvmmctx *context, void *value);
void yvbnds(yvmmctx *context, void *node, yvsy_destroy destroy);
void *yvbngn(yvmmctx *context, void *node);
void *yvbngp(yvmmctx *context, void *node);
void *yvbngv(yvmmctx *context, void *node);
void yvbnsn(yvmmctx *context, void *node, void *other);  // other goes after node
void yvbnsp(yvmmctx *context, void *node, void *other);  // other goes before node
void *yvbnsv(yvmmctx *context, void *node, void *value);
void *yvbimk(yvmmctx *context, void *tag);
void *yvbicp(yvmmctx *context, void *list, void *(*copy)(yvmmctx *context, void *element));
uint16_t yvbiln(yvmmctx *context, void *list);
int32_t yvbids(yvmmctx *context, void *list, yvsy_destroy release);
void *yvbigo(yvmmctx *context, void *list);
void yvbiaf(yvmmctx *context, void *list, void *element);
void yvbiar(yvmmctx *context, void *list, void *element);
void yvbiic(yvmmctx *context, void *list, void *element);  // before the cursor node
void yvbirf(yvmmctx *context, void *list);
void yvbirr(yvmmctx *context, void *list);
void *yvbiyd(yvmmctx *context, void *list);
void yvbisb(yvmmctx *context, void *list);  // one step against the walk
void yvbirc(yvmmctx *context, void *list, yvsy_destroy release);  // removes the cursor node
void *yvbilu(yvmmctx *context, void *list, void *key, int32_t (*test)(yvmmctx *context, void *element, void *key));
int32_t yvbimt(yvmmctx *context, void *list);
int32_t yvbieq(yvmmctx *context, void *first, void *second,
               int32_t (*test)(yvmmctx *context, void *first, void *second));

// ---- System components (cell "system component"): start disk, total disks, icon, and the
// program group, item and command ----
typedef struct yvscread {
    uint32_t start_disk;
    uint32_t total_disks;
    uint32_t icon;
    char *group;
    char *item;
    char *command;
} yvscread;
void *yvscmk(yvmmctx *context, void *start_disk, void *total_disks, void *icon, void *group, void *item,
             void *command);
void *yvscmz(yvmmctx *context);  // numbers 0, empty texts
void *yvsccp(yvmmctx *context, void *component);
void yvscds(yvmmctx *context, void *component);
void *yvscfgs(yvmmctx *context, void *component);
void *yvscfgt(yvmmctx *context, void *component);
void yvscfss(yvmmctx *context, void *component, void *number);
void yvscfst(yvmmctx *context, void *component, void *number);
void yvscrd(yvmmctx *context, void *component, yvscread *read);
int32_t yvscin(yvmmctx *context, yvnsspace *name_space, yvscread *read, yvis_lookup lookup);
void yvscro(yvmmctx *context, yvscread *read, const char *old_text, const char *new_text, int32_t replace,
            int32_t shared);
void yvscui(yvmmctx *context, void *component, yvscread *read);
void yvscrl(yvmmctx *context, void *component);
int32_t yvscsm(yvmmctx *context, void *first, void *second);
void yvscwl(yvmmctx *context, void *component, uint16_t *widths, uint32_t flags);
int32_t yvscwr(yvmmctx *context, yvflstream *stream, void *component, const uint16_t *widths, uint32_t flags);
void yvschl(yvmmctx *context, uint16_t *widths);
int32_t yvschw(yvmmctx *context, yvflstream *stream, const uint16_t *widths);

// ---- Components (cell "component"): one file of a group; thirteen map-file cells ----
enum { YVCM_COLUMNS = 13 };
void *yvcmmd(yvmmctx *context, void *subgroup, void *source, void *destination, void *size);
void *yvcmmk(yvmmctx *context, void *subgroup, void *source, void *destination, void *size, uint32_t instantiate,
             uint32_t append, uint32_t compress, uint32_t never, void *system);
void *yvcmcp(yvmmctx *context, void *component);
void yvcmds(yvmmctx *context, void *component);
void *yvcmgg(yvmmctx *context, void *component);
void *yvcmgs(yvmmctx *context, void *component);
void *yvcmgd(yvmmctx *context, void *component);
void *yvcmgz(yvmmctx *context, void *component, int32_t which);
uint32_t yvcmgi(yvmmctx *context, void *component);
uint32_t yvcmga(yvmmctx *context, void *component);
uint32_t yvcmgp(yvmmctx *context, void *component);
uint32_t yvcmgv(yvmmctx *context, void *component);  // read with "never" for Compress?
void *yvcmgc(yvmmctx *context, void *component);
void *yvcmgl(yvmmctx *context, void *component);
void yvcmss(yvmmctx *context, void *component, void *source);
void yvcmsd(yvmmctx *context, void *component, void *destination);
void yvcmsz(yvmmctx *context, void *component, void *size, int32_t which);
void yvcmsi(yvmmctx *context, void *component, uint32_t flag);
void yvcmsa(yvmmctx *context, void *component, uint32_t flag);
void yvcmsp(yvmmctx *context, void *component, uint32_t flag);
void yvcmas(yvmmctx *context, void *component, void *number);
void yvcmvi(yvmmctx *context, void *component);
uint32_t yvcmvs(yvmmctx *context, void *component);
int32_t yvcmsm(yvmmctx *context, void *first, void *second);
void yvcmwl(yvmmctx *context, void *component, uint16_t *widths, uint32_t flags);
int32_t yvcmwr(yvmmctx *context, yvflstream *stream, void *component, const uint16_t *widths, uint32_t flags);
void yvcmcl(yvmmctx *context, uint16_t *widths);
int32_t yvcmcw(yvmmctx *context, yvflstream *stream, const uint16_t *widths);

// ---- File groups (cell "group"): a named list of components with their space per volume.
// Map rows take 1 + YVCM_COLUMNS widths: the name, then the component cells. ----
void *yvgpmk(yvmmctx *context, void *name, void *first_base, void *second_base, void *product);
void *yvgpcp(yvmmctx *context, yvnsspace *name_space, void *group);
void yvgpds(yvmmctx *context, void *group);
void yvgpac(yvmmctx *context, yvnsspace *name_space, void *group, void *component);
void yvgprf(yvmmctx *context, void *group);
void yvgprr(yvmmctx *context, void *group);
void *yvgpyd(yvmmctx *context, void *group);
void *yvgpgn(yvmmctx *context, void *group);
void *yvgpgb(yvmmctx *context, void *group);
void *yvgpgo(yvmmctx *context, void *group);
void *yvgpgr(yvmmctx *context, void *group);
void *yvgpgs(yvmmctx *context, yvnsspace *name_space, void *group, void *subgroup, void *default_volume,
             int32_t overwrite_mode);
void yvgpcs(yvmmctx *context, yvnsspace *name_space, void *group);
void *yvgpfs(yvmmctx *context, void *group, void *subgroup);  // first of the subgroup
void *yvgpns(yvmmctx *context, void *group, void *subgroup);  // the next one
void *yvgpix(yvmmctx *context, void *group, void *subgroup, uint32_t index);
uint32_t yvgpis(yvmmctx *context, yvnsspace *name_space, void *group, void *component);  // its index
void yvgpdi(yvmmctx *context, void *group, void *subgroup, uint32_t index);
int32_t yvgpsm(yvmmctx *context, void *first, void *second);
void yvgpwl(yvmmctx *context, void *group, uint16_t *widths, uint32_t flags);
int32_t yvgpwr(yvmmctx *context, yvflstream *stream, void *group, const uint16_t *widths, uint32_t flags);
void yvgpcl(yvmmctx *context, uint16_t *widths);
int32_t yvgpcw(yvmmctx *context, yvflstream *stream, const uint16_t *widths);

// ---- Map files read with the lexer: one component row (error 1 when malformed, 0 at the end
// of the group), and every group, each bound under its name in the lexer's namespace ----
void *yvpscm(yvmmctx *context, yvlxlexer *lexer, int32_t *error, uint32_t flags);
// The program item part of a component row: StartDisk, TotalDisks, Icon, Group, Item, Command.
void *yvpsscr(yvmmctx *context, yvlxlexer *lexer, void *ignored);
int32_t yvpsgp(yvmmctx *context, yvlxlexer *lexer, void *first_base, void *second_base, void *product, void **groups,
               uint32_t platform);

// ---- Volume maps (cell "Volume Map"): bytes needed per volume; the first word is the total.
// Every operation but yvvmad makes a new map. ----
void *yvvmmk(yvmmctx *context);
// Adds size bytes on the path's volume and returns the map; none when the total would overflow.
void *yvvmad(yvmmctx *context, void *path, void *size, void *map);
void *yvvmcp(yvmmctx *context, void *map);
void yvvmds(yvmmctx *context, void *map);
void *yvvmpl(yvmmctx *context, void *first, void *second);
void *yvvmmi(yvmmctx *context, void *first, void *second);  // none when a volume would go negative
void *yvvmtm(yvmmctx *context, void *map, void *number);
void *yvvmdv(yvmmctx *context, void *map, void *number);
void *yvvmgw(yvmmctx *context, void *map, void *number);  // n bytes more, shared in proportion
void *yvvmsk(yvmmctx *context, void *map, void *number);
uint32_t yvvmce(yvmmctx *context, void *map);
// The volumes short of space, each with its shortfall text; the arrays hold yvvmce entries and
// the caller frees the texts (yvsdfm). 0, 5 for a broken map, or the free-space query's code.
int32_t yvvmcs(yvmmctx *context, void *map, char **volumes, char **shortfalls, uint32_t *count, uint32_t *short_flag,
               const char *megabytes, const char *kilobytes);
// The shortage report of yvvmcs's pairs: message 5128 expanded once per volume, with %1% the
// volume and %2% its shortfall, the expansions that succeed put one after the other into
// output (capacity bytes with the terminator). The status of the last expansion.
int32_t yvusfs(yvinsession *session, char *const *volumes, char *const *shortfalls, uint32_t count, char *output,
               uint32_t capacity);

// ---- The installation log of an interpreter record: logging periods, product tables and the
// indentation of trace lines. 23 from yvlgof when no log file, or only a folder, is named ----
int32_t yvlgof(yvmmctx *context, yvinrecord *record, int32_t append);
int32_t yvlgcf(yvmmctx *context, yvinrecord *record);
yvflstream *yvlggh(yvmmctx *context, yvinrecord *record);
void *yvlggf(yvmmctx *context, yvinrecord *record);
uint32_t yvlglg(yvmmctx *context, yvinrecord *record);
int32_t yvlgbl(yvmmctx *context, yvinrecord *record);
int32_t yvlgel(yvmmctx *context, yvinrecord *record);
int32_t yvlglp(yvmmctx *context, yvinrecord *record);
int32_t yvlgwi(yvmmctx *context, yvinrecord *record, int32_t extra);
void yvlgid(yvmmctx *context, yvinrecord *record, int32_t amount);

// ---- The controller's entry points: the installation mode (0 stand_alone, 1 local,
// 2 configuration, 3 bootstrap, 4 shared), the homes with the registrations of the mode, the
// distribution with its products, and the readers of product, registration and map files.
// Results 1 for success; `line` the line of a malformed row ----
void yvinsj(yvmmctx *context, yvinrecord *record, uint32_t mode);
yvnsspace *yvincm(yvmmctx *context, yvinrecord *record, void *mode_name);
void yvinsz(yvmmctx *context, yvinrecord *record, const char *home);
void yvinsr(yvinsession *session, char *path, int32_t *line, void *mode, int32_t *result);
void yvinsp(yvinsession *session, const char *source, int32_t *line, int32_t *result, int32_t *product_list,
            void *default_directory, int32_t drive_search, char *directory_out);
int32_t yvindp(yvinsession *session, yvnsspace *name_space, const char *path, int32_t *line);
int32_t yvindrp(yvinsession *session, yvnsspace *name_space, const char *path, int32_t *line, void *mode);
int32_t yvinevd(yvinsession *session, yvnsspace *name_space, const char *path, void *product, uint32_t kind);

// ---- Distribution files: plain operations for outside tools. Each takes a message
// out-parameter last, which a failure fills with a message text (none without the message
// file); every text and array handed out is freed with yvdxfm. 0 is success. ----
int32_t yvdxin(void);
int32_t yvdxds(void);
void *yvdxgm(uint16_t size);
void yvdxfm(void *block);

// Product lists: releases and the packages they are made of. A save writes only when the file
// is as the handle last saw it (else 1007), or always with the force flag.
typedef struct yvdxlhandle yvdxlhandle;
yvdxlhandle *yvdxll(const char *path, char **message);
int32_t yvdxls(yvdxlhandle *handle, int32_t force, char **message);
int32_t yvdxlr(yvdxlhandle *handle, char **message);
int32_t yvdxlgl(yvdxlhandle *handle, char ***names, int16_t *count, char **message);
int32_t yvdxli(yvdxlhandle *handle, const char *release, char **message);
int32_t yvdxld(yvdxlhandle *handle, const char *release, char **message);
int32_t yvdxlgv(yvdxlhandle *handle, const char *release, char **text, char **message);
int32_t yvdxlsv(yvdxlhandle *handle, const char *release, const char *text, char **message);
int32_t yvdxlgd(yvdxlhandle *handle, const char *release, char **text, char **message);
int32_t yvdxlsd(yvdxlhandle *handle, const char *release, const char *text, char **message);
int32_t yvdxlgpn(yvdxlhandle *handle, const char *release, char **text, char **message);
int32_t yvdxlspn(yvdxlhandle *handle, const char *release, const char *text, char **message);
int32_t yvdxlgin(yvdxlhandle *handle, const char *release, char **text, char **message);
int32_t yvdxlsin(yvdxlhandle *handle, const char *release, const char *text, char **message);
int32_t yvdxlgp(yvdxlhandle *handle, const char *release, char ***keys, int16_t *count, char **message);
int32_t yvdxlsp(yvdxlhandle *handle, const char *release, const char *const *keys, int16_t count, char **message);
int32_t yvdxlpgn(yvdxlhandle *handle, const char *key, char **text, char **message);
int32_t yvdxlpsn(yvdxlhandle *handle, const char *key, const char *text, char **message);
int32_t yvdxlpgv(yvdxlhandle *handle, const char *key, char **text, char **message);
int32_t yvdxlpsv(yvdxlhandle *handle, const char *key, const char *text, char **message);
int32_t yvdxlpgd(yvdxlhandle *handle, const char *key, char **text, char **message);
int32_t yvdxlpsd(yvdxlhandle *handle, const char *key, const char *text, char **message);
int32_t yvdxlpgo(yvdxlhandle *handle, const char *key, char **text, char **message);
int32_t yvdxlpso(yvdxlhandle *handle, const char *key, const char *text, char **message);
int32_t yvdxlpgov(yvdxlhandle *handle, const char *key, char **text, char **message);
int32_t yvdxlpsov(yvdxlhandle *handle, const char *key, const char *text, char **message);
int32_t yvdxlpgln(yvdxlhandle *handle, const char *key, char **text, char **message);
int32_t yvdxlpsln(yvdxlhandle *handle, const char *key, const char *text, char **message);
int32_t yvdxlpgm(yvdxlhandle *handle, const char *key, char **text, char **message);
int32_t yvdxlpsm(yvdxlhandle *handle, const char *key, const char *text, char **message);
int32_t yvdxlpgl(yvdxlhandle *handle, const char *key, char **text, char **message);
int32_t yvdxlpsl(yvdxlhandle *handle, const char *key, const char *text, char **message);

// Overlays: named sets of products with a description.
typedef struct yvdxohandle yvdxohandle;
yvdxohandle *yvdxol(const char *path, char **message);
int32_t yvdxos(yvdxohandle *handle, int32_t force, char **message);
int32_t yvdxor(yvdxohandle *handle, char **message);
int32_t yvdxogl(yvdxohandle *handle, char ***names, uint16_t *count, char **message);
int32_t yvdxoi(yvdxohandle *handle, const char *name, char **message);
int32_t yvdxod(yvdxohandle *handle, const char *name, char **message);
int32_t yvdxogd(yvdxohandle *handle, const char *name, char **text, char **message);
int32_t yvdxosd(yvdxohandle *handle, const char *name, const char *text, char **message);
int32_t yvdxogm(yvdxohandle *handle, const char *name, char ***products, uint16_t *count, char **message);
int32_t yvdxosm(yvdxohandle *handle, const char *name, const char *const *products, uint16_t count, char **message);

// Product files: the product table by product name (the last of a name; the delete takes the
// first). Needs yvdxin first.
typedef struct yvdxphandle yvdxphandle;
yvdxphandle *yvdxpl(const char *path, char **message);
int32_t yvdxps(yvdxphandle *handle, char **message);
int32_t yvdxpr(yvdxphandle *handle);
int32_t yvdxpln(yvdxphandle *handle, char ***names, uint16_t *count, char **message);
int32_t yvdxpi(yvdxphandle *handle, const char *name, const char *number, const char *file_name, const char *version,
               const char *interface_label, const char *location, const char *size, char **message);
int32_t yvdxpd(yvdxphandle *handle, const char *name, char **message);
int32_t yvdxpgi(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpsi(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgs(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpss(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgp(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpsp(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgv(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpsv(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgb(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpsb(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgl(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpsl(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgf(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpsf(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgc(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpsc(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgx(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpsx(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgvs(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpsvs(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgsl(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpssl(yvdxphandle *handle, const char *name, const char *text, char **message);
int32_t yvdxpgst(yvdxphandle *handle, const char *name, char **text, char **message);
int32_t yvdxpsst(yvdxphandle *handle, const char *name, const char *text, char **message);

// Registration files: <home>\ZQNINST\<platform>.RGS ("win32" read as the running system), or
// <home>\CLIENTS\<client>.RGS. Entries are reached by name, the last of a name counting.
typedef struct yvdxrhandle yvdxrhandle;
int32_t isZCSMHost(const char *home, const char *platform);
yvdxrhandle *yvdxrl(const char *home, const char *platform, const char *client, char **message);
int32_t yvdxrln(yvdxrhandle *handle, char ***names, uint16_t *count, char **message);
int32_t yvdxri(yvdxrhandle *handle, const char *name, const char *id, const char *parent, const char *file_name,
               const char *version, const char *interface_label, const char *size, const char *date,
               const char *mode, char **message);
int32_t yvdxrd(yvdxrhandle *handle, const char *name, char **message);
int32_t yvdxrgi(yvdxrhandle *handle, const char *name, char **text, char **message);
int32_t yvdxrsi(yvdxrhandle *handle, const char *name, const char *text, char **message);
int32_t yvdxrgp(yvdxrhandle *handle, const char *name, char **text, char **message);
int32_t yvdxrsp(yvdxrhandle *handle, const char *name, const char *text, char **message);
int32_t yvdxrgv(yvdxrhandle *handle, const char *name, char **text, char **message);
int32_t yvdxrsv(yvdxrhandle *handle, const char *name, const char *text, char **message);
int32_t yvdxrgb(yvdxrhandle *handle, const char *name, char **text, char **message);
int32_t yvdxrsb(yvdxrhandle *handle, const char *name, const char *text, char **message);
int32_t yvdxrgf(yvdxrhandle *handle, const char *name, char **text, char **message);
int32_t yvdxrsf(yvdxrhandle *handle, const char *name, const char *text, char **message);
int32_t yvdxrgs(yvdxrhandle *handle, const char *name, char **text, char **message);
int32_t yvdxrss(yvdxrhandle *handle, const char *name, const char *text, char **message);
int32_t yvdxrgc(yvdxrhandle *handle, const char *name, char **text, char **message);
int32_t yvdxrsc(yvdxrhandle *handle, const char *name, const char *text, char **message);
int32_t yvdxrgvs(yvdxrhandle *handle, const char *name, char **text, char **message);
int32_t yvdxrsvs(yvdxrhandle *handle, const char *name, const char *text, char **message);
int32_t yvdxrgst(yvdxrhandle *handle, const char *name, char **text, char **message);
int32_t yvdxrsst(yvdxrhandle *handle, const char *name, const char *text, char **message);
int32_t yvdxrgm(yvdxrhandle *handle, const char *name, char **text, char **message);
int32_t yvdxrsm(yvdxrhandle *handle, const char *name, const char *text, char **message);
int32_t yvdxrgr(yvdxrhandle *handle, const char *name, uint16_t *count, char ***names, char **message);
int32_t yvdxrsr(yvdxrhandle *handle, const char *name, uint16_t count, const char *const *names, char **message);
int32_t yvdxrs(yvdxrhandle *handle, char **message);
int32_t yvdxrr(yvdxrhandle *handle, char **message);

// Map files: groups by name (case ignored), components by subgroup and index within it.
typedef struct yvdxmhandle yvdxmhandle;
yvdxmhandle *yvdxml(const char *path, char **message, uint32_t writer_flags);
int32_t yvdxmgln(yvdxmhandle *handle, char ***names, uint16_t *count, char **message);
int32_t yvdxmsgln(yvdxmhandle *handle, const char *group, char ***names, uint16_t *count, char **message);
int32_t yvdxmgn(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t *count, char **message);
int32_t yvdxmi(yvdxmhandle *handle, const char *path, const char *subgroup, uint16_t *index, const char *source,
               const char *destination, const char *size, const char *start_disk, const char *total_disks,
               const char *icon, const char *group, const char *item, const char *command, char **message);
int32_t yvdxmd(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, char **message);
int32_t yvdxmgs(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, char **text, char **message);
int32_t yvdxmss(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, const char *text, char **message);
int32_t yvdxmgd(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, char **text, char **message);
int32_t yvdxmsd(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, const char *text, char **message);
int32_t yvdxmgz(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, char **text, char **message);
int32_t yvdxmsz(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, const char *text, char **message);
int32_t yvdxmgi(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, char **text, char **message);
int32_t yvdxmsi(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, const char *text, char **message);
int32_t yvdxmga(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, char **text, char **message);
int32_t yvdxmsa(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, const char *text, char **message);
int32_t yvdxmgp(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, char **text, char **message);
int32_t yvdxmsp(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, const char *text, char **message);
// The component's program item in its read form, and the end of that read.
int32_t yvdxmrd(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, yvscread *read,
                char **message);
int32_t yvdxmrl(yvdxmhandle *handle, const char *group, const char *subgroup, uint16_t index, char **message);
int32_t yvdxms(yvdxmhandle *handle, char **message);
int32_t yvdxmr(yvdxmhandle *handle, char **message);

}  // extern "C"

// ---- The backup key of the scope's current product, SOFTWARE\QUENDAL\Backup\<product> of
// HKEY_LOCAL_MACHINE: what the product put outside its home. Each gives 0 or the status of its
// last registry write; a location and a service always 0 ----
extern "C" {
int32_t yvbrrk(yvinsession *session, yvnsspace *name_space, const char *root, const char *key, const char *value,
               int32_t replicate);
int32_t yvbrrs(yvinsession *session, yvnsspace *name_space, const char *executable, const char *service,
               int32_t full, uint32_t access, uint32_t service_type, uint32_t start_type, uint32_t error_control,
               uint32_t reserved, const char *account, const char *password);
int32_t yvbrrmg(yvinsession *session, yvnsspace *name_space, void *group, const char *subgroup);
int32_t yvbrrmi(yvinsession *session, yvnsspace *name_space, void *group, const char *subgroup);
int32_t yvbrrxg(yvinsession *session, yvnsspace *name_space, void *group, const char *subgroup);
int32_t yvbrrlg(yvinsession *session, yvnsspace *name_space, void *group, const char *subgroup);
// Mode 0 "Run From Server", 1 "EXEs DLLs Download", 2 "Full Download", else the unnamed value.
int32_t yvbrrog(yvinsession *session, yvnsspace *name_space, void *group, const char *subgroup, int32_t mode);
int32_t yvbrrvl(yvinsession *session, yvnsspace *name_space, const char *home);
int32_t yvbrrvv(yvinsession *session, yvnsspace *name_space, const char *name, const char *value);
int32_t yvbrrop(yvinsession *session, yvnsspace *name_space);
int32_t yvbrrok(yvinsession *session, yvnsspace *name_space);
int32_t yvbrmp(const char *product);
// The product's map variables as strings of a new namespace under the global one (with
// QUENDAL_HOME and INSTALLER_HOME for a non-empty home), or under the parent given.
yvnsspace *yvbrmn(yvinsession *session, const char *product, const char *home);
yvnsspace *yvbrmnn(yvinsession *session, const char *product, yvnsspace *parent);
// Every service recorded for the product: refreshed from the live service when saving, then
// deleted (0); and created again from the records (the last creation's status, 22 when a
// shared home's program cannot be found).
int32_t yvbrpbs(yvinsession *session, const char *product, int32_t save);
int32_t yvbrprs(yvinsession *session, const char *product);
// The prompt for the next volume (message 5138 with the system's name for kind 2, 5140 for
// kind 1, else 5139): *cancelled 1 after Cancel; after OK the path typed, its trailing
// backslash normalised, goes into path (260 bytes, when given) and becomes the product home.
// 0, or the status of a text that could not be composed (the session's message-failure flag
// and text are then set and no dialog is shown).
int32_t yvumvl(yvinsession *session, char *path, const char *volume_name, int32_t volume_number,
               const char *system_name, int32_t *cancelled, int32_t kind);
// A home's switch: every product registered in the home (its client's file for a client
// home), in dependency order, backed up (from the last to the first) or restored (from the
// first to the last); the first failing status, or 0. Services are left alone on "win95".
int32_t yvbrhb(yvinsession *session, const char *home);
int32_t yvbrhr(yvinsession *session, const char *home);
// A service password sealed with this machine's key, and opened again: 0, or 29.
int32_t yvbrpwd(const char *password, char *sealed, uint32_t size);
int32_t yvbrpwu(const char *sealed, char *password, uint32_t size);
}

// ---- The brief, detailed and summary views of the installation log, split into temporary
// files of the record's own beside the log. The record is a back-end block (yvsdfm) ----
extern "C" {
typedef struct yvlvrecord yvlvrecord;
yvlvrecord *yvlvmk(yvinsession *session);
// Splits the source (the log when none): 0, 20 when it cannot be read, 21 when a view cannot
// be written.
int32_t yvlvft(yvlvrecord *record, const char *source);
// The file of view 0 (summary), 1 (brief) or 2 (detailed); 2 for another view.
int32_t yvlvln(yvlvrecord *record, int32_t view, char *path);
int32_t yvlvdn(yvlvrecord *record, char *path);
void yvlvds(yvlvrecord *record);  // deletes the three files
}

// ---- Response files: answers found by key ("key=value" lines), read as data only, and the
// lines record mode writes. The readers give 0 (an answer stored, or none to be had), or 91 a
// key asked twice in a silent run, 92 an answer of the wrong kind, 93 no key text, 94 the
// hundredth keyless dialog of a silent run, 96 no composite key ----
extern "C" {
// One value of the forms TRUE, FALSE, 12, "text", 'atom, list(...), instantiate("...%name%...");
// none for any other text.
yvvl yvrfpv(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, const char *text);
int32_t yvrfgpr(yvmmctx *context, yvpsparser *parser, char *path);
int32_t yvrfcmk(const char *name, const char *key, char **out);
yvvl yvrfgbv(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, const char *key, const char *file);
int32_t yvrfmrbl(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, void *key, int32_t *out);
// The atom DEFAULT leaves out as it was.
int32_t yvrfmrsg(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, void *key, char **out);
int32_t yvrfmrls(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, void *key, yvvl *list);
int32_t yvrfrebl_RecordBoolean(yvmmctx *context, yvpsparser *parser, const char *file, const char *key,
                               int32_t value, const char *separator);
int32_t yvrfretx_RecordTEXT(yvmmctx *context, yvpsparser *parser, const char *file, const char *key,
                            const char *text, const char *separator);
int32_t yvrfresg_RecordYVSG(yvmmctx *context, yvpsparser *parser, const char *file, const char *key, void *string,
                            const char *separator);
int32_t yvrfrels_RecordYVLS(yvmmctx *context, yvpsparser *parser, const char *file, const char *key, yvvl list,
                            const char *separator);
yvvl yvrfhrde(yvmmctx *context, yvpsparser *parser, yvnsspace *name_space, int32_t status, yvflstream *stream,
              int32_t line, const char *key);
}

// ---- File actions on one component of a file group, under the retry protocol (results 0, 8,
// 23, 5 or a back-end status). Overwrite modes: 1 always, 2 by version, 3 never. The guard is
// the back end's record of the file in use, which a removal only marks ----
extern "C" {
// The program items of a group's installed files (components of the subgroup and those of
// none; relocated from the home to the shared home and marked "Shared " as asked); and the
// removal of one item, whose group goes too unless it is the Startup group.
int32_t yvimgci(yvmmctx *context, yvinrecord *interpreter, yvnsspace *name_space, void *group, void *subgroup,
                int32_t relocate, int32_t shared_prefix);
int32_t yvimrei(const char *group, const char *item, const char *command);
// The program items of the registrations of the installation mode made again (stand-alone and
// shared runs then remove the client software agent's Startup item).
int32_t yvimrif(yvmmctx *context, yvinrecord *interpreter);
int32_t yvsicp(yvmmctx *context, yvinsession *session, yvnsspace *name_space, void *component, void *group_drive,
               void *group_directory, void *product, int32_t no_prompt, int32_t ignore_allowed,
               int32_t process_allowed, int32_t show_progress, int32_t mode, int32_t line);
// 12 unless both roots are directories and the destination lies under the second root.
int32_t yvsirp(yvmmctx *context, yvinsession *session, yvnsspace *name_space, void *component, void *group_drive,
               void *group_directory, void *product, const char *first_root, const char *second_root,
               int32_t no_prompt, int32_t ignore_allowed, int32_t process_allowed, int32_t show_progress,
               int32_t mode, int32_t line);
int32_t yvsimv(yvmmctx *context, yvinsession *session, yvnsspace *name_space, yvflstream *guard, void *component,
               void *group_drive, void *group_directory, int32_t no_prompt, int32_t ignore_allowed,
               int32_t process_allowed, int32_t show_progress, int32_t mode, int32_t line);
int32_t yvsirm(yvmmctx *context, yvinsession *session, yvflstream *guard, yvnsspace *name_space, void *component,
               int32_t no_prompt, int32_t ignore_allowed, int32_t process_allowed, int32_t show_progress,
               int32_t line);
int32_t yvsigp(yvmmctx *context, yvinsession *session, void *ignored, yvnsspace *name_space, void *component,
               int32_t lock, int32_t no_prompt, int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsidf(yvmmctx *context, yvnsspace *name_space, void *component, void *default_drive,
               void *default_directory, char *path);
}
