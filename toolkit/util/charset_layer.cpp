// The character-set layer's record in slot 13 and its calls: conversion of toolkit strings
// into the application character set or another set, and single characters to codes and
// back, all through the language-support runtime. The subset test is charset_subsets.cpp.
//
// The record remembers the set last converted from (source cache) and the set last used
// for a single character (character cache), so that a run of strings in one set asks the
// runtime for it once; a set that cannot be had leaves both caches as they were.
#include "ut_charset.h"
#include "ut_memory.h"

#include "langsupport.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

struct CachedSet {
    int id;
    const ls_handle *handle; // the environment's handle of the set
    bool single_byte;
};

struct CharsetRecord {
    int use_count;
    ls_env *env;
    CachedSet application;
    CachedSet source;
    ls_handle *source_description;
    int character_id;
    ls_handle *character_description;
    void *allocator_context;
    ut_alloc_fn allocate;
    ut_realloc_fn reallocate;
    ut_free_fn free;
};

void *default_allocate(void *context, size_t size)
{
    return sutmmal(static_cast<ut_context *>(context), size);
}

void *default_reallocate(void *context, void *memory, size_t size)
{
    return sutmmrl(static_cast<ut_context *>(context), memory, size);
}

void default_free(void *context, void *memory)
{
    sutmmfr(static_cast<ut_context *>(context), memory);
}

CharsetRecord *record_of(ut_context *context)
{
    return context ? static_cast<CharsetRecord *>(context->slot[UT_SLOT_CHARSET]) : nullptr;
}

// Gives back everything a record holds, the record itself and its memory-manager user.
void release(ut_context *context, CharsetRecord *record)
{
    if (record->env) {
        ls_env_end(record->env);
        sutmmfr(context, record->env);
    }
    sutmmfr(context, record->source_description);
    sutmmfr(context, record->character_description);
    sutmmfr(context, record);
    sutmmsh(context);
}

// A description of set `id` in `out`: the environment's own handle switched to that set.
bool describe(CharsetRecord *record, int id, ls_handle *out)
{
    ls_handle copy = *ls_env_default_handle(record->env);
    if (!ls_handle_switch_charset(&copy, id, record->env))
        return false;
    *out = copy;
    return true;
}

// The set of a single-character call, loaded into the character cache when it differs.
bool load_character_set(CharsetRecord *record, int id)
{
    if (id == 0)
        id = record->application.id;
    if (id == record->character_id)
        return true;
    if (!describe(record, id, record->character_description))
        return false;
    record->character_id = id;
    return true;
}

// The text length of a toolkit string (-1: up to the NUL), or -1 when it is invalid.
long text_length(const ut_tkstring *string)
{
    if (string->length >= 0)
        return string->length;
    if (string->length == -1 && string->text)
        return static_cast<long>(std::strlen(string->text));
    return -1;
}

// Converts `length` bytes of text from one set into new memory of the record's allocator.
int convert_new(CharsetRecord *record, const CachedSet &to, const CachedSet &from, const char *text, long length,
                char **out_text, int32_t *out_length)
{
    const int ratio = ls_conversion_ratio(to.handle, from.handle, record->env);
    if (ratio == 0)
        return UTCS_IMPOSSIBLE;
    const size_t room = static_cast<size_t>(length) * static_cast<size_t>(ratio);
    // One byte more than the text can need, so that the new text ends in a NUL as every
    // toolkit copy does.
    auto *memory = static_cast<char *>(record->allocate(record->allocator_context, room + 1));
    if (!memory)
        return UTCS_NO_MEMORY;
    const size_t written = ls_convert(memory, to.handle, room, text, from.handle, static_cast<size_t>(length),
                                      record->env);
    if (written == 0 || written > INT32_MAX) {
        record->free(record->allocator_context, memory);
        return UTCS_IMPOSSIBLE;
    }
    memory[written] = '\0';
    *out_text = memory;
    *out_length = static_cast<int32_t>(written);
    return UTCS_NEW_MEMORY;
}

} // namespace

extern "C" int utcssu(ut_context *context, const ut_charset_start *descriptor)
{
    if (!context)
        return 1;
    if (CharsetRecord *record = record_of(context)) {
        ++record->use_count;
        return 0;
    }
    const bool own_allocator = descriptor && (descriptor->flags & UTCS_START_ALLOCATOR);
    if (own_allocator && (!descriptor->allocate || !descriptor->free))
        return 1;
    if (sutmmst(context) != 0)
        return 1;
    auto *record = static_cast<CharsetRecord *>(sutmmal(context, sizeof(CharsetRecord)));
    if (!record) {
        sutmmsh(context);
        return 1;
    }
    std::memset(record, 0, sizeof *record);
    record->use_count = 1;
    if (own_allocator) {
        record->allocator_context = descriptor->allocator_context;
        record->allocate = descriptor->allocate;
        record->reallocate = descriptor->reallocate;
        record->free = descriptor->free;
    } else {
        record->allocator_context = context;
        record->allocate = default_allocate;
        record->reallocate = default_reallocate;
        record->free = default_free;
    }
    char setting[256];
    record->source_description = static_cast<ls_handle *>(sutmmal(context, sizeof(ls_handle)));
    record->character_description = static_cast<ls_handle *>(sutmmal(context, sizeof(ls_handle)));
    auto *env = static_cast<ls_env *>(sutmmal(context, ls_env_size()));
    if (!record->source_description || !record->character_description || !env
        || ls_default_setting(setting, sizeof setting) != 0 || ls_env_init(env, setting) != 0) {
        sutmmfr(context, env);
        release(context, record);
        return 1;
    }
    record->env = env;
    const ls_handle *own = ls_env_default_handle(env);
    const int id = ls_charset_id(own);
    record->application = {id, ls_handle_of_charset(id, env), ls_is_single_byte(own, env) != 0};
    record->source = record->application;
    *record->source_description = *own;
    record->character_id = id;
    *record->character_description = *own;
    context->slot[UT_SLOT_CHARSET] = record;
    return 0;
}

extern "C" int utcssh(ut_context *context)
{
    CharsetRecord *record = record_of(context);
    if (!record)
        return UTCS_NOT_STARTED;
    if (--record->use_count > 0)
        return 0;
    context->slot[UT_SLOT_CHARSET] = nullptr;
    release(context, record);
    return 0;
}

extern "C" int utcscv(ut_context *context, ut_tkstring *string, char **out_text, int32_t *out_length)
{
    CharsetRecord *record = record_of(context);
    if (!record)
        return UTCS_NOT_STARTED;
    if (!string || !out_text || !out_length)
        return UTCS_FAILED;
    if (string->length == 0)
        return UTCS_NO_CONVERSION;
    const long length = text_length(string);
    if (!string->text || length < 0)
        return UTCS_FAILED;
    const CachedSet &app = record->application;
    if (string->charset == 0 || string->charset == app.id || utcsiss(context, string->charset, app.id)) {
        string->charset = app.id;
        *out_text = string->text;
        *out_length = string->length;
        return UTCS_NO_CONVERSION;
    }
    if (string->charset != record->source.id) {
        const ls_handle *handle = ls_handle_of_charset(string->charset, record->env);
        ls_handle description;
        if (!handle || !describe(record, string->charset, &description))
            return UTCS_FAILED;
        *record->source_description = description;
        record->source = {string->charset, handle, ls_is_single_byte(&description, record->env) != 0};
    }
    const CachedSet &source = record->source;
    if (app.single_byte && source.single_byte) {
        if (!ls_convert_in_place(string->text, static_cast<size_t>(length), app.handle, source.handle, record->env))
            return UTCS_FAILED;
        string->charset = app.id;
        *out_text = string->text;
        *out_length = string->length;
        return UTCS_IN_PLACE;
    }
    return convert_new(record, app, source, string->text, length, out_text, out_length);
}

extern "C" int utcscvd(ut_context *context, ut_tkstring *source, ut_tkstring *destination)
{
    CharsetRecord *record = record_of(context);
    if (!record)
        return UTCS_NOT_STARTED;
    if (!source || !destination)
        return UTCS_FAILED;
    if (source->length == 0)
        return UTCS_NO_CONVERSION;
    const long length = text_length(source);
    if (!source->text || length < 0)
        return UTCS_FAILED;
    if (source->charset == destination->charset || utcsiss(context, source->charset, destination->charset))
        return UTCS_NO_CONVERSION;
    const int from_id = source->charset ? source->charset : record->application.id;
    const int to_id = destination->charset ? destination->charset : record->application.id;
    // Both sets are asked for afresh and described in private copies: neither cache moves.
    ls_handle from_description, to_description;
    const ls_handle *from_handle = ls_handle_of_charset(from_id, record->env);
    const ls_handle *to_handle = ls_handle_of_charset(to_id, record->env);
    if (!from_handle || !to_handle || !describe(record, from_id, &from_description)
        || !describe(record, to_id, &to_description))
        return UTCS_FAILED;
    const CachedSet from = {from_id, from_handle, ls_is_single_byte(&from_description, record->env) != 0};
    const CachedSet to = {to_id, to_handle, ls_is_single_byte(&to_description, record->env) != 0};
    if (from.single_byte && to.single_byte) {
        if (!ls_convert_in_place(source->text, static_cast<size_t>(length), to.handle, from.handle, record->env))
            return UTCS_FAILED;
        source->charset = to_id;
        return UTCS_IN_PLACE;
    }
    char *text;
    int32_t written;
    const int result = convert_new(record, to, from, source->text, length, &text, &written);
    if (result == UTCS_NEW_MEMORY) {
        destination->text = text;
        destination->length = written;
    }
    return result;
}

extern "C" int utcsstc(ut_context *context, const char *text, int id, uint32_t *code)
{
    if (!text || !code)
        return 1;
    CharsetRecord *record = record_of(context);
    if (!record || !load_character_set(record, id)) {
        *code = static_cast<unsigned char>(text[0]);
        return 1;
    }
    // A character is at most four bytes and holds no NUL, so the text is read no further.
    const size_t available = std::max<size_t>(1, strnlen(text, 4));
    const ls_handle *handle = record->character_description;
    const size_t bytes = ls_bytes_of_chars(text, available, 1, handle, record->env);
    uint32_t value;
    if (bytes == 0 || ls_decode_char(&value, text, bytes, handle, record->env) == 0)
        return 1;
    *code = value;
    return 0;
}

extern "C" int utcscts(ut_context *context, uint32_t code, char *buffer, int id, int buffer_size)
{
    CharsetRecord *record = record_of(context);
    if (!record || !buffer || !load_character_set(record, id))
        return 0;
    const int significant = code < 0x100 ? 1 : code < 0x10000 ? 2 : code < 0x1000000 ? 3 : 4;
    if (buffer_size < significant)
        return 0;
    // The runtime is given the true size, so a buffer without room for the terminator is
    // refused rather than overrun.
    const size_t written = ls_encode_char(code, buffer, static_cast<size_t>(buffer_size),
                                          record->character_description, record->env);
    return written == 0 ? 0 : static_cast<int>(written - 1);
}
