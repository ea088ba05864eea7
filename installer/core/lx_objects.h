// The language data in memory: the boot file's directory, the process-wide table of objects
// loaded from their ".nlb" files on demand, the routines that obtain memory and read the files,
// and the built-in data used when no boot file can be read. Also the writers of those files'
// bytes, which the built-in data and the generator share.
#pragma once

#include "ulsmere.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ulsm {

struct Charset;

enum ObjectKind : unsigned { kLanguage = 0, kTerritoryKind = 1, kCharacterSet = 2, kSort = 3, kAuxiliary = 4 };

constexpr uint16_t kBootMagic = 0xA5A5;
constexpr uint16_t kObjectMagic = 0x5A5A;
constexpr uint32_t kDataVersion = 0x01100000;
constexpr size_t kHeaderSize = 44, kEntrySize = 38;

struct ObjectTable;

// Six routines with their user data; an empty pair is filled with the default routine.
struct ObjectCallbacks {
    void *(*allocate)(void *user, size_t size);
    void *allocate_user;
    int (*release)(void *user, void *memory);
    void *release_user;
    void *(*load_object)(void *user, const char *name, ObjectTable *table, unsigned position);
    void *load_object_user;
    void (*unload_object)(void *user, void **slot);
    void *unload_object_user;
    void *(*load_boot)(void *user, const char *name, int where);
    void *load_boot_user;
    void (*free_boot)(void *user, void *image);
    void *free_boot_user;
};

struct ObjectTable {
    void **slot;          // one per directory entry; slot 0 holds the boot image
    Charset *charsets;    // the views of the character sets, by position
    uint16_t count;
    uint32_t boot_size;
    ObjectCallbacks *callbacks;
    bool callbacks_built;   // made by the loader, freed with the table
};

// "1.1.0.0.0" to its packed form; false for a text without the four dots.
bool pack_version(const char *text, uint32_t *packed);

// Status 0, 22 (built-in data) or 5. With `share`, the process table is used or recorded.
ObjectTable *load_boot_data(const ObjectCallbacks *callbacks, bool share, int32_t *status);
// 0, or 24 when a routine failed to free.
int32_t free_object_table(ObjectTable *table);
// The process table and its use count; release drops one use and frees the table on the last.
ObjectTable *shared_table();
// The built-in data alone, made once for the process, for callers that have no context.
ObjectTable *built_in_data();
int32_t release_shared_table(ObjectTable *table, bool *was_last);

// The loaded object at `position`, loaded on demand; null (status 23) when it cannot be had
// or its file is too short for its kind.
const unsigned char *get_object(ObjectTable *table, unsigned position, lxctx *context);
uint16_t object_size(const ObjectTable *table, unsigned position);
unsigned object_kind(const ObjectTable *table, unsigned position);
unsigned object_number(const ObjectTable *table, unsigned position);
const char *object_name(const ObjectTable *table, unsigned position);
// First and end positions of a kind's run.
void kind_run(const ObjectTable *table, unsigned kind, unsigned *first, unsigned *end);
unsigned find_by_number(const ObjectTable *table, unsigned number, unsigned kind, bool *not_found);
// Compared without regard to ASCII case; 0 when not found.
unsigned find_by_name(const ObjectTable *table, const char *name, size_t length, unsigned kind);
// The character-set view of a kind-2 position; null when it cannot be loaded.
const Charset *charset_at(ObjectTable *table, unsigned position, lxctx *context);
// The character set whose number (in the object) is `number`; null when none.
const Charset *charset_by_number(ObjectTable *table, unsigned number, lxctx *context);

// ---- Writing the files ----

struct DirectoryEntry {
    unsigned kind;
    unsigned number;
    std::string name;
    uint16_t size;
};

// The boot image over entries sorted by kind (entry 0, the boot file, is added in front).
std::vector<unsigned char> boot_bytes(const std::vector<DirectoryEntry> &entries, uint8_t in_memory);
// The language and territory objects of AMERICAN and AMERICA.
// A language object of the 46 texts (name, abbreviation, day and month names, yes, no, am,
// pm, ad, bc) stored in the set `text_charset`, with the numbers of its default territory,
// character set and linguistic sort (0 none), and a territory object of its 19 texts.
std::vector<unsigned char> language_object(const std::vector<std::string> &texts, uint16_t territory,
                                           uint16_t charset, uint16_t sort, uint16_t text_charset, uint8_t flags);
std::vector<unsigned char> territory_object(const std::vector<std::string> &texts, uint16_t text_charset);
std::vector<unsigned char> american_language();
std::vector<unsigned char> america_territory();

struct SingleByteSet {
    uint16_t number;
    uint16_t companion;
    uint8_t flags;
    uint8_t upper[256];
    uint8_t lower[256];
    uint16_t code[256];          // byte to code
    uint8_t byte_of_code[2000];  // code to byte
    uint16_t property[256];      // class words by byte
};
std::vector<unsigned char> single_byte_object(const SingleByteSet &set);
// A multibyte set: length classes by lead byte, the shift bytes and the widest character.
struct MultiByteSet {
    uint16_t number;
    uint16_t companion;
    uint8_t end_byte, start_byte, max_bytes, flags;
    uint8_t length_class[256];
};
std::vector<unsigned char> multi_byte_object(const MultiByteSet &set);
// A sort that names its key and comparison routines.
std::vector<unsigned char> special_sort_object(uint16_t key_routine, uint16_t compare_routine);
// A table-driven sort over the set codes 0 to kSortCodes - 1: a major and a minor value and
// flags per code (1 plain, 2 expands, 4 may begin a contraction, 8 may end one), the expansions
// (code, two major and minor pairs) and the contractions (two codes, major, minor).
constexpr size_t kSortCodes = 2000;
struct TableSort {
    uint8_t major[kSortCodes];
    uint8_t minor[kSortCodes];
    uint8_t flags[kSortCodes];
    struct Expansion {
        uint16_t code;
        uint8_t major1, minor1, major2, minor2;
    };
    struct Contraction {
        uint16_t first, second;
        uint8_t major, minor;
    };
    std::vector<Expansion> expansions;
    std::vector<Contraction> contractions;
};
std::vector<unsigned char> table_sort_object(const TableSort &sort);
// An auxiliary object whose table (16-bit values) starts at offset 116.
std::vector<unsigned char> auxiliary_object(const std::vector<uint16_t> &table);

}  // namespace ulsm
