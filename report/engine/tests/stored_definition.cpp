/*
 * Checks that a program unit can pass through a binary definition file as stored code alone. The
 * entry point sets up a file store context of its own and lends it to the run; the helper then
 * drops the unit's source, saves the module and confirms that code was stored. Only then is the
 * new file opened and read into the caller's view. Failures are handed back as text, empty on
 * success.
 */
#include "stored_definition.h"

#include "definition.h"
#include "definition_store.h"
#include "ut_context.h"

namespace {

std::string save(run_context *rc, const std::string &text_file, const std::string &base, const char *unit)
{
    defhandle *module = defmod_open(rc, DEFDB_TEXT_FILE, text_file.c_str(), 0, 1);
    if (!module)
        return "the text definition file did not open";
    std::string failure;
    defhandle *object = defobj_find_by_name(rc, module, DEFK_PROGRAM_UNIT, unit);
    if (!object) {
        failure = "no such program unit";
    } else {
        auto *u = static_cast<defobj_text *>(defmem_lock(rc, object));
        // Code present before the save would make the later image_len check prove nothing, so it
        // has to start at zero.
        if (!u->live || u->image_len)
            failure = "the unit has no live unit, or stored code before the save";
        defmem_free_clear(rc, &u->text);
        defmem_unlock(rc, object);
    }
    if (failure.empty() && defmod_save(rc, module, DEFDB_BINARY_FILE, base.c_str()) != 1)
        failure = "the save failed";
    if (failure.empty()) {
        // An empty failure implies that the unit was found, so object is not null here.
        const uint32_t length = static_cast<defobj_text *>(defmem_lock(rc, object))->image_len;
        defmem_unlock(rc, object);
        if (!length)
            failure = "the save stored no code";
    }
    defmod_free(rc, module);
    return failure;
}

}  // namespace

std::string save_without_unit_source(run_context *rc, const std::string &text_file, const std::string &base,
                                     const char *unit, rtm_definition &def)
{
    ut_context *ctx = utcnc();
    ros_options o{};
    o.mask = rosOPT_FLAGS;
    o.flags = rosBE_FILE;
    if (rosini(ctx, &o) != 1) {
        utcnd(ctx);
        return "no store";
    }
    void *run_store = rc->store_context;
    rc->store_context = ctx;
    std::string failure = save(rc, text_file, base, unit);
    if (failure.empty()) {
        const std::string file = base + ".rdf";
        ros_options f{};
        f.mask = rosOPT_FLAGS | rosOPT_FILENAME;
        f.flags = rosBE_FILE | rosBE_NAMED;
        f.filename = file.c_str();
        if (ros_store *st = rosopn(ctx, &f)) {
            if (rtm_definition_read(rc, ctx, st, nullptr, 0, def) != 0)
                failure = "the run's view could not be read";
            roscls(ctx, st);
        } else {
            failure = "the binary definition file did not open";
        }
    }
    // Put back on success and failure alike, before the context the run still points to is
    // destroyed.
    rc->store_context = run_store;
    rostrm(ctx);
    utcnd(ctx);
    return failure;
}
