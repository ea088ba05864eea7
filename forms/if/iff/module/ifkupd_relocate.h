// The block, item, relation and canvas definitions of a form module (ifkupd_relocate.cpp):
// read from the file's records into the form's block ring, each record checked against its
// piece first, and released with the form.
//
// Stored block record, 16 words: next block, name, marks (IFBK_ENTERABLE ...), first item,
// query data source (none: a control block), records displayed, records buffered, navigation
// style, key mode, DEFAULT_WHERE, ORDER_BY, first relation, next and previous navigation block
// names, flags (IFKUPD_BLOCK_*), the scroll bar. The last block's next names the first
// block or nothing. Stored scroll bar record, 6 words: window (from 1), x, y, width, height,
// horizontal.
// Stored item record, 12 words: next item, name, datatype, property bits, maximum length,
// column, canvas, format mask, hint, x | y << 16 and width | height << 16 on the canvas (form
// units), 0.
// Stored relation record, 5 words: next relation of the master, name, detail block name,
// deletion mode, flags (0x1 deferred, 0x2 auto-query, 0x4 prevent masterless operation).
// Stored canvas record, 10 words: next canvas, name, flags (the canvas flags of iw.h: kind,
// shown at load, ...), canvas width, height, window (from 1), display x, y, view width,
// height (form units).
// Stored alert record (form word 0x44), 9 words: next alert, name, identifier, title, the
// labels of buttons 1, 2 and 3, flags (style and default button), message.
// Stored window record (form word 0x3C), 8 words: next window, name, title, flags (iwwn_flg),
// x, y, width, height (form units).
#pragma once

#include <cstdint>

#include "ifgc.h"

struct sif_image;

inline constexpr uint32_t IFKUPD_BLOCK_RECORD = 0x40, IFKUPD_ITEM_RECORD = 0x38, IFKUPD_TYPE_RECORD = 0x30, IFKUPD_ELEMENT_RECORD = 0x1C, IFKUPD_RELATION_RECORD = 0x14,
                          IFKUPD_CANVAS_RECORD = 0x28, IFKUPD_SCROLL_BAR_RECORD = 0x18,
                          IFKUPD_WINDOW_RECORD = 0x20, IFKUPD_LOV_RECORD = 0x30,
                          IFKUPD_LOV_MAPPING_RECORD = 0x14, IFKUPD_ALERT_RECORD = 0x24;
// The flags of a stored block record: it has a scroll bar; its column security is enforced.
inline constexpr uint32_t IFKUPD_BLOCK_SCROLL_BAR = 0x08, IFKUPD_BLOCK_COLUMN_SECURITY = 0x10;

// 0, 31 when a record, text or name does not hold, 7 when memory runs out (nothing kept).
int32_t ifkupd_relocate_block_records(pifgc context, iffm *form, const sif_image *image, uint32_t first);
int32_t ifkupd_relocate_item_records(pifgc context, iffm *form, ifbk *block, const sif_image *image, uint32_t first);
int32_t ifkupd_relocate_window_records(pifgc context, iffm *form, const sif_image *image, uint32_t first);
int32_t iwvcf_relocate_views(pifgc context, iffm *form, const sif_image *image, uint32_t first);
// The form's alerts, chained in definition order, each with its run-time record made and its
// stored message as the current one (at most 200 bytes).
int32_t iwvc_relocate_alerts(pifgc context, iffm *form, const sif_image *image, uint32_t first);
// The lists of values with their column mappings; the items they name must be loaded.
int32_t ifkupd_relocate_lov_records(pifgc context, iffm *form, const sif_image *image, uint32_t first);
// Frees what the three above made.
void ifkupd_free_definitions(pifgc context, iffm *form);
