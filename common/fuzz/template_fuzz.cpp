// Fuzz target: templates from outside text, through the "$n" substitution and through the
// error stack's "%s" / "%[n]s" message formatter.
#include "ca_context.h"
#include "ca_rem_seam.h"
#include "ca_search.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string templ(reinterpret_cast<const char *>(data), size < 2048 ? size : 2048);
    templ = templ.c_str();
    ca_context *c = caxcreate(nullptr);
    const char *args[] = {"first", nullptr, "third", ""};
    for (size_t room : {0, 1, 7, 64}) {
        char *out = caussb(c, room, nullptr, templ.c_str(), 4, args);
        if (out)
            c->free(c, out);
    }
    ca_rem_store *store = ca_rem_store_create();
    ca_rem_store_add_message(store, "calaa2", "m", templ.c_str());
    ca_context_attributes a{};
    a.mask = CAX_ATTR_REM_CONTEXT;
    a.rem_context = store;
    caxset(c, &a);
    char p1[] = "one", p2[] = "two";
    char *params[] = {p1, p2};
    ca_error_entry e = {0x10160002u, 2, params};
    for (int32_t room : {0, 5, 100}) {
        char buffer[128];
        int32_t length = room;
        caxerfmtmsg(c, &e, "m", buffer, &length, nullptr);
    }
    ca_rem_store_destroy(store);
    caxdestroy(c);
    return 0;
}
