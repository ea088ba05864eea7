// Font lookup for the report's displays and items: the named fonts of the runner's resource
// file (resource type "Fonts") scaled for a zoom, and the font whose metrics come closest to a
// character size on a surface, with Courier as the last try; and a window's font set from a
// font found so.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rem.h"
#include "rem_values.h"
#include "shell_internal.h"
#include "kolvane_dialogs.h"

using namespace shell;

namespace {

// Finds fonts by three routes: a named resource, a metric search over the toolkit's families, and
// a run through Courier sizes. The two searches rank candidates by the same distance, in which
// width decides and height only breaks ties. The family search hands its best distance to the
// Courier search, so Courier replaces the earlier choice only by being strictly closer. A fresh
// distance of 32767 both ways stands for nothing found yet, and an exact match ends either search.
struct distance {
    int32_t dx = 32767, dy = 32767;
    // {2, 9} beats {3, 0}, and {2, 4} beats {2, 5}. Equal distances are not better, so the first
    // font found keeps its place.
    bool better_than(const distance &best) const
    {
        return dx < best.dx || (dx == best.dx && dy < best.dy);
    }
    bool exact() const { return dx == 0 && dy == 0; }
};

// The distance of a font from the target; false when the font is to be skipped.
bool measure(ut_context *tk, ui_font *font, const int32_t target[2], int32_t smaller_only, distance *out)
{
    ui_font_metrics m{};
    m.mask = 0xFFFF;
    if (!font || uifngm(tk, font, &m) != 0 || m.average_width < 0 || m.height < 0)
        return false;
    // A negative difference means the font is wider than wanted. For a target width of 10, a width
    // of 12 gives -2, which is refused under smaller_only and counts as 2 otherwise. Height is not
    // limited this way: a taller font still passes.
    int32_t dx = target[0] - m.average_width;
    if (dx < 0) {
        if (smaller_only)
            return false;
        dx = -dx;
    }
    out->dx = dx;
    out->dy = std::abs(target[1] - m.height);
    return true;
}

}  // namespace

// A failed read has its error shown here before null comes back. A font that cannot be found gives
// null with no error raised here, so the two cases look alike to the caller.
ui_font *shell_lookup_resource_font(run_context *rc, const char *name, int32_t power, ui_surface *surface)
{
    ut_context *tk = toolkit(rc);
    rem_resource_file *file = shell_open_resource_file(rc);
    if (!file)
        return nullptr;
    rem_node *node = remncr(tk);
    ui_font_request request{};
    // The chain stops at its first failure, yet the node is destroyed and the file closed on both
    // outcomes before the result is tested.
    const bool read = node && remnct(tk, node, "f") && remrgc(tk, file, name, "Fonts", node, "f") == 0 &&
                      remunla(tk, &request, node, "f") == 0;
    if (node)
        remndy(tk, node, nullptr);
    const int32_t closed = remfcl(tk, file);
    if (!read) {
        if (!pending(rc))
            err_set_pending(rc, 4, 3022);
        show_pending(rc);
        return nullptr;
    }
    // A failed close does not stop the lookup, since the request is already read. It also leaves
    // an earlier pending error in place.
    if (closed != 0 && !pending(rc))
        err_set_pending(rc, 7, static_cast<uint32_t>(closed));
    // This must be noted before the mask is widened below, because 0x700 sets the same 0x400 bit.
    const bool own_charset = (request.mask & 0x400) != 0;
    const int32_t charset = request.charset;
    request.mask |= 0x700 | 0x001;
    request.surface = surface;
    // Each power doubles or halves the size: 1000 becomes 2000 at power 1 and 500 at power -1.
    // Fractions are dropped, so 1001 at power -2 gives 250.
    request.size = static_cast<int32_t>(std::trunc(request.size * std::ldexp(1.0, power)));
    const int32_t sets[] = {charset, 0, shell_text_charset(rc), 31};
    ui_font *font = nullptr;
    // Without a charset from the resource the first entry is passed over. The order matters, as
    // the first font found ends the loop.
    for (size_t i = own_charset ? 0 : 1; i < 4 && !font; ++i) {
        request.charset = sets[i];
        font = uifnlk(tk, &request);
    }
    remunzFreeFont(tk, &request);
    return font;
}

// best_dx and best_dy carry the distance to beat in and the best one out. Null means no Courier
// size was strictly closer. The unnamed parameter has no effect here: weight and width are fixed
// at 5.
ui_font *fe_lookup_courier(run_context *rc, const int32_t target[2], ui_surface *surface, int32_t,
                           int32_t smaller_only, int32_t *best_dx, int32_t *best_dy)
{
    ut_context *tk = toolkit(rc);
    distance best{*best_dx, *best_dy};
    ui_font *chosen = nullptr;
    const int32_t d = static_cast<int16_t>(target[0]);
    // Tries up to seven sizes either side of the target width, starting no lower than 1: a width
    // of 10 gives 3 to 17, and a width of 5 gives 1 to 12.
    for (int32_t points = d - 8 < 0 ? 1 : d - 7; points <= d + 7 && !best.exact(); ++points) {
        ui_font_request request{};
        request.mask = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x400;
        request.surface = surface;
        request.face = text_string("Courier");
        request.size = points * 100;
        request.weight = request.width = 5;
        request.charset = shell_text_charset(rc);
        ui_font *font = uifnlk(tk, &request);
        distance here;
        if (font && measure(tk, font, target, smaller_only, &here) && here.better_than(best)) {
            best = here;
            chosen = font;
        }
    }
    *best_dx = best.dx;
    *best_dy = best.dy;
    return chosen;
}

ui_font *fe_lookup_font(run_context *rc, const int32_t target[2], ui_surface *surface, int32_t weighted,
                        int32_t smaller_only)
{
    ut_context *tk = toolkit(rc);
    ui_font_request query{};
    query.mask = 0x401;
    query.surface = surface;
    query.charset = shell_text_charset(rc);
    ui_font_list families{};
    if (const int status = uifnq(tk, &query, 0x2, 1000, &families, nullptr); status != 0) {
        toolkit_failed(rc, status);
        return nullptr;
    }
    distance best;
    ui_font *chosen = nullptr;
    for (int32_t f = 0; f < families.count && !best.exact(); ++f) {
        // A copy, so the entry in the list stays as the query returned it until the list is freed.
        ui_font_request family = *families.fonts[f];
        family.mask = (family.mask & 0x2) | 0x401;
        family.surface = surface;
        family.charset = query.charset;
        // The probe serves only to skip families that give no font on this surface and charset,
        // before their sizes are listed.
        ui_font *probe = uifnlk(tk, &family);
        if (!probe)
            continue;
        ui_font_list sizes{};
        // The two masks differ only in 0x10, the weight bit. A weighted search leaves it out here
        // and asks for weight 5 itself below.
        if (uifnq(tk, &family, weighted ? 1063u : 1079u, 1000, &sizes, nullptr) != 0)
            continue;
        for (int32_t s = 0; s < sizes.count && !best.exact(); ++s) {
            ui_font_request size = *sizes.fonts[s];
            size.surface = surface;
            size.mask |= 0x1;
            size.style = 0;
            size.mask |= 0x8;
            if (weighted) {
                size.weight = 5;
                size.mask |= 0x10;
            }
            ui_font *font = uifnlk(tk, &size);
            distance here;
            if (font && measure(tk, font, target, smaller_only, &here) && here.better_than(best)) {
                best = here;
                chosen = font;
            }
        }
        uifnlfr(tk, &sizes);
    }
    uifnlfr(tk, &families);
    if (!best.exact()) {
        // Copies go in, so the Courier search starts from the distance reached so far, or from
        // 32767 if nothing was found.
        int32_t dx = best.dx, dy = best.dy;
        if (ui_font *courier = fe_lookup_courier(rc, target, surface, weighted, smaller_only, &dx, &dy))
            chosen = courier;
    }
    return chosen;
}

int32_t menu_set_window_font(run_context *rc, ui_window *window, ui_font *font)
{
    ut_context *tk = toolkit(rc);
    // Everything that describes the face; the lookup's substitution and synthesis switches and
    // the native handle belong to the font it was found as, not to the window's choice.
    ui_font_request request{};
    request.mask = 0x7FF & ~(0x100u | 0x200u | 0x800u);
    if (const int status = uifng(tk, font, &request)) {
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
        return 1;
    }
    ui_font_selection *selection = uiwngf(tk, window);
    ui_font_selection_attrs attrs{};
    attrs.mask = 0x2;
    attrs.font = &request;
    // A request for the font's own surface is only taken for the window's record surface.
    request.mask &= ~0x1u;
    // A window without a selection gets status 17 and so takes the same error path as a failed
    // set. The request is freed before the status is tested, which covers both outcomes.
    const int status = selection ? uifms(tk, selection, &attrs) : 17;
    uifnf(tk, &request);
    if (status != 0) {
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
        return 1;
    }
    return 0;
}
