// The data cache: an indexed record store in two temporary files (records and blobs in a
// data file, index nodes in an index file), both views of one page pool. The report engine
// fetches each query's rows into a thread of a cache once and walks them record by record
// or group by group at each break level, through B-tree, sequential or dynamic-break
// indexes and cursors. See README beside this header for the design.
#pragma once

#include "ca_context.h"
#include "ca_list.h"
#include "sosd/sca_fview.h"

#ifdef __cplusplus
extern "C" {
#endif

// Reported when an allocation made for the cache returns null.
#define CADC_ERR_MEMORY 0x102A0010u
// Has the same value as CAV_ERR_NO_RUN in ca_vm.h, so the number alone does not tell which part
// reported it. Creation uses it for a thread without an index array and for a file that did not
// open and left no code in the context.
#define CADC_ERR_MISSING 0x102A0015u
// A thread descriptor without its column array or with a null entry in it, or a key column bound
// to no column.
#define CADC_ERR_NO_COLUMN 0x102A0016u
#define CADC_ERR_THREAD 0x10062006u
#define CADC_ERR_INDEX 0x10062007u
#define CADC_ERR_EMPTY 0x10062008u
// The key columns of one level are too long together: key space, CADC_ENTRY and CADC_NODE_HEADER
// must not pass 65535 bytes.
#define CADC_ERR_ENTRY_SIZE 0x10062009u
#define CADC_ERR_KIND 0x1006200Au
#define CADC_ERR_NOT_BTREE 0x1006200Bu
#define CADC_ERR_NO_GROUP 0x1006200Cu
#define CADC_ERR_NO_REM 0x1006200Eu
#define CADC_ERR_BLOB 0x1006200Fu

// All bits set, so memset with 0xff fills an array with it. Zero cannot mean absent, because the
// first B-tree root lies at position 0.
enum { CADC_NONE = 0xFFFFFFFFu };
// The numbers have a gap: build_index refuses 2, like any other value not listed, with
// CADC_ERR_KIND.
enum { CADC_RANDOM = 0, CADC_SEQNTL = 1, CADC_DYNBRK = 3 };
enum { CADC_ASCENDING = 19, CADC_DESCENDING = 54 };
// Of these, CADC_CHAR and CADC_LONG_CHAR need one more byte for a terminator; see cadxctrmlen.
enum { CADC_CHAR = 1, CADC_NUMBER = 2, CADC_INTEGER = 3, CADC_STRING = 5, CADC_LONG_CHAR = 8,
       CADC_DATE = 12 };
// An entry costs CADC_ENTRY bytes on top of its key space, and a node loses CADC_NODE_HEADER bytes
// before its first entry.
enum { CADC_NODE_HEADER = 56, CADC_ENTRY = 20, CADC_LONG_PIECE = 10240 };

// A column binding: the caller's record for one column (the report engine's run-time
// column carries these fields). For a long column `value` is its memory segment.
typedef struct cadc_column {
    uint8_t type;
    const char *name;
    // Read at creation to size key buffers, nodes and the record buffer. Raising it later would
    // leave them all too short.
    uint32_t max_length;
    void *value;
    uint32_t value_length;
    int8_t indicator;
    uint32_t loaded;
    // Nonzero on one column is enough to give the whole thread records of variable size.
    uint32_t is_long;
    uint32_t value_position;
} cadc_column;

// One key column: the column it is bound to, a value with its length, and its place in the index.
// In the sets that build_index makes, val has max_length + 1 bytes.
typedef struct cadcbva {
    cadc_column *column;
    unsigned char *val;
    // Starts at the column's max_length in an index's own key and at 0 in the copies made for
    // sequential and dynamic-break indexes.
    uint32_t len;
    uint16_t order;
    uint16_t zqntyp;
    // Counted from 0. The highest level among the key columns sets the level count of the index,
    // so a skipped number makes a level without columns.
    uint16_t level;
    // Should be the same for all key columns of a level, as the index keeps one word a level.
    uint16_t level_word;
    uint32_t set;
    uint32_t wildcard;
    uint32_t caller_word;
    int8_t valnul;
} cadcbva;

// numbva counts the elements of bva and numlevsize those of levsize.
typedef struct cadckey {
    uint16_t numbva;
    uint16_t numlevsize;
    cadcbva *bva;
    // The node size of each level in bytes, read from the templates, so a change to a template's
    // size must be repeated here.
    uint16_t *levsize;
} cadckey;

typedef struct cadc_index {
    // The sum of max_length over the key columns of each level, before the 8 bytes a column that
    // the key space adds.
    uint16_t *level_key_bytes;
    uint16_t *level_key_columns;
    // Where this index's run of level_count + 1 slots begins among the thread's links.
    uint16_t first_link_slot;
    uint16_t level_count;
    unsigned char *templates;  // level_count headers of 56 bytes
    cadcbva *key_columns;
    cadckey *key;
    uint16_t key_column_count;
    uint16_t kind;
    // Cursors in this list belong to it and are released with the index; they must not be on the
    // cache's chain as well.
    ca_list *free_cursors;
    // B-tree
    uint32_t *level_words;
    // Position of the level 0 root in the index file, written as an empty node at creation.
    uint32_t root;
    // sequential
    cadckey *head_key;
    // One element a level in each array, CADC_NONE at creation.
    uint32_t *head_nodes, *head_entries;
    uint16_t head_levels;
    // Like head_key, a separate copy of the index key with its own lengths, which start at 0.
    cadckey *last_key;
    uint32_t *current_nodes, *current_entries;
    uint16_t current_levels;
    // dynamic break
    cadckey *read_key;
    // One element for each column of the thread, null where no key column is bound to it. The
    // others point into read_key->bva, so read_key must not be replaced or released while the map
    // is in use.
    cadcbva **column_map;
} cadc_index;

// Three 32-bit and two 16-bit fields make 16 bytes, the same as the header array that cadcdrbv
// takes.
typedef struct cadc_record_header {
    uint32_t size;
    uint32_t previous;
    uint32_t next;
    uint16_t status;
    uint16_t level_word;
} cadc_record_header;

typedef struct cadc_thread {
    // Both are CADC_NONE in a new thread.
    uint32_t first_record, last_record;
    uint16_t column_count;
    // Can be 0 although the descriptor asked for indexes, if its first one had no key columns.
    uint16_t index_count;
    uint16_t link_slot_count;
    // One element an index, unlike level_words of cadc_index, which has one a level.
    uint16_t *level_words;
    cadc_index *indexes;
    cadc_record_header header;
    uint32_t value_bytes;
    // link_slot_count elements, shared out among the indexes by first_link_slot; a thread without
    // indexes still has one allocated.
    uint32_t *links;
    // The array belongs to the thread, the column records to the caller.
    cadc_column **columns;
    uint32_t blob_flag;
    uint32_t record_count;
    // The sum over the columns of max_length, terminator and 5 bytes. It is filled in for variable
    // threads too, so test fixed_size before relying on it as a record size.
    uint32_t fixed_budget;
    uint32_t fixed_size;
} cadc_thread;

typedef struct cadc_cursor cadc_cursor;

// Starts out zeroed, and release depends on that: a null pointer here means the part was never
// made.
typedef struct cadc_file {
    ca_context *context;
    // The same as context when the creator passes none. It is used when the key columns of an
    // index are released.
    ca_context *owner;
    // Borrowed from the creator and needed until both views are closed.
    ca_page_pool *pool;
    ca_file_view *data_view;
    ca_file_view *index_view;
    uint32_t reserved;
    uint32_t data_end;
    // Where the next node goes in the index file; it grows by the size of each B-tree root at
    // creation.
    uint32_t index_end;
    cadc_thread *threads;
    // node_a and node_b each have largest_node bytes, enough for a node of any level of any index
    // in this cache.
    unsigned char *node_a;
    unsigned char *node_b;
    uint16_t thread_count;
    uint16_t largest_node;
    // Head of the list linked through chain; cursors still on it are released with the cache.
    cadc_cursor *cursors;
    unsigned char *record_buffer;
    // The largest budget among the threads of fixed record size, or 0 without a buffer. Records of
    // the other threads can be longer than this.
    uint32_t record_buffer_size;
    // The code of a store that failed part way: the indexes may then name a record that
    // was never written, so every later store is refused with it.
    uint32_t failed;
} cadc_file;

// Owns its key, seq_nodes and seq_entries, which are freed with it; cache points back to the owner
// and is not released.
struct cadc_cursor {
    cadc_file *cache;
    uint16_t thread;
    // Signed, as in cadcfginf, where a negative index asks for the thread without one.
    int16_t index;
    int32_t fetched;
    uint32_t group_count;
    uint32_t current;
    uint32_t next;
    uint32_t previous_next;
    cadckey *key;
    cadc_cursor *chain;
    // state (index cursors)
    uint32_t start;
    uint32_t last_read;
    uint32_t state_next;
    uint16_t seq_levels;
    uint32_t *seq_nodes;
    uint32_t *seq_entries;
};

typedef struct cadc_index_descriptor {
    uint16_t kind;
    // Not read when an index is built; the levels of the key columns decide.
    uint16_t level_count;
    uint16_t key_column_count;
    cadcbva *key_columns;
    uint32_t reserved;
} cadc_index_descriptor;

// Without a kind, so cadcfcreate makes every such index a B-tree.
typedef struct cadc_old_index_descriptor {
    uint16_t level_count;
    uint16_t key_column_count;
    cadcbva *key_columns;
    uint32_t reserved;
} cadc_old_index_descriptor;

// `indexes` points at cadc_index_descriptor (cadcftcreate) or cadc_old_index_descriptor
// (cadcfcreate) entries.
typedef struct cadc_thread_descriptor {
    uint16_t column_count;
    uint16_t index_count;
    cadc_column **columns;
    // Must not be null even if index_count is 0, and for cadcfcreate it must then still point at
    // one readable entry. The type is void, so nothing stops the wrong descriptor from being
    // passed to either function.
    const void *indexes;
} cadc_thread_descriptor;

// Carries its cache along, so cadcdcload needs no other argument.
typedef struct cadc_value_descriptor {
    cadc_file *cache;
    cadc_column *column;
    uint32_t loaded;
    uint32_t value_position;
    uint32_t value_length;
    int8_t indicator;
} cadc_value_descriptor;

// Model (creation, release, level map).
uint32_t cadcftcreate(ca_context *context, ca_context *owner, ca_page_pool *pool, const char *data_prefix,
                      const char *index_prefix, uint16_t thread_count, const cadc_thread_descriptor *threads,
                      cadc_file **out);
uint32_t cadcfcreate(ca_context *context, ca_context *owner, ca_page_pool *pool, const char *data_prefix,
                     const char *index_prefix, uint16_t thread_count, const cadc_thread_descriptor *threads,
                     cadc_file **out);
// Accepts null, which is what creation with no threads hands out.
uint32_t cadcfdestroy(cadc_file *cache);
// *array is a new allocation that the caller has to free; on failure neither *count nor *array is
// set.
uint32_t cadcfginf(cadc_file *cache, uint16_t thread, int16_t index, uint16_t *count, uint16_t **array);
uint32_t cadxctrmlen(const cadc_column *column);

// Keys.
uint32_t cadckncpy(cadc_file *cache, const cadckey *key, cadckey **out);
// The model passes 1 for release_key, since its keys are allocations of their own that nothing
// else there frees.
uint32_t cadcfrky(cadc_file *cache, cadckey *key, uint32_t release_key);
// Takes two contexts of the same type, owner first, so swapped arguments would compile unnoticed.
uint32_t cadcfrbv(ca_context *owner, ca_context *context, cadcbva *columns, uint16_t count);
uint32_t cadckpsflk(const cadckey *key, uint16_t level, uint32_t *size);
// No capacity is passed, so the destination must be large enough beforehand.
uint32_t cadckcflkval(cadc_file *cache, const cadckey *key, uint16_t level, unsigned char *destination);
uint32_t cadckszflk(const unsigned char *packed, uint16_t count, uint32_t *size);
uint32_t cadckcvp(const unsigned char *packed, uint16_t column, uint16_t count, const unsigned char **out);
uint32_t cadckgt(cadc_file *cache, const unsigned char *node, uint16_t entry, cadcbva *columns, uint32_t *size);
uint32_t cadckcl(cadc_file *cache, const unsigned char *node, cadcbva *columns);
uint32_t cadckgls(const cadckey *key, uint16_t level, uint32_t *set);
uint32_t cadckcmp(cadc_file *cache, const cadckey *key, uint16_t level, uint16_t count,
                  const unsigned char *packed, int16_t *result);
uint32_t cadckcbva(cadc_file *cache, const cadc_index *index, const cadckey *a, const cadckey *b, uint16_t from,
                   uint16_t to, uint32_t *changed, uint16_t *level);
uint32_t cadcbcbvcl(cadc_file *cache, const cadc_index *index, const cadckey *key, uint16_t from, uint16_t to,
                    uint32_t *changed, uint16_t *level);
uint32_t cadcbbv2bv(cadc_file *cache, const cadc_index *index, const cadckey *source, cadckey *target,
                    uint16_t from, uint16_t to);

// B-tree indexes.
uint32_t cadcksrc(cadc_file *cache, const cadckey *key, int16_t *position, uint32_t *empty);
uint32_t cadckfnd(cadc_file *cache, const cadckey *key, uint32_t root, uint32_t exact, uint32_t *count,
                  uint32_t *position);
uint32_t cadckins(cadc_file *cache, cadckey *key, cadc_thread *thread, cadc_index *index, uint32_t *child,
                  uint32_t *next_root, int32_t *status);
uint32_t cadckzdrc(cadc_file *cache, cadc_thread *thread, unsigned char *node, uint16_t entry, uint16_t slot);
void cadckcpy(unsigned char *target, const unsigned char *source, uint16_t target_entry, uint16_t source_entry);
void cadckdel(unsigned char *target, const unsigned char *source, uint16_t entry);
uint32_t cadckrep(cadc_file *cache, unsigned char *target, const unsigned char *source, uint16_t entry,
                  const cadckey *key);
uint32_t cadcmpksrch(cadc_file *cache, uint16_t thread, int16_t index, cadckey *key, int32_t *status);
uint32_t cadcmbcnt(cadc_file *cache, cadc_cursor *cursor, uint16_t level, int32_t *count);

// Records.
uint32_t cadcmrstr(cadc_file *cache, uint16_t thread, const uint16_t *level_words, uint32_t store,
                   uint32_t *position);
uint32_t cadcdstr(cadc_file *cache, cadc_thread *thread);
uint32_t cadcdrd(cadc_file *cache, cadc_thread *thread, uint32_t position);
// header must have room for 16 bytes, the size of a cadc_record_header.
uint32_t cadcdrbv(cadc_file *cache, cadc_thread *thread, cadcbva **columns, uint32_t position,
                  unsigned char header[16]);
uint32_t cadcdupd(cadc_file *cache, cadc_thread *thread, uint32_t position);
uint32_t cadcdscds(cadc_file *cache, cadc_column *column, cadc_value_descriptor *out);
uint32_t cadcdcload(cadc_value_descriptor *descriptor);
uint32_t cadcmgrst(cadc_file *cache, cadc_cursor *cursor, uint16_t *status);
uint32_t cadcmsrst(cadc_file *cache, cadc_cursor *cursor, uint16_t status);

// Sequential and dynamic-break indexes.
uint32_t cadcsikys(cadc_file *cache, cadc_thread *thread, cadc_index *index);
uint32_t cadcslcur(cadc_file *cache, cadc_thread *thread, cadc_index *index, uint16_t level, uint32_t *flag);
uint32_t cadcslnew(cadc_file *cache, cadc_thread *thread, cadc_index *index, uint16_t level);
uint32_t cadcslapp(cadc_file *cache, cadc_thread *thread, cadc_index *index, uint16_t level);
uint32_t cadcslemp(cadc_file *cache, cadc_thread *thread, cadc_index *index, uint16_t level, uint32_t *flag);
uint32_t cadcslhemp(cadc_file *cache, cadc_index *index, uint16_t level, uint32_t *flag);
uint32_t cadcstsrch(cadc_file *cache, cadc_cursor *cursor, uint16_t target, uint16_t level, uint32_t word,
                    uint16_t mode, uint32_t start, int32_t *status);
uint32_t cadcbtsrch(cadc_file *cache, cadc_cursor *cursor, uint16_t level, uint16_t mode, int32_t *status);

// Cursors.
uint32_t cadcfnwcurs(cadc_file *cache, const cadckey *key, uint16_t thread, int16_t index, int32_t fetched,
                     int32_t next, cadc_cursor **out);
uint32_t cadcffrcurs(cadc_file *cache, cadc_cursor *cursor);
uint32_t cadcfcpcurs(cadc_file *cache, cadc_cursor *cursor, cadc_cursor **out);
uint32_t cadcmrnxt(cadc_file *cache, cadc_cursor *cursor, uint8_t level, uint8_t *end);
uint32_t cadcmrrd(cadc_file *cache, cadc_cursor *cursor, uint8_t level, uint8_t *status);
uint32_t cadcmksrch(cadc_file *cache, cadc_cursor *cursor, uint16_t level, uint16_t mode, int32_t *status);
uint32_t cadcmrdel(cadc_file *cache, cadc_cursor *cursor);
uint32_t cadcmkdel(cadc_file *cache, cadc_cursor *cursor, uint16_t level, uint32_t *found);

// Blobs.
uint32_t cadcmsfpblb(cadc_file *cache, const void *data, uint32_t length, uint32_t *position);
uint32_t cadcmrfpblb(cadc_file *cache, uint32_t position, void **blob, uint32_t *length);
uint32_t cadckfblb(cadc_file *cache, cadc_cursor *cursor, uint16_t n, cadcbva *columns, const uint32_t *values,
                   uint32_t *position);
uint32_t cadcmsblb(cadc_file *cache, cadc_cursor *cursor, uint16_t thread, int16_t index, uint16_t n,
                   cadcbva *columns, const uint32_t *values, const void *data, uint32_t length,
                   cadc_cursor **out);
uint32_t cadcmrblb(cadc_file *cache, cadc_cursor *cursor, uint16_t n, cadcbva *columns, const uint32_t *values,
                   void **blob);

// Dumps.
void cadcpacmp(cadc_file *cache, ca_buffered_file *out);
void cadcpthdd(cadc_file *cache, cadc_thread *thread, uint16_t number, ca_buffered_file *out);
void cadcpdidx(cadc_file *cache, cadc_index *index, uint16_t number, uint16_t thread, ca_buffered_file *out);
void cadcpcolh(cadc_file *cache, const cadc_column *column, ca_buffered_file *out);
void cadcpgoal(cadc_file *cache, const cadckey *key, ca_buffered_file *out);
void cadcpbva(cadc_file *cache, const cadcbva *column, ca_buffered_file *out);
// The destination comes without a size, so the caller has to provide enough room for the printed
// value.
void cadcpval(cadc_file *cache, char *destination, const unsigned char *value, uint32_t length, uint16_t type,
              int8_t indicator);
uint32_t cadcpidx(cadc_file *cache, uint16_t limit, uint16_t thread, uint16_t index, ca_buffered_file *out);
uint32_t cadcpbrt(cadc_file *cache, uint16_t limit, uint32_t root, ca_buffered_file *out);

// Loading a stored long value into memory reached through a heap record (sosd/sca_env.h).
struct ca_heap_record;
// The descriptor is const here, whereas cadcdcload takes one it may change.
uint32_t scadcdoleload(const cadc_value_descriptor *value, struct ca_heap_record *heap, void *destination,
                       uint32_t offset, uint32_t count);

#ifdef __cplusplus
}
#endif
