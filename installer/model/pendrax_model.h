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
// Every row of the file, each bound under its name in the lexer's namespace, then the
// dependencies linked to the registrations bound there: 1, or 0 at a row that does not match.
int32_t yvpsre(yvmmctx *context, yvlxlexer *lexer, void *mode);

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

}  // extern "C"
