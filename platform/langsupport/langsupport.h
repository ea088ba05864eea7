// The language-support stand-in: language environments and handles, conversion between
// character sets (through iconv), character scans, single characters with their case and
// classes, and the system's numbered message files. English is the only language.
//
// A language setting is a text "LANGUAGE_TERRITORY.CHARSET" (each part optional), read by
// ls_default_setting from NLS_LANG. A handle names a language, a territory and a
// character set; callers may copy it by value and switch a copy to another set. Character
// codes are a character's bytes packed into one word, most significant byte first (so a
// single-byte set's code is its byte). Conversions replace every byte that is not a valid
// character of the source set, and every character the destination set lacks, by one "?"
// of the destination set.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ls_env ls_env;

typedef struct ls_handle {
    uint32_t magic;     // set by the runtime when it fills a handle
    uint16_t language;  // runtime's own numbers
    uint16_t territory;
    uint16_t charset;   // character-set id
    uint16_t reserved;
} ls_handle;

// ---- Environments and handles

// Copies the process's default language setting (NLS_LANG, else "AMERICAN_AMERICA.US7ASCII")
// into `buffer` with a terminator: 0, or 1 when it does not fit or an argument is null.
int ls_default_setting(char *buffer, size_t size);

// Bytes the caller provides for an environment (suitably aligned for any object).
size_t ls_env_size(void);

// Sets up an environment in `memory` for a language setting: 0, or 1 for a null argument
// or a setting the runtime does not know. ls_env_end gives back what it holds.
int ls_env_init(ls_env *memory, const char *setting);
void ls_env_end(ls_env *env);

// The handle of the environment's own setting (owned by the environment); null for a null
// or ended environment.
const ls_handle *ls_env_default_handle(ls_env *env);

// Fills `buffer` from a language text of `length` bytes and returns it; null for an
// unknown text or a null argument.
ls_handle *ls_handle_from_text(const char *text, size_t length, ls_handle *buffer, ls_env *env);

// The handle's language name ("AMERICAN") or abbreviation ("US") with a terminator; the
// length, or 0 when an argument is bad or the text does not fit.
size_t ls_language_name(const ls_handle *handle, char *buffer, size_t size, ls_env *env);
size_t ls_language_abbreviation(const ls_handle *handle, char *buffer, size_t size, ls_env *env);
// The handle's whole setting as a name, "LANGUAGE_TERRITORY.CHARSET", with a terminator (what
// a program hands a library that reads the user's language from it, set included); the
// length, or 0 when an argument is bad or the text does not fit.
size_t ls_setting_name(const ls_handle *handle, char *buffer, size_t size, ls_env *env);
// A localised text of the setting by the runtime's item number (day and month names, yes and
// no, separators, currencies, formats, names of the language, territory and set): its length,
// 0 when the setting has no such item or it does not fit.
size_t ls_item_text(const ls_handle *handle, uint32_t item, char *buffer, size_t size, ls_env *env);
// A numeric item of the setting (decimal places, week start, ...); -1 when it has no such item.
long ls_item_number(const ls_handle *handle, uint32_t item, ls_env *env);
// The setting's property word: bit 0 right to left, 4 single-byte set, 5 modified date format,
// 6 American, 8 linguistic specials, 9 simple set, 17 American date; and its sort identifier
// (0 for the binary sort).
uint32_t ls_properties(const ls_handle *handle, ls_env *env);
uint16_t ls_sort_id(const ls_handle *handle, ls_env *env);

// Nonzero when the handle's set keeps the ASCII characters at their ASCII codes.
int ls_is_ascii_based(const ls_handle *handle, ls_env *env);

// Nonzero when every character of the handle's set is one byte.
int ls_is_single_byte(const ls_handle *handle, ls_env *env);

// Nonzero when the handle's set writes a right-to-left script (Arabic, Hebrew).
int ls_is_bidirectional(const ls_handle *handle);

// The character-set id of a handle, -1 for none.
int ls_charset_id(const ls_handle *handle);

// The environment's handle for set `id` (owned by the environment), null for an id the
// runtime lacks.
const ls_handle *ls_handle_of_charset(int id, ls_env *env);

// Switches a caller's copy of a handle to set `id`: nonzero on success, 0 (copy unchanged)
// for an unknown id or a bad argument.
int ls_handle_switch_charset(ls_handle *copy, int id, ls_env *env);

// ---- Conversion

// Converts `length` bytes of `source` (set of `source_handle`) into `dest` (set of
// `dest_handle`, at most `size` bytes): the bytes written, 0 on failure (bad argument,
// no conversion between the sets, or output that does not fit).
size_t ls_convert(char *dest, const ls_handle *dest_handle, size_t size, const char *source,
                  const ls_handle *source_handle, size_t length, ls_env *env);

// The most destination bytes that one source byte can become; 0 when no conversion exists.
int ls_conversion_ratio(const ls_handle *dest_handle, const ls_handle *source_handle, ls_env *env);

// Converts a text between two single-byte sets byte for byte, in place: nonzero on
// success, 0 (text unchanged) when either set is not single-byte or an argument is bad.
int ls_convert_in_place(char *text, size_t length, const ls_handle *dest_handle,
                        const ls_handle *source_handle, ls_env *env);

// Copies at most `length` bytes of `source` up to its first NUL into `dest` within one set,
// cut at a character boundary so that a terminator fits in `size`; the bytes copied.
size_t ls_copy_terminated(char *dest, size_t size, const char *source, size_t length,
                          const ls_handle *handle, ls_env *env);

// Copies a NUL-terminated text into `dest` converting it into the destination's set, or
// appends it behind the NUL-terminated text already in `dest`; the result is cut at a
// character boundary to leave room for its terminator. The bytes written (0 on failure).
size_t ls_copy_text(char *dest, size_t size, const ls_handle *dest_handle, const char *source,
                    const ls_handle *source_handle, ls_env *env);
size_t ls_append_text(char *dest, size_t size, const ls_handle *dest_handle, const char *source,
                      const ls_handle *source_handle, ls_env *env);

// ---- Scanning

// A read or write scan over a caller's bytes; the fields belong to the runtime.
typedef struct ls_scan {
    uint32_t magic;
    int writing;
    unsigned char *bytes;
    size_t size;
    size_t position;
    ls_handle handle;
    ls_env *env;
} ls_scan;

// Starts a read scan over `length` bytes: the bytes of a leading shift sequence (none of
// the runtime's sets has one, so 0), or -1 for a bad argument (the scan then reads nothing).
int ls_scan_read(ls_scan *scan, const char *text, size_t length, const ls_handle *handle, ls_env *env);

// Starts a write scan into `size` bytes of `buffer`: 0, or -1 for a bad argument.
int ls_scan_write(ls_scan *scan, char *buffer, size_t size, const ls_handle *handle, ls_env *env);

// Steps over the current character: its byte count, 0 at the end. A byte that starts no
// valid character counts as a character of one byte.
size_t ls_scan_step(ls_scan *scan);

// Copies the current character of a read scan to a write scan and steps both: the bytes
// copied, 0 at the end or when the character does not fit.
size_t ls_scan_copy_char(ls_scan *to, ls_scan *from);

// The code of the current character, 0 at the end.
uint32_t ls_scan_code(const ls_scan *scan);

// Writes the character of `code` at a write scan and steps past it: the bytes written, 0
// when the code is not a character of the set or does not fit.
size_t ls_scan_put_code(ls_scan *scan, uint32_t code);

// Moves a scan forward by `bytes`: 0, or -1 (scan unchanged) when that passes its end.
int ls_scan_advance(ls_scan *scan, size_t bytes);

// Copies `count` characters (fewer at the end of the source, or as many whole characters
// as fit) from a read scan to a write scan: the bytes copied.
size_t ls_scan_copy_chars(ls_scan *to, ls_scan *from, size_t count);

// Appends `length` bytes of text at a write scan, as many whole characters as fit: the
// bytes written.
size_t ls_scan_append(ls_scan *to, const char *text, size_t length);

// Moves a write scan to the first NUL of its buffer, so that writing appends to the text
// already there: the new position.
size_t ls_scan_to_append_position(ls_scan *scan);

// The scan's position in bytes from its start.
size_t ls_scan_position(const ls_scan *scan);

// The byte offset of the first occurrence of `pattern` in `text` that starts on a
// character boundary, -1 when absent (an empty pattern is found at 0).
long ls_find(const char *text, size_t length, const char *pattern, size_t pattern_length,
             const ls_handle *handle, ls_env *env);

// ---- Characters

// Bytes of the first `count` characters of `text` (at most `length`).
size_t ls_bytes_of_chars(const char *text, size_t length, size_t count, const ls_handle *handle, ls_env *env);

// Number of characters in `length` bytes.
size_t ls_char_count(const char *text, size_t length, const ls_handle *handle, ls_env *env);

// Decodes the first character: its byte count with the code stored, 0 on failure.
size_t ls_decode_char(uint32_t *code, const char *text, size_t length, const ls_handle *handle, ls_env *env);

// Writes the character of `code` and a terminator: the bytes written plus one, 0 on
// failure (not a character of the set, or no room for it and the terminator).
size_t ls_encode_char(uint32_t code, char *buffer, size_t size, const ls_handle *handle, ls_env *env);
// Character cells a code takes on a character page: 1 for every code up to 255 and for
// codes that are no characters of the set, 2 for the wide East Asian characters.
uint32_t ls_display_width(uint32_t code, const ls_handle *handle, ls_env *env);

// Case of a character; a code that has no other case (or is not a character of the set,
// or whose other case the set lacks) comes back unchanged.
uint32_t ls_to_upper(uint32_t code, const ls_handle *handle, ls_env *env);
uint32_t ls_to_lower(uint32_t code, const ls_handle *handle, ls_env *env);

// Class bits of a character (0 for a code that is not a character of the set).
enum {
    LS_CLASS_UPPER = 0x004,
    LS_CLASS_LOWER = 0x008,
    LS_CLASS_DIGIT = 0x020,
    LS_CLASS_SPACE = 0x040,
    LS_CLASS_PUNCT = 0x080,
    LS_CLASS_CNTRL = 0x100,
    LS_CLASS_XDIGIT = 0x200,
    LS_CLASS_BLANK = 0x400, // a printing blank: the space character
    LS_CLASS_ALPHA = 0x800,
};
uint32_t ls_char_class(uint32_t code, const ls_handle *handle, ls_env *env);

int ls_is_alnum(uint32_t code, const ls_handle *handle, ls_env *env);
int ls_is_alpha(uint32_t code, const ls_handle *handle, ls_env *env);
int ls_is_digit(uint32_t code, const ls_handle *handle, ls_env *env);
// Space or tab, or another blank of the set.
int ls_is_blank(uint32_t code, const ls_handle *handle, ls_env *env);

// Compares two characters without regard to case: 0 when equal, else negative or positive.
int ls_compare_nocase(uint32_t a, uint32_t b, const ls_handle *handle, ls_env *env);

// Compares two texts under the handle's set: negative, 0 when equal, positive, in the
// order of the characters' codes (text_compare.cpp).
int ls_compare_texts(const char *a, size_t a_length, const char *b, size_t b_length, const ls_handle *handle,
                     ls_env *env);

// ---- The product home (product_home.cpp)
//
// The folder of the system's installed files: msg/ with the message files, resources/ with
// the resource files, printers/. It is QUENDAL_HOME when set, else share/quendal in the
// nearest folder at or above the running program's own folder that holds share/quendal/msg:
// an install prefix keeps its programs in bin/ beside share/, a build tree keeps share/ at its
// top. The home's length (0 when there is none), copied NUL-terminated into the buffer when
// it fits.
size_t ls_product_home(char *buffer, size_t size);

// The settings a program started with none needs, made before it starts a thread (which could
// read the environment while it changes): QUENDAL_HOME the home above, and the variables the
// libraries' file searches read, when unset, naming the home's folders (QDL_de and QDL_HFK2
// its resources, QDL_ym and YM25 the home itself, ZQN_NLS32 and KILVORAN its nlb folder when
// there is one). Returns the home's length, 0 when none.
size_t ls_settle_home(void);

// The folder of message files: QUENDAL_MSG_DIR when set, else the product home's msg/.
// Its length (0 when there is none), copied NUL-terminated into the buffer when it fits.
size_t ls_msg_dir(char *buffer, size_t size);

// ---- Message files
//
// A product's facility has one file, <dir>/<product>/<facility>.msg, where <dir> is
// ls_msg_dir's folder (format: msg/README.md).

typedef struct ls_msgfile ls_msgfile;

enum {
    LS_MSG_OK = 0,
    LS_MSG_BAD_ARGUMENT = 1,
    LS_MSG_NOT_FOUND = 2,   // no message folder, or no such file
    LS_MSG_BAD_FILE = 3,    // a line of the file is not in the format
    LS_MSG_NO_MEMORY = 4,
};

// Opens a message file for texts in the set of `handle`: the file (and status 0 and the
// file's size), or null with the status.
ls_msgfile *ls_msg_open(const char *product, const char *facility, const ls_handle *handle, ls_env *env,
                        int *status, size_t *size);

// The file ls_msg_open reads for a product's facility, for the line that names it when it
// cannot be read: its length, copied NUL-terminated into the buffer when it fits; with no
// message folder, the name below the folder (<product>/<facility>.msg).
size_t ls_msg_file_path(const char *product, const char *facility, char *buffer, size_t size);

// The same from <dir>/<product>/<facility>.msg, a directory the caller names.
ls_msgfile *ls_msg_open_at(const char *dir, const char *product, const char *facility, const ls_handle *handle,
                           ls_env *env, int *status, size_t *size);

// Reads and checks the whole file: 0, or a status, which also becomes the file's error.
int ls_msg_load(ls_msgfile *file);

// The file's error field: 0 while its texts may be used.
int ls_msg_error(const ls_msgfile *file);

// The NUL-terminated text of a message number, null when the file has none or its error
// is set; valid until the file is closed.
const char *ls_msg_text(const ls_msgfile *file, uint32_t number, size_t *length);

void ls_msg_close(ls_msgfile *file);

// The runtime's text for a message a file lacks, "Message <number> not found;  product=<product>;
// facility=<facility>", cut to fit size - 1 bytes and NUL-ended; its length (0 for size 0).
size_t ls_msg_not_found_text(const char *product, const char *facility, uint32_t number, char *buffer,
                             size_t size);

#ifdef __cplusplus
}
#endif
