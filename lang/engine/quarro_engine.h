// The Quarro engine base: memory pools and mark heaps, image buffers and paged parts,
// messages and the internal-check exit, tree access, node lists, symbol tables, library
// units with their images, handler and instance tables and the SQL text rebuilder. The
// runtime (sulvane) and the compiler (lurvick) both link it; the host reaches it only
// through a runtime session that carries the host's system operations table.
#pragma once

#include <bit>
#include <stddef.h>
#include <stdint.h>

struct ls_env;
struct ls_handle;
struct ls_msgfile;

struct runtime_session;
struct library_unit;
struct symbol_table;
struct bam_buffer;
struct execution_record;

// ---- The host's system operations table (42 places; empty places are null)

struct qro_image_reader {
    const uint8_t *begin;   // first byte of the image
    const uint8_t *cursor;  // next byte to read
    const uint8_t *end;     // one past the last byte the caller vouches for (null: the
                            // image's own total-length word bounds it)
};

// A host variable whose NUMBER value the host keeps in place, read without describing and
// reading it through the table each time: `read` copies the value, its length byte first, into
// `value` (room for 22 bytes) or says it is null, and answers 0; any other answer sends this
// read the general way. `store` (may be null) puts the value straight into the room of an
// unconstrained NUMBER variable (24 bytes: the 16-bit indicator, then the value, length byte
// first) as evnsto stores it there, and answers 0, for a null (indicator -1, nothing else
// written) or a value in packed form (indicator 0, the value's own bytes and no more); for
// any other it answers nonzero with the room untouched, and the read goes the general way.
// The reader holds while *generation keeps `generation_value`: the host changes the word
// whenever the variable may stop being where, or what, it was.
struct qro_number_reader {
    int32_t (*read)(const void *handle, uint8_t *value, bool *null) = nullptr;
    int32_t (*store)(const void *handle, uint8_t *room) = nullptr;
    const void *handle = nullptr;
    const uint32_t *generation = nullptr;
    uint32_t generation_value = 0;
};

struct system_operations_table {
    void *place1, *place2;
    void *(*allocate)(runtime_session *, void *host, uint32_t length, int32_t zero, int32_t tag);  // 3
    const char *(*option)(runtime_session *, void *host);                                           // 4
    void *place5;
    int32_t (*free)(runtime_session *, void *host, void *p, uint32_t length, int32_t zero, int32_t tag);  // 6
    uint32_t (*current_connection)(runtime_session *, void *host);                                   // 7
    int32_t (*cursor_cache_size)(runtime_session *, void *host);                                     // 8
    int32_t (*old_load_unit)(runtime_session *, void *host, qro_image_reader *, const char *database,
                             const char *owner, const char *name, int32_t name_type);                // 9
    int32_t (*source_reader)(runtime_session *, void *host);                                       // 10
    void *place11;
    int32_t (*message)(runtime_session *, void *host, int32_t number, int32_t kind, int32_t line,
                       int32_t column, const char *text);                                            // 12
    int32_t (*statement_hook)(runtime_session *, void *host, execution_record *);                   // 13
    int32_t *(*interrupt_word)(runtime_session *, void *host);                                       // 14
    int32_t (*interrupt)(runtime_session *, void *host, int32_t *word);                             // 15
    int32_t (*store_unit)(runtime_session *, void *host, bam_buffer *, int32_t code, void *a, void *b,
                          const char *name);                                                         // 16
    void *(*reallocate)(runtime_session *, void *host, void *p, uint32_t old_length, uint32_t new_length,
                        int32_t zero, int32_t tag);                                                  // 17
    void *place18, *place19, *place20;
    int32_t (*describe_variable)(runtime_session *, void *host, int32_t number, int32_t *datatype,
                                 int32_t *value);                                                    // 21
    int32_t (*bind_usage)(runtime_session *, void *host, int32_t number, int32_t usage);             // 22
    int32_t (*read_variable)(runtime_session *, void *host, int32_t number, void **value,
                             int32_t *length, int16_t **indicator);                                  // 23
    int32_t (*write_variable)(runtime_session *, void *host, int32_t number, const void *value,
                              int32_t length, int16_t *indicator);                                   // 24
    int32_t (*open_cursor)(runtime_session *, void *host, uint32_t connection, uint32_t *cursor);   // 25
    int32_t (*close_cursor)(runtime_session *, void *host, uint32_t connection, uint32_t cursor);   // 26
    int32_t (*parse)(runtime_session *, void *host, uint32_t connection, uint32_t cursor, const char *text,
                     int32_t length);                                                                // 27
    int32_t (*execute)(runtime_session *, void *host, uint32_t connection, uint32_t cursor,
                       void *statement_cursor, int32_t binds);                                       // 28
    int32_t (*fetch)(runtime_session *, void *host, uint32_t connection, uint32_t cursor, int32_t rows,
                     void *statement_cursor, int32_t defines);                                       // 29
    // Describes select-list position `position` (from 1) of a parsed query: its size, the
    // database's type code (its low byte is the code), name (room for *name_length bytes in,
    // the length out), display size, precision, scale and nullable flag. 0, 1007 past the last
    // position, or the database's error number.
    int32_t (*describe_column)(runtime_session *, void *host, uint32_t connection, uint32_t cursor, int32_t position,
                               uint16_t *size, void *, void *, int16_t *type, char *name, uint16_t *name_length,
                               uint16_t *display_size, uint8_t *precision, int8_t *scale, uint8_t *nullable);  // 30
    int32_t (*error_text)(runtime_session *, void *host, uint32_t connection, char *buffer, int32_t size);  // 31
    void *(*status)(runtime_session *, void *host, uint32_t connection);                             // 32
    // Nonzero when the host takes a fetch straight into its bind variables: it gives a define
    // item's room at define time and stores it back after each fetch. Without it (or on 0) a
    // SELECT or FETCH INTO a host variable goes through a frame slot and the write entry.
    int32_t (*fetches_into_variables)(runtime_session *, void *host);                                // 33
    void *place34, *place35, *place36;
    int32_t (*extended_describe_variable)(runtime_session *, void *host, int32_t number, int32_t *type,
                                          int32_t *max_length, int32_t *flag, int32_t *further);     // 37
    void *(*builtin)(runtime_session *, void *host, execution_record *, int32_t number);             // 38
    int32_t (*load_unit)(runtime_session *, void *host, qro_image_reader *, const char *database,
                         const char *owner, const char *name, int32_t name_type,
                         library_unit **start_unit);                                                 // 39
    uint32_t (*unit_value)(runtime_session *, const char *name);                                     // 40
    int32_t (*checked_write_variable)(runtime_session *, void *host, int32_t number, const void *value,
                                      int32_t length, int16_t *indicator);                           // 41
    // A reader of variable `number` (0), or nonzero when it has none; either way the reader's
    // generation says how long the answer holds (null: ask again next time).
    int32_t (*number_reader)(runtime_session *, void *host, int32_t number, qro_number_reader *reader);  // 42
    // The lines statement_hook is called at: bit (line & 7) of byte line / 8, none at or past
    // statement_line_count; null: every line. A run stays on its fast path between them.
    const uint8_t *statement_lines;
    uint32_t statement_line_count;
    // Called as code calls into another unit, with the unit called (null: no calls reported).
    int32_t (*unit_call)(runtime_session *, void *host, library_unit *unit);
};

// ---- Pools and mark heaps

struct hep_mark;
struct hep_block;

struct mark_heap {
    int32_t initial_size;
    int32_t growth_size;
    hep_block *block;    // newest block
    hep_mark *mark;      // newest mark
    uint8_t *free_ptr;   // next free byte of the newest block
};

struct hep_block {
    hep_block *previous;
    uint8_t *end_of_use;  // free pointer when a newer block was started
    int32_t size;         // header included
};

struct hep_object;

struct hep_mark {
    hep_mark *previous;
    hep_object *objects;  // list head: the second word of every owner record
    mark_heap *heap;
};

struct hep_object {
    void *owner;         // mark or owner record; null for kind 3
    hep_object *next;
};

// Bytes of the headers in this 64-bit build; heap carving keeps 8-byte alignment so that the
// pointers records hold stay aligned.
enum : uint32_t {
    HEP_BLOCK_HEADER = (sizeof(hep_block) + 7) & ~7u,
    HEP_OBJECT_HEADER = sizeof(hep_object),
    HEP_MARK_SIZE = sizeof(hep_mark),
};

void *pmpalc(runtime_session *, uint32_t length, int32_t tag);
int32_t pmpfre(runtime_session *, void *p, uint32_t length, int32_t tag);
void *pmprlc(runtime_session *, void *p, uint32_t old_length, uint32_t new_length, int32_t tag);
void hepcre(runtime_session *, mark_heap *, int32_t initial_size, int32_t growth_size);
mark_heap *phpcre(runtime_session *, int32_t initial_size, int32_t growth_size);
void *hepgro(runtime_session *, mark_heap *, uint32_t length);
hep_mark *hepmar(runtime_session *, mark_heap *);
void *hepnew(runtime_session *, mark_heap *, uint32_t length, int32_t kind, void *owner = nullptr);
void *heprlc(runtime_session *, mark_heap *, void *object, uint32_t old_length, uint32_t new_length);
int32_t hepfre(runtime_session *, mark_heap *, void *object);
void heprel(runtime_session *, mark_heap *, hep_mark *mark);
void hep_release_keep(runtime_session *, mark_heap *, hep_mark *mark);
void hepdes(runtime_session *, mark_heap *);

// ---- Image buffers, flat parts and paged parts

enum : uint8_t { PART_SIZE_MASK = 0x0F, PART_IN_PLACE = 0x10 };
enum : uint32_t { BPH_PAGE = 256, BPH_TABLE_BLOCK = 32 };

struct bam_buffer {
    uint8_t *start;
    uint8_t *write;
    uint32_t capacity;
    uint32_t length;  // high water
    uint8_t flags;    // PART_IN_PLACE: the bytes are not the buffer's
};

struct flat_part {
    uint8_t *data;
    uint8_t *data2;
    uint32_t capacity;
    int32_t length;
    uint8_t flags;
};

struct paged_text_index;

struct paged_part {
    uint8_t **pages;
    mark_heap *heap;
    uint32_t length;
    uint32_t write;
    uint8_t flags;
    // A texts part only: the hash index that bpa_intern_text keeps over the part's entries,
    // taken from the part's heap like its pages; null until the first interning.
    paged_text_index *text_index;
};

void bamini(runtime_session *, bam_buffer *);
uint8_t *bamrlc(runtime_session *, bam_buffer *, uint32_t n);
void bamsub(runtime_session *, bam_buffer *, uint32_t value, int32_t width);
uint8_t *bamxhp(runtime_session *, bam_buffer *, mark_heap *);
void bam_write_text(runtime_session *, bam_buffer *, const char *text);
void bam_write_short_text(runtime_session *, bam_buffer *, const uint8_t *counted);
void bam_write_flat(runtime_session *, bam_buffer *, const flat_part *);
void bam_write_paged(runtime_session *, bam_buffer *, const paged_part *);
void bam_release(runtime_session *, bam_buffer *);
uint32_t bam_offset(const bam_buffer *);
void bam_store32(bam_buffer *, uint32_t offset, uint32_t value);
void bam_store16(bam_buffer *, uint32_t offset, uint32_t value);

void part_read_flat(runtime_session *, qro_image_reader *, flat_part *, mark_heap *, bool in_place);
void part_read_paged(runtime_session *, qro_image_reader *, paged_part *, mark_heap *, bool in_place);
char *part_read_text(runtime_session *, mark_heap *heap_or_null, qro_image_reader *);
uint8_t *part_read_short_text(runtime_session *, mark_heap *heap_or_null, qro_image_reader *);
void part_init_flat(runtime_session *, flat_part *, uint8_t *data, uint32_t length, uint8_t flags);
void part_init_paged(runtime_session *, paged_part *, uint8_t **pages, uint32_t length, uint8_t flags);
void part_build_pages(runtime_session *, paged_part *, mark_heap *, uint8_t *data, uint32_t length);
// Every element access of a tree goes through here, so it is inline.
inline uint8_t *bphba(const paged_part *p, uint32_t offset) { return p->pages[offset / BPH_PAGE] + offset % BPH_PAGE; }
// bphchk for every case; bphchk itself answers inline the usual append, an element that fits
// the page of the write position where nothing is reserved ahead.
void bphchk_any(runtime_session *, paged_part *, uint32_t n);
inline void bphchk(runtime_session *s, paged_part *p, uint32_t n)
{
    uint32_t within = p->write % BPH_PAGE;
    if (p->length == p->write && within != 0 && n <= BPH_PAGE - within && p->length <= UINT32_MAX - n) {
        p->length += n;
        return;
    }
    bphchk_any(s, p, n);
}

// Reads of the image reader: every one is checked against the reader's end; a read past it
// ends the call with QRO_CHECK_DAMAGED_IMAGE.
uint32_t image_read32(runtime_session *, qro_image_reader *);
uint32_t image_read16(runtime_session *, qro_image_reader *);
uint32_t image_read8(runtime_session *, qro_image_reader *);
const uint8_t *image_take(runtime_session *, qro_image_reader *, uint32_t n);
void image_seek(runtime_session *, qro_image_reader *, uint32_t offset);

// ---- Messages and the internal-check exit

enum : int32_t {
    QRO_STATUS_PROGRAM_ERROR = 6501,
    QRO_MSG_NO_MEMORY = 996,
    QRO_MSG_NO_BODY = 900,
    QRO_MSG_MAX = 500,
    // A read beyond the bytes of an image, or an image value that points outside what the
    // image holds; the image is damaged.
    QRO_CHECK_DAMAGED_IMAGE = 55711,
};

// Thrown by the exit and caught by the guard of the entry that armed it; it never leaves
// the library that links the engine.
struct qro_abort {};

int32_t pcmfmt(runtime_session *, char *out, uint32_t size, int32_t number, int32_t kind,
               const char *a1, const char *a2, const char *a3, const char *a4);
int32_t pcmmsg(runtime_session *, int32_t number, int32_t kind, int32_t line, int32_t column, int32_t,
               const char *a1, const char *a2, const char *a3, const char *a4);
int32_t pcmsg2(runtime_session *, int32_t number, int32_t kind, int32_t line, int32_t column, int32_t,
               const char *a1);
int32_t pcmsg3(runtime_session *, int32_t number, int32_t kind, int32_t line, int32_t column, int32_t);
int32_t pcmsg5(runtime_session *, int32_t number, int32_t kind, int32_t line, int32_t column, int32_t,
               int32_t value);
int32_t pcmsg7(runtime_session *, int32_t number, int32_t kind, int32_t line, int32_t column, int32_t,
               uint32_t node1, uint32_t node2, int32_t value3, int32_t value4);
[[noreturn]] void pppjmp(runtime_session *, int32_t check);
[[noreturn]] void ppp_too_large(runtime_session *);
void pcm_close_messages(runtime_session *);
// pcmmsg for a diagnostic of the semantic analysis. A few of its numbers the parser gives
// another meaning in "PCM"; the analysis's texts of those are in the file "PH2" of the same
// product, which is read first.
int32_t pcm_analysis_message(runtime_session *, int32_t number, int32_t kind, int32_t line, int32_t column,
                             const char *a1, const char *a2, const char *a3, const char *a4);

// Runs body with the exit armed: clears the session's three status words, and when an
// internal check or a pool failure ends the call, returns `failure` instead.
template <class R, class F>
R qro_guarded(runtime_session *session, R failure, F &&body);

// ---- Node lists

struct lis_cell {
    uintptr_t element;
    lis_cell *next;
};

struct lis_pool {
    lis_cell *free;
    lis_cell cells[50];
    mark_heap *heap;
};

void lisini(runtime_session *, lis_pool *);
lis_cell *lisins(runtime_session *, lis_pool *, uintptr_t element, lis_cell *list);
lis_cell *lissin(runtime_session *, lis_pool *, uintptr_t element, lis_cell *list);
lis_cell *lisapp(runtime_session *, lis_cell *a, lis_cell *b);
int32_t lisnum(runtime_session *, const lis_cell *list);
lis_cell *liscpy(runtime_session *, lis_pool *, const lis_cell *list);
uintptr_t lisfst(runtime_session *, const lis_cell *list);
lis_cell *lislst(runtime_session *, const lis_cell *list);
lis_cell *liscap(runtime_session *, lis_cell *const *list);

// ---- Library units and the unit table

struct name_record {
    const char *name;
    const char *database;
    const char *owner;
    uint32_t identifier;
    uint8_t name_type;
    uint8_t level;  // program-level code
};

struct entry_record {
    uint32_t offset;
    const uint8_t *address;
    uint32_t third;
};

struct external_entry {
    uint32_t position;
    uint32_t entry;
    uint32_t resolved;
    uint32_t spare;
};

enum {
    TREE_KINDS, TREE_BASES, TREE_VALUES, TREE_LISTS, TREE_REFS, TREE_LARGE, TREE_TEXTS, TREE_COLUMNS,
    TREE_LINES, TREE_PARTS
};

enum : int32_t { UNIT_LOADED = 0, UNIT_BUILDING = 3, UNIT_FREE = 4, UNIT_PLACEHOLDER = 6 };
enum : int32_t { UNIT_NAMESPACE = 1, UNIT_SCHEMA = 2, UNIT_SEQUENCE = 3, UNIT_SPEC = 4, UNIT_BODY = 5 };

// In-memory element size of the tree parts that hold pointers (lists, texts, numbers).
enum : uint32_t { QRO_PTR = sizeof(void *) };

struct library_unit {
    int32_t slot;
    uint32_t identifier;
    flat_part code;
    flat_part constants;
    uint32_t root;
    symbol_table *symbols;
    int32_t spec_slot;
    int32_t body_slot;
    name_record *name;
    entry_record **entries;
    int32_t entry_count, entry_capacity;
    int32_t *unit_refs;
    int32_t unit_ref_count, unit_ref_capacity;
    external_entry **externals;
    int32_t external_count, external_capacity;
    int32_t *deps;
    int32_t dep_count, dep_capacity;
    paged_part tree[TREE_PARTS];
    int32_t use_count;
    library_unit *first_child;
    int32_t state;
    mark_heap heap;
    paged_part numbers;
    lis_cell *extensions;
    int32_t kind;
    library_unit *parent;
    int32_t *slot_map;
    int32_t slot_map_length;
    void *open_cursors;
    uint32_t code_version;
    int16_t syntax_result;    // the class of the unit body after the compiler's syntax phase
    int16_t semantic_result;  // the unit slot after its semantic phase, -101 after a failed one
    library_unit *next_sibling;
    uint32_t host_value;
};

struct unit_table {
    library_unit **slots;
    int32_t count;
    int32_t capacity;
    symbol_table *standard;
    const char *facility;
};

// ---- The runtime session (the engine base's part of it)

struct package_instance;
struct qro_builtin_row;

struct session_globals {
    package_instance **instances;
    int32_t instance_count;
    int32_t instance_capacity;
    int32_t instance_tag;
    int32_t alloc_tag;
    const system_operations_table *ops;
    const qro_builtin_row *builtin_rows;
    int32_t builtin_count;
    mark_heap *session_heap;
    void *cursor_ring;
};

struct runtime_session {
    session_globals *globals;
    unit_table *units;
    void *host;
    int32_t failure;  // status word: 1 after an internal check, 2 when the writer stopped
    int32_t status;   // error number
    int32_t check;    // latest internal check number
    uint32_t interface_version;
    ls_msgfile *messages;
    ls_msgfile *analysis_messages;  // "PH2": the semantic analysis's own texts
    library_unit *current;
    library_unit *pending;
    const void *host_record;  // the host's record as the compiler reads it (lurvick.h)
    const ls_handle *language;
    ls_env *language_env;
};

enum : uint32_t { QRO_VERSION = 0x01205000, QRO_TREE_VERSION = 0x0101F000, QRO_CODE_VERSION = 0x01020000,
                  QRO_MIN_CODE_VERSION = 0x0101D000 };
extern const uint32_t pvsndw;
extern const uint32_t pvsncw;
extern const char *const scmfst[17];

void qrosci(runtime_session *);
void qroscs(runtime_session *);
int32_t qroins(runtime_session *);
const char *qrover(void *, uint32_t *version, uint32_t *second);
void NOREGISTER(runtime_session *, int32_t flag);
library_unit *plproo(runtime_session *);
library_unit *plpslf(runtime_session *);
int32_t plisty(runtime_session *, library_unit *, int32_t kind);
bool pliios(runtime_session *, library_unit *);
library_unit *plpaia(runtime_session *, library_unit *parent, library_unit *unit);
void plp_detach(runtime_session *, library_unit *parent, library_unit *unit);
int32_t plp_slot_of(runtime_session *, const library_unit *);
int32_t scmalu(runtime_session *);
library_unit *scmilu(runtime_session *, int32_t slot);
void plpfre(runtime_session *, library_unit *);
void plp_release(runtime_session *, library_unit *, bool keep);
void plp_free_subtree(runtime_session *, library_unit *);
int32_t plp_child_count(runtime_session *, const library_unit *);
library_unit *plp_child(runtime_session *, const library_unit *, int32_t n);
void plp_free_children(runtime_session *, library_unit *);
const char *plpnam(runtime_session *, const library_unit *);
const char *plp_set_name(runtime_session *, int32_t slot, const char *name);
library_unit *plpido(runtime_session *, library_unit *);
library_unit *qro_unit(runtime_session *, int32_t slot);
void qro_acquire_dependencies(runtime_session *, library_unit *);
void qro_release_dependencies(runtime_session *, library_unit *);
void qro_free_units(runtime_session *);

// ---- Unit lookup, loading and the library-unit interface

int32_t plpslu(runtime_session *, const name_record *request, int32_t highest_state, library_unit **out,
               library_unit *start);
int32_t plpglu(runtime_session *, const name_record *request, int32_t flags, library_unit *start);
int32_t plp_gl(runtime_session *, const char *database, const char *owner, const char *name, int32_t body,
               library_unit *start);
int32_t plplib(runtime_session *, const char *database, const char *owner, const char *name,
               int32_t name_type, int32_t flags, library_unit *start);
int32_t plpdxi(runtime_session *, const char *database, const char *owner, const char *name, int32_t flags);
library_unit *plpusr(runtime_session *, const char *name);
library_unit *plpcpr(runtime_session *, library_unit *parent, const char *name);
void plpmsb(runtime_session *, library_unit *);
uint32_t plpgse(runtime_session *, int32_t k);
const char *plp_describe(runtime_session *, int32_t slot, int32_t *flag1, int32_t *flag2, const char **name);

library_unit *plicre(runtime_session *, library_unit *parent, const char *name);
library_unit *plilod(runtime_session *, library_unit *parent, const char *name, int32_t, int32_t flags);
int32_t plifre(runtime_session *, library_unit *);
library_unit *pliroo(runtime_session *);
library_unit *plislf(runtime_session *);
int32_t pliget(runtime_session *, library_unit *, int32_t writer_flags, uint8_t **data, uint32_t *length);
library_unit *plilob(runtime_session *, library_unit *parent, const uint8_t *image, uint32_t length, int32_t,
                     int32_t flags);
const char *plinam(runtime_session *, library_unit *);
int32_t pliase(runtime_session *, uint32_t node);
int32_t pliplu(runtime_session *, void *a, void *b, library_unit *);
library_unit *plibfs(runtime_session *, library_unit *spec, int32_t load);
int32_t pliuep(runtime_session *, library_unit *, const char *name, uint32_t after);
bool pliiex(runtime_session *, library_unit *);
bool pliipr(runtime_session *, library_unit *);
int32_t pligrc(runtime_session *);
int32_t pli_error_number(runtime_session *);
int32_t pli_check_number(runtime_session *);

// ---- Unit images

int32_t plp_read_image(runtime_session *, qro_image_reader *, library_unit *, int32_t flags, library_unit *start);
uint32_t plp_write_image(runtime_session *, library_unit *, bam_buffer *, int32_t writer_flags);
void plpxbm(runtime_session *, paged_part *refs, const int32_t *map, int32_t map_length);
int32_t plp_resolve(runtime_session *, const name_record *, int32_t flags, library_unit *start);
bool ptg_ot(runtime_session *, uint32_t node, int32_t attribute);
// The parts of a unit image that other forms of a unit (the C image) hold as image bytes too:
// the symbol table (an empty one when the unit has none), the lists part, a texts or numbers part (counted texts), and one word of the node
// references with its slot turned into the dependency position (the unit's slot map must exist).
void plp_write_symbols(runtime_session *, bam_buffer *, library_unit *);
void plp_write_lists(runtime_session *, bam_buffer *, const library_unit *);
void plp_write_strings(runtime_session *, bam_buffer *, const paged_part *, bool counted);
uint32_t plp_reference_word(const library_unit *, uint32_t index, uint32_t value);

// ---- Symbol tables

struct hsh_entry {
    uint32_t node;
    int16_t scope;
    hsh_entry *next;
    int16_t ordinal;
};

struct symbol_table {
    uint32_t root;
    int16_t scope_capacity;
    int16_t scope_count;
    int16_t *parents;
    int16_t *scope_map;
    symbol_table *parent;
    int32_t bucket_count;
    int32_t slot;
    lis_pool cells;
    hsh_entry **buckets;
};

symbol_table *hshnew(runtime_session *, int32_t slot, int32_t buckets, int32_t scopes);
symbol_table *hsh_default(runtime_session *, library_unit *);
uint32_t hshhsh(runtime_session *, const char *name, uint32_t modulus);
hsh_entry *hshput(runtime_session *, const char *name, uint32_t node, int32_t scope, int32_t ordinal,
                  symbol_table *);
int32_t hshaly(runtime_session *, symbol_table *, int32_t parent_scope);
int32_t hshals(runtime_session *, symbol_table *);
bool hshlen(runtime_session *, const symbol_table *, int32_t outer, int32_t inner);
hsh_entry *hsh_find_ordinal(runtime_session *, const symbol_table *, int32_t ordinal);
lis_cell *hshget(runtime_session *, const char *name, symbol_table *, int32_t kind, int32_t scope,
                 symbol_table *extra);
lis_cell *hshgbs(runtime_session *, const char *name, symbol_table *, int32_t kind, int32_t scope,
                 symbol_table *extra);
hsh_entry *hshgbk(runtime_session *, const char *name, symbol_table *, int32_t kind, int32_t scope,
                  symbol_table *extra);
uint32_t hshgot(runtime_session *, int32_t datatype);
uint32_t hshbod(runtime_session *, uint32_t declaration, symbol_table *spec, symbol_table *body);
symbol_table *hsh_read_image(runtime_session *, qro_image_reader *, library_unit *);
void hsh_write_image(runtime_session *, bam_buffer *, const symbol_table *, library_unit *);

// ---- Tree access

enum : uint32_t { TREE_NODE_REF = 0x8000 };

// The unit a node id names and the node's kind, checked as every access to a tree checks them
// (trees arrive in images): a node of no unit in the table, or past its unit's kinds, ends the
// call with QRO_CHECK_DAMAGED_IMAGE. Every attribute read and write starts here, so inline.
inline library_unit *tre_unit_of(runtime_session *s, uint32_t node)
{
    uint32_t slot = node >> 16;
    unit_table *t = s->units;
    if (slot == 0 || static_cast<int32_t>(slot) >= t->count || !t->slots[slot])
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    return t->slots[slot];
}
inline int32_t tre_kind_in(runtime_session *s, const library_unit *u, uint32_t node)
{
    const paged_part &kinds = u->tree[TREE_KINDS];
    uint32_t number = node & 0xFFFF;
    if (number >= kinds.length || !kinds.pages)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    return *bphba(&kinds, number);
}

int32_t trekin(runtime_session *, uint32_t node);
uint32_t tregnn(runtime_session *, uint32_t node, int32_t slot, int32_t id = 0);
// The node an attribute names, 0 when the node is 0 or its kind lacks the attribute: tregnn
// of the attribute's slot, with the node's unit and kind found once for the look and the read.
uint32_t tre_node_of_attribute(runtime_session *, uint32_t node, int32_t attribute);
const char *tregnt(runtime_session *, uint32_t node, int32_t slot, int32_t id = 0);
uintptr_t tregnl(runtime_session *, uint32_t node, int32_t slot, int32_t id = 0);
uint32_t tregnu(runtime_session *, uint32_t node, int32_t slot, int32_t id = 0);
int32_t tregns(runtime_session *, uint32_t node, int32_t slot, int32_t id = 0);
uint32_t tregnb(runtime_session *, uint32_t node, int32_t slot, int32_t id = 0);
uint32_t tregnp(const void *record_with_unit_table, uint32_t node, int32_t slot, int32_t id = 0);
uint32_t tregdk(runtime_session *, uint32_t node);
uint32_t tresco(runtime_session *, uint32_t node);
uint32_t tresln(runtime_session *, uint32_t node);
bool trecmp(runtime_session *, uint32_t a, uint32_t b);
uint32_t treiod(runtime_session *, uint32_t node);
const char *tresym(runtime_session *, uint32_t node);
bool treism(runtime_session *, uint32_t node);
uint32_t treirp(runtime_session *, uint32_t node);
bool tredbo(runtime_session *, uint32_t node);
bool trefor(runtime_session *, uint32_t node);
uint32_t trecfi(runtime_session *, uint32_t node);
uintptr_t tressl(runtime_session *, lis_cell *list);
int32_t treplt(runtime_session *, uint32_t node);
uint32_t tre_decl_type(runtime_session *, uint32_t node);
bool tresqs(runtime_session *, uint32_t node);
bool tretnm(runtime_session *, uint32_t node);
bool treexp(runtime_session *, uint32_t node);
bool trestc(runtime_session *, uint32_t node);
bool treoid(runtime_session *, uint32_t node);
bool treqgs(runtime_session *, uint32_t node);
bool treqbd(runtime_session *, uint32_t node);
bool trepro(int32_t kind);
bool treost(runtime_session *, uint32_t node);
bool trecal(runtime_session *, uint32_t node);
bool treovr(runtime_session *, uint32_t node);
bool tre_is_subprogram(runtime_session *, uint32_t node);

// Description tables (shared with the compiler): attributes of a kind in storage order,
// the slot and value type of an attribute id and the 1-based position of a slot in a kind.
int32_t ptadao(int32_t kind);        // first index in the attribute-id list
int32_t ptacnt(int32_t kind);        // number of attributes
int32_t ptatya(int32_t index);       // attribute id at an index of the list
int32_t ptaa2b(int32_t attribute);   // slot number of an attribute id
int32_t ptabin(int32_t kind, int32_t slot);  // 1-based position, 0 when absent
int32_t ptatyp(int32_t attribute);  // value type: 1 list, 2 node, 3 text, 4 number, 5 32-bit number,
                                    // 6 32-bit value, 7 handle; 0 for an id of no kind

// The same tables for the tree's readers and writers, which look a slot up on every access:
// the slot of each attribute id and, per kind, its attribute count and, per slot, the
// attribute there with its value type and 1-based position (all 0 when the kind lacks it).
enum : int32_t { PTA_KINDS = 248, PTA_SLOT_KINDS = 232, PTA_SLOTS = 12 };
struct pta_slot_entry {
    uint8_t position;
    uint8_t type;
    uint8_t attribute;
};
struct pta_kind_rows {
    uint8_t slot_of[256];  // as ptaa2b
    uint8_t count[PTA_KINDS];
    pta_slot_entry slots[PTA_SLOT_KINDS][PTA_SLOTS];
};
extern const pta_kind_rows pta_rows;
inline int32_t pta_slot_of(int32_t attribute)
{
    return static_cast<uint32_t>(attribute) < 256 ? pta_rows.slot_of[attribute] : 0xFF;
}
inline int32_t pta_count(int32_t kind)
{
    return static_cast<uint32_t>(kind) < PTA_KINDS ? pta_rows.count[kind] : 0;
}
inline pta_slot_entry pta_slot(int32_t kind, int32_t slot)
{
    if (static_cast<uint32_t>(kind) >= PTA_SLOT_KINDS || static_cast<uint32_t>(slot) >= PTA_SLOTS)
        return {};
    return pta_rows.slots[kind][slot];
}

// ---- Growable arrays on paged parts and unit building

paged_part *bpanew(runtime_session *, paged_part *, mark_heap *, uint32_t element_size);
uint32_t bpagro(runtime_session *, paged_part *, uint32_t n);
uint32_t bpain4(runtime_session *, paged_part *, uint32_t value);
uint32_t bpa_intern_text(runtime_session *, paged_part *, const char *text);
// As bpa_intern_text, for a text the caller does not keep: a new entry holds a copy made on
// `copies`, and a text already there costs no copy.
uint32_t bpa_intern_copy(runtime_session *, paged_part *, const char *text, mark_heap *copies);
void bpafr2(runtime_session *, paged_part *, uint32_t index, uint32_t n);
uint32_t bparl2(runtime_session *, paged_part *, uint32_t index, uint32_t old_count, uint32_t new_count);
// Counting is on every append and store, so it is inline: element sizes are powers of two but
// for odd codes, and a shift does what a division would.
inline uint32_t bpa_count(const paged_part *p)
{
    uint32_t e = p->flags & PART_SIZE_MASK;
    if (e == 0)
        return 0;
    return (e & (e - 1)) ? p->length / e : p->length >> std::countr_zero(e);
}
// The 2-byte element access is what a tree is built and read with, so it is inline too;
// elements are big-endian as in images.
inline uint32_t bpa_get16(const paged_part *p, uint32_t index)
{
    const uint8_t *at = bphba(p, index * (p->flags & PART_SIZE_MASK));
    return static_cast<uint32_t>(at[0]) << 8 | at[1];
}
inline void bpa_append16(runtime_session *s, paged_part *p, uint32_t value)
{
    bphchk(s, p, 2);
    uint8_t *at = bphba(p, p->write);
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
    p->write += 2;
}
// A store past the end first grows the array to hold the element.
inline void bpa_set16(runtime_session *s, paged_part *p, uint32_t index, uint32_t value)
{
    uint32_t e = p->flags & PART_SIZE_MASK;
    // The element is inside when it ends within the length; counting is for the rare store past it.
    if (e == 0 || (index + 1ull) * e > p->length)
        bpagro(s, p, index - bpa_count(p) + 1);
    uint8_t *at = bphba(p, index * e);
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}
// Adds n elements at the end when they fit the rest of the page being filled, which takes
// only a longer length; false when the general growing of bpagro is needed.
inline bool bpa_grow_in_page(paged_part *p, uint32_t n)
{
    uint64_t bytes = static_cast<uint64_t>(n) * (p->flags & PART_SIZE_MASK);
    uint32_t within = p->length % BPH_PAGE;
    if (within == 0 || bytes > BPH_PAGE - within || p->length + bytes > UINT32_MAX)
        return false;
    p->length += static_cast<uint32_t>(bytes);
    p->write = p->length;
    return true;
}
// A run of n zeroed 2-byte elements: a released run of that size, else part of a larger one,
// else new at the end. Every node takes one, so the usual case (nothing released, room on
// the page) is answered inline; bpafa2_any answers every case.
// The first released run: a 24-bit index kept in elements 1 and 2 (bytes 3 to 5), 0 for none.
inline uint32_t bpa_free_head(const paged_part *p)
{
    const uint8_t *b = p->pages[0];
    return static_cast<uint32_t>(b[3]) << 16 | static_cast<uint32_t>(b[4]) << 8 | b[5];
}
uint32_t bpafa2_any(runtime_session *, paged_part *, uint32_t n);
inline uint32_t bpafa2(runtime_session *s, paged_part *p, uint32_t n)
{
    if (n != 0 && bpa_free_head(p) == 0) {
        uint32_t first = p->length / 2;
        if (bpa_grow_in_page(p, n))
            return first;
    }
    return bpafa2_any(s, p, n);
}
uint32_t bpa_get32(const paged_part *, uint32_t index);
// Pointer-sized elements hold the lists and texts of a tree; they are read and appended as
// often as the 2-byte ones, so inline as well.
inline void *bpa_get_ptr(const paged_part *p, uint32_t index)
{
    void *v;
    __builtin_memcpy(&v, bphba(p, index * (p->flags & PART_SIZE_MASK)), QRO_PTR);
    return v;
}
inline uint32_t bpa_append_ptr(runtime_session *s, paged_part *p, const void *value)
{
    bphchk(s, p, QRO_PTR);
    __builtin_memcpy(bphba(p, p->write), &value, QRO_PTR);
    p->write += QRO_PTR;
    return bpa_count(p) - 1;
}

library_unit *scmidb(runtime_session *, int32_t slot);
int32_t scmado(runtime_session *, int32_t slot, int32_t dependency);
int32_t scmaux(runtime_session *, int32_t slot, int32_t dependency);
int32_t scmacx(runtime_session *, int32_t slot, int32_t dependency, int32_t entry);
int32_t scmaep(runtime_session *, int32_t slot, uint32_t offset);
uint32_t scmuep(runtime_session *, int32_t slot, int32_t index, uint32_t offset);
int32_t scm_find_entry(runtime_session *, int32_t slot, uint32_t offset);

// ---- Built-in unit images

struct qro_builtin_row {
    const char *name;
    const char *database;
    const void *unused;
    uint8_t name_type;
    const struct unit_descriptor *descriptor;
};

struct unit_descriptor {
    const uint32_t *tree_version;
    const uint32_t *code_version;
    const uint32_t *unused;
    const uint32_t *kind;
    const uint32_t *spec_position;
    const uint32_t *root;      // the root node's number in its low 16 bits
    const void *const *parts;  // BUILTIN_PARTS pointers
    const size_t *sizes;       // BUILTIN_PARTS sizes in bytes
};

enum { BUILTIN_DEPS, BUILTIN_CODE, BUILTIN_CONSTANTS, BUILTIN_ENTRIES, BUILTIN_UNIT_REFS, BUILTIN_EXTERNALS,
       BUILTIN_SYMBOLS, BUILTIN_KINDS, BUILTIN_BASES, BUILTIN_COLUMNS, BUILTIN_LINES, BUILTIN_LISTS,
       BUILTIN_TEXTS, BUILTIN_NUMBERS, BUILTIN_VALUES, BUILTIN_REFS, BUILTIN_LARGE, BUILTIN_PARTS };

extern const qro_builtin_row *const psdlut;
extern const int32_t psdlutl;
int32_t plp_builtin_row(runtime_session *, const char *database, const char *owner, const char *name,
                        int32_t name_type);
// Whether d is the specification of the body u: the unit of u's own name and database.
bool plp_own_specification(const library_unit *u, const library_unit *d);
library_unit *plpgcl(runtime_session *, const char *database, const char *owner, const char *name,
                     int32_t name_type, int32_t flags);
// A unit of its own over a descriptor (no lookup by name, attached to no parent). Its
// dependencies are looked up from `start` (the session's unit when null): a package's body
// given after its specification finds that specification where the host put it.
library_unit *plpgcd(runtime_session *, const unit_descriptor *, int32_t flags, library_unit *start = nullptr);

// ---- Package instance table

struct package_instance {
    library_unit *unit;
    void *data;
    void **slots;  // one word per dependency position; word 0: the instance (or its body's)
    mark_heap heap;
    uint32_t extra[2];
    int32_t slot_count;
};

void qropci(runtime_session *);
package_instance *pcmamo(runtime_session *, int32_t slot);
package_instance *pcmgmo(runtime_session *, int32_t slot);
void pcmfme(runtime_session *, int32_t slot);
// The module of a unit, made on first use; a package specification's module points at its
// body's (word 0 of its slots), the body found by name when the specification knows none yet.
package_instance *pcm_module(runtime_session *, library_unit *);
// Every instance cleared for reuse and the session heap gone, as at session start: each
// unit's state is made again, and its initialisation run, when it is next referenced.
void pcm_reset_instances(runtime_session *);
void pcm_free_instances(runtime_session *);
package_instance *pcm_referenced(runtime_session *, int32_t *pending_status, package_instance *caller,
                                 int32_t position);

// ---- Exception handler table

struct handler_slot {
    int32_t key;
    uint32_t handler;
    void *frame;
};

struct handler_table {
    handler_slot *slots;
    handler_slot *last;
    int32_t capacity;
    int32_t used;
};

enum : int32_t { HANDLER_EMPTY = 100001, HANDLER_DELETED = 100002, HANDLER_OTHERS = 100003 };

// Frames and exception records as the current-exception lookups read them: a frame's first
// word links its enclosing frame, its second the record of the exception handled in it.
struct peh_exception {
    uint32_t first;
    uint32_t second;
    int32_t value;
    int32_t number;
};

struct peh_frame {
    peh_frame *enclosing;
    peh_exception *exception;
};

handler_table *peh_create(runtime_session *);
void peh_destroy(runtime_session *, handler_table *);
void peh_register(runtime_session *, handler_table *, int32_t key, uint32_t handler, void *frame);
handler_slot *peh_find(runtime_session *, handler_table *, int32_t key, const void *frame);
void peh_remove(runtime_session *, handler_table *, int32_t key, const void *frame);
const int32_t *peh_current_number(const peh_exception *start, const peh_frame *chain);
int32_t peh_current_value(const peh_exception *start, const peh_frame *chain);

// ---- SQL text rebuilder

struct sql_builder {
    char *text;
    uint32_t capacity;
    uint32_t length;
    const char *separator;
    int32_t mode;
    int32_t into_count;
    int32_t bind_count;
    lis_pool *cells;
    uint32_t unused;
    lis_cell *binds;
    lis_cell *intos;
    int32_t select_count;
    int32_t subquery;
};

enum : int32_t { SQL_EXPRESSION = 1, SQL_INTO = 2, SQL_CONDITION = 3, SQL_SCHEMA = 4 };

void sql_builder_init(runtime_session *, sql_builder *, lis_pool *cells);
void sql_builder_reset(sql_builder *);
void sql_builder_free(runtime_session *, sql_builder *);
void sql_rebuild(runtime_session *, sql_builder *, uint32_t node);
void sql_append(runtime_session *, sql_builder *, const char *text);
void sql_append_quoted(runtime_session *, sql_builder *, const char *text);
void sql_bind(runtime_session *, sql_builder *, uint32_t node);

// ---- Guard

template <class R, class F>
R qro_guarded(runtime_session *session, R failure, F &&body)
{
    session->failure = 0;
    session->status = 0;
    session->check = 0;
    try {
        return body();
    } catch (const qro_abort &) {
        return failure;
    }
}
