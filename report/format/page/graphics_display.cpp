// The graphics display run: every element of the service's argument vector is a keyword, an
// equals sign and a value joined into one text; keywords given as message numbers are the
// texts of those messages. Run control starts the service that draws the display (reached
// through the run's destination calls); the display's instance takes its drawing and its
// size from what the service hands back.
#include <cstring>
#include <string>

#include "ca_context.h"
#include "format.h"
#include "graphics_display.h"
#include "layout_graphics.h"
#include "display_service.h"
#include "run_context.h"

namespace {

// A message text copied at once: the message facility reuses its buffer.
std::string message(run_context *rc, int32_t number, size_t room = 0)
{
    std::string text = msg_text(rc, number);
    if (room && text.size() > room - 1)
        text.resize(room - 1);
    return text;
}

uint32_t add(run_context *rc, std::initializer_list<std::string> parts, int32_t *count, char ***vector)
{
    const char *texts[8];
    int32_t n = 0;
    for (const std::string &p : parts)
        texts[n++] = p.c_str();
    char *joined = nullptr;
    if (uint32_t status = svc_join_args(rc, n, texts, &joined))
        return status;
    // The vector takes the joined text; it stays ours only when appending fails.
    uint32_t status = svc_append_arg(rc, joined, count, vector);
    if (status)
        rmem_free(rc, joined);
    return status;
}

}  // namespace

uint32_t gdisp_build_arguments(run_context *rc, const gdisp_display *d, uint32_t options, int32_t destination,
                               const char *connect, int32_t *count, char ***vector)
{
    *count = 0;
    *vector = nullptr;
    const std::string yes = message(rc, 20132, 10), no = message(rc, 20133, 10);
    uint32_t status = 0;
    auto fail = [&](uint32_t code) {
        gdisp_free_arguments(rc, *count, *vector);
        *count = 0;
        *vector = nullptr;
        return code;
    };
    if ((options & GDISP_OPTION_SERVICE_NAME) && (status = add(rc, {"zqn_zb20_batch"}, count, vector)))
        return fail(status);
    if ((options & GDISP_OPTION_CONNECT) && (status = add(rc, {message(rc, 10214), "=", connect ? connect : ""},
                                                          count, vector)))
        return fail(status);
    if ((status = add(rc, {message(rc, d->document_flag ? 10240 : 10239), "=", d->document ? d->document : ""}, count,
                      vector)) ||
        (status = add(rc, {"CLOSE", "=", yes}, count, vector)) ||
        (status = add(rc, {message(rc, 10242), "=", yes}, count, vector)) ||
        (status = add(rc, {"QUENDAL_VIEWPORT", "=", "'0 0 0 0 1'"}, count, vector)))
        return fail(status);
    status = destination == GDISP_SCREEN_DESTINATION ? add(rc, {message(rc, 10241), "=", yes}, count, vector)
                                                     : add(rc, {message(rc, 10248), "=", no}, count, vector);
    if (status)
        return fail(status);
    if ((options & GDISP_OPTION_BATCH) && (status = add(rc, {message(rc, 10238), "=", no}, count, vector)))
        return fail(status);
    if (d->query_count > 0) {
        std::string list = "(";
        for (int32_t i = 0; i < d->query_count; ++i) {
            if (i)
                list += ",";
            list += std::string(d->queries[i].query ? d->queries[i].query : "") + "," +
                    (d->queries[i].value ? d->queries[i].value : "");
        }
        list += ")";
        if ((status = add(rc, {message(rc, 10237), "=", list}, count, vector)))
            return fail(status);
    }
    for (int32_t i = 0; i < d->column_count; ++i) {
        const gdisp_column_binding &c = d->columns[i];
        if (!c.value && !c.is_null)
            return fail(static_cast<uint32_t>(-1));
        if (c.is_null)
            continue;
        // A long value is sent as far as a buffer of 65035 bytes holds it with its terminator.
        std::string value(c.value, c.length < GDISP_LONGEST_VALUE ? c.length : GDISP_LONGEST_VALUE - 1);
        value = value.c_str();
        bool quoted = c.type == 1 || c.type == 8;
        // A quote inside a quoted value is doubled, so that a value cannot end its quotes and
        // add keywords of its own to the graphics batch call.
        if (quoted)
            for (size_t at = value.find('\''); at != std::string::npos; at = value.find('\'', at + 2))
                value.insert(at, 1, '\'');
        status = quoted ? add(rc, {c.parameter, "=", "'", value, "'"}, count, vector)
                        : add(rc, {c.parameter, "=", value}, count, vector);
        if (status)
            return fail(status);
    }
    return 0;
}

void gdisp_free_arguments(run_context *rc, int32_t count, char **vector)
{
    for (int32_t i = 0; i < count; ++i)
        rmem_free(rc, vector[i]);
    rmem_free(rc, vector);
}

uint32_t gdisp_run(run_context *rc, const gdisp_display *display, uint32_t options, int32_t destination,
                   const char *connect, vg_object **drawing, vg_context *ctx)
{
    *drawing = nullptr;
    int32_t count = 0;
    char **vector = nullptr;
    if (uint32_t status = gdisp_build_arguments(rc, display, options, destination, connect, &count, &vector))
        return status;
    svc_display_state state;
    state.graphics = ctx;
    state.parameters = display->parameters;
    state.parameter_count = display->parameter_count;
    uint32_t status = rc->destinations ? rc->destinations->run_service(rc, GDISP_SERVICE, count, vector, &state) : 0;
    gdisp_free_arguments(rc, count, vector);
    state.text[sizeof state.text - 1] = 0;
    if (state.drawing) {
        *drawing = state.drawing;
        if (state.warning && display->want_warnings)
            return uint32_t(fmt_warn_or_ask_cancel(rc, 75, state.text));
        return 0;
    }
    // A start that failed left its code on the stack; the display's own code goes on top.
    (void)status;
    status = state.warning ? 75 : 1811;
    if (state.warning)
        err_set_message_arg(rc, 0, state.text, 1);
    caxer0push(rc->ca, status);
    return status;
}

uint32_t gdisp_format_instance(run_context *rc, const fmt_lobj *object, const gdisp_instance *instance,
                               const fmt_extent *container, int32_t x, int32_t y, int32_t, int32_t, int32_t, int32_t,
                               int32_t *placed, int32_t *complete, fmt_extent *extent, vg_object **body,
                               vg_context *ctx)
{
    *placed = *complete = 0;
    *body = nullptr;
    int32_t width = object->width, height = object->height;
    if (ctx) {
        vg_object *drawing = nullptr;
        uint32_t status = gdisp_run(rc, instance->display, instance->options, instance->destination,
                                    instance->connect, &drawing, ctx);
        if (!drawing)
            return status;
        vg_object *group = nullptr;
        if (uint32_t placing = gdisp_place_drawing(rc, &instance->picture, GDISP_PLACE_OBJECT, drawing,
                                                   &instance->position, &group, ctx))
            return placing;
        int32_t bounds[4] = {};
        if (gob_get_bounds(ctx, group, bounds) >= 0xC0000000u) {
            ctx->util.classes[group->cls].de(ctx, group);
            caxer0push(rc->ca, GOB_GRAPHICS_FAILURE);
            return GOB_GRAPHICS_FAILURE;
        }
        *body = group;
        const int32_t across = instance->units_per_cell[0] > 0 ? instance->units_per_cell[0] : 1;
        const int32_t down = instance->units_per_cell[1] > 0 ? instance->units_per_cell[1] : 1;
        obj_apply_sizing(rc, object, (bounds[2] + across - 1) / across, (bounds[3] + down - 1) / down, &width,
                         &height);
        // A cancel answered to the service's warning stops the run with the drawing made.
        if (status)
            return status;
    }
    return inst_place_box(rc, object, container, x, y, width, height, placed, complete, extent);
}
