// Fuzz target: a macro text parsed into interpreter steps. Whatever the text, the parse ends
// with one of its answers, a syntax error names a number, and the steps built are freed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/test_host.h"
#include "ifzmac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static forms_contexts *f = new forms_contexts;
    if (!f->ready() || size > 2048) return 0;
    pifgc c = f->engine;
    c->current_run = &f->run;
    const std::string text(reinterpret_cast<const char *>(data), size);
    ifmi head{};
    ifmi *cursor = &head;
    const char *position = text.c_str();
    f->run.error_number = 0;
    const int32_t status = ifkint_parse_all_steps(c, &cursor, &position);
    if (status != 0 && status != -2 && status != -16 && status != -20) std::abort();
    if (status == -2 && f->run.error_number == 0) std::abort();
    if (position < text.c_str() || position > text.c_str() + text.size()) std::abort();
    ifmi_free_chain(c, &head.next);
    return 0;
}
