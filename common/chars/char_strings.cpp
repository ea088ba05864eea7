// The reading state of the character-set functions: it delivers a string of any form one
// character code at a time, and lizgmatch compares two such states character by character.
// Nothing here allocates; the state lives on the caller's stack.
#include "liz.h"

#include <cstring>

namespace {

const uint16_t *class_table(const esv_lang *lang, const esv_global *global)
{
    return reinterpret_cast<const uint16_t *>(global->blocks[lang->block_index] + lang->class_ref);
}

} // namespace

extern "C" {

int lizginit(const esv_lang *lang, const esv_global *global, lizg_state *state, const void *source,
             uint32_t limit, int form, uint32_t skip)
{
    state->form = form;
    state->count = -1;
    state->consumed = 0;
    state->source = source;
    state->limit = limit;
    if (form == LIZ_FORM_C)
        esv_iter_init(source, limit, &state->iter, lang, global, 0);
    else if (form == LIZ_FORM_O)
        std::memcpy(&state->iter, source, sizeof state->iter);
    int status = 0;
    for (uint32_t i = 0; i < skip; ++i)
        if ((status = lizggnc(lang, global, state, nullptr)) != 0)
            break;
    return status;
}

int lizggnc(const esv_lang *lang, const esv_global *global, lizg_state *state, uint32_t *code_out)
{
    if (state->form == LIZ_FORM_W) {
        uint32_t width = (lang->flags & ESV_LANG_SINGLE_BYTE) ? 1 : 4;
        if (static_cast<uint64_t>(state->consumed) + width > state->limit)
            return 1;
        auto *bytes = static_cast<const unsigned char *>(state->source) + state->consumed;
        uint32_t code;
        if (width == 1) {
            code = bytes[0];
        } else {
            std::memcpy(&code, bytes, 4);
        }
        if (code == 0)
            return 1;
        state->consumed += width;
        state->count++;
        if (code_out)
            *code_out = code;
        return 0;
    }
    if (state->form != LIZ_FORM_C && state->form != LIZ_FORM_O)
        return 1;
    esv_iter *it = &state->iter;
    const unsigned char *p = it->position;
    if (!p || *p == 0)
        return 1;
    const esv_lang *own = it->lang;
    const uint16_t trail = class_table(own, global)[*p] & ESV_CLASS_TRAIL_MASK;
    bool one_byte = it->single_byte ? true : it->shift_sensitive ? !it->shifted_out : trail == 0;
    uint32_t length = it->single_byte ? 1
                      : it->shift_sensitive ? (it->shifted_out ? own->shift_width : 1)
                                            : trail + 1u;
    // A multibyte character cut short by the end of the text ends the text.
    for (uint32_t k = 1; !one_byte && k < length; ++k)
        if (p[k] == 0)
            return 1;
    uint32_t code = one_byte ? *p : esv_iter_char(it, global);
    if (code_out)
        *code_out = code;
    if (static_cast<uint64_t>(state->consumed) + length > state->limit)
        return 1;
    state->consumed += length;
    state->count++;
    if (it->position >= it->start + it->length || (own->flags & ESV_LANG_TABLE_DRIVEN))
        it->position++;
    else
        esv_iter_next(it, global);
    return code == 0 ? 1 : 0;
}

int lizgmatch(const esv_lang *lang, const esv_global *global, lizg_state *a, lizg_state *b,
              int copy, int mode, int *result, int *b_ended)
{
    lizg_state ca, cb;
    if (copy) {
        ca = *a;
        cb = *b;
        a = &ca;
        b = &cb;
    }
    int r = 0;
    if (b_ended)
        *b_ended = 0;
    const unsigned char *upper = global->blocks[lang->block_index] + lang->upper_ref;
    for (;;) {
        uint32_t x = 0, y = 0;
        bool has_a = lizggnc(lang, global, a, &x) == 0;
        bool has_b = lizggnc(lang, global, b, &y) == 0;
        if (has_a && has_b) {
            int d;
            if (mode == LIZ_MODE_NOCASE) {
                d = (lang->flags & ESV_LANG_TABLE_DRIVEN)
                        ? upper[x & 0xFF] - upper[y & 0xFF]
                        : esv_char_compare_nocase(x, y, lang, global);
            } else {
                d = x == y ? 0 : x < y ? -1 : 1;
            }
            if (d == 0)
                continue;
            r = d < 0 ? 1 : 2;
            break;
        }
        if (has_a) {
            if (b_ended)
                *b_ended = 1;
            r = 2;
        } else if (has_b) {
            r = 1;
        } else if (b_ended) {
            *b_ended = 1;
        }
        break;
    }
    if (result)
        *result = r;
    return 0;
}
}
