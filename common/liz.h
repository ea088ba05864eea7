// Character-set functions of the common area (prefix liz): strings in three forms (code
// arrays, multibyte strings, cursors), the reading state that delivers one code at a time,
// character classes, copies with case conversion, length, comparison, search and append.
// Every function tests the language record's fixed single-byte flag first and works on
// plain bytes there, calling the language-support runtime only for multibyte text.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "esv.h"

#ifdef __cplusplus
extern "C" {
#endif

// Declares calls that describe text by an untyped pointer, a form and usually a length, so the
// compiler cannot tell a wrong form from a right one. Reading starts with lizginit, which fills a
// lizg_state; lizggnc then draws codes from that state, and lizgmatch works on two of them.
// Lengths, positions and match outcomes come back through pointer parameters, not as the return
// value. The language record and the global area are const wherever they are passed, so changing
// state lives in lizg_state and in the caller's buffers.
enum { LIZ_FORM_W = 1, LIZ_FORM_C = 2, LIZ_FORM_O = 3 };
// The uint32_t lengths below can go beyond this value, so a true length of 65535 and this constant
// look the same to the function called.
enum { LIZ_WHOLE = 65535 };
enum { LIZ_CASE_COPY = 0, LIZ_CASE_INITCAP = 1, LIZ_CASE_LOWER = 2, LIZ_CASE_UPPER = 3 };
// These values go on after the case modes 0 to 3, so a number from one set cannot be mistaken for
// one from the other, though both travel as plain int.
enum { LIZ_MODE_NOCASE = 4, LIZ_MODE_EXACT = 5 };

// The progress of one pass over one source. Two passes over the same text need a state each.
typedef struct lizg_state {
    esv_iter iter;
    int32_t form;
    int32_t count;
    uint32_t consumed;
    // Only the address is held here, not the bytes, so the source has to stay in place while the
    // state is in use.
    const void *source;
    uint32_t limit;
} lizg_state;


// Has to come before lizggnc and lizgmatch: those take no source, form or limit of their own and
// can learn them only from the state.
int lizginit(const esv_lang *lang, const esv_global *global, lizg_state *state, const void *source, uint32_t limit,
             int form, uint32_t skip);
int lizggnc(const esv_lang *lang, const esv_global *global, lizg_state *state, uint32_t *code);
// Both states are writable, so a caller that needs the old reading place afterwards has to keep it
// before the call.
int lizgmatch(const esv_lang *lang, const esv_global *global, lizg_state *a, lizg_state *b, int copy, int mode,
              int *result, int *b_ended);

// The class tests, each (language record, global area, character, byte length, form).
int lizcalnum(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
// The character is passed by address with its byte length, not as a code value, so one signature
// serves characters of one or several bytes.
int lizcalpha(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizcblank(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizccntrl(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizcdigit(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizcgraph(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizcletter(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizclower(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizcprint(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizcpunct(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizcspace(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizcupper(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);
int lizcxdigit(const esv_lang *lang, const esv_global *global, const void *character, uint32_t length, int form);

// Copies between two forms (c code array, o multibyte string, w cursor), the global area last.
int liz2cc(const esv_lang *lang, void *destination, uint32_t destination_size, const void *source,
           uint32_t source_length, int case_mode, uint32_t *output_length, const esv_global *global);
// All nine liz2 copies share one signature and take untyped buffers. Calling the wrong one
// compiles without complaint, so check the name against the forms at hand.
int liz2co(const esv_lang *lang, void *destination, uint32_t destination_size, const void *source,
           uint32_t source_length, int case_mode, uint32_t *output_length, const esv_global *global);
int liz2cw(const esv_lang *lang, void *destination, uint32_t destination_size, const void *source,
           uint32_t source_length, int case_mode, uint32_t *output_length, const esv_global *global);
int liz2oc(const esv_lang *lang, void *destination, uint32_t destination_size, const void *source,
           uint32_t source_length, int case_mode, uint32_t *output_length, const esv_global *global);
int liz2oo(const esv_lang *lang, void *destination, uint32_t destination_size, const void *source,
           uint32_t source_length, int case_mode, uint32_t *output_length, const esv_global *global);
int liz2ow(const esv_lang *lang, void *destination, uint32_t destination_size, const void *source,
           uint32_t source_length, int case_mode, uint32_t *output_length, const esv_global *global);
int liz2wc(const esv_lang *lang, void *destination, uint32_t destination_size, const void *source,
           uint32_t source_length, int case_mode, uint32_t *output_length, const esv_global *global);
int liz2wo(const esv_lang *lang, void *destination, uint32_t destination_size, const void *source,
           uint32_t source_length, int case_mode, uint32_t *output_length, const esv_global *global);
int liz2ww(const esv_lang *lang, void *destination, uint32_t destination_size, const void *source,
           uint32_t source_length, int case_mode, uint32_t *output_length, const esv_global *global);

// Takes both forms as arguments, for callers that learn them only at run time. The global area is
// second here, not last as in the liz2 copies.
int lizmcpy(const esv_lang *lang, const esv_global *global, void *destination, uint32_t destination_size,
            int destination_form, const void *source, uint32_t source_length, int source_form,
            int case_mode, uint32_t *output_length);
int liz6copy(const esv_lang *lang, const esv_global *global, void *destination, uint32_t destination_size,
             const void *source, uint32_t source_length, int case_mode, uint32_t *output_length);
// Has a target form but no destination, so it yields a size and no text.
int lizm2(const esv_lang *lang, const esv_global *global, const void *source, uint32_t source_length, int source_form,
          int target_form, uint32_t *size);
int lizmterminate(const esv_lang *lang, const esv_global *global, void *string, int form, uint32_t position, uint32_t size);

// One callback type serves both directions: it hands over a piece of buffer through pointer and
// length. The pointer is not const, even when the piece is a source.
typedef int (*liz_buffer_fn)(void *argument, void **pointer, uint32_t *length);
// No lengths are passed in, since the pieces come from the two callbacks. Each callback has its
// own argument, so both sides can use the same function with different data.
int lizucopy(const esv_lang *lang, const esv_global *global, liz_buffer_fn destination, void *destination_argument,
             int destination_form, liz_buffer_fn source, void *source_argument, int source_form,
             int case_mode, uint32_t *total);

// The three functions have to work on the same heap, because a block from allocate may later be
// handed to reallocate or free. lizualloc, lizurealloc and lizufree have matching signatures.
typedef struct liz_allocator {
    void *(*allocate)(size_t size);
    void *(*reallocate)(void *block, size_t size);
    void (*free)(void *block);
} liz_allocator;

int lizmblen(const esv_lang *lang, const esv_global *global, const void *string, uint32_t maximum, int form, uint32_t *bytes);
// Same parameters as lizmblen but a different unit. Two characters of three bytes each are 2 here
// and 6 there, so mixing the two up shows only with multibyte text.
int lizmllen(const esv_lang *lang, const esv_global *global, const void *string, uint32_t maximum, int form,
             uint32_t *characters);
// One count covers both strings and no form is given; lizmcmp takes a length and a form for each
// side.
int liz6comp(const esv_lang *lang, const esv_global *global, const void *first, const void *second, uint32_t count,
             int mode, int *result);
int lizmcmp(const esv_lang *lang, const esv_global *global, const void *first, uint32_t first_length, int first_form,
            const void *second, uint32_t second_length, int second_form, int mode, int *result);
// A separate found flag means that no position value has to stand for "not found".
int lizmsearch(const esv_lang *lang, const esv_global *global, const void *text, uint32_t text_length, int text_form,
               const void *pattern, uint32_t pattern_length, int pattern_form, int mode,
               int *found, uint32_t *character_position, uint32_t *byte_position);
// Takes an allocator where the copies take a destination size.
int lizscat(const esv_lang *lang, const esv_global *global, void *destination, int destination_form, const void *source,
            int source_form, int case_mode, const liz_allocator *allocator);
void *lizualloc(size_t size);
void *lizurealloc(void *block, size_t size);
void lizufree(void *block);

#ifdef __cplusplus
}
#endif
