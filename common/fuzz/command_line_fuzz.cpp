// Fuzz target: a command line from outside input parsed against a small descriptor list,
// with unknown keywords allowed and refused, and the same bytes joined as an argument.
#include "ca_cmdline.h"

#include <string>

namespace {

// Returns the list to its first `own` entries between parses. Values are freed for every option,
// but names and option structs only from index `own` on, because the leading entries are the
// caller's stack variables.
void release(ca_context *c, ca_list *list, size_t own)
{
    for (int32_t i = 0; i < list->count; i++) {
        auto *o = reinterpret_cast<ca_option *>(list->items[i]);
        for (int32_t k = 0; o->values && k < o->values->count; k++)
            c->free(c, reinterpret_cast<void *>(o->values->items[k]));
        if (o->values)
            calpdestroy(c, o->values);
        // The leading descriptors are parsed into again, so a stale pointer here would be freed
        // twice by the next call.
        o->values = nullptr;
        if (static_cast<size_t>(i) >= own) {
            c->free(c, o->name);
            c->free(c, o);
        }
    }
    // Entries past `own` now point to freed memory; cutting the count keeps later parses from
    // reaching them.
    list->count = static_cast<int32_t>(own);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string line(reinterpret_cast<const char *>(data), size);
    // Cuts the text at its first NUL, so the bytes `a\0b` become `a`.
    line = line.c_str();
    ca_context *c = caxcreate(nullptr);
    char report[] = "report", copies[] = "copies", destype[] = "destype", ten[] = "10";
    ca_option options[] = {{0, 0, report, nullptr, nullptr, nullptr, 0},
                           {1, 99, copies, ten, nullptr, nullptr, CACL_NUMERIC | CACL_RANGE},
                           {0, 0, destype, nullptr, nullptr, nullptr, CACL_MANY}};
    ca_list *list = calpcreate(c, 3, nullptr);
    for (ca_option &o : options)
        calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(&o));
    for (int unknown = 0; unknown < 2; unknown++) {
        cacledestroy(c, caclps(c, line.c_str(), list, unknown));
        // With own = 3, an added fourth option (index 3) is freed and the three descriptors stay
        // for the next round.
        release(c, list, 3);
    }
    const char *argv[] = {"prog", line.c_str()};
    for (int split = 0; split < 2; split++) {
        char *joined = caclmoc(c, 2, argv, split);
        if (joined) {
            cacledestroy(c, caclps(c, joined, list, 1));
            release(c, list, 3);
            c->free(c, joined);
        }
    }
    calpdestroy(c, list);
    caxdestroy(c);
    return 0;
}
