// The open resource file as the library's own files see it: the file record, its store
// record, directory entries and name-table blocks, and the directory and name-table calls
// that resources and node-tree streams use.
#pragma once

#include "rem_internal.h"

struct roi_store;

struct rem_dir_entry {
    rem_dir_entry *next;
    char name[32];
    char type[32];
    char description[80];
    int32_t content_lf;
    int32_t string_group;
    int32_t string_count;
};

struct rem_name_block {
    rem_name_block *next;
    int32_t used;
    char slots[128][32];
};

struct rem_name_ref {
    rem_name_ref *next;
    int32_t number;
};

struct rem_store_record {
    char *path;
    int32_t write_mode;
    char tag[8];
    uint32_t fields[10];
    uint16_t field_count;
    char description[256];
    char language[4];
    roi_store *store;
    uint8_t read_class;
    uint8_t write_class;
};

struct rem_resource_file {
    rem_resource_file *next;
    rem_resource_file *prev;
    rem_store_record store;
    int32_t write_mode;
    int32_t new_file;
    rem_name_block *first_names;
    rem_name_block *last_names;
    int32_t name_count;
    int32_t next_group;
    rem_name_ref *name_buckets[43];
    rem_dir_entry *buckets[101];
    int32_t entry_count;
    int32_t directory_lf;
    int32_t names_lf;
};

// A copy of a path from the memory manager; null when it has none.
char *rem_path_copy(ut_context *ctx, const char *path);
// Reopens the store under the file's current path after a rename or copy; false when it would
// not.
bool rem_file_reopen(ut_context *ctx, rem_resource_file *f, int32_t shared);

rem_dir_entry *rem_dir_find(rem_resource_file *f, const char *name, const char *type);
void rem_dir_insert(rem_resource_file *f, rem_dir_entry *e);
void rem_dir_remove(rem_resource_file *f, rem_dir_entry *e);
// The number of a member name in the file's name table, adding it when new; -1 on failure.
int32_t rem_name_number(ut_context *ctx, rem_resource_file *f, const char *name);
const char *rem_name_text(rem_resource_file *f, int32_t number);

// A text of a string table, or 20000 (reported only when `report` is set) when it is missing.
int32_t rem_string_get(ut_context *ctx, rem_resource_file *f, int32_t cls, uint32_t group, uint32_t number,
                       ut_tkstring *text, bool report);
// The texts of a resource's string group as the node-tree reader takes them, at most 100 held
// at a time, in ascending string number from the file's read table.
struct rem_string_batch {
    void *held = nullptr;  // the fetched records
    long count = 0;        // how many of them belong to the group
    long index = 0;        // the next record to take
    uint32_t group = 0;
    uint32_t strings = 0;  // the group's string count
};
// Fetches the first records of the group: 0, or 1 when nothing could be had.
int32_t rem_batch_first(ut_context *ctx, rem_resource_file *f, uint32_t group, uint32_t strings,
                        rem_string_batch &b);
// The text of string `number` when the batch holds it next (fetching the next records when the
// held ones are used up): 0, 1 when the batch does not have it, 1000 when the copy cannot be
// had. `ended` is set when the batch has nothing left.
int32_t rem_batch_take(ut_context *ctx, rem_resource_file *f, rem_string_batch &b, uint32_t number,
                       ut_tkstring *text, bool &ended);
void rem_batch_free(ut_context *ctx, rem_resource_file *f, rem_string_batch &b);
// Inserts texts numbered from `first` of a string group into the file's write table in one
// call: 0 or 20000.
int32_t rem_string_insert(ut_context *ctx, rem_resource_file *f, uint32_t group, uint32_t first,
                          const ut_tkstring *texts, int32_t count);

// Deletes every text of a string group from the file's write table; 0 or 20000.
int32_t rem_string_delete_group(ut_context *ctx, rem_resource_file *f, uint32_t group);
