// Copy and case conversion between the three string forms: the nine converters liz2XY,
// the dispatcher lizmcpy, the byte copier of fixed single-byte sets, the size estimate,
// string termination and the chunked copy between two streams of buffers.
#include "liz.h"

#include <cstring>

namespace {

bool single_byte(const esv_lang *lang)
{
    return (lang->flags & ESV_LANG_SINGLE_BYTE) != 0;
}

// The bytes of a string argument: a cursor's string starts at the cursor's start.
unsigned char *bytes_of(const void *string, int form)
{
    if (form == LIZ_FORM_O)
        return static_cast<const esv_iter *>(string)->start;
    return static_cast<unsigned char *>(const_cast<void *>(string));
}

// Ends a shifted-out run before writing at a destination cursor.
void shift_in_cursor(const esv_lang *lang, esv_iter *cursor)
{
    if (cursor->shift_sensitive && cursor->shifted_out) {
        cursor->shifted_out = 0;
        *cursor->position++ = lang->shift_in;
    }
}

int byte_path(const esv_lang *lang, const esv_global *global, void *destination,
              uint32_t destination_size, int destination_form, const void *source,
              uint32_t source_length, int source_form, int case_mode, uint32_t *output_length)
{
    uint32_t n = 0;
    esv_iter *cursor = destination_form == LIZ_FORM_O ? static_cast<esv_iter *>(destination) : nullptr;
    if (cursor)
        shift_in_cursor(lang, cursor);
    unsigned char *dst = bytes_of(destination, destination_form);
    int status = liz6copy(lang, global, dst, destination_size, bytes_of(source, source_form),
                          source_length, case_mode, &n);
    if (output_length)
        *output_length = n;
    if (cursor && status == 0)
        esv_iter_init(cursor->start, source_length < destination_size ? source_length : destination_size,
                      cursor, lang, global, cursor->mode);
    return status;
}

int convert(const esv_lang *lang, const esv_global *global, void *destination,
            uint32_t destination_size, int destination_form, const void *source,
            uint32_t source_length, int source_form, int case_mode, uint32_t *output_length)
{
    uint32_t scratch = 0;
    uint32_t &out = output_length ? *output_length : scratch;
    out = 0;
    if (source_length == LIZ_WHOLE) {
        int status = lizmblen(lang, global, source, LIZ_WHOLE, source_form, &source_length);
        if (status)
            return status;
    }
    if (single_byte(lang))
        return byte_path(lang, global, destination, destination_size, destination_form, source,
                         source_length, source_form, case_mode, output_length);

    esv_iter cursor;
    auto *codes = static_cast<unsigned char *>(destination);
    if (destination_form == LIZ_FORM_C)
        esv_iter_init(destination, destination_size, &cursor, lang, global, 1);
    else if (destination_form == LIZ_FORM_O)
        cursor = *static_cast<const esv_iter *>(destination);

    auto end_mark = [&]() {
        if (destination_form == LIZ_FORM_W) {
            if (destination_size >= out + 4) {
                uint32_t zero = 0;
                std::memcpy(codes + out, &zero, 4);
            }
        } else if (out < destination_size) {
            if (cursor.shift_sensitive && cursor.shifted_out) {
                *cursor.position++ = lang->shift_in;
                if (out + 1 < destination_size)
                    *cursor.position = 0;
            } else {
                *cursor.position = 0;
            }
        }
    };
    if (case_mode < 0 || case_mode > 3) {
        if (destination_form != LIZ_FORM_C)
            end_mark();
        return 0;
    }
    lizg_state state;
    lizginit(lang, global, &state, source, source_length, source_form, 0);
    const unsigned char *block = global->blocks[lang->block_index];
    bool table = (lang->flags & ESV_LANG_TABLE_DRIVEN) != 0;
    bool in_word = false;
    for (;;) {
        uint32_t code = 0;
        if (lizggnc(lang, global, &state, &code)) {
            end_mark();
            return 0;
        }
        switch (case_mode) {
        case LIZ_CASE_LOWER:
            code = table ? block[lang->lower_ref + (code & 0xFF)] : esv_char_lower(code, lang, global);
            break;
        case LIZ_CASE_UPPER:
            code = table ? block[lang->upper_ref + (code & 0xFF)] : esv_char_upper(code, lang, global);
            break;
        case LIZ_CASE_INITCAP:
            if (lizcletter(lang, global, &code, 4, LIZ_FORM_W)) {
                uint32_t mapped;
                if (in_word)
                    mapped = table ? block[lang->lower_ref + (code & 0xFF)] : esv_char_lower(code, lang, global);
                else
                    mapped = table ? block[lang->upper_ref + (code & 0xFF)] : esv_char_upper(code, lang, global);
                code = mapped;
                in_word = true;
            } else {
                in_word = false;
            }
            break;
        default:
            break;
        }
        if (destination_form == LIZ_FORM_W) {
            if (out + 4 > destination_size)
                return 1;
            std::memcpy(codes + out, &code, 4);
            out += 4;
            continue;
        }
        if (out >= destination_size)
            return 1;
        uint32_t written;
        if (cursor.single_byte) {
            *cursor.position++ = static_cast<unsigned char>(code & 0xFF);
            written = 1;
        } else {
            written = esv_iter_put_char(code, &cursor, global);
        }
        if (written == 0 || out + written > destination_size)
            return 1;
        out += written;
    }
}

} // namespace

#define LIZ_DEFINE_CONVERTER(xy, dform, sform)                                                 \
    extern "C" int liz2##xy(const esv_lang *lang, void *destination, uint32_t destination_size, \
                            const void *source, uint32_t source_length, int case_mode,          \
                            uint32_t *output_length, const esv_global *global)                  \
    {                                                                                           \
        return convert(lang, global, destination, destination_size, dform, source,              \
                       source_length, sform, case_mode, output_length);                         \
    }
LIZ_DEFINE_CONVERTER(cc, LIZ_FORM_C, LIZ_FORM_C)
LIZ_DEFINE_CONVERTER(co, LIZ_FORM_C, LIZ_FORM_O)
LIZ_DEFINE_CONVERTER(cw, LIZ_FORM_C, LIZ_FORM_W)
LIZ_DEFINE_CONVERTER(oc, LIZ_FORM_O, LIZ_FORM_C)
LIZ_DEFINE_CONVERTER(oo, LIZ_FORM_O, LIZ_FORM_O)
LIZ_DEFINE_CONVERTER(ow, LIZ_FORM_O, LIZ_FORM_W)
LIZ_DEFINE_CONVERTER(wc, LIZ_FORM_W, LIZ_FORM_C)
LIZ_DEFINE_CONVERTER(wo, LIZ_FORM_W, LIZ_FORM_O)
LIZ_DEFINE_CONVERTER(ww, LIZ_FORM_W, LIZ_FORM_W)

extern "C" {

int lizmcpy(const esv_lang *lang, const esv_global *global, void *destination,
            uint32_t destination_size, int destination_form, const void *source,
            uint32_t source_length, int source_form, int case_mode, uint32_t *output_length)
{
    bool known = destination_form >= 1 && destination_form <= 3 && source_form >= 1 && source_form <= 3;
    if (!single_byte(lang) && !known)
        return 0;
    return convert(lang, global, destination, destination_size, destination_form, source,
                   source_length, source_form, case_mode, output_length);
}

int liz6copy(const esv_lang *lang, const esv_global *global, void *destination,
             uint32_t destination_size, const void *source, uint32_t source_length, int case_mode,
             uint32_t *output_length)
{
    uint32_t n = source_length < destination_size ? source_length : destination_size;
    if (output_length)
        *output_length = n;
    switch (case_mode) {
    case LIZ_CASE_COPY: std::memmove(destination, source, n); break;
    case LIZ_CASE_INITCAP: esv_bytes_initcap(destination, source, n, lang, global); break;
    case LIZ_CASE_LOWER: esv_bytes_lower(destination, source, n, lang, global); break;
    case LIZ_CASE_UPPER: esv_bytes_upper(destination, source, n, lang, global); break;
    default: break;
    }
    if (n < destination_size)
        static_cast<unsigned char *>(destination)[n] = 0;
    return source_length > destination_size ? 1 : 0;
}

int lizm2(const esv_lang *lang, const esv_global *global, const void *source,
          uint32_t source_length, int source_form, int target_form, uint32_t *size)
{
    if (source_length == LIZ_WHOLE) {
        int status = lizmblen(lang, global, source, LIZ_WHOLE, source_form, &source_length);
        if (status)
            return status;
    }
    bool multibyte_source = source_form == LIZ_FORM_C || source_form == LIZ_FORM_O;
    bool multibyte_target = target_form == LIZ_FORM_C || target_form == LIZ_FORM_O;
    uint32_t n;
    if (single_byte(lang))
        n = source_length;
    else if (multibyte_source && target_form == LIZ_FORM_W)
        n = source_length * 4;
    else if (source_form == LIZ_FORM_W && multibyte_target)
        n = source_length;
    else if (multibyte_source && multibyte_target && source_form != target_form)
        n = source_length;
    else
        n = source_length + 1;
    *size = n;
    return 0;
}

int lizmterminate(const esv_lang *lang, const esv_global *, void *string, int form,
                  uint32_t position, uint32_t size)
{
    if (single_byte(lang)) {
        if (size <= position)
            return 1;
        bytes_of(string, form)[position] = 0;
        return 0;
    }
    if (form == LIZ_FORM_W) {
        if (size < position || size - position < 4)
            return 1;
        uint32_t zero = 0;
        std::memcpy(static_cast<unsigned char *>(string) + (position & ~3u), &zero, 4);
    }
    return 0;
}

int lizucopy(const esv_lang *lang, const esv_global *global, liz_buffer_fn destination,
             void *destination_argument, int destination_form, liz_buffer_fn source,
             void *source_argument, int source_form, int case_mode, uint32_t *total)
{
    uint32_t sum = 0, remainder = 0, room = 0;
    unsigned char *to = nullptr;
    const unsigned char *from = nullptr;
    int result = 0;
    for (;;) {
        if (remainder == 0) {
            void *p = nullptr;
            if (source(source_argument, &p, &remainder))
                break;
            from = static_cast<const unsigned char *>(p);
        }
        if (room == 0) {
            void *p = nullptr;
            if (destination(destination_argument, &p, &room))
                break;
            to = static_cast<unsigned char *>(p);
        }
        uint32_t written = 0;
        if (lizmcpy(lang, global, to, room, destination_form, from, remainder, source_form,
                    case_mode, &written)) {
            result = 1;
            sum += written;
            break;
        }
        room -= written;
        remainder = remainder > written ? remainder - written : 0;
        to += written;
        from += written;
        sum += written;
        if ((remainder && room) || written == 0)
            break;
    }
    if (total)
        *total = sum;
    return result;
}
}
