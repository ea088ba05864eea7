// The status line of a form (an 80-character console line with eight indicator fields) and
// the scroll bars of its multi-record blocks, kept in step with the engine.
#pragma once

#include <cstdint>

#include "ifgc.h"
#include "it.h"

// Bits of the pending-display word.
enum : uint32_t {
    IFTBF_RECORD = 0x01, IFTBF_SCROLL = 0x04, IFTBF_QUERY = 0x08, IFTBF_INSERT = 0x10, IFTBF_LIST = 0x20,
    IFTBF_MENU = 0x40, IFTBF_ALL = 0x7fff,
};
// A console field: its column, width and the drawing's third value.
using iftbf_field = itcn_field;
extern const iftbf_field iftbf_bitmapped_layout[8];
extern const iftbf_field iftbf_character_layout[8];

int32_t iftbf_request_status_update(pifgc context, uint32_t mask);
void iftbf_update_status_line(pifgc context);
int32_t iftbf_attach_console(pifgc context, iffm *form);
// Drops the console level the form pushed and makes the one before it current again.
void iftbf_detach_console(pifgc context, iffm *form);
int32_t iftbf_show_console_window(pifgc context, iffm *form, int32_t show);
void iftbf_update_scroll_bars(pifgc context, ifbk *block);
int32_t iftbf_scroll_bar_off(pifgc context, ifbk *block);
int32_t iftbf_scroll_bar_on(pifgc context, ifbk *block);

// A ring of records read from a form file: six reference words each (the next-record link
// first), turned into addresses of the file image (none for a word that names nothing).
struct iftbf_ring_record {
    const unsigned char *record;
    const unsigned char *references[6];
};
struct iftbf_ring {
    const struct sif_image *image;
    uint32_t first;        // the reference of the ring's first record
    uint32_t record_size;  // at least the six words
    iftbf_ring_record *records;
    int32_t count, capacity;
};
// 0, or 31 when a reference does not resolve inside its piece, the ring loops back anywhere but
// its first record, or it holds more records than there is room for.
int32_t iftbf_relocate_ring(pifgc context, iftbf_ring *ring);
