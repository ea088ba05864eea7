// External query files of a run: found along the run's search path and read whole.
#include "query_files.h"

#include "definition_store.h"

int32_t rtm_read_external_query(run_context *rc, const char *name, std::string &text)
{
    defhandle *h = nullptr;
    uint32_t length = 0;
    if (int32_t r = deffile_read_text(rc, name, &h, &length))
        return r;
    text.assign(static_cast<const char *>(defmem_lock(rc, h)), length);
    defmem_unlock(rc, h);
    defmem_free(rc, h);
    return 0;
}
