// External query sources of a run (a file or a stored query module) and text files named in
// its layout, found along the run's search path.
#include "query_files.h"

#include "definition_store.h"

std::string rtm_read_external_query(run_context *rc, const char *name)
{
    defhandle *h = deffile_read_external_source(rc, name);
    std::string text = defmem_text(rc, h);
    defmem_free_clear(rc, &h);
    return text;
}

int32_t rtm_read_text_file(run_context *rc, const char *name, std::string &text)
{
    defhandle *h = nullptr;
    uint32_t length = 0;
    if (int32_t r = deffile_read_text(rc, name, &h, &length))
        return r;
    text = defmem_text(rc, h);
    defmem_free(rc, h);
    return 0;
}
