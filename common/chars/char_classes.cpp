// Character classes: thirteen tests of one character in any string form, answered from
// the language record's class table where it can and by the language-support runtime
// otherwise.
#include "liz.h"

#include <cstring>

namespace {

const uint16_t *class_table(const esv_lang *lang, const esv_global *global)
{
    return reinterpret_cast<const uint16_t *>(global->blocks[lang->block_index] + lang->class_ref);
}

using code_test = int (*)(uint32_t, const esv_lang *, const esv_global *);
using iter_test = int (*)(const esv_iter *, const esv_global *);

int classify(const esv_lang *lang, const esv_global *global, const void *character,
             uint32_t length, int form, uint16_t bits, bool blank, code_test on_code,
             iter_test on_iter)
{
    if (!character)
        return 0;
    if (lang->flags & ESV_LANG_SINGLE_BYTE) {
        unsigned char byte;
        if (form == LIZ_FORM_O) {
            byte = *static_cast<const esv_iter *>(character)->position;
        } else if (form == LIZ_FORM_W) {
            uint32_t code;
            std::memcpy(&code, character, 4);
            byte = static_cast<unsigned char>(code & 0xFF);
        } else {
            byte = *static_cast<const unsigned char *>(character);
        }
        if (blank)
            return byte == 0x20;
        return (class_table(lang, global)[byte] & bits) != 0;
    }
    const esv_iter *cursor;
    esv_iter local;
    switch (form) {
    case LIZ_FORM_W: {
        uint32_t code;
        std::memcpy(&code, character, 4);
        if (lang->flags & ESV_LANG_TABLE_DRIVEN)
            return (class_table(lang, global)[code & 0xFF] & bits) != 0;
        return on_code(code, lang, global) != 0;
    }
    case LIZ_FORM_C:
        esv_iter_init(character, length, &local, lang, global, 0);
        cursor = &local;
        break;
    case LIZ_FORM_O:
        cursor = static_cast<const esv_iter *>(character);
        break;
    default:
        return 0;
    }
    if (cursor->single_byte)
        return (class_table(cursor->lang, global)[*cursor->position] & bits) != 0;
    return on_iter(cursor, global) != 0;
}

} // namespace

#define LIZ_DEFINE_CLASS(name, bits, runtime, blank)                                       \
    extern "C" int lizc##name(const esv_lang *lang, const esv_global *global,            \
                              const void *character, uint32_t length, int form)          \
    {                                                                                    \
        return classify(lang, global, character, length, form, bits, blank,              \
                        esv_char_is_##runtime, esv_iter_is_##runtime);                   \
    }

LIZ_DEFINE_CLASS(alnum, 0x820, alnum, false)
LIZ_DEFINE_CLASS(alpha, 0x800, alpha, false)
LIZ_DEFINE_CLASS(blank, 0x040, blank, true)
LIZ_DEFINE_CLASS(cntrl, 0x100, cntrl, false)
LIZ_DEFINE_CLASS(digit, 0x020, digit, false)
LIZ_DEFINE_CLASS(graph, 0x8A0, graph, false)
LIZ_DEFINE_CLASS(letter, 0x800, alpha, false)
LIZ_DEFINE_CLASS(lower, 0x008, lower, false)
LIZ_DEFINE_CLASS(print, 0xCA0, print, false)
LIZ_DEFINE_CLASS(punct, 0x080, punct, false)
LIZ_DEFINE_CLASS(space, 0x040, space, false)
LIZ_DEFINE_CLASS(upper, 0x004, upper, false)
LIZ_DEFINE_CLASS(xdigit, 0x200, xdigit, false)
