// External query sources of a run: a file or a stored query module, found along the run's
// search path.
#include "query_files.h"

#include "definition_store.h"

std::string rtm_read_external_query(run_context *rc, const char *name)
{
    defhandle *h = deffile_read_external_source(rc, name);
    std::string text = defmem_text(rc, h);
    defmem_free_clear(rc, &h);
    return text;
}
