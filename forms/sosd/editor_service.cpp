// The editor service that tools integration finds in the runtime libraries: a table of three
// operations (capabilities, edit a text with the external editor, finish).
#include "ifz.h"

namespace {

int32_t capabilities(uint32_t *word, void *, int32_t flag)
{
    if (flag && word) *word |= 0x1;
    return 0;
}

int32_t edit(void *, void *, const char *text, size_t length, char **result, size_t *result_length)
{
    return sif_edit_text(text, length, result, result_length);
}

int32_t finish() { return 0; }

}  // namespace

extern "C" int32_t merrow_editor(void *, int32_t, int32_t request, void *, void **table)
{
    if (request != -1) return 0;
    auto **operations = static_cast<void **>(sif_alloc(3 * sizeof(void *)));
    if (!operations || !table) {
        sif_free(operations);
        return 0;
    }
    operations[0] = reinterpret_cast<void *>(&capabilities);
    operations[1] = reinterpret_cast<void *>(&edit);
    operations[2] = reinterpret_cast<void *>(&finish);
    *table = operations;
    return 3;
}
