// The runner's test report, made through the definition store on a toolkit of its own.
#include "test_report.h"

#include "definition.h"
#include "definition_store.h"
#include "ros.h"
#include "run_context.h"
#include "ut_context.h"

// Builds a small module in memory and saves it as a binary definition, using a run context and a
// toolkit that exist just for this call. The definition store works through the context's toolkit,
// so the toolkit is started and attached before the module is created, and everything is taken
// down in reverse order. Objects are edited between a lock and its unlock. If the toolkit or its
// store does not start, nothing is written and the result is false.
bool make_test_report(const std::string &path, bool cells)
{
    run_context *rc = run_context_create(2);
    if (!rc)
        return false;
    ut_context *toolkit = utcnc();
    ros_options start{};
    start.mask = rosOPT_FLAGS;
    start.flags = rosBE_FILE;
    bool saved = false;
    if (toolkit && rosini(toolkit, &start) == 1) {
        rc->store_context = toolkit;
        defhandle *module = defmod_new(rc, "EMP", 1);
        defhandle *parameter = nullptr;
        defobj_create(rc, module, DEFK_COLUMN, &parameter);
        auto *c = static_cast<defobj_column *>(defmem_lock(rc, parameter));
        c->h.name = defmem_strdup(rc, "P_DEPT");
        c->h.item_id = 100;
        c->source = 3;
        c->data_type = 1;
        c->width = 10;
        defmem_unlock(rc, parameter);
        // A text parameter long enough for any value a test passes.
        defobj_create(rc, module, DEFK_COLUMN, &parameter);
        c = static_cast<defobj_column *>(defmem_lock(rc, parameter));
        c->h.name = defmem_strdup(rc, "P_TEXT");
        c->h.item_id = 101;
        c->source = 3;
        c->data_type = 0;
        c->width = 1000;
        defmem_unlock(rc, parameter);
        if (cells) {
            auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
            auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
            l->units = DEFUNIT_CHAR;
            l->page_wid = l->body_wid = 80;
            l->page_hgt = l->body_hgt = 66;
            // Both locks are released before the next object is created in the same module.
            defmem_unlock(rc, m->layout);
            defmem_unlock(rc, module);
            defhandle *title = nullptr;
            defobj_create(rc, module, DEFK_BOILERPLATE, &title);
            auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, title));
            b->h.name = defmem_strdup(rc, "B_TITLE");
            b->h.x = 10;
            b->h.y = 2;
            b->h.wd = 20;
            b->h.ht = 1;
            // Filled in the character attribute's way, with no attribute name.
            uint16_t look[20] = {};
            look[6] = 9;  // FILLPAT
            b->h.display_tag = defobj_find_display_tag(rc, module, look, nullptr, "fill", nullptr, 0, 0);
            defmem_unlock(rc, title);
        }
        // The module is freed whether or not the save worked; the result just records the outcome.
        saved = defmod_save(rc, module, 2, path.c_str()) != 0;
        defmod_free(rc, module);
        // Stands inside the branch because the store is shut down only if it was started.
        rostrm(toolkit);
    }
    if (toolkit)
        utcnd(toolkit);
    // The toolkit is gone by now, so the context must not keep its address when it is destroyed.
    rc->store_context = nullptr;
    run_context_destroy(rc);
    return saved;
}
