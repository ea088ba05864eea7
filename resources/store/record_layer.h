// Internal helpers shared by the record layer's files: type tables, field access of
// in-memory records, the record array and the handle record.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "file/page_file.h"
#include "ut_hash.h"
#include "ros.h"

namespace ros {

inline int type_index(uint32_t type) { return (int)((type & 0xFFFF) >> 11); }
inline bool is_pointer_type(uint32_t t)
{
    switch (t & 0xF800) {
    case rosTYPE_TEXTP: case rosTYPE_BINARYP: case rosTYPE_VARCHARP: case rosTYPE_DATEP: case rosTYPE_LTEXTP:
    case rosTYPE_LBINARYP: case rosTYPE_OBJP: case rosTYPE_OBJARRP: case rosTYPE_VARCBIN:
        return true;
    default:
        return false;
    }
}
inline void *get_ptr(const void *rec, int off) { void *p; std::memcpy(&p, static_cast<const uint8_t *>(rec) + off, sizeof p); return p; }
inline void set_ptr(void *rec, int off, const void *p) { std::memcpy(static_cast<uint8_t *>(rec) + off, &p, sizeof p); }
// Bytes of a text-array field: its maximum length or, when that is 0, the distance to the next
// field's offset (the record size for the last).
inline long textarr_room(const rosStrcD *bd, const rosFldD &f)
{
    if (f.fdmaxl) return f.fdmaxl;
    long next = bd->sdnbytes;
    for (int k = 0; k < bd->sdnflds; k++)
        if (bd->sdfldsP[k].fdoffs > f.fdoffs && bd->sdfldsP[k].fdoffs < next) next = bd->sdfldsP[k].fdoffs;
    return next - f.fdoffs;
}

// Entry buffer: child address, length, body of at most 2010 bytes.
struct EntryBuf {
    alignas(4) uint8_t b[MAXENTRY + 16];
};

// An entry of the descriptor cache or the named-entry table; the hash table's link word
// comes first.
struct TableEntry {
    void *link;
    int kind;
    char *name;
    int32_t value;
    void *ptr;
    TableEntry *next, *prev;
};
struct EntryTable {
    ut_hash_table *table;
    TableEntry *head;
};
EntryTable *table_make(ut_context *ctx);
TableEntry *table_find(ut_context *ctx, EntryTable *t, int kind, const char *name);
TableEntry *table_add(ut_context *ctx, EntryTable *t, int kind, const char *name, int32_t value, void *ptr);
bool table_remove(ut_context *ctx, EntryTable *t, int kind, const char *name);
void table_free(ut_context *ctx, EntryTable *t, void (*release)(ut_context *, TableEntry *));


rosRArr *array_add(roi_store *ps, rosRArr *arr, void *rec);
int32_t record_compare(ut_context *ctx, const uint8_t *key, const uint8_t *entry);
void record_keycut(ut_context *ctx, uint8_t *entry);

}  // namespace ros

// The open handle.
struct ros_store {
    ros_store *self;
    uint32_t flags;
    int32_t borrowed;
    char name[32];
    int32_t number;
    void *connection;
    roi_store *pfs;
    ros::EntryTable *cache;
    ros::EntryTable *named;
    uint32_t fetchsize;
    uint32_t arraysize;
    void *fetchcache;
    int32_t status;
    int32_t detail;
    char text[257];
    void *alloc_user;
    ros_alloc_fn alloc;
    ros_realloc_fn realloc;
    ros_free_fn free;
    ros_lock_fn lock;
    ros_lock_fn unlock;
    uint32_t user1;
    uint32_t user2;
    uint32_t file_vsn;
    uint32_t code_vsn;
    uint32_t lf_threshold;
    char last_table[80];  // the table name of the last class lookup, and its class
    int32_t last_class;
    // Database back end: the server's version word, the dialect record, the user name that
    // owner columns hold, the long-field key values (stable addresses for cached binds) and
    // the database round trips made (executes and fetches), which tests read.
    int32_t server_version;
    const void *dialect;
    char user[32];
    int32_t lf_key[3];
    rosQPred lf_preds[3][3];  // predicates of the long-field reads, deletes and whole deletes
    rosQDesc lf_qd[3];
    uint32_t round_trips;
};
