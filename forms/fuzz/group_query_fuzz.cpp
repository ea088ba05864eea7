// Fuzz target: a record group's query text (from a form module or form code) through what the
// runtime does with it before the database sees it: the analysis of its WHERE and tail
// offsets, the removal of an INTO clause and the numbering of its bind references. Offsets
// must lie inside the text, the text may only shrink where it is changed in place, and the
// numbered text must fit the buffer it was given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "forms/test_host.h"
#include "ic_units.h"
#include "icrg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static forms_contexts *f = new forms_contexts;
    if (!f->ready() || size > 2048) return 0;
    hicgc c = f->common;
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t length = std::strlen(text.c_str());
    int32_t where = -1, tail = -1;
    icrg_analyse_query(c, text.c_str(), length, &where, &tail);
    if (length && (where < 0 || size_t(where) > length || tail < 0 || size_t(tail) > length)) std::abort();

    std::string stripped = text.c_str();
    stripped.push_back('\0');
    ic_strip_into_clause(c, stripped.data());
    if (std::strlen(stripped.c_str()) > length) std::abort();

    std::string numbered(text.c_str());
    const size_t capacity = (size & 1) ? length + 1 : length * 2 + 16;
    numbered.resize(capacity);
    const int32_t status = ic_number_binds(c, numbered.data(), length, capacity);
    const size_t out = strnlen(numbered.c_str(), capacity);
    if (out >= capacity) std::abort();
    if (status != 0 && out != 0) std::abort();

    // The group the text would make, without a database: its query is kept and analysed.
    icrg_group *g = nullptr;
    if (icrg_create(c, "F", 1, &g) == 0) {
        icrgf_set_query(c, g, text.c_str(), length);
        if (g->query_length != int32_t(length) || std::strcmp(g->query, text.c_str()) != 0) std::abort();
        icrg_delete(c, g);
    }
    return 0;
}
