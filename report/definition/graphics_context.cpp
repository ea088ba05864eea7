// The report programs' graphics context, the drawing surface of a module's palette, and the
// palette's rows in the graphics system's colour table beside the module's definition.
//
// Entry points: disp_init_context, disp_create_for_run, disp_create_surface, dmpal_load,
// dmpal_save, dmpal_create_tables, dmpal_release.
#include "graphics_context.h"

#include <cstring>
#include <vector>

#include "kolvane.h"
#include "vgit.h"

namespace {

constexpr uint32_t kToolkitFailureFlags = 0x04 | 0x08;

void copy_text(char (&to)[128], const std::string &from)
{
    std::strncpy(to, from.c_str(), sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

// The toolkit's depth class and device information decide the class of a surface; a failed
// device query leaves it as it was.
void device_class_of(ut_context *toolkit, disp_surface *s)
{
    int32_t depth = uiwsgd(toolkit);
    ui_surface_info info{};
    info.mask = UISFI_COLOUR | UISFI_COLOUR_CLASS;
    if (uisfg(toolkit, nullptr, &info) != 0)
        return;
    if (depth == 1)
        s->device_class = 0;
    else if (depth == 2)
        s->device_class = 1;
    else if (depth == 3)
        s->device_class = info.colour == 2 ? 3 : 2;
}

}  // namespace

int32_t disp_init_context(run_context *rc, disp_context *context, disp_surface *palette)
{
    std::memset(context, 0, sizeof *context);
    graphics_context &g = context->graphics.util;
    g.allocate = gctx_mem_alloc;
    g.reallocate = gctx_mem_realloc;
    g.release = gctx_mem_free;
    g.handle_to_address = vgumga;
    g.address_to_handle = vgumsa;
    g.user_data = rc;
    g.handle_mode = nullptr;
    g.toolkit = static_cast<ut_context *>(rc->store_context);
    vg_context_defaults(&context->graphics);
    context->palette = palette;
    context->version = DISP_CONTEXT_VERSION;
    auto *location = static_cast<disp_location *>(rmem_alloc(rc, sizeof(disp_location)));
    if (!location) {
        err_set_pending(rc, ERR_KIND_GRAPHICS, VG_POOL_NO_MEMORY);
        return 0;
    }
    std::memset(location, 0, sizeof *location);
    if (rc->database && rc->connect_string)
        copy_text(location->user, defdb_connect_user(rc));
    location->first_number = -1;
    location->second_number = 0;
    location->third_number = -1;
    location->fourth_number = 0;
    location->connected = rc->database != nullptr;
    context->location = location;
    return 1;
}

int32_t disp_create_for_run(run_context *rc, disp_context **out)
{
    *out = nullptr;
    auto *context = static_cast<disp_context *>(rmem_alloc(rc, sizeof(disp_context)));
    if (!context) {
        err_set_pending(rc, ERR_KIND_GRAPHICS, VG_POOL_NO_MEMORY);
        return 0;
    }
    if (!disp_init_context(rc, context, nullptr)) {
        rmem_free(rc, context);
        return 0;
    }
    *out = context;
    return 1;
}

void disp_free_context(run_context *rc, disp_context *context)
{
    if (!context)
        return;
    rmem_free(rc, context->location);
    rmem_free(rc, context);
}

int32_t disp_colour_mode(run_context *rc)
{
    if (rc->pending_flags & 0x20000)
        return 3;
    return (rc->pending_flags & 0x80000) ? 2 : 1;
}

int32_t disp_create_surface(run_context *rc, disp_context *context, disp_surface **out)
{
    *out = nullptr;
    auto *s = static_cast<disp_surface *>(rmem_alloc(rc, sizeof(disp_surface)));
    if (!s) {
        err_set_pending(rc, ERR_KIND_GRAPHICS, VG_POOL_NO_MEMORY);
        return 0;
    }
    std::memset(s, 0, sizeof *s);
    ut_context *toolkit = context->graphics.util.toolkit;
    ui_colour black{};
    black.mask = UICLA_RGB;
    ui_colour *colours[1] = {&black};
    ui_palette_request request{0x1, colours, 1};
    s->colour_list = toolkit ? uicpc(toolkit, &request) : nullptr;
    if (!s->colour_list) {
        rmem_free(rc, s);
        err_set_pending(rc, ERR_KIND_TOOLKIT, 1);
        rc->pending_flags |= kToolkitFailureFlags;
        return 0;
    }
    bool batch = rc->program_type == 3 || (rc->options && rc->options->batch);
    if (!batch)
        device_class_of(toolkit, s);
    s->colour_mode = disp_colour_mode(rc);
    s->toolkit = toolkit;
    *out = s;
    return 1;
}

int32_t dmpal_release(run_context *rc, disp_surface *palette)
{
    if (!palette)
        return 1;
    for (ui_palette *p : {palette->colour_list, palette->colour_context})
        if (p)
            uicpd(palette->toolkit, p);
    for (int32_t i = 0; palette->names && i < palette->count; ++i)
        rmem_free(rc, palette->names[i].text);
    rmem_free(rc, palette->names);
    rmem_free(rc, palette->entries);
    rmem_free(rc, palette);
    return 1;
}

namespace {

// The graphics context and the location through which the palette calls reach the store a
// load or save works on: the definition's own store session, a database or a binary file.
struct PaletteStore {
    run_context *rc;
    disp_context context{};
    vgit_location location{};
    uint8_t owner[260] = {};
    bool ready = false;
    bool failed = false;  // the context or the owner text could not be made: the failure is pending

    PaletteStore(run_context *r, const defdb_load_context *lc) : rc(r)
    {
        // Text definition files are written as the store's script, which the colour table
        // has no form in, so they carry no palette.
        if (!lc->ctx || !lc->st || lc->store_kind == DEFDB_TEXT_FILE)
            return;
        if (!disp_init_context(rc, &context, nullptr)) {
            failed = true;
            return;
        }
        context.graphics.util.toolkit = lc->ctx;
        location.kind = lc->store_kind == DEFDB_DATABASE ? VGIT_DATABASE_STORE : VGIT_FILE_STORE;
        location.store = lc->st;
        const uint32_t made = (uint32_t)vgitt2v(lc->ctx, owner, lc->owner.c_str());
        ready = made == 0;
        if (!ready) {
            failed = true;
            err_set_pending(rc, ERR_KIND_GRAPHICS, made);
        }
    }
    ~PaletteStore()
    {
        if (context.location)
            rmem_free(rc, context.location);
    }
    PaletteStore(const PaletteStore &) = delete;
    PaletteStore &operator=(const PaletteStore &) = delete;

    vg_context *graphics() { return &context.graphics; }

    // A status with both top bits set is a failure of the graphics system: pending, kind 8.
    int32_t result(uint32_t status)
    {
        if (status <= 0xBFFFFFFFu)
            return 1;
        err_set_pending(rc, ERR_KIND_GRAPHICS, status);
        return 0;
    }
};

disp_surface *module_palette(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    disp_surface *palette = m ? m->palette : nullptr;
    defmem_unlock(rc, module);
    return palette;
}

}  // namespace

int32_t dmpal_load(run_context *rc, const defdb_load_context *lc, defhandle *module)
{
    PaletteStore store(rc, lc);
    if (!store.ready)
        return 0;
    if (vgittfd(lc->ctx, &store.location, lc->st, vgitcltb, vgitidx) <= 0)
        return 0;
    // The rows are read before the surface is made: most modules have no palette, and those
    // need nothing of the toolkit. Each entry's kind is set from the surface below.
    vgit_palette loaded{};
    loaded.colour_model = disp_colour_mode(rc);
    if (vgitlc(store.graphics(), &store.location, store.owner, int32_t(lc->modid), 0, &loaded) != 0) {
        vgit_free_palette(store.graphics(), &loaded);
        return 0;
    }
    disp_surface *s = nullptr;
    if (!disp_create_surface(rc, &store.context, &s)) {
        vgit_free_palette(store.graphics(), &loaded);
        return 0;
    }
    s->entries = loaded.values;
    s->names = loaded.names;
    s->count = loaded.count;
    // Every entry takes the surface's colour mode, no extra value and the colour context's tag.
    std::vector<ui_colour *> colours;
    for (int32_t i = 0; i < s->count; ++i) {
        ui_colour &c = s->entries[i];
        c.mask |= UICLA_KIND | UICLA_EXTRA | UICLA_TAG;
        c.kind = s->colour_mode;
        c.extra = 0xFFFF;
        c.tag = 1;
        colours.push_back(&c);
    }
    ui_palette_request request{0x1, colours.data(), s->count};
    s->colour_context = uicpc(lc->ctx, &request);
    if (!s->colour_context) {
        dmpal_release(rc, s);
        err_set_pending(rc, ERR_KIND_TOOLKIT, 1);
        return 0;
    }
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    dmpal_release(rc, m->palette);
    m->palette = s;
    defmem_unlock(rc, module);
    return 1;
}

int32_t dmpal_save(run_context *rc, const defdb_load_context *lc, defhandle *module)
{
    disp_surface *s = module_palette(rc, module);
    if (!s)
        return 1;
    PaletteStore store(rc, lc);
    if (!store.ready)
        return store.failed ? 0 : 1;
    vgit_palette palette{};
    palette.names = s->names;
    palette.values = s->entries;
    palette.count = uint16_t(s->count);
    return store.result(vgitsc(store.graphics(), &store.location, &palette, store.owner, int32_t(lc->modid), 0));
}

int32_t dmpal_create_tables(run_context *rc, const defdb_load_context *lc, defhandle *module)
{
    if (!module_palette(rc, module))
        return 1;
    PaletteStore store(rc, lc);
    if (!store.ready)
        return store.failed ? 0 : 1;
    if (vgittfd(lc->ctx, &store.location, lc->st, vgitcltb, vgitidx) >= 1)
        return 1;
    return store.result(
        vgittcr(lc->ctx, &store.location, lc->st, vgitcltb, vgitcltb[0], vgitcbd, vgitcbf));
}
