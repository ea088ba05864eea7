// A report's definition view from its text definition file: the file's script run into a
// new record store, the module's rows read back as the run reads a stored report; or from the
// store run control imported the file into, kept with a cached store for later runs; and
// the view of a module loaded from a binary file a cache keeps, kept with that store.
#include "text_definition.h"

#include "definition.h"
#include "definition_store.h"
#include "ut_context.h"

int32_t rtm_definition_read_text(run_context *rc, const std::string &text_file, const std::string &folder,
                                 rtm_definition &def)
{
    ut_context *ctx = utcnc();
    ros_options o{};
    o.mask = rosOPT_FLAGS;
    o.flags = rosBE_FILE;
    int32_t r = 1058;
    void *run_store = rc->store_context;
    if (rosini(ctx, &o) == 1) {
        const std::string store = folder + "/report.ros";
        ros_options f{};
        f.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_SHADOW;
        f.flags = rosBE_FILE | rosBE_NAMED;
        // The store lives in the run's private folder and goes with it: a crash cannot leave
        // a half-committed store anyone reads, so it keeps no shadow pages and never syncs.
        f.shadowing = 0;
        f.filename = store.c_str();
        rc->store_context = ctx;
        if (roscre(ctx, &f) == 1 && deffile_run_store_script(rc, text_file.c_str(), store.c_str(), nullptr) == 1) {
            if (ros_store *st = rosopn(ctx, &f)) {
                r = rtm_definition_read(rc, ctx, st, nullptr, 0, def);
                roscls(ctx, st);
            }
        }
        rc->store_context = run_store;
        rostrm(ctx);
    }
    utcnd(ctx);
    return r;
}


namespace {

// The cache's view handed on for the model's build to copy, or the view read and, from a
// cache's store, kept there with the orderings its runs will share.
template <typename Read>
int32_t read_kept(deftemp_store *cache, rtm_definition &def, std::shared_ptr<const rtm_definition> *kept_view,
                  Read read)
{
    if (cache && cache->view) {
        *kept_view = cache->view;
        def.kept_ordering = cache->view->kept_ordering;
        return 0;
    }
    const int32_t r = read();
    if (r == 0 && cache) {
        def.kept_ordering = std::make_shared<rtm_kept_ordering>();
        cache->view = std::make_shared<const rtm_definition>(def);
    }
    return r;
}

}  // namespace

int32_t rtm_definition_read_kept(run_context *rc, ut_context *ctx, ros_store *st, deftemp_store *cache,
                                 rtm_definition &def, std::shared_ptr<const rtm_definition> *kept_view)
{
    return read_kept(cache, def, kept_view, [&] { return rtm_definition_read(rc, ctx, st, nullptr, 0, def); });
}

int32_t rtm_definition_read_module_kept(run_context *rc, defhandle *module, deftemp_store *cache,
                                        rtm_definition &def, std::shared_ptr<const rtm_definition> *kept_view)
{
    return read_kept(cache, def, kept_view, [&] { return rtm_definition_read_module(rc, module, def); });
}
