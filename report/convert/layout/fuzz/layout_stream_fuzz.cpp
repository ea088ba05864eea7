// Fuzz target of the definition-stream reader: any bytes as a block taken from the clipboard,
// read under a fixed key; a block the reader accepts is made into a definition of a fresh
// report, written back and read again, which must succeed.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <vector>

#include "definition.h"
#include "layout_editor.h"
#include "run_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    // A run context needs the runner's message files; without them there is nothing to read into.
    static run_context *rc = [] {
        run_context *r = run_context_create(3);
        if (r)
            r->message_list = calpcreate(r->ca, 0, nullptr);
        return r;
    }();
    if (!rc)
        return 0;
    static const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    lay_stream_record record;
    if (!lay_stream_parse(data, size, key, &record))
        return 0;
    defhandle *module = defmod_new(rc, "FUZZ", 1);
    if (!module)
        return 0;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    lay_editor editor{};
    editor.rc = rc;
    editor.module = module;
    editor.layout = m->layout;
    defmem_unlock(rc, module);
    if (defhandle *made = lay_stream_make_definition(&editor, record)) {
        std::vector<uint8_t> again;
        lay_stream_record back;
        if (!lay_stream_write(rc, module, made, key, again) || !lay_stream_parse(again.data(), again.size(), key, &back))
            std::abort();
    }
    rc->pending_flags = 0;
    defmod_free(rc, module);
    return 0;
}
