// Internal interface of the page-file back end: the page-file store record, the store
// library record with its buffer pool and shadow table, and the operations that the record
// layer, the long fields, the extension pages, the repack and the dumps use.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "quendal_limits.h"
#include "ros.h"

namespace ros {

constexpr int PAGE = 4096;
constexpr int FREESPACE = 4080;  // roiGENPAGE_FREESPACE: the entry area of a page
constexpr int MAXENTRY = 2016;
constexpr int POOLSLOTS = quendal_limits::store_pool_slots;
constexpr int SHADOWMAX = 2048;
constexpr int MAXLEVELS = 10;
constexpr int32_t CMP_INTERIOR = (int32_t)0x80000001;
constexpr int32_t CMP_PATTERN = (int32_t)0x80000002;
constexpr const char *CODE_TAG = "ROS.2020202";

// Native-order field access on unaligned bytes.
inline int32_t g32(const uint8_t *p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline void s32(uint8_t *p, int32_t v) { std::memcpy(p, &v, 4); }
inline int16_t g16(const uint8_t *p) { int16_t v; std::memcpy(&v, p, 2); return v; }
inline void s16(uint8_t *p, int16_t v) { std::memcpy(p, &v, 2); }
inline uint16_t gu16(const uint8_t *p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void su16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
inline void put_be32(uint8_t *p, uint32_t v) { p[0] = v >> 24; p[1] = v >> 16; p[2] = v >> 8; p[3] = v; }

// Page header fields of a pool page (processor order).
inline int32_t pg_addr(const uint8_t *pg) { return g32(pg); }
inline int32_t pg_child(const uint8_t *pg) { return g32(pg + 4); }
inline int pg_used(const uint8_t *pg) { return g16(pg + 8); }
inline int pg_slot(const uint8_t *pg) { return g16(pg + 10); }
inline char pg_kind(const uint8_t *pg) { return (char)pg[12]; }
inline uint8_t *pg_entries(uint8_t *pg) { return pg + 16; }
inline const uint8_t *pg_entries(const uint8_t *pg) { return pg + 16; }

// Entry fields (processor order): child address, length, body.
inline int32_t entry_child(const uint8_t *e) { return g32(e); }
inline int entry_len(const uint8_t *e) { return g16(e + 4); }
inline int entry_size(const uint8_t *e) { return (4 + entry_len(e) + 3) & ~3; }

// Header fields of the in-memory header (processor order, store number as stored).
enum {
    HDR_NEXTCLASS = 12, HDR_NEXTOBJ = 16, HDR_ALLOC = 20, HDR_FREE = 24, HDR_PAGESIZE = 28,
    HDR_KIND = 30, HDR_LEVELS = 31, HDR_NODUP = 32, HDR_LOGGING = 33, HDR_SHADOW = 34,
    HDR_PENDING = 35, HDR_BOM = 36, HDR_CHECK = 38, HDR_NUMBER = 44, HDR_TABLE = 48,
};

// The file layer: an ordinary file, the stream "CONTENTS" of a compound file, or a temporary
// file of the context (rosFATTR_TEMPORARY), whose image lives in memory under its path until
// it is deleted; files is the context's table of them, null for the other kinds.
struct File;
struct MemoryImage;
using MemoryFiles = std::unordered_map<std::string, std::shared_ptr<MemoryImage>>;
File *file_create(const char *path, bool compound, void *storage, MemoryFiles *files, int32_t *err);
File *file_open(const char *path, bool compound, void *storage, bool write, MemoryFiles *files, int32_t *err);
// Deletes a temporary file of the table; false when it holds none at the path.
bool memory_file_delete(MemoryFiles *files, const char *path);
int32_t file_read(File *f, int64_t off, void *buf, size_t n);
int32_t file_write(File *f, int64_t off, const void *buf, size_t n);
int32_t file_sync(File *f);
int32_t file_close(File *f);
int file_id(const File *f);
// A temporary file (in memory, or in its unnamed file once large).
bool file_in_memory(const File *f);
// The bytes of a temporary file still held in memory, read in place (valid until the file is
// next written or closed); null for any other file.
const uint8_t *file_image_bytes(const File *f, size_t *size);
// Makes the image size bytes long and copies in the pages given (offset and bytes, each PAGE
// long or up to size); the others must be equal already. False (and nothing done) for a file
// not held in memory.
struct ImagePage {
    int32_t offset;
    const uint8_t *bytes;
};
bool file_image_replace(File *f, size_t size, const std::vector<ImagePage> &pages);
// A temporary image in memory as it was at one moment: which image, and its count of writes
// then. Two equal versions name the same bytes; the empty version is no image's.
struct ImageVersion {
    uint64_t image = 0;
    uint64_t writes = 0;
    bool operator==(const ImageVersion &) const = default;
};
ImageVersion file_image_version(const File *f);
// Whether the page at offset at may differ from what it held at version seen: true unless
// seen is this image's and no write since touched the page.
bool file_page_written_since(const File *f, const ImageVersion &seen, size_t at);
// The size known from opening and our own writes: every search asks for it, and a stat call
// each time cost more than the search.
int64_t file_size(File *f);

struct PoolSlot {
    int32_t owner;
    int32_t hits;
    uint8_t dirty;
    uint8_t pins;
    uint8_t shadowed;
    int16_t noffs;                       // entry offsets of the page, -1 until worked out
    uint16_t offs[FREESPACE / 8 + 1];    // (cleared whenever the page may change)
    alignas(8) uint8_t page[PAGE];
};

struct ShadowEntry {
    int32_t owner;
    int32_t addr;
};

struct ShadowTable {
    int32_t count;
    int fd;
    ShadowEntry entries[SHADOWMAX];
    std::unordered_map<uint64_t, int> index;  // (owner, address) -> entry
    std::vector<int> released;                 // released entries, reused lowest first
};

// The store library record, kept in the store's slot of the context block.
struct Library {
    int32_t users;
    int32_t hand;
    bool pooled;                       // the context has a buffer pool
    PoolSlot *slots[POOLSLOTS];        // made as the pool first needs each, null until then
    ShadowTable *shadow;
    uint8_t *scratch;
    int32_t status;
    int32_t detail;
    char tempdir[129];
    std::vector<roi_store *> *stores;  // open stores of the context, to write back a victim slot
    MemoryFiles *memory;               // temporary files of the context, by path
    struct Catalogue *catalogue;       // registrations of structs in temporary stores, made once
    int8_t hint[64];                    // a guess of the slot holding a page, checked before use
};

// Every page reached looks the library up: kept where each caller can inline it.
inline Library *library(ut_context *ctx) { return ctx ? static_cast<Library *>(ctx->slot[UT_SLOT_OBJECT_STORE]) : nullptr; }
// The context's temporary-file table when the file attribute asks for one, else null.
MemoryFiles *memory_files(Library *lib, uint16_t attr);

struct CursorSlot {
    roi_store *owner;
    int32_t level;
    void *ptr;
    int32_t page[MAXLEVELS];
    int32_t off[MAXLEVELS];
};

struct ExtEntry {
    int32_t number;
    std::vector<uint8_t> bytes;
};
struct ExtBlock {
    int32_t key;
    int32_t size;
    std::vector<ExtEntry> entries;
    int32_t cursor;  // entries before the cursor
};

typedef int32_t (*compare_fn)(ut_context *, const uint8_t *, const uint8_t *);
typedef void (*split_fn)(ut_context *, uint8_t *);
typedef void (*dump_fn)(ut_context *, const uint8_t *);

}  // namespace ros

// One open page file.
struct roi_store {
    roi_store *self;
    ros::File *file;
    int32_t level;
    int32_t walk_status;
    ros::compare_fn compare;
    ros::split_fn split;
    ros::dump_fn dump;
    void *alloc_user;
    ros_alloc_fn alloc;
    ros_realloc_fn realloc;
    ros_free_fn free;
    char kind;
    uint8_t nodup;
    uint8_t mode;  // 1 reading, 3 writing, 8 closed
    uint8_t uncommitted;
    uint8_t shadowing;
    uint8_t split_at_end;
    char *path;
    ros::CursorSlot *cursors[4];
    int32_t path_page[ros::MAXLEVELS];
    int32_t path_off[ros::MAXLEVELS];
    int16_t path_index[ros::MAXLEVELS];    // the entry path_off names, counted from 0; -1 before the first
    int16_t insert_guess[ros::MAXLEVELS];  // where the key after the last insert would go, per level
    bool insert_guessed;                   // insert_guess holds the last insert's path
    uint8_t header[512];
    uint8_t *root;
    uint32_t file_vsn;
    uint32_t code_vsn;
    uint32_t lf_threshold;
    int32_t insert_status;
    uint8_t compound;
    void *storage;
    std::vector<ros::ExtBlock> *ext;  // most recently added first
    int ext_current;
    uint8_t *current;  // pool page where the last search ended
    int64_t walk_budget;  // entries a walk may still visit: a damaged tree cannot loop a scan
    int journal_fd;       // the commit journal beside the file, kept while the store is open
    bool copying;         // a commit may have left commit-pending set on disk: keep the journal
    int32_t catalogue_at;    // 1 + the catalogue state the store was last seen in, 0 none
    int32_t catalogue_from;  // the state a registration under way started from, -1 none
};

namespace ros {

// Conversion between file images and processor-order pages.
// False when a record of an 'r' page does not frame its fields.
bool convert_in(char kind, const uint8_t *file, uint8_t *mem, int n);
void convert_out(char kind, const uint8_t *mem, uint8_t *file, int n);
uint32_t packed_version(const char *tag_from_dot);

// Buffer pool and page input and output.
int find_page(ut_context *ctx, roi_store *ps, int32_t addr);
// Null when the page cannot be had; `why`, when given, then holds the store code that says why
// (a read error, a page that is not what its place says, no slot for it).
uint8_t *get_page(ut_context *ctx, roi_store *ps, int32_t addr, char kind, int32_t *why = nullptr);
int choose_slot(ut_context *ctx, roi_store *ps);
uint8_t *new_raw_page(ut_context *ctx, roi_store *ps, int32_t addr, char mode);
uint8_t *get_raw_page(ut_context *ctx, roi_store *ps, int32_t addr, char mode);
int32_t free_raw_page(ut_context *ctx, roi_store *ps, int32_t addr);
void mark_dirty(ut_context *ctx, uint8_t *page);
inline PoolSlot *slot_of(Library *lib, const uint8_t *page)
{
    const int s = pg_slot(page);
    return (s >= 0 && s < POOLSLOTS && lib->slots[s]) ? lib->slots[s] : nullptr;
}
void note_insert(ut_context *ctx, uint8_t *page, int at, int size);
void pin(ut_context *ctx, uint8_t *page);
void unpin(ut_context *ctx, uint8_t *page);
void release_slot(ut_context *ctx, uint8_t *page);
int32_t flush_store(ut_context *ctx, roi_store *ps);
void forget_store(ut_context *ctx, roi_store *ps);
void drop_shadow(ut_context *ctx, roi_store *ps);
int32_t read_page(ut_context *ctx, roi_store *ps, int32_t addr, char kind, uint8_t *buf, int n);
int32_t write_page(ut_context *ctx, roi_store *ps, int32_t addr, char kind, const uint8_t *buf, int n,
                   bool shadowed);
inline bool shadows(const roi_store *ps) { return ps->shadowing && ps->mode == 3; }
int32_t commit_copy_back(ut_context *ctx, roi_store *ps);
int32_t make_shadow_table(ut_context *ctx);
void free_shadow_table(ut_context *ctx);
int32_t recover_commit(ut_context *ctx, roi_store *ps);
std::string journal_path(const char *path);
void close_journal(roi_store *ps);

// Store operations.
roi_store *roiopn(ut_context *ctx, void *storage, const char *path, const char *kind, const char *creator,
                  uint16_t attr, const char *mode, const char *shadow, void *user, ros_alloc_fn a,
                  ros_realloc_fn r, ros_free_fn f);
int32_t roicre3(ut_context *ctx, void *storage, const char *path, const char *kind, const char *creator,
                uint16_t attr, int selector, int nodup, int shadow, int logging, int32_t number);
int32_t roifrc(ut_context *ctx, roi_store *ps);
int32_t roirll(ut_context *ctx, roi_store *ps);
int32_t roinid(ut_context *ctx, roi_store *ps);
void *store_alloc(roi_store *ps, size_t n);
void store_free(roi_store *ps, void *p);

// Index operations.
int32_t search(ut_context *ctx, roi_store *ps, const uint8_t *key, bool stop_at_equal, bool guessed = false);
uint8_t *find_equal(ut_context *ctx, roi_store *ps, const uint8_t *key);
uint8_t *find_at_or_after(ut_context *ctx, roi_store *ps, const uint8_t *key);
uint8_t *next_entry(ut_context *ctx, roi_store *ps);
uint8_t *next_leaf_entry(ut_context *ctx, roi_store *ps);
int32_t delete_one(ut_context *ctx, roi_store *ps, const uint8_t *key);
int32_t delete_all(ut_context *ctx, roi_store *ps, const uint8_t *key);
int32_t page_alloc(ut_context *ctx, roi_store *ps);
int32_t page_free(ut_context *ctx, roi_store *ps, uint8_t *page);

// The struct catalogue of temporary stores (struct_catalogue.cpp): a registration that takes
// a temporary store from a state seen before to one seen before is made by copying that
// state. catalogue_take restores the state and answers true when it could; otherwise the
// caller registers and then tells catalogue_note whether the registration succeeded.
bool catalogue_take(ut_context *ctx, roi_store *ps, const std::string &registration);
void catalogue_note(ut_context *ctx, roi_store *ps, const std::string &registration, bool made);
void catalogue_free(Library *lib);

// Trace output helpers.
void tracef(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ros
