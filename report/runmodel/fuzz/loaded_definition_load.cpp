// The loading half of the loaded-definition fuzz target: the module loaded from the text
// definition file and its view read from the store the file was imported into.
#include <string>

#include "definition_store.h"
#include "definition_view.h"

bool load_definition(run_context *rc, const std::string &script, const std::string &folder, rtm_definition &def)
{
    static ut_context *ctx = [] {
        ut_context *c = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        rosini(c, &o);
        return c;
    }();
    void *before = rc->store_context;
    rc->store_context = ctx;
    bool read = false;
    {
        deftemp_store kept;
        if (defhandle *module = defmod_read_text_file(rc, ctx, script.c_str(), folder.c_str(), &kept)) {
            read = kept.st && rtm_definition_read(rc, ctx, kept.st, nullptr, 0, def) == 0;
            defmod_free(rc, module);
        }
    }
    rc->store_context = before;
    return read;
}
