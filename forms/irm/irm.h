// The record buffer manager: every record of every block lives in a record group that keeps
// at most its cache size of record images in memory and swaps the others to one private
// temporary file of 4096-byte pages, least recently used first out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ic.h"

enum : uint32_t {
    IRM_NONE = 0,
    IRM_NO_MEMORY = 1,
    IRM_DISK = 2,
    IRM_QUEUE_EMPTY = 3,
    IRM_NOT_LOCKED = 4,
    IRM_ALL_LOCKED = 5,
    IRM_RECORD_SIZE = 6,
    IRM_CACHE_SIZE = 7,
    IRM_NOT_IN_CORE = 8,
    IRM_LOCKED = 9,
    IRM_GROUP = 10,
    IRM_UNKNOWN = 11,
    IRM_OPEN_FILE = 12,
};

// Hooks of a column whose value the caller converts (a custom column).
struct irm_hooks {
    void (*release)(uintptr_t owner1, uintptr_t owner2, void *value);
    uint32_t (*size)(uintptr_t owner1, void *value, uintptr_t scratch);
    int32_t (*before_out)(uintptr_t owner1, void *value, uintptr_t *scratch);
    uint32_t (*export_part)(uintptr_t owner1, void *value, void *buffer, uint32_t capacity, uint32_t offset,
                            uintptr_t scratch);
    int32_t (*after_out)(uintptr_t owner1, void *value, uintptr_t scratch);
    int32_t (*before_in)(uintptr_t owner1, void *value, uintptr_t *scratch);
    uint32_t (*import_part)(uintptr_t owner1, void *value, const void *data, uint32_t length, uint32_t offset,
                            uintptr_t scratch);
    int32_t (*after_in)(uintptr_t owner1, void *value, uintptr_t scratch);
};

// A column definition.
struct irmf {
    uintptr_t owner1;
    uintptr_t owner2;
    uint8_t flags;       // bit 0 custom
    uint32_t maximum;    // largest value in bytes
    uint32_t overhead;   // bytes added to each value for its header
    const irm_hooks *hooks;
};

// A column descriptor: the definition and what the manager derives from it.
struct irm_group;
struct irmcdf {
    irmf definition;
    uint8_t storage;     // bit 0 chunked, bit 1 pieces
    uint16_t chunks;     // chunks a full value needs
    irm_group *chunk_group;
};

// A column's slot in a record image: the value's length and address (for a pieces column the
// piece list's size in bytes and its address).
struct irm_value {
    uint32_t length;
    void *address;
};
// One entry of a piece list; a length of 0 ends it.
struct irm_piece {
    uint32_t length;
    void *address;
};

struct irmrh {
    irmrh *next;
    irmrh *previous;
    uint8_t status;  // bit 0 locked, bit 1 in memory
    unsigned char *image;
    int64_t position;  // first slot while swapped out; -1 none
};

struct irm_list {
    irmrh *head;
    irmrh *tail;
};

struct irm_context;
struct irm_group {
    irm_context *context;
    irm_group *next;
    uint32_t slot_size;
    int64_t fill;
    int64_t free_slots;
    irm_list locked, resident, swapped;
    uint16_t cache;
    uint16_t resident_count;
    unsigned char *own_pages;
    uint32_t own_page_count;
    uint16_t columns;
    uint32_t fixed;
    uint16_t chunked;
    irmcdf *descriptors;
};

struct irm_context {
    uint32_t error;
    unsigned char *page_map;
    uint32_t page_count;  // a million pages at most: slot positions are 32-bit words
    int file;  // descriptor, -1 until first needed
    irm_list spare;
    irm_group *groups;
    uint32_t first_free;
    hicgc services;
    char *error_text;
    char file_name[512];
    irm_group *chunk_group;
    uint64_t allocated;  // bytes of the file with space reserved (its size)
    uint64_t written;    // bytes the file was given; above them it reads as zeros
    unsigned char *map;  // a shared mapping of the file, for reads and writes in place
    uint64_t mapped;     // its size
    unsigned char *behind;   // the write-behind buffer, for bytes above `written`
    int64_t behind_at;       // the file position of its first byte; -1 while it holds none
    uint32_t behind_length;  // bytes it holds
    void *handle_blocks;     // the blocks record handles are taken from, freed with the context
    uint32_t handles_left;   // handles of the newest block not yet taken
};

irm_context *irmini(hicgc services, uint32_t *failure);
int32_t irmres(irm_context *context);
irm_group *irmgcr(irm_context *context, uint16_t cache, const irmf *columns, uint16_t count, uint32_t fixed);
int32_t irmgdr(irm_group *group);
irmrh *irmrcr(irm_group *group);
int32_t irmrrl(irm_group *group, irmrh *record);
unsigned char *irmrim(irm_group *group, irmrh *record);
unsigned char *irmrlk(irm_group *group, irmrh *record);
int32_t irmrul(irm_group *group, irmrh *record);
int32_t irmerr(irm_context *context, uint32_t *code, const char **text, const char **file_name);
void *irmget(irm_group *group, unsigned char *image, uint16_t column);
void *irmsto(irm_group *group, unsigned char *image, uint16_t column, const void *data, uint32_t size);
void *irmpce(irm_group *group, unsigned char *image, uint16_t column, uint16_t piece, uint32_t *length);
void *irmbuf(irm_group *group, unsigned char *image, uint16_t column, uint32_t size);
int32_t irmfre(irm_group *group, irmrh *record);
// A record made straight in the record buffer file from its values (one per column, in
// memory the caller keeps), for rows that arrive faster than they are used: none when the
// values do not fit one slot of a group without chunked columns, or the file fails.
irmrh *irm_create_swapped(irm_group *group, const irm_value *values);
// Hands the record buffer file what the manager holds back for it (0; -1 with code 2 when the
// write fails), so that the file itself can be read.
int32_t irm_flush(irm_context *context);
// The value slot of a column in an image.
irm_value *irm_value_slot(const irm_group *group, unsigned char *image, uint16_t column);

// The engine's use: the spare share of records over the blocks, and one block's cache size,
// from its records displayed (B) and buffered (A, 0 when not given).
int32_t ifrm_spare_share(const int32_t *displayed, const int32_t *buffered, int32_t blocks);
int32_t ifrm_cache_size(int32_t displayed, int32_t buffered, int32_t spare, int32_t buffer_records_flag);
