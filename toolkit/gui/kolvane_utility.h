// The utility layer's calls offered a second time under the toolkit library's own names,
// each passing its arguments unchanged, and the logical attributes of terminal
// definitions turned into view attributes (utlgaa, utlgav).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kolvane.h"
#include "ut_charset.h"
#include "ut_context.h"
#include "ut_error.h"
#include "ut_hash.h"
#include "ut_keybind.h"
#include "ut_memory.h"

#ifdef __cplusplus
extern "C" {
#endif

int ssutbntg(ut_context *context, ut_binding_table *table, ut_binding_desc *description);
void ssutbntf(ut_context *context, ut_binding_desc *description);
void ssutbntd(ut_context *context, ut_binding_table *table);
ut_binding_table * ssutbntc(ut_context *context, const ut_binding_desc *description);
int ssutbnsap(ut_context *context, ut_binding_state *state, const ut_key *key, int32_t *action);
void ssutbnsre(ut_context *context, ut_binding_state *state);
void ssutbnsd(ut_context *context, ut_binding_state *state);
ut_binding_state * ssutbnsc(ut_context *context, ut_binding_table *table);
int ssutbnts(ut_context *context, ut_binding_table *table, const ut_binding_desc *description);
void ssutbntu(ut_context *context, ut_binding_desc *description);
int32_t ssutbnspc(ut_context *context, ut_binding_state *state);
int ssutbnspf(ut_context *context, ut_binding_state *state, int32_t index, ut_key *key);
ut_context * ssutcnc(void);
int ssutcnd(ut_context *context);
int ssutcssu(ut_context *context, const ut_charset_start *descriptor);
int ssutcssh(ut_context *context);
int ssutcscv(ut_context *context, ut_tkstring *string, char **out_text, int32_t *out_length);
int ssutcsstc(ut_context *context, const char *text, int id, uint32_t *code);
int ssutcscts(ut_context *context, uint32_t code, char *buffer, int id, int buffer_size);
int ssutcscvd(ut_context *context, ut_tkstring *source, ut_tkstring *destination);
// The element carries the table's link word itself, link_offset bytes from its start; the cursor
// cache keeps that word first in its entry and passes 0. The hash must answer with a bucket number
// below the count given here, so a count of 128 goes with a hash that ends in a remainder of 128.
// The compare function answers zero for a match.
ut_hash_table * ssuthac(ut_context *context, uint32_t buckets, uint32_t link_offset, ut_hash_fn hash, ut_hash_compare_fn compare);
void ssuthain(ut_context *context, ut_hash_table *table, const void *key, void *element);
void * ssuthalk(ut_context *context, ut_hash_table *table, const void *key);
// Removal goes by key, and nothing comes back to say whether an element was found. The element's
// storage stays with the caller: uizutCursorCacheEnd removes an entry first, then frees its name
// and the entry itself.
void ssuthare(ut_context *context, ut_hash_table *table, const void *key);
void ssuthad(ut_context *context, ut_hash_table *table);
void * ssuthagft(ut_context *context, ut_hash_table *table);
// The walk goes on from the element passed in, so that element must still exist. A loop that frees
// elements as it goes takes the first one again on each pass instead, as uizutCursorCacheEnd does.
void * ssuthagnx(ut_context *context, ut_hash_table *table, void *element, const void *key);
uint32_t ssuthasz(ut_context *context, ut_hash_table *table);
int ssuterst(ut_context *context);
void ssutersh(ut_context *context);
int ssuterre(ut_context *context, const ut_error_facility *const *descriptors, int32_t count);
void ssuters(ut_context *context, const ut_error_record *record);
void ssuterpu(ut_context *context, const ut_error_record *record);
int ssuterg(ut_context *context, ut_error_record *record, int32_t position);
void ssuterfr(ut_context *context, ut_error_record *record);
int32_t ssuterde(ut_context *context);
void ssutertr(ut_context *context, int32_t position, char *buffer, int32_t size, ut_tkstring *segments, int32_t capacity, int32_t *length, int32_t *segment_count, int32_t *cut_off);
void ssutercl(ut_context *context);
void ssuterss(ut_context *context, int32_t value);
void ssuterms(ut_context *context, int32_t value);
int32_t ssutergpd(ut_context *context);
int32_t ssutergcd(ut_context *context);
int32_t ssutergsv(ut_context *context);
void ss_sutmmfr(ut_context *context, void *block);
void * ss_sutmmal(ut_context *context, size_t size);
int ss_sutmmst(ut_context *context);
int ss_sutmmsh(ut_context *context);
void * ss_sutmmrl(ut_context *context, void *block, size_t size);
void * ss_sutmmla(ut_context *context, size_t size, const char *source, int line);
void ss_sutmmlf(ut_context *context, void *block, const char *source, int line);
void * ss_sutmmlr(ut_context *context, void *block, size_t size, const char *source, int line);

// Logical attribute record: the visual attributes of a terminal definition.
typedef struct ut_logical_attrs {
    // Each bit says that the field marked with it holds a value. The view bits beside the fields
    // follow no common shift (0x1 goes with 0x20000, 0x2 with 0x4000000), so the bits have to be
    // translated one at a time. For flags of 0x5, font and foreground, the view bits are 0x20000
    // and 0x4000, together 0x24000.
    uint32_t flags;
    void *font;              // 0x1 -> view font (0x20000)
    int16_t class_word;      // 0x2 -> class word 2 (0x4000000)
    int32_t foreground;      // 0x4 -> foreground colour (0x4000)
    int32_t background;      // 0x8 -> background colour (0x8000)
    ui_string pattern;       // 0x10 -> pattern name (0x10000)
} ut_logical_attrs;

// The logical record is read and not changed by either call, so one definition can serve several
// views. Here the result goes into a view attribute record of the caller's; utlgav takes the view
// itself.
int utlgaa(ut_context *context, const ut_logical_attrs *logical, ui_view_attrs *view_attrs);
int utlgav(ut_context *context, const ut_logical_attrs *logical, ui_view *view);

#ifdef __cplusplus
}
#endif
