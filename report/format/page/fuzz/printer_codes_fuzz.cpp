// Printer-code texts from a report definition: any bytes parse into a list without reading
// past the text, with one field name known to the name table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "page.h"
#include "run_context.h"

namespace {

bool find(void *, const char *name, int16_t *code, uint32_t *)
{
    if (std::strcmp(name, "CODE") != 0)
        return false;
    *code = 42;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(1);
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    prcode_name_table names{&find, nullptr};
    prcode_list *list = nullptr;
    prcode_parse(rc, text.c_str(), &names, &list);
    prcode_list_free(rc, list);
    caxerclear(rc->ca);
    return 0;
}
