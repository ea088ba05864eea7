// The report programs' graphics context and the drawing surface of a module's palette.
#include "graphics_context.h"

#include <cstring>

#include "definition_store.h"
#include "kolvane.h"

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
    info.mask = 0x4 | 0x8;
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
    black.mask = 0x2;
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
    *out = s;
    return 1;
}

int32_t dmpal_release(run_context *rc, disp_surface *palette)
{
    if (!palette)
        return 1;
    if (palette->colour_list)
        uicpd(static_cast<ut_context *>(rc->store_context), palette->colour_list);
    rmem_free(rc, palette->entries);
    rmem_free(rc, palette->array);
    rmem_free(rc, palette);
    return 1;
}
