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

}  // extern "C"
