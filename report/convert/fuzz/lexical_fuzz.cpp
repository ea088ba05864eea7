// Fuzz target of the lexical expansion of query texts: any text, expanded against a report
// with two parameters; the result and the name list are freed again.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "converter.h"
#include "definition.h"

// Runs each input through dflt_expand_lexical_references over a module built and freed within the
// call, while the run context is made on the first call and kept for the later ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    static run_context *rc = [] {
        run_context *r = run_context_create(3);
        r->message_list = calpcreate(r->ca, 0, nullptr);
        return r;
    }();
    defhandle *module = defmod_new(rc, "FUZZ", 1);
    for (const char *name : {"P_WHERE", "P_1"}) {
        defhandle *h = nullptr;
        if (defobj_create(rc, module, DEFK_COLUMN, &h) != 0 && h) {
            auto *c = static_cast<defobj_column *>(defmem_lock(rc, h));
            c->h.name = defmem_strdup(rc, name);
            // The default text itself holds a reference to P_1, so a value put into the text can
            // bring in a further reference, even one to its own parameter.
            c->null_value = defmem_strdup(rc, "where x = '&P_1'");
            defmem_unlock(rc, h);
        }
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    ca_list *names = nullptr;
    if (char *out = dflt_expand_lexical_references(rc, module, text.c_str(), &names))
        rc->ca->free(rc->ca, out);
    for (int32_t i = 0; names && i < calpnitems(rc->ca, names); ++i)
        defmem_free(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, names, i)));
    if (names)
        calpdestroy(rc->ca, names);
    // The message list belongs to the kept context, so it is emptied here; otherwise messages
    // would pile up from input to input.
    while (calpnitems(rc->ca, rc->message_list) > 0) {
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, rc->message_list, 0)));
        calpdelete(rc->ca, rc->message_list, 0);
    }
    defmod_free(rc, module);
    return 0;
}
