// The language record, global area and cursor of the language-support runtime as the
// common area's character-set functions see them, over the language-support library
// (langsupport.h). The liz functions read the fields named here directly (class and case
// tables, flags, shift bytes) and call the runtime otherwise. Character codes are the
// library's: a character's bytes packed into one word, most significant byte first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "langsupport.h"

#ifdef __cplusplus
extern "C" {
#endif

// Flags of a language record.
enum {
    ESV_LANG_TABLE_DRIVEN = 0x10,       // case and class from the tables; one byte per character
    ESV_LANG_SINGLE_BYTE = 0x200,       // fixed single-byte character set
    ESV_LANG_SHIFT_SENSITIVE = 0x40000, // shift-in/shift-out encoding
};

// Class-table bits (one 16-bit entry per byte value; bits 0-1 count trailing bytes). The
// table holds what ls_char_class answers, so its class bits are the library's.
enum {
    ESV_CLASS_TRAIL_MASK = 0x003,
    ESV_CLASS_UPPER = LS_CLASS_UPPER,
    ESV_CLASS_LOWER = LS_CLASS_LOWER,
    ESV_CLASS_DIGIT = LS_CLASS_DIGIT,
    ESV_CLASS_SPACE = LS_CLASS_SPACE,
    ESV_CLASS_PUNCT = LS_CLASS_PUNCT,
    ESV_CLASS_CNTRL = LS_CLASS_CNTRL,
    ESV_CLASS_XDIGIT = LS_CLASS_XDIGIT,
    ESV_CLASS_BLANK = LS_CLASS_BLANK,
    ESV_CLASS_LETTER = LS_CLASS_ALPHA,
};

enum { ESV_BLOCK_SLOTS = 8 };

typedef struct esv_global {
    uint32_t status;
    // Table of data blocks; a language record finds its tables by block index and offsets.
    const unsigned char *const *blocks;
    const unsigned char *block_slots[ESV_BLOCK_SLOTS];
    uint32_t block_charsets[ESV_BLOCK_SLOTS];
    int block_count;
    ls_env *env;
} esv_global;

typedef struct esv_lang {
    ls_handle handle;
    uint32_t charset_id;
    uint32_t flags;
    uint32_t class_ref;   // offset of the 256 x u16 class table in the data block
    uint32_t upper_ref;   // offset of the 256-byte upper-case table
    uint32_t lower_ref;   // offset of the 256-byte lower-case table
    uint16_t block_index;
    uint8_t shift_width;  // bytes per character while shifted out
    uint8_t shift_in;     // byte that ends a shifted-out run
    uint8_t max_char_bytes;
} esv_lang;

// An 11-word cursor over a multibyte string.
typedef struct esv_iter {
    uintptr_t single_byte;   // nonzero: every character is one byte
    uintptr_t shift_sensitive;
    unsigned char *position;
    const esv_lang *lang;
    unsigned char *start;
    uintptr_t shifted_out;
    uintptr_t length;        // byte length
    uintptr_t mode;          // 0 read, 1 write
    uintptr_t runtime[3];
} esv_iter;

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Character-set ids of the library that the common area's tests and hosts name.
enum { ESV_CHARSET_ASCII = 1, ESV_CHARSET_LATIN1 = 31, ESV_CHARSET_UTF8 = 871 };

// Room for the language setting that esv_env_language writes.
enum { ESV_SETTING_SIZE = 128 };

// ---- Set-up -------------------------------------------------------------------------
void *esv_env_create(int a, int b);
// Writes the process's default language setting into `out` (ESV_SETTING_SIZE bytes) and
// returns it.
const void *esv_env_language(void *env, int which, void *out);
// Sets the global area up for a language setting: 0, or 1 when no environment could be
// made. esv_global_end gives back what the area holds.
int esv_global_init(esv_global *global, const void *language, int a, int b);
void esv_global_end(esv_global *global);
esv_lang *esv_lang_init(esv_lang *buffer, esv_global *global);
int esv_charset_lookup(uint32_t id, esv_global *global);
// Switches a language record to another character set; nonzero when done.
int esv_lang_set(esv_lang *lang, uint32_t id, int a, int b, esv_global *global);
int esv_lang_info(const esv_lang *lang, int what);

// ---- Cursors ------------------------------------------------------------------------
uint32_t esv_iter_init(const void *text, uint32_t length, esv_iter *iter, const esv_lang *lang,
                       const esv_global *global, uintptr_t mode);
uint32_t esv_iter_next(esv_iter *iter, const esv_global *global);
uint32_t esv_iter_char(const esv_iter *iter, const esv_global *global);
uint32_t esv_iter_put_char(uint32_t code, esv_iter *iter, const esv_global *global);
// Nonzero when the character at the cursor (esv_iter_is) or the k-th after it
// (esv_iter_peek_is, k = 0 the same) is the single-byte character `code`.
int esv_iter_is(const esv_iter *iter, uint32_t code, const esv_global *global);
int esv_iter_peek_is(const esv_iter *iter, int k, uint32_t code, const esv_global *global);

// A cursor over `length` bytes (65535: up to the NUL) for reading, in the record's set.
uint32_t esv_iter_open(const void *text, uint32_t length, esv_iter *iter, const esv_lang *lang);
// Moves over one character: its bytes, 0 at the end.
uint32_t esv_iter_advance(esv_iter *iter, const esv_global *global);
// Moves over `count` characters, fewer at the end.
void esv_iter_skip(esv_iter *iter, uint32_t count, const esv_global *global);
// Characters in the next `bytes` bytes; bytes of the next `characters` characters.
uint32_t esv_iter_measure(const esv_iter *iter, uint32_t bytes, const esv_global *global);
uint32_t esv_iter_word_length(const esv_iter *iter, uint32_t characters, const esv_global *global);
// Output through a write cursor: the bytes written, 0 when there is no room.
uint32_t esv_iter_put_ascii(esv_iter *out, uint32_t code, const esv_global *global);
uint32_t esv_iter_copy_char(esv_iter *out, esv_iter *in, const esv_global *global);
uint32_t esv_iter_copy(esv_iter *out, uint32_t limit, esv_iter *in, uint32_t count, const esv_global *global);
uint32_t esv_iter_put_bytes(esv_iter *out, uint32_t limit, const void *source, uint32_t length,
                            const esv_global *global);
uint32_t esv_iter_put_string(esv_iter *out, uint32_t limit, const char *source, uint32_t length,
                             const esv_global *global);
// 0 when the next characters at the cursor are those of `source`.
int esv_iter_match(const esv_iter *iter, uint32_t length, const void *source, uint32_t source_length,
                   const esv_global *global);
// The order of two texts at their cursors: negative, 0 when equal, positive.
int esv_iter_compare(const esv_iter *a, uint32_t a_length, const esv_iter *b, uint32_t b_length,
                     const esv_global *global);
// The decimal number of the digits at the cursor (at most `length` bytes), below 1 when none.
int32_t esv_iter_number(const esv_iter *iter, uint32_t length, int flags, const esv_global *global);
// The offset of the last character's first byte plus one, 0 for an empty text.
uint32_t esv_str_last_char(const char *text, uint32_t length, const esv_lang *lang, const esv_global *global);

// ---- Conversion between sets ----------------------------------------------------------
// The most target bytes one source byte can become; 0 when the sets do not convert.
int esv_convert_factor(const esv_lang *target, const esv_lang *source, const esv_global *global);
// The bytes written, 0 on failure.
uint32_t esv_convert(void *destination, const esv_lang *target, uint32_t size, const void *source,
                     const esv_lang *source_lang, uint32_t length, const esv_global *global);
// Single-byte sets byte for byte: destination may be the source.
void esv_convert_bytes(void *destination, const void *source, uint32_t length, const esv_lang *target,
                       const esv_lang *source_lang, const esv_global *global);

// ---- Character codes ----------------------------------------------------------------
uint32_t esv_char_lower(uint32_t code, const esv_lang *lang, const esv_global *global);
uint32_t esv_char_upper(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_compare_nocase(uint32_t a, uint32_t b, const esv_lang *lang, const esv_global *global);

// Class tests on a code and on the character at a cursor.
int esv_char_is_alnum(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_alpha(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_blank(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_cntrl(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_digit(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_graph(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_lower(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_print(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_punct(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_space(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_upper(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_char_is_xdigit(uint32_t code, const esv_lang *lang, const esv_global *global);
int esv_iter_is_alnum(const esv_iter *iter, const esv_global *global);
int esv_iter_is_alpha(const esv_iter *iter, const esv_global *global);
int esv_iter_is_blank(const esv_iter *iter, const esv_global *global);
int esv_iter_is_cntrl(const esv_iter *iter, const esv_global *global);
int esv_iter_is_digit(const esv_iter *iter, const esv_global *global);
int esv_iter_is_graph(const esv_iter *iter, const esv_global *global);
int esv_iter_is_lower(const esv_iter *iter, const esv_global *global);
int esv_iter_is_print(const esv_iter *iter, const esv_global *global);
int esv_iter_is_punct(const esv_iter *iter, const esv_global *global);
int esv_iter_is_space(const esv_iter *iter, const esv_global *global);
int esv_iter_is_upper(const esv_iter *iter, const esv_global *global);
int esv_iter_is_xdigit(const esv_iter *iter, const esv_global *global);

// ---- Strings and bytes --------------------------------------------------------------
char *esv_str_copy(char *dst, const char *src, const esv_lang *lang, const esv_global *global);
char *esv_str_cat(char *dst, const char *src, const esv_lang *lang, const esv_global *global);
// Copies at most `length` bytes of `source` into `destination` of `size` bytes, cut at a
// character boundary with room for the NUL it ends with; the bytes copied.
uint32_t esv_str_ncopy(char *destination, uint32_t size, const char *source, uint32_t length,
                       const esv_lang *lang, const esv_global *global);
// Orders two terminated texts by character: 0 equal. Names are compared without case.
int esv_str_compare(const char *a, const char *b, const esv_lang *lang, const esv_global *global);
int esv_str_compare_names(const char *a, const char *b, const esv_lang *lang, const esv_global *global);
// The upper-case fold of a terminated text into destination (room for as many bytes); its length.
uint32_t esv_str_fold(char *destination, const char *source, const esv_lang *lang, const esv_global *global);
// Case copies of `length` bytes (their NUL included when they reach it): the bytes written.
uint32_t esv_str_lower_n(char *destination, uint32_t size, const char *source, uint32_t length,
                         const esv_lang *lang, const esv_global *global);
uint32_t esv_str_upper_n(char *destination, uint32_t size, const char *source, uint32_t length,
                         const esv_lang *lang, const esv_global *global);
// Lower-cases `length` bytes into destination (size = length + 1) and ends them; the length.
uint32_t esv_str_lower_copy_n(char *destination, uint32_t size, const char *source, uint32_t length,
                              const esv_lang *lang, const esv_global *global);
// The codes of a terminated text as 32-bit words, ended by a zero word: the bytes written.
uint32_t esv_str_to_wide(uint32_t *destination, const char *source, const esv_lang *lang,
                         const esv_global *global);
int esv_bytes_compare(const void *a, const void *b, size_t n, const esv_lang *lang,
                      const esv_global *global);
int esv_bytes_compare_nocase(const void *a, const void *b, size_t n, const esv_lang *lang,
                             const esv_global *global);
void esv_bytes_initcap(void *dst, const void *src, size_t n, const esv_lang *lang,
                       const esv_global *global);
void esv_bytes_lower(void *dst, const void *src, size_t n, const esv_lang *lang,
                     const esv_global *global);
void esv_bytes_upper(void *dst, const void *src, size_t n, const esv_lang *lang,
                     const esv_global *global);

#ifdef __cplusplus
}
#endif
