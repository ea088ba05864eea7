// Fonts of display tags for a bitmap device: a report kept in character cells names its tags'
// looks by character attributes (plain, bold, underline and the like); converted for a bitmap
// device, each such tag takes the device font nearest the attribute, measured against the
// font of the layout's character cell.
//
//   layout_cell_font       the device font of the character cell and its width (1352: none)
//   deftag_pick_font       the device font of an attribute's bold, reverse and underline marks
//   deftag_resolve_font    one tag: its font's face, size, style, weight, set and width stored
//   deftag_resolve_fonts   every tag of the module that names a character attribute
//
// The attribute names' marks are those the run reads back from a tag's style and weight
// (rtm_char_attribute_name): bold is weight 7, reverse style bit 0x20, underline style bit
// 0x04 (the toolkit's underline), so a resolved tag keeps its attribute in character output.
#include <string>

#include "definition.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "ut_context.h"
#include "k25_messages.h"

namespace {

constexpr uint32_t kFontAttributes = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x400;  // 1086: face to set

ut_context *toolkit_of(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

int32_t run_charset(run_context *rc)
{
    return rc->ca->langp ? rc->ca->langp->charset_id : 0;
}

// A font by face name. An attribute's name (plain, bold) is a font only where the device's
// font alias file names one after it: the toolkit would otherwise answer its nearest font.
ui_font *named_font(ut_context *tk, ui_surface *device, const std::string &face, int32_t size, int32_t charset,
                    bool alias_only)
{
    ui_font_request want{};
    want.mask = 0x2 | (device ? 0x1u : 0u) | (size > 0 ? 0x4u : 0u) | (charset ? 0x400u : 0u);
    want.surface = device;
    want.face = ui_string{const_cast<char *>(face.c_str()), static_cast<int32_t>(face.size()), 0};
    want.size = size;
    want.charset = charset;
    if (!alias_only)
        return uifnlk(tk, &want);
    int32_t aliased = 0;
    ui_font *font = uifnmlk(tk, &want, &aliased);
    return aliased ? font : nullptr;
}

// The marks of a character attribute name: bold, reverse, underline.
struct marks {
    bool bold = false, reverse = false, underline = false;
    int32_t message = 11950;
};

marks marks_of(run_context *rc, const std::string &name)
{
    static const struct {
        int32_t message;
        bool bold, reverse, underline;
    } names[] = {
        {11957, true, true, true},  {11956, true, true, false},  {11955, false, true, true},
        {11954, true, false, true}, {11953, false, true, false}, {11952, false, false, true},
        {11951, true, false, false},
    };
    for (const auto &n : names)
        if (defobj_compare_texts(rc, name.c_str(), msg_text(rc, n.message)) == 0)
            return {n.bold, n.reverse, n.underline, n.message};
    return {};
}

uint32_t toolkit_failure(run_context *rc, uint32_t code)
{
    err_set_pending(rc, ERR_KIND_TOOLKIT, code);
    return code;
}

uint32_t no_font(run_context *rc)
{
    err_set_pending(rc, ERR_KIND_REPORT, 1352);
    return 1352;
}

}  // namespace

uint32_t layout_cell_font(run_context *rc, int32_t page_width, int32_t page_height, int32_t columns, int32_t lines,
                          ui_surface *device, ui_font **font, int32_t *cell_width)
{
    *cell_width = 0;
    ut_context *tk = toolkit_of(rc);
    ui_font *found = tk ? named_font(tk, device, msg_text(rc, K25_PLAIN_11950), 0, run_charset(rc), true) : nullptr;
    if (tk && !found && columns > 0 && lines > 0) {
        // The cell the page gives each character, in hundredths of a point (8192 units an inch).
        const int64_t height = static_cast<int64_t>(page_height) * 7200 / 8192 / lines;
        ui_font_request want{};
        want.mask = 0x4 | (device ? 0x1u : 0u);
        want.surface = device;
        want.size = static_cast<int32_t>(height);
        // A font of the cell's size has one width for every character: the device's nearest
        // font at that height may be proportional, which has no cell to measure.
        found = uifnlk(tk, &want);
        ui_font_metrics pitch{};
        pitch.mask = 0x1000;
        if (found && (uifngm(tk, found, &pitch) != 0 || pitch.proportional))
            found = nullptr;
        if (!found)
            found = named_font(tk, device, "Courier", want.size, 0, false);
        if (!found) {
            ui_font_request any{};
            any.mask = device ? 0x1u : 0u;
            any.surface = device;
            found = uifnlk(tk, &any);
        }
    }
    (void)page_width;
    if (!found)
        return no_font(rc);
    ui_font_metrics metrics{};
    metrics.mask = 0xFFFFFFFFu;
    if (uifngm(tk, found, &metrics) == 0)
        *cell_width = metrics.average_width;
    *font = found;
    return 0;
}

uint32_t deftag_pick_font(run_context *rc, int32_t bold, int32_t reverse, int32_t underline, ui_font *base,
                          ui_surface *device, int32_t search, ui_font **out)
{
    *out = nullptr;
    ut_context *tk = toolkit_of(rc);
    if (!tk)
        return no_font(rc);
    if (!bold && !reverse && !underline) {
        *out = base;
        return base ? 0 : no_font(rc);
    }
    const int32_t weight = bold ? 7 : 5;
    const int32_t style = (underline ? 0x04 : 0) | (reverse ? 0x20 : 0);
    // The attribute's own device font, when the device names one after it.
    const int32_t message = rtm_char_attribute_message(bold, reverse, underline, false);
    if (search)
        if (ui_font *named = named_font(tk, device, msg_text(rc, message), 800, run_charset(rc), true)) {
            *out = named;
            return 0;
        }
    // Else the cell font with the attribute's weight and style, at last the device's default.
    if (base) {
        ui_font_request change{};
        change.mask = UIFNR_STYLE | UIFNR_WEIGHT;
        change.style = style;
        change.weight = weight;
        *out = uifnde(tk, base, &change);
    }
    if (!*out) {
        ui_font_request any{};
        any.mask = device ? 0x1u : 0u;
        any.surface = device;
        *out = uifnlk(tk, &any);
    }
    return *out ? 0 : no_font(rc);
}

uint32_t deftag_resolve_font(run_context *rc, defhandle *module, defhandle *tag, ui_surface *device, ui_font *cell)
{
    (void)module;
    auto *t = static_cast<defobj_display_tag *>(defmem_lock(rc, tag));
    if (!t)
        return 0;
    bool has_text = false;
    const std::string name = defmem_text(rc, t->cm_text, &has_text);
    if (!has_text) {
        defmem_unlock(rc, tag);
        return 0;
    }
    const marks m = marks_of(rc, name);
    ui_font *font = nullptr;
    if (uint32_t e = deftag_pick_font(rc, m.bold, m.reverse, m.underline, cell, device, 1, &font)) {
        defmem_unlock(rc, tag);
        return e;
    }
    ut_context *tk = toolkit_of(rc);
    ui_font_request got{};
    got.mask = kFontAttributes;
    if (int e = uifng(tk, font, &got); e != 0) {
        defmem_unlock(rc, tag);
        return toolkit_failure(rc, static_cast<uint32_t>(e));
    }
    const std::string face = uizutStringText(tk, &got.face);
    uifnf(tk, &got);
    // The face goes where the store keeps a bitmap tag's face name, the attribute's marks
    // into its style and weight.
    defhandle *face_text = defmem_strdup(rc, face.c_str());
    if (face_text) {
        defmem_free(rc, t->cm_bord);
        t->cm_bord = face_text;
    }
    t->attributes[DEFTAG_FONTSIZE] = static_cast<uint16_t>(got.size);
    t->attributes[DEFTAG_FONTSTYLE] = static_cast<uint16_t>((m.underline ? 0x04 : 0) | (m.reverse ? 0x20 : 0));
    t->attributes[DEFTAG_FONTWEIGHT] = static_cast<uint16_t>(m.bold ? 7 : 5);
    t->attributes[DEFTAG_CHARSET] = static_cast<uint16_t>(got.charset);
    t->attributes[DEFTAG_CHARWIDTH] = static_cast<uint16_t>(got.width);
    defmem_free(rc, t->cm_text);
    t->cm_text = nullptr;
    t->h.state |= DEFS_CHANGED;
    defmem_unlock(rc, tag);
    return 0;
}

uint32_t deftag_resolve_fonts(run_context *rc, defhandle *module, ui_surface *device)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return 0;
    ca_list *tags = m->kind_lists[DEFK_DISPLAY_TAG];
    int32_t width = 0, height = 0, columns = 0, lines = 0;
    if (auto *l = m->layout ? static_cast<defobj_layout *>(defmem_lock(rc, m->layout)) : nullptr) {
        width = l->page_wid;
        height = l->page_hgt;
        uint32_t value = 0;
        columns = defobj_stored_int_get(rc, &l->h, "CHAR_WID", &value) ? static_cast<int32_t>(value) : 80;
        lines = defobj_stored_int_get(rc, &l->h, "CHAR_HGT", &value) ? static_cast<int32_t>(value) : 66;
        defmem_unlock(rc, m->layout);
    }
    ui_font *cell = nullptr;
    uint32_t e = 0;
    for (int32_t i = 0; !e && tags && i < calpnitems(rc->ca, tags); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, tags, i));
        auto *t = static_cast<defobj_display_tag *>(defmem_lock(rc, h));
        const bool named = t && t->cm_text;
        defmem_unlock(rc, h);
        if (!named)
            continue;
        int32_t cell_width = 0;
        if (!cell && (e = layout_cell_font(rc, width, height, columns, lines, device, &cell, &cell_width)) != 0)
            break;
        e = deftag_resolve_font(rc, module, h, device, cell);
    }
    defmem_unlock(rc, module);
    if (e) {
        // The first failure is shown once; the walk stops there.
        err_report_pending(rc);
        rc->pending_flags = 0;
        rc->pending_kind = 0;
        rc->pending_code = 0;
    }
    return e;
}
